#include "HostDb.h"
#include "OtherTill.h"
#include "data/MainData.h"
#include "records/RecordLines.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanReturn.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using data::TMainDM;
using data::TPageKind;
using testsupport::HostDb;

namespace {

// The usual host (slots 19, 7, 0, 10.7, 5.5) with articles 1..n in "Getränke" on 1/2, a
// state folder of its own and a program folder holding the program and its Kovantel.ini,
// so that `kovantel-mwst --apply-due` works on the same database and the same plans. A new
// module on the same folders is the tool started again.
struct Plans
{
    explicit Plans(int articles = 3, const QString& server = QStringLiteral("main"))
        : host(testsupport::ProtocolForm::V8, server)
    {
        previousState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        host.fillStandard();
        host.addWarengruppe(2, QStringLiteral("Getränke"));
        for (int id = 1; id <= articles; ++id)
            host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 2, 1, 2);
        host.writeIni(folder.path());
    }
    ~Plans()
    {
        dm.reset();
        qputenv("XDG_STATE_HOME", previousState);
    }
    TMainDM& start() { return *(dm = module()); }
    std::unique_ptr<TMainDM> module()
    {
        data::TProcessInfo info;
        info.ProgramFolder = folder.path() + QLatin1Char('/');
        info.FirstArgument = QStringLiteral("/Kasse1");
        auto m = std::make_unique<TMainDM>(nullptr, info);
        // Opened as the tool opens: its journal and plans are where `--apply-due` finds them.
        const data::OpenOutcome outcome = data::OpenDatabase(*m).outcome;
        EXPECT_TRUE(outcome == data::OpenOutcome::Ready || outcome == data::OpenOutcome::ReadyBeforeChangeDate) << outcome;
        m->LoadVatRates();
        testsupport::page(*m).OpenArticleData();
        return m;
    }
    // Plans articles `ids` onto ih/ah, due `secs` from the server's now.
    QDateTime planArticles(const std::vector<int>& ids, int ih, int ah, int secs = 2)
    {
        testsupport::page(*dm).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, ih);
        testsupport::page(*dm).dsoNewVatRates.SetValue(vat::TSlotSide::OutOfHouse, ah);
        for (int id : ids)
            testsupport::page(*dm).SelectArticle(id);
        const QDateTime due = dm->ServerNow().addSecs(secs);
        EXPECT_TRUE(testsupport::page(*dm).PlanArticleChange(due)) << testsupport::page(*dm).LastFailure.message.toStdString();
        return due;
    }
    QDateTime planGeneral(const std::vector<std::pair<int, float>>& rates, int secs = 2)
    {
        vat::TVatRateSlots target = dm->VatRates;
        for (const auto& [slot, rate] : rates)
            target[slot].Rate = rate;
        const QDateTime due = dm->ServerNow().addSecs(secs);
        EXPECT_TRUE(data::PlanGeneralChange(*dm, target, due).Made());
        return due;
    }
    void waitFor(const QDateTime& due)
    {
        while (dm->ServerNow() < due)
            QThread::msleep(50);
    }
    QString pairOf(int id)
    {
        const auto r =
            host.rows(QStringLiteral("select mwstsatzih, mwstsatzah from artikel where artikelid = :id"),
                      {{QStringLiteral("id"), id}});
        return r.empty() ? QString() : r.front().join(QLatin1Char('/'));
    }
    double rateOf(int slot)
    {
        return host
            .scalar(QStringLiteral("select numwert from einstellungen where lower(schluessel) = :k"),
                    {{QStringLiteral("k"), QStringLiteral("mwstsatz%1").arg(slot)}})
            .toDouble();
    }
    int entries(int category)
    {
        return host
            .scalar(QStringLiteral("select count(*) from vorgangsprotokoll where kategorie = :k"),
                    {{QStringLiteral("k"), category}})
            .toInt();
    }
    // Starts the program copied into the program folder, as the timer would.
    std::unique_ptr<QProcess> startApplyDue()
    {
        const QString program = folder.filePath(QStringLiteral("kovantel-mwst"));
        if (!QFile::exists(program))
            QFile::copy(QStringLiteral(KOVANTEL_PROGRAM), program);
        auto p = std::make_unique<QProcess>();
        p->setProgram(program);
        p->setArguments({QStringLiteral("--apply-due")});
        p->start();
        return p;
    }
    struct Run
    {
        int code = -1;
        QStringList lines; // one per plan
        QString output;
    };
    static Run finish(QProcess& p)
    {
        Run r;
        EXPECT_TRUE(p.waitForFinished(60000));
        r.code = p.exitCode();
        r.output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        for (const QString& l : r.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!l.startsWith(QLatin1Char(' ')) && l.contains(QStringLiteral("geschrieben")))
                r.lines << l;
        return r;
    }
    Run applyDue() { return finish(*startApplyDue()); }

    QByteArray previousState;
    QTemporaryDir state;
    HostDb host;
    QTemporaryDir folder;
    std::unique_ptr<TMainDM> dm;
};

QString reasons(const data::TPlanResult& r)
{
    return r.reasons.join(QLatin1Char('\n'));
}

