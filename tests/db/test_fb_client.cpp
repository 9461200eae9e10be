/*
 * Drives the Firebird client wrapper against a running test server and checks what reaches the
 * database and what comes back. HostDb prepares and inspects rows over its own connection.
 * Connection pairs an FbDatabase with one FbTransaction for the code under test. Each test runs
 * FbQuery or FbDataSet statements with named parameters between StartTransaction and Commit or
 * Rollback, then checks fields, row counts, errors and how often an input layout was built.
 * FbErrorTest and FbStatusTest need no server and check how errors are classified and which failed
 * call a status reports.
 */
#include "Credentials.h"
#include "HostDb.h"
#include "SlowLine.h"
#include "fb/FbClient.h"
#include "fb/FbDatabase.h"
#include "fb/FbError.h"
#include "fb/FbStatement.h"
#include "fb/FbStatus.h"
#include "fb/FbTransaction.h"

#include <firebird/Interface.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <optional>

using namespace fb;
using testsupport::HostDb;

namespace {

// The database and transaction under test, opened with the test login plus one extra connect
// parameter.
struct Connection
{
    explicit Connection(const HostDb& host)
    {
        testsupport::openWithTestLogin(db, host.connectionString(), {QStringLiteral("sql_role_name=")});
    }
    FbDatabase db;
    // Declared after db, so the database already exists when the transaction takes its address,
    // and it is destroyed only after the transaction.
    FbTransaction tr{&db};
};

// gtest builds the fixture anew for every test, so each test gets its own HostDb.
class FbClientTest : public ::testing::Test
{
protected:
    HostDb host;
};

} // namespace

TEST_F(FbClientTest, TextCrossesAsWindows1252BothWays)
{
    Connection c(host);
    const QString name = QStringLiteral("Glühwein 0,2 l für 3 €");
    FbQuery ins(&c.db, &c.tr, QStringLiteral("insert into warengruppe (id, bezeichnung) values (:id, :b)"));
    // The parameter is written ":id" in the text and looked up as "ID", so lookup ignores case.
    ins.ParamByName(QStringLiteral("ID")).setAsInteger(1);
    ins.ParamByName(QStringLiteral("b")).setAsString(name);
    c.tr.StartTransaction();
    ins.ExecQuery();
    c.tr.Commit();
    // A commit ends the transaction, so the select below needs a StartTransaction of its own.
    EXPECT_FALSE(c.tr.Active());

    // Read from the host side to see what was actually stored: each umlaut and the euro sign is
    // one byte, as Windows-1252 has them, not UTF-8 sequences.
    EXPECT_EQ(host.rawBytes(QStringLiteral("warengruppe"), QStringLiteral("bezeichnung")),
              QByteArray("Gl\xFChwein 0,2 l f\xFCr 3 \x80"));

    FbDataSet ds(&c.db, &c.tr, QStringLiteral("select bezeichnung as Name from warengruppe where id = :id"));
    ds.ParamByName(QStringLiteral("id")).setAsInteger(1);
    c.tr.StartTransaction();
    ds.Open();
    // The alias is "Name" and the lookup is "name", so field names ignore case as well.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("name")).AsString(), name);
    ds.Close();
    c.tr.Commit();
}

TEST_F(FbClientTest, CurrencyRoundTripsExactlyThroughNumericAndDouble)
{
    Connection c(host);
    FbQuery upd(
        &c.db, &c.tr,
        QStringLiteral("update or insert into kassenbuchkonten (kontonr, kontobezeichnung, steuersatz) "
                       "values (1, 'x', :s)"));
    FbQuery set(
        &c.db, &c.tr,
        QStringLiteral("update or insert into einstellungen (schluessel, numwert) values ('k', :numwert)"));
    FbDataSet get(&c.db, &c.tr,
                  QStringLiteral("select e.numwert, k.steuersatz, cast(e.numwert as numeric(15,2)) as n2 "
                                 "from einstellungen e, kassenbuchkonten k"));
    // Units are ten-thousandths, as the later comment shows with 25000 for 2.5: 190000 is 19.0000,
    // 1 is 0.0001. The cases cover both signs, the smallest step and a fifteen-digit value.
    const std::int64_t cases[] = {190000, 70000, 5000, 1, -1, 105050, 123456789012345};
    for (std::int64_t units : cases) {
        c.tr.StartTransaction();
        // "NumWert" finds ":numwert"; the same Currency is written to a table column and a
        // settings column and must come back unchanged from both.
        set.ParamByName(QStringLiteral("NumWert")).setAsCurrency(Currency{units});
        set.ExecQuery();
        upd.ParamByName(QStringLiteral("s")).setAsCurrency(Currency{units});
        upd.ExecQuery();
        get.Open();
        EXPECT_EQ(get.FieldByName(QStringLiteral("numwert")).AsCurrency().value, units);
        EXPECT_EQ(get.FieldByName(QStringLiteral("steuersatz")).AsCurrency().value, units);
        // The server casts to two decimals, so the expected value is the units taken to two
        // decimals and scaled back up: 190000 gives 1900 and then 190000 again, while 1 gives 0.
        EXPECT_EQ(get.FieldByName(QStringLiteral("N2")).AsCurrency().value, rescale(units, 4, 2) * 100);
        get.Close();
        c.tr.Commit();
    }
}

