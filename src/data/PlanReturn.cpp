/*
 * Plans a return for a change set already in the journal, and moves or removes a planned return.
 * PlanReturnOfSet checks the minute against the server's clock, refuses a second return of the
 * same set, and looks for the set first among article sets, then general ones, before storing a
 * return plan that names it. MoveReturn works only on a return plan no run has claimed. Removing a
 * return also clears the link held by its change's plan while that plan is still pending.
 */
#include "data/PlanReturn.h"

#include "data/MainData.h"
#include "data/TakeBack.h"

namespace data {

namespace {

TDbFailure NotPlanned(const QString& why)
{
    return TDbFailure::FromText(QStringLiteral("Nicht vorgemerkt: ") + why);
}

// A claimed plan is being carried out by a run and counts as not found; the copy returned is for
// the caller to change and save back.
std::optional<records::TPlan> PendingPlan(TMainDM& session, const QString& id)
{
    for (const records::TPlan& plan : session.PlanStore().Plans())
        if (plan.id == id && !plan.claimed)
            return plan;
    return std::nullopt;
}

} // namespace

TPlanMade PlanReturnOfSet(TMainDM& session, const QString& setId, const QDateTime& due)
{
    if (!due.isValid() || due <= session.ServerNow())
        return {{}, {}, NotPlanned(QStringLiteral("der Zeitpunkt ist bereits vorbei."))};
    // One return per change: a second would find the set already back and say so at its minute.
    for (const records::TPlan& planned : session.PlanStore().Plans())
        if (planned.isReturn && planned.returnSets.contains(setId))
            return {{}, {}, NotPlanned(QStringLiteral("ihre Rückkehr ist schon für den %1 Uhr vorgemerkt; "
                                                      "„Rückkehr verschieben …“ ändert den Zeitpunkt.")
                                           .arg(planned.due.toString(QStringLiteral("dd.MM.yyyy HH:mm"))))};
    std::optional<records::TChangeSet> set;
    // The first kind that yields a set wins, and that set's kind decides which take-back the
    // return runs at its minute.
    for (const records::TPageKind kind : {records::TPageKind::Articles, records::TPageKind::General})
        if (!set)
            set = SetToTakeBack(session, kind, setId);
    if (!set)
        return {{}, {}, NotPlanned(QStringLiteral("die Änderung ist schon ganz zurückgenommen oder nicht lesbar."))};
    records::TPlan plan;
    plan.id = records::TPlanStore::NewId();
    // The date and time are kept as given and only marked as UTC, not converted.
    plan.due = QDateTime(due.date(), due.time(), Qt::UTC);
    plan.kind = set->kind;
    plan.station = session.StationName;
    plan.stamp = {session.Process().UserName, session.VatRates};
    plan.isReturn = true;
    plan.returnSets = {setId};
    if (!session.PlanStore().Save(plan))
        return {{}, {}, NotPlanned(session.PlanStore().WriteFailure())};
    return {plan.id, {}, {}};
}

TPlanMade MoveReturn(TMainDM& session, const QString& returnId, const std::optional<QDateTime>& due)
{
    records::TPlanStore& store = session.PlanStore();
    std::optional<records::TPlan> plan = PendingPlan(session, returnId);
    if (!plan || !plan->isReturn)
        return {{}, {}, NotPlanned(QStringLiteral("die Rückkehr ist nicht mehr vorgemerkt."))};
    if (!due) {
        // A failed removal is read as a run having claimed the return meanwhile.
        if (!store.Remove(returnId))
            return {{}, {}, NotPlanned(QStringLiteral("die Rückkehr wird gerade ausgeführt."))};
        // The change, if still to run, is then one for good.
        if (std::optional<records::TPlan> change = PendingPlan(session, plan->returnOf)) {
            change->returnPlan.clear();
            if (!store.Save(*change))
                return {{}, {}, NotPlanned(store.WriteFailure())};
        }
        return {returnId, {}, {}};
    }
    if (!due->isValid() || *due <= session.ServerNow())
        return {{}, {}, NotPlanned(QStringLiteral("der Zeitpunkt ist bereits vorbei."))};
    // Only a change still pending bounds the new minute; once it has been carried out, any future
    // minute will do.
    if (const std::optional<records::TPlan> change = PendingPlan(session, plan->returnOf); change && *due <= change->due)
        return {{}, {}, NotPlanned(QStringLiteral("die Rückkehr läge nicht nach der Änderung."))};
    plan->due = QDateTime(due->date(), due->time(), Qt::UTC);
    // The reason a former try left this plan pending no longer applies at its new minute.
    plan->reason.clear();
    if (!store.Save(*plan))
        return {{}, {}, NotPlanned(store.WriteFailure())};
    return {returnId, {}, {}};
}

} // namespace data
