// The grouped article list, driven the way the user drives it: clicks on check boxes and
// group buttons, the space bar, and what a screen reader reads from it.

#include "AppHarness.h"
#include "widgets/ArticleGrid.h"
#include "widgets/SearchField.h"
#include "widgets/ArticleGridModel.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <QKeyEvent>

#include <algorithm>
#include <memory>

using widgets::TArticleGrid;
using widgets::TArticleGridRow;
using widgets::TSearchField;

namespace {

// One article for a test list: its group name, its name and its id, given as literals.
struct Article
{
    const char* group;
    const char* name;
    int id;
};

// Builds grid rows with "19,00 %" in both rate fields. The two trailing fields are left default;
// the filter data sets wholeName and wholeGroupName afterwards where it needs them.
std::vector<TArticleGridRow> Rows(std::initializer_list<Article> articles)
{
    const QString rate = QStringLiteral("19,00 %");
    std::vector<TArticleGridRow> rows;
    for (const Article& a : articles)
        rows.push_back({QString::fromUtf8(a.group), QString::fromUtf8(a.name), a.id, rate, rate, {}, {}});
    return rows;
}

// Two groups of three plus one article without product group, given out of group order.
std::vector<TArticleGridRow> Menu()
{
    // Expected order: the empty group "" (Gutschein, id 1) first, then Getränke 11, 12, 13, then
    // Speisen 21, 22, 23, each in list order.
    return Rows({{"Getränke", "Cola", 11},
                 {"Speisen", "Pizza", 21},
                 {"Getränke", "Bier", 12},
                 {"", "Gutschein", 1},
                 {"Speisen", "Salat", 22},
                 {"Getränke", "Wasser", 13},
                 {"Speisen", "Suppe", 23}});
}

// `groups` groups of `perGroup` articles, numbered from 1 in list order.
std::vector<TArticleGridRow> ManyRows(int groups, int perGroup)
{
    // Group numbers are zero padded to three digits, so "Gruppe 017" sorts after "Gruppe 003" in
    // text order. Ids are g * perGroup + a + 1; for 40 groups of 5, group 17's third article (a =
    // 2) is 17 * 5 + 2 + 1 = 88.
    std::vector<TArticleGridRow> rows;
    for (int g = 0; g < groups; ++g)
        for (int a = 0; a < perGroup; ++a)
            rows.push_back({QStringLiteral("Gruppe %1").arg(g, 3, 10, QLatin1Char('0')),
                            QStringLiteral("Artikel %1").arg(a), g * perGroup + a + 1, {}, {}, {}, {}});
    return rows;
}

// Groups and their articles as "name:id,id" in list order.
QStringList Listing(const TArticleGrid& grid)
{
    // Reads the model's tree, not what is painted. The group name comes from column 1 of the
    // top-level row and article ids from the UserRole of column 1 of each child, so the group
    // without a name lists as ":1".
    const QAbstractItemModel* model = grid.model();
    QStringList groups;
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex group = model->index(g, 0);
        QStringList ids;
        for (int a = 0; a < model->rowCount(group); ++a)
            ids << model->index(a, 1, group).data(Qt::UserRole).toString();
        groups << model->index(g, 1).data().toString() + QLatin1Char(':') + ids.join(QLatin1Char(','));
    }
    return groups;
}

Qt::CheckState State(const QModelIndex& index)
{
    // Always reads column 1, where the check box lives, whatever column the given index is in.
    return static_cast<Qt::CheckState>(index.siblingAtColumn(1).data(Qt::CheckStateRole).toInt());
}

QList<int> ExpandedGroups(const TArticleGrid& grid)
{
    // Lists the top-level row numbers of the groups that are expanded now.
    QList<int> groups;
    for (int g = 0; g < grid.model()->rowCount(); ++g)
        if (grid.isExpanded(grid.model()->index(g, 0)))
            groups << g;
    return groups;
}

QList<int> Ids(const std::vector<std::int32_t>& ids)
{
    // Turns the grid's id vector into a QList so QCOMPARE can print both sides when they differ.
    return QList<int>(ids.begin(), ids.end());
}

std::unique_ptr<TArticleGrid> ShownGrid(TArticleGrid::Layout layout = TArticleGrid::Layout::WithRates)
{
    // Fixed size and accessible name, which the pixel and accessibility tests rely on. It returns
    // nullptr if the window is never exposed, so callers fail on QVERIFY(grid) instead of
    // measuring an unpainted widget.
    auto grid = std::make_unique<TArticleGrid>(layout);
    grid->setAccessibleName(QStringLiteral("vorhandene Artikel"));
    grid->resize(501, 486);
    grid->Fill(Menu());
    grid->show();
    if (!QTest::qWaitForWindowExposed(grid.get()))
        return nullptr;
    return grid;
}

} // namespace

class TestArticleGrid : public QObject
{
    Q_OBJECT

private slots:
    void fillGroupsAndOrders_data();
    void fillGroupsAndOrders();
    void columnsFollowTheLayout_data();
    void columnsFollowTheLayout();
    void groupBoxFollowsItsArticles();
    void checkedIdsIncludeContractedGroups();
    void userTogglesBoxesAndGroups_data();
    void userTogglesBoxesAndGroups();
    void expandAndContractAll();
    void refillResetsTicksAndExpansion();
    void groupRowsArePainted();
    void rowsAreAccessible();
    void accessibleCellsFollowTheView();
    void groupWithoutNameShowsCaption();

    void filterShowsMatchingArticles_data();
    void filterShowsMatchingArticles();
    void tickingWhileFilteredKeepsHiddenTicks();
    void clearingTheFilterRestoresTheList();
    void refillKeepsTheFilter();
    void filteredRowsAreAccessible();
    void searchFieldDrivesTheFilter();
    void hiddenTicksAreToldInTheHeader_data();
    void hiddenTicksAreToldInTheHeader();
};

