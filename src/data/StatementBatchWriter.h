#pragma once

// The units of a batch written by TArticleBatchStatement, a round trip for each
// ArticlesPerStatement of them instead of several for each article.

#include "data/ArticleBatchPass.h"
#include "data/ArticleBatchStatement.h"
#include "data/RowChecks.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace data {

// A move that a take-back or a plan makes: each side with a target goes there only while
// the row still holds that side of `from`; a side without a target is neither looked at nor
// written, so that another till's change of it since is no conflict and stays as it is.
TBatchArticle GuardedMove(std::int32_t artikelid, const QString& artikelbezeichnung,
                          const std::pair<vat::TSlotNumber, vat::TSlotNumber>& from, const TSideTarget& toIh,
                          const TSideTarget& toAh);

class TStatementBatchWriter final : public TBatchWriter
{
public:
    // The article a unit writes.
    using TArticleOf = std::function<TBatchArticle(std::size_t)>;
    // Told each unit's result from the server before its outcome is set, e.g. for the pair
    // the row held.
    using TSeen = std::function<void(std::size_t, const TBatchResult&)>;

    // `goneFails`: a unit whose article is gone fails for this reason; none: it is Gone.
    TStatementBatchWriter(TArticleBatchStatement& statement, TArticleOf articleOf,
                          std::optional<TDbFailure> goneFails = std::nullopt, TSeen seen = {})
        : m_statement(statement), m_articleOf(std::move(articleOf)), m_goneFails(std::move(goneFails)),
          m_seen(std::move(seen))
    {
    }

    // `handled()` is told for every unit of a statement once it has returned; a false stops
    // after that statement, whose units are all handled.
    std::size_t Write(std::span<const std::size_t> units, TUnitResults& results,
                      const std::function<bool()>& handled) override;

private:
    void Take(std::size_t i, const TBatchResult& r, TUnitResults& results) const;

    TArticleBatchStatement& m_statement;
    TArticleOf m_articleOf;
    std::optional<TDbFailure> m_goneFails;
    TSeen m_seen;
};

} // namespace data
