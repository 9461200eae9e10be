#pragma once

#include "widgets/ArticleGridModel.h"

#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <cstdint>
#include <vector>

namespace widgets {

class TArticleGridDelegate;
class TGridHeader;

// An article list grouped by product group: one group row per product group with an
// expand/contract button and a check box for the whole group, below it the group's
// articles, each with its own check box. Only the check boxes select anything; the
// highlighted row plays no part.
//
// Built for up to 100,000 articles: the model holds the rows in plain vectors and is
// rebuilt in one reset, rows have one height, and the view paints the group rows itself
// instead of keeping one span record per group.
class TArticleGrid : public QTreeView
{
    Q_OBJECT
public:
    enum class Layout { WithRates, NameOnly };

    explicit TArticleGrid(Layout layout, QWidget* parent = nullptr);

    // Rebuilds the list: groups in ascending order of the product-group name (the empty
    // name first, shown as "(ohne Warengruppe)"), articles in the given order inside their
    // group; afterwards every group is contracted and no box ticked. A search filter stays
    // in force: the new rows are shown filtered, and clearing it later brings back the
    // groups that were expanded before the search began, those still listed.
    void Fill(std::vector<TArticleGridRow> rows);
    // Keys of the ticked articles in list order, also those inside contracted groups and
    // those that the search filter hides.
    std::vector<std::int32_t> CheckedArticleIds() const;
    // What the user sees ticked: while a search is on, the ticked articles it lets through
    // (also inside contracted groups); every ticked article otherwise. In list order.
    std::vector<std::int32_t> ShownCheckedArticleIds() const;
    // Ticked articles that the search hides; 0 without a search. While there are any, the
    // list's header row says so ("3 angehakte Artikel ausgeblendet") over the name column,
    // and the list's accessible description with it.
    int HiddenCheckedCount() const;
    // The ticked articles that the search hides: they stay ticked when the list is filled
    // anew after a move.
    std::vector<std::int32_t> HiddenCheckedArticleIds() const;
    QString HiddenCheckedNotice() const;
    // Where the header shows the notice, in the header's coordinates, and in which font.
    QRect HiddenCheckedNoticeRect() const;
    QFont HiddenCheckedNoticeFont() const;
    // Ticks the listed articles among `ids`; unknown keys are passed over.
    void CheckArticles(const std::vector<std::int32_t>& ids);
    // While filtered, these act on the groups shown.
    void ExpandAllGroups();
    void ContractAllGroups();
    // All groups and articles, whatever the filter shows.
    int GroupCount() const;
    int ArticleCount() const;

    // The search filter. A text shows the articles whose whole name contains it, in any
    // letter case, and every article of a product group whose name contains it, in their
    // groups, each group with a hit expanded; ticking a group then ticks only its shown
    // articles. An empty text shows the whole list again, with the groups expanded and
    // contracted as before the search began, and every tick kept. Costs one pass over the
    // articles and one model reset.
    void SetFilterText(const QString& text);
    QString FilterText() const;
    // The articles the filter lets through; all of them without a filter.
    int ShownArticleCount() const;

    Layout ColumnLayout() const { return m_layout; }
    bool IsGroupRow(const QModelIndex& index) const;
    // Where the check box of the row of `index` lies, in viewport coordinates; empty when
    // the row is not laid out (inside a contracted group).
    QRect CheckBoxRect(const QModelIndex& index) const;
    // The area of a group row's expand/contract button, in viewport coordinates.
    QRect GroupButtonRect(const QModelIndex& index) const;

signals:
    // The number of ticked articles that the search hides has changed.
    void HiddenCheckedCountChanged(int count);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QModelIndex groupAtButton(const QPoint& pos) const;
    void expandShownGroups();
    void tellHiddenChecked();
    void toggleGroup(const QModelIndex& group);
    void drawGroupRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void drawGroupButton(QPainter* painter, const QRect& cell, bool expanded) const;
    void drawGridLines(QPainter* painter, const QRect& row, bool groupRow) const;
    int lastColumnRight() const;

    Layout m_layout;
    TArticleGridModel* m_model = nullptr;
    TGridHeader* m_header = nullptr;
    TArticleGridDelegate* m_delegate = nullptr;
    bool m_swallowRelease = false;
    // The unfiltered list's look, kept while a search runs: the expanded groups by name, so
    // that a refill meanwhile does not mix them up.
    QStringList m_expandedBeforeFilter;
    int m_scrollBeforeFilter = 0;
    int m_hiddenChecked = 0;
};

} // namespace widgets
