#pragma once

#include "vat/VatTypes.h"

#include <optional>

namespace vat {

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
    void Append(const TSlotPair& pair) { m_record = pair; }
    bool HasRecord() const { return m_record.has_value(); }
    // The current record; none before Append or after Close.
    const std::optional<TSlotPair>& Record() const { return m_record; }

    // False without a record.
    bool SetValue(TSlotSide side, std::int32_t slot);

private:
    std::optional<TSlotPair> m_record;
    bool m_open = false;
};

} // namespace vat
