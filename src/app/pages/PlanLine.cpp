#include "app/pages/PlanLine.h"

#include "app/pages/ConnectedTillsText.h"
#include "app/pages/PageHost.h"
#include "app/pages/PlanDetails.h"
#include "app/pages/PlanTime.h"
#include "app/pages/PlansDialog.h"
#include "app/pages/ReturnMove.h"
#include "app/pages/SaveDetails.h"
#include "data/MainData.h"
#include "data/PlanRun.h"
#include "widgets/ActionButton.h"
#include "widgets/Resources.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace app {

TPlanLine::TPlanLine(TPageHost& host, QWidget* parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("pnlPlan"));
    // In the free strip left of "Beenden".
    setGeometry(12, 643, 880, 41);
    lblPlan = new QLabel(this);
    lblPlan->setObjectName(QStringLiteral("lblPlan"));
    lblPlan->setGeometry(0, 0, 510, 41);
    lblPlan->setWordWrap(true);
    lblPlan->setAccessibleName(QStringLiteral("Vorgemerkte Änderung"));
    lblPlan->hide();
    auto lineAction = [this, parent](const char* name, const QString& caption, const QString& icon, Qt::Key key,
                                     const QString& spoken, void (TPlanLine::*handler)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setIcon(widgets::LoadIcon(icon));
        GiveShortcut(a, {QKeySequence(Qt::CTRL | key)}, spoken, parent, caption);
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, [this, handler] { win::Guarded([this, handler] { (this->*handler)(); }); });
        return a;
    };
    actRunPlan = lineAction("actRunPlan", QStringLiteral("Jetzt ausführen"), QStringLiteral("floppy"), Qt::Key_J,
                            QStringLiteral("Strg+J"), &TPlanLine::btnRunPlanClick);
    actDeletePlan = lineAction("actDeletePlan", QStringLiteral("Vormerkung löschen"), QStringLiteral("docs_minus"),
                               Qt::Key_L, QStringLiteral("Strg+L"), &TPlanLine::btnDeletePlanClick);
    // The end of a change for a limited time moved by law: offered for the return shown, or
    // for the return of the change shown.
    actMoveReturn = lineAction("actMoveReturn", QStringLiteral("Rückkehr verschieben …"), QStringLiteral("undo"),
                               Qt::Key_M, QStringLiteral("Strg+M"), &TPlanLine::btnMoveReturnClick);
    // Ctrl+Shift+P: the plans, as Ctrl+P plans a change.
    actPlans = new QAction(QStringLiteral("Vormerkungen"), this);
    actPlans->setObjectName(QStringLiteral("actPlans"));
    actPlans->setIcon(widgets::LoadIcon(QStringLiteral("report")));
    GiveShortcut(actPlans, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)}, QStringLiteral("Strg+Umschalt+P"), parent,
                 QStringLiteral("Alle Vormerkungen"));
    actPlans->setEnabled(false);
    connect(actPlans, &QAction::triggered, this, [this] { win::Guarded([this] { ShowPlansList(); }); });
    btnPlans = widgets::ActionButton(this, "btnPlans", actPlans, QRect(350, 0, 162, 41), QStringLiteral("Vormerkungen"));
    btnRunPlan = widgets::ActionButton(this, "btnRunPlan", actRunPlan, QRect(516, 0, 165, 41),
                                       QStringLiteral("Jetzt ausführen"));
    btnDeletePlan = widgets::ActionButton(this, "btnDeletePlan", actDeletePlan, QRect(685, 0, 195, 41),
                                          QStringLiteral("Vormerkung löschen"));
    btnMoveReturn = widgets::ActionButton(this, "btnMoveReturn", actMoveReturn, QRect(0, 0, 215, 41),
                                          QStringLiteral("Rückkehr verschieben …"));
    for (QToolButton* b : {btnPlans, btnRunPlan, btnDeletePlan, btnMoveReturn}) {
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Reached by Tab like "Beenden", never by a touch: the focus stays where typing is.
        b->setFocusPolicy(Qt::TabFocus);
        b->hide();
    }

    tmrPlans = new QTimer(this);
    tmrPlans->setObjectName(QStringLiteral("tmrPlans"));
    tmrPlans->setInterval(1000);
    connect(tmrPlans, &QTimer::timeout, this, [this] { win::Guarded([this] { tmrPlansTimer(); }); });
    tmrPlans->start();
}

