/*
 * Shows the article list as a two-level tree and paints much of it itself: TGridHeader fixes the
 * header height and draws the hidden-ticks notice, drawRow draws each group row as one button cell
 * plus one merged cell, and the mouse and key handlers route group buttons, double clicks and the
 * space key to expanding or ticking. The filter lives in the model; before a search begins the
 * view stores the expanded groups by name and the scroll position, and restores them when the text
 * is cleared. After each call that may change ticks or filter, tellHiddenChecked brings count,
 * notice, description and signal into step.
 */
#include "widgets/ArticleGrid.h"

#include "widgets/ArticleGridAccessible.h"
#include "widgets/ArticleGridModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>

namespace widgets {
namespace {

// Shared by the header height and the delegate, so header and rows line up at 30 pixels.
constexpr int RowHeight = 30;
constexpr int ArticleIndent = 40;
// Fixed width of the group-button column; the button square is centred in it.
constexpr int ButtonColumnWidth = 50;
constexpr int ButtonSide = 17;
const QColor ButtonColor(192, 192, 192); // silver

// A pixel size rather than a point size keeps the 16-pixel text fitted to the fixed 30-pixel rows;
// the family list is tried in order.
QFont GridFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(16);
    return font;
}

} // namespace

// The tree view sizes its header by the header's size hint, not by its geometry. While a
// search hides ticked articles, the header says so where the name column's caption stands,
// over the button column's empty caption as well.
class TGridHeader : public QHeaderView
{
public:
    // The header's height is fixed at construction; only its width follows the sections.
    TGridHeader(int height, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), m_height(height) {}
    QSize sizeHint() const override { return QSize(QHeaderView::sizeHint().width(), m_height); }

    void SetNotice(const QString& text)
    {
        // Repaints only when the text really changes.
        if (text == m_notice)
            return;
        m_notice = text;
        viewport()->update();
    }
    const QString& Notice() const { return m_notice; }
    // The notice's font: the header's own, smaller where the text would not fit whole.
    QFont NoticeFont() const
    {
        QFont f = font();
        // A font set in points reports pixelSize() as -1; the resolved pixel size is taken so the
        // loop below has a number to step down from.
        if (f.pixelSize() <= 0)
            f.setPixelSize(QFontInfo(f).pixelSize());
        // Room is the notice span less the margin on both sides; in the name-only layout that is
        // 50 + 280 - 8 = 322 pixels.
        const int room = noticeSpan(0, 0).width() - 2 * NoticeMargin;
        // Shrinks one pixel at a time and stops at 10 pixels even if the text is still too wide.
        while (f.pixelSize() > MinNoticePixels && QFontMetrics(f).horizontalAdvance(m_notice) > room)
            f.setPixelSize(f.pixelSize() - 1);
        return f;
    }
    // An empty rectangle when there is no notice; otherwise the full header height over the span.
    QRect NoticeRect() const { return m_notice.isEmpty() ? QRect() : noticeSpan(0, height()); }

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        // While a notice stands, the name column's section carries it as its text in place of the
        // caption.
        if (!m_notice.isEmpty() && logicalIndex == TArticleGridModel::NameColumn)
            option->text = m_notice;
    }
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        if (m_notice.isEmpty() || logicalIndex != TArticleGridModel::NameColumn) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        painter->setFont(NoticeFont());
        // The name section is painted over the wider span, with the fitted font set on the painter
        // first.
        QHeaderView::paintSection(painter, noticeSpan(rect.y(), rect.height()), logicalIndex);
    }

private:
    static constexpr int NoticeMargin = 4;
    static constexpr int MinNoticePixels = 10;

    QRect noticeSpan(int y, int height) const
    {
        // Viewport positions, so the span moves with horizontal scrolling; in the rates layout it
        // is 50 + 270 = 320 pixels wide.
        const int left = sectionViewportPosition(TArticleGridModel::ButtonColumn);
        const int right = sectionViewportPosition(TArticleGridModel::NameColumn) +
                          sectionSize(TArticleGridModel::NameColumn);
        return QRect(left, y, right - left, height);
    }

    int m_height;
    QString m_notice;
};

