#pragma once

#include "data/DbFailure.h"
#include "data/UnitResults.h"
#include "vat/VatRatesChoice.h"
#include "vat/VatTypes.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace fb {
class FbTransaction;
}

namespace vat {
struct TArticleRow;
}

namespace data {

class TMainDM;

// An article of a pass, as the list named it.
struct TArticleRef
{
    std::int32_t artikelid = 0;
    QString artikelbezeichnung;
    QString warengruppe;
};

// An article a save did not write, and why.
struct TArticleFailure
{
    std::int32_t artikelid = 0;
    QString artikelbezeichnung;
    QString warengruppe;
    TDbFailure reason;
};

// What an article save did.
struct TArticleSaveResult
{
    // Articles written, each with its entry and in the journal.
    std::size_t written = 0;
    // Articles whose row already held the chosen slots when the save came to them (another
    // tool or till was first): nothing written, nothing recorded.
    std::vector<TArticleRef> alreadyDone;
    // Articles not written, with the reason; they stay selected.
    std::vector<TArticleFailure> failed;
    // Why the save wrote nothing at all (the pair shown is not the choice, no connection);
    // an empty message when it set out.
    TDbFailure failure;
    // Why the list could not be read again afterwards; the articles left are selected
    // again once it can be.
    TDbFailure reloadFailure;
    // Written, but the journal could not record it (in part).
    QString journalFailure;

    bool Saved() const { return failed.empty() && failure.message.isEmpty(); }
};

// The save of the articles page: the chosen slots (one side or both) to every selected
// article, each with its protocol entry, in batches (TArticleBatchPass); then the list read
// again with the articles left selected.
class TArticleSave
{
public:
    // `transaction`: the module's one transaction, which the batches run on.
    TArticleSave(TMainDM& module, fb::FbTransaction& transaction) : m_module(module), m_transaction(transaction) {}

    // `shown` is what the page shows (a side "(unverändert)" without a slot): the save
    // refuses, writing nothing, when it is none, not the choice, or leaves both sides
    // alone, so that nothing is written that the user did not see.
    TArticleSaveResult Run(const std::optional<vat::TNewSlots>& shown);

private:
    // The selected rows, each of them tried: whether it still needs the change is decided
    // by what its row holds when the save comes to it, not by the list read earlier.
    std::vector<const vat::TArticleRow*> Targets() const;
    void WriteAll(const std::vector<const vat::TArticleRow*>& targets, const vat::TNewSlots& choice,
                  TArticleSaveResult& result);
    void ReadListAgain(TArticleSaveResult& result);

    TMainDM& m_module;
    fb::FbTransaction& m_transaction;
};

} // namespace data
