/*
 * Holds the bench's shared measuring and reporting helpers. Options carries the sizes, and
 * quickSizes gives a smaller set. runPaired runs a tool path and its baseline in alternating order
 * and returns the median of each. serverCpuMs reads the main server's CPU time from /proc. Table
 * collects one row per measured path with its goal and whether it holds, plus free notes, and
 * prints them as aligned columns; allHold tells whether every row passed. progress writes running
 * status to stderr.
 */
#include "Compare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace bench {

Options Options::quickSizes()
{
    Options o;
    o.quick = true;
    o.saveArticles = 200;
    o.saveRounds = 2;
    o.bigArticles = 20000;
    o.bigGroups = 100;
    o.bigSaveArticles = 5000;
    o.pageRounds = 3;
    o.openRounds = 8;
    o.startRounds = 3;
    o.lineSaveArticles = 50;
    o.linePageArticles = 5000;
    o.lineOpenRounds = 1;
    o.floorArticles = 2000;
    o.bigFloorArticles = 5000;
    o.bigFloorRounds = 1;
    o.previewArticles = 500;
    o.previewRounds = 1;
    return o;
}

// Any missing piece gives nullopt: no variable, no pid file, an empty pid, an unreadable stat, or
// too few fields.
std::optional<double> serverCpuMs()
{
    // The servers' root holds servers.env and, per server, its folder with server.pid.
    const QString env = qEnvironmentVariable("KOVANTEL_TEST_SERVERS");
    if (env.isEmpty())
        return std::nullopt;
    QFile pidFile(QFileInfo(env).dir().filePath(QStringLiteral("main/server.pid")));
    if (!pidFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray pid = pidFile.readAll().trimmed();
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (pid.isEmpty() || !stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // After the name in parentheses: state is field 3, utime and stime fields 14 and 15.
    const QByteArray line = stat.readAll();
    // Splitting after the last ')' keeps a command name with spaces or parentheses out of the
    // fields; the +2 skips ") ". Index 0 is then field 3, so indices 11 and 12 are utime and
    // stime.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    // The values are clock ticks: 250 ticks at 100 per second make 2500 ms.
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / ticks;
}

// The vector is taken by value, so sorting leaves the caller's data alone. An even count averages
// the middle two: {1, 3, 5, 9} gives 4. An empty vector gives 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Paired runPaired(int rounds, const std::function<double()>& tool, const std::function<double()>& baseline)
{
    std::vector<double> t, b;
    // Even rounds run the tool first and odd rounds the baseline first, so any cost of going first
    // falls on both sides alike.
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            t.push_back(tool());
            b.push_back(baseline());
        } else {
            b.push_back(baseline());
            t.push_back(tool());
        }
    }
    return {median(t), median(b)};
}

namespace {

QString ms(double v)
{
    // Values of 100 ms or more show no decimals; smaller ones show one.
    return v >= 100 ? QStringLiteral("%1 ms").arg(v, 0, 'f', 0) : QStringLiteral("%1 ms").arg(v, 0, 'f', 1);
}

} // namespace

void Table::addRatio(const QString& path, double toolMs, const QString& baselineName, double baselineMs,
                     double factor)
{
    // A zero baseline gives ratio 0, which then counts as holding.
    const double ratio = baselineMs > 0 ? toolMs / baselineMs : 0;
    m_rows.push_back({path, ms(toolMs), ms(baselineMs) + QStringLiteral(" ") + baselineName,
                      QStringLiteral("%1").arg(ratio, 0, 'f', 2),
                      QStringLiteral("<= %1").arg(factor, 0, 'f', 2),
                      ratio <= factor ? QStringLiteral("yes") : QStringLiteral("NO")});
}

void Table::addLimit(const QString& path, double value, const QString& unit, double limit, bool inclusive)
{
    // inclusive chooses between <= and <: 5.0 s against a limit of 5 holds only when inclusive.
    const bool holds = inclusive ? value <= limit : value < limit;
    m_rows.push_back({path, QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(unit), QStringLiteral("-"),
                      QStringLiteral("-"),
                      QStringLiteral("%1 %2 %3").arg(inclusive ? QStringLiteral("<=") : QStringLiteral("<"))
                          .arg(limit, 0, 'f', 0)
                          .arg(unit),
                      holds ? QStringLiteral("yes") : QStringLiteral("NO")});
}

void Table::addReport(const QString& path, double toolMs, const QString& what)
{
    m_rows.push_back({path, ms(toolMs), what, QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")});
}

void Table::addSkipped(const QString& path, const QString& why)
{
    m_rows.push_back({path, QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                      QStringLiteral("-"), QStringLiteral("skipped: ") + why});
}

bool Table::allHold() const
{
    // Only "NO" fails, so report and skipped rows never make the table fail.
    return std::all_of(m_rows.begin(), m_rows.end(),
                       [](const Row& r) { return r.holds != QLatin1String("NO"); });
}

void Table::print() const
{
    const Row head{QStringLiteral("path"),  QStringLiteral("tool"), QStringLiteral("baseline"),
                   QStringLiteral("ratio"), QStringLiteral("goal"), QStringLiteral("holds")};
    std::vector<Row> all{head};
    all.insert(all.end(), m_rows.begin(), m_rows.end());
    // Column widths are the longest cell over the header and all rows.
    qsizetype w[6] = {};
    for (const Row& r : all) {
        const QString* cells[6] = {&r.path, &r.tool, &r.baseline, &r.ratio, &r.goal, &r.holds};
        for (int i = 0; i < 6; ++i)
            w[i] = std::max(w[i], cells[i]->size());
    }
    QTextStream out(stdout);
    auto line = [&](const Row& r) {
        out << r.path.leftJustified(w[0]) << "  " << r.tool.rightJustified(w[1]) << "  "
            << r.baseline.leftJustified(w[2]) << "  " << r.ratio.rightJustified(w[3]) << "  "
            << r.goal.leftJustified(w[4]) << "  " << r.holds << '\n';
    };
    out << '\n';
    line(head);
    // The extra 10 covers the five two-space gaps between the six columns.
    out << QString(w[0] + w[1] + w[2] + w[3] + w[4] + w[5] + 10, QLatin1Char('-')) << '\n';
    for (const Row& r : m_rows)
        line(r);
    for (const QString& n : m_notes)
        out << "  " << n << '\n';
    out.flush();
}

void progress(const QString& text)
{
    // Flushed at once on stderr, so progress shows while a path runs, apart from the table printed
    // on stdout.
    std::fprintf(stderr, "  .. %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace bench
