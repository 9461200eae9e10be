#include "ArticlesPage.h"
#include "WindowControls.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"
#include "AppHarness.h"
#include "GuiSteps.h"
#include "app/ErrorReport.h"
#include "records/StoreKey.h"
#include "widgets/RateEdit.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <sys/resource.h>

using namespace testsupport;
using win::MsgResult;

namespace {

QString storedRate(HostDb& host, int slot)
{
    return host.scalar(QStringLiteral("select numwert from einstellungen where schluessel = :k"),
                       {{QStringLiteral("k"), QStringLiteral("MwstSatz%1").arg(slot)}});
}

std::unique_ptr<AppHarness> openReady(const std::function<void(AppHarness&)>& before = {})
{
    auto h = std::make_unique<AppHarness>(ProtocolForm::V8);
    h->host().fillStandard();
    h->writeIni();
    if (before)
        before(*h);
    h->start();
    if (!h->waitForOpen() || !h->window()->EditMode())
        return nullptr;
    return h;
}

QStringList texts()
{
    QStringList out;
    for (const auto& m : win::shownMessages())
        out << m.text;
    return out;
}

QString dumpMessages()
{
    QStringList out;
    for (const auto& m : win::shownMessages())
        out << m.text + QStringLiteral(" [") + QString::number(int(m.answer)) + QStringLiteral("] ") +
                   m.details;
    return out.join(QStringLiteral("\n"));
}

// Runs `step` on the dialog named `name` as soon as it is open (inside its own loop).
void onDialog(const QString& name, const std::function<void(QDialog*)>& step)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, step] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != name)
            return;
        poll->stop();
        poll->deleteLater();
        step(dialog);
    });
    poll->start(20);
}

// The same for the dialog "Änderung vormerken".
void onPlanDialog(const std::function<void(QDialog*)>& step)
{
    onDialog(QStringLiteral("dlgPlan"), step);
}

QStringList tableRows(const QTableWidget* grid)
{
    QStringList rows;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < grid->columnCount(); ++column)
            cells << grid->item(row, column)->text();
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// Runs `step` inside a message box with `text` that is really shown (no answer queued for
// it), while it is open; `step` must close it.
void onShownBox(const QString& text, const std::function<void(QMessageBox*)>& step)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, text, step] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->text() != text)
            return;
        poll->stop();
        poll->deleteLater();
        step(box);
    });
    poll->start(20);
}

void clickBoxButton(QMessageBox* box, const QString& caption)
{
    for (QAbstractButton* b : box->buttons())
        if (b->text() == caption)
            QTest::mouseClick(b, Qt::LeftButton);
}

// The tool's clock at a known place, noon of tomorrow, so that no test depends on where in a
// minute or a day it runs; later minutes are reached the same way, without waiting for them.
void setToolClock(const QDateTime& to)
{
    testsupport::session()->PassTime(testsupport::session()->ServerNow().msecsTo(to));
}

QDateTime noonTomorrow()
{
    return QDateTime(testsupport::session()->ServerNow().date().addDays(1), QTime(12, 0), Qt::UTC);
}

// A plan for slot `slot` onto `rate`, made through the module as the window makes it.
void planRate(int slot, float rate, const QDateTime& due)
{
    vat::TVatRateSlots rates = testsupport::session()->VatRates;
    rates[static_cast<std::size_t>(slot)].Rate = rate;
    const data::TPlanMade made = data::PlanGeneralChange(*testsupport::session(), rates, due);
    QVERIFY2(made.Made(), qPrintable(made.failure.message));
}

// Before the window starts: a plan for slot 1 onto 9 whose time has passed.
std::unique_ptr<AppHarness> openWithDuePlan(QDateTime& due, bool showBoxes = false)
{
    return openReady([&due, showBoxes](AppHarness& h) {
        if (showBoxes)
            win::setAnswerAllWith(std::nullopt);
        data::TMainDM dm(nullptr);
        dm.dbKovantel.DBName = h.host().connectionString();
        dm.dbKovantel.Open();
        dm.LoadVatRates();
        vat::TVatRateSlots rates = dm.VatRates;
        rates[1].Rate = 9;
        due = dm.ServerNow().addSecs(1);
        QVERIFY(data::PlanGeneralChange(dm, rates, due).Made());
        // The window reads the server's clock anew: the plan must be due by it.
        while (dm.ServerNow() < due)
            QThread::msleep(50);
    });
}

