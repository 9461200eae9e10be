#include "app/MainForm.h"
#include "app/pages/BranchChoice.h"
#include "app/pages/ConnectedTillsText.h"
#include "app/pages/PlanDetails.h"
#include "app/pages/SaveDetails.h"

#include "data/MainData.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "vat/ChangePreview.h"
#include "app/pages/ArticlesModel.h"
#include "widgets/ActionButton.h"
#include "widgets/PageControl.h"
#include "widgets/RateEdit.h"
#include "widgets/Resources.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace app {

namespace {

// The open branch's line of the summary when its plan was made.
data::TBranchRunResult PlannedHere(const QString& name, std::size_t count)
{
    data::TBranchRunResult r;
    r.name = name;
    r.outcome = data::TBranchOutcome::Written;
    r.written = count;
    return r;
}


const QString PlanCaption = QStringLiteral("Vormerken");
const QString TimeFormat = QStringLiteral("dd.MM.yyyy HH:mm");

} // namespace

void TMainFrm::CreatePlanActions()
{
    // Ctrl+P on the page it belongs to, as "Ändern" has Ctrl+S; enabled with "Ändern",
    // since a plan is what a save of the page would write.
    auto action = [this](const char* name, QWidget* page, QAction* save, void (TMainFrm::*handler)()) {
        auto* a = new QAction(PlanCaption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setIcon(widgets::LoadIcon(QStringLiteral("floppy")));
        GiveShortcut(a, {QKeySequence(Qt::CTRL | Qt::Key_P)}, QStringLiteral("Strg+P"), page,
                     QStringLiteral("Änderung vormerken"));
        a->setEnabled(save->isEnabled());
        connect(save, &QAction::enabledChanged, a, &QAction::setEnabled);
        connect(a, &QAction::triggered, this,
                [this, handler] { win::Guarded([this, handler] { (this->*handler)(); }); });
        return a;
    };
    auto button = [](QWidget* parent, const char* name, QAction* a, const QRect& geometry) {
        return widgets::ActionButton(parent, name, a, geometry, PlanCaption);
    };
    actPlanGeneralVatRates = action("actPlanGeneralVatRates", tsGeneral, actSetGeneralVatRates,
                                    &TMainFrm::actPlanGeneralVatRatesExecute);
    actPlanArticlesVatRates = action("actPlanArticlesVatRates", tsArticles, actSetArticlesVatRates,
                                     &TMainFrm::actPlanArticlesVatRatesExecute);
    // Below "Ändern" on the general page; on the articles page in the gap between the boxes,
    // above "Rückgängig", its caption in two lines.
    btnPlanGeneralVatRates =
        button(tsGeneral, "btnPlanGeneralVatRates", actPlanGeneralVatRates, QRect(865, 290, 110, 41));
    btnPlanGeneralVatRates->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnPlanArticleVatRates =
        button(tsArticles, "btnPlanArticleVatRates", actPlanArticlesVatRates, QRect(536, 425, 62, 74));
    widgets::MakeNarrow(btnPlanArticleVatRates, QStringLiteral("Vor-\nmerken"));

    // The pending plan, in the free strip left of "Beenden", with its two buttons. Their
    // shortcuts work anywhere in the window, as the plan line belongs to no page.
    lblPlan = new QLabel(this);
    lblPlan->setObjectName(QStringLiteral("lblPlan"));
    lblPlan->setGeometry(12, 643, 510, 41);
    lblPlan->setWordWrap(true);
    lblPlan->setAccessibleName(QStringLiteral("Vorgemerkte Änderung"));
    lblPlan->hide();
    auto lineAction = [this](const char* name, const QString& caption, const QString& icon, Qt::Key key,
                             const QString& spoken, void (TMainFrm::*handler)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setIcon(widgets::LoadIcon(icon));
        GiveShortcut(a, {QKeySequence(Qt::CTRL | key)}, spoken, this, caption);
        a->setShortcutContext(Qt::WindowShortcut);
        a->setEnabled(false);
        connect(a, &QAction::triggered, this,
                [this, handler] { win::Guarded([this, handler] { (this->*handler)(); }); });
        return a;
    };
    actRunPlan = lineAction("actRunPlan", QStringLiteral("Jetzt ausführen"), QStringLiteral("floppy"),
                            Qt::Key_J, QStringLiteral("Strg+J"), &TMainFrm::btnRunPlanClick);
    actDeletePlan =
        lineAction("actDeletePlan", QStringLiteral("Vormerkung löschen"), QStringLiteral("docs_minus"),
                   Qt::Key_L, QStringLiteral("Strg+L"), &TMainFrm::btnDeletePlanClick);
    btnRunPlan = widgets::ActionButton(this, "btnRunPlan", actRunPlan, QRect(528, 643, 165, 41),
                                       QStringLiteral("Jetzt ausführen"));
    btnDeletePlan = widgets::ActionButton(this, "btnDeletePlan", actDeletePlan, QRect(697, 643, 195, 41),
                                          QStringLiteral("Vormerkung löschen"));
    for (QToolButton* b : {btnRunPlan, btnDeletePlan}) {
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

bool TMainFrm::AskPlanTime(QDateTime& due, const QString& details, QStringList* otherBranches,
                           const QString& branchesNotOffered)
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgPlan"));
    dialog.setWindowTitle(QStringLiteral("Änderung vormerken"));
    dialog.setAccessibleName(QStringLiteral("Änderung vormerken"));
    auto* label = new QLabel(QStringLiteral("Ausführen am:"), &dialog);
    label->setAccessibleName(QStringLiteral("Ausführen am:"));
    auto* edit = new QDateTimeEdit(&dialog);
    edit->setObjectName(QStringLiteral("edtPlanTime"));
    edit->setAccessibleName(QStringLiteral("Ausführen am:"));
    edit->setTimeSpec(Qt::UTC); // the server's wall clock, no local zone in between
    edit->setDisplayFormat(TimeFormat);
    edit->setCalendarPopup(true);
    // The next midnight of the server's clock: when a new rate takes effect.
    edit->setDateTime(QDateTime(MainDM->ServerNow().date().addDays(1), QTime(0, 0), Qt::UTC));
    label->setBuddy(edit);
    // What will be done, as the save question's details list it.
    auto* what = new QPlainTextEdit(details, &dialog);
    what->setObjectName(QStringLiteral("txtPlanDetails"));
    what->setAccessibleName(QStringLiteral("Was vorgemerkt wird"));
    what->setReadOnly(true);
    what->setMinimumSize(560, 200);
    auto* ok = new QPushButton(PlanCaption, &dialog);
    ok->setObjectName(QStringLiteral("btnPlanOk"));
    ok->setAccessibleName(PlanCaption);
    ok->setFocusPolicy(Qt::NoFocus);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), &dialog);
    cancel->setObjectName(QStringLiteral("btnPlanCancel"));
    cancel->setAccessibleName(QStringLiteral("Abbrechen"));
    cancel->setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(row);
    layout->addWidget(what);
    TBranchChoice* branches = nullptr;
    if (const QStringList names = ConfiguredBranches(MainDM->Process());
        otherBranches && TBranchChoice::Offered(names)) {
        branches = new TBranchChoice(names, m_branchOffice, branchesNotOffered, &dialog);
        layout->addWidget(branches);
    }
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, &dialog,
            [&dialog] { win::Guarded([&dialog] { dialog.reject(); }); });
    connect(ok, &QPushButton::clicked, &dialog, [this, &dialog, edit] {
        win::Guarded([this, &dialog, edit] {
            QDateTime chosen = edit->dateTime();
            chosen.setTime(QTime(chosen.time().hour(), chosen.time().minute()));
            if (chosen <= MainDM->ServerNow()) {
                win::MessageDlg(QStringLiteral("Der gewählte Zeitpunkt liegt in der Vergangenheit.\r\nBitte "
                                               "wählen Sie einen späteren Zeitpunkt."),
                                win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok);
                return;
            }
            dialog.accept();
        });
    });
    if (dialog.exec() != QDialog::Accepted)
        return false;
    due = edit->dateTime();
    due.setTime(QTime(due.time().hour(), due.time().minute()));
    if (otherBranches)
        *otherBranches = branches ? branches->OtherBranches() : QStringList();
    return true;
}

