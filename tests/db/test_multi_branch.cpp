// One change made in several branch offices of one Kovantel.ini, each against its own rows:
// the branch that holds a slot at another rate, the one that cannot be reached, the one
// that takes the connection and never answers.

#include "ArticlesPage.h"
#include "BranchChain.h"
#include "HostDb.h"
#include "app/pages/BranchChoice.h"
#include "data/GeneralSave.h"
#include "data/MultiBranch.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>

using data::TBranchOutcome;
using data::TBranchRunResult;
using data::TMainDM;
using testsupport::HostDb;
using testsupport::ProtocolForm;

namespace {

constexpr int GeneralEntry = 6;
constexpr int ArticleEntry = 9;

// "Nord" (the open one) and "Ost" on the main server, "Süd" on the other, "West" on a port
// where nothing listens. Ost holds slot 3 at 10 % where the others hold 10,7 %. Each branch
// has articles of its own: the same ids name other articles in each.
struct Chain
{
    Chain()
        : north(ProtocolForm::V8, QStringLiteral("main")),
          south(ProtocolForm::V8, QStringLiteral("d20240101")), east(ProtocolForm::V8, QStringLiteral("main"))
    {
        previousState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        for (HostDb* host : {&north, &south, &east}) {
            host->fillStandard();
            host->addWarengruppe(2, QStringLiteral("Speisen"));
            host->addWarengruppe(3, QStringLiteral("Getränke"));
        }
        east.setRate(3, 10.0);
        // Süd: three dishes at 7 % on both sides, a drink at 19 %.
        for (int id = 1; id <= 3; ++id)
            south.addArtikel(id, QStringLiteral("Gericht %1").arg(id), 2, 1, 1);
        south.addArtikel(4, QStringLiteral("Bier"), 3, 0, 0);
        // Ost: article 1 is a drink at 19 %; its dishes have other ids.
        east.addArtikel(1, QStringLiteral("Wasser"), 3, 0, 0);
        east.addArtikel(10, QStringLiteral("Suppe"), 2, 1, 1);
        east.addArtikel(11, QStringLiteral("Salat"), 2, 1, 1);
        const QString p = folder.path();
        testsupport::writeCp1252File(
            p + QStringLiteral("/Kovantel.ini"),
            QStringLiteral("[Allgemein]\r\nDatenbank=Nord\r\n\r\n[Filialen]\r\n"
                           "Nord=%1/Daten;%2;%3\r\nSüd=%1/Daten;%4;%5\r\nOst=%1/Daten;%6;%7\r\n"
                           "West=%1/Daten;127.0.0.1/1;%3\r\n")
                .arg(p, north.server(), north.path(), south.server(), south.path(), east.server(),
                     east.path()));
        process.ProgramFolder = p + QLatin1Char('/');
        process.ComputerName = QStringLiteral("Kasse1");
    }
    ~Chain() { qputenv("XDG_STATE_HOME", previousState); }

    std::unique_ptr<TMainDM> open(const QString& name)
    {
        auto dm = std::make_unique<TMainDM>(nullptr, process);
        dm->FilialeName = name;
        const data::OpenOutcome outcome = data::OpenDatabase(*dm).outcome;
        EXPECT_TRUE(outcome == data::OpenOutcome::Ready || outcome == data::OpenOutcome::ReadyBeforeChangeDate) << outcome;
        dm->LoadVatRates();
        return dm;
    }
    static QString rate(HostDb& host, int slot)
    {
        return host.scalar(QStringLiteral("select numwert from einstellungen where schluessel = :k"),
                           {{QStringLiteral("k"), QStringLiteral("MwstSatz%1").arg(slot)}});
    }
    static QStringList pairs(HostDb& host)
    {
        QStringList out;
        for (const auto& r : host.rows(
                 QStringLiteral("select artikelid, mwstsatzih, mwstsatzah from artikel order by artikelid")))
            out << r.join(QLatin1Char('/'));
        return out;
    }
    static int entries(HostDb& host, int kategorie)
    {
        return host
            .scalar(QStringLiteral("select count(*) from vorgangsprotokoll where kategorie = :k"),
                    {{QStringLiteral("k"), kategorie}})
            .toInt();
    }

