#include "data/TakeBack.h"

#include "data/ArticleBatchPass.h"
#include "data/MainData.h"
#include "data/RowChecks.h"
#include "data/ArticleWrite.h"
#include "data/TransactionSteps.h"
#include "fb/Currency.h"
#include "vat/ProtocolText.h"

#include <algorithm>
#include <utility>

namespace data {

namespace {

// As the take-back's question names a row already on the pair it would go back to.
const QString AlreadyBack = QStringLiteral("schon zurückgesetzt");

// The slot each side goes back to: the old one where the set changed that side; a side it
// left alone stays as the row holds it.
std::pair<TSideTarget, TSideTarget> BackTo(const records::TJournalArticle& a)
{
    return {a.newIh ? TSideTarget(a.oldIh) : std::nullopt, a.newAh ? TSideTarget(a.oldAh) : std::nullopt};
}

} // namespace

TTakeBackResult TArticleTakeBack::Run()
{
    TTakeBackResult result;
    // A copy: recording the take-back grows the journal under it.
    std::optional<records::TChangeSet> set = SetToTakeBack(m_module, records::TPageKind::Articles, m_setId);
    if (!set)
        return result;
    m_set = std::move(*set);
    m_items.clear();
    for (const records::TJournalArticle& a : m_set.articles)
        if (a.state == records::TItemState::Open)
            m_items.push_back(&a);
    // The entries name the rates the slots have now.
    m_module.LoadVatRates();

    bool headWritten = false;
    TArticleWrite write;
    write.count = m_items.size();
    write.artikelidOf = [&](std::size_t i) { return m_items[i]->artikelid; };
    // Only a row still on what the set wrote goes back; one already on the old slots has
    // nothing left to take back. A side the set left alone is neither looked at nor
    // restored: another till may have changed it since, and that change stays. A slot that
    // was NULL is written NULL again.
    write.moveOf = [&](std::size_t i) {
        const records::TJournalArticle& a = *m_items[i];
        const auto [ih, ah] = BackTo(a);
        return GuardedMove(a.artikelid, a.artikelbezeichnung, {a.AfterIh(), a.AfterAh()}, ih, ah);
    };
    write.journal = [&](std::span<const std::size_t> batch, const TUnitResults& so, const std::vector<TRowPair>&) {
        records::TJournal& journal = m_module.Journal();
        if (journal.RecordTakeBack(BatchPart(batch, so), m_module.StationName, !headWritten, m_module.ChangeTime(),
                                   !m_setId.isEmpty())) {
            headWritten = true;
            return true;
        }
        if (result.journalFailure.isEmpty())
            result.journalFailure = journal.WriteFailure();
        return false;
    };
    TBatchPassResult pass = data::WriteArticles(m_module, m_progress, write);
    if (result.journalFailure.isEmpty())
        result.journalFailure = pass.journalFailure;
    const std::vector<bool> back = RecordBackSinceTheLock(pass.units, headWritten, result);
    Tell(pass.units, back, result);
    // A row found back after another's lock is restored, if not by this module.
    result.complete = std::all_of(result.problems.begin(), result.problems.end(),
                                  [](const TRestoreProblem& p) { return p.why == AlreadyBack; });
    return result;
}

records::TChangeSet TArticleTakeBack::BatchPart(std::span<const std::size_t> batch,
                                                const TUnitResults& so) const
{
    records::TChangeSet part;
    part.id = m_set.id;
    for (const std::size_t i : batch) {
        records::TJournalArticle a = *m_items[i];
        switch (so.Outcome(i)) {
        case TArticleOutcome::Written:
        case TArticleOutcome::AlreadyDone:
            a.state = records::TItemState::TakenBack;
            break;
        case TArticleOutcome::Changed:
            a.state = records::TItemState::Skipped;
            a.note = ChangedSince;
            break;
        case TArticleOutcome::Gone:
            a.state = records::TItemState::Skipped;
            a.note = NoLongerThere;
            break;
        case TArticleOutcome::Failed:
            continue; // stays open for another try
        }
        part.articles.push_back(a);
    }
    return part;
}

std::vector<bool> TArticleTakeBack::RecordBackSinceTheLock(const TUnitResults& units, bool& headWritten,
                                                           TTakeBackResult& result)
{
    // Another window or a plan's run taking back the same set holds the rows it restores
    // until its commit, and this pass meets them locked. Once the pass is over the other had
    // its chance to commit: each such row is read once more, and one on the pair the set
    // took it from is back, by the other's hand and with the other's protocol entry. A row
    // still holding anything else stays a failure for its lock.
    std::vector<bool> back(m_items.size(), false);
    std::vector<std::size_t> locked;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (units.Outcome(i) == TArticleOutcome::Failed && units.Failure(i).lockConflict)
            locked.push_back(i);
    if (locked.empty())
        return back;
    try {
        ReadStep(m_module.trcKovantel, {}, [&] {
            for (const std::size_t i : locked) {
                const records::TJournalArticle& a = *m_items[i];
                const auto [ih, ah] = BackTo(a);
                back[i] = WhatTheRowHolds(m_module, a.artikelid, ih, ah) == TArticleOutcome::AlreadyDone;
            }
        });
    } catch (const std::exception&) {
        // Not readable now: the rows stay failed for their lock, to be tried again.
        return std::vector<bool>(m_items.size(), false);
    }
    records::TChangeSet backPart;
    backPart.id = m_set.id;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (!back[i])
            continue;
        records::TJournalArticle a = *m_items[i];
        a.state = records::TItemState::TakenBack;
        backPart.articles.push_back(a);
    }
    records::TJournal& journal = m_module.Journal();
    if (!backPart.articles.empty() &&
        !journal.RecordTakeBack(backPart, m_module.StationName, !headWritten, m_module.ChangeTime(), !m_setId.isEmpty()) &&
        result.journalFailure.isEmpty())
        result.journalFailure = journal.WriteFailure();
    return back;
}

