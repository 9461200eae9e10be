/*
 * Builds the list of reportable change sets and plans, and the report of one of them.
 * ReportEntries turns the journal's set summaries and the given plans into TReportEntry rows, and
 * EntryText renders one row as a German line. LoadReport resolves an id to a set first, then to a
 * plan. It adds the journal's damage and cut-short details and a partner line that links a change
 * to its return.
 */
#include "app/report/ReportSource.h"

#include "app/report/GermanNumbers.h"

#include <algorithm>

namespace app::report {

std::vector<TReportEntry> ReportEntries(records::TJournal& journal, const std::vector<records::TPlan>& plans)
{
    std::vector<TReportEntry> entries;
    const auto& sets = journal.Sets();
    // Walks the summaries from the end, so after the stable sort equal times list the
    // later-written set first.
    for (auto it = sets.rbegin(); it != sets.rend(); ++it) {
        TReportEntry e;
        e.id = it->id;
        e.time = ServerClockOf(it->time);
        e.station = it->station;
        e.kind = it->kind;
        e.items = it->articles + it->rates;
        e.skipped = it->skipped;
        e.takenBack = it->takenBack;
        e.damagedLines = it->damagedLines;
        // Stays -1 unless the summary says the set was cut short; then it holds the count the set
        // was meant to have.
        e.cutShortOf = it->CutShort() ? it->intended : -1;
        entries.push_back(e);
    }
    // The file order is the order of writing; a set dated by another server's clock can
    // stand out of it, so the list goes by time, newest first, ties as written.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TReportEntry& a, const TReportEntry& b) { return a.time > b.time; });
    // Plans are appended after the sort, in the caller's order, so they always follow every set.
    for (const records::TPlan& p : plans) {
        TReportEntry e;
        e.of = TReportOf::Plan;
        e.id = p.id;
        e.time = p.due;
        e.station = p.station;
        e.kind = p.kind;
        // Articles and rate slots both count: 3 articles and 2 rate slots give 5.
        e.items = int(p.articles.size() + p.rateSlots.size());
        entries.push_back(e);
    }
    return entries;
}

QString EntryText(const TReportEntry& e)
{
    const QString page = PageName(e.kind);
    // A plan has no written or taken-back counts; its unit word is "Sätze" for General pages and
    // "Artikel" for all others.
    if (e.of == TReportOf::Plan)
        return QStringLiteral("vorgemerkt für %1   %2   %3   %4 %5")
            .arg(TimeText(e.time), e.station, page, GermanCount(e.items),
                 e.kind == records::TPageKind::General ? QStringLiteral("Sätze") : QStringLiteral("Artikel"));
    // The words of the report itself: an item the take-back left alone is "nicht
    // zurückgenommen" there, so here too.
    QString text = QStringLiteral("%1   %2   %3   geschrieben %4, zurückgenommen %5, nicht zurückgenommen %6")
                       .arg(TimeText(e.time), e.station, page, GermanCount(e.items), GermanCount(e.takenBack),
                            GermanCount(e.skipped));
    const QString incomplete = IncompleteReasons(e.damagedLines, e.cutShortOf, std::size_t(e.items));
    if (!incomplete.isEmpty())
        text += QStringLiteral(" (unvollständig: %1)").arg(incomplete);
    return text;
}

std::optional<TReport> LoadReport(records::TJournal& journal, const std::vector<records::TPlan>& plans,
                                  const QString& id, const TReportContext& context)
{
    QString wanted = id;
    // The entries are built without plans, so the keyword can only pick a set; an empty journal
    // gives nothing.
    if (wanted.isEmpty() || wanted == LatestKeyword) {
        const std::vector<TReportEntry> entries = ReportEntries(journal, {});
        if (entries.empty())
            return std::nullopt;
        wanted = entries.front().id;
    }
    auto returnText = [](const QDateTime& due) {
        return QStringLiteral("Rückkehr am %1 vorgemerkt").arg(due.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    };
    // A set wins over a plan that happens to share its id.
    if (const std::optional<records::TChangeSet> set = journal.ReadSet(wanted)) {
        TReport report = ReportOfSet(*set, context);
        // No break, so if several summaries carry this id, the last one's damage and cut-short
        // values stand.
        for (const records::TSetSummary& s : journal.Sets())
            if (s.id == wanted) {
                report.damagedLines = s.damagedLines;
                report.cutShortOf = s.CutShort() ? s.intended : -1;
            }
        // Any return plan that lists this set makes it the partner; the last such plan in the list
        // wins.
        for (const records::TPlan& p : plans)
            if (p.isReturn && p.returnSets.contains(wanted))
                report.partner = returnText(p.due);
        return report;
    }
    for (const records::TPlan& p : plans)
        if (p.id == wanted) {
            TReport report = ReportOfPlan(p, context);
            // A change plan names its return by returnPlan, and a return plan names its change by
            // returnOf; a later match overwrites an earlier one.
            for (const records::TPlan& other : plans)
                if (!p.returnPlan.isEmpty() && other.id == p.returnPlan)
                    report.partner = returnText(other.due);
                else if (p.isReturn && other.id == p.returnOf)
                    report.partner = QStringLiteral("Rückkehr zur Änderung, vorgemerkt für %1")
                                         .arg(other.due.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
            // A return whose change plan is not among the plans points to the journal sets it
            // undoes, their times joined in journal order.
            if (p.isReturn && report.partner.isEmpty()) {
                QStringList times;
                for (const records::TSetSummary& s : journal.Sets())
                    if (p.returnSets.contains(s.id))
                        times << s.time.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
                report.partner = QStringLiteral("Rückkehr zur Änderung vom %1").arg(times.join(QStringLiteral(", ")));
            }
            return report;
        }
    return std::nullopt;
}

} // namespace app::report
