#include "data/MainData.h"

#include "data/TransactionSteps.h"
#include "fb/FbError.h"
#include "vat/ChangePreview.h"
#include "vat/ProtocolText.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <numeric>

namespace data {

namespace {

TDbFailure NotWritten(const QString& why)
{
    return TDbFailure::FromText(QStringLiteral("Nicht gespeichert: ") + why);
}

vat::TArticleChange ArticleChange(const vat::TVatRateSlots& rates, const QString& artikelbezeichnung,
                                  const std::pair<vat::TSlotNumber, vat::TSlotNumber>& from,
                                  const std::pair<vat::TSlotNumber, vat::TSlotNumber>& to)
{
    vat::TArticleChange change;
    change.artikelbezeichnung = artikelbezeichnung;
    change.inHouseChanges = from.first != to.first;
    change.outOfHouseChanges = from.second != to.second;
    change.oldRateInHouse = vat::SlotRateOf(rates, from.first);
    change.newRateInHouse = vat::SlotRateOf(rates, to.first);
    change.oldRateOutOfHouse = vat::SlotRateOf(rates, from.second);
    change.newRateOutOfHouse = vat::SlotRateOf(rates, to.second);
    return change;
}

const char* const ArticleEntryCount = R"sql(select
  count(*) as anzahl
from
  vorgangsprotokoll
where
  kategorie = 9 and vorgang = :vorgang
)sql";

} // namespace

vat::TSlotNumber TMainDM::SlotNumberOf(const fb::FbField& field)
{
    if (field.IsNull())
        return std::nullopt;
    return field.AsInteger();
}

TMainDM::TArticleOutcome TMainDM::WriteArticle(const vat::TArticleRow& row, const vat::TSlotPair& choice,
                                               vat::TSlotNumber& oldIh, vat::TSlotNumber& oldAh)
{
    qrySetArticleVatRates.ParamByName(QStringLiteral("ArtikelID")).setAsInteger(row.artikelid);
    qrySetArticleVatRates.ExecQuery();
    if (qrySetArticleVatRates.FieldByName(QStringLiteral("ArtikelID")).IsNull())
        throw fb::FbError(QStringLiteral("Der Artikel ist nicht mehr in der Datenbank vorhanden."));
    // The entry tells what the row held, whatever the list read earlier says.
    oldIh = SlotNumberOf(qrySetArticleVatRates.FieldByName(QStringLiteral("MwstSatziH")));
    oldAh = SlotNumberOf(qrySetArticleVatRates.FieldByName(QStringLiteral("MwstSatzaH")));
    if (oldIh == choice.imhaus && oldAh == choice.ausserhaus)
        return TArticleOutcome::AlreadyDone;
    WriteArticleEntry(row.artikelbezeichnung, {oldIh, oldAh}, {choice.imhaus, choice.ausserhaus});
    return TArticleOutcome::Written;
}

void TMainDM::WriteArticleEntry(const QString& artikelbezeichnung, const TSlotNumbers& from, const TSlotNumbers& to)
{
    WriteProtocol(Mitarbeiter, vat::ArticleChangeText(ArticleChange(VatRates, artikelbezeichnung, from, to)), 9);
}

