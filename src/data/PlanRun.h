#pragma once

#include "data/ArticleBatchPass.h"
#include "data/DbFailure.h"
#include "data/MainData.h"
#include "data/UnitResults.h"
#include "records/PlanStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace data {

// What happened to one plan when it was carried out.
struct TPlanResult
{
    QString id;
    QDateTime due;
    records::TPageKind kind = records::TPageKind::Articles;
    bool carriedOut = false; // false: it stays pending (no connection, locked rows, ...)
    std::size_t written = 0;
    std::size_t skipped = 0;  // changed since planning, or gone
    std::size_t failed = 0;   // could not be written now; still pending
    QStringList reasons;      // one line for each item skipped or failed
    QString journalFailure;   // written, but the journal could not record it (in part)
    QString setId;            // the change set its run recorded; empty when none
    bool isReturn = false;    // it put back what a change for a limited time wrote
};

// What a run of the due plans did: each plan carried out or tried, in the order of their
// times; the plans that could not be read or taken (damaged, another database's, their
// files cannot be renamed), one line each; and why the journal could not record (in part).
struct TDueRunResult
{
    std::vector<TPlanResult> plans;
    QStringList problems;
    QString journalFailure;
};

// Claims and carries out every plan of the session's database whose time has come by the
// server's clock, each through the save of its page (TPlanRun). Plans named in `except`
// wait (the user chose to keep them for now). `progress` watches each article plan's pass.
TDueRunResult ApplyDuePlans(TMainDM& session, const QStringList& except = {}, const TPassProgress& progress = {});

// Carries out one claimed plan through the save of its page (batched, journaled, with its
// protocol entries). Items whose database values are no longer what the plan saw are
// skipped and reported; items that could not be written stay in the plan, pending, with the
// reason.
class TPlanRun
{
public:
    TPlanRun(TMainDM& session, records::TPlanStore& store, TPassProgress progress = {})
        : m_module(session), m_store(store), m_progress(std::move(progress))
    {
    }

    TPlanResult Run(records::TPlan plan);

private:
    // Connects and reads the rates now: what a general plan compares with, and what the
    // entries name. False, the plan left pending, when that fails.
    bool Prepare();
    void RunGeneral();
    // The slots whose row still holds what the plan saw; the others are skipped or done.
    std::vector<records::TPlanSlot> SlotsToWrite(vat::TVatRateSlots& target);
    void RunArticles();
    // A return: takes back its change's sets as "Rückgängig" would, set by set.
    void RunReturn();
    // A change with an end: its return learns the set this run recorded.
    void TellReturn();
    // The articles through the batch pass, each journaled after its batch's commit.
    TUnitResults WriteArticles();
    // Counts the outcomes; the articles that failed are what the plan keeps.
    std::vector<records::TPlanArticle> Tally(const TUnitResults& results, QString& firstFailure);
    void StayPending(const QString& why);
    void Finish();

    TMainDM& m_module;
    records::TPlanStore& m_store;
    TPassProgress m_progress;
    records::TPlan m_plan;
    TPlanResult m_result;
};

} // namespace data