QList<QWidget*> TPlanLine::TabRound() const
{
    return {btnPlans, btnMoveReturn, btnRunPlan, btnDeletePlan};
}

void TPlanLine::Forget()
{
    m_keptPlans.clear();
    m_plansChecked = false;
    m_shownPlanId.clear();
}

void TPlanLine::ShowPlanLine()
{
    m_host.UpdateReportActions();
    auto hide = [this] {
        m_shownPlanId.clear();
        lblPlan->hide();
        for (QToolButton* b : {btnPlans, btnRunPlan, btnDeletePlan, btnMoveReturn})
            b->hide();
        actRunPlan->setEnabled(false);
        actDeletePlan->setEnabled(false);
        actPlans->setEnabled(false);
        actMoveReturn->setEnabled(false);
        m_shownReturnId.clear();
    };
    data::TMainDM* session = m_host.Session();
    if (!session || !m_host.EditMode())
        return hide();
    const std::vector<data::TPlan> plans = session->Plans();
    if (plans.empty())
        return hide();
    const data::TPlan& plan = plans.front();
    m_shownPlanId = plan.id;
    const qint64 left = session->ServerNow().secsTo(plan.due);
    QString text = QStringLiteral("Vorgemerkt: %1, %2 (%3)")
                       .arg(plan.isReturn ? QStringLiteral("Rückkehr ") + PlanPageName(plan.kind)
                            : plan.rule  ? records::PlanRuleText(*plan.rule)
                                         : PlanPageName(plan.kind),
                            PlanTimeText(plan.due),
                            left > 0 ? QStringLiteral("noch ") + PlanCountdown(left) : QStringLiteral("fällig"));
    if (plan.claimed)
        text += QStringLiteral(" – wird ausgeführt");
    else if (!plan.reason.isEmpty())
        text += QStringLiteral(" – nicht ausgeführt: ") + plan.reason;
    if (lblPlan->text() != text) {
        lblPlan->setText(text);
        lblPlan->setToolTip(text);
    }
    lblPlan->show();
    // A due plan that waits (kept at start, or failed and tried again each minute) can be
    // run at once.
    actRunPlan->setEnabled(left <= 0 && !plan.claimed);
    btnRunPlan->setVisible(actRunPlan->isEnabled());
    actDeletePlan->setEnabled(!plan.claimed);
    btnDeletePlan->show();
    // More than one: the line shows the next, the list every one.
    actPlans->setEnabled(plans.size() > 1);
    const QString listCaption = QStringLiteral("Vormerkungen (%1)").arg(plans.size());
    if (actPlans->text() != listCaption) {
        actPlans->setText(listCaption);
        btnPlans->setAccessibleName(listCaption);
    }
    btnPlans->setVisible(actPlans->isEnabled());
    ShowReturnOf(plan, plans);
    PlaceButtons();
}

void TPlanLine::ShowReturnOf(const data::TPlan& shown, const std::vector<data::TPlan>& plans)
{
    m_shownReturnId = shown.isReturn ? shown.id : shown.returnPlan;
    m_shownReturnDue = {};
    for (const data::TPlan& plan : plans)
        if (plan.id == m_shownReturnId && !plan.claimed)
            m_shownReturnDue = plan.due;
    if (!m_shownReturnDue.isValid())
        m_shownReturnId.clear();
    actMoveReturn->setEnabled(!m_shownReturnId.isEmpty());
    btnMoveReturn->setVisible(actMoveReturn->isEnabled());
}

