// Kills the database server, or the tool itself, at random moments of a save and checks
// afterwards that every unit of work is in the database whole, with its protocol entry, or
// not at all.
//
//   crash_test SERVER_SCRIPT SERVER_ROOT PORT DATABASES WORKER
//
// run by run-crash-test.sh, which prepares the private server. KOVANTEL_CRASH_TRIALS (20)
// and KOVANTEL_CRASH_SEED repeat or widen a run.

#include "ConnectedModule.h"
#include "CrashDb.h"
#include "Processes.h"
#include "data/MainData.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace crash;

namespace {

constexpr int Units = 2000; // articles, or accounts following the slot
const Millis ReadyTimeout(60000);
const Millis SaveTimeout(120000);
const Millis EndTimeout(60000);

enum class Victim { Server, Tool };

struct Options
{
    std::string script, root, databases, worker;
    int port = 0;
    int trials = 20;
    unsigned seed = 0;
};

struct Figures
{
    int trials = 0;
    int cut = 0; // trials in which the kill came before the save had ended
    int checked = 0;
    int halfWritten = 0;
};

// A problem that ends the run: what is left could not be checked honestly.
struct Fatal
{
    std::string message;
};

class CrashRun
{
public:
    CrashRun(const Options& o, Server& server) : m_o(o), m_server(server), m_random(o.seed) {}

    // All trials of one kind of save; false when a unit was found half written.
    bool run(Kind kind)
    {
        CrashDb db(kind, Units, m_o.port, QString::fromStdString(m_o.databases));
        if (!db.forcedWrites())
            throw Fatal{"the crash database does not have forced writes on"};

        // The first save meets cold caches, which the trials' saves mostly do not; after it,
        // saves still vary with the load of the machine, and the longer of two covers the
        // whole of a slow save, its final commit included.
        const Millis first = uninterrupted(db);
        const Millis second = uninterrupted(db);
        const Millis whole = std::max(second, uninterrupted(db));
        std::printf("== %s, %d %s, forced writes on: an uninterrupted save takes up to %lld ms (%lld ms the "
                    "first time)\n",
                    nameOf(kind), Units, kind == Kind::General ? "accounts following slot 0" : "articles",
                    static_cast<long long>(whole.count()), static_cast<long long>(first.count()));
        std::fflush(stdout);

        bool ok = true;
        for (const Victim victim : {Victim::Server, Victim::Tool}) {
            const Figures f = trials(db, victim, whole);
            std::printf("   %s killed: %d trials, %d of them during the save; %d units checked, "
                        "%d half-written\n",
                        victim == Victim::Server ? "server" : "tool", f.trials, f.cut, f.checked,
                        f.halfWritten);
            std::fflush(stdout);
            ok = ok && f.halfWritten == 0;
        }
        std::string warnings;
        const std::string problems = db.validate(warnings);
        if (!problems.empty())
            throw Fatal{std::string("the database is damaged: ") + problems};
        std::printf("   database validation after all trials: no errors%s%s\n", warnings.empty() ? "" : "; ",
                    warnings.c_str());
        return ok;
    }

