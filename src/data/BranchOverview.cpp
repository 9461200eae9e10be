#include "data/BranchOverview.h"

#include "data/OpenSequence.h"

#include <QStringList>

namespace data {

TBranchOverview ReadBranchOverview(const TProcessInfo& process, const QString& name)
{
    TBranchOverview o;
    o.name = name;
    TMainDM dm(nullptr, process);
    dm.FilialeName = name;
    try {
        const TOpenResult opened = OpenDatabase(dm);
        if (!IsOpen(opened.outcome)) {
            o.why = WhyNotOpened(opened);
            return o;
        }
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