void TPlanLine::PlaceButtons()
{
    // From the right edge, each shown button beside the next; the text gets what is left.
    int right = width();
    for (QToolButton* b : {btnDeletePlan, btnRunPlan, btnMoveReturn, btnPlans}) {
        if (b->isHidden())
            continue;
        b->move(right - b->width(), 0);
        right = b->x() - 4;
    }
    lblPlan->resize(right - 2, lblPlan->height());
}

void TPlanLine::btnMoveReturnClick()
{
    data::TMainDM* session = m_host.Session();
    if (m_shownReturnId.isEmpty() || !session)
        return;
    AskAndMoveReturn(window(), *session, m_shownReturnId, m_shownReturnDue);
    ShowPlanLine();
}

void TPlanLine::ShowPlansList()
{
    data::TMainDM* session = m_host.Session();
    if (!session)
        return;
    TPlansDialog dialog(*session, [this](const QString& id) { RunPlanNow(id); }, window());
    dialog.exec();
    ShowPlanLine();
}

void TPlanLine::btnDeletePlanClick()
{
    data::TMainDM* session = m_host.Session();
    if (m_shownPlanId.isEmpty() || !session)
        return;
    AskAndDeletePlan(*session, m_shownPlanId, lblPlan->text());
    ShowPlanLine();
}

void TPlanLine::btnRunPlanClick()
{
    if (!m_shownPlanId.isEmpty())
        RunPlanNow(m_shownPlanId);
}

void TPlanLine::RunPlanNow(const QString& id)
{
    m_keptPlans.removeAll(id);
    if (RunDuePlans(m_keptPlans).contains(id))
        return;
    // Not run here: another run took it first.
    bool running = false;
    for (const data::TPlan& plan : m_host.Session()->Plans())
        running = running || (plan.id == id && plan.claimed);
    win::MessageDlg(running ? QStringLiteral("Die vorgemerkte Änderung wird gerade von einem anderen "
                                             "Programmlauf ausgeführt.")
                            : QStringLiteral("Die vorgemerkte Änderung ist inzwischen von einem anderen "
                                             "Programmlauf ausgeführt oder gelöscht worden."),
                    win::MsgKind::Information, win::MsgButtons::Ok, win::MsgResult::Ok);
}

QStringList TPlanLine::RunDuePlans(const QStringList& except)
{
    m_runningPlans = true;
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_runningPlans};
    data::TMainDM& session = *m_host.Session();
    std::vector<data::TPlanResult> results;
    m_host.WhileBusy([&] {
        data::TDueRunResult run = data::ApplyDuePlans(session, except);
        results = std::move(run.plans);
        if (!run.journalFailure.isEmpty())
            m_host.NoteJournalFailure(run.journalFailure);
        // The page's list shows what the plans wrote; the user's own selection stays.
        if (!results.empty())
            m_host.ReloadAfterPlans();
    });
    QStringList tried;
    for (const auto& r : results) {
        tried << r.id;
        const TOutcomeText told = DescribeOutcome(PlanOutcome(r));
        const bool clean = r.carriedOut && r.skipped == 0 && r.failed == 0;
        // The box's headline is that of the first plan that did not go through whole.
        if (!clean && m_planResultsClean)
            m_planHeadline = told.headline;
        m_planResultsClean = m_planResultsClean && clean;
    }
    if (!results.empty()) {
        m_host.ShowAfterPlans();
        m_planResults << PlanResultDetails(results);
        std::size_t written = 0;
        for (const auto& r : results)
            written += r.written;
        if (const QString tills = TillsToRestartAfterPlans(session, written); !tills.isEmpty())
            m_planResults << tills;
    }
    ShowPlanLine();
    TellPlanResultsWhenSeen();
    return tried;
}

void TPlanLine::TellPlanResultsWhenSeen()
{
    if (m_planResults.isEmpty() || m_planResultsScheduled || QApplication::activeModalWidget())
        return;
    // From an event of its own: a box opened inside the timer's handler would hold that
    // timer (Qt fires no timer again while its handler runs), and with it the countdown and
    // every later plan, until the box is closed.
    m_planResultsScheduled = true;
    QTimer::singleShot(0, this, [this] { win::Guarded([this] { ShowPlanResults(); }); });
}