void TestArticleGrid::fillGroupsAndOrders_data()
{
    QTest::addColumn<std::vector<TArticleGridRow>>("rows");
    QTest::addColumn<QStringList>("listing");

    // Menu's mixed order comes out grouped: the empty group first, then groups sorted, with
    // articles kept in list order inside each group.
    QTest::newRow("empty group first, list order inside groups")
        << Menu() << QStringList{":1", "Getränke:11,12,13", "Speisen:21,22,23"};
    QTest::newRow("order ignores case")
        << Rows({{"zubehör", "a", 1}, {"Beilagen", "b", 2}, {"alkohol", "c", 3}, {"Obst", "d", 4}})
        << QStringList{"alkohol:3", "Beilagen:2", "Obst:4", "zubehör:1"};
    // The three spellings form three groups, and the two "obst" rows (1 and 3) share one. The
    // expected order is "OBST", "Obst", "obst".
    QTest::newRow("names equal but for case stay apart")
        << Rows({{"obst", "a", 1}, {"Obst", "b", 2}, {"obst", "c", 3}, {"OBST", "d", 4}})
        << QStringList{"OBST:4", "Obst:2", "obst:1,3"};
    QTest::newRow("no article") << std::vector<TArticleGridRow>{} << QStringList{};
}

void TestArticleGrid::fillGroupsAndOrders()
{
    QFETCH(std::vector<TArticleGridRow>, rows);
    QFETCH(QStringList, listing);
    // Counted before the vector is moved into the grid.
    const int articles = static_cast<int>(rows.size());

    TArticleGrid grid(TArticleGrid::Layout::WithRates);
    // Watches the model through both fills and reports any broken model signal as a test failure.
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.Fill(Menu()); // a second fill replaces the first
    grid.Fill(std::move(rows));

    QCOMPARE(Listing(grid), listing);
    QCOMPARE(grid.GroupCount(), listing.size());
    QCOMPARE(grid.ArticleCount(), articles);
    QVERIFY(grid.CheckedArticleIds().empty());
    // A fresh fill leaves every group contracted and unticked.
    for (int g = 0; g < grid.GroupCount(); ++g) {
        const QModelIndex group = grid.model()->index(g, 0);
        QVERIFY(!grid.isExpanded(group));
        QCOMPARE(State(group), Qt::Unchecked);
    }
}

void TestArticleGrid::columnsFollowTheLayout_data()
{
    QTest::addColumn<TArticleGrid::Layout>("layout");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QList<int>>("widths");

    QTest::newRow("with rates") << TArticleGrid::Layout::WithRates
                                << QStringList{"", "Artikel", "Mwst i. H.", "Mwst a. H."}
                                << QList<int>{50, 270, 80, 80};
    // Without rate columns, the article column is 280 wide instead of 270.
    QTest::newRow("name only") << TArticleGrid::Layout::NameOnly << QStringList{"", "Artikel"}
                               << QList<int>{50, 280};
}

void TestArticleGrid::columnsFollowTheLayout()
{
    QFETCH(TArticleGrid::Layout, layout);
    QFETCH(QStringList, headers);
    QFETCH(QList<int>, widths);

    TArticleGrid grid(layout);
    grid.Fill(Menu());
    const QAbstractItemModel* model = grid.model();
    QCOMPARE(model->columnCount(), headers.size());
    for (int c = 0; c < headers.size(); ++c) {
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), headers[c]);
        QCOMPARE(grid.header()->sectionSize(c), widths[c]);
    }
    QCOMPARE(grid.header()->sizeHint().height(), 30);
    QCOMPARE(grid.font().pixelSize(), 16);

    // Group 1 is Getränke, because the empty group sorts first, and Cola is its first article in
    // list order.
    const QModelIndex cola = model->index(0, 1, model->index(1, 0));
    QCOMPARE(cola.data().toString(), QStringLiteral("Cola"));
    QVERIFY(cola.flags() & Qt::ItemIsUserCheckable);
    QVERIFY(!(cola.flags() & Qt::ItemIsEditable));
    if (layout == TArticleGrid::Layout::WithRates) {
        QCOMPARE(cola.siblingAtColumn(2).data().toString(), QStringLiteral("19,00 %"));
        // Only the horizontal part of the alignment is compared; the vertical part is free.
        QCOMPARE(cola.siblingAtColumn(3).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                     Qt::AlignHorizontal_Mask,
                 Qt::AlignRight);
    }
}

