#include "data/ArticleBatchPass.h"

#include "data/MainData.h"
#include "fb/FbError.h"

#include <QElapsedTimer>

#include <algorithm>
#include <numeric>

namespace data {

TDbFailure NotWritten(const QString& why)
{
    return TDbFailure::FromText(QStringLiteral("Nicht gespeichert: ") + why);
}

bool RecordInJournal(records::TJournal& journal, const records::TChangeSet& part, bool& headWritten,
                     QString& journalFailure)
{
    if (part.articles.empty() && part.rateSlots.empty())
        return true;
    if (journal.Record(part, !headWritten)) {
        headWritten = true;
        return true;
    }
    if (journalFailure.isEmpty())
        journalFailure = journal.WriteFailure();
    return false;
}

std::vector<std::size_t>
TArticleBatchPass::InIdOrder(std::size_t count, const std::function<std::int32_t(std::size_t)>& artikelidOf)
{
    // A table's rows lie about in the order they were made, which is the order of their
    // ids. A batch taken in the list's order (by group and name) touches most of the
    // table's pages, and with forced writes its commit writes each of them with a sync: on
    // 100,000 articles that made every commit a pause of the window. In id order a batch
    // touches a few pages and its commit stays short.
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return artikelidOf(a) < artikelidOf(b); });
    return order;
}

TArticleBatchPass::TArticleBatchPass(TMainDM& session, TPassProgress progress)
    : m_module(session), m_transaction(session.trcKovantel), m_tell(std::move(progress))
{
}

bool TArticleBatchPass::Tell()
{
    m_progress.written = m_writtenCommitted;
    m_progress.failed = m_failed;
    return !m_tell || m_tell(m_progress);
}

TBatchPassResult TArticleBatchPass::Run(std::size_t count,
                                        const std::function<std::int32_t(std::size_t)>& artikelidOf,
                                        TBatchWriter& writer, const TCommitted& committed)
{
    const QString settleFailure = m_module.SettleJournal();
    m_journalAtStart = m_module.Journal().CanWrite();
    const std::vector<std::size_t> order = InIdOrder(count, artikelidOf);
    m_result = TBatchPassResult{TUnitResults(count), settleFailure};
    TUnitResults& results = m_result.units;
    m_progress = {0, count, 0, 0};
    m_writtenCommitted = 0;
    m_failed = 0;
    m_goOn = Tell();

    std::size_t next = 0; // position in `order`
    TDbFailure endedBy;
    while (next < count && m_goOn) {
        const std::span<const std::size_t> rest(order.data() + next, count - next);
        std::size_t handled = 0;
        TDbFailure batchFailure;
        bool inHand = false;
        const bool done = RunBatch(rest, writer, committed, handled, inHand, batchFailure);
        const std::span<const std::size_t> batch = rest.first(handled);
        next += handled;
        if (done) {
            for (const std::size_t i : batch)
                m_writtenCommitted += results.Outcome(i) == TArticleOutcome::Written;
            m_goOn = Tell() && m_goOn;
            continue;
        }
        // Nothing of this batch is in the database: neither what was written in it nor the
        // article in hand when it broke off. The connection is most likely gone; the pass
        // ends here and lists the rest.
        if (batchFailure.message.isEmpty())
            batchFailure.message = QStringLiteral("unbekannter Fehler");
        for (const std::size_t i : batch)
            if (results.Outcome(i) == TArticleOutcome::Written)
                results.Fail(i, batchFailure);
        if (inHand && next < count)
            results.Fail(order[next++], batchFailure);
        endedBy = batchFailure;
        break;
    }
    // What the pass did not come to has failed from the start, for this reason.
    results.SetNotReached(!endedBy.message.isEmpty()
                              ? NotWritten(QStringLiteral("der Speichervorgang wurde vorher abgebrochen."))
                              : NotWritten(QStringLiteral("abgebrochen.")));
    return std::move(m_result);
}

bool TArticleBatchPass::RunBatch(std::span<const std::size_t> rest, TBatchWriter& writer,
                                 const TCommitted& committed, std::size_t& handled, bool& inHand,
                                 TDbFailure& failure)
{
    records::TJournal& journal = m_module.Journal();
    // At least one unit per batch, whatever the setting: a batch of none would never end the pass.
    const std::size_t size = std::max<std::size_t>(1, m_module.ArticleBatchSize);
    const std::span<const std::size_t> units = rest.first(std::min(rest.size(), size));
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    try {
        // One batch is one transaction, its commit here; the writer keeps one refused
        // article from taking back anything else.
        done = GuardedWriteStep(
            m_transaction,
            [&] {
                inHand = true;
                writer.Write(units, m_result.units, [&] {
                    const std::size_t i = units[handled++];
                    ++m_progress.done;
                    m_failed += m_result.units.Outcome(i) == TArticleOutcome::Failed;
                    // A stop once asked for stays, though a writer tells of units after it.
                    m_goOn = Tell() && m_goOn;
                    return m_goOn && handled < units.size() && clock.elapsed() < m_module.ArticleBatchMs;
                });
                inHand = false;
                // The journal learns the batch before its commit, as pending: a crash
                // between the commit and the journal's record then leaves a batch the next
                // start settles against the rows, never rows the journal misses.
                journal.BeginBatch();
                if (committed && !committed(units.first(handled), m_result.units) && m_journalAtStart) {
                    // Committed, these changes could never be taken back or reported: the
                    // batch goes back and the pass stops here, naming why. (A journal that
                    // could not be written from the start was accepted by the user.)
                    if (m_result.journalFailure.isEmpty())
                        m_result.journalFailure = journal.WriteFailure();
                    throw fb::FbError(
                        NotWritten(QStringLiteral("das Änderungsjournal konnte nicht geschrieben werden. ") +
                                   m_result.journalFailure)
                            .message);
                }
            },
            &failure);
    } catch (const std::exception& e) {
        // The batch's transaction could not even start.
        failure = TDbFailure::From(e);
    }
    // Right after the commit, before anything the window could run: the batch counts.
    if (!journal.EndBatch(done) && m_result.journalFailure.isEmpty())
        m_result.journalFailure = journal.WriteFailure();
    return done;
}

} // namespace data
