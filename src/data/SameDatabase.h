#pragma once

#include "data/MainData.h"

#include <QString>
#include <QStringList>

#include <map>
#include <mutex>

namespace data {

// Which entries of a run name a database that an earlier one already stands for. Two
// entries of [Filialen] may reach one database (a second name, another spelling of its
// server): a change carried out twice there would meet itself ("hier 13,00 % statt
// 12,00 %") and a plan would be made twice. A database goes by the key its journal is kept
// under: the one noted for an entry's spelling before anything is connected, and the
// database's own once a branch is open. Shared by the branches of a run on their threads.
class TSameDatabase
{
public:
    explicit TSameDatabase(const TProcessInfo& process) : m_process(process) {}

    // Claims the database `name` is configured for, by the journal's key noted for its
    // spelling. Returns the entry that claimed it earlier; empty when `name` now holds it.
    QString ClaimConfigured(const QString& name);
    // Claims the database an open branch reached, by its journal's key (TMainDM::JournalKey).
    QString Claim(const QString& journalKey, const QString& name);
    // Claims, in the order given, every entry by its spelling, before any is connected.
    void ClaimConfigured(const QStringList& names);
    // The earlier entry that ClaimConfigured found for `name` by its spelling; empty if none.
    QString SameAsConfigured(const QString& name);

    // How a duplicate entry is named to the technician.
    static QString Text(const QString& first);

private:
    TProcessInfo m_process;
    std::mutex m_lock;
    std::map<QString, QString> m_holders;    // journal key -> entry
    std::map<QString, QString> m_configured; // entry -> the earlier one, by spelling
};

} // namespace data
