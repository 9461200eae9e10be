// The chain on the night of a change: branch offices on databases of their own, each behind a
// relay of a 30 ms round trip, each with its article list and one due article plan; two
// entries nobody listens on and one whose server takes the connection and never answers.
// "--apply-due" over all of them at once against the healthy ones one at a time (the same
// runs, through the same relays), the board "Alle Filialen" over the whole chain against the
// connect bound, and the peak memory with every session open.

#include "BenchHosts.h"
#include "Compare.h"
#include "Paths.h"

#include "HostDb.h"
#include "SlowLine.h"
#include "data/AllBranchesDue.h"
#include "data/ArticleList.h"
#include "data/BranchOverview.h"
#include "data/Configuration.h"
#include "data/MainData.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "vat/ArticlesTable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

using testsupport::HostDb;
using testsupport::SlowLine;

constexpr double LineRoundTripMs = 30;
constexpr int ConnectSeconds = 3;

int ClosedPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        throw std::runtime_error("no free port");
    close(s);
    return ntohs(a.sin_port);
}

// The peak resident memory of this process so far, in MB.
double PeakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

struct Chain
{
    explicit Chain(int healthy, int articles) : previousState(qgetenv("XDG_STATE_HOME"))
    {
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        for (int i = 0; i < healthy; ++i) {
            auto host = std::make_unique<HostDb>();
            host->fillStandard();
            BuildArticles(*host, articles, 20);
            lines.push_back(std::make_unique<SlowLine>(QStringLiteral("127.0.0.1"),
                                                       testsupport::TestServers::port(), LineRoundTripMs / 2));
            healthyNames << QStringLiteral("Filiale%1").arg(i + 1, 2, 10, QLatin1Char('0'));
            entries << QStringLiteral("%1=%2/Daten;127.0.0.1/%3;%4")
                           .arg(healthyNames.back(), folder.path())
                           .arg(lines.back()->port())
                           .arg(host->path());
            hosts.push_back(std::move(host));
        }
        held = std::make_unique<SlowLine>(QStringLiteral("127.0.0.1"), testsupport::TestServers::port(), 0);
        held->hold();
        for (int i = 0; i < 2; ++i)
            entries << QStringLiteral("Weg%1=%2/Daten;127.0.0.1/%3;/weg.fdb").arg(i + 1).arg(folder.path()).arg(ClosedPort());
        entries << QStringLiteral("Still=%1/Daten;127.0.0.1/%2;/still.fdb").arg(folder.path()).arg(held->port());
        allNames = healthyNames;
        allNames << QStringLiteral("Weg1") << QStringLiteral("Weg2") << QStringLiteral("Still");
    }
    ~Chain() { qputenv("XDG_STATE_HOME", previousState); }

    // Kovantel.ini naming `names` of the chain, all at once or one at a time.
    void WriteIni(const QStringList& names, int parallel) const
    {
        QString text = QStringLiteral("[Allgemein]\r\nDatenbank=%1\r\nFilialenParallel=%2\r\n"
                                      "FilialeVerbindenSekunden=%3\r\nFilialeWiederholenMinuten=0\r\n[Filialen]\r\n")
                           .arg(names.value(0))
                           .arg(parallel)
                           .arg(ConnectSeconds);
        for (const QString& entry : entries)
            if (names.contains(entry.section(QLatin1Char('='), 0, 0)))
                text += entry + QStringLiteral("\r\n");
        testsupport::writeCp1252File(folder.filePath(QStringLiteral("Kovantel.ini")), text);
    }

    data::TProcessInfo Process() const
    {
        data::TProcessInfo info;
        info.ProgramFolder = folder.path() + QLatin1Char('/');
        info.FirstArgument = QStringLiteral("/Kasse1");
        return info;
    }

    // Every article of each healthy branch planned onto the other pair of slots, due at once.
    void PlanEverywhere(bool forth) const
    {
        WriteIni(healthyNames, 1);
        for (const QString& name : healthyNames) {
            data::TMainDM dm(nullptr, Process());
            dm.FilialeName = name;
            if (!data::IsOpen(data::OpenDatabase(dm).outcome))
                throw std::runtime_error("branch not opened: " + name.toStdString());
            dm.LoadVatRates();
            vat::TArticlesTable list;
            list.Open();
            data::ReadArticleList(dm, list);
            data::TArticlePlanInput input;
            for (const vat::TArticleRow& row : list.Rows())
                input.articles.push_back(row);
            input.newSlots = forth ? vat::TNewSlots{4, 3} : vat::TNewSlots{1, 2};
            input.due = dm.ServerNow().addSecs(60);
            const data::TPlanMade made = data::PlanArticleChange(dm, input);
            if (!made.Made())
                throw std::runtime_error("plan not made: " + made.failure.message.toStdString());
        }
    }