TArticleGrid::TArticleGrid(Layout layout, QWidget* parent) : QTreeView(parent), m_layout(layout)
{
    InstallArticleGridAccessibility();
    m_header = new TGridHeader(RowHeight, this);
    // Installed before setModel, which hands the model on to the header the view has at that time.
    setHeader(m_header);
    m_model = new TArticleGridModel(layout == Layout::WithRates, this);
    m_delegate = new TArticleGridDelegate(RowHeight, this);
    setItemDelegate(m_delegate);
    setModel(m_model);

    setFont(GridFont());
    // One row height lets the view place rows by arithmetic instead of asking each row for its
    // size.
    setUniformRowHeights(true);
    setIndentation(ArticleIndent);
    setRootIsDecorated(true);
    setAnimated(false);
    // Double clicks and the group button are handled here, so that the check box of a
    // group row never expands it.
    setExpandsOnDoubleClick(false);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    QHeaderView* head = header();
    head->setSectionsMovable(false);
    head->setStretchLastSection(false);
    head->setHighlightSections(false);
    head->setDefaultAlignment(Qt::AlignCenter);
    head->setMinimumSectionSize(20);
    head->setSectionResizeMode(TArticleGridModel::ButtonColumn, QHeaderView::Fixed);
    head->resizeSection(TArticleGridModel::ButtonColumn, ButtonColumnWidth);
    // Starting widths: 50 + 270 + 80 + 80 = 480 pixels with rates, 50 + 280 = 330 without.
    if (layout == Layout::WithRates) {
        head->resizeSection(TArticleGridModel::NameColumn, 270);
        head->resizeSection(TArticleGridModel::RateInHouseColumn, 80);
        head->resizeSection(TArticleGridModel::RateOutOfHouseColumn, 80);
    } else {
        head->resizeSection(TArticleGridModel::NameColumn, 280);
    }
}

void TArticleGrid::Fill(std::vector<TArticleGridRow> rows)
{
    // The model reset drops every expansion the view held.
    m_model->Fill(std::move(rows));
    // Without a search the list starts afresh; during one, the look to return to stays.
    if (m_model->Filter().isEmpty()) {
        // Outside a search any stored look belongs to the old rows and is dropped.
        m_expandedBeforeFilter.clear();
        m_scrollBeforeFilter = 0;
    } else {
        expandShownGroups();
    }
    tellHiddenChecked();
}

void TArticleGrid::SetFilterText(const QString& text)
{
    const QString before = m_model->Filter();
    // Same text: no reset, and the stored look is not overwritten.
    if (text == before)
        return;
    // The look is stored only when a search starts from an empty text; moving from one search text
    // to another keeps the look from before the first.
    if (before.isEmpty()) {
        m_expandedBeforeFilter.clear();
        for (int g = 0; g < m_model->rowCount(); ++g)
            if (isExpanded(m_model->index(g, 0)))
                m_expandedBeforeFilter << m_model->GroupNameAt(g);
        m_scrollBeforeFilter = verticalScrollBar()->value();
    }
    m_model->SetFilter(text);
    tellHiddenChecked();
    // Right after the reset the view only notes what to expand; it lays the rows out
    // once, when they are painted.
    if (!text.isEmpty()) {
        expandShownGroups();
        return;
    }
    for (const QString& name : std::as_const(m_expandedBeforeFilter)) {
        // Groups no longer listed give -1 and are passed over.
        const int row = m_model->GroupRowOf(name);
        if (row >= 0)
            expand(m_model->index(row, 0));
    }
    m_expandedBeforeFilter.clear();
    // The scroll bar takes the old place only once the rows are laid out again.
    doItemsLayout();
    verticalScrollBar()->setValue(m_scrollBeforeFilter);
}