TEST_F(FbClientTest, ParametersConvertToTheirRealTypeWithRoundingAndOverflow)
{
    Connection c(host);
    host.exec(
        QStringLiteral("create table t (s smallint, n numeric(9,2), d double precision, v varchar(5))"));
    FbQuery ins(&c.db, &c.tr, QStringLiteral("insert into t (s, n, d, v) values (:s, :n, :d, :v)"));
    FbDataSet get(&c.db, &c.tr, QStringLiteral("select s, n, d, v from t"));

    c.tr.StartTransaction();
    ins.ParamByName(QStringLiteral("s")).setAsCurrency(Currency{25000});  // 2.5 rounds away from zero
    ins.ParamByName(QStringLiteral("n")).setAsCurrency(Currency{-12345}); // -1.2345 -> -1.23
    ins.ParamByName(QStringLiteral("d")).setAsInteger(7);
    ins.ParamByName(QStringLiteral("v")).setAsInteger(12);
    ins.ExecQuery();
    get.Open();
    // Currency 25000 sent to a smallint arrives as 3, not 2.
    EXPECT_EQ(get.FieldByName(QStringLiteral("s")).AsInteger(), 3);
    EXPECT_EQ(get.FieldByName(QStringLiteral("n")).AsString(), QStringLiteral("-1.23"));
    EXPECT_DOUBLE_EQ(get.FieldByName(QStringLiteral("d")).AsFloat(), 7.0);
    // The integer 12 sent to a varchar column is stored as the text "12", and 7 sent to a double
    // reads back as 7.0.
    EXPECT_EQ(get.FieldByName(QStringLiteral("v")).AsString(), QStringLiteral("12"));
    get.Close();

    // 70000 lies outside smallint's range of -32768 to 32767, so the execution throws.
    ins.ParamByName(QStringLiteral("s")).setAsInteger(70000);
    EXPECT_THROW(ins.ExecQuery(), FbError);
    ins.ParamByName(QStringLiteral("s")).setAsInteger(1);
    // "zu lang" has seven characters, two more than varchar(5) holds.
    ins.ParamByName(QStringLiteral("v")).setAsString(QStringLiteral("zu lang"));
    try {
        ins.ExecQuery();
        FAIL() << "over-long text accepted";
    } catch (const FbError& e) {
        EXPECT_NE(e.errorCode(), 0);
        EXPECT_FALSE(e.sqlState().isEmpty());
    }
    // The rollback also removes the row inserted successfully above, so the host sees an empty
    // table.
    c.tr.Rollback();
    EXPECT_EQ(host.scalar(QStringLiteral("select count(*) from t")), QStringLiteral("0"));
}

TEST_F(FbClientTest, NamedParametersBindEveryPositionAndIgnoreLiteralsAndComments)
{
    Connection c(host);
    host.addKasse(1, QStringLiteral("Kasse:eins"));
    host.addKasse(2, QStringLiteral("Bar"));
    FbDataSet ds(&c.db, &c.tr,
                 QStringLiteral("select count(*) as n from kassen /* :nicht */ -- :auch nicht\n"
                                "where (bezeichnung = ':x' or lower(bezeichnung) = lower(:Name) or id = :ID "
                                "or bezeichnung = :name);"));
    // Two parameters: ":Name" and ":name" are one, ":ID" is the other. The ones inside the block
    // comment, the line comment and the quoted ':x' are not parameters.
    EXPECT_EQ(ds.ParamCount(), 2);
    // A name that appears only in a comment cannot be looked up.
    EXPECT_THROW(ds.ParamByName(QStringLiteral("nicht")), FbError);
    ds.ParamByName(QStringLiteral("NAME")).setAsString(QStringLiteral("bar"));
    ds.ParamByName(QStringLiteral("id")).setAsInteger(99);
    c.tr.StartTransaction();
    ds.Open();
    // Only "Bar" matches, through lower(bezeichnung) = lower('bar'). No kasse has id 99, and 'bar'
    // is not equal to 'Bar', so the count is 1.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("N")).AsInteger(), 1);
    ds.Close();
    c.tr.Commit();
}

