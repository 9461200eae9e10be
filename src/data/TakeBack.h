#pragma once

#include "data/ArticleBatchPass.h"
#include "data/DbFailure.h"
#include "data/UnitResults.h"
#include "records/Journal.h"
#include "vat/ChangePreview.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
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
    TDbFailure reloadFailure; // the page's article list could not be read again afterwards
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
    // `setId`: that set, as the return of a change for a limited time (the journal says so);
    // empty: the latest set of the page with open items.
    TArticleTakeBack(TMainDM& session, TPassProgress progress, QString setId = {})
        : m_module(session), m_progress(std::move(progress)), m_setId(std::move(setId))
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
    TPassProgress m_progress;
    QString m_setId;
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

    explicit TGeneralTakeBack(TMainDM& session, QString setId = {});
    TTakeBackResult Run();

private:
    // Inside the transaction: each open slot back, or why it is left alone.
    void RestoreSlots(const records::TChangeSet& set);
    // The accounts that followed slot `s` back to its old rate; those that moved on since
    // are kept in m_accountsLeft.
    void RestoreAccounts(const records::TJournalSlot& s);

    TMainDM& m_module;
    TStatements m_st;
    QString m_setId;
    records::TChangeSet m_part;
    QString m_text;
    std::vector<TRestoreProblem> m_accountsLeft;
};

inline TTakeBackResult TakeBackArticleSet(TMainDM& session, TPassProgress progress = {})
{
    return TArticleTakeBack(session, std::move(progress)).Run();
}
inline TTakeBackResult TakeBackGeneralSet(TMainDM& session)
{
    return TGeneralTakeBack(session).Run();
}

// The set a take-back works on: the one named, if it can still be taken back (something of
// it open, nothing of it damaged); without a name the latest such set of the page.
std::optional<records::TChangeSet> SetToTakeBack(TMainDM& session, records::TPageKind kind, const QString& setId);

// What taking back the latest open set of a page would do with the rows as they are now:
// each open item with the slots it holds and will go back to, `unchanged` when it is back
// already, or why it will be left alone. Reads the database, writes nothing. The article
// rows are read in blocks, as the save writes them; `busy` is told how many are read after
// each block, and a false from it stops the read: nothing comes back then.
std::optional<std::vector<vat::TArticleChangePreview>>
PreviewArticleTakeBack(TMainDM& session, const std::function<bool(std::size_t done, std::size_t total)>& busy = {});
std::vector<vat::TSlotChangePreview> PreviewGeneralTakeBack(TMainDM& session);

} // namespace data
