// The night's board over a chain: what each branch is read as ("Alle Filialen"), and
// "--status" with its exit code as the program prints it.

#include "BranchChain.h"
#include "Credentials.h"
#include "app/BranchBoard.h"
#include "data/BranchOverview.h"
#include "data/PlanMaking.h"
#include "fb/FbDataSet.h"
#include "fb/FbTransaction.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using testsupport::BranchChain;

namespace {

std::vector<data::TBranchOverview> ReadBoard(BranchChain& chain, const QStringList& names)
{
    data::TBranchBounds bounds;
    bounds.openMs = 3000;
    data::TBranchRunner runner(bounds);
    return data::ReadBranchOverviews(chain.process(), names, runner);
}

// A plan for slot 1 of the branch onto `rate`, due `secs` from now by its server's clock.
QDateTime PlanRate(BranchChain& chain, const QString& branch, float rate, int secs)
{
    auto dm = chain.open(branch);
    vat::TVatRateSlots target = dm->VatRates;
    target[1].Rate = rate;
    const QDateTime due = dm->ServerNow().addSecs(secs);
    EXPECT_TRUE(data::PlanGeneralChange(*dm, target, due).Made());
    if (secs <= 2)
        while (dm->ServerNow() <= due)
            QThread::msleep(50);
    return due;
}

struct Status
{
    int code = -1;
    QString out;
};

Status RunStatus(BranchChain& chain, const QStringList& extra = {})
{
    const QString program = chain.folder.filePath(QStringLiteral("kovantel-mwst"));
    if (!QFile::exists(program))
        QFile::copy(QStringLiteral(KOVANTEL_PROGRAM), program);
    QProcess p;
    p.start(program, QStringList{QStringLiteral("--status")} + extra);
    Status s;
    EXPECT_TRUE(p.waitForFinished(60000));
    s.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    s.out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return s;
}

} // namespace

