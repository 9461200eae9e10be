#include "data/MainData.h"

#include "data/RowChecks.h"
#include "data/UnitResults.h"
#include "data/TransactionSteps.h"
#include "vat/ChangePreview.h"
#include "vat/ProtocolText.h"

namespace data {

namespace {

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

QString TMainDM::SettleJournal()
{
    // Only between units of work and with a connection: the rows tell how a batch ended.
    if (!dbKovantel.Connected() || trcKovantel.Active())
        return {};
    TJournal& journal = Journal();
    const std::vector<records::TPendingBatch> pending = journal.ClaimPending();
    if (pending.empty())
        return {};
    QString failure;
    fb::FbDataSet entries(&dbKovantel, &trcKovantel, QString::fromUtf8(ArticleEntryCount));
    try {
        // For a set that recorded no rates (an earlier version's): those of now.
        LoadVatRates();
    } catch (const std::exception&) {
        journal.ReleaseClaims();
        return {}; // settled at a later try
    }
    for (const records::TPendingBatch& batch : pending) {
        // An article counts as written when it holds the pair the batch wrote and its entry
        // is in the protocol; the batch was one transaction, so both or neither are there.
        // The entry names the rates the slots had when it was written, as the set recorded
        // them: a slot's rate changed since the crash must not make a written article unwritten.
        const vat::TVatRateSlots& rates = batch.slotRates ? *batch.slotRates : VatRates;
        std::vector<std::int32_t> notWritten;
        if (!batch.takeBack) {
            try {
                ReadStep(trcKovantel, {}, [&] {
                    for (const TJournalArticle& a : batch.articles) {
                        // A side the batch left alone is not looked at: another till may
                        // have changed it since.
                        bool written = WhatTheRowHolds(*this, a.artikelid, SideTarget(a.newIh),
                                                       SideTarget(a.newAh)) == TArticleOutcome::AlreadyDone;
                        if (written) {
                            entries.ParamByName(QStringLiteral("Vorgang"))
                                .setAsString(vat::ArticleChangeText(ArticleChange(
                                    rates, a.artikelbezeichnung, {a.oldIh, a.oldAh}, {a.AfterIh(), a.AfterAh()})));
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
        if (!journal.Settle(batch, notWritten) && failure.isEmpty())
            failure = journal.WriteFailure();
    }
    journal.ReleaseClaims();
    return failure;
}

} // namespace data
