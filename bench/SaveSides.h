#pragma once

// The two sides of the article save for paths that run them elsewhere (over a slow line):
// the tool's save and the bare savepoint loop, with the articles set back before each.
// Every article starts on the pair 1/1 and is saved to 0/2.

#include "HostDb.h"
#include "data/MainData.h"

#include <QString>

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

namespace bench {

constexpr int SaveOldSlot = 1;
constexpr int SaveNewInHouse = 0;
constexpr int SaveNewOutOfHouse = 2;

// The bare savepoint loop on a connection of its own, reached through `connection` (empty:
// the host's own connection string).
struct BareSaverHandle;
std::shared_ptr<BareSaverHandle> OpenBareSaver(testsupport::HostDb& host, const QString& connection);

// Milliseconds of one save of all `n` articles, checked to have written them all.
double TimeBareSavepointSave(BareSaverHandle& bare, testsupport::HostDb& host, int n);
// The tool's: from "Ja" until the list is read again; `committedMs`, where given, gets the
// time until its last batch was committed (the last progress call), and `serverCpu` the
// server's CPU milliseconds over the same span (negative when not known).
double TimeToolSave(data::TMainDM& dm, testsupport::HostDb& host, int n, double* committedMs = nullptr,
                    double* serverCpu = nullptr);

// An article as the bare loops know it before a save: its id and the entry its save writes,
// made from the pair the list read. Read untimed.
struct BareEntry
{
    std::int32_t id = 0;
    QByteArray text; // Windows-1252, as the protocol stores it
};
std::vector<BareEntry> BareEntries(BareSaverHandle& bare);

void ResetSaveArticles(testsupport::HostDb& host);
// Throws unless all `n` articles hold the new pair with an entry each.
void ExpectSaved(testsupport::HostDb& host, int articles, const char* who);

} // namespace bench
