/*
 * Builds the German texts that describe plans: a plan's page name, a countdown, what a plan will
 * do and what its runs did. GeneralItems builds a target rate set from the session's current rates
 * with the planned slots overridden, and asks vat::GeneralChanges which accounts each slot
 * affects. It then rebuilds each slot preview with the plan's own stored rates. ArticleItems turns
 * each planned article into a preview against the session's rates. PlanDetails puts a head with
 * page and due time in front of either list.
 */
#include "app/pages/PlanDetails.h"

#include "app/pages/SaveDetails.h"
#include "data/MainData.h"
#include "data/PlanRun.h"
#include "vat/ChangePreview.h"

namespace app {

namespace {

const QString TimeFormat = QStringLiteral("dd.MM.yyyy HH:mm");

QString GeneralItems(const data::TPlan& plan, const data::TMainDM& session)
{
    // The accounts that follow each slot, as the module finds them now.
    vat::TVatRateSlots target = session.VatRates;
    // A slot outside 0..4 does not change the target, but it still gets an entry below, with no
    // accounts.
    for (const data::TPlanSlot& s : plan.rateSlots)
        if (s.slot >= 0 && s.slot < 5)
            target[static_cast<std::size_t>(s.slot)].Rate = static_cast<float>(s.newRate);
    const std::vector<vat::TSlotChangePreview> now =
        vat::GeneralChanges(session.VatRates, target, session.vdseKassenbuchkonten);
    std::vector<vat::TSlotChangePreview> changes;
    // Old and new rates come from the plan as stored, not from the session, so the details show
    // what was planned even if the rates have since changed.
    for (const data::TPlanSlot& s : plan.rateSlots) {
        vat::TSlotChangePreview c;
        c.slot = s.slot;
        c.oldRate = s.oldRate;
        c.newRate = s.newRate;
        // If several previews share the slot, the last one's accounts win.
        for (const auto& p : now)
            if (p.slot == s.slot)
                c.accounts = p.accounts;
        changes.push_back(std::move(c));
    }
    return GeneralChangeDetails(changes);
}

QString ArticleItems(const data::TPlan& plan, const data::TMainDM& session)
{
    const vat::TVatRateSlots& rates = session.VatRates;
    std::vector<vat::TArticleChangePreview> changes;
    changes.reserve(plan.articles.size());
    // A side the plan leaves alone is left out of the details, as in the save's question.
    for (const data::TPlanArticle& a : plan.articles)
        changes.push_back(
            vat::ArticleChangeOf(a.artikelbezeichnung, a.warengruppe, a.oldIh, a.oldAh, a.newIh, a.newAh, rates));
    return ArticleChangeDetails(changes);
}

} // namespace

QString PlanPageName(data::TPageKind kind)
{
    // Any kind other than General reads as "Artikel".
    return kind == data::TPageKind::General ? QStringLiteral("Allgemein") : QStringLiteral("Artikel");
}

QString PlanCountdown(qint64 secs)
{
    // Example: 18729 seconds gives 18729/3600 = 5 hours, 18729/60 = 312, 312%60 = 12 minutes, and
    // 18729%60 = 9 seconds, so "5:12:09".
    return QStringLiteral("%1:%2:%3")
        .arg(secs / 3600)
        .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

QString PlanDetails(const data::TPlan& plan, const data::TMainDM& session)
{
    const QString head = QStringLiteral("Seite %1, fällig am %2\n\n")
                             .arg(PlanPageName(plan.kind), plan.due.toString(TimeFormat));
    // A return plan lists no slots or articles, only this fixed text.
    if (plan.isReturn)
        return head + QStringLiteral("Rückkehr: was die befristete Änderung geschrieben hat, wird zurückgenommen, "
                                     "wie „Rückgängig“ es täte. Was seitdem geändert wurde, bleibt und wird genannt.");
    QString details =
        head + (plan.kind == data::TPageKind::General ? GeneralItems(plan, session) : ArticleItems(plan, session));
    // A non-empty returnPlan id means the end of this limited change is already queued.
    if (!plan.returnPlan.isEmpty())
        details += QStringLiteral("\n\nBefristet: die Rückkehr ist vorgemerkt.");
    return details;
}

QString PlanResultDetails(const std::vector<data::TPlanResult>& results)
{
    QStringList lines;
    for (const auto& r : results) {
        lines << QStringLiteral("%1, %2: geschrieben %3, übersprungen %4, nicht geschrieben %5%6")
                     .arg((r.isReturn ? QStringLiteral("Rückkehr ") : QString()) + PlanPageName(r.kind),
                          r.due.toString(TimeFormat))
                     .arg(CountText(r.written), CountText(r.skipped), CountText(r.failed))
                     .arg(r.carriedOut ? QString() : QStringLiteral(" (bleibt vorgemerkt)"));
        // Each reason goes on its own line, indented two spaces under its plan's line.
        for (const QString& why : r.reasons)
            lines << QStringLiteral("  ") + why;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace app
