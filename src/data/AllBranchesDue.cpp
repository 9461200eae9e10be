#include "data/AllBranchesDue.h"

#include "data/Configuration.h"
#include "data/OpenSequence.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace data {

namespace {

// Shared between the run and a branch's thread, which outlives the run when the branch's
// server never answers.
struct TBranchJob
{
    enum class State { Opening, Running, Done, GivenUp };
    std::mutex lock;
    std::condition_variable changed;
    State state = State::Opening;
    TBranchDueOutcome outcome;
};

void TellWhyNotOpened(const TOpenResult& opened, TBranchDueOutcome& o)
{
    o.noConfiguration = opened.outcome == OpenOutcome::NoConfiguration;
    if (opened.outcome == OpenOutcome::NoConfiguration)
        o.whyNotReached << QStringLiteral("Konfigurationsdatei nicht gefunden.");
    else if (opened.outcome == OpenOutcome::VersionTooOld)
        o.whyNotReached << QStringLiteral("Datenbankversion ist niedriger als Version 6.");
    for (const TConnectAttempt& attempt : opened.attempts)
        if (!attempt.failure.isEmpty())
            o.whyNotReached << QStringLiteral("%1: %2").arg(attempt.connection, attempt.failure);
    if (!opened.failure.message.isEmpty())
        o.whyNotReached << opened.failure.message;
}

void ApplyDue(TMainDM& dm, TBranchDueOutcome& o)
{
    try {
        TDueRunResult run = ApplyDuePlans(dm);
        o.plans = std::move(run.plans);
        o.planProblems = run.problems;
        o.journalFailure = run.journalFailure;
    } catch (const std::exception& e) {
        o.planProblems << TDbFailure::From(e).message;
    }
    // Read at the latest here, also when nothing was due: a journal set aside must not go
    // unnoticed until the day a take-back finds its history gone.
    o.journalNotice = dm.Journal().Notice();
    if (o.Written() > 0)
        o.tills = TConnectedTillsReader(dm.dbKovantel).Read();
}

// The branch's thread: opens, and runs the plans only while the run still waits for it; a
// branch given up is never written behind the run's back.
void RunJob(const std::shared_ptr<TBranchJob>& job, const TProcessInfo& process, const QString& name,
            qint64 clockAhead)
{
    TBranchDueOutcome o;
    o.name = name;
    try {
        TMainDM dm(nullptr, process);
        dm.FilialeName = name;
        dm.PassTime(clockAhead);
        TOpenResult opened;
        try {
            opened = OpenDatabase(dm);
        } catch (const std::exception& e) {
            o.whyNotReached << TDbFailure::From(e).message;
        }
        if (IsOpen(opened.outcome)) {
            {
                const std::lock_guard<std::mutex> hold(job->lock);
                if (job->state == TBranchJob::State::GivenUp)
                    return;
                job->state = TBranchJob::State::Running;
            }
            job->changed.notify_all();
            o.reached = true;
            ApplyDue(dm, o);
        } else {
            TellWhyNotOpened(opened, o);
        }
    } catch (const std::exception& e) {
        o.planProblems << TDbFailure::From(e).message;
    } catch (...) {
        o.planProblems << QStringLiteral("unbekannter Fehler");
    }
    {
        const std::lock_guard<std::mutex> hold(job->lock);
        if (job->state == TBranchJob::State::GivenUp)
            return;
        job->outcome = std::move(o);
        job->state = TBranchJob::State::Done;
    }
    job->changed.notify_all();
}

} // namespace

std::size_t TBranchDueOutcome::Written() const
{
    std::size_t n = 0;
    for (const TPlanResult& r : plans)
        n += r.written;
    return n;
}

bool TBranchDueOutcome::AllFine() const
{
    if (!reached || !planProblems.isEmpty() || !journalFailure.isEmpty() || !journalNotice.isEmpty())
        return false;
    for (const TPlanResult& r : plans)
        if (r.skipped > 0 || r.failed > 0 || !r.carriedOut)
            return false;
    return true;
}

std::vector<TBranchDueOutcome> TAllBranchesDueRun::Run()
{
    const QString iniFile = ConfigurationFileName(m_process.ProgramFolder);
    QStringList names = iniFile.isEmpty() ? QStringList() : BranchOfficeNames(iniFile);
    if (names.isEmpty())
        names << QString(); // the one database the configuration names, or none
    std::vector<TBranchDueOutcome> outcomes;
    for (const QString& name : names) {
        outcomes.push_back(RunBranch(name));
        if (OnBranch)
            OnBranch(outcomes.back());
    }
    return outcomes;
}

TBranchDueOutcome TAllBranchesDueRun::RunBranch(const QString& name)
{
    auto job = std::make_shared<TBranchJob>();
    std::thread([job, process = m_process, name, ahead = ClockAheadMs] { RunJob(job, process, name, ahead); })
        .detach();
    std::unique_lock<std::mutex> hold(job->lock);
    const bool answered = job->changed.wait_for(hold, std::chrono::milliseconds(WaitMs), [&] {
        return job->state != TBranchJob::State::Opening;
    });
    if (!answered) {
        job->state = TBranchJob::State::GivenUp;
        ++m_leftWaiting;
        TBranchDueOutcome o;
        o.name = name;
        o.whyNotReached << QStringLiteral("keine Antwort innerhalb von %1 Sekunden").arg((WaitMs + 999) / 1000);
        return o;
    }
    // Open: its plans are carried out to their end, as a run of the one branch would.
    job->changed.wait(hold, [&] { return job->state == TBranchJob::State::Done; });
    return std::move(job->outcome);
}

int TAllBranchesDueRun::ExitCode(const std::vector<TBranchDueOutcome>& outcomes)
{
    bool anyReached = false;
    bool anyTrouble = false;
    for (const TBranchDueOutcome& o : outcomes) {
        anyReached |= o.reached;
        anyTrouble |= !o.AllFine();
    }
    if (!anyReached)
        return 2;
    return anyTrouble ? 1 : 0;
}

} // namespace data
