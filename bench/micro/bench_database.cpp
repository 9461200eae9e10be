// Figures for the database paths that grow with the host's size: reading a large article
// list through the client layer, and saving a rate slot that many cash-book accounts follow.
// Run through scripts/bench.sh --micro, which starts a private server.

#include "ConnectedModule.h"
#include "Credentials.h"
#include "HostDb.h"
#include "data/HostStatements.h"
#include "data/MainData.h"
#include "data/TransactionSteps.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLocale>

using namespace testsupport;

namespace {

// Fills a table in one transaction, as fast as the client allows.
template <class Bind> void BulkInsert(HostDb& host, const QString& sql, int count, Bind bind)
{
    // One prepared query in one transaction, rows numbered 1 to count with bind setting each row's
    // parameters; the commit comes only after the last row.
    fb::FbDatabase db;
    openWithTestLogin(db, host.connectionString());
    fb::FbTransaction tr(&db);
    fb::FbQuery q(&db, &tr, sql);
    tr.StartTransaction();
    for (int i = 1; i <= count; ++i) {
        bind(q, i);
        q.ExecQuery();
    }
    tr.Commit();
}

// Dropped before main returns, while the client library and Qt are still there.
std::map<int, std::unique_ptr<HostDb>>& articleHosts()
{
    static std::map<int, std::unique_ptr<HostDb>> hosts;
    return hosts;
}

// One host database per size, filled once through a single transaction.
HostDb& articleHost(int articles)
{
    // operator[] leaves an empty pointer for a new size; only then is the host built and filled,
    // so later benchmarks of that size reuse it.
    auto& h = articleHosts()[articles];
    if (!h) {
        h = std::make_unique<HostDb>();
        h->fillStandard();
        // Twenty groups, matching the insert's gruppe of i % 20 + 1, which runs 1 to 20; e.g. i =
        // 20 gives 1.
        for (int g = 1; g <= 20; ++g)
            h->addWarengruppe(g, QStringLiteral("Warengruppe %1 Getränke & Speisen").arg(g));
        BulkInsert(*h,
                   QStringLiteral("insert into artikel (artikelid, bezeichnung, warengruppe, mwstsatzih, "
                                  "mwstsatzah) values (:id, :name, :gruppe, :ih, :ah)"),
                   articles, [](fb::FbQuery& q, int i) {
                       q.ParamByName(QStringLiteral("id")).setAsInteger(i);
                       q.ParamByName(QStringLiteral("name"))
                           .setAsString(QStringLiteral("Artikel Nr. %1 Käsespätzle 0,5 l €").arg(i));
                       q.ParamByName(QStringLiteral("gruppe")).setAsInteger(i % 20 + 1);
                       // The two rates are shifted by one, so each article's pair differs, e.g. i
                       // = 4 gives 4 and 0.
                       q.ParamByName(QStringLiteral("ih")).setAsInteger(i % 5);
                       q.ParamByName(QStringLiteral("ah")).setAsInteger((i + 1) % 5);
                   });
    }
    return *h;
}

void BM_ReadArticleList(benchmark::State& state)
{
    // range(0) is the article count; the module connects once, before the timed loop.
    HostDb& host = articleHost(static_cast<int>(state.range(0)));
    data::TMainDM dm(nullptr, tillProcess());
    connectModule(dm, host.connectionString());
    std::size_t chars = 0;
    for (auto _ : state) {
        // Each iteration opens and walks the whole list inside one read step; the fields are
        // looked up once per open, not per row.
        data::ReadStep(dm.trcKovantel, {&dm.dseArtikel}, [&] {
            dm.dseArtikel.Open();
            const auto name = dm.dseArtikel.FieldByName(QStringLiteral("ArtikelBezeichnung"));
            const auto group = dm.dseArtikel.FieldByName(QStringLiteral("Warengruppe"));
            const auto ih = dm.dseArtikel.FieldByName(QStringLiteral("MwstSatziH"));
            for (dm.dseArtikel.First(); !dm.dseArtikel.Eof(); dm.dseArtikel.Next()) {
                // Using the strings and the rate keeps each field's read in the figure; chars goes
                // to DoNotOptimize at the end for the same reason.
                chars += static_cast<std::size_t>(name.AsString().size() + group.AsString().size());
                benchmark::DoNotOptimize(ih.AsFloat());
            }
        });
    }
    benchmark::DoNotOptimize(chars);
    // Items are articles read: iterations times the list's size.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["articles"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ReadArticleList)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_SaveSlotWithAccounts(benchmark::State& state)
{
    const int accounts = static_cast<int>(state.range(0));
    // A fresh host per run, not cached: each size gets exactly that many accounts, all with
    // steuersatz 7.
    HostDb host;
    host.fillStandard();
    BulkInsert(host,
               QStringLiteral("insert into kassenbuchkonten (kontonr, kontobezeichnung, steuersatz) "
                              "values (:nr, :name, 7)"),
               accounts, [](fb::FbQuery& q, int i) {
                   q.ParamByName(QStringLiteral("nr")).setAsInteger(i);
                   q.ParamByName(QStringLiteral("name")).setAsString(QStringLiteral("Konto %1").arg(i));
               });
    data::TMainDM dm(nullptr, tillProcess());
    connectModule(dm, host.connectionString());
    bool flip = false;
    for (auto _ : state) {
        // Loading the slots is untimed; flip sets slot 1 to 5 on the first save and 7 on the next,
        // so each save changes it.
        state.PauseTiming();
        vat::TVatRateSlots rates = dm.LoadVatRates();
        rates[1].Rate = flip ? 7.0f : 5.0f;
        flip = !flip;
        state.ResumeTiming();
        const data::TGeneralSaveResult saved = data::SaveGeneral(dm, rates);
        // A failed save marks the benchmark as errored with the save's message.
        if (!saved.saved)
            state.SkipWithError(saved.failure.message.toStdString().c_str());
    }
    state.SetItemsProcessed(state.iterations() * accounts);
}
BENCHMARK(BM_SaveSlotWithAccounts)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    benchmark::Initialize(&argc, argv);
    // Checked after Initialize has taken its own flags from argv; without a server no benchmark
    // runs.
    if (!TestServers::available()) {
        fprintf(stderr, "No test server: run through scripts/bench.sh\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    articleHosts().clear();
    benchmark::Shutdown();
    return 0;
}
