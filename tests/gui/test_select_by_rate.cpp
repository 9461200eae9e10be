/*
 * Drives the main window's articles page through the "Nach Satz auswählen …" dialog and checks
 * which articles move into the selection, what the page's new-slot boxes and save question then
 * show, and what reaches the host database. openArticles builds one fixed host with five slots and
 * ten articles and opens the window on its second page, and every test case builds its own.
 * onDialog must be armed before the click or Strg+R that opens the modal dialog, because its timer
 * runs the steps inside the dialog's own event loop. Most expected id lists come from SQL on the
 * host through idsWhere, compared with the page's dataset through selectedIds.
 */
#include "AppHarness.h"
#include "WindowControls.h"
#include "GuiSteps.h"
#include "OtherTill.h"
#include "app/ErrorReport.h"
#include "app/MainForm.h"
#include "app/pages/ArticlesModel.h"
#include "app/pages/RateSelectDialog.h"
#include "records/PlanStore.h"
#include "widgets/ArticleGrid.h"
#include "widgets/LookupComboBox.h"
#include "widgets/PageControl.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>

using namespace testsupport;
using app::TRateSelectDialog;

namespace {

// Slots 19, 7, 0, 10.7, 5.5. Articles over four groups and none, one without an in-house
// slot and two pointing at slot 7, which names no slot (its rate shows as 0,00 %, the rate of
// slot 2, and must still not pass for slot 2).
std::unique_ptr<AppHarness> openArticles()
{
    // The harness is kept on the heap so that a null pointer can stand for a failed start, which
    // each caller turns into a failure with QVERIFY(h).
    auto h = std::make_unique<AppHarness>(ProtocolForm::V8);
    HostDb& host = h->host();
    host.fillStandard();
    host.addWarengruppe(1, QStringLiteral("Speisen"));
    host.addWarengruppe(2, QStringLiteral("Getränke"));
    host.addWarengruppe(3, QStringLiteral("alkoholfrei"));
    host.addWarengruppe(4, QStringLiteral("Desserts"));
    // The arguments after the name are the group, the in-house slot and the out-of-house slot, as
    // the tests' conditions such as "mwstsatzih = 1" read them back; Pommes (2) is the only
    // article whose out-of-house slot is 1.
    host.addArtikel(1, QStringLiteral("Schnitzel"), 1, 1, 2);
    host.addArtikel(2, QStringLiteral("Pommes"), 1, 1, 1);
    host.addArtikel(3, QStringLiteral("Suppe"), 1, 0, 2);
    host.addArtikel(4, QStringLiteral("Pils"), 2, 0, 0);
    host.addArtikel(5, QStringLiteral("Cola"), 3, 1, 2);
    host.addArtikel(6, QStringLiteral("Wasser"), 3, 1, 7);
    host.addArtikel(7, QStringLiteral("Eis"), 4, 1, 2);
    host.addArtikel(8, QStringLiteral("Kuchen"), 4, 1, 2);
    // Brezel has no group, given as an empty QVariant, and an in-house slot of 7.
    host.addArtikel(9, QStringLiteral("Brezel"), QVariant(), 7, 2);
    host.addArtikel(10, QStringLiteral("Kaffee"), 2, 4, 4);
    // The column must accept NULL before the next statement can clear Eis's in-house slot; Eis
    // then matches no in-house slot, so the "7 %" rule takes 1, 2, 5, 6 and 8 but not 7.
    host.exec(QStringLiteral("alter table artikel alter mwstsatzih drop not null"));
    host.exec(QStringLiteral("update artikel set mwstsatzih = null where artikelid = 7"));
    h->writeIni();
    h->start();
    // A window that did not open, or opened outside edit mode, yields nullptr.
    if (!h->waitForOpen() || !h->window()->EditMode())
        return nullptr;
    // Messages from opening are dropped so that a test's later win::shownMessages() checks see
    // only what the test itself caused.
    win::clearShownMessages();
    // Tab index 1 is the articles page; the index check stops a test from running on the general
    // page if the switch did not happen.
    clickTab(h->window(), 1);
    if (pgcVatRates(h->window())->currentIndex() != 1)
        return nullptr;
    return h;
}

QList<int> selectedIds()
{
    QList<int> ids;
    // Reads the selection from the page's dataset, where ausgewaehlt is 1 for a selected row.
    for (const vat::TArticleRow& r : testsupport::shownWindow()->Articles().vdseArticles.Rows())
        if (r.ausgewaehlt == 1)
            ids << r.artikelid;
    // Sorted ascending so it compares equal with idsWhere, whose query orders by artikelid.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The condition is pasted into the SQL text as it stands, so it must be a complete predicate on
// artikel columns; e.g. "mwstsatzih = 1" yields 1, 2, 5, 6, 8 on the fixture.
QList<int> idsWhere(HostDb& host, const QString& condition)
{
    QList<int> ids;
    for (const QStringList& row :
         host.rows(QStringLiteral("select artikelid from artikel where %1 order by artikelid").arg(condition)))
        ids << row.front().toInt();
    return ids;
}

// Runs `step` on the dialog as soon as it is open (inside its own loop); `step` closes it,
// and a step that failed half-way leaves it closed with "Abbrechen".
void onDialog(const std::function<void(TRateSelectDialog*)>& step)
{
    // Clicking the button or pressing Strg+R runs the modal dialog and returns only when it
    // closes; a 20 ms poll still fires inside that nested loop. The timer has no parent and is
    // freed by deleteLater once it has found the dialog.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        auto* dialog = qobject_cast<TRateSelectDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopping before the step keeps a further timeout from starting the step again while the
        // step itself spins the event loop with key clicks or waits.
        poll->stop();
        poll->deleteLater();
        step(dialog);
        // A failing QCOMPARE or QVERIFY returns from the step early; rejecting here closes the
        // dialog so the blocked click can return and QtTest can report the failure.
        if (QApplication::activeModalWidget() == dialog)
            dialog->reject();
    });
    poll->start(20);
}

