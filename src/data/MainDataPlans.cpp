#include "data/MainData.h"

#include "data/RowChecks.h"
#include "data/TransactionSteps.h"
#include "fb/Currency.h"
#include "fb/FbError.h"
#include "vat/ChangePreview.h"
#include "vat/ProtocolText.h"

namespace data {

namespace {

QDateTime AsServerTime(const QDateTime& wallClock)
{
    return QDateTime(wallClock.date(), wallClock.time(), Qt::UTC);
}

} // namespace

QDateTime TMainDM::ServerNow()
{
    if (!m_serverClockRead && dbKovantel.Connected()) {
        try {
            ReadStep(trcKovantel, {&dseServerZeit}, [&] {
                dseServerZeit.Open();
                m_serverClockAtRead = AsServerTime(dseServerZeit.FieldByName(QStringLiteral("Zeit")).AsDateTime());
                m_serverClock.start();
            });
            m_serverClockRead = m_serverClockAtRead.isValid();
        } catch (const std::exception&) {
            // The local clock stands in until the server answers.
        }
    }
    if (!m_serverClockRead)
        return AsServerTime(QDateTime::currentDateTime()).addMSecs(m_clockAhead);
    return m_serverClockAtRead.addMSecs(m_serverClock.elapsed() + m_clockAhead);
}

TPlanStore* TMainDM::PlanStoreFor()
{
    const QString key = JournalKey();
    if (!m_planStore || m_planStore->Key() != key)
        m_planStore = std::make_unique<TPlanStore>(TJournal::DefaultDirectory(), key);
    return m_planStore.get();
}

std::vector<TPlan> TMainDM::Plans()
{
    TPlanStore& store = *PlanStoreFor();
    std::vector<TPlan> plans = store.Plans();
    m_planProblems = store.Notice().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return plans;
}

bool TMainDM::DeletePlan(const QString& id)
{
    return PlanStoreFor()->Remove(id);
}

namespace {

TDbFailure NotPlanned(const QString& why)
{
    return TDbFailure::FromText(QStringLiteral("Nicht vorgemerkt: ") + why);
}

} // namespace

bool TMainDM::PlanArticleChange(const QDateTime& due)
{
    m_lastFailure = {};
    if (!due.isValid() || due <= ServerNow()) {
        m_lastFailure = NotPlanned(QStringLiteral("der Zeitpunkt ist bereits vorbei."));
        return false;
    }
    if (!vdseVatRates.HasRecord()) {
        m_lastFailure = NotPlanned(QStringLiteral("es sind keine neuen Mwst Sätze gewählt."));
        return false;
    }
    const vat::TSlotPair choice = *vdseVatRates.Record();
    TPlan plan;
    plan.id = TPlanStore::NewId();
    plan.due = AsServerTime(due);
    plan.kind = TPageKind::Articles;
    plan.station = StationName;
    for (const vat::TArticleRow& row : vdseArticles.Rows())
        if (row.ausgewaehlt == 1)
            plan.articles.push_back({row.artikelid, row.artikelbezeichnung, row.warengruppe, row.idmwstsatzih,
                                     row.idmwstsatzah, choice.imhaus, choice.ausserhaus});
    if (plan.articles.empty()) {
        m_lastFailure = NotPlanned(QStringLiteral("es sind keine Artikel ausgewählt."));
        return false;
    }
    if (!PlanStoreFor()->Save(plan)) {
        m_lastFailure = NotPlanned(PlanStoreFor()->WriteFailure());
        return false;
    }
    return true;
}

bool TMainDM::PlanGeneralChange(const vat::TVatRateSlots& newRates, const QDateTime& due)
{
    m_lastFailure = {};
    if (!due.isValid() || due <= ServerNow()) {
        m_lastFailure = NotPlanned(QStringLiteral("der Zeitpunkt ist bereits vorbei."));
        return false;
    }
    TPlan plan;
    plan.id = TPlanStore::NewId();
    plan.due = AsServerTime(due);
    plan.kind = TPageKind::General;
    plan.station = StationName;
    for (int n = 0; n < 5; ++n) {
        // The same changes a save would make now: visible ones of existing slots.
        if (!newRates[n].Exists || !VatRates[n].Exists || !std::isfinite(newRates[n].Rate) ||
            !vat::SlotChangeIsVisible(newRates[n].Rate, VatRates[n].Rate))
            continue;
        plan.rateSlots.push_back({n, VatRates[n].Rate, fb::Currency::fromDouble(newRates[n].Rate).toDouble()});
    }
    if (plan.rateSlots.empty()) {
        m_lastFailure = NotPlanned(QStringLiteral("es ist kein Mwst Satz geändert."));
        return false;
    }
    if (!PlanStoreFor()->Save(plan)) {
        m_lastFailure = NotPlanned(PlanStoreFor()->WriteFailure());
        return false;
    }
    return true;
}

TMainDM::TArticleOutcome TMainDM::WritePlannedArticle(const TPlanArticle& a)
{
    // An article that held the chosen pair already when planned has nothing to write.
    if (a.oldIh == a.newIh && a.oldAh == a.newAh)
        return WhatTheRowHolds(a.artikelid, a.newIh, a.newAh);
    qryPlanArticle.ParamByName(QStringLiteral("ArtikelID")).setAsInteger(a.artikelid);
    SetSlotParam(qryPlanArticle.ParamByName(QStringLiteral("AltiH")), a.oldIh);
    SetSlotParam(qryPlanArticle.ParamByName(QStringLiteral("AltaH")), a.oldAh);
    qryPlanArticle.ParamByName(QStringLiteral("NeuiH")).setAsInteger(a.newIh);
    qryPlanArticle.ParamByName(QStringLiteral("NeuaH")).setAsInteger(a.newAh);
    qryPlanArticle.ExecQuery();
    if (qryPlanArticle.FieldByName(QStringLiteral("ArtikelID")).IsNull())
        return WhatTheRowHolds(a.artikelid, a.newIh, a.newAh);
    WriteArticleEntry(a.artikelbezeichnung, {a.oldIh, a.oldAh}, {a.newIh, a.newAh});
    return TArticleOutcome::Written;
}

TMainDM::TPlanResult TMainDM::ApplyPlan(TPlan plan)
{
    TPlanResult result;
    result.id = plan.id;
    result.due = plan.due;
    result.kind = plan.kind;
    TPlanStore& store = *PlanStoreFor();
    auto stayPending = [&](const QString& why) {
        plan.reason = why;
        if (!store.Release(plan))
            result.reasons << store.WriteFailure();
    };

    // The rates now: what the general plan compares with, and what the entries name.
    try {
        EnsureConnected();
        if (!dbKovantel.Connected())
            throw fb::FbError(QStringLiteral("Keine Verbindung zur Datenbank."));
        LoadVatRates();
    } catch (const std::exception& e) {
        const QString why = TDbFailure::From(e).message;
        result.failed = plan.kind == TPageKind::General ? plan.rateSlots.size() : plan.articles.size();
        result.reasons << why;
        stayPending(why);
        return result;
    }

    if (plan.kind == TPageKind::General) {
        vat::TVatRateSlots target = VatRates;
        std::vector<TPlanSlot> toWrite;
        for (const TPlanSlot& s : plan.rateSlots) {
            const QString what = QStringLiteral("Mwst Satz %1: ").arg(s.slot);
            if (s.slot < 0 || s.slot >= 5 || !VatRates[s.slot].Exists) {
                ++result.skipped;
                result.reasons << what + NoLongerThere;
            } else if (vat::SlotChangeIsVisible(VatRates[s.slot].Rate, static_cast<float>(s.oldRate))) {
                // Someone else was first with the same rate: nothing is lost.
                if (vat::SlotChangeIsVisible(VatRates[s.slot].Rate, static_cast<float>(s.newRate))) {
                    ++result.skipped;
                    result.reasons << what + ChangedSince;
                }
            } else {
                target[s.slot].Rate = static_cast<float>(s.newRate);
                toWrite.push_back(s);
            }
        }
        if (!toWrite.empty()) {
            bool saved = false;
            try {
                // Checked once more inside the save's transaction: a slot another till
                // changed since the rates were read above fails the save, and the plan stays.
                saved = SaveGeneralVatRates(target, true);
            } catch (const std::exception& e) {
                m_lastFailure = TDbFailure::From(e);
            }
            if (saved) {
                result.written = toWrite.size();
            } else {
                result.failed = toWrite.size();
                result.reasons << m_lastFailure.message;
                plan.rateSlots = toWrite;
                stayPending(m_lastFailure.message);
                return result;
            }
        }
        store.Finish(plan.id);
        result.carriedOut = true;
        return result;
    }

    TChangeSet record;
    record.id = TJournal::NewId();
    record.time = ChangeTime();
    record.station = StationName;
    record.kind = TPageKind::Articles;
    bool headWritten = false;
    m_journalFailure.clear();
    const std::vector<TPlanArticle>& items = plan.articles;
    const TUnitResults results = RunArticleBatches(
        items.size(), [&](std::size_t i) { return items[i].artikelid; },
        [&](std::size_t i) { return WritePlannedArticle(items[i]); },
        [&](std::span<const std::size_t> batch, const TUnitResults& so) {
            record.articles.clear();
            for (const std::size_t i : batch) {
                if (so.Outcome(i) != TArticleOutcome::Written)
                    continue;
                const TPlanArticle& p = items[i];
                TJournalArticle a;
                a.artikelid = p.artikelid;
                a.artikelbezeichnung = p.artikelbezeichnung;
                a.warengruppe = p.warengruppe;
                a.oldIh = p.oldIh;
                a.oldAh = p.oldAh;
                a.newIh = p.newIh;
                a.newAh = p.newAh;
                record.articles.push_back(a);
            }
            RecordInJournal(record, headWritten);
        });
    std::vector<TPlanArticle> left;
    QString firstFailure;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString what = ArticleName(items[i]) + QStringLiteral(": ");
        switch (results.Outcome(i)) {
        case TArticleOutcome::Written:
            ++result.written;
            break;
        case TArticleOutcome::AlreadyDone:
            break;
        case TArticleOutcome::Changed:
            ++result.skipped;
            result.reasons << what + ChangedSince;
            break;
        case TArticleOutcome::Gone:
            ++result.skipped;
            result.reasons << what + NoLongerThere;
            break;
        case TArticleOutcome::Failed: {
            const TDbFailure why = results.Failure(i);
            ++result.failed;
            result.reasons << what + why.message;
            // The plan tells what stopped it, not that the rest was not come to.
            if (firstFailure.isEmpty() && why.message != results.NotReached().message)
                firstFailure = why.message;
            LetGoIfLost(why);
            left.push_back(items[i]);
            break;
        }
        }
    }
    if (vdseArticles.Active()) {
        // The window's own selection, whatever it is, stays as the user made it.
        for (const vat::TArticleRow& row : vdseArticles.Rows())
            if (row.ausgewaehlt == 1)
                m_keepSelected.push_back(row.artikelid);
        try {
            LoadArticles();
        } catch (const std::exception& e) {
            m_reloadFailure = TDbFailure::From(e);
        }
    }
    if (!left.empty()) {
        // What was written is done and journaled; the plan keeps only what is left.
        plan.articles = left;
        stayPending(firstFailure.isEmpty() ? results.NotReached().message : firstFailure);
        return result;
    }
    store.Finish(plan.id);
    result.carriedOut = true;
    return result;
}

std::vector<TMainDM::TPlanResult> TMainDM::ApplyDuePlans(const QStringList& except)
{
    std::vector<TPlanResult> results;
    QString journalFailure; // of any plan: each plan's run starts afresh
    TPlanStore& store = *PlanStoreFor();
    const QDateTime now = ServerNow();
    const std::vector<TPlan> listed = Plans();
    QStringList problems = m_planProblems;
    for (const TPlan& plan : listed) {
        if (plan.due > now || except.contains(plan.id))
            continue;
        // Another run (the open tool, the timer) may hold it. One that died while carrying
        // it out left it claimed: it is taken again, and what that run wrote already holds
        // the chosen values, so it is not written twice.
        auto claimed = store.Claim(plan.id);
        if (!claimed) {
            if (!store.ClaimFailure().isEmpty())
                problems << store.ClaimFailure();
            continue;
        }
        results.push_back(ApplyPlan(*claimed));
        if (journalFailure.isEmpty())
            journalFailure = m_journalFailure;
    }
    m_planProblems = problems;
    m_journalFailure = journalFailure;
    return results;
}

} // namespace data