void TMainFrm::TellPlanned(const QDateTime& due)
{
    win::MessageDlg(
        QStringLiteral("Die Änderung wird am %1 um %2 Uhr ausgeführt.")
            .arg(due.toString(QStringLiteral("dd.MM.yyyy")), due.toString(QStringLiteral("HH:mm"))),
        win::MsgKind::Information, win::MsgButtons::Ok, win::MsgResult::Ok);
    ShowPlanLine();
}

void TMainFrm::actPlanGeneralVatRatesExecute()
{
    if (!actSetGeneralVatRates->isEnabled())
        return;
    vat::TVatRateSlots rates{};
    for (int n = 0; n < 5; ++n) {
        if (widgets::TRateEdit* edit = FindRateEdit(n)) {
            rates[n].Exists = edit->isEnabled();
            rates[n].Rate = static_cast<float>(edit->Value());
        }
    }
    QDateTime due;
    QStringList others;
    const std::vector<vat::TSlotChangePreview> changes =
        vat::GeneralChanges(MainDM->VatRates, rates, MainDM->vdseKassenbuchkonten);
    if (!AskPlanTime(due, GeneralChangeDetails(changes), &others))
        return;
    const vat::TVatRateSlots before = MainDM->VatRates;
    if (const data::TPlanMade made = data::PlanGeneralChange(*MainDM, rates, due); !made.Made()) {
        win::MessageDlg(QStringLiteral("Die Änderung konnte nicht vorgemerkt werden."), win::MsgKind::Warning,
                        win::MsgButtons::Ok, win::MsgResult::Ok, made.failure.Explanation());
        return;
    }
    if (others.isEmpty())
        TellPlanned(due);
    else
        ChangeInOtherBranches(this, MainDM->Process(), {before, rates, std::nullopt, {}, due}, others,
                              PlannedHere(m_branchOffice, changes.size()));
    ShowPlanLine();
    // The page shows the rates in force again; the typed ones live on in the plan.
    ShowGeneralVatRates();
}

