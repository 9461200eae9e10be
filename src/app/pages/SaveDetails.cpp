#include "app/pages/SaveDetails.h"

#include "vat/ProtocolText.h"

#include <QLocale>

#include <map>

namespace app {

namespace {

const QString Arrow = QStringLiteral(" → ");

// The client's words often run over several lines; they stay indented under their item.
QString Indented(const QString& text)
{
    return QString(text).replace(QLatin1Char('\n'), QStringLiteral("\n    "));
}

QString GroupOf(const QString& warengruppe)
{
    return warengruppe.isEmpty() ? QStringLiteral("ohne Warengruppe") : warengruppe;
}

// "7,00 % (Satz 1)"; five slots give a handful of such texts for any number of articles,
// so each is made once.
class SlotTexts
{
public:
    const QString& operator()(double rate, const vat::TSlotNumber& slot)
    {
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
    return QLocale().toString(static_cast<qulonglong>(n));
}

QString GeneralChangeDetails(const std::vector<vat::TSlotChangePreview>& changes)
{
    QStringList lines;
    for (const vat::TSlotChangePreview& c : changes) {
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
    for (const auto& c : changes)
        written += c.unchanged ? 0 : 1;
    QString text;
    text.reserve(static_cast<qsizetype>(changes.size()) * 120);
    text += QStringLiteral("%1 Artikel werden geändert:\n").arg(CountText(written));
    for (const auto& c : changes) {
        if (c.unchanged)
            continue;
        text += c.artikelbezeichnung + QStringLiteral(" (") + GroupOf(c.warengruppe) +
                QStringLiteral("): im Haus ") + Slot(c.oldRateInHouse, c.oldSlotInHouse) + Arrow +
                Slot(c.newRateInHouse, c.newSlotInHouse) + QStringLiteral(", außer Haus ") +
                Slot(c.oldRateOutOfHouse, c.oldSlotOutOfHouse) + Arrow +
                Slot(c.newRateOutOfHouse, c.newSlotOutOfHouse) + QLatin1Char('\n');
    }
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
    text.chop(1);
    return text;
}

QString ArticleFailureDetails(const std::vector<data::TMainDM::TArticleFailure>& failures,
                              const std::vector<data::TMainDM::TArticleRef>& alreadyDone)
{
    QStringList lines;
    lines << (failures.size() == 1
                  ? QStringLiteral("1 Artikel wurde nicht gespeichert:")
                  : QStringLiteral("%1 Artikel wurden nicht gespeichert:").arg(CountText(failures.size())));
    for (const auto& f : failures)
        lines << f.artikelbezeichnung + QStringLiteral(" (") + GroupOf(f.warengruppe) +
                     QStringLiteral("): ") + Indented(f.reason.Explanation());
    if (!alreadyDone.empty()) {
        lines << QString()
              << QStringLiteral("bereits erledigt (%1 Artikel hatten die Auswahl schon):")
                     .arg(CountText(alreadyDone.size()));
        for (const auto& a : alreadyDone)
            lines << a.artikelbezeichnung + QStringLiteral(" (") + GroupOf(a.warengruppe) + QLatin1Char(')');
    }
    return lines.join(QLatin1Char('\n'));
}

QString RestoreDetails(const data::TChangeSet& set, const vat::TVatRateSlots& rates)
{
    SlotTexts Slot;
    QStringList lines;
    std::size_t open = 0;
    for (const auto& a : set.articles)
        open += a.state == data::TItemState::Open ? 1 : 0;
    if (open > 0)
        lines << QStringLiteral("%1 Artikel werden zurückgesetzt:").arg(CountText(open));
    for (const auto& a : set.articles) {
        if (a.state != data::TItemState::Open)
            continue;
        lines << a.artikelbezeichnung + QStringLiteral(" (") + GroupOf(a.warengruppe) +
                     QStringLiteral("): im Haus ") + Slot(vat::SlotRateOf(rates, a.newIh), a.newIh) + Arrow +
                     Slot(vat::SlotRateOf(rates, a.oldIh), a.oldIh) + QStringLiteral(", außer Haus ") +
                     Slot(vat::SlotRateOf(rates, a.newAh), a.newAh) + Arrow +
                     Slot(vat::SlotRateOf(rates, a.oldAh), a.oldAh);
    }
    for (const auto& s : set.rateSlots) {
        if (s.state != data::TItemState::Open)
            continue;
        lines << QStringLiteral("Mwst Satz %1: %2").arg(s.slot).arg(vat::FormatRatePercent(s.newRate)) +
                     Arrow + vat::FormatRatePercent(s.oldRate);
        if (s.accounts.empty())
            lines << QStringLiteral("    keine Konten");
        for (const auto& k : s.accounts)
            lines << QStringLiteral("    Konto %1 %2").arg(k.kontonr).arg(k.kontobezeichnung);
    }
    return lines.join(QLatin1Char('\n'));
}

QString RestoreProblemDetails(const std::vector<data::TMainDM::TRestoreProblem>& problems)
{
    QStringList lines;
    lines << (problems.size() == 1 ? QStringLiteral("1 Änderung wurde nicht zurückgenommen:")
                                   : QStringLiteral("%1 Änderungen wurden nicht zurückgenommen:")
                                         .arg(CountText(problems.size())));
    for (const auto& p : problems)
        lines << p.what + QStringLiteral(": ") + Indented(p.why);
    return lines.join(QLatin1Char('\n'));
}

QString OpenFailureDetails(const std::vector<data::TMainDM::TConnectAttempt>& attempts,
                           const data::TDbFailure& afterConnect)
{
    QStringList lines;
    for (const auto& a : attempts) {
        const QString failure = Indented(a.failure);
        lines << QStringLiteral("Verbindung %1: %2")
                     .arg(a.connection, failure.isEmpty() ? QStringLiteral("hergestellt") : failure);
    }
    if (!afterConnect.message.isEmpty())
        lines << QStringLiteral("Fehler beim Lesen der Datenbank: ") + afterConnect.Explanation();
    return lines.join(QLatin1Char('\n'));
}

} // namespace app
