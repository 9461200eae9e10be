#include "AppHarness.h"
#include "GuiSteps.h"
#include "app/ErrorReport.h"
#include "widgets/RateEdit.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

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
    if (!h->waitForOpen() || h->window()->FEditMode != 1)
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

// Runs `step` on the plan dialog as soon as it is open (inside its own loop).
void onPlanDialog(const std::function<void(QDialog*)>& step)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String("dlgPlan"))
            return;
        poll->stop();
        poll->deleteLater();
        step(dialog);
    });
    poll->start(20);
}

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
    void planForTheNextMinuteIsShownAndWrittenThen();
    void duePlanAtStartAsksAndNoKeepsIt();

private:
    QTemporaryDir m_state;
};

// The whole way through the window: type a rate, "Vormerken" for the next minute (a past
// time refused first), the line with its countdown, the page cleared, and the rate written
// at that minute with the result told.
void TestPlansWindow::planForTheNextMinuteIsShownAndWrittenThen()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QVERIFY(!frm->actPlanGeneralVatRates->isEnabled());
    QCOMPARE(frm->btnPlanGeneralVatRates->focusPolicy(), Qt::NoFocus);
    QCOMPARE(frm->btnPlanGeneralVatRates->toolTip(), QStringLiteral("Änderung vormerken (Strg+P)"));
    QTest::mouseClick(frm->edtVatRate[1], Qt::LeftButton);
    frm->edtVatRate[1]->selectAll();
    QTest::keyClicks(frm->edtVatRate[1], QStringLiteral("9"));
    QVERIFY(frm->actPlanGeneralVatRates->isEnabled());

    const QDateTime now = data::MainDM->ServerNow();
    QDateTime due(now.date(), QTime(now.time().hour(), now.time().minute()), Qt::UTC);
    due = due.addSecs(60);
    QString seen;
    onPlanDialog([&](QDialog* dialog) {
        auto* edit = dialog->findChild<QDateTimeEdit*>();
        seen = dialog->windowTitle() + QLatin1Char('|') + edit->accessibleName() + QLatin1Char('|') +
               edit->displayFormat() + QLatin1Char('|') + edit->dateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btnPlanOk"));
        edit->setDateTime(due.addDays(-1));
        QTest::mouseClick(ok, Qt::LeftButton); // refused, the dialog stays
        edit->setDateTime(due);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    win::setNextAnswer(MsgResult::Ok); // the past time
    win::setNextAnswer(MsgResult::Ok); // when it will run
    win::setNextAnswer(MsgResult::Ok); // the result
    QTest::mouseClick(frm->btnPlanGeneralVatRates, Qt::LeftButton);

    QCOMPARE(seen, QStringLiteral("Änderung vormerken|Ausführen am:|dd.MM.yyyy HH:mm|") +
                       now.date().addDays(1).toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" 00:00"));
    QCOMPARE(texts().size(), 2);
    QVERIFY(texts()[0].contains(QStringLiteral("Vergangenheit")));
    QCOMPARE(texts()[1], QStringLiteral("Die Änderung wird am %1 um %2 Uhr ausgeführt.")
                             .arg(due.toString(QStringLiteral("dd.MM.yyyy")), due.toString(QStringLiteral("HH:mm"))));
    QVERIFY(frm->lblPlan->isVisible());
    QVERIFY2(frm->lblPlan->text().startsWith(QStringLiteral("Vorgemerkt: Allgemein, %1 (noch 0:")
                                                 .arg(due.toString(QStringLiteral("dd.MM.yyyy HH:mm")))),
             qPrintable(frm->lblPlan->text()));
    QVERIFY(frm->btnDeletePlan->isVisible());
    // Cleared as after a save: the page shows the rate in force.
    QVERIFY(!frm->actSetGeneralVatRates->isEnabled());
    QCOMPARE(frm->edtVatRate[1]->Value(), 7.0);
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("7"));

    QTRY_COMPARE_WITH_TIMEOUT(storedRate(h->host(), 1), QStringLiteral("9"), 80000);
    QTRY_COMPARE(texts().size(), 3);
    QCOMPARE(texts()[2], QStringLiteral("Vorgemerkte Änderung ausgeführt."));
    QVERIFY(data::MainDM->ServerNow() >= due);
    QTRY_VERIFY(!frm->lblPlan->isVisible());
    QCOMPARE(frm->edtVatRate[1]->Value(), 9.0);
    QVERIFY(frm->actUndoGeneralVatRates->isEnabled());
}

// A plan whose time passed while the tool was closed is asked about; "Nein" keeps it, the
// window's timer leaves it alone, and "Vormerkung löschen" asks and deletes it.
void TestPlansWindow::duePlanAtStartAsksAndNoKeepsIt()
{
    QDateTime due;
    win::setNextAnswer(MsgResult::No);
    auto h = openReady([&due](AppHarness& h) {
        data::TMainDM dm(nullptr);
        dm.dbKovantel.DBName = h.host().connectionString();
        dm.dbKovantel.Open();
        dm.LoadVatRates();
        vat::TVatRateSlots rates = dm.VatRates;
        rates[1].Rate = 9;
        due = dm.ServerNow().addSecs(1);
        QVERIFY(dm.PlanGeneralChange(rates, due));
        while (dm.ServerNow() < due)
            QThread::msleep(50);
    });
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    QTRY_VERIFY(texts().contains(QStringLiteral("Die vorgemerkte Änderung vom %1 ist fällig. Soll sie jetzt "
                                                "ausgeführt werden?")
                                     .arg(due.toString(QStringLiteral("dd.MM.yyyy HH:mm")))));
    QTest::qWait(2500);
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("7"));
    QVERIFY(frm->lblPlan->isVisible());
    QVERIFY2(frm->lblPlan->text().contains(QStringLiteral("(fällig)")), qPrintable(frm->lblPlan->text()));

    win::setNextAnswer(MsgResult::No);
    QTest::mouseClick(frm->btnDeletePlan, Qt::LeftButton);
    QVERIFY(frm->lblPlan->isVisible());
    win::setNextAnswer(MsgResult::Yes);
    QTest::mouseClick(frm->btnDeletePlan, Qt::LeftButton);
    QVERIFY(!frm->lblPlan->isVisible());
    QVERIFY(data::MainDM->Plans().empty());
    QCOMPARE(storedRate(h->host(), 1), QStringLiteral("7"));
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