const QString DueQuestion = QStringLiteral("Die vorgemerkte Änderung ist fällig seit %1. Soll sie jetzt "
                                           "ausgeführt werden?");

} // namespace

class TestPlansWindow : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
        win::clearAnswers();
        win::clearShownMessages();
    }
    void aPlanIsShownCountingDownAndWrittenAtItsMinute();
    void aPlanRunsAtItsMinuteWhileABoxIsOpen();
    void duePlanAtStartAsksWithItsItemsAndCanBeRunLater();
    void yesForAPlanAnotherRunCarriedOutSaysSo();
    void deletingAPlanIsAButtonAndAsksWithTheItems();
    void theListOfPlansRunsAndDeletesByKeyboard();
    void aChangeForALimitedTimeIsPlannedByKeyboardAndReturnsAtItsEnd();
    void aPlanThatCannotBeWrittenIsToldSo();
    void aDamagedPlanIsToldAtStart();

private:
    QTemporaryDir m_state;
};

// The whole way through the window: type a rate, "Vormerken" (the dialog shows what will be
// done, a past time is refused), the line with its countdown, the page cleared, and the rate
// written at that minute with the result told.
void TestPlansWindow::aPlanIsShownCountingDownAndWrittenAtItsMinute()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    setToolClock(noonTomorrow());
    QVERIFY(!actPlanGeneralVatRates(frm)->isEnabled());
    QCOMPARE(btnPlanGeneralVatRates(frm)->focusPolicy(), Qt::NoFocus);
    QCOMPARE(btnPlanGeneralVatRates(frm)->toolTip(), QStringLiteral("Änderung vormerken (Strg+P)"));
    QTest::mouseClick(edtVatRate(frm, 1), Qt::LeftButton);
    edtVatRate(frm, 1)->selectAll();
    QTest::keyClicks(edtVatRate(frm, 1), QStringLiteral("9"));
    QVERIFY(actPlanGeneralVatRates(frm)->isEnabled());

    // The next midnight is offered; the test takes the one after it.
    const QDateTime offered(testsupport::session()->ServerNow().date().addDays(1), QTime(0, 0), Qt::UTC);
    const QDateTime due = offered.addDays(1);
    QString seen;
    QString shownDetails;
    onPlanDialog([&](QDialog* dialog) {
        auto* edit = dialog->findChild<QDateTimeEdit*>();
        seen = dialog->windowTitle() + QLatin1Char('|') + edit->accessibleName() + QLatin1Char('|') +
               edit->displayFormat() + QLatin1Char('|') + edit->dateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        if (auto* details = dialog->findChild<QPlainTextEdit*>(QStringLiteral("txtPlanDetails")))
            shownDetails = details->toPlainText();
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btnPlanOk"));
        edit->setDateTime(offered.addDays(-2));
        QTest::mouseClick(ok, Qt::LeftButton); // refused, the dialog stays
        edit->setDateTime(due);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    win::setNextAnswer(MsgResult::Ok); // the past time
    win::setNextAnswer(MsgResult::Ok); // when it will run
    win::setNextAnswer(MsgResult::Ok); // the result
    QTest::mouseClick(btnPlanGeneralVatRates(frm), Qt::LeftButton);

    QCOMPARE(seen, QStringLiteral("Änderung vormerken|Ausführen am:|dd.MM.yyyy HH:mm|") +
                       offered.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    QVERIFY2(shownDetails.startsWith(QStringLiteral("Mwst Satz 1: 7,00 % → 9,00 %")),
             qPrintable(shownDetails));
    QCOMPARE(texts().size(), 2);
    QVERIFY(texts()[0].contains(QStringLiteral("Vergangenheit")));
    QCOMPARE(texts()[1], QStringLiteral("Die Änderung wird am %1 um %2 Uhr ausgeführt.")
                             .arg(due.toString(QStringLiteral("dd.MM.yyyy")), due.toString(QStringLiteral("HH:mm"))));
    QVERIFY(lblPlan(frm)->isVisible());
    const QString line = QStringLiteral("Vorgemerkt: Allgemein, %1 (noch ")
                             .arg(due.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    QVERIFY2(lblPlan(frm)->text().startsWith(line + QStringLiteral("35:")), qPrintable(lblPlan(frm)->text()));
    QVERIFY(btnDeletePlan(frm)->isVisible());
    QVERIFY(!btnRunPlan(frm)->isVisible());
    // Cleared as after a save: the page shows the rate in force.
    QVERIFY(!actSetGeneralVatRates(frm)->isEnabled());
    QCOMPARE(edtVatRate(frm, 1)->Value(), 7.0);

    // Twenty seconds before: the countdown says so, nothing is written yet.
    setToolClock(due.addSecs(-20));
    QTRY_VERIFY2(lblPlan(frm)->text().startsWith(line + QStringLiteral("0:00:")),
                 qPrintable(lblPlan(frm)->text()));
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("7"));
    QCOMPARE(texts().size(), 2);

    setToolClock(due.addMSecs(500));
    QTRY_COMPARE_WITH_TIMEOUT(storedRate(h->host(), 1), QStringLiteral("9"), 15000);
    QTRY_COMPARE(texts().size(), 3);
    QCOMPARE(texts()[2], QStringLiteral("Vorgemerkte Änderung ausgeführt."));
    QTRY_VERIFY(!lblPlan(frm)->isVisible());
    QCOMPARE(edtVatRate(frm, 1)->Value(), 9.0);
    QVERIFY(actUndoGeneralVatRates(frm)->isEnabled());
}

// The result of one plan left open on the screen holds nothing: the next plan runs at its
// minute while the box is open, the countdown goes on, and its result follows once the box
// is closed.
void TestPlansWindow::aPlanRunsAtItsMinuteWhileABoxIsOpen()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    setToolClock(noonTomorrow());
    const QDateTime first(testsupport::session()->ServerNow().date().addDays(1), QTime(0, 0), Qt::UTC);
    planRate(1, 9, first);
    planRate(3, 11, first.addSecs(60));
    win::setAnswerAllWith(std::nullopt); // the first result is really shown, and left open

    bool countdownRan = false;
    bool secondWritten = false;
    bool boxStayed = false;
    bool done = false;
    onShownBox(QStringLiteral("Vorgemerkte Änderung ausgeführt."), [&](QMessageBox* box) {
        const QString before = lblPlan(frm)->text();
        countdownRan = QTest::qWaitFor([&] { return lblPlan(frm)->text() != before; }, 5000);
        setToolClock(first.addSecs(60).addMSecs(500));
        secondWritten =
            QTest::qWaitFor([&] { return storedRate(h->host(), 3) == QLatin1String("11"); }, 15000);
        boxStayed = QApplication::activeModalWidget() == box;
        win::setNextAnswer(MsgResult::Ok); // the second result
        done = true;
        clickBoxButton(box, QStringLiteral("OK"));
    });
    setToolClock(first.addMSecs(500));
    QTRY_VERIFY2_WITH_TIMEOUT(done, qPrintable(dumpMessages()), 30000);
    QVERIFY(countdownRan);
    QVERIFY(secondWritten);
    QVERIFY(boxStayed);
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("9"));
    QTRY_COMPARE(texts().size(), 2);
    QCOMPARE(texts()[1], QStringLiteral("Vorgemerkte Änderung ausgeführt."));
    QVERIFY2(win::shownMessages()[1].details.contains(
                 QStringLiteral(", %1: geschrieben 1")
                     .arg(first.addSecs(60).toString(QStringLiteral("dd.MM.yyyy HH:mm")))),
             qPrintable(win::shownMessages()[1].details));
    QTRY_VERIFY(!lblPlan(frm)->isVisible());
}

