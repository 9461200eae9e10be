// "Bericht …" on each page: the report dialog over this database's journal and plans.

#include "app/MainForm.h"

#include "app/report/ReportDialog.h"
#include "data/Configuration.h"
#include "data/MainData.h"
#include "widgets/ActionButton.h"
#include "widgets/Resources.h"
#include "win/Guarded.h"

#include <QAction>
#include <QKeySequence>
#include <QToolButton>


namespace app {

namespace {

const QString ReportCaption = QStringLiteral("Bericht …");

} // namespace

void TMainFrm::CreateReportActions()
{
    // Ctrl+B on the page it belongs to; both open the same dialog, over the whole journal.
    auto action = [this](const char* name, QWidget* page) {
        auto* a = new QAction(ReportCaption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setIcon(widgets::LoadIcon(QStringLiteral("report")));
        GiveShortcut(a, {QKeySequence(Qt::CTRL | Qt::Key_B)}, QStringLiteral("Strg+B"), page,
                     QStringLiteral("Bericht der Änderungen als PDF oder CSV"));
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, [this] { win::Guarded([this] { ShowReportDialog(); }); });
        return a;
    };
    actReportGeneral = action("actReportGeneral", tsGeneral);
    actReportArticles = action("actReportArticles", tsArticles);
    // Below "Rückgängig" on the general page; on the articles page in the gap between the
    // boxes, above "Vormerken".
    btnReportGeneral =
        widgets::ActionButton(tsGeneral, "btnReportGeneral", actReportGeneral, QRect(745, 290, 110, 41), ReportCaption);
    btnReportGeneral->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnReportArticles =
        widgets::ActionButton(tsArticles, "btnReportArticles", actReportArticles, QRect(536, 362, 62, 58), ReportCaption);
    widgets::MakeNarrow(btnReportArticles, QStringLiteral("Bericht\n…"));
}

void TMainFrm::UpdateReportActions()
{
    if (!actReportGeneral)
        return; // not made yet
    bool any = false;
    if (MainDM && FEditMode)
        any = !MainDM->Journal().Sets().empty() || !MainDM->Plans().empty();
    actReportGeneral->setEnabled(any);
    actReportArticles->setEnabled(any);
}

void TMainFrm::ShowReportDialog()
{
    if (!MainDM)
        return;
    MainDM->ReadJournalAgain();
    report::TReportContext context;
    context.branchOffice = MainDM->FilialeName;
    if (context.branchOffice.isEmpty())
        context.branchOffice = data::ConfiguredBranchOfficeName(
            data::ConfigurationFileName(data::TProcessInfo::Current().ProgramFolder));
    context.database = MainDM->Filiale.Server + QLatin1Char(':') + MainDM->Filiale.DatabaseFile;
    context.slotRates = MainDM->VatRates;
    context.version = QStringLiteral(KOVANTEL_VERSION);
    const std::vector<data::TPlan> plans = MainDM->Plans();
    report::TReportDialog dialog(this, report::ReportEntries(MainDM->Journal(), plans),
                                 [this, plans, context](const QString& id) {
                                     return report::LoadReport(MainDM->Journal(), plans, id, context);
                                 });
    dialog.exec();
}

} // namespace app
