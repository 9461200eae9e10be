// "--apply-due" across every branch office of a chain: each branch's plans in its own
// database, one line per branch and plan, the branches that cannot be reached told and left
// with their plans, and the worst outcome as the exit code.

#include "BranchChain.h"
#include "app/DueRunText.h"
#include "app/JournalText.h"
#include "data/AllBranchesDue.h"
#include "ArticlesPage.h"
#include "data/ArticleList.h"
#include "data/GeneralSave.h"
#include "data/MultiBranch.h"
#include "vat/ArticlesTable.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"
#include "records/RecordLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>

using data::TAllBranchesDueRun;
using data::TBranchDueOutcome;
using testsupport::BranchChain;

namespace {

struct DueRun
{
    int code = -1;
    QStringList out;
    QStringList err;
    std::vector<TBranchDueOutcome> branches;

    // The lines that tell a plan, branch name first.
    QStringList planLines() const
    {
        return out.filter(QStringLiteral("geschrieben"));
    }
    QString all() const { return (out + err).join(QLatin1Char('\n')); }
};

// The run the program makes, with its lines as it prints them; a minute passed on every
// branch's clock, so that plans made for the next minute are due.
DueRun RunDue(BranchChain& chain)
{
    TAllBranchesDueRun run(chain.process());
    run.WaitMs = 1500;
    run.ClockAheadMs = 120000;
    DueRun r;
    run.OnBranch = [&r](const TBranchDueOutcome& b) {
        app::DescribeDueRun(
            b, [&r](const QString& l) { r.out << l; }, [&r](const QString& l) { r.err << l; });
    };
    r.branches = run.Run();
    r.code = TAllBranchesDueRun::ExitCode(r.branches);
    return r;
}

// Plans articles `ids` of the branch onto 4/3, due in a minute by its server's clock.
QDateTime PlanArticles(BranchChain& chain, const QString& branch, const std::vector<int>& ids)
{
    auto dm = chain.open(branch);
    testsupport::page(*dm).OpenArticleData();
    testsupport::page(*dm).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 4);
    testsupport::page(*dm).dsoNewVatRates.SetValue(vat::TSlotSide::OutOfHouse, 3);
    for (int id : ids)
        testsupport::page(*dm).SelectArticle(id);
    const QDateTime due = dm->ServerNow().addSecs(60);
    EXPECT_TRUE(testsupport::page(*dm).PlanArticleChange(due)) << testsupport::page(*dm).LastFailure.message.toStdString();
    return due;
}

QDateTime PlanRate(BranchChain& chain, const QString& branch, int slot, float rate)
{
    auto dm = chain.open(branch);
    vat::TVatRateSlots target = dm->VatRates;
    target[slot].Rate = rate;
    const QDateTime due = dm->ServerNow().addSecs(60);
    EXPECT_TRUE(data::PlanGeneralChange(*dm, target, due).Made());
    return due;
}

QString Minute(const QDateTime& due)
{
    return due.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString Rate(testsupport::HostDb& host, int slot)
{
    return host.scalar(QStringLiteral("select numwert from einstellungen where schluessel = :k"),
                       {{QStringLiteral("k"), QStringLiteral("MwstSatz%1").arg(slot)}});
}

const QStringList Untouched{QStringLiteral("1/2"), QStringLiteral("1/2"), QStringLiteral("1/2"),
                            QStringLiteral("1/2")};

} // namespace