std::vector<std::int32_t> TArticleGrid::ShownCheckedArticleIds() const
{
    return m_model->ShownCheckedArticleIds();
}

std::vector<std::int32_t> TArticleGrid::HiddenCheckedArticleIds() const
{
    // The cached count saves building the set when nothing is hidden.
    if (HiddenCheckedCount() == 0)
        return {};
    const std::vector<std::int32_t> shownIds = ShownCheckedArticleIds();
    const QSet<std::int32_t> shown(shownIds.begin(), shownIds.end());
    std::vector<std::int32_t> hidden;
    // Walking CheckedArticleIds keeps list order: ticked 4, 7, 9 with only 7 shown gives 4, 9.
    for (const std::int32_t id : CheckedArticleIds())
        if (!shown.contains(id))
            hidden.push_back(id);
    return hidden;
}

int TArticleGrid::HiddenCheckedCount() const
{
    // The count as of the last tellHiddenChecked, not a fresh count from the model.
    return m_hiddenChecked;
}

void TArticleGrid::CheckArticles(const std::vector<std::int32_t>& ids)
{
    m_model->CheckArticles(ids);
    tellHiddenChecked();
}

void TArticleGrid::tellHiddenChecked()
{
    const int count = m_model->HiddenCheckedCount();
    // Unchanged count: no notice rewrite and no signal, so listeners hear only real changes.
    if (count == m_hiddenChecked)
        return;
    m_hiddenChecked = count;
    // Zero gives an empty notice, which clears the header text; one takes the singular; larger
    // counts are formatted by the default locale.
    const QString notice =
        count == 0
            ? QString()
            : (count == 1
                   ? QStringLiteral("1 angehakter Artikel ausgeblendet")
                   : QStringLiteral("%1 angehakte Artikel ausgeblendet").arg(QLocale().toString(count)));
    m_header->SetNotice(notice);
    setAccessibleDescription(notice);
    emit HiddenCheckedCountChanged(count);
}

QString TArticleGrid::HiddenCheckedNotice() const
{
    return m_header->Notice();
}

QRect TArticleGrid::HiddenCheckedNoticeRect() const
{
    return m_header->NoticeRect();
}

QFont TArticleGrid::HiddenCheckedNoticeFont() const
{
    return m_header->NoticeFont();
}

QString TArticleGrid::FilterText() const
{
    return m_model->Filter();
}

int TArticleGrid::ShownArticleCount() const
{
    return m_model->ShownArticleCount();
}

void TArticleGrid::expandShownGroups()
{
    // Expands every group row the model currently lists.
    for (int g = 0; g < m_model->rowCount(); ++g)
        expand(m_model->index(g, 0));
}

std::vector<std::int32_t> TArticleGrid::CheckedArticleIds() const
{
    return m_model->CheckedArticleIds();
}

void TArticleGrid::ExpandAllGroups()
{
    expandAll();
}

void TArticleGrid::ContractAllGroups()
{
    collapseAll();
}

int TArticleGrid::GroupCount() const
{
    return m_model->GroupCount();
}

int TArticleGrid::ArticleCount() const
{
    return m_model->ArticleCount();
}

bool TArticleGrid::IsGroupRow(const QModelIndex& index) const
{
    return index.model() == m_model && TArticleGridModel::IsGroup(index);
}

QRect TArticleGrid::CheckBoxRect(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    // The box lies in the name cell, so any column of the row is mapped there.
    const QModelIndex box = index.siblingAtColumn(TArticleGridModel::NameColumn);
    const QRect cell = visualRect(box);
    // An article inside a contracted group has no laid-out cell and gets an empty rectangle.
    if (cell.isEmpty())
        return {};
    QStyleOptionViewItem option;
    // The option is built as for painting, so the delegate measures the box with the view's own
    // font and style.
    initViewItemOption(&option);
    option.rect = cell;
    return m_delegate->CheckBoxRect(option, box);
}

