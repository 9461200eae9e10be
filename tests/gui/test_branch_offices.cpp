/*
 * GUI tests for switching between branch offices and for the "Alle Filialen" dialog, run against
 * real test databases and a scripted message box. TwoBranches writes a configuration naming two
 * branch offices, opens the main window on the one [Allgemein] Datenbank names, and clears the
 * recorded messages so each test sees only what it causes. The tests then drive the window as a
 * user would, through keys, clicks and queued answers to questions. They check the rates shown,
 * the messages recorded and the values stored in each database. SilentServer adds a branch office
 * that accepts the connection but never answers, for the dialog's bounded wait and its cancel
 * button.
 */
#include "ArticlesPage.h"
#include "WindowControls.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"
#include "AppHarness.h"
#include "Credentials.h"
#include "GuiSteps.h"
#include "app/ErrorReport.h"
#include "text/Cp1252.h"
#include "app/pages/AllBranches.h"
#include "data/MainData.h"
#include "widgets/PageControl.h"
#include "widgets/RateEdit.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QToolButton>

using namespace testsupport;
using win::MsgKind;
using win::MsgResult;

namespace {

// Last sentence of the save question; tests match it with endsWith because other text, such as the
// note on other connections, may come before it.
const QString SaveQuestion = QStringLiteral("Sollen die Änderungen gespeichert werden?");

// Reads the setting row MwstSatz<slot> as text, e.g. slot 1 queries key "MwstSatz1" and gives "7"
// on the standard host.
QString storedRate(HostDb& host, int slot)
{
    return host.scalar(QStringLiteral("select numwert from einstellungen where schluessel = :k"),
                       {{QStringLiteral("k"), QStringLiteral("MwstSatz%1").arg(slot)}});
}

// Two branch offices on the test server: "Nord" (slot 1 at 5 %) listed first, and
// "Kovantel" (slot 1 at 7 %), the one [Allgemein] Datenbank names.
struct TwoBranches
{
    // Fills both databases, then sets Nord's slot 1 to 5 so the two branch offices are told apart
    // by the shown rate. Each [Filialen] entry is folder plus "Daten", server and database path,
    // separated by ';', with CRLF line ends.
    TwoBranches()
    {
        h.host().fillStandard();
        nord.fillStandard();
        nord.setRate(1, 5);
        const QString folder = h.programFolder();
        ini = QStringLiteral("[Allgemein]\r\nDatenbank=Kovantel\r\n\r\n[Filialen]\r\n"
                             "Nord=%1Daten;%2;%3\r\nKovantel=%1Daten;%4;%5\r\n")
                  .arg(folder, nord.server(), nord.path(), h.host().server(), h.host().path());
        h.writeIniText(ini);
    }
    // Returns false when the window does not open or is not in edit mode. Messages shown while
    // opening are cleared, so later checks count only what the test itself causes.
    bool open()
    {
        frm = h.start();
        if (!h.waitForOpen() || !frm->EditMode())
            return false;
        win::clearShownMessages();
        return true;
    }
    // Gives an empty array when Kovantel.ini cannot be read, so a comparison with the expected
    // bytes fails instead of passing silently.
    QByteArray iniBytes() const
    {
        QFile f(QDir(h.programFolder()).filePath(QStringLiteral("Kovantel.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Owns the program folder and the Kovantel host that [Allgemein] names.
    AppHarness h;
    HostDb nord;
    // The configuration text as last written; tests append entries to it and write it again before
    // open().
    QString ini;
    // Set only by open(); null before.
    app::TMainFrm* frm = nullptr;
};

// Chooses a branch office as the user does: Alt+F to the box, the list opened by the arrow
// key, the entry picked with the arrows and Enter.
void chooseBranch(app::TMainFrm* frm, const QString& name)
{
    // Key clicks go to the active window, so it must be active before Alt+F, which reaches the box
    // through the label's "&Filiale:" mnemonic.
    frm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frm));
    QTest::keyClick(frm, Qt::Key_F, Qt::AltModifier);
    // On failure the message names the widget that has the focus, or "no focus".
    QTRY_VERIFY2(cbxFiliale(frm)->hasFocus(), QApplication::focusWidget()
                                                  ? qPrintable(QApplication::focusWidget()->objectName())
                                                  : "no focus");
    QTest::keyClick(cbxFiliale(frm), Qt::Key_Down);
    QAbstractItemView* list = cbxFiliale(frm)->view();
    QTRY_VERIFY(list->isVisible());
    // findText gives -1 for an unknown name, which fails here with that name.
    const int target = cbxFiliale(frm)->findText(name);
    QVERIFY2(target >= 0, qPrintable(name));
    // Setting the popup's current row and pressing Enter commits the entry as the arrow keys
    // would.
    list->setCurrentIndex(list->model()->index(target, 0));
    QTest::keyClick(list, Qt::Key_Return);
}

} // namespace

class TestBranchOffices : public QObject
{
    Q_OBJECT
private slots:
    void boxListsEveryEntryAndSwitchingOpensTheOther();
    void oneEntryShowsTheBoxDisabled();
    void unsavedChangesAreAskedForFirst_data();
    void unsavedChangesAreAskedForFirst();
    void unreachableBranchIsToldAndTheWindowStaysOnItsBranch();
    void saveQuestionNamesTheOtherConnections();
    void duePlanQuestionAndResultNameTheOtherConnections();
    void allBranchesListsEachAndMarksTheSilentOne();
    void allBranchesStopsOnAbbrechen();
    void allBranchesOpensFromTheWindowByItsShortcut();
};

// Lists both entries in file order with Kovantel current, switches to Nord and back, and checks
// that the switch neither asks nor tells anything and that the configuration file is left
// unchanged.
void TestBranchOffices::boxListsEveryEntryAndSwitchingOpensTheOther()
{
    TwoBranches b;
    QVERIFY(b.open());
    app::TMainFrm* frm = b.frm;
    QVERIFY(cbxFiliale(frm)->isVisible());
    QVERIFY(cbxFiliale(frm)->isEnabled());
    QCOMPARE(lblFiliale(frm)->text(), QStringLiteral("&Filiale:"));
    QCOMPARE(cbxFiliale(frm)->accessibleName(), QStringLiteral("Filiale"));
    QCOMPARE(cbxFiliale(frm)->count(), 2);
    QCOMPARE(cbxFiliale(frm)->itemText(0), QStringLiteral("Nord"));
    QCOMPARE(cbxFiliale(frm)->itemText(1), QStringLiteral("Kovantel"));
    QCOMPARE(cbxFiliale(frm)->currentText(), QStringLiteral("Kovantel"));
    // Kovantel's stored slot 1 (7) is shown with a decimal comma and two places.
    QCOMPARE(edtVatRate(frm, 1)->text(), QStringLiteral("7,00 %"));

    chooseBranch(frm, QStringLiteral("Nord"));
    // The switch completes through the event loop, so the rate is awaited with QTRY rather than
    // read at once.
    QTRY_COMPARE(edtVatRate(frm, 1)->text(), QStringLiteral("5,00 %"));
    QVERIFY(frm->EditMode());
    QVERIFY(frm->isVisible());
    QCOMPARE(cbxFiliale(frm)->currentText(), QStringLiteral("Nord"));
    QVERIFY(cbxFiliale(frm)->toolTip().startsWith(QStringLiteral("Filiale: Nord")));
    QVERIFY(win::shownMessages().isEmpty());
    // The other database's articles too, once the page is entered.
    clickTab(frm, 1);
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 1);

