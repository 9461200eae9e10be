// Saves over a slow line, as to a branch office behind a VPN: the tool's article save and
// the batch statement against the bare savepoint loop through the same relay, and the
// general save with its round trips. The relay holds each direction for half the round
// trip time and counts the turns of the conversation.

#include "BenchHosts.h"
#include "Compare.h"
#include "ConnectedModule.h"
#include "Paths.h"
#include "SaveSides.h"
#include "SlowLine.h"
#include "data/ArticleBatchStatement.h"
#include "data/MainData.h"
#include "data/TransactionSteps.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <stdexcept>

using testsupport::HostDb;
using testsupport::SlowLine;

namespace bench {

namespace {

// Round trip of the simulated line; each user halves it into the relay's one-way delay, 15 ms each
// way, while 0 means direct connections without the relay.
constexpr double LineRoundTripMs = 30;

// The batch statement alone, in one transaction as the bare loop's: the articles as the
// tool's list holds them, the entry as the tool writes it.
double BatchStatementSave(data::TMainDM& dm, HostDb& host, int n, std::size_t perStatement = 0)
{
    // Set every article back to 1/1 first, so the timed save has all n articles to move and
    // ExpectSaved can tell this run's writes from an earlier side's.
    ResetSaveArticles(host);
    testsupport::page(dm).OpenArticleData();
    // The list is read untimed through the tool's page and closed again; each row keeps only its
    // id and name, aimed at the new pair 0/2.
    std::vector<data::TBatchArticle> articles;
    for (const vat::TArticleRow& r : testsupport::page(dm).vdseArticles.Rows()) {
        data::TBatchArticle a;
        a.artikelid = r.artikelid;
        a.artikelbezeichnung = r.artikelbezeichnung;
        a.newIh = SaveNewInHouse;
        a.newAh = SaveNewOutOfHouse;
        articles.push_back(a);
    }
    testsupport::page(dm).CloseArticleData();
    data::TBatchEntry entry;
    entry.employee = dm.Mitarbeiter;
    entry.kassenid = dm.KassenID;
    entry.databaseVersion = dm.DatabaseVersion;
    entry.rates = dm.VatRates;
    data::TArticleBatchStatement statement(dm.dbKovantel, dm.trcKovantel);
    statement.SetEntry(entry);
    // Zero leaves the statement's own count per statement; SizesRow passes each size it tries.
    if (perStatement)
        statement.SetArticlesPerStatement(perStatement);
    std::size_t written = 0;
    // Only the write step around Run is timed, so the list read and the statement's setup above
    // stay outside the figure.
    const double ms = timeMs([&] {
        data::PassingWriteStep(dm.trcKovantel, [&] {
            // Every result counted as Written adds one; any other outcome leaves written short of
            // n and the save is thrown out as failed.
            for (const data::TBatchResult& r : statement.Run(articles))
                written += r.outcome == data::TBatchOutcome::Written;
        });
    });
    if (written != static_cast<std::size_t>(n))
        throw std::runtime_error("the batch statement did not write every article");
    // The count alone is not enough: the host's rows are read back and must all hold the new pair
    // with an entry.
    ExpectSaved(host, n, "the batch statement");
    return ms;
}

// One host, relay and tool module shared by every side of a row, so all sides see the same data
// over the same line; members are built in declaration order, so the line exists before the body
// routes through it.
struct LineSave
{
    HostDb host;
    SlowLine line;
    data::TMainDM dm{nullptr, testsupport::tillProcess()};
    std::shared_ptr<BareSaverHandle> bare;

