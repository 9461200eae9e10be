#pragma once

#include "data/ArticleBatchPass.h"
#include "data/BranchBounds.h"

#include <QString>
#include <QStringList>

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace fb {
class FbDatabase;
}

namespace data {

class TMainDM;

// Where a branch is in a run. Opening and Working are told as they begin; a branch ends in
// one of the others.
enum class TBranchState {
    Waiting,    // not taken up yet
    Opening,    // its session is connecting and opening, within the open bound
    Working,    // open; its work goes on as long as it shows progress within the quiet bound
    Done,       // the work came to its end (its result tells how that went)
    Failed,     // could not be opened, or the work threw
    LeftBehind, // gave no sign within its bound, or did not answer a stop: let go, its thread
                // ends whenever the server lets it
    Cancelled,  // stopped before it was taken up, or while it was still opening
};

// How a branch ended other than by its work's own result, for the caller to make that result.
struct TBranchEnd
{
    int index = 0;
    QString name;
    TBranchState state = TBranchState::Cancelled;
    bool opened = false; // it had reached Working (it may have written)
    QString why;         // in the technician's words
};

struct TBranchShared;
struct TBranchDecision;

// A branch's view of its run, used only on the branch's own thread by its work.
class TBranchContext
{
public:
    TBranchContext(std::shared_ptr<TBranchShared> shared, int index)
        : m_shared(std::move(shared)), m_index(index)
    {
    }

    // The session is open: from now on the quiet bound counts. False when the run has let go
    // of the branch (or was stopped) meanwhile: the work then ends without writing anything.
    bool Opened();
    // A sign of progress: the quiet bound starts again.
    void Alive();
    // The run wants this branch to stop after the statement in hand (stopped, or let go).
    bool StopWanted() const;

    // While it lives, `db` is the connection the run cancels (fb::FbDatabase::Cancel) when it
    // lets go of the branch. Ends before the connection does.
    class TWatch
    {
    public:
        TWatch(TBranchContext& context, fb::FbDatabase& db);
        ~TWatch();
        TWatch(const TWatch&) = delete;
        TWatch& operator=(const TWatch&) = delete;

    private:
        TBranchContext& m_context;
    };

private:
    std::shared_ptr<TBranchShared> m_shared;
    int m_index;
};

// A session worked on by a branch's work: its connection watched for as long as this lives
// (it ends before the session does). The work hands Progress() and Busy() to the operations
// it runs on the session: each statement of a pass and each stretch of a long read is a sign
// of life, and a stop asked of the branch is taken as "Abbrechen" of its pass.
class TBranchSession
{
public:
    TBranchSession(TBranchContext& context, TMainDM& dm);
    TBranchSession(const TBranchSession&) = delete;
    TBranchSession& operator=(const TBranchSession&) = delete;

    TPassProgress Progress() const;
    std::function<void()> Busy() const;

private:
    TBranchContext& m_context;
    TBranchContext::TWatch m_watch;
};

// Works on the branch offices of a run: each branch on a thread of its own with a session of
// its own, created, used and destroyed there; at most `parallel` at once. Every callback is
// told on the caller's thread, and the results come back in the order of `names`, whatever
// order the branches finish in. The one place of the tool that starts threads for a session:
// a session is never handed from one thread to another.
class TBranchRunner
{
public:
    explicit TBranchRunner(TBranchBounds bounds = {}) : Bounds(bounds) {}
    ~TBranchRunner();
    TBranchRunner(const TBranchRunner&) = delete;
    TBranchRunner& operator=(const TBranchRunner&) = delete;

    TBranchBounds Bounds;
    // Asked before a branch is taken up; false stops the run there (as Stop()).
    std::function<bool(int index)> OnStart;
    // A branch's state changed.
    std::function<void(int index, TBranchState state)> OnState;
    // Told every few milliseconds while the run waits, so that a window keeps itself painted.
    std::function<void()> OnBusy;

    // Stops the run: no branch is taken up any more, a branch still opening is let go, a
    // working one stops after its statement in hand or is let go when it does not answer
    // within stopGraceMs. Called on the caller's thread (from a callback).
    void Stop() { m_stopped = true; }
    bool Stopped() const { return m_stopped; }

    // Branches let go whose threads have not ended yet (they wait in the client library). A
    // process that ends before them must not wait for them, nor unwind under them.
    std::size_t LeftWaiting() const;

    // Runs `work` for each name on a thread of its own. `work` is copied to that thread and
    // may outlive the run (a branch let go): it holds nothing of the caller by reference.
    // `instead` makes the result of a branch that ended other than by its work's result.
    // `onResult` is told each result in the order of `names`, as soon as all before it are in.
    template <class R>
    std::vector<R> Run(const QStringList& names, std::function<R(const QString& name, TBranchContext&)> work,
                       const std::function<R(const TBranchEnd&)>& instead,
                       const std::function<void(int index, const R&)>& onResult = {})
    {
        std::vector<R> results(static_cast<std::size_t>(names.size()));
        RunAny(
            names,
            [work = std::move(work)](const QString& name, TBranchContext& context) {
                return std::any(work(name, context));
            },
            [&](int index, std::any* value, const TBranchEnd& end) {
                R& r = results[static_cast<std::size_t>(index)];
                r = value ? std::any_cast<R>(std::move(*value)) : instead(end);
                if (onResult)
                    onResult(index, r);
            });
        return results;
    }

private:
    using TAnyWork = std::function<std::any(const QString&, TBranchContext&)>;
    // `value` is the work's result, or null when `end` tells why there is none.
    using TSettle = std::function<void(int index, std::any* value, const TBranchEnd& end)>;
    void RunAny(const QStringList& names, TAnyWork work, const TSettle& settle);
    struct TRun;
    // Starts branches while fewer than `parallel` are in hand; after a stop, ends the rest.
    void TakeUpBranches(TRun& run);
    // Waits a moment for news, then tells what became of each branch in hand.
    std::vector<TBranchDecision> LookAtBranches(TRun& run);

    bool m_stopped = false;
    // Every run's shared state, kept to count the threads still left waiting.
    std::vector<std::shared_ptr<TBranchShared>> m_runs;
};

} // namespace data