QRect TArticleGrid::GroupButtonRect(const QModelIndex& index) const
{
    if (!IsGroupRow(index))
        return {};
    const QRect cell = visualRect(index.siblingAtColumn(TArticleGridModel::NameColumn));
    if (cell.isEmpty())
        return {};
    // Horizontal extent of the button column, vertical extent of the row.
    return QRect(header()->sectionViewportPosition(TArticleGridModel::ButtonColumn), cell.top(),
                 header()->sectionSize(TArticleGridModel::ButtonColumn), cell.height());
}

int TArticleGrid::lastColumnRight() const
{
    const int last = m_model->columnCount() - 1;
    // Right edge of the last section in viewport coordinates; group rows and grid lines end here.
    return header()->sectionViewportPosition(last) + header()->sectionSize(last);
}

void TArticleGrid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles)
{
    // Ticking a contracted group changes only rows that are not shown, and the tree view
    // would look for each of them among the shown rows one by one.
    const QModelIndex parent = topLeft.parent();
    // Those rows are painted from current data once their group is expanded.
    if (parent.isValid() && !isExpanded(parent))
        return;
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}

void TArticleGrid::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const
{
    // Group rows skip the base drawing entirely.
    if (TArticleGridModel::IsGroup(index)) {
        drawGroupRow(painter, option, index);
        drawGridLines(painter, option.rect, true);
        return;
    }
    QTreeView::drawRow(painter, option, index);
    // The button column is a fixed column: button face on every row, never highlighted.
    const QRect buttonCell(header()->sectionViewportPosition(TArticleGridModel::ButtonColumn),
                           option.rect.y(), header()->sectionSize(TArticleGridModel::ButtonColumn),
                           option.rect.height());
    // Filled after the base drawing so a selection highlight never shows in the button column.
    painter->fillRect(buttonCell, palette().brush(QPalette::Button));
    drawGridLines(painter, option.rect, false);
}

// A group row is one button cell and one cell from the name column to the last column;
// the name cell is painted by the delegate at the name column's left edge, so its check
// box lies exactly where the delegate looks for clicks on it.
void TArticleGrid::drawGroupRow(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const int y = option.rect.y();
    const int height = option.rect.height();
    const int left = header()->sectionViewportPosition(TArticleGridModel::ButtonColumn);
    const int spanLeft = header()->sectionViewportPosition(TArticleGridModel::NameColumn);
    const int right = lastColumnRight();
    // One background from the button column's left edge to the last column's right edge.
    painter->fillRect(QRect(left, y, right - left, height), palette().brush(QPalette::Button));

    const QModelIndex box = index.siblingAtColumn(TArticleGridModel::NameColumn);
    QStyleOptionViewItem cell = option;
    cell.rect = QRect(spanLeft, y, right - spanLeft, height);
    // Selection and focus are set explicitly on or off, so the delegate paints the merged cell by
    // the name cell's own state, not by what the incoming option carried.
    if (selectionModel() && selectionModel()->isSelected(box))
        cell.state |= QStyle::State_Selected;
    else
        cell.state &= ~QStyle::State_Selected;
    // Focus shows only while the view has focus and the current index lies in this row, whatever
    // its column.
    if (hasFocus() && currentIndex().isValid() && currentIndex().siblingAtColumn(0) == index)
        cell.state |= QStyle::State_HasFocus;
    else
        cell.state &= ~QStyle::State_HasFocus;
    itemDelegateForIndex(box)->paint(painter, cell, box);

    // Drawn last, over the background; its sign follows the row's expansion.
    drawGroupButton(painter, QRect(left, y, header()->sectionSize(TArticleGridModel::ButtonColumn), height),
                    isExpanded(index));
}

