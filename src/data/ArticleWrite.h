#pragma once

// The one path by which the article save, a plan's run and a take-back write: each unit's
// move through the batch statement, the batches through the pass, and each batch's part of
// the journal recorded as pending inside its transaction, before its commit. They differ
// only in the move they make of a unit, what they journal of a batch and how they tally.

#include "data/ArticleBatchPass.h"
#include "data/StatementBatchWriter.h"
#include "records/Journal.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace data {

class TMainDM;

// The pair a unit's row held when its move was written.
using TRowPair = std::pair<vat::TSlotNumber, vat::TSlotNumber>;

struct TArticleWrite
{
    std::size_t count = 0;
    std::function<std::int32_t(std::size_t)> artikelidOf;
    // The move unit i makes (GuardedMove for a guarded one).
    std::function<TBatchArticle(std::size_t)> moveOf;
    // A unit whose article is gone fails for this reason; none: it is Gone.
    std::optional<TDbFailure> goneFails;
    // Records a batch's units in the journal, with the pairs their rows held; false when it
    // could not (TArticleBatchPass::TCommitted).
    std::function<bool(std::span<const std::size_t> batch, const TUnitResults& so, const std::vector<TRowPair>& held)>
        journal;
};

// Every unit gets its outcome (TArticleBatchPass::Run); the journal's failure is the first of
// the pass's and the operation's own.
TBatchPassResult WriteArticles(TMainDM& session, const TPassProgress& progress, const TArticleWrite& write);

// The set a save or a plan's run writes: its head with the first part the journal takes,
// and how many articles are meant, then each batch's written articles, then its close.
class TSetRecord
{
public:
    TSetRecord(TMainDM& session, records::TPageKind kind, std::size_t intended);
    // False when the journal could not take them; Failure() says why (the first reason).
    bool Record(std::vector<records::TJournalArticle> articles);
    // After the pass: closes the set when every batch it committed is in the journal. A set
    // a journal failure cut short stays open, and reads as such. False when the close
    // itself could not be written (Failure() says why): the set then reads as cut short.
    bool Close();
    const QString& Failure() const { return m_failure; }
    // The set's id, once its head is in the journal; empty before.
    QString RecordedId() const { return m_headWritten ? m_set.id : QString(); }

private:
    TMainDM& m_session;
    records::TChangeSet m_set;
    bool m_headWritten = false;
    QString m_failure;
};

} // namespace data