// Both kinds wait for their time and then go through the saves: every item written with its
// entries, recorded in the journal so that it can be taken back, and the plans gone. A time
// that has passed is refused.
TEST(Plans, GeneralAndArticlePlansRunAtTheirTimeAndNotBefore)
{
    Plans t;
    TMainDM& dm = t.start();
    dm.ArticleBatchSize = 2;
    testsupport::page(dm).SelectArticle(1);
    testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 4);
    testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::OutOfHouse, 3);
    EXPECT_FALSE(testsupport::page(dm).PlanArticleChange(dm.ServerNow().addSecs(-60)));
    testsupport::page(dm).UnselectArticle(1);

    // An hour ahead, and the module's clock moved on: nothing here waits for the clock.
    const QDateTime articlesDue = t.planArticles({1, 2, 3}, 4, 3, 3600);
    const QDateTime generalDue = t.planGeneral({{1, 9.5f}, {3, 11}}, 3660);
    ASSERT_EQ(dm.Plans().size(), 2u);
    EXPECT_TRUE(testsupport::applyDuePlans(dm).empty());
    dm.PassTime(dm.ServerNow().msecsTo(articlesDue) - 5000);
    EXPECT_TRUE(testsupport::applyDuePlans(dm).empty());
    EXPECT_EQ(t.pairOf(1), QStringLiteral("1/2"));

    dm.PassTime(5000);
    auto results = testsupport::applyDuePlans(dm);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].kind, TPageKind::Articles);
    EXPECT_TRUE(results[0].carriedOut) << reasons(results[0]).toStdString();
    EXPECT_EQ(results[0].written, 3u);
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(t.pairOf(id), QStringLiteral("4/3")) << id;
    EXPECT_EQ(t.entries(9), 3);
    EXPECT_DOUBLE_EQ(t.rateOf(1), 7);

    dm.PassTime(dm.ServerNow().msecsTo(generalDue));
    results = testsupport::applyDuePlans(dm);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].kind, TPageKind::General);
    EXPECT_TRUE(results[0].carriedOut) << reasons(results[0]).toStdString();
    EXPECT_EQ(results[0].written, 2u);
    EXPECT_DOUBLE_EQ(t.rateOf(1), 9.5);
    EXPECT_DOUBLE_EQ(t.rateOf(3), 11);
    EXPECT_EQ(t.entries(6), 1);
    EXPECT_TRUE(dm.Plans().empty());
    EXPECT_FALSE(dm.trcKovantel.Active());

    // Undoable as a save is.
    ASSERT_NE(dm.NextToTakeBack(TPageKind::General), nullptr);
    EXPECT_TRUE(data::TakeBackGeneralSet(dm).complete);
    EXPECT_DOUBLE_EQ(t.rateOf(1), 7);
    ASSERT_NE(dm.NextToTakeBack(TPageKind::Articles), nullptr);
    EXPECT_TRUE(testsupport::takeBackArticles(dm).complete);
    EXPECT_EQ(t.pairOf(2), QStringLiteral("1/2"));
}

// The time of a plan is the database server's: on a server whose clock says 31.12.2023, a
// plan for 00:00 of the new year stays pending although this machine's clock is long past
// it, while one due a moment after the server's now runs.
TEST(Plans, TheTimeIsTheServersClock)
{
    Plans t(2, QStringLiteral("d20231231"));
    TMainDM& dm = t.start();
    ASSERT_EQ(dm.ServerNow().date(), QDate(2023, 12, 31));
    ASSERT_GT(QDate::currentDate(), QDate(2024, 1, 1));
    const QDateTime soon = t.planArticles({1}, 0, 2);
    testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 4);
    testsupport::page(dm).SelectArticle(2);
    EXPECT_TRUE(testsupport::page(dm).PlanArticleChange(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)))
        << testsupport::page(dm).LastFailure.message.toStdString();
    ASSERT_EQ(dm.Plans().size(), 2u);

    t.waitFor(soon);
    const auto results = testsupport::applyDuePlans(dm);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].written, 1u);
    EXPECT_EQ(t.pairOf(1), QStringLiteral("0/2"));
    EXPECT_EQ(t.pairOf(2), QStringLiteral("1/2"));
    ASSERT_EQ(dm.Plans().size(), 1u);
    EXPECT_EQ(dm.Plans().front().due, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
}

