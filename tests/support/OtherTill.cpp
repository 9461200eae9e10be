/*
 * Acts as a second till on the host database: its own connection and an open transaction that
 * takes row locks by updating rows to their own values. The code under test meets those locks
 * until commit or release ends them.
 */
#include "OtherTill.h"

#include "Credentials.h"
#include "HostDb.h"
#include "fb/FbStatement.h"

namespace testsupport {

OtherTill::OtherTill(const HostDb& host)
{
    openWithTestLogin(m_db, host.connectionString());
    m_tr.StartTransaction();
}

OtherTill::~OtherTill()
{
    // Rolling back first lets go of the locks before the connection closes.
    release();
    m_db.Close();
}

void OtherTill::hold(const QString& sql, const QVariant& key)
{
    fb::FbQuery q(&m_db, &m_tr, sql);
    // An int key is bound as an integer, and any other key as text, to the ":k" parameter.
    if (key.typeId() == QMetaType::Int)
        q.ParamByName(QStringLiteral("k")).setAsInteger(key.toInt());
    else
        q.ParamByName(QStringLiteral("k")).setAsString(key.toString());
    q.ExecQuery();
}

void OtherTill::holdArticle(int artikelid)
{
    // An update that changes nothing still makes a new record version, and with it the lock.
    hold(QStringLiteral("update artikel set preis = preis where artikelid = :k"), artikelid);
}

void OtherTill::holdSetting(const QString& key)
{
    hold(QStringLiteral("update einstellungen set varwert = varwert where schluessel = :k"), key);
}

void OtherTill::commit()
{
    if (m_tr.Active())
        m_tr.Commit();
    // A new transaction starts right after the commit, so further holds can follow.
    m_tr.StartTransaction();
}

void OtherTill::release()
{
    if (m_tr.Active())
        m_tr.Rollback();
}

} // namespace testsupport
