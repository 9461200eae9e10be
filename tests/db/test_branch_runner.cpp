// The branch runner on its own: results in the order of the names however the branches
// finish, a branch silent in its work let go after the bound while the others finish, the
// statement of a branch let go ended on its server, and a stop.

#include "Credentials.h"
#include "HostDb.h"
#include "SlowLine.h"
#include "data/BranchRunner.h"
#include "fb/FbDatabase.h"
#include "fb/FbError.h"
#include "fb/FbQuery.h"
#include "fb/FbTransaction.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using data::TBranchContext;
using data::TBranchEnd;
using data::TBranchRunner;
using data::TBranchState;
using testsupport::HostDb;
using testsupport::SlowLine;

namespace {

// What a branch's work came to, or why the runner made it instead.
struct Outcome
{
    QString name;
    QString text;
    TBranchState end = TBranchState::Done; // Done: the work's own result
};

Outcome Instead(const TBranchEnd& end)
{
    return Outcome{end.name, end.why, end.state};
}

// Waits until `done`, at most `ms`.
bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// What the threads saw, shared with works that may outlive the run.
struct Seen
{
    std::mutex lock;
    std::map<QString, std::thread::id> threads;
    int running = 0;
    int most = 0;
};

} // namespace

// Five branches, three at once, the first finishing last: the results and onResult keep the
// names' order, each branch runs on a thread of its own (never the caller's) through
// opening → working → done, no more than three at once; a branch whose work could not open
// ends failed with its own result, one whose work threw is told with the reason.
TEST(BranchRunner, ResultsKeepTheOrderOfTheNamesWhateverOrderTheBranchesFinish)
{
    const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                            QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F"),
                            QStringLiteral("G")};
    auto seen = std::make_shared<Seen>();
    data::TBranchBounds bounds;
    bounds.parallel = 3;
    TBranchRunner runner(bounds);
    const auto caller = std::this_thread::get_id();
    std::map<int, QList<TBranchState>> states;
    runner.OnState = [&](int index, TBranchState state) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        states[index] << state;
    };
    QList<int> told;
    const std::vector<Outcome> results = runner.Run<Outcome>(
        names,
        [seen](const QString& name, TBranchContext& context) {
            {
                const std::lock_guard<std::mutex> hold(seen->lock);
                seen->threads[name] = std::this_thread::get_id();
                seen->most = std::max(seen->most, ++seen->running);
            }
            const auto leave = [&seen] {
                const std::lock_guard<std::mutex> hold(seen->lock);
                --seen->running;
            };
            if (name == QStringLiteral("F")) {
                leave();
                return Outcome{name, QStringLiteral("nicht geöffnet")}; // never opened
            }
            if (!context.Opened()) {
                leave();
                return Outcome{};
            }
            if (name == QStringLiteral("G")) {
                leave();
                throw fb::FbError(QStringLiteral("Verbindung verloren"));
            }
            // A first, then each later one sooner.
            const int steps =
                name == QStringLiteral("A") ? 12 : 6 - static_cast<int>(name[0].unicode() - 'A');
            for (int i = 0; i < steps; ++i) {
                context.Alive();
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            leave();
            return Outcome{name, QStringLiteral("fertig")};
        },
        Instead, [&](int index, const Outcome&) { told << index; });

    ASSERT_EQ(results.size(), 7u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(results[i].name, names[i]);
        EXPECT_EQ(results[i].text, QStringLiteral("fertig"));
        EXPECT_EQ(states[i],
                  (QList<TBranchState>{TBranchState::Opening, TBranchState::Working, TBranchState::Done}))
            << i;
    }
    EXPECT_EQ(results[5].text, QStringLiteral("nicht geöffnet"));
    EXPECT_EQ(states[5].last(), TBranchState::Failed);
    EXPECT_EQ(results[6].end, TBranchState::Failed);
    EXPECT_TRUE(results[6].text.contains(QStringLiteral("Verbindung verloren")))
        << results[6].text.toStdString();
    EXPECT_EQ(told, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    const std::lock_guard<std::mutex> hold(seen->lock);
    EXPECT_EQ(seen->threads.size(), 7u);
    for (const auto& [name, id] : seen->threads)
        EXPECT_NE(id, caller) << name.toStdString();
    EXPECT_EQ(seen->most, 3) << "three at once, never more";
    EXPECT_EQ(runner.LeftWaiting(), 0u);
}

// A branch whose server stops answering in the middle of its work (the line holds every
// byte) is let go once it has shown no progress within the bound, while the two others,
// worked on beside it, finish; its thread ends when the line goes.
TEST(BranchRunner, ABranchSilentInItsWorkIsLetGoAfterTheBoundWhileTheOthersFinish)
{
    HostDb host;
    host.fillStandard();
    auto line = std::make_shared<SlowLine>(QStringLiteral("127.0.0.1"), testsupport::TestServers::port(), 0);
    const QString direct = host.connectionString();
    const QString routed = line->route(direct);

    data::TBranchBounds bounds;
    bounds.openMs = 10000;
    bounds.quietMs = 800;
    bounds.parallel = 2;
    TBranchRunner runner(bounds);
    QElapsedTimer took;
    took.start();
    const std::vector<Outcome> results = runner.Run<Outcome>(
        {QStringLiteral("Still"), QStringLiteral("Nord"), QStringLiteral("Süd")},
        [line, direct, routed](const QString& name, TBranchContext& context) {
            const bool silent = name == QStringLiteral("Still");
            fb::FbDatabase db;
            const TBranchContext::TWatch watch(context, db);
            testsupport::openWithTestLogin(db, silent ? routed : direct);
            if (!context.Opened())
                return Outcome{};
            fb::FbTransaction tr(&db);
            tr.StartTransaction();
            fb::FbQuery q(&db, &tr, QStringLiteral("update einstellungen set numwert = numwert where 1 = 0"));
            for (int i = 0; i < 5; ++i) {
                if (silent && i == 1)
                    line->hold(true);
                q.ExecQuery();
                context.Alive();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            tr.Commit();
            return Outcome{name, QStringLiteral("fertig")};
        },
        Instead);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].end, TBranchState::LeftBehind);
    EXPECT_EQ(results[0].text, QStringLiteral("keine Antwort mehr innerhalb von 1 Sekunden"));
    EXPECT_EQ(results[1].text, QStringLiteral("fertig"));
    EXPECT_EQ(results[2].text, QStringLiteral("fertig"));
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_EQ(runner.LeftWaiting(), 1u);
    line->cut();
    EXPECT_TRUE(WaitFor([&] { return runner.LeftWaiting() == 0; }, 10000));
}

