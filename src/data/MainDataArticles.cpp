#include "data/MainData.h"
#include "data/TransactionSteps.h"
#include "fb/FbError.h"
#include "vat/ChangePreview.h"
#include "vat/ProtocolText.h"

#include <QHash>

namespace data {

namespace {

bool NeedsChange(const vat::TArticleRow& row, std::int32_t imhaus, std::int32_t ausserhaus)
{
    return row.ausgewaehlt == 1 && (row.idmwstsatzih != imhaus || row.idmwstsatzah != ausserhaus);
}

} // namespace

void TMainDM::OpenArticleData()
{
    vdseArticles.Open();
    vdseVatRates.Open();
    // Every entry into the page starts from in-house slot 1 and out-of-house slot 2, whether
    // or not the host has them.
    vdseVatRates.Append({1, 2});
    dsoNewVatRates.Reset();
    LoadArticles();
}

void TMainDM::CloseArticleData()
{
    dseVatRates.Close();
    m_vatRatesListLoaded = false;
    dsoVatRares.Clear();
    vdseVatRates.Close();
    dsoNewVatRates.Reset();
    vdseArticles.Close();
}

void TMainDM::LoadArticles()
{
    vdseArticles.Empty();
    ReadStep(trcKovantel, {&dseArtikel}, [&] {
        if (!m_vatRatesListLoaded) {
            dseVatRates.Open();
            std::vector<vat::TVatRateListRow> listed;
            const fb::FbField slotId = dseVatRates.FieldByName(QStringLiteral("ID"));
            const fb::FbField slotRate = dseVatRates.FieldByName(QStringLiteral("MWSTSATZ"));
            for (dseVatRates.First(); !dseVatRates.Eof(); dseVatRates.Next())
                listed.push_back({slotId.AsInteger(), slotRate.AsCurrency().toDouble()});
            dseVatRates.Close();
            dsoVatRares.Refresh(listed);
            m_vatRatesListLoaded = true;
        }
        dseArtikel.Open();
        vdseArticles.Empty();
        vdseArticles.Reserve(dseArtikel.RecordCount());
        const fb::FbField group = dseArtikel.FieldByName(QStringLiteral("Warengruppe"));
        const fb::FbField name = dseArtikel.FieldByName(QStringLiteral("ArtikelBezeichnung"));
        const fb::FbField id = dseArtikel.FieldByName(QStringLiteral("ArtikelID"));
        const fb::FbField slotIh = dseArtikel.FieldByName(QStringLiteral("IDMwstSatziH"));
        const fb::FbField slotAh = dseArtikel.FieldByName(QStringLiteral("IDMwstSatzaH"));
        const fb::FbField rateIh = dseArtikel.FieldByName(QStringLiteral("MwstSatziH"));
        const fb::FbField rateAh = dseArtikel.FieldByName(QStringLiteral("MwstSatzaH"));
        // A chain has a few hundred product groups for a hundred thousand articles: each
        // group name is decoded once and then shared by all its articles.
        QHash<QByteArray, QString> groups;
        for (dseArtikel.First(); !dseArtikel.Eof(); dseArtikel.Next()) {
            vat::TArticleRow row;
            const QByteArray groupBytes = group.AsBytes();
            auto it = groups.constFind(groupBytes);
            if (it == groups.constEnd())
                it = groups.insert(groupBytes, group.AsString().left(vat::TArticlesTable::TextWidth));
            row.warengruppe = *it;
            row.artikelbezeichnung = name.AsString();
            row.artikelid = id.AsInteger();
            row.idmwstsatzih = static_cast<std::int16_t>(slotIh.AsInteger());
            row.idmwstsatzah = static_cast<std::int16_t>(slotAh.AsInteger());
            row.mwstsatzih = rateIh.AsFloat();
            row.mwstsatzah = rateAh.AsFloat();
            vdseArticles.Append(std::move(row));
        }
    });
}

void TMainDM::SelectArticle(std::int32_t artikelid)
{
    vdseArticles.SetSelected(artikelid, true);
}

void TMainDM::UnselectArticle(std::int32_t artikelid)
{
    vdseArticles.SetSelected(artikelid, false);
}

bool TMainDM::SaveArticleVatRates(const std::optional<vat::TSlotPair>& shown)
{
    m_articleFailures.clear();
    m_lastFailure = {};
    if (!vdseVatRates.HasRecord() || !shown || *shown != *vdseVatRates.Record()) {
        m_lastFailure = TDbFailure::FromText(QStringLiteral(
            "Nicht gespeichert: die angezeigten neuen Mwst Sätze sind nicht die gewählten. Bitte wählen Sie "
            "die Mwst Sätze erneut aus."));
        return false;
    }
    const vat::TSlotPair choice = *vdseVatRates.Record();
    const std::int32_t imhaus = choice.imhaus;
    const std::int32_t ausserhaus = choice.ausserhaus;
    qrySetArticleVatRates.ParamByName(QStringLiteral("MwstSatziH")).setAsInteger(imhaus);
    qrySetArticleVatRates.ParamByName(QStringLiteral("MwstSatzaH")).setAsInteger(ausserhaus);

    const std::vector<vat::TArticleRow>& rows = vdseArticles.Rows();
    std::size_t total = 0;
    for (const vat::TArticleRow& row : rows)
        total += NeedsChange(row, imhaus, ausserhaus) ? 1 : 0;

    std::size_t done = 0;
    bool endedEarly = false;
    for (const vat::TArticleRow& row : rows) {
        if (!NeedsChange(row, imhaus, ausserhaus))
            continue;
        if (endedEarly) {
            m_articleFailures.push_back(
                {row.artikelid, row.artikelbezeichnung, row.warengruppe,
                 TDbFailure::FromText(
                     QStringLiteral("Nicht gespeichert: der Speichervorgang wurde vorher abgebrochen."))});
            continue;
        }
        if (OnArticleSaveProgress)
            OnArticleSaveProgress(done, total);

        vat::TArticleChange change;
        change.artikelbezeichnung = row.artikelbezeichnung;
        change.inHouseChanges = row.idmwstsatzih != imhaus;
        change.outOfHouseChanges = row.idmwstsatzah != ausserhaus;
        change.oldRateInHouse = vat::SlotRateOf(VatRates, row.idmwstsatzih);
        change.newRateInHouse = vat::SlotRateOf(VatRates, imhaus);
        change.oldRateOutOfHouse = vat::SlotRateOf(VatRates, row.idmwstsatzah);
        change.newRateOutOfHouse = vat::SlotRateOf(VatRates, ausserhaus);
        const QString text = vat::ArticleChangeText(change);

        TDbFailure failure;
        bool written = false;
        try {
            // The update and its protocol entry become final in one commit: the protocol
            // writer joins the open transaction and commits it, and a refused entry takes the
            // update back with it.
            written = GuardedWriteStep(
                trcKovantel,
                [&] {
                    qrySetArticleVatRates.ParamByName(QStringLiteral("ArtikelID"))
                        .setAsInteger(row.artikelid);
                    qrySetArticleVatRates.ExecQuery();
                    // Another program deleted the article since the list was read: there is
                    // nothing to record.
                    if (qrySetArticleVatRates.RowsAffected() == 0)
                        throw fb::FbError(
                            QStringLiteral("Der Artikel ist nicht mehr in der Datenbank vorhanden."));
                    WriteProtocol(Mitarbeiter, text, 9);
                },
                &failure);
        } catch (const std::exception& e) {
            // The transaction for this article could not even start: the pass ends here.
            failure = TDbFailure::From(e);
            endedEarly = true;
        }
        if (!written)
            m_articleFailures.push_back({row.artikelid, row.artikelbezeichnung, row.warengruppe, failure});
        ++done;
    }
    if (OnArticleSaveProgress && total > 0)
        OnArticleSaveProgress(done, total);

    const bool result = m_articleFailures.empty();
    try {
        LoadArticles();
        // What was not written stays in the selection for another try.
        for (const TArticleFailure& f : m_articleFailures)
            vdseArticles.SetSelected(f.artikelid, true);
    } catch (const std::exception& e) {
        // The articles are written; only the list could not be read again.
        m_lastFailure = TDbFailure::From(e);
    }
    return result;
}

} // namespace data