// The block's own variables are written with a colon inside its statements; only the
// parameters of its head are the caller's.
TEST_F(FbClientTest, ExecuteBlockTakesParametersInItsHeadOnly)
{
    Connection c(host);
    host.addKasse(1, QStringLiteral("Eins"));
    host.addKasse(2, QStringLiteral("Zwei"));
    FbQuery q(&c.db, &c.tr,
              QStringLiteral("EXECUTE  Block (von integer = :Von, \"as\" varchar(10) = :name)\n"
                             "returns (n integer, t varchar(40))\n"
                             "as declare bis integer;\n"
                             "begin\n"
                             "  bis = von + 1; -- :kein Parameter\n"
                             "  select count(*), list(bezeichnung) from kassen where id between :von and :bis "
                             "into :n, :t;\n"
                             "  t = t || ':' || \"as\";\n"
                             "  suspend;\n"
                             "end"));
    // Only :Von and :name in the block head count; the quoted "as" is a variable name, not a
    // keyword.
    EXPECT_EQ(q.ParamCount(), 2);
    // bis is a variable declared in the block, so it is no parameter.
    EXPECT_THROW(q.ParamByName(QStringLiteral("bis")), FbError);
    q.ParamByName(QStringLiteral("von")).setAsInteger(1);
    q.ParamByName(QStringLiteral("name")).setAsString(QStringLiteral("x"));
    c.tr.StartTransaction();
    q.ExecQuery();
    // With von = 1, bis becomes 2, so both kassen fall in the range, and t gets ':' and the value
    // of "as" appended.
    EXPECT_EQ(q.FieldByName(QStringLiteral("n")).AsInteger(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("t")).AsString(), QStringLiteral("Eins,Zwei:x"));
    c.tr.Commit();
}

TEST_F(FbClientTest, NullAndMissingRowsReadAsEmptyOrZero)
{
    Connection c(host);
    // The key MwstSatz0, read below, is expected to hold a NULL numwert.
    host.setRate(0, QVariant());
    FbDataSet ds(&c.db, &c.tr,
                 QStringLiteral("select numwert, varwert, schluessel from einstellungen where "
                                "schluessel = :k"));
    ds.ParamByName(QStringLiteral("k")).setAsString(QStringLiteral("MwstSatz0"));
    c.tr.StartTransaction();
    ds.Open();
    // A NULL field reports IsNull and still reads as 0 or as an empty string, without throwing.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("numwert")).IsNull());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("numwert")).AsCurrency().value, 0);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("varwert")).AsString(), QString());
    ds.Close();
    ds.ParamByName(QStringLiteral("k")).setAsString(QStringLiteral("gibt es nicht"));
    ds.Open();
    // With no row at all, known fields read as empty or 0 too. Only a name that is not in the
    // select list throws.
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("schluessel")).AsString(), QString());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("numwert")).AsInteger(), 0);
    EXPECT_THROW(ds.FieldByName(QStringLiteral("nope")), FbError);
    ds.Close();
    c.tr.Commit();
}

TEST_F(FbClientTest, ServerDateAndAliasFromStatementEndingInSemicolon)
{
    Connection c(host);
    // The text spans several lines and ends in a semicolon; the alias "datum" is then looked up as
    // "Datum".
    FbDataSet ds(&c.db, &c.tr, QStringLiteral("select\n  current_date as datum\nfrom\n  rdb$database;"));
    c.tr.StartTransaction();
    ds.Open();
    // The server's current_date is compared with the client's own date, so both must share the
    // same day.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Datum")).AsDateTime().date(), QDate::currentDate());
    ds.Close();
    c.tr.Commit();
}

TEST_F(FbClientTest, LockConflictIsToldApartByCode)
{
    // Makes sure the row MwstSatz1 exists, so both updates below hit the same row.
    host.setRate(1, 7.0);
    Connection a(host);
    Connection b(host);
    const QString sql =
        QStringLiteral("update einstellungen set numwert = :v where schluessel = 'MwstSatz1'");
    FbQuery qa(&a.db, &a.tr, sql);
    FbQuery qb(&b.db, &b.tr, sql);
    qa.ParamByName(QStringLiteral("v")).setAsInteger(5);
    qb.ParamByName(QStringLiteral("v")).setAsInteger(6);
    // a's update stays uncommitted and holds the row, so b's update of the same row is the one
    // that must fail.
    a.tr.StartTransaction();
    qa.ExecQuery();
    b.tr.StartTransaction();
    try {
        qb.ExecQuery();
        FAIL() << "no conflict";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.isLockConflict()) << e.what();
        // 40001 is the standard SQLSTATE for a serialization failure.
        EXPECT_EQ(e.sqlState(), QStringLiteral("40001"));
    }
    // Both roll back, so the rate stays as setRate left it.
    b.tr.Rollback();
    a.tr.Rollback();
}

TEST_F(FbClientTest, FailedConnectAndTransactionWithoutConnection)
{
    FbDatabase db;
    // A reachable server with a database path that does not exist.
    db.DBName = host.server() + QStringLiteral(":/gibt/es/nicht.fdb");
    db.ConnectParams = testsupport::connectParams();
    EXPECT_THROW(db.Open(), FbError);
    EXPECT_FALSE(db.Connected());
    FbTransaction tr(&db);
    // A transaction on a database that never connected fails to start and stays inactive.
    EXPECT_THROW(tr.StartTransaction(), FbError);
    EXPECT_FALSE(tr.Active());

    db.DBName = host.connectionString();
    // The right server and user with a wrong password also fail, and leave the database
    // unconnected.
    db.ConnectParams = {QStringLiteral("user_name=") + QLatin1String(testsupport::Credentials::User),
                        QStringLiteral("password=falsch")};
    EXPECT_THROW(db.Open(), FbError);
    EXPECT_FALSE(db.Connected());
}

