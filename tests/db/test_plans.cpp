#include "HostDb.h"
#include "OtherTill.h"
#include "data/MainData.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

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
        const int outcome = m->OpenBranchOffice();
        EXPECT_TRUE(outcome == data::ooReady || outcome == data::ooReadyBeforeChangeDate) << outcome;
        m->LoadVatRates();
        m->OpenArticleData();
        return m;
    }
    // Plans articles `ids` onto ih/ah, due `secs` from the server's now.
    QDateTime planArticles(const std::vector<int>& ids, int ih, int ah, int secs = 2)
    {
        dm->dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, ih);
        dm->dsoNewVatRates.SetValue(vat::TSlotSide::OutOfHouse, ah);
        for (int id : ids)
            dm->SelectArticle(id);
        const QDateTime due = dm->ServerNow().addSecs(secs);
        EXPECT_TRUE(dm->PlanArticleChange(due)) << dm->LastError().toStdString();
        return due;
    }
    QDateTime planGeneral(const std::vector<std::pair<int, float>>& rates, int secs = 2)
    {
        vat::TVatRateSlots target = dm->VatRates;
        for (const auto& [slot, rate] : rates)
            target[slot].Rate = rate;
        const QDateTime due = dm->ServerNow().addSecs(secs);
        EXPECT_TRUE(dm->PlanGeneralChange(target, due)) << dm->LastError().toStdString();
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

QString reasons(const TMainDM::TPlanResult& r)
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
    dm.SelectArticle(1);
    dm.dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 4);
    dm.dsoNewVatRates.SetValue(vat::TSlotSide::OutOfHouse, 3);
    EXPECT_FALSE(dm.PlanArticleChange(dm.ServerNow().addSecs(-60)));
    dm.UnselectArticle(1);

    const QDateTime articlesDue = t.planArticles({1, 2, 3}, 4, 3);
    const QDateTime generalDue = t.planGeneral({{1, 9.5f}, {3, 11}}, 4);
    ASSERT_EQ(dm.Plans().size(), 2u);
    EXPECT_TRUE(dm.ApplyDuePlans().empty());
    EXPECT_EQ(t.pairOf(1), QStringLiteral("1/2"));

    t.waitFor(articlesDue);
    auto results = dm.ApplyDuePlans();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].kind, TPageKind::Articles);
    EXPECT_TRUE(results[0].carriedOut) << reasons(results[0]).toStdString();
    EXPECT_EQ(results[0].written, 3u);
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(t.pairOf(id), QStringLiteral("4/3")) << id;
    EXPECT_EQ(t.entries(9), 3);
    EXPECT_DOUBLE_EQ(t.rateOf(1), 7);

    t.waitFor(generalDue);
    results = dm.ApplyDuePlans();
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
    EXPECT_TRUE(dm.TakeBackGeneral());
    EXPECT_DOUBLE_EQ(t.rateOf(1), 7);
    ASSERT_NE(dm.NextToTakeBack(TPageKind::Articles), nullptr);
    EXPECT_TRUE(dm.TakeBackArticles());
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
    dm.dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 4);
    dm.SelectArticle(2);
    EXPECT_TRUE(dm.PlanArticleChange(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)))
        << dm.LastError().toStdString();
    ASSERT_EQ(dm.Plans().size(), 2u);

    t.waitFor(soon);
    const auto results = dm.ApplyDuePlans();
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
    const auto results = dm.ApplyDuePlans();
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
    auto results = dm.ApplyDuePlans();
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
    results = dm.ApplyDuePlans();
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
    t.dm->UnselectArticle(1);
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
    const auto results = dm.ApplyDuePlans();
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
        for (const auto& r : m->ApplyDuePlans())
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
    EXPECT_TRUE(dm.ApplyDuePlans().empty());
    ASSERT_EQ(dm.Plans().size(), 1u);
    EXPECT_TRUE(dm.Plans().front().claimed);
    EXPECT_FALSE(dm.DeletePlan(id));

    dying.reset(); // its process ends, and the lock with it
    const auto results = dm.ApplyDuePlans();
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

    dm.UnselectArticle(1);
    QDateTime due = t.planArticles({2}, 4, 3);
    t.waitFor(due);
    run = t.applyDue();
    EXPECT_EQ(run.code, 0) << run.output.toStdString();
    ASSERT_EQ(run.lines.size(), 1) << run.output.toStdString();
    EXPECT_EQ(run.lines[0], due.toString(QStringLiteral("dd.MM.yyyy HH:mm")) +
                                QStringLiteral("  Artikel  geschrieben 1, übersprungen 0, fehlgeschlagen 0"));
    EXPECT_EQ(t.pairOf(2), QStringLiteral("4/3"));

    dm.UnselectArticle(2);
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

} // namespace