// What someone else changed after the plan was made stays as they left it and is named;
// the rest of the plan goes through.
TEST(Plans, ItemsChangedSincePlanningAreSkippedAndReported)
{
    Plans t(4);
    TMainDM& dm = t.start();
    const QDateTime due = t.planArticles({1, 2, 3, 4}, 4, 3);
    t.planGeneral({{1, 9.5f}, {3, 11}});
    t.host.exec(QStringLiteral("update artikel set mwstsatzih = 0, mwstsatzah = 0 where artikelid = 2"));
    t.host.exec(QStringLiteral("update artikel set mwstsatzih = 4, mwstsatzah = 3 where artikelid = 3"));
    t.host.exec(QStringLiteral("delete from artikel where artikelid = 4"));
    t.host.setRate(3, 12);

    t.waitFor(due.addSecs(1));
    const auto results = testsupport::applyDuePlans(dm);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& r : results) {
        EXPECT_TRUE(r.carriedOut);
        EXPECT_EQ(r.failed, 0u);
        if (r.kind == TPageKind::Articles) {
            // Article 3 holds the chosen pair already: nothing lost, nothing to report.
            EXPECT_EQ(r.written, 1u);
            EXPECT_EQ(r.skipped, 2u);
            EXPECT_EQ(reasons(r), QStringLiteral("Artikel 2 (Getränke): inzwischen geändert\n"
                                                 "Artikel 4 (Getränke): nicht mehr vorhanden"));
        } else {
            EXPECT_EQ(r.written, 1u);
            EXPECT_EQ(r.skipped, 1u);
            EXPECT_EQ(reasons(r), QStringLiteral("Mwst Satz 3: inzwischen geändert"));
        }
    }
    EXPECT_EQ(t.pairOf(1), QStringLiteral("4/3"));
    EXPECT_EQ(t.pairOf(2), QStringLiteral("0/0"));
    EXPECT_EQ(t.entries(9), 1);
    EXPECT_DOUBLE_EQ(t.rateOf(1), 9.5);
    EXPECT_DOUBLE_EQ(t.rateOf(3), 12);
}

// Rows another till holds cannot be written now: the plan stays, with only them and why,
// and the next run finishes it.
TEST(Plans, LockedRowsKeepThePlanPendingWithItsReason)
{
    Plans t;
    TMainDM& dm = t.start();
    const QDateTime due = t.planArticles({1, 2, 3}, 4, 3);
    testsupport::OtherTill till(t.host);
    till.holdArticle(2);
    t.waitFor(due);
    auto results = testsupport::applyDuePlans(dm);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].carriedOut);
    EXPECT_EQ(results[0].written, 2u);
    EXPECT_EQ(results[0].failed, 1u);
    auto pending = dm.Plans();
    ASSERT_EQ(pending.size(), 1u);
    ASSERT_EQ(pending[0].articles.size(), 1u);
    EXPECT_EQ(pending[0].articles[0].artikelid, 2);
    EXPECT_FALSE(pending[0].reason.isEmpty());
    EXPECT_FALSE(pending[0].claimed);

    till.release();
    results = testsupport::applyDuePlans(dm);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].carriedOut) << reasons(results[0]).toStdString();
    EXPECT_EQ(results[0].written, 1u);
    EXPECT_EQ(t.pairOf(2), QStringLiteral("4/3"));
    EXPECT_EQ(t.entries(9), 3);
    EXPECT_TRUE(dm.Plans().empty());
}

// A plan is read back whole by the tool started again; a deleted one never runs.
TEST(Plans, PlansSurviveARestartAndADeletedOneDoesNotRun)
{
    Plans t;
    t.start();
    const QDateTime due = t.planArticles({1}, 4, 3);
    testsupport::page(*t.dm).UnselectArticle(1);
    t.planArticles({2}, 0, 0);
    t.planGeneral({{1, 9.5f}});

    TMainDM& dm = t.start();
    auto plans = dm.Plans();
    ASSERT_EQ(plans.size(), 3u);
    const auto articlePlan = std::find_if(plans.begin(), plans.end(), [](const data::TPlan& p) {
        return p.kind == TPageKind::Articles && p.articles.front().artikelid == 2;
    });
    ASSERT_NE(articlePlan, plans.end());
    EXPECT_EQ(articlePlan->articles.front().artikelbezeichnung, QStringLiteral("Artikel 2"));
    EXPECT_EQ(articlePlan->articles.front().warengruppe, QStringLiteral("Getränke"));
    EXPECT_EQ(articlePlan->articles.front().oldIh, 1);
    EXPECT_EQ(articlePlan->articles.front().newAh, 0);
    EXPECT_EQ(articlePlan->station, QStringLiteral("Kasse1"));
    EXPECT_TRUE(dm.DeletePlan(articlePlan->id));
    EXPECT_FALSE(dm.DeletePlan(articlePlan->id));

    t.waitFor(due.addSecs(1));
    const auto results = testsupport::applyDuePlans(dm);
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(t.pairOf(1), QStringLiteral("4/3"));
    EXPECT_EQ(t.pairOf(2), QStringLiteral("1/2"));
    EXPECT_DOUBLE_EQ(t.rateOf(1), 9.5);
    EXPECT_TRUE(dm.Plans().empty());
}

// The open tool and several timer runs at the same minute: each plan is carried out by one
// of them, once.
TEST(Plans, RunsAtOnceCarryOutAPlanOnce)
{
    Plans t(200);
    TMainDM& dm = t.start();
    std::vector<int> all;
    for (int id = 1; id <= 200; ++id)
        all.push_back(id);
    const QDateTime due = t.planArticles(all, 4, 3, 3);
    t.planGeneral({{1, 9.5f}}, 3);
    auto other = t.module();
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 3; ++i)
        runs.push_back(t.startApplyDue());
    // The timer runs start now and then; the modules wait for the minute.
    t.waitFor(due);
    std::size_t carried = 0;
    for (TMainDM* m : {&dm, other.get()})
        for (const auto& r : testsupport::applyDuePlans(*m))
            carried += r.carriedOut;
    for (auto& p : runs) {
        const auto run = Plans::finish(*p);
        carried += run.lines.size();
        EXPECT_EQ(run.code, 0) << run.output.toStdString();
    }
    EXPECT_EQ(carried, 2u);
    EXPECT_EQ(t.entries(9), 200);
    EXPECT_EQ(t.entries(6), 1);
    EXPECT_TRUE(dm.Plans().empty());
}

