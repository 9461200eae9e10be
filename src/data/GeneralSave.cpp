#include "data/GeneralSave.h"

#include "data/HostStatements.h"
#include "data/MainData.h"
#include "data/RowChecks.h"
#include "data/TransactionSteps.h"
#include "fb/FbError.h"
#include "vat/ChangePreview.h"
#include "vat/ProtocolText.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace data {

vat::TVatRateSlots ReadVatRateSlots(fb::FbDataSet& ds)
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

TGeneralSave::TGeneralSave(TMainDM& module, const TStatements& statements, const vat::TVatRateSlots& shown,
                           bool onlyWhereAsShown)
    : m_module(module), m_st(statements), m_shown(shown), m_onlyWhereAsShown(onlyWhereAsShown)
{
}

TGeneralSaveResult TGeneralSave::Run(const vat::TVatRateSlots& newRates)
{
    TGeneralSaveResult result;
    m_protocolText.clear();
    m_module.EnsureConnected();
    m_module.Watched([&] {
        result.saved = GuardedWriteStep(
            m_st.transaction, [&] { WriteSlots(newRates, result); }, &result.failure);
    });
    m_module.LetGoIfLost(result.failure);
    if (result.saved)
        Record(result);
    else {
        // Rolled back: nothing of what the step had done stays.
        result.written.clear();
        result.alreadyDone.clear();
    }
    return result;
}

void TGeneralSave::WriteSlots(const vat::TVatRateSlots& newRates, TGeneralSaveResult& result)
{
    // What the rows hold now, locked until this transaction ends: the entry and the journal
    // tell these, not the rates read when the page was shown, which another till may have
    // changed since.
    const vat::TVatRateSlots held = ReadVatRateSlots(m_st.settingsLocked);
    for (int n = 0; n < 5; ++n) {
        const vat::TVatRateSlot& slot = newRates[n];
        if (!SlotToWrite(n, slot, held[n], result))
            continue;
        const float oldRate = held[n].Rate;
        const fb::Currency newRate = fb::Currency::fromDouble(slot.Rate);
        m_st.setVatRate.ParamByName(QStringLiteral("Schluessel")).setAsString(SlotKey(n));
        m_st.setVatRate.ParamByName(QStringLiteral("NumWert")).setAsCurrency(newRate);
        m_st.setVatRate.ExecQuery();
        m_protocolText += QStringLiteral("\r\n") + vat::GeneralRateChangeLine(n, oldRate, slot.Rate);

        records::TJournalSlot journalSlot;
        journalSlot.slot = n;
        journalSlot.oldRate = oldRate;
        journalSlot.newRate = newRate.toDouble();
        MoveAccounts(journalSlot, newRate);
        result.written.push_back(std::move(journalSlot));
    }
    // The entry joins the open transaction, so the slots, the accounts and their record
    // become final together or not at all.
    if (!m_protocolText.isEmpty())
        m_module.WriteProtocol(m_module.Mitarbeiter, vat::GeneralRateChangeHeading() + m_protocolText, 6);
}

bool TGeneralSave::SlotToWrite(int n, const vat::TVatRateSlot& wanted, const vat::TVatRateSlot& held,
                               TGeneralSaveResult& result) const
{
    if (!wanted.Exists)
        return false;
    if (!std::isfinite(wanted.Rate))
        throw fb::FbError(QStringLiteral("Ungültiger Mwst Satz %1.").arg(n));
    // A change the user can see is a change; one below the shown precision is not. A slot
    // the user left as shown is not written, whatever it holds now.
    if (!vat::SlotChangeIsVisible(wanted.Rate, m_shown[n].Rate))
        return false;
    if (!held.Exists)
        throw fb::FbError(QStringLiteral("Mwst Satz %1 ist nicht mehr in der Datenbank vorhanden.").arg(n));
    if (m_onlyWhereAsShown && vat::SlotChangeIsVisible(held.Rate, m_shown[n].Rate))
        throw fb::FbError(QStringLiteral("Mwst Satz %1 wurde inzwischen geändert.").arg(n));
    // Another till was first with the same rate: nothing to write or record.
    if (!vat::SlotChangeIsVisible(wanted.Rate, held.Rate)) {
        result.alreadyDone.push_back(n);
        return false;
    }
    return true;
}

void TGeneralSave::MoveAccounts(records::TJournalSlot& slot, fb::Currency newRate)
{
    vat::TKassenbuchkontenTable& accounts = m_st.accounts;
    fb::FbQuery& query = m_st.setKassenbuchkonto;
    accounts.SetSlotFilter(slot.slot);
    try {
        query.ParamByName(QStringLiteral("Steuersatz")).setAsCurrency(newRate);
        // The accounts of a name that the update moved are the ones that followed the slot:
        // a take-back sets back exactly those.
        QStringList moved;
        const auto rows = accounts.Rows();
        const std::size_t perStatement = sql::AccountsPerStatement;
        for (std::size_t start = 0; start < rows.size(); start += perStatement) {
            const std::size_t count = std::min(perStatement, rows.size() - start);
            for (std::size_t k = 0; k < perStatement; ++k) {
                fb::FbParam& name = query.ParamByName(QStringLiteral("Kontobezeichnung%1").arg(k + 1));
                fb::FbParam& oldRate = query.ParamByName(QStringLiteral("SteuersatzAlt%1").arg(k + 1));
                if (k < count) {
                    name.setAsString(rows[start + k].kontobezeichnung);
                    oldRate.setAsFloat(rows[start + k].steuersatz);
                } else {
                    name.Clear();
                    oldRate.Clear();
                }
            }
            query.ExecQuery();
            const QString movedRows = query.FieldByName(QStringLiteral("Bewegt")).AsString();
            for (std::size_t k = 0; k < count; ++k)
                if (static_cast<qsizetype>(k) < movedRows.size() && movedRows.at(static_cast<qsizetype>(k)) == QLatin1Char('1'))
                    moved << rows[start + k].kontobezeichnung;
        }
        for (const auto& row : rows)
            if (moved.contains(row.kontobezeichnung))
                slot.accounts.push_back({row.kontonr, row.kontobezeichnung, row.steuersatz});
    } catch (...) {
        accounts.ClearFilter();
        throw;
    }
    accounts.ClearFilter();
}

void TGeneralSave::Record(TGeneralSaveResult& result)
{
    if (result.written.empty())
        return;
    records::TChangeSet record;
    record.kind = records::TPageKind::General;
    record.rateSlots = result.written;
    record.id = records::TJournal::NewId();
    record.time = m_module.ChangeTime();
    record.station = m_module.StationName;
    if (!m_module.Journal().Record(record, true))
        result.journalFailure = m_module.Journal().WriteFailure();
    else
        result.setId = record.id;
}

TGeneralSaveResult SaveGeneral(TMainDM& session, const vat::TVatRateSlots& newRates, TShownRates shown)
{
    TGeneralSave save(session,
                      {session.trcKovantel, session.dseSettingsLocked, session.qrySetVatRate,
                       session.qrySetKassenbuchkonto, session.vdseKassenbuchkonten},
                      session.VatRates, shown == TShownRates::MustStillHold);
    TGeneralSaveResult result = save.Run(newRates);
    if (result.saved) {
        session.VatRates = newRates;
        // The mapping stays true after a save: its accounts now carry the slot's new rate,
        // which is what a further save on the same page must look for.
        for (const records::TJournalSlot& slot : result.written)
            session.vdseKassenbuchkonten.SetSlotRate(slot.slot, slot.newRate);
    }
    return result;
}

} // namespace data