// A plan whose time passed while the tool was closed is asked about, with its items; "Nein"
// keeps it, the timer leaves it alone, and "Jetzt ausführen" (Strg+J) runs it.
void TestPlansWindow::duePlanAtStartAsksWithItsItemsAndCanBeRunLater()
{
    QDateTime due;
    win::setNextAnswer(MsgResult::No);
    auto h = openWithDuePlan(due);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QTRY_VERIFY(!win::shownMessages().isEmpty());
    const win::ShownMessage question = win::shownMessages().front();
    QCOMPARE(question.text, DueQuestion.arg(due.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
    QVERIFY2(question.details.startsWith(
                 QStringLiteral("Seite Allgemein, fällig am %1\n\nMwst Satz 1: 7,00 % → 9,00 %")
                     .arg(due.toString(QStringLiteral("dd.MM.yyyy HH:mm")))),
             qPrintable(question.details));
    QTest::qWait(2500);
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("7"));
    QVERIFY2(lblPlan(frm)->text().contains(QStringLiteral("(fällig)")), qPrintable(lblPlan(frm)->text()));
    QVERIFY(btnRunPlan(frm)->isVisible());
    QCOMPARE(btnRunPlan(frm)->focusPolicy(), Qt::TabFocus);
    QCOMPARE(btnRunPlan(frm)->toolTip(), QStringLiteral("Jetzt ausführen (Strg+J)"));

    win::setNextAnswer(MsgResult::Ok);
    QTest::keyClick(edtVatRate(frm, 2), Qt::Key_J, Qt::ControlModifier);
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("9"));
    QTRY_COMPARE(texts().last(), QStringLiteral("Vorgemerkte Änderung ausgeführt."));
    QVERIFY(!lblPlan(frm)->isVisible());
    QVERIFY(!btnRunPlan(frm)->isVisible());
}