// Ticking through the model, as the delegate and the space bar do.
void TestArticleGrid::groupBoxFollowsItsArticles()
{
    TArticleGrid grid(TArticleGrid::Layout::WithRates);
    grid.Fill(Menu());
    QAbstractItemModel* model = grid.model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Column 1 of the group row holds the group's box, and setting it ticks or unticks all of the
    // group's articles.
    const QModelIndex drinks = model->index(1, 1);
    const QModelIndex beer = model->index(1, 1, model->index(1, 0));

    QVERIFY(model->setData(drinks, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(Ids(grid.CheckedArticleIds()), (QList<int>{11, 12, 13}));
    QCOMPARE(State(drinks), Qt::Checked);

    model->setData(beer, Qt::Unchecked, Qt::CheckStateRole);
    // One unticked article out of three makes the group mixed.
    QCOMPARE(State(drinks), Qt::PartiallyChecked);
    QCOMPARE(Ids(grid.CheckedArticleIds()), (QList<int>{11, 13}));

    model->setData(drinks, Qt::Unchecked, Qt::CheckStateRole);
    QCOMPARE(State(drinks), Qt::Unchecked);
    QVERIFY(grid.CheckedArticleIds().empty());

    // Ticking each article one by one ends in a ticked group.
    for (int a = 0; a < 3; ++a) {
        model->setData(model->index(a, 1, model->index(1, 0)), Qt::Checked, Qt::CheckStateRole);
        QCOMPARE(State(drinks), a < 2 ? Qt::PartiallyChecked : Qt::Checked);
    }
    // A mixed state cannot be set from outside: setData refuses it and the group stays ticked.
    QVERIFY(!model->setData(drinks, Qt::PartiallyChecked, Qt::CheckStateRole));
    QCOMPARE(State(drinks), Qt::Checked);
}

void TestArticleGrid::checkedIdsIncludeContractedGroups()
{
    TArticleGrid grid(TArticleGrid::Layout::NameOnly);
    grid.Fill(Menu());
    QAbstractItemModel* model = grid.model();
    grid.ExpandAllGroups();
    model->setData(model->index(2, 1, model->index(2, 0)), Qt::Checked, Qt::CheckStateRole); // Suppe
    model->setData(model->index(0, 1, model->index(0, 0)), Qt::Checked, Qt::CheckStateRole); // Gutschein
    grid.ContractAllGroups();
    // Ticking the box of a contracted group still ticks all its articles.
    model->setData(model->index(1, 1), Qt::Checked, Qt::CheckStateRole); // Getränke, contracted

    // Ids come in list order: the no-name group, then Getränke, then Speisen.
    QCOMPARE(Ids(grid.CheckedArticleIds()), (QList<int>{1, 11, 12, 13, 23}));
}

void TestArticleGrid::userTogglesBoxesAndGroups_data()
{
    QTest::addColumn<bool>("onArticle"); // Cola, else the group Getränke
    QTest::addColumn<QString>("input");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<bool>("expanded");

    // Clicking or pressing space on the box toggles it, and a click on the name does not. On a
    // group, only the group button and a double click on the name expand it. A double click on the
    // box leaves nothing ticked and the group contracted.
    QTest::newRow("click article box") << true << "click box" << QList<int>{11} << true;
    QTest::newRow("space on article") << true << "space" << QList<int>{11} << true;
    QTest::newRow("click article name") << true << "click name" << QList<int>{} << true;
    QTest::newRow("click group box") << false << "click box" << QList<int>{11, 12, 13} << false;
    QTest::newRow("space on group") << false << "space" << QList<int>{11, 12, 13} << false;
    QTest::newRow("click group name") << false << "click name" << QList<int>{} << false;
    QTest::newRow("click group button") << false << "click button" << QList<int>{} << true;
    QTest::newRow("double click group name") << false << "double click name" << QList<int>{} << true;
    QTest::newRow("double click group box") << false << "double click box" << QList<int>{} << false;
}

void TestArticleGrid::userTogglesBoxesAndGroups()
{
    QFETCH(bool, onArticle);
    QFETCH(QString, input);
    QFETCH(QList<int>, ticked);
    QFETCH(bool, expanded);

    auto grid = ShownGrid();
    QVERIFY(grid);
    const QAbstractItemModel* model = grid->model();
    const QModelIndex drinks = model->index(1, 0);
    if (onArticle)
        grid->setExpanded(drinks, true);
    // The article case uses Cola inside the expanded Getränke; the group case uses Getränke's own
    // row.
    const QModelIndex target = onArticle ? model->index(0, 0, drinks) : drinks;
    const QRect box = grid->CheckBoxRect(target);
    QVERIFY(!box.isEmpty());
    // A point 40 px right of the box is checked to lie in the name cell, so "click name" lands on
    // the text and not on the box.
    const QPoint onName(box.right() + 40, box.center().y());
    QVERIFY(grid->visualRect(target.siblingAtColumn(1)).contains(onName));

    QWidget* viewport = grid->viewport();
    if (input == QLatin1String("click box")) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, box.center());
    } else if (input == QLatin1String("space")) {
        grid->setCurrentIndex(target.siblingAtColumn(0)); // any cell of the row will do
        QTest::keyClick(grid.get(), Qt::Key_Space);
    } else if (input == QLatin1String("click name")) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, onName);
    } else if (input == QLatin1String("click button")) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, grid->GroupButtonRect(target).center());
    } else if (input == QLatin1String("double click name")) {
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, onName);
    } else if (input == QLatin1String("double click box")) {
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, box.center());
    }

    QCOMPARE(Ids(grid->CheckedArticleIds()), ticked);
    QCOMPARE(grid->isExpanded(drinks), expanded);
    // The group is mixed when one of its articles was ticked, and fully ticked when its own box
    // was used.
    QCOMPARE(State(drinks), ticked.isEmpty() ? Qt::Unchecked
                            : onArticle      ? Qt::PartiallyChecked
                                             : Qt::Checked);

    // The same input again takes the tick back.
    if (input == QLatin1String("click box"))
        QTest::mouseClick(viewport, Qt::LeftButton, {}, box.center());
    else if (input == QLatin1String("space"))
        QTest::keyClick(grid.get(), Qt::Key_Space);
    else
        return;
    QVERIFY(grid->CheckedArticleIds().empty());
}

void TestArticleGrid::expandAndContractAll()
{
    auto grid = ShownGrid(TArticleGrid::Layout::NameOnly);
    QVERIFY(grid);
    const QAbstractItemModel* model = grid->model();
    // Suppe, the last article of the last group.
    const QModelIndex lastArticle = model->index(2, 1, model->index(2, 0));

    grid->ExpandAllGroups();
    for (int g = 0; g < grid->GroupCount(); ++g)
        QVERIFY(grid->isExpanded(model->index(g, 0)));
    QVERIFY(!grid->visualRect(lastArticle).isEmpty());

    grid->ContractAllGroups();
    for (int g = 0; g < grid->GroupCount(); ++g)
        QVERIFY(!grid->isExpanded(model->index(g, 0)));
    // Once contracted, the article has no visible rectangle and no check box rectangle.
    QVERIFY(grid->visualRect(lastArticle).isEmpty());
    QVERIFY(grid->CheckBoxRect(lastArticle).isEmpty());
}

