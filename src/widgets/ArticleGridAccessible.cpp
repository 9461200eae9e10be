/*
 * Exposes a TArticleGrid to screen readers as a table. The grid's interface flattens the tree into
 * one header row followed by the visible rows: every group row, plus the article rows of expanded
 * groups. Cell interfaces are created lazily by cell(), registered with QAccessible and cached by
 * model index, so repeated queries return the same object. Cells read text, state and geometry
 * live from the grid and its model through a QPointer and a persistent index. The cache is emptied
 * on any structural model change. InstallArticleGridAccessibility registers the factory that
 * builds the grid interface.
 */
#include "widgets/ArticleGridAccessible.h"

#include "widgets/ArticleGrid.h"

#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>

#include <map>
#include <tuple>

// Children are numbered as QTreeView numbers them in the accessibility events it sends
// (focus, selection): row-major, one row of header cells first, then the visible rows.

namespace widgets {
namespace {

// A group's cell in this column spans to the last column; see columnExtent.
constexpr int NameColumn = 1;

// One cell of the grid, or a header cell when it has no model index.
class TCellAccessible : public QAccessibleInterface,
                        public QAccessibleTableCellInterface,
                        public QAccessibleActionInterface
{
public:
    // headerColumn is -1 for a data cell; any value of 0 or more makes this a header cell, and
    // then the index is invalid.
    TCellAccessible(TArticleGrid* grid, const QModelIndex& index, int headerColumn)
        : m_grid(grid), m_index(index), m_headerColumn(headerColumn)
    {
    }

    bool isHeader() const { return m_headerColumn >= 0; }
    const QPersistentModelIndex& index() const { return m_index; }
    int headerColumn() const { return m_headerColumn; }

    bool isValid() const override
    {
        // The QPointer turns null once the grid is destroyed, so a stale cell reports invalid
        // instead of touching a dead widget. A header stays valid only while its column still
        // exists.
        return m_grid && (isHeader() ? m_headerColumn < m_grid->model()->columnCount() : m_index.isValid());
    }
    // Cells are not QObjects; Qt reaches them through the id that cell() registers.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_grid); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override
    {
        return isHeader() ? QAccessible::ColumnHeader : QAccessible::TreeItem;
    }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (isHeader())
            return t == QAccessible::Name
                       ? m_grid->model()->headerData(m_headerColumn, Qt::Horizontal).toString()
                       : QString();
        if (t == QAccessible::Description)
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        if (t != QAccessible::Name)
            return {};
        const QString name = m_index.data(Qt::AccessibleTextRole).toString();
        // Group rows answer AccessibleTextRole with a caption when their name is empty; other
        // cells fall back to the displayed text.
        return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        if (isHeader()) {
            const QHeaderView* header = m_grid->header();
            // The section's viewport x, taken at the header's top, is mapped to global, then sized
            // by the section width and the header height.
            return QRect(header->mapToGlobal(QPoint(header->sectionViewportPosition(m_headerColumn), 0)),
                         QSize(header->sectionSize(m_headerColumn), header->height()));
        }
        QRect cell = m_grid->visualRect(m_index);
        if (cell.isEmpty())
            return {};
        // A spanning group cell is widened to the right end of the last section, so it covers the
        // cells it stands in for.
        if (columnExtent() > 1) {
            const int last = m_grid->model()->columnCount() - 1;
            cell.setRight(m_grid->header()->sectionViewportPosition(last) +
                          m_grid->header()->sectionSize(last) - 1);
        }
        // visualRect is in viewport coordinates, so it is shifted by the viewport's global origin.
        return cell.translated(m_grid->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid() || isHeader())
            return st;
        const QRect cell = m_grid->visualRect(m_index);
        // An empty rect means the row is not laid out, for example inside a collapsed group; a
        // rect outside the viewport means it is scrolled away.
        if (cell.isEmpty() || !m_grid->viewport()->rect().intersects(cell))
            st.invisible = true;
        if (!m_grid->isEnabled())
            st.disabled = true;
        const QItemSelectionModel* selection = m_grid->selectionModel();
        st.selected = selection->isSelected(m_index);
        st.focused = selection->currentIndex() == m_index;
        const Qt::ItemFlags flags = m_index.flags();
        // Selectable and focusable both follow the same model flag.
        st.selectable = st.focusable = bool(flags & Qt::ItemIsSelectable);
        const QVariant check = m_index.data(Qt::CheckStateRole);
        if ((flags & Qt::ItemIsUserCheckable) && check.isValid()) {
            st.checkable = true;
            st.checked = check.toInt() == Qt::Checked;
            st.checkStateMixed = check.toInt() == Qt::PartiallyChecked;
        }
        if (m_grid->IsGroupRow(m_index)) {
            st.expandable = true;
            // Expansion is read on the row's column 0 index, the same index that rowCount and
            // indexAt test for groups.
            st.expanded = m_grid->isExpanded(m_index.sibling(m_index.row(), 0));
        }
        return st;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return isHeader() ? m_headerColumn : m_index.column(); }
    int rowIndex() const override;
    // Example: with 4 columns the name cell of a group covers columns 1 to 3, so its extent is 4 -
    // 1 = 3.
    int columnExtent() const override
    {
        // A group's name cell reaches to the last column.
        if (isValid() && !isHeader() && m_grid->IsGroupRow(m_index) && m_index.column() == NameColumn)
            return m_grid->model()->columnCount() - NameColumn;
        return 1;
    }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    QStringList actionNames() const override
    {
        return state().checkable ? QStringList{toggleAction()} : QStringList{};
    }
    // Only Checked counts as ticked, so a partially checked group is toggled to Checked.
    void doAction(const QString& name) override
    {
        if (name != toggleAction() || !state().checkable)
            return;
        const bool ticked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        m_grid->model()->setData(m_index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        return name == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    QPointer<TArticleGrid> m_grid;
    QPersistentModelIndex m_index;
    int m_headerColumn;
};

// Serves as the table interface for the whole grid and owns the cache of cell interfaces.
class TGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit TGridAccessible(TArticleGrid* grid) : QAccessibleWidget(grid, QAccessible::Tree) {}
    ~TGridAccessible() override { clearCells(); }

    TArticleGrid* grid() const { return static_cast<TArticleGrid*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The extra row is the header. Example: 2 columns and 3 visible rows give 8 children, and
    // children 0 and 1 are the headers.
    int childCount() const override { return (rowCount() + 1) * columnCount(); }

    QAccessibleInterface* child(int logical) const override
    {
        const int columns = columnCount();
        if (logical < 0 || columns == 0)
            return nullptr;
        // Example with 2 columns: logical 5 gives row 5/2 - 1 = 1 and column 1, while logicals 0
        // and 1 give row -1, which means a header.
        const int row = logical / columns - 1;
        const int column = logical % columns;
        return row < 0 ? cell(QModelIndex(), column) : cellAt(row, column);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* cellChild = dynamic_cast<const TCellAccessible*>(child);
        if (!cellChild || !cellChild->isValid())
            return -1;
        // The header row comes first, so a header's child number is its column.
        if (cellChild->isHeader())
            return cellChild->headerColumn();
        const int row = rowOf(cellChild->index());
        // An article inside a collapsed group has no flat row and therefore no child number.
        return row < 0 ? -1 : (row + 1) * columnCount() + cellChild->index().column();
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint global(x, y);
        const QHeaderView* header = grid()->header();
        const QPoint inHeader = header->mapFromGlobal(global);
        // The header lies outside the viewport, so it is hit-tested first in its own coordinates.
        if (header->isVisible() && header->rect().contains(inHeader)) {
            const int column = header->logicalIndexAt(inHeader.x());
            return column < 0 ? nullptr : cell(QModelIndex(), column);
        }
        const QModelIndex index = grid()->indexAt(grid()->viewport()->mapFromGlobal(global));
        return index.isValid() ? cell(index, -1) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = grid()->currentIndex();
        return current.isValid() ? cell(current, -1) : nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QString columnDescription(int column) const override
    {
        return grid()->model()->headerData(column, Qt::Horizontal).toString();
    }
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return grid()->model()->columnCount(); }

    // Group rows, and the article rows of the expanded groups.
    int rowCount() const override
    {
        // Walks every group on each call, so the cost grows with the number of groups.
        const QAbstractItemModel* model = grid()->model();
        int rows = 0;
        for (int g = 0; g < model->rowCount(); ++g) {
            const QModelIndex group = model->index(g, 0);
            rows += 1 + (grid()->isExpanded(group) ? model->rowCount(group) : 0);
        }
        return rows;
    }

    QAccessibleInterface* cellAt(int row, int column) const override
    {
        const QModelIndex index = indexAt(row, column);
        return index.isValid() ? cell(index, -1) : nullptr;
    }

    // Counts every selected model index, including ones in collapsed groups that have no flat row.
    int selectedCellCount() const override { return int(grid()->selectionModel()->selectedIndexes().size()); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : grid()->selectionModel()->selectedIndexes())
            if (QAccessibleInterface* c = cell(index, -1))
                cells.append(c);
        return cells;
    }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        // Selected rows inside collapsed groups are skipped because they have no flat row.
        for (const QModelIndex& index : grid()->selectionModel()->selectedRows())
            if (const int row = rowOf(index); row >= 0)
                rows.append(row);
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        const QModelIndex index = indexAt(row, 0);
        // The flat row is turned back into a model row and parent before the selection model is
        // asked.
        return index.isValid() && grid()->selectionModel()->isRowSelected(index.row(), index.parent());
    }
    bool selectRow(int row) override { return select(row, QItemSelectionModel::ClearAndSelect); }
    bool unselectRow(int row) override { return select(row, QItemSelectionModel::Deselect); }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }

    // Cells are keyed by their model index, so expanding or contracting keeps them; a
    // change of the rows themselves drops them all.
    void modelChange(QAccessibleTableModelChangeEvent* event) override
    {
        // DataChanged leaves the row structure alone, so the cached cells still point at the right
        // rows.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
            clearCells();
    }

    // Maps a flat row to a model index by walking the groups. Example: group A is expanded with 2
    // articles, then group B follows. Row 0 is A, rows 1 and 2 are A's articles, and row 3 is B.
    // Returns invalid for a row past the end or a bad column.
    QModelIndex indexAt(int row, int column) const
    {
        const QAbstractItemModel* model = grid()->model();
        if (row < 0 || column < 0 || column >= model->columnCount())
            return {};
        for (int g = 0; g < model->rowCount(); ++g) {
            const QModelIndex group = model->index(g, 0);
            if (row == 0)
                return group.siblingAtColumn(column);
            --row;
            if (!grid()->isExpanded(group))
                continue;
            const int articles = model->rowCount(group);
            if (row < articles)
                return model->index(row, column, group);
            row -= articles;
        }
        return {};
    }

    // Inverse of indexAt: counts the flat rows of all earlier groups, then adds the group row
    // itself and the article's position. Returns -1 for an article whose group is collapsed.
    int rowOf(const QModelIndex& index) const
    {
        if (!index.isValid())
            return -1;
        const QAbstractItemModel* model = grid()->model();
        const bool isGroup = grid()->IsGroupRow(index);
        const int groupRow = isGroup ? index.row() : index.parent().row();
        int row = 0;
        for (int g = 0; g < groupRow; ++g) {
            const QModelIndex group = model->index(g, 0);
            row += 1 + (grid()->isExpanded(group) ? model->rowCount(group) : 0);
        }
        if (isGroup)
            return row;
        return grid()->isExpanded(index.parent()) ? row + 1 + index.row() : -1;
    }

