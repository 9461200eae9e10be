// Saving new slots for selected articles: the tool's data module against bare loops over
// the same statements, on a database with forced writes on, where each commit waits for
// the disk. Three bare designs: two commits per article, one commit per article, and one
// transaction with a savepoint per article (what the tool does in batches). The large save
// also watches the progress callback: how far apart its calls come and how resident memory
// moves while the save runs.

#include "BareClient.h"
#include "BenchHosts.h"
#include "Compare.h"
#include "ConnectedModule.h"
#include "Paths.h"
#include "SaveSides.h"
#include "data/HostStatements.h"
#include "data/MainData.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <QFile>

#include <algorithm>
#include <memory>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

using namespace Firebird;
using testsupport::HostDb;

namespace bench {

namespace {

// The bare loop's own statements: the tool writes through its batch statement now, and the
// loop stays what it was measured as, an update returning the old pair and the entry in a
// savepoint per article. Without a matching row Firebird still returns one row, all NULL.
constexpr const char* UpdateArticle = R"sql(update
  artikel
set
  mwstsatzih = :mwstsatzih,
  mwstsatzah = :mwstsatzah
where
  (artikelid = :artikelid)
returning
  old.artikelid,
  old.mwstsatzih,
  old.mwstsatzah
)sql";
constexpr const char* SavepointArticle = "savepoint artikel";
constexpr const char* ReleaseArticle = "release savepoint artikel only";

constexpr int OldSlot = SaveOldSlot; // every article starts at in-house 1, out-of-house 1
constexpr int NewInHouse = SaveNewInHouse;
constexpr int NewOutOfHouse = SaveNewOutOfHouse;

void ResetArticles(HostDb& host)
{
    host.exec(QStringLiteral("update artikel set mwstsatzih = :s, mwstsatzah = :s"),
              {{QStringLiteral("s"), OldSlot}});
    host.exec(QStringLiteral("delete from vorgangsprotokoll"));
}

void ExpectWritten(HostDb& host, int articles, const char* who)
{
    const int changed =
        host.scalar(QStringLiteral("select count(*) from artikel where mwstsatzih = :ih and "
                                   "mwstsatzah = :ah"),
                    {{QStringLiteral("ih"), NewInHouse}, {QStringLiteral("ah"), NewOutOfHouse}})
            .toInt();
    if (changed != articles || host.protocolCount() != articles)
        throw std::runtime_error(std::string(who) + " did not write every article");
}

// What the bare loops know of an article before they start, as the tool knows it from its
// loaded list.
struct Article
{
    std::int32_t id = 0;
    QByteArray name; // Windows-1252, cut to 30 characters
    int ih = 0;
    int ah = 0;
};

// "%8.2f" with the German decimal comma.
void rate(char* out, std::size_t size, double v)
{
    std::snprintf(out, size, "%8.2f", v);
    for (char* p = out; *p; ++p)
        if (*p == '.')
            *p = ',';
}

class BareSaver
{
public:
    // `connection`: another way to the same database (a slow line); empty: the host's own.
    explicit BareSaver(HostDb& host, const QString& connection = {})
    {
        att = bare::attach(st, connection.isEmpty() ? host.connectionString() : connection);
        ITransaction* tr = bare::startTransaction(st, att);
        IStatement* s =
            bare::prepare(st, att, tr, "select numwert from einstellungen where lower(schluessel) = ?");
        bare::Message in = bare::inputMessage(st, s);
        bare::Message out = bare::outputMessage(st, s);
        for (int slot = 0; slot < 5; ++slot) {
            const QByteArray key = "mwstsatz" + QByteArray::number(slot);
            in.setText(0, key.constData(), static_cast<std::size_t>(key.size()));
            bare::fetchAll(st, s, tr, &in, out, [&](bare::Message& m) { rates[slot] = m.getDouble(0); });
        }
        bare::release(s);
        update = bare::prepare(st, att, tr, UpdateArticle);
        insert = bare::prepare(st, att, tr, data::sql::qryInsVorgangV8);
        savepoint = bare::prepare(st, att, tr, SavepointArticle);
        releaseSavepoint = bare::prepare(st, att, tr, ReleaseArticle);
        updateIn = bare::inputMessage(st, update);
        updateOut = bare::outputMessage(st, update);
        insertIn = bare::inputMessage(st, insert);
        tr->commit(&st);
        st.check();
    }
    ~BareSaver()
    {
        bare::release(update);
        bare::release(insert);
        bare::release(savepoint);
        bare::release(releaseSavepoint);
        bare::detach(att);
    }