// No branch reached gives 2; the two reached carry out their own plans while the other two
// are told (a closed port, and a server that holds the line, given up after the bound) and
// the run gives 1; every branch reached and all written gives 0. Each journal keeps its own
// set, Nord's with the tills that were connected when it ran.
TEST(BranchesDue, EveryBranchInFileOrderAndTheWorstOutcomeIsTheExitCode)
{
    BranchChain chain;
    chain.writeIni({QStringLiteral("Ost"), QStringLiteral("West")});
    DueRun run = RunDue(chain);
    EXPECT_EQ(run.code, 2) << run.all().toStdString();
    ASSERT_EQ(run.branches.size(), 2u);
    EXPECT_FALSE(run.branches[0].reached);
    EXPECT_FALSE(run.branches[1].reached);
    EXPECT_EQ(run.out.filter(QStringLiteral("Datenbank konnte nicht geöffnet werden")),
              (QStringList{QStringLiteral("Ost  Datenbank konnte nicht geöffnet werden (Vormerkungen bleiben)."),
                           QStringLiteral("West  Datenbank konnte nicht geöffnet werden (Vormerkungen bleiben).")}))
        << run.all().toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("    keine Antwort innerhalb von 2 Sekunden"))) << run.all().toStdString();

    chain.writeIni({QStringLiteral("Nord"), QStringLiteral("Süd")});
    const QDateTime northDue = PlanArticles(chain, QStringLiteral("Nord"), {1, 2});
    const QDateTime southDue = PlanRate(chain, QStringLiteral("Süd"), 1, 6);
    chain.connectTills({QStringLiteral("Kasse7.exe"), QStringLiteral("Kasse8.exe")});
    chain.writeIni({QStringLiteral("Nord"), QStringLiteral("Ost"), QStringLiteral("Süd"), QStringLiteral("West")});
    run = RunDue(chain);
    EXPECT_EQ(run.code, 1) << run.all().toStdString();
    ASSERT_EQ(run.branches.size(), 4u);
    EXPECT_EQ(run.branches[1].name, QStringLiteral("Ost"));
    EXPECT_EQ(run.planLines(),
              (QStringList{QStringLiteral("Nord  %1  Artikel  geschrieben 2, übersprungen 0, fehlgeschlagen 0")
                               .arg(Minute(northDue)),
                           QStringLiteral("Süd  %1  Allgemein  geschrieben 1, übersprungen 0, fehlgeschlagen 0")
                               .arg(Minute(southDue))}))
        << run.all().toStdString();
    EXPECT_EQ(run.out.filter(QStringLiteral("weitere Verbindung")),
              QStringList{QStringLiteral("Nord  An der Datenbank sind noch 2 weitere Verbindungen angemeldet. "
                                         "Kassen übernehmen die neuen Sätze erst nach einem Neustart.")})
        << run.all().toStdString();
    EXPECT_EQ(run.out.filter(QStringLiteral("Kasse7.exe")).size(), 1) << run.all().toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.all().toStdString();

    // Each database holds its own change with its entries, the other's untouched.
    EXPECT_EQ(BranchChain::Articles(chain.nord), (QStringList{QStringLiteral("4/3"), QStringLiteral("4/3"),
                                                              QStringLiteral("1/2"), QStringLiteral("1/2")}));
    EXPECT_EQ(BranchChain::Entries(chain.nord, 9), 2);
    EXPECT_EQ(BranchChain::Entries(chain.nord, 6), 0);
    EXPECT_EQ(Rate(chain.nord, 1), QStringLiteral("7"));
    EXPECT_EQ(BranchChain::Articles(chain.sued), Untouched);
    EXPECT_EQ(Rate(chain.sued, 1), QStringLiteral("6"));
    EXPECT_EQ(BranchChain::Entries(chain.sued, 6), 1);
    EXPECT_EQ(BranchChain::Entries(chain.sued, 9), 0);
    chain.disconnectChecks();

    {
        auto north = chain.open(QStringLiteral("Nord"));
        EXPECT_TRUE(north->Plans().empty());
        ASSERT_FALSE(north->Journal().Sets().empty());
        const auto set = north->Journal().ReadSet(north->Journal().Sets().back().id);
        ASSERT_TRUE(set.has_value());
        EXPECT_EQ(set->articles.size(), 2u);
        QStringList processes;
        for (const records::TJournalConnection& c : set->connections) {
            processes << c.process;
            EXPECT_FALSE(c.from.isEmpty());
            EXPECT_TRUE(c.since.isValid());
        }
        processes.sort();
        EXPECT_EQ(processes, (QStringList{QStringLiteral("Kasse7.exe"), QStringLiteral("Kasse8.exe")}));
        EXPECT_TRUE(set->connectionsUnknown.isEmpty());
        EXPECT_FALSE(north->Journal().Sets().back().Damaged());
        const QString text = app::DescribeJournal(north->Journal());
        EXPECT_EQ(text.count(QStringLiteral("  Weitere Verbindung: ")), 2) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral(", Kasse7.exe, Benutzer SYSDBA, seit "))) << text.toStdString();

        // The set with its connections is taken back as any other.
        const data::TTakeBackResult back = testsupport::takeBackArticles(*north);
        EXPECT_TRUE(back.complete);
        EXPECT_EQ(back.restored, 2u);
        EXPECT_EQ(BranchChain::Articles(chain.nord), Untouched);
        chain.disconnectChecks();

        auto south = chain.open(QStringLiteral("Süd"));
        EXPECT_TRUE(south->Plans().empty());
        ASSERT_EQ(south->Journal().Sets().size(), 1u);
        const auto general = south->Journal().ReadSet(south->Journal().Sets().back().id);
        ASSERT_TRUE(general.has_value());
        ASSERT_EQ(general->rateSlots.size(), 1u);
        EXPECT_EQ(general->rateSlots.front().oldRate, 5.0);
        EXPECT_TRUE(general->connections.empty()) << "the run's own connection or the other branch's tills";
    }

    const QDateTime later = PlanArticles(chain, QStringLiteral("Nord"), {3});
    PlanRate(chain, QStringLiteral("Süd"), 2, 8);
    chain.tills.clear();
    chain.disconnectChecks();
    chain.writeIni({QStringLiteral("Nord"), QStringLiteral("Süd")});
    run = RunDue(chain);
    EXPECT_EQ(run.code, 0) << run.all().toStdString();
    ASSERT_EQ(run.planLines().size(), 2) << run.all().toStdString();
    EXPECT_EQ(run.planLines().front(),
              QStringLiteral("Nord  %1  Artikel  geschrieben 1, übersprungen 0, fehlgeschlagen 0").arg(Minute(later)));
    EXPECT_TRUE(run.out.filter(QStringLiteral("weitere Verbindung")).isEmpty()) << run.all().toStdString();
    EXPECT_EQ(Rate(chain.sued, 2), QStringLiteral("8"));
}

