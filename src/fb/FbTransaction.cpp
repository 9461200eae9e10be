/*
 * Builds a transaction parameter buffer from options and runs one transaction on the database's
 * attachment. The buffer is computed when options are set and is used at StartTransaction. The
 * object holds an interface only from a successful start until Commit, Rollback or forceEnd ends
 * it. Each transaction is registered with its database for its whole lifetime.
 */
#include "fb/FbTransaction.h"

#include "fb/FbDatabase.h"
#include "fb/FbStatus.h"

using namespace Firebird;

namespace fb {

QByteArray TransactionOptions::buffer() const
{
    QByteArray tpb(1, char(isc_tpb_version3));
    tpb.append(char(access == TransactionAccess::Write ? isc_tpb_write : isc_tpb_read));
    tpb.append(char(wait == TransactionWait::Wait ? isc_tpb_wait : isc_tpb_nowait));
    switch (isolation) {
    case TransactionIsolation::ReadCommitted:
        // Example: write, wait and read committed with record versions give five bytes: version,
        // write, wait, rec_version, read_committed. The other isolations give four.
        tpb.append(char(readCommitted == ReadCommittedMode::RecordVersion ? isc_tpb_rec_version
                                                                          : isc_tpb_no_rec_version));
        tpb.append(char(isc_tpb_read_committed));
        break;
    case TransactionIsolation::Concurrency:
        tpb.append(char(isc_tpb_concurrency));
        break;
    case TransactionIsolation::Consistency:
        tpb.append(char(isc_tpb_consistency));
        break;
    }
    return tpb;
}

FbTransaction::FbTransaction(FbDatabase* database) : m_database(database)
{
    m_database->attach(this);
    // Default options, so a transaction started without setOptions still has a buffer.
    setOptions({});
}

FbTransaction::~FbTransaction()
{
    forceEnd();
    m_database->detach(this);
}

void FbTransaction::setOptions(const TransactionOptions& options)
{
    m_tpb = options.buffer();
}

void FbTransaction::setBuffer(const QByteArray& tpb)
{
    // Taken as given; nothing checks it until the server reads it at start.
    m_tpb = tpb;
}

void FbTransaction::StartTransaction()
{
    if (m_transaction)
        throw FbError(QStringLiteral("Die Transaktion ist bereits aktiv."));
    if (!m_database->Connected())
        throw FbError(QStringLiteral("Keine Verbindung zur Datenbank."));
    detail::Status status;
    ITransaction* t =
        m_database->attachment()->startTransaction(&status, static_cast<unsigned>(m_tpb.size()),
                                                   reinterpret_cast<const unsigned char*>(m_tpb.constData()));
    // Reached only on success, since Status throws at the failing call. A failed start leaves the
    // object inactive.
    m_transaction = t;
}

void FbTransaction::Commit()
{
    if (!m_transaction)
        throw FbError(QStringLiteral("Die Transaktion ist nicht aktiv."));
    detail::Status status;
    // On success the commit has released the interface; on failure it throws with the
    // transaction still alive, and the caller rolls it back.
    m_transaction->commit(&status);
    m_transaction = nullptr;
}

void FbTransaction::Rollback()
{
    if (!m_transaction)
        throw FbError(QStringLiteral("Die Transaktion ist nicht aktiv."));
    ITransaction* t = m_transaction;
    // Cleared before the call, so the object is inactive whether or not the rollback succeeds.
    m_transaction = nullptr;
    try {
        detail::Status status;
        t->rollback(&status);
    } catch (const FbError&) {
        // The server has lost it or will end it with the connection; either way the
        // handle is no longer ours to use.
        t->release();
        throw;
    }
}

void FbTransaction::forceEnd()
{
    if (!m_transaction)
        return;
    // Errors are dropped so that the destructor can end the transaction without throwing.
    try {
        Rollback();
    } catch (const FbError&) {
    }
}

} // namespace fb
