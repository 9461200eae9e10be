#pragma once

// Many articles moved to new slots in one round trip. Each article is a unit of its own on
// the server, as under a savepoint: its row and its protocol entry are written together or
// not at all, and an article the server refuses takes back nothing of its neighbours. All
// of it happens in the caller's transaction, which commits or rolls back as it chooses.

#include "data/DbFailure.h"
#include "vat/VatTypes.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace fb {
class FbDatabase;
class FbTransaction;
class FbQuery;
class FbParam;
} // namespace fb

namespace data {

struct TBatchArticle
{
    std::int32_t artikelid = 0;
    // Named in the entry as the list shows it.
    QString artikelbezeichnung;
    // The slot each side of the row must still hold for the article to be written; a side
    // without a value is not looked at (an inner value of none: the column must be NULL).
    std::optional<vat::TSlotNumber> guardIh;
    std::optional<vat::TSlotNumber> guardAh;
    // The slot each side gets; a side without a value keeps what the row holds (an inner
    // value of none writes NULL, as a take-back of a NULL slot must).
    std::optional<vat::TSlotNumber> newIh;
    std::optional<vat::TSlotNumber> newAh;
};

enum class TBatchOutcome : std::uint8_t {
    Written,     // row and entry written; old* is what the row held before
    AlreadyDone, // the row holds the new pair already: nothing written, no entry
    Gone,        // no such article
    Changed,     // the guard did not hold; old* is what the row holds
    Locked,      // another transaction holds the row: failed at once
    Refused,     // the server refused the row or its entry (a trigger, a check)
};

struct TBatchResult
{
    TBatchOutcome outcome = TBatchOutcome::Refused;
    vat::TSlotNumber oldIh;
    vat::TSlotNumber oldAh;
    // Locked and Refused: the server's error, as the one-article path reports it.
    TDbFailure failure;
};

// What every entry of a run shares.
struct TBatchEntry
{
    vat::TMitarbeiter employee;
    std::int32_t kassenid = 0;
    std::int32_t kategorie = 9;
    // 8: the protocol has the employee's id and the signature columns.
    int databaseVersion = 8;
    // The rates the entry prints for the slot numbers; a slot that is NULL, out of range or
    // without its setting prints as 0,00.
    vat::TVatRateSlots rates{};
};

class TArticleBatchStatement
{
public:
    // Articles per statement. Firebird 3 took statements of 1,000 articles here (470 KB of
    // text, about 100 KB of input message) without complaint, so its limits do not decide.
    // Measured over a 30 ms line, 2,000 articles: 10 per statement 7.5 s, 25 3.4 s, 50
    // 1.9 s, 100 1.5 s, 150 and 200 1.4 s, 300 1.9 s, 1,000 4.5 s; the prepare of a block
    // grows faster than its size. 100 keeps within a few percent of the best while one
    // statement (about 75 ms over that line) leaves the progress and "Abbrechen" well inside
    // the 200 ms they must answer in; 200 would take about 140 ms.
    static constexpr std::size_t ArticlesPerStatement = 100;

    TArticleBatchStatement(fb::FbDatabase& database, fb::FbTransaction& transaction);
    ~TArticleBatchStatement();
    TArticleBatchStatement(const TArticleBatchStatement&) = delete;
    TArticleBatchStatement& operator=(const TArticleBatchStatement&) = delete;

    void SetEntry(const TBatchEntry& entry);
    // Another size than ArticlesPerStatement, for the measurement that chose it.
    void SetArticlesPerStatement(std::size_t count) { m_perStatement = std::max<std::size_t>(1, count); }

    // Writes the articles inside the caller's active transaction, ArticlesPerStatement to a
    // round trip, and returns one result per article in their order. An article the server
    // refused is tried once more alone, for the server's own message (and in case what
    // stopped it is gone). Throws when a statement as a whole fails, e.g. the connection
    // is lost: what the statements before wrote is then in the transaction.
    std::vector<TBatchResult> Run(std::span<const TBatchArticle> articles);

    // Bytes of the statement's text for `count` articles, for the measurement of its limits.
    static std::size_t TextLength(std::size_t count, int databaseVersion = 8);

    // Statements executed since construction, reruns included.
    std::size_t StatementsRun() const { return m_statementsRun; }

private:
    struct Shape;
    Shape& ShapeFor(std::size_t count, bool handled, bool sharedMove);
    void RunChunk(std::span<const TBatchArticle> articles, TBatchResult* results, bool handled);

    fb::FbDatabase& m_database;
    fb::FbTransaction& m_transaction;
    TBatchEntry m_entry;
    // By count, handler and whether the articles share their move.
    std::map<std::tuple<std::size_t, bool, bool>, std::unique_ptr<Shape>> m_shapes;
    std::size_t m_statementsRun = 0;
    std::size_t m_perStatement = ArticlesPerStatement;
};

} // namespace data
