/*
 * Drives TArticleBatchStatement directly: it writes the new slot pairs of many articles and their
 * protocol entries in shared statements inside one write step, returning one result per article
 * with its outcome and its old pair. BatchHost widens the slot columns to nullable integers, adds
 * a trigger that refuses entries containing a word from sperrwort, and its run helper checks how
 * many statements a run took. The tests compare the batch's entries byte for byte with those of
 * the page's own save, cover every outcome in one batch with and without guards, split a large
 * batch over several statements, and show that a lost connection undoes the whole transaction.
 */
#include "ConnectedModule.h"
#include "HostDb.h"
#include "OtherTill.h"
#include "SlowLine.h"
#include "data/ArticleBatchStatement.h"
#include "data/MainData.h"
#include "data/TransactionSteps.h"
#include "text/Cp1252.h"
#include "vat/ChangePreview.h"
#include "vat/ProtocolText.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <tuple>
#include <vector>

using data::TArticleBatchStatement;
using data::TBatchArticle;
using data::TBatchOutcome;
using data::TBatchResult;
using vat::TSlotNumber;

namespace {

// An empty slot number, standing for a NULL slot column both in the new pair and in the old one a
// result reports.
constexpr TSlotNumber None = std::nullopt;

// A host whose slot columns may be NULL and hold any integer, with a trigger that refuses
// an entry naming a word of table "sperrwort" (filled as data, so that a connection made
// before sees it), and the tool's module connected to it.
struct BatchHost : testsupport::ConnectedModule
{
    // The slot columns are made nullable integers so that rows can hold NULL and values far
    // outside the five slots.
    explicit BatchHost(testsupport::ProtocolForm form = testsupport::ProtocolForm::V8)
        : ConnectedModule(form, Connect::Later), v8(form == testsupport::ProtocolForm::V8)
    {
        host.fillStandard();
        host.exec(QStringLiteral("alter table artikel alter mwstsatzih type integer"));
        host.exec(QStringLiteral("alter table artikel alter mwstsatzih drop not null"));
        host.exec(QStringLiteral("alter table artikel alter mwstsatzah type integer"));
        host.exec(QStringLiteral("alter table artikel alter mwstsatzah drop not null"));
        host.exec(QStringLiteral("create table sperrwort (wort varchar(20))"));
        host.exec(QStringLiteral("create exception eintrag_gesperrt 'Eintrag gesperrt'"));
        host.exec(QStringLiteral(
            "create trigger vorgang_sperre for vorgangsprotokoll before insert as begin "
            "if (exists(select 1 from sperrwort s where new.vorgang containing s.wort)) then "
            "exception eintrag_gesperrt; end"));
    }
    // Only connects and loads the rates; the article page is not opened here, and the first test
    // opens it itself.
    data::TMainDM& open()
    {
        data::TMainDM& m = connect();
        m.LoadVatRates();
        return m;
    }
    // Inserts with slots 0/0 and then updates, because the stored pair may be NULL or any integer,
    // which the insert helper is not given.
    void add(int id, const QString& name, const QVariant& ih, const QVariant& ah)
    {
        host.addArtikel(id, name, QVariant(), 0, 0);
        host.exec(QStringLiteral("update artikel set mwstsatzih = :ih, mwstsatzah = :ah where artikelid = :id"),
                  {{QStringLiteral("ih"), ih}, {QStringLiteral("ah"), ah}, {QStringLiteral("id"), id}});
    }
    // A NULL column joins as an empty part, so an article moved back to a NULL in-house slot reads
    // "/2"; a deleted row reads "gone".
    QString pairOf(int id)
    {
        const auto r = host.rows(QStringLiteral("select mwstsatzih, mwstsatzah from artikel where artikelid = :id"),
                                 {{QStringLiteral("id"), id}});
        return r.empty() ? QStringLiteral("gone") : r.front().join(QLatin1Char('/'));
    }
    // Every entry with every column the tool writes, in the order written.
    std::vector<QStringList> entries()
    {
        // Ordered by id, i.e. by insert order, so the list of entries reflects the order in which
        // the statements wrote them.
        return host.rows(v8 ? QStringLiteral("select kellnerid, kellner, vorgang, kassenid, kategorie, vorgangsnr, "
                                             "signaturtyp from vorgangsprotokoll order by id")
                            : QStringLiteral("select kellner, vorgang, kassenid, kategorie from vorgangsprotokoll "
                                             "order by id"));
    }
    bool v8;
    // Copies the module's employee, till id, database version and rates into the entry settings,
    // so the batch writes the same metadata and rate text as the module's own save.
    data::TBatchEntry entryOf(const data::TMainDM& m) const
    {
        data::TBatchEntry e;
        e.employee = m.Mitarbeiter;
        e.kassenid = m.KassenID;
        e.databaseVersion = m.DatabaseVersion;
        e.rates = m.VatRates;
        return e;
    }
    // Runs all articles in one statement object inside one PassingWriteStep, then checks the
    // statement count: one per ArticlesPerStatement articles, rounded up, plus one more for each
    // Locked or Refused article; with ArticlesPerStatement + 7 articles and one refused, that is 2
    // + 1 = 3.
    std::vector<TBatchResult> run(data::TMainDM& m, const std::vector<TBatchArticle>& articles)
    {
        TArticleBatchStatement statement(m.dbKovantel, m.trcKovantel);
        statement.SetEntry(entryOf(m));
        std::vector<TBatchResult> results;
        data::PassingWriteStep(m.trcKovantel, [&] { results = statement.Run(articles); });
        EXPECT_EQ(statement.StatementsRun(),
                  (articles.size() + TArticleBatchStatement::ArticlesPerStatement - 1) /
                          TArticleBatchStatement::ArticlesPerStatement +
                      static_cast<std::size_t>(std::count_if(results.begin(), results.end(), [](const auto& r) {
                          return r.outcome == TBatchOutcome::Locked || r.outcome == TBatchOutcome::Refused;
                      })));
        return results;
    }
};

// Builds an article that moves to the given pair with no guard; tests set guardIh and guardAh
// afterwards where the article must still hold a given pair.
TBatchArticle Move(int id, const QString& name, TSlotNumber ih, TSlotNumber ah)
{
    TBatchArticle a;
    a.artikelid = id;
    a.artikelbezeichnung = name;
    a.newIh = ih;
    a.newAh = ah;
    return a;
}

// Builds the expected text through the same change and text functions the tool uses; a side counts
// as changed when its slot number differs, and each rate comes from the module's slots through
// SlotRateOf.
QString Text(const data::TMainDM& m, const QString& name, std::pair<TSlotNumber, TSlotNumber> from,
             std::pair<TSlotNumber, TSlotNumber> to)
{
    vat::TArticleChange c;
    c.artikelbezeichnung = name;
    c.inHouseChanges = from.first != to.first;
    c.outOfHouseChanges = from.second != to.second;
    c.oldRateInHouse = vat::SlotRateOf(m.VatRates, from.first);
    c.newRateInHouse = vat::SlotRateOf(m.VatRates, to.first);
    c.oldRateOutOfHouse = vat::SlotRateOf(m.VatRates, from.second);
    c.newRateOutOfHouse = vat::SlotRateOf(m.VatRates, to.second);
    return vat::ArticleChangeText(c);
}

} // namespace