// A branch whose plan is skipped (its slot changed since it was planned) gives 1 although
// every branch was reached, and the reason is told under the branch's line.
TEST(BranchesDue, ASkippedItemInOneBranchGivesOne)
{
    BranchChain chain;
    PlanArticles(chain, QStringLiteral("Nord"), {1});
    PlanRate(chain, QStringLiteral("Süd"), 1, 6);
    chain.sued.setRate(1, 5.5);
    chain.disconnectChecks();
    chain.writeIni({QStringLiteral("Süd"), QStringLiteral("Nord")});
    const DueRun run = RunDue(chain);
    EXPECT_EQ(run.code, 1) << run.all().toStdString();
    ASSERT_EQ(run.planLines().size(), 2) << run.all().toStdString();
    EXPECT_TRUE(run.planLines()[0].startsWith(QStringLiteral("Süd  ")));
    EXPECT_TRUE(run.planLines()[0].endsWith(QStringLiteral("geschrieben 0, übersprungen 1, fehlgeschlagen 0")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("    Mwst Satz 1: inzwischen geändert"))) << run.all().toStdString();
    EXPECT_TRUE(run.planLines()[1].startsWith(QStringLiteral("Nord  ")));
    EXPECT_TRUE(run.branches[1].AllFine());
    EXPECT_EQ(Rate(chain.sued, 1), QStringLiteral("5.5"));
}

