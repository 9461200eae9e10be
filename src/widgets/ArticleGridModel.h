#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <QStyledItemDelegate>

#include <cstdint>
#include <vector>

namespace widgets {

// One article as the grid lists it.
struct TArticleGridRow
{
    QString warengruppe;        // product-group name; empty = no product group
    QString artikelbezeichnung; // article name, already cut by the caller
    std::int32_t artikelid = 0;
    QString rateInHouse; // "19,00 %", shown right-aligned; ignored by the name-only grid
    QString rateOutOfHouse;
    // The whole names where the caller cut them; empty when nothing was cut. The search
    // looks at these, the list shows the cut ones.
    QString wholeName;
    QString wholeGroupName;
};

// Two levels: the product groups at the top, their articles below. The articles stay in
// the vector the caller handed over; the list order is a vector of positions into it, so
// a fill moves no article and a row costs a position and a tick flag beyond its strings.
class TArticleGridModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column { ButtonColumn = 0, NameColumn = 1, RateInHouseColumn = 2, RateOutOfHouseColumn = 3 };
    static constexpr int ArticleIdRole = Qt::UserRole;

    TArticleGridModel(bool withRates, QObject* parent);

    // Keeps the filter: the new rows are shown filtered in the same reset.
    void Fill(std::vector<TArticleGridRow> rows);
    std::vector<std::int32_t> CheckedArticleIds() const;
    // While filtered, the ticked ones among those shown; all ticked ones otherwise.
    std::vector<std::int32_t> ShownCheckedArticleIds() const;
    // Ticked articles that the filter hides.
    int HiddenCheckedCount() const;
    void CheckArticles(const std::vector<std::int32_t>& ids);
    // The top-level row of the group of that name; -1 when it is not shown.
    int GroupRowOf(const QString& name) const;
    QString GroupNameAt(int row) const;
    int GroupCount() const { return static_cast<int>(m_groups.size()); }
    int ArticleCount() const { return static_cast<int>(m_rows.size()); }

    // Shows only the articles whose whole name contains `text`, in any letter case, all
    // articles of a group whose whole name contains it, and only the groups that keep an
    // article; empty shows all. One pass, one reset. While filtered the
    // model's rows are the shown ones: a group's box tells and ticks its shown articles,
    // while the ticks of the hidden ones are kept as they are.
    void SetFilter(const QString& text);
    const QString& Filter() const { return m_filter; }
    int ShownArticleCount() const;

    static bool IsGroup(const QModelIndex& index) { return index.isValid() && index.internalId() == 0; }
    // Ticks an unticked or mixed box, unticks a ticked one.
    void ToggleCheck(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Group
    {
        QString name;
        QString wholeName;      // when the caller cut the name; empty otherwise
        std::int32_t first = 0; // list position of the group's first article
        std::int32_t count = 0;
        std::int32_t ticked = 0; // keeps the group's box state O(1)
    };

    // A top-level row of the model: a group, or while filtered the part of it that is shown.
    struct Shown
    {
        std::int32_t group = 0; // into m_groups
        std::int32_t first = 0; // list position of its first article, or into m_shownPos while filtered
        std::int32_t count = 0;
        std::int32_t ticked = 0;
    };

    static Qt::CheckState checkState(std::int32_t ticked, std::int32_t count);
    const TArticleGridRow& article(const Group& group, int row) const
    {
        return m_rows[static_cast<std::size_t>(m_order[static_cast<std::size_t>(group.first + row)])];
    }
    // List position of the shown group's article in `row`.
    std::size_t position(const Shown& shown, int row) const
    {
        const auto at = static_cast<std::size_t>(shown.first + row);
        return filtered() ? static_cast<std::size_t>(m_shownPos[at]) : at;
    }
    bool filtered() const { return !m_filter.isEmpty(); }
    void buildShown();
    void setArticleChecked(const QModelIndex& index, bool checked);
    void setGroupChecked(const QModelIndex& index, bool checked);

    bool m_withRates;
    std::vector<TArticleGridRow> m_rows; // as handed over
    std::vector<std::int32_t> m_order;   // list position -> index into m_rows
    std::vector<std::uint8_t> m_checked; // by list position
    std::vector<Group> m_groups;         // in list order
    QString m_filter;
    std::vector<Shown> m_shown;           // the model's top-level rows
    std::vector<std::int32_t> m_shownPos; // while filtered: list positions of the shown articles
};

// Rows of one fixed height, and the check box geometry the view needs for its own hit
// tests on group rows.
class TArticleGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The caption of the group without product group: readable on the button face at about 5:1.
    static const QColor NoGroupColor;

    TArticleGridDelegate(int rowHeight, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QRect CheckBoxRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    int m_rowHeight;
};

} // namespace widgets
