#include "data/MainData.h"

#include "data/RowChecks.h"
#include "data/TransactionSteps.h"
#include "fb/Currency.h"
#include "fb/FbError.h"
#include "vat/ChangePreview.h"
#include "vat/ProtocolText.h"

namespace data {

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
    m_lastFailure = {};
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
            if (Journal().RecordTakeBack(part, StationName, !headWritten))
                headWritten = true;
            else if (m_journalFailure.isEmpty())
                m_journalFailure = Journal().WriteFailure();
        });
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString what = ArticleName(*items[i]);
        switch (results.Outcome(i)) {
        case TArticleOutcome::Changed:
            m_restoreProblems.push_back({what, ChangedSince});
            break;
        case TArticleOutcome::Gone:
            m_restoreProblems.push_back({what, NoLongerThere});
            break;
        case TArticleOutcome::Failed:
            m_restoreProblems.push_back({what, results.Failure(i).message});
            break;
        default:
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
    return m_restoreProblems.empty();
}

bool TMainDM::TakeBackGeneral()
{
    m_restoreProblems.clear();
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
    const bool saved = GuardedWriteStep(
        trcKovantel,
        [&] {
            part.rateSlots.clear();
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
                }
                text += QStringLiteral("\r\n") + vat::GeneralRateChangeLine(s.slot, s.newRate, s.oldRate);
                done.state = TItemState::TakenBack;
                part.rateSlots.push_back(done);
            }
            if (!text.isEmpty())
                WriteProtocol(Mitarbeiter, vat::GeneralRateChangeHeading() + text, 6);
        },
        &m_lastFailure);
    if (saved) {
        if (!Journal().RecordTakeBack(part, StationName))
            m_journalFailure = Journal().WriteFailure();
        for (const TJournalSlot& s : part.rateSlots)
            if (s.state == TItemState::Skipped)
                m_restoreProblems.push_back({QStringLiteral("Mwst Satz %1").arg(s.slot), s.note});
    } else {
        for (const TJournalSlot& s : set.rateSlots)
            if (s.state == TItemState::Open)
                m_restoreProblems.push_back(
                    {QStringLiteral("Mwst Satz %1").arg(s.slot), m_lastFailure.message});
    }
    LoadVatRates();
    return m_restoreProblems.empty();
}

} // namespace data