void TArticleTakeBack::Tell(const TUnitResults& units, const std::vector<bool>& back, TTakeBackResult& result)
{
    result.total = m_items.size();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const QString what = ArticleName(*m_items[i]);
        if (back[i]) {
            result.problems.push_back({what, AlreadyBack, true});
            continue;
        }
        switch (units.Outcome(i)) {
        case TArticleOutcome::Changed:
            result.problems.push_back({what, ChangedSince, true});
            break;
        case TArticleOutcome::Gone:
            result.problems.push_back({what, NoLongerThere, true});
            break;
        case TArticleOutcome::Failed: {
            const TDbFailure why = units.Failure(i);
            result.problems.push_back({what, why.message});
            m_module.LetGoIfLost(why);
            break;
        }
        default:
            ++result.restored;
            break;
        }
    }
}

TGeneralTakeBack::TGeneralTakeBack(TMainDM& session, QString setId)
    : m_module(session),
      m_st{session.trcKovantel, session.qryRestoreVatRate, session.qryRestoreKassenbuchkonto},
      m_setId(std::move(setId))
{
}

std::optional<records::TChangeSet> SetToTakeBack(TMainDM& session, records::TPageKind kind, const QString& setId)
{
    if (setId.isEmpty()) {
        const records::TChangeSet* latest = session.NextToTakeBack(kind);
        return latest ? std::optional(*latest) : std::nullopt;
    }
    // A batch a crash left is settled first, as before any take-back.
    session.SettleJournal();
    records::TJournal& journal = session.Journal();
    for (const records::TSetSummary& s : journal.Sets())
        if (s.id == setId && s.kind == kind && s.CanTakeBack())
            return journal.ReadSet(setId);
    return std::nullopt;
}

