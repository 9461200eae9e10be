#include "data/BranchRunner.h"

#include "data/DbFailure.h"
#include "data/MainData.h"
#include "fb/FbDatabase.h"

#include <QLocale>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace data {

using Clock = std::chrono::steady_clock;

// One branch as its thread and the run both see it.
struct TBranchSlot
{
    TBranchState state = TBranchState::Waiting;
    bool letGo = false;    // the run no longer waits for it: its work must not write
    bool finished = false; // the thread is through with the session and the work
    bool stopWanted = false;
    bool threw = false;
    QString failure; // what the work threw
    std::any value;
    Clock::time_point since;     // Opening: its start; Working: the last sign of progress
    Clock::time_point stopSince; // when a stop was asked of it
    fb::FbDatabase* watched = nullptr;
};

// Shared between a run and its branches' threads, which outlive the run when a branch is
// let go; everything in it is guarded by `lock`.
struct TBranchShared
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<TBranchSlot> branches;
    bool news = false; // a thread told something since the run last looked

    TBranchSlot& Slot(int index) { return branches[static_cast<std::size_t>(index)]; }
};

bool TBranchContext::Opened()
{
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        TBranchSlot& s = m_shared->Slot(m_index);
        if (s.letGo || s.state != TBranchState::Opening)
            return false;
        s.state = TBranchState::Working;
        s.since = Clock::now();
        m_shared->news = true;
    }
    m_shared->changed.notify_all();
    return true;
}

void TBranchContext::Alive()
{
    const std::lock_guard<std::mutex> hold(m_shared->lock);
    m_shared->Slot(m_index).since = Clock::now();
}

bool TBranchContext::StopWanted() const
{
    const std::lock_guard<std::mutex> hold(m_shared->lock);
    const TBranchSlot& s = m_shared->Slot(m_index);
    return s.stopWanted || s.letGo;
}

TBranchContext::TWatch::TWatch(TBranchContext& context, fb::FbDatabase& db) : m_context(context)
{
    const std::lock_guard<std::mutex> hold(context.m_shared->lock);
    context.m_shared->Slot(context.m_index).watched = &db;
}

TBranchContext::TWatch::~TWatch()
{
    const std::lock_guard<std::mutex> hold(m_context.m_shared->lock);
    m_context.m_shared->Slot(m_context.m_index).watched = nullptr;
}

TBranchSession::TBranchSession(TBranchContext& context, TMainDM& dm)
    : m_context(context), m_watch(context, dm.dbKovantel)
{
}

TPassProgress TBranchSession::Progress() const
{
    return [&context = m_context](const TArticleSaveProgress&) {
        context.Alive();
        return !context.StopWanted();
    };
}

std::function<void()> TBranchSession::Busy() const
{
    return [&context = m_context] { context.Alive(); };
}

TBranchRunner::~TBranchRunner() = default;

std::size_t TBranchRunner::LeftWaiting() const
{
    std::size_t n = 0;
    for (const std::shared_ptr<TBranchShared>& run : m_runs) {
        const std::lock_guard<std::mutex> hold(run->lock);
        for (const TBranchSlot& s : run->branches)
            n += s.letGo && !s.finished ? 1 : 0;
    }
    return n;
}

namespace {

QString Seconds(int ms)
{
    return QLocale().toString((ms + 999) / 1000);
}

// The branch's thread: the session lives and dies here. The result is kept in the shared
// state; the run takes it only while it still waits for the branch.
void RunOnThread(const std::shared_ptr<TBranchShared>& shared, int index, const QString& name,
                 const std::function<std::any(const QString&, TBranchContext&)>& work)
{
    std::any value;
    QString failure;
    bool threw = false;
    {
        TBranchContext context(shared, index);
        try {
            value = work(name, context);
        } catch (const std::exception& e) {
            threw = true;
            failure = TDbFailure::From(e).Explanation();
        } catch (...) {
            threw = true;
            failure = QStringLiteral("unbekannter Fehler");
        }
    }
    {
        const std::lock_guard<std::mutex> hold(shared->lock);
        TBranchSlot& s = shared->Slot(index);
        s.value = std::move(value);
        s.failure = failure;
        s.threw = threw;
        s.finished = true;
        shared->news = true;
    }
    shared->changed.notify_all();
}

} // namespace

