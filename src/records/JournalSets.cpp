// The journal's sets read one after the other, for a reader that goes through all of them.

#include "records/Journal.h"

#include <QFile>

namespace records {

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