void TestArticleGrid::refillResetsTicksAndExpansion()
{
    auto grid = ShownGrid();
    QVERIFY(grid);
    grid->ExpandAllGroups();
    grid->model()->setData(grid->model()->index(2, 1), Qt::Checked, Qt::CheckStateRole);
    grid->Fill(Menu());
    QVERIFY(grid->CheckedArticleIds().empty());
    // Fill drops both the expansion and the ticks that were set before it.
    QVERIFY(!grid->isExpanded(grid->model()->index(2, 0)));
    QCOMPARE(State(grid->model()->index(2, 0)), Qt::Unchecked);
}

// Button face behind the merged group cell, the silver button in the first column, and
// no per-column cell borders inside the merged cell.
void TestArticleGrid::groupRowsArePainted()
{
    auto grid = ShownGrid();
    QVERIFY(grid);
    const QModelIndex drinks = grid->model()->index(1, 0);
    const QImage image = grid->viewport()->grab().toImage();
    const QRect button = grid->GroupButtonRect(drinks);
    const QRect name = grid->visualRect(drinks.siblingAtColumn(1));
    // The last pixel column of the first rate column (position + width - 1), where a cell border
    // would be drawn in an ordinary row.
    const int rateBorder = grid->header()->sectionViewportPosition(2) + grid->header()->sectionSize(2) - 1;
    const QColor face = grid->palette().color(QPalette::Button);

    // A point 3 px right of and below the button's centre must be the silver button colour (192,
    // 192, 192).
    QCOMPARE(image.pixelColor(button.center() + QPoint(3, 3)), QColor(192, 192, 192));
    // In the group row that border pixel must show the button face, so no border cuts through the
    // merged cell.
    QCOMPARE(image.pixelColor(rateBorder, name.center().y()), face);
    QCOMPARE(image.pixelColor(name.right() - 2, name.top() + 3), face);
}

void TestArticleGrid::rowsAreAccessible()
{
    auto grid = ShownGrid();
    QVERIFY(grid);
    QAbstractItemModel* model = grid->model();
    const QModelIndex drinks = model->index(1, 0);
    grid->setExpanded(drinks, true);
    model->setData(model->index(0, 1, drinks), Qt::Checked, Qt::CheckStateRole); // Cola

    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(grid.get());
    QVERIFY(view);
    QCOMPARE(view->text(QAccessible::Name), QStringLiteral("vorhandene Artikel"));
    QAccessibleTableInterface* table = view->tableInterface();
    QVERIFY(table);

    struct Expected
    {
        const char* name;
        Qt::CheckState state;
    };
    // Visible rows: the group without name, Getränke with its three articles, Speisen.
    const Expected rows[] = {{"(ohne Warengruppe)", Qt::Unchecked},
                             {"Getränke", Qt::PartiallyChecked},
                             {"Cola", Qt::Checked},
                             {"Bier", Qt::Unchecked},
                             {"Wasser", Qt::Unchecked},
                             {"Speisen", Qt::Unchecked}};
    // Six visible rows: the contracted no-name group, Getränke and its three articles, and the
    // contracted Speisen.
    QCOMPARE(table->rowCount(), int(std::size(rows)));
    for (int r = 0; r < int(std::size(rows)); ++r) {
        QAccessibleInterface* cell = table->cellAt(r, 1);
        QVERIFY2(cell, rows[r].name);
        QCOMPARE(cell->text(QAccessible::Name), QString::fromUtf8(rows[r].name));
        const QAccessible::State state = cell->state();
        QVERIFY2(state.checkable, rows[r].name);
        QCOMPARE(bool(state.checked), rows[r].state == Qt::Checked);
        QCOMPARE(bool(state.checkStateMixed), rows[r].state == Qt::PartiallyChecked);
    }
    QVERIFY(table->cellAt(1, 1)->state().expandable);
    QVERIFY(table->cellAt(1, 1)->state().expanded);
    QVERIFY(!table->cellAt(5, 1)->state().expanded);
    // Row 2 is Cola, and column 2 is its in-house rate.
    QCOMPARE(table->cellAt(2, 2)->text(QAccessible::Name), QStringLiteral("19,00 %"));
    // Child 0 is the header of the check column, so child 1 is the "Artikel" header.
    QCOMPARE(view->child(1)->role(), QAccessible::ColumnHeader);
    QCOMPARE(view->child(1)->text(QAccessible::Name), QStringLiteral("Artikel"));
}