// A journal whose head is damaged is set aside by the timer's run also when nothing is due:
// the run says so on stderr and exits 1, once; the next window tells it, once.
TEST(BranchesDue, AJournalSetAsideIsToldInTheLogAndInTheNextWindow)
{
    BranchChain chain;
    chain.writeIni({QStringLiteral("Nord")});
    QString fileName;
    QString key;
    {
        auto dm = chain.open(QStringLiteral("Nord"));
        fileName = dm->Journal().FileName();
        key = dm->JournalKey();
    }
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fileName).absolutePath()));
    {
        QFile f(fileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(records::SealedLine({QStringLiteral("KOVANTEL-MWST-JOURNAL"), QStringLiteral("9"), key}));
    }
    DueRun run = RunDue(chain);
    EXPECT_EQ(run.code, 1) << run.all().toStdString();
    EXPECT_TRUE(run.planLines().isEmpty());
    ASSERT_FALSE(run.err.isEmpty()) << run.all().toStdString();
    EXPECT_TRUE(run.err.join(QLatin1Char('\n'))
                    .startsWith(QStringLiteral("Nord: Das Änderungsjournal dieser Datenbank ist in einem unbekannten "
                                               "Format (Version 9) und wurde beiseitegelegt")))
        << run.all().toStdString();
    EXPECT_FALSE(QFileInfo::exists(fileName));

    run = RunDue(chain);
    EXPECT_EQ(run.code, 0) << run.all().toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.all().toStdString();

    auto window = chain.open(QStringLiteral("Nord"));
    const QString notice = window->TakeJournalNotice();
    EXPECT_TRUE(notice.contains(QStringLiteral("unbekannten Format (Version 9) und wurde beiseitegelegt")))
        << notice.toStdString();
    EXPECT_TRUE(window->TakeJournalNotice().isEmpty());
    EXPECT_TRUE(chain.open(QStringLiteral("Nord"))->TakeJournalNotice().isEmpty());
}

// Süd's server clock runs far behind this machine's: its plan for the next hour by that clock
// has long passed here, yet is not due; the run names it with the server's time and leaves it
// planned. Nord's plan for the next hour is simply not due, and is not named.
TEST(BranchesDue, APlanNotYetDueByALateServerClockIsNamed)
{
    BranchChain chain;
    QDateTime southDue;
    for (const QString& name : {QStringLiteral("Süd"), QStringLiteral("Nord")}) {
        auto dm = chain.open(name);
        vat::TVatRateSlots target = dm->VatRates;
        target[1].Rate = 6;
        const QDateTime due = dm->ServerNow().addSecs(3600);
        ASSERT_TRUE(data::PlanGeneralChange(*dm, target, due).Made());
        if (name == QStringLiteral("Süd"))
            southDue = due;
    }
    chain.disconnectChecks();
    chain.writeIni({QStringLiteral("Nord"), QStringLiteral("Süd")});
    const DueRun run = RunDue(chain);
    EXPECT_EQ(run.code, 0) << run.all().toStdString();
    const QStringList named = run.out.filter(QStringLiteral("noch nicht fällig"));
    ASSERT_EQ(named.size(), 1) << run.all().toStdString();
    const QString head = QStringLiteral("Süd  %1  Allgemein  noch nicht fällig, Uhr des Servers: ").arg(Minute(southDue));
    EXPECT_TRUE(named.front().startsWith(head)) << named.front().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(named.front().mid(head.size())).hasMatch())
        << named.front().toStdString();
    EXPECT_TRUE(run.planLines().isEmpty()) << run.all().toStdString();
    EXPECT_EQ(Rate(chain.sued, 1), QStringLiteral("5"));
    EXPECT_EQ(chain.open(QStringLiteral("Süd"))->Plans().size(), 1u);
}