    QByteArray previousState;
    QTemporaryDir state;
    HostDb north;
    HostDb south;
    HostDb east;
    QTemporaryDir folder;
    data::TProcessInfo process;
};

const TBranchRunResult& Named(const std::vector<TBranchRunResult>& results, const QString& name)
{
    for (const TBranchRunResult& r : results)
        if (r.name == name)
            return r;
    static const TBranchRunResult none;
    ADD_FAILURE() << "no result for " << name.toStdString();
    return none;
}

// Slot 1 to 19 % and slot 3 to 16 %, decided on Nord's rates: Süd takes both, Ost only slot
// 1 (its slot 3 is named as skipped), West is told unreachable; each written branch has
// its own entry and journal set, and the open branch is not touched.
TEST(MultiBranch, GeneralChangeSkipsASlotHeldAtAnotherRateAndTellsAnUnreachableBranch)
{
    Chain chain;
    std::unique_ptr<TMainDM> nord = chain.open({});
    data::TBranchChange change;
    change.oldRates = nord->VatRates;
    change.newRates = nord->VatRates;
    change.newRates[1].Rate = 19.0f;
    change.newRates[3].Rate = 16.0f;

    std::vector<data::TBranchProgress> told;
    data::TMultiBranchRun run(chain.process, change);
    run.OnProgress = [&](const data::TBranchProgress& p) {
        told.push_back(p);
        return true;
    };
    const std::vector<TBranchRunResult> results =
        run.Run({QStringLiteral("Süd"), QStringLiteral("Ost"), QStringLiteral("West")});
    ASSERT_EQ(results.size(), 3u);
    ASSERT_EQ(told.size(), 4u);
    EXPECT_EQ(told[1].name, QStringLiteral("Ost"));
    EXPECT_EQ(told[3].done, 3);

    const TBranchRunResult& sued = Named(results, QStringLiteral("Süd"));
    EXPECT_EQ(sued.outcome, TBranchOutcome::Written) << sued.why.toStdString();
    EXPECT_EQ(sued.written, 2u);
    EXPECT_TRUE(sued.skipped.isEmpty());
    EXPECT_EQ(Chain::rate(chain.south, 1), QStringLiteral("19"));
    EXPECT_EQ(Chain::rate(chain.south, 3), QStringLiteral("16"));
    EXPECT_EQ(Chain::entries(chain.south, GeneralEntry), 1);

    const TBranchRunResult& ost = Named(results, QStringLiteral("Ost"));
    EXPECT_EQ(ost.outcome, TBranchOutcome::Written) << ost.why.toStdString();
    EXPECT_EQ(ost.written, 1u);
    EXPECT_EQ(ost.skipped, QStringList{QStringLiteral("Mwst Satz 3: hier 10,00 % statt 10,70 %")});
    EXPECT_EQ(Chain::rate(chain.east, 1), QStringLiteral("19"));
    EXPECT_EQ(Chain::rate(chain.east, 3), QStringLiteral("10"));
    EXPECT_EQ(Chain::entries(chain.east, GeneralEntry), 1);

    const TBranchRunResult& west = Named(results, QStringLiteral("West"));
    EXPECT_EQ(west.outcome, TBranchOutcome::Unreachable);
    EXPECT_FALSE(west.why.isEmpty());

    EXPECT_EQ(Chain::rate(chain.north, 1), QStringLiteral("7"));
    EXPECT_EQ(Chain::entries(chain.north, GeneralEntry), 0);
    EXPECT_EQ(nord->Journal().LatestOpen(data::TPageKind::General), nullptr);

    for (const auto& [name, slotCount] :
         {std::pair{QStringLiteral("Süd"), 2u}, std::pair{QStringLiteral("Ost"), 1u}}) {
        std::unique_ptr<TMainDM> dm = chain.open(name);
        const data::TChangeSet* set = dm->Journal().LatestOpen(data::TPageKind::General);
        ASSERT_NE(set, nullptr) << name.toStdString();
        EXPECT_EQ(set->rateSlots.size(), slotCount) << name.toStdString();
        EXPECT_EQ(set->rateSlots.front().slot, 1);
    }
}

// "Every dish at 7 % in the house to 19 %, take-away stays": each branch finds its own
// dishes (the same ids are other articles there), carried out with an entry and a journal
// item per article; planned, each branch's own plan store holds its own articles.
TEST(MultiBranch, RuleIsResolvedInEachBranchCarriedOutOrPlannedThere)
{
    Chain chain;
    data::TBranchChange change;
    change.rule = vat::TRateRule{1, std::nullopt, std::nullopt};
    change.newSlots = vat::TNewSlots{0, 1};

    data::TMultiBranchRun run(chain.process, change);
    const std::vector<TBranchRunResult> results = run.Run({QStringLiteral("Süd"), QStringLiteral("Ost")});
    const TBranchRunResult& sued = Named(results, QStringLiteral("Süd"));
    const TBranchRunResult& ost = Named(results, QStringLiteral("Ost"));
    EXPECT_EQ(sued.outcome, TBranchOutcome::Written) << sued.why.toStdString();
    EXPECT_EQ(sued.written, 3u);
    EXPECT_EQ(ost.outcome, TBranchOutcome::Written) << ost.why.toStdString();
    EXPECT_EQ(ost.written, 2u);
    EXPECT_EQ(Chain::pairs(chain.south), (QStringList{QStringLiteral("1/0/1"), QStringLiteral("2/0/1"),
                                                      QStringLiteral("3/0/1"), QStringLiteral("4/0/0")}));
    EXPECT_EQ(Chain::pairs(chain.east),
              (QStringList{QStringLiteral("1/0/0"), QStringLiteral("10/0/1"), QStringLiteral("11/0/1")}));
    EXPECT_EQ(Chain::entries(chain.south, ArticleEntry), 3);
    EXPECT_EQ(Chain::entries(chain.east, ArticleEntry), 2);
    for (const auto& [name, count] :
         {std::pair{QStringLiteral("Süd"), 3u}, std::pair{QStringLiteral("Ost"), 2u}}) {
        std::unique_ptr<TMainDM> dm = chain.open(name);
        const data::TChangeSet* set = dm->Journal().LatestOpen(data::TPageKind::Articles);
        ASSERT_NE(set, nullptr) << name.toStdString();
        EXPECT_EQ(set->articles.size(), count) << name.toStdString();
    }

    // Taken back, then planned: the rows are as before, and each plan names its branch's own.
    for (const QString& name : {QStringLiteral("Süd"), QStringLiteral("Ost")})
        EXPECT_TRUE(testsupport::takeBackArticles(*chain.open(name)).complete) << name.toStdString();
    // The open branch's clock decides the time, as the window's dialog does; the servers here
    // keep clocks of their own, the latest (the main server's) is taken.
    change.due = chain.open({})->ServerNow().addSecs(3600);
    data::TMultiBranchRun plan(chain.process, change);
    const std::vector<TBranchRunResult> planned = plan.Run({QStringLiteral("Süd"), QStringLiteral("Ost")});
    EXPECT_EQ(Named(planned, QStringLiteral("Süd")).written, 3u);
    EXPECT_EQ(Named(planned, QStringLiteral("Ost")).written, 2u)
        << Named(planned, QStringLiteral("Ost")).why.toStdString();
    EXPECT_EQ(Chain::entries(chain.south, ArticleEntry), 6) << "planned, nothing written";
    for (const auto& [name, ids] : {std::pair{QStringLiteral("Süd"), QList<int>{1, 2, 3}},
                                    std::pair{QStringLiteral("Ost"), QList<int>{10, 11}}}) {
        const std::vector<data::TPlan> plans = chain.open(name)->Plans();
        ASSERT_EQ(plans.size(), 1u) << name.toStdString();
        QList<int> got;
        for (const data::TPlanArticle& a : plans.front().articles)
            got << a.artikelid;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, ids) << name.toStdString();
        EXPECT_TRUE(plans.front().rule.has_value());
    }
    EXPECT_TRUE(chain.open({})->Plans().empty()) << "the open branch plans its own";
}

