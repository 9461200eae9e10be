/*
 * Builds what a window shows before a VAT change, or the take-back of one, is written. The two
 * change previews compare the chosen rates or slot pair with what the module already holds in
 * VatRates, vdseKassenbuchkonten and vdseArticles, and read nothing from the database. The two
 * take-back previews take the next set to take back for their page from NextToTakeBack and
 * reconnect if needed. They then read the rows inside one read step and mark each item that is
 * gone or has changed since the set wrote it.
 */
#include "data/MainData.h"

#include "data/RowChecks.h"
#include "data/TransactionSteps.h"
#include "fb/Currency.h"
#include "vat/ChangePreview.h"

#include <QElapsedTimer>
#include <QHash>

#include <cmath>

namespace data {

// A slot is shown only when newRates has it, its rate is finite and SlotChangeIsVisible counts the
// move from the current rate. The slot's accounts come from the loaded account table by
// mwstsatznr, with no remark.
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
                p.accounts.push_back({row.kontonr, row.kontobezeichnung, {}});
        out.push_back(std::move(p));
    }
    return out;
}

// Only rows with ausgewaehlt == 1 appear.
std::vector<vat::TArticleChangePreview> TMainDM::PreviewArticleChanges() const
{
    std::vector<vat::TArticleChangePreview> out;
    out.reserve(vdseArticles.SelectedCount());
    // Without a choice the pair 0/0 stands in, as the save would refuse it anyway.
    const vat::TNewSlots choice = vdseVatRates.Choice().value_or(vat::TNewSlots{0, 0});
    for (const vat::TArticleRow& row : vdseArticles.Rows()) {
        if (row.ausgewaehlt != 1)
            continue;
        vat::TArticleChangePreview p;
        p.artikelbezeichnung = row.artikelbezeichnung;
        p.warengruppe = row.warengruppe;
        p.oldSlotInHouse = row.idmwstsatzih;
        p.oldSlotOutOfHouse = row.idmwstsatzah;
        // A side that keeps its slot keeps what the row holds now.
        p.keepsInHouse = !choice.imhaus;
        p.keepsOutOfHouse = !choice.ausserhaus;
        // Example: choice imhaus 3 and no ausserhaus, on a row holding 1/2: the new pair is 3/2
        // and keepsOutOfHouse is set. A row already at 3/2 is marked unchanged.
        p.newSlotInHouse = choice.imhaus ? vat::TSlotNumber(*choice.imhaus) : row.idmwstsatzih;
        p.newSlotOutOfHouse = choice.ausserhaus ? vat::TSlotNumber(*choice.ausserhaus) : row.idmwstsatzah;
        p.oldRateInHouse = vat::SlotRateOf(VatRates, p.oldSlotInHouse);
        p.oldRateOutOfHouse = vat::SlotRateOf(VatRates, p.oldSlotOutOfHouse);
        p.newRateInHouse = vat::SlotRateOf(VatRates, p.newSlotInHouse);
        p.newRateOutOfHouse = vat::SlotRateOf(VatRates, p.newSlotOutOfHouse);
        p.unchanged = row.idmwstsatzih == p.newSlotInHouse && row.idmwstsatzah == p.newSlotOutOfHouse;
        out.push_back(std::move(p));
    }
    return out;
}