void TMainFrm::actPlanArticlesVatRatesExecute()
{
    if (!actSetArticlesVatRates->isEnabled())
        return;
    QDateTime due;
    QStringList others;
    // Only a selection by rate can be made elsewhere: it is found anew in each branch.
    const std::optional<vat::TRateRule> rule = m_articles->vdseArticles.SelectionRule();
    const std::vector<vat::TArticleChangePreview> changes = m_articles->PreviewArticleChanges(MainDM->VatRates);
    if (!AskPlanTime(due, ArticleChangeDetails(changes), &others,
                     rule ? QString() : HandPickedArticlesNote()))
        return;
    const vat::TNewSlots chosen = m_articles->vdseVatRates.Choice().value_or(vat::TNewSlots{});
    if (const data::TPlanMade made = m_articles->PlanArticleChange(*MainDM, due); !made.Made()) {
        win::MessageDlg(QStringLiteral("Die Änderung konnte nicht vorgemerkt werden."), win::MsgKind::Warning,
                        win::MsgButtons::Ok, win::MsgResult::Ok, made.failure.Explanation());
        return;
    }
    if (others.isEmpty() || !rule)
        TellPlanned(due);
    else
        ChangeInOtherBranches(this, MainDM->Process(), {{}, {}, rule, chosen, due}, others,
                              PlannedHere(m_branchOffice, changes.size()));
    ShowPlanLine();
    // As after a save: the selection is done with.
    WhileBusy([this] { m_articles->LoadArticles(*MainDM, KeepPainted); });
    FillArticleGrids();
    actSetArticlesVatRates->setEnabled(false);
}

void TMainFrm::ShowPlanLine()
{
    UpdateReportActions();
    auto hide = [this] {
        m_shownPlanId.clear();
        lblPlan->hide();
        for (QToolButton* b : {btnRunPlan, btnDeletePlan})
            b->hide();
        actRunPlan->setEnabled(false);
        actDeletePlan->setEnabled(false);
    };
    if (!MainDM || !FEditMode)
        return hide();
    const std::vector<data::TPlan> plans = MainDM->Plans();
    if (plans.empty())
        return hide();
    const data::TPlan& plan = plans.front();
    m_shownPlanId = plan.id;
    const qint64 left = MainDM->ServerNow().secsTo(plan.due);
    QString text =
        QStringLiteral("Vorgemerkt: %1, %2 (%3)")
            .arg(plan.rule ? records::PlanRuleText(*plan.rule) : PlanPageName(plan.kind),
                 plan.due.toString(TimeFormat),
                 left > 0 ? QStringLiteral("noch ") + PlanCountdown(left) : QStringLiteral("fällig"));
    if (plans.size() > 1)
        text += QStringLiteral(", %1 weitere").arg(plans.size() - 1);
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
}

void TMainFrm::btnDeletePlanClick()
{
    if (m_shownPlanId.isEmpty())
        return;
    QString details = lblPlan->text();
    for (const data::TPlan& plan : MainDM->Plans())
        if (plan.id == m_shownPlanId)
            details = PlanDetails(plan, *MainDM);
    if (win::MessageDlg(QStringLiteral("Soll die vorgemerkte Änderung gelöscht werden?"),
                        win::MsgKind::Confirmation, win::MsgButtons::YesNo, win::MsgResult::No,
                        details) != win::MsgResult::Yes)
        return;
    if (!MainDM->DeletePlan(m_shownPlanId))
        win::MessageDlg(QStringLiteral("Die vorgemerkte Änderung konnte nicht gelöscht werden, sie wird "
                                       "gerade ausgeführt oder ist bereits ausgeführt."),
                        win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok);
    ShowPlanLine();
}

void TMainFrm::btnRunPlanClick()
{
    if (!m_shownPlanId.isEmpty())
        RunPlanNow(m_shownPlanId);
}

