/*
 * GUI tests for the general page, where the five VAT rate slots are edited and saved. openReady
 * builds the standard host, with accounts 1 and 2 following slot 1 at 7 % and account 3 at 19 %,
 * and opens the window in edit mode. A test types through keys, the on-screen keypad, the
 * clipboard or code. It then triggers a save, leave, undo or shortcut. Each question is answered
 * in order from the answers queued with answerNext, and every shown message is recorded for the
 * checks. The checks cover the stored rates, the accounts that follow a slot, the protocol rows,
 * the focus path and the enabled state of the page's actions.
 */
#include "AppHarness.h"
#include "WindowControls.h"
#include "GuiSteps.h"
#include "OtherTill.h"
#include "app/ErrorReport.h"
#include "widgets/NumericKeyboard.h"
#include "widgets/PageControl.h"
#include "widgets/RateEdit.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using win::MsgResult;

namespace {

const QString SaveQuestion = QStringLiteral("Sollen die Änderungen gespeichert werden?");
// Asked after the save question on servers whose date lies before 01.01.2024, as the "d20231231"
// rows show; its default button is No.
const QString DateQuestion =
    QStringLiteral("ACHTUNG: Das Datum liegt vor dem 01.01.2024\r\n\r\nDie Änderungen werden "
                   "SOFORT wirksam.\r\nSollen sie trotzdem gespeichert werden?");
const QString SaveFailed = QStringLiteral("Beim Speichern ist ein Fehler aufgetreten!");

// Setting MwstSatz<slot> as text, e.g. "7" for slot 1 on the standard host.
QString storedRate(HostDb& host, int slot)
{
    return host.scalar(QStringLiteral("select numwert from einstellungen where schluessel = :k"),
                       {{QStringLiteral("k"), QStringLiteral("MwstSatz%1").arg(slot)}});
}

// Finds a keypad button by objectName and fails with that name when there is none.
void pressKey(app::TMainFrm* frm, const QString& name)
{
    auto* key = keybNumeric(frm)->findChild<QAbstractButton*>(name);
    QVERIFY2(key, qPrintable(name));
    QTest::mouseClick(key, Qt::LeftButton);
}

// Click for focus, select all so the typed text replaces the shown rate, then type.
void typeInto(widgets::TRateEdit* edit, const QString& text)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The usual host: slot 1 at 7 % with two accounts that follow it.
std::unique_ptr<AppHarness> openReady(const QString& server = QStringLiteral("main"))
{
    auto h = std::make_unique<AppHarness>(ProtocolForm::V8, server);
    h->host().fillStandard();
    h->host().addKonto(1, QStringLiteral("Wareneinkauf 7 %"), 7);
    h->host().addKonto(2, QStringLiteral("Blumen & Deko"), 7);
    h->host().addKonto(3, QStringLiteral("Bürobedarf"), 19);
    h->writeIni();
    if (server != QLatin1String("main"))
        answerNext({MsgResult::Ok}); // the date warning
    h->start();
    if (!h->waitForOpen() || !h->window()->EditMode())
        return nullptr;
    win::clearShownMessages();
    return h;
}

} // namespace

class TestGeneralPage : public QObject
{
    Q_OBJECT
private slots:
    void layoutAndKeypad();
    void keypadTypesIntoFocusedEdit();
    void savingWritesRateAccountsAndProtocol();
    void decliningWritesNothing_data();
    void decliningWritesNothing();
    void failedSaveKeepsValuesAndPage();
    void missingSlotAndEmptiedEdit();
    void reenteringPageReloadsStoredValues();
    void savedRateIsTheShownRate_data();
    void savedRateIsTheShownRate();
    void tabWalksTheRateEditsAndBeenden();
    void pageShortcutsWorkWhereverTheFocusIs();
    void destroyingWindowWithFocusedEditRunsNoHandler();
    void questionDetailsListWhatWillBeWritten();
    void nothingToChangeIsSaidAndNotAsked();
    void undoAsksFirstAndNamesTheAccountLeftAlone();
};

