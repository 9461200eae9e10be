/*
 * Each test drives the main window through AppHarness and makes a general save with VAT rate slot
 * 1 set to 9, after which the report actions become enabled and Strg+B opens the modal report
 * dialog. The key click only returns once that dialog closes, so onReportDialog polls from a timer
 * until the dialog named dlgReport is active and then runs a step inside it. The first test
 * replaces TReportDialog::AskFileName to capture the PDF's path and reads the file back with
 * pdftotext. The second plans a return through the plan dialog, answered by a second timer, checks
 * the stored plan and the message shown, and then checks that a set already taken back offers no
 * return.
 */
#include "ArticlesPage.h"
#include "WindowControls.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"
// "Bericht …" in the main window: enabled once the journal or the plans hold something, Strg+B
// opens the dialog over this database's sets and plans, and its PDF holds what was saved.

#include "AppHarness.h"
#include "app/MainForm.h"
#include "app/report/ReportDialog.h"
#include "data/MainData.h"
#include "win/MessageDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QApplication>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace testsupport;

namespace {

// Runs `step` inside the report dialog as soon as it is open; `step` must close it.
void onReportDialog(const std::function<void(QDialog*)>& step)
{
    // The dialog runs its own event loop inside the key click, so the step can only get in through
    // a timer firing in that loop; polling every 20 ms covers the time until the dialog becomes
    // the active modal widget.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String("dlgReport"))
            return;
        // Stopping before the step makes it run once, even if the step processes events while the
        // dialog is still open.
        poll->stop();
        poll->deleteLater();
        step(dialog);
    });
    poll->start(20);
}

} // namespace

class TestReportWindow : public QObject
{
    Q_OBJECT
private slots:
    void reportOfASaveFromEitherPage();
    void aReturnIsPlannedForASetFromTheList();
};

