#pragma once

// What became of each article of a pass over many articles (a save, its take-back, a
// planned change). A chain saves 100,000 articles at once: one byte per article, and a
// reason only for those that failed on their own or with their batch.

#include "data/DbFailure.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace data {

// Changed and Gone: a take-back or a plan found the row moved on since, or deleted.
enum class TArticleOutcome : std::uint8_t { Written, AlreadyDone, Changed, Gone, Failed };

class TUnitResults
{
public:
    // Every unit starts as failed for the reason SetNotReached() gives: a pass that ends
    // early leaves the rest so.
    explicit TUnitResults(std::size_t count) : m_outcomes(count, TArticleOutcome::Failed) {}

    std::size_t Size() const { return m_outcomes.size(); }
    TArticleOutcome Outcome(std::size_t i) const { return m_outcomes[i]; }
    // Why unit i failed; an empty failure for a unit that did not.
    TDbFailure Failure(std::size_t i) const
    {
        if (m_outcomes[i] != TArticleOutcome::Failed)
            return {};
        const auto it = m_failures.find(i);
        return it != m_failures.end() ? it->second : m_notReached;
    }

    void Set(std::size_t i, TArticleOutcome outcome)
    {
        // A failure always has its reason here, never the one of the articles not reached.
        if (outcome == TArticleOutcome::Failed) {
            Fail(i, TDbFailure::FromText(QStringLiteral("unbekannter Fehler")));
            return;
        }
        m_outcomes[i] = outcome;
        m_failures.erase(i);
    }
    void Fail(std::size_t i, const TDbFailure& why)
    {
        m_outcomes[i] = TArticleOutcome::Failed;
        m_failures[i] = why;
    }
    // Whether the pass came to unit i: false for a unit left failed only because the pass
    // ended before it.
    bool Reached(std::size_t i) const
    {
        return m_outcomes[i] != TArticleOutcome::Failed || m_failures.contains(i);
    }
    void SetNotReached(const TDbFailure& why) { m_notReached = why; }
    const TDbFailure& NotReached() const { return m_notReached; }

private:
    std::vector<TArticleOutcome> m_outcomes;
    std::unordered_map<std::size_t, TDbFailure> m_failures;
    TDbFailure m_notReached;
};

} // namespace data