// Exact geometries of the page. Rows start 36 px apart (25, 61, 97, 133), the fifth at 170.
// Nothing is changed yet, so "Ändern" is disabled.
void TestGeneralPage::layoutAndKeypad()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QCOMPARE(lblHinweis(frm)->geometry(), QRect(11, 10, 545, 301));
    QCOMPARE(grpVatRates(frm)->geometry(), QRect(600, 10, 240, 205));
    QCOMPARE(grpVatRates(frm)->title(), QStringLiteral("Mwst Sätze"));
    const int tops[5] = {25, 61, 97, 133, 170};
    for (int n = 0; n < 5; ++n) {
        QCOMPARE(lblVatRate(frm, n)->geometry(), QRect(15, tops[n], 100, 26));
        QCOMPARE(edtVatRate(frm, n)->geometry(), QRect(125, tops[n], 100, 26));
        QCOMPARE(frm->findChild<widgets::TRateEdit*>(QStringLiteral("edtVatRate%1").arg(n)),
                 edtVatRate(frm, n));
    }
    QCOMPARE(keybNumeric(frm)->geometry(), QRect(860, 15, 160, 200));
    QCOMPARE(btnSetGeneralVatRates(frm)->geometry(), QRect(865, 245, 110, 41));
    QCOMPARE(btnSetGeneralVatRates(frm)->text(), QStringLiteral("Ändern"));
    QVERIFY(!btnSetGeneralVatRates(frm)->isEnabled());
    QCOMPARE(edtVatRate(frm, 0)->text(), QStringLiteral("19,00 %"));
    QCOMPARE(edtVatRate(frm, 3)->text(), QStringLiteral("10,70 %"));
}

void TestGeneralPage::keypadTypesIntoFocusedEdit()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QTest::mouseClick(edtVatRate(frm, 1), Qt::LeftButton);
    QTRY_VERIFY(edtVatRate(frm, 1)->hasFocus());
    // Keys 7, decimal and 5 give the value 7.5; the text is only checked to start with "7,5"
    // because its formatting may follow.
    pressKey(frm, QStringLiteral("key7"));
    pressKey(frm, QStringLiteral("keyDecimal"));
    pressKey(frm, QStringLiteral("key5"));
    QCOMPARE(edtVatRate(frm, 1)->Value(), 7.5);
    QVERIFY(edtVatRate(frm, 1)->text().startsWith(QStringLiteral("7,5")));
    QVERIFY(actSetGeneralVatRates(frm)->isEnabled());
    // The keypad's Tab moves the focus on to the next rate edit.
    pressKey(frm, QStringLiteral("keyTab"));
    QTRY_VERIFY(edtVatRate(frm, 2)->hasFocus());
}

// Saving 5 for slot 1 writes the setting, moves accounts 1 and 2 (not account 3) to 5, and adds
// one protocol row of category 6 with the old and new rate.
void TestGeneralPage::savingWritesRateAccountsAndProtocol()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    typeInto(edtVatRate(frm, 1), QStringLiteral("5"));
    QVERIFY(btnSetGeneralVatRates(frm)->isEnabled());

    answerNext({MsgResult::Yes});
    QTest::mouseClick(btnSetGeneralVatRates(frm), Qt::LeftButton);

    QCOMPARE(win::shownMessages().size(), 1);
    QCOMPARE(win::shownMessages().first().text, SaveQuestion);
    // Yes is the save question's default button.
    QCOMPARE(win::shownMessages().first().defaultButton, MsgResult::Yes);
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("5"));
    const auto followed = h->host().rows(
        QStringLiteral("select kontonr from kassenbuchkonten where steuersatz = 5 order by kontonr"));
    QCOMPARE(followed, (std::vector<QStringList>{{QStringLiteral("1")}, {QStringLiteral("2")}}));
    QCOMPARE(h->host().scalar(QStringLiteral("select vorgang from vorgangsprotokoll")),
             QStringLiteral("Änderung Mwst Sätze\r\nÄnderung Mwst Satz 1:     7,00 %--->     5,00 %"));
    QCOMPARE(h->host().scalar(QStringLiteral("select kategorie from vorgangsprotokoll")),
             QStringLiteral("6"));
    // After the save nothing is unsaved, so the action is disabled and the edit is shown
    // reformatted.
    QVERIFY(!actSetGeneralVatRates(frm)->isEnabled());
    QCOMPARE(edtVatRate(frm, 1)->text(), QStringLiteral("5,00 %"));
}

