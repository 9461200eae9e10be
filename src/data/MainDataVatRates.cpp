#include "data/MainData.h"
#include "data/RowChecks.h"
#include "data/TransactionSteps.h"
#include "fb/FbError.h"
#include "vat/ChangePreview.h"
#include "vat/ProtocolText.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>

namespace data {

vat::TVatRateSlots TMainDM::LoadVatRates()
{
    VatRates = vat::TVatRateSlots{};
    EnsureConnected();
    if (!dbKovantel.Connected())
        return VatRates;

    Watched([&] { LoadVatRateSlotsAndAccounts(); });
    return VatRates;
}

void TMainDM::LoadVatRateSlotsAndAccounts()
{
    ReadStep(trcKovantel, {&dseSettings}, [&] { VatRates = ReadVatRateSlots(dseSettings); });

    vdseKassenbuchkonten.Empty();
    ReadStep(trcKovantel, {&dseKassenbuchkonten}, [&] {
        dseKassenbuchkonten.Open();
        const fb::FbField name = dseKassenbuchkonten.FieldByName(QStringLiteral("Kontobezeichnung"));
        const fb::FbField slot = dseKassenbuchkonten.FieldByName(QStringLiteral("MwstSatzNr"));
        const fb::FbField rate = dseKassenbuchkonten.FieldByName(QStringLiteral("Steuersatz"));
        const fb::FbField number = dseKassenbuchkonten.FieldByName(QStringLiteral("KontoNr"));
        for (dseKassenbuchkonten.First(); !dseKassenbuchkonten.Eof(); dseKassenbuchkonten.Next())
            vdseKassenbuchkonten.Append({name.AsString(), static_cast<std::int16_t>(slot.AsInteger()),
                                         rate.AsFloat(), number.AsInteger()});
    });
}

vat::TVatRateSlots TMainDM::ReadVatRateSlots(fb::FbDataSet& ds)
{
    vat::TVatRateSlots held{};
    const fb::FbOpenedDataSet opened(ds);
    for (int n = 0; n < 5; ++n) {
        // Keys match in any letter case, as in every statement of the host.
        if (ds.Locate(QStringLiteral("Schluessel"), SlotKey(n), Qt::CaseInsensitive)) {
            held[n].Exists = true;
            held[n].Rate =
                static_cast<float>(ds.FieldByName(QStringLiteral("NumWert")).AsCurrency().toDouble());
        }
    }
    return held;
}

bool TMainDM::SaveGeneralVatRates(const vat::TVatRateSlots& newRates, bool onlyWhereAsShown)
{
    QString text;
    std::vector<std::pair<int, fb::Currency>> written;
    m_lastFailure = {};
    m_journalFailure.clear();
    TChangeSet record;
    record.kind = TPageKind::General;
    EnsureConnected();
    bool saved = false;
    Watched([&] {
        saved = GuardedWriteStep(
            trcKovantel,
            [&] {
                // What the rows hold now, locked until this transaction ends: the entry and the
                // journal tell these, not the rates read when the page was shown, which another
                // till may have changed since.
                const vat::TVatRateSlots held = ReadVatRateSlots(dseSettingsLocked);
                for (int n = 0; n < 5; ++n) {
                    const vat::TVatRateSlot& slot = newRates[n];
                    if (!slot.Exists)
                        continue;
                    if (!std::isfinite(slot.Rate))
                        throw fb::FbError(QStringLiteral("Ungültiger Mwst Satz %1.").arg(n));
                    // A change the user can see is a change; one below the shown precision is
                    // not. A slot the user left as shown is not written, whatever it holds now.
                    if (!vat::SlotChangeIsVisible(slot.Rate, VatRates[n].Rate))
                        continue;
                    if (!held[n].Exists)
                        throw fb::FbError(
                            QStringLiteral("Mwst Satz %1 ist nicht mehr in der Datenbank vorhanden.").arg(n));
                    if (onlyWhereAsShown && vat::SlotChangeIsVisible(held[n].Rate, VatRates[n].Rate))
                        throw fb::FbError(QStringLiteral("Mwst Satz %1 wurde inzwischen geändert.").arg(n));
                    // Another till was first with the same rate: nothing to write or record.
                    if (!vat::SlotChangeIsVisible(slot.Rate, held[n].Rate))
                        continue;
                    const float oldRate = held[n].Rate;

                    const fb::Currency newRate = fb::Currency::fromDouble(slot.Rate);
                    qrySetVatRate.ParamByName(QStringLiteral("Schluessel")).setAsString(SlotKey(n));
                    qrySetVatRate.ParamByName(QStringLiteral("NumWert")).setAsCurrency(newRate);
                    qrySetVatRate.ExecQuery();
                    written.emplace_back(n, newRate);
                    text += QStringLiteral("\r\n") + vat::GeneralRateChangeLine(n, oldRate, slot.Rate);

                    TJournalSlot journalSlot;
                    journalSlot.slot = n;
                    journalSlot.oldRate = oldRate;
                    journalSlot.newRate = newRate.toDouble();
                    vdseKassenbuchkonten.SetSlotFilter(n);
                    try {
                        qrySetKassenbuchkonto.ParamByName(QStringLiteral("Steuersatz"))
                            .setAsCurrency(newRate);
                        // The accounts of a name that the update moved are the ones that followed
                        // the slot: a take-back sets back exactly those.
                        QStringList moved;
                        const auto rows = vdseKassenbuchkonten.Rows();
                        for (const auto& row : rows) {
                            qrySetKassenbuchkonto.ParamByName(QStringLiteral("Kontobezeichnung"))
                                .setAsString(row.kontobezeichnung);
                            qrySetKassenbuchkonto.ParamByName(QStringLiteral("SteuersatzAlt"))
                                .setAsFloat(row.steuersatz);
                            qrySetKassenbuchkonto.ExecQuery();
                            if (qrySetKassenbuchkonto.RowsAffected() > 0)
                                moved << row.kontobezeichnung;
                        }
                        for (const auto& row : rows)
                            if (moved.contains(row.kontobezeichnung))
                                journalSlot.accounts.push_back(
                                    {row.kontonr, row.kontobezeichnung, row.steuersatz});
                        record.rateSlots.push_back(std::move(journalSlot));
                    } catch (...) {
                        vdseKassenbuchkonten.ClearFilter();
                        throw;
                    }
                    vdseKassenbuchkonten.ClearFilter();
                }
                // The entry joins the open transaction, so the slots, the accounts and their
                // record become final together or not at all.
                if (!text.isEmpty())
                    WriteProtocol(Mitarbeiter, vat::GeneralRateChangeHeading() + text, 6);
            },
            &m_lastFailure);
    });
    LetGoIfLost(m_lastFailure);
    if (saved && !record.rateSlots.empty()) {
        record.id = TJournal::NewId();
        record.time = ChangeTime();
        record.station = StationName;
        if (!Journal().Record(record, true))
            m_journalFailure = Journal().WriteFailure();
    }
    if (saved) {
        VatRates = newRates;
        // The mapping stays true after a save: its accounts now carry the slot's new rate,
        // which is what a further save on the same page must look for.
        for (const auto& [slot, rate] : written)
            vdseKassenbuchkonten.SetSlotRate(slot, rate.toDouble());
    }
    return saved;
}

} // namespace data
