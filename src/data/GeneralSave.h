#pragma once

#include "data/DbFailure.h"
#include "fb/Currency.h"
#include "records/Journal.h"
#include "vat/VatTypes.h"

#include <QString>

#include <vector>

namespace fb {
class FbDataSet;
class FbQuery;
class FbTransaction;
} // namespace fb

namespace vat {
class TKassenbuchkontenTable;
}

namespace data {

class TMainDM;

// What a save of the rate slots did.
struct TGeneralSaveResult
{
    bool saved = false; // one transaction: either all below is written, or nothing is
    // Each slot written, with the rate its row held at the save, the new rate and the
    // cash-book accounts that followed it; as the journal records them.
    std::vector<records::TJournalSlot> written;
    // Slots another till had already set to the rate asked for: nothing to write or record.
    std::vector<int> alreadyDone;
    TDbFailure failure;     // why nothing was written; an empty message when saved
    QString journalFailure; // saved, but the journal could not record it
    QString setId;          // the change set the journal holds of it; empty when none
};

// The five slots as the settings rows hold them, read by `ds` in the open transaction.
vat::TVatRateSlots ReadVatRateSlots(fb::FbDataSet& ds);

// The save of the general page, and of a planned general change: the slots whose rate
// differs visibly from what the page showed, each with the accounts that carried its old
// rate, and the protocol entry, in one guarded write step; then the journal record.
class TGeneralSave
{
public:
    // The statements it runs, all on the module's one transaction.
    struct TStatements
    {
        fb::FbTransaction& transaction;
        fb::FbDataSet& settingsLocked;
        fb::FbQuery& setVatRate;
        fb::FbQuery& setKassenbuchkonto;
        vat::TKassenbuchkontenTable& accounts;
    };

    // `shown`: the slots as the page showed them. `onlyWhereAsShown` (a planned change): a
    // slot whose row no longer holds the shown rate fails the save.
    TGeneralSave(TMainDM& module, const TStatements& statements, const vat::TVatRateSlots& shown,
                 bool onlyWhereAsShown);

    TGeneralSaveResult Run(const vat::TVatRateSlots& newRates);

private:
    // Inside the transaction: checks and writes every slot, then the protocol entry.
    void WriteSlots(const vat::TVatRateSlots& newRates, TGeneralSaveResult& result);
    // Whether slot n is to be written; throws when it may not be.
    bool SlotToWrite(int n, const vat::TVatRateSlot& wanted, const vat::TVatRateSlot& held,
                     TGeneralSaveResult& result) const;
    // Moves the accounts that carried the slot's old rate to the new one; the journal's
    // slot learns which ones followed.
    void MoveAccounts(records::TJournalSlot& slot, fb::Currency newRate);
    void Record(TGeneralSaveResult& result);

    TMainDM& m_module;
    TStatements m_st;
    const vat::TVatRateSlots& m_shown;
    bool m_onlyWhereAsShown;
    QString m_protocolText;
};

// What a general save does with a slot whose row no longer holds the rate the page showed
// (another till set it meanwhile): the window's save writes it all the same, as the user
// asked; a planned change, decided on the rates it saw, fails instead.
enum class TShownRates { MayHaveMoved, MustStillHold };

// Writes the slots whose rate differs visibly from the session's rates (what the page
// showed), each entry and journal line with the rate the row held at the save. Once saved,
// the session's rates and its account mapping are the new ones.
TGeneralSaveResult SaveGeneral(TMainDM& session, const vat::TVatRateSlots& newRates,
                               TShownRates shown = TShownRates::MayHaveMoved);

} // namespace data