// Child numbers as the view's own focus and selection events give them (a header row,
// then the visible rows, row by row), the toggle action a screen reader offers, and
// fresh cells after a refill.
void TestArticleGrid::accessibleCellsFollowTheView()
{
    auto grid = ShownGrid();
    QVERIFY(grid);
    QAbstractItemModel* model = grid->model();
    const QModelIndex drinks = model->index(1, 0);
    grid->setExpanded(drinks, true);
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(grid.get());
    QVERIFY(view);

    grid->setCurrentIndex(model->index(1, 1, drinks)); // Bier, the fourth visible row
    // Children run row by row with 4 columns, starting with the header row. Bier is table row 3,
    // so it sits at child row 4: 4 * 4 + column 1 = 17.
    const int bier = (1 + 3) * 4 + 1;
    QAccessibleInterface* focused = view->child(bier);
    QVERIFY(focused);
    QCOMPARE(focused->text(QAccessible::Name), QStringLiteral("Bier"));
    QCOMPARE(view->indexOfChild(focused), bier);
    QCOMPARE(view->focusChild(), focused);
    // The header row plus 6 visible rows, 4 cells each: 28 children.
    QCOMPARE(view->childCount(), (1 + 6) * 4);

    QAccessibleInterface* food = view->tableInterface()->cellAt(5, 1);
    QCOMPARE(food->text(QAccessible::Name), QStringLiteral("Speisen"));
    QAccessibleActionInterface* action = food->actionInterface();
    QVERIFY(action);
    QVERIFY(action->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // The screen reader's toggle on a group ticks all its articles, like a click on its box.
    action->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(Ids(grid->CheckedArticleIds()), (QList<int>{21, 22, 23}));
    QVERIFY(food->state().checked);

    grid->Fill(Rows({{"Obst", "Apfel", 5}}));
    QCOMPARE(view->tableInterface()->rowCount(), 1);
    QAccessibleInterface* fruit = view->tableInterface()->cellAt(0, 1);
    QCOMPARE(fruit->text(QAccessible::Name), QStringLiteral("Obst"));
    QVERIFY(!fruit->state().checked);
    // After the refill there is one row, and the old second row no longer yields a cell.
    QVERIFY(!view->tableInterface()->cellAt(1, 1));
}

// Grey italics on that row only; its data stays the empty name that sorts first.
void TestArticleGrid::groupWithoutNameShowsCaption()
{
    auto grid = ShownGrid();
    QVERIFY(grid);
    const QAbstractItemModel* model = grid->model();
    QCOMPARE(model->index(0, 1).data().toString(), QString());
    // Makes Speisen the current row, so rows 0 and 1 are painted without the current-row look.
    grid->setCurrentIndex(model->index(2, 0)); // the current row has a look of its own
    const QImage image = grid->viewport()->grab().toImage();

    // The darkest ink right of the check box, and how many pixels carry ink at all (the
    // commonest colour is the background).
    auto ink = [&](int groupRow, int* inked) {
        const QModelIndex group = model->index(groupRow, 0);
        const QRect cell = grid->visualRect(group.siblingAtColumn(1));
        // Scans from 2 px right of the check box to 250 px into the cell, leaving 2 px at the top
        // and bottom to stay clear of row borders.
        const QRect text(QPoint(grid->CheckBoxRect(group).right() + 2, cell.top() + 2),
                         QPoint(cell.left() + 250, cell.bottom() - 2));
        QHash<QRgb, int> counts;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x)
                ++counts[image.pixel(x, y)];
        // The commonest colour is taken as the background. Every other colour counts as ink, and
        // the lowest grey value among them is the darkest ink.
        QRgb background = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(background))
                background = it.key();
        int darkest = 255;
        *inked = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.key() != background) {
                *inked += it.value();
                darkest = std::min(darkest, qGray(it.key()));
            }
        return darkest;
    };
    int inked = 0;
    const int grey = qGray(widgets::TArticleGridDelegate::NoGroupColor.rgb());
    const int noGroup = ink(0, &inked);
    QVERIFY2(inked > 100, qPrintable(QStringLiteral("%1 pixels of caption").arg(inked)));
    // The caption's darkest ink may lie from 8 below to 30 above the grey of NoGroupColor, since
    // antialiased edges are lighter than the colour itself.
    QVERIFY2(noGroup >= grey - 8 && noGroup <= grey + 30, qPrintable(QString::number(noGroup)));
    const int named = ink(1, &inked);
    // A named group's text has ink near black (grey value below 40).
    QVERIFY2(named < 40, qPrintable(QString::number(named)));

    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(grid.get());
    // Screen readers get the caption, while the model's data stays empty.
    QCOMPARE(view->tableInterface()->cellAt(0, 1)->text(QAccessible::Name), QStringLiteral("(ohne Warengruppe)"));
}

void TestArticleGrid::filterShowsMatchingArticles_data()
{
    QTest::addColumn<std::vector<TArticleGridRow>>("rows");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("listing");

    QTest::newRow("one letter, groups keep their order, a group's name shows all of it")
        << Menu() << "s" << QStringList{":1", "Getränke:13", "Speisen:21,22,23"};
    QTest::newRow("any case") << Menu() << "SU" << QStringList{"Speisen:23"};
    // "a" does not match "ä", so Getränke does not match by its name, and Bier and Suppe lack an
    // "a".
    QTest::newRow("inside the name") << Menu() << "a" << QStringList{"Getränke:11,13", "Speisen:21,22"};
    QTest::newRow("umlauts in any case")
        << Rows({{"Speisen", "Käsespätzle", 1}, {"Speisen", "Kasseler", 2}, {"Obst", "ÄPFEL", 3}})
        << "ä" << QStringList{"Obst:3", "Speisen:1"};
    QTest::newRow("a group's name shows all its articles")
        << Menu() << "GETR" << QStringList{"Getränke:11,12,13"};
    // The caption "(ohne Warengruppe)" is only drawn, and Gutschein has no "ohne" in it.
    QTest::newRow("the no-group caption is no name") << Menu() << "ohne" << QStringList{};
    // The list shows names cut to its width; the search looks at the whole ones.
    std::vector<TArticleGridRow> cut = Rows({{"Desserts", "Apfelstrudel mit Vanillesoße (", 1},
                                             {"Desserts", "Tiramisu", 2},
                                             {"Kalte Getränke und Erfrischung", "Cola", 3},
                                             {"Kalte Getränke und Erfrischung", "Wasser", 4},
                                             {"Speisen", "Groß", 5}});
    cut[0].wholeName = QStringLiteral("Apfelstrudel mit Vanillesoße (groß)");
    cut[2].wholeGroupName = QStringLiteral("Kalte Getränke und Erfrischungsgetränke");
    // "groß" finds the whole name of the cut Apfelstrudel and, ignoring case, the Speisen article
    // "Groß".
    QTest::newRow("whole article name") << cut << "groß" << QStringList{"Desserts:1", "Speisen:5"};
    QTest::newRow("whole group name")
        << cut << "ungsgetr" << QStringList{"Kalte Getränke und Erfrischung:3,4"};
    QTest::newRow("cut part still found") << cut << "Vanilleso" << QStringList{"Desserts:1"};
    QTest::newRow("no hit") << Menu() << "xyz" << QStringList{};
}