// A run that died while carrying a plan out leaves it claimed, part of it written: while its
// lock is held nobody else runs it; once the process is gone the next run takes it again
// and writes only the rest, each article once.
TEST(Plans, APlanWhoseRunDiedIsTakenAgainAndWritesOnlyTheRest)
{
    Plans t;
    TMainDM& dm = t.start();
    const QDateTime due = t.planArticles({1, 2, 3}, 4, 3);
    t.waitFor(due);
    const QString id = dm.Plans().front().id;
    auto dying = std::make_unique<data::TPlanStore>(data::TJournal::DefaultDirectory(), dm.JournalKey());
    ASSERT_TRUE(dying->Claim(id));
    t.host.exec(QStringLiteral("update artikel set mwstsatzih = 4, mwstsatzah = 3 where artikelid = 1"));
    EXPECT_TRUE(testsupport::applyDuePlans(dm).empty());
    ASSERT_EQ(dm.Plans().size(), 1u);
    EXPECT_TRUE(dm.Plans().front().claimed);
    EXPECT_FALSE(dm.DeletePlan(id));

    dying.reset(); // its process ends, and the lock with it
    const auto results = testsupport::applyDuePlans(dm);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].carriedOut) << reasons(results[0]).toStdString();
    EXPECT_EQ(results[0].written, 2u);
    EXPECT_EQ(results[0].skipped, 0u);
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(t.pairOf(id), QStringLiteral("4/3")) << id;
    EXPECT_EQ(t.entries(9), 2);
    EXPECT_TRUE(dm.Plans().empty());
    EXPECT_TRUE(QDir(data::TJournal::DefaultDirectory())
                    .entryList({QStringLiteral("plan-*")}, QDir::Files)
                    .isEmpty());
}

// The timer's exit code: 0 when all was written (or nothing was due), 1 when anything was
// skipped, 2 without a database.
TEST(Plans, ApplyDueTellsTheTimerByItsExitCode)
{
    Plans t;
    TMainDM& dm = t.start();
    t.planArticles({1}, 4, 3, 3600);
    auto run = t.applyDue();
    EXPECT_EQ(run.code, 0) << run.output.toStdString();
    EXPECT_TRUE(run.lines.isEmpty()) << run.output.toStdString();
    ASSERT_EQ(dm.Plans().size(), 1u);
    dm.DeletePlan(dm.Plans().front().id);

    testsupport::page(dm).UnselectArticle(1);
    QDateTime due = t.planArticles({2}, 4, 3);
    t.waitFor(due);
    run = t.applyDue();
    EXPECT_EQ(run.code, 0) << run.output.toStdString();
    ASSERT_EQ(run.lines.size(), 1) << run.output.toStdString();
    EXPECT_EQ(run.lines[0], QStringLiteral("Test  ") + due.toString(QStringLiteral("dd.MM.yyyy HH:mm")) +
                                QStringLiteral("  Artikel  geschrieben 1, übersprungen 0, fehlgeschlagen 0"));
    EXPECT_EQ(t.pairOf(2), QStringLiteral("4/3"));

    testsupport::page(dm).UnselectArticle(2);
    due = t.planArticles({3}, 4, 3);
    t.host.exec(QStringLiteral("update artikel set mwstsatzih = 0 where artikelid = 3"));
    t.waitFor(due);
    run = t.applyDue();
    EXPECT_EQ(run.code, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("Artikel 3 (Getränke): inzwischen geändert")))
        << run.output.toStdString();

    t.planGeneral({{1, 9.5f}}, 3600);
    t.host.writeIni(t.folder.path(), QStringLiteral("127.0.0.1/1"));
    run = t.applyDue();
    EXPECT_EQ(run.code, 2) << run.output.toStdString();
}

// A plan's rows written but not its journal: the run says so and exits 1, for the rows
// cannot be taken back. The journal's path is a directory, which no one, not even root,
// can write as a file.
TEST(Plans, ApplyDueExitsOneWhenTheJournalCannotBeWritten)
{
    Plans t;
    TMainDM& dm = t.start();
    const QString journal = dm.Journal().FileName();
    const QDateTime due = t.planArticles({1, 2}, 4, 3);
    QFile::remove(journal);
    ASSERT_TRUE(QDir().mkpath(journal));
    t.waitFor(due);

    const auto run = t.applyDue();
    EXPECT_EQ(run.code, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("Das Änderungsjournal konnte nicht geschrieben werden")))
        << run.output.toStdString();
    EXPECT_TRUE(
        run.output.contains(QStringLiteral("Artikel  geschrieben 2, übersprungen 0, fehlgeschlagen 0\n")))
        << run.output.toStdString();
    EXPECT_EQ(t.pairOf(1), QStringLiteral("4/3"));
    EXPECT_EQ(t.pairOf(2), QStringLiteral("4/3"));
    EXPECT_EQ(t.entries(9), 2);
    EXPECT_TRUE(QFileInfo(journal).isDir());
}