// The entries of a batch are those of the tool's one-article save, column for column and
// byte for byte, over names with Windows-1252 bytes and quotes and slots that are NULL,
// out of range or real, in both forms of the protocol table.
class ArticleBatchStatementForm : public ::testing::TestWithParam<testsupport::ProtocolForm>
{
};

INSTANTIATE_TEST_SUITE_P(Forms, ArticleBatchStatementForm,
                         ::testing::Values(testsupport::ProtocolForm::V8, testsupport::ProtocolForm::V7));

// The tool's save runs first and its entries are kept; then the rows are put back, the protocol is
// emptied and the batch makes the same move, so both sets of entries must match column for column.
TEST_P(ArticleBatchStatementForm, EntriesAreThoseOfTheOneArticleSave)
{
    BatchHost b(GetParam());
    const std::vector<std::tuple<int, QString, QVariant, QVariant>> rows{
        {1, QStringLiteral("Glühwein \"heiß\" 0,2 l – 3 €"), 1, 2},
        {2, QStringLiteral("O'Brien's Ale"), QVariant(), 1},
        {3, QStringLiteral("Spezi"), 7, QVariant()},
        {4, QStringLiteral("Wasser"), 65537, 2},
        {5, QString(), 3, 4},
    };
    for (const auto& [id, name, ih, ah] : rows)
        b.add(id, name, ih, ah);
    data::TMainDM& dm = b.open();

    testsupport::page(dm).OpenArticleData();
    // Sets the proposed pair on vdseVatRates, the record the save below is given.
    testsupport::page(dm).vdseVatRates.SetValue(vat::TSlotSide::InHouse, 0);
    testsupport::page(dm).vdseVatRates.SetValue(vat::TSlotSide::OutOfHouse, 2);
    for (const auto& row : rows)
        testsupport::page(dm).SelectArticle(std::get<0>(row));
    ASSERT_TRUE(testsupport::page(dm).SaveArticleVatRates(testsupport::page(dm).vdseVatRates.Record()));
    const std::vector<QStringList> byTheTool = b.entries();
    ASSERT_EQ(byTheTool.size(), rows.size());

    for (const auto& [id, name, ih, ah] : rows)
        b.host.exec(QStringLiteral("update artikel set mwstsatzih = :ih, mwstsatzah = :ah where artikelid = :id"),
                    {{QStringLiteral("ih"), ih}, {QStringLiteral("ah"), ah}, {QStringLiteral("id"), id}});
    b.host.exec(QStringLiteral("delete from vorgangsprotokoll"));
    std::vector<TBatchArticle> articles;
    for (const auto& [id, name, ih, ah] : rows)
        articles.push_back(Move(id, testsupport::page(dm).vdseArticles.Locate(id)->artikelbezeichnung, 0, 2));
    const std::vector<TBatchResult> results = b.run(dm, articles);

    EXPECT_EQ(b.entries(), byTheTool);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(results[i].outcome, TBatchOutcome::Written) << i;
    EXPECT_EQ(b.host.rawBytes(QStringLiteral("vorgangsprotokoll"), QStringLiteral("vorgang"),
                              QStringLiteral("vorgang starting with 'Artikel VK \"Gl'")),
              text::toWindows1252(Text(dm, std::get<1>(rows[0]), {1, 2}, {0, 2})));
    // The result reports the old pair as it was stored: NULL as empty and 65537 unchanged.
    EXPECT_EQ(results[1].oldIh, None);
    EXPECT_EQ(results[1].oldAh, TSlotNumber(1));
    EXPECT_EQ(results[3].oldIh, TSlotNumber(65537));
}

