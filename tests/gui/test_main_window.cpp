/*
 * Drives the main window end to end through AppHarness: each test fills a database host, writes
 * the ini, starts the window and waits for the open that its timer starts. It then works the
 * window by mouse and keys and checks window state, database values and the boxes that were shown.
 * Boxes are answered from answers queued beforehand with answerNext, and what each box said is
 * read back from win::shownMessages, so a test clears that list before the step it counts.
 * Data-driven slots take their rows from the matching _data slot through QFETCH. ForeignServer
 * starts a separate Firebird server through shell scripts for the refused-login case.
 */
#include "AppHarness.h"
#include "WindowControls.h"
#include "Credentials.h"
#include "GuiSteps.h"
#include "app/ErrorReport.h"
#include "widgets/ArticleGrid.h"
#include "widgets/LookupComboBox.h"
#include "widgets/PageControl.h"
#include "widgets/RateEdit.h"
#include "widgets/SearchField.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace testsupport;
using win::MsgKind;
using win::MsgResult;

// Each private slot is one test case; Qt Test runs a slot named X_data first and runs X once per
// row it adds.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void readyWindowLooksAsItShould();
    void tabClickBeforeOpenIsRefusedSilently();
    void closeAsksOnlyWithPendingChangesOfTheActivePage_data();
    void closeAsksOnlyWithPendingChangesOfTheActivePage();
    void closeWithDateWarningNeverAsks();
    void titleBarCloseNeverAsks();
    void exceptionInOpenReachesErrorReportAndLeavesWindowLocked();
    void exceptionWhileShowingRatesAfterOpen();
    void queuedCloseDuringOpenDoesNotUseFreedDataModule();
    void cursorIsDefaultArrowAfterOpen();
    void restoringTheWindowDoesNotOpenAgain();
    void noKeyLeavesAPageWithoutBeingAsked();
    void articlesPageIsBuiltOnFirstUseAndTabReachesEveryControl();
    void failedOpenNamesEveryAttemptInItsDetails_data();
    void failedOpenNamesEveryAttemptInItsDetails();
};

// The server column picks the host's variant, setup breaks the configuration in one way, kind is
// the expected box kind (-1 for no box), stays tells whether the window remains open, and
// dateWarning is the flag expected after the open.
void TestMainWindow::outcomes_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("stays");
    QTest::addColumn<bool>("dateWarning");

    QTest::newRow("1 ready") << "main"
                             << "" << -1 << "" << true << false;
    // The day before the change date warns and keeps the window open, but it leaves the date
    // warning set.
    QTest::newRow("2 before change date")
        << "d20231231"
        << "" << int(MsgKind::Warning)
        << "Die Änderungen dürfen erst nach dem 31.12.2023 durchgeführt werden, da "
           "diese sofort wirksam werden!"
        << true << true;
    // The change date itself is the boundary: 01.01.2024 opens without a box, while 31.12.2023 in
    // the row above warns.
    QTest::newRow("1 on change date") << "d20240101"
                                      << "" << -1 << "" << true << false;
    // A program folder copied from a Windows till.
    QTest::newRow("1 configuration file in upper case") << "main"
                                                        << "upperini" << -1 << "" << true << false;
    // Each failing row closes the window and still expects the date warning, since the open never
    // reached edit mode.
    QTest::newRow("0 no database") << "main"
                                   << "nodb" << int(MsgKind::Error)
                                   << "Datenbank konnte nicht geöffnet werden." << false << true;
    QTest::newRow("-1 no configuration") << "main"
                                         << "noini" << int(MsgKind::Information)
                                         << "Konfigurationsdatei nicht gefunden.\r\nBitte kopieren Sie das "
                                            "Programm in das KOVANTEL Verzeichnis!"
                                         << false << true;
    // A host version of 5.9 is below 6 and is refused with an error box.
    QTest::newRow("-2 old version")
        << "main"
        << "old" << int(MsgKind::Error)
        << "Datenbankversion ist nierdriger als Version 6.\r\nWenden sie an den Hersteller!" << false << true;
}