    // The host gets n articles, forced writes and a reset before either connection opens; with
    // oneWayMs zero both connect directly, the bare saver through an empty string, which means the
    // host's own connection string.
    LineSave(int n, double oneWayMs)
        : line(QStringLiteral("127.0.0.1"), testsupport::TestServers::port(), oneWayMs)
    {
        host.fillStandard();
        BuildArticles(host, n, 10);
        SetForcedWrites(host);
        ResetSaveArticles(host);
        testsupport::connectModule(dm, oneWayMs > 0 ? line.route(host.connectionString()) : host.connectionString());
        dm.LoadVatRates();
        bare = OpenBareSaver(host, oneWayMs > 0 ? line.route(host.connectionString()) : QString());
    }
    // Milliseconds and round trips of one run of `side`.
    template <class Side> std::pair<double, std::uint64_t> counted(Side&& side)
    {
        // Counts are cleared right before the side runs, so the returned trips belong to this run
        // alone and not to setup or an earlier side.
        line.resetCounts();
        const double ms = side();
        return {ms, line.roundTrips()};
    }
};

// Formats a count with its share per article, e.g. 4000 trips over 2000 articles gives "4000 round
// trips (2.00 per article)".
QString Trips(std::uint64_t trips, int n)
{
    return QStringLiteral("%1 round trips (%2 per article)")
        .arg(trips)
        .arg(static_cast<double>(trips) / n, 0, 'f', 2);
}

// Every round times the bare savepoint loop as the baseline, then the tool and the batch statement
// when asked; the times go into medians while the trip counts keep only the last round's.
void SaveRows(const Options& o, Table& table, bool tool, bool batch)
{
    const int n = o.lineSaveArticles;
    progress(QStringLiteral("saves over a %1 ms line: %2 articles").arg(LineRoundTripMs).arg(n));
    LineSave s(n, LineRoundTripMs / 2);
    std::vector<double> t, c, b;
    std::uint64_t toolTrips = 0, bareTrips = 0, batchTrips = 0;
    for (int r = 0; r < o.lineRounds; ++r) {
        // Each side sets the articles back itself before its save, so the order within a round
        // leaves no side with less to write.
        const auto [cm, ct] = s.counted([&] { return TimeBareSavepointSave(*s.bare, s.host, n); });
        c.push_back(cm);
        bareTrips = ct;
        progress(QStringLiteral("  bare savepoint loop: %1 ms").arg(cm, 0, 'f', 0));
        if (tool) {
            const auto [tm, tt] = s.counted([&] { return TimeToolSave(s.dm, s.host, n); });
            t.push_back(tm);
            toolTrips = tt;
            progress(QStringLiteral("  tool: %1 ms").arg(tm, 0, 'f', 0));
        }
        if (batch) {
            const auto [bm, bt] = s.counted([&] { return BatchStatementSave(s.dm, s.host, n); });
            b.push_back(bm);
            batchTrips = bt;
            progress(QStringLiteral("  batch statement: %1 ms").arg(bm, 0, 'f', 0));
        }
    }
    const QString baseline = QStringLiteral("(savepoint loop, same line)");
    if (tool) {
        table.addRatio(QStringLiteral("7a article save over 30 ms line, %1 articles").arg(n), median(t), baseline,
                       median(c), 0.05);
        table.addNote(QStringLiteral("7a: tool %1 (list read again included); savepoint loop %2")
                          .arg(Trips(toolTrips, n), Trips(bareTrips, n)));
    }
    if (batch) {
        table.addRatio(QStringLiteral("7b batch statement over 30 ms line, %1 articles").arg(n), median(b), baseline,
                       median(c), 0.05);
        table.addNote(QStringLiteral("7b: batch statement %1, %2 articles per statement")
                          .arg(Trips(batchTrips, n))
                          .arg(data::TArticleBatchStatement::ArticlesPerStatement));
    }
}

// Articles per statement over the line: what chose the constant. The first run of a size
// prepares its statement, as the first batch of a save does.
void SizesRow(const Options& o, Table& table)
{
    const int n = o.lineSaveArticles;
    progress(QStringLiteral("articles per statement over a %1 ms line: %2 articles").arg(LineRoundTripMs).arg(n));
    LineSave s(n, LineRoundTripMs / 2);
    QStringList figures;
    // Each size runs one full save of all n articles; its text length is taken first, so a failed
    // size can still report it.
    for (const std::size_t size : {10, 25, 50, 100, 150, 200, 300, 500, 1000}) {
        const std::size_t text = data::TArticleBatchStatement::TextLength(size);
        // A failing size is noted with at most 120 characters of its error, whitespace collapsed,
        // and the loop goes on to the larger sizes.
        try {
            const auto [ms, trips] = s.counted([&] { return BatchStatementSave(s.dm, s.host, n, size); });
            figures << QStringLiteral("%1: %2 ms, %3 round trips, text %4 KB")
                           .arg(size)
                           .arg(ms, 0, 'f', 0)
                           .arg(trips)
                           .arg(static_cast<double>(text) / 1024, 0, 'f', 0);
        } catch (const std::exception& e) {
            figures << QStringLiteral("%1: failed, text %2 KB (%3)")
                           .arg(size)
                           .arg(static_cast<double>(text) / 1024, 0, 'f', 0)
                           .arg(QString::fromLocal8Bit(e.what()).simplified().left(120));
        }
        progress(QStringLiteral("  ") + figures.back());
    }
    table.addNote(QStringLiteral("7e articles per statement, %1 articles over the line: ").arg(n) +
                  figures.join(QStringLiteral("; ")));
}

// The statement on loopback, where the server's own work is all that is left.
void LoopbackBatchRow(const Options& o, Table& table, int n, int rounds)
{
    progress(QStringLiteral("batch statement on loopback: %1 articles").arg(n));
    // Zero delay: both the tool module and the bare saver connect to the host directly, not
    // through the relay.
    LineSave s(n, 0);
    // The batch statement is the tool side and the bare loop the baseline, over the given number
    // of rounds.
    const Paired p = runPaired(
        rounds, [&] { return BatchStatementSave(s.dm, s.host, n); },
        [&] { return TimeBareSavepointSave(*s.bare, s.host, n); });
    table.addRatio(QStringLiteral("7c batch statement on loopback, %1 articles").arg(n), p.tool,
                   QStringLiteral("(savepoint per article, one commit)"), p.baseline, 0.6);
}

// "Rückgängig" asks its question with the preview of the set it would take back: the time
// from the ask to the preview in hand (the journal's set read, the rows read in blocks)
// against the save of the same set, to its last commit, over the same way to the server.
void PreviewRow(const Options& o, Table& table, double oneWayMs)
{
    const int n = o.previewArticles;
    const QString where = oneWayMs > 0 ? QStringLiteral("over %1 ms line").arg(LineRoundTripMs)
                                       : QStringLiteral("on loopback");
    progress(QStringLiteral("take-back preview %1: %2 articles").arg(where).arg(n));
    LineSave s(n, oneWayMs);
    std::vector<double> saves, whole, previews;
    std::uint64_t saveTrips = 0, previewTrips = 0;
    // Each round saves the set first, so the journal holds a set of n articles for the preview to
    // read.
    for (int r = 0; r < o.previewRounds; ++r) {
        double committed = 0;
        s.line.resetCounts();
        // The whole save, list read included, goes into whole; committed gets the time to its last
        // commit, the figure the preview is compared against.
        whole.push_back(TimeToolSave(s.dm, s.host, n, &committed));
        saveTrips = s.line.roundTrips();
        saves.push_back(committed);
        std::size_t previewed = 0;
        // Cleared again here so the save's trips and the preview's trips stay apart.
        s.line.resetCounts();
        previews.push_back(timeMs([&] {
            const auto preview = data::PreviewArticleTakeBack(s.dm);
            // No preview counts as zero articles and fails the check below.
            previewed = preview ? preview->size() : 0;
        }));
        previewTrips = s.line.roundTrips();
        if (previewed != static_cast<std::size_t>(n))
            throw std::runtime_error("the take-back preview did not show every article of the set");
        progress(QStringLiteral("  save %1 ms to its last commit (%2 ms with the list read again), preview %3 ms")
                     .arg(committed, 0, 'f', 0)
                     .arg(whole.back(), 0, 'f', 0)
                     .arg(previews.back(), 0, 'f', 0));
    }
    table.addRatio(QStringLiteral("7f take-back preview %1, %2 articles").arg(where).arg(n), median(previews),
                   QStringLiteral("(the save of the set, to its last commit)"), median(saves), 0.5);
    // Trip counts only mean something through the relay, so the loopback note leaves them out.
    if (oneWayMs > 0)
        table.addNote(QStringLiteral("7f %1: preview %2; save %3; the save with the list read again %4 ms")
                          .arg(where, Trips(previewTrips, n), Trips(saveTrips, n))
                          .arg(median(whole), 0, 'f', 0));
    else
        table.addNote(QStringLiteral("7f %1: the save with the list read again %2 ms")
                          .arg(where)
                          .arg(median(whole), 0, 'f', 0));
}

// The general save: one transaction, the slots and the accounts that follow them.
void GeneralRow(const Options& o, Table& table)
{
    progress(QStringLiteral("general save over a %1 ms line").arg(LineRoundTripMs));
    // Own host and line rather than LineSave: no articles, only 40 accounts, odd numbers on 7 and
    // even on 19, so 20 on each.
    HostDb host;
    host.fillStandard();
    for (int k = 1; k <= 40; ++k)
        host.addKonto(k, QStringLiteral("Konto %1").arg(k), k % 2 ? 7 : 19);
    SlowLine line(QStringLiteral("127.0.0.1"), testsupport::TestServers::port(), LineRoundTripMs / 2);
    data::TMainDM dm(nullptr, testsupport::tillProcess());
    testsupport::connectModule(dm, line.route(host.connectionString()));
    std::vector<double> times;
    std::uint64_t trips = 0;
    // Each round reloads the slots and sets slot 1 to 5 on even rounds and 7 on odd, so every save
    // changes the value the last one left.
    for (int r = 0; r < o.lineRounds * 2; ++r) {
        vat::TVatRateSlots next = dm.LoadVatRates();
        next[1].Rate = r % 2 ? 7.0f : 5.0f;
        // Cleared after LoadVatRates so its reads stay out of the count and only the save's turns
        // are measured.
        line.resetCounts();
        data::TGeneralSaveResult saved;
        times.push_back(timeMs([&] { saved = data::SaveGeneral(dm, next); }));
        trips = line.roundTrips();
        if (!saved.saved)
            throw std::runtime_error("the general save failed: " + saved.failure.message.toStdString());
    }
    table.addReport(QStringLiteral("7d general save over 30 ms line, 20 accounts follow"), median(times),
                    QStringLiteral("%1 round trips").arg(trips));
}

} // namespace

// Each option key picks a row; line-articles and line-batch share one SaveRows call, hence one
// host and one baseline. The preview runs on loopback with 0 and over the line with the 15 ms
// one-way delay.
void RunSlowLinePaths(const Options& o, Table& table)
{
    const bool tool = o.wants("line-articles");
    const bool batch = o.wants("line-batch");
    if (tool || batch)
        SaveRows(o, table, tool, batch);
    if (o.wants("line-sizes"))
        SizesRow(o, table);
    if (o.wants("loop-batch"))
        LoopbackBatchRow(o, table, o.saveArticles, o.saveRounds);
    if (o.wants("loop-bigbatch"))
        LoopbackBatchRow(o, table, o.bigSaveArticles, o.bigSaveRounds);
    if (o.wants("line-general"))
        GeneralRow(o, table);
    if (o.wants("loop-preview"))
        PreviewRow(o, table, 0);
    if (o.wants("line-preview"))
        PreviewRow(o, table, LineRoundTripMs / 2);
}

} // namespace bench