// An address that takes the connection and then swallows every packet costs the connect
// timeout given for this connection, not the client's three minutes, and is told as a
// failure. The bound is checked with a generous margin: the machine is shared.
TEST_F(FbClientTest, ConnectingToAServerThatNeverAnswersEndsAfterTheConnectTimeout)
{
    // A local relay in front of the test server; hold makes it accept connections and pass nothing
    // on, and route rewrites the connection string to go through it.
    testsupport::SlowLine line(QStringLiteral("127.0.0.1"), testsupport::TestServers::port(), 0);
    line.hold();
    auto attempt = std::async(std::launch::async, [route = line.route(host.connectionString())] {
        FbDatabase db;
        db.DBName = route;
        db.ConnectParams = testsupport::connectParams();
        // Only this per-connection timeout can end the attempt early, because the relay never
        // answers.
        db.ConnectTimeoutSeconds = 2;
        const auto start = std::chrono::steady_clock::now();
        QString failure;
        try {
            db.Open();
        } catch (const FbError& e) {
            failure = e.message();
        }
        return std::make_pair(failure, std::chrono::steady_clock::now() - start);
    });
    // The attempt runs on its own thread so that this thread can give up after 40 s rather than
    // block.
    const bool ended = attempt.wait_for(std::chrono::seconds(40)) == std::future_status::ready;
    if (!ended)
        line.cut(); // lets the attempt end, so that the test does not wait three minutes
    const auto [failure, took] = attempt.get();
    EXPECT_TRUE(ended) << "still connecting after 40 s with a connect timeout of 2 s";
    EXPECT_FALSE(failure.isEmpty());
    // Well under 30 s means the 2 s timeout was applied, not the client's default; at least 1.5 s
    // means the attempt really waited rather than failing at once.
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_GE(took, std::chrono::milliseconds(1500)) << failure.toStdString();
}

TEST_F(FbClientTest, CloseWithActiveTransactionAndPreparedStatementsReleasesEverything)
{
    auto c = std::make_unique<Connection>(host);
    FbDataSet ds(&c->db, &c->tr, QStringLiteral("select * from kassen"));
    c->tr.StartTransaction();
    ds.Open();
    // The close runs while the transaction is active and the dataset open; both must end up
    // inactive without a separate commit or close.
    c->db.Close();
    EXPECT_FALSE(c->tr.Active());
    EXPECT_FALSE(ds.Active());
    c->db.Close(); // a second close does nothing
}

namespace {

// A null variant is sent as NULL, an int as an integer, and anything else as text, so QString "2"
// goes out as a string.
void setParam(FbParam& p, const QVariant& v)
{
    if (v.isNull())
        p.Clear();
    else if (v.typeId() == QMetaType::Int)
        p.setAsInteger(v.toInt());
    else
        p.setAsString(v.toString());
}

} // namespace

