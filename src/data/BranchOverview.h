#pragma once

#include "data/BranchRunner.h"
#include "data/ConnectedTills.h"
#include "data/MainData.h"
#include "data/SameDatabase.h"
#include "records/JournalIndex.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace data {

// Whether a branch's line is compressed, as its connection tells it.
enum class TWireCompression {
    NotAsked, // the configuration does not ask for it
    On,       // asked, and the server agreed
    Off,      // asked, and the connection is not compressed (server or zlib missing)
    Unknown,  // asked, and the server did not say
};

// A plan of a branch as the overview lists it.
struct TBranchPlan
{
    QDateTime due; // by the branch's server clock (a UTC QDateTime holding its wall time)
    TPageKind kind = TPageKind::Articles;
    std::size_t items = 0; // articles or rate slots
    bool isReturn = false; // the return of a change for a limited time
    bool claimed = false;  // a run has it in hand (or was killed carrying it out)
    QString reason;        // why its last attempt did not carry it out
};

// What one branch office of the configuration holds, for the overview of all of them.
struct TBranchOverview
{
    QString name;
    // Names a database an earlier entry stands for: not read again through this one.
    QString sameAs;
    bool cancelled = false; // not read: the reading was stopped first
    bool reachable = false;
    QString why;     // not reachable: why, in the technician's words (one reason, German)
    QString details; // the client's own words for it, each connection tried on a line
    std::int32_t version = 0;
    QString versionText; // as the host writes it, e.g. "8.60.10.68"
    vat::TVatRateSlots rates{};
    std::vector<TBranchPlan> plans; // in the store's order
    std::optional<records::TSetSummary> lastChange; // the journal's latest set
    TConnectedTills tills; // without this process's own connections
    // The server's wall clock when it was read, and how far it is ahead of this machine's
    // (negative: behind), in seconds.
    QDateTime serverNow;
    qint64 clockAheadSecs = 0;
    TWireCompression compression = TWireCompression::NotAsked;

    // Everything was read (an entry of an earlier one's database counts, as that one is read).
    bool ReadWhole() const { return !sameAs.isEmpty() || (reachable && why.isEmpty()); }
    // Plans whose minute has come by the branch's own clock and which are still there.
    std::size_t DuePlans() const;
};

// Opens the entry `name` of [Filialen] with a data module of its own, as the window opens
// its branch, and reads the overview; the module is closed again at the end. Blocks while
// the server does not answer: a caller that must not wait runs it as a branch of a
// TBranchRunner, whose `context` it is then given. `same`, when given, holds the databases
// of the entries read so far.
TBranchOverview ReadBranchOverview(const TProcessInfo& process, const QString& name,
                                   TBranchContext* context = nullptr, TSameDatabase* same = nullptr);

// Reads every entry of `names` on `runner` (set up by the caller: bounds, callbacks) and
// tells each overview in the order of `names` as soon as all before it are in. An entry
// the runner ends otherwise is not reachable with the runner's reason, or cancelled.
std::vector<TBranchOverview>
ReadBranchOverviews(const TProcessInfo& process, const QStringList& names, TBranchRunner& runner,
                    const std::function<void(int index, const TBranchOverview&)>& onResult = {});

} // namespace data