    chooseBranch(frm, QStringLiteral("Kovantel"));
    QTRY_COMPARE(edtVatRate(frm, 1)->text(), QStringLiteral("7,00 %"));
    // Coming back to Kovantel shows the general page again, not the page that was open before.
    QCOMPARE(pgcVatRates(frm)->currentIndex(), 0);
    QCOMPARE(cbxFiliale(frm)->currentText(), QStringLiteral("Kovantel"));
    // The choice lasts as long as the window: the configuration stays as it was.
    QCOMPARE(b.iniBytes(), text::toWindows1252(b.ini));
}

// With the harness's plain configuration there is only the branch office "Test": the box is still
// shown, but it cannot be changed.
void TestBranchOffices::oneEntryShowsTheBoxDisabled()
{
    AppHarness h;
    h.host().fillStandard();
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    QVERIFY(frm->EditMode());
    QVERIFY(cbxFiliale(frm)->isVisible());
    QVERIFY(!cbxFiliale(frm)->isEnabled());
    QCOMPARE(cbxFiliale(frm)->count(), 1);
    QCOMPARE(cbxFiliale(frm)->currentText(), QStringLiteral("Test"));
}

void TestBranchOffices::unsavedChangesAreAskedForFirst_data()
{
    // The answer is held as int and cast back to MsgResult in the test.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("storedAfter");
    QTest::addColumn<QString>("shownAfter");
    // Yes: saved here, then the other branch; No: dropped, then the other branch.
    QTest::newRow("save") << int(MsgResult::Yes) << QStringLiteral("6") << QStringLiteral("5,00 %");
    QTest::newRow("drop") << int(MsgResult::No) << QStringLiteral("7") << QStringLiteral("5,00 %");
}

// Types 6 into Kovantel's slot 1 and switches to Nord; the first message must be the save
// question, and the answer decides what Kovantel keeps.
void TestBranchOffices::unsavedChangesAreAskedForFirst()
{
    QFETCH(int, answer);
    QFETCH(QString, storedAfter);
    QFETCH(QString, shownAfter);
    TwoBranches b;
    QVERIFY(b.open());
    app::TMainFrm* frm = b.frm;
    QTest::mouseClick(edtVatRate(frm, 1), Qt::LeftButton);
    edtVatRate(frm, 1)->selectAll();
    QTest::keyClicks(edtVatRate(frm, 1), QStringLiteral("6"));
    QVERIFY(actSetGeneralVatRates(frm)->isEnabled());

    // Whatever else the save tells (the connections to restart) is answered as seen.
    win::setAnswerAllWith(MsgResult::Ok);
    // Only the first question receives the queued answer; every later message falls back to Ok.
    answerNext({static_cast<MsgResult>(answer)});
    chooseBranch(frm, QStringLiteral("Nord"));
    // In both rows Nord's 5 % ends up shown, so the switch goes ahead whatever the answer.
    QTRY_COMPARE(edtVatRate(frm, 1)->text(), shownAfter);
    QVERIFY(!win::shownMessages().isEmpty());
    QVERIFY(win::shownMessages().first().text.endsWith(SaveQuestion));
    QCOMPARE(storedRate(b.h.host(), 1), storedAfter);
    // Nord keeps 5 in both rows: the save touches only the branch office it was made on.
    QCOMPARE(storedRate(b.nord, 1), QStringLiteral("5"));
    QCOMPARE(cbxFiliale(frm)->currentText(), QStringLiteral("Nord"));
}

void TestBranchOffices::unreachableBranchIsToldAndTheWindowStaysOnItsBranch()
{
    TwoBranches b;
    // Adds a third entry, "Leer", on the host's server and folder but pointing at a file that does
    // not exist.
    b.ini += QStringLiteral("Leer=%1Daten;%2;%3/gibt-es-nicht.fdb\r\n")
                 .arg(b.h.programFolder(), b.h.host().server(), QFileInfo(b.h.host().path()).absolutePath());
    b.h.writeIniText(b.ini);
    QVERIFY(b.open());
    QCOMPARE(cbxFiliale(b.frm)->count(), 3);
    // Ok closes the error message.
    answerNext({MsgResult::Ok});
    chooseBranch(b.frm, QStringLiteral("Leer"));
    QTRY_COMPARE(win::shownMessages().size(), 1);
    QCOMPARE(win::shownMessages().first().text, QStringLiteral("Datenbank konnte nicht geöffnet werden."));
    QCOMPARE(win::shownMessages().first().kind, MsgKind::Error);
    QVERIFY(win::shownMessages().first().details.contains(QStringLiteral("gibt-es-nicht.fdb")));
    // Told as at start, but the window stays, back on the branch office it came from.
    QTRY_VERIFY(b.frm->EditMode());
    QVERIFY(b.frm->isVisible());
    QCOMPARE(cbxFiliale(b.frm)->currentText(), QStringLiteral("Kovantel"));
    QCOMPARE(edtVatRate(b.frm, 1)->text(), QStringLiteral("7,00 %"));
    // Going back to Kovantel adds no second message.
    QCOMPARE(win::shownMessages().size(), 1);
}

// Before the question: who else is connected; after the save: who must be restarted.
void TestBranchOffices::saveQuestionNamesTheOtherConnections()
{
    AppHarness h;
    h.host().fillStandard();
    h.writeIni();
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    QVERIFY(frm->EditMode());
    // The test's own checking connection would count as one more.
    h.host().disconnect();
    fb::FbDatabase till;
    // The process name is what the question's details show for this connection.
    openWithTestLogin(till, h.host().connectionString(), {QStringLiteral("process_name=Kasse7.exe")});
    win::clearShownMessages();

    QTest::mouseClick(edtVatRate(frm, 1), Qt::LeftButton);
    edtVatRate(frm, 1)->selectAll();
    QTest::keyClicks(edtVatRate(frm, 1), QStringLiteral("5"));
    // Yes saves; Ok closes the notice, shown after the save, that names the connection to restart.
    answerNext({MsgResult::Yes, MsgResult::Ok});
    QTest::mouseClick(btnSetGeneralVatRates(frm), Qt::LeftButton);

    QCOMPARE(win::shownMessages().size(), 2);
    const win::ShownMessage question = win::shownMessages().at(0);
    QCOMPARE(question.text, QStringLiteral("An der Datenbank ist noch 1 weitere Verbindung angemeldet. Kassen "
                                           "übernehmen die neuen Sätze erst nach einem Neustart.\r\n\r\n") +
                                SaveQuestion);
    QVERIFY2(question.details.contains(QStringLiteral("Kasse7.exe, Benutzer SYSDBA, seit ")),
             qPrintable(question.details));
    // The details start with the list of changes, and the connections come after it.
    QVERIFY(question.details.startsWith(QStringLiteral("Mwst Satz 1")));
    const win::ShownMessage told = win::shownMessages().at(1);
    QCOMPARE(told.kind, MsgKind::Information);
    QVERIFY2(told.text.startsWith(QStringLiteral("An der Datenbank ist noch 1 weitere Verbindung angemeldet: ist es eine Kasse")), qPrintable(told.text));
    QVERIFY(told.details.contains(QStringLiteral("Kasse7.exe")));
    QCOMPARE(storedRate(h.host(), 1), QStringLiteral("5"));

    // With the till gone, the question is the plain one, and nothing follows the save.
    h.host().disconnect();
    till.Close();
    win::clearShownMessages();
    QTest::mouseClick(edtVatRate(frm, 1), Qt::LeftButton);
    edtVatRate(frm, 1)->selectAll();
    QTest::keyClicks(edtVatRate(frm, 1), QStringLiteral("6"));
    answerNext({MsgResult::Yes});
    QTest::mouseClick(btnSetGeneralVatRates(frm), Qt::LeftButton);
    QCOMPARE(win::shownMessages().size(), 1);
    QCOMPARE(win::shownMessages().first().text, SaveQuestion);
}

// A plan whose time passed while the tool was closed, with a till connected: its question at
// start warns, and the run's result names the till to restart.
void TestBranchOffices::duePlanQuestionAndResultNameTheOtherConnections()
{
    AppHarness h;
    h.host().fillStandard();
    h.writeIni();
    {
        data::TMainDM dm(nullptr);
        dm.dbKovantel.DBName = h.host().connectionString();
        dm.dbKovantel.Open();
        dm.LoadVatRates();
        vat::TVatRateSlots rates = dm.VatRates;
        rates[1].Rate = 9;
        const QDateTime due = dm.ServerNow().addSecs(1);
        QVERIFY(data::PlanGeneralChange(dm, rates, due).Made());
        // The window reads the server's clock anew: the plan must be due by it.
        while (dm.ServerNow() < due)
            QThread::msleep(50);
    }
    fb::FbDatabase till;
    openWithTestLogin(till, h.host().connectionString(), {QStringLiteral("process_name=Kasse7.exe")});
    // Yes runs the due plan at start; every other message is answered Ok.
    win::setAnswerAllWith(MsgResult::Ok);
    answerNext({MsgResult::Yes});
    app::TMainFrm* frm = h.start();
    QVERIFY(h.waitForOpen());
    // The question and the run's result both come while the window is opening, so at least two
    // messages are awaited.
    QTRY_VERIFY(win::shownMessages().size() >= 2);
    const win::ShownMessage question = win::shownMessages().at(0);
    QVERIFY2(question.text.startsWith(QStringLiteral("An der Datenbank ist noch 1 weitere Verbindung angemeldet.")),
             qPrintable(question.text));
    QVERIFY(question.text.endsWith(QStringLiteral("Soll sie jetzt ausgeführt werden?")));
    QVERIFY(question.details.contains(QStringLiteral("Kasse7.exe")));
    const win::ShownMessage result = win::shownMessages().at(1);
    QCOMPARE(result.text, QStringLiteral("Vorgemerkte Änderung ausgeführt."));
    QVERIFY2(result.details.contains(QStringLiteral("muss sie neu gestartet werden")), qPrintable(result.details));
    QVERIFY(result.details.contains(QStringLiteral("Kasse7.exe")));
    // The plan ran: slot 1 is stored as 9.
    QCOMPARE(storedRate(h.host(), 1), QStringLiteral("9"));
    QVERIFY(frm->EditMode());
}

namespace {
// A server that takes connections and never answers: the kernel completes the handshake
// for the listening socket, nobody reads.
struct SilentServer
{
    SilentServer()
    {
        // The address is zeroed, so the port is 0 and the kernel picks a free one; getsockname
        // reads it back. On any failure port stays 0, and the tests check port > 0 before using
        // it.
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 8) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
    }
    ~SilentServer() { close(); }
    // Safe to call twice: fd is set to -1 after the first close, and the destructor calls it
    // again.
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fd = -1;
    int port = 0;
};

// Gives an empty string for a missing cell, so a comparison fails instead of dereferencing null.
QString cell(app::TAllBranchesDialog& d, int row, int column)
{
    const QTableWidgetItem* item = d.grdBranches->item(row, column);
    return item ? item->text() : QString();
}
} // namespace

