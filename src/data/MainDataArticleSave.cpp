#include "data/MainData.h"

#include "data/TransactionSteps.h"
#include "fb/FbError.h"
#include "vat/ChangePreview.h"
#include "vat/ProtocolText.h"

#include <QElapsedTimer>

namespace data {

namespace {

TDbFailure NotWritten(const QString& why)
{
    return TDbFailure::FromText(QStringLiteral("Nicht gespeichert: ") + why);
}

} // namespace

vat::TSlotNumber TMainDM::SlotNumberOf(const fb::FbField& field)
{
    if (field.IsNull())
        return std::nullopt;
    return field.AsInteger();
}

TMainDM::TArticleOutcome TMainDM::WriteArticle(const vat::TArticleRow& row, const vat::TSlotPair& choice)
{
    qrySetArticleVatRates.ParamByName(QStringLiteral("ArtikelID")).setAsInteger(row.artikelid);
    qrySetArticleVatRates.ExecQuery();
    if (qrySetArticleVatRates.FieldByName(QStringLiteral("ArtikelID")).IsNull())
        throw fb::FbError(QStringLiteral("Der Artikel ist nicht mehr in der Datenbank vorhanden."));
    // The entry tells what the row held, whatever the list read earlier says.
    const vat::TSlotNumber oldIh =
        SlotNumberOf(qrySetArticleVatRates.FieldByName(QStringLiteral("MwstSatziH")));
    const vat::TSlotNumber oldAh =
        SlotNumberOf(qrySetArticleVatRates.FieldByName(QStringLiteral("MwstSatzaH")));
    if (oldIh == choice.imhaus && oldAh == choice.ausserhaus)
        return TArticleOutcome::AlreadyDone;
    vat::TArticleChange change;
    change.artikelbezeichnung = row.artikelbezeichnung;
    change.inHouseChanges = oldIh != choice.imhaus;
    change.outOfHouseChanges = oldAh != choice.ausserhaus;
    change.oldRateInHouse = vat::SlotRateOf(VatRates, oldIh);
    change.newRateInHouse = vat::SlotRateOf(VatRates, choice.imhaus);
    change.oldRateOutOfHouse = vat::SlotRateOf(VatRates, oldAh);
    change.newRateOutOfHouse = vat::SlotRateOf(VatRates, choice.ausserhaus);
    WriteProtocol(Mitarbeiter, vat::ArticleChangeText(change), 9);
    return TArticleOutcome::Written;
}

bool TMainDM::SaveArticleVatRates(const std::optional<vat::TSlotPair>& shown)
{
    m_articleFailures.clear();
    m_articlesAlreadyDone.clear();
    m_articlesWritten = 0;
    m_lastFailure = {};
    m_reloadFailure = {};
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

    auto fail = [this](const vat::TArticleRow& row, const TDbFailure& why) {
        m_articleFailures.push_back({row.artikelid, row.artikelbezeichnung, row.warengruppe, why});
    };
    TArticleSaveProgress progress{0, targets.size(), 0, 0};
    auto tell = [&] {
        progress.written = m_articlesWritten;
        progress.failed = m_articleFailures.size();
        return !OnArticleSaveProgress || OnArticleSaveProgress(progress);
    };
    bool goOn = tell();

    const TSavepoint savepoint{qrySavepointArticle, qryReleaseArticle, qryRollbackArticle};
    std::size_t next = 0;
    TDbFailure endedBy;
    while (next < targets.size() && goOn && endedBy.message.isEmpty()) {
        std::vector<const vat::TArticleRow*> written; // in this batch, final with its commit
        const std::size_t batchStart = next;
        bool inHand = false;
        QElapsedTimer clock;
        clock.start();
        TDbFailure batchFailure;
        bool committed = false;
        try {
            // One batch is one transaction, its commit here; each article inside it is a
            // savepoint of its own, so that one refused article takes back nothing else.
            committed = GuardedWriteStep(
                trcKovantel,
                [&] {
                    while (next < targets.size() && goOn && next - batchStart < ArticleBatchSize &&
                           clock.elapsed() < ArticleBatchMs) {
                        const vat::TArticleRow& row = *targets[next];
                        inHand = true;
                        TArticleOutcome outcome = TArticleOutcome::Failed;
                        TDbFailure failure;
                        SavepointStep(
                            savepoint,
                            [&] { return (outcome = WriteArticle(row, choice)) == TArticleOutcome::Written; },
                            &failure);
                        inHand = false;
                        ++next;
                        ++progress.done;
                        if (outcome == TArticleOutcome::Written)
                            written.push_back(&row);
                        else if (outcome == TArticleOutcome::AlreadyDone)
                            m_articlesAlreadyDone.push_back(
                                {row.artikelid, row.artikelbezeichnung, row.warengruppe});
                        else
                            fail(row, failure);
                        goOn = tell();
                    }
                },
                &batchFailure);
        } catch (const std::exception& e) {
            // The batch's transaction could not even start.
            batchFailure = TDbFailure::From(e);
        }
        if (committed) {
            m_articlesWritten += written.size();
            continue;
        }
        // Nothing of this batch is in the database: neither what was written in it nor the
        // article in hand when it broke off. The connection is most likely gone; the pass
        // ends here and lists the rest.
        for (const vat::TArticleRow* row : written)
            fail(*row, batchFailure);
        if (inHand) {
            fail(*targets[next], batchFailure);
            ++next;
        }
        endedBy = batchFailure;
        if (endedBy.message.isEmpty())
            endedBy.message = QStringLiteral("unbekannter Fehler");
    }
    // What the save did not come to stays selected for another try.
    const TDbFailure notReached =
        !endedBy.message.isEmpty()
            ? NotWritten(QStringLiteral("der Speichervorgang wurde vorher abgebrochen."))
            : NotWritten(QStringLiteral("abgebrochen."));
    for (; next < targets.size(); ++next)
        fail(*targets[next], notReached);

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
