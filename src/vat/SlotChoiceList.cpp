/*
 * Puts one extra row in front of a TVatRatesListSource: row 0 shows the caption given at
 * construction and carries NoSlotKey, and every later row forwards to the source row one lower.
 * The source's resets are relayed, so both lists agree on their row counts.
 */
#include "vat/SlotChoiceList.h"

namespace vat {

TSlotChoiceList::TSlotChoiceList(TVatRatesListSource* slotList, const QString& firstRow, QObject* parent)
    : QAbstractListModel(parent), m_slots(slotList), m_firstRow(firstRow)
{
    // The slots are read anew with each opened article data: the list follows them whole.
    connect(slotList, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(slotList, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
}

int TSlotChoiceList::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // If the source is destroyed the QPointer goes null and only the first row is left; row 3 then
    // reads source row 2 again only while the source lives.
    return 1 + (m_slots ? m_slots->rowCount() : 0);
}

QVariant TSlotChoiceList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    if (index.row() > 0)
        return m_slots->data(m_slots->index(index.row() - 1), role);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return m_firstRow;
    case KeyRole:
        return NoSlotKey;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

} // namespace vat