// Every branch in file order: one with a till connected, one whose file is missing, one
// that takes the connection and never answers (marked after the bounded wait, the window
// going on meanwhile).
void TestBranchOffices::allBranchesListsEachAndMarksTheSilentOne()
{
    TwoBranches b;
    SilentServer silent;
    QVERIFY(silent.port > 0);
    b.ini += QStringLiteral("Leer=%1Daten;%2;%3/gibt-es-nicht.fdb\r\nStumm=%1Daten;127.0.0.1/%4;/stumm.fdb\r\n")
                 .arg(b.h.programFolder(), b.h.host().server(), QFileInfo(b.h.host().path()).absolutePath())
                 .arg(silent.port);
    b.h.writeIniText(b.ini);
    QVERIFY(b.open());
    QVERIFY(btnAllBranches(b.frm)->isVisible());
    QCOMPARE(actAllBranches(b.frm)->toolTip(), QStringLiteral("Alle Filialen (Strg+Umschalt+F)"));
    QCOMPARE(btnAllBranches(b.frm)->focusPolicy(), Qt::NoFocus);
    fb::FbDatabase till;
    // A till on Nord, after which the test's own checking connection to Nord is dropped, so Nord's
    // count of other connections is 1.
    openWithTestLogin(till, b.nord.connectionString(), {QStringLiteral("process_name=Kasse7.exe")});
    b.nord.disconnect();

    // The names are passed in file order, and that order gives the row order.
    app::TAllBranchesDialog d(testsupport::session()->Process(),
                              {QStringLiteral("Nord"), QStringLiteral("Kovantel"), QStringLiteral("Leer"),
                               QStringLiteral("Stumm")});
    QCOMPARE(d.windowTitle(), QStringLiteral("Alle Filialen"));
    // The silent branch is waited for 1500 ms; its row then reads "2 Sekunden", as checked below.
    d.WaitMs = 1500;
    // A 100 ms timer counts ticks while ReadAll runs; 10 or more ticks show the event loop kept
    // running through the wait.
    int ticks = 0;
    QTimer alive;
    connect(&alive, &QTimer::timeout, [&ticks] { ++ticks; });
    alive.start(100);
    d.ReadAll();
    // The progress bar ends at 4, one step for each row read.
    QCOMPARE(d.prgBranches->value(), 4);
    // Row 0 is Nord: reachable, slot 1 at 5,00 %, and 1 other connection (the till) in column 10.
    QCOMPARE(cell(d, 0, 1), QStringLiteral("ja"));
    QCOMPARE(cell(d, 0, 4), QStringLiteral("5,00 %"));
    QCOMPARE(cell(d, 0, 10), QStringLiteral("1"));
    QCOMPARE(cell(d, 1, 1), QStringLiteral("ja"));
    QCOMPARE(cell(d, 1, 4), QStringLiteral("7,00 %"));
    QCOMPARE(cell(d, 1, 2), QStringLiteral("8.60.10.68"));
    // The window's own connection to its branch is none of the others.
    QCOMPARE(cell(d, 1, 10), QStringLiteral("0"));
    // One German reason on one line, whole; the client's words for each port tried beneath it.
    QCOMPARE(cell(d, 2, 1), QStringLiteral("nicht erreichbar: keine Verbindung zur Datenbank"));
    // The missing file's tooltip repeats the short reason, then a blank line, then the client's
    // details, which name the file.
    const QTableWidgetItem* missing = d.grdBranches->item(2, 1);
    QVERIFY2(missing->toolTip().startsWith(cell(d, 2, 1) + QStringLiteral("\n\n")), qPrintable(missing->toolTip()));
    QVERIFY2(missing->toolTip().contains(QStringLiteral("gibt-es-nicht.fdb")), qPrintable(missing->toolTip()));
    // Column 1 is wide enough for every row's reason to be read whole on one line.
    for (int row = 0; row < 4; ++row)
        QVERIFY2(d.grdBranches->columnWidth(1) >= d.grdBranches->fontMetrics().horizontalAdvance(cell(d, row, 1)),
                 qPrintable(cell(d, row, 1)));
    QCOMPARE(cell(d, 3, 1), QStringLiteral("nicht erreichbar: keine Antwort innerhalb von 2 Sekunden"));
    QVERIFY2(ticks >= 10, "the window's events stopped while a branch did not answer");
    QVERIFY(d.btnClose->isEnabled());
    // The silent branch's thread ends once its server lets go.
    silent.close();
    // Events run for 300 ms after the server closes, before the dialog is destroyed.
    QTest::qWait(300);
}