void TPlanLine::ShowPlanResults()
{
    m_planResultsScheduled = false;
    // Whatever came first keeps the screen; the timer offers the results again.
    const data::TMainDM* session = m_host.Session();
    if (m_planResults.isEmpty() || QApplication::activeModalWidget() || m_runningPlans || !session ||
        m_host.Working() || session->trcKovantel.Active())
        return;
    const QString details = std::exchange(m_planResults, {}).join(QLatin1Char('\n'));
    const bool clean = std::exchange(m_planResultsClean, true);
    if (clean)
        win::MessageDlg(QStringLiteral("Vorgemerkte Änderung ausgeführt."), win::MsgKind::Information,
                        win::MsgButtons::Ok, win::MsgResult::Ok, details);
    else
        win::MessageDlg(std::exchange(m_planHeadline, {}), win::MsgKind::Warning, win::MsgButtons::Ok,
                        win::MsgResult::Ok, details);
    // Results that came while this box was open follow it.
    TellPlanResultsWhenSeen();
}

void TPlanLine::CheckDuePlansAtStart()
{
    data::TMainDM* session = m_host.Session();
    if (!session || !m_host.EditMode())
        return;
    const QDateTime now = session->ServerNow();
    std::vector<data::TPlan> due;
    const data::TPlanList plans = session->ReadPlans();
    for (const data::TPlan& plan : plans.plans)
        if (!plan.claimed && plan.due <= now) {
            due.push_back(plan);
            m_keptPlans << plan.id; // asked first; the timer leaves it alone meanwhile
        }
    if (!plans.problems.isEmpty())
        win::MessageDlg(QStringLiteral("Vorgemerkte Änderungen können nicht gelesen werden."), win::MsgKind::Warning,
                        win::MsgButtons::Ok, win::MsgResult::Ok, plans.problems.join(QLatin1Char('\n')));
    // Plans that come due while a question is open run at their minute.
    m_plansChecked = true;
    const data::TConnectedTills tills = due.empty() ? data::TConnectedTills{} : ReadConnectedTills(*session);
    for (const data::TPlan& plan : due) {
        const TTillsQuestion question = WithConnectedTills(
            QStringLiteral("Die vorgemerkte Änderung ist fällig seit %1. Soll sie jetzt ausgeführt werden?")
                .arg(PlanTimeText(plan.due)),
            PlanDetails(plan, *session), tills);
        if (win::MessageDlg(question.text, win::MsgKind::Confirmation, win::MsgButtons::YesNo, win::MsgResult::Yes,
                            question.details) == win::MsgResult::Yes)
            RunPlanNow(plan.id);
    }
    ShowPlanLine();
}

void TPlanLine::tmrPlansTimer()
{
    // Timers also fire while a long save keeps the window painted: its transaction is open
    // then, and nothing here may come in between.
    data::TMainDM* session = m_host.Session();
    if (!session || !m_host.EditMode() || !m_plansChecked || session->trcKovantel.Active())
        return;
    ShowPlanLine();
    // Data work in hand (a save, a read that keeps the window painted, another run) goes
    // first; the plan runs as soon as it is over. An open box or dialog does not hold it:
    // its result waits until no box is open.
    if (m_runningPlans || m_host.Working())
        return;
    const QDateTime now = session->ServerNow();
    for (const data::TPlan& plan : session->Plans())
        // One that could not run, or whose run seems to have died, is tried again once a
        // minute, not at every tick.
        if (plan.due <= now && !m_keptPlans.contains(plan.id) &&
            ((plan.reason.isEmpty() && !plan.claimed) || !m_lastPlanRun.isValid() ||
             m_lastPlanRun.secsTo(now) >= 60)) {
            m_lastPlanRun = now;
            RunDuePlans(m_keptPlans);
            return;
        }
    TellPlanResultsWhenSeen();
}

} // namespace app