void TestGeneralPage::decliningWritesNothing_data()
{
    // Server name for openReady, answers in the order the questions come, and the number of
    // questions expected.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QList<MsgResult>>("answers");
    QTest::addColumn<int>("questions");

    QTest::newRow("no") << "main" << QList<MsgResult>{MsgResult::No} << 1;
    QTest::newRow("box closed") << "main" << QList<MsgResult>{MsgResult::Cancel} << 1;
    QTest::newRow("date warning: yes, then no")
        << "d20231231" << QList<MsgResult>{MsgResult::Yes, MsgResult::No} << 2;
    QTest::newRow("date warning: yes, then closed")
        << "d20231231" << QList<MsgResult>{MsgResult::Yes, MsgResult::Cancel} << 2;
}

void TestGeneralPage::decliningWritesNothing()
{
    QFETCH(QString, server);
    QFETCH(QList<MsgResult>, answers);
    QFETCH(int, questions);

    auto h = openReady(server);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    typeInto(edtVatRate(frm, 1), QStringLiteral("5"));
    answerNext(answers);
    // SaveGeneralChanges returns true when nothing failed, a declined question included; false is
    // kept for a failed save.
    QVERIFY(frm->GeneralPage().SaveGeneralChanges());
    QCOMPARE(win::shownMessages().size(), questions);
    if (questions == 2) {
        QCOMPARE(win::shownMessages().at(1).text, DateQuestion);
        QCOMPARE(win::shownMessages().at(1).kind, win::MsgKind::Warning);
        QCOMPARE(win::shownMessages().at(1).defaultButton, MsgResult::No);
    }
    // Declining writes neither the rate nor a protocol row and keeps the typed 5 on the page,
    // still unsaved.
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("7"));
    QCOMPARE(h->host().protocolCount(), 0);
    QVERIFY(actSetGeneralVatRates(frm)->isEnabled());
    QCOMPARE(edtVatRate(frm, 1)->Value(), 5.0);
}

// While another till holds slot 1's row, Yes leads to a failure message (answered Ok). The typed
// value and the page stay. Leaving the page tries the save again and stays when it fails. Once the
// row is free, a new save goes through.
void TestGeneralPage::failedSaveKeepsValuesAndPage()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();

    // Another till holds the settings row of slot 1.
    OtherTill till(h->host());
    till.holdSetting(QStringLiteral("MwstSatz1"));

    typeInto(edtVatRate(frm, 1), QStringLiteral("5"));
    answerNext({MsgResult::Yes, MsgResult::Ok});
    QVERIFY(!frm->GeneralPage().SaveGeneralChanges());
    QCOMPARE(win::shownMessages().size(), 2);
    // The failure says that nothing was saved, so the whole save was undone, not a part of it.
    QCOMPARE(win::shownMessages().at(1).text,
             SaveFailed + QStringLiteral("\r\nEs wurde nichts gespeichert."));
    QCOMPARE(win::shownMessages().at(1).kind, win::MsgKind::Warning);
    // The details say what happened in German, not in the client's English.
    const QString why = win::shownMessages().at(1).details;
    QVERIFY2(why.startsWith(QStringLiteral("Die Daten sind von einer anderen Kasse gesperrt")),
             qPrintable(why));
    QVERIFY2(!why.contains(QStringLiteral("deadlock")), qPrintable(why));
    QVERIFY(actSetGeneralVatRates(frm)->isEnabled());
    QCOMPARE(edtVatRate(frm, 1)->Value(), 5.0);

    // Leaving the page saves first; when that fails the page stays.
    answerNext({MsgResult::Yes, MsgResult::Ok});
    // Two more messages, question and failure, make four; the page index stays 0.
    clickTab(frm, 1);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 0);
    QCOMPARE(win::shownMessages().size(), 4);
    QCOMPARE(edtVatRate(frm, 1)->Value(), 5.0);

    till.release();
    // Still 7 and no protocol row, checked after the release so the held row can be read.
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("7"));
    QCOMPARE(h->host().protocolCount(), 0);

    // Once the row is free, pressing "Ändern" again saves.
    answerNext({MsgResult::Yes});
    QVERIFY(frm->GeneralPage().SaveGeneralChanges());
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("5"));
}

