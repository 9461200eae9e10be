#pragma once

// Making a plan: what a save of a page would do now, stored to be carried out at a minute of
// the database server's clock (data/PlanRun.h). Nothing is written to the database.

#include "data/DbFailure.h"
#include "vat/ArticlesTable.h"
#include "vat/RateRule.h"
#include "vat/VatRatesChoice.h"
#include "vat/VatTypes.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace data {

class TMainDM;

// What making a plan came to: the plan's id, or why none was made.
struct TPlanMade
{
    QString id;
    QString returnId; // a change for a limited time: its return's plan
    TDbFailure failure;

    bool Made() const { return failure.message.isEmpty(); }
};

// The articles page's change as a plan: the articles with the pair each was shown with, the
// new slots (a side without one is planned as such: at its minute only the other side
// changes), and the rule the selection was made by, if any, so that the plan's line says
// what the technician meant; the articles stay what is carried out.
struct TArticlePlanInput
{
    std::vector<vat::TArticleRow> articles;
    vat::TNewSlots newSlots;
    std::optional<vat::TRateRule> rule;
    QDateTime due;
    // "Befristet bis:": the minute its return puts back what the change wrote; none: for good.
    std::optional<QDateTime> until;
};

TPlanMade PlanArticleChange(TMainDM& session, const TArticlePlanInput& input);
// The slots of `newRates` whose rate differs visibly from the session's rates of now.
TPlanMade PlanGeneralChange(TMainDM& session, const vat::TVatRateSlots& newRates, const QDateTime& due,
                            const std::optional<QDateTime>& until = std::nullopt);

} // namespace data
