/*
 * Reads the sides of a TVatRatesChoice and writes them, signalling DataChanged only when a write
 * changes the choice.
 */
#include "vat/NewVatRatesSource.h"

namespace vat {

std::optional<std::int32_t> TNewVatRatesSource::Value(TSlotSide side) const
{
    if (!HasRecord())
        return std::nullopt;
    const TNewSlots& chosen = *m_choice->Choice();
    return side == TSlotSide::InHouse ? chosen.imhaus : chosen.ausserhaus;
}

void TNewVatRatesSource::SetValue(TSlotSide side, TNewSlot slot)
{
    // A box that writes back the value it already shows causes no new signal.
    if (HasRecord() && Value(side) == slot)
        return;
    if (m_choice->SetValue(side, slot))
        emit DataChanged();
}

} // namespace vat