void TestGeneralPage::missingSlotAndEmptiedEdit()
{
    AppHarness h;
    h.host().fillStandard();
    // Without the MwstSatz4 row, slot 4 is disabled and shows 0,00 %.
    h.host().exec(QStringLiteral("delete from einstellungen where schluessel = 'MwstSatz4'"));
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    QVERIFY(!edtVatRate(frm, 4)->isEnabled());
    QCOMPARE(edtVatRate(frm, 4)->Value(), 0.0);
    QCOMPARE(edtVatRate(frm, 4)->text(), QStringLiteral("0,00 %"));

    QTest::mouseClick(edtVatRate(frm, 3), Qt::LeftButton);
    edtVatRate(frm, 3)->selectAll();
    // An emptied edit counts as 0, and 0 is what gets saved.
    QTest::keyClick(edtVatRate(frm, 3), Qt::Key_Backspace);
    QCOMPARE(edtVatRate(frm, 3)->Value(), 0.0);
    answerNext({MsgResult::Yes});
    QVERIFY(frm->GeneralPage().SaveGeneralChanges());
    QCOMPARE(storedRate(h.host(), 3), QStringLiteral("0"));
    // The save does not create the missing slot 4 row.
    QCOMPARE(
        h.host().scalar(QStringLiteral("select count(*) from einstellungen where schluessel = 'MwstSatz4'")),
        QStringLiteral("0"));
}

// No at the leave question drops nothing from the edits but lets the page change. Coming back
// reloads every slot from the database: the typed 21 is gone, another's 3,5 for slot 2 shows, and
// nothing counts as unsaved.
void TestGeneralPage::reenteringPageReloadsStoredValues()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    typeInto(edtVatRate(frm, 0), QStringLiteral("21"));
    answerNext({MsgResult::No}); // leave without saving
    clickTab(frm, 1);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);
    QVERIFY(actSetGeneralVatRates(frm)->isEnabled());
    h->host().setRate(2, 3.5); // changed by somebody else meanwhile
    clickTab(frm, 0);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 0);
    QCOMPARE(edtVatRate(frm, 0)->text(), QStringLiteral("19,00 %"));
    QCOMPARE(edtVatRate(frm, 2)->text(), QStringLiteral("3,50 %"));
    QVERIFY(!actSetGeneralVatRates(frm)->isEnabled());
    QCOMPARE(storedRate(h->host(), 0), QStringLiteral("19"));
}

void TestGeneralPage::savedRateIsTheShownRate_data()
{
    // How the rate is entered, whether Tab leaves the edit before the save, the value expected in
    // the database and the rate expected in the protocol and the edit.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("tabFirst");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    // A third decimal cannot be entered, so "7,125" from the user is 7,12.
    QTest::newRow("typed, mouse on Ändern") << "keys" << false << "7.12"
                                            << "7,12";
    QTest::newRow("typed, Tab first") << "keys" << true << "7.12"
                                      << "7,12";
    QTest::newRow("keypad, mouse on Ändern") << "keypad" << false << "7.12"
                                             << "7,12";
    QTest::newRow("pasted, mouse on Ändern") << "paste" << false << "7.12"
                                             << "7,12";
    // Text set from code is not filtered; what it shows is what is saved.
    QTest::newRow("set from code, mouse on Ändern") << "code" << false << "7.13"
                                                    << "7,13";
    QTest::newRow("set from code, Tab first") << "code" << true << "7.13"
                                              << "7,13";
}

