#include "vat/RateRule.h"

#include "vat/ArticlesTable.h"

namespace vat {

namespace {

bool SlotMatches(const std::optional<std::int32_t>& wanted, const TSlotNumber& held)
{
    if (!wanted)
        return true;
    // A number outside the five names no slot, whatever the rule asks for.
    return held && *held >= 0 && *held < static_cast<std::int32_t>(TVatRateSlots().size()) && *held == *wanted;
}

} // namespace

bool TRateRule::Matches(const TArticleRow& row) const
{
    return SlotMatches(imhaus, row.idmwstsatzih) && SlotMatches(ausserhaus, row.idmwstsatzah) &&
           (!groups || groups->contains(row.warengruppe));
}

} // namespace vat