// The chain's bounds of the configuration reach every branch's session: the run takes them
// up, and the connection attempts of a branch that takes the connection and never answers
// end by the client's connect bound of the configured seconds, not after the client's three
// minutes, told in the technician's words.
TEST(BranchesDue, TheConfiguredConnectBoundEndsTheAttemptsOfASilentBranch)
{
    BranchChain chain;
    chain.writeIni(
        {QStringLiteral("Nord"), QStringLiteral("West")},
        QStringLiteral("FilialeVerbindenSekunden=2\r\nFilialenParallel=2\r\nFilialeStillSekunden=30\r\n"));
    TAllBranchesDueRun run(chain.process());
    EXPECT_EQ(run.WaitMs, 2000);
    EXPECT_EQ(run.QuietMs, 30000);
    EXPECT_EQ(run.Parallel, 2);
    // The run's own bound out of the way: only the client's connect bound can end West's attempt.
    run.WaitMs = 25000;
    QElapsedTimer waited;
    waited.start();
    const std::vector<TBranchDueOutcome> outcomes = run.Run();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes[0].reached) << outcomes[0].whyNotReached.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(outcomes[1].reached);
    EXPECT_TRUE(outcomes[1]
                    .whyNotReached.join(QLatin1Char('\n'))
                    .contains(QStringLiteral("innerhalb von 2 Sekunden")))
        << outcomes[1].whyNotReached.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(waited.elapsed(), 20000);
    while (run.LeftWaiting() > 0 && waited.elapsed() < 40000)
        QThread::msleep(50);
    EXPECT_EQ(run.LeftWaiting(), 0u) << "West's attempt still waits in the client library";
}

// Three entries reach Nord's database: its own, a second name with the same spelling (known
// before anything is connected) and one over another address (known once open, by the
// database itself). Its plan is carried out once, and the others are named after the entry
// that carried it out; they count as neither failed nor unreached.
TEST(BranchesDue, EntriesNamingOneDatabaseCarryOutItsPlanOnce)
{
    BranchChain chain;
    const testsupport::SlowLine line(QStringLiteral("127.0.0.1"), testsupport::TestServers::port(), 0);
    chain.ownEntries[QStringLiteral("Nord über Leitung")] =
        line.route(chain.nord.connectionString()).replace(QLatin1Char(':'), QLatin1Char(';'));
    chain.writeIni({QStringLiteral("Nord")});
    const QDateTime due = PlanRate(chain, QStringLiteral("Nord"), 1, 8);
    chain.disconnectChecks();
    chain.writeIni({QStringLiteral("Nord"), QStringLiteral("Nord zwei=Nord"), QStringLiteral("Süd"),
                    QStringLiteral("Nord über Leitung")});
    const DueRun run = RunDue(chain);
    EXPECT_EQ(run.code, 0) << run.all().toStdString();
    ASSERT_EQ(run.branches.size(), 4u);
    EXPECT_EQ(run.branches[1].sameAs, QStringLiteral("Nord"));
    EXPECT_TRUE(run.branches[2].sameAs.isEmpty());
    // Worked on at once, either of the two spellings may reach the database first.
    const bool viaLine = run.branches[0].sameAs == QStringLiteral("Nord über Leitung");
    const QString carrier = viaLine ? QStringLiteral("Nord über Leitung") : QStringLiteral("Nord");
    EXPECT_EQ(run.branches[viaLine ? 0 : 3].sameAs, carrier);
    EXPECT_EQ(run.planLines(),
              QStringList{carrier +
                          QStringLiteral("  %1  Allgemein  geschrieben 1, übersprungen 0, fehlgeschlagen 0")
                              .arg(Minute(due))})
        << run.all().toStdString();
    EXPECT_EQ(run.out.filter(QStringLiteral("gleiche Datenbank wie")).size(), 2) << run.all().toStdString();
    EXPECT_GT(line.connections(), 0u) << "the other address was never tried";
    EXPECT_TRUE(run.out.contains(QStringLiteral("Nord zwei  gleiche Datenbank wie Nord")))
        << run.all().toStdString();
    EXPECT_EQ(Rate(chain.nord, 1), QStringLiteral("8"));
    EXPECT_TRUE(chain.open(QStringLiteral("Nord"))->Plans().empty());
}

