// The tool against the bare Firebird client (and an empty Qt window) on the same private
// server, in the same run. Run through scripts/bench.sh, which starts the server and an X
// server; it prints one table at the end.
//
//   kovantel_bench [--quick] [--only KEY] [--start-rounds N]
//     KEY: save (2,000 and 100,000 articles), bigsave (100,000 only), floor (the save against the
//     bare block's floor, 20,000 and 100,000), bigfloor (100,000 only), enter, move, rate, open,
//     start, memory, journal, report; over a 30 ms line: line-articles, line-batch, line-general,
//     line-enter, line-open, line-preview (and loop-batch, loop-bigbatch: the batch statement on
//     loopback; loop-preview: the take-back's preview there); a KEY runs every path whose key
//     contains it (journal and report need no server)

#include "BenchHosts.h"
#include "Compare.h"
#include "HostDb.h"
#include "Paths.h"

#include <QApplication>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--journal-probe") == 0) {
        QCoreApplication app(argc, argv);
        return bench::JournalProbeMain(QString::fromLocal8Bit(argv[2]));
    }
    // The window paths paint into memory; the start path starts its programs on X itself.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 2 && args.at(1) == QLatin1String("--memory-probe"))
        return bench::MemoryProbeMain(args.at(2));

    bench::Options o;
    if (args.contains(QStringLiteral("--quick")))
        o = bench::Options::quickSizes();
    const qsizetype only = args.indexOf(QStringLiteral("--only"));
    if (only > 0 && only + 1 < args.size())
        o.only = args.at(only + 1);
    const qsizetype startRounds = args.indexOf(QStringLiteral("--start-rounds"));
    if (startRounds > 0 && startRounds + 1 < args.size())
        o.startRounds = std::max(1, args.at(startRounds + 1).toInt());
    o.display = qEnvironmentVariable("KOVANTEL_BENCH_DISPLAY");
    if (o.only != QLatin1String("journal") && o.only != QLatin1String("report") &&
        !testsupport::TestServers::available()) {
        std::fprintf(stderr, "No test server: run through scripts/bench.sh\n");
        return 1;
    }

    bench::Table table;
    try {
        if (o.wants("save"))
            bench::RunSavePath(o, table);
        if (o.wants("bigsave"))
            bench::RunBigSavePath(o, table);
        bench::RunSaveFloorPaths(o, table);
        if (o.wants("enter") || o.wants("move") || o.wants("rate"))
            bench::RunArticlesPagePaths(o, table);
        if (o.wants("open"))
            bench::RunOpenPath(o, table);
        if (o.wants("start"))
            bench::RunStartPath(o, table);
        if (o.wants("memory"))
            bench::RunMemoryPath(o, table);
        if (o.wants("journal"))
            bench::RunJournalPath(o, table);
        if (o.wants("report"))
            bench::RunReportPath(o, table);
        if (o.wants("return"))
            bench::RunReturnPaths(o, table);
        if (o.wants("chain"))
            bench::RunChainPaths(o, table);
        bench::RunSlowLinePaths(o, table);
        if (o.wants("line-enter"))
            bench::RunLinePagePath(o, table);
        if (o.wants("line-open"))
            bench::RunLineOpenPath(o, table);
    } catch (const std::exception& e) {
        bench::ReleaseHosts();
        table.print();
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    bench::ReleaseHosts();
    table.print();
    return 0;
}
