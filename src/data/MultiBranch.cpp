/*
 * Carries one VAT change, decided on the open branch, to a list of other branches. Run hands each
 * name to a TBranchRunner whose works call RunOne. RunOne opens a fresh TMainDM for that branch,
 * and a TSameDatabase shared by all works refuses a second branch that reaches an already claimed
 * database. The branch then gets the rate-slot change (RunGeneral) or the article rule (RunRule),
 * saved now or planned for change.due. A branch that ends without a result gets one from
 * EndedWithout. Article counts travel back through shared atomics that Run's busy callback reports
 * through OnState.
 */
#include "data/MultiBranch.h"

#include "data/ArticleList.h"
#include "data/Configuration.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanReturn.h"
#include "vat/ChangePreview.h"

#include <QLocale>

#include <cmath>
#include <memory>
#include <optional>

namespace data {

namespace {

QString Percent(double rate)
{
    // Formatted in the locale's number style with two decimals, e.g. 7 gives "7.00 %" in an
    // English locale.
    return QLocale().toString(rate, 'f', 2) + QStringLiteral(" %");
}

// A save that wrote nothing has nothing to return.
void ReturnOfBranchSave(TMainDM& dm, const TBranchChange& change, const QString& setId, TBranchRunResult& r)
{
    // Only an immediate save plans the return here. A planned change (due set) was handed until
    // when it was planned.
    if (change.until && !change.due && r.written > 0)
        PlanReturnAfterSave(dm, setId, *change.until, r);
}

// The slots this branch holds at the open branch's old rate get the new one; any other is
// skipped and named, since the technician decided on the rate the open branch showed.
void RunGeneral(TMainDM& dm, const TBranchChange& change, TBranchRunResult& r)
{
    // held stays as read. wanted starts as a copy and only gets the slots that pass every check
    // below.
    const vat::TVatRateSlots held = dm.LoadVatRates();
    vat::TVatRateSlots wanted = held;
    std::size_t toWrite = 0;
    for (int n = 0; n < 5; ++n) {
        const vat::TVatRateSlot& before = change.oldRates[n];
        const vat::TVatRateSlot& after = change.newRates[n];
        // Slots the open branch did not change are passed over silently.
        if (!before.Exists || !after.Exists || !std::isfinite(after.Rate) ||
            !vat::SlotChangeIsVisible(after.Rate, before.Rate))
            continue;
        if (!held[n].Exists) {
            r.skipped << QStringLiteral("Mwst Satz %1: in dieser Filiale nicht vorhanden").arg(n);
            continue;
        }
        // Example: the open branch showed slot 1 at 7 % moving to 5 %. If this branch holds 7 %,
        // the slot is written; if it holds 16 %, it is skipped with "hier 16.00 % statt 7.00 %".
        if (vat::SlotChangeIsVisible(held[n].Rate, before.Rate)) {
            r.skipped << QStringLiteral("Mwst Satz %1: hier %2 statt %3")
                             .arg(QString::number(n), Percent(held[n].Rate), Percent(before.Rate));
            continue;
        }
        wanted[n].Rate = after.Rate;
        ++toWrite;
    }
    if (toWrite == 0) {
        r.outcome = TBranchOutcome::NothingToDo;
        return;
    }
    // A plan counts its slots as written, although they only change when the plan runs.
    if (change.due) {
        if (const TPlanMade made = PlanGeneralChange(dm, wanted, *change.due, change.until); !made.Made()) {
            r.outcome = TBranchOutcome::Failed;
            r.why = made.failure.Explanation();
            return;
        }
        r.outcome = TBranchOutcome::Written;
        r.written = toWrite;
        return;
    }
    // Decided on the rates read just now: a till that sets a slot in between fails the save
    // rather than have its rate overwritten unseen.
    const TGeneralSaveResult saved = SaveGeneral(dm, wanted, TShownRates::MustStillHold);
    if (!saved.saved) {
        r.outcome = TBranchOutcome::Failed;
        r.why = saved.failure.Explanation();
        return;
    }
    // BranchResultOf builds a new result, so the skips found above are kept and put before the
    // save's own.
    QStringList skipped = r.skipped;
    r = BranchResultOf(r.name, saved);
    r.skipped = skipped + r.skipped;
    ReturnOfBranchSave(dm, change, saved.setId, r);
}

QString ArticleName(const QString& name, const QString& group)
{
    return group.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, group);
}

// The rule finds this branch's own articles in its own list; they are saved (or planned)
// as the open branch's selection was.
void RunRule(TMainDM& dm, const TBranchSession* session, std::atomic<std::size_t>* written,
             const TBranchChange& change, TBranchRunResult& r)
{
    // Each branch reads its own article list, because the open branch's rows and ids do not apply
    // here.
    vat::TArticlesTable list;
    list.Open();
    ReadArticleList(dm, list, session ? session->Busy() : std::function<void()>());
    list.SelectMatching(*change.rule);
    std::vector<vat::TArticleRow> targets;
    targets.reserve(list.SelectedCount());
    for (const vat::TArticleRow& row : list.Rows())
        if (row.ausgewaehlt == 1)
            targets.push_back(row);
    if (targets.empty()) {
        r.outcome = TBranchOutcome::NothingToDo;
        r.why = QStringLiteral("Kein Artikel passt zur Auswahl.");
        return;
    }
    if (change.due) {
        const TPlanMade made = PlanArticleChange(dm, {targets, change.newSlots, change.rule, *change.due, change.until});
        if (!made.Made()) {
            r.outcome = TBranchOutcome::Failed;
            r.why = made.failure.Explanation();
            return;
        }
        r.outcome = TBranchOutcome::Written;
        r.written = targets.size();
        return;
    }
    TPassProgress progress = session ? session->Progress() : nullptr;
    // Each progress report stores the branch's written count in its atomic before passing it on.
    // Without a progress callback the count is not updated.
    if (progress && written)
        progress = [progress, written](const TArticleSaveProgress& p) {
            written->store(p.written);
            return progress(p);
        };
    const TArticleSaveResult saved = SaveArticles(dm, {std::move(targets), change.newSlots, std::move(progress)});
    r = BranchResultOf(r.name, saved);
    ReturnOfBranchSave(dm, change, saved.setId, r);
}

// A branch that ended without its own result: let go while opening, stopped before its
// turn, or let go while working (what it committed there stays, and is in its journal).
TBranchRunResult EndedWithout(const TBranchEnd& end)
{
    TBranchRunResult r;
    r.name = end.name;
    // A branch that failed or was left behind after opening is Failed, noting that what it saved
    // stays. Before opening it is Unreachable. Any other state is Failed with the end's reason.
    switch (end.state) {
    case TBranchState::Cancelled:
        r.outcome = TBranchOutcome::Cancelled;
        break;
    case TBranchState::LeftBehind:
    case TBranchState::Failed:
        r.outcome = end.opened ? TBranchOutcome::Failed : TBranchOutcome::Unreachable;
        r.why = end.opened ? end.why + QStringLiteral("; was vorher gespeichert wurde, bleibt") : end.why;
        break;
    default:
        r.outcome = TBranchOutcome::Failed;
        r.why = end.why;
        break;
    }
    return r;
}

} // namespace

