#include "vat/NewVatRatesSource.h"

namespace vat {

std::optional<std::int32_t> TNewVatRatesSource::Value(TSlotSide side) const
{
    if (!HasRecord())
        return std::nullopt;
    const TSlotPair& pair = *m_choice->Record();
    return side == TSlotSide::InHouse ? pair.imhaus : pair.ausserhaus;
}

void TNewVatRatesSource::SetValue(TSlotSide side, std::int32_t slot)
{
    if (Value(side) == slot)
        return;
    if (m_choice->SetValue(side, slot))
        emit DataChanged();
}

} // namespace vat
