#include "data/MainData.h"

#include "data/TransactionSteps.h"

namespace data {

namespace {

QDateTime AsServerTime(const QDateTime& wallClock)
{
    return QDateTime(wallClock.date(), wallClock.time(), Qt::UTC);
}

} // namespace

void TMainDM::KeepServerClock(const QDateTime& serverTime, const QElapsedTimer& sinceRead)
{
    if (m_serverClockRead || !serverTime.isValid())
        return;
    // As the server's wall clock shows it, whatever zone this machine is in.
    m_serverClockAtRead = AsServerTime(serverTime);
    m_serverClock = sinceRead;
    m_serverClockRead = true;
}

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

TPlanStore& TMainDM::PlanStore()
{
    const QString key = JournalKey();
    if (!m_planStore || m_planStore->Key() != key)
        m_planStore = std::make_unique<TPlanStore>(TJournal::DefaultDirectory(), key);
    return *m_planStore;
}

TPlanList TMainDM::ReadPlans()
{
    TPlanStore& store = PlanStore();
    TPlanList list;
    list.plans = store.Plans();
    list.problems = store.Notice().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return list;
}

bool TMainDM::DeletePlan(const QString& id)
{
    TPlanStore& store = PlanStore();
    std::optional<TPlan> plan;
    for (const TPlan& p : store.Plans())
        if (p.id == id)
            plan = p;
    if (!store.Remove(id))
        return false;
    if (!plan)
        return true;
    for (TPlan& other : store.Plans()) {
        if (other.claimed)
            continue;
        // A return that waits for this change would wait for ever; one that already holds
        // sets of earlier runs still puts those back.
        if (other.id == plan->returnPlan && other.returnSets.isEmpty())
            store.Remove(other.id);
        // Its return gone, the change stays for good.
        else if (plan->isReturn && other.id == plan->returnOf) {
            other.returnPlan.clear();
            store.Save(other);
        }
    }
    return true;
}

} // namespace data
