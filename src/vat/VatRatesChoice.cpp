/*
 * Writes one side of the new-slot record; the other side stays as it was.
 */
#include "vat/VatRatesChoice.h"

namespace vat {

bool TVatRatesChoice::SetValue(TSlotSide side, TNewSlot slot)
{
    if (!m_record)
        return false;
    (side == TSlotSide::InHouse ? m_record->imhaus : m_record->ausserhaus) = slot;
    return true;
}

} // namespace vat
