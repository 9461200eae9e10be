#pragma once

#include "data/DbFailure.h"
#include "data/UnitResults.h"
#include "records/Journal.h"

#include <QString>

#include <cstddef>
#include <span>
#include <vector>

namespace fb {
class FbDataSet;
class FbQuery;
class FbTransaction;
} // namespace fb

namespace data {

class TMainDM;

// An item a take-back did not restore, and why.
struct TRestoreProblem
{
    QString what; // the article with its group, the slot, or a cash-book account
    QString why;
    bool forGood = false; // left alone (the row moved on since); else it can be tried again
};

// What taking back the latest open set of a page did.
struct TTakeBackResult
{
    std::size_t total = 0;    // items (articles or slots) it set out to restore
    std::size_t restored = 0; // of them, back by this take-back
    std::vector<TRestoreProblem> problems;
    // Why the slots' transaction did not commit (the general take-back); an empty message
    // otherwise. Each of its slots is then among the problems.
    TDbFailure failure;
    TDbFailure reloadFailure; // the article list could not be read again afterwards
    QString journalFailure;   // restored, but the journal could not record it (in part)
    // Every item is back, if some by another window's hand.
    bool complete = true;
};

// Takes back the open articles of the latest article set that still has any: each back to
// the pair it held where its row still holds the pair the set wrote, in batches as a save,
// each with its protocol entry; rows another window was restoring meanwhile are looked at
// once more at the end.
class TArticleTakeBack
{
public:
    TArticleTakeBack(TMainDM& module, fb::FbTransaction& transaction) : m_module(module), m_transaction(transaction)
    {
    }
    TTakeBackResult Run();

private:
    // The journal's part of one committed batch: what is back or left alone for good.
    records::TChangeSet BatchPart(std::span<const std::size_t> batch, const TUnitResults& so) const;
    // Rows met locked that are back on their old pair since: another's take-back committed.
    std::vector<bool> RecordBackSinceTheLock(const TUnitResults& units, bool& headWritten,
                                             TTakeBackResult& result);
    void Tell(const TUnitResults& units, const std::vector<bool>& back, TTakeBackResult& result);

    TMainDM& m_module;
    fb::FbTransaction& m_transaction;
    records::TChangeSet m_set;
    std::vector<const records::TJournalArticle*> m_items;
};

// Takes back the open slots of the latest general set that still has any, where they still
// hold the new rate, with exactly the accounts that followed them and still carry it, in one
// transaction with its protocol entry.
class TGeneralTakeBack
{
public:
    struct TStatements
    {
        fb::FbTransaction& transaction;
        fb::FbQuery& restoreVatRate;
        fb::FbQuery& restoreKassenbuchkonto;
    };

    TGeneralTakeBack(TMainDM& module, const TStatements& statements) : m_module(module), m_st(statements) {}
    TTakeBackResult Run();

private:
    // Inside the transaction: each open slot back, or why it is left alone.
    void RestoreSlots(const records::TChangeSet& set);
    // The accounts that followed slot `s` back to its old rate; those that moved on since
    // are kept in m_accountsLeft.
    void RestoreAccounts(const records::TJournalSlot& s);

    TMainDM& m_module;
    TStatements m_st;
    records::TChangeSet m_part;
    QString m_text;
    std::vector<TRestoreProblem> m_accountsLeft;
};

} // namespace data