    // The articles as they stand now; untimed, like the tool's list.
    std::vector<Article> load()
    {
        std::vector<Article> list;
        ITransaction* tr = bare::startTransaction(st, att);
        IStatement* s = bare::prepare(
            st, att, tr,
            "select artikelid, bezeichnung, mwstsatzih, mwstsatzah from artikel order by artikelid");
        bare::Message out = bare::outputMessage(st, s);
        bare::fetchAll(st, s, tr, nullptr, out, [&](bare::Message& m) {
            Article a;
            a.id = static_cast<std::int32_t>(m.getInt(0));
            a.name = m.getText(1).left(30);
            a.ih = static_cast<int>(m.getInt(2));
            a.ah = static_cast<int>(m.getInt(3));
            list.push_back(std::move(a));
        });
        bare::release(s);
        tr->commit(&st);
        st.check();
        return list;
    }

    // One article: its update and its protocol entry, each committed by itself (the
    // original design) or both in one commit.
    void save(const Article& a, bool oneCommit)
    {
        ITransaction* tr = bare::startTransaction(st, att);
        updateIn.setInt(0, NewInHouse);
        updateIn.setInt(1, NewOutOfHouse);
        updateIn.setInt(2, a.id);
        update->execute(&st, tr, updateIn.meta(), updateIn.data(), nullptr, nullptr);
        st.check();
        if (!oneCommit) {
            tr->commit(&st);
            st.check();
            tr = bare::startTransaction(st, att);
        }
        const std::size_t n = text(a.name, a.ih, a.ah);
        insertIn.setInt(0, 0);
        insertIn.setText(1, "", 0);
        insertIn.setText(2, buffer, n);
        insertIn.setInt(3, 1);
        insertIn.setInt(4, 9);
        insert->execute(&st, tr, insertIn.meta(), insertIn.data(), nullptr, nullptr);
        st.check();
        tr->commit(&st);
        st.check();
    }

    // Every article that needs it in one transaction, each inside a savepoint released
    // after its entry, one commit at the end. The entry tells the old slots the update
    // returned, as the tool's does.
    void saveInSavepoints(const std::vector<Article>& list)
    {
        ITransaction* tr = bare::startTransaction(st, att);
        updateIn.setInt(0, NewInHouse);
        updateIn.setInt(1, NewOutOfHouse);
        for (const Article& a : list) {
            if (a.ih == NewInHouse && a.ah == NewOutOfHouse)
                continue;
            savepoint->execute(&st, tr, nullptr, nullptr, nullptr, nullptr);
            st.check();
            updateIn.setInt(2, a.id);
            update->execute(&st, tr, updateIn.meta(), updateIn.data(), updateOut.meta(), updateOut.data());
            st.check();
            if (updateOut.isNull(0))
                throw std::runtime_error("the bare savepoint loop missed an article");
            const int oldIh = updateOut.isNull(1) ? -1 : static_cast<int>(updateOut.getInt(1));
            const int oldAh = updateOut.isNull(2) ? -1 : static_cast<int>(updateOut.getInt(2));
            const std::size_t n = text(a.name, oldIh, oldAh);
            insertIn.setInt(0, 0);
            insertIn.setText(1, "", 0);
            insertIn.setText(2, buffer, n);
            insertIn.setInt(3, 1);
            insertIn.setInt(4, 9);
            insert->execute(&st, tr, insertIn.meta(), insertIn.data(), nullptr, nullptr);
            st.check();
            releaseSavepoint->execute(&st, tr, nullptr, nullptr, nullptr, nullptr);
            st.check();
        }
        tr->commit(&st);
        st.check();
    }