// Picks the row showing `text` with the keyboard, as a user does in a closed box.
void pick(widgets::TDBLookupComboBox* box, const QString& text)
{
    // Focus first so the keys reach the box; Home starts the walk at row 0 whatever it showed, and
    // the loop gives up after count() steps if the text is absent, which the QCOMPARE then
    // reports.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < box->count() && box->currentText() != text; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), text);
}

// Strg+R in the window, made active first: the offscreen platform does not give the
// activation back to the window when a dialog closes, as a desktop does.
void pressCtrlR(app::TMainFrm* frm)
{
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));
    QTest::keyClick(frm, Qt::Key_R, Qt::ControlModifier);
}

QStringList groupTexts(QListWidget* list)
{
    // Each group becomes "Name [x]" or "Name [ ]" in the list's order, so one comparison checks
    // names, order and ticks together.
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? QStringLiteral(" [x]")
                                                                                 : QStringLiteral(" [ ]"));
    return out;
}

void setGroup(QListWidget* list, const QString& text, Qt::CheckState state)
{
    // MatchExactly and a count of exactly one make a misspelt or doubled group name fail instead
    // of ticking the wrong row.
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    found.front()->setCheckState(state);
}

} // namespace

// Each private slot is one QtTest case; each case opens its own harness and starts on the articles
// page.
class TestSelectByRate : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs movesExactlyWhatTheRowsHold once for each row added here, fetching the three
    // columns by name.
    void movesExactlyWhatTheRowsHold_data();
    void movesExactlyWhatTheRowsHold();
    void groupRestrictionTakesTheTickedGroupsOnly();
    void cancelMovesNothingAndTheKeyboardReachesEverything();
    void changeByHandForgetsTheRule();
    void unchangedSideIsLeftOutAndBothLeaveNothingToSave();
    void oneSideSaveKeepsWhatAnotherTillSetOnTheOtherSide();
    void planLineSaysThePlansRule();
    void screenshotsWhenAsked();
};