void TMainFrm::RunPlanNow(const QString& id)
{
    m_keptPlans.removeAll(id);
    if (RunDuePlans(m_keptPlans).contains(id))
        return;
    // Not run here: another run took it first.
    bool running = false;
    for (const data::TPlan& plan : MainDM->Plans())
        running = running || (plan.id == id && plan.claimed);
    win::MessageDlg(running ? QStringLiteral("Die vorgemerkte Änderung wird gerade von einem anderen "
                                             "Programmlauf ausgeführt.")
                            : QStringLiteral("Die vorgemerkte Änderung ist inzwischen von einem anderen "
                                             "Programmlauf ausgeführt oder gelöscht worden."),
                    win::MsgKind::Information, win::MsgButtons::Ok, win::MsgResult::Ok);
}

QStringList TMainFrm::RunDuePlans(const QStringList& except)
{
    m_runningPlans = true;
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_runningPlans};
    std::vector<data::TPlanResult> results;
    WhileBusy([&] {
        data::TDueRunResult run = data::ApplyDuePlans(*MainDM, except);
        results = std::move(run.plans);
        if (!run.journalFailure.isEmpty())
            m_journalFailure = run.journalFailure;
        // The page's list shows what the plans wrote; the user's own selection stays.
        if (!results.empty())
            m_articles->ReloadKeepingSelection(*MainDM, KeepPainted);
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
        // What the pages show is what the database holds now; typed rates that are not
        // saved stay as they are.
        if (pgcVatRates->currentWidget() == tsArticles)
            FillArticleGrids();
        else if (!actSetGeneralVatRates->isEnabled())
            ShowGeneralVatRates();
        UpdateUndoActions();
        m_planResults << PlanResultDetails(results);
        std::size_t written = 0;
        for (const auto& r : results)
            written += r.written;
        if (const QString tills = TillsToRestartAfterPlans(*MainDM, written); !tills.isEmpty())
            m_planResults << tills;
    }
    ShowPlanLine();
    TellPlanResultsWhenSeen();
    return tried;
}

void TMainFrm::TellPlanResultsWhenSeen()
{
    if (m_planResults.isEmpty() || m_planResultsScheduled || QApplication::activeModalWidget())
        return;
    // From an event of its own: a box opened inside the timer's handler would hold that
    // timer (Qt fires no timer again while its handler runs), and with it the countdown and
    // every later plan, until the box is closed.
    m_planResultsScheduled = true;
    QTimer::singleShot(0, this, [this] { win::Guarded([this] { ShowPlanResults(); }); });
}

void TMainFrm::ShowPlanResults()
{
    m_planResultsScheduled = false;
    // Whatever came first keeps the screen; the timer offers the results again.
    if (m_planResults.isEmpty() || QApplication::activeModalWidget() || m_runningPlans || !MainDM || Working() ||
        MainDM->trcKovantel.Active())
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

void TMainFrm::CheckDuePlansAtStart()
{
    if (!MainDM || !FEditMode)
        return;
    const QDateTime now = MainDM->ServerNow();
    std::vector<data::TPlan> due;
    const data::TPlanList plans = MainDM->ReadPlans();
    for (const data::TPlan& plan : plans.plans)
        if (!plan.claimed && plan.due <= now) {
            due.push_back(plan);
            m_keptPlans << plan.id; // asked first; the timer leaves it alone meanwhile
        }
    if (!plans.problems.isEmpty())
        win::MessageDlg(QStringLiteral("Vorgemerkte Änderungen können nicht gelesen werden."),
                        win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok,
                        plans.problems.join(QLatin1Char('\n')));
    // Plans that come due while a question is open run at their minute.
    m_plansChecked = true;
    const data::TConnectedTills tills = due.empty() ? data::TConnectedTills{} : ReadConnectedTills(*MainDM);
    for (const data::TPlan& plan : due) {
        const TTillsQuestion question = WithConnectedTills(
            QStringLiteral("Die vorgemerkte Änderung ist fällig seit %1. Soll sie jetzt ausgeführt werden?")
                .arg(plan.due.toString(TimeFormat)),
            PlanDetails(plan, *MainDM), tills);
        if (win::MessageDlg(question.text, win::MsgKind::Confirmation, win::MsgButtons::YesNo,
                            win::MsgResult::Yes, question.details) == win::MsgResult::Yes)
            RunPlanNow(plan.id);
    }
    ShowPlanLine();
}

void TMainFrm::tmrPlansTimer()
{
    // Timers also fire while a long save keeps the window painted: its transaction is open
    // then, and nothing here may come in between.
    if (!MainDM || !FEditMode || !m_plansChecked || MainDM->trcKovantel.Active())
        return;
    ShowPlanLine();
    // Data work in hand (a save, a read that keeps the window painted, another run) goes
    // first; the plan runs as soon as it is over. An open box or dialog does not hold it:
    // its result waits until no box is open.
    if (m_runningPlans || Working())
        return;
    const QDateTime now = MainDM->ServerNow();
    for (const data::TPlan& plan : MainDM->Plans())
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