// A change for a limited time "für alle Filialen": each branch stores the pair, carries the
// change out and puts it back by its own plans.
TEST(MultiBranch, ATemporaryChangeIsAPairInEachBranchAndReturnsThere)
{
    Chain chain;
    data::TBranchChange change;
    change.rule = vat::TRateRule{1, std::nullopt, std::nullopt};
    change.newSlots = vat::TNewSlots{0, 1};
    const QDateTime inAnHour = chain.open({})->ServerNow().addSecs(3600);
    change.due = QDateTime(inAnHour.date(), QTime(inAnHour.time().hour(), inAnHour.time().minute()), Qt::UTC);
    change.until = change.due->addDays(2);
    data::TMultiBranchRun plan(chain.process, change);
    const std::vector<TBranchRunResult> planned = plan.Run({QStringLiteral("Süd"), QStringLiteral("Ost")});
    for (const QString& name : {QStringLiteral("Süd"), QStringLiteral("Ost")}) {
        EXPECT_EQ(Named(planned, name).outcome, TBranchOutcome::Written) << Named(planned, name).why.toStdString();
        const std::vector<data::TPlan> plans = chain.open(name)->Plans();
        ASSERT_EQ(plans.size(), 2u) << name.toStdString();
        EXPECT_EQ(plans[1].returnOf, plans[0].id) << name.toStdString();
        EXPECT_EQ(plans[1].due, *change.until) << name.toStdString();
    }
    const QStringList before = Chain::pairs(chain.south);
    std::unique_ptr<TMainDM> sued = chain.open(QStringLiteral("Süd"));
    sued->PassTime(sued->ServerNow().msecsTo(*change.due));
    ASSERT_EQ(testsupport::applyDuePlans(*sued).size(), 1u);
    EXPECT_EQ(Chain::pairs(chain.south), (QStringList{QStringLiteral("1/0/1"), QStringLiteral("2/0/1"),
                                                      QStringLiteral("3/0/1"), QStringLiteral("4/0/0")}));
    sued->PassTime(sued->ServerNow().msecsTo(*change.until));
    const std::vector<data::TPlanResult> returned = testsupport::applyDuePlans(*sued);
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_TRUE(returned[0].isReturn);
    EXPECT_EQ(returned[0].written, 3u);
    EXPECT_EQ(Chain::pairs(chain.south), before);
    EXPECT_EQ(chain.open(QStringLiteral("Ost"))->Plans().size(), 2u) << "the other branch keeps its own pair";
}

