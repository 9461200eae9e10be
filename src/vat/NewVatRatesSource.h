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

    bool HasRecord() const { return m_choice->Active() && m_choice->HasRecord(); }
    // The slot of one side; none without a record.
    std::optional<std::int32_t> Value(TSlotSide side) const;
    void SetValue(TSlotSide side, std::int32_t slot);
    // The table behind it was opened, refilled or closed.
    void Reset() { emit DataChanged(); }

signals:
    void DataChanged();

private:
    TVatRatesChoice* m_choice;
};

} // namespace vat
