#pragma once

#include "vat/VatRatesListSource.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>

namespace vat {

// The slot list of a lookup box with one choice beyond the slots in its first row:
// "(beliebig)" where any slot will do, "(unverändert)" where a side keeps what each
// article holds. That row's key names no slot.
class TSlotChoiceList : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int KeyRole = TVatRatesListSource::KeyRole;
    // Slots are numbered 0 to 4; this key is none of them.
    static constexpr int NoSlotKey = -1;

    TSlotChoiceList(TVatRatesListSource* slotList, const QString& firstRow, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The slot of a key a box shows; none for the first row's key.
    static std::optional<std::int32_t> SlotOfKey(int key)
    {
        return key == NoSlotKey ? std::nullopt : std::optional<std::int32_t>(key);
    }
    static int KeyOfSlot(const std::optional<std::int32_t>& slot) { return slot ? *slot : NoSlotKey; }

private:
    QPointer<TVatRatesListSource> m_slots;
    QString m_firstRow;
};

} // namespace vat
