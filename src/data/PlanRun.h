#pragma once

#include "data/DbFailure.h"
#include "data/UnitResults.h"
#include "records/PlanStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace fb {
class FbTransaction;
}

namespace data {

class TMainDM;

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
    TDbFailure reloadFailure; // the window's article list could not be read again afterwards
};

// Carries out one claimed plan through the save of its page (batched, journaled, with its
// protocol entries). Items whose database values are no longer what the plan saw are
// skipped and reported; items that could not be written stay in the plan, pending, with the
// reason.
class TPlanRun
{
public:
    TPlanRun(TMainDM& module, fb::FbTransaction& transaction, records::TPlanStore& store)
        : m_module(module), m_transaction(transaction), m_store(store)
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
    // The articles through the batch pass, each journaled after its batch's commit.
    TUnitResults WriteArticles();
    // Counts the outcomes; the articles that failed are what the plan keeps.
    std::vector<records::TPlanArticle> Tally(const TUnitResults& results, QString& firstFailure);
    // The window's list read again, its own selection as the user made it.
    void ReadListAgain();
    void StayPending(const QString& why);
    void Finish();

    TMainDM& m_module;
    fb::FbTransaction& m_transaction;
    records::TPlanStore& m_store;
    records::TPlan m_plan;
    TPlanResult m_result;
};

} // namespace data