void TestSelectByRate::movesExactlyWhatTheRowsHold_data()
{
    // Each row gives the two texts to pick in the dialog and the SQL predicate defining the
    // articles the pick must move.
    QTest::addColumn<QString>("inHouse");
    QTest::addColumn<QString>("outOfHouse");
    QTest::addColumn<QString>("condition");
    const QString any = QStringLiteral("(beliebig)");
    QTest::newRow("any, any: also NULL and slot 7") << any << any << QStringLiteral("1 = 1");
    QTest::newRow("7 %, any") << QStringLiteral("7,00 %") << any << QStringLiteral("mwstsatzih = 1");
    // Wasser's out-of-house slot 7 shows as 0,00 % but must not match, so the predicate names slot
    // 2 only: articles 1, 3, 5, 7, 8 and 9.
    QTest::newRow("any, 0 %: not slot 7") << any << QStringLiteral("0,00 %") << QStringLiteral("mwstsatzah = 2");
    QTest::newRow("7 %, 0 %") << QStringLiteral("7,00 %") << QStringLiteral("0,00 %")
                              << QStringLiteral("mwstsatzih = 1 and mwstsatzah = 2");
    QTest::newRow("19 %, 19 %") << QStringLiteral("19,00 %") << QStringLiteral("19,00 %")
                                << QStringLiteral("mwstsatzih = 0 and mwstsatzah = 0");
    // Kaffee alone sits on slot 4 in house, so this row moves a single article.
    QTest::newRow("5,5 %, any: one article") << QStringLiteral("5,50 %") << any << QStringLiteral("mwstsatzih = 4");
}

