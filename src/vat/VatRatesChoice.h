#pragma once

#include "vat/VatTypes.h"

#include <optional>

namespace vat {

// The slot one side of the selected articles gets; none: the side keeps, per article, the
// slot its row holds at the save ("(unverändert)").
using TNewSlot = std::optional<std::int32_t>;

// The new slots of both sides. A side that keeps its slot is left to the row: the save reads
// it in the same statement that writes the other side, so another till's change of it stays.
struct TNewSlots
{
    TNewSlot imhaus;
    TNewSlot ausserhaus;

    // False when both sides keep what they hold: nothing to write.
    bool ChangesAny() const { return imhaus.has_value() || ausserhaus.has_value(); }
    // The pair when both sides name a slot.
    std::optional<TSlotPair> Pair() const
    {
        if (!imhaus || !ausserhaus)
            return std::nullopt;
        return TSlotPair{*imhaus, *ausserhaus};
    }

    friend bool operator==(const TNewSlots&, const TNewSlots&) = default;
};

// The new-rate choice: one record holding the slot numbers the selected articles will get.
class TVatRatesChoice
{
public:
    void Open() { m_open = true; }
    void Close()
    {
        m_record.reset();
        m_open = false;
    }
    bool Active() const { return m_open; }
    void Append(const TSlotPair& pair) { m_record = TNewSlots{pair.imhaus, pair.ausserhaus}; }

    // The choice as the user made it, a side that keeps its slot included; none before
    // Append or after Close.
    const std::optional<TNewSlots>& Choice() const { return m_record; }
    // The record as a pair of two slots: none also while a side keeps its slot, so that a
    // save or plan that writes whole pairs refuses such a choice rather than write a side
    // the user left alone.
    bool HasRecord() const { return m_record && m_record->Pair().has_value(); }
    std::optional<TSlotPair> Record() const { return m_record ? m_record->Pair() : std::nullopt; }

    // Sets one side; none keeps that side's slot. False without a record.
    bool SetValue(TSlotSide side, TNewSlot slot);

private:
    std::optional<TNewSlots> m_record;
    bool m_open = false;
};

} // namespace vat
