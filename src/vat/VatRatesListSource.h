#pragma once

#include <QAbstractListModel>
#include <QString>

#include <cstdint>
#include <vector>

namespace vat {

// One existing rate slot as the host lists it.
struct TVatRateListRow
{
    std::int32_t id = 0;
    double mwstsatz = 0;
};

// The list of existing rate slots as the lookup boxes see it: one row per slot, showing its
// rate ("19,00 %") with the slot number as the key.
class TVatRatesListSource : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole;

    using QAbstractListModel::QAbstractListModel;

    void Refresh(const std::vector<TVatRateListRow>& rows);
    void Clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Row of the slot, or -1.
    int RowOfKey(std::int32_t id) const;

private:
    struct Slot
    {
        std::int32_t id = 0;
        QString text;
    };
    std::vector<Slot> m_slots;
};

} // namespace vat