// Each row enters 7,125 into slot 1 in its own way, saves with Yes, and compares the stored value,
// the two accounts that follow it, the protocol text and the edit. Text set from code is saved as
// 7.13, so 7,125 is rounded, not cut off.
void TestGeneralPage::savedRateIsTheShownRate()
{
    QFETCH(QString, entry);
    QFETCH(bool, tabFirst);
    QFETCH(QString, stored);
    QFETCH(QString, shown);

    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    widgets::TRateEdit* edit = edtVatRate(frm, 1);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_VERIFY(edit->hasFocus());
    if (entry == QLatin1String("keys")) {
        QTest::keyClicks(edit, QStringLiteral("7,125"));
    } else if (entry == QLatin1String("keypad")) {
        for (const char* key : {"key7", "keyDecimal", "key1", "key2", "key5"})
            pressKey(frm, QLatin1String(key));
    } else if (entry == QLatin1String("paste")) {
        QGuiApplication::clipboard()->setText(QStringLiteral("7,125"));
        QTest::keySequence(edit, QKeySequence::Paste);
        // A pasted 7,125 is refused whole: the old 7,00 % stays and nothing counts as changed,
        // after which 7,12 is pasted and taken.
        QCOMPARE(edit->text(), QStringLiteral("7,00 %"));
        QVERIFY(!actSetGeneralVatRates(frm)->isEnabled());
        QGuiApplication::clipboard()->setText(QStringLiteral("7,12"));
        QTest::keySequence(edit, QKeySequence::Paste);
    } else {
        edit->setText(QStringLiteral("7,125 %"));
    }
    QVERIFY(actSetGeneralVatRates(frm)->isEnabled());
    if (tabFirst) {
        QTest::keyClick(edit, Qt::Key_Tab);
        QTRY_VERIFY(edtVatRate(frm, 2)->hasFocus());
    }

    answerNext({MsgResult::Yes});
    QTest::mouseClick(btnSetGeneralVatRates(frm), Qt::LeftButton);
    QCOMPARE(win::shownMessages().size(), 1);
    QVERIFY(!actSetGeneralVatRates(frm)->isEnabled());

    QCOMPARE(storedRate(h->host(), 1), stored);
    // Accounts 1 and 2 follow the stored rate, so exactly 2 accounts carry it.
    QCOMPARE(h->host().scalar(QStringLiteral("select count(*) from kassenbuchkonten where steuersatz = ") +
                              stored),
             QStringLiteral("2"));
    QCOMPARE(
        h->host().scalar(QStringLiteral("select vorgang from vorgangsprotokoll")),
        QStringLiteral("Änderung Mwst Sätze\r\nÄnderung Mwst Satz 1:     7,00 %--->     %1 %").arg(shown));
    QCOMPARE(edit->text(), shown + QStringLiteral(" %"));
}

