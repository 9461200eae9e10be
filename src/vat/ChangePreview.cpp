/*
 * Builds previews of what a save writes. Each slot's rate is read from a slot table, with missing
 * slots as 0. An article's old slot pair meets its new one, with a kept side falling back to the
 * old slot. The visible-change test decides which slots a general save lists, together with their
 * cash-book accounts.
 */
#include "vat/ChangePreview.h"

#include <cmath>

namespace vat {

bool SlotChangeIsVisible(float newRate, float currentRate)
{
    // Both rates are compared in hundredths, rounded half away from zero. For example, 7.004 and
    // 7.0 both give 700, which is no change, while 7.006 gives 701, which counts as a change.
    return std::llround(static_cast<double>(newRate) * 100.0) !=
           std::llround(static_cast<double>(currentRate) * 100.0);
}

double SlotRateOf(const TVatRateSlots& rates, int slot)
{
    if (slot < 0 || slot >= static_cast<int>(rates.size()) || !rates[static_cast<std::size_t>(slot)].Exists)
        return 0;
    return rates[static_cast<std::size_t>(slot)].Rate;
}

double SlotRateOf(const TVatRateSlots& rates, const TSlotNumber& slot)
{
    // A slot without a number also has rate 0.
    return slot ? SlotRateOf(rates, *slot) : 0;
}

TArticleChangePreview ArticleChangeOf(const QString& artikelbezeichnung, const QString& warengruppe,
                                      const TSlotNumber& oldIh, const TSlotNumber& oldAh,
                                      const std::optional<std::int32_t>& newIh,
                                      const std::optional<std::int32_t>& newAh, const TVatRateSlots& rates)
{
    TArticleChangePreview p;
    p.artikelbezeichnung = artikelbezeichnung;
    p.warengruppe = warengruppe;
    p.oldSlotInHouse = oldIh;
    p.oldSlotOutOfHouse = oldAh;
    // A side that keeps its slot keeps what the row holds, and the details leave it out.
    p.keepsInHouse = !newIh;
    p.keepsOutOfHouse = !newAh;
    p.newSlotInHouse = newIh ? TSlotNumber(*newIh) : oldIh;
    p.newSlotOutOfHouse = newAh ? TSlotNumber(*newAh) : oldAh;
    p.oldRateInHouse = SlotRateOf(rates, p.oldSlotInHouse);
    p.oldRateOutOfHouse = SlotRateOf(rates, p.oldSlotOutOfHouse);
    p.newRateInHouse = SlotRateOf(rates, p.newSlotInHouse);
    p.newRateOutOfHouse = SlotRateOf(rates, p.newSlotOutOfHouse);
    // This compares slot numbers, not rates, so an article whose sides both keep their slots is
    // always unchanged.
    p.unchanged = oldIh == p.newSlotInHouse && oldAh == p.newSlotOutOfHouse;
    return p;
}

std::vector<TSlotChangePreview> GeneralChanges(const TVatRateSlots& current, const TVatRateSlots& newRates,
                                               const TKassenbuchkontenTable& accounts)
{
    std::vector<TSlotChangePreview> out;
    for (std::size_t n = 0; n < newRates.size(); ++n) {
        const TVatRateSlot& slot = newRates[n];
        // Slots that do not exist or whose new rate is NaN or infinite are skipped, as are slots
        // whose change is too small to see.
        if (!slot.Exists || !std::isfinite(slot.Rate) || !SlotChangeIsVisible(slot.Rate, current[n].Rate))
            continue;
        TSlotChangePreview p;
        p.slot = static_cast<int>(n);
        p.oldRate = current[n].Rate;
        p.newRate = slot.Rate;
        // Accounts follow a slot by their mwstsatznr. Rows() honours the table's slot filter, so a
        // filtered table contributes only its own slot's accounts.
        for (const auto& row : accounts.Rows())
            if (row.mwstsatznr == static_cast<int>(n))
                p.accounts.push_back({row.kontonr, row.kontobezeichnung, {}});
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace vat
