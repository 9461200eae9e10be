/*
 * Provides the item model and delegate for a grid of articles grouped by product group. Fill
 * groups the articles, sorts the groups and orders the articles by group through a counting sort.
 * m_order maps positions to article rows, and the per-position tick flags in m_checked hang on it.
 * buildShown derives the rows currently visible: each Shown entry is a top-level row that refers
 * to a group and to a range of positions. When a filter is set, the range is a span of m_shownPos.
 * Group and Shown both keep tick counts, and every check change must update both so that the
 * tri-state group boxes stay correct. The delegate gives every row a fixed height and draws a grey
 * italic caption for the group that has no name.
 */
#include "widgets/ArticleGridModel.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

#include <algorithm>
#include <numeric>

namespace widgets {
namespace {

// Shown for the group of the articles without a product group; the group's name stays empty.
const QString NoGroupCaption = QStringLiteral("(ohne Warengruppe)");

// Internal id of an article index: its group's position plus one; group indexes carry 0.
quintptr articleTag(std::size_t group)
{
    // Example: shown group row 0 gives tag 1; parent() subtracts 1 to get back to the group row,
    // and tag 0 marks a group index.
    return static_cast<quintptr>(group) + 1;
}

// Equal names in different case are different groups; the exact compare only orders them.
bool groupNameLess(const QString& a, const QString& b)
{
    // Example: "apple" sorts before "Banana" on the folded compare. "ABC" and "abc" fold equal, so
    // the exact compare puts "ABC" first.
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    if (folded != 0)
        return folded < 0;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

// "Contains, in any letter case" for one search text over many names. Qt's own
// case-insensitive search folds every character through the Unicode tables, which made a
// keystroke on 100,000 articles cost most of its time there; article names are mostly
// ASCII, so ASCII folds through arithmetic and only the rest (umlauts) through the tables.
// Simple case folding per UTF-16 unit, as QString::contains(..., Qt::CaseInsensitive) does.
class TFoldedMatcher
{
public:
    // The search text is folded once here, so each haystack unit is folded only on its own side
    // during the scan.
    explicit TFoldedMatcher(const QString& text)
    {
        m_needle.reserve(static_cast<std::size_t>(text.size()));
        for (QChar c : text)
            m_needle.push_back(fold(c.unicode()));
    }

    bool In(QStringView haystack) const
    {
        const std::size_t m = m_needle.size();
        const auto n = static_cast<std::size_t>(haystack.size());
        // An empty search text is found in every name.
        if (m == 0)
            return true;
        if (m > n)
            return false;
        const char16_t* h = reinterpret_cast<const char16_t*>(haystack.utf16());
        const char16_t first = m_needle[0];
        // Plain scan: the first folded unit filters the candidate starts, and the inner loop
        // checks the rest.
        for (std::size_t i = 0; i + m <= n; ++i) {
            if (fold(h[i]) != first)
                continue;
            std::size_t j = 1;
            while (j < m && fold(h[i + j]) == m_needle[j])
                ++j;
            if (j == m)
                return true;
        }
        return false;
    }

private:
    static char16_t fold(char16_t c)
    {
        if (c < 128)
            return static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c);
        return QChar::toCaseFolded(c);
    }

    std::vector<char16_t> m_needle;
};

} // namespace

// withRates decides between 4 and 2 columns and whether Fill keeps the rate strings.
TArticleGridModel::TArticleGridModel(bool withRates, QObject* parent)
    : QAbstractItemModel(parent), m_withRates(withRates)
{
}

void TArticleGridModel::Fill(std::vector<TArticleGridRow> rows)
{
    // One hash look-up per article finds its group; only the groups are sorted.
    std::vector<Group> groups;
    // groupOf[i] holds the index, in order of first appearance, of the group of article i.
    std::vector<std::int32_t> groupOf(rows.size());
    QHash<QString, std::int32_t> byName;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TArticleGridRow& row = rows[i];
        auto found = byName.constFind(row.warengruppe);
        std::int32_t g;
        if (found == byName.constEnd()) {
            g = static_cast<std::int32_t>(groups.size());
            byName.insert(row.warengruppe, g);
            groups.push_back(Group{row.warengruppe, {}, 0, 0, 0});
        } else {
            g = *found;
        }
        Group& group = groups[static_cast<std::size_t>(g)];
        // The first non-empty full group name seen among a group's articles is kept.
        if (group.wholeName.isEmpty() && !row.wholeGroupName.isEmpty())
            group.wholeName = row.wholeGroupName;
        row.wholeGroupName = QString();
        groupOf[i] = g;
        ++group.count;
        // The group keeps the name; a copy per article would only cost memory.
        row.warengruppe = QString();
        if (!m_withRates) {
            row.rateInHouse = QString();
            row.rateOutOfHouse = QString();
        }
    }
    // The lookup table is freed once the groups are known.
    byName = {};

