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

TBranchSession::TBranchSession(TBranchContext& context, TMainDM& dm) : m_watch(context, dm.dbKovantel), m_dm(dm)
{
    dm.OnArticleSaveProgress = [&context](const TArticleSaveProgress&) {
        context.Alive();
        return !context.StopWanted();
    };
    dm.OnBusy = [&context] { context.Alive(); };
}

TBranchSession::~TBranchSession()
{
    m_dm.OnArticleSaveProgress = nullptr;
    m_dm.OnBusy = nullptr;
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

// What the run decided about one branch while looking at the branches, told after the lock.
struct TDecision
{
    int index = 0;
    TBranchState state = TBranchState::Waiting;
    bool settled = false; // no longer waited for
    TBranchEnd end;       // when settled without the work's result
    std::any value;       // when settled with it
    bool hasValue = false;
};

} // namespace

void TBranchRunner::RunAny(const QStringList& names, TAnyWork work, const TSettle& settle)
{
    const int total = static_cast<int>(names.size());
    auto shared = std::make_shared<TBranchShared>();
    shared->branches.resize(static_cast<std::size_t>(total));
    m_runs.push_back(shared);
    const auto sharedWork = std::make_shared<const TAnyWork>(std::move(work));

    // Settled results wait here until every branch before them is in.
    std::vector<std::optional<TDecision>> ready(static_cast<std::size_t>(total));
    // The state last told through OnState.
    std::vector<TBranchState> shown(static_cast<std::size_t>(total), TBranchState::Waiting);
    int nextToStart = 0;
    int nextToTell = 0;
    int running = 0;
    const int parallel = std::max(1, Bounds.parallel);

    auto endOf = [&](int index, TBranchState state, bool opened, const QString& why) {
        TDecision d;
        d.index = index;
        d.state = state;
        d.settled = true;
        d.end = TBranchEnd{index, names[index], state, opened, why};
        return d;
    };

    // What has become of a branch in hand, under the shared lock; nothing when nothing new.
    const auto Look = [&](TBranchSlot& s, int index, Clock::time_point now,
                          const auto& endOf) -> std::optional<TDecision> {
        const bool opening = s.state == TBranchState::Opening;
        if (s.finished) {
            if (s.threw)
                return endOf(index, TBranchState::Failed, !opening, s.failure);
            TDecision d;
            d.index = index;
            d.settled = true;
            d.state = opening ? TBranchState::Failed : TBranchState::Done;
            d.value = std::move(s.value);
            d.hasValue = true;
            return d;
        }
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - s.since).count();
        if (opening && m_stopped) {
            s.letGo = true;
            return endOf(index, TBranchState::Cancelled, false, QStringLiteral("abgebrochen"));
        }
        if (opening && waited >= Bounds.openMs) {
            s.letGo = true;
            return endOf(index, TBranchState::LeftBehind, false,
                         QStringLiteral("keine Antwort innerhalb von %1 Sekunden").arg(Seconds(Bounds.openMs)));
        }
        if (opening)
            return std::nullopt;
        if (m_stopped) {
            if (!s.stopWanted) {
                s.stopWanted = true;
                s.stopSince = now;
            }
            const auto sinceStop =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - s.stopSince).count();
            if (std::min(waited, sinceStop) >= Bounds.stopGraceMs) {
                s.letGo = true;
                return endOf(index, TBranchState::LeftBehind, true,
                             QStringLiteral("keine Antwort auf „Abbrechen“ innerhalb von %1 Sekunden")
                                 .arg(Seconds(Bounds.stopGraceMs)));
            }
        } else if (Bounds.quietMs > 0 && waited >= Bounds.quietMs) {
            s.letGo = true;
            return endOf(index, TBranchState::LeftBehind, true,
                         QStringLiteral("keine Antwort mehr innerhalb von %1 Sekunden").arg(Seconds(Bounds.quietMs)));
        }
        if (shown[static_cast<std::size_t>(index)] == TBranchState::Opening) {
            TDecision d;
            d.index = index;
            d.state = TBranchState::Working;
            return d;
        }
        return std::nullopt;
    };

    while (nextToTell < total) {
        // Take up branches while there is room.
        while (nextToStart < total && running < parallel) {
            if (!m_stopped && OnStart && !OnStart(nextToStart))
                m_stopped = true;
            if (m_stopped)
                break;
            const int index = nextToStart++;
            {
                const std::lock_guard<std::mutex> hold(shared->lock);
                TBranchSlot& s = shared->Slot(index);
                s.state = TBranchState::Opening;
                s.since = Clock::now();
            }
            std::thread([shared, index, name = names[index], sharedWork] {
                RunOnThread(shared, index, name, *sharedWork);
            }).detach();
            ++running;
            shown[static_cast<std::size_t>(index)] = TBranchState::Opening;
            if (OnState)
                OnState(index, TBranchState::Opening);
        }
        if (m_stopped)
            for (; nextToStart < total; ++nextToStart) {
                ready[static_cast<std::size_t>(nextToStart)] =
                    endOf(nextToStart, TBranchState::Cancelled, false, QStringLiteral("abgebrochen"));
                if (OnState)
                    OnState(nextToStart, TBranchState::Cancelled);
            }

        // Look at the branches in hand.
        std::vector<TDecision> told;
        {
            std::unique_lock<std::mutex> hold(shared->lock);
            if (!shared->news && running > 0)
                shared->changed.wait_for(hold, std::chrono::milliseconds(OnBusy ? 20 : 50),
                                         [&] { return shared->news; });
            shared->news = false;
            const Clock::time_point now = Clock::now();
            for (int index = 0; index < nextToStart; ++index) {
                TBranchSlot& s = shared->Slot(index);
                if (ready[static_cast<std::size_t>(index)] || s.letGo)
                    continue;
                if (std::optional<TDecision> d = Look(s, index, now, endOf)) {
                    if (d->settled)
                        s.state = d->state;
                    told.push_back(std::move(*d));
                }
                // The statement in hand of a branch let go is ended by its server, where the
                // server still answers; its thread then ends by itself.
                if (s.letGo && s.watched)
                    s.watched->Cancel();
            }
        }
        for (TDecision& d : told) {
            shown[static_cast<std::size_t>(d.index)] = d.state;
            if (OnState)
                OnState(d.index, d.state);
            if (!d.settled)
                continue;
            --running;
            ready[static_cast<std::size_t>(d.index)] = std::move(d);
        }
        while (nextToTell < total && ready[static_cast<std::size_t>(nextToTell)]) {
            TDecision& d = *ready[static_cast<std::size_t>(nextToTell)];
            settle(nextToTell, d.hasValue ? &d.value : nullptr, d.end);
            ready[static_cast<std::size_t>(nextToTell)]->value.reset();
            ++nextToTell;
        }
        if (OnBusy && nextToTell < total)
            OnBusy();
    }
}

} // namespace data
