/*
 * Tests a delaying relay that sits between client and database server. The relay rewrites a
 * connection string's server part to its own local port and carries several connections at once
 * without mixing their bytes. It also counts connections and round trips. Through opens a database
 * over the relay with the test login. ReadAll returns one string per article row, inside a
 * transaction it starts and commits, so it can be called again on the same connection. Expected
 * rows come from a direct connection, so any difference can only come from the relay.
 */
#include "Credentials.h"
#include "HostDb.h"
#include "SlowLine.h"
#include "fb/FbDatabase.h"
#include "fb/FbStatement.h"
#include "fb/FbTransaction.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using testsupport::HostDb;
using testsupport::SlowLine;

namespace {

// One connection over the line; tr is declared after db, so it is destroyed before the database it
// points to.
struct Through
{
    Through(const SlowLine& line, const HostDb& host)
    {
        // route swaps the server part of the host's connection string for the line's own address
        // and port.
        testsupport::openWithTestLogin(db, line.route(host.connectionString()), {QStringLiteral("sql_role_name=")});
    }
    fb::FbDatabase db;
    fb::FbTransaction tr{&db};
};

// Every article's name and slots in id order, read in one transaction.
std::vector<QString> ReadAll(Through& c)
{
    fb::FbDataSet ds(&c.db, &c.tr,
                     QStringLiteral("select artikelid, bezeichnung, mwstsatzih from artikel order by artikelid"));
    std::vector<QString> rows;
    c.tr.StartTransaction();
    ds.Open();
    for (; !ds.Eof(); ds.Next())
        rows.push_back(ds.FieldByName(QStringLiteral("artikelid")).AsString() + QLatin1Char('|') +
                       ds.FieldByName(QStringLiteral("bezeichnung")).AsString() + QLatin1Char('|') +
                       ds.FieldByName(QStringLiteral("mwstsatzih")).AsString());
    ds.Close();
    c.tr.Commit();
    return rows;
}

} // namespace

TEST(SlowLineTest, RoutesTheServerPartOfAConnectionString)
{
    const SlowLine line(QStringLiteral("127.0.0.1"), testsupport::TestServers::port(), 1);
    // The expected prefix is the line's local address with its port, then the colon before the
    // path.
    const QString via = QStringLiteral("127.0.0.1/%1:").arg(line.port());
    // Both a host with an explicit port and a bare host name are replaced, and the path after the
    // colon is kept as it was.
    EXPECT_EQ(line.route(QStringLiteral("127.0.0.1/3050:/data/kasse.fdb")), via + QStringLiteral("/data/kasse.fdb"));
    EXPECT_EQ(line.route(QStringLiteral("filiale7:/data/kasse.fdb")), via + QStringLiteral("/data/kasse.fdb"));
}

// Several connections at once, each with a result larger than one packet: every byte
// arrives in its order, whatever the other connections do meanwhile.
TEST(SlowLineTest, ManyConnectionsGetTheSameRowsAsWithoutTheLine)
{
    HostDb host;
    host.fillStandard();
    // 3000 rows, each with a name outside ASCII, make every result span many packets; mod(:i, 5)
    // spreads the slots, e.g. article 7 gets slot 2.
    host.exec(QStringLiteral(
        "execute block as declare i integer = 1; begin while (i <= 3000) do begin "
        "insert into artikel (artikelid, bezeichnung, warengruppe, mwstsatzih, mwstsatzah) "
        "values (:i, 'Gl' || ascii_char(252) || 'hwein ' || :i, null, mod(:i, 5), 1); i = i + 1; end end"));
    const SlowLine line(QStringLiteral("127.0.0.1"), testsupport::TestServers::port(), 2);

    fb::FbDatabase direct;
    testsupport::openWithTestLogin(direct, host.connectionString());
    fb::FbTransaction directTr(&direct);
    std::vector<QString> expected;
    {
        fb::FbDataSet ds(&direct, &directTr,
                         QStringLiteral("select artikelid, bezeichnung, mwstsatzih from artikel order by artikelid"));
        directTr.StartTransaction();
        ds.Open();
        for (; !ds.Eof(); ds.Next())
            expected.push_back(ds.FieldByName(QStringLiteral("artikelid")).AsString() + QLatin1Char('|') +
                               ds.FieldByName(QStringLiteral("bezeichnung")).AsString() + QLatin1Char('|') +
                               ds.FieldByName(QStringLiteral("mwstsatzih")).AsString());
        ds.Close();
        directTr.Commit();
    }
    // The test stops here if the fill fell short, since comparing against a short list would prove
    // little.
    ASSERT_EQ(expected.size(), 3000u);

    std::vector<std::unique_ptr<Through>> connections;
    for (int k = 0; k < 3; ++k)
        connections.push_back(std::make_unique<Through>(line, host));
    // Each Through counts once, so all three connections are open at the same time.
    EXPECT_EQ(line.connections(), 3u);
    // Two rounds show that each connection still gets correct rows after the others have used the
    // line in between.
    for (int round = 0; round < 2; ++round)
        for (auto& c : connections)
            EXPECT_EQ(ReadAll(*c), expected);
}

// One statement executed is one turn of the conversation and takes at least the time of a
// round trip; a held-back line cannot be faster than its delay, however idle the machine.
TEST(SlowLineTest, AStatementCostsOneCountedRoundTripOfAtLeastTheDelay)
{
    HostDb host;
    SlowLine line(QStringLiteral("127.0.0.1"), testsupport::TestServers::port(), 20);
    Through c(line, host);
    fb::FbQuery q(&c.db, &c.tr, QStringLiteral("update kassen set bezeichnung = bezeichnung where id = :id"));
    q.ParamByName(QStringLiteral("id")).setAsInteger(1);
    c.tr.StartTransaction();
    // The first execution also prepares the statement, so it stays outside the timed loop.
    q.ExecQuery(); // prepared here
    std::vector<std::uint64_t> trips;
    for (int k = 0; k < 3; ++k) {
        // Counts are reset for each run, so each entry in trips belongs to that single execution.
        line.resetCounts();
        QElapsedTimer clock;
        clock.start();
        q.ExecQuery();
        const qint64 ms = clock.elapsed();
        trips.push_back(line.roundTrips());
        // The bound is twice the 20 the line was built with.
        EXPECT_GE(ms, 40);
    }
    c.tr.Commit();
    EXPECT_EQ(trips, (std::vector<std::uint64_t>{1, 1, 1}));
}
