// The journal of change sets at one million lines: how long the start takes to read it and
// find the set to offer, how long a save's record and the next look at it take, and the
// memory this needs, measured in a process of its own. No database.

#include "Compare.h"
#include "Paths.h"
#include "app/JournalText.h"
#include "records/Journal.h"
#include "records/RecordLines.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace bench {

namespace {

// The database key written into the journal's header line and into each journal object here; the
// probe finds the file through FileNameFor with this same key, so both sides must use one value.
const QString Key = QStringLiteral("bench:/data/kasse.fdb");

// Returns the number after the field name, its kB value, for example "VmHWM:   51200 kB" gives
// 51200. Returns -1 when the file cannot be opened or no line starts with key.
long StatusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(std::strlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Builds a set id of fixed width: "2026", n padded to 13 digits, a dash, and n modulo 0x10000 as
// four hex digits. For example, n = 70000 gives "20260000000070000-1170". Because the width is
// fixed, a larger n also sorts later as text.
QString IdOf(int n)
{
    return QStringLiteral("2026%1-%2").arg(n, 13, 10, QLatin1Char('0')).arg(n % 0x10000, 4, 16, QLatin1Char('0'));
}

// Many small sets, half of them taken back, and a large one as the newest: about a million
// lines. Written as a save would leave them, without a sync per set.
qint64 WriteJournal(const QString& fileName, int smallSets, int largeArticles)
{
    // Truncates the file, so an earlier file of the same name is replaced.
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("the journal for the benchmark cannot be written");
    // The header is the first line and is counted in lines. The total is 1 + 10 per small set + 10
    // per taken-back set + 1 + largeArticles. For 60000 sets and 100000 articles that is 1 +
    // 600000 + 300000 + 1 + 100000 = 1,000,002.
    QByteArray out = records::SealedLine({QStringLiteral("KOVANTEL-MWST-JOURNAL"), QStringLiteral("1"), Key});
    qint64 lines = 1;
    const QString time = QStringLiteral("2026-12-31T23:00:00.000Z");
    // Lines are gathered in memory and written in chunks of a little over 1 MiB instead of one
    // write per line.
    auto flush = [&] {
        f.write(out);
        out.clear();
    };
    auto article = [](const QString& id, int artikelid) {
        return records::SealedLine({QStringLiteral("ART"), id, QString::number(artikelid), QStringLiteral("1"),
                                    QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("2"),
                                    QStringLiteral("Getränke"), QStringLiteral("Artikel %1").arg(artikelid)});
    };
    // Each small set is one SET line and nine ART lines with article ids s*10+1 to s*10+9, so no
    // id repeats across sets; the highest is 599,999 for 60000 sets.
    for (int s = 0; s < smallSets; ++s) {
        const QString id = IdOf(s);
        out += records::SealedLine({QStringLiteral("SET"), id, time, QStringLiteral("KASSE1"), QStringLiteral("ARTIKEL")});
        for (int a = 1; a <= 9; ++a)
            out += article(id, s * 10 + a);
        lines += 10;
        // Odd-numbered sets are taken back: one UNDO line, then one BACK line for each of the same
        // nine article ids.
        if (s % 2 == 1) {
            out += records::SealedLine({QStringLiteral("UNDO"), id, time, QStringLiteral("KASSE2")});
            for (int a = 1; a <= 9; ++a)
                out += records::SealedLine({QStringLiteral("BACK"), id, QStringLiteral("ART"), QString::number(s * 10 + a)});
            lines += 10;
        }
        if (out.size() > (1 << 20))
            flush();
    }
    // The newest set is never taken back. Its article ids start above 10,000,000, which keeps them
    // clear of every small set's ids.
    const QString large = IdOf(smallSets);
    out += records::SealedLine({QStringLiteral("SET"), large, time, QStringLiteral("KASSE1"), QStringLiteral("ARTIKEL")});
    ++lines;
    for (int a = 1; a <= largeArticles; ++a) {
        out += article(large, 10000000 + a);
        ++lines;
        if (out.size() > (1 << 20))
            flush();
    }
    // Writes the last partial chunk; without this call up to 1 MiB of lines would never reach the
    // file.
    flush();
    // On the disk before it is measured, as a journal written over months would be.
    f.flush();
    ::fsync(f.handle());
    // This count is shown in the progress line and in the row names.
    return lines;
}

} // namespace

// Runs in the child process. One timer measures the start and the save, and peak memory is read
// both before and after the description so that row 7c leaves the description out.
int JournalProbeMain(const QString& directory)
{
    QCoreApplication::setApplicationName(QStringLiteral("journal-probe"));
    records::TJournal journal(directory, Key);
    QElapsedTimer t;
    // The timer is not restarted before startMs, so the start figure includes Load and both
    // LatestOpen calls; loadMs is only its first part.
    t.start();
    journal.Load();
    const double loadMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    const records::TChangeSet* latest = journal.LatestOpen(records::TPageKind::Articles);
    // The result is unused; the call is timed as part of the start.
    journal.LatestOpen(records::TPageKind::General);
    const double startMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    // Taken before the new set is recorded, so this is the large set's article count, which the
    // parent checks against largeArticles.
    const qsizetype offered = latest ? latest->articles.size() : 0;

    records::TChangeSet set;
    set.id = records::TJournal::NewId();
    set.time = QDateTime::currentDateTimeUtc();
    set.station = QStringLiteral("KASSE1");
    records::TJournalArticle a;
    a.artikelid = 1;
    a.oldIh = 1;
    a.oldAh = 1;
    set.articles.push_back(a);
    // The save figure covers Record and the LatestOpen that follows, which must then return the
    // new set for recorded to print 1.
    t.restart();
    const bool recorded = journal.Record(set, true);
    latest = journal.LatestOpen(records::TPageKind::Articles);
    const double saveMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    // The peak is read here, before the description, so 7c covers only the start and the save.
    const long hwmAfterStart = StatusKb("VmHWM:");

    t.restart();
    qint64 described = 0;
    // Only the total length of the pieces is kept, so the description text is never held whole.
    app::DescribeJournal(journal, [&described](const QString& piece) { described += piece.size(); });
    const double describeMs = static_cast<double>(t.nsecsElapsed()) / 1e6;

    // Prints one line of key=value pairs separated by single spaces, which RunJournalPath splits
    // apart. Times are printed as whole microseconds.
    QTextStream(stdout) << "sets=" << journal.Sets().size() << " offered=" << offered
                        << " recorded=" << (recorded && latest && latest->id == set.id ? 1 : 0)
                        << " start_us=" << qRound64(startMs * 1000) << " load_us=" << qRound64(loadMs * 1000) << " save_us=" << qRound64(saveMs * 1000)
                        << " describe_us=" << qRound64(describeMs * 1000) << " described=" << described
                        << " hwm_kb=" << hwmAfterStart << " hwm_all_kb=" << StatusKb("VmHWM:") << Qt::endl;
    return 0;
}

void RunJournalPath(const Options& o, Table& table)
{
    // About a million lines at full size, about a hundred thousand in the quick run.
    const int smallSets = o.quick ? 6000 : 60000;
    const int largeArticles = o.quick ? 10000 : 100000;
    QTemporaryDir dir;
    const qint64 lines = WriteJournal(records::TJournal::FileNameFor(dir.path(), Key), smallSets, largeArticles);
    progress(QStringLiteral("journal of %1 lines: start, save, description").arg(lines));
    QProcess probe;
    // Runs this same program as a child with --journal-probe, so the parent's own memory does not
    // enter the peak figures.
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--journal-probe"), dir.path()});
    // Waits at most ten minutes. A timeout, a crash or a nonzero exit all end the path with the
    // probe's error output.
    if (!probe.waitForFinished(600000) || probe.exitCode() != 0)
        throw std::runtime_error("the journal probe failed: " + probe.readAllStandardError().toStdString());
    const QString out = QString::fromLatin1(probe.readAllStandardOutput()).trimmed();
    // A key missing from the output reads as 0 through value(), which makes the check below fail.
    QMap<QString, qint64> v;
    for (const QString& item : out.split(QLatin1Char(' '))) {
        const auto kv = item.split(QLatin1Char('='));
        if (kv.size() == 2)
            v[kv[0]] = kv[1].toLongLong();
    }
    // The expected sets are the small ones, the large one and the one the probe recorded; the
    // offered count must equal the large set's size.
    if (v.value(QStringLiteral("sets")) != smallSets + 2 || v.value(QStringLiteral("offered")) != largeArticles ||
        v.value(QStringLiteral("recorded")) != 1)
        throw std::runtime_error("the journal probe did not read the journal right: " + out.toStdString());
    const QString size = QStringLiteral("%1 lines").arg(lines);
    table.addLimit(QStringLiteral("7a journal, %1: start (read, set offered)").arg(size),
                   static_cast<double>(v.value(QStringLiteral("start_us"))) / 1000.0, QStringLiteral("ms"), 1500);
    table.addLimit(QStringLiteral("7b journal, %1: a save's record + next offer").arg(size),
                   static_cast<double>(v.value(QStringLiteral("save_us"))) / 1000.0, QStringLiteral("ms"), 100);
    // Converts kB to MB as kB * 1024 / 1e6; for example, 80000 kB gives 81.92 MB against the limit
    // of 100.
    table.addLimit(QStringLiteral("7c journal, %1: peak memory after start and save").arg(size),
                   static_cast<double>(v.value(QStringLiteral("hwm_kb"))) * 1.024 / 1000.0, QStringLiteral("MB"), 100);
    table.addNote(QStringLiteral("7a: of it reading the file into the index %1 ms, the rest the offered set's %2 "
                                 "articles")
                      .arg(static_cast<double>(v.value(QStringLiteral("load_us"))) / 1000.0, 0, 'f', 0)
                      .arg(largeArticles));
    table.addNote(QStringLiteral("7: --journal's description of all %1 sets took %2 ms (%3 characters); peak "
                                 "resident memory with it %4 MB")
                      .arg(v.value(QStringLiteral("sets")))
                      .arg(static_cast<double>(v.value(QStringLiteral("describe_us"))) / 1000.0, 0, 'f', 0)
                      .arg(v.value(QStringLiteral("described")))
                      .arg(static_cast<double>(v.value(QStringLiteral("hwm_all_kb"))) * 1.024 / 1000.0, 0, 'f', 1));
}

} // namespace bench
