#pragma once

#include "vat/RateRule.h"
#include "vat/VatRatesChoice.h"
#include "vat/VatTypes.h"

#include <QString>
#include <QStringList>

namespace records {

// The rule a plan's articles were chosen by ("Nach Satz auswählen …"), kept beside them so
// that the plan line can say it. What the plan carries out stays its list of articles.
struct TPlanRule
{
    // One side: the slot the rule asked for (none: any) and the slot it goes to (none: the
    // side keeps what each article holds), each with its rate when the plan was made.
    struct Side
    {
        vat::TSlotNumber from;
        double fromRate = 0;
        vat::TSlotNumber to;
        double toRate = 0;

        friend bool operator==(const Side&, const Side&) = default;
    };
    Side inHouse;
    Side outOfHouse;
    // The product groups the rule was held to; empty: all.
    QStringList groups;

    friend bool operator==(const TPlanRule&, const TPlanRule&) = default;
};

// The rule of a selection ("Nach Satz auswählen …") with the new slots chosen for it, the
// rates taken from `rates` as they are when the plan is made; groups in name order.
TPlanRule PlanRuleOf(const vat::TRateRule& rule, const vat::TNewSlots& to, const vat::TVatRateSlots& rates);

// The plan line's words for a plan made from a rule: "Artikel im Haus 7,00 % → 19,00 %", a
// side the plan changes each ("(beliebig)" where the rule took any slot).
QString PlanRuleText(const TPlanRule& rule);

} // namespace records
