#pragma once

#include "vat/VatRatesChoice.h"

#include <QObject>

#include <optional>

namespace vat {

// The new-rate choice as the lookup boxes edit it, with a signal when the choice changes so
// that bound boxes follow.
class TNewVatRatesSource : public QObject
{
    Q_OBJECT
public:
    TNewVatRatesSource(TVatRatesChoice* choice, QObject* parent) : QObject(parent), m_choice(choice) {}

    bool HasRecord() const { return m_choice->Active() && m_choice->Choice().has_value(); }
    // The slot of one side; none without a record or while the side keeps its slot.
    std::optional<std::int32_t> Value(TSlotSide side) const;
    // Whether one side keeps, per article, the slot it holds ("(unverändert)").
    bool Kept(TSlotSide side) const { return HasRecord() && !Value(side); }
    // Whether a save would change anything: a record with a side that gets a slot.
    bool ChangesAny() const { return HasRecord() && m_choice->Choice()->ChangesAny(); }
    // Sets one side; none keeps its slot.
    void SetValue(TSlotSide side, TNewSlot slot);
    // The table behind it was opened, refilled or closed.
    void Reset() { emit DataChanged(); }

signals:
    void DataChanged();

private:
    TVatRatesChoice* m_choice;
};

} // namespace vat