void TestReportWindow::reportOfASaveFromEitherPage()
{
    AppHarness h(ProtocolForm::V8);
    h.host().fillStandard();
    h.writeIni();
    h.start();
    QVERIFY(h.waitForOpen());
    QVERIFY(h.window()->EditMode());
    auto* general = h.window()->findChild<QAction*>(QStringLiteral("actReportGeneral"));
    auto* articles = h.window()->findChild<QAction*>(QStringLiteral("actReportArticles"));
    QVERIFY(general && articles);
    for (const char* name : {"btnReportGeneral", "btnReportArticles"}) {
        auto* b = h.window()->findChild<QToolButton*>(QString::fromLatin1(name));
        QVERIFY2(b, name);
        QCOMPARE(b->accessibleName(), QStringLiteral("Bericht …"));
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(general->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    // A fresh database: nothing to report yet.
    QVERIFY(!general->isEnabled());

    // Slot 1 becomes 9 %, which the PDF later shows as "Mwst Satz 1:" with "9,00 %".
    vat::TVatRateSlots rates = testsupport::session()->VatRates;
    rates[1].Rate = 9;
    QVERIFY(data::SaveGeneral(*testsupport::session(), rates).saved);
    // The window looks at the journal and the plans every second.
    QTRY_VERIFY_WITH_TIMEOUT(general->isEnabled() && articles->isEnabled(), 5000);

    QTemporaryDir folder;
    // The folder decides where the suggested file name points, and the replaced AskFileName
    // returns that suggestion unchanged, so no file dialog opens and saved holds the exact path of
    // the written PDF.
    app::report::TReportDialog::Folder = folder.path();
    QString saved;
    const auto ask = app::report::TReportDialog::AskFileName;
    app::report::TReportDialog::AskFileName = [&saved](QWidget*, const QString& suggested, const QString&) {
        saved = suggested;
        return suggested;
    };
    bool seen = false;
    // Ctrl+P is sent only when the list holds exactly the one "Allgemein" entry; in any other case
    // nothing is written, saved stays empty and the prefix check fails. The reject closes the
    // dialog so the key click below can return.
    onReportDialog([&seen](QDialog* dialog) {
        seen = true;
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lstReports"));
        if (list && list->count() == 1 && list->item(0)->text().contains(QStringLiteral("Allgemein")))
            QTest::keyClick(list, Qt::Key_P, Qt::ControlModifier);
        dialog->reject();
    });
    QTest::keyClick(h.window(), Qt::Key_B, Qt::ControlModifier);
    QVERIFY(seen);
    QVERIFY2(saved.startsWith(folder.path() + QStringLiteral("/Mwst-Aenderung-")), qPrintable(saved));
    QProcess text;
    // The "-" argument makes pdftotext write the extracted text to standard output.
    text.start(QStringLiteral("pdftotext"), {saved, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(pdf.contains(QStringLiteral("9,00 %")), qPrintable(pdf));
    QVERIFY2(pdf.contains(QStringLiteral("Mwst Satz 1:")), qPrintable(pdf));
    app::report::TReportDialog::AskFileName = ask;
}

QTEST_MAIN(TestReportWindow)
#include "test_report_window.moc"

// A change made for good turns out to be for a limited time: "Rückkehr vormerken …" on its set
// in the report's list plans its return, by keyboard; a set already taken back offers none.
void TestReportWindow::aReturnIsPlannedForASetFromTheList()
{
    AppHarness h(ProtocolForm::V8);
    h.host().fillStandard();
    h.writeIni();
    h.start();
    QVERIFY(h.waitForOpen());
    vat::TVatRateSlots rates = testsupport::session()->VatRates;
    rates[1].Rate = 9;
    const data::TGeneralSaveResult saved = data::SaveGeneral(*testsupport::session(), rates);
    QVERIFY(saved.saved);
    auto* general = h.window()->findChild<QAction*>(QStringLiteral("actReportGeneral"));
    QTRY_VERIFY_WITH_TIMEOUT(general->isEnabled(), 5000);
    // Midnight UTC thirty days after the server's date; the confirmation text checked below
    // expects "00:00 Uhr" and this date as dd.MM.yyyy.
    const QDateTime due(testsupport::session()->ServerNow().date().addDays(30), QTime(0, 0), Qt::UTC);
    // Starting as true makes the check that no end is offered fail if the plan dialog never shows
    // up.
    bool endOffered = true;
    bool returnEnabled = false;
    // The plan dialog opens from within the report dialog on Ctrl+R, so it needs its own poll;
    // Return in the time field accepts it with the due time.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String("dlgPlan"))
            return;
        poll->stop();
        poll->deleteLater();
        endOffered = dialog->findChild<QCheckBox*>(QStringLiteral("chkPlanUntil"))->isVisible();
        auto* edit = dialog->findChild<QDateTimeEdit*>(QStringLiteral("edtPlanTime"));
        edit->setDateTime(due);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    poll->start(20);
    onReportDialog([&](QDialog* dialog) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lstReports"));
        // The key click only reaches the list once the dialog has focus.
        QTRY_VERIFY(list->hasFocus() || dialog->isActiveWindow());
        returnEnabled = dialog->findChild<QPushButton*>(QStringLiteral("btnReportReturn"))->isEnabled();
        QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier);
        dialog->reject();
    });
    // This pre-answers the message box that reports the planned return; its text is compared
    // below.
    win::setNextAnswer(win::MsgResult::Ok);
    QTest::keyClick(h.window(), Qt::Key_B, Qt::ControlModifier);
    QVERIFY(returnEnabled);
    QVERIFY(!endOffered);
    const std::vector<data::TPlan> plans = testsupport::session()->Plans();
    QCOMPARE(plans.size(), std::size_t(1));
    QVERIFY(plans[0].isReturn);
    // The return plan names exactly the one set created by the save.
    QCOMPARE(plans[0].returnSets, QStringList{saved.setId});
    QCOMPARE(plans[0].due, due);
    QCOMPARE(win::shownMessages().last().text,
             QStringLiteral("Die Änderung wird am %1 um 00:00 Uhr zurückgenommen.")
                 .arg(due.toString(QStringLiteral("dd.MM.yyyy"))));

    // Taken back by hand: nothing is left to return.
    QVERIFY(data::TakeBackGeneralSet(*testsupport::session()).complete);
    onReportDialog([&](QDialog* dialog) {
        returnEnabled = dialog->findChild<QPushButton*>(QStringLiteral("btnReportReturn"))->isEnabled();
        dialog->reject();
    });
    // The main window is activated again after the earlier dialogs, so Strg+B lands in an active
    // main window.
    h.window()->activateWindow();
    QTRY_VERIFY(h.window()->isActiveWindow());
    QTest::keyClick(h.window(), Qt::Key_B, Qt::ControlModifier);
    QVERIFY(!returnEnabled);
}
