#pragma once

#include "data/ArticleBatchPass.h"
#include "data/DbFailure.h"
#include "data/UnitResults.h"
#include "vat/ArticlesTable.h"
#include "vat/VatRatesChoice.h"
#include "vat/VatTypes.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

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
    // Why the save wrote nothing at all (both sides unchanged, no connection); an empty
    // message when it set out.
    TDbFailure failure;
    // Why the article list could not be read again afterwards (told by the page that reads
    // it); the articles left are selected again once it can be.
    TDbFailure reloadFailure;
    // Written, but the journal could not record it (in part), or a batch a crash left could
    // not be settled.
    QString journalFailure;
    // The change set the journal holds of it; empty when nothing was recorded.
    QString setId;

    bool Saved() const { return failed.empty() && failure.message.isEmpty(); }
    // The articles to keep selected for another try: those not written.
    std::vector<std::int32_t> KeepSelected() const;
};

// What an article save is given: the articles, each with the pair it was shown with; the
// new slots, a side without one left as each row holds it; and who watches the progress.
struct TArticleSaveInput
{
    std::vector<vat::TArticleRow> targets;
    vat::TNewSlots newSlots;
    TPassProgress progress;
};

// The save of the articles page: the new slots (one side or both) to every target article,
// each with its protocol entry, in batches (TArticleBatchPass). Whether an article still
// needs the change is decided by what its row holds when the save comes to it, not by the
// list read earlier. A save that leaves both sides alone writes nothing.
class TArticleSave
{
public:
    explicit TArticleSave(TMainDM& session) : m_module(session) {}
    TArticleSaveResult Run(const TArticleSaveInput& input);

private:
    void WriteAll(const TArticleSaveInput& input, TArticleSaveResult& result);

    TMainDM& m_module;
};

inline TArticleSaveResult SaveArticles(TMainDM& session, const TArticleSaveInput& input)
{
    return TArticleSave(session).Run(input);
}

} // namespace data