// Sets either returnDue or returnFailure, never both.
void PlanReturnAfterSave(TMainDM& dm, const QString& setId, const QDateTime& until, TBranchRunResult& r)
{
    const TPlanMade made = PlanReturnOfSet(dm, setId, until);
    if (made.Made())
        r.returnDue = until;
    else
        r.returnFailure = made.failure.Explanation();
}

TBranchRunResult BranchResultOf(const QString& name, const TGeneralSaveResult& saved)
{
    TBranchRunResult r;
    r.name = name;
    // Slots the save found already at the new rate are named as skips, not counted.
    r.outcome = saved.written.empty() ? TBranchOutcome::NothingToDo : TBranchOutcome::Written;
    r.written = saved.written.size();
    for (int n : saved.alreadyDone)
        r.skipped << QStringLiteral("Mwst Satz %1: hatte den neuen Satz bereits").arg(n);
    r.journalFailure = saved.journalFailure;
    return r;
}

TBranchRunResult BranchResultOf(const QString& name, const TArticleSaveResult& saved)
{
    TBranchRunResult r;
    r.name = name;
    r.written = saved.written;
    r.journalFailure = saved.journalFailure;
    for (const TArticleRef& a : saved.alreadyDone)
        r.skipped << ArticleName(a.artikelbezeichnung, a.warengruppe) +
                         QStringLiteral(": hatte die Sätze bereits");
    for (const TArticleFailure& a : saved.failed)
        r.failed << ArticleName(a.artikelbezeichnung, a.warengruppe) + QStringLiteral(": ") +
                        a.reason.Explanation();
    // Precedence: a whole-save failure, then any failed article, then whether anything was
    // written.
    if (!saved.failure.message.isEmpty()) {
        r.outcome = TBranchOutcome::Failed;
        r.why = saved.failure.Explanation();
    } else if (!saved.failed.empty()) {
        r.outcome = TBranchOutcome::Failed;
    } else {
        r.outcome = saved.written > 0 ? TBranchOutcome::Written : TBranchOutcome::NothingToDo;
    }
    return r;
}

TMultiBranchRun::TMultiBranchRun(const TProcessInfo& process, const TBranchChange& change)
    : m_process(process), m_change(change)
{
    // The configured bounds are only defaults. WaitMs, QuietMs and Parallel can be set before Run.
    const TBranchBounds bounds = ConfiguredChainSettings(process.ProgramFolder).Bounds();
    WaitMs = bounds.openMs;
    QuietMs = bounds.quietMs;
    Parallel = bounds.parallel;
}