// Every outcome in one batch, a locked row among them; an article refused by the server
// is undone alone and its neighbours stay written.
TEST(ArticleBatchStatement, EachArticleGetsItsOwnOutcomeInOneBatch)
{
    BatchHost b;
    b.add(1, QStringLiteral("Erstes"), 1, 1);
    b.add(2, QStringLiteral("Schon da"), 0, 2);
    b.add(4, QStringLiteral("Gesperrt"), 1, 1);
    b.add(5, QStringLiteral("Verboten"), 1, 1);
    b.add(6, QStringLiteral("Nachbar"), 1, 1);
    b.add(7, QStringLiteral("Anders"), 3, 3);
    b.add(8, QStringLiteral("Nur außer Haus"), 1, 1);
    b.add(9, QStringLiteral("Zurück auf NULL"), 0, 2);
    b.host.exec(QStringLiteral("insert into sperrwort values ('Verboten')"));
    data::TMainDM& dm = b.open();
    testsupport::OtherTill till(b.host);
    // Article 4 stays locked by the other till while the batch runs, which makes its outcome
    // Locked.
    till.holdArticle(4);

    TBatchArticle guarded = Move(7, QStringLiteral("Anders"), 0, 2);
    // Article 7 is guarded on 1/1 but stores 3/3, so it must come out as Changed and stay
    // untouched.
    guarded.guardIh = 1;
    guarded.guardAh = 1;
    TBatchArticle oneSide = Move(8, QStringLiteral("Nur außer Haus"), 0, 2);
    // Without a new in-house slot only the out-of-house side moves: 1/1 becomes 1/2 and the entry
    // lists just that side.
    oneSide.newIh.reset();
    oneSide.guardIh = 1;
    oneSide.guardAh = 1;
    TBatchArticle back = Move(9, QStringLiteral("Zurück auf NULL"), None, 2);
    // The guard matches the stored 0/2, so the move to a NULL in-house slot is written and the
    // pair reads "/2".
    back.guardIh = 0;
    back.guardAh = 2;
    const std::vector<TBatchArticle> articles{
        Move(1, QStringLiteral("Erstes"), 0, 2), Move(2, QStringLiteral("Schon da"), 0, 2),
        Move(3, QStringLiteral("Gelöscht"), 0, 2), Move(4, QStringLiteral("Gesperrt"), 0, 2),
        Move(5, QStringLiteral("Verboten"), 0, 2), Move(6, QStringLiteral("Nachbar"), 0, 2),
        guarded, oneSide, back};
    const std::vector<TBatchResult> r = b.run(dm, articles);
    till.release();

    struct Expected
    {
        TBatchOutcome outcome;
        TSlotNumber ih, ah;
        QString pairAfter;
    };
    // Article 3 was never added, so it is Gone; Gone, Locked and Refused report no old pair, and
    // Refused keeps 1/1 while its neighbour 6 is written.
    const std::vector<Expected> expected{
        {TBatchOutcome::Written, 1, 1, QStringLiteral("0/2")},
        {TBatchOutcome::AlreadyDone, 0, 2, QStringLiteral("0/2")},
        {TBatchOutcome::Gone, None, None, QStringLiteral("gone")},
        {TBatchOutcome::Locked, None, None, QStringLiteral("1/1")},
        {TBatchOutcome::Refused, None, None, QStringLiteral("1/1")},
        {TBatchOutcome::Written, 1, 1, QStringLiteral("0/2")},
        {TBatchOutcome::Changed, 3, 3, QStringLiteral("3/3")},
        {TBatchOutcome::Written, 1, 1, QStringLiteral("1/2")},
        {TBatchOutcome::Written, 0, 2, QStringLiteral("/2")},
    };
    ASSERT_EQ(r.size(), expected.size());
    for (std::size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(articles[i].artikelid);
        EXPECT_EQ(r[i].outcome, expected[i].outcome);
        EXPECT_EQ(r[i].oldIh, expected[i].ih);
        EXPECT_EQ(r[i].oldAh, expected[i].ah);
        EXPECT_EQ(b.pairOf(articles[i].artikelid), expected[i].pairAfter);
    }
    EXPECT_TRUE(r[3].failure.lockConflict);
    EXPECT_FALSE(r[4].failure.lockConflict);
    EXPECT_TRUE(r[4].failure.clientMessage.contains(QStringLiteral("Eintrag gesperrt"))) << r[4].failure.clientMessage.toStdString();

    // Only Written articles get entries, in batch order; AlreadyDone, Gone, Locked, Refused and
    // Changed ones add none.
    QStringList texts;
    for (const QStringList& e : b.entries())
        texts << e[2];
    EXPECT_EQ(texts, (QStringList{Text(dm, QStringLiteral("Erstes"), {1, 1}, {0, 2}),
                                  Text(dm, QStringLiteral("Nachbar"), {1, 1}, {0, 2}),
                                  Text(dm, QStringLiteral("Nur außer Haus"), {1, 1}, {1, 2}),
                                  Text(dm, QStringLiteral("Zurück auf NULL"), {0, 2}, {None, 2})}));
}