    QAccessibleInterface* cell(const QModelIndex& index, int headerColumn) const
    {
        // Header keys use row -1, which no valid model index has, so headers never share a key
        // with a data cell.
        const Key key = index.isValid() ? Key{index.internalId(), index.row(), index.column()}
                                        : Key{~quintptr(0), -1, headerColumn};
        if (auto found = m_cells.find(key); found != m_cells.end()) {
            auto* known = static_cast<TCellAccessible*>(QAccessible::accessibleInterface(found->second));
            // A cached cell is reused only while its persistent index still equals the one asked
            // for. Otherwise a new cell replaces the stale one under the same key.
            if (known && known->isValid() && (known->isHeader() || known->index() == index))
                return known;
            QAccessible::deleteAccessibleInterface(found->second);
            m_cells.erase(found);
        }
        auto* created = new TCellAccessible(grid(), index, index.isValid() ? -1 : headerColumn);
        // Qt takes ownership of the registered interface; the id is kept so that clearCells and
        // replacements can delete it through QAccessible.
        m_cells[key] = QAccessible::registerAccessibleInterface(created);
        return created;
    }

private:
    using Key = std::tuple<quintptr, int, int>;

    // Selects or deselects the whole model row behind a flat row. Returns false when the flat row
    // does not exist.
    bool select(int row, QItemSelectionModel::SelectionFlags how)
    {
        const QModelIndex index = indexAt(row, 0);
        if (!index.isValid())
            return false;
        grid()->selectionModel()->select(index, how | QItemSelectionModel::Rows);
        return true;
    }

    void clearCells()
    {
        for (const auto& entry : m_cells)
            QAccessible::deleteAccessibleInterface(entry.second);
        m_cells.clear();
    }

    // Mutable because cells are created on demand from const getters.
    mutable std::map<Key, QAccessible::Id> m_cells;
};

QList<QAccessibleInterface*> TCellAccessible::columnHeaderCells() const
{
    // parent() asks QAccessible for the grid's interface, which the factory below makes a
    // TGridAccessible.
    auto* table = dynamic_cast<TGridAccessible*>(parent());
    if (!table || isHeader())
        return {};
    return {table->cell(QModelIndex(), m_index.column())};
}

int TCellAccessible::rowIndex() const
{
    auto* table = dynamic_cast<TGridAccessible*>(parent());
    return table && !isHeader() ? table->rowOf(m_index) : -1;
}

// Answers only for TArticleGrid and returns null for everything else, so other widgets keep their
// usual interfaces.
QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (className == QLatin1String(TArticleGrid::staticMetaObject.className()))
        if (auto* grid = qobject_cast<TArticleGrid*>(object))
            return new TGridAccessible(grid);
    return nullptr;
}

} // namespace

void InstallArticleGridAccessibility()
{
    // The static initializer runs installFactory once, even if this function is called many times.
    static const bool installed = (QAccessible::installFactory(Factory), true);
    Q_UNUSED(installed);
}

} // namespace widgets