    // The empty name sorts first by itself: it compares below every other name.
    std::vector<std::int32_t> sorted(groups.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    // Indexes are sorted instead of groups, so groupOf stays usable through rank.
    std::sort(sorted.begin(), sorted.end(), [&groups](std::int32_t a, std::int32_t b) {
        return groupNameLess(groups[static_cast<std::size_t>(a)].name,
                             groups[static_cast<std::size_t>(b)].name);
    });
    std::vector<Group> ordered;
    ordered.reserve(groups.size());
    std::vector<std::int32_t> rank(groups.size());
    std::int32_t first = 0;
    // first is the running sum of the counts in sorted order. Example: counts 3 and 2 give firsts
    // 0 and 3. rank maps a group's first-appearance index to its sorted position.
    for (std::size_t r = 0; r < sorted.size(); ++r) {
        Group& group = groups[static_cast<std::size_t>(sorted[r])];
        group.first = first;
        first += group.count;
        rank[static_cast<std::size_t>(sorted[r])] = static_cast<std::int32_t>(r);
        ordered.push_back(std::move(group));
    }

    // Counting sort by group: stable, so the caller's order holds inside each group.
    std::vector<std::int32_t> order(rows.size());
    std::vector<std::int32_t> next(ordered.size());
    for (std::size_t r = 0; r < ordered.size(); ++r)
        next[r] = ordered[r].first;
    // Example: sorted groups B (first 0, 1 article) and A (first 1, 2 articles), with rows [A, B,
    // A]. This gives order[1]=0, order[0]=1 and order[2]=2.
    for (std::size_t i = 0; i < rows.size(); ++i)
        order[static_cast<std::size_t>(
            next[static_cast<std::size_t>(rank[static_cast<std::size_t>(groupOf[i])])]++)] =
            static_cast<std::int32_t>(i);

    // All state is swapped in within one reset, so the view never sees rows, order and groups from
    // different fills.
    beginResetModel();
    m_rows.swap(rows);
    m_order.swap(order);
    m_groups.swap(ordered);
    // Ticks are indexed by position in m_order, not by article row, and a new fill clears every
    // one.
    m_checked.assign(m_rows.size(), 0);
    buildShown();
    endResetModel();
    // The old rows are freed here, after the view has let go of them.
}

std::vector<std::int32_t> TArticleGridModel::CheckedArticleIds() const
{
    std::vector<std::int32_t> ids;
    for (const Group& group : m_groups) {
        // Groups with no ticks are skipped without scanning their articles.
        if (group.ticked == 0)
            continue;
        for (std::int32_t row = 0; row < group.count; ++row)
            if (m_checked[static_cast<std::size_t>(group.first + row)])
                ids.push_back(article(group, row).artikelid);
    }
    return ids;
}

std::vector<std::int32_t> TArticleGridModel::ShownCheckedArticleIds() const
{
    // Without a filter, everything is shown.
    if (!filtered())
        return CheckedArticleIds();
    std::vector<std::int32_t> ids;
    for (const Shown& shown : m_shown) {
        if (shown.ticked == 0)
            continue;
        for (std::int32_t row = 0; row < shown.count; ++row) {
            const std::size_t pos = position(shown, row);
            if (m_checked[pos])
                ids.push_back(m_rows[static_cast<std::size_t>(m_order[pos])].artikelid);
        }
    }
    return ids;
}

int TArticleGridModel::HiddenCheckedCount() const
{
    if (!filtered())
        return 0;
    // Hidden ticks are the total ticks of all groups minus those counted in shown rows.
    std::int64_t all = 0;
    for (const Group& group : m_groups)
        all += group.ticked;
    for (const Shown& shown : m_shown)
        all -= shown.ticked;
    return static_cast<int>(all);
}

void TArticleGridModel::CheckArticles(const std::vector<std::int32_t>& ids)
{
    if (ids.empty())
        return;
    // Duplicate ids collapse into one entry.
    QHash<std::int32_t, bool> wanted;
    wanted.reserve(static_cast<qsizetype>(ids.size()));
    for (const std::int32_t id : ids)
        wanted.insert(id, true);
    for (Group& group : m_groups)
        for (std::int32_t row = 0; row < group.count; ++row) {
            std::uint8_t& flag = m_checked[static_cast<std::size_t>(group.first + row)];
            // Only adds ticks and never clears existing ones; each new tick also raises its
            // group's count.
            if (!flag && wanted.contains(article(group, row).artikelid)) {
                flag = 1;
                ++group.ticked;
            }
        }
    // The group boxes of the shown rows count again; the rows repaint.
    for (std::size_t s = 0; s < m_shown.size(); ++s) {
        Shown& shown = m_shown[s];
        std::int32_t ticked = 0;
        for (std::int32_t row = 0; row < shown.count; ++row)
            ticked += m_checked[position(shown, row)];
        if (ticked == shown.ticked)
            continue;
        shown.ticked = ticked;
        const int row = static_cast<int>(s);
        // Signals the group box, then every article box under that group row.
        emit dataChanged(index(row, NameColumn), index(row, NameColumn), {Qt::CheckStateRole});
        const quintptr tag = articleTag(s);
        emit dataChanged(createIndex(0, NameColumn, tag), createIndex(shown.count - 1, NameColumn, tag),
                         {Qt::CheckStateRole});
    }
}

int TArticleGridModel::GroupRowOf(const QString& name) const
{
    // Scans shown rows with an exact, case-sensitive name match. Returns -1 when the group is
    // filtered out.
    for (std::size_t s = 0; s < m_shown.size(); ++s)
        if (m_groups[static_cast<std::size_t>(m_shown[s].group)].name == name)
            return static_cast<int>(s);
    return -1;
}

QString TArticleGridModel::GroupNameAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_shown.size()))
        return {};
    return m_groups[static_cast<std::size_t>(m_shown[static_cast<std::size_t>(row)].group)].name;
}