    // The entry a save of `a` writes, from the pair the list read.
    QByteArray entryOf(const Article& a) { return QByteArray(buffer, static_cast<qsizetype>(text(a.name, a.ih, a.ah))); }

private:
    double rateOf(int slot) const { return slot >= 0 && slot < 5 ? rates[slot] : 0; }

    std::size_t text(const QByteArray& name, int ih, int ah)
    {
        char oldRate[32], newRate[32];
        int n = std::snprintf(buffer, sizeof buffer, "Artikel VK \"%.*s\" ge\xe4ndert",
                              static_cast<int>(name.size()), name.constData());
        if (ih != NewInHouse) {
            rate(oldRate, sizeof oldRate, rateOf(ih));
            rate(newRate, sizeof newRate, rates[NewInHouse]);
            n += std::snprintf(buffer + n, sizeof buffer - n, "\r\nMwst Satz im Haus: %s %%---> %s %%",
                               oldRate, newRate);
        }
        if (ah != NewOutOfHouse) {
            rate(oldRate, sizeof oldRate, rateOf(ah));
            rate(newRate, sizeof newRate, rates[NewOutOfHouse]);
            n += std::snprintf(buffer + n, sizeof buffer - n,
                               "\r\nMwst Satz au\xdf"
                               "er Haus: %s %%---> %s %%",
                               oldRate, newRate);
        }
        return static_cast<std::size_t>(n);
    }

    bare::Status st;
    IAttachment* att = nullptr;
    IStatement* update = nullptr;
    IStatement* insert = nullptr;
    IStatement* savepoint = nullptr;
    IStatement* releaseSavepoint = nullptr;
    bare::Message updateIn, updateOut, insertIn;
    double rates[5] = {};
    char buffer[512];
};

// Resident memory of this process in bytes, from /proc/self/statm (cheap enough to read
// every few milliseconds).
double ResidentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0;
}

// CPU time of this process (user and system) in milliseconds: the client's share of a save.
double CpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3) +
           (static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3);
}

// What the progress callback sees during one save of the tool: the gaps between its calls
// and resident memory, sampled at most every 10 ms and at the last article.
struct SaveWatch
{
    QElapsedTimer clock; // runs from just before the save is called
    qint64 firstCallNs = -1;
    qint64 lastCallNs = -1;
    qint64 maxGapNs = 0;     // between two progress calls
    std::size_t maxGapAt = 0; // the article whose call ended the largest gap
    std::size_t gapsOver = 0; // gaps longer than the progress display may wait
    std::size_t stalls = 0;   // gaps over 50 ms, far beyond one article's round trips
    qint64 stalledNs = 0;     // their sum
    qint64 lastAnyNs = 0;    // a progress or busy call, or the start
    qint64 maxAnyGapNs = 0;  // from the start to the return, busy calls of the reload included
    qint64 writesDoneNs = 0; // the call after the last article
    qint64 nextSampleNs = 0;
    std::size_t calls = 0;
    double rssStart = 0, rssPeak = 0, rssAtLastArticle = 0, rssAfterReload = 0;
    double cpuMs = 0; // this process, from the call to its return
    std::optional<double> serverCpuAtStart;
    std::optional<double> serverCpuWritesDone; // the server's, at the call after the last article