TUnitResults TMainDM::RunArticleBatches(
    std::size_t count, const std::function<std::int32_t(std::size_t)>& artikelidOf,
    const std::function<TArticleOutcome(std::size_t)>& unit,
    const std::function<void(std::span<const std::size_t>, const TUnitResults&)>& committed)
{
    // A table's rows lie about in the order they were made, which is the order of their
    // ids. A batch taken in the list's order (by group and name) touches most of the
    // table's pages, and with forced writes its commit writes each of them with a sync: on
    // 100,000 articles that made every commit a pause of the window. In id order a batch
    // touches a few pages and its commit stays short.
    SettleJournal();
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return artikelidOf(a) < artikelidOf(b); });

    TUnitResults results(count);
    std::size_t writtenCommitted = 0;
    std::size_t failed = 0;
    TArticleSaveProgress progress{0, count, 0, 0};
    auto tell = [&] {
        progress.written = writtenCommitted;
        progress.failed = failed;
        return !OnArticleSaveProgress || OnArticleSaveProgress(progress);
    };
    bool goOn = tell();

    const TSavepoint savepoint{qrySavepointArticle, qryReleaseArticle, qryRollbackArticle};
    std::size_t next = 0; // position in `order`
    TDbFailure endedBy;
    while (next < count && goOn && endedBy.message.isEmpty()) {
        const std::size_t batchStart = next;
        bool inHand = false;
        QElapsedTimer clock;
        clock.start();
        TDbFailure batchFailure;
        bool done = false;
        try {
            // One batch is one transaction, its commit here; each article inside it is a
            // savepoint of its own, so that one refused article takes back nothing else.
            done = GuardedWriteStep(
                trcKovantel,
                [&] {
                    while (next < count && goOn && next - batchStart < ArticleBatchSize &&
                           clock.elapsed() < ArticleBatchMs) {
                        inHand = true;
                        const std::size_t i = order[next];
                        TArticleOutcome outcome = TArticleOutcome::Failed;
                        TDbFailure why;
                        SavepointStep(
                            savepoint, [&] { return (outcome = unit(i)) == TArticleOutcome::Written; }, &why);
                        if (why.message.isEmpty())
                            results.Set(i, outcome);
                        else
                            results.Fail(i, why);
                        inHand = false;
                        ++next;
                        ++progress.done;
                        failed += results.Outcome(i) == TArticleOutcome::Failed;
                        goOn = tell();
                    }
                    // The journal learns the batch before its commit, as pending: a crash
                    // between the commit and the journal's record then leaves a batch the
                    // next start settles against the rows, never rows the journal misses.
                    Journal().BeginBatch();
                    if (committed)
                        committed(std::span<const std::size_t>(order.data() + batchStart, next - batchStart),
                                  results);
                },
                &batchFailure);
        } catch (const std::exception& e) {
            // The batch's transaction could not even start.
            batchFailure = TDbFailure::From(e);
        }
        // Right after the commit, before anything the window could run: the batch counts.
        if (!Journal().EndBatch(done) && m_journalFailure.isEmpty())
            m_journalFailure = Journal().WriteFailure();
        const std::span<const std::size_t> batch(order.data() + batchStart, next - batchStart);
        if (done) {
            for (const std::size_t i : batch)
                writtenCommitted += results.Outcome(i) == TArticleOutcome::Written;
            goOn = tell() && goOn;
            continue;
        }
        // Nothing of this batch is in the database: neither what was written in it nor the
        // article in hand when it broke off. The connection is most likely gone; the pass
        // ends here and lists the rest.
        if (batchFailure.message.isEmpty())
            batchFailure.message = QStringLiteral("unbekannter Fehler");
        for (const std::size_t i : batch)
            if (results.Outcome(i) == TArticleOutcome::Written)
                results.Fail(i, batchFailure);
        if (inHand)
            results.Fail(order[next++], batchFailure);
        endedBy = batchFailure;
    }
    // What the pass did not come to has failed from the start, for this reason.
    results.SetNotReached(!endedBy.message.isEmpty()
                              ? NotWritten(QStringLiteral("der Speichervorgang wurde vorher abgebrochen."))
                              : NotWritten(QStringLiteral("abgebrochen.")));
    return results;
}

void TMainDM::RecordInJournal(const TChangeSet& part, bool& headWritten)
{
    if (part.articles.empty() && part.rateSlots.empty())
        return;
    if (Journal().Record(part, !headWritten))
        headWritten = true;
    else if (m_journalFailure.isEmpty())
        m_journalFailure = Journal().WriteFailure();
}

void TMainDM::SettleJournal()
{
    // Only between units of work and with a connection: the rows tell how a batch ended.
    if (!dbKovantel.Connected() || trcKovantel.Active())
        return;
    TJournal& journal = Journal();
    const std::vector<records::TPendingBatch> pending = journal.ClaimPending();
    if (pending.empty())
        return;
    fb::FbDataSet entries(&dbKovantel, &trcKovantel, QString::fromUtf8(ArticleEntryCount));
    try {
        // The entries name the rates the slots have: those of now, as at the crash.
        LoadVatRates();
    } catch (const std::exception&) {
        journal.ReleaseClaims();
        return; // settled at a later try
    }
    for (const records::TPendingBatch& batch : pending) {
        // An article counts as written when it holds the pair the batch wrote and its entry
        // is in the protocol; the batch was one transaction, so both or neither are there.
        std::vector<std::int32_t> notWritten;
        if (!batch.takeBack) {
            try {
                ReadStep(trcKovantel, {}, [&] {
                    for (const TJournalArticle& a : batch.articles) {
                        bool written = WhatTheRowHolds(a.artikelid, a.newIh, a.newAh) == TArticleOutcome::AlreadyDone;
                        if (written) {
                            entries.ParamByName(QStringLiteral("Vorgang"))
                                .setAsString(vat::ArticleChangeText(ArticleChange(
                                    VatRates, a.artikelbezeichnung, {a.oldIh, a.oldAh}, {a.newIh, a.newAh})));
                            const fb::FbOpenedDataSet opened(entries);
                            written = entries.FieldByName(QStringLiteral("Anzahl")).AsInteger() > 0;
                        }
                        if (!written)
                            notWritten.push_back(a.artikelid);
                    }
                });
            } catch (const std::exception&) {
                continue; // left pending for a later try
            }
        }
        if (!journal.Settle(batch, notWritten) && m_journalFailure.isEmpty())
            m_journalFailure = journal.WriteFailure();
    }
    journal.ReleaseClaims();
}

