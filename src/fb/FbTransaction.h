#pragma once

#include <QByteArray>

namespace Firebird {
class ITransaction;
}

namespace fb {

class FbDatabase;

// What a transaction asks of the server, said as choices rather than as words to be parsed,
// so that a misspelt parameter is a compile error and not a refused start.
enum class TransactionAccess { Write, Read };
enum class TransactionIsolation { ReadCommitted, Concurrency, Consistency };
// How a read-committed transaction treats a row another transaction has changed but not yet
// committed: read its last committed version, or wait for (or fail on) the other one.
enum class ReadCommittedMode { RecordVersion, NoRecordVersion };
enum class TransactionWait { Wait, NoWait };

struct TransactionOptions
{
    TransactionAccess access = TransactionAccess::Write;
    TransactionIsolation isolation = TransactionIsolation::ReadCommitted;
    ReadCommittedMode readCommitted = ReadCommittedMode::RecordVersion; // read committed only
    TransactionWait wait = TransactionWait::NoWait;

    // The parameter buffer the server receives: version, access, wait, the read-committed
    // mode, isolation, the order the tool has always sent.
    QByteArray buffer() const;
};

// One transaction handle; started and ended explicitly.
class FbTransaction
{
public:
    explicit FbTransaction(FbDatabase* database);
    ~FbTransaction();
    FbTransaction(const FbTransaction&) = delete;
    FbTransaction& operator=(const FbTransaction&) = delete;

    // Takes effect at the next start; a new transaction has the defaults of TransactionOptions
    // (write, read committed with record versions, no wait).
    void setOptions(const TransactionOptions& options);
    // A parameter buffer as the server takes it, for what the options cannot say (a test
    // that needs a start the server refuses).
    void setBuffer(const QByteArray& tpb);

    void StartTransaction();
    void Commit();
    void Rollback();
    bool Active() const { return m_transaction != nullptr; }

    FbDatabase* database() const { return m_database; }
    Firebird::ITransaction* handle() const { return m_transaction; }

    // Called by the database when it closes: ends the transaction without raising.
    void forceEnd();

private:
    FbDatabase* m_database;
    QByteArray m_tpb;
    Firebird::ITransaction* m_transaction = nullptr;
};

} // namespace fb