TBranchRunResult TMultiBranchRun::RunOne(const TProcessInfo& process, const QString& name,
                                         const TBranchChange& change, const TBranchAids& aids)
{
    TBranchContext* const context = aids.context;
    TSameDatabase* const same = aids.same;
    TBranchRunResult r;
    r.name = name;
    // An empty name from TSameDatabase means no clash, and r is left as it is.
    const auto sameAs = [&r](const QString& first) {
        if (first.isEmpty())
            return false;
        r.outcome = TBranchOutcome::SameDatabase;
        r.why = TSameDatabase::Text(first);
        return true;
    };
    // Known by its spelling: not even connected.
    if (same && sameAs(same->SameAsConfigured(name)))
        return r;
    // Each branch gets its own module. FilialeName must be set before OpenDatabase so that the
    // branch's configuration entry is read.
    TMainDM dm(nullptr, process);
    std::optional<TBranchSession> session;
    if (context)
        session.emplace(*context, dm);
    dm.FilialeName = name;
    try {
        const TOpenResult opened = OpenDatabase(dm);
        if (!IsOpen(opened.outcome)) {
            r.outcome = TBranchOutcome::Unreachable;
            r.why = WhyNotOpened(opened);
            return r;
        }
        // The runner may have let the branch go while it was opening.
        if (context && !context->Opened()) {
            r.outcome = TBranchOutcome::Cancelled;
            return r;
        }
        // Known once open, by the database's own key.
        if (same && sameAs(same->Claim(dm.JournalKey(), name)))
            return r;
        if (change.ForArticles())
            RunRule(dm, session ? &*session : nullptr, aids.written, change, r);
        else
            RunGeneral(dm, change, r);
    } catch (const std::exception& e) {
        r.outcome = TBranchOutcome::Failed;
        r.why = TDbFailure::From(e).Explanation();
    }
    return r;
}

std::vector<TBranchRunResult> TMultiBranchRun::Run(const QStringList& branches)
{
    TBranchBounds bounds;
    bounds.openMs = WaitMs;
    bounds.quietMs = QuietMs;
    bounds.parallel = Parallel;
    TBranchRunner runner(bounds);
    auto same = std::make_shared<TSameDatabase>(m_process);
    // DoneIn is claimed first, so a branch sharing the open branch's database is reported as
    // SameDatabase rather than changed twice.
    same->ClaimConfigured(DoneIn.isEmpty() ? branches : QStringList{DoneIn} + branches);
    const int total = static_cast<int>(branches.size());
    // Written by each branch's thread, read here while the run waits; kept by the works, which
    // may outlive the run.
    auto written = std::make_shared<std::vector<std::atomic<std::size_t>>>(branches.size());
    // The last count reported for each branch; OnBusy reports only counts that moved.
    std::vector<std::size_t> told(branches.size(), 0);
    std::vector<TBranchState> states(branches.size(), TBranchState::Waiting);
    // OnProgress's answer becomes OnStart's result; with no OnProgress every branch may start.
    runner.OnStart = [&](int index) { return !OnProgress || OnProgress({index, total, branches[index]}); };
    runner.OnState = [&](int index, TBranchState state) {
        states[static_cast<std::size_t>(index)] = state;
        if (OnState)
            OnState(index, state, told[static_cast<std::size_t>(index)]);
    };
    // Runs on this thread while the run waits. It forwards changed counts with each branch's last
    // state, then OnBusy, then asks whether to stop.
    runner.OnBusy = [&] {
        for (std::size_t i = 0; i < told.size(); ++i)
            if (const std::size_t now = (*written)[i].load(); now != told[i]) {
                told[i] = now;
                if (OnState)
                    OnState(static_cast<int>(i), states[i], now);
            }
        if (OnBusy)
            OnBusy();
        if (StopWanted && StopWanted())
            runner.Stop();
    };
    // The work captures copies and shared pointers only, so it does not touch this object. A name
    // listed twice maps to its first index and shares that count.
    std::vector<TBranchRunResult> results = runner.Run<TBranchRunResult>(
        branches,
        [process = m_process, change = m_change, same, written, branches](const QString& name,
                                                                          TBranchContext& context) {
            const qsizetype index = branches.indexOf(name);
            std::atomic<std::size_t>* count =
                index < 0 ? nullptr : &(*written)[static_cast<std::size_t>(index)];
            return RunOne(process, name, change, {&context, same.get(), count});
        },
        EndedWithout,
        [this](int index, const TBranchRunResult& r) {
            if (OnResult)
                OnResult(index, r);
        });
    // A closing report with index equal to total and no name.
    if (OnProgress)
        OnProgress({total, total, {}});
    return results;
}

} // namespace data
