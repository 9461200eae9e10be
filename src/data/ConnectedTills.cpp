/*
 * Lists the database's other user connections from the monitoring tables, for a tool that must
 * know which tills are still attached. Read first checks, through the viewer query, whether the
 * current user may see other users' connections at all. If not, it returns only a reason, because
 * a short list would otherwise look like no tills being connected. Both queries run inside one
 * read-only transaction. Any error empties the list and becomes the reason, so known is true only
 * when the list is complete.
 */
#include "data/ConnectedTills.h"

#include "data/DbFailure.h"
#include "data/TransactionSteps.h"
#include "fb/FbDatabase.h"
#include "text/Cp1252.h"

#include <QStringDecoder>

namespace data {

namespace {
// System connections carry a flag of their own; the tool's own is current_connection.
constexpr const char* OtherAttachmentsSql =
    "select a.mon$attachment_id as id, a.mon$remote_host as rechner, a.mon$remote_address as adresse,\n"
    "       a.mon$remote_process as prozess, a.mon$remote_pid as pid, a.mon$user as benutzer,\n"
    "       a.mon$timestamp as seit\n"
    "  from mon$attachments a\n"
    " where a.mon$attachment_id <> current_connection and a.mon$system_flag = 0\n"
    " order by a.mon$timestamp, a.mon$attachment_id";

// Only the owner, SYSDBA and the holder of RDB$ADMIN see the connections of other users;
// anyone else is shown his own alone, which would pass for "no tills connected".
constexpr const char* ViewerSql =
    "select current_user as benutzer, current_role as rolle, d.mon$owner as eigner\n"
    "  from mon$database d";

// The monitoring tables hold their texts as UTF-8 (the server's metadata set); a client
// that sent its names in the local code page gets those bytes back as they came.
QString MonitoringText(const fb::FbField& field)
{
    if (field.IsNull())
        return {};
    // The bytes are trimmed before decoding. A sequence that is not valid UTF-8 is read as
    // Windows-1252 instead, which covers names that a client sent in its local code page.
    const QByteArray bytes = field.AsBytes().trimmed();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? text::fromWindows1252(bytes) : text;
}
} // namespace

TConnectedTillsReader::TConnectedTillsReader(fb::FbDatabase& database)
    : m_database(database), m_transaction(&database),
      m_attachments(&database, &m_transaction, QString::fromUtf8(OtherAttachmentsSql)),
      m_viewer(&database, &m_transaction, QString::fromUtf8(ViewerSql))
{
    // The transaction is read-only, concurrency (snapshot) and no-wait, so the rights check and
    // the connection list see the same moment of the database and never wait on locks.
    m_transaction.setOptions({fb::TransactionAccess::Read, fb::TransactionIsolation::Concurrency,
                              fb::ReadCommittedMode::RecordVersion, fb::TransactionWait::NoWait});
}

QString TConnectedTillsReader::WhyNotAllVisible()
{
    const fb::FbOpenedDataSet opened(m_viewer);
    const QString user = MonitoringText(m_viewer.FieldByName(QStringLiteral("Benutzer")));
    const QString role = MonitoringText(m_viewer.FieldByName(QStringLiteral("Rolle")));
    const QString owner = MonitoringText(m_viewer.FieldByName(QStringLiteral("Eigner")));
    // Seeing everything is allowed for SYSDBA, for the database owner and for the RDB$ADMIN role,
    // with every comparison ignoring letter case. Any other user gets the reason text back.
    if (user.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0 ||
        user.compare(owner, Qt::CaseInsensitive) == 0 ||
        role.compare(QLatin1String("RDB$ADMIN"), Qt::CaseInsensitive) == 0)
        return {};
    return QStringLiteral("Der Benutzer %1 darf die Verbindungen anderer Benutzer nicht sehen.").arg(user);
}

TConnectedTills TConnectedTillsReader::Read()
{
    TConnectedTills result;
    // Without a connection, known stays false and the reason says why.
    if (!m_database.Connected()) {
        result.reason = QStringLiteral("Keine Verbindung zur Datenbank.");
        return result;
    }
    try {
        ReadStep(m_transaction, {&m_attachments, &m_viewer}, [&] {
            result.reason = WhyNotAllVisible();
            if (!result.reason.isEmpty())
                return;
            m_attachments.Open();
            for (m_attachments.First(); !m_attachments.Eof(); m_attachments.Next()) {
                TOtherConnection c;
                c.id = m_attachments.FieldByName(QStringLiteral("Id")).AsInt64();
                c.host = MonitoringText(m_attachments.FieldByName(QStringLiteral("Rechner")));
                c.address = MonitoringText(m_attachments.FieldByName(QStringLiteral("Adresse")));
                c.process = MonitoringText(m_attachments.FieldByName(QStringLiteral("Prozess")));
                const fb::FbField& pid = m_attachments.FieldByName(QStringLiteral("Pid"));
                // A null process id is reported as 0.
                c.pid = pid.IsNull() ? 0 : pid.AsInt64();
                c.user = MonitoringText(m_attachments.FieldByName(QStringLiteral("Benutzer")));
                const QDateTime at = m_attachments.FieldByName(QStringLiteral("Seit")).AsDateTime();
                if (at.isValid())
                    c.since = QDateTime(at.date(), at.time(), Qt::UTC);
                result.others.push_back(c);
            }
        });
    } catch (const std::exception& e) {
        // Rows read before the error are dropped, so a partial list is never returned.
        result.others.clear();
        result.reason = TDbFailure::From(e).Explanation();
        return result;
    }
    result.known = result.reason.isEmpty();
    return result;
}

} // namespace data