    void start()
    {
        rssStart = rssPeak = ResidentBytes();
        cpuMs = CpuMs();
        serverCpuAtStart = serverCpuMs();
        clock.start();
    }
    void any(qint64 now)
    {
        maxAnyGapNs = std::max(maxAnyGapNs, now - lastAnyNs);
        lastAnyNs = now;
    }
    bool onProgress(const data::TArticleSaveProgress& p)
    {
        const qint64 now = clock.nsecsElapsed();
        ++calls;
        if (lastCallNs < 0)
            firstCallNs = now;
        else {
            if (now - lastCallNs > maxGapNs) {
                maxGapNs = now - lastCallNs;
                maxGapAt = p.done;
            }
            gapsOver += now - lastCallNs > 200'000'000 ? 1 : 0;
            if (now - lastCallNs > 50'000'000) {
                ++stalls;
                stalledNs += now - lastCallNs;
            }
        }
        lastCallNs = now;
        any(now);
        const bool last = p.done == p.total;
        if (now >= nextSampleNs || last) {
            const double rss = ResidentBytes();
            rssPeak = std::max(rssPeak, rss);
            if (last) {
                rssAtLastArticle = rss;
                writesDoneNs = now;
                serverCpuWritesDone = serverCpuMs();
            }
            nextSampleNs = clock.nsecsElapsed() + 10'000'000;
        }
        return true;
    }
    void end()
    {
        any(clock.nsecsElapsed());
        cpuMs = CpuMs() - cpuMs;
        rssAfterReload = ResidentBytes();
    }
};

// The tool's save of every article: the list read and all selected untimed, the save
// timed as the user waits for it (the list is read again at its end).
double ToolSave(data::TMainDM& dm, HostDb& host, int n, SaveWatch* watch = nullptr)
{
    ResetArticles(host);
    testsupport::page(dm).OpenArticleData();
    testsupport::page(dm).vdseVatRates.SetValue(vat::TSlotSide::InHouse, NewInHouse);
    testsupport::page(dm).vdseVatRates.SetValue(vat::TSlotSide::OutOfHouse, NewOutOfHouse);
    std::vector<std::int32_t> ids;
    for (const vat::TArticleRow& r : testsupport::page(dm).vdseArticles.Rows())
        ids.push_back(r.artikelid);
    for (const std::int32_t id : ids)
        testsupport::page(dm).SelectArticle(id);
    if (watch) {
        testsupport::page(dm).OnArticleSaveProgress = [watch](const data::TArticleSaveProgress& p) {
            return watch->onProgress(p);
        };
        testsupport::page(dm).OnBusy = [watch] { watch->any(watch->clock.nsecsElapsed()); };
        watch->start();
    }
    data::TArticleSaveResult saved;
    const double ms = timeMs([&] { saved = testsupport::page(dm).SaveArticles(testsupport::page(dm).vdseVatRates.Record()); });
    if (watch) {
        watch->end();
        testsupport::page(dm).OnArticleSaveProgress = nullptr;
        testsupport::page(dm).OnBusy = nullptr;
    }
    testsupport::page(dm).CloseArticleData();
    if (!saved.Saved())
        throw std::runtime_error("the tool's save failed: " + (saved.failed.empty()
                                                                   ? saved.failure.message
                                                                   : saved.failed.front().reason.message)
                                                                  .toStdString());
    ExpectWritten(host, n, "the tool");
    return ms;
}

double BareSavepointSave(BareSaver& bare, HostDb& host, int n, double* cpuMs = nullptr)
{
    ResetArticles(host);
    const std::vector<Article> list = bare.load();
    const double cpu = CpuMs();
    const double ms = timeMs([&] { bare.saveInSavepoints(list); });
    if (cpuMs)
        *cpuMs = CpuMs() - cpu;
    ExpectWritten(host, n, "the bare savepoint loop");
    return ms;
}

double MB(double bytes)
{
    return bytes / 1e6;
}

} // namespace

struct BareSaverHandle
{
    BareSaverHandle(HostDb& host, const QString& connection) : saver(host, connection) {}
    BareSaver saver;
};

std::shared_ptr<BareSaverHandle> OpenBareSaver(HostDb& host, const QString& connection)
{
    return std::make_shared<BareSaverHandle>(host, connection);
}

double TimeBareSavepointSave(BareSaverHandle& bare, HostDb& host, int n)
{
    return BareSavepointSave(bare.saver, host, n);
}

