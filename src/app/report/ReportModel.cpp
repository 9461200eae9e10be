/*
 * Builds a TReport from a journal change set or from a plan, and supplies the German texts that
 * the report's outputs share. ReportOfSet and ReportOfPlan copy the items into report rows and
 * take the creator and recorded rates through Stamp. They then call Group, which orders the
 * articles and fills groups and skipped, and then Count, which reads the ordered articles for the
 * totals and chart bars. The remaining functions format slots, rates, times, incompleteness notes
 * and a file name from a finished report.
 */
#include "app/report/ReportModel.h"

#include "app/report/GermanNumbers.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <map>

namespace app::report {

namespace {

// The label shown for the group of articles whose group text is empty; that group sorts last.
const QString NoGroup = QStringLiteral("ohne Warengruppe");

// The product groups in the order a German reader looks them up, the articles of one group
// by id; the groups are few, so only they are compared by the locale's rules.
void Group(TReport& report)
{
    // Maps each distinct group text to its position in the sorted order. It is filled with 0 first
    // only to drop duplicates, and the real ranks are set after sorting.
    QHash<QString, int> rank;
    QStringList names;
    for (const TReportArticle& a : report.articles)
        if (!rank.contains(a.group)) {
            rank.insert(a.group, 0);
            names << a.group;
        }
    // The plain comparison breaks ties that localeAwareCompare reports between different strings,
    // so the order of distinct names is strict and repeatable.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        // Articles without a group come last.
        if (a.isEmpty() != b.isEmpty())
            return b.isEmpty();
        const int c = QString::localeAwareCompare(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    for (int i = 0; i < names.size(); ++i)
        rank[names[i]] = i;
    // Stable, so articles with the same group and the same id keep their journal order.
    std::stable_sort(report.articles.begin(), report.articles.end(),
                     [&rank](const TReportArticle& a, const TReportArticle& b) {
                         const int ra = rank.value(a.group), rb = rank.value(b.group);
                         return ra != rb ? ra < rb : a.artikelid < b.artikelid;
                     });
    // A group's index equals its rank, so rank.value(a.group) finds an article's group directly.
    report.groups.resize(names.size());
    for (int i = 0; i < names.size(); ++i)
        report.groups[i].name = names[i].isEmpty() ? NoGroup : names[i];
    // Indices go in after sorting, so each group's list and the skipped list are ascending in
    // report order.
    for (std::size_t i = 0; i < report.articles.size(); ++i) {
        const TReportArticle& a = report.articles[i];
        report.groups[rank.value(a.group)].articles.push_back(i);
        if (a.state == records::TItemState::Skipped)
            report.skipped.push_back(i);
    }
}

// Slots and articles feed the same three totals, so written, takenBack and skippedCount count both
// kinds of item.
void Count(TReport& report)
{
    // Every state other than TakenBack or Skipped counts as written, so a plan's Open items all
    // land in written.
    auto tally = [&report](records::TItemState state) {
        if (state == records::TItemState::TakenBack)
            ++report.takenBack;
        else if (state == records::TItemState::Skipped)
            ++report.skippedCount;
        else
            ++report.written;
    };
    for (const TReportSlot& s : report.rateSlots)
        tally(s.state);
    // The maps are keyed by slot and default-construct a bar on first use. An article adds 1 to
    // its old slot's before count, and 1 to the after count of its new slot, or of its old slot
    // when the change left that side alone. For example, oldIh 1 with no newIh gives bar 1 both
    // before and after.
    std::map<vat::TSlotNumber, TChartBar> ih, ah;
    for (const TReportArticle& a : report.articles) {
        tally(a.state);
        ++ih[a.oldIh].before;
        ++ih[a.newIh ? vat::TSlotNumber(*a.newIh) : a.oldIh].after;
        ++ah[a.oldAh].before;
        ++ah[a.newAh ? vat::TSlotNumber(*a.newAh) : a.oldAh].after;
    }
    // No slot first, then by number: std::optional orders so.
    for (auto& [slot, bar] : ih) {
        // The bar was created empty by the map, so its slot is taken from the key.
        bar.slot = slot;
        report.inHouse.push_back(bar);
    }
    for (auto& [slot, bar] : ah) {
        bar.slot = slot;
        report.outOfHouse.push_back(bar);
    }
}

// Who made it, and the rates its slots meant then: these name the articles' slots better
// than today's rates, and without a database.
void Stamp(TReport& report, const records::TSetStamp& stamp)
{
    // The recorded rates replace the context's only if at least one slot existed. Otherwise the
    // caller's rates, or none, stay, and ratesAtChange stays false.
    report.user = stamp.user;
    if (stamp.slotRates && std::any_of(stamp.slotRates->begin(), stamp.slotRates->end(),
                                       [](const vat::TVatRateSlot& s) { return s.Exists; })) {
        report.context.slotRates = stamp.slotRates;
        report.ratesAtChange = true;
    }
}

} // namespace

QString PageName(records::TPageKind kind)
{
    return kind == records::TPageKind::General ? QStringLiteral("Allgemein") : QStringLiteral("Artikel");
}

QString StateText(records::TItemState state, const QString& note)
{
    switch (state) {
    case records::TItemState::TakenBack:
        return QStringLiteral("zurückgenommen");
    case records::TItemState::Skipped:
        return note.isEmpty() ? QStringLiteral("nicht zurückgenommen")
                              : QStringLiteral("nicht zurückgenommen: %1").arg(note);
    // Open and any other state give no text.
    default:
        return QString();
    }
}

// The journal time is an instant whose local wall-clock reading is the server's clock. Its local
// date and time fields are relabelled as UTC without shifting, so that TimeText's toUTC returns
// the same fields. For example, an instant reading 14:30 locally becomes 14:30 UTC.
QDateTime ServerClockOf(const QDateTime& journalTime)
{
    const QDateTime local = journalTime.toLocalTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

QString TimeText(const QDateTime& serverClock)
{
    return serverClock.toUTC().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString SlotLabel(const vat::TSlotNumber& slot, const TReportContext& context, bool withRate)
{
    if (!slot)
        return QStringLiteral("kein Satz");
    const QString label = QStringLiteral("Satz %1").arg(*slot);
    // Without a rate, or when the slot is outside the known slots or does not exist, the bare
    // "Satz n" is shown.
    if (!withRate || !context.slotRates || *slot < 0 || *slot >= int(context.slotRates->size()) ||
        !(*context.slotRates)[*slot].Exists)
        return label;
    return QStringLiteral("%1 (%2)").arg(label, GermanRate((*context.slotRates)[*slot].Rate));
}

std::optional<double> RecordedRate(const TReport& report, const vat::TSlotNumber& slot)
{
    const auto& rates = report.context.slotRates;
    // Gives a rate only for rates the set or plan recorded, never for the window's current ones.
    if (!report.ratesAtChange || !rates || !slot || *slot < 0 || *slot >= int(rates->size()) ||
        !(*rates)[*slot].Exists)
        return std::nullopt;
    return (*rates)[*slot].Rate;
}

QString LineNumbers(const std::vector<qint64>& lines)
{
    QStringList numbers;
    for (const qint64 n : lines)
        numbers << QString::number(n);
    return numbers.join(QStringLiteral(", "));
}

QString DamageText(const TReport& report)
{
    QStringList parts;
    // A value of zero or more means the pass stopped: it records how many articles were meant, set
    // against how many the report holds.
    if (report.cutShortOf >= 0)
        parts << QStringLiteral("Unvollständig: Die Änderung brach ab, weil das Änderungsjournal nicht geschrieben "
                                "werden konnte; verzeichnet sind %1 der %2 vorgesehenen Artikel.")
                     .arg(GermanCount(report.articles.size()), GermanCount(std::size_t(report.cutShortOf)));
    if (!report.damagedLines.empty()) {
        // The count of damaged lines chooses the German singular or plural forms throughout the
        // sentence.
        const bool one = report.damagedLines.size() == 1;
        parts << QStringLiteral("Unvollständig: %1 %2 des Änderungsjournals %3 beschädigt. Was %4, fehlt in diesem "
                                "Bericht; die Zahlen zählen nur das Lesbare.")
                     .arg(one ? QStringLiteral("Zeile") : QStringLiteral("Zeilen"), LineNumbers(report.damagedLines),
                          one ? QStringLiteral("ist") : QStringLiteral("sind"),
                          one ? QStringLiteral("sie enthielt") : QStringLiteral("sie enthielten"));
    }
    return parts.join(QLatin1Char(' '));
}

QString IncompleteReasons(const std::vector<qint64>& damagedLines, int cutShortOf, std::size_t recorded)
{
    QStringList reasons;
    // The damaged lines come first, then the cut-short note, joined by "; "; if neither applies,
    // the result is empty.
    if (!damagedLines.empty())
        reasons << QStringLiteral("beschädigt in Zeile %1").arg(LineNumbers(damagedLines));
    if (cutShortOf >= 0)
        reasons << QStringLiteral("abgebrochen, %1 von %2 Artikeln verzeichnet")
                       .arg(GermanCount(recorded), GermanCount(std::size_t(cutShortOf)));
    return reasons.join(QStringLiteral("; "));
}

QString DefaultBaseName(const TReport& report)
{
    // "Kovantel" is used when no branch office is set. Every character in the list, and every
    // control character below 0x20, becomes "_".
    QString office = report.context.branchOffice.isEmpty() ? QStringLiteral("Kovantel") : report.context.branchOffice;
    // What Windows and the file dialogs refuse in a name, and blanks, which a shell splits.
    for (QChar& c : office)
        if (QStringLiteral("\\/:*?\"<>| ").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    // Builds "Mwst-<Vormerkung|Aenderung>-<yyyy-MM-dd-HHmm>-<office>". The time's UTC fields are
    // the server clock's reading.
    return QStringLiteral("Mwst-%1-%2-%3")
        .arg((report.of == TReportOf::Plan) ? QStringLiteral("Vormerkung") : QStringLiteral("Aenderung"),
             report.time.toUTC().toString(QStringLiteral("yyyy-MM-dd-HHmm")), office);
}

TReport ReportOfSet(const records::TChangeSet& set, const TReportContext& context)
{
    TReport report;
    report.id = set.id;
    report.kind = set.kind;
    report.station = set.station;
    // A set's time is converted to server-clock form, while a plan's due time is taken as it
    // stands.
    report.time = ServerClockOf(set.time);
    report.context = context;
    Stamp(report, set.stamp);
    for (const auto& t : set.takenBack) {
        // takenBackAt and takenBackBy are filled together and stay the same length, and Head
        // indexes both with the same i.
        report.takenBackAt.push_back(ServerClockOf(t.time));
        report.takenBackBy.push_back(t.station);
    }
    for (const records::TJournalSlot& s : set.rateSlots) {
        TReportSlot slot{s.slot, s.oldRate, s.newRate, {}, s.state, s.note};
        for (const records::TJournalAccount& k : s.accounts)
            slot.accounts.push_back({k.kontonr, k.kontobezeichnung, k.oldRate, s.newRate});
        report.rateSlots.push_back(std::move(slot));
    }
    report.articles.reserve(set.articles.size());
    for (const records::TJournalArticle& a : set.articles)
        report.articles.push_back(
            {a.artikelid, a.artikelbezeichnung, a.warengruppe, a.oldIh, a.oldAh, a.newIh, a.newAh, a.state, a.note});
    // Group must run before Count and before any output reads groups or skipped.
    Group(report);
    Count(report);
    return report;
}

TReport ReportOfPlan(const records::TPlan& plan, const TReportContext& context)
{
    TReport report;
    report.of = TReportOf::Plan;
    report.id = plan.id;
    report.kind = plan.kind;
    report.station = plan.station;
    report.time = plan.due;
    report.planReason = plan.reason;
    report.context = context;
    Stamp(report, plan.stamp);
    for (const records::TPlanSlot& s : plan.rateSlots)
        report.rateSlots.push_back({s.slot, s.oldRate, s.newRate, {}, records::TItemState::Open, {}});
    report.articles.reserve(plan.articles.size());
    for (const records::TPlanArticle& a : plan.articles)
        report.articles.push_back({a.artikelid, a.artikelbezeichnung, a.warengruppe, a.oldIh, a.oldAh, a.newIh,
                                   a.newAh, records::TItemState::Open, {}});
    Group(report);
    Count(report);
    return report;
}

} // namespace app::report
