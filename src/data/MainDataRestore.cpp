#include "data/MainData.h"

#include "data/RowChecks.h"
#include "data/TransactionSteps.h"
#include "fb/Currency.h"
#include "fb/FbError.h"
#include "vat/ChangePreview.h"
#include "vat/ProtocolText.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace data {

namespace {

// As the take-back's question names a row already on the pair it would go back to.
const QString AlreadyBack = QStringLiteral("schon zurückgesetzt");

// Another window or a plan's run taking back the same set holds the rows it restores until
// its commit, and this pass meets them locked. Once the pass is over the other had its
// chance to commit: each such row is read once more, and one on the pair the set took it
// from is back, by the other's hand and with the other's protocol entry. True at those
// places; a row still holding anything else stays a failure for its lock.
std::vector<bool> BackSinceTheLock(fb::FbTransaction& tr, const std::vector<const TJournalArticle*>& items,
                                   const TUnitResults& results,
                                   const std::function<bool(const TJournalArticle&)>& isBack)
{
    std::vector<bool> back(items.size(), false);
    std::vector<std::size_t> locked;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (results.Outcome(i) == TArticleOutcome::Failed && results.Failure(i).lockConflict)
            locked.push_back(i);
    if (locked.empty())
        return back;
    try {
        ReadStep(tr, {}, [&] {
            for (const std::size_t i : locked)
                back[i] = isBack(*items[i]);
        });
    } catch (const std::exception&) {
        // Not readable now: the rows stay failed for their lock, to be tried again.
        return std::vector<bool>(items.size(), false);
    }
    return back;
}

} // namespace

QString TMainDM::ConfiguredJournalKey(const TProcessInfo& process)
{
    const QString iniFile = ConfigurationFileName(process.ProgramFolder);
    if (iniFile.isEmpty())
        return {};
    TFiliale filiale = DefaultFiliale(process.ProgramFolder, process.Separator);
    ParseFiliale(ReadBranchOfficeEntry(iniFile), filiale, process.Separator);
    return filiale.Server + QLatin1Char(':') + filiale.DatabaseFile;
}

QString TMainDM::JournalKey() const
{
    // A module connected without the configuration (as the tests do) goes by its connection.
    return m_journalKey.isEmpty() ? dbKovantel.DBName : m_journalKey;
}

TJournal& TMainDM::Journal()
{
    const QString key = JournalKey();
    if (!m_journal || m_journal->Key() != key) {
        m_journal = std::make_unique<TJournal>(TJournal::DefaultDirectory(), key);
        m_journal->Load();
    }
    return *m_journal;
}

void TMainDM::ReadJournalAgain()
{
    const bool readBefore = m_journal && m_journal->Key() == JournalKey();
    TJournal& journal = Journal();
    // Another window or a plan's run appends to the same file: what was read is old once
    // the file has grown. Read only: a line cut short now is another process's record
    // still being written, not a crash's leftover to cut off.
    const QFileInfo file(journal.FileName());
    const QString seen = QStringLiteral("%1|%2|%3")
                             .arg(journal.FileName())
                             .arg(file.exists() ? file.size() : -1)
                             .arg(file.lastModified().toMSecsSinceEpoch());
    if (seen == m_journalSeen)
        return;
    if (readBefore)
        journal.Load(false);
    m_journalSeen = seen;
}

TMainDM::TArticleOutcome TMainDM::WhatTheRowHolds(std::int32_t artikelid, const vat::TSlotNumber& ih,
                                                  const vat::TSlotNumber& ah)
{
    dseArticlePair.ParamByName(QStringLiteral("ArtikelID")).setAsInteger(artikelid);
    const fb::FbOpenedDataSet opened(dseArticlePair);
    if (dseArticlePair.Eof())
        return TArticleOutcome::Gone;
    if (SlotNumberOf(dseArticlePair.FieldByName(QStringLiteral("MwstSatziH"))) == ih &&
        SlotNumberOf(dseArticlePair.FieldByName(QStringLiteral("MwstSatzaH"))) == ah)
        return TArticleOutcome::AlreadyDone;
    return TArticleOutcome::Changed;
}

