#include "data/BranchOverview.h"

#include <QStringList>

namespace data {

TBranchOverview ReadBranchOverview(const TProcessInfo& process, const QString& name)
{
    TBranchOverview o;
    o.name = name;
    TMainDM dm(nullptr, process);
    dm.FilialeName = name;
    try {
        const TOpenResult opened = dm.OpenDatabase();
        if (opened.outcome != ooReady && opened.outcome != ooReadyBeforeChangeDate) {
            QStringList why;
            if (!opened.failure.message.isEmpty())
                why << opened.failure.Explanation();
            for (const TConnectAttempt& a : opened.attempts)
                if (!a.failure.isEmpty())
                    why << a.failure;
            if (opened.outcome == ooVersionTooOld)
                why << QStringLiteral("Datenbankversion ist niedriger als Version 6.");
            if (opened.outcome == ooNoConfiguration)
                why << QStringLiteral("Konfigurationsdatei nicht gefunden.");
            o.why = why.join(QLatin1Char('\n'));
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
