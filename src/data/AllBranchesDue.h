#pragma once

#include "data/BranchRunner.h"
#include "data/ConnectedTills.h"
#include "data/MainData.h"
#include "data/PlanRun.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace data {

class TSameDatabase;

// What the due plans of one branch office came to.
struct TBranchDueOutcome
{
    QString name; // the entry of [Filialen]; empty: the one database without such a section
    bool reached = false;
    // Tries to reach it in this run: more than one when it could not be reached at first and
    // had due plans.
    int attempts = 1;
    bool noConfiguration = false;
    // Names a database an earlier entry stands for: nothing was carried out through this one.
    QString sameAs;
    QStringList whyNotReached; // not reached: the open's failure and each connection tried
    std::vector<TPlanResult> plans;
    // Plans that this machine's clock finds due but the branch's server clock, which runs
    // behind, does not yet: they wait for a later run. `serverNow` is that clock.
    std::vector<TPlan> notYetDue;
    QDateTime serverNow;
    QStringList planProblems; // plans that could not be read or taken
    QString journalFailure;   // written, but not (all) recorded in the journal
    // What reading the journal found and did: set aside (a damaged head, another database's),
    // damaged lines marked. Told here and kept for the next window.
    QString journalNotice;
    // Who else was connected once the plans had run; read only when one of them wrote.
    TConnectedTills tills;

    std::size_t Written() const;
    // Everything due was written: nothing skipped, failed, left pending or unreadable, and
    // the journal was found whole; or the entry names a database carried out through another.
    bool AllFine() const;
};

// Carries out the due plans of every branch office of the configuration ("--apply-due"), told
// in the file's order, each with a data module of its own on the branch runner's thread;
// without [Filialen] the one database the configuration names. A branch is waited for at most
// WaitMs to open: a server that takes the connection and never answers is told as not
// reached, its plans untouched, and the run goes on. Once open, its plans run as long as
// they show progress within QuietMs; a branch silent for longer is let go (what it committed
// stays journaled, the rest planned) and the others go on.
class TAllBranchesDueRun
{
public:
    // The bounds as the configuration sets them ([Allgemein], TChainSettings).
    explicit TAllBranchesDueRun(const TProcessInfo& process);

    int WaitMs = 15000;
    int QuietMs = 60000;
    // Branches worked on at the same time.
    int Parallel = 8;
    // A branch not reached whose plans are due is tried again, after a pause that doubles
    // from RetryPauseMs (at most RetryPauseMaxMs), until RetryForMs after its earliest due
    // plan's minute by this machine's clock; 0: tried once.
    qint64 RetryForMs = 600000;
    int RetryPauseMs = 15000;
    int RetryPauseMaxMs = 120000;
    // Moves each branch module's clock ahead (TMainDM::PassTime): tests reach a plan's
    // minute without waiting for it.
    qint64 ClockAheadMs = 0;
    // Told after a pause, before the branches in `names` are tried again.
    std::function<void(const QStringList& names)> OnRetry;
    // Told as each branch is done, in order.
    std::function<void(const TBranchDueOutcome&)> OnBranch;

    std::vector<TBranchDueOutcome> Run();
    // Branches let go: their threads end when the server lets go.
    // A process that ends before that must not wait for them, nor unwind under them.
    std::size_t LeftWaiting() const;

    // For the timer's log: 0 all written (or nothing due), 1 anything skipped, failed, not
    // readable, a journal set aside or found damaged, or a branch not reached while another
    // was, 2 no branch reached at all.
    static int ExitCode(const std::vector<TBranchDueOutcome>& outcomes);

private:
    // One pass of the runner over `names`, each outcome told as it comes.
    std::vector<TBranchDueOutcome> RunPass(const QStringList& names,
                                           const std::function<void(int, const TBranchDueOutcome&)>& told);
    // Until when a branch not reached is worth another try: its earliest due plan's minute
    // plus RetryForMs; invalid when it has none due or is not to be tried again.
    QDateTime RetryUntil(const TBranchDueOutcome& o) const;
    QDateTime Now() const;

    TProcessInfo m_process;
    std::unique_ptr<TBranchRunner> m_runner;
    std::shared_ptr<TSameDatabase> m_same;
};

} // namespace data
