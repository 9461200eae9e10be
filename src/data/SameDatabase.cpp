/*
 * Records which run entry first claimed each database, keyed by its journal key, so that a later
 * entry reaching the same database is reported as a duplicate. Both claim paths go through Claim
 * under the lock, and the list form also notes each duplicate for SameAsConfigured.
 */
#include "data/SameDatabase.h"

#include "records/StoreKey.h"

namespace data {

QString TSameDatabase::ClaimConfigured(const QString& name)
{
    const QString spelling = TMainDM::ConfiguredJournalKey(m_process, name);
    // With no key noted for this spelling there is nothing to claim, and the entry counts as
    // first.
    if (spelling.isEmpty())
        return {};
    return Claim(records::RememberedStoreKey(TJournal::DefaultDirectory(), spelling), name);
}

void TSameDatabase::ClaimConfigured(const QStringList& names)
{
    for (const QString& name : names)
        if (const QString first = ClaimConfigured(name); !first.isEmpty()) {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_configured[name] = first;
        }
}

QString TSameDatabase::SameAsConfigured(const QString& name)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_configured.find(name);
    return found == m_configured.end() ? QString() : found->second;
}

QString TSameDatabase::Claim(const QString& journalKey, const QString& name)
{
    if (journalKey.isEmpty())
        return {};
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto [holder, added] = m_holders.emplace(journalKey, name);
    // emplace keeps the first holder, so the same name claiming again is not a duplicate.
    return added || holder->second == name ? QString() : holder->second;
}

QString TSameDatabase::Text(const QString& first)
{
    return QStringLiteral("gleiche Datenbank wie %1").arg(first);
}

} // namespace data