double TimeToolSave(data::TMainDM& dm, HostDb& host, int n, double* committedMs, double* serverCpu)
{
    if (!committedMs)
        return ToolSave(dm, host, n);
    SaveWatch watch;
    const double ms = ToolSave(dm, host, n, &watch);
    *committedMs = static_cast<double>(watch.writesDoneNs) / 1e6;
    if (serverCpu)
        *serverCpu = watch.serverCpuAtStart && watch.serverCpuWritesDone
                         ? *watch.serverCpuWritesDone - *watch.serverCpuAtStart
                         : -1;
    return ms;
}

std::vector<BareEntry> BareEntries(BareSaverHandle& bare)
{
    std::vector<BareEntry> entries;
    for (const Article& a : bare.saver.load())
        entries.push_back({a.id, bare.saver.entryOf(a)});
    return entries;
}

void ResetSaveArticles(HostDb& host)
{
    ResetArticles(host);
}

void ExpectSaved(HostDb& host, int articles, const char* who)
{
    ExpectWritten(host, articles, who);
}

void RunSavePath(const Options& o, Table& table)
{
    const int n = o.saveArticles;
    progress(QStringLiteral("article save: %1 articles, forced writes on").arg(n));
    HostDb host;
    host.fillStandard();
    BuildArticles(host, n, 10);
    SetForcedWrites(host);
    ResetArticles(host);

    data::TMainDM dm(nullptr, testsupport::tillProcess());
    testsupport::connectModule(dm, host.connectionString());
    dm.LoadVatRates();

    BareSaver bare(host);

    auto loop = [&](bool oneCommit) {
        ResetArticles(host);
        const std::vector<Article> list = bare.load();
        const double ms = timeMs([&] {
            for (const Article& a : list)
                if (a.ih != NewInHouse || a.ah != NewOutOfHouse)
                    bare.save(a, oneCommit);
        });
        ExpectWritten(host, n, "the bare loop");
        return ms;
    };

    // Four sides: the tool against each design, in one rotation so that all of them see
    // the same machine.
    std::vector<double> t, a, b, c;
    for (int r = 0; r < o.saveRounds; ++r) {
        for (int k = 0; k < 4; ++k) {
            switch ((r + k) % 4) {
            case 0:
                t.push_back(ToolSave(dm, host, n));
                break;
            case 1:
                a.push_back(loop(false));
                break;
            case 2:
                b.push_back(loop(true));
                break;
            default:
                c.push_back(BareSavepointSave(bare, host, n));
                break;
            }
        }
    }
    const double toolMs = median(t);
    table.addRatio(QStringLiteral("1a article save, %1 articles").arg(n), toolMs,
                   QStringLiteral("(two commits per article)"), median(a), 0.7);
    table.addRatio(QStringLiteral("1b article save, %1 articles").arg(n), toolMs,
                   QStringLiteral("(one commit per article)"), median(b), 0.4);
    table.addRatio(QStringLiteral("1c article save, %1 articles").arg(n), toolMs,
                   QStringLiteral("(savepoint per article, one commit)"), median(c), 0.6);
}

