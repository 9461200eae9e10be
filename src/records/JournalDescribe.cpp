// The journal as a person reads it ("--journal").

#include "records/Journal.h"

#include "records/RecordLines.h"
#include "vat/ProtocolText.h"

#include <QDir>
#include <QFile>

namespace records {

namespace {

// Shows a stored time in this machine's time zone, day first, to the second.
QString LocalTime(const QDateTime& t)
{
    return t.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

} // namespace

// Streams the journal to `out` piece by piece: a header with file and database, then each set in
// file order with its head, its take-backs, its rate slots with their accounts, and last its
// articles.
void TJournal::Describe(const std::function<void(const QString&)>& out)
{
    // Brings the index up to the file's current end, so that sets appended since the last read are
    // listed too.
    Refresh();
    // Gives the suffix for an item's state: open items get none, and skipped ones carry their kept
    // reason.
    auto state = [](TItemState s, const QString& note) {
        switch (s) {
        case TItemState::TakenBack:
            return QStringLiteral(" [zurückgenommen]");
        case TItemState::Skipped:
            return QStringLiteral(" [nicht zurückgenommen: %1]").arg(note);
        default:
            return QString();
        }
    };
    out(QStringLiteral("Änderungsjournal %1\nDatenbank %2\n").arg(QDir::toNativeSeparators(m_fileName), m_key));
    if (m_index.Sets().empty())
        out(QStringLiteral("Keine Änderungen verzeichnet.\n"));
    QFile file(m_fileName);
    // With no sets nothing is read, so the file need not exist; with sets, a file that cannot be
    // opened ends the listing after its header.
    if (!m_index.Sets().empty() && !file.open(QIODevice::ReadOnly))
        return;
    for (const TSetSummary& summary : m_index.Sets()) {
        QStringList damaged;
        for (const qint64 n : summary.damagedLines)
            damaged << QString::number(n);
        // The marker shows only when HasOpenItems() is false and at least one item was settled: 3
        // taken back, 1 skipped gives it, while 0 taken back and 0 skipped does not.
        QString text =
            QStringLiteral("\n%1  %2  Station %3  %4%5%6\n")
                .arg(LocalTime(summary.time), summary.id, summary.station,
                     summary.kind == TPageKind::General ? QStringLiteral("Allgemein") : QStringLiteral("Artikel"),
                     summary.HasOpenItems() || summary.takenBack + summary.skipped == 0
                         ? QString()
                         : QStringLiteral("  (zurückgenommen)"),
                     damaged.isEmpty() ? QString()
                                       : QStringLiteral("  (beschädigt in Zeile %1)").arg(damaged.join(QStringLiteral(", "))));
        const std::optional<TChangeSet> set = ReadSet(file, summary);
        for (const auto& t : summary.takenBackBy)
            text += QStringLiteral("  rückgängig gemacht am %1 von Station %2\n").arg(LocalTime(t.time), t.station);
        for (const TJournalSlot& s : set->rateSlots) {
            text += QStringLiteral("  Mwst Satz %1: %2 → %3%4\n")
                        .arg(s.slot)
                        .arg(vat::FormatRatePercent(s.oldRate), vat::FormatRatePercent(s.newRate),
                             state(s.state, s.note));
            for (const TJournalAccount& k : s.accounts)
                text += QStringLiteral("    Konto %1 %2 (vorher %3)\n")
                            .arg(k.kontonr)
                            .arg(k.kontobezeichnung, vat::FormatRatePercent(k.oldRate));
        }
        out(text);
        // Each article is passed on its own, after the set's head and slots.
        for (const TJournalArticle& a : set->articles)
            out(QStringLiteral("  Artikel %1 %2 (%3): Satz %4/%5 → %6/%7%8\n")
                    .arg(a.artikelid)
                    .arg(a.artikelbezeichnung, a.warengruppe, records::SlotText(a.oldIh), records::SlotText(a.oldAh))
                    .arg(a.newIh)
                    .arg(a.newAh)
                    .arg(state(a.state, a.note)));
    }
}

QString TJournal::Describe()
{
    QString all;
    // Joins the streamed pieces into one string.
    Describe([&all](const QString& piece) { all += piece; });
    return all;
}

} // namespace records
