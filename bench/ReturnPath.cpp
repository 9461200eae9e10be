// A change for a limited time: planning it with its return against planning it alone, and
// the return of a set against the take-back of the same set, in the same run.

#include "ArticlesPage.h"
#include "BenchHosts.h"
#include "Compare.h"
#include "ConnectedModule.h"
#include "Paths.h"
#include "SaveSides.h"
#include "data/MainData.h"
#include "data/PlanMaking.h"
#include "data/PlanReturn.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"

#include <stdexcept>

namespace bench {

using testsupport::HostDb;

namespace {

struct ReturnHost
{
    HostDb host;
    data::TMainDM dm{nullptr, testsupport::tillProcess()};

    explicit ReturnHost(int n)
    {
        host.fillStandard();
        BuildArticles(host, n, 100);
        SetForcedWrites(host);
        ResetSaveArticles(host);
        testsupport::connectModule(dm, host.connectionString());
        dm.LoadVatRates();
    }
};

// Every article as the page would plan it, an hour from the server's now.
data::TArticlePlanInput PlanOfAll(data::TMainDM& dm)
{
    testsupport::page(dm).OpenArticleData();
    data::TArticlePlanInput input;
    input.articles = testsupport::page(dm).vdseArticles.Rows();
    input.newSlots = vat::TNewSlots{SaveNewInHouse, SaveNewOutOfHouse};
    input.due = dm.ServerNow().addSecs(3600);
    testsupport::page(dm).CloseArticleData();
    return input;
}

void RemoveAllPlans(data::TMainDM& dm)
{
    for (const data::TPlan& plan : dm.PlanStore().Plans())
        dm.PlanStore().Remove(plan.id);
}

// The set the last save recorded, taken back by "Rückgängig" or by its return at its minute.
double TakeBackMs(data::TMainDM& dm, int n)
{
    std::size_t restored = 0;
    const double ms = timeMs([&] { restored = data::TakeBackArticleSet(dm).restored; });
    if (restored != static_cast<std::size_t>(n))
        throw std::runtime_error("the take-back did not restore every article");
    return ms;
}

double ReturnMs(data::TMainDM& dm, int n)
{
    const data::TChangeSet* set = dm.NextToTakeBack(data::TPageKind::Articles);
    if (!set)
        throw std::runtime_error("the save recorded no set");
    if (!data::PlanReturnOfSet(dm, set->id, dm.ServerNow().addSecs(60)).Made())
        throw std::runtime_error("the return could not be planned");
    dm.PassTime(61000);
    std::size_t restored = 0;
    const double ms = timeMs([&] {
        for (const data::TPlanResult& r : data::ApplyDuePlans(dm).plans)
            restored += r.written;
    });
    if (restored != static_cast<std::size_t>(n))
        throw std::runtime_error("the return did not restore every article");
    return ms;
}

} // namespace

void RunReturnPaths(const Options& o, Table& table)
{
    const int n = o.bigSaveArticles;
    progress(QStringLiteral("a change for a limited time: %1 articles").arg(n));
    ReturnHost r(n);

    const data::TArticlePlanInput alone = PlanOfAll(r.dm);
    data::TArticlePlanInput paired = alone;
    paired.until = alone.due.addDays(180);
    const Paired planned = runPaired(
        std::max(3, o.saveRounds),
        [&] {
            const double ms = timeMs([&] {
                if (!data::PlanArticleChange(r.dm, paired).Made())
                    throw std::runtime_error("the pair could not be planned");
            });
            RemoveAllPlans(r.dm);
            return ms;
        },
        [&] {
            const double ms = timeMs([&] {
                if (!data::PlanArticleChange(r.dm, alone).Made())
                    throw std::runtime_error("the change could not be planned");
            });
            RemoveAllPlans(r.dm);
            return ms;
        });
    table.addRatio(QStringLiteral("10a plan with its return, %1 articles").arg(n), planned.tool,
                   QStringLiteral("(the change planned alone)"), planned.baseline, 1.2);

    // Three paired rounds at the least: one round of a large set moves with the neighbours' disk.
    const Paired back = runPaired(
        std::max(3, o.bigSaveRounds),
        [&] {
            TimeToolSave(r.dm, r.host, n);
            return ReturnMs(r.dm, n);
        },
        [&] {
            TimeToolSave(r.dm, r.host, n);
            return TakeBackMs(r.dm, n);
        });
    table.addRatio(QStringLiteral("10b return of %1 articles").arg(n), back.tool,
                   QStringLiteral("(\"Rückgängig\" of the same set)"), back.baseline, 1.1);
}

} // namespace bench