// Saved now for a limited time "für alle Filialen": each branch plans the return of its own
// set; a branch that wrote nothing plans none.
TEST(MultiBranch, ASaveForALimitedTimePlansItsReturnInEachBranch)
{
    Chain chain;
    data::TBranchChange change;
    change.rule = vat::TRateRule{1, std::nullopt, std::nullopt};
    change.newSlots = vat::TNewSlots{0, 1};
    const QDateTime now = chain.open({})->ServerNow();
    change.until = QDateTime(now.date().addDays(30), QTime(0, 0), Qt::UTC);
    data::TMultiBranchRun run(chain.process, change);
    const std::vector<TBranchRunResult> results = run.Run({QStringLiteral("Süd"), QStringLiteral("Ost")});
    for (const QString& name : {QStringLiteral("Süd"), QStringLiteral("Ost")}) {
        const TBranchRunResult& r = Named(results, name);
        EXPECT_EQ(r.outcome, TBranchOutcome::Written) << r.why.toStdString();
        EXPECT_EQ(r.returnDue, change.until) << name.toStdString() << r.returnFailure.toStdString();
        std::unique_ptr<TMainDM> dm = chain.open(name);
        const std::vector<data::TPlan> plans = dm->Plans();
        ASSERT_EQ(plans.size(), 1u) << name.toStdString();
        EXPECT_TRUE(plans[0].isReturn);
        EXPECT_EQ(plans[0].due, *change.until);
        EXPECT_EQ(plans[0].returnSets, QStringList{dm->Journal().LatestOpen(data::TPageKind::Articles)->id});
    }
    // Nothing at 7 % is left in the house: nothing written, nothing to return.
    data::TMultiBranchRun again(chain.process, change);
    const TBranchRunResult r = again.Run({QStringLiteral("Süd")}).front();
    EXPECT_EQ(r.outcome, TBranchOutcome::NothingToDo);
    EXPECT_FALSE(r.returnDue.has_value());
    EXPECT_EQ(chain.open(QStringLiteral("Süd"))->Plans().size(), 1u);
}

