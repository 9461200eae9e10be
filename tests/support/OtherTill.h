#pragma once

#include "fb/FbDatabase.h"
#include "fb/FbTransaction.h"

#include <QString>
#include <QVariant>

namespace testsupport {

class HostDb;

// Another till: a connection of its own whose transaction (nowait, read committed, as the
// tool's) has changed rows and not committed, so that their locks stay until release() or
// until it goes.
class OtherTill
{
public:
    explicit OtherTill(const HostDb& host);
    ~OtherTill();
    OtherTill(const OtherTill&) = delete;
    OtherTill& operator=(const OtherTill&) = delete;

    // Runs the case's own update; the row is named by the parameter :k.
    void hold(const QString& sql, const QVariant& key);
    void holdArticle(int artikelid);
    // The settings row of a key, e.g. "MwstSatz1".
    void holdSetting(const QString& key);
    // Rolls back: the rows are free again and nothing of the till's changes stays.
    void release();
    // Commits: the till's changes stay, its rows are free, and it goes on in a new
    // transaction.
    void commit();

private:
    fb::FbDatabase m_db;
    fb::FbTransaction m_tr{&m_db};
};

} // namespace testsupport
