#pragma once

#include "data/ConnectedTills.h"
#include "data/MainData.h"
#include "data/PlanRun.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <vector>

namespace data {

// What the due plans of one branch office came to.
struct TBranchDueOutcome
{
    QString name; // the entry of [Filialen]; empty: the one database without such a section
    bool reached = false;
    bool noConfiguration = false;
    QStringList whyNotReached; // not reached: the open's failure and each connection tried
    std::vector<TPlanResult> plans;
    QStringList planProblems; // plans that could not be read or taken
    QString journalFailure;   // written, but not (all) recorded in the journal
    // What reading the journal found and did: set aside (a damaged head, another database's),
    // damaged lines marked. Told here and kept for the next window.
    QString journalNotice;
    // Who else was connected once the plans had run; read only when one of them wrote.
    TConnectedTills tills;

    std::size_t Written() const;
    // Everything due was written: nothing skipped, failed, left pending or unreadable, and
    // the journal was found whole.
    bool AllFine() const;
};

// Carries out the due plans of every branch office of the configuration ("--apply-due"), in
// the file's order, each with a data module of its own; without [Filialen] the one database
// the configuration names. A branch is opened on a thread of its own and waited for at most
// WaitMs: a server that takes the connection and never answers is told as not reached, its
// plans untouched, and the run goes on. Once a branch is open its plans run to their end.
class TAllBranchesDueRun
{
public:
    explicit TAllBranchesDueRun(const TProcessInfo& process) : m_process(process) {}

    int WaitMs = 10000;
    // Moves each branch module's clock ahead (TMainDM::PassTime): tests reach a plan's
    // minute without waiting for it.
    qint64 ClockAheadMs = 0;
    // Told as each branch is done, in order.
    std::function<void(const TBranchDueOutcome&)> OnBranch;

    std::vector<TBranchDueOutcome> Run();
    // Branches given up while still opening: their threads end when the server lets go.
    // A process that ends before that must not wait for them, nor unwind under them.
    std::size_t LeftWaiting() const { return m_leftWaiting; }

    // For the timer's log: 0 all written (or nothing due), 1 anything skipped, failed, not
    // readable, a journal set aside or found damaged, or a branch not reached while another
    // was, 2 no branch reached at all.
    static int ExitCode(const std::vector<TBranchDueOutcome>& outcomes);

private:
    TBranchDueOutcome RunBranch(const QString& name);

    TProcessInfo m_process;
    std::size_t m_leftWaiting = 0;
};

} // namespace data
