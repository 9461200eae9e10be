#include "data/AllBranchesDue.h"

#include "data/Configuration.h"
#include "data/OpenSequence.h"
#include "data/SameDatabase.h"
#include "records/Journal.h"
#include "records/PlanStore.h"
#include "records/StoreKey.h"

#include <QThread>

#include <algorithm>
#include <memory>

namespace data {

namespace {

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

// The plans left waiting although this machine's clock (moved as the module's) has passed
// their minute: the branch's server clock runs behind.
void NoteNotYetDue(TMainDM& dm, qint64 clockAhead, TBranchDueOutcome& o)
{
    const QDateTime local = QDateTime::currentDateTime().addMSecs(clockAhead);
    const QDateTime here(local.date(), local.time(), Qt::UTC);
    o.serverNow = dm.ServerNow();
    for (TPlan& plan : dm.Plans())
        if (!plan.claimed && plan.due > o.serverNow && plan.due <= here)
            o.notYetDue.push_back(std::move(plan));
}

void ApplyDue(TMainDM& dm, const TBranchSession& session, qint64 clockAhead, TBranchDueOutcome& o)
{
    try {
        TDueRunResult run = ApplyDuePlans(dm, {}, session.Progress());
        o.plans = std::move(run.plans);
        o.planProblems = run.problems;
        o.journalFailure = run.journalFailure;
        NoteNotYetDue(dm, clockAhead, o);
    } catch (const std::exception& e) {
        o.planProblems << TDbFailure::From(e).message;
    }
    // Read at the latest here, also when nothing was due: a journal set aside must not go
    // unnoticed until the day a take-back finds its history gone.
    o.journalNotice = dm.Journal().Notice();
    if (o.Written() > 0)
        o.tills = TConnectedTillsReader(dm.dbKovantel).Read();
}

// On the branch's thread: opens, and runs the plans only while the run still waits for it;
// a branch let go while opening is never written behind the run's back.
TBranchDueOutcome RunBranch(const TProcessInfo& process, const QString& name, qint64 clockAhead,
                            TSameDatabase& same, TBranchContext& context)
{
    TBranchDueOutcome o;
    o.name = name;
    // Known by its spelling: not even connected.
    o.sameAs = same.SameAsConfigured(name);
    if (!o.sameAs.isEmpty())
        return o;
    TMainDM dm(nullptr, process);
    const TBranchSession session(context, dm);
    dm.FilialeName = name;
    dm.PassTime(clockAhead);
    TOpenResult opened;
    try {
        opened = OpenDatabase(dm);
    } catch (const std::exception& e) {
        o.whyNotReached << TDbFailure::From(e).message;
    }
    if (!IsOpen(opened.outcome)) {
        TellWhyNotOpened(opened, o);
        return o;
    }
    if (!context.Opened())
        return o;
    o.reached = true;
    // Known once open, by the database's own key: its plans are carried out by one entry only.
    o.sameAs = same.Claim(dm.JournalKey(), name);
    if (!o.sameAs.isEmpty())
        return o;
    ApplyDue(dm, session, clockAhead, o);
    return o;
}

// A branch that ended without its own outcome: let go while opening (its plans untouched),
// or while working (what it committed is in its journal; the rest stays planned).
TBranchDueOutcome EndedWithout(const TBranchEnd& end)
{
    TBranchDueOutcome o;
    o.name = end.name;
    o.reached = end.opened;
    if (end.opened)
        o.planProblems << end.why + QStringLiteral("; was nicht geschrieben wurde, bleibt vorgemerkt");
    else
        o.whyNotReached << end.why;
    return o;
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
    if (!sameAs.isEmpty())
        return true;
    if (!reached || !planProblems.isEmpty() || !journalFailure.isEmpty() || !journalNotice.isEmpty())
        return false;
    for (const TPlanResult& r : plans)
        if (r.skipped > 0 || r.failed > 0 || !r.carriedOut)
            return false;
    return true;
}

TAllBranchesDueRun::TAllBranchesDueRun(const TProcessInfo& process) : m_process(process)
{
    const TChainSettings settings = ConfiguredChainSettings(process.ProgramFolder);
    const TBranchBounds bounds = settings.Bounds();
    RetryForMs = qint64(settings.retryMinutes) * 60000;
    WaitMs = bounds.openMs;
    QuietMs = bounds.quietMs;
    Parallel = bounds.parallel;
}

std::vector<TBranchDueOutcome> TAllBranchesDueRun::Run()
{
    const QString iniFile = ConfigurationFileName(m_process.ProgramFolder);
    QStringList names = iniFile.isEmpty() ? QStringList() : BranchOfficeNames(iniFile);
    if (names.isEmpty())
        names << QString(); // the one database the configuration names, or none
    TBranchBounds bounds;
    bounds.openMs = WaitMs;
    bounds.quietMs = QuietMs;
    bounds.parallel = Parallel;
    m_runner = std::make_unique<TBranchRunner>(bounds);
    m_same = std::make_shared<TSameDatabase>(m_process);
    m_same->ClaimConfigured(names);

    const std::size_t count = static_cast<std::size_t>(names.size());
    std::vector<TBranchDueOutcome> outcomes(count);
    std::vector<QDateTime> until(count);
    std::vector<bool> settled(count, false);
    std::size_t told = 0;
    // In the file's order: a branch that is tried again holds back the lines after it until
    // its last try, so that each branch has one line, of what happened last.
    const auto tellInOrder = [&] {
        for (; told < count && settled[told]; ++told)
            if (OnBranch)
                OnBranch(outcomes[told]);
    };
    RunPass(names, [&](int index, const TBranchDueOutcome& o) {
        const auto i = static_cast<std::size_t>(index);
        outcomes[i] = o;
        until[i] = RetryUntil(o);
        settled[i] = !until[i].isValid() || until[i] <= Now();
        tellInOrder();
    });
    for (int pause = RetryPauseMs;; pause = std::min(pause * 2, RetryPauseMaxMs)) {
        QStringList again;
        std::vector<std::size_t> at;
        QDateTime latest;
        for (std::size_t i = 0; i < count; ++i) {
            if (settled[i])
                continue;
            if (until[i] <= Now()) {
                settled[i] = true;
                continue;
            }
            again << names[static_cast<qsizetype>(i)];
            at.push_back(i);
            latest = latest.isValid() ? std::max(latest, until[i]) : until[i];
        }
        tellInOrder();
        if (again.isEmpty())
            break;
        // Not past the last limit: the branches whose limit comes within the pause have
        // their last try at its end.
        QThread::msleep(static_cast<unsigned long>(std::clamp<qint64>(Now().msecsTo(latest), 0, pause)));
        if (OnRetry)
            OnRetry(again);
        RunPass(again, [&](int index, const TBranchDueOutcome& o) {
            const std::size_t i = at[static_cast<std::size_t>(index)];
            const int attempts = outcomes[i].attempts + 1;
            outcomes[i] = o;
            outcomes[i].attempts = attempts;
            if (o.reached || !RetryUntil(o).isValid())
                settled[i] = true;
        });
    }
    return outcomes;
}

std::vector<TBranchDueOutcome>
TAllBranchesDueRun::RunPass(const QStringList& names, const std::function<void(int, const TBranchDueOutcome&)>& told)
{
    return m_runner->Run<TBranchDueOutcome>(
        names,
        [process = m_process, ahead = ClockAheadMs, same = m_same](const QString& name, TBranchContext& context) {
            return RunBranch(process, name, ahead, *same, context);
        },
        EndedWithout, told);
}

QDateTime TAllBranchesDueRun::Now() const
{
    const QDateTime local = QDateTime::currentDateTime().addMSecs(ClockAheadMs);
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

QDateTime TAllBranchesDueRun::RetryUntil(const TBranchDueOutcome& o) const
{
    if (o.reached || !o.sameAs.isEmpty() || o.noConfiguration || RetryForMs <= 0)
        return {};
    // The plans live on this machine, by the database's configured name: known unconnected.
    const QString configured = TMainDM::ConfiguredJournalKey(m_process, o.name);
    if (configured.isEmpty())
        return {};
    const QString directory = records::TJournal::DefaultDirectory();
    records::TPlanStore store(directory, records::RememberedStoreKey(directory, configured));
    const QDateTime now = Now();
    QDateTime earliest;
    for (const TPlan& plan : store.Plans())
        if (!plan.claimed && plan.due <= now && (!earliest.isValid() || plan.due < earliest))
            earliest = plan.due;
    return earliest.isValid() ? earliest.addMSecs(RetryForMs) : QDateTime();
}

std::size_t TAllBranchesDueRun::LeftWaiting() const
{
    return m_runner ? m_runner->LeftWaiting() : 0;
}

int TAllBranchesDueRun::ExitCode(const std::vector<TBranchDueOutcome>& outcomes)
{
    bool anyReached = false;
    bool anyTrouble = false;
    for (const TBranchDueOutcome& o : outcomes) {
        if (!o.sameAs.isEmpty())
            continue;
        anyReached |= o.reached;
        anyTrouble |= !o.AllFine();
    }
    if (!anyReached)
        return 2;
    return anyTrouble ? 1 : 0;
}

} // namespace data
