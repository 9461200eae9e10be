/*
 * Opens the report dialog over the session's journal and plans, and from inside it plans the
 * return of a change set at a minute the user picks. ShowReportDialog first rereads the journal,
 * then hands the dialog the entries and a loader that builds each report on demand. The dialog's
 * return offer calls PlanReturnAsked with the dialog as parent, so its messages appear over it.
 */
#include "app/pages/Report.h"

#include "app/pages/PlanTime.h"
#include "app/report/ReportDialog.h"
#include "data/Configuration.h"
#include "data/MainData.h"
#include "data/PlanReturn.h"
#include "win/MessageDlg.h"

namespace app {

void PlanReturnAsked(QWidget* parent, data::TMainDM& session, const QString& setId)
{
    TPlanTime time;
    // If the minute is not confirmed, nothing is planned and nothing is shown.
    if (!AskPlanTime(parent, session, {}, time,
                     QStringLiteral("Rückkehr: was die Änderung geschrieben hat, wird zurückgenommen, wie "
                                    "„Rückgängig“ es täte. Was seitdem geändert wurde, bleibt und wird genannt."),
                     nullptr, {}, false))
        return;
    const data::TPlanMade made = data::PlanReturnOfSet(session, setId, time.due);
    // A refused plan is told with its explanation and no further message.
    if (!made.Made())
        return TellNotPlanned(made.failure.Explanation());
    win::MessageDlg(QStringLiteral("Die Änderung wird am %1 um %2 Uhr zurückgenommen.")
                        .arg(time.due.toString(QStringLiteral("dd.MM.yyyy")), time.due.toString(QStringLiteral("HH:mm"))),
                    win::MsgKind::Information, win::MsgButtons::Ok, win::MsgResult::Ok);
}

void ShowReportDialog(QWidget* parent, data::TMainDM& session)
{
    session.ReadJournalAgain();
    report::TReportContext context;
    context.branchOffice = session.FilialeName;
    // Without a branch name in the session, the name configured in the configuration file of the
    // program folder is used.
    if (context.branchOffice.isEmpty())
        context.branchOffice = data::ConfiguredBranchOfficeName(
            data::ConfigurationFileName(data::TProcessInfo::Current().ProgramFolder));
    context.database = session.Filiale.Server + QLatin1Char(':') + session.Filiale.DatabaseFile;
    context.slotRates = session.VatRates;
    context.version = QStringLiteral(KOVANTEL_VERSION);
    // The plans are read once and copied into the loader, so every report loads against the same
    // list the entries were built from.
    const std::vector<data::TPlan> plans = session.Plans();
    report::TReportDialog dialog(parent, report::ReportEntries(session.Journal(), plans),
                                 [&session, plans, context](const QString& id) {
                                     return report::LoadReport(session.Journal(), plans, id, context);
                                 });
    // A change made for good turns out to be for a limited time: its return at a minute.
    dialog.OfferReturn([&session, &dialog](const QString& setId) { PlanReturnAsked(&dialog, session, setId); });
    dialog.exec();
}

} // namespace app
