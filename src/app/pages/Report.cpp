#include "app/pages/Report.h"

#include "app/report/ReportDialog.h"
#include "data/Configuration.h"
#include "data/MainData.h"

namespace app {

void ShowReportDialog(QWidget* parent, data::TMainDM& session)
{
    session.ReadJournalAgain();
    report::TReportContext context;
    context.branchOffice = session.FilialeName;
    if (context.branchOffice.isEmpty())
        context.branchOffice = data::ConfiguredBranchOfficeName(
            data::ConfigurationFileName(data::TProcessInfo::Current().ProgramFolder));
    context.database = session.Filiale.Server + QLatin1Char(':') + session.Filiale.DatabaseFile;
    context.slotRates = session.VatRates;
    context.version = QStringLiteral(KOVANTEL_VERSION);
    const std::vector<data::TPlan> plans = session.Plans();
    report::TReportDialog dialog(parent, report::ReportEntries(session.Journal(), plans),
                                 [&session, plans, context](const QString& id) {
                                     return report::LoadReport(session.Journal(), plans, id, context);
                                 });
    dialog.exec();
}

} // namespace app
