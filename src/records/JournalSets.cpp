// The journal's sets read one after the other, for a reader that goes through all of them.

#include "records/Journal.h"
#include "records/RecordLines.h"

#include <QFile>

namespace records {

QStringList TSetStamp::Fields() const
{
    QStringList fields{user};
    if (slotRates)
        for (const vat::TVatRateSlot& slot : *slotRates)
            fields << (slot.Exists ? RateText(slot.Rate) : QStringLiteral("-"));
    return fields;
}

bool TSetStamp::Parse(const QStringList& fields, TSetStamp& stamp)
{
    if (fields.size() != 1 && fields.size() != 1 + int(vat::TVatRateSlots().size()))
        return false;
    TSetStamp read;
    read.user = fields[0];
    if (fields.size() > 1) {
        TFieldReader r;
        vat::TVatRateSlots rates{};
        for (std::size_t n = 0; n < rates.size(); ++n)
            if (fields[int(n) + 1] != QLatin1String("-"))
                rates[n] = {true, static_cast<float>(r.Rate(fields[int(n) + 1]))};
        if (!r.Ok())
            return false;
        read.slotRates = rates;
    }
    stamp = std::move(read);
    return true;
}

bool TJournal::ForEachSet(
    const std::function<void(const TSetSummary&, const std::optional<TChangeSet>&)>& visit)
{
    Refresh();
    if (m_index.Sets().empty())
        return true;
    // One opening of the file for all of them: a chain's journal holds thousands of sets.
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const TSetSummary& summary : m_index.Sets())
        visit(summary, ReadSet(file, summary));
    return true;
}

} // namespace records