TMainDM::TArticleOutcome TMainDM::RestoreArticle(const TJournalArticle& a)
{
    qryRestoreArticle.ParamByName(QStringLiteral("ArtikelID")).setAsInteger(a.artikelid);
    SetSlotParam(qryRestoreArticle.ParamByName(QStringLiteral("AltiH")), a.oldIh);
    SetSlotParam(qryRestoreArticle.ParamByName(QStringLiteral("AltaH")), a.oldAh);
    qryRestoreArticle.ParamByName(QStringLiteral("NeuiH")).setAsInteger(a.newIh);
    qryRestoreArticle.ParamByName(QStringLiteral("NeuaH")).setAsInteger(a.newAh);
    qryRestoreArticle.ExecQuery();
    // Not the pair the change wrote. Already back on the old pair (a take-back that a crash
    // kept from its record): nothing to write, and nothing left to take back.
    if (qryRestoreArticle.FieldByName(QStringLiteral("ArtikelID")).IsNull())
        return WhatTheRowHolds(a.artikelid, a.oldIh, a.oldAh);
    WriteArticleEntry(a.artikelbezeichnung, {a.newIh, a.newAh}, {a.oldIh, a.oldAh});
    return TArticleOutcome::Written;
}

bool TMainDM::TakeBackArticles()
{
    m_restoreProblems.clear();
    m_restoreTotal = 0;
    m_restoredCount = 0;
    m_lastFailure = {};
    m_reloadFailure = {};
    m_journalFailure.clear();
    const TChangeSet* latest = NextToTakeBack(TPageKind::Articles);
    if (!latest)
        return true;
    // A copy: recording the take-back grows the journal under it.
    const TChangeSet set = *latest;
    std::vector<const TJournalArticle*> items;
    for (const TJournalArticle& a : set.articles)
        if (a.state == TItemState::Open)
            items.push_back(&a);
    // The entries name the rates the rateSlots have now.
    LoadVatRates();

    bool headWritten = false;
    const TUnitResults results = RunArticleBatches(
        items.size(), [&](std::size_t i) { return items[i]->artikelid; },
        [&](std::size_t i) { return RestoreArticle(*items[i]); },
        [&](std::span<const std::size_t> batch, const TUnitResults& so) {
            TChangeSet part;
            part.id = set.id;
            for (const std::size_t i : batch) {
                TJournalArticle a = *items[i];
                switch (so.Outcome(i)) {
                case TArticleOutcome::Written:
                case TArticleOutcome::AlreadyDone:
                    a.state = TItemState::TakenBack;
                    break;
                case TArticleOutcome::Changed:
                    a.state = TItemState::Skipped;
                    a.note = ChangedSince;
                    break;
                case TArticleOutcome::Gone:
                    a.state = TItemState::Skipped;
                    a.note = NoLongerThere;
                    break;
                case TArticleOutcome::Failed:
                    continue; // stays open for another try
                }
                part.articles.push_back(a);
            }
            if (Journal().RecordTakeBack(part, StationName, !headWritten, ChangeTime()))
                headWritten = true;
            else if (m_journalFailure.isEmpty())
                m_journalFailure = Journal().WriteFailure();
        });
    const std::vector<bool> back =
        BackSinceTheLock(trcKovantel, items, results, [&](const TJournalArticle& a) {
            return WhatTheRowHolds(a.artikelid, a.oldIh, a.oldAh) == TArticleOutcome::AlreadyDone;
        });
    TChangeSet backPart;
    backPart.id = set.id;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!back[i])
            continue;
        TJournalArticle a = *items[i];
        a.state = TItemState::TakenBack;
        backPart.articles.push_back(a);
    }
    if (!backPart.articles.empty() &&
        !Journal().RecordTakeBack(backPart, StationName, !headWritten, ChangeTime()) &&
        m_journalFailure.isEmpty())
        m_journalFailure = Journal().WriteFailure();

    m_restoreTotal = items.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString what = ArticleName(*items[i]);
        if (back[i]) {
            m_restoreProblems.push_back({what, AlreadyBack, true});
            continue;
        }
        switch (results.Outcome(i)) {
        case TArticleOutcome::Changed:
            m_restoreProblems.push_back({what, ChangedSince, true});
            break;
        case TArticleOutcome::Gone:
            m_restoreProblems.push_back({what, NoLongerThere, true});
            break;
        case TArticleOutcome::Failed: {
            const TDbFailure why = results.Failure(i);
            m_restoreProblems.push_back({what, why.message});
            LetGoIfLost(why);
            break;
        }
        default:
            ++m_restoredCount;
            break;
        }
    }
    if (vdseArticles.Active()) {
        try {
            LoadArticles();
        } catch (const std::exception& e) {
            m_reloadFailure = TDbFailure::From(e);
        }
    }
    // A row found back after another's lock is restored, if not by this module.
    return std::all_of(m_restoreProblems.begin(), m_restoreProblems.end(),
                       [](const TRestoreProblem& p) { return p.why == AlreadyBack; });
}