// Checks the Tab round from the first rate edit through the others to "Beenden" and back, its
// reverse with Shift+Tab, and the keypad's Tab that skips a disabled edit.
void TestGeneralPage::tabWalksTheRateEditsAndBeenden()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    // A touch on a button or a key of the keypad leaves the focus where the typing goes on.
    QCOMPARE(btnSetGeneralVatRates(frm)->focusPolicy(), Qt::NoFocus);
    QCOMPARE(btnClose(frm)->focusPolicy(), Qt::TabFocus);
    for (QAbstractButton* key : keybNumeric(frm)->keys())
        QCOMPARE(key->focusPolicy(), Qt::NoFocus);

    const auto focused = [] { return QApplication::focusWidget(); };
    QTest::mouseClick(edtVatRate(frm, 0), Qt::LeftButton);
    QTRY_COMPARE(focused(), edtVatRate(frm, 0));
    const QList<QWidget*> round{edtVatRate(frm, 1), edtVatRate(frm, 2), edtVatRate(frm, 3),
                                edtVatRate(frm, 4), btnClose(frm),      edtVatRate(frm, 0)};
    for (QWidget* next : round) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), next);
    }
    for (QWidget* previous :
         {static_cast<QWidget*>(btnClose(frm)), static_cast<QWidget*>(edtVatRate(frm, 4))}) {
        QTest::keyClick(focused(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focused(), previous);
    }

    // The keypad's Tab walks the same round, and a disabled edit is left out.
    edtVatRate(frm, 4)->setEnabled(false);
    // With slot 4 disabled, the round from slot 3 goes straight to "Beenden".
    edtVatRate(frm, 3)->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focused(), edtVatRate(frm, 3));
    pressKey(frm, QStringLiteral("keyTab"));
    QCOMPARE(focused(), btnClose(frm));
    pressKey(frm, QStringLiteral("keyTab"));
    QCOMPARE(focused(), edtVatRate(frm, 0));
    QTest::keyClick(focused(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focused(), btnClose(frm));
    QTest::keyClick(focused(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focused(), edtVatRate(frm, 3));

    // Pressing "Ändern" leaves the focus where the typing goes on.
    answerNext({MsgResult::No});
    // Typing 8 makes a change, so "Ändern" asks; the No queued above answers it, and the focus
    // must still be on slot 3 afterwards.
    QTest::keyClicks(focused(), QStringLiteral("8"));
    QTest::mouseClick(btnSetGeneralVatRates(frm), Qt::LeftButton);
    QCOMPARE(focused(), edtVatRate(frm, 3));

    // Space on "Beenden" ends the tool as its click does.
    actSetGeneralVatRates(frm)->setEnabled(false);
    btnClose(frm)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(btnClose(frm), Qt::Key_Space);
    QTRY_VERIFY(!frm->isVisible());
}

// Ctrl+S, Ctrl+Z and Ctrl+P reach the page's actions from a rate edit and from "Beenden";
// in a rate edit Ctrl+Z first takes back what was typed there.
void TestGeneralPage::pageShortcutsWorkWhereverTheFocusIs()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QVERIFY(QTest::qWaitForWindowActive(frm));
    QList<QAction*> actions{actSetGeneralVatRates(frm), actUndoGeneralVatRates(frm),
                            actPlanGeneralVatRates(frm)};
    QMap<QAction*, int> runs;
    for (QAction* a : actions) {
        // Only whether the key reaches the action counts here, not what its handler does.
        QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
        QObject::connect(a, &QAction::triggered, frm, [&runs, a] { ++runs[a]; });
    }
    auto press = [&](QWidget* target, Qt::Key key) {
        for (QAction* a : actions)
            a->setEnabled(true);
        runs.clear();
        QTest::keyClick(target, key, Qt::ControlModifier);
    };

    widgets::TRateEdit* edit = edtVatRate(frm, 1);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("5"));
    QCOMPARE(edit->text(), QStringLiteral("5 %"));
    // The first Ctrl+Z in the edit takes back the typed 5 and leaves the action unrun; the second,
    // with nothing left to take back there, runs the action.
    press(edit, Qt::Key_Z);
    QCOMPARE(edit->text(), QStringLiteral("7,00 %"));
    QCOMPARE(runs.value(actUndoGeneralVatRates(frm)), 0);
    press(edit, Qt::Key_Z);
    QCOMPARE(runs.value(actUndoGeneralVatRates(frm)), 1);
    QCOMPARE(edit->text(), QStringLiteral("7,00 %"));

    for (QWidget* target : {static_cast<QWidget*>(edit), static_cast<QWidget*>(btnClose(frm))}) {
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        press(target, Qt::Key_S);
        QCOMPARE(runs.value(actSetGeneralVatRates(frm)), 1);
        press(target, Qt::Key_P);
        QCOMPARE(runs.value(actPlanGeneralVatRates(frm)), 1);
        // From "Beenden" there is no typing to take back, so Ctrl+Z runs the action at once.
        if (target != edit) {
            press(target, Qt::Key_Z);
            QCOMPARE(runs.value(actUndoGeneralVatRates(frm)), 1);
        }
    }
    // Ctrl+Tab from "Beenden", outside the pages, still asks for the other page.
    for (QAction* a : actions)
        a->setEnabled(false);
    QTest::keyClick(btnClose(frm), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);
    // After Ctrl+Tab the focus may be on no widget, so the window takes the key then.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frm, Qt::Key_Backtab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 0);
}

