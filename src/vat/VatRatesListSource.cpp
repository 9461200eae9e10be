/*
 * Holds the rate slots as a flat list model: Refresh and Clear replace the whole list inside one
 * model reset, data serves each slot's formatted rate for display and its id under KeyRole, and
 * RowOfKey maps an id back to a row.
 */
#include "vat/VatRatesListSource.h"

#include "vat/ProtocolText.h"

namespace vat {

void TVatRatesListSource::Refresh(const std::vector<TVatRateListRow>& rows)
{
    beginResetModel();
    // Refresh replaces rather than merges: slots missing from rows vanish.
    m_slots.clear();
    for (const TVatRateListRow& row : rows)
        m_slots.push_back({row.id, FormatRatePercent(row.mwstsatz)});
    endResetModel();
}

void TVatRatesListSource::Clear()
{
    beginResetModel();
    m_slots.clear();
    endResetModel();
}

int TVatRatesListSource::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_slots.size());
}

QVariant TVatRatesListSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const Slot& s = m_slots[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return s.text;
    case KeyRole:
        return s.id;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

int TVatRatesListSource::RowOfKey(std::int32_t id) const
{
    // Linear search; with duplicate ids the first row wins.
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].id == id)
            return static_cast<int>(i);
    return -1;
}

} // namespace vat