bool TMainDM::SaveArticleVatRates(const std::optional<vat::TSlotPair>& shown)
{
    m_articleFailures.clear();
    m_articlesAlreadyDone.clear();
    m_articlesWritten = 0;
    m_lastFailure = {};
    m_reloadFailure = {};
    m_journalFailure.clear();
    if (!vdseVatRates.HasRecord() || !shown || *shown != *vdseVatRates.Record()) {
        m_lastFailure = NotWritten(QStringLiteral(
            "die angezeigten neuen Mwst Sätze sind nicht die gewählten. Bitte wählen Sie die Mwst Sätze "
            "erneut aus."));
        return false;
    }
    const vat::TSlotPair choice = *vdseVatRates.Record();
    try {
        EnsureConnected();
    } catch (const std::exception& e) {
        // Nothing can be written now; the selection stays as it is for another try.
        m_lastFailure = TDbFailure::From(e);
        for (const vat::TArticleRow& row : vdseArticles.Rows())
            if (row.ausgewaehlt == 1)
                m_articleFailures.push_back(
                    {row.artikelid, row.artikelbezeichnung, row.warengruppe, m_lastFailure});
        return false;
    }
    qrySetArticleVatRates.ParamByName(QStringLiteral("MwstSatziH")).setAsInteger(choice.imhaus);
    qrySetArticleVatRates.ParamByName(QStringLiteral("MwstSatzaH")).setAsInteger(choice.ausserhaus);

    // Every selected article is tried: whether it still needs the change is decided by what
    // its row holds when the save comes to it, not by the list read earlier.
    std::vector<const vat::TArticleRow*> targets;
    targets.reserve(vdseArticles.SelectedCount());
    for (const vat::TArticleRow& row : vdseArticles.Rows())
        if (row.ausgewaehlt == 1)
            targets.push_back(&row);

    // The pairs the rows held, for the journal: a take-back restores exactly these. Kept
    // for the batch in hand only, and journaled right after its commit.
    std::vector<std::pair<std::size_t, TJournalArticle>> inBatch;
    TChangeSet record;
    record.id = TJournal::NewId();
    record.time = ChangeTime();
    record.station = StationName;
    record.kind = TPageKind::Articles;
    bool headWritten = false;
    const TUnitResults results = RunArticleBatches(
        targets.size(), [&](std::size_t i) { return targets[i]->artikelid; },
        [&](std::size_t i) {
            const vat::TArticleRow& row = *targets[i];
            TJournalArticle a;
            const TArticleOutcome outcome = WriteArticle(row, choice, a.oldIh, a.oldAh);
            if (outcome == TArticleOutcome::Written) {
                a.artikelid = row.artikelid;
                a.artikelbezeichnung = row.artikelbezeichnung;
                a.warengruppe = row.warengruppe;
                a.newIh = choice.imhaus;
                a.newAh = choice.ausserhaus;
                inBatch.emplace_back(i, std::move(a));
            }
            return outcome;
        },
        [&](std::span<const std::size_t>, const TUnitResults& so) {
            // Only what this commit made final goes into the journal, right after it (an
            // article whose savepoint could not be released is not among it).
            record.articles.clear();
            for (auto& [i, a] : inBatch)
                if (so.Outcome(i) == TArticleOutcome::Written)
                    record.articles.push_back(std::move(a));
            inBatch.clear();
            RecordInJournal(record, headWritten);
        });
    record.articles.clear();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const vat::TArticleRow& row = *targets[i];
        switch (results.Outcome(i)) {
        case TArticleOutcome::Written:
            ++m_articlesWritten;
            break;
        case TArticleOutcome::AlreadyDone:
            m_articlesAlreadyDone.push_back({row.artikelid, row.artikelbezeichnung, row.warengruppe});
            break;
        default:
            m_articleFailures.push_back({row.artikelid, row.artikelbezeichnung, row.warengruppe, results.Failure(i)});
        }
    }

    const bool result = m_articleFailures.empty();
    for (const TArticleFailure& f : m_articleFailures) {
        m_keepSelected.push_back(f.artikelid);
        LetGoIfLost(f.reason);
    }
    try {
        LoadArticles();
    } catch (const std::exception& e) {
        // The articles are written; only the list could not be read again. The page tells the
        // user, and the articles left are selected once the list can be read.
        m_reloadFailure = TDbFailure::From(e);
    }
    return result;
}

} // namespace data
