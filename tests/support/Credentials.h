#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace fb {
class FbDatabase;
}

namespace testsupport {

// The login of the private test servers; scripts/lib/fbserver.sh gives SYSDBA this password
// when it makes a server. Every test, crash trial and benchmark logs in through here.
struct Credentials
{
    static constexpr const char* User = "SYSDBA";
    static constexpr const char* Password = "plumtrove";
};

// The login as the "name=value" list of fb::FbDatabase::ConnectParams, followed by `extra`
// (e.g. "sql_role_name=", as the tool sends it).
QStringList connectParams(const QStringList& extra = {});

// Opens `db` on `connectionString` with the test login.
void openWithTestLogin(fb::FbDatabase& db, const QString& connectionString, const QStringList& extra = {});

// What a raw parameter block carries besides the login and dialect 3, for code that talks to
// the client library's interfaces itself.
struct DpbOptions
{
    std::optional<QByteArray> role;   // sql_role_name
    QByteArray lcCtype;               // connection character set; empty: none
    QByteArray dbCharset;             // default character set of a database being created
    std::optional<bool> forcedWrites; // switches the database's forced writes as it attaches
};

// The login and `options` as a database parameter block.
QByteArray rawDpb(const DpbOptions& options = {});

} // namespace testsupport