void TestMainWindow::outcomes()
{
    QFETCH(QString, server);
    QFETCH(QString, setup);
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(bool, stays);
    QFETCH(bool, dateWarning);

    AppHarness h(ProtocolForm::V8, server);
    h.host().fillStandard();
    h.writeIni();
    // writeIniText replaces the ini written just above with a branch line whose database file does
    // not exist.
    if (setup == QLatin1String("nodb"))
        h.writeIniText(QStringLiteral("[Filialen]\r\nKovantel=%1;%2;%1/gibt-es-nicht.fdb\r\n")
                           .arg(h.programFolder(), h.host().server()));
    else if (setup == QLatin1String("noini"))
        h.removeIni();
    else if (setup == QLatin1String("upperini"))
        QVERIFY(QFile::rename(h.programFolder() + QStringLiteral("Kovantel.ini"),
                              h.programFolder() + QStringLiteral("KOVANTEL.INI")));
    else if (setup == QLatin1String("old"))
        h.host().setVersion(QStringLiteral("5.9"));
    // One Ok is queued only for rows that expect a box, because they expect exactly one.
    if (kind >= 0)
        answerNext({MsgResult::Ok});

    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    // QTRY waits, because a failed open hides the window only after events have been processed.
    QTRY_COMPARE(frm->isVisible(), stays);
    if (kind < 0) {
        QVERIFY(win::shownMessages().isEmpty());
    } else {
        QCOMPARE(win::shownMessages().size(), 1);
        QCOMPARE(int(win::shownMessages().first().kind), kind);
        QCOMPARE(win::shownMessages().first().text, message);
        QCOMPARE(win::shownMessages().first().buttons, win::MsgButtons::Ok);
    }
    QCOMPARE(frm->DateWarning(), dateWarning);
    // After a good open the rate edits are enabled but the save action is not, since nothing has
    // been typed yet.
    if (stays) {
        QVERIFY(frm->EditMode());
        QVERIFY(testsupport::session() != nullptr);
        QVERIFY(testsupport::session()->dbKovantel.Connected());
        QVERIFY(edtVatRate(frm, 1)->isEnabled());
        QVERIFY(!actSetGeneralVatRates(frm)->isEnabled());
    } else {
        QVERIFY(!frm->EditMode());
        // A failed open leaves no session behind.
        QVERIFY(testsupport::session() == nullptr);
    }
}

void TestMainWindow::readyWindowLooksAsItShould()
{
    AppHarness h;
    h.host().fillStandard();
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());

    QCOMPARE(frm->windowTitle(), QStringLiteral("KOVANTEL Mwst"));
    QCOMPARE(frm->size(), QSize(1014, 692));
    // Equal minimum and maximum size fix the window at 1014 by 692, and without the maximize hint
    // it cannot grow either.
    QCOMPARE(frm->minimumSize(), frm->maximumSize());
    QVERIFY(!(frm->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(frm->palette().color(QPalette::Window), QColor(173, 216, 230));
    QCOMPARE(pgcVatRates(frm)->geometry(), QRect(10, 10, 994, 621));
    QCOMPARE(btnClose(frm)->geometry(), QRect(896, 643, 110, 41));
    QCOMPARE(pgcVatRates(frm)->tabText(0), QStringLiteral("Allgemein"));
    QCOMPARE(pgcVatRates(frm)->tabText(1), QStringLiteral("Artikel"));
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 0);
    QCOMPARE(frm->font().pixelSize(), 15);
    // The font family is checked only where the Tahoma file is installed under the wine fonts
    // folder.
    if (QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
        QCOMPARE(QFontInfo(frm->font()).family(), QStringLiteral("Tahoma"));
    // Screen readers and UI automation find the controls by their captions.
    QCOMPARE(btnClose(frm)->accessibleName(), QStringLiteral("Beenden"));
    // The edits are numbered from slot 0 to 4, and each accessible name carries its slot number.
    for (int n = 0; n < 5; ++n)
        QCOMPARE(edtVatRate(frm, n)->accessibleName(), QStringLiteral("Mwst Satz %1:").arg(n));
    QVERIFY(!btnClose(frm)->icon().isNull());
    QVERIFY(!QApplication::windowIcon().isNull() || !frm->windowIcon().isNull());
}

// While the open timer is still pending, a click on the second tab is ignored without a box; the
// same click after the open switches pages.
void TestMainWindow::tabClickBeforeOpenIsRefusedSilently()
{
    AppHarness h;
    h.host().fillStandard();
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(tmrOpenBranchOffice(frm)->isActive());
    clickTab(frm, 1);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 0);
    QVERIFY(win::shownMessages().isEmpty());
    QVERIFY(h.waitForOpen());
    clickTab(frm, 1);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);
}