// A statement that the server works on without end (a loop in the database) is ended on the
// server once the branch is let go: the work is told by an error and its thread ends.
TEST(BranchRunner, TheStatementOfABranchLetGoIsCancelledOnItsServer)
{
    HostDb host;
    host.fillStandard();
    data::TBranchBounds bounds;
    bounds.quietMs = 500;
    TBranchRunner runner(bounds);
    auto cancelled = std::make_shared<std::promise<QString>>();
    QElapsedTimer took;
    took.start();
    const std::vector<Outcome> results = runner.Run<Outcome>(
        {QStringLiteral("Nord")},
        [conn = host.connectionString(), cancelled](const QString& name, TBranchContext& context) {
            fb::FbDatabase db;
            const TBranchContext::TWatch watch(context, db);
            testsupport::openWithTestLogin(db, conn);
            if (!context.Opened())
                return Outcome{};
            fb::FbTransaction tr(&db);
            tr.StartTransaction();
            fb::FbQuery q(&db, &tr,
                          QStringLiteral("execute block as declare i bigint = 0; begin "
                                         "while (i < 400000000) do i = i + 1; end"));
            try {
                q.ExecQuery();
                cancelled->set_value(QStringLiteral("ran to its end"));
            } catch (const fb::FbError& e) {
                cancelled->set_value(e.message());
            }
            return Outcome{name, QStringLiteral("fertig")};
        },
        Instead);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].end, TBranchState::LeftBehind);
    std::future<QString> told = cancelled->get_future();
    ASSERT_EQ(told.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "not cancelled on the server";
    EXPECT_NE(told.get(), QStringLiteral("ran to its end"));
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_TRUE(WaitFor([&] { return runner.LeftWaiting() == 0; }, 5000));
}

// A stop while two branches are in hand: the one that checks stops after its step in hand
// with its own result, the one that does not answer is let go after the grace, the rest are
// never taken up; nothing waits longer than that.
TEST(BranchRunner, StopEndsEachBranchAfterItsStepAndLetsGoOfOneThatDoesNotAnswer)
{
    data::TBranchBounds bounds;
    bounds.parallel = 2;
    bounds.stopGraceMs = 400;
    TBranchRunner runner(bounds);
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto steps = std::make_shared<std::atomic<int>>(0);
    QElapsedTimer took;
    took.start();
    qint64 stoppedAt = -1;
    runner.OnBusy = [&] {
        if (stoppedAt < 0 && took.elapsed() >= 300) {
            stoppedAt = took.elapsed();
            runner.Stop();
        }
    };
    int started = 0;
    runner.OnStart = [&](int) {
        ++started;
        return true;
    };
    const std::vector<Outcome> results = runner.Run<Outcome>(
        {QStringLiteral("Nord"), QStringLiteral("Still"), QStringLiteral("Süd"), QStringLiteral("West")},
        [released, steps](const QString& name, TBranchContext& context) {
            if (!context.Opened())
                return Outcome{};
            if (name == QStringLiteral("Still")) {
                released.wait();
                return Outcome{name, QStringLiteral("zu spät")};
            }
            int done = 0;
            while (!context.StopWanted() && done < 1000) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                context.Alive();
                ++done;
            }
            *steps = done;
            return Outcome{name,
                           context.StopWanted() ? QStringLiteral("angehalten") : QStringLiteral("fertig")};
        },
        Instead);
    const qint64 ended = took.elapsed();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].text, QStringLiteral("angehalten"));
    EXPECT_EQ(results[0].end, TBranchState::Done);
    EXPECT_GT(steps->load(), 3);
    EXPECT_EQ(results[1].end, TBranchState::LeftBehind);
    EXPECT_EQ(results[1].text, QStringLiteral("keine Antwort auf „Abbrechen“ innerhalb von 1 Sekunden"));
    EXPECT_EQ(results[2].end, TBranchState::Cancelled);
    EXPECT_EQ(results[3].end, TBranchState::Cancelled);
    EXPECT_EQ(started, 2);
    EXPECT_GE(ended - stoppedAt, 400);
    EXPECT_LT(ended - stoppedAt, 1500);
    EXPECT_EQ(runner.LeftWaiting(), 1u);
    release->set_value();
    EXPECT_TRUE(WaitFor([&] { return runner.LeftWaiting() == 0; }, 5000));
}