void TestArticleGrid::filterShowsMatchingArticles()
{
    QFETCH(std::vector<TArticleGridRow>, rows);
    QFETCH(QString, filter);
    QFETCH(QStringList, listing);
    const int articles = static_cast<int>(rows.size());

    TArticleGrid grid(TArticleGrid::Layout::WithRates);
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.Fill(std::move(rows));
    const int groups = grid.GroupCount();
    // Filters the grid by the given text without anything else changing first.
    grid.SetFilterText(filter);

    QCOMPARE(grid.FilterText(), filter);
    QCOMPARE(Listing(grid), listing);
    QList<int> all;
    int shown = 0;
    for (int g = 0; g < listing.size(); ++g) {
        all << g;
        shown += grid.model()->rowCount(grid.model()->index(g, 0));
    }
    // Every group the filter shows is expanded.
    QCOMPARE(ExpandedGroups(grid), all);
    QCOMPARE(grid.ShownArticleCount(), shown);
    // The group and article counts still cover the whole list, not only what is shown.
    QCOMPARE(grid.GroupCount(), groups);
    QCOMPARE(grid.ArticleCount(), articles);
}

// A group's box ticks what is shown of it; ticks of hidden articles stay and count.
void TestArticleGrid::tickingWhileFilteredKeepsHiddenTicks()
{
    auto grid = ShownGrid();
    QVERIFY(grid);
    QAbstractItemModel* model = grid->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Expands the no-name group so Gutschein can be ticked through its row.
    grid->setExpanded(model->index(0, 0), true);
    model->setData(model->index(0, 1, model->index(0, 0)), Qt::Checked, Qt::CheckStateRole); // Gutschein
    model->setData(model->index(2, 1, model->index(2, 0)), Qt::Checked, Qt::CheckStateRole); // Suppe

    // Gutschein has no "a", so the no-name group disappears and Speisen moves up to row 1.
    grid->SetFilterText(QStringLiteral("a")); // Cola, Wasser; Pizza, Salat
    QCOMPARE(Listing(*grid), (QStringList{"Getränke:11,13", "Speisen:21,22"}));
    const QModelIndex food = model->index(1, 0);
    QCOMPARE(State(food), Qt::Unchecked); // Suppe is not shown
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CheckBoxRect(food).center());
    QCOMPARE(State(food), Qt::Checked);
    // Id 23 (Suppe) was ticked before the search and stays ticked, and id 1 stays ticked as well.
    QCOMPARE(Ids(grid->CheckedArticleIds()), (QList<int>{1, 21, 22, 23}));

    // Unticks Pizza, the first shown article of Speisen.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CheckBoxRect(model->index(0, 0, food)).center());
    QCOMPARE(State(food), Qt::PartiallyChecked);
    grid->setCurrentIndex(model->index(1, 0));
    QTest::keyClick(grid.get(), Qt::Key_Space); // Speisen, mixed: ticks the shown Pizza again
    QCOMPARE(State(food), Qt::Checked);
    QCOMPARE(Ids(grid->CheckedArticleIds()), (QList<int>{1, 21, 22, 23}));
    QTest::keyClick(grid.get(), Qt::Key_Space); // and unticks both shown, not Suppe
    QCOMPARE(State(food), Qt::Unchecked);
    QCOMPARE(Ids(grid->CheckedArticleIds()), (QList<int>{1, 23}));
    grid->setCurrentIndex(model->index(0, 0));
    QTest::keyClick(grid.get(), Qt::Key_Space); // Getränke: Cola and Wasser
    QCOMPARE(Ids(grid->CheckedArticleIds()), (QList<int>{1, 11, 13, 23}));

    // Unfiltered, each group's box tells all its articles again.
    grid->SetFilterText(QString());
    // Gutschein is the only article of its group. Bier is unticked in Getränke and only Suppe is
    // ticked in Speisen.
    QCOMPARE(State(model->index(0, 0)), Qt::Checked);
    QCOMPARE(State(model->index(1, 0)), Qt::PartiallyChecked);
    QCOMPARE(State(model->index(2, 0)), Qt::PartiallyChecked);
    QCOMPARE(Ids(grid->CheckedArticleIds()), (QList<int>{1, 11, 13, 23}));
}

void TestArticleGrid::clearingTheFilterRestoresTheList()
{
    auto grid = std::make_unique<TArticleGrid>(TArticleGrid::Layout::NameOnly);
    grid->resize(351, 446);
    // 40 groups of 5 articles make 200 articles.
    grid->Fill(ManyRows(40, 5));
    grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    QAbstractItemModel* model = grid->model();
    for (int g : {3, 17, 30})
        grid->setExpanded(model->index(g, 0), true);
    model->setData(model->index(2, 1, model->index(17, 0)), Qt::Checked, Qt::CheckStateRole);
    // Scrolls down so the test can check that the position comes back after the search.
    grid->verticalScrollBar()->setValue(20);
    const int scrolled = grid->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    const QStringList before = Listing(*grid);

    grid->SetFilterText(QStringLiteral("3")); // "Artikel 3" of each group, all of "Gruppe 003", "…013", …
    // "3" shows "Artikel 3" in each of the 40 groups, and all 5 articles of the 13 groups whose
    // names hold a 3 (003, 013, 023, 030 to 039). That adds 4 articles in each of those groups: 40
    // + 52 = 92.
    QCOMPARE(grid->ShownArticleCount(), 40 + 13 * 4);
    grid->SetFilterText(QStringLiteral("4")); // a second keystroke, still filtered
    // "4" matches the group names 004, 014, 024 and 034, so 40 + 16 = 56.
    QCOMPARE(grid->ShownArticleCount(), 40 + 4 * 4);
    // Contracting while filtered must not touch the expansion that comes back afterwards.
    grid->ContractAllGroups();
    grid->SetFilterText(QString());

    QCOMPARE(grid->FilterText(), QString());
    QCOMPARE(Listing(*grid), before);
    QCOMPARE(ExpandedGroups(*grid), (QList<int>{3, 17, 30}));
    QCOMPARE(grid->verticalScrollBar()->value(), scrolled);
    // Group 17, third article: 17 * 5 + 2 + 1 = 88.
    QCOMPARE(Ids(grid->CheckedArticleIds()), QList<int>{17 * 5 + 3});
    QCOMPARE(grid->ShownArticleCount(), 200);
}