// Rows give the active page, what is pending on each page and whether "Beenden" asks; the third
// row shows that only pending changes on the active page count.
void TestMainWindow::closeAsksOnlyWithPendingChangesOfTheActivePage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("generalPending");
    QTest::addColumn<bool>("articlesPending");
    QTest::addColumn<bool>("asks");

    QTest::newRow("general clean") << 0 << false << false << false;
    QTest::newRow("general pending") << 0 << true << false << true;
    QTest::newRow("articles clean, general left pending") << 1 << true << false << false;
    QTest::newRow("articles pending") << 1 << false << true << true;
}

void TestMainWindow::closeAsksOnlyWithPendingChangesOfTheActivePage()
{
    QFETCH(int, page);
    QFETCH(bool, generalPending);
    QFETCH(bool, articlesPending);
    QFETCH(bool, asks);

    AppHarness h;
    h.host().fillStandard();
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    // Leaving the general page with a typed rate asks whether to save; the queued No leaves 5
    // unsaved while the articles page is shown.
    if (page == 1) {
        if (generalPending) {
            edtVatRate(frm, 1)->setValue(5);
            answerNext({MsgResult::No}); // leave the typed value unsaved
        }
        clickTab(frm, 1);
        QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);
    } else if (generalPending) {
        edtVatRate(frm, 1)->setText(QStringLiteral("5"));
    }
    // A pending change on the articles page is set up by enabling its save action directly.
    if (articlesPending)
        actSetArticlesVatRates(frm)->setEnabled(true);
    // The list is cleared so that only the boxes from the close are counted below.
    win::clearShownMessages();

    if (asks) {
        // No keeps the window and what was typed.
        answerNext({MsgResult::No});
        // The first click is answered No, so the window stays open and on the general page the
        // typed 5 is still there.
        QTest::mouseClick(btnClose(frm), Qt::LeftButton);
        QCOMPARE(win::shownMessages().size(), 1);
        QCOMPARE(win::shownMessages().first().text,
                 QStringLiteral("Es liegen Änderungen vor.\r\nSollen diese verworfen werden?"));
        QCOMPARE(win::shownMessages().first().defaultButton, MsgResult::Yes);
        QVERIFY(frm->isVisible());
        if (page == 0)
            QCOMPARE(edtVatRate(frm, 1)->Value(), 5.0);
        // Yes closes without saving.
        answerNext({MsgResult::Yes});
    }
    QTest::mouseClick(btnClose(frm), Qt::LeftButton);
    // A close that asks shows two boxes in all (No, then Yes); one that does not ask shows none.
    QCOMPARE(win::shownMessages().size(), asks ? 2 : 0);
    QVERIFY(!frm->isVisible());
    QVERIFY(testsupport::session() == nullptr);
    // Either way nothing reaches the database: slot 1 still holds 7 and the protocol has no rows.
    QCOMPARE(
        h.host().scalar(QStringLiteral("select numwert from einstellungen where schluessel = 'MwstSatz1'")),
        QStringLiteral("7"));
    QCOMPARE(h.host().protocolCount(), 0);
}