// The plan file of `id`, pending.
QString planFile(const QString& id)
{
    const QStringList names =
        QDir(data::TJournal::DefaultDirectory())
            .entryList({QStringLiteral("plan-*-") + id + QStringLiteral(".txt")}, QDir::Files);
    return names.size() == 1 ? QDir(data::TJournal::DefaultDirectory()).filePath(names.front()) : QString();
}

QList<QByteArray> fileLines(const QString& name)
{
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    QList<QByteArray> lines = f.readAll().split('\n');
    lines.removeLast();
    return lines;
}

void writeLines(const QString& name, const QList<QByteArray>& lines)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QByteArray& l : lines)
        f.write(l + '\n');
}

// The line starting with `tag`, its fields changed by `change` and sealed again, as someone
// who knows the format would write it.
void resealed(QList<QByteArray>& lines, const QString& tag, const std::function<void(QStringList&)>& change)
{
    for (QByteArray& l : lines) {
        auto fields = records::OpenSealedLine(l);
        if (fields && fields->front() == tag) {
            change(*fields);
            l = records::SealedLine(*fields);
            l.chop(1);
            return;
        }
    }
    ADD_FAILURE() << "no line " << tag.toStdString();
}

// Plans damaged in each way the timer may meet them, and one whose files cannot be renamed:
// every one is named, nothing of them is written, the intact plan beside them runs, and the
// exit code says that not all went through.
TEST(Plans, DamagedOrUnclaimablePlansAreNamedAndTheRunExitsOne)
{
    Plans t(7);
    TMainDM& dm = t.start();
    using Damage = std::function<void(const QString& file)>;
    const std::vector<std::pair<const char*, Damage>> cases = {
        {"cut short", [](const QString& f) { QFile(f).resize(QFileInfo(f).size() - 30); }},
        {"another database's",
         [](const QString& f) {
             auto lines = fileLines(f);
             resealed(lines, QStringLiteral("KOVANTEL-MWST-PLAN"),
                      [](QStringList& x) { x[2] = QStringLiteral("x"); });
             writeLines(f, lines);
         }},
        {"due 2020-13-01",
         [](const QString& f) {
             auto lines = fileLines(f);
             resealed(lines, QStringLiteral("PLAN"),
                      [](QStringList& x) { x[2] = QStringLiteral("2020-13-01T00:00:00"); });
             writeLines(f, lines);
         }},
        {"a changed new slot",
         [](const QString& f) {
             auto lines = fileLines(f);
             for (QByteArray& l : lines)
                 if (l.startsWith("ART\t"))
                     l.replace("\t4\t3\t", "\t9\t3\t");
             writeLines(f, lines);
         }},
        {"an article line deleted",
         [](const QString& f) {
             auto lines = fileLines(f);
             lines.removeIf([](const QByteArray& l) { return l.startsWith("ART\t"); });
             writeLines(f, lines);
         }},
        {"its lock cannot be made",
         [](const QString& f) {
             QDir().mkpath(QString(f).replace(QStringLiteral(".txt"), QStringLiteral(".lock")));
         }},
    };
    std::vector<QString> files;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        testsupport::page(dm).UnselectArticle(static_cast<int>(i));
        QStringList before;
        for (const auto& p : dm.Plans())
            before << p.id;
        t.planArticles({static_cast<int>(i) + 1}, 4, 3, 1);
        // Plans due in the same second may list in any order: the new one is the one not
        // there before.
        QString made;
        for (const auto& p : dm.Plans())
            if (!before.contains(p.id))
                made = p.id;
        ASSERT_FALSE(made.isEmpty());
        files.push_back(planFile(made));
        ASSERT_FALSE(files.back().isEmpty());
    }
    testsupport::page(dm).UnselectArticle(6);
    t.waitFor(t.planArticles({7}, 4, 3, 1));
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i].second(files[i]);

    const auto run = t.applyDue();
    EXPECT_EQ(run.code, 1) << run.output.toStdString();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(run.output.contains(QDir::toNativeSeparators(files[i]))) << cases[i].first << "\n"
                                                                             << run.output.toStdString();
        EXPECT_EQ(t.pairOf(static_cast<int>(i) + 1), QStringLiteral("1/2")) << cases[i].first;
    }
    EXPECT_TRUE(run.output.contains(QStringLiteral("gehört zu einer anderen Datenbank")))
        << run.output.toStdString();
    EXPECT_EQ(run.lines.size(), 1) << run.output.toStdString();
    EXPECT_EQ(t.pairOf(7), QStringLiteral("4/3"));
    // The window's module names the damaged ones too, and lists only what it can read.
    EXPECT_EQ(dm.Plans().size(), 1u);
    EXPECT_EQ(dm.ReadPlans().problems.size(), 5);
}

