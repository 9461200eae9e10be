#pragma once

#include "HostDb.h"
#include "SlowLine.h"
#include "data/MainData.h"
#include "fb/FbDatabase.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace testsupport {

// A chain of branch offices in one Kovantel.ini, each as a technician meets them on the
// night of a change:
// - "Nord" on the main server (the usual slots: 1 at 7 %), articles 1..4 on 1/2; tills can
//   be connected to it (connectTills);
// - "Süd" on the server of 2024-01-01, the same articles, but slot 1 at 5 %;
// - "Ost": a port nobody listens on;
// - "West": a server that takes the connection and never answers (a held line).
// The journals and plans live in a state folder of the chain's own; the program folder
// holds Kovantel.ini, with all four in this order until writeIni writes the entries wanted.
class BranchChain
{
public:
    BranchChain();
    ~BranchChain();
    BranchChain(const BranchChain&) = delete;
    BranchChain& operator=(const BranchChain&) = delete;

    // Writes Kovantel.ini with these entries, [Allgemein] Datenbank naming the first and
    // holding `general` too (lines ending in "\r\n"). An entry "Name=Other" gets Other's
    // connection under its own name, as a second entry for one database.
    void writeIni(const QStringList& names, const QString& general = {});
    data::TProcessInfo process() const;
    // A module for the entry `name`, opened as the tool opens, its rates read.
    std::unique_ptr<data::TMainDM> open(const QString& name);
    // Connections with a process name of their own, as tills hold them, on Nord; the
    // chain's own check connections are closed, so that these are the only others.
    void connectTills(const QStringList& processNames);
    // Closes the check connections of both hosts (they reopen on the next check).
    void disconnectChecks();

    QString entry(const QString& name) const;
    // Entries of a test's own, by name: server and database file ("127.0.0.1/4711;/x.fdb").
    QMap<QString, QString> ownEntries;
    static QStringList Articles(HostDb& host);
    static int Entries(HostDb& host, int kategorie);

    QByteArray previousState;
    QTemporaryDir state;
    QTemporaryDir folder;
    HostDb nord;
    HostDb sued;
    SlowLine held;
    int closedPort = 0;
    std::vector<std::unique_ptr<fb::FbDatabase>> tills;
};

} // namespace testsupport