// A branch out of reach while its plan is due is tried again after a growing pause, until
// the configured time after the plan's minute: still out of reach, it has one line naming
// its tries and the exit code says so, its plan kept; reached on a later try, the plan runs
// and the line says which try it was.
TEST(BranchesDue, ABranchOutOfReachWithADuePlanIsTriedAgainUntilItsLimit)
{
    BranchChain chain;
    chain.ownEntries[QStringLiteral("Hinten")] =
        QStringLiteral("127.0.0.1/%1;%2").arg(chain.held.port()).arg(chain.nord.path());
    chain.writeIni({QStringLiteral("Hinten")}, QStringLiteral("FilialeWiederholenMinuten=3\r\n"));
    chain.held.hold(false);
    PlanRate(chain, QStringLiteral("Hinten"), 1, 6);
    chain.held.hold(true);
    EXPECT_EQ(TAllBranchesDueRun(chain.process()).RetryForMs, 180000);

    auto runWith = [&](qint64 retryForMs, const std::function<void()>& onRetry) {
        TAllBranchesDueRun run(chain.process());
        run.WaitMs = 1000;
        // The plan's minute is a minute ahead by the server: two minutes on, it is due.
        run.ClockAheadMs = 120000;
        run.RetryPauseMs = 100;
        run.RetryForMs = retryForMs;
        run.OnRetry = [&](const QStringList& names) {
            EXPECT_EQ(names, QStringList{QStringLiteral("Hinten")});
            if (onRetry)
                onRetry();
        };
        DueRun r;
        run.OnBranch = [&r](const TBranchDueOutcome& b) {
            app::DescribeDueRun(
                b, [&r](const QString& l) { r.out << l; }, [&r](const QString& l) { r.err << l; });
        };
        r.branches = run.Run();
        r.code = TAllBranchesDueRun::ExitCode(r.branches);
        return r;
    };

    // Limited to a few seconds after the minute passed here: tried a few times, then told.
    DueRun run = runWith(63000, {});
    ASSERT_EQ(run.branches.size(), 1u);
    EXPECT_FALSE(run.branches[0].reached);
    EXPECT_GE(run.branches[0].attempts, 2);
    EXPECT_EQ(run.code, 2) << run.all().toStdString();
    EXPECT_EQ(run.out.filter(QStringLiteral("Hinten  ")),
              QStringList{QStringLiteral("Hinten  Datenbank konnte auch nach %1 Versuchen nicht geöffnet werden "
                                         "(Vormerkungen bleiben).")
                              .arg(run.branches[0].attempts)})
        << run.all().toStdString();
    EXPECT_EQ(Rate(chain.nord, 1), QStringLiteral("7"));

    // The line comes back before the second try.
    run = runWith(600000, [&] { chain.held.hold(false); });
    ASSERT_EQ(run.branches.size(), 1u);
    EXPECT_TRUE(run.branches[0].reached) << run.all().toStdString();
    EXPECT_EQ(run.branches[0].attempts, 2);
    EXPECT_EQ(run.code, 0) << run.all().toStdString();
    EXPECT_EQ(run.out.value(0), QStringLiteral("Hinten  erreicht beim 2. Versuch")) << run.all().toStdString();
    EXPECT_EQ(run.planLines().size(), 1) << run.all().toStdString();
    EXPECT_EQ(Rate(chain.nord, 1), QStringLiteral("6"));
}