// With the date warning set, "Beenden" closes without a question even though the typed 20 has
// enabled the save action.
void TestMainWindow::closeWithDateWarningNeverAsks()
{
    AppHarness h(ProtocolForm::V8, QStringLiteral("d20231231"));
    h.host().fillStandard();
    h.writeIni();
    answerNext({MsgResult::Ok});
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    QTRY_VERIFY(frm->EditMode());
    edtVatRate(frm, 0)->setText(QStringLiteral("20"));
    QVERIFY(actSetGeneralVatRates(frm)->isEnabled());
    win::clearShownMessages();
    QTest::mouseClick(btnClose(frm), Qt::LeftButton);
    QVERIFY(win::shownMessages().isEmpty());
    QVERIFY(!frm->isVisible());
}

// close() is the path the title bar takes: no question with a typed value, and the session is gone
// afterwards.
void TestMainWindow::titleBarCloseNeverAsks()
{
    AppHarness h;
    h.host().fillStandard();
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    edtVatRate(frm, 0)->setText(QStringLiteral("20"));
    frm->close();
    QVERIFY(win::shownMessages().isEmpty());
    QVERIFY(testsupport::session() == nullptr);
}

void TestMainWindow::exceptionInOpenReachesErrorReportAndLeavesWindowLocked()
{
    AppHarness h;
    h.host().fillStandard();
    // The second transaction of the session is the server-date step, the one step of the
    // open that is not guarded; a refused start there leaves the open as an exception.
    h.host().exec(QStringLiteral("create exception tx_refused 'Transaktion für Kasse verweigert'"));
    // The trigger counts the transactions of each session in a context variable and refuses only
    // the second one: the first start gives n=1 and passes, the second gives n=2 and raises
    // tx_refused, and the third gives n=3 and passes again.
    h.host().exec(
        QStringLiteral("create trigger tx_limit on transaction start as\n"
                       "declare n integer;\n"
                       "begin\n"
                       "  n = coalesce(cast(rdb$get_context('USER_SESSION', 'TX') as integer), 0) + 1;\n"
                       "  rdb$set_context('USER_SESSION', 'TX', n);\n"
                       "  if (n = 2) then\n"
                       "    exception tx_refused;\n"
                       "end"),
        {});
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    // Exactly one error box reports the exception, with its text included and a closing period.
    QCOMPARE(win::shownMessages().size(), 1);
    const win::ShownMessage box = win::shownMessages().first();
    QCOMPARE(box.title, QStringLiteral("KOVANTELMwst"));
    QCOMPARE(box.kind, MsgKind::Error);
    QVERIFY2(box.text.contains(QStringLiteral("Transaktion für Kasse verweigert")), qPrintable(box.text));
    QVERIFY(box.text.endsWith(QLatin1Char('.')));
    QVERIFY(frm->isVisible());
    // The window stays visible but locked: no edit mode, date warning set, edits disabled, no
    // override cursor left, no active transaction, and tab clicks refused.
    QVERIFY(!frm->EditMode());
    QVERIFY(frm->DateWarning());
    QVERIFY(!edtVatRate(frm, 0)->isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(!testsupport::session()->trcKovantel.Active());
    clickTab(frm, 1);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 0);
    // With the date warning still set, "Beenden" closes without asking.
    win::clearShownMessages();
    QTest::mouseClick(btnClose(frm), Qt::LeftButton);
    QVERIFY(win::shownMessages().isEmpty());
    QVERIFY(!frm->isVisible());
}

