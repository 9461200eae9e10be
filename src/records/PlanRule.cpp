/*
 * Turns a selection rule and the new slots chosen for it into the rule a plan keeps, each slot
 * paired with its rate from the given rates, and turns such a rule into the plan line's words.
 */
#include "records/PlanRule.h"

#include "vat/ChangePreview.h"
#include "vat/ProtocolText.h"

#include <algorithm>

namespace records {

TPlanRule PlanRuleOf(const vat::TRateRule& rule, const vat::TNewSlots& to, const vat::TVatRateSlots& rates)
{
    auto side = [&rates](const std::optional<std::int32_t>& from, const vat::TNewSlot& next) {
        return TPlanRule::Side{from, vat::SlotRateOf(rates, from), next, vat::SlotRateOf(rates, next)};
    };
    TPlanRule out;
    out.inHouse = side(rule.imhaus, to.imhaus);
    out.outOfHouse = side(rule.ausserhaus, to.ausserhaus);
    // Sorted so that two rules over the same groups compare equal, whatever order the rule listed
    // them in.
    if (rule.groups) {
        out.groups = QStringList(rule.groups->begin(), rule.groups->end());
        std::sort(out.groups.begin(), out.groups.end());
    }
    return out;
}

QString PlanRuleText(const TPlanRule& rule)
{
    QStringList sides;
    auto side = [&sides](const QString& name, const TPlanRule::Side& s) {
        // A side the plan does not change is left out; with neither side, the text is only
        // "Artikel ".
        if (!s.to)
            return;
        const QString from = s.from ? vat::FormatRatePercent(s.fromRate) : QStringLiteral("(beliebig)");
        sides << name + QLatin1Char(' ') + from + QStringLiteral(" → ") + vat::FormatRatePercent(s.toRate);
    };
    side(QStringLiteral("im Haus"), rule.inHouse);
    side(QStringLiteral("außer Haus"), rule.outOfHouse);
    return QStringLiteral("Artikel ") + sides.join(QStringLiteral(", "));
}

} // namespace records
