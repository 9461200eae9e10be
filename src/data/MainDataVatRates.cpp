#include "data/MainData.h"

#include "data/GeneralSave.h"
#include "data/TransactionSteps.h"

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

TGeneralSaveResult TMainDM::SaveGeneral(const vat::TVatRateSlots& newRates, bool onlyWhereAsShown)
{
    m_journalFailure.clear();
    TGeneralSave save(*this, {trcKovantel, dseSettingsLocked, qrySetVatRate, qrySetKassenbuchkonto, vdseKassenbuchkonten},
                      VatRates, onlyWhereAsShown);
    TGeneralSaveResult result = save.Run(newRates);
    // Kept until the window tells it, as the journal failures of the other operations.
    m_journalFailure = result.journalFailure;
    if (result.saved) {
        VatRates = newRates;
        // The mapping stays true after a save: its accounts now carry the slot's new rate,
        // which is what a further save on the same page must look for.
        for (const TJournalSlot& slot : result.written)
            vdseKassenbuchkonten.SetSlotRate(slot.slot, slot.newRate);
    }
    return result;
}

bool TMainDM::SaveGeneralVatRates(const vat::TVatRateSlots& newRates, bool onlyWhereAsShown)
{
    return SaveGeneral(newRates, onlyWhereAsShown).saved;
}

} // namespace data