// The article save runs an update and a protocol insert once per article: thousands of
// executions must not describe their parameters anew each time, and each execution must
// report its own row count.
TEST_F(FbClientTest, RepeatedExecutionsKeepOneInputLayoutAndCountTheirOwnRows)
{
    // Only articles 1 to 10 exist; the updates below also target ids 11 to 20.
    for (int id = 1; id <= 10; ++id)
        host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), QVariant(), 1, 2);
    Connection c(host);
    FbQuery upd(
        &c.db, &c.tr,
        QStringLiteral("update artikel set mwstsatzih = :ih, mwstsatzah = :ah where artikelid = :id"));
    FbQuery ins(
        &c.db, &c.tr,
        QStringLiteral("insert into vorgangsprotokoll (kellnerid, kellner, vorgang, kassenid, kategorie) "
                       "values (:kellnerid, :kellner, :vorgang, :kassenid, :kategorie)"));
    // All executions run in one transaction and reuse the two prepared statements.
    constexpr int Runs = 2000;
    qint64 chars = 0;
    c.tr.StartTransaction();
    for (int n = 0; n < Runs; ++n) {
        const int id = n % 20 + 1; // only 1 to 10 exist
        upd.ParamByName(QStringLiteral("ih")).setAsInteger(n % 4);
        upd.ParamByName(QStringLiteral("ah")).setAsInteger(n % 5);
        upd.ParamByName(QStringLiteral("id")).setAsInteger(id);
        upd.ExecQuery();
        // Each execution must report only its own count: 1 for ids up to 10, 0 otherwise, never a
        // sum over earlier runs.
        ASSERT_EQ(upd.RowsAffected(), id <= 10 ? 1u : 0u) << "execution " << n;

        // Texts grow and shrink; a short one after a long one must not carry its tail.
        const int length = (n * 37) % 2000 + 1;
        // length runs from 1 to 2000 and jumps by 37 each time, wrapping around, so long and short
        // texts alternate; chars adds up what must arrive.
        chars += length;
        ins.ParamByName(QStringLiteral("kellnerid")).setAsInteger(n);
        // Every seventh kellner is NULL; the others alternate between a short and a long name by
        // the parity of n.
        setParam(ins.ParamByName(QStringLiteral("kellner")),
                 n % 7 == 0   ? QVariant()
                 : n % 2 == 0 ? QVariant(QStringLiteral("Anna"))
                              : QVariant(QStringLiteral("Maximilian Müller-Lüdenscheid")));
        // One letter of three adjacent ones from ä onward, repeated length times, so a left-over
        // tail from a longer text would show as a wrong length or a mixed letter.
        ins.ParamByName(QStringLiteral("vorgang")).setAsString(QString(length, QChar(u'ä' + n % 3)));
        ins.ParamByName(QStringLiteral("kassenid")).setAsInteger(1);
        // Every third kategorie is NULL, the others an int from 0 to 8.
        setParam(ins.ParamByName(QStringLiteral("kategorie")), n % 3 == 0 ? QVariant() : QVariant(n % 9));
        ins.ExecQuery();
        ASSERT_EQ(ins.RowsAffected(), 1u);
    }
    c.tr.Commit();
    // Neither NULLs nor texts of changing length led to a second layout for either statement.
    EXPECT_EQ(upd.inputLayoutBuilds(), 1u);
    EXPECT_EQ(ins.inputLayoutBuilds(), 1u);

    // NULL kellner rows are those with n divisible by 7: (2000+6)/7 = 286, so 1714 are counted.
    // NULL kategorie rows: (2000+2)/3 = 667, leaving 1333.
    EXPECT_EQ(host.rows(QStringLiteral("select count(*), sum(char_length(vorgang)), count(kellner), "
                                       "count(kategorie) from vorgangsprotokoll")),
              (std::vector<QStringList>{{QString::number(Runs), QString::number(chars),
                                         QString::number(Runs - (Runs + 6) / 7),
                                         QString::number(Runs - (Runs + 2) / 3)}}));
    // Every text arrived whole and alone: one letter repeated, the name that belongs to its row.
    EXPECT_EQ(host.scalar(QStringLiteral(
                  "select count(*) from vorgangsprotokoll where vorgang <> "
                  "rpad('', char_length(vorgang), substring(vorgang from 1 for 1)) "
                  "or kellner <> iif(mod(kellnerid, 2) = 0, 'Anna', 'Maximilian Müller-Lüdenscheid')")),
              QStringLiteral("0"));
    // The rates of each article are those of its last update.
    std::vector<QStringList> rates;
    for (int id = 1; id <= 10; ++id) {
        // Article id is last updated at the largest n below 2000 with n % 20 + 1 = id, which is
        // 1979 + id: 1980 for id 1, giving rates 0 and 0.
        const int last = Runs - 21 + id;
        rates.push_back({QString::number(id), QString::number(last % 4), QString::number(last % 5)});
    }
    EXPECT_EQ(host.rows(QStringLiteral("select artikelid, mwstsatzih, mwstsatzah from artikel order by 1")),
              rates);
}

TEST_F(FbClientTest, InputLayoutIsBuiltAnewOnlyWhenAValueNoLongerFits)
{
    // varchar(300) sets the length the layout keeps for v; the identity column keeps insertion
    // order for the check at the end.
    host.exec(QStringLiteral("create table t (id integer generated by default as identity, n integer, "
                             "v varchar(300))"));
    Connection c(host);
    FbQuery ins(&c.db, &c.tr, QStringLiteral("insert into t (n, v) values (:n, :v)"));
    const QString longest(300, QLatin1Char('x'));
    struct Step
    {
        QVariant n, v;
        unsigned builds; // layouts after the step
        bool refused;
    };
    // builds counts layouts after each step. A change of value type or a text longer than the
    // current room forces a new layout, while NULL and texts within the column's length do not.
    const Step steps[] = {
        {1, QStringLiteral("kurz"), 1, false},
        {QStringLiteral("2"), QStringLiteral("kurz"), 2, false}, // text where a number went
        {3, QStringLiteral("kurz"), 3, false},                   // and back
        {QVariant(), QVariant(), 3, false},                      // NULL fits any layout
        {4, longest, 3, false},                                  // the column's length was kept
        {5, longest + QLatin1Char('x'), 4, true},                // more room; the server refuses
        {6, QStringLiteral("wieder kurz"), 4, false},
    };
    c.tr.StartTransaction();
    for (const Step& s : steps) {
        setParam(ins.ParamByName(QStringLiteral("n")), s.n);
        setParam(ins.ParamByName(QStringLiteral("v")), s.v);
        if (s.refused) {
            EXPECT_THROW(ins.ExecQuery(), FbError);
            EXPECT_EQ(ins.RowsAffected(), 0u);
        } else {
            ins.ExecQuery();
            EXPECT_EQ(ins.RowsAffected(), 1u);
        }
        EXPECT_EQ(ins.inputLayoutBuilds(), s.builds) << "n " << s.n.toString().toStdString();
    }
    // A new text is a new prepare and a new layout.
    ins.setSQL(ins.SQL());
    // Re-preparing the same text builds a fifth layout, and v still sends the "wieder kurz" set in
    // the last step.
    setParam(ins.ParamByName(QStringLiteral("n")), 7);
    ins.ExecQuery();
    EXPECT_EQ(ins.inputLayoutBuilds(), 5u);
    c.tr.Commit();

    // The refused 301-character row is absent; the NULL row reads as -1 twice, and the last two
    // rows both carry 11 characters.
    EXPECT_EQ(
        host.rows(QStringLiteral("select coalesce(n, -1), coalesce(char_length(v), -1) from t order by id")),
        (std::vector<QStringList>{{QStringLiteral("1"), QStringLiteral("4")},
                                  {QStringLiteral("2"), QStringLiteral("4")},
                                  {QStringLiteral("3"), QStringLiteral("4")},
                                  {QStringLiteral("-1"), QStringLiteral("-1")},
                                  {QStringLiteral("4"), QStringLiteral("300")},
                                  {QStringLiteral("6"), QStringLiteral("11")},
                                  {QStringLiteral("7"), QStringLiteral("11")}}));
}