// What the run decided about one branch while looking at the branches, told after the lock.
struct TBranchDecision
{
    int index = 0;
    TBranchState state = TBranchState::Waiting;
    bool settled = false; // no longer waited for
    TBranchEnd end;       // when settled without the work's result
    std::any value;       // when settled with it
    bool hasValue = false;
};

namespace {

TBranchDecision EndOf(int index, const QString& name, TBranchState state, bool opened, const QString& why)
{
    TBranchDecision d;
    d.index = index;
    d.state = state;
    d.settled = true;
    d.end = TBranchEnd{index, name, state, opened, why};
    return d;
}

qint64 MsSince(Clock::time_point then, Clock::time_point now)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - then).count();
}

// What has become of a branch in hand, under the shared lock; nothing when nothing new.
// `shown` is the state last told of it.
std::optional<TBranchDecision> Look(TBranchSlot& s, int index, const QString& name, TBranchState shown,
                                    const TBranchBounds& bounds, bool stopped, Clock::time_point now)
{
    const bool opening = s.state == TBranchState::Opening;
    if (s.finished) {
        if (s.threw)
            return EndOf(index, name, TBranchState::Failed, !opening, s.failure);
        TBranchDecision d;
        d.index = index;
        d.settled = true;
        d.state = opening ? TBranchState::Failed : TBranchState::Done;
        d.value = std::move(s.value);
        d.hasValue = true;
        return d;
    }
    const qint64 quiet = MsSince(s.since, now);
    if (opening) {
        if (!stopped && quiet < bounds.openMs)
            return std::nullopt;
        s.letGo = true;
        if (stopped)
            return EndOf(index, name, TBranchState::Cancelled, false, QStringLiteral("abgebrochen"));
        return EndOf(index, name, TBranchState::LeftBehind, false,
                     QStringLiteral("keine Antwort innerhalb von %1 Sekunden").arg(Seconds(bounds.openMs)));
    }
    if (stopped) {
        if (!s.stopWanted) {
            s.stopWanted = true;
            s.stopSince = now;
        }
        // A branch still showing progress is on its last statement; it is given the grace
        // from its last sign.
        if (std::min(quiet, MsSince(s.stopSince, now)) >= bounds.stopGraceMs) {
            s.letGo = true;
            return EndOf(index, name, TBranchState::LeftBehind, true,
                         QStringLiteral("keine Antwort auf „Abbrechen“ innerhalb von %1 Sekunden")
                             .arg(Seconds(bounds.stopGraceMs)));
        }
    } else if (bounds.quietMs > 0 && quiet >= bounds.quietMs) {
        s.letGo = true;
        return EndOf(
            index, name, TBranchState::LeftBehind, true,
            QStringLiteral("keine Antwort mehr innerhalb von %1 Sekunden").arg(Seconds(bounds.quietMs)));
    }
    if (shown != TBranchState::Opening)
        return std::nullopt;
    TBranchDecision d;
    d.index = index;
    d.state = TBranchState::Working;
    return d;
}

} // namespace

// One run's own side, on the caller's thread.
struct TBranchRunner::TRun
{
    const QStringList& names;
    std::shared_ptr<TBranchShared> shared;
    std::shared_ptr<const TAnyWork> work;
    // Settled results wait here until every branch before them is in.
    std::vector<std::optional<TBranchDecision>> ready;
    // The state last told through OnState.
    std::vector<TBranchState> shown;
    int nextToStart = 0;
    int nextToTell = 0;
    int running = 0;

