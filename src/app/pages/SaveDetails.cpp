/*
 * Turns saves, take-backs, planned runs, previews and failed database opens into the German texts
 * the user reads. Results from three sources are first mapped onto one TSaveOutcome by
 * ArticleSaveOutcome, TakeBackOutcome and PlanOutcome. DescribeOutcome renders that into a
 * headline, grouped details and a message kind, and ShowOutcome displays it. Preview texts for
 * article and general changes and for their take-backs are built directly from the preview rows.
 * All counts go through CountText, so numbers follow the locale's grouping.
 */
#include "app/pages/SaveDetails.h"

#include "data/RowChecks.h"
#include "vat/ProtocolText.h"

#include <QHash>
#include <QLocale>

#include <map>

namespace app {

namespace {

const QString Arrow = QStringLiteral(" → ");

// The client's words often run over several lines; they stay indented under their item.
QString Indented(const QString& text)
{
    // Every newline gets four spaces after it; the first line is left as is, since callers put it
    // after a prefix.
    return QString(text).replace(QLatin1Char('\n'), QStringLiteral("\n    "));
}

QString GroupOf(const QString& warengruppe)
{
    // An empty group key is named "ohne Warengruppe", e.g. in "Brot (ohne Warengruppe)".
    return warengruppe.isEmpty() ? QStringLiteral("ohne Warengruppe") : warengruppe;
}

// "7,00 % (Satz 1)"; five slots give a handful of such texts for any number of articles,
// so each is made once.
class SlotTexts
{
public:
    const QString& operator()(double rate, const vat::TSlotNumber& slot)
    {
        // The key is the exact rate and slot pair. A slot without a value reads "kein Satz".
        // std::map references stay valid after later inserts, so several results can be held in
        // one expression.
        const auto key = std::make_pair(rate, slot);
        auto it = m_texts.find(key);
        if (it == m_texts.end()) {
            const QString number = slot ? QStringLiteral("Satz %1").arg(*slot) : QStringLiteral("kein Satz");
            it = m_texts.emplace(key, QStringLiteral("%1 (%2)").arg(vat::FormatRatePercent(rate), number))
                     .first;
        }
        return it->second;
    }

private:
    std::map<std::pair<double, vat::TSlotNumber>, QString> m_texts;
};

} // namespace

QString CountText(std::size_t n)
{
    // Uses the default QLocale, e.g. 30340 becomes "30.340" under a German locale.
    return QLocale().toString(static_cast<qulonglong>(n));
}

namespace {

// The words an outcome's headline is made of, for a save and for a take-back.
struct TVerbWords
{
    QString participle;
    QString cancelled;
    QString failed;
    QString done;
    QString journal;
};

const TVerbWords& WordsOf(TOutcomeVerb verb)
{
    // The function-local statics are built once, on first use. Any verb other than Save gets the
    // take-back words.
    static const TVerbWords save{
        QStringLiteral("gespeichert"), QStringLiteral("Der Speichervorgang wurde abgebrochen."),
        QStringLiteral("Beim Speichern ist ein Fehler aufgetreten!"),
        QStringLiteral("Die Änderungen sind gespeichert"),
        QStringLiteral(
            "Die Änderung konnte nicht im Änderungsjournal vermerkt werden und kann nicht rückgängig "
            "gemacht werden.")};
    static const TVerbWords takeBack{
        QStringLiteral("zurückgesetzt"), QStringLiteral("Das Rückgängigmachen wurde abgebrochen."),
        QStringLiteral("Beim Rückgängigmachen ist ein Fehler aufgetreten!"),
        QStringLiteral("Die Änderung ist rückgängig gemacht"),
        QStringLiteral("Die Rücknahme konnte nicht im Änderungsjournal vermerkt werden; die Änderung wird "
                       "weiter zum Rückgängigmachen angeboten.")};
    return verb == TOutcomeVerb::Save ? save : takeBack;
}

// "1 Artikel", "3 Artikel", "1 Mwst Satz", "2 Mwst Sätze".
QString CountOf(std::size_t n, bool rateSlots)
{
    // "Artikel" keeps one form for any count; only the slot noun changes between Satz and Sätze.
    if (!rateSlots)
        return QStringLiteral("%1 Artikel").arg(CountText(n));
    return QStringLiteral("%1 %2").arg(CountText(n),
                                       n == 1 ? QStringLiteral("Mwst Satz") : QStringLiteral("Mwst Sätze"));
}

// "11.011 von 30.340 Artikeln gespeichert".
QString Tally(const TSaveOutcome& o)
{
    // After "von" the dative plural is needed ("Artikeln", "Mwst Sätzen"); a total of 1 takes the
    // singular. Example: written 11011 of total 30340 gives "11.011 von 30.340 Artikeln
    // gespeichert".
    const QString noun = o.rateSlots
                             ? (o.total == 1 ? QStringLiteral("Mwst Satz") : QStringLiteral("Mwst Sätzen"))
                             : (o.total == 1 ? QStringLiteral("Artikel") : QStringLiteral("Artikeln"));
    return QStringLiteral("%1 von %2 %3 %4")
        .arg(CountText(o.written), CountText(o.total), noun, WordsOf(o.verb).participle);
}

QString Headline(const TSaveOutcome& o)
{
    const TVerbWords& w = WordsOf(o.verb);
    // Counts as failed when either single items failed or a general failure text is present.
    const bool failed = !o.notWritten.empty() || !o.failure.isEmpty();
    const QString nothing = QStringLiteral("Es wurde nichts %1.").arg(w.participle);
    QString text;
    // Precedence runs cancelled, then failed, then partly left alone, then done. A cancel with
    // nothing written reads "Der Speichervorgang wurde abgebrochen. Es wurde nichts gespeichert."
    if (o.cancelled) {
        text = w.cancelled + QLatin1Char(' ') + (o.written == 0 ? nothing : Tally(o) + QLatin1Char('.'));
    } else if (failed) {
        text = w.failed + QStringLiteral("\r\n");
        if (o.written == 0)
            text += nothing;
        else
            text += QStringLiteral("%1, %2 nicht.").arg(Tally(o), CountText(o.notWritten.size()));
    } else if (!o.leftAlone.empty()) {
        // Left-alone rows alone are not a failure: the headline still reports the save as done,
        // only in part.
        const QString left = QStringLiteral("%1 belassen").arg(CountText(o.leftAlone.size()));
        text = o.written == 0 ? QStringLiteral("Es wurde nichts %1, %2.").arg(w.participle, left)
                              : QStringLiteral("%1, zum Teil: %2, %3.").arg(w.done, Tally(o), left);
    } else {
        text = QStringLiteral("%1 (%2).").arg(w.done, CountOf(o.written, o.rateSlots));
    }
    // The notes for still-planned rows and the journal are appended after any headline and join
    // with "\r\n", as the failure line does.
    if (o.stillPlanned)
        text += QStringLiteral("\r\nWas nicht geschrieben wurde, bleibt vorgemerkt.");
    if (!o.journalFailure.isEmpty())
        text += QStringLiteral("\r\n") + w.journal;
    return text;
}

// Each reason once, with its count, and each item once under it, reasons in the order they
// first came up: a cancel of a chain's save leaves tens of thousands of items of one reason.
// A general change mixes slots and accounts: its counts go without a noun.
void AppendGroups(QStringList& lines, const std::vector<TOutcomeItem>& items, bool rateSlots)
{
    struct TGroup
    {
        QString why;
        QStringList items;
    };
    // The vector keeps the reasons in first-seen order; the hash only maps a reason to its
    // position, so grouping takes one pass.
    std::vector<TGroup> groups;
    QHash<QString, std::size_t> index;
    for (const TOutcomeItem& item : items) {
        auto it = index.find(item.why);
        if (it == index.end()) {
            it = index.insert(item.why, groups.size());
            groups.push_back({item.why, {}});
        }
        groups[*it].items << item.what;
    }
    for (const TGroup& g : groups) {
        // Each reason is trimmed, loses a trailing full stop, and has its later lines indented by
        // two spaces. A blank line separates this group from anything already in `lines`.
        QString why = g.why.trimmed();
        if (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        if (!lines.isEmpty())
            lines << QString();
        lines << QStringLiteral("%1 (%2):")
                     .arg(QString(why).replace(QLatin1Char('\n'), QStringLiteral("\n  ")),
                          rateSlots ? CountText(static_cast<std::size_t>(g.items.size()))
                                    : CountOf(static_cast<std::size_t>(g.items.size()), false));
        for (const QString& what : g.items)
            lines << QStringLiteral("    ") + what;
    }
}

} // namespace

QString GeneralChangeDetails(const std::vector<vat::TSlotChangePreview>& changes)
{
    QStringList lines;
    for (const vat::TSlotChangePreview& c : changes) {
        // One line per slot, old rate → new rate, followed by its accounts indented beneath, or
        // "keine Konten" when it has none.
        lines << QStringLiteral("Mwst Satz %1: %2").arg(c.slot).arg(vat::FormatRatePercent(c.oldRate)) +
                     Arrow + vat::FormatRatePercent(c.newRate);
        if (c.accounts.empty())
            lines << QStringLiteral("    keine Konten");
        for (const auto& a : c.accounts)
            lines << QStringLiteral("    Konto %1 %2").arg(a.kontonr).arg(a.kontobezeichnung);
    }
    return lines.join(QLatin1Char('\n'));
}

QString ArticleChangeDetails(const std::vector<vat::TArticleChangePreview>& changes)
{
    SlotTexts Slot;
    std::size_t written = 0;
    // Rows marked unchanged already hold the choice; only the others count as written.
    for (const auto& c : changes)
        written += c.unchanged ? 0 : 1;
    QString text;
    // The reservation assumes about 120 characters per row, which saves regrowing the text on long
    // lists.
    text.reserve(static_cast<qsizetype>(changes.size()) * 120);
    text += written == 0   ? QStringLiteral("Kein Artikel wird geändert.\n")
            : written == 1 ? QStringLiteral("1 Artikel wird geändert:\n")
                           : QStringLiteral("%1 Artikel werden geändert:\n").arg(CountText(written));
    for (const auto& c : changes) {
        if (c.unchanged)
            continue;
        // A side left "(unverändert)" is not told: only what the save changes.
        QStringList sides;
        if (!c.keepsInHouse)
            sides << QStringLiteral("im Haus ") + Slot(c.oldRateInHouse, c.oldSlotInHouse) + Arrow +
                         Slot(c.newRateInHouse, c.newSlotInHouse);
        if (!c.keepsOutOfHouse)
            sides << QStringLiteral("außer Haus ") + Slot(c.oldRateOutOfHouse, c.oldSlotOutOfHouse) + Arrow +
                         Slot(c.newRateOutOfHouse, c.newSlotOutOfHouse);
        text += c.artikelbezeichnung + QStringLiteral(" (") + GroupOf(c.warengruppe) + QStringLiteral("): ") +
                sides.join(QStringLiteral(", ")) + QLatin1Char('\n');
    }
    // Unchanged rows follow after a blank line, each with both sides as they are now.
    if (written < changes.size()) {
        text += QStringLiteral("\nunverändert (%1 Artikel, haben die Auswahl schon):\n")
                    .arg(CountText(changes.size() - written));
        for (const auto& c : changes)
            if (c.unchanged)
                text += c.artikelbezeichnung + QStringLiteral(" (") + GroupOf(c.warengruppe) +
                        QStringLiteral("): im Haus ") + Slot(c.oldRateInHouse, c.oldSlotInHouse) +
                        QStringLiteral(", außer Haus ") + Slot(c.oldRateOutOfHouse, c.oldSlotOutOfHouse) +
                        QLatin1Char('\n');
    }
    // Every appended piece ends in a newline, so this drops exactly the last one, even when
    // nothing is changed.
    text.chop(1);
    return text;
}

QString TakeBackArticleDetails(const std::vector<vat::TArticleChangePreview>& items)
{
    SlotTexts Slot;
    std::size_t goBack = 0;
    for (const auto& a : items)
        goBack += a.unchanged || !a.leftAlone.isEmpty() ? 0 : 1;
    QStringList lines;
    lines << (goBack == 0   ? QStringLiteral("Kein Artikel wird zurückgesetzt.")
              : goBack == 1 ? QStringLiteral("1 Artikel wird zurückgesetzt:")
                            : QStringLiteral("%1 Artikel werden zurückgesetzt:").arg(CountText(goBack)));
    for (const auto& a : items) {
        if (a.unchanged || !a.leftAlone.isEmpty())
            continue;
        // A side the change left alone stays as it is: only the side that goes back is told.
        QStringList sides;
        if (!a.keepsInHouse)
            sides << QStringLiteral("im Haus ") + Slot(a.oldRateInHouse, a.oldSlotInHouse) + Arrow +
                         Slot(a.newRateInHouse, a.newSlotInHouse);
        if (!a.keepsOutOfHouse)
            sides << QStringLiteral("außer Haus ") + Slot(a.oldRateOutOfHouse, a.oldSlotOutOfHouse) + Arrow +
                         Slot(a.newRateOutOfHouse, a.newSlotOutOfHouse);
        lines << a.artikelbezeichnung + QStringLiteral(" (") + GroupOf(a.warengruppe) + QStringLiteral("): ") +
                     sides.join(QStringLiteral(", "));
    }
    // What stays as it is, by reason, each with what its row holds now.
    std::vector<TOutcomeItem> left;
    for (const auto& a : items) {
        if (!a.unchanged && a.leftAlone.isEmpty())
            continue;
        // The reason is the grouping key. For rows changed since, the current slots are appended
        // to the name part, so each item shows what its row holds now.
        TOutcomeItem item{
            a.artikelbezeichnung + QStringLiteral(" (") + GroupOf(a.warengruppe) + QLatin1Char(')'),
            a.unchanged ? QStringLiteral("schon zurückgesetzt") : QStringLiteral("belassen, ") + a.leftAlone};
        if (a.leftAlone == data::ChangedSince)
            item.what += QStringLiteral(": im Haus ") + Slot(a.oldRateInHouse, a.oldSlotInHouse) +
                         QStringLiteral(", außer Haus ") + Slot(a.oldRateOutOfHouse, a.oldSlotOutOfHouse);
        left.push_back(std::move(item));
    }
    QStringList groups;
    // Rendered with article counts, e.g. "schon zurückgesetzt (3 Artikel):".
    AppendGroups(groups, left, false);
    if (!groups.isEmpty())
        lines << QString() << groups;
    return lines.join(QLatin1Char('\n'));
}

QString TakeBackGeneralDetails(const std::vector<vat::TSlotChangePreview>& changes)
{
    QStringList lines;
    for (const auto& s : changes) {
        // A slot left alone gets one line with its reason, plus oldRate in "(jetzt …)" when it was
        // changed since, and none of its account lines.
        if (!s.leftAlone.isEmpty()) {
            lines << QStringLiteral("Mwst Satz %1: belassen, %2").arg(s.slot).arg(s.leftAlone) +
                         (s.leftAlone == data::ChangedSince
                              ? QStringLiteral(" (jetzt %1)").arg(vat::FormatRatePercent(s.oldRate))
                              : QString());
            continue;
        }
        lines << QStringLiteral("Mwst Satz %1: %2").arg(s.slot).arg(vat::FormatRatePercent(s.oldRate)) +
                     Arrow + vat::FormatRatePercent(s.newRate);
        if (s.accounts.empty())
            lines << QStringLiteral("    keine Konten");
        for (const auto& k : s.accounts)
            lines << QStringLiteral("    Konto %1 %2").arg(k.kontonr).arg(k.kontobezeichnung) +
                         (k.leftAlone.isEmpty() ? QString() : QStringLiteral(": belassen, ") + k.leftAlone);
    }
    return lines.join(QLatin1Char('\n'));
}

QString OpenFailureDetails(const std::vector<data::TConnectAttempt>& attempts,
                           const data::TDbFailure& afterConnect)
{
    QStringList lines;
    for (const auto& a : attempts) {
        // An empty failure means that connection was made. The read failure after connecting is
        // added only when it has a message.
        const QString failure = Indented(a.failure);
        lines << QStringLiteral("Verbindung %1: %2")
                     .arg(a.connection, failure.isEmpty() ? QStringLiteral("hergestellt") : failure);
    }
    if (!afterConnect.message.isEmpty())
        lines << QStringLiteral("Fehler beim Lesen der Datenbank: ") + afterConnect.Explanation();
    return lines.join(QLatin1Char('\n'));
}

TOutcomeText DescribeOutcome(const TSaveOutcome& outcome)
{
    TOutcomeText text;
    text.headline = Headline(outcome);
    QStringList lines;
    // The details run in this order: the general failure, the failed items by reason, the
    // left-alone items by reason, then the journal failure after a blank line.
    if (!outcome.failure.isEmpty())
        lines << outcome.failure;
    AppendGroups(lines, outcome.notWritten, outcome.rateSlots);
    AppendGroups(lines, outcome.leftAlone, outcome.rateSlots);
    if (!outcome.journalFailure.isEmpty()) {
        if (!lines.isEmpty())
            lines << QString();
        lines << QStringLiteral("Änderungsjournal: ") + Indented(outcome.journalFailure);
    }
    text.details = lines.join(QLatin1Char('\n'));
    // Left-alone items do not make a warning. A clean outcome additionally needs no left-alone
    // items and every item written.
    const bool problem = outcome.cancelled || outcome.stillPlanned || !outcome.notWritten.empty() ||
                         !outcome.failure.isEmpty() || !outcome.journalFailure.isEmpty();
    text.kind = problem ? win::MsgKind::Warning : win::MsgKind::Information;
    text.clean = !problem && outcome.leftAlone.empty() && outcome.written == outcome.total;
    return text;
}

TSaveOutcome PlanOutcome(const data::TPlanResult& result)
{
    TSaveOutcome o;
    o.rateSlots = result.kind == data::TPageKind::General;
    // Skipped and failed rows both count towards the total, so "x von y" covers the whole plan.
    o.total = result.written + result.skipped + result.failed;
    o.written = result.written;
    o.stillPlanned = !result.carriedOut;
    // Each reason line is "what: why"; an article's name ends with its group in brackets,
    // and a reason without an item is the run's own (the connection).
    for (const QString& line : result.reasons) {
        // For "Brot (Backwaren): Grund", the ")" of "): " is found and cut is moved onto the ":",
        // so what is "Brot (Backwaren)" and why is "Grund". For "Mwst Satz 2: Grund", the first ":
        // " splits the line. A line matching neither form is the run's own failure.
        qsizetype cut = line.indexOf(QStringLiteral("): "));
        if (cut >= 0)
            ++cut;
        else if (line.startsWith(QStringLiteral("Mwst Satz ")))
            cut = line.indexOf(QStringLiteral(": "));
        TOutcomeItem item;
        if (cut < 0) {
            o.failure += (o.failure.isEmpty() ? QString() : QStringLiteral("\n")) + line;
            continue;
        }
        item.what = line.left(cut);
        item.why = line.mid(cut + 2);
        // Rows changed since or no longer there count as left alone; every other reason counts as
        // not written.
        if (item.why == data::ChangedSince || item.why == data::NoLongerThere)
            o.leftAlone.push_back(std::move(item));
        else
            o.notWritten.push_back(std::move(item));
    }
    return o;
}

TSaveOutcome ArticleSaveOutcome(const data::TArticleSaveResult& result, bool cancelled)
{
    TSaveOutcome o;
    o.cancelled = cancelled;
    o.written = result.written;
    auto name = [](const auto& a) {
        return a.artikelbezeichnung + QStringLiteral(" (") + GroupOf(a.warengruppe) + QLatin1Char(')');
    };
    for (const auto& a : result.alreadyDone)
        o.leftAlone.push_back({name(a), QStringLiteral("hatte die Auswahl schon")});
    for (const auto& f : result.failed)
        o.notWritten.push_back({name(f), f.reason.Explanation()});
    o.total = o.written + o.leftAlone.size() + o.notWritten.size();
    // The general failure text is used only when no single article failed.
    if (o.notWritten.empty())
        o.failure = result.failure.Explanation();
    return o;
}

TSaveOutcome TakeBackOutcome(const data::TTakeBackResult& result, bool rateSlots)
{
    TSaveOutcome o;
    o.verb = TOutcomeVerb::TakeBack;
    o.rateSlots = rateSlots;
    o.total = result.total;
    o.written = result.restored;
    for (const auto& p : result.problems)
        (p.forGood ? o.leftAlone : o.notWritten).push_back({p.what, p.why});
    o.failure = o.notWritten.empty() ? result.failure.Explanation() : QString();
    o.journalFailure = result.journalFailure;
    return o;
}

void ShowOutcome(const TSaveOutcome& outcome, bool evenWhenClean)
{
    const TOutcomeText text = DescribeOutcome(outcome);
    // A clean outcome is shown only when the caller asks for it with evenWhenClean.
    if (text.clean && !evenWhenClean)
        return;
    win::MessageDlg(text.headline, text.kind, win::MsgButtons::Ok, win::MsgResult::Ok, text.details);
}

} // namespace app