// Only the error codes decide, so no server is needed.
TEST(FbErrorTest, ConnectionLossIsToldByCodeAlone)
{
    struct Case
    {
        std::vector<std::intptr_t> codes;
        bool lost;
    };
    // The loss codes come alone or after a general network error; lock conflicts, SQL errors,
    // truncation and an empty code list are not losses.
    const Case cases[] = {
        {{isc_att_shutdown}, true}, // ended through mon$attachments
        {{isc_network_error, isc_net_read_err}, true},
        {{isc_network_error, isc_net_write_err}, true},
        {{isc_lost_db_connection}, true},
        {{isc_shutdown}, true},
        {{isc_deadlock, isc_update_conflict, isc_concurrent_transaction}, false},
        {{isc_dsql_error, isc_sqlerr}, false},
        {{isc_string_truncation}, false},
        {{}, false},
    };
    // The code count is printed on failure, since the codes themselves give the case away.
    for (const Case& c : cases)
        EXPECT_EQ(FbError(QStringLiteral("x"), c.codes).isConnectionLost(), c.lost) << c.codes.size();
    // The words of a message say nothing.
    EXPECT_FALSE(FbError(QStringLiteral("connection lost to database")).isConnectionLost());
}

// victim's attachment is ended by other through mon$attachments, which the server treats as
// shutting that attachment down.
TEST_F(FbClientTest, AttachmentEndedFromElsewhereIsToldAsConnectionLost)
{
    Connection victim(host);
    Connection other(host);
    // victim reads its own attachment id, which other needs for the delete.
    FbDataSet me(&victim.db, &victim.tr, QStringLiteral("select current_connection as id from rdb$database"));
    victim.tr.StartTransaction();
    me.Open();
    const std::int64_t id = me.FieldByName(QStringLiteral("id")).AsInt64();
    me.Close();

    FbQuery end(&other.db, &other.tr,
                QStringLiteral("delete from mon$attachments where mon$attachment_id = :id"));
    end.ParamByName(QStringLiteral("id")).setAsInt64(id);
    other.tr.StartTransaction();
    end.ExecQuery();
    // One row deleted means exactly victim's attachment was ended.
    EXPECT_EQ(end.RowsAffected(), 1u);
    other.tr.Commit();

    auto codes = [](const FbError& e) {
        std::string s;
        for (std::intptr_t code : e.errorCodes())
            s += " " + std::to_string(code);
        return s;
    };
    // A dataset opened before, whose cursor close is still on its way to the server, and a
    // statement never run before.
    FbQuery never(&victim.db, &victim.tr, QStringLiteral("update kassen set bezeichnung = 'x'"));
    // Both kinds of statement must fail on the ended attachment as a connection loss, not as some
    // other error.
    for (FbStatementBase* s : std::initializer_list<FbStatementBase*>{&me, &never}) {
        try {
            if (s == &me)
                me.Open();
            else
                never.ExecQuery();
            ADD_FAILURE() << "ran on the ended attachment: " << s->SQL().toStdString();
        } catch (const FbError& e) {
            EXPECT_TRUE(e.isConnectionLost()) << e.what() << ", codes" << codes(e);
        }
    }
    try {
        victim.tr.Commit();
        FAIL() << "a commit went through on the ended attachment";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.what() << ", codes" << codes(e);
    }
    // Everything held on the dead attachment is let go without raising.
    victim.db.Close();
    // Close on the dead attachment clears both the connection and the transaction state without
    // throwing.
    EXPECT_FALSE(victim.db.Connected());
    EXPECT_FALSE(victim.tr.Active());

    // The other attachment was not affected and still runs statements.
    other.tr.StartTransaction();
    FbDataSet alive(&other.db, &other.tr, QStringLiteral("select 1 as eins from rdb$database"));
    alive.Open();
    EXPECT_EQ(alive.FieldByName(QStringLiteral("eins")).AsInteger(), 1);
    alive.Close();
    other.tr.Commit();
}