// A plan made "für alle Filialen" at a minute of the open branch's clock is due in each branch
// at that minute by its own server's clock: Süd's clock runs far behind, so the run that
// carries out Nord's leaves Süd's waiting (and names it), and a run once Süd's own clock has
// reached the minute carries it out there.
TEST(BranchesDue, APlanForAllBranchesRunsAtItsMinuteByEachBranchsClock)
{
    BranchChain chain;
    chain.writeIni({QStringLiteral("Nord"), QStringLiteral("Süd")});
    const QDateTime nordNow = chain.open(QStringLiteral("Nord"))->ServerNow();
    const QDateTime due(nordNow.date(), QTime(nordNow.time().hour(), nordNow.time().minute()), Qt::UTC);
    data::TBranchChange change;
    change.rule = vat::TRateRule{1, std::nullopt, std::nullopt};
    change.newSlots = vat::TNewSlots{0, 1};
    change.due = due.addSecs(3600);
    // Made from Nord's window: Süd gets the same minute, not one moved by the clocks' gap.
    for (const data::TBranchRunResult& r :
         data::TMultiBranchRun(chain.process(), change).Run({QStringLiteral("Nord"), QStringLiteral("Süd")}))
        ASSERT_EQ(r.outcome, data::TBranchOutcome::Written) << r.name.toStdString() << ": " << r.why.toStdString();
    const std::vector<data::TPlan> southPlans = chain.open(QStringLiteral("Süd"))->Plans();
    ASSERT_EQ(southPlans.size(), 1u);
    EXPECT_EQ(southPlans[0].due, *change.due);

    auto runAhead = [&](qint64 aheadMs) {
        TAllBranchesDueRun run(chain.process());
        run.WaitMs = 1500;
        run.RetryForMs = 0;
        run.ClockAheadMs = aheadMs;
        DueRun r;
        run.OnBranch = [&r](const TBranchDueOutcome& b) {
            app::DescribeDueRun(
                b, [&r](const QString& l) { r.out << l; }, [&r](const QString& l) { r.err << l; });
        };
        r.branches = run.Run();
        return r;
    };
    DueRun run = runAhead(nordNow.msecsTo(*change.due) + 60000);
    ASSERT_EQ(run.branches.size(), 2u);
    EXPECT_EQ(run.branches[0].Written(), 4u) << run.all().toStdString();
    EXPECT_EQ(run.branches[1].Written(), 0u) << run.all().toStdString();
    EXPECT_EQ(run.out.filter(QStringLiteral("Süd  ")).filter(QStringLiteral("noch nicht fällig")).size(), 1)
        << run.all().toStdString();
    EXPECT_EQ(chain.open(QStringLiteral("Süd"))->Plans().size(), 1u);

    const QDateTime southNow = chain.open(QStringLiteral("Süd"))->ServerNow();
    ASSERT_LT(southNow.addDays(1), nordNow) << "the fixture's server clock runs behind";
    run = runAhead(southNow.msecsTo(*change.due) + 60000);
    ASSERT_EQ(run.branches.size(), 2u);
    EXPECT_EQ(run.branches[1].Written(), 4u) << run.all().toStdString();
    EXPECT_TRUE(chain.open(QStringLiteral("Süd"))->Plans().empty());
}