// "Ja" at start for a plan that another run (the timer's) carried out while the question
// was open: the user is told so.
void TestPlansWindow::yesForAPlanAnotherRunCarriedOutSaysSo()
{
    QDateTime due;
    bool tookIt = false;
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &tookIt] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->text().startsWith(QStringLiteral("Die vorgemerkte Änderung ist fällig seit")))
            return;
        poll->stop();
        poll->deleteLater();
        // Another run takes it and finishes it meanwhile.
        records::TPlanStore other(records::TJournal::DefaultDirectory(), testsupport::session()->JournalKey());
        const auto plans = other.Plans();
        if (plans.size() == 1 && other.Claim(plans.front().id))
            tookIt = other.Finish(plans.front().id);
        win::setNextAnswer(MsgResult::Ok); // what the window then tells
        clickBoxButton(box, QStringLiteral("&Ja"));
    });
    poll->start(20);
    auto h = openWithDuePlan(due, true);
    QVERIFY(h);
    QTRY_VERIFY2(texts().size() >= 2, qPrintable(texts().join(QLatin1Char('|')) + QString::number(tookIt)));
    QVERIFY(tookIt);
    QCOMPARE(texts()[0], DueQuestion.arg(due.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
    QCOMPARE(texts()[1], QStringLiteral("Die vorgemerkte Änderung ist inzwischen von einem anderen "
                                        "Programmlauf ausgeführt oder gelöscht worden."));
    QVERIFY(!lblPlan(h->window())->isVisible());
}

// "Vormerkung löschen" is a button as the others are, reached by Strg+L from anywhere in the
// window; its question lists what the plan would do; "Nein" keeps it, "Ja" deletes it.
void TestPlansWindow::deletingAPlanIsAButtonAndAsksWithTheItems()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    const QDateTime due(testsupport::session()->ServerNow().date().addDays(3), QTime(0, 0), Qt::UTC);
    planRate(3, 11, due);
    QTRY_VERIFY(btnDeletePlan(frm)->isVisible());
    // Tab reaches it between the page's last control and "Beenden"; a touch leaves the focus.
    QCOMPARE(btnDeletePlan(frm)->focusPolicy(), Qt::TabFocus);
    edtVatRate(frm, 4)->setFocus();
    QTest::keyClick(edtVatRate(frm, 4), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(btnDeletePlan(frm)));
    QTest::keyClick(btnDeletePlan(frm), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(btnClose(frm)));
    QVERIFY(btnDeletePlan(frm)->autoRaise());
    QVERIFY(!btnDeletePlan(frm)->icon().isNull());
    QCOMPARE(btnDeletePlan(frm)->toolTip(), QStringLiteral("Vormerkung löschen (Strg+L)"));
    QCOMPARE(btnDeletePlan(frm)->accessibleName(), QStringLiteral("Vormerkung löschen"));

    win::setNextAnswer(MsgResult::No);
    QTest::keyClick(edtVatRate(frm, 1), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(texts(), QStringList{QStringLiteral("Soll die vorgemerkte Änderung gelöscht werden?")});
    QVERIFY2(win::shownMessages()[0].details.contains(QStringLiteral("Mwst Satz 3: 10,70 % → 11,00 %")),
             qPrintable(win::shownMessages()[0].details));
    QVERIFY(lblPlan(frm)->isVisible());
    win::setNextAnswer(MsgResult::Yes);
    QTest::mouseClick(btnDeletePlan(frm), Qt::LeftButton);
    QVERIFY(!lblPlan(frm)->isVisible());
    QVERIFY(!actDeletePlan(frm)->isEnabled());
    QVERIFY(testsupport::session()->Plans().empty());
    QCOMPARE(storedRate(h->host(), 3), QStringLiteral("10.7"));
}

// With more than one plan the line shows the next and "Vormerkungen (2)"; its list shows every
// plan, runs the due one and deletes the other, by keyboard alone.
void TestPlansWindow::theListOfPlansRunsAndDeletesByKeyboard()
{
    QDateTime due;
    win::setNextAnswer(MsgResult::No); // the due plan is kept at start
    auto h = openWithDuePlan(due);
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QTRY_COMPARE(win::shownMessages().size(), 1);
    const QDateTime later(testsupport::session()->ServerNow().date().addDays(3), QTime(0, 0), Qt::UTC);
    planRate(3, 11, later);
    QTRY_VERIFY(btnPlans(frm)->isVisible());
    QCOMPARE(btnPlans(frm)->text(), QStringLiteral("Vormerkungen (2)"));
    QCOMPARE(btnPlans(frm)->accessibleName(), QStringLiteral("Vormerkungen (2)"));
    QCOMPARE(btnPlans(frm)->toolTip(), QStringLiteral("Alle Vormerkungen (Strg+Umschalt+P)"));
    QCOMPARE(btnPlans(frm)->focusPolicy(), Qt::TabFocus);
    QVERIFY2(lblPlan(frm)->text().contains(QStringLiteral("(fällig)")), qPrintable(lblPlan(frm)->text()));
    QVERIFY(lblPlan(frm)->geometry().right() < btnPlans(frm)->geometry().left());

    const QString time = QStringLiteral("dd.MM.yyyy HH:mm");
    QStringList before, afterRun, afterDelete;
    bool runEnabledForWaiting = true;
    onDialog(QStringLiteral("dlgPlans"), [&](QDialog* dialog) {
        auto* grid = dialog->findChild<QTableWidget*>(QStringLiteral("grdPlans"));
        QTRY_VERIFY(grid->hasFocus());
        before = tableRows(grid);
        // The first row, the due plan, is chosen: Ctrl+J runs it; its result waits for the list
        // to close.
        QTest::keyClick(grid, Qt::Key_J, Qt::ControlModifier);
        afterRun = tableRows(grid);
        runEnabledForWaiting = dialog->findChild<QPushButton*>(QStringLiteral("btnPlansRun"))->isEnabled();
        win::setNextAnswer(MsgResult::Yes);
        QTest::keyClick(grid, Qt::Key_Delete);
        afterDelete = tableRows(grid);
        QTest::keyClick(grid, Qt::Key_Escape);
    });
    QTest::keyClick(edtVatRate(frm, 2), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    win::setNextAnswer(MsgResult::Ok);
    const QString waiting = later.toString(time) +
                            QStringLiteral(" | Allgemein | 1 Mwst Satz | Satz 3: 10,70 % → 11,00 % | wartet");
    QCOMPARE(before, (QStringList{due.toString(time) +
                                      QStringLiteral(" | Allgemein | 1 Mwst Satz | Satz 1: 7,00 % → 9,00 % | fällig"),
                                  waiting}));
    QCOMPARE(afterRun, QStringList{waiting});
    QVERIFY(!runEnabledForWaiting);
    QVERIFY2(afterDelete.isEmpty(), qPrintable(afterDelete.join(QLatin1Char('\n'))));
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("9"));
    QCOMPARE(storedRate(h->host(), 3), QStringLiteral("10.7"));
    QTRY_COMPARE(texts().last(), QStringLiteral("Vorgemerkte Änderung ausgeführt."));
    QVERIFY(testsupport::session()->Plans().empty());
    QTRY_VERIFY(!lblPlan(frm)->isVisible());
    QVERIFY(!btnPlans(frm)->isVisible());
}

// "Befristet bis:" by keyboard alone: the change and its return are planned as a pair, the
// line and the list show both, the rate is written at the first minute and put back at the
// second.
void TestPlansWindow::aChangeForALimitedTimeIsPlannedByKeyboardAndReturnsAtItsEnd()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    setToolClock(noonTomorrow());
    QTest::mouseClick(edtVatRate(frm, 1), Qt::LeftButton);
    edtVatRate(frm, 1)->selectAll();
    QTest::keyClicks(edtVatRate(frm, 1), QStringLiteral("5"));
    const QDateTime due(testsupport::session()->ServerNow().date().addDays(2), QTime(0, 0), Qt::UTC);
    const QDateTime until = due.addDays(3);
    QString offeredEnd;
    bool endEnabledAtFirst = true;
    onPlanDialog([&](QDialog* dialog) {
        auto* edit = dialog->findChild<QDateTimeEdit*>(QStringLiteral("edtPlanTime"));
        auto* end = dialog->findChild<QDateTimeEdit*>(QStringLiteral("edtPlanUntil"));
        offeredEnd = end->dateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        endEnabledAtFirst = end->isEnabled();
        QTRY_VERIFY(dialog->isActiveWindow());
        edit->setDateTime(due);
        QTest::keyClick(edit, Qt::Key_B, Qt::AltModifier);
        QTRY_VERIFY(end->isEnabled());
        end->setDateTime(until);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    win::setNextAnswer(MsgResult::Ok); // when it will run and return
    QTest::keyClick(edtVatRate(frm, 1), Qt::Key_P, Qt::ControlModifier);

    const int year = testsupport::session()->ServerNow().date().year() + 1;
    QCOMPARE(offeredEnd, QStringLiteral("01.01.%1 00:00").arg(year));
    QVERIFY(!endEnabledAtFirst);
    QCOMPARE(texts().size(), 1);
    QCOMPARE(texts()[0], QStringLiteral("Die Änderung wird am %1 um 00:00 Uhr ausgeführt.\r\nSie wird am %2 um "
                                        "00:00 Uhr zurückgenommen.")
                             .arg(due.toString(QStringLiteral("dd.MM.yyyy")), until.toString(QStringLiteral("dd.MM.yyyy"))));
    const std::vector<data::TPlan> plans = testsupport::session()->Plans();
    QCOMPARE(plans.size(), std::size_t(2));
    QCOMPARE(plans[1].returnOf, plans[0].id);
    QTRY_COMPARE(btnPlans(frm)->text(), QStringLiteral("Vormerkungen (2)"));

    // The law is extended by a day: the return is moved in the list, by keyboard.
    const QDateTime later = until.addDays(1);
    QStringList listed;
    onDialog(QStringLiteral("dlgPlans"), [&](QDialog* list) {
        auto* grid = list->findChild<QTableWidget*>(QStringLiteral("grdPlans"));
        QTRY_VERIFY(grid->hasFocus());
        listed = tableRows(grid);
        QTest::keyClick(grid, Qt::Key_Down);
        onDialog(QStringLiteral("dlgMoveReturn"), [&](QDialog* move) {
            auto* edit = move->findChild<QDateTimeEdit*>(QStringLiteral("edtReturnTime"));
            QTRY_VERIFY(edit->hasFocus());
            edit->setDateTime(later);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QTest::keyClick(grid, Qt::Key_M, Qt::ControlModifier);
        listed << tableRows(grid);
        QTest::keyClick(grid, Qt::Key_Escape);
    });
    frm->activateWindow();
    QTRY_VERIFY(frm->isActiveWindow());
    QTest::keyClick(edtVatRate(frm, 2), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    const QString time = QStringLiteral("dd.MM.yyyy HH:mm");
    const QString change = due.toString(time) + QStringLiteral(" | Allgemein | 1 Mwst Satz | Satz 1: 7,00 % → 5,00 % "
                                                               "(befristet bis %1) | wartet");
    const QString back = QStringLiteral("%1 | Allgemein | Rückkehr | nimmt die Änderung vom %2 zurück | wartet");
    QCOMPARE(listed, (QStringList{change.arg(until.toString(time)), back.arg(until.toString(time), due.toString(time)),
                                  change.arg(later.toString(time)), back.arg(later.toString(time), due.toString(time))}));

    win::setNextAnswer(MsgResult::Ok);
    setToolClock(due.addMSecs(500));
    QTRY_COMPARE_WITH_TIMEOUT(storedRate(h->host(), 1), QStringLiteral("5"), 15000);
    QTRY_COMPARE(texts().size(), 2);
    QVERIFY2(lblPlan(frm)->text().startsWith(QStringLiteral("Vorgemerkt: Rückkehr Allgemein, ") +
                                              later.toString(QStringLiteral("dd.MM.yyyy HH:mm"))),
             qPrintable(lblPlan(frm)->text()));

    setToolClock(until.addMSecs(500));
    QTest::qWait(1500);
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("5"));
    win::setNextAnswer(MsgResult::Ok);
    setToolClock(later.addMSecs(500));
    QTRY_COMPARE_WITH_TIMEOUT(storedRate(h->host(), 1), QStringLiteral("7"), 15000);
    QTRY_COMPARE(texts().size(), 3);
    QCOMPARE(texts()[2], QStringLiteral("Vorgemerkte Änderung ausgeführt."));
    QVERIFY2(win::shownMessages()[2].details.startsWith(QStringLiteral("Rückkehr Allgemein, ")),
             qPrintable(win::shownMessages()[2].details));
    QTRY_VERIFY(!lblPlan(frm)->isVisible());
    QVERIFY(testsupport::session()->Plans().empty());
}

// "Vormerken" on a full disk (here a file size limit, as a full disk cuts a write short): the
// failure is told, no plan is shown, and the typed rate stays on the page.
void TestPlansWindow::aPlanThatCannotBeWrittenIsToldSo()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QTest::mouseClick(edtVatRate(frm, 1), Qt::LeftButton);
    edtVatRate(frm, 1)->selectAll();
    QTest::keyClicks(edtVatRate(frm, 1), QStringLiteral("9"));
    onPlanDialog([](QDialog* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnPlanOk")), Qt::LeftButton);
    });
    win::setNextAnswer(MsgResult::Ok);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    QTest::mouseClick(btnPlanGeneralVatRates(frm), Qt::LeftButton);
    setrlimit(RLIMIT_FSIZE, &before);

    QCOMPARE(texts(), QStringList{QStringLiteral("Die Änderung konnte nicht vorgemerkt werden.")});
    QVERIFY2(win::shownMessages()[0].details.contains(QStringLiteral("Nicht vorgemerkt: ")),
             qPrintable(win::shownMessages()[0].details));
    QVERIFY(!lblPlan(frm)->isVisible());
    QVERIFY(testsupport::session()->Plans().empty());
    QVERIFY(testsupport::session()->ReadPlans().problems.isEmpty());
    QVERIFY(actSetGeneralVatRates(frm)->isEnabled());
    QCOMPARE(edtVatRate(frm, 1)->Value(), 9.0);
}

// A plan file cut short is named at start and shown nowhere; it is not carried out.
void TestPlansWindow::aDamagedPlanIsToldAtStart()
{
    QString file;
    auto h = openReady([&file](AppHarness& h) {
        data::TMainDM dm(nullptr);
        dm.dbKovantel.DBName = h.host().connectionString();
        dm.dbKovantel.Open();
        dm.LoadVatRates();
        vat::TVatRateSlots rates = dm.VatRates;
        rates[1].Rate = 9;
        const QDir dir(records::TJournal::DefaultDirectory());
        const QStringList others = dir.entryList({QStringLiteral("plan-*.txt")}, QDir::Files);
        QVERIFY(data::PlanGeneralChange(dm, rates, dm.ServerNow().addDays(1)).Made());
        QStringList names = dir.entryList({QStringLiteral("plan-*.txt")}, QDir::Files);
        names.removeIf([&others](const QString& n) { return others.contains(n); });
        QCOMPARE(names.size(), 1);
        file = dir.filePath(names.front());
        QVERIFY(QFile(file).resize(QFileInfo(file).size() - 10));
    });
    QVERIFY(h);
    QTRY_VERIFY(!win::shownMessages().isEmpty());
    QCOMPARE(texts(), QStringList{QStringLiteral("Vorgemerkte Änderungen können nicht gelesen werden.")});
    // The window keys its files by the database itself and took the plan over under that
    // key: the same plan, damaged as it was, under the name of the database's key.
    const QString planId = QFileInfo(file).fileName().section(QLatin1Char('-'), 2);
    file = QFileInfo(file).dir().filePath(
        QStringLiteral("plan-%1-%2").arg(records::StoreKeyHash(testsupport::session()->JournalKey()), planId));
    QCOMPARE(
        win::shownMessages()[0].details,
        QStringLiteral("Die vorgemerkte Änderung %1 ist beschädigt.").arg(QDir::toNativeSeparators(file)));
    QVERIFY(!lblPlan(h->window())->isVisible());
    QVERIFY(QFile::exists(file));
}

int main(int argc, char** argv)
{
    win::Application app(argc, argv);
    app::InstallErrorReport();
    PrepareGuiTestApplication();
    TestPlansWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_plans_window.moc"
