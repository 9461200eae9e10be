// The report of a change set of 100,000 articles: how long reading the set from the journal
// and writing the PDF and the CSV take, and how large the files are. No database.

#include "Compare.h"
#include "Paths.h"
#include "app/report/ReportFiles.h"
#include "app/report/ReportSource.h"
#include "records/Journal.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

#include <ctime>

namespace bench {

namespace {

// The process's processor time in ms: on a busy machine the wall clock tells the load.
double CpuMs()
{
    // Returns the processor time of this whole process, read from the POSIX process clock and
    // converted to milliseconds.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The key under which the journal file is named and the set recorded; the timed read uses the same
// key.
const QString Key = QStringLiteral("bench:/data/kasse.fdb");

// Every article moves from 1/1 to 2/2, except every third one (i % 3 == 0), whose old second value
// is already 2. With 100,000 articles that applies to 33,334 of them.
records::TChangeSet BigSet(int articles)
{
    records::TChangeSet s;
    s.id = QStringLiteral("20270101000000000-0b0b");
    s.time = QDateTime(QDate(2026, 12, 31), QTime(23, 0), Qt::UTC);
    s.station = QStringLiteral("Kasse1");
    s.kind = records::TPageKind::Articles;
    s.articles.reserve(articles);
    for (int i = 0; i < articles; ++i) {
        records::TJournalArticle a;
        a.artikelid = i + 1;
        a.artikelbezeichnung = QStringLiteral("Artikel Nr. %1 mit längerer Bezeichnung").arg(i + 1);
        a.warengruppe = QStringLiteral("Warengruppe %1").arg(i % 60);
        a.oldIh = 1;
        a.oldAh = i % 3 == 0 ? 2 : 1;
        a.newIh = 2;
        a.newAh = 2;
        s.articles.push_back(a);
    }
    return s;
}

} // namespace

void RunReportPath(const Options& o, Table& table)
{
    const int articles = o.quick ? 10000 : 100000;
    QTemporaryDir dir;
    {
        // Lives in its own scope, so the writing journal is gone before a fresh journal object
        // reads the file for the timed part.
        records::TJournal journal(dir.path(), Key);
        journal.Load();
        if (!journal.Record(BigSet(articles), true))
            throw std::runtime_error("the journal for the report cannot be written");
    }
    progress(QStringLiteral("report of %1 articles: PDF and CSV").arg(articles));
    app::report::TReportContext context;
    context.branchOffice = QStringLiteral("Kovantel");
    context.database = Key;
    context.version = QStringLiteral("bench");
    vat::TVatRateSlots rates{};
    rates[1] = {true, 19};
    rates[2] = {true, 7};
    context.slotRates = rates;

    // readMs covers constructing and loading a new journal and building the report from its latest
    // set.
    QElapsedTimer clock;
    clock.start();
    records::TJournal journal(dir.path(), Key);
    journal.Load(false);
    const std::optional<app::report::TReport> report =
        app::report::LoadReport(journal, {}, app::report::LatestKeyword, context);
    const double readMs = clock.nsecsElapsed() / 1e6;
    // The report must hold every article of the set.
    if (!report || report->articles.size() != std::size_t(articles))
        throw std::runtime_error("the report did not read the set");

    const QString pdf = dir.filePath(QStringLiteral("bericht.pdf"));
    clock.restart();
    // Processor time is taken beside the wall time for the PDF, because on a busy machine the wall
    // time moves with the load. Only wall time goes into the limit; processor time goes into the
    // note.
    const double cpuBefore = CpuMs();
    if (!app::report::WritePdf(*report, pdf).ok)
        throw std::runtime_error("the PDF could not be written");
    const double pdfMs = clock.nsecsElapsed() / 1e6;
    const double pdfCpuMs = CpuMs() - cpuBefore;
    // When this variable is set, a copy of the PDF is kept at the path it names, outside the
    // temporary folder.
    if (!qEnvironmentVariableIsEmpty("KOVANTEL_BENCH_KEEP_REPORT"))
        QFile::copy(pdf, qEnvironmentVariable("KOVANTEL_BENCH_KEEP_REPORT"));
    const QString csv = dir.filePath(QStringLiteral("bericht.csv"));
    clock.restart();
    if (!app::report::WriteCsv(*report, csv).ok)
        throw std::runtime_error("the CSV could not be written");
    const double csvMs = clock.nsecsElapsed() / 1e6;

    const QString size = QStringLiteral("%1 articles").arg(articles);
    // The read time is counted into both 8a and 8c, each against its own limit: 10,000 ms and
    // 3,000 ms.
    table.addLimit(QStringLiteral("8a report, %1: set read + PDF written").arg(size), readMs + pdfMs,
                   QStringLiteral("ms"), 10000);
    // Sizes are in decimal MB, bytes / 1e6.
    table.addLimit(QStringLiteral("8b report, %1: PDF size").arg(size), QFileInfo(pdf).size() / 1e6,
                   QStringLiteral("MB"), 40);
    table.addLimit(QStringLiteral("8c report, %1: set read + CSV written").arg(size), readMs + csvMs,
                   QStringLiteral("ms"), 3000);
    table.addNote(QStringLiteral("8: reading the set and building the report %1 ms; the PDF %2 ms of processor time; "
                                 "the CSV %3 MB")
                      .arg(readMs, 0, 'f', 0)
                      .arg(pdfCpuMs, 0, 'f', 0)
                      .arg(QFileInfo(csv).size() / 1e6, 0, 'f', 1));
}

} // namespace bench
