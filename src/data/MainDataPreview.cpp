#include "data/MainData.h"

#include "vat/ChangePreview.h"

#include <cmath>

namespace data {

std::vector<vat::TSlotChangePreview> TMainDM::PreviewGeneralChanges(const vat::TVatRateSlots& newRates) const
{
    std::vector<vat::TSlotChangePreview> out;
    for (int n = 0; n < 5; ++n) {
        const vat::TVatRateSlot& slot = newRates[static_cast<std::size_t>(n)];
        const float current = VatRates[static_cast<std::size_t>(n)].Rate;
        if (!slot.Exists || !std::isfinite(slot.Rate) || !vat::SlotChangeIsVisible(slot.Rate, current))
            continue;
        vat::TSlotChangePreview p;
        p.slot = n;
        p.oldRate = current;
        p.newRate = slot.Rate;
        for (const auto& row : vdseKassenbuchkonten.Rows())
            if (row.mwstsatznr == n)
                p.accounts.push_back({row.kontonr, row.kontobezeichnung});
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<vat::TArticleChangePreview> TMainDM::PreviewArticleChanges() const
{
    std::vector<vat::TArticleChangePreview> out;
    out.reserve(vdseArticles.SelectedCount());
    const vat::TSlotPair choice = vdseVatRates.Record().value_or(vat::TSlotPair{});
    const int imhaus = choice.imhaus;
    const int ausserhaus = choice.ausserhaus;
    for (const vat::TArticleRow& row : vdseArticles.Rows()) {
        if (row.ausgewaehlt != 1)
            continue;
        vat::TArticleChangePreview p;
        p.artikelbezeichnung = row.artikelbezeichnung;
        p.warengruppe = row.warengruppe;
        p.oldSlotInHouse = row.idmwstsatzih;
        p.oldSlotOutOfHouse = row.idmwstsatzah;
        p.newSlotInHouse = imhaus;
        p.newSlotOutOfHouse = ausserhaus;
        p.oldRateInHouse = vat::SlotRateOf(VatRates, row.idmwstsatzih);
        p.oldRateOutOfHouse = vat::SlotRateOf(VatRates, row.idmwstsatzah);
        p.newRateInHouse = vat::SlotRateOf(VatRates, imhaus);
        p.newRateOutOfHouse = vat::SlotRateOf(VatRates, ausserhaus);
        p.unchanged = row.idmwstsatzih == imhaus && row.idmwstsatzah == ausserhaus;
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace data