// Compression asked for Nord by [Allgemein] and refused by Süd's own entry; each is read
// back from its connection. Süd's server lives on 1 January 2024: its clock is named.
TEST(BranchBoard, EachBranchWithItsPlansClockAndCompression)
{
    BranchChain chain;
    const QStringList names{QStringLiteral("Nord"), QStringLiteral("Süd")};
    chain.writeIni(names, QStringLiteral("Komprimierung=1\r\n\r\n[Komprimierung]\r\nSüd=0"));
    const QDateTime due = PlanRate(chain, QStringLiteral("Nord"), 9, 3600);

    const std::vector<data::TBranchOverview> board = ReadBoard(chain, names);
    ASSERT_EQ(board.size(), 2u);
    const data::TBranchOverview& nord = board[0];
    ASSERT_TRUE(nord.ReadWhole()) << nord.why.toStdString() << nord.details.toStdString();
    EXPECT_EQ(nord.compression, data::TWireCompression::On);
    EXPECT_LE(std::llabs(nord.clockAheadSecs), 120) << nord.clockAheadSecs;
    EXPECT_EQ(app::ClockText(nord.clockAheadSecs), QString());
    ASSERT_EQ(nord.plans.size(), 1u);
    EXPECT_EQ(nord.plans[0].kind, data::TPageKind::General);
    EXPECT_EQ(nord.plans[0].items, 1u);
    EXPECT_EQ(nord.plans[0].due.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
              due.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    EXPECT_EQ(nord.DuePlans(), 0u);

    const data::TBranchOverview& sued = board[1];
    ASSERT_TRUE(sued.ReadWhole()) << sued.why.toStdString();
    EXPECT_EQ(sued.compression, data::TWireCompression::NotAsked);
    EXPECT_FLOAT_EQ(sued.rates[1].Rate, 5);
    EXPECT_LT(sued.clockAheadSecs, -365LL * 86400);
    EXPECT_TRUE(app::ClockText(sued.clockAheadSecs).startsWith(QStringLiteral("Uhr des Servers geht ")));
    EXPECT_TRUE(app::ClockText(sued.clockAheadSecs).endsWith(QStringLiteral(" Tage nach")));
    EXPECT_TRUE(sued.plans.empty());
}

// The option is what compresses the line: the same server leaves a connection that does not
// ask for it uncompressed, and one that asks through the client layer alone is compressed.
TEST(BranchBoard, CompressionIsAskedPerConnection)
{
    BranchChain chain;
    const QString sql = QStringLiteral("select rdb$get_context('SYSTEM', 'WIRE_COMPRESSED') as k from rdb$database");
    for (const bool asked : {false, true}) {
        fb::FbDatabase db;
        db.WireCompression = asked;
        testsupport::openWithTestLogin(db, chain.nord.connectionString());
        fb::FbTransaction tr(&db);
        fb::FbDataSet read(&db, &tr, sql);
        tr.StartTransaction();
        read.Open();
        EXPECT_EQ(read.FieldByName(QStringLiteral("k")).AsString().trimmed(),
                  asked ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        read.Close();
        tr.Commit();
    }
}

// 0 while every branch is reached and nothing due is left (a server clock years behind is
// named but no fault); 1 for a branch not reached or a plan whose minute has passed;
// --filiale reads that branch alone.
TEST(BranchBoard, StatusPrintsTheBoardAndTellsByItsExitCode)
{
    BranchChain chain;
    chain.writeIni({QStringLiteral("Nord"), QStringLiteral("Süd")});
    Status s = RunStatus(chain);
    EXPECT_EQ(s.code, 0) << s.out.toStdString();
    EXPECT_TRUE(s.out.contains(QStringLiteral("Nord  Erreichbar: ja\n"))) << s.out.toStdString();
    EXPECT_TRUE(s.out.contains(QStringLiteral("Süd  Erreichbar: ja\n"))) << s.out.toStdString();
    EXPECT_TRUE(s.out.contains(QStringLiteral("  Satz 1: 5,00 %\n"))) << s.out.toStdString();
    EXPECT_TRUE(s.out.contains(QStringLiteral("  Komprimierung: nicht angefordert\n"))) << s.out.toStdString();
    EXPECT_TRUE(s.out.contains(QStringLiteral(" Tage nach\n"))) << s.out.toStdString();
    EXPECT_TRUE(s.out.endsWith(QStringLiteral("In Ordnung: 2 Filialen gelesen, keine fällige Vormerkung offen.\n")))
        << s.out.toStdString();

    chain.writeIni({QStringLiteral("Nord"), QStringLiteral("Ost")});
    s = RunStatus(chain);
    EXPECT_EQ(s.code, 1) << s.out.toStdString();
    EXPECT_TRUE(s.out.contains(QStringLiteral("Ost  Erreichbar: nicht erreichbar: "))) << s.out.toStdString();
    s = RunStatus(chain, {QStringLiteral("--filiale"), QStringLiteral("nord")});
    EXPECT_EQ(s.code, 0) << s.out.toStdString();
    EXPECT_FALSE(s.out.contains(QStringLiteral("Ost"))) << s.out.toStdString();
    s = RunStatus(chain, {QStringLiteral("--filiale"), QStringLiteral("Fehlt")});
    EXPECT_EQ(s.code, 2) << s.out.toStdString();

    // A server that holds the line: told after the connect bound, and the program ends
    // although that branch's thread still waits in the client library.
    chain.writeIni({QStringLiteral("Nord"), QStringLiteral("West")}, QStringLiteral("FilialeVerbindenSekunden=1"));
    QElapsedTimer took;
    took.start();
    s = RunStatus(chain);
    EXPECT_EQ(s.code, 1) << s.out.toStdString();
    EXPECT_LT(took.elapsed(), 30000);
    EXPECT_TRUE(s.out.contains(QStringLiteral("West  Erreichbar: nicht erreichbar: keine Antwort innerhalb von")))
        << s.out.toStdString();
    EXPECT_TRUE(s.out.contains(QStringLiteral("Nord  Erreichbar: ja\n"))) << s.out.toStdString();

    PlanRate(chain, QStringLiteral("Nord"), 9, 1);
    s = RunStatus(chain, {QStringLiteral("--filiale"), QStringLiteral("Nord")});
    EXPECT_EQ(s.code, 1) << s.out.toStdString();
    EXPECT_TRUE(s.out.contains(QStringLiteral("Allgemein, 1 Satz, fällig, nicht ausgeführt"))) << s.out.toStdString();
}