// A save moves every article the same way, and its statements carry that move once: each
// article still gets its own outcome, entry and old pair, guarded or not.
TEST(ArticleBatchStatement, ArticlesSharingOneMoveKeepTheirOwnOutcomes)
{
    struct Case
    {
        const char* name;
        bool guarded;
        TBatchOutcome anders;
        QString andersAfter;
        QStringList entryNames;
    };
    // Each case builds a fresh host; unguarded, "Anders" moves from 3/4 to 0/2 like the others,
    // while with a 1/1 guard it is Changed and keeps 3/4.
    const std::vector<Case> cases{
        {"the save's move",
         false,
         TBatchOutcome::Written,
         QStringLiteral("0/2"),
         {QStringLiteral("Erstes"), QStringLiteral("Anders")}},
        {"guarded on 1/1", true, TBatchOutcome::Changed, QStringLiteral("3/4"), {QStringLiteral("Erstes")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchHost b;
        b.add(1, QStringLiteral("Erstes"), 1, 1);
        b.add(2, QStringLiteral("Schon da"), 0, 2);
        b.add(4, QStringLiteral("Gesperrt"), 1, 1);
        b.add(5, QStringLiteral("Verboten"), 1, 1);
        b.add(6, QStringLiteral("Anders"), 3, 4);
        b.host.exec(QStringLiteral("insert into sperrwort values ('Verboten')"));
        data::TMainDM& dm = b.open();
        testsupport::OtherTill till(b.host);
        till.holdArticle(4);

        std::vector<TBatchArticle> articles;
        for (const auto& [id, name] : std::vector<std::pair<int, QString>>{{1, QStringLiteral("Erstes")},
                                                                           {2, QStringLiteral("Schon da")},
                                                                           {3, QStringLiteral("Gelöscht")},
                                                                           {4, QStringLiteral("Gesperrt")},
                                                                           {5, QStringLiteral("Verboten")},
                                                                           {6, QStringLiteral("Anders")}}) {
            articles.push_back(Move(id, name, 0, 2));
            if (c.guarded) {
                // The same 1/1 guard goes on every article, so the guard only makes a difference
                // for article 6, the one not stored at 1/1.
                articles.back().guardIh = 1;
                articles.back().guardAh = 1;
            }
        }
        const std::vector<TBatchResult> r = b.run(dm, articles);
        till.release();

        const std::vector<std::tuple<TBatchOutcome, TSlotNumber, TSlotNumber, QString>> expected{
            {TBatchOutcome::Written, 1, 1, QStringLiteral("0/2")},
            {TBatchOutcome::AlreadyDone, 0, 2, QStringLiteral("0/2")},
            {TBatchOutcome::Gone, None, None, QStringLiteral("gone")},
            {TBatchOutcome::Locked, None, None, QStringLiteral("1/1")},
            {TBatchOutcome::Refused, None, None, QStringLiteral("1/1")},
            {c.anders, 3, 4, c.andersAfter},
        };
        ASSERT_EQ(r.size(), expected.size());
        for (std::size_t i = 0; i < r.size(); ++i) {
            SCOPED_TRACE(articles[i].artikelid);
            EXPECT_EQ(r[i].outcome, std::get<0>(expected[i]));
            EXPECT_EQ(r[i].oldIh, std::get<1>(expected[i]));
            EXPECT_EQ(r[i].oldAh, std::get<2>(expected[i]));
            EXPECT_EQ(b.pairOf(articles[i].artikelid), std::get<3>(expected[i]));
        }
        QStringList texts;
        for (const QStringList& e : b.entries())
            texts << e[2];
        QStringList wanted;
        for (const QString& name : c.entryNames)
            wanted << Text(dm, name,
                           name == QStringLiteral("Anders") ? std::pair<TSlotNumber, TSlotNumber>{3, 4}
                                                            : std::pair<TSlotNumber, TSlotNumber>{1, 1},
                           {0, 2});
        EXPECT_EQ(texts, wanted);
    }
}

// More articles than one statement takes: all of them written, in as many statements as
// the size allows; a refused one in the second statement still leaves the rest written.
TEST(ArticleBatchStatement, LargeBatchesSplitIntoStatements)
{
    BatchHost b;
    // Seven more articles than one statement takes, so the run needs two statements plus the extra
    // one for the refused article.
    const int n = static_cast<int>(TArticleBatchStatement::ArticlesPerStatement) + 7;
    // The trigger matches by "containing", so it refuses the entry of article "Nr. 105", found at
    // index 104 because ids start at 1.
    b.host.exec(QStringLiteral("insert into sperrwort values ('Nr. 105')"));
    std::vector<TBatchArticle> articles;
    for (int id = 1; id <= n; ++id) {
        b.add(id, QStringLiteral("Nr. %1").arg(id), 1, 1);
        articles.push_back(Move(id, QStringLiteral("Nr. %1").arg(id), 0, 2));
    }
    data::TMainDM& dm = b.open();
    const std::vector<TBatchResult> r = b.run(dm, articles);
    int written = 0;
    for (const TBatchResult& x : r)
        written += x.outcome == TBatchOutcome::Written;
    EXPECT_EQ(written, n - 1);
    EXPECT_EQ(r[104].outcome, TBatchOutcome::Refused);
    EXPECT_EQ(b.pairOf(105), QStringLiteral("1/1"));
    // The refused article's update is undone with its entry, so exactly n - 1 entries and pairs
    // are written.
    EXPECT_EQ(b.host.protocolCount(), n - 1);
}

// A line that goes down mid-save is no refused article: the statement fails as a whole,
// and with the transaction nothing of the batch stays, not even its first statement.
TEST(ArticleBatchStatement, ALostConnectionFailsTheRunNotTheArticles)
{
    BatchHost b;
    std::vector<TBatchArticle> articles;
    for (int id = 1; id <= 20; ++id) {
        b.add(id, QStringLiteral("Nr. %1").arg(id), 1, 1);
        articles.push_back(Move(id, QStringLiteral("Nr. %1").arg(id), 0, 2));
    }
    // The connection goes through SlowLine so the test can cut it between the two runs.
    testsupport::SlowLine line(QStringLiteral("127.0.0.1"), testsupport::TestServers::port(), 1);
    // Built directly rather than through open(), so that its connection is routed through the
    // line.
    data::TMainDM dm(nullptr, testsupport::tillProcess());
    testsupport::connectModule(dm, line.route(b.host.connectionString()));
    dm.LoadVatRates();
    TArticleBatchStatement statement(dm.dbKovantel, dm.trcKovantel);
    statement.SetEntry(b.entryOf(dm));

    const std::span<const TBatchArticle> all(articles);
    std::vector<TBatchResult> first;
    data::TDbFailure failure;
    // Both runs share one GuardedWriteStep; it returns false and fills the failure when the step
    // cannot finish.
    const bool committed = data::GuardedWriteStep(
        dm.trcKovantel,
        [&] {
            // The first run already reports its articles as Written, yet the rollback removes
            // them, as the host checks below show.
            first = statement.Run(all.first(10));
            line.cut();
            statement.Run(all.last(10));
        },
        &failure);

    EXPECT_FALSE(committed);
    // The failure is marked as a lost connection and not as a refused article; the second run
    // returns no outcomes.
    EXPECT_TRUE(failure.connectionLost) << failure.message.toStdString();
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first[0].outcome, TBatchOutcome::Written);
    // Nothing stays on the host, not even the first ten articles: no entries, and every pair still
    // 1/1.
    EXPECT_EQ(b.host.protocolCount(), 0);
    for (int id = 1; id <= 20; ++id)
        EXPECT_EQ(b.pairOf(id), QStringLiteral("1/1")) << id;
}
