#include "vat/ChangePreview.h"

#include <cmath>

namespace vat {

bool SlotChangeIsVisible(float newRate, float currentRate)
{
    return std::llround(static_cast<double>(newRate) * 100.0) !=
           std::llround(static_cast<double>(currentRate) * 100.0);
}

double SlotRateOf(const TVatRateSlots& rates, int slot)
{
    if (slot < 0 || slot >= static_cast<int>(rates.size()) || !rates[static_cast<std::size_t>(slot)].Exists)
        return 0;
    return rates[static_cast<std::size_t>(slot)].Rate;
}

double SlotRateOf(const TVatRateSlots& rates, const TSlotNumber& slot)
{
    return slot ? SlotRateOf(rates, *slot) : 0;
}

} // namespace vat