void RunBigSavePath(const Options& o, Table& table)
{
    const int n = o.bigSaveArticles;
    if (o.quick)
        progress(QStringLiteral("large article save: quick run, %1 articles stand in for 100000").arg(n));
    progress(QStringLiteral("large article save: %1 articles, forced writes on").arg(n));
    HostDb host;
    const double built = timeMs([&] {
        host.fillStandard();
        BuildArticles(host, n, o.bigGroups);
    });
    progress(QStringLiteral("host with %1 articles made in %2 ms").arg(n).arg(built, 0, 'f', 0));
    SetForcedWrites(host);

    data::TMainDM dm(nullptr, testsupport::tillProcess());
    testsupport::connectModule(dm, host.connectionString());
    dm.LoadVatRates();
    BareSaver bare(host);

    // The watch is kept from the median round of the tool.
    std::vector<double> t, c, bareCpu;
    std::vector<SaveWatch> watches(static_cast<std::size_t>(o.bigSaveRounds));
    for (int r = 0; r < o.bigSaveRounds; ++r) {
        auto tool = [&] {
            t.push_back(ToolSave(dm, host, n, &watches[static_cast<std::size_t>(r)]));
            progress(QStringLiteral("  tool: %1 ms").arg(t.back(), 0, 'f', 0));
        };
        auto baseline = [&] {
            double cpu = 0;
            c.push_back(BareSavepointSave(bare, host, n, &cpu));
            bareCpu.push_back(cpu);
            progress(QStringLiteral("  bare savepoint loop: %1 ms").arg(c.back(), 0, 'f', 0));
        };
        if (r % 2 == 0) {
            baseline();
            tool();
        } else {
            tool();
            baseline();
        }
    }
    const double toolMs = median(t);
    const auto mid = std::min_element(t.begin(), t.end(), [&](double x, double y) {
        return std::abs(x - toolMs) < std::abs(y - toolMs);
    });
    const SaveWatch& w = watches[static_cast<std::size_t>(mid - t.begin())];
    if (w.calls < static_cast<std::size_t>(n) + 1)
        throw std::runtime_error("the progress callback was not told of every article");

    table.addRatio(QStringLiteral("1d article save, %1 articles").arg(n), toolMs,
                   QStringLiteral("(savepoint per article, one commit)"), median(c), 0.6);
    table.addLimit(QStringLiteral("1e resident growth during the %1 save").arg(n), MB(w.rssPeak - w.rssStart),
                   QStringLiteral("MB"), 10);
    table.addLimit(QStringLiteral("1f progress: largest gap between calls"), static_cast<double>(w.maxGapNs) / 1e6,
                   QStringLiteral("ms"), 200, true);
    table.addNote(QStringLiteral("1d: writes until the last progress call %1 ms, list read again %2 ms; "
                                 "%3 progress calls, the first after %4 ms; CPU of this process %5 ms "
                                 "(bare loop: %6 ms)")
                      .arg(static_cast<double>(w.writesDoneNs) / 1e6, 0, 'f', 0)
                      .arg(toolMs - static_cast<double>(w.writesDoneNs) / 1e6, 0, 'f', 0)
                      .arg(w.calls)
                      .arg(static_cast<double>(w.firstCallNs) / 1e6, 0, 'f', 1)
                      .arg(w.cpuMs, 0, 'f', 0)
                      .arg(median(bareCpu), 0, 'f', 0));
    table.addNote(QStringLiteral("1e: resident %1 MB at the start, peak %2 MB, %3 MB at the last article, "
                                 "%4 MB after the list was read again")
                      .arg(MB(w.rssStart), 0, 'f', 1)
                      .arg(MB(w.rssPeak), 0, 'f', 1)
                      .arg(MB(w.rssAtLastArticle), 0, 'f', 1)
                      .arg(MB(w.rssAfterReload), 0, 'f', 1));
    table.addNote(QStringLiteral("1f: largest gap ended at article %1 (batches of %2 articles or %3 ms); %4 gaps "
                                 "over 200 ms, %6 over 50 ms taking %7 ms in all; largest gap from the call to its return, busy calls of the "
                                 "reload counted as display updates: %5 ms")
                      .arg(w.maxGapAt)
                      .arg(dm.ArticleBatchSize)
                      .arg(dm.ArticleBatchMs)
                      .arg(w.gapsOver)
                      .arg(static_cast<double>(w.maxAnyGapNs) / 1e6, 0, 'f', 1)
                      .arg(w.stalls)
                      .arg(static_cast<double>(w.stalledNs) / 1e6, 0, 'f', 0));
    if (o.quick)
        table.addNote(QStringLiteral("1d-1f: quick run, %1 articles in place of 100000").arg(n));
}

} // namespace bench