// A sequence of client calls must report the failure of the call that failed first: a
// status checked once after the batch would show the last failure (or none) instead.
TEST(FbStatusTest, TheFirstFailedCallOfASequenceIsTheOneReported)
{
    using detail::Released;
    // Released holds an interface pointer; each call below gets the status and throws FbError at
    // the first one that fails.
    detail::Status status;
    Released<Firebird::IMetadataBuilder> builder;
    // A builder for two fields, with indexes 0 and 1.
    builder.p = Client::instance().master()->getMetadataBuilder(&status, 2);

    bool laterCallsRan = false;
    try {
        // The +1 marks a nullable field in Firebird's type codes; index 5 is out of range, so this
        // call throws before the next line runs.
        builder.p->setType(&status, 5, SQL_LONG + 1); // there is no field 5
        laterCallsRan = true;
        builder.p->setLength(&status, 7, 4);     // nor a field 7
        Released<Firebird::IMessageMetadata> incomplete; // and no field has a type yet
        incomplete.p = builder.p->getMetadata(&status);
        FAIL() << "no call failed";
    } catch (const FbError& e) {
        EXPECT_EQ(e.errorCode(), isc_invalid_index_val) << e.what();
        EXPECT_TRUE(e.message().contains(QLatin1String("setType"))) << e.what();
        EXPECT_TRUE(e.message().contains(QLatin1String("5"))) << e.what();
        EXPECT_FALSE(e.message().contains(QLatin1String("setLength"))) << e.what();
    }
    // The first failure threw at once, so no later call in the sequence ran.
    EXPECT_FALSE(laterCallsRan);

    // The reported error is cleared: the same status goes on with calls that succeed, and
    // the next failure reports itself, not the old one.
    builder.p->setType(&status, 0, SQL_LONG + 1);
    // The same status object carries on after the caught error; these calls succeed and fill both
    // fields.
    builder.p->setType(&status, 1, SQL_VARYING + 1);
    builder.p->setLength(&status, 1, 10);
    Released<Firebird::IMessageMetadata> meta;
    meta.p = builder.p->getMetadata(&status);
    // The metadata has the two fields and the types that were set.
    EXPECT_EQ(meta.p->getCount(&status), 2u);
    EXPECT_EQ(meta.p->getType(&status, 1), unsigned(SQL_VARYING + 1));
    try {
        meta.p->getLength(&status, 9);
        FAIL() << "index 9 accepted";
    } catch (const FbError& e) {
        EXPECT_EQ(e.errorCode(), isc_invalid_index_val) << e.what();
        EXPECT_TRUE(e.message().contains(QLatin1String("getLength"))) << e.what();
        EXPECT_FALSE(e.message().contains(QLatin1String("setType"))) << e.what();
    }
    // After the second caught error, a valid call on the same status works again.
    EXPECT_EQ(meta.p->getLength(&status, 1), 10u);
}

