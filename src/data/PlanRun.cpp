#include "data/PlanRun.h"

#include "data/ConnectedTills.h"
#include "data/GeneralSave.h"
#include "data/MainData.h"
#include "data/RowChecks.h"
#include "data/TakeBack.h"
#include "data/ArticleWrite.h"
#include "fb/FbError.h"
#include "vat/ChangePreview.h"

namespace data {

TPlanResult TPlanRun::Run(records::TPlan plan)
{
    m_plan = std::move(plan);
    m_result = {};
    m_result.id = m_plan.id;
    m_result.due = m_plan.due;
    m_result.kind = m_plan.kind;
    if (!Prepare())
        return m_result;
    if (m_plan.isReturn)
        RunReturn();
    else if (m_plan.kind == records::TPageKind::General)
        RunGeneral();
    else
        RunArticles();
    return m_result;
}

bool TPlanRun::Prepare()
{
    try {
        m_module.EnsureConnected();
        if (!m_module.dbKovantel.Connected())
            throw fb::FbError(QStringLiteral("Keine Verbindung zur Datenbank."));
        m_module.LoadVatRates();
    } catch (const std::exception& e) {
        const QString why = TDbFailure::From(e).message;
        m_result.failed =
            m_plan.kind == records::TPageKind::General ? m_plan.rateSlots.size() : m_plan.articles.size();
        m_result.reasons << why;
        StayPending(why);
        return false;
    }
    return true;
}

void TPlanRun::StayPending(const QString& why)
{
    m_plan.reason = why;
    if (!m_store.Release(m_plan))
        m_result.reasons << m_store.WriteFailure();
}

void TPlanRun::TellReturn()
{
    if (m_plan.returnPlan.isEmpty() || m_result.setId.isEmpty())
        return;
    for (records::TPlan plan : m_store.Plans())
        if (plan.id == m_plan.returnPlan && !plan.claimed) {
            plan.returnSets << m_result.setId;
            if (!m_store.Save(plan))
                m_result.reasons << QStringLiteral("Die Rückkehr kennt diese Änderung nicht: ") + m_store.WriteFailure();
            return;
        }
}

void TPlanRun::RunReturn()
{
    m_result.isReturn = true;
    if (m_plan.returnSets.isEmpty()) {
        // Its change has not been carried out yet: the return waits for it. A change that is
        // no longer planned (deleted) left nothing to put back.
        bool changePlanned = false;
        for (const records::TPlan& plan : m_store.Plans())
            changePlanned = changePlanned || plan.id == m_plan.returnOf;
        if (!changePlanned)
            return Finish();
        const QString why = QStringLiteral("Die befristete Änderung ist noch nicht ausgeführt.");
        m_result.reasons << why;
        return StayPending(why);
    }
    QString firstFailure;
    for (const QString& setId : m_plan.returnSets) {
        const TTakeBackResult back = m_plan.kind == records::TPageKind::General
                                         ? TGeneralTakeBack(m_module, setId).Run()
                                         : TArticleTakeBack(m_module, m_progress, setId).Run();
        m_result.written += back.restored;
        for (const TRestoreProblem& p : back.problems) {
            ++(p.forGood ? m_result.skipped : m_result.failed);
            m_result.reasons << p.what + QStringLiteral(": ") + p.why;
            if (!p.forGood && firstFailure.isEmpty())
                firstFailure = p.why;
        }
        if (firstFailure.isEmpty())
            firstFailure = back.failure.message;
        if (m_result.journalFailure.isEmpty())
            m_result.journalFailure = back.journalFailure;
    }
    // What could not be put back now is tried again, as a plan's items are; what a till
    // changed since is left alone for good.
    if (!firstFailure.isEmpty())
        return StayPending(firstFailure);
    Finish();
}

void TPlanRun::Finish()
{
    m_store.Finish(m_plan.id);
    m_result.carriedOut = true;
}

std::vector<records::TPlanSlot> TPlanRun::SlotsToWrite(vat::TVatRateSlots& target)
{
    const vat::TVatRateSlots& now = m_module.VatRates;
    std::vector<records::TPlanSlot> toWrite;
    for (const records::TPlanSlot& s : m_plan.rateSlots) {
        const QString what = QStringLiteral("Mwst Satz %1: ").arg(s.slot);
        if (s.slot < 0 || s.slot >= 5 || !now[s.slot].Exists) {
            ++m_result.skipped;
            m_result.reasons << what + NoLongerThere;
        } else if (vat::SlotChangeIsVisible(now[s.slot].Rate, static_cast<float>(s.oldRate))) {
            // Someone else was first with the same rate: nothing is lost.
            if (vat::SlotChangeIsVisible(now[s.slot].Rate, static_cast<float>(s.newRate))) {
                ++m_result.skipped;
                m_result.reasons << what + ChangedSince;
            }
        } else {
            target[s.slot].Rate = static_cast<float>(s.newRate);
            toWrite.push_back(s);
        }
    }
    return toWrite;
}

void TPlanRun::RunGeneral()
{
    vat::TVatRateSlots target = m_module.VatRates;
    const std::vector<records::TPlanSlot> toWrite = SlotsToWrite(target);
    if (!toWrite.empty()) {
        TGeneralSaveResult saved;
        try {
            // Checked once more inside the save's transaction: a slot another till changed
            // since the rates were read above fails the save, and the plan stays.
            saved = SaveGeneral(m_module, target, TShownRates::MustStillHold);
        } catch (const std::exception& e) {
            saved.saved = false;
            saved.failure = TDbFailure::From(e);
        }
        m_result.journalFailure = saved.journalFailure;
        m_result.setId = saved.setId;
        TellReturn();
        if (!saved.saved) {
            m_result.failed = toWrite.size();
            m_result.reasons << saved.failure.message;
            m_plan.rateSlots = toWrite;
            StayPending(saved.failure.message);
            return;
        }
        m_result.written = toWrite.size();
    }
    Finish();
}

void TPlanRun::RunArticles()
{
    const TUnitResults results = WriteArticles();
    QString firstFailure;
    const std::vector<records::TPlanArticle> left = Tally(results, firstFailure);
    if (!left.empty()) {
        // What was written is done and journaled; the plan keeps only what is left.
        m_plan.articles = left;
        StayPending(firstFailure.isEmpty() ? results.NotReached().message : firstFailure);
        return;
    }
    Finish();
}

TUnitResults TPlanRun::WriteArticles()
{
    const std::vector<records::TPlanArticle>& items = m_plan.articles;
    TSetRecord set(m_module, records::TPageKind::Articles, items.size());
    TArticleWrite write;
    write.count = items.size();
    write.artikelidOf = [&](std::size_t i) { return items[i].artikelid; };
    // Only a row still on what the plan saw is written; an article that held the planned
    // slots already when planned has nothing to write. A side the plan leaves alone is not
    // looked at: another till's change of it since is no reason to skip the article.
    write.moveOf = [&](std::size_t i) {
        const records::TPlanArticle& a = items[i];
        return GuardedMove(a.artikelid, a.artikelbezeichnung, {a.oldIh, a.oldAh}, SideTarget(a.newIh),
                           SideTarget(a.newAh));
    };
    write.journal = [&](std::span<const std::size_t> batch, const TUnitResults& so, const std::vector<TRowPair>& held) {
        std::vector<records::TJournalArticle> articles;
        for (const std::size_t i : batch) {
            if (so.Outcome(i) != TArticleOutcome::Written)
                continue;
            records::TJournalArticle a{items[i], records::TItemState::Open, {}};
            a.oldIh = held[i].first;
            a.oldAh = held[i].second;
            articles.push_back(std::move(a));
        }
        return set.Record(std::move(articles));
    };
    TBatchPassResult pass = data::WriteArticles(m_module, m_progress, write);
    set.Close();
    m_result.setId = set.RecordedId();
    TellReturn();
    if (m_result.journalFailure.isEmpty())
        m_result.journalFailure = !set.Failure().isEmpty() ? set.Failure() : pass.journalFailure;
    return std::move(pass.units);
}

std::vector<records::TPlanArticle> TPlanRun::Tally(const TUnitResults& results, QString& firstFailure)
{
    const std::vector<records::TPlanArticle>& items = m_plan.articles;
    std::vector<records::TPlanArticle> left;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString what = ArticleName(items[i]) + QStringLiteral(": ");
        switch (results.Outcome(i)) {
        case TArticleOutcome::Written:
            ++m_result.written;
            break;
        case TArticleOutcome::AlreadyDone:
            break;
        case TArticleOutcome::Changed:
            ++m_result.skipped;
            m_result.reasons << what + ChangedSince;
            break;
        case TArticleOutcome::Gone:
            ++m_result.skipped;
            m_result.reasons << what + NoLongerThere;
            break;
        case TArticleOutcome::Failed: {
            const TDbFailure why = results.Failure(i);
            ++m_result.failed;
            m_result.reasons << what + why.message;
            // The plan tells what stopped it, not that the rest was not come to.
            if (firstFailure.isEmpty() && results.Reached(i))
                firstFailure = why.message;
            m_module.LetGoIfLost(why);
            left.push_back(items[i]);
            break;
        }
        }
    }
    return left;
}