// A branch whose server stops answering in the middle of its plan (the line holds every byte
// once the first batch is in) is given up after the quiet bound: the run ends and tells it,
// what it committed is in its journal, as many articles as entries; once the line is gone,
// the next run carries out the rest of the plan.
TEST(BranchesDue, ABranchThatStopsAnsweringMidPlanIsGivenUpWithItsCommittedBatchesJournaled)
{
    constexpr int ArticleEntry = 9;
    constexpr int Articles = 12000;
    BranchChain chain;
    chain.nord.exec(QStringLiteral("execute block as declare i integer = 100; begin "
                                   "while (i < 100 + %1) do begin "
                                   "insert into artikel (artikelid, bezeichnung, warengruppe, mwstsatzih, mwstsatzah) "
                                   "values (:i, 'Artikel ' || :i, 2, 1, 2); i = i + 1; end end")
                        .arg(Articles));
    // A line slow enough that a batch of 5,000 takes a while: the hold lands after the first.
    auto line = std::make_unique<testsupport::SlowLine>(QStringLiteral("127.0.0.1"),
                                                        testsupport::TestServers::port(), 5);
    chain.ownEntries[QStringLiteral("Hinten")] =
        QStringLiteral("127.0.0.1/%1;%2").arg(line->port()).arg(chain.nord.path());
    chain.writeIni({QStringLiteral("Hinten")}, QStringLiteral("FilialeStillSekunden=2\r\n"));
    {
        auto dm = chain.open(QStringLiteral("Hinten"));
        vat::TArticlesTable list;
        list.Open();
        data::ReadArticleList(*dm, list);
        data::TArticlePlanInput input;
        for (const vat::TArticleRow& row : list.Rows())
            if (row.artikelid >= 100)
                input.articles.push_back(row);
        ASSERT_EQ(input.articles.size(), std::size_t(Articles));
        input.newSlots = vat::TNewSlots{4, 3};
        input.due = dm->ServerNow().addSecs(60);
        ASSERT_TRUE(data::PlanArticleChange(*dm, input).Made());
    }
    const int before = BranchChain::Entries(chain.nord, ArticleEntry);

    std::atomic<bool> watching{true};
    std::thread watch([&] {
        // The first batch committed: its entries are there for another connection to see.
        while (watching && BranchChain::Entries(chain.nord, ArticleEntry) - before < 5000)
            QThread::msleep(20);
        line->hold(true);
    });
    TAllBranchesDueRun run(chain.process());
    run.ClockAheadMs = 120000;
    run.RetryForMs = 0;
    QElapsedTimer took;
    took.start();
    DueRun r;
    run.OnBranch = [&r](const TBranchDueOutcome& b) {
        app::DescribeDueRun(
            b, [&r](const QString& l) { r.out << l; }, [&r](const QString& l) { r.err << l; });
    };
    r.branches = run.Run();
    watching = false;
    watch.join();
    EXPECT_LT(took.elapsed(), 60000);
    ASSERT_EQ(r.branches.size(), 1u);
    EXPECT_TRUE(r.branches[0].reached);
    EXPECT_FALSE(r.branches[0].AllFine());
    EXPECT_EQ(TAllBranchesDueRun::ExitCode(r.branches), 1) << r.all().toStdString();
    EXPECT_TRUE(r.all().contains(QStringLiteral("keine Antwort mehr innerhalb von 2 Sekunden"))) << r.all().toStdString();

    // What it committed is journaled, article for article.
    const int committed = BranchChain::Entries(chain.nord, ArticleEntry) - before;
    EXPECT_GE(committed, 5000);
    EXPECT_LT(committed, Articles);
    line->cut();
    line.reset();
    chain.ownEntries[QStringLiteral("Hinten")] = QStringLiteral("%1;%2").arg(chain.nord.server(), chain.nord.path());
    chain.writeIni({QStringLiteral("Hinten")});
    auto dm = chain.open(QStringLiteral("Hinten"));
    const data::TChangeSet* set = dm->Journal().LatestOpen(data::TPageKind::Articles);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(static_cast<int>(set->articles.size()), committed);

    // The rest stays planned and the next run carries it out, once the let-go run has ended.
    dm.reset();
    DueRun rest;
    for (int tries = 0; tries < 100; ++tries) {
        rest = RunDue(chain);
        if (BranchChain::Entries(chain.nord, ArticleEntry) - before == Articles)
            break;
        QThread::msleep(200);
    }
    EXPECT_EQ(BranchChain::Entries(chain.nord, ArticleEntry) - before, Articles) << rest.all().toStdString();
}
