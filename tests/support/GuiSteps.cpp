/*
 * Drives the main window as a user would, through QTest mouse clicks and the grid's item model,
 * and queues answers for the message boxes those steps raise.
 */
#include "GuiSteps.h"
#include "WindowControls.h"

#include "app/MainForm.h"
#include "widgets/ArticleGrid.h"
#include "widgets/PageControl.h"

#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace testsupport {

void clickTab(app::TMainFrm* frm, int index)
{
    QTabBar* bar = pgcVatRates(frm)->tabBar();
    // Clicking the centre of the tab's rectangle goes through the tab bar's mouse handling, as a
    // user click does.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

QModelIndex groupRow(widgets::TArticleGrid* grid, const QString& name)
{
    QAbstractItemModel* m = grid->model();
    // Only top-level rows are searched, in every column. The first row with a matching cell text
    // is returned at column 0, and no match gives an invalid index.
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->index(r, c).data().toString() == name)
                return m->index(r, 0);
    return {};
}

QModelIndex checkable(const QModelIndex& row)
{
    const QAbstractItemModel* m = row.model();
    if (!m)
        return {};
    // The first column flagged user-checkable wins.
    for (int c = 0; c < m->columnCount(row.parent()); ++c) {
        const QModelIndex i = row.siblingAtColumn(c);
        if (i.flags() & Qt::ItemIsUserCheckable)
            return i;
    }
    return {};
}

void tickRow(const QModelIndex& row)
{
    const QModelIndex box = checkable(row);
    QVERIFY(box.isValid());
    // The check state is written through the model rather than by a mouse click; a false return
    // from setData fails the test.
    QVERIFY(const_cast<QAbstractItemModel*>(box.model())->setData(box, Qt::Checked, Qt::CheckStateRole));
}

void moveSelected(app::TMainFrm* frm, const QStringList& groups)
{
    for (const QString& group : groups)
        tickRow(groupRow(grdVorhandeneArtikel(frm), group));
    QTest::mouseClick(btnSelectArticle(frm), Qt::LeftButton);
}

void answerNext(std::initializer_list<win::MsgResult> answers)
{
    for (win::MsgResult a : answers)
        win::setNextAnswer(a);
}

void answerNext(const QList<win::MsgResult>& answers)
{
    for (win::MsgResult a : answers)
        win::setNextAnswer(a);
}

} // namespace testsupport