// A 60 s wait with one branch read at a time: only the cancel button, clicked after 300 ms, can
// end ReadAll well within 30 s, and every row, the unread ones included, reads "abgebrochen".
void TestBranchOffices::allBranchesStopsOnAbbrechen()
{
    TwoBranches b;
    SilentServer silent;
    QVERIFY(silent.port > 0);
    b.ini += QStringLiteral("Stumm=%1Daten;127.0.0.1/%2;/stumm.fdb\r\n").arg(b.h.programFolder()).arg(silent.port);
    b.h.writeIniText(b.ini);
    QVERIFY(b.open());
    app::TAllBranchesDialog d(testsupport::session()->Process(),
                              {QStringLiteral("Stumm"), QStringLiteral("Nord"), QStringLiteral("Kovantel")});
    d.WaitMs = 60000;
    // One at a time, so that the branches after the silent one are still waiting to be taken up.
    d.Parallel = 1;
    // Clicking Abbrechen is queued on a timer because ReadAll keeps the event loop running and the
    // click must land while it runs; btnCancel as context drops the call if the button is gone.
    QTimer::singleShot(300, d.btnCancel, [&d] { QTest::mouseClick(d.btnCancel, Qt::LeftButton); });
    QElapsedTimer took;
    took.start();
    d.ReadAll();
    QVERIFY(took.elapsed() < 30000);
    QVERIFY(d.Cancelled());
    for (int row = 0; row < 3; ++row)
        QCOMPARE(cell(d, row, 1), QStringLiteral("abgebrochen"));
    silent.close();
    QTest::qWait(300);
}

