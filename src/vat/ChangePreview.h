#pragma once

#include "vat/KassenbuchkontenTable.h"
#include "vat/VatTypes.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vat {

// Whether a new rate differs from the current one as the user sees it, in hundredths of a
// percent. Only such slots are written; one changed below the shown precision is not.
bool SlotChangeIsVisible(float newRate, float currentRate);

// The rate of a slot as protocol entries print it: a slot that does not exist, or a number
// outside the five, has rate 0.
double SlotRateOf(const TVatRateSlots& rates, int slot);
double SlotRateOf(const TVatRateSlots& rates, const TSlotNumber& slot);

// What a general save will write for one slot: its rates and the cash-book accounts that
// follow it.
struct TSlotChangePreview
{
    int slot = 0;
    double oldRate = 0;
    double newRate = 0;
    struct Account
    {
        std::int32_t kontonr = 0;
        QString kontobezeichnung;
        QString leftAlone; // a take-back leaves it as it is, for this reason
    };
    std::vector<Account> accounts;
    // A take-back leaves the slot as it is, for this reason (its row moved on since); then
    // oldRate is what the row holds now.
    QString leftAlone;
};

// What an article save will do with one selected article. Rates are the slots' current
// rates, as the protocol entry will show them.
struct TArticleChangePreview
{
    QString artikelbezeichnung;
    QString warengruppe;
    TSlotNumber oldSlotInHouse;
    TSlotNumber oldSlotOutOfHouse;
    TSlotNumber newSlotInHouse;
    TSlotNumber newSlotOutOfHouse;
    double oldRateInHouse = 0;
    double oldRateOutOfHouse = 0;
    double newRateInHouse = 0;
    double newRateOutOfHouse = 0;
    bool unchanged = false; // the article already has the chosen pair: nothing is written
    // A side the save leaves as the row holds it ("(unverändert)"): its new slot and rate are
    // the old ones, and the details leave it out.
    bool keepsInHouse = false;
    bool keepsOutOfHouse = false;
    // A take-back leaves the article as it is, for this reason (its row moved on since, or
    // is gone); then the old slots are what the row holds now.
    QString leftAlone;
};

// One article's change from the pair it holds to the new slots, a side without a new slot
// keeping its own; rated by `rates`, the slots as the entries will print them. Built the one
// way for a save's question, a plan's details and a plan's report.
TArticleChangePreview ArticleChangeOf(const QString& artikelbezeichnung, const QString& warengruppe,
                                      const TSlotNumber& oldIh, const TSlotNumber& oldAh,
                                      const std::optional<std::int32_t>& newIh,
                                      const std::optional<std::int32_t>& newAh, const TVatRateSlots& rates);

// The slots a general save would write: each existing one of `newRates` whose rate differs
// visibly from `current`, with the cash-book accounts that follow it.
std::vector<TSlotChangePreview> GeneralChanges(const TVatRateSlots& current, const TVatRateSlots& newRates,
                                               const TKassenbuchkontenTable& accounts);

} // namespace vat