// The typed 5 is still unformatted when the window is destroyed with the edit focused. The action
// is disabled first, so if the change handler ran during destruction it would enable the action
// and emit enabledChanged, which the counter would catch.
void TestGeneralPage::destroyingWindowWithFocusedEditRunsNoHandler()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    widgets::TRateEdit* edit = edtVatRate(frm, 1);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("5")); // reformatted when the focus goes

    // The change handler enables "Ändern": any run of it from here on shows.
    actSetGeneralVatRates(frm)->setEnabled(false);
    int handlerRuns = 0;
    QObject::connect(actSetGeneralVatRates(frm), &QAction::enabledChanged, [&handlerRuns] { ++handlerRuns; });
    h.reset();
    QCOMPARE(handlerRuns, 0);
}

void TestGeneralPage::questionDetailsListWhatWillBeWritten()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    typeInto(edtVatRate(frm, 1), QStringLiteral("5"));
    typeInto(edtVatRate(frm, 3), QStringLiteral("10"));
    // Slot 0 is typed but unchanged, so the details leave it out.
    typeInto(edtVatRate(frm, 0), QStringLiteral("19")); // typed, but the same rate
    answerNext({MsgResult::No});
    QVERIFY(frm->GeneralPage().SaveGeneralChanges());
    QCOMPARE(win::shownMessages().size(), 1);
    QCOMPARE(win::shownMessages().first().text, SaveQuestion);
    // Only changed slots are listed, each with the accounts that follow its old rate. Slot 3 at
    // 10,70 % has none, and account 3 at 19 % belongs to no changed slot.
    QCOMPARE(win::shownMessages().first().details, QStringLiteral("Mwst Satz 1: 7,00 % → 5,00 %\n"
                                                                  "    Konto 1 Wareneinkauf 7 %\n"
                                                                  "    Konto 2 Blumen & Deko\n"
                                                                  "Mwst Satz 3: 10,70 % → 10,00 %\n"
                                                                  "    keine Konten"));
    // Telling wrote nothing and left nothing open.
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("7"));
    QCOMPARE(h->host().protocolCount(), 0);
    // No transaction is left active after the question was declined.
    QVERIFY(!testsupport::session()->trcKovantel.Active());
}

// Creates the application, installs the error report and prepares the GUI test setup before the
// test object runs.
int main(int argc, char** argv)
{
    win::Application app(argc, argv);
    app::InstallErrorReport();
    PrepareGuiTestApplication();
    TestGeneralPage test;
    return QTest::qExec(&test, argc, argv);
}

// A typed rate that equals the stored one changes nothing: the page says so and asks nothing.
void TestGeneralPage::nothingToChangeIsSaidAndNotAsked()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    // Typing enables the action even though 7 equals the stored rate; only the save finds that
    // nothing changes.
    typeInto(edtVatRate(frm, 1), QStringLiteral("7"));
    QVERIFY(actSetGeneralVatRates(frm)->isEnabled());
    answerNext({MsgResult::Ok});
    QTest::mouseClick(btnSetGeneralVatRates(frm), Qt::LeftButton);
    QCOMPARE(win::shownMessages().size(), 1);
    QCOMPARE(win::shownMessages().first().text,
             QStringLiteral("Es gibt nichts zu speichern: kein Mwst Satz ändert sich."));
    QCOMPARE(win::shownMessages().first().kind, win::MsgKind::Information);
    QCOMPARE(h->host().protocolCount(), 0);
    // No protocol row is written, and the action is disabled again, as after a save.
    QVERIFY(!actSetGeneralVatRates(frm)->isEnabled());
}

