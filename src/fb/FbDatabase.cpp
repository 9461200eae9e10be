#include "fb/FbDatabase.h"

#include "fb/FbStatementBase.h"
#include "fb/FbStatus.h"
#include "fb/FbTransaction.h"
#include "text/Cp1252.h"

#include <algorithm>
#include <utility>

using namespace Firebird;

namespace fb {

FbDatabase::~FbDatabase()
{
    Close();
}

QByteArray FbDatabase::buildDpb() const
{
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    auto add = [&dpb](int tag, const QByteArray& value) {
        dpb.append(char(tag));
        dpb.append(char(value.size()));
        dpb.append(value);
    };
    for (const QString& param : ConnectParams) {
        const qsizetype eq = param.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? param : param.left(eq)).trimmed().toLower();
        const QByteArray value = text::toWindows1252(eq < 0 ? QString() : param.mid(eq + 1));
        if (value.size() > 255)
            throw FbError(QStringLiteral("Verbindungsparameter %1 ist zu lang.").arg(name));
        if (name == QLatin1String("user_name"))
            add(isc_dpb_user_name, value);
        else if (name == QLatin1String("password"))
            add(isc_dpb_password, value);
        else if (name == QLatin1String("sql_role_name"))
            add(isc_dpb_sql_role_name, value);
        else if (name == QLatin1String("lc_ctype"))
            add(isc_dpb_lc_ctype, value);
        else if (name == QLatin1String("process_name"))
            add(isc_dpb_process_name, value);
        else
            throw FbError(QStringLiteral("Unbekannter Verbindungsparameter %1.").arg(name));
    }
    dpb.append(char(isc_dpb_sql_dialect));
    dpb.append(char(1));
    dpb.append(char(SQLDialect));
    if (ConnectTimeoutSeconds > 0) {
        // A number in the parameter block is little-endian, whatever the machine.
        const quint32 seconds = static_cast<quint32>(ConnectTimeoutSeconds);
        dpb.append(char(isc_dpb_connect_timeout));
        dpb.append(char(4));
        for (int shift = 0; shift < 32; shift += 8)
            dpb.append(char((seconds >> shift) & 0xff));
    }
    // A setting of firebird.conf for this connection alone: the client's own file (default
    // off) is the till's, not this tool's.
    if (WireCompression)
        add(isc_dpb_config, QByteArrayLiteral("WireCompression = true"));
    return dpb;
}

void FbDatabase::Open()
{
    if (m_attachment)
        return;
    detail::Status status;
    const QByteArray dpb = buildDpb();
    // The connection string names a file of the server host; pass it as the local encoding.
    const QByteArray name = DBName.toLocal8Bit();
    IProvider* provider = Client::instance().provider();
    IAttachment* att = nullptr;
    // The library takes the signals at its first connection attempt, failed or not.
    try {
        att = provider->attachDatabase(&status, name.constData(), static_cast<unsigned>(dpb.size()),
                                       reinterpret_cast<const unsigned char*>(dpb.constData()));
    } catch (...) {
        Client::instance().restoreSignalHandlers();
        throw;
    }
    Client::instance().restoreSignalHandlers();
    const std::lock_guard<std::mutex> hold(m_cancelLock);
    m_attachment = att;
}

bool FbDatabase::Cancel()
{
    const std::lock_guard<std::mutex> hold(m_cancelLock);
    if (!m_attachment)
        return false;
    try {
        detail::Status status;
        m_attachment->cancelOperation(&status, fb_cancel_raise);
        return true;
    } catch (const FbError&) {
        // Nothing in hand to cancel, or the line is gone: either way nothing waits on it.
        return false;
    }
}

void FbDatabase::Close()
{
    if (!m_attachment)
        return;
    for (FbStatementBase* s : std::vector<FbStatementBase*>(m_statements))
        s->releaseHandles();
    for (FbTransaction* t : std::vector<FbTransaction*>(m_transactions))
        t->forceEnd();
    IAttachment* att = nullptr;
    {
        const std::lock_guard<std::mutex> hold(m_cancelLock);
        att = std::exchange(m_attachment, nullptr);
    }
    // A successful detach releases the interface; a failed one leaves it to us.
    try {
        detail::Status status;
        att->detach(&status);
    } catch (const FbError&) {
        att->release();
    }
}

void FbDatabase::attach(FbTransaction* t)
{
    m_transactions.push_back(t);
}

void FbDatabase::detach(FbTransaction* t)
{
    m_transactions.erase(std::remove(m_transactions.begin(), m_transactions.end(), t), m_transactions.end());
}

void FbDatabase::attach(FbStatementBase* s)
{
    m_statements.push_back(s);
}

void FbDatabase::detach(FbStatementBase* s)
{
    m_statements.erase(std::remove(m_statements.begin(), m_statements.end(), s), m_statements.end());
}

} // namespace fb
