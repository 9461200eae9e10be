#include "data/MultiBranch.h"

#include "data/ArticleList.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "vat/ChangePreview.h"

#include <QLocale>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

namespace data {

namespace {

QString Percent(double rate)
{
    return QLocale().toString(rate, 'f', 2) + QStringLiteral(" %");
}

// The slots this branch holds at the open branch's old rate get the new one; any other is
// skipped and named, since the technician decided on the rate the open branch showed.
void RunGeneral(TMainDM& dm, const TBranchChange& change, TBranchRunResult& r)
{
    const vat::TVatRateSlots held = dm.LoadVatRates();
    vat::TVatRateSlots wanted = held;
    std::size_t toWrite = 0;
    for (int n = 0; n < 5; ++n) {
        const vat::TVatRateSlot& before = change.oldRates[n];
        const vat::TVatRateSlot& after = change.newRates[n];
        if (!before.Exists || !after.Exists || !std::isfinite(after.Rate) ||
            !vat::SlotChangeIsVisible(after.Rate, before.Rate))
            continue;
        if (!held[n].Exists) {
            r.skipped << QStringLiteral("Mwst Satz %1: in dieser Filiale nicht vorhanden").arg(n);
            continue;
        }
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
    if (change.due) {
        if (const TPlanMade made = PlanGeneralChange(dm, wanted, *change.due); !made.Made()) {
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
    QStringList skipped = r.skipped;
    r = BranchResultOf(r.name, saved);
    r.skipped = skipped + r.skipped;
}

QString ArticleName(const QString& name, const QString& group)
{
    return group.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, group);
}

// The rule finds this branch's own articles in its own list; they are saved (or planned)
// as the open branch's selection was.
void RunRule(TMainDM& dm, const TBranchChange& change, TBranchRunResult& r)
{
    vat::TArticlesTable list;
    list.Open();
    ReadArticleList(dm, list);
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
        const TPlanMade made = PlanArticleChange(dm, {targets, change.newSlots, change.rule, *change.due});
        if (!made.Made()) {
            r.outcome = TBranchOutcome::Failed;
            r.why = made.failure.Explanation();
            return;
        }
        r.outcome = TBranchOutcome::Written;
        r.written = targets.size();
        return;
    }
    r = BranchResultOf(r.name, SaveArticles(dm, {std::move(targets), change.newSlots, {}}));
}

// Shared between the caller and a branch's thread, which outlives the wait when the server
// never answers.
struct TBranchWork
{
    enum : int { Opening, Working, LeftBehind };
    std::atomic<int> state{Opening};
    std::atomic<bool> done{false};
    std::mutex lock;
    TBranchRunResult result;
};

} // namespace

TBranchRunResult BranchResultOf(const QString& name, const TGeneralSaveResult& saved)
{
    TBranchRunResult r;
    r.name = name;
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

TBranchRunResult TMultiBranchRun::RunOne(const TProcessInfo& process, const QString& name,
                                         const TBranchChange& change,
                                         const std::function<bool()>& stillWanted)
{
    TBranchRunResult r;
    r.name = name;
    TMainDM dm(nullptr, process);
    dm.FilialeName = name;
    try {
        const TOpenResult opened = OpenDatabase(dm);
        if (!IsOpen(opened.outcome)) {
            r.outcome = TBranchOutcome::Unreachable;
            r.why = WhyNotOpened(opened);
            return r;
        }
        if (stillWanted && !stillWanted()) {
            r.outcome = TBranchOutcome::Cancelled;
            return r;
        }
        if (change.ForArticles())
            RunRule(dm, change, r);
        else
            RunGeneral(dm, change, r);
    } catch (const std::exception& e) {
        r.outcome = TBranchOutcome::Failed;
        r.why = TDbFailure::From(e).Explanation();
    }
    return r;
}

TBranchRunResult TMultiBranchRun::RunBounded(const QString& name)
{
    auto work = std::make_shared<TBranchWork>();
    std::thread([work, process = m_process, name, change = m_change] {
        TBranchRunResult r;
        try {
            // Once the caller has given up on the branch, it is left as it is, whenever
            // its server answers.
            r = RunOne(process, name, change, [&work] {
                int opening = TBranchWork::Opening;
                return work->state.compare_exchange_strong(opening, TBranchWork::Working);
            });
        } catch (...) {
            r.name = name;
            r.outcome = TBranchOutcome::Failed;
            r.why = QStringLiteral("unbekannter Fehler");
        }
        {
            const std::lock_guard<std::mutex> hold(work->lock);
            work->result = std::move(r);
        }
        work->done = true;
    }).detach();

    const auto start = std::chrono::steady_clock::now();
    while (!work->done) {
        if (work->state == TBranchWork::Opening &&
            std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(WaitMs)) {
            int opening = TBranchWork::Opening;
            if (work->state.compare_exchange_strong(opening, TBranchWork::LeftBehind)) {
                TBranchRunResult r;
                r.name = name;
                r.outcome = TBranchOutcome::Unreachable;
                r.why = QStringLiteral("keine Antwort innerhalb von %1 Sekunden")
                            .arg(QLocale().toString((WaitMs + 999) / 1000));
                return r;
            }
        }
        if (OnBusy)
            OnBusy();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::lock_guard<std::mutex> hold(work->lock);
    return work->result;
}

std::vector<TBranchRunResult> TMultiBranchRun::Run(const QStringList& branches)
{
    std::vector<TBranchRunResult> results;
    const int total = static_cast<int>(branches.size());
    bool stopped = false;
    for (int i = 0; i < total; ++i) {
        stopped = stopped || (OnProgress && !OnProgress({i, total, branches[i]}));
        if (stopped) {
            TBranchRunResult r;
            r.name = branches[i];
            r.outcome = TBranchOutcome::Cancelled;
            results.push_back(r);
            continue;
        }
        results.push_back(RunBounded(branches[i]));
    }
    if (OnProgress)
        OnProgress({total, total, {}});
    return results;
}

} // namespace data
