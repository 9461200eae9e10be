/*
 * Turns a records::TJournal into text a person reads: the file and key, then each change set with
 * its heading, its connections, its rate slots and its articles, each marked with the state of its
 * take-back. The first DescribeJournal first indexes the planned returns by set id, so that a
 * set's heading can say when its return is due. It then passes the text piece by piece to `out`.
 * The QString overload only collects those pieces. ForEachSet gives a summary and a set that may
 * be absent; when the set is absent, only the heading is written.
 */
#include "app/JournalText.h"

#include "records/PlanStore.h"

#include "app/ConnectionsText.h"

#include "app/report/GermanNumbers.h"
#include "records/Journal.h"
#include "records/RecordLines.h"

#include <QDir>
#include <QHash>
#include <QStringList>

namespace app {

namespace {

QString LocalTime(const QDateTime& t)
{
    // Converts to local time and includes seconds; the return dates below use neither toLocalTime
    // nor seconds.
    return t.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString StateText(records::TItemState s, const QString& note)
{
    // Any other state adds nothing, so items still open are shown without a mark.
    switch (s) {
    case records::TItemState::TakenBack:
        return QStringLiteral(" [zurückgenommen]");
    case records::TItemState::Skipped:
        return QStringLiteral(" [nicht zurückgenommen: %1]").arg(note);
    default:
        return QString();
    }
}

QString SetHeading(const records::TSetSummary& summary)
{
    // Damaged line numbers are joined with commas, for example "3, 7".
    QStringList damaged;
    for (const qint64 n : summary.damagedLines)
        damaged << QString::number(n);
    // "(zurückgenommen)" appears only when no item is open and at least one was taken back or
    // skipped. For example, 2 taken back and 1 skipped with none open gets the mark, while a set
    // with no such items gets none.
    QString text =
        QStringLiteral("\n%1  %2  Station %3  %4%5%6%7\n")
            .arg(LocalTime(summary.time), summary.id, summary.station,
                 summary.kind == records::TPageKind::General ? QStringLiteral("Allgemein")
                                                             : QStringLiteral("Artikel"),
                 summary.HasOpenItems() || summary.takenBack + summary.skipped == 0
                     ? QString()
                     : QStringLiteral("  (zurückgenommen)"),
                 damaged.isEmpty()
                     ? QString()
                     : QStringLiteral("  (beschädigt in Zeile %1)").arg(damaged.join(QStringLiteral(", "))),
                 // Its pass stopped at a batch the journal could not take.
                 summary.CutShort() ? QStringLiteral("  (unvollständig: abgebrochen, %1 von %2 Artikeln verzeichnet)")
                                          .arg(report::GermanCount(std::size_t(summary.articles)),
                                               report::GermanCount(std::size_t(summary.intended)))
                                    : QString());
    // Each take-back gets its own line. A return names the set's own day and then when and from
    // which station it ran.
    for (const auto& t : summary.takenBackBy)
        text += t.isReturn ? QStringLiteral("  Rückkehr zu Satz vom %1 ausgeführt am %2 von Station %3\n")
                                 .arg(summary.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")),
                                      LocalTime(t.time), t.station)
                           : QStringLiteral("  rückgängig gemacht am %1 von Station %2\n").arg(LocalTime(t.time), t.station);
    return text;
}

QString SlotLines(const records::TChangeSet& set)
{
    QString text;
    // Each slot shows its old and new rate, followed by its accounts, indented, with their old
    // rates.
    for (const records::TJournalSlot& s : set.rateSlots) {
        text += QStringLiteral("  Mwst Satz %1: %2 → %3%4\n")
                    .arg(s.slot)
                    .arg(report::GermanRate(s.oldRate), report::GermanRate(s.newRate),
                         StateText(s.state, s.note));
        for (const records::TJournalAccount& k : s.accounts)
            text += QStringLiteral("    Konto %1 %2 (vorher %3)\n")
                        .arg(k.kontonr)
                        .arg(k.kontobezeichnung, report::GermanRate(k.oldRate));
    }
    return text;
}

QString ArticleLine(const records::TJournalArticle& a)
{
    // A side the change left alone kept what the row held.
    auto next = [](const std::optional<std::int32_t>& n) {
        return n ? QString::number(*n) : QStringLiteral("unverändert");
    };
    // Old slots go through records::SlotText; a new side that is empty reads "unverändert", for
    // example "→ 3/unverändert".
    return QStringLiteral("  Artikel %1 %2 (%3): Satz %4/%5 → %6/%7%8\n")
        .arg(a.artikelid)
        .arg(a.artikelbezeichnung, a.warengruppe, records::SlotText(a.oldIh), records::SlotText(a.oldAh),
             next(a.newIh), next(a.newAh), StateText(a.state, a.note));
}

// Who else was connected when a plan's run wrote the set: tills that had to be restarted.
QString ConnectionLines(const records::TChangeSet& set)
{
    QString text;
    // Both lines can appear: the reason why connections were not known, then any connections
    // recorded.
    if (!set.connectionsUnknown.isEmpty())
        text += QStringLiteral("  Weitere Verbindungen nicht feststellbar: %1\n").arg(set.connectionsUnknown);
    for (const records::TJournalConnection& c : set.connections) {
        // Uses ConnectionText, so an empty `from` reads "auf dem Server".
        text += QStringLiteral("  Weitere Verbindung: %1\n").arg(ConnectionText(c.from, c.process, c.user, c.since));
    }
    return text;
}

} // namespace

void DescribeJournal(records::TJournal& journal, const std::function<void(const QString&)>& out,
                     const std::vector<records::TPlan>& plans)
{
    // A change for a limited time: the return planned for it, by its set.
    QHash<QString, QDateTime> returns;
    // Only return plans are indexed; if two plans name the same set, the later one replaces the
    // earlier in the hash.
    for (const records::TPlan& plan : plans)
        if (plan.isReturn)
            for (const QString& setId : plan.returnSets)
                returns.insert(setId, plan.due);
    // The path is shown with the platform's own separators.
    out(QStringLiteral("Änderungsjournal %1\nDatenbank %2\n")
            .arg(QDir::toNativeSeparators(journal.FileName()), journal.Key()));
    // An empty journal still gets its header, followed by this line.
    if (journal.Sets().empty())
        out(QStringLiteral("Keine Änderungen verzeichnet.\n"));
    journal.ForEachSet(
        [&](const records::TSetSummary& summary, const std::optional<records::TChangeSet>& set) {
            // A set whose items could not be read at all still shows its heading.
            QString heading = SetHeading(summary);
            // Appended after the heading's own trailing newline, so it starts on a line of its
            // own.
            if (const auto back = returns.constFind(summary.id); back != returns.constEnd())
                heading += QStringLiteral("  Rückkehr am %1 vorgemerkt\n")
                               .arg(back->toString(QStringLiteral("dd.MM.yyyy HH:mm")));
            // The heading and the set's connection and slot lines form one piece; each article is
            // then its own piece.
            out(heading + (set ? ConnectionLines(*set) + SlotLines(*set) : QString()));
            if (!set)
                return;
            for (const records::TJournalArticle& a : set->articles)
                out(ArticleLine(a));
        });
}

QString DescribeJournal(records::TJournal& journal, const std::vector<records::TPlan>& plans)
{
    QString all;
    // The pieces are collected in the order `out` receives them.
    DescribeJournal(journal, [&all](const QString& piece) { all += piece; }, plans);
    return all;
}

} // namespace app
