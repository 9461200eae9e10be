#pragma once

// What the comparison run shares: its sizes, the paired timing of the tool against its
// baseline, and the one table printed at the end.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace bench {

struct Options
{
    bool quick = false;
    int saveArticles = 2000; // articles written per round of the save
    int saveRounds = 3;
    int bigArticles = 100000; // the articles page
    int bigGroups = 500;
    int bigSaveArticles = 100000; // the large article save, one list of its own
    int bigSaveRounds = 1;
    int pageRounds = 7;
    int openRounds = 25;
    int startRounds = 10;
    // Over a slow line (a 30 ms round trip): the article save, the articles page, the open
    // sequence.
    int lineSaveArticles = 2000;
    int lineRounds = 1;
    int linePageArticles = 20000;
    int lineOpenRounds = 3;
    // The save against its floor (the bare client's block per 100 articles), on loopback.
    int floorArticles = 20000;
    int bigFloorArticles = 100000;
    // One paired round of 100,000 articles read anywhere from 0.5 to 8 against its floor:
    // with forced writes a burst of the neighbours' disk work lands on one side only.
    int bigFloorRounds = 3;
    // The take-back's preview against the save of the same set, on loopback and over the line.
    int previewArticles = 20000;
    int previewRounds = 3;
    QString display; // an X server for the start-up path; empty: skipped
    QString only;    // run only the paths whose key contains this
    bool wants(const char* key) const { return only.isEmpty() || QString::fromLatin1(key).contains(only); }

    static Options quickSizes();
};

// Milliseconds spent in `work`.
template <class Work> double timeMs(Work&& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values);

// CPU milliseconds the main test server has spent so far (all its threads), or none when
// its process is not known. On a shared machine the wall time of a loopback path moves with
// the neighbours' load; the server's own CPU time for the same work holds much better.
std::optional<double> serverCpuMs();

// Runs both sides `rounds` times, alternating which goes first, so that a machine that
// gets busier or quieter during the run weighs on both alike. Each side returns the
// milliseconds of its timed part and does its own untimed preparation. Medians.
struct Paired
{
    double tool = 0;
    double baseline = 0;
};
Paired runPaired(int rounds, const std::function<double()>& tool, const std::function<double()>& baseline);

class Table
{
public:
    // A time against a baseline: holds when tool <= factor * baseline.
    void addRatio(const QString& path, double toolMs, const QString& baselineName, double baselineMs,
                  double factor);
    // An absolute limit: holds when value < limit (or <= limit when inclusive).
    void addLimit(const QString& path, double value, const QString& unit, double limit, bool inclusive = false);
    void addSkipped(const QString& path, const QString& why);
    // A figure without a goal, for the reader: a time and what it took.
    void addReport(const QString& path, double toolMs, const QString& what);
    void addNote(const QString& note) { m_notes << note; }
    void print() const;
    bool allHold() const;

private:
    struct Row
    {
        QString path, tool, baseline, ratio, goal, holds;
    };
    std::vector<Row> m_rows;
    QStringList m_notes;
};

// Progress for the reader of a long run; the table is the result.
void progress(const QString& text);

} // namespace bench