void TArticleGridModel::ToggleCheck(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // The check box lives in the name column whatever column was clicked. A mixed group becomes
    // Checked, because only Checked counts as ticked.
    const QModelIndex box = index.siblingAtColumn(NameColumn);
    const bool ticked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    setData(box, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

void TArticleGridModel::SetFilter(const QString& text)
{
    // An unchanged filter skips the reset, which would otherwise collapse the view's state.
    if (text == m_filter)
        return;
    beginResetModel();
    m_filter = text;
    buildShown();
    endResetModel();
}

int TArticleGridModel::ShownArticleCount() const
{
    // When filtered, m_shownPos holds exactly one entry per shown article.
    return filtered() ? static_cast<int>(m_shownPos.size()) : ArticleCount();
}

// Linear in the articles.
void TArticleGridModel::buildShown()
{
    m_shown.clear();
    m_shownPos.clear();
    m_shown.reserve(m_groups.size());
    // Unfiltered, each shown row covers its group's own position range directly, and m_shownPos
    // stays empty.
    if (!filtered()) {
        m_shownPos.shrink_to_fit();
        for (std::size_t g = 0; g < m_groups.size(); ++g) {
            const Group& group = m_groups[g];
            m_shown.push_back(Shown{static_cast<std::int32_t>(g), group.first, group.count, group.ticked});
        }
        return;
    }
    // The names are read in the order they were handed over, which is the order they lie in
    // memory; read in list order, nearly every name was a cache miss, and the misses cost
    // more than the search.
    // What the list shows is cut; the search looks at the whole names.
    const TFoldedMatcher matcher(m_filter);
    std::vector<std::uint8_t> hit(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const TArticleGridRow& row = m_rows[i];
        // The full name is searched when one is set, and the displayed name otherwise.
        hit[i] = matcher.In(row.wholeName.isEmpty() ? row.artikelbezeichnung : row.wholeName) ? 1 : 0;
    }
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        const Group& group = m_groups[g];
        // When the group's own name matches, all of its articles are shown.
        const bool wholeGroup = matcher.In(group.wholeName.isEmpty() ? group.name : group.wholeName);
        const auto first = static_cast<std::int32_t>(m_shownPos.size());
        std::int32_t ticked = 0;
        for (std::int32_t pos = group.first; pos < group.first + group.count; ++pos) {
            if (!wholeGroup && !hit[static_cast<std::size_t>(m_order[static_cast<std::size_t>(pos)])])
                continue;
            m_shownPos.push_back(pos);
            ticked += m_checked[static_cast<std::size_t>(pos)];
        }
        const auto count = static_cast<std::int32_t>(m_shownPos.size()) - first;
        // Groups without a match are dropped, so shown row s and group index g can differ.
        if (count > 0)
            m_shown.push_back(Shown{static_cast<std::int32_t>(g), first, count, ticked});
    }
}

// Example: 2 of 3 ticked gives PartiallyChecked, 3 of 3 gives Checked, and 0 gives Unchecked.
Qt::CheckState TArticleGridModel::checkState(std::int32_t ticked, std::int32_t count)
{
    if (ticked == 0)
        return Qt::Unchecked;
    return ticked == count ? Qt::Checked : Qt::PartiallyChecked;
}

QModelIndex TArticleGridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    if (!parent.isValid())
        return row < static_cast<int>(m_shown.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // Only a group's ButtonColumn index has children, so the articles hang below that column.
    if (!IsGroup(parent) || parent.column() != ButtonColumn)
        return {};
    if (row >= m_shown[static_cast<std::size_t>(parent.row())].count)
        return {};
    return createIndex(row, column, articleTag(static_cast<std::size_t>(parent.row())));
}

QModelIndex TArticleGridModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || IsGroup(child))
        return {};
    // The article's tag minus 1 is its group's shown row.
    return createIndex(static_cast<int>(child.internalId() - 1), ButtonColumn, quintptr(0));
}

int TArticleGridModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_shown.size());
    if (IsGroup(parent) && parent.column() == ButtonColumn)
        return m_shown[static_cast<std::size_t>(parent.row())].count;
    return 0;
}

int TArticleGridModel::columnCount(const QModelIndex&) const
{
    return m_withRates ? 4 : 2;
}

bool TArticleGridModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant TArticleGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int column = index.column();
    if (IsGroup(index)) {
        if (column != NameColumn)
            return {};
        const Shown& shown = m_shown[static_cast<std::size_t>(index.row())];
        const Group& group = m_groups[static_cast<std::size_t>(shown.group)];
        switch (role) {
        case Qt::DisplayRole:
            return group.name; // empty stays empty: the delegate shows the caption
        case Qt::AccessibleTextRole:
            // A screen reader has nothing to say for the group without a name otherwise.
            return group.name.isEmpty() ? NoGroupCaption : group.name;
        case Qt::CheckStateRole:
            return checkState(shown.ticked, shown.count);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
        }
    }

    // The tag leads to the shown group, and position() turns the article's row into a position in
    // m_order.
    const Shown& shown = m_shown[static_cast<std::size_t>(index.internalId() - 1)];
    const std::size_t pos = position(shown, index.row());
    const TArticleGridRow& row = m_rows[static_cast<std::size_t>(m_order[pos])];
    switch (column) {
    case NameColumn:
        switch (role) {
        case Qt::DisplayRole:
            return row.artikelbezeichnung;
        case Qt::CheckStateRole:
            return m_checked[pos] ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        case ArticleIdRole:
            return row.artikelid;
        default:
            return {};
        }
    case RateInHouseColumn:
    case RateOutOfHouseColumn:
        if (role == Qt::DisplayRole)
            return column == RateInHouseColumn ? row.rateInHouse : row.rateOutOfHouse;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

bool TArticleGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != NameColumn)
        return false;
    const auto state = static_cast<Qt::CheckState>(value.toInt());
    if (state == Qt::PartiallyChecked)
        return false; // mixed is what the articles say, never something to set
    if (IsGroup(index))
        setGroupChecked(index, state == Qt::Checked);
    else
        setArticleChecked(index, state == Qt::Checked);
    return true;
}