    int Total() const { return static_cast<int>(names.size()); }
};

void TBranchRunner::RunAny(const QStringList& names, TAnyWork work, const TSettle& settle)
{
    TRun run{
        names, std::make_shared<TBranchShared>(), std::make_shared<const TAnyWork>(std::move(work)), {}, {}};
    const auto total = static_cast<std::size_t>(names.size());
    run.shared->branches.resize(total);
    run.ready.resize(total);
    run.shown.assign(total, TBranchState::Waiting);
    m_runs.push_back(run.shared);
    while (run.nextToTell < run.Total()) {
        TakeUpBranches(run);
        for (TBranchDecision& d : LookAtBranches(run)) {
            run.shown[static_cast<std::size_t>(d.index)] = d.state;
            if (OnState)
                OnState(d.index, d.state);
            if (!d.settled)
                continue;
            --run.running;
            run.ready[static_cast<std::size_t>(d.index)] = std::move(d);
        }
        // In the order of the names: a result waits for every one before it.
        while (run.nextToTell < run.Total() && run.ready[static_cast<std::size_t>(run.nextToTell)]) {
            TBranchDecision& d = *run.ready[static_cast<std::size_t>(run.nextToTell)];
            settle(run.nextToTell, d.hasValue ? &d.value : nullptr, d.end);
            d.value.reset();
            ++run.nextToTell;
        }
        if (OnBusy && run.nextToTell < run.Total())
            OnBusy();
    }
}

void TBranchRunner::TakeUpBranches(TRun& run)
{
    while (run.nextToStart < run.Total() && run.running < std::max(1, Bounds.parallel)) {
        if (!m_stopped && OnStart && !OnStart(run.nextToStart))
            m_stopped = true;
        if (m_stopped)
            break;
        const int index = run.nextToStart++;
        {
            const std::lock_guard<std::mutex> hold(run.shared->lock);
            TBranchSlot& s = run.shared->Slot(index);
            s.state = TBranchState::Opening;
            s.since = Clock::now();
        }
        std::thread([shared = run.shared, index, name = run.names[index], work = run.work] {
            RunOnThread(shared, index, name, *work);
        }).detach();
        ++run.running;
        run.shown[static_cast<std::size_t>(index)] = TBranchState::Opening;
        if (OnState)
            OnState(index, TBranchState::Opening);
    }
    if (!m_stopped)
        return;
    for (; run.nextToStart < run.Total(); ++run.nextToStart) {
        const int index = run.nextToStart;
        run.ready[static_cast<std::size_t>(index)] =
            EndOf(index, run.names[index], TBranchState::Cancelled, false, QStringLiteral("abgebrochen"));
        if (OnState)
            OnState(index, TBranchState::Cancelled);
    }
}

std::vector<TBranchDecision> TBranchRunner::LookAtBranches(TRun& run)
{
    std::vector<TBranchDecision> told;
    std::unique_lock<std::mutex> hold(run.shared->lock);
    if (!run.shared->news && run.running > 0)
        run.shared->changed.wait_for(hold, std::chrono::milliseconds(OnBusy ? 20 : 50),
                                     [&] { return run.shared->news; });
    run.shared->news = false;
    const Clock::time_point now = Clock::now();
    for (int index = 0; index < run.nextToStart; ++index) {
        TBranchSlot& s = run.shared->Slot(index);
        if (run.ready[static_cast<std::size_t>(index)] || s.letGo)
            continue;
        std::optional<TBranchDecision> d = Look(
            s, index, run.names[index], run.shown[static_cast<std::size_t>(index)], Bounds, m_stopped, now);
        if (!d)
            continue;
        if (d->settled)
            s.state = d->state;
        // The statement in hand of a branch let go is ended by its server, where the server
        // still answers; its thread then ends by itself.
        if (s.letGo && s.watched)
            s.watched->Cancel();
        told.push_back(std::move(*d));
    }
    return told;
}

} // namespace data
