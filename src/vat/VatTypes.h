#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace vat {

// One general VAT rate slot: whether its settings key exists and its rate in percent.
struct TVatRateSlot
{
    bool Exists = false;
    float Rate = 0;
};

// Index n is the settings key "MwstSatz" followed by the digit n.
using TVatRateSlots = std::array<TVatRateSlot, 5>;

// The two slots an article points at: for sales in the house and out of the house.
struct TSlotPair
{
    std::int32_t imhaus = 0;
    std::int32_t ausserhaus = 0;

    friend bool operator==(const TSlotPair&, const TSlotPair&) = default;
};

enum class TSlotSide { InHouse, OutOfHouse };

// A slot number as an article row stores it: at the column's full width, and none where the
// column is NULL. A value outside 0 to 4 names no slot and matches none.
using TSlotNumber = std::optional<std::int32_t>;

// The acting employee written into protocol entries.
struct TMitarbeiter
{
    std::int32_t MitarbeiterNr = 0;
    QString Name;
};

} // namespace vat
