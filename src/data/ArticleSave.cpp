#include "data/ArticleSave.h"

#include "data/ArticleBatchPass.h"
#include "data/MainData.h"
#include "data/StatementBatchWriter.h"
#include "fb/FbError.h"

#include <utility>

namespace data {

TArticleSaveResult TArticleSave::Run(const std::optional<vat::TNewSlots>& shown)
{
    TArticleSaveResult result;
    const std::optional<vat::TNewSlots>& chosen = m_module.vdseVatRates.Choice();
    if (!chosen || !chosen->ChangesAny() || !shown || *shown != *chosen) {
        result.failure = NotWritten(QStringLiteral(
            "die angezeigten neuen Mwst Sätze sind nicht die gewählten. Bitte wählen Sie die Mwst Sätze "
            "erneut aus."));
        return result;
    }
    const vat::TNewSlots choice = *chosen;
    const std::vector<const vat::TArticleRow*> targets = Targets();
    try {
        m_module.EnsureConnected();
    } catch (const std::exception& e) {
        // Nothing can be written now; the selection stays as it is for another try.
        result.failure = TDbFailure::From(e);
        for (const vat::TArticleRow* row : targets)
            result.failed.push_back(
                {row->artikelid, row->artikelbezeichnung, row->warengruppe, result.failure});
        return result;
    }
    WriteAll(targets, choice, result);
    for (const TArticleFailure& f : result.failed) {
        m_module.m_keepSelected.push_back(f.artikelid);
        m_module.LetGoIfLost(f.reason);
    }
    ReadListAgain(result);
    return result;
}

std::vector<const vat::TArticleRow*> TArticleSave::Targets() const
{
    std::vector<const vat::TArticleRow*> targets;
    targets.reserve(m_module.vdseArticles.SelectedCount());
    for (const vat::TArticleRow& row : m_module.vdseArticles.Rows())
        if (row.ausgewaehlt == 1)
            targets.push_back(&row);
    return targets;
}

void TArticleSave::WriteAll(const std::vector<const vat::TArticleRow*>& targets, const vat::TNewSlots& choice,
                            TArticleSaveResult& result)
{
    // The pairs the rows held, for the journal: a take-back restores exactly these. Kept
    // for the batch in hand only, and journaled right after its commit.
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
            a.artikelid = targets[i]->artikelid;
            a.artikelbezeichnung = targets[i]->artikelbezeichnung;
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
            const vat::TArticleRow& row = *targets[i];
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
        TArticleBatchPass(m_module, m_transaction)
            .Run(
                targets.size(), [&](std::size_t i) { return targets[i]->artikelid; }, writer,
                [&](std::span<const std::size_t>, const TUnitResults& so) {
                    // Only what this commit made final goes into the
                    // journal (an article its statement undid is not
                    // among it).
                    record.articles.clear();
                    for (auto& [i, a] : inBatch)
                        if (so.Outcome(i) == TArticleOutcome::Written)
                            record.articles.push_back(std::move(a));
                    inBatch.clear();
                    RecordInJournal(m_module.Journal(), record, headWritten, result.journalFailure);
                });
    if (result.journalFailure.isEmpty())
        result.journalFailure = pass.journalFailure;
    const TUnitResults& units = pass.units;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const vat::TArticleRow& row = *targets[i];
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

void TArticleSave::ReadListAgain(TArticleSaveResult& result)
{
    try {
        m_module.LoadArticles();
    } catch (const std::exception& e) {
        // The articles are written; only the list could not be read again. The page tells
        // the user, and the articles left are selected once the list can be read.
        result.reloadFailure = TDbFailure::From(e);
    }
}

} // namespace data
