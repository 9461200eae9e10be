#pragma once

#include "fb/FbStatement.h"
#include "fb/FbTransaction.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace fb {
class FbDatabase;
}

namespace data {

// Another connection to the database: a till, a back-office program, another window of
// this tool. What the server knows of it; any of the texts may be empty.
struct TOtherConnection
{
    std::int64_t id = 0; // the server's number of the attachment
    QString host;        // the client's computer name
    QString address;     // its network address (with the port, as the server writes it)
    QString process;     // the program's file, as the client told it
    std::int64_t pid = 0; // the program's process id on its computer; 0 unknown
    QString user;
    // When it connected, as the server's clock read then (a UTC QDateTime holding the
    // server's wall-clock time, as the tool's server clock does).
    QDateTime since;

    // Where it comes from, as a technician recognises it: the computer's name, else its
    // address; empty for a connection on the server itself without the network.
    QString From() const { return host.isEmpty() ? address : host; }
};

// Who else is connected, or why that could not be told.
struct TConnectedTills
{
    bool known = false; // false: `reason` says why; `others` is empty then
    QString reason;
    std::vector<TOtherConnection> others; // earliest first
};

// Reads the server's monitoring table for the connections to this database other than the
// tool's own and the server's own (garbage collector, cache writer ...). Runs in a short
// read-only transaction of its own: the server takes its snapshot of the monitoring tables
// once per transaction, and the module's transaction may be in any state. It never throws:
// a reader that cannot tell (no connection, a user who may see only his own connections,
// a server without these tables) says so in the result, and a save goes on as before.
class TConnectedTillsReader
{
public:
    explicit TConnectedTillsReader(fb::FbDatabase& database);
    TConnectedTills Read();

private:
    // Empty when the user sees every connection; else why not.
    QString WhyNotAllVisible();

    fb::FbDatabase& m_database;
    fb::FbTransaction m_transaction;
    fb::FbDataSet m_attachments;
    fb::FbDataSet m_viewer;
};

} // namespace data
