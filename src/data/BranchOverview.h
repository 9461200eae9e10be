#pragma once

#include "data/BranchRunner.h"
#include "data/ConnectedTills.h"
#include "data/MainData.h"
#include "data/SameDatabase.h"
#include "records/JournalIndex.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace data {

// What one branch office of the configuration holds, for the overview of all of them.
struct TBranchOverview
{
    QString name;
    // Names a database an earlier entry stands for: not read again through this one.
    QString sameAs;
    bool reachable = false;
    QString why;     // not reachable: why, in the technician's words (one reason, German)
    QString details; // the client's own words for it, each connection tried on a line
    std::int32_t version = 0;
    QString versionText; // as the host writes it, e.g. "8.60.10.68"
    vat::TVatRateSlots rates{};
    std::size_t pendingPlans = 0;
    std::optional<records::TSetSummary> lastChange; // the journal's latest set
    TConnectedTills tills; // without this process's own connections
};

// Opens the entry `name` of [Filialen] with a data module of its own, as the window opens
// its branch, and reads the overview; the module is closed again at the end. Blocks while
// the server does not answer: a caller that must not wait runs it as a branch of a
// TBranchRunner, whose `context` it is then given. `same`, when given, holds the databases
// of the entries read so far.
TBranchOverview ReadBranchOverview(const TProcessInfo& process, const QString& name,
                                   TBranchContext* context = nullptr, TSameDatabase* same = nullptr);

} // namespace data