// The page fills the lists anew after moving articles, while the search text stays.
void TestArticleGrid::refillKeepsTheFilter()
{
    TArticleGrid grid(TArticleGrid::Layout::WithRates);
    grid.Fill(Menu());
    grid.setExpanded(grid.model()->index(1, 0), true);
    grid.SetFilterText(QStringLiteral("S"));
    // The refill runs while the filter "S" is active. Suppe matches by name, Obst by its group
    // name, and Cola does not match.
    grid.Fill(Rows({{"Speisen", "Suppe", 23}, {"Getränke", "Cola", 11}, {"Obst", "Äpfel", 5}}));
    QCOMPARE(Listing(grid), (QStringList{"Obst:5", "Speisen:23"})); // "Obst" by its group's name
    QCOMPARE(ExpandedGroups(grid), (QList<int>{0, 1}));

    grid.SetFilterText(QString());
    QCOMPARE(Listing(grid), (QStringList{"Getränke:11", "Obst:5", "Speisen:23"}));
    // Getränke is expanded again, as it was before the search, even though a refill happened in
    // between.
    QCOMPARE(ExpandedGroups(grid), QList<int>{0}); // Getränke, expanded before the search
}

void TestArticleGrid::filteredRowsAreAccessible()
{
    auto grid = ShownGrid();
    QVERIFY(grid);
    QAbstractItemModel* model = grid->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(grid.get());
    QVERIFY(view);
    QAccessibleTableInterface* table = view->tableInterface();
    // Asking for a cell before filtering makes the accessibility layer create cells. The checks
    // below show that these cells follow the filtered rows.
    QCOMPARE(table->cellAt(1, 1)->text(QAccessible::Name), QStringLiteral("Getränke")); // cells made before
    model->setData(model->index(2, 1, model->index(2, 0)), Qt::Checked, Qt::CheckStateRole); // Suppe

    grid->SetFilterText(QStringLiteral("s"));
    struct Expected
    {
        const char* name;
        Qt::CheckState state;
    };
    const Expected rows[] = {{"(ohne Warengruppe)", Qt::Unchecked}, {"Gutschein", Qt::Unchecked},
                             {"Getränke", Qt::Unchecked},           {"Wasser", Qt::Unchecked},
                             {"Speisen", Qt::PartiallyChecked},     {"Pizza", Qt::Unchecked},
                             {"Salat", Qt::Unchecked},              {"Suppe", Qt::Checked}};
    QCOMPARE(table->rowCount(), int(std::size(rows)));
    for (int r = 0; r < int(std::size(rows)); ++r) {
        QAccessibleInterface* cell = table->cellAt(r, 1);
        QVERIFY2(cell, rows[r].name);
        QCOMPARE(cell->text(QAccessible::Name), QString::fromUtf8(rows[r].name));
        QCOMPARE(bool(cell->state().checked), rows[r].state == Qt::Checked);
        QCOMPARE(bool(cell->state().checkStateMixed), rows[r].state == Qt::PartiallyChecked);
        // Each cell reports its row in the filtered table, not in the full list.
        QCOMPARE(cell->tableCellInterface()->rowIndex(), r);
    }
    QVERIFY(table->cellAt(4, 1)->state().expanded);

    // The screen reader's toggle on a filtered group ticks what it shows.
    table->cellAt(4, 1)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // Suppe was already ticked; the toggle adds the shown Pizza and Salat.
    QCOMPARE(Ids(grid->CheckedArticleIds()), (QList<int>{21, 22, 23}));
    QVERIFY(table->cellAt(5, 1)->state().checked);
    // The filtered table has 8 rows (0 to 7), so row 8 yields no cell.
    QVERIFY(!table->cellAt(8, 1));
}

void TestArticleGrid::searchFieldDrivesTheFilter()
{
    QWidget window;
    auto* field = new TSearchField(&window);
    auto* grid = new TArticleGrid(TArticleGrid::Layout::NameOnly, &window);
    grid->Fill(Menu());
    // The field's signal is the only path from typing to the grid's filter here.
    QObject::connect(field, &TSearchField::SearchTextChanged, grid, &TArticleGrid::SetFilterText);
    QSignalSpy spy(field, &TSearchField::SearchTextChanged);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(field->accessibleName(), QStringLiteral("Suchen"));
    QCOMPARE(field->placeholderText(), QStringLiteral("Suchen \u2026"));
    QTest::keyClicks(field, QStringLiteral("Su"));
    // One signal per keystroke, each with the whole text so far.
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("S"));
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("Su"));
    QCOMPARE(Listing(*grid), QStringList{"Speisen:23"});

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field, &escape);
    // The first Escape clears the text and is accepted, which sends an empty search text to the
    // grid and shows all 7 articles again.
    QVERIFY(escape.isAccepted());
    QCOMPARE(field->text(), QString());
    QCOMPARE(spy.last().at(0).toString(), QString());
    QCOMPARE(grid->ShownArticleCount(), 7);
    // With nothing to clear, Escape goes on to the window (a dialog's Cancel).
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field, &again);
    QVERIFY(!again.isAccepted());
}

