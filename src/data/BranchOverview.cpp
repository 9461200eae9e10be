#include "data/BranchOverview.h"

#include <QStringList>

#include <optional>

namespace data {

TBranchOverview ReadBranchOverview(const TProcessInfo& process, const QString& name, TBranchContext* context)
{
    TBranchOverview o;
    o.name = name;
    TMainDM dm(nullptr, process);
    std::optional<TBranchSession> session;
    if (context)
        session.emplace(*context, dm);
    dm.FilialeName = name;
    try {
        const TOpenResult opened = dm.OpenDatabase();
        if (opened.outcome != ooReady && opened.outcome != ooReadyBeforeChangeDate) {
            o.why = WhyNotOpened(opened);
            return o;
        }
        if (context && !context->Opened())
            return o;
        o.reachable = true;
        o.version = dm.DatabaseVersion;
        o.rates = dm.LoadVatRates();
        for (const TPlan& plan : dm.Plans())
            if (!plan.claimed)
                ++o.pendingPlans;
        const auto& sets = dm.Journal().Sets();
        if (!sets.empty())
            o.lastChange = sets.back();
        o.tills = TConnectedTillsReader(dm.dbKovantel).Read();
    } catch (const std::exception& e) {
        // Reachable at first, then failing: what was read stays, the rest says why.
        o.why = TDbFailure::From(e).Explanation();
    }
    return o;
}

} // namespace data
