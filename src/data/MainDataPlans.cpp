#include "data/MainData.h"

#include "data/ConnectedTills.h"
#include "data/PlanRun.h"
#include "data/RowChecks.h"
#include "data/TransactionSteps.h"
#include "fb/Currency.h"
#include "fb/FbError.h"
#include "records/PlanRule.h"
#include "vat/ChangePreview.h"
#include "vat/ProtocolText.h"

namespace data {

namespace {

QDateTime AsServerTime(const QDateTime& wallClock)
{
    return QDateTime(wallClock.date(), wallClock.time(), Qt::UTC);
}

// Who else is connected as a plan is carried out, for the journal to keep beside the set the
// run writes: those tills sell at the old rates until they are restarted. Read before each
// plan, on the connection its run will use; a run that cannot connect writes no set.
void NoteConnectionsForJournal(TMainDM& dm)
{
    try {
        dm.EnsureConnected();
    } catch (const std::exception&) {
        // The plan's run tries again and tells why it could not.
    }
    const TConnectedTills tills = TConnectedTillsReader(dm.dbKovantel).Read();
    std::vector<records::TJournalConnection> connections;
    for (const TOtherConnection& c : tills.others)
        connections.push_back({c.From(), c.process, c.user, c.since});
    dm.Journal().NoteConnections(connections, tills.known ? QString() : tills.reason);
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
    // A side left "(unverändert)" is planned as such: at its minute the plan changes only
    // the other side.
    if (!vdseVatRates.Choice() || !vdseVatRates.Choice()->ChangesAny()) {
        m_lastFailure = NotPlanned(QStringLiteral("es sind keine neuen Mwst Sätze gewählt."));
        return false;
    }
    const vat::TNewSlots choice = *vdseVatRates.Choice();
    TPlan plan;
    plan.id = TPlanStore::NewId();
    plan.due = AsServerTime(due);
    plan.kind = TPageKind::Articles;
    plan.station = StationName;
    plan.stamp = {m_process.UserName, VatRates};
    for (const vat::TArticleRow& row : vdseArticles.Rows())
        if (row.ausgewaehlt == 1)
            plan.articles.push_back({row.artikelid, row.artikelbezeichnung, row.warengruppe, row.idmwstsatzih,
                                     row.idmwstsatzah, choice.imhaus, choice.ausserhaus});
    if (plan.articles.empty()) {
        m_lastFailure = NotPlanned(QStringLiteral("es sind keine Artikel ausgewählt."));
        return false;
    }
    // A selection made by "Nach Satz auswählen" keeps its rule beside the articles, so that
    // the plan's line says what the technician meant; the articles stay what is carried out.
    if (vdseArticles.SelectionRule() && vdseVatRates.Choice())
        plan.rule = records::PlanRuleOf(*vdseArticles.SelectionRule(), *vdseVatRates.Choice(), VatRates);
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
    plan.stamp = {m_process.UserName, VatRates};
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

std::vector<TMainDM::TPlanResult> TMainDM::ApplyDuePlans(const QStringList& except)
{
    std::vector<TPlanResult> results;
    // Of any plan, or of settling a batch a crash left: told once by the window or the timer.
    QString journalFailure = std::exchange(m_journalFailure, QString());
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
        NoteConnectionsForJournal(*this);
        results.push_back(TPlanRun(*this, trcKovantel, store).Run(*claimed));
        if (journalFailure.isEmpty())
            journalFailure = results.back().journalFailure;
        if (journalFailure.isEmpty())
            journalFailure = std::exchange(m_journalFailure, QString());
    }
    // The window's own saves record no connections.
    Journal().NoteConnections({});
    m_planProblems = problems;
    m_journalFailure = journalFailure;
    return results;
}

} // namespace data