// Ctrl+Shift+F opens the dialog modally. A 50 ms poll waits until the close button is enabled,
// which means the reading is done, records each row's name and status, and closes the dialog. The
// comparison right after the key click relies on all of this having happened within that click.
void TestBranchOffices::allBranchesOpensFromTheWindowByItsShortcut()
{
    TwoBranches b;
    QVERIFY(b.open());
    QStringList seen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&seen] {
        auto* d = dynamic_cast<app::TAllBranchesDialog*>(QApplication::activeModalWidget());
        if (!d || !d->btnClose->isEnabled())
            return;
        for (int row = 0; row < d->grdBranches->rowCount(); ++row)
            seen << d->grdBranches->item(row, 0)->text() + QLatin1Char('|') + d->grdBranches->item(row, 1)->text();
        QTest::mouseClick(d->btnClose, Qt::LeftButton);
    });
    poll.start(50);
    QTest::keyClick(b.frm, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(seen, (QStringList{QStringLiteral("Nord|ja"), QStringLiteral("Kovantel|ja")}));
    // The window's own branch is untouched.
    QCOMPARE(cbxFiliale(b.frm)->currentText(), QStringLiteral("Kovantel"));
    QVERIFY(b.frm->EditMode());
}

// Creates the application, installs the error report and prepares the GUI test setup before the
// test object runs.
int main(int argc, char** argv)
{
    win::Application app(argc, argv);
    app::InstallErrorReport();
    PrepareGuiTestApplication();
    TestBranchOffices test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_branch_offices.moc"