// The article save changes an article's slots and learns the slots it had in one round
// trip, once per article, with the same prepared statement throughout.
TEST_F(FbClientTest, UpdateReturningHandsOverTheRowBeforeTheUpdate)
{
    // Price is set separately; 4.5 reads back as Currency 45000 in ten-thousandths.
    host.addArtikel(65537, QStringLiteral("Weißbier"), QVariant(), 1, 2); // id needs all 32 bits
    host.addArtikel(2, QVariant(), QVariant(), 3, 4);                   // name and price NULL
    host.exec(QStringLiteral("update artikel set preis = 4.5 where artikelid = 65537"));
    Connection c(host);
    FbQuery upd(&c.db, &c.tr,
                QStringLiteral("update artikel set mwstsatzih = :ih, mwstsatzah = :ah where (artikelid = :id) "
                               "returning old.artikelid, old.mwstsatzih, old.mwstsatzah, "
                               "old.bezeichnung as name, old.preis"));
    EXPECT_THROW(upd.FieldByName(QStringLiteral("artikelid")), FbError); // nothing known yet

    // The old values of each row as text, "NULL" for NULL.
    const QString null = QStringLiteral("NULL");
    // Expected old values per existing article, updated after each hit to the rates just written.
    std::map<int, QStringList> rows = {
        {65537, {QStringLiteral("65537"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Weißbier"),
                 QStringLiteral("45000")}},
        {2, {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), null, null}},
    };
    // For an id with no row, every returned field is NULL.
    const QStringList missing = {null, null, null, null, null}; // the row "returning" gives then
    const int ids[] = {65537, 2, 99};                            // 99 does not exist
    constexpr int Runs = 300;
    c.tr.StartTransaction();
    // Held across executions: a field taken once reads the statement's current returned row each
    // time, not a copy.
    std::optional<FbField> id; // taken once, read after every execution
    for (int n = 0; n < Runs; ++n) {
        const int article = ids[n % 3];
        upd.ParamByName(QStringLiteral("ih")).setAsInteger(n % 4);
        upd.ParamByName(QStringLiteral("ah")).setAsInteger(n % 5);
        upd.ParamByName(QStringLiteral("id")).setAsInteger(article);
        upd.ExecQuery();
        // The returned fields can only be looked up after the first execution.
        if (!id)
            id = upd.FieldByName(QStringLiteral("ArtikelID"));

        auto number = [&](const FbField& f) { return f.IsNull() ? null : QString::number(f.AsInteger()); };
        const FbField name = upd.FieldByName(QStringLiteral("name"));
        const FbField price = upd.FieldByName(QStringLiteral("PREIS"));
        const QStringList got = {
            number(*id),
            number(upd.FieldByName(QStringLiteral("mwstsatzih"))),
            number(upd.FieldByName(QStringLiteral("MwstSatzAH"))),
            name.IsNull() ? null : name.AsString(),
            price.IsNull() ? null : QString::number(price.AsCurrency().value),
        };
        const auto it = rows.find(article);
        // got shows the row before this update, so the expected rates are those written by the
        // previous hit on the same article.
        ASSERT_EQ(got, it != rows.end() ? it->second : missing) << "execution " << n << ", article " << article;
        // NULL reads as empty or 0, as in a dataset.
        if (it == rows.end()) {
            ASSERT_EQ(id->AsInteger(), 0);
            ASSERT_EQ(name.AsString(), QString());
            ASSERT_EQ(price.AsCurrency().value, 0);
        }
        // A returning statement still reports 1 or 0 rows as a plain update does.
        ASSERT_EQ(upd.RowsAffected(), it != rows.end() ? 1u : 0u);
        // Record the rates this execution wrote as the old values for the next hit on this
        // article.
        if (it != rows.end()) {
            it->second[1] = QString::number(n % 4);
            it->second[2] = QString::number(n % 5);
        }
    }
    c.tr.Commit();
    EXPECT_EQ(upd.inputLayoutBuilds(), 1u);
    EXPECT_EQ(host.rows(QStringLiteral("select artikelid, mwstsatzih, mwstsatzah from artikel order by 1")),
              (std::vector<QStringList>{rows[2].mid(0, 3), rows[65537].mid(0, 3)}));
}

// After a failed execution no field may show the values of the row before.
TEST_F(FbClientTest, FailedExecutionLeavesNoReturnedRow)
{
    // Article 7 starts with rates 1 and 2 and the name Cola.
    host.addArtikel(7, QStringLiteral("Cola"), QVariant(), 1, 2);
    Connection c(host);
    FbQuery upd(&c.db, &c.tr,
                QStringLiteral("update artikel set mwstsatzih = :ih where artikelid = :id "
                               "returning old.artikelid, old.bezeichnung"));
    c.tr.StartTransaction();
    upd.ParamByName(QStringLiteral("id")).setAsInteger(7);
    upd.ParamByName(QStringLiteral("ih")).setAsInteger(3);
    upd.ExecQuery();
    // Fields taken after a successful execution stay tied to the statement and are reread below.
    const FbField id = upd.FieldByName(QStringLiteral("artikelid"));
    const FbField name = upd.FieldByName(QStringLiteral("bezeichnung"));
    ASSERT_EQ(id.AsInteger(), 7);

    struct Case
    {
        const char* why;
        QVariant ih;
    };
    // One failure comes from the server and one from the client before sending; both must clear
    // the returned row.
    const Case refused[] = {
        {"refused by the server (column is NOT NULL)", QVariant()},
        {"refused before sending (no smallint)", 70000},
    };
    for (const Case& r : refused) {
        setParam(upd.ParamByName(QStringLiteral("ih")), r.ih);
        EXPECT_THROW(upd.ExecQuery(), FbError) << r.why;
        // The field taken earlier now reads as NULL and 0, not as article 7.
        EXPECT_TRUE(id.IsNull()) << r.why;
        EXPECT_EQ(id.AsInteger(), 0) << r.why;
        EXPECT_EQ(name.AsString(), QString()) << r.why;
        EXPECT_EQ(upd.RowsAffected(), 0u) << r.why;

        // The statement stays usable, and the row it returns is the current one.
        upd.ParamByName(QStringLiteral("ih")).setAsInteger(4);
        // The next successful execution shows the current row again through the same fields.
        upd.ExecQuery();
        EXPECT_EQ(id.AsInteger(), 7) << r.why;
        EXPECT_EQ(name.AsString(), QStringLiteral("Cola")) << r.why;
    }
    c.tr.Commit();

    // Without a transaction nothing runs, and once the connection is gone the fields taken
    // before still read as no row.
    EXPECT_THROW(upd.ExecQuery(), FbError);
    // An execution without an active transaction also leaves no returned row.
    EXPECT_TRUE(id.IsNull());
    c.tr.StartTransaction();
    upd.ExecQuery();
    EXPECT_EQ(id.AsInteger(), 7);
    c.db.Close();
    // Closing the connection clears the row seen through fields taken earlier.
    EXPECT_TRUE(id.IsNull());
    EXPECT_EQ(name.AsString(), QString());
}