// A server that takes the connection and never answers: the branch is told within the bound
// and left untouched, the branches after it are still worked on, and "Abbrechen" before a
// branch leaves it and the rest untried.
TEST(MultiBranch, SilentBranchIsToldWithinTheBoundAndCancelLeavesTheRest)
{
    Chain chain;
    // Listening without ever accepting: the kernel completes the connection, nobody answers.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    socklen_t len = sizeof addr;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
    testsupport::writeCp1252File(
        chain.folder.path() + QStringLiteral("/Kovantel.ini"),
        QStringLiteral("[Allgemein]\r\nDatenbank=Nord\r\n\r\n[Filialen]\r\nNord=%1/Daten;%2;%3\r\n"
                       "Still=%1/Daten;127.0.0.1/%4;%3\r\nSüd=%1/Daten;%5;%6\r\n")
            .arg(chain.folder.path(), chain.north.server(), chain.north.path(),
                 QString::number(ntohs(addr.sin_port)), chain.south.server(), chain.south.path()));

    data::TBranchChange change;
    change.oldRates = chain.open({})->VatRates;
    change.newRates = change.oldRates;
    change.newRates[1].Rate = 19.0f;
    data::TMultiBranchRun run(chain.process, change);
    run.WaitMs = 500; // the silent server never answers, however long it is given
    int busy = 0;
    run.OnBusy = [&] { ++busy; };
    const std::vector<TBranchRunResult> results = run.Run({QStringLiteral("Still")});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome, TBranchOutcome::Unreachable);
    EXPECT_EQ(results[0].why, QStringLiteral("keine Antwort innerhalb von 1 Sekunden"));
    EXPECT_GT(busy, 0);

    data::TMultiBranchRun stopped(chain.process, change);
    stopped.OnProgress = [](const data::TBranchProgress& p) { return p.done == p.total; };
    const std::vector<TBranchRunResult> none = stopped.Run({QStringLiteral("Süd")});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].outcome, TBranchOutcome::Cancelled);
    EXPECT_EQ(Chain::rate(chain.south, 1), QStringLiteral("7"));
    // The left thread's connection is refused once the socket goes; it writes nothing.
    ::close(silent);
}

} // namespace

