#include "app/MainForm.h"
#include "app/pages/SaveDetails.h"

#include "data/MainData.h"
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
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using data::MainDM;

namespace app {

namespace {

const QString PlanCaption = QStringLiteral("Vormerken");
const QString TimeFormat = QStringLiteral("dd.MM.yyyy HH:mm");

QString PageName(data::TPageKind kind)
{
    return kind == data::TPageKind::General ? QStringLiteral("Allgemein") : QStringLiteral("Artikel");
}

// "5:12:09": hours without limit, so that a plan days ahead still reads plainly.
QString Countdown(qint64 secs)
{
    return QStringLiteral("%1:%2:%3")
        .arg(secs / 3600)
        .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

QString ResultDetails(const std::vector<data::TMainDM::TPlanResult>& results)
{
    QStringList lines;
    for (const auto& r : results) {
        lines << QStringLiteral("%1, %2: geschrieben %3, übersprungen %4, nicht geschrieben %5%6")
                     .arg(PageName(r.kind), r.due.toString(TimeFormat))
                     .arg(CountText(r.written), CountText(r.skipped), CountText(r.failed))
                     .arg(r.carriedOut ? QString() : QStringLiteral(" (bleibt vorgemerkt)"));
        for (const QString& why : r.reasons)
            lines << QStringLiteral("  ") + why;
    }
    return lines.join(QLatin1Char('\n'));
}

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

    // The pending plan, in the free strip left of "Beenden".
    lblPlan = new QLabel(this);
    lblPlan->setObjectName(QStringLiteral("lblPlan"));
    lblPlan->setGeometry(12, 643, 690, 41);
    lblPlan->setAccessibleName(QStringLiteral("Vorgemerkte Änderung"));
    lblPlan->hide();
    btnDeletePlan = new QToolButton(this);
    btnDeletePlan->setObjectName(QStringLiteral("btnDeletePlan"));
    btnDeletePlan->setText(QStringLiteral("Vormerkung löschen"));
    btnDeletePlan->setAccessibleName(QStringLiteral("Vormerkung löschen"));
    btnDeletePlan->setAutoRaise(true);
    btnDeletePlan->setFocusPolicy(Qt::NoFocus);
    btnDeletePlan->setGeometry(710, 643, 170, 41);
    btnDeletePlan->hide();
    connect(btnDeletePlan, &QToolButton::clicked, this,
            [this] { win::Guarded([this] { btnDeletePlanClick(); }); });

    tmrPlans = new QTimer(this);
    tmrPlans->setObjectName(QStringLiteral("tmrPlans"));
    tmrPlans->setInterval(1000);
    connect(tmrPlans, &QTimer::timeout, this, [this] { win::Guarded([this] { tmrPlansTimer(); }); });
    tmrPlans->start();
}

bool TMainFrm::AskPlanTime(QDateTime& due)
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
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, &dialog,
            [&dialog] { win::Guarded([&dialog] { dialog.reject(); }); });
    connect(ok, &QPushButton::clicked, &dialog, [&dialog, edit] {
        win::Guarded([&dialog, edit] {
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
    if (!AskPlanTime(due))
        return;
    if (!MainDM->PlanGeneralChange(rates, due)) {
        win::MessageDlg(QStringLiteral("Die Änderung konnte nicht vorgemerkt werden."), win::MsgKind::Warning,
                        win::MsgButtons::Ok, win::MsgResult::Ok, MainDM->LastFailure().Explanation());
        return;
    }
    TellPlanned(due);
    // The page shows the rates in force again; the typed ones live on in the plan.
    ShowGeneralVatRates();
}

void TMainFrm::actPlanArticlesVatRatesExecute()
{
    if (!actSetArticlesVatRates->isEnabled())
        return;
    QDateTime due;
    if (!AskPlanTime(due))
        return;
    if (!MainDM->PlanArticleChange(due)) {
        win::MessageDlg(QStringLiteral("Die Änderung konnte nicht vorgemerkt werden."), win::MsgKind::Warning,
                        win::MsgButtons::Ok, win::MsgResult::Ok, MainDM->LastFailure().Explanation());
        return;
    }
    TellPlanned(due);
    // As after a save: the selection is done with.
    WhileBusy([] { MainDM->LoadArticles(); });
    FillArticleGrids();
    actSetArticlesVatRates->setEnabled(false);
}

void TMainFrm::ShowPlanLine()
{
    if (!MainDM || FEditMode != 1) {
        lblPlan->hide();
        btnDeletePlan->hide();
        return;
    }
    const std::vector<data::TPlan> plans = MainDM->Plans();
    if (plans.empty()) {
        m_shownPlanId.clear();
        lblPlan->hide();
        btnDeletePlan->hide();
        return;
    }
    const data::TPlan& plan = plans.front();
    m_shownPlanId = plan.id;
    const qint64 left = MainDM->ServerNow().secsTo(plan.due);
    QString text = QStringLiteral("Vorgemerkt: %1, %2 (%3)")
                       .arg(PageName(plan.kind), plan.due.toString(TimeFormat),
                            left > 0 ? QStringLiteral("noch ") + Countdown(left) : QStringLiteral("fällig"));
    if (plans.size() > 1)
        text += QStringLiteral(", %1 weitere").arg(plans.size() - 1);
    if (plan.claimed)
        text += QStringLiteral(" – wird ausgeführt");
    else if (!plan.reason.isEmpty())
        text += QStringLiteral(" – nicht ausgeführt: ") + plan.reason;
    lblPlan->setText(text);
    lblPlan->setToolTip(text);
    lblPlan->show();
    btnDeletePlan->setEnabled(!plan.claimed);
    btnDeletePlan->show();
}

void TMainFrm::btnDeletePlanClick()
{
    if (m_shownPlanId.isEmpty())
        return;
    if (win::MessageDlg(QStringLiteral("Soll die vorgemerkte Änderung gelöscht werden?"),
                        win::MsgKind::Confirmation, win::MsgButtons::YesNo, win::MsgResult::No,
                        lblPlan->text()) != win::MsgResult::Yes)
        return;
    if (!MainDM->DeletePlan(m_shownPlanId))
        win::MessageDlg(QStringLiteral("Die vorgemerkte Änderung konnte nicht gelöscht werden, sie wird "
                                       "gerade ausgeführt oder ist bereits ausgeführt."),
                        win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok);
    ShowPlanLine();
}

void TMainFrm::RunDuePlans(const QStringList& except)
{
    m_runningPlans = true;
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_runningPlans};
    std::vector<data::TMainDM::TPlanResult> results;
    WhileBusy([&] { results = MainDM->ApplyDuePlans(except); });
    if (results.empty()) {
        ShowPlanLine();
        return;
    }
    bool clean = true;
    for (const auto& r : results)
        clean = clean && r.carriedOut && r.skipped == 0 && r.failed == 0;
    // What the pages show is what the database holds now; typed rates that are not saved
    // stay as they are.
    if (pgcVatRates->currentWidget() == tsArticles)
        FillArticleGrids();
    else if (!actSetGeneralVatRates->isEnabled())
        ShowGeneralVatRates();
    UpdateUndoActions();
    ShowPlanLine();
    if (clean)
        win::MessageDlg(QStringLiteral("Vorgemerkte Änderung ausgeführt."), win::MsgKind::Information,
                        win::MsgButtons::Ok, win::MsgResult::Ok, ResultDetails(results));
    else
        win::MessageDlg(QStringLiteral("Beim Speichern ist ein Fehler aufgetreten!"), win::MsgKind::Warning,
                        win::MsgButtons::Ok, win::MsgResult::Ok, ResultDetails(results));
}

void TMainFrm::CheckDuePlansAtStart()
{
    if (!MainDM || FEditMode != 1)
        return;
    m_runningPlans = true; // no timer run while the questions are open
    const QDateTime now = MainDM->ServerNow();
    for (const data::TPlan& plan : MainDM->Plans()) {
        if (plan.claimed || plan.due > now)
            continue;
        if (win::MessageDlg(QStringLiteral("Die vorgemerkte Änderung vom %1 ist fällig. Soll sie jetzt "
                                           "ausgeführt werden?")
                                .arg(plan.due.toString(TimeFormat)),
                            win::MsgKind::Confirmation, win::MsgButtons::YesNo,
                            win::MsgResult::Yes) != win::MsgResult::Yes)
            m_keptPlans << plan.id;
    }
    m_runningPlans = false;
    m_plansChecked = true;
    RunDuePlans(m_keptPlans);
}

void TMainFrm::tmrPlansTimer()
{
    // Timers also fire while a long save keeps the window painted: its transaction is open
    // then, and nothing here may come in between.
    if (!MainDM || FEditMode != 1 || !m_plansChecked || MainDM->trcKovantel.Active())
        return;
    ShowPlanLine();
    // Not in the middle of other work: a box, a save or another run goes first; the plan
    // runs as soon as it is over.
    if (m_runningPlans || QApplication::activeModalWidget() || QApplication::overrideCursor())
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
}

} // namespace app
