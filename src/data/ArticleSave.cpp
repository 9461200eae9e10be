#include "data/ArticleSave.h"

#include "data/MainData.h"
#include "data/ArticleWrite.h"
#include "fb/FbError.h"

#include <utility>

namespace data {

std::vector<std::int32_t> TArticleSaveResult::KeepSelected() const
{
    std::vector<std::int32_t> ids;
    ids.reserve(failed.size());
    for (const TArticleFailure& f : failed)
        ids.push_back(f.artikelid);
    return ids;
}

TArticleSaveResult TArticleSave::Run(const TArticleSaveInput& input)
{
    TArticleSaveResult result;
    if (!input.newSlots.ChangesAny()) {
        result.failure = NotWritten(QStringLiteral("es sind keine neuen Mwst Sätze gewählt."));
        return result;
    }
    try {
        m_module.EnsureConnected();
    } catch (const std::exception& e) {
        // Nothing can be written now; the targets stay for another try.
        result.failure = TDbFailure::From(e);
        for (const vat::TArticleRow& row : input.targets)
            result.failed.push_back({row.artikelid, row.artikelbezeichnung, row.warengruppe, result.failure});
        return result;
    }
    WriteAll(input, result);
    for (const TArticleFailure& f : result.failed)
        m_module.LetGoIfLost(f.reason);
    return result;
}

void TArticleSave::WriteAll(const TArticleSaveInput& input, TArticleSaveResult& result)
{
    const std::vector<vat::TArticleRow>& targets = input.targets;
    const vat::TNewSlots& choice = input.newSlots;
    TSetRecord set(m_module, records::TPageKind::Articles, targets.size());
    TArticleWrite write;
    write.count = targets.size();
    write.artikelidOf = [&](std::size_t i) { return targets[i].artikelid; };
    write.moveOf = [&](std::size_t i) {
        TBatchArticle a;
        a.artikelid = targets[i].artikelid;
        a.artikelbezeichnung = targets[i].artikelbezeichnung;
        // A side left "(unverändert)" keeps what the row holds when the statement comes to
        // it, read in the same update that writes the other side.
        a.newIh = SideTarget(choice.imhaus);
        a.newAh = SideTarget(choice.ausserhaus);
        return a;
    };
    write.goneFails =
        TDbFailure::From(fb::FbError(QStringLiteral("Der Artikel ist nicht mehr in der Datenbank vorhanden.")));
    write.journal = [&](std::span<const std::size_t> batch, const TUnitResults& so, const std::vector<TRowPair>& held) {
        // Only what this commit makes final goes into the journal, with what the row held,
        // whatever the list read earlier says: a take-back restores exactly that. A side
        // left alone is journaled as not changed, so that a take-back leaves it to whoever
        // changes it next.
        std::vector<records::TJournalArticle> articles;
        for (const std::size_t i : batch) {
            if (so.Outcome(i) != TArticleOutcome::Written)
                continue;
            const vat::TArticleRow& row = targets[i];
            records::TJournalArticle a;
            a.artikelid = row.artikelid;
            a.artikelbezeichnung = row.artikelbezeichnung;
            a.warengruppe = row.warengruppe;
            a.oldIh = held[i].first;
            a.oldAh = held[i].second;
            a.newIh = choice.imhaus;
            a.newAh = choice.ausserhaus;
            articles.push_back(std::move(a));
        }
        return set.Record(std::move(articles));
    };
    const TBatchPassResult pass = WriteArticles(m_module, input.progress, write);
    set.Close();
    result.journalFailure = !set.Failure().isEmpty() ? set.Failure() : pass.journalFailure;
    result.setId = set.RecordedId();
    const TUnitResults& units = pass.units;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const vat::TArticleRow& row = targets[i];
        switch (units.Outcome(i)) {
        case TArticleOutcome::Written:
            ++result.written;
            break;
        case TArticleOutcome::AlreadyDone:
            result.alreadyDone.push_back({row.artikelid, row.artikelbezeichnung, row.warengruppe});
            break;
        default:
            result.failed.push_back(
                {row.artikelid, row.artikelbezeichnung, row.warengruppe, units.Failure(i)});
        }
    }
}

} // namespace data