// A rule over several groups moves exactly the articles the host holds on those slots, and
// the dialog said how many before.
void TestSelectByRate::movesExactlyWhatTheRowsHold()
{
    QFETCH(QString, inHouse);
    QFETCH(QString, outOfHouse);
    QFETCH(QString, condition);
    auto h = openArticles();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    // The non-empty check keeps a predicate that matches nothing from passing without moving
    // anything.
    const QList<int> expected = idsWhere(h->host(), condition);
    QVERIFY(!expected.isEmpty());
    QString counted;
    // The step captures by reference; counted is read only after the click below returns, which is
    // after the dialog has closed.
    onDialog([&](TRateSelectDialog* dialog) {
        // Both sides list "(beliebig)" and the slots as the page's boxes show them.
        QCOMPARE(dialog->cmbInHouse->count(), DBAuswahlArtikelMwstSatziH(frm)->count());
        QCOMPARE(dialog->cmbInHouse->itemText(0), QStringLiteral("(beliebig)"));
        for (int row = 1; row < dialog->cmbInHouse->count(); ++row)
            QCOMPARE(dialog->cmbInHouse->itemText(row), DBAuswahlArtikelMwstSatziH(frm)->itemText(row));
        QCOMPARE(dialog->cmbOutOfHouse->currentText(), QStringLiteral("(beliebig)"));
        pick(dialog->cmbInHouse, inHouse);
        pick(dialog->cmbOutOfHouse, outOfHouse);
        // The caption is saved before "Auswählen" closes the dialog and compared later with
        // CountCaption for the host's count.
        counted = dialog->lblCount->text();
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    // This click opens the modal dialog; the step armed above runs inside it.
    QTest::mouseClick(btnSelectByRate(frm), Qt::LeftButton);
    QCOMPARE(counted, TRateSelectDialog::CountCaption(static_cast<std::size_t>(expected.size())));
    QCOMPARE(selectedIds(), expected);
    QCOMPARE(grdAusgewArtikel(frm)->ArticleCount(), static_cast<int>(expected.size()));
    // The fixture has ten articles, so the available grid holds what the rule left: e.g. 10 − 5 =
    // 5 for "7 %, any".
    QCOMPARE(grdVorhandeneArtikel(frm)->ArticleCount(), 10 - static_cast<int>(expected.size()));
    // A selection made wholly by the dialog keeps its rule on the dataset.
    QVERIFY(testsupport::shownWindow()->Articles().vdseArticles.SelectionRule());
    // A side the rule takes any slot of starts "(unverändert)"; a side it names keeps the
    // slot the box showed, so that a save changes only what the rule was about.
    const QString unchanged = QStringLiteral("(unverändert)");
    QCOMPARE(DBAuswahlArtikelMwstSatziH(frm)->currentText() == unchanged, inHouse == QStringLiteral("(beliebig)"));
    QCOMPARE(DBAuswahlArtikelMwstSatzaH(frm)->currentText() == unchanged,
             outOfHouse == QStringLiteral("(beliebig)"));
    // Neither the dialog nor the move may show a message box.
    QVERIFY(win::shownMessages().isEmpty());
}

void TestSelectByRate::groupRestrictionTakesTheTickedGroupsOnly()
{
    auto h = openArticles();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    // The article without a group is in the selection already: its group is not offered.
    tickRow(grdVorhandeneArtikel(frm)->model()->index(0, 0)); // "(ohne Warengruppe)": Brezel
    QTest::mouseClick(btnSelectArticle(frm), Qt::LeftButton);
    // Brezel is moved first, so the dialog's group list is built from the remaining articles and
    // "(ohne Warengruppe)" is not among them.
    QCOMPARE(selectedIds(), QList<int>{9});

    QStringList counts;
    QStringList groupsShown;
    // Starts true so that the check below fails unless the step really read a disabled button.
    bool okWhenNone = true;
    onDialog([&](TRateSelectDialog* dialog) {
        groupsShown = groupTexts(dialog->lstGroups);
        pick(dialog->cmbInHouse, QStringLiteral("7,00 %"));
        // With 7,00 % in house and all groups ticked, five available articles match: 1 and 2
        // (Speisen), 5 and 6 (alkoholfrei), 8 (Desserts); the unticks below lower this to 3, then
        // 2, then 0.
        counts << dialog->lblCount->text();
        setGroup(dialog->lstGroups, QStringLiteral("Speisen"), Qt::Unchecked);
        counts << dialog->lblCount->text();
        setGroup(dialog->lstGroups, QStringLiteral("Desserts"), Qt::Unchecked);
        counts << dialog->lblCount->text();
        for (int i = 0; i < dialog->lstGroups->count(); ++i)
            dialog->lstGroups->item(i)->setCheckState(Qt::Unchecked);
        counts << dialog->lblCount->text();
        // With every group unticked nothing can match, and "Auswählen" must be off.
        okWhenNone = dialog->btnOk->isEnabled();
        setGroup(dialog->lstGroups, QStringLiteral("alkoholfrei"), Qt::Checked);
        setGroup(dialog->lstGroups, QStringLiteral("Getränke"), Qt::Checked);
        // Getränke holds no slot-1 article in house, so ticking it with alkoholfrei still counts
        // 2: Cola and Wasser.
        counts << dialog->lblCount->text();
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    // Strg+R opens the same dialog as the button, so the armed step runs here.
    pressCtrlR(frm);
    // The groups of the available articles, in the list's order, all ticked at first.
    QCOMPARE(groupsShown, (QStringList{QStringLiteral("alkoholfrei [x]"), QStringLiteral("Desserts [x]"),
                                       QStringLiteral("Getränke [x]"), QStringLiteral("Speisen [x]")}));
    QCOMPARE(counts, (QStringList{QStringLiteral("5 Artikel passen"), QStringLiteral("3 Artikel passen"),
                                  QStringLiteral("2 Artikel passen"), QStringLiteral("0 Artikel passen"),
                                  QStringLiteral("2 Artikel passen")}));
    QVERIFY(!okWhenNone);
    QList<int> expected = idsWhere(h->host(), QStringLiteral("mwstsatzih = 1 and warengruppe in (2, 3)"));
    // Brezel stays from the hand pick, giving 5, 6 and 9.
    expected << 9;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(selectedIds(), expected);
    // Added to articles picked by hand, the selection is no longer the rule's alone.
    QVERIFY(!testsupport::shownWindow()->Articles().vdseArticles.SelectionRule());
}

void TestSelectByRate::cancelMovesNothingAndTheKeyboardReachesEverything()
{
    auto h = openArticles();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QCOMPARE(btnSelectByRate(frm)->accessibleName(), QStringLiteral("Nach Satz auswählen …"));
    // The toolbar button takes no focus, so the keyboard reaches the dialog through Strg+R, which
    // the action's tooltip must name.
    QCOMPARE(btnSelectByRate(frm)->focusPolicy(), Qt::NoFocus);
    QVERIFY(actSelectByRate(frm)->toolTip().contains(QStringLiteral("Strg+R")));
    const int available = grdVorhandeneArtikel(frm)->ArticleCount();

    // "Abbrechen" after choosing a rule and a group: nothing moves.
    onDialog([&](TRateSelectDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Artikel nach Mwst-Satz auswählen"));
        // Every visible control directly in the dialog that can take focus, labels aside, needs an
        // accessible name; the failure message carries its object name.
        for (QWidget* w : dialog->findChildren<QWidget*>())
            if (w->isVisible() && !qobject_cast<QLabel*>(w) && w->focusPolicy() != Qt::NoFocus &&
                w->parentWidget() == dialog)
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        QCOMPARE(dialog->btnOk->accessibleName(), QStringLiteral("Auswählen"));
        QCOMPARE(dialog->btnCancel->accessibleName(), QStringLiteral("Abbrechen"));
        QCOMPARE(dialog->cmbInHouse->accessibleName(), QStringLiteral("im Haus:"));
        QCOMPARE(dialog->cmbOutOfHouse->accessibleName(), QStringLiteral("außer Haus:"));
        pick(dialog->cmbInHouse, QStringLiteral("7,00 %"));
        setGroup(dialog->lstGroups, QStringLiteral("Speisen"), Qt::Unchecked);
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(btnSelectByRate(frm), Qt::LeftButton);
    // Cancel must leave both grids and the dataset as they were, rule included.
    QVERIFY(selectedIds().isEmpty());
    QCOMPARE(grdVorhandeneArtikel(frm)->ArticleCount(), available);
    QVERIFY(!testsupport::shownWindow()->Articles().vdseArticles.SelectionRule());

    // Escape is "Abbrechen" too.
    bool escaped = false;
    onDialog([&](TRateSelectDialog* dialog) {
        pick(dialog->cmbOutOfHouse, QStringLiteral("0,00 %"));
        // Escape goes to the dialog itself; escaped is true only if the dialog is no longer the
        // active modal widget right after.
        QTest::keyClick(dialog, Qt::Key_Escape);
        escaped = QApplication::activeModalWidget() != dialog;
    });
    pressCtrlR(frm);
    QVERIFY(escaped);
    QVERIFY(selectedIds().isEmpty());

    // The keyboard alone: Tab from box to box to the groups, Leertaste unticks one, Return
    // is "Auswählen".
    QStringList focusPath;
    onDialog([&](TRateSelectDialog* dialog) {
        // The first name records where focus sits when the dialog opens.
        focusPath << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // "19,00 %"
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // "7,00 %"
        // Tab is sent to whatever holds focus, so the recorded names follow the real tab order.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focusPath << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focusPath << QApplication::focusWidget()->objectName();
        // The second group, "alkoholfrei": unticked, its two articles stay.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Return from the list takes the rule: articles on slot 1 in house outside group 3.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    pressCtrlR(frm);
    QCOMPARE(focusPath, (QStringList{QStringLiteral("cmbSelectInHouse"), QStringLiteral("cmbSelectOutOfHouse"),
                                     QStringLiteral("lstSelectGroups")}));
    // On the fixture these are 1, 2 and 8.
    QCOMPARE(selectedIds(), idsWhere(h->host(), QStringLiteral("mwstsatzih = 1 and warengruppe <> 3")));

    // With nothing left to take, the button is off.
    onDialog([](TRateSelectDialog* dialog) { QTest::mouseClick(dialog->btnOk, Qt::LeftButton); });
    pressCtrlR(frm);
    QCOMPARE(grdVorhandeneArtikel(frm)->ArticleCount(), 0);
    QVERIFY(!btnSelectByRate(frm)->isEnabled());
}

void TestSelectByRate::changeByHandForgetsTheRule()
{
    auto h = openArticles();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    // Out of house 7,00 % is slot 1, which only Pommes holds, so the selection is article 2.
    onDialog([](TRateSelectDialog* dialog) {
        pick(dialog->cmbOutOfHouse, QStringLiteral("7,00 %"));
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    pressCtrlR(frm);
    QCOMPARE(selectedIds(), idsWhere(h->host(), QStringLiteral("mwstsatzah = 1")));
    const std::optional<vat::TRateRule> rule = testsupport::shownWindow()->Articles().vdseArticles.SelectionRule();
    // The rule keeps only what was chosen: no in-house slot, slot 1 out of house, and no group
    // restriction since every group stayed ticked.
    QVERIFY(rule);
    QVERIFY(!rule->imhaus);
    QVERIFY(rule->ausserhaus == 1);
    QVERIFY(!rule->groups);

    // Moving an article back by hand drops the rule, as the selection no longer follows from it.
    tickRow(grdAusgewArtikel(frm)->model()->index(0, 0));
    QTest::mouseClick(btnUnselectArticle(frm), Qt::LeftButton);
    QVERIFY(!testsupport::shownWindow()->Articles().vdseArticles.SelectionRule());
}

// "(unverändert)" on the page's boxes for the new slots: one side only is told in the
// question's details; both sides "(unverändert)" turn "Ändern" (and Strg+S) off.
void TestSelectByRate::unchangedSideIsLeftOutAndBothLeaveNothingToSave()
{
    auto h = openArticles();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    onDialog([](TRateSelectDialog* dialog) {
        pick(dialog->cmbInHouse, QStringLiteral("7,00 %"));
        pick(dialog->cmbOutOfHouse, QStringLiteral("0,00 %"));
        setGroup(dialog->lstGroups, QStringLiteral("Speisen"), Qt::Unchecked);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    pressCtrlR(frm);
    // 7,00 % in house (slot 1) and 0,00 % out of house (slot 2) without Speisen leave Cola and
    // Kuchen.
    QCOMPARE(selectedIds(), (QList<int>{5, 8})); // Cola, Kuchen
    QVERIFY(actSetArticlesVatRates(frm)->isEnabled());

    pick(DBAuswahlArtikelMwstSatziH(frm), QStringLiteral("19,00 %"));
    pick(DBAuswahlArtikelMwstSatzaH(frm), QStringLiteral("(unverändert)"));
    // "(unverändert)" marks the out-of-house side as kept in the dataset, while the in-house
    // change still leaves something to save.
    QVERIFY(testsupport::shownWindow()->Articles().dsoNewVatRates.Kept(vat::TSlotSide::OutOfHouse));
    QVERIFY(actSetArticlesVatRates(frm)->isEnabled());
    win::clearShownMessages();
    // answerNext queues the reply for the next message box, so the question is answered "Nein"
    // without blocking.
    answerNext({win::MsgResult::No});
    QTest::mouseClick(btnSetArticleVatRates(frm), Qt::LeftButton);
    QCOMPARE(win::shownMessages().size(), 1);
    QCOMPARE(win::shownMessages().last().details,
             QStringLiteral("2 Artikel werden geändert:\n"
                            "Cola (alkoholfrei): im Haus 7,00 % (Satz 1) → 19,00 % (Satz 0)\n"
                            "Kuchen (Desserts): im Haus 7,00 % (Satz 1) → 19,00 % (Satz 0)"));

    pick(DBAuswahlArtikelMwstSatziH(frm), QStringLiteral("(unverändert)"));
    // With both sides unchanged there is nothing to save: the action, its button and Strg+S stay
    // off, and the message count stays at one.
    QVERIFY(!actSetArticlesVatRates(frm)->isEnabled());
    QVERIFY(!btnSetArticleVatRates(frm)->isEnabled());
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));
    QTest::keyClick(frm, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(win::shownMessages().size(), 1);

    pick(DBAuswahlArtikelMwstSatzaH(frm), QStringLiteral("19,00 %"));
    QVERIFY(actSetArticlesVatRates(frm)->isEnabled());
    answerNext({win::MsgResult::No});
    QTest::mouseClick(btnSetArticleVatRates(frm), Qt::LeftButton);
    QCOMPARE(win::shownMessages().size(), 2);
    // Now only the out-of-house side changes, so each line names that side alone: slot 2 to slot
    // 0.
    QCOMPARE(win::shownMessages().last().details,
             QStringLiteral("2 Artikel werden geändert:\n"
                            "Cola (alkoholfrei): außer Haus 0,00 % (Satz 2) → 19,00 % (Satz 0)\n"
                            "Kuchen (Desserts): außer Haus 0,00 % (Satz 2) → 19,00 % (Satz 0)"));
    // Both answers were "Nein": nothing was written.
    QCOMPARE(h->host().scalar(QStringLiteral("select count(*) from artikel where artikelid in (5, 8) and "
                                             "(mwstsatzih = 0 or mwstsatzah = 0)")),
             QStringLiteral("0"));
}

// "Ändern" with "außer Haus: (unverändert)" on a selection by rate: only the in-house side is
// written, a till's change of the other side after the page read the list stays, and each
// entry names the in-house side alone.
void TestSelectByRate::oneSideSaveKeepsWhatAnotherTillSetOnTheOtherSide()
{
    auto h = openArticles();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    onDialog([](TRateSelectDialog* dialog) {
        pick(dialog->cmbInHouse, QStringLiteral("7,00 %"));
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    pressCtrlR(frm);
    // Slot 1 in house covers 1, 2, 5, 6 and 8; Eis lost its in-house slot in the fixture.
    QCOMPARE(selectedIds(), (QList<int>{1, 2, 5, 6, 8}));
    pick(DBAuswahlArtikelMwstSatziH(frm), QStringLiteral("19,00 %"));
    pick(DBAuswahlArtikelMwstSatzaH(frm), QStringLiteral("(unverändert)"));
    {
        // The other till's change to Cola's out-of-house slot is committed after the page read the
        // list and before the save; the scope ends right after the commit.
        OtherTill till(h->host());
        till.hold(QStringLiteral("update artikel set mwstsatzah = 4 where artikelid = :k"), 5);
        till.commit();
    }
    win::clearShownMessages();
    // Yes answers the save question; Ok answers a following message if one is shown.
    answerNext({win::MsgResult::Yes, win::MsgResult::Ok});
    QTest::mouseClick(btnSetArticleVatRates(frm), Qt::LeftButton);
    // The question, and at most the tills to restart: a clean save tells no outcome.
    QVERIFY(!win::shownMessages().isEmpty());
    for (const auto& m : win::shownMessages())
        QVERIFY2(m.kind != win::MsgKind::Warning, qPrintable(m.text));
    // Every in-house slot is now 0 and each out-of-house slot is what the host held, Cola's 4
    // included, so the save wrote the in-house column only.
    QCOMPARE(h->host().rows(QStringLiteral("select artikelid, mwstsatzih, mwstsatzah from artikel where "
                                           "artikelid in (1, 2, 5, 6, 8) order by artikelid")),
             (std::vector<QStringList>{{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("2")},
                                       {QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("1")},
                                       {QStringLiteral("5"), QStringLiteral("0"), QStringLiteral("4")},
                                       {QStringLiteral("6"), QStringLiteral("0"), QStringLiteral("7")},
                                       {QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("2")}}));
    // One protocol entry of category 9 for each of the five articles.
    QCOMPARE(h->host().scalar(QStringLiteral("select count(*) from vorgangsprotokoll where kategorie = 9")),
             QStringLiteral("5"));
    // Cola's entry names the in-house change alone, though its out-of-house slot changed
    // meanwhile.
    QCOMPARE(h->host().scalar(QStringLiteral("select vorgang from vorgangsprotokoll where vorgang starting with "
                                             "'Artikel VK \"Cola\"'")),
             QStringLiteral("Artikel VK \"Cola\" geändert\r\nMwst Satz im Haus:     7,00 %--->    19,00 %"));
}

// A plan kept with the rule its articles came from names the rule in the plan line.
void TestSelectByRate::planLineSaysThePlansRule()
{
    auto h = openArticles();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    records::TPlan plan;
    plan.id = records::TPlanStore::NewId();
    // Midnight UTC of the server's next day, so the plan lies in the future.
    plan.due = QDateTime(testsupport::session()->ServerNow().date().addDays(1), QTime(0, 0), Qt::UTC);
    plan.station = testsupport::session()->StationName;
    plan.articles.push_back({5, QStringLiteral("Cola"), QStringLiteral("alkoholfrei"), 1, 2, 0, 2});
    records::TPlanRule rule;
    rule.inHouse = {1, 7, 0, 19};
    rule.outOfHouse = {std::nullopt, 0, std::nullopt, 0};
    plan.rule = rule;
    // The plan is saved through TPlanStore outside the window, so the plan line must find it when
    // it refreshes.
    records::TPlanStore store(data::TJournal::DefaultDirectory(), testsupport::session()->JournalKey());
    QVERIFY2(store.Save(plan), qPrintable(store.WriteFailure()));
    // The timer's slot is called directly, so the line shows the saved plan at once.
    frm->PlanLine().tmrPlansTimer();
    // Only the start of the line is fixed: after "(noch " comes the time left, which moves with
    // the clock.
    const QString line = QStringLiteral("Vorgemerkt: Artikel im Haus 7,00 % → 19,00 %, %1 (noch ")
                             .arg(plan.due.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    const QString shown = lblPlan(frm)->text();
    // The plan is removed before the check so that a failing check does not leave it behind.
    QVERIFY(store.Remove(plan.id));
    QVERIFY2(shown.startsWith(line), qPrintable(shown));

    // A plan made from a selection by rate keeps that rule and exactly the chosen articles.
    onDialog([](TRateSelectDialog* dialog) {
        pick(dialog->cmbInHouse, QStringLiteral("7,00 %"));
        pick(dialog->cmbOutOfHouse, QStringLiteral("0,00 %"));
        setGroup(dialog->lstGroups, QStringLiteral("Speisen"), Qt::Unchecked);
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    pressCtrlR(frm);
    QCOMPARE(selectedIds(), (QList<int>{5, 8}));
    pick(DBAuswahlArtikelMwstSatziH(frm), QStringLiteral("19,00 %"));
    pick(DBAuswahlArtikelMwstSatzaH(frm), QStringLiteral("0,00 %"));
    // The page is asked directly for a plan with the same due time; it must store one plan holding
    // the rule and the two chosen articles in id order.
    const data::TPlanMade made = testsupport::shownWindow()->Articles().PlanArticleChange(*testsupport::session(), plan.due);
    QVERIFY2(made.Made(), qPrintable(made.failure.message));
    const std::vector<records::TPlan> plans = testsupport::session()->Plans();
    QCOMPARE(plans.size(), std::size_t(1));
    QVERIFY(plans[0].rule.has_value());
    QCOMPARE(plans[0].articles.size(), std::size_t(2));
    QCOMPARE(plans[0].articles[0].artikelid, 5);
    QCOMPARE(plans[0].articles[1].artikelid, 8);
    frm->PlanLine().tmrPlansTimer();
    const QString ruled = lblPlan(frm)->text();
    // Deleted before the comparison, again so that a failure leaves no plan behind.
    QVERIFY(testsupport::session()->DeletePlan(plans[0].id));
    // Cut at " (noch " to drop the time left; the rule chose a slot on each side, so both are
    // named, even out of house 0,00 % → 0,00 %.
    QCOMPARE(ruled.left(ruled.indexOf(QStringLiteral(" (noch "))),
             QStringLiteral("Vorgemerkt: Artikel im Haus 7,00 % → 19,00 %, außer Haus 0,00 % → 0,00 %, %1")
                 .arg(plan.due.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
}

void TestSelectByRate::screenshotsWhenAsked()
{
    // Screenshots are taken only when the variable names a folder; otherwise the case is skipped,
    // not failed.
    const QString folder = qEnvironmentVariable("KOVANTEL_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("KOVANTEL_SCREENSHOTS is not set");
    auto h = openArticles();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));
    onDialog([&](TRateSelectDialog* dialog) {
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        pick(dialog->cmbInHouse, QStringLiteral("7,00 %"));
        setGroup(dialog->lstGroups, QStringLiteral("Desserts"), Qt::Unchecked);
        // The wait lets the dialog repaint after the pick and untick before its frame area is
        // grabbed from the screen.
        QTest::qWait(200);
        const QRect r = dialog->frameGeometry();
        dialog->screen()
            ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
            .save(folder + QStringLiteral("/select-by-rate.png"));
        // Closed here, since the shot needs no choice taken.
        dialog->reject();
    });
    pressCtrlR(frm);
}

int main(int argc, char** argv)
{
    // The application object exists before the error report and the test preparation are
    // installed, and qExec then runs each private slot in turn.
    win::Application app(argc, argv);
    app::InstallErrorReport();
    PrepareGuiTestApplication();
    TestSelectByRate test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_select_by_rate.moc"
