#pragma once

// What can be reported: the change sets of a database's journal and its pending plans, and
// the report of one of them. Shared by the dialog and the command line.

#include "app/report/ReportModel.h"

#include "records/Journal.h"
#include "records/PlanStore.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace app::report {

struct TReportEntry
{
    TReportOf of = TReportOf::ChangeSet;
    QString id;
    QDateTime time; // server clock, as the report carries it
    QString station;
    records::TPageKind kind = records::TPageKind::Articles;
    int items = 0; // written (a set) or planned (a plan)
    int skipped = 0;
    int takenBack = 0;
    std::vector<qint64> damagedLines; // of the journal, a set's that could not be read
    int cutShortOf = -1;              // as TReport's
};

// The journal's sets, newest first, then the plans, earliest due first.
std::vector<TReportEntry> ReportEntries(records::TJournal& journal, const std::vector<records::TPlan>& plans);
// "01.01.2027 00:00  Kasse1  Artikel  geschrieben 3, zurückgenommen 1, nicht zurückgenommen 1"
// and for a plan "vorgemerkt für 01.01.2027 00:00  Kasse1  Artikel  5 Artikel".
QString EntryText(const TReportEntry& entry);

// The report of the set or plan `id`; "letzte" (or nothing) is the journal's newest set.
// Nothing when there is no such set or plan.
std::optional<TReport> LoadReport(records::TJournal& journal, const std::vector<records::TPlan>& plans,
                                  const QString& id, const TReportContext& context);

// What names the journal's newest set in place of its id ("--report letzte").
inline const QString LatestKeyword = QStringLiteral("letzte");

} // namespace app::report