// "Rückgängig" with a typed rate asks first, as "Beenden" does; No keeps the typed rate.
// The question checks the rows as they are now and names the account set apart since; the
// result names it as left alone.
void TestGeneralPage::undoAsksFirstAndNamesTheAccountLeftAlone()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    // A first save of 5 for slot 1 gives "Rückgängig" something to take back.
    typeInto(edtVatRate(frm, 1), QStringLiteral("5"));
    answerNext({MsgResult::Yes});
    QVERIFY(frm->GeneralPage().SaveGeneralChanges());
    QVERIFY(actUndoGeneralVatRates(frm)->isEnabled());
    // Another user moves account 2 off slot 1's new rate, so the undo must leave it alone.
    h->host().exec(QStringLiteral("update kassenbuchkonten set steuersatz = 19 where kontonr = 2"));

    // A typed rate on slot 2 makes the undo ask about unsaved changes first.
    typeInto(edtVatRate(frm, 2), QStringLiteral("3"));
    win::clearShownMessages();
    answerNext({MsgResult::No});
    QTest::mouseClick(btnUndoGeneralVatRates(frm), Qt::LeftButton);
    QCOMPARE(win::shownMessages().size(), 1);
    QCOMPARE(win::shownMessages().first().text,
             QStringLiteral("Es liegen Änderungen vor.\r\nSollen diese verworfen werden?"));
    // No to discarding keeps the typed 3 and undoes nothing.
    QCOMPARE(edtVatRate(frm, 2)->Value(), 3.0);
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("5"));

    win::clearShownMessages();
    // Yes to discard, Yes to undo, Ok to the result: three messages, in that order.
    answerNext({MsgResult::Yes, MsgResult::Yes, MsgResult::Ok});
    QTest::mouseClick(btnUndoGeneralVatRates(frm), Qt::LeftButton);
    const auto& shown = win::shownMessages();
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown.at(1).text, QStringLiteral("Soll die letzte Änderung rückgängig gemacht werden?"));
    QCOMPARE(shown.at(1).details, QStringLiteral("Mwst Satz 1: 5,00 % → 7,00 %\n"
                                                 "    Konto 1 Wareneinkauf 7 %\n"
                                                 "    Konto 2 Blumen & Deko: belassen, inzwischen geändert"));
    QCOMPARE(shown.at(2).text,
             QStringLiteral("Die Änderung ist rückgängig gemacht, zum Teil: 1 von 1 Mwst Satz "
                            "zurückgesetzt, 1 belassen."));
    QCOMPARE(shown.at(2).kind, win::MsgKind::Information);
    QCOMPARE(shown.at(2).details,
             QStringLiteral("inzwischen geändert (Mwst Satz 1) (1):\n    Konto 2 Blumen & Deko"));
    // Slot 1 is back at 7 %, while account 2 keeps the 19 % set meanwhile.
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("7"));
    QCOMPARE(h->host().scalar(QStringLiteral("select steuersatz from kassenbuchkonten where kontonr = 2")),
             QStringLiteral("19"));
    // The page shows the database again; the typed rate is gone, as the user agreed.
    QCOMPARE(edtVatRate(frm, 1)->Value(), 7.0);
    // The page is reloaded: slot 2 shows its stored value again, and with nothing left to take
    // back the undo action is disabled.
    QCOMPARE(edtVatRate(frm, 2)->Value(), 0.0);
    QVERIFY(!actUndoGeneralVatRates(frm)->isEnabled());
}

#include "test_general_page.moc"