// A plan write that fails part-way (here the file size limit of a child process, as a full
// disk does) is told, and neither a new plan nor a rewritten one replaces what was there.
TEST(Plans, AFailedPlanWriteIsToldAndLeavesTheOldPlan)
{
    Plans t;
    TMainDM& dm = t.start();
    t.planArticles({1}, 4, 3, 3600);
    const data::TPlan before = dm.Plans().front();
    const QStringList filesBefore = QDir(data::TJournal::DefaultDirectory()).entryList(QDir::Files);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
        int failures = 0;
        // A new plan through the module, as "Vormerken" makes it.
        testsupport::page(dm).SelectArticle(2);
        if (!testsupport::page(dm).PlanArticleChange(dm.ServerNow().addSecs(3600)) &&
            testsupport::page(dm).LastFailure.message.startsWith(QStringLiteral("Nicht vorgemerkt: ")))
            ++failures;
        // The pending plan rewritten larger, as a run that leaves part of it does.
        data::TPlanStore store(data::TJournal::DefaultDirectory(), dm.JournalKey());
        data::TPlan bigger = before;
        bigger.reason = QString(300, QLatin1Char('x'));
        if (!store.Release(bigger) && !store.WriteFailure().isEmpty())
            ++failures;
        if (!store.Save(bigger) && !store.WriteFailure().isEmpty())
            ++failures;
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    const auto after = dm.Plans();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].id, before.id);
    EXPECT_TRUE(after[0].reason.isEmpty());
    EXPECT_EQ(after[0].articles.size(), 1u);
    EXPECT_TRUE(dm.ReadPlans().problems.isEmpty());
    EXPECT_EQ(QDir(data::TJournal::DefaultDirectory()).entryList(QDir::Files), filesBefore);
}

// The window asks for the plans every second: an unchanged plan file is read once, and read
// again when it is replaced.
TEST(Plans, AnUnchangedPlanIsReadOnce)
{
    QTemporaryDir dir;
    data::TPlanStore store(dir.path(), QStringLiteral("key"));
    data::TPlan plan;
    plan.id = data::TPlanStore::NewId();
    plan.due = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    plan.kind = TPageKind::General;
    plan.rateSlots.push_back({1, 7, 9});
    ASSERT_TRUE(store.Save(plan));
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(store.Plans().size(), 1u);
    EXPECT_EQ(store.FilesRead(), 1u);
    plan.rateSlots.push_back({3, 10.7, 11});
    ASSERT_TRUE(store.Save(plan));
    ASSERT_EQ(store.Plans().front().rateSlots.size(), 2u);
    EXPECT_EQ(store.FilesRead(), 2u);
}

} // namespace

namespace {

// The protocol's entries from `after` on, as the host holds them: what a run wrote.
QStringList entriesSince(HostDb& host, int after)
{
    QStringList out;
    for (const QStringList& row : host.rows(QStringLiteral("select kategorie, vorgang from vorgangsprotokoll where "
                                                           "id > :after order by id"),
                                            {{QStringLiteral("after"), after}}))
        out << row.join(QLatin1Char('|'));
    return out;
}

int lastEntry(HostDb& host)
{
    return host.scalar(QStringLiteral("select coalesce(max(id), 0) from vorgangsprotokoll")).toInt();
}

} // namespace

