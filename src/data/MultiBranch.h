#pragma once

#include "data/ArticleSave.h"
#include "data/BranchRunner.h"
#include "data/GeneralSave.h"
#include "data/MainData.h"
#include "data/SameDatabase.h"
#include "vat/RateRule.h"
#include "vat/VatRatesChoice.h"
#include "vat/VatTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace data {

// A change made on the open branch office that is to be made in others too, each against
// its own rows: the general page's slots, or the articles a rate rule finds there.
struct TBranchChange
{
    // General page: the slots as the open branch held them and the rates they get. A slot is
    // changed in another branch only where it holds the same rate as the open one did.
    vat::TVatRateSlots oldRates{};
    vat::TVatRateSlots newRates{};
    // Articles page: the rule, resolved anew in each branch (article ids need not name the
    // same article elsewhere), and the slots its articles get.
    std::optional<vat::TRateRule> rule;
    vat::TNewSlots newSlots;
    // Planned for this time of each branch's server clock; none: carried out now.
    std::optional<QDateTime> due;
    // A planned change for a limited time: its return's minute, planned with it in each branch.
    std::optional<QDateTime> until;

    bool ForArticles() const { return rule.has_value(); }
};

enum class TBranchOutcome {
    Written,      // carried out (planned), perhaps with items skipped
    NothingToDo,  // every item skipped, or no article matched
    Failed,       // reached, but nothing (or not all) written
    Unreachable,  // could not be opened, or did not answer in time
    Cancelled,    // not tried: stopped before its turn
    SameDatabase, // names a database another entry stands for: changed there, not again
};

// What the change did in one branch.
struct TBranchRunResult
{
    QString name;
    TBranchOutcome outcome = TBranchOutcome::Cancelled;
    std::size_t written = 0; // slots or articles written, or planned
    QStringList skipped;     // each skipped slot or article, named, with why
    QStringList failed;      // each item not written, with why
    QString why;             // unreachable or failed as a whole: why
    QString journalFailure;  // written, but the journal could not record it (in part)
    // Saved for a limited time: the minute its return is planned at, or why it is not.
    std::optional<QDateTime> returnDue;
    QString returnFailure;
};

// A change saved now for a limited time: the return of the set it wrote (`setId`) planned
// at `until` in the same database; `r` gets the minute, or why it was not planned.
void PlanReturnAfterSave(TMainDM& dm, const QString& setId, const QDateTime& until, TBranchRunResult& r);

// A branch's line of the summary from a save carried out there: the open branch's own save,
// or another branch's.
TBranchRunResult BranchResultOf(const QString& name, const TGeneralSaveResult& saved);
TBranchRunResult BranchResultOf(const QString& name, const TArticleSaveResult& saved);

// Told before each branch is taken up; returning false stops before it (the branch in hand
// goes on to its end, so that no branch is left half done).
struct TBranchProgress
{
    int done = 0;
    int total = 0;
    QString name;
};

// What a branch of a run is given besides its change: `same` holds the databases of the
// run's entries so far (a branch whose database another entry stands for is not changed);
// `written` is kept at the number of its items written so far.
struct TBranchAids
{
    TBranchContext* context = nullptr;
    TSameDatabase* same = nullptr;
    std::atomic<std::size_t>* written = nullptr;
};

// Makes one change in several branch offices of the configuration, each with a data module
// of its own on the branch runner's thread (the open sequence of a branch whose server takes
// the connection and never answers would hold the caller forever), the results in the order
// of the branches given. It shows nothing; its caller tells the results.
class TMultiBranchRun
{
public:
    // The bounds as the configuration sets them ([Allgemein], TChainSettings).
    TMultiBranchRun(const TProcessInfo& process, const TBranchChange& change);

    std::function<bool(const TBranchProgress&)> OnProgress;
    // A branch's state changed, or while it works the number of its items written so far
    // (articles saved; 0 where nothing is counted).
    std::function<void(int index, TBranchState state, std::size_t written)> OnState;
    // A branch's result, told in the order of the branches as soon as all before it are in.
    std::function<void(int index, const TBranchRunResult&)> OnResult;
    // Told now and then while a branch is worked on, so that the window keeps itself painted.
    std::function<void()> OnBusy;
    // Asked now and then while branches are worked on: true stops every branch after its
    // statement in hand, lets go at once of one that does not answer, and takes up no more.
    std::function<bool()> StopWanted;
    // How long a branch may take to open before it counts as not reachable.
    int WaitMs = 15000;
    // How long an open branch may work without a sign of progress before it is let go.
    int QuietMs = 60000;
    // Branches worked on at the same time.
    int Parallel = 8;
    // The entry the change was made in before the others (the open one): an other entry
    // of its database is not changed again.
    QString DoneIn;

    std::vector<TBranchRunResult> Run(const QStringList& branches);

    // One branch on the caller's thread: unbounded without a runner's context; with one, as
    // that branch of the run (nothing written once the run has let go of it).
    static TBranchRunResult RunOne(const TProcessInfo& process, const QString& name,
                                   const TBranchChange& change, const TBranchAids& aids = {});

private:
    TProcessInfo m_process;
    TBranchChange m_change;
};

} // namespace data
