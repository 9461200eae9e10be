#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

namespace Firebird {
class IAttachment;
}

namespace fb {

class FbTransaction;
class FbStatementBase;

// A connection to one database. Statements and transactions bound to it are told when it
// closes so that no interface outlives the attachment.
class FbDatabase
{
public:
    FbDatabase() = default;
    ~FbDatabase();
    FbDatabase(const FbDatabase&) = delete;
    FbDatabase& operator=(const FbDatabase&) = delete;

    QString DBName;
    // Connection parameters in the "name=value" form of the host installation.
    QStringList ConnectParams;
    int SQLDialect = 3;
    // Seconds one connection attempt may take until the server answers; 0 leaves it to the
    // client library, whose default (180 s) an address that swallows packets costs in full.
    int ConnectTimeoutSeconds = 0;
    // Asks the client to compress this connection's traffic (zlib), for a slow line to a
    // branch office. The server agrees or not; only the connection itself can tell which.
    bool WireCompression = false;

    // Throws FbError when the library, the server, the database or the login fails;
    // Connected() is false afterwards.
    void Open();
    bool Connected() const { return m_attachment != nullptr; }
    // Rolls back what is still active, frees the statements and detaches. Never throws.
    void Close();
    // Asks the server, from any thread, to end the request in hand on this connection with
    // an error (the thread that waits in it then gets an FbError). Returns at once; false
    // when not connected or the client could not send it. Never throws.
    bool Cancel();

    Firebird::IAttachment* attachment() const { return m_attachment; }

    // Registration of the components bound to this connection.
    void attach(FbTransaction* t);
    void detach(FbTransaction* t);
    void attach(FbStatementBase* s);
    void detach(FbStatementBase* s);

private:
    QByteArray buildDpb() const;

    Firebird::IAttachment* m_attachment = nullptr;
    // Guards m_attachment against Cancel from another thread while Open or Close set it.
    mutable std::mutex m_cancelLock;
    std::vector<FbTransaction*> m_transactions;
    std::vector<FbStatementBase*> m_statements;
};

} // namespace fb