    // One running tool across a server that goes away in the middle of its save and comes
    // back: the save reports the articles it could not write, the next read of the list
    // connects again and selects them, and a second save from the same module writes them.
    // Afterwards every article is written once, with one entry.
    bool recovers()
    {
        CrashDb db(Kind::Articles, Units, m_o.port, QString::fromStdString(m_o.databases));
        db.disconnect();
        data::TMainDM dm(nullptr, testsupport::tillProcess());
        testsupport::connectModule(dm, db.connectionString());
        dm.ArticleBatchSize = 250;
        dm.LoadVatRates();
        testsupport::page(dm).OpenArticleData();
        testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 0);
        testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::OutOfHouse, 2);
        for (const vat::TArticleRow& row : testsupport::page(dm).vdseArticles.Rows())
            testsupport::page(dm).SelectArticle(row.artikelid);
        bool killed = false;
        testsupport::page(dm).OnArticleSaveProgress = [&](const data::TArticleSaveProgress& p) {
            if (!killed && p.done == 600) {
                killed = true;
                if (!m_server.killHard())
                    throw Fatal{"the killed server did not go away"};
            }
            return true;
        };
        const data::TArticleSaveResult saved = testsupport::page(dm).SaveArticles(testsupport::page(dm).vdseVatRates.Record());
        const bool first = saved.Saved();
        const std::size_t left = saved.failed.size();
        const bool listLost = !saved.reloadFailure.message.isEmpty();
        std::string error;
        if (!m_server.start(error))
            throw Fatal{"the server did not come back after being killed: " + error};
        testsupport::page(dm).OnArticleSaveProgress = nullptr;
        testsupport::page(dm).LoadArticles(); // connects again
        const std::size_t selectedAgain = testsupport::page(dm).vdseArticles.SelectedCount();
        const bool second = testsupport::page(dm).SaveArticleVatRates(testsupport::page(dm).vdseVatRates.Record());
        dm.CloseDatabase();
        const Tally t = db.check();
        std::printf(
            "== one tool across a server restart: first save %s, %zu articles left%s, %zu selected again "
            "after connecting anew; second save %s; %d written, %d untouched, %d half-written\n",
            first ? "reported success" : "reported failure", left,
            listLost ? ", the list could not be read" : "", selectedAgain,
            second ? "reported success" : "reported failure", t.written, t.untouched, t.halfWritten);
        for (const std::string& e : t.examples)
            std::printf("      %s\n", e.c_str());
        std::fflush(stdout);
        return !first && left > 0 && left < static_cast<std::size_t>(Units) && listLost &&
               selectedAgain == left && second && t.written == Units && t.halfWritten == 0;
    }

    // The tool killed on either side of a batch's commit: the next start settles the batch
    // the journal holds as pending against the rows, and the journal then knows exactly the
    // articles the database holds as written.
    bool journalAtCommit()
    {
        bool ok = true;
        CrashDb db(Kind::Articles, Units, m_o.port, QString::fromStdString(m_o.databases));
        for (const char* side : {"before-commit", "after-commit"}) {
            db.disconnect();
            std::vector<std::string> args = workerArgs(db);
            args.push_back(side);
            {
                Worker w(args);
                waitForReady(w);
                if (savedWhole(w))
                    throw Fatal{std::string("the tool was not killed ") + side};
            }
            const Tally t = db.check();
            db.disconnect();
            std::size_t journaled = 0;
            {
                data::TMainDM dm(nullptr, testsupport::tillProcess());
                testsupport::connectModule(dm, db.connectionString());
                dm.LoadVatRates();
                const data::TChangeSet* set = dm.NextToTakeBack(data::TPageKind::Articles);
                journaled = set ? set->articles.size() : 0;
                dm.CloseDatabase();
            }
            const bool good = t.halfWritten == 0 && t.written > 0 && static_cast<std::size_t>(t.written) == journaled;
            std::printf("== tool killed %s of a batch: %d articles written, %zu in the journal after the next "
                        "start%s\n",
                        side, t.written, journaled, good ? "" : "  MISMATCH");
            std::fflush(stdout);
            ok = ok && good;
            db.reset();
        }
        return ok;
    }