// Returns an empty list when no set is waiting. EnsureConnected throws when no reconnect succeeds.
// The rates are read in the same step from dseSettings rather than taken from VatRates.
std::vector<vat::TArticleChangePreview> TMainDM::PreviewArticleTakeBack()
{
    std::vector<vat::TArticleChangePreview> out;
    const TChangeSet* set = NextToTakeBack(TPageKind::Articles);
    if (!set)
        return out;
    EnsureConnected();
    QElapsedTimer busy;
    busy.start();
    Watched([&] {
        ReadStep(trcKovantel, {&dseArticlePair}, [&] {
            const vat::TVatRateSlots rates = ReadVatRateSlots(dseSettings);
            for (const TJournalArticle& a : set->articles) {
                if (a.state != TItemState::Open)
                    continue;
                vat::TArticleChangePreview p;
                p.artikelbezeichnung = a.artikelbezeichnung;
                p.warengruppe = a.warengruppe;
                // A side the set left alone is neither looked at nor restored: it shows
                // as the row holds it now.
                p.keepsInHouse = !a.newIh;
                p.keepsOutOfHouse = !a.newAh;
                // Reversed: "old" is what the set wrote and "new" is what the row held before it.
                p.oldSlotInHouse = a.AfterIh();
                p.oldSlotOutOfHouse = a.AfterAh();
                p.newSlotInHouse = a.oldIh;
                p.newSlotOutOfHouse = a.oldAh;
                // As the take-back decides it: the row goes back only while it holds what
                // the set wrote.
                dseArticlePair.ParamByName(QStringLiteral("ArtikelID")).setAsInteger(a.artikelid);
                {
                    const fb::FbOpenedDataSet opened(dseArticlePair);
                    if (dseArticlePair.Eof()) {
                        p.leftAlone = NoLongerThere;
                    } else {
                        const vat::TSlotNumber nowIh =
                            SlotNumberOf(dseArticlePair.FieldByName(QStringLiteral("MwstSatziH")));
                        const vat::TSlotNumber nowAh =
                            SlotNumberOf(dseArticlePair.FieldByName(QStringLiteral("MwstSatzaH")));
                        // A kept side gets the row's current slot on both ends, so it never counts
                        // as a difference below.
                        if (p.keepsInHouse)
                            p.oldSlotInHouse = p.newSlotInHouse = nowIh;
                        if (p.keepsOutOfHouse)
                            p.oldSlotOutOfHouse = p.newSlotOutOfHouse = nowAh;
                        // Example with the set having moved ih from 1 to 3: the row now at 1 is
                        // unchanged, at 3 it will be restored, at 4 it is ChangedSince and shows 4
                        // as old.
                        if (nowIh == p.newSlotInHouse && nowAh == p.newSlotOutOfHouse) {
                            p.unchanged = true;
                        } else if (nowIh != p.oldSlotInHouse || nowAh != p.oldSlotOutOfHouse) {
                            p.leftAlone = ChangedSince;
                            p.oldSlotInHouse = nowIh;
                            p.oldSlotOutOfHouse = nowAh;
                        }
                    }
                }
                p.oldRateInHouse = vat::SlotRateOf(rates, p.oldSlotInHouse);
                p.oldRateOutOfHouse = vat::SlotRateOf(rates, p.oldSlotOutOfHouse);
                p.newRateInHouse = vat::SlotRateOf(rates, p.newSlotInHouse);
                p.newRateOutOfHouse = vat::SlotRateOf(rates, p.newSlotOutOfHouse);
                out.push_back(std::move(p));
                // The loop can be long, so OnBusy runs at most about once every BusyEveryMs.
                if (OnBusy && busy.elapsed() >= BusyEveryMs) {
                    OnBusy();
                    busy.restart();
                }
            }
        });
    });
    return out;
}

// The slots and every account's current Steuersatz are read in one step. The comparison then runs
// without the database.
std::vector<vat::TSlotChangePreview> TMainDM::PreviewGeneralTakeBack()
{
    std::vector<vat::TSlotChangePreview> out;
    const TChangeSet* set = NextToTakeBack(TPageKind::General);
    if (!set)
        return out;
    EnsureConnected();
    vat::TVatRateSlots rates{};
    QHash<std::int32_t, double> accountRates; // the accounts that carry a slot's rate now
    Watched([&] {
        ReadStep(trcKovantel, {&dseKassenbuchkonten}, [&] {
            rates = ReadVatRateSlots(dseSettings);
            dseKassenbuchkonten.Open();
            const fb::FbField number = dseKassenbuchkonten.FieldByName(QStringLiteral("KontoNr"));
            const fb::FbField rate = dseKassenbuchkonten.FieldByName(QStringLiteral("Steuersatz"));
            // A KontoNr read twice keeps the later row's rate.
            for (dseKassenbuchkonten.First(); !dseKassenbuchkonten.Eof(); dseKassenbuchkonten.Next())
                accountRates.insert(number.AsInteger(), rate.AsFloat());
        });
    });
    // Compared as the take-back's statements compare them: in the columns' four decimals.
    const auto same = [](double a, double b) {
        return fb::Currency::fromDouble(a) == fb::Currency::fromDouble(b);
    };
    for (const TJournalSlot& s : set->rateSlots) {
        if (s.state != TItemState::Open)
            continue;
        vat::TSlotChangePreview p;
        p.slot = s.slot;
        p.oldRate = s.newRate;
        p.newRate = s.oldRate;
        // A slot number outside 0 to 4, or a slot the settings no longer have, is NoLongerThere.
        const bool exists = s.slot >= 0 && s.slot < 5 && rates[static_cast<std::size_t>(s.slot)].Exists;
        if (!exists) {
            p.leftAlone = NoLongerThere;
        } else if (!same(rates[static_cast<std::size_t>(s.slot)].Rate, s.newRate)) {
            p.leftAlone = ChangedSince;
            p.oldRate = rates[static_cast<std::size_t>(s.slot)].Rate;
        }
        for (const TJournalAccount& k : s.accounts) {
            const auto it = accountRates.constFind(k.kontonr);
            QString left;
            // An account missing now, or carrying another rate than the set wrote, is marked
            // ChangedSince.
            if (it == accountRates.constEnd() || !same(*it, s.newRate))
                left = ChangedSince;
            p.accounts.push_back({k.kontonr, k.kontobezeichnung, left});
        }
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace data
