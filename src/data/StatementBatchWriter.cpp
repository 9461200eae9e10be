/*
 * Builds guarded moves and writes a batch's units in chunks of ArticlesPerStatement, one statement
 * for each chunk. Each server result is mapped onto its unit's outcome through Take. Write calls
 * handled once for every unit of a chunk and stops between chunks when any answer was false.
 */
#include "data/StatementBatchWriter.h"

#include <algorithm>
#include <vector>

namespace data {

TBatchArticle GuardedMove(std::int32_t artikelid, const QString& artikelbezeichnung,
                          const std::pair<vat::TSlotNumber, vat::TSlotNumber>& from, const TSideTarget& toIh,
                          const TSideTarget& toAh)
{
    TBatchArticle b;
    b.artikelid = artikelid;
    b.artikelbezeichnung = artikelbezeichnung;
    b.newIh = toIh;
    b.newAh = toAh;
    if (toIh)
        b.guardIh.emplace(from.first);
    if (toAh)
        b.guardAh.emplace(from.second);
    return b;
}

std::size_t TStatementBatchWriter::Write(std::span<const std::size_t> units, TUnitResults& results,
                                         const std::function<bool()>& handled)
{
    const std::size_t perStatement = TArticleBatchStatement::ArticlesPerStatement;
    std::vector<TBatchArticle> articles;
    articles.reserve(std::min(units.size(), perStatement));
    std::size_t count = 0;
    while (count < units.size()) {
        // The last chunk takes the remainder: with a limit of 100, 250 units give chunks of 100,
        // 100 and 50.
        const std::span<const std::size_t> chunk = units.subspan(count, std::min(perStatement, units.size() - count));
        articles.clear();
        for (const std::size_t i : chunk)
            articles.push_back(m_articleOf(i));
        // One statement at a time, so that progress and a stop are answered between them.
        const std::vector<TBatchResult> written = m_statement.Run(articles);
        // written[k] is read for each unit, so the statement must return one result per article,
        // in the same order.
        for (std::size_t k = 0; k < chunk.size(); ++k)
            Take(chunk[k], written[k], results);
        // Every unit of the statement is in the transaction now: each is handled, whatever
        // the answer to the one before.
        bool goOn = true;
        for (std::size_t k = 0; k < chunk.size(); ++k) {
            ++count;
            goOn = handled() && goOn;
        }
        if (!goOn)
            break;
    }
    // After a stop, the count still covers every unit of the last statement, which is each unit
    // that has an outcome.
    return count;
}

void TStatementBatchWriter::Take(std::size_t i, const TBatchResult& r, TUnitResults& results) const
{
    if (m_seen)
        m_seen(i, r);
    switch (r.outcome) {
    case TBatchOutcome::Written:
        results.Set(i, TArticleOutcome::Written);
        break;
    case TBatchOutcome::AlreadyDone:
        results.Set(i, TArticleOutcome::AlreadyDone);
        break;
    case TBatchOutcome::Changed:
        results.Set(i, TArticleOutcome::Changed);
        break;
    case TBatchOutcome::Gone:
        // With a reason given, a gone row counts as failed rather than skipped.
        if (m_goneFails)
            results.Fail(i, *m_goneFails);
        else
            results.Set(i, TArticleOutcome::Gone);
        break;
    case TBatchOutcome::Locked:
    // Locked and refused rows fail with the failure the server reported.
    case TBatchOutcome::Refused:
        results.Fail(i, r.failure);
        break;
    }
}

} // namespace data