void TestMainWindow::exceptionWhileShowingRatesAfterOpen()
{
    AppHarness h;
    h.host().fillStandard();
    // Without kassenbuchkonten the open itself succeeds and only showing the rates afterwards
    // fails, so the window keeps its edit mode and reports a single box.
    h.host().exec(QStringLiteral("drop table kassenbuchkonten"));
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    QTRY_COMPARE(win::shownMessages().size(), 1);
    QCOMPARE(win::shownMessages().first().title, QStringLiteral("KOVANTELMwst"));
    QVERIFY(frm->EditMode());
    QVERIFY(frm->DateWarning());
    QVERIFY(frm->isVisible());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TestMainWindow::queuedCloseDuringOpenDoesNotUseFreedDataModule()
{
    AppHarness h;
    h.host().fillStandard();
    h.writeIni();
    app::TMainFrm* frm = h.start();
    // The timer is stopped so that the open runs directly here under win::Guarded, which has to
    // report success.
    tmrOpenBranchOffice(frm)->stop();
    // A click on "Beenden" that waits in the queue runs while the open processes messages,
    // after the date warning is set: it closes at once and frees the data module.
    QMetaObject::invokeMethod(btnClose(frm), "click", Qt::QueuedConnection);
    QVERIFY(win::Guarded([frm] { frm->tmrOpenBranchOfficeTimer(); }));
    QVERIFY(!frm->isVisible());
    QVERIFY(testsupport::session() == nullptr);
    QVERIFY(win::shownMessages().isEmpty());
    QVERIFY(!frm->EditMode());
}

void TestMainWindow::cursorIsDefaultArrowAfterOpen()
{
    AppHarness h;
    h.host().fillStandard();
    h.writeIni();
    // An override cursor set before the start must be gone once the open is done.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    QVERIFY(frm->EditMode());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TestMainWindow::restoringTheWindowDoesNotOpenAgain()
{
    AppHarness h;
    h.host().fillStandard();
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    edtVatRate(frm, 1)->setText(QStringLiteral("5"));
    // Minimizing and then restoring must neither restart the open timer nor reset the typed 5, the
    // enabled save action or the date warning.
    frm->showMinimized();
    frm->showNormal();
    QVERIFY(!tmrOpenBranchOffice(frm)->isActive());
    QCOMPARE(edtVatRate(frm, 1)->Value(), 5.0);
    QVERIFY(actSetGeneralVatRates(frm)->isEnabled());
    QVERIFY(!frm->DateWarning());
}

void TestMainWindow::noKeyLeavesAPageWithoutBeingAsked()
{
    AppHarness h;
    h.host().fillStandard();
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    QTabBar* bar = pgcVatRates(frm)->tabBar();
    // Neither the tab bar nor the page control takes focus, and "Beenden" takes it by Tab only, so
    // no plain key reaches the tabs.
    QCOMPARE(bar->focusPolicy(), Qt::NoFocus);
    QCOMPARE(pgcVatRates(frm)->focusPolicy(), Qt::NoFocus);
    QCOMPARE(btnClose(frm)->focusPolicy(), Qt::TabFocus);
    QTest::mouseClick(edtVatRate(frm, 1), Qt::LeftButton);
    QTRY_VERIFY(edtVatRate(frm, 1)->hasFocus());
    QTest::keyClicks(edtVatRate(frm, 1), QStringLiteral("5"));
    // Clicking the tab already shown keeps the focus in the edit that holds the typed 5.
    clickTab(frm, 0); // a click on the tab shown does nothing
    QVERIFY(edtVatRate(frm, 1)->hasFocus());

    // Even with the focus forced onto the bar, its arrow keys do nothing.
    bar->setFocus();
    QTRY_VERIFY(bar->hasFocus());
    // Right, Down, End, Left and Home on the bar all leave page 0 in place and show no box.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_End, Qt::Key_Left, Qt::Key_Home})
        QTest::keyClick(bar, key);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 0);
    QVERIFY(win::shownMessages().isEmpty());

    // Ctrl+Tab is asked for on purpose, and still goes through the question.
    edtVatRate(frm, 1)->setFocus();
    // Ctrl+Tab asks about saving; answered No, the switch to page 1 still happens.
    answerNext({MsgResult::No});
    QTest::keyClick(edtVatRate(frm, 1), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(win::shownMessages().size(), 1);
    QCOMPARE(win::shownMessages().first().text, QStringLiteral("Sollen die Änderungen gespeichert werden?"));
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);
}

// The articles page costs nothing at the start; entering it makes it. Its Tab round takes
// in both lists, both search fields, both lookup boxes and "Beenden", and Ctrl+Tab leaves
// it from a lookup box, which takes other keys for its list.
void TestMainWindow::articlesPageIsBuiltOnFirstUseAndTabReachesEveryControl()
{
    AppHarness h;
    h.host().fillStandard();
    h.host().addWarengruppe(1, QStringLiteral("Speisen"));
    h.host().addArtikel(1, QStringLiteral("Schnitzel"), 1, 1, 2);
    h.host().addArtikel(2, QStringLiteral("Suppe"), 1, 1, 2);
    h.host().addWarengruppe(2, QStringLiteral("Getränke"));
    h.host().addArtikel(3, QStringLiteral("Pils"), 2, 1, 1);
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    QVERIFY(QTest::qWaitForWindowActive(frm));
    // Before the page is first entered its grid does not exist and the page holds three widgets at
    // most.
    QVERIFY(!grdVorhandeneArtikel(frm));
    QVERIFY(tsArticles(frm)->findChildren<QWidget*>().size() <= 3); // "Vormerken", "Rückgängig", "Bericht …"

    clickTab(frm, 1);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);
    QVERIFY(grdVorhandeneArtikel(frm));
    QVERIFY(frm->ArticlesPage().Built());
    QCOMPARE(DBAuswahlArtikelMwstSatziH(frm)->currentText(), QStringLiteral("7,00 %"));
    // The group into the selection, so that every control is enabled.
    tickRow(groupRow(grdVorhandeneArtikel(frm), QStringLiteral("Speisen")));
    grdVorhandeneArtikel(frm)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grdVorhandeneArtikel(frm), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(grdAusgewArtikel(frm)->ArticleCount(), 2);
    QVERIFY(edtSearchAvailable(frm)->isEnabled() && edtSearchSelected(frm)->isEnabled());

    const auto focused = [] { return QApplication::focusWidget(); };
    grdVorhandeneArtikel(frm)->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focused(), grdVorhandeneArtikel(frm));
    // "Befristet bis:" while there is something to save; its minute only once it is ticked.
    auto* until = frm->findChild<QWidget*>(QStringLiteral("chkArticlesUntil"));
    QVERIFY(until);
    // Tab from the available list visits these in order and wraps back to that list; Shift+Tab
    // from there lands on "Beenden".
    const QList<QWidget*> round{edtSearchAvailable(frm),         DBAuswahlArtikelMwstSatziH(frm),
                                DBAuswahlArtikelMwstSatzaH(frm), grdAusgewArtikel(frm),
                                edtSearchSelected(frm),          until,
                                btnClose(frm),                   grdVorhandeneArtikel(frm)};
    for (QWidget* next : round) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), next);
    }
    QTest::keyClick(focused(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focused(), btnClose(frm));

    // The lookup box takes the keys of its list; Ctrl+Tab still asks for the other page.
    DBAuswahlArtikelMwstSatzaH(frm)->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(DBAuswahlArtikelMwstSatzaH(frm)->hasFocus());
    win::clearShownMessages();
    answerNext({MsgResult::No});
    // Ctrl+Tab from a lookup box still goes through the question, and after No the general page is
    // shown again.
    QTest::keyClick(DBAuswahlArtikelMwstSatzaH(frm), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(win::shownMessages().size(), 1);
    // The selection already holds the chosen pair: the guard says there is nothing to save.
    QVERIFY2(win::shownMessages().first().text.startsWith(QStringLiteral("Es gibt nichts zu speichern")),
             qPrintable(win::shownMessages().first().text));
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 0);
}

