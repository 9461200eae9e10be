#include "ConnectedModule.h"
#include "Credentials.h"
#include "data/ConnectedTills.h"
#include "data/TransactionSteps.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

using data::TConnectedTills;
using data::TConnectedTillsReader;
using testsupport::ConnectedModule;

namespace {

std::int64_t OwnAttachment(data::TMainDM& dm)
{
    fb::FbDataSet own(&dm.dbKovantel, &dm.trcKovantel,
                      QStringLiteral("select current_connection as id from rdb$database"));
    std::int64_t id = 0;
    data::ReadStep(dm.trcKovantel, {&own}, [&] {
        own.Open();
        id = own.FieldByName(QStringLiteral("Id")).AsInt64();
    });
    return id;
}

const data::TOtherConnection* ByProcess(const TConnectedTills& tills, const QString& process)
{
    const auto it = std::find_if(tills.others.begin(), tills.others.end(),
                                 [&](const data::TOtherConnection& c) { return c.process == process; });
    return it == tills.others.end() ? nullptr : &*it;
}

} // namespace

// One reader, used again and again as a save's question would: each read sees the
// connections as they are then, never the snapshot of an earlier read, and never the
// tool's own connection.
TEST(ConnectedTills, ListsOtherConnectionsAsTheyComeAndGo)
{
    ConnectedModule m;
    TConnectedTillsReader reader(m.dm->dbKovantel);
    const TConnectedTills before = reader.Read();
    ASSERT_TRUE(before.known) << before.reason.toStdString();
    const std::int64_t own = OwnAttachment(*m.dm);
    for (const auto& c : before.others)
        EXPECT_NE(c.id, own) << "the tool's own connection is listed";

    // A till, in the middle of the module's own open transaction.
    m.dm->trcKovantel.StartTransaction();
    auto till = std::make_unique<fb::FbDatabase>();
    testsupport::openWithTestLogin(*till, m.host.connectionString(), {QStringLiteral("process_name=Kasse7.exe")});
    const TConnectedTills with = reader.Read();
    ASSERT_TRUE(with.known) << with.reason.toStdString();
    EXPECT_TRUE(m.dm->trcKovantel.Active()) << "the reader touched the module's transaction";
    m.dm->trcKovantel.Commit();
    ASSERT_EQ(with.others.size(), before.others.size() + 1);
    const data::TOtherConnection* c = ByProcess(with, QStringLiteral("Kasse7.exe"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->user, QStringLiteral("SYSDBA"));
    EXPECT_FALSE(c->From().isEmpty()) << "a network connection names where it comes from";
    ASSERT_TRUE(c->since.isValid());
    EXPECT_EQ(c->since.timeSpec(), Qt::UTC);
    // Since when, by the server's clock: not after the server's now, and within the test's run.
    const QDateTime serverNow = QDateTime::fromString(
        m.host.scalar(QStringLiteral("select cast(current_timestamp as varchar(24)) from rdb$database")).left(19),
        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(serverNow.isValid());
    const QDateTime since(c->since.date(), c->since.time());
    EXPECT_LE(since, serverNow.addSecs(1));
    EXPECT_GE(since, serverNow.addSecs(-600));

    till.reset();
    const TConnectedTills after = reader.Read();
    ASSERT_TRUE(after.known) << after.reason.toStdString();
    EXPECT_EQ(after.others.size(), before.others.size());
    EXPECT_EQ(ByProcess(after, QStringLiteral("Kasse7.exe")), nullptr);
}

// Whatever keeps the reader from telling, it says why instead of failing or passing off
// an empty list as "nobody connected".
TEST(ConnectedTills, TellsWhyWhenItCannotRead)
{
    ConnectedModule m;
    {
        fb::FbDatabase closed;
        const TConnectedTills tills = TConnectedTillsReader(closed).Read();
        EXPECT_FALSE(tills.known);
        EXPECT_FALSE(tills.reason.isEmpty());
    }
    // A user who may see his own connections alone.
    const QString user = QStringLiteral("KASSE_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8)).toUpper();
    m.host.exec(QStringLiteral("create user %1 password 'kasse'").arg(user));
    struct DropUser
    {
        testsupport::HostDb& host;
        QString user;
        ~DropUser()
        {
            try {
                host.exec(QStringLiteral("drop user %1").arg(user));
            } catch (...) {
            }
        }
    } drop{m.host, user};
    {
        fb::FbDatabase plain;
        plain.DBName = m.host.connectionString();
        plain.ConnectParams = {QStringLiteral("user_name=") + user, QStringLiteral("password=kasse")};
        plain.Open();
        const TConnectedTills tills = TConnectedTillsReader(plain).Read();
        EXPECT_FALSE(tills.known);
        EXPECT_TRUE(tills.others.empty());
        EXPECT_TRUE(tills.reason.contains(user)) << tills.reason.toStdString();
    }
    // A connection that died under the reader.
    {
        auto victim = std::make_unique<fb::FbDatabase>();
        testsupport::openWithTestLogin(*victim, m.host.connectionString(), {QStringLiteral("process_name=Opfer")});
        const QString id = m.host.scalar(QStringLiteral(
            "select mon$attachment_id from mon$attachments where mon$remote_process = 'Opfer'"));
        ASSERT_FALSE(id.isEmpty());
        m.host.exec(QStringLiteral("delete from mon$attachments where mon$attachment_id = %1").arg(id));
        const TConnectedTills tills = TConnectedTillsReader(*victim).Read();
        EXPECT_FALSE(tills.known);
        EXPECT_FALSE(tills.reason.isEmpty());
    }
}