// Three entries reach Nord's database, the open one: Nord itself, a second name with the
// same spelling, and another address. Saved on Nord and then "für alle Filialen", only Süd
// is changed besides it: the others are named after Nord and count as no branch of their
// own ("in 2 von 2 Filialen gespeichert"), with one entry in Nord's protocol. Planned, Nord's
// database holds one plan.
TEST(MultiBranch, EntriesNamingTheOpenBranchsDatabaseAreNotChangedAgain)
{
    testsupport::BranchChain chain;
    const testsupport::SlowLine line(QStringLiteral("127.0.0.1"), testsupport::TestServers::port(), 0);
    chain.ownEntries[QStringLiteral("Nord über Leitung")] =
        line.route(chain.nord.connectionString()).replace(QLatin1Char(':'), QLatin1Char(';'));
    chain.writeIni({QStringLiteral("Nord"), QStringLiteral("Nord zwei=Nord"), QStringLiteral("Süd"),
                    QStringLiteral("Nord über Leitung")});
    const QStringList others{QStringLiteral("Nord zwei"), QStringLiteral("Süd"),
                             QStringLiteral("Nord über Leitung")};
    std::unique_ptr<TMainDM> nord = chain.open(QStringLiteral("Nord"));

    for (const bool planned : {false, true}) {
        SCOPED_TRACE(planned ? "planned" : "saved");
        data::TBranchChange change;
        change.oldRates = nord->LoadVatRates();
        change.newRates = change.oldRates;
        change.newRates[3].Rate = planned ? 17.0f : 16.0f;
        TBranchRunResult here;
        if (planned) {
            change.due = nord->ServerNow().addSecs(3600);
            ASSERT_TRUE(data::PlanGeneralChange(*nord, change.newRates, *change.due).Made());
            here.name = QStringLiteral("Nord");
            here.outcome = TBranchOutcome::Written;
            here.written = 1;
        } else {
            here = data::BranchResultOf(
                QStringLiteral("Nord"),
                data::SaveGeneral(*nord, change.newRates, data::TShownRates::MustStillHold));
        }
        data::TMultiBranchRun run(chain.process(), change);
        run.DoneIn = QStringLiteral("Nord");
        const std::vector<TBranchRunResult> results = run.Run(others);
        ASSERT_EQ(results.size(), 3u);
        for (const int i : {0, 2}) {
            EXPECT_EQ(results[i].outcome, TBranchOutcome::SameDatabase) << results[i].why.toStdString();
            EXPECT_EQ(results[i].why, QStringLiteral("gleiche Datenbank wie Nord"));
        }
        EXPECT_EQ(results[1].outcome, TBranchOutcome::Written) << results[1].why.toStdString();

        std::vector<TBranchRunResult> all{here};
        all.insert(all.end(), results.begin(), results.end());
        const app::TBranchSummary summary = app::DescribeBranchResults(all, planned);
        EXPECT_TRUE(summary.clean) << summary.details.toStdString();
        EXPECT_TRUE(summary.headline.contains(QStringLiteral("in 2 von 2 Filialen")))
            << summary.headline.toStdString();
        EXPECT_TRUE(summary.details.contains(QStringLiteral("Nord zwei: nicht noch einmal")))
            << summary.details.toStdString();
    }
    EXPECT_GT(line.connections(), 0u) << "the other address was never tried";
    EXPECT_EQ(Chain::rate(chain.nord, 3), QStringLiteral("16"));
    EXPECT_EQ(Chain::entries(chain.nord, GeneralEntry), 1);
    EXPECT_EQ(chain.open(QStringLiteral("Nord"))->Plans().size(), 1u);
    EXPECT_EQ(chain.open(QStringLiteral("Süd"))->Plans().size(), 1u);
}

// Worked on at once, each branch tells its states as it goes (Süd carried out, Ost refused,
// West given up after its bound) and its result in the order of the branches given,
// whatever order they end in.
TEST(MultiBranch, BranchesAtOnceTellTheirStatesAndTheirResultsInTheGivenOrder)
{
    testsupport::BranchChain chain;
    std::unique_ptr<TMainDM> nord = chain.open(QStringLiteral("Nord"));
    data::TBranchChange change;
    change.oldRates = nord->VatRates;
    change.newRates = nord->VatRates;
    change.newRates[3].Rate = 16.0f;
    data::TMultiBranchRun run(chain.process(), change);
    run.WaitMs = 1500;
    EXPECT_EQ(run.Parallel, 8);
    std::map<int, QList<data::TBranchState>> states;
    std::vector<int> resultOrder;
    run.OnState = [&](int index, data::TBranchState state, std::size_t) {
        if (states[index].isEmpty() || states[index].back() != state)
            states[index] << state;
    };
    run.OnResult = [&](int index, const TBranchRunResult&) { resultOrder.push_back(index); };
    const std::vector<TBranchRunResult> results =
        run.Run({QStringLiteral("West"), QStringLiteral("Ost"), QStringLiteral("Süd")});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(resultOrder, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(results[0].name, QStringLiteral("West"));
    EXPECT_EQ(results[0].outcome, TBranchOutcome::Unreachable);
    EXPECT_EQ(results[1].outcome, TBranchOutcome::Unreachable);
    EXPECT_EQ(results[2].outcome, TBranchOutcome::Written) << results[2].why.toStdString();
    using S = data::TBranchState;
    EXPECT_EQ(states[0], (QList<S>{S::Opening, S::LeftBehind}));
    EXPECT_EQ(states[1], (QList<S>{S::Opening, S::Failed}));
    EXPECT_EQ(states[2], (QList<S>{S::Opening, S::Working, S::Done}));
}