namespace {

// A Firebird server of this test alone whose SYSDBA has another password than the one the
// tool logs in with, so that the login is refused.
struct ForeignServer
{
    // Sources the repository's server script, builds a root in the temporary folder with a
    // different SYSDBA password and starts the server on a random port; setup output goes to
    // stderr, so stdout holds only the port, and toInt gives 0 if nothing came back.
    ForeignServer()
    {
        const QString repo = QDir(QStringLiteral(KOVANTEL_SQL_DIR "/../..")).absolutePath();
        script = QStringLiteral("source '%1/scripts/lib/fbserver.sh'; ").arg(repo);
        port = run(QStringLiteral("p=$(fb_random_port); FB_PASSWORD=anders fb_make_root '%1' >&2 && "
                                  "fb_start '%1' $p >&2 && echo $p")
                       .arg(root.path()))
                   .toInt();
    }
    // fb_stop runs in the destructor body, before root is destroyed, so the server is stopped
    // while its folder still exists.
    ~ForeignServer() { run(QStringLiteral("fb_stop '%1'").arg(root.path())); }
    // Every command runs through bash -c with the script prefix, waits up to 60 seconds and
    // returns the trimmed stdout.
    QString run(const QString& command)
    {
        QProcess p;
        p.start(QStringLiteral("bash"), {QStringLiteral("-c"), script + command});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QTemporaryDir root;
    QString script;
    int port = 0;
};

} // namespace

// Each row fails the open in a different way: an unreachable server, a missing database file, or a
// refused login.
void TestMainWindow::failedOpenNamesEveryAttemptInItsDetails_data()
{
    QTest::addColumn<QString>("setup");
    QTest::newRow("server unreachable") << "unreachable";
    QTest::newRow("database file missing") << "nodb";
    QTest::newRow("login refused") << "password";
}

void TestMainWindow::failedOpenNamesEveryAttemptInItsDetails()
{
    QFETCH(QString, setup);
    AppHarness h(ProtocolForm::V8);
    h.host().fillStandard();
    std::unique_ptr<ForeignServer> foreign;
    QString server = h.host().server();
    QString file = h.host().path();
    if (setup == QLatin1String("unreachable")) {
        // Port 1 on the local host is used for the server that cannot be reached.
        server = QStringLiteral("127.0.0.1/1");
    } else if (setup == QLatin1String("nodb")) {
        file = h.programFolder() + QStringLiteral("gibt-es-nicht.fdb");
    } else {
        foreign = std::make_unique<ForeignServer>();
        QVERIFY(foreign->port > 0);
        server = QStringLiteral("127.0.0.1/%1").arg(foreign->port);
    }
    // The branch line joins folder, server and file with semicolons, the same form as the nodb row
    // of outcomes.
    h.writeIniText(
        QStringLiteral("[Filialen]\r\nKovantel=%1;%2;%3\r\n").arg(h.programFolder(), server, file));
    answerNext({MsgResult::Ok});
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    QTRY_VERIFY(!frm->isVisible());

    QCOMPARE(win::shownMessages().size(), 1);
    const win::ShownMessage& box = win::shownMessages().first();
    QCOMPARE(box.text, QStringLiteral("Datenbank konnte nicht geöffnet werden."));
    // The file that named the database comes first.
    QVERIFY2(box.details.startsWith(QStringLiteral("Konfiguration: %1Kovantel.ini\n").arg(h.programFolder())),
             qPrintable(box.details));
    QStringList lines = box.details.split(QLatin1Char('\n'));
    // Indented continuation lines must carry text; a blank indented line fails the check.
    for (const QString& more : lines.filter(QRegularExpression(QStringLiteral("^    "))))
        QVERIFY2(!more.trimmed().isEmpty(), qPrintable(box.details));
    lines = lines.filter(QRegularExpression(QStringLiteral("^Verbindung ")));
    // Exactly two "Verbindung" lines are expected, one per connection attempt, and the first names
    // server and file.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("Verbindung %1:%2: ").arg(server, file)),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(QStringLiteral("Verbindung ")), qPrintable(lines[1]));
    const QString firstReason = lines[0].mid(QStringLiteral("Verbindung %1:%2: ").arg(server, file).size());
    QVERIFY2(!firstReason.isEmpty() && firstReason != QStringLiteral("hergestellt"), qPrintable(firstReason));
    if (setup == QLatin1String("password"))
        QVERIFY2(firstReason.contains(QStringLiteral("password"), Qt::CaseInsensitive),
                 qPrintable(firstReason));
    // The details must never contain the password the tool logs in with.
    QVERIFY(!box.details.contains(QLatin1String(Credentials::Password)));
}

// A hand-written main replaces QTEST_MAIN so that win::Application exists and the error report is
// installed before any test runs.
int main(int argc, char** argv)
{
    win::Application app(argc, argv);
    app::InstallErrorReport();
    PrepareGuiTestApplication();
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_main_window.moc"