bool TMainDM::TakeBackGeneral()
{
    m_restoreProblems.clear();
    m_restoreTotal = 0;
    m_restoredCount = 0;
    m_lastFailure = {};
    m_journalFailure.clear();
    const TChangeSet* latest = NextToTakeBack(TPageKind::General);
    if (!latest)
        return true;
    const TChangeSet set = *latest;
    LoadVatRates();

    TChangeSet part;
    part.id = set.id;
    QString text;
    // Accounts that no longer carry the rate their slot gave them: someone set them apart
    // since, and they stay as they are.
    std::vector<TRestoreProblem> accountsLeft;
    const bool saved = GuardedWriteStep(
        trcKovantel,
        [&] {
            part.rateSlots.clear();
            accountsLeft.clear();
            text.clear();
            for (const TJournalSlot& s : set.rateSlots) {
                if (s.state != TItemState::Open)
                    continue;
                TJournalSlot done = s;
                qryRestoreVatRate.ParamByName(QStringLiteral("Schluessel")).setAsString(SlotKey(s.slot));
                qryRestoreVatRate.ParamByName(QStringLiteral("NumWert"))
                    .setAsCurrency(fb::Currency::fromDouble(s.oldRate));
                qryRestoreVatRate.ParamByName(QStringLiteral("NumWertNeu"))
                    .setAsCurrency(fb::Currency::fromDouble(s.newRate));
                qryRestoreVatRate.ExecQuery();
                if (qryRestoreVatRate.FieldByName(QStringLiteral("Schluessel")).IsNull()) {
                    const bool exists = s.slot >= 0 && s.slot < 5 && VatRates[s.slot].Exists;
                    done.state = TItemState::Skipped;
                    done.note = exists ? ChangedSince : NoLongerThere;
                    part.rateSlots.push_back(done);
                    continue;
                }
                qryRestoreKassenbuchkonto.ParamByName(QStringLiteral("Steuersatz"))
                    .setAsCurrency(fb::Currency::fromDouble(s.newRate));
                for (const TJournalAccount& k : s.accounts) {
                    qryRestoreKassenbuchkonto.ParamByName(QStringLiteral("KontoNr")).setAsInteger(k.kontonr);
                    qryRestoreKassenbuchkonto.ParamByName(QStringLiteral("SteuersatzAlt"))
                        .setAsFloat(k.oldRate);
                    qryRestoreKassenbuchkonto.ExecQuery();
                    if (qryRestoreKassenbuchkonto.RowsAffected() == 0)
                        accountsLeft.push_back(
                            {QStringLiteral("Konto %1 %2").arg(k.kontonr).arg(k.kontobezeichnung),
                             QStringLiteral("%1 (Mwst Satz %2)").arg(ChangedSince).arg(s.slot), true});
                }
                text += QStringLiteral("\r\n") + vat::GeneralRateChangeLine(s.slot, s.newRate, s.oldRate);
                done.state = TItemState::TakenBack;
                part.rateSlots.push_back(done);
            }
            if (!text.isEmpty())
                WriteProtocol(Mitarbeiter, vat::GeneralRateChangeHeading() + text, 6);
        },
        &m_lastFailure);
    for (const TJournalSlot& s : set.rateSlots)
        m_restoreTotal += s.state == TItemState::Open ? 1 : 0;
    if (saved) {
        if (!Journal().RecordTakeBack(part, StationName, true, ChangeTime()))
            m_journalFailure = Journal().WriteFailure();
        for (const TJournalSlot& s : part.rateSlots) {
            if (s.state == TItemState::Skipped)
                m_restoreProblems.push_back({QStringLiteral("Mwst Satz %1").arg(s.slot), s.note, true});
            else
                ++m_restoredCount;
        }
        m_restoreProblems.insert(m_restoreProblems.end(), accountsLeft.begin(), accountsLeft.end());
    } else {
        for (const TJournalSlot& s : set.rateSlots)
            if (s.state == TItemState::Open)
                m_restoreProblems.push_back(
                    {QStringLiteral("Mwst Satz %1").arg(s.slot), m_lastFailure.message});
        LetGoIfLost(m_lastFailure);
    }
    LoadVatRates();
    return m_restoreProblems.empty();
}

} // namespace data