TTakeBackResult TGeneralTakeBack::Run()
{
    TTakeBackResult result;
    const std::optional<records::TChangeSet> named = SetToTakeBack(m_module, records::TPageKind::General, m_setId);
    if (!named)
        return result;
    const records::TChangeSet& set = *named;
    m_module.LoadVatRates();

    m_part = {};
    m_part.id = set.id;
    const bool saved = GuardedWriteStep(
        m_st.transaction, [&] { RestoreSlots(set); }, &result.failure);
    for (const records::TJournalSlot& s : set.rateSlots)
        result.total += s.state == records::TItemState::Open ? 1 : 0;
    if (saved) {
        records::TJournal& journal = m_module.Journal();
        if (!journal.RecordTakeBack(m_part, m_module.StationName, true, m_module.ChangeTime(), !m_setId.isEmpty()))
            result.journalFailure = journal.WriteFailure();
        for (const records::TJournalSlot& s : m_part.rateSlots) {
            if (s.state == records::TItemState::Skipped)
                result.problems.push_back({QStringLiteral("Mwst Satz %1").arg(s.slot), s.note, true});
            else
                ++result.restored;
        }
        result.problems.insert(result.problems.end(), m_accountsLeft.begin(), m_accountsLeft.end());
    } else {
        for (const records::TJournalSlot& s : set.rateSlots)
            if (s.state == records::TItemState::Open)
                result.problems.push_back(
                    {QStringLiteral("Mwst Satz %1").arg(s.slot), result.failure.message});
        m_module.LetGoIfLost(result.failure);
    }
    m_module.LoadVatRates();
    result.complete = result.problems.empty();
    return result;
}

void TGeneralTakeBack::RestoreSlots(const records::TChangeSet& set)
{
    m_part.rateSlots.clear();
    m_accountsLeft.clear();
    m_text.clear();
    fb::FbQuery& restore = m_st.restoreVatRate;
    for (const records::TJournalSlot& s : set.rateSlots) {
        if (s.state != records::TItemState::Open)
            continue;
        records::TJournalSlot done = s;
        restore.ParamByName(QStringLiteral("Schluessel")).setAsString(SlotKey(s.slot));
        restore.ParamByName(QStringLiteral("NumWert")).setAsCurrency(fb::Currency::fromDouble(s.oldRate));
        restore.ParamByName(QStringLiteral("NumWertNeu")).setAsCurrency(fb::Currency::fromDouble(s.newRate));
        restore.ExecQuery();
        if (restore.FieldByName(QStringLiteral("Schluessel")).IsNull()) {
            const bool exists = s.slot >= 0 && s.slot < 5 && m_module.VatRates[s.slot].Exists;
            done.state = records::TItemState::Skipped;
            done.note = exists ? ChangedSince : NoLongerThere;
            m_part.rateSlots.push_back(done);
            continue;
        }
        RestoreAccounts(s);
        m_text += QStringLiteral("\r\n") + vat::GeneralRateChangeLine(s.slot, s.newRate, s.oldRate);
        done.state = records::TItemState::TakenBack;
        m_part.rateSlots.push_back(done);
    }
    if (!m_text.isEmpty())
        m_module.WriteProtocol(m_module.Mitarbeiter, vat::GeneralRateChangeHeading() + m_text, 6);
}

void TGeneralTakeBack::RestoreAccounts(const records::TJournalSlot& s)
{
    // Accounts that no longer carry the rate their slot gave them: someone set them apart
    // since, and they stay as they are.
    fb::FbQuery& restore = m_st.restoreKassenbuchkonto;
    restore.ParamByName(QStringLiteral("Steuersatz")).setAsCurrency(fb::Currency::fromDouble(s.newRate));
    for (const records::TJournalAccount& k : s.accounts) {
        restore.ParamByName(QStringLiteral("KontoNr")).setAsInteger(k.kontonr);
        restore.ParamByName(QStringLiteral("SteuersatzAlt")).setAsFloat(k.oldRate);
        restore.ExecQuery();
        if (restore.RowsAffected() == 0)
            m_accountsLeft.push_back({QStringLiteral("Konto %1 %2").arg(k.kontonr).arg(k.kontobezeichnung),
                                      QStringLiteral("%1 (Mwst Satz %2)").arg(ChangedSince).arg(s.slot),
                                      true});
    }
}

} // namespace data
