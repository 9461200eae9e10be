/*
 * Reads the five VAT rate slots and the cash book accounts into VatRates and vdseKassenbuchkonten,
 * which the previews and saves read.
 */
#include "data/MainData.h"

#include "data/GeneralSave.h"
#include "data/TransactionSteps.h"

namespace data {

vat::TVatRateSlots TMainDM::LoadVatRates()
{
    // Reset first, so a failed load never leaves the previous branch's or run's rates behind.
    VatRates = vat::TVatRateSlots{};
    EnsureConnected();
    // Returns the empty slots when there is no connection and none was lost.
    if (!dbKovantel.Connected())
        return VatRates;

    Watched([&] { LoadVatRateSlotsAndAccounts(); });
    return VatRates;
}

void TMainDM::LoadVatRateSlotsAndAccounts()
{
    ReadStep(trcKovantel, {&dseSettings}, [&] { VatRates = ReadVatRateSlots(dseSettings); });

    // Emptied before the read, so a failing read leaves no mix of old and new accounts.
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

} // namespace data
