// A change for a limited time from the page itself: "Befristet bis:" beside "Ändern" plans the
// return with the save, "Rückkehr vormerken …" plans it after one, and the plan line moves or
// drops it. Keyboard only, boxes answered through the one service.

#include "AppHarness.h"
#include "GuiSteps.h"
#include "WindowControls.h"
#include "app/MainForm.h"
#include "data/MainData.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "widgets/RateEdit.h"
#include "win/MessageDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace testsupport;
using win::MsgResult;

namespace {

std::unique_ptr<AppHarness> openReady()
{
    auto h = std::make_unique<AppHarness>(ProtocolForm::V8);
    h->host().fillStandard();
    h->host().addKonto(1, QStringLiteral("Wareneinkauf 7 %"), 7);
    h->writeIni();
    h->start();
    if (!h->waitForOpen() || !h->window()->EditMode())
        return nullptr;
    win::clearShownMessages();
    return h;
}

template <typename T>
T* control(app::TMainFrm* frm, const char* name)
{
    return frm->findChild<T*>(QString::fromLatin1(name));
}

void typeRate(app::TMainFrm* frm, int slot, const QString& text)
{
    widgets::TRateEdit* edit = edtVatRate(frm, slot);
    edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClicks(edit, text);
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

QString day(const QDateTime& t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

class TestLimitedChange : public QObject
{
    Q_OBJECT
private slots:
    void init() { win::clearAnswers(); }
    void aSaveForALimitedTimePlansItsReturnWhichTheLineMovesAndDrops();
    void aReturnIsPlannedFromThePageAfterASaveOnce();
    void screenshotsWhenAsked();
};

void TestLimitedChange::aSaveForALimitedTimePlansItsReturnWhichTheLineMovesAndDrops()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    data::TMainDM& dm = *testsupport::session();
    auto* box = control<QCheckBox>(frm, "chkGeneralUntil");
    auto* until = control<QDateTimeEdit>(frm, "edtGeneralUntil");
    QVERIFY(box && until);
    // Only for what "Ändern" would save; the next new year by the server's clock to start with.
    QVERIFY(!box->isEnabled());
    QCOMPARE(until->dateTime(), QDateTime(QDate(dm.ServerNow().date().year() + 1, 1, 1), QTime(0, 0), Qt::UTC));
    QCOMPARE(box->accessibleName(), QStringLiteral("Befristet bis:"));

    typeRate(frm, 1, QStringLiteral("5"));
    QVERIFY(box->isEnabled());
    // Tab reaches it after the rates, the space ticks it, and the minute follows.
    edtVatRate(frm, 4)->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(edtVatRate(frm, 4)->hasFocus());
    QTest::keyClick(edtVatRate(frm, 4), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
    QTest::keyClick(box, Qt::Key_Space);
    QVERIFY(box->isChecked() && until->isEnabled());

    // An end that is not ahead is refused before the question.
    until->setDateTime(QDateTime(dm.ServerNow().date().addDays(-1), QTime(0, 0), Qt::UTC));
    QTest::keyClick(frm, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(win::shownMessages().size(), 1);
    QVERIFY(win::shownMessages().first().text.startsWith(QStringLiteral("Das Ende der befristeten Änderung")));
    QVERIFY(btnSetGeneralVatRates(frm)->isEnabled());

    const QDateTime end(dm.ServerNow().date().addDays(40), QTime(0, 0), Qt::UTC);
    until->setDateTime(end);
    win::clearShownMessages();
    answerNext({MsgResult::Yes, MsgResult::Ok});
    QTest::keyClick(frm, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(win::shownMessages().size(), 2);
    QVERIFY2(win::shownMessages()[0].details.contains(
                 QStringLiteral("Befristet bis %1 00:00 Uhr").arg(day(end))),
             qPrintable(win::shownMessages()[0].details));
    QCOMPARE(win::shownMessages()[1].text,
             QStringLiteral("Die Änderung ist gespeichert.\r\nSie wird am %1 um 00:00 Uhr zurückgenommen.").arg(day(end)));
    QCOMPARE(h->host().scalar(QStringLiteral("select numwert from einstellungen where schluessel = 'MwstSatz1'")),
             QStringLiteral("5"));
    std::vector<data::TPlan> plans = dm.Plans();
    QCOMPARE(plans.size(), std::size_t(1));
    QVERIFY(plans[0].isReturn);
    QCOMPARE(plans[0].due, end);
    dm.ReadJournalAgain();
    QCOMPARE(plans[0].returnSets, QStringList{dm.Journal().Sets().back().id});
    // The box starts afresh for the next save.
    QVERIFY(!box->isChecked());

    // The plan line shows the return and moves it by keyboard.
    auto* move = control<QToolButton>(frm, "btnMoveReturn");
    QTRY_VERIFY(move->isVisible());
    QCOMPARE(move->text(), QStringLiteral("Rückkehr verschieben …"));
    QVERIFY(move->geometry().right() < btnDeletePlan(frm)->geometry().left());
    const QDateTime later = end.addDays(180);
    onDialog(QStringLiteral("dlgMoveReturn"), [&](QDialog* dialog) {
        auto* edit = dialog->findChild<QDateTimeEdit*>(QStringLiteral("edtReturnTime"));
        QCOMPARE(edit->dateTime(), end);
        edit->setDateTime(later);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QTest::keyClick(frm, Qt::Key_M, Qt::ControlModifier);
    plans = dm.Plans();
    QCOMPARE(plans.size(), std::size_t(1));
    QCOMPARE(plans[0].due, later);

    // The law makes it permanent: no return, and the line has nothing more to show.
    onDialog(QStringLiteral("dlgMoveReturn"), [&](QDialog* dialog) {
        auto* none = dialog->findChild<QCheckBox*>(QStringLiteral("chkNoReturn"));
        none->setFocus(Qt::TabFocusReason);
        QTest::keyClick(none, Qt::Key_Space);
        QTest::keyClick(none, Qt::Key_Return);
    });
    frm->activateWindow();
    QTRY_VERIFY(frm->isActiveWindow());
    QTest::keyClick(frm, Qt::Key_M, Qt::ControlModifier);
    QVERIFY(dm.Plans().empty());
    QTRY_VERIFY(!move->isVisible());
    QCOMPARE(h->host().scalar(QStringLiteral("select numwert from einstellungen where schluessel = 'MwstSatz1'")),
             QStringLiteral("5"));
}

void TestLimitedChange::aReturnIsPlannedFromThePageAfterASaveOnce()
{
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    data::TMainDM& dm = *testsupport::session();
    auto* later = frm->findChild<QAction*>(QStringLiteral("actReturnGeneral"));
    QVERIFY(later);
    QVERIFY(!later->isEnabled());
    typeRate(frm, 1, QStringLiteral("9"));
    answerNext({MsgResult::Yes});
    QTest::keyClick(frm, Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(later->isEnabled());
    QCOMPARE(later->toolTip(), QStringLiteral("Rückkehr der letzten Änderung vormerken (Strg+Umschalt+R)"));

    const QDateTime due(dm.ServerNow().date().addDays(30), QTime(0, 0), Qt::UTC);
    auto planAt = [&] {
        onDialog(QStringLiteral("dlgPlan"), [&](QDialog* dialog) {
            // A return has no end of its own.
            QVERIFY(!dialog->findChild<QCheckBox*>(QStringLiteral("chkPlanUntil"))->isVisible());
            auto* edit = dialog->findChild<QDateTimeEdit*>(QStringLiteral("edtPlanTime"));
            edit->setDateTime(due);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        // Active again after the last dialog, as the user's next key finds it.
        frm->activateWindow();
        QTRY_VERIFY(frm->isActiveWindow());
        QTest::keyClick(frm, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    };
    win::clearShownMessages();
    answerNext({MsgResult::Ok});
    planAt();
    QVERIFY2(win::shownMessages().size() == 1, qPrintable(QString::number(dm.Plans().size())));
    QCOMPARE(win::shownMessages()[0].text,
             QStringLiteral("Die Änderung wird am %1 um 00:00 Uhr zurückgenommen.").arg(day(due)));
    QCOMPARE(dm.Plans().size(), std::size_t(1));
    QVERIFY(dm.Plans()[0].isReturn);
    QTRY_VERIFY(control<QToolButton>(frm, "btnMoveReturn")->isVisible());

    // A second return of the same change is refused and names the first.
    win::clearShownMessages();
    answerNext({MsgResult::Ok});
    planAt();
    QCOMPARE(win::shownMessages().size(), 1);
    QCOMPARE(win::shownMessages()[0].text, QStringLiteral("Die Änderung konnte nicht vorgemerkt werden."));
    QVERIFY2(win::shownMessages()[0].details.contains(QStringLiteral("schon für den %1 00:00 Uhr vorgemerkt").arg(day(due))),
             qPrintable(win::shownMessages()[0].details));
    QCOMPARE(dm.Plans().size(), std::size_t(1));

    // Carried out at its minute: the rate is back, and the journal tells it as a return.
    dm.PassTime(dm.ServerNow().msecsTo(due));
    answerNext({MsgResult::Ok});
    QTRY_VERIFY_WITH_TIMEOUT(dm.Plans().empty(), 10000);
    QTRY_COMPARE(h->host().scalar(QStringLiteral("select numwert from einstellungen where schluessel = 'MwstSatz1'")),
                 QStringLiteral("7"));
    dm.ReadJournalAgain();
    QCOMPARE(dm.Journal().Sets().back().takenBackBy.size(), std::size_t(1));
    QVERIFY(dm.Journal().Sets().back().takenBackBy[0].isReturn);
}

// The page with "Befristet bis:" ticked, the dialog "Änderung vormerken" with an end, and
// the list of a change and its return, as a technician sees them (scripts/screenshots.sh).
void TestLimitedChange::screenshotsWhenAsked()
{
    const QString folder = qEnvironmentVariable("KOVANTEL_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("KOVANTEL_SCREENSHOTS is not set");
    auto h = openReady();
    QVERIFY(h);
    app::TMainFrm* frm = h->window();
    data::TMainDM& dm = *testsupport::session();
    auto save = [&](QWidget* w, const QString& name) { QVERIFY(w->grab().save(folder + QLatin1Char('/') + name)); };

    edtVatRate(frm, 1)->selectAll();
    QTest::keyClicks(edtVatRate(frm, 1), QStringLiteral("19"));
    QVERIFY(btnSetGeneralVatRates(frm)->isEnabled());
    control<QCheckBox>(frm, "chkGeneralUntil")->setChecked(true);
    QTest::qWait(200);
    save(frm, QStringLiteral("general-limited.png"));

    onDialog(QStringLiteral("dlgPlan"), [&](QDialog* dialog) {
        QTest::qWait(200);
        save(dialog, QStringLiteral("plan-limited.png"));
        dialog->reject();
    });
    // Through the actions: a bare X server gives the window no focus for its shortcuts.
    frm->findChild<QAction*>(QStringLiteral("actPlanGeneralVatRates"))->trigger();

    vat::TVatRateSlots rates = dm.VatRates;
    rates[1].Rate = 19;
    const QDateTime due(dm.ServerNow().date().addDays(1), QTime(0, 0), Qt::UTC);
    QVERIFY(data::PlanGeneralChange(dm, rates, due, QDateTime(QDate(due.date().year() + 1, 1, 1), QTime(0, 0), Qt::UTC))
                .Made());
    onDialog(QStringLiteral("dlgPlans"), [&](QDialog* dialog) {
        QTest::qWait(200);
        save(dialog, QStringLiteral("plans-list.png"));
        dialog->reject();
    });
    QTRY_VERIFY(btnPlans(frm)->isVisible());
    frm->findChild<QAction*>(QStringLiteral("actPlans"))->trigger();
}

QTEST_MAIN(TestLimitedChange)
#include "test_limited_change.moc"