void TArticleGrid::drawGroupButton(QPainter* painter, const QRect& cell, bool expanded) const
{
    QRect button(0, 0, ButtonSide, ButtonSide);
    button.moveCenter(cell.center());
    painter->save();
    // Without antialiasing the 1-pixel frame and 2-pixel strokes stay sharp.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(isEnabled() ? QColor(96, 96, 96) : QColor(160, 160, 160));
    painter->setBrush(ButtonColor);
    painter->drawRect(button.adjusted(0, 0, -1, -1));
    painter->setPen(QPen(isEnabled() ? Qt::black : QColor(128, 128, 128), 2));
    const QPoint centre = button.center();
    // For a square from 0 to 16 the bar runs from x 4 to 13 at y 8; the vertical bar that makes
    // the plus is added only while contracted.
    painter->drawLine(button.left() + 4, centre.y(), button.right() - 3, centre.y());
    if (!expanded)
        painter->drawLine(centre.x(), button.top() + 4, centre.x(), button.bottom() - 3);
    painter->restore();
}

void TArticleGrid::drawGridLines(QPainter* painter, const QRect& row, bool groupRow) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The line colour comes from the style's table grid-line hint.
    const auto hint = static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this));
    painter->save();
    painter->setPen(QColor::fromRgba(hint));
    const int left = header()->sectionViewportPosition(TArticleGridModel::ButtonColumn);
    const int bottom = row.y() + row.height() - 1;
    // Bottom line across all columns, on the row's last pixel row.
    painter->drawLine(left, bottom, lastColumnRight() - 1, bottom);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        // On a group row the edges of columns strictly between the button column and the last
        // column are skipped, so the merged cell shows as one.
        if (groupRow && column > TArticleGridModel::ButtonColumn && column < m_model->columnCount() - 1)
            continue; // inside the merged cell
        const int x = header()->sectionViewportPosition(column) + header()->sectionSize(column) - 1;
        painter->drawLine(x, row.y(), x, bottom);
    }
    painter->restore();
}

void TArticleGrid::drawBranches(QPainter*, const QRect&, const QModelIndex&) const
{
    // No tree lines; the group button belongs to the group row's own painting.
}

QModelIndex TArticleGrid::groupAtButton(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    // Only the button column of a group row counts; article rows and other cells give an invalid
    // index.
    if (!IsGroupRow(index) || index.column() != TArticleGridModel::ButtonColumn)
        return {};
    return index;
}

void TArticleGrid::toggleGroup(const QModelIndex& group)
{
    // The tree view tracks expansion by the row's first-column index, so the given index is mapped
    // to column 0 before it is read and flipped.
    const QModelIndex first = group.siblingAtColumn(0);
    setExpanded(first, !isExpanded(first));
}

void TArticleGrid::keyPressEvent(QKeyEvent* event)
{
    const bool space = event->key() == Qt::Key_Space || event->key() == Qt::Key_Select;
    // Any modifier other than the keypad flag leaves the key to the base class, so Shift+Space
    // does not toggle.
    if (space && !(event->modifiers() & ~Qt::KeypadModifier) && currentIndex().isValid()) {
        // The box of the current row, whichever cell of the row is current.
        m_model->ToggleCheck(currentIndex());
        // Accepted and not passed on, so the base class does not act on the same key.
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TArticleGrid::mousePressEvent(QMouseEvent* event)
{
    // Cleared on every press so a stale flag cannot eat an unrelated release.
    m_swallowRelease = false;
    if (event->button() == Qt::LeftButton) {
        const QModelIndex group = groupAtButton(event->position().toPoint());
        if (group.isValid()) {
            // The toggle happens on the press; the matching release is then eaten so the base
            // class does not treat it as a click.
            toggleGroup(group);
            m_swallowRelease = true;
            event->accept();
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

void TArticleGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_swallowRelease) {
        m_swallowRelease = false;
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void TArticleGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // On a group row every double click but one on the check box expands or contracts
    // (the second click on the button counts as a click of its own).
    if (event->button() == Qt::LeftButton && IsGroupRow(index) && !CheckBoxRect(index).contains(pos)) {
        toggleGroup(index);
        m_swallowRelease = true;
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

} // namespace widgets