    QByteArray previousState;
    QTemporaryDir state;
    QTemporaryDir folder;
    std::vector<std::unique_ptr<HostDb>> hosts;
    std::vector<std::unique_ptr<SlowLine>> lines;
    std::unique_ptr<SlowLine> held;
    QStringList entries;
    QStringList healthyNames;
    QStringList allNames;
};

struct DueTimes
{
    double totalMs = 0;
    double slowestMs = 0; // one branch alone: the longest gap between two branches told
    std::size_t written = 0;
};

DueTimes RunDue(const Chain& chain, const QStringList& names, int parallel)
{
    chain.WriteIni(names, parallel);
    data::TAllBranchesDueRun run(chain.Process());
    run.ClockAheadMs = 120000;
    DueTimes t;
    QElapsedTimer clock;
    double last = 0;
    run.OnBranch = [&](const data::TBranchDueOutcome& o) {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        t.slowestMs = std::max(t.slowestMs, now - last);
        last = now;
        t.written += o.Written();
    };
    clock.start();
    run.Run();
    t.totalMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    return t;
}

} // namespace

void RunChainPaths(const Options& o, Table& table)
{
    const int healthy = o.quick ? 5 : 17;
    const int articles = o.quick ? 500 : 2000;
    progress(QStringLiteral("a chain of %1 branch offices behind a %2 ms line, %3 articles each")
                 .arg(healthy + 3)
                 .arg(LineRoundTripMs)
                 .arg(articles));
    Chain chain(healthy, articles);
    const std::size_t expected = static_cast<std::size_t>(healthy) * static_cast<std::size_t>(articles);

    // Every entry at once (FilialenParallel as many as the chain has): with the default 8, 20
    // entries take three turns, which alone is more than twice one branch's time.
    const int parallel = static_cast<int>(chain.allNames.size());
    chain.PlanEverywhere(true);
    const double before = PeakMb();
    const DueTimes atOnce = RunDue(chain, chain.allNames, parallel);
    const double peak = PeakMb();
    chain.PlanEverywhere(false);
    const DueTimes oneByOne = RunDue(chain, chain.healthyNames, 1);
    if (atOnce.written != expected || oneByOne.written != expected)
        throw std::runtime_error("the chain's plans did not write every article");
    table.addRatio(QStringLiteral("11a --apply-due, %1 branches at once (%2 healthy)").arg(parallel).arg(healthy),
                   atOnce.totalMs, QStringLiteral("(the healthy ones one at a time)"), oneByOne.totalMs, 0.25);
    table.addRatio(QStringLiteral("11b --apply-due, %1 branches at once").arg(parallel), atOnce.totalMs,
                   QStringLiteral("(the slowest healthy branch alone)"), oneByOne.slowestMs, 2.0);

    chain.WriteIni(chain.allNames, parallel);
    data::TBranchBounds bounds = data::ConfiguredChainSettings(chain.Process().ProgramFolder).Bounds();
    data::TBranchRunner runner(bounds);
    std::vector<data::TBranchOverview> board;
    const double boardMs = timeMs([&] { board = data::ReadBranchOverviews(chain.Process(), chain.allNames, runner); });
    std::size_t reached = 0;
    for (const data::TBranchOverview& b : board)
        reached += b.reachable ? 1 : 0;
    if (reached != static_cast<std::size_t>(healthy))
        throw std::runtime_error("the board did not reach every healthy branch");
    table.addLimit(QStringLiteral("11c board \"Alle Filialen\" over %1 branches").arg(healthy + 3), boardMs / 1000.0,
                   QStringLiteral("s"), ConnectSeconds + 2.0, true);
    table.addNote(QStringLiteral("11d chain of %1 branches: peak resident memory of the process %2 MB with every "
                                 "session of the run at once (%3 MB before it)")
                      .arg(healthy + 3)
                      .arg(peak, 0, 'f', 1)
                      .arg(before, 0, 'f', 1));
}

} // namespace bench
