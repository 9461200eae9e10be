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
    // The pair the row must still hold for the article to be written; none: any pair.
    std::optional<std::pair<vat::TSlotNumber, vat::TSlotNumber>> guard;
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
    // Articles per statement. Firebird 3 takes a statement text of at most 64 KB; one
    // article costs about 330 bytes of text (its parameters in the head and its block in the
    // body) and under 100 bytes of input message. Measured over a 30 ms line, 2,000
    // articles: 50 per statement leaves the round trips at a tenth of the time, 100 gains
    // little more, and beyond 150 the text nears its limit while a refused article (rerun
    // alone) and the progress between statements wait longer.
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

    // Statements executed since construction, reruns included.
    std::size_t StatementsRun() const { return m_statementsRun; }

private:
    struct Shape;
    Shape& ShapeFor(std::size_t count, bool handled);
    void RunChunk(std::span<const TBatchArticle> articles, TBatchResult* results, bool handled);

    fb::FbDatabase& m_database;
    fb::FbTransaction& m_transaction;
    TBatchEntry m_entry;
    std::map<std::pair<std::size_t, bool>, std::unique_ptr<Shape>> m_shapes;
    std::size_t m_statementsRun = 0;
    std::size_t m_perStatement = ArticlesPerStatement;
};

} // namespace data