void TArticleGridModel::setArticleChecked(const QModelIndex& index, bool checked)
{
    // The shown row and its group both keep tick counts, and both must move together.
    Shown& shown = m_shown[static_cast<std::size_t>(index.internalId() - 1)];
    std::uint8_t& flag = m_checked[position(shown, index.row())];
    if (bool(flag) == checked)
        return;
    const Qt::CheckState before = checkState(shown.ticked, shown.count);
    flag = checked ? 1 : 0;
    const int step = checked ? 1 : -1;
    m_groups[static_cast<std::size_t>(shown.group)].ticked += step;
    shown.ticked += step;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // The group box repaints only when its tri-state changes. Example: going from 1 to 2 of 3
    // ticked keeps it partial and sends no signal.
    if (checkState(shown.ticked, shown.count) != before) {
        const QModelIndex groupBox =
            createIndex(static_cast<int>(index.internalId() - 1), NameColumn, quintptr(0));
        emit dataChanged(groupBox, groupBox, {Qt::CheckStateRole});
    }
}

void TArticleGridModel::setGroupChecked(const QModelIndex& index, bool checked)
{
    Shown& shown = m_shown[static_cast<std::size_t>(index.row())];
    Group& group = m_groups[static_cast<std::size_t>(shown.group)];
    const std::uint8_t flag = checked ? 1 : 0;
    if (!filtered()) {
        const auto begin = m_checked.begin() + group.first;
        std::fill(begin, begin + group.count, flag);
        // Unfiltered, the shown range equals the whole group, so one fill sets every flag.
        group.ticked = checked ? group.count : 0;
    } else {
        // Only what is shown; the group's hidden articles keep their ticks.
        for (std::int32_t row = 0; row < shown.count; ++row) {
            std::uint8_t& f = m_checked[position(shown, row)];
            // Adjusts the group total by the change in each flag. Example: setting 1 over 0 adds
            // 1, and setting 1 over 1 adds nothing.
            group.ticked += int(flag) - int(f);
            f = flag;
        }
    }
    // Every shown article now carries the same flag, so the shown count is all or nothing.
    shown.ticked = checked ? shown.count : 0;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    const quintptr tag = articleTag(static_cast<std::size_t>(index.row()));
    emit dataChanged(createIndex(0, NameColumn, tag), createIndex(shown.count - 1, NameColumn, tag),
                     {Qt::CheckStateRole});
}

Qt::ItemFlags TArticleGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == NameColumn)
        flags |= Qt::ItemIsUserCheckable;
    // Without this, expanding all would record every article as an expanded index.
    if (!IsGroup(index) || index.column() != ButtonColumn)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

QVariant TArticleGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Artikel");
    case RateInHouseColumn:
        return QStringLiteral("Mwst i. H.");
    case RateOutOfHouseColumn:
        return QStringLiteral("Mwst a. H.");
    default:
        return QString();
    }
}

const QColor TArticleGridDelegate::NoGroupColor(100, 100, 100);

TArticleGridDelegate::TArticleGridDelegate(int rowHeight, QObject* parent)
    : QStyledItemDelegate(parent), m_rowHeight(rowHeight)
{
}

QSize TArticleGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Every row gets the same fixed height; only the width comes from the base delegate.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_rowHeight);
}

void TArticleGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The caption is applied only to the name cell of a group whose name is empty.
    if (!TArticleGridModel::IsGroup(index) || index.column() != TArticleGridModel::NameColumn ||
        !option->text.isEmpty())
        return;
    // Grey italics set the caption apart from a product group's real name.
    option->text = NoGroupCaption;
    option->features |= QStyleOptionViewItem::HasDisplay;
    option->font.setItalic(true);
    option->palette.setColor(QPalette::Text, TArticleGridDelegate::NoGroupColor);
}

// Builds the same style option used for painting, so the returned rect matches the drawn box.
// Returns an empty rect for cells without a check box.
QRect TArticleGridDelegate::CheckBoxRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator))
        return {};
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
}

} // namespace widgets