// A change of articles for a limited time: planned as a pair, carried out at its minute, and
// at the end's minute put back as "Rückgängig" would: an article a till changed in between
// is left alone and named, the others go back, with the entries a take-back writes.
TEST(Plans, ATemporaryArticleChangeReturnsAtItsEndLeavingATillsChangeAlone)
{
    Plans t;
    TMainDM& dm = t.start();
    for (int id : {1, 2, 3})
        testsupport::page(dm).SelectArticle(id);
    data::TArticlePlanInput input;
    input.articles = testsupport::page(dm).SelectedRows();
    input.newSlots = vat::TNewSlots{4, 3};
    input.due = dm.ServerNow().addSecs(3600);
    input.until = input.due;
    EXPECT_FALSE(data::PlanArticleChange(dm, input).Made()); // an end not after the start
    EXPECT_TRUE(dm.Plans().empty());
    input.until = input.due.addDays(180);
    const data::TPlanMade made = data::PlanArticleChange(dm, input);
    ASSERT_TRUE(made.Made()) << made.failure.message.toStdString();
    std::vector<data::TPlan> plans = dm.Plans();
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0].returnPlan, made.returnId);
    EXPECT_TRUE(plans[1].isReturn);
    EXPECT_EQ(plans[1].returnOf, made.id);

    dm.PassTime(dm.ServerNow().msecsTo(input.due));
    auto results = testsupport::applyDuePlans(dm);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].carriedOut) << reasons(results[0]).toStdString();
    for (int id : {1, 2, 3})
        EXPECT_EQ(t.pairOf(id), QStringLiteral("4/3")) << id;
    plans = dm.Plans();
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].returnSets, QStringList{results[0].setId});

    // A till moves article 2 on meanwhile; the pair as a take-back of the set would write it.
    t.host.exec(QStringLiteral("update artikel set mwstsatzih = 0, mwstsatzah = 0 where artikelid = 2"));
    const int before = lastEntry(t.host);
    dm.PassTime(dm.ServerNow().msecsTo(*input.until));
    results = testsupport::applyDuePlans(dm);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].isReturn);
    EXPECT_TRUE(results[0].carriedOut) << reasons(results[0]).toStdString();
    EXPECT_EQ(results[0].written, 2u);
    EXPECT_EQ(results[0].skipped, 1u);
    EXPECT_TRUE(reasons(results[0]).contains(QStringLiteral("Artikel 2"))) << reasons(results[0]).toStdString();
    EXPECT_EQ(t.pairOf(1), QStringLiteral("1/2"));
    EXPECT_EQ(t.pairOf(2), QStringLiteral("0/0"));
    EXPECT_EQ(t.pairOf(3), QStringLiteral("1/2"));
    const QStringList returned = entriesSince(t.host, before);
    EXPECT_TRUE(dm.Plans().empty());
    EXPECT_EQ(dm.NextToTakeBack(TPageKind::Articles), nullptr);
    // The journal tells the return from a take-back by hand.
    dm.ReadJournalAgain();
    const records::TSetSummary& changed = dm.Journal().Sets().back();
    ASSERT_EQ(changed.takenBackBy.size(), 1u);
    EXPECT_TRUE(changed.takenBackBy[0].isReturn);

    // The same change taken back by hand writes the same entries.
    t.host.exec(QStringLiteral("update artikel set mwstsatzih = 1, mwstsatzah = 2 where artikelid = 2"));
    testsupport::page(dm).OpenArticleData();
    testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 4);
    testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::OutOfHouse, 3);
    for (int id : {1, 2, 3})
        testsupport::page(dm).SelectArticle(id);
    ASSERT_TRUE(testsupport::page(dm).SaveArticleVatRates(vat::TSlotPair{4, 3}));
    t.host.exec(QStringLiteral("update artikel set mwstsatzih = 0, mwstsatzah = 0 where artikelid = 2"));
    const int beforeHand = lastEntry(t.host);
    EXPECT_EQ(testsupport::takeBackArticles(dm).restored, 2u);
    EXPECT_EQ(entriesSince(t.host, beforeHand), returned);
    dm.ReadJournalAgain();
    ASSERT_EQ(dm.Journal().Sets().back().takenBackBy.size(), 1u);
    EXPECT_FALSE(dm.Journal().Sets().back().takenBackBy[0].isReturn);
}

// A general change for a limited time: the slot and the accounts that followed it go back at
// the end. A return whose change has not run yet waits for it.
TEST(Plans, ATemporaryGeneralChangeReturnsWithItsAccounts)
{
    Plans t;
    t.host.addKonto(1600, QStringLiteral("Erlöse 7 %"), 7);
    TMainDM& dm = t.start();
    vat::TVatRateSlots target = dm.VatRates;
    target[1].Rate = 5;
    const QDateTime due = dm.ServerNow().addSecs(3600);
    const data::TPlanMade made = data::PlanGeneralChange(dm, target, due, due.addSecs(3600));
    ASSERT_TRUE(made.Made()) << made.failure.message.toStdString();
    const QString accountsBefore = t.host.scalar(QStringLiteral("select count(*) from kassenbuchkonten where steuersatz = 7"));

    // The return's minute comes first for the runner (the change was kept at a start): it waits.
    dm.PassTime(dm.ServerNow().msecsTo(due.addSecs(3600)));
    auto results = testsupport::applyDuePlans(dm, {made.id});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].carriedOut);
    EXPECT_EQ(reasons(results[0]), QStringLiteral("Die befristete Änderung ist noch nicht ausgeführt."));

    // Both due now: the change first, then its return.
    results = testsupport::applyDuePlans(dm);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].carriedOut) << reasons(results[0]).toStdString();
    EXPECT_FALSE(results[0].isReturn);
    EXPECT_TRUE(results[1].carriedOut) << reasons(results[1]).toStdString();
    EXPECT_TRUE(results[1].isReturn);
    EXPECT_EQ(results[1].written, 1u);
    dm.ReadJournalAgain();
    ASSERT_EQ(dm.Journal().Sets().back().takenBackBy.size(), 1u);
    EXPECT_TRUE(dm.Journal().Sets().back().takenBackBy[0].isReturn);
    EXPECT_DOUBLE_EQ(t.rateOf(1), 7);
    EXPECT_EQ(t.host.scalar(QStringLiteral("select count(*) from kassenbuchkonten where steuersatz = 7")),
              accountsBefore);
    EXPECT_TRUE(dm.Plans().empty());
}

