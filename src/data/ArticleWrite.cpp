/*
 * Writes articles in batches through one shared path and records each batch in the journal.
 * WriteArticles keeps the pair each unit's row held in `held` and hands it to the journal callback
 * for each batch. TSetRecord collects the set's head and the articles of each batch, and Close
 * must come after the pass.
 */
#include "data/ArticleWrite.h"

#include "data/MainData.h"

namespace data {

TBatchPassResult WriteArticles(TMainDM& session, const TPassProgress& progress, const TArticleWrite& write)
{
    // Indexed by unit, so every unit has a slot whether or not it was written.
    std::vector<TRowPair> held(write.count);
    TStatementBatchWriter writer(session.ArticleStatement(), write.moveOf, write.goneFails,
                                 [&](std::size_t i, const TBatchResult& r) { held[i] = {r.oldIh, r.oldAh}; });
    return TArticleBatchPass(session, progress)
        .Run(write.count, write.artikelidOf, writer,
             [&](std::span<const std::size_t> batch, const TUnitResults& so) { return write.journal(batch, so, held); });
}

TSetRecord::TSetRecord(TMainDM& session, records::TPageKind kind, std::size_t intended) : m_session(session)
{
    m_set.intended = static_cast<int>(intended);
    m_set.id = records::TJournal::NewId();
    m_set.time = session.ChangeTime();
    m_set.station = session.StationName;
    m_set.kind = kind;
}

bool TSetRecord::Record(std::vector<records::TJournalArticle> articles)
{
    m_set.articles = std::move(articles);
    return RecordInJournal(m_session.Journal(), m_set, m_headWritten, m_failure);
}

bool TSetRecord::Close()
{
    // A set whose head never reached the journal, or one already failed, is left unclosed; the
    // result only says whether no failure is held.
    if (!m_headWritten || !m_failure.isEmpty())
        return m_failure.isEmpty();
    records::TJournal& journal = m_session.Journal();
    if (journal.CloseSet(m_set.id))
        return true;
    m_failure = journal.WriteFailure();
    return false;
}

} // namespace data
