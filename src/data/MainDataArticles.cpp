/*
 * Fills and empties the article page's tables. Opening the page resets the chosen slots to the
 * pair 1 and 2 and then loads the list. Loading empties the list, connects, reads articles and
 * product groups in one read step, and then marks again any articles an earlier save left
 * unwritten. The rate list is read only once per open page, and closing the page clears that mark.
 */
#include "data/MainData.h"
#include "data/TransactionSteps.h"

#include <QElapsedTimer>
#include <QHash>

namespace data {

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
    // Clearing the mark makes the next ReadArticleList read the rate list again.
    m_vatRatesListLoaded = false;
    dsoVatRares.Clear();
    vdseVatRates.Close();
    dsoNewVatRates.Reset();
    vdseArticles.Close();
}

void TMainDM::LoadArticles()
{
    // Emptied before connecting, so a failed connect leaves an empty list rather than stale rows.
    vdseArticles.Empty();
    EnsureConnected();
    Watched([this] { ReadArticleList(); });
    // What an earlier save left stays in the selection until it is written.
    for (const std::int32_t id : m_keepSelected)
        vdseArticles.SetSelected(id, true);
    m_keepSelected.clear();
}

void TMainDM::ReadArticleList()
{
    ReadStep(trcKovantel, {&dseArtikel}, [&] {
        // The slot list is read at most once while the page is open. CloseArticleData resets the
        // flag.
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
        QElapsedTimer sinceBusy;
        sinceBusy.start();
        // Calls OnBusy at most once per BusyEveryMs, whether the fetch or the loop below asks.
        auto busy = [&] {
            if (OnBusy && sinceBusy.elapsed() >= BusyEveryMs) {
                OnBusy();
                sinceBusy.restart();
            }
        };
        dseArtikel.OnFetchProgress = busy;
        // The handler captures locals of this step by reference. The destructor detaches it when
        // the step ends, even when it throws.
        struct FetchQuiet
        {
            fb::FbDataSet& ds;
            ~FetchQuiet() { ds.OnFetchProgress = nullptr; }
        } quiet{dseArtikel};
        dseArtikel.Open();
        // Emptied again right before filling, so the list holds only the rows of this read.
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
            // The mask 0xFFF makes this true once every 4096 records, which keeps the timer check
            // cheap.
            if ((dseArtikel.RecNo() & 0xFFF) == 0)
                busy();
            vat::TArticleRow row;
            const QByteArray groupBytes = group.AsBytes();
            // Looked up by the raw bytes, so each group is decoded and cut to TextWidth only once.
            auto it = groups.constFind(groupBytes);
            if (it == groups.constEnd())
                it = groups.insert(groupBytes, group.AsString().left(vat::TArticlesTable::TextWidth));
            row.warengruppe = *it;
            row.artikelbezeichnung = name.AsString();
            row.artikelid = id.AsInteger();
            // A NULL slot becomes no slot rather than 0.
            row.idmwstsatzih = SlotNumberOf(slotIh);
            row.idmwstsatzah = SlotNumberOf(slotAh);
            row.mwstsatzih = rateIh.AsFloat();
            row.mwstsatzah = rateAh.AsFloat();
            vdseArticles.Append(std::move(row));
        }
    });
}

void TMainDM::SelectArticle(std::int32_t artikelid)
{
    // Selection goes by article id, not by position in the list.
    vdseArticles.SetSelected(artikelid, true);
}

void TMainDM::UnselectArticle(std::int32_t artikelid)
{
    vdseArticles.SetSelected(artikelid, false);
}

} // namespace data