private:
    std::vector<std::string> workerArgs(const CrashDb& db) const
    {
        const char* mode = db.kind() == Kind::Articles  ? "articles"
                           : db.kind() == Kind::General ? "general"
                           : db.kind() == Kind::Restore ? "restore"
                                                        : "plan";
        return {m_o.worker, mode, db.connectionString().toStdString()};
    }

    static bool savedLine(const std::string& line) { return line.rfind("done 1 ", 0) == 0; }

    static void waitForReady(Worker& w)
    {
        const auto line = w.readLine(ReadyTimeout);
        if (!line || *line != "ready")
            throw Fatal{"the tool did not get ready to save; it wrote: " + w.output()};
    }

    // Whether the worker reported a finished save; reads whatever it wrote until it ended.
    static bool savedWhole(Worker& w)
    {
        bool saved = false;
        while (const auto line = w.readLine(EndTimeout))
            saved = saved || savedLine(*line);
        return saved;
    }

    Millis uninterrupted(CrashDb& db)
    {
        db.disconnect();
        Worker w(workerArgs(db));
        waitForReady(w);
        const auto start = Clock::now();
        const auto line = w.readLine(SaveTimeout);
        const auto took = std::chrono::duration_cast<Millis>(Clock::now() - start);
        if (!line || !savedLine(*line))
            throw Fatal{"the uninterrupted save failed; the tool wrote: " + w.output()};
        if (!w.waitForExit(EndTimeout))
            throw Fatal{"the tool did not end after its save"};
        const Tally t = db.check();
        const int units = db.kind() == Kind::General ? 1 : Units;
        if (t.written != units || t.halfWritten != 0)
            throw Fatal{"the uninterrupted save did not write everything: " + std::to_string(t.written) +
                        " of " + std::to_string(units) +
                        (t.examples.empty() ? "" : "; " + t.examples.front())};
        db.reset();
        return took;
    }

    // Kill moments spread over the whole save: one in each of `trials` equal slices, at a
    // random point of its slice, in random order.
    std::vector<Millis> delays(Millis whole)
    {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<Millis> out;
        for (int i = 0; i < m_o.trials; ++i)
            out.emplace_back(static_cast<long long>(whole.count() * (i + u(m_random)) / m_o.trials));
        std::shuffle(out.begin(), out.end(), m_random);
        return out;
    }

    Figures trials(CrashDb& db, Victim victim, Millis whole)
    {
        Figures f;
        for (const Millis delay : delays(whole)) {
            db.disconnect();
            Worker w(workerArgs(db));
            waitForReady(w);
            std::this_thread::sleep_for(delay);

            bool saved = false;
            if (victim == Victim::Server) {
                if (!m_server.killHard())
                    throw Fatal{"the killed server did not go away"};
                saved = savedWhole(w);
                const bool ended = w.waitForExit(EndTimeout);
                std::string error;
                if (!m_server.start(error))
                    throw Fatal{"the server did not come back after being killed: " + error};
                if (!ended)
                    throw Fatal{"the tool hung after the server went away"};
            } else {
                if (!w.kill())
                    throw Fatal{"the killed tool did not go away"};
                saved = savedWhole(w);
            }

            const Tally t = db.check();
            ++f.trials;
            f.cut += saved ? 0 : 1;
            f.checked += t.written + t.untouched + t.halfWritten;
            f.halfWritten += t.halfWritten;
            std::printf("   %-6s kill after %5lld ms: %4d written, %4d untouched, %d half-written%s\n",
                        victim == Victim::Server ? "server" : "tool", static_cast<long long>(delay.count()),
                        t.written, t.untouched, t.halfWritten, saved ? " (the save had ended)" : "");
            for (const std::string& e : t.examples)
                std::printf("      HALF-WRITTEN: %s\n", e.c_str());
            std::fflush(stdout);
            db.reset();
        }
        return f;
    }

    const Options& m_o;
    Server& m_server;
    std::mt19937 m_random;
};

int envNumber(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: crash_test SERVER_SCRIPT SERVER_ROOT PORT DATABASES WORKER\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    Options o;
    o.script = argv[1];
    o.root = argv[2];
    o.port = std::atoi(argv[3]);
    o.databases = argv[4];
    o.worker = argv[5];
    o.trials = std::max(1, envNumber("KOVANTEL_CRASH_TRIALS", 20));
    o.seed = static_cast<unsigned>(
        envNumber("KOVANTEL_CRASH_SEED", static_cast<int>(std::random_device{}() >> 1)));
    std::printf("crash trials: %d per kind and victim, seed %u (KOVANTEL_CRASH_SEED repeats it)\n", o.trials,
                o.seed);

    adoptOrphans();
    Server server(o.script, o.root, o.port);
    const auto start = Clock::now();
    bool ok = true;
    try {
        std::string error;
        if (!server.start(error))
            throw Fatal{"the private server did not start: " + error};
        CrashRun run(o, server);
        // The worker keeps its journal where the trials can read it.
        setenv("XDG_STATE_HOME",
               CrashDb::stateHome(QString::fromStdString(o.databases)).toLocal8Bit().constData(), 1);
        // KOVANTEL_CRASH_ONLY=journal runs only the kills on either side of a commit.
        const char* only = std::getenv("KOVANTEL_CRASH_ONLY");
        const bool all = !only || !*only;
        if (all)
            for (const Kind kind : {Kind::Articles, Kind::General, Kind::Restore, Kind::Plan})
                ok = run.run(kind) && ok;
        if (all)
            ok = run.recovers() && ok;
        ok = run.journalAtCommit() && ok;
    } catch (const Fatal& f) {
        std::printf("FAILED: %s\n", f.message.c_str());
        ok = false;
    } catch (const std::exception& e) {
        std::printf("FAILED: %s\n", e.what());
        ok = false;
    }
    server.stop();
    std::printf("%s after %lld s\n", ok ? "passed" : "FAILED",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()));
    return ok ? 0 : 1;
}
