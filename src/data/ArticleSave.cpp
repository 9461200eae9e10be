#include "data/ArticleSave.h"

#include "data/MainData.h"
#include "data/StatementBatchWriter.h"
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
    // The pairs the rows held, for the journal: a take-back restores exactly these. Kept
    // for the batch in hand only, and journaled just before its commit.
    std::vector<std::pair<std::size_t, records::TJournalArticle>> inBatch;
    records::TChangeSet record;
    record.id = records::TJournal::NewId();
    record.time = m_module.ChangeTime();
    record.station = m_module.StationName;
    record.kind = records::TPageKind::Articles;
    bool headWritten = false;
    TArticleBatchStatement& statement = m_module.ArticleStatement();
    TStatementBatchWriter writer(
        statement,
        [&](std::size_t i) {
            TBatchArticle a;
            a.artikelid = targets[i].artikelid;
            a.artikelbezeichnung = targets[i].artikelbezeichnung;
            // A side left "(unverändert)" keeps what the row holds when the statement
            // comes to it, read in the same update that writes the other side.
            a.newIh = SideTarget(choice.imhaus);
            a.newAh = SideTarget(choice.ausserhaus);
            return a;
        },
        TDbFailure::From(fb::FbError(QStringLiteral("Der Artikel ist nicht mehr in der Datenbank vorhanden."))),
        [&](std::size_t i, const TBatchResult& r) {
            if (r.outcome != TBatchOutcome::Written)
                return;
            // The entry and the journal tell what the row held, whatever the list read
            // earlier says; a side left alone is journaled as not changed, so that a
            // take-back leaves it to whoever changes it next.
            const vat::TArticleRow& row = targets[i];
            records::TJournalArticle a;
            a.artikelid = row.artikelid;
            a.artikelbezeichnung = row.artikelbezeichnung;
            a.warengruppe = row.warengruppe;
            a.oldIh = r.oldIh;
            a.oldAh = r.oldAh;
            a.newIh = choice.imhaus;
            a.newAh = choice.ausserhaus;
            inBatch.emplace_back(i, std::move(a));
        });
    TBatchPassResult pass =
        TArticleBatchPass(m_module, input.progress)
            .Run(
                targets.size(), [&](std::size_t i) { return targets[i].artikelid; }, writer,
                [&](std::span<const std::size_t>, const TUnitResults& so) {
                    // Only what this commit made final goes into the
                    // journal (an article its statement undid is not
                    // among it).
                    record.articles.clear();
                    for (auto& [i, a] : inBatch)
                        if (so.Outcome(i) == TArticleOutcome::Written)
                            record.articles.push_back(std::move(a));
                    inBatch.clear();
                    return RecordInJournal(m_module.Journal(), record, headWritten, result.journalFailure);
                });
    if (result.journalFailure.isEmpty())
        result.journalFailure = pass.journalFailure;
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