void TestArticleGrid::hiddenTicksAreToldInTheHeader_data()
{
    QTest::addColumn<TArticleGrid::Layout>("layout");
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("perGroup");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("notice");

    // 1 group of 2 articles ("Artikel 0" and "Artikel 1"). The filter shows one, and the single
    // hidden tick takes the singular wording.
    QTest::newRow("one hidden") << TArticleGrid::Layout::WithRates << 1 << 2 << "Artikel 1" << 1
                                << "1 angehakter Artikel ausgeblendet";
    // The filter is written in lower case and still matches. Of 4 articles, 1 is shown and 3
    // hidden ones take the plural wording.
    QTest::newRow("three hidden") << TArticleGrid::Layout::WithRates << 1 << 4 << "artikel 3" << 1
                                  << "3 angehakte Artikel ausgeblendet";
    // 40 * 50 = 2000 articles; "Artikel 49" matches only the last article of each group, so 40 are
    // shown and 1960 hidden. The count is written with a dot between thousands, in the narrower
    // list.
    QTest::newRow("thousands in the narrow list")
        << TArticleGrid::Layout::NameOnly << 40 << 50 << "Artikel 49" << 40
        << "1.960 angehakte Artikel ausgeblendet";
    // "Artikel" matches all 9 articles, so nothing is hidden and the notice is empty.
    QTest::newRow("nothing hidden") << TArticleGrid::Layout::NameOnly << 3 << 3 << "Artikel" << 9 << "";
}

// Everything ticked, then a search: what is shown counts as ticked for the page, the rest is
// told in the header, whole, and comes back ticked after a refill that keeps it.
void TestArticleGrid::hiddenTicksAreToldInTheHeader()
{
    QFETCH(TArticleGrid::Layout, layout);
    QFETCH(int, groups);
    QFETCH(int, perGroup);
    QFETCH(QString, filter);
    QFETCH(int, shown);
    QFETCH(QString, notice);
    const std::size_t all = static_cast<std::size_t>(groups * perGroup);

    auto grid = std::make_unique<TArticleGrid>(layout);
    grid->resize(layout == TArticleGrid::Layout::WithRates ? 501 : 351, 446);
    grid->Fill(ManyRows(groups, perGroup));
    grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    QSignalSpy told(grid.get(), &TArticleGrid::HiddenCheckedCountChanged);
    QAbstractItemModel* model = grid->model();
    // Ticks every article by setting each group's box.
    for (int g = 0; g < model->rowCount(); ++g)
        model->setData(model->index(g, 1), Qt::Checked, Qt::CheckStateRole);
    QCOMPARE(grid->ShownCheckedArticleIds().size(), all);

    grid->SetFilterText(filter);
    QCOMPARE(grid->ShownArticleCount(), shown);
    QCOMPARE(grid->ShownCheckedArticleIds().size(), std::size_t(shown));
    QCOMPARE(grid->CheckedArticleIds().size(), all);
    QCOMPARE(grid->HiddenCheckedCount(), int(all) - shown);
    QCOMPARE(grid->HiddenCheckedNotice(), notice);
    QCOMPARE(grid->accessibleDescription(), notice);
    // The signal fires once when a notice appears, and not at all when the filter hides no ticks.
    QCOMPARE(told.size(), notice.isEmpty() ? 0 : 1);
    if (!notice.isEmpty()) {
        // Whole on the header row, inside the list's width.
        const QRect room = grid->HiddenCheckedNoticeRect();
        QVERIFY(room.left() >= 0 && room.right() < grid->header()->width());
        const int width = QFontMetrics(grid->HiddenCheckedNoticeFont()).horizontalAdvance(notice);
        // The notice must fit in its rectangle with 8 px to spare, without dropping below a 12 px
        // font.
        QVERIFY2(width <= room.width() - 8,
                 qPrintable(QStringLiteral("%1 > %2").arg(width).arg(room.width())));
        QVERIFY(grid->HiddenCheckedNoticeFont().pixelSize() >= 12);
    }

    // A refill unticks; the page gives the hidden ticks back.
    const std::vector<std::int32_t> shownIds = grid->ShownCheckedArticleIds();
    std::vector<std::int32_t> hidden;
    for (std::int32_t id : grid->CheckedArticleIds())
        if (std::find(shownIds.begin(), shownIds.end(), id) == shownIds.end())
            hidden.push_back(id);
    QCOMPARE(hidden.size(), all - std::size_t(shown));
    // The refill drops all ticks, so nothing is hidden and the notice is empty.
    grid->Fill(ManyRows(groups, perGroup));
    QCOMPARE(grid->HiddenCheckedNotice(), QString());
    grid->CheckArticles(hidden);
    grid->CheckArticles({-5}); // unknown keys pass
    // Ticking the hidden ids again brings back the same notice. None of them is shown, so the
    // shown ticks stay empty.
    QCOMPARE(grid->HiddenCheckedNotice(), notice);
    QVERIFY(grid->ShownCheckedArticleIds().empty());

    grid->SetFilterText(QString());
    QCOMPARE(grid->HiddenCheckedNotice(), QString());
    QCOMPARE(grid->accessibleDescription(), QString());
    // Without the filter, the restored ticks are all shown and the notice and description are
    // empty.
    QCOMPARE(grid->ShownCheckedArticleIds().size(), hidden.size());
}

int main(int argc, char** argv)
{
    // A plain QApplication suffices here; the grid tests need no error report.
    QApplication app(argc, argv);
    testsupport::PrepareGuiTestApplication();
    TestArticleGrid test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_article_grid.moc"