namespace {

// Who else is connected as a plan is carried out, for the journal to keep beside the set the
// run writes: those tills sell at the old rates until they are restarted. Read before each
// plan, on the connection its run will use; a run that cannot connect writes no set.
void NoteConnectionsForJournal(TMainDM& session)
{
    try {
        session.EnsureConnected();
    } catch (const std::exception&) {
        // The plan's run tries again and tells why it could not.
    }
    const TConnectedTills tills = TConnectedTillsReader(session.dbKovantel).Read();
    std::vector<records::TJournalConnection> connections;
    for (const TOtherConnection& c : tills.others)
        connections.push_back({c.From(), c.process, c.user, c.since});
    session.Journal().NoteConnections(connections, tills.known ? QString() : tills.reason);
}

} // namespace

TDueRunResult ApplyDuePlans(TMainDM& session, const QStringList& except, const TPassProgress& progress)
{
    TDueRunResult run;
    TPlanStore& store = session.PlanStore();
    // Of settling a batch a crash left: told once with the run's outcome.
    run.journalFailure = session.SettleJournal();
    const QDateTime now = session.ServerNow();
    TPlanList listed = session.ReadPlans();
    run.problems = listed.problems;
    for (const TPlan& plan : listed.plans) {
        if (plan.due > now || except.contains(plan.id))
            continue;
        // Another run (the open tool, the timer) may hold it. One that died while carrying
        // it out left it claimed: it is taken again, and what that run wrote already holds
        // the chosen values, so it is not written twice.
        auto claimed = store.Claim(plan.id);
        if (!claimed) {
            if (!store.ClaimFailure().isEmpty())
                run.problems << store.ClaimFailure();
            continue;
        }
        NoteConnectionsForJournal(session);
        run.plans.push_back(TPlanRun(session, store, progress).Run(*claimed));
        if (run.journalFailure.isEmpty())
            run.journalFailure = run.plans.back().journalFailure;
    }
    // The window's own saves record no connections.
    session.Journal().NoteConnections({});
    return run;
}

} // namespace data
