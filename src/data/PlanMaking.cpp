#include "data/PlanMaking.h"

#include "data/MainData.h"
#include "fb/Currency.h"
#include "records/PlanRule.h"
#include "vat/ChangePreview.h"

#include <cmath>

namespace data {

namespace {

TDbFailure NotPlanned(const QString& why)
{
    return TDbFailure::FromText(QStringLiteral("Nicht vorgemerkt: ") + why);
}

// A plan due at `due` by the server's clock, stamped with who made it and the rates of now;
// why not when that minute has passed.
std::optional<TDbFailure> Begin(TMainDM& session, records::TPlan& plan, records::TPageKind kind,
                                const QDateTime& due)
{
    if (!due.isValid() || due <= session.ServerNow())
        return NotPlanned(QStringLiteral("der Zeitpunkt ist bereits vorbei."));
    plan.id = records::TPlanStore::NewId();
    plan.due = QDateTime(due.date(), due.time(), Qt::UTC);
    plan.kind = kind;
    plan.station = session.StationName;
    plan.stamp = {session.Process().UserName, session.VatRates};
    return std::nullopt;
}

TPlanMade Store(TMainDM& session, const records::TPlan& plan)
{
    TPlanMade made;
    if (!session.PlanStore().Save(plan))
        made.failure = NotPlanned(session.PlanStore().WriteFailure());
    else
        made.id = plan.id;
    return made;
}

// The change, and with an end its return, linked both ways.
TPlanMade StorePair(TMainDM& session, records::TPlan& change, const std::optional<QDateTime>& until)
{
    if (!until)
        return Store(session, change);
    if (!until->isValid() || *until <= change.due)
        return {{}, {}, NotPlanned(QStringLiteral("das Ende der befristeten Änderung liegt nicht nach ihrem Beginn."))};
    records::TPlan back;
    back.id = records::TPlanStore::NewId();
    back.due = QDateTime(until->date(), until->time(), Qt::UTC);
    back.kind = change.kind;
    back.station = change.station;
    back.stamp = change.stamp;
    back.isReturn = true;
    back.returnOf = change.id;
    change.returnPlan = back.id;
    // The return first: a change is never stored without the return it was made with. A
    // return whose change was never stored finds no set at its minute and goes quietly.
    records::TPlanStore& store = session.PlanStore();
    if (!store.Save(back))
        return {{}, {}, NotPlanned(store.WriteFailure())};
    TPlanMade made = Store(session, change);
    if (!made.Made()) {
        store.Remove(back.id);
        return made;
    }
    made.returnId = back.id;
    return made;
}

} // namespace

TPlanMade PlanArticleChange(TMainDM& session, const TArticlePlanInput& input)
{
    records::TPlan plan;
    if (auto late = Begin(session, plan, records::TPageKind::Articles, input.due))
        return {{}, {}, *late};
    const vat::TNewSlots& choice = input.newSlots;
    if (!choice.ChangesAny())
        return {{}, {}, NotPlanned(QStringLiteral("es sind keine neuen Mwst Sätze gewählt."))};
    if (input.articles.empty())
        return {{}, {}, NotPlanned(QStringLiteral("es sind keine Artikel ausgewählt."))};
    plan.articles.reserve(input.articles.size());
    for (const vat::TArticleRow& row : input.articles)
        plan.articles.push_back({row.artikelid, row.artikelbezeichnung, row.warengruppe, row.idmwstsatzih,
                                 row.idmwstsatzah, choice.imhaus, choice.ausserhaus});
    if (input.rule)
        plan.rule = records::PlanRuleOf(*input.rule, choice, session.VatRates);
    return StorePair(session, plan, input.until);
}

TPlanMade PlanGeneralChange(TMainDM& session, const vat::TVatRateSlots& newRates, const QDateTime& due,
                            const std::optional<QDateTime>& until)
{
    records::TPlan plan;
    if (auto late = Begin(session, plan, records::TPageKind::General, due))
        return {{}, {}, *late};
    const vat::TVatRateSlots& now = session.VatRates;
    for (std::size_t n = 0; n < now.size(); ++n) {
        // The same changes a save would make now: visible ones of existing slots.
        if (!newRates[n].Exists || !now[n].Exists || !std::isfinite(newRates[n].Rate) ||
            !vat::SlotChangeIsVisible(newRates[n].Rate, now[n].Rate))
            continue;
        plan.rateSlots.push_back(
            {static_cast<int>(n), now[n].Rate, fb::Currency::fromDouble(newRates[n].Rate).toDouble()});
    }
    if (plan.rateSlots.empty())
        return {{}, {}, NotPlanned(QStringLiteral("es ist kein Mwst Satz geändert."))};
    return StorePair(session, plan, until);
}

} // namespace data
