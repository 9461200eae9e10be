/*
 * Turns the shared test login into the two forms connections need: a name=value list for the
 * wrapper's ConnectParams, and a raw database parameter block for code that calls the client
 * library directly.
 */
#include "Credentials.h"

#include "fb/FbDatabase.h"

#include <firebird/Interface.h>

namespace testsupport {

QStringList connectParams(const QStringList& extra)
{
    return QStringList{QStringLiteral("user_name=") + QLatin1String(Credentials::User),
                       QStringLiteral("password=") + QLatin1String(Credentials::Password)} +
           extra;
}

void openWithTestLogin(fb::FbDatabase& db, const QString& connectionString, const QStringList& extra)
{
    db.DBName = connectionString;
    db.ConnectParams = connectParams(extra);
    db.Open();
}

QByteArray rawDpb(const DpbOptions& options)
{
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    // Each item is a tag, one length byte, then the bytes, so a value fits only if it is at most
    // 255 bytes long.
    auto add = [&dpb](int tag, const QByteArray& v) {
        dpb.append(char(tag));
        dpb.append(char(v.size()));
        dpb.append(v);
    };
    add(isc_dpb_user_name, Credentials::User);
    add(isc_dpb_password, Credentials::Password);
    if (options.role)
        add(isc_dpb_sql_role_name, *options.role);
    if (!options.lcCtype.isEmpty())
        add(isc_dpb_lc_ctype, options.lcCtype);
    if (!options.dbCharset.isEmpty())
        add(isc_dpb_set_db_charset, options.dbCharset);
    if (options.forcedWrites)
        dpb.append(char(isc_dpb_force_write)).append(char(1)).append(char(*options.forcedWrites ? 1 : 0));
    // Dialect 3 is always added, as the last item.
    dpb.append(char(isc_dpb_sql_dialect)).append(char(1)).append(char(3));
    return dpb;
}

} // namespace testsupport
