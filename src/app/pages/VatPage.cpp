#include "app/pages/VatPage.h"

#include "app/pages/LimitedUntil.h"
#include "app/pages/PageHost.h"
#include "app/pages/PlanTime.h"
#include "app/pages/Report.h"
#include "app/pages/SaveDetails.h"
#include "data/MainData.h"
#include "data/TakeBack.h"
#include "widgets/Resources.h"
#include "widgets/SaveProgress.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QAction>

#include <optional>

namespace app {

namespace {

const QString UndoQuestion = QStringLiteral("Soll die letzte Änderung rückgängig gemacht werden?");

} // namespace

TVatPage::TVatPage(TPageHost& host, records::TPageKind kind, const TActionNames& names, QWidget* parent)
    : QWidget(parent), m_host(host), m_kind(kind)
{
    // Each shortcut works anywhere on this page through the same handler as its button;
    // the hidden page's are out of reach, so the two pages never compete.
    auto action = [this](const char* name, const QString& caption, const QString& icon, const QKeySequence& key,
                         const QString& spoken, const QString& tip, void (TVatPage::*handler)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setIcon(widgets::LoadIcon(icon));
        GiveShortcut(a, {key}, spoken, this, tip);
        a->setEnabled(false);
        if (handler)
            connect(a, &QAction::triggered, this,
                    [this, handler] { win::Guarded([this, handler] { (this->*handler)(); }); });
        return a;
    };
    m_save = action(names.save, QStringLiteral("Ändern"), QStringLiteral("floppy"), QKeySequence(Qt::CTRL | Qt::Key_S),
                    QStringLiteral("Strg+S"), QStringLiteral("Ändern"), nullptr);
    m_undo = action(names.undo, QStringLiteral("Rückgängig"), QStringLiteral("undo"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                    QStringLiteral("Strg+Z"), QStringLiteral("Letzte Änderung rückgängig machen"), &TVatPage::TakeBack);
    // Enabled with "Ändern": a plan is what a save of the page would write.
    m_plan = action(names.plan, QStringLiteral("Vormerken"), QStringLiteral("floppy"), QKeySequence(Qt::CTRL | Qt::Key_P),
                    QStringLiteral("Strg+P"), QStringLiteral("Änderung vormerken"), nullptr);
    connect(m_save, &QAction::enabledChanged, m_plan, &QAction::setEnabled);
    // Both pages' open the same dialog, over the whole journal.
    m_report = action(names.report, QStringLiteral("Bericht …"), QStringLiteral("report"),
                      QKeySequence(Qt::CTRL | Qt::Key_B), QStringLiteral("Strg+B"),
                      QStringLiteral("Bericht der Änderungen als PDF oder CSV"), nullptr);
    // A change made for good turns out to be for a limited time: offered for the set
    // "Rückgängig" would take back.
    m_returnLater = action(names.returnLater, QStringLiteral("Rückkehr vormerken …"), QStringLiteral("undo"),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), QStringLiteral("Strg+Umschalt+R"),
                           QStringLiteral("Rückkehr der letzten Änderung vormerken"), &TVatPage::PlanReturnLater);
    m_untilNames = {names.untilBox, names.untilEdit};
    connect(m_save, &QAction::triggered, this, [this] { win::Guarded([this] { SaveChanges(); }); });
    connect(m_plan, &QAction::triggered, this, [this] {
        win::Guarded([this] {
            if (m_save->isEnabled())
                Plan();
        });
    });
    connect(m_report, &QAction::triggered, this, [this] {
        win::Guarded([this] {
            if (data::TMainDM* session = m_host.Session())
                ShowReportDialog(window(), *session);
        });
    });
}

bool TVatPage::HasChanges() const
{
    return m_save->isEnabled();
}

void TVatPage::DropChanges()
{
    m_save->setEnabled(false);
}

void TVatPage::EnableTakeBack(bool enable)
{
    m_undo->setEnabled(enable);
    m_returnLater->setEnabled(enable);
}

void TVatPage::EnableReport(bool enable)
{
    m_report->setEnabled(enable);
}

void TVatPage::WarnIfJournalUnwritable()
{
    data::TMainDM& session = *m_host.Session();
    if (session.JournalWritable())
        return;
    win::MessageDlg(
        QStringLiteral("Das Änderungsjournal kann nicht geschrieben werden.\r\nDiese Änderung kann "
                       "später nicht rückgängig gemacht werden."),
        win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok, session.Journal().WriteFailure());
}

bool TVatPage::AskToTakeBack()
{
    data::TMainDM* session = m_host.Session();
    if (!session)
        return false;
    // What was typed or moved on the page would be lost with the page's new state, as on a
    // page change or "Beenden".
    if (HasChanges() &&
        win::MessageDlg(QStringLiteral("Es liegen Änderungen vor.\r\nSollen diese verworfen werden?"),
                        win::MsgKind::Confirmation, win::MsgButtons::YesNo,
                        win::MsgResult::Yes) != win::MsgResult::Yes)
        return false;
    // The set offered is the one the file holds now, checked against the rows as they are.
    session->ReadJournalAgain();
    if (!session->NextToTakeBack(m_kind)) {
        m_host.UpdateUndoActions();
        return false;
    }
    QString details;
    if (m_kind == records::TPageKind::General) {
        m_host.WhileBusy(
            [session, &details] { details = TakeBackGeneralDetails(data::PreviewGeneralTakeBack(*session)); });
    } else {
        // Over a slow line a chain's set takes a while to look at: it shows its progress and
        // can be stopped, which asks nothing.
        std::optional<std::vector<vat::TArticleChangePreview>> preview;
        {
            // Gone before the question is asked.
            widgets::TSaveProgress progress(QStringLiteral("Rücknahme wird vorbereitet"), window());
            m_host.WhileWorking([&] {
                preview = data::PreviewArticleTakeBack(*session, [&progress](std::size_t done, std::size_t total) {
                    return progress.Step({static_cast<qint64>(done), static_cast<qint64>(total), 0, 0});
                });
            });
        }
        if (!preview)
            return false;
        details = TakeBackArticleDetails(*preview);
    }
    return win::MessageDlg(UndoQuestion, win::MsgKind::Confirmation, win::MsgButtons::YesNo,
                           win::MsgResult::Yes, details) == win::MsgResult::Yes;
}

// A take-back that went through whole shows the page as it is now, and nothing more.
void TVatPage::TellTakeBackOutcome(const data::TTakeBackResult& result)
{
    TSaveOutcome outcome = TakeBackOutcome(result, m_kind == records::TPageKind::General);
    // Told here with the rest of the outcome, not once more by the "Rückgängig" buttons;
    // a batch a crash had left that could not be settled on the way is told as well.
    const QString pending = m_host.TakeJournalFailure();
    if (outcome.journalFailure.isEmpty())
        outcome.journalFailure = pending;
    ShowOutcome(outcome);
}

void TVatPage::CreateEnd()
{
    // Only for what "Ändern" would save.
    m_until = new TLimitedUntil(m_untilNames.first, m_untilNames.second, this);
    m_until->SetEnabled(m_save->isEnabled());
    connect(m_save, &QAction::enabledChanged, m_until, [this](bool on) { m_until->SetEnabled(on); });
    ResetEnd();
}

std::optional<QDateTime> TVatPage::End() const
{
    return m_until ? m_until->Until() : std::nullopt;
}

bool TVatPage::AskedEnd(std::optional<QDateTime>& until)
{
    until = End();
    if (!until || *until > m_host.Session()->ServerNow())
        return true;
    win::MessageDlg(QStringLiteral("Das Ende der befristeten Änderung liegt nicht in der Zukunft.\r\nBitte wählen "
                                   "Sie bei „Befristet bis:“ einen späteren Zeitpunkt."),
                    win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok);
    return false;
}

QString TVatPage::EndNote(const std::optional<QDateTime>& until)
{
    if (!until)
        return {};
    return QStringLiteral("\n\nBefristet bis %1 Uhr: dann wird zurückgenommen, was diese Änderung schreibt.")
        .arg(PlanTimeText(*until));
}

void TVatPage::PlanReturnOfSave(const QString& setId, const QDateTime& until, data::TBranchRunResult& here, bool alone)
{
    data::PlanReturnAfterSave(*m_host.Session(), setId, until, here);
    m_host.ShowPlanLine();
    m_host.UpdateReportActions();
    if (!alone)
        return;
    if (here.returnDue)
        win::MessageDlg(QStringLiteral("Die Änderung ist gespeichert.\r\nSie wird am %1 um %2 Uhr zurückgenommen.")
                            .arg(here.returnDue->toString(QStringLiteral("dd.MM.yyyy")),
                                 here.returnDue->toString(QStringLiteral("HH:mm"))),
                        win::MsgKind::Information, win::MsgButtons::Ok, win::MsgResult::Ok);
    else
        win::MessageDlg(QStringLiteral("Die Änderung ist gespeichert, ihre Rückkehr konnte aber nicht vorgemerkt "
                                       "werden.\r\nMit „Rückkehr vormerken …“ kann sie später vorgemerkt werden."),
                        win::MsgKind::Warning, win::MsgButtons::Ok, win::MsgResult::Ok, here.returnFailure);
}

void TVatPage::ResetEnd()
{
    data::TMainDM* session = m_host.Session();
    if (m_until && session)
        m_until->Reset(session->ServerNow());
}

void TVatPage::PlanReturnLater()
{
    data::TMainDM* session = m_host.Session();
    if (!session)
        return;
    session->ReadJournalAgain();
    const records::TChangeSet* set = session->NextToTakeBack(m_kind);
    if (!set) {
        m_host.UpdateUndoActions();
        return;
    }
    PlanReturnAsked(window(), *session, set->id);
    m_host.ShowPlanLine();
    m_host.UpdateReportActions();
}

} // namespace app
