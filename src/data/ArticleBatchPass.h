#pragma once

// The pass over many articles that the article save, its take-back and a planned change
// share: the articles in batches of one transaction each, in the order of their ids, each
// batch recorded in the journal around its commit.

#include "data/DbFailure.h"
#include "data/TransactionSteps.h"
#include "data/UnitResults.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace fb {
class FbTransaction;
}

namespace records {
class TJournal;
struct TChangeSet;
} // namespace records

namespace data {

class TMainDM;

// Told before the first article and after each one, so that the window can show progress
// and offer to stop; the work itself stays on this thread. Returning false stops the pass
// once the writer is done with what it has in hand (the articles of one statement): what
// is written is committed, the rest is listed as not written.
struct TArticleSaveProgress
{
    std::size_t done = 0;
    std::size_t total = 0;
    std::size_t written = 0;
    std::size_t failed = 0;
};
// Returning false stops the pass; empty: the pass is not watched.
using TPassProgress = std::function<bool(const TArticleSaveProgress&)>;

// How the units of one batch are written inside its open transaction. The pass hands over
// the batch's units at once, so that a way of writing them in one statement can stand in
// for the per-article one.
class TBatchWriter
{
public:
    virtual ~TBatchWriter() = default;
    // Writes units from the front of `units` (indices of the pass's list), setting the
    // outcome of each in `results` and telling `handled()` after each one; stops after a
    // unit for which it returns false, or after the units written together with it. Returns how many of `units` were handled. Throws
    // when the batch's transaction cannot go on; the unit in hand then fails with it.
    virtual std::size_t Write(std::span<const std::size_t> units, TUnitResults& results,
                              const std::function<bool()>& handled) = 0;
};

// What a pass did with each unit, and why the journal could not record it (in part).
struct TBatchPassResult
{
    TUnitResults units{0};
    QString journalFailure;
};

class TArticleBatchPass
{
public:
    // Told the units of each batch inside its transaction, just before its commit, with the
    // outcomes so far: the journal records them as pending there. False when the journal
    // could not take them: the batch is then rolled back and the pass ends, so that nothing
    // is in the database that the journal misses.
    using TCommitted = std::function<bool(std::span<const std::size_t>, const TUnitResults&)>;

    // The batches run on the session's transaction.
    TArticleBatchPass(TMainDM& session, TPassProgress progress);

    // Every unit of `count` gets its outcome; those of a batch that did not commit, and
    // those not reached, fail with the reason.
    TBatchPassResult Run(std::size_t count, const std::function<std::int32_t(std::size_t)>& artikelidOf,
                         TBatchWriter& writer, const TCommitted& committed);

private:
    // The positions of the units in the order of their article ids.
    static std::vector<std::size_t> InIdOrder(std::size_t count,
                                              const std::function<std::int32_t(std::size_t)>& artikelidOf);
    // One batch from the front of `rest`, as one transaction; false when it did not
    // commit. `handled`: how many units it came to; `inHand`: the next one broke it off.
    bool RunBatch(std::span<const std::size_t> rest, TBatchWriter& writer, const TCommitted& committed,
                  std::size_t& handled, bool& inHand, TDbFailure& failure);
    bool Tell();

    TMainDM& m_module;
    fb::FbTransaction& m_transaction;
    TPassProgress m_tell;
    TBatchPassResult m_result;
    TArticleSaveProgress m_progress;
    std::size_t m_writtenCommitted = 0;
    std::size_t m_failed = 0;
    bool m_goOn = true;
    bool m_journalAtStart = true;
};

// Appends a set's part to the journal; the first part that gets there carries its head. The
// first part that cannot be written leaves its reason in `journalFailure`; false then.
bool RecordInJournal(records::TJournal& journal, const records::TChangeSet& part, bool& headWritten,
                     QString& journalFailure);

// "Nicht gespeichert: " and why.
TDbFailure NotWritten(const QString& why);

} // namespace data