// A return planned for a change already made, moved, and removed: a removed return leaves
// the change for good.
TEST(Plans, AReturnForAChangeMadeIsPlannedMovedAndRemoved)
{
    Plans t;
    TMainDM& dm = t.start();
    vat::TVatRateSlots target = dm.VatRates;
    target[1].Rate = 5;
    const data::TGeneralSaveResult saved = data::SaveGeneral(dm, target);
    ASSERT_TRUE(saved.saved);
    ASSERT_FALSE(saved.setId.isEmpty());
    EXPECT_FALSE(data::PlanReturnOfSet(dm, saved.setId, dm.ServerNow().addSecs(-60)).Made());
    const QDateTime first = dm.ServerNow().addSecs(3600);
    const data::TPlanMade back = data::PlanReturnOfSet(dm, saved.setId, first);
    ASSERT_TRUE(back.Made()) << back.failure.message.toStdString();
    EXPECT_TRUE(data::MoveReturn(dm, back.id, first.addDays(1)).Made());

    dm.PassTime(dm.ServerNow().msecsTo(first));
    EXPECT_TRUE(testsupport::applyDuePlans(dm).empty());
    EXPECT_DOUBLE_EQ(t.rateOf(1), 5);
    dm.PassTime(24 * 3600 * 1000LL);
    auto results = testsupport::applyDuePlans(dm);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].carriedOut) << reasons(results[0]).toStdString();
    EXPECT_DOUBLE_EQ(t.rateOf(1), 7);
    // Put back whole: nothing of it is left to plan a return of.
    EXPECT_FALSE(data::PlanReturnOfSet(dm, saved.setId, dm.ServerNow().addSecs(3600)).Made());

    target[1].Rate = 6;
    const data::TGeneralSaveResult again = data::SaveGeneral(dm, target);
    const data::TPlanMade removed = data::PlanReturnOfSet(dm, again.setId, dm.ServerNow().addSecs(60));
    ASSERT_TRUE(removed.Made());
    EXPECT_TRUE(data::MoveReturn(dm, removed.id, std::nullopt).Made());
    EXPECT_TRUE(dm.Plans().empty());
    dm.PassTime(3600 * 1000LL);
    EXPECT_TRUE(testsupport::applyDuePlans(dm).empty());
    EXPECT_DOUBLE_EQ(t.rateOf(1), 6);
    // One return per change: a second is refused.
    const data::TPlanMade once = data::PlanReturnOfSet(dm, again.setId, dm.ServerNow().addSecs(60));
    ASSERT_TRUE(once.Made());
    const data::TPlanMade twice = data::PlanReturnOfSet(dm, again.setId, dm.ServerNow().addSecs(120));
    EXPECT_FALSE(twice.Made());
    EXPECT_TRUE(twice.failure.message.contains(QStringLiteral("schon"))) << twice.failure.message.toStdString();
    EXPECT_EQ(dm.Plans().size(), 1u);
}

// Deleting a change's plan takes its return along, which would otherwise wait for it at every
// run; deleting the return leaves the change to run for good.
TEST(Plans, DeletingOneOfAPairLeavesNoReturnWaitingForNothing)
{
    Plans t;
    TMainDM& dm = t.start();
    vat::TVatRateSlots target = dm.VatRates;
    target[1].Rate = 5;
    const QDateTime due = dm.ServerNow().addSecs(3600);
    data::TPlanMade pair = data::PlanGeneralChange(dm, target, due, due.addDays(1));
    ASSERT_TRUE(pair.Made());
    ASSERT_EQ(dm.Plans().size(), 2u);
    EXPECT_TRUE(dm.DeletePlan(pair.id));
    EXPECT_TRUE(dm.Plans().empty());

    pair = data::PlanGeneralChange(dm, target, due, due.addDays(1));
    ASSERT_TRUE(pair.Made());
    EXPECT_TRUE(dm.DeletePlan(pair.returnId));
    const std::vector<data::TPlan> left = dm.Plans();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].returnPlan.isEmpty());
    dm.PassTime(dm.ServerNow().msecsTo(due.addDays(2)));
    const auto results = testsupport::applyDuePlans(dm);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].carriedOut) << reasons(results[0]).toStdString();
    EXPECT_DOUBLE_EQ(t.rateOf(1), 5);
    EXPECT_TRUE(dm.Plans().empty());
}

// The pair across restarts: planned by one start of the tool, the change carried out by the
// next, its return by a third; each start finds the pair and the set it links.
TEST(Plans, APairHoldsAcrossRestarts)
{
    Plans t;
    QDateTime due;
    QDateTime until;
    {
        std::unique_ptr<TMainDM> first = t.module();
        vat::TVatRateSlots target = first->VatRates;
        target[1].Rate = 5;
        due = first->ServerNow().addSecs(3600);
        until = due.addDays(30);
        ASSERT_TRUE(data::PlanGeneralChange(*first, target, due, until).Made());
    }
    {
        std::unique_ptr<TMainDM> second = t.module();
        ASSERT_EQ(second->Plans().size(), 2u);
        second->PassTime(second->ServerNow().msecsTo(due));
        const auto results = testsupport::applyDuePlans(*second);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].carriedOut) << reasons(results[0]).toStdString();
        EXPECT_DOUBLE_EQ(t.rateOf(1), 5);
    }
    std::unique_ptr<TMainDM> third = t.module();
    const std::vector<data::TPlan> left = third->Plans();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].isReturn);
    ASSERT_EQ(left[0].returnSets.size(), 1);
    EXPECT_EQ(left[0].returnSets[0], third->Journal().Sets().back().id);
    third->PassTime(third->ServerNow().msecsTo(until));
    const auto results = testsupport::applyDuePlans(*third);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].isReturn);
    EXPECT_TRUE(results[0].carriedOut) << reasons(results[0]).toStdString();
    EXPECT_DOUBLE_EQ(t.rateOf(1), 7);
    EXPECT_TRUE(third->Plans().empty());
}
