#include "ConnectedModule.h"
#include "HostDb.h"
#include "app/JournalText.h"
#include "data/MainData.h"
#include "records/StoreKey.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using data::TMainDM;
using testsupport::HostDb;
using testsupport::ProtocolForm;
using testsupport::TestServers;

namespace {

// A state directory of its own and stations started from program folders whose
// Kovantel.ini reaches the host under a spelling of the case's choice.
struct Stations
{
    explicit Stations(const QString& server = QStringLiteral("main")) : host(ProtocolForm::V8, server)
    {
        previousState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        host.fillStandard();
    }
    ~Stations()
    {
        dm.reset();
        qputenv("XDG_STATE_HOME", previousState);
    }
    data::TProcessInfo process() const
    {
        data::TProcessInfo info;
        info.ProgramFolder = folder.path() + QLatin1Char('/');
        info.FirstArgument = QStringLiteral("/Kasse1");
        info.ComputerName = QStringLiteral("testhost");
        return info;
    }
    // Starts the tool on `serverPart` ("localhost/5302"): the open sequence, as the window runs it.
    TMainDM& start(const QString& serverPart)
    {
        dm.reset();
        host.writeIni(folder.path(), serverPart);
        dm = std::make_unique<TMainDM>(nullptr, process());
        const data::OpenOutcome outcome = data::OpenDatabase(*dm).outcome;
        EXPECT_TRUE(outcome == data::OpenOutcome::Ready || outcome == data::OpenOutcome::ReadyBeforeChangeDate) << outcome;
        dm->LoadVatRates();
        return *dm;
    }
    // A general change of slot 1 to `rate`, saved now or planned for tomorrow.
    void save(double rate)
    {
        vat::TVatRateSlots rates = dm->VatRates;
        rates[1].Rate = static_cast<float>(rate);
        const data::TGeneralSaveResult saved = data::SaveGeneral(*dm, rates);
        ASSERT_TRUE(saved.saved) << saved.failure.message.toStdString();
    }
    void plan(double rate)
    {
        vat::TVatRateSlots rates = dm->VatRates;
        rates[1].Rate = static_cast<float>(rate);
        ASSERT_TRUE(data::PlanGeneralChange(*dm, rates, dm->ServerNow().addDays(1)).Made());
    }
    QString spelling(const char* host) const
    {
        return QStringLiteral("%1/%2").arg(QLatin1String(host)).arg(TestServers::port());
    }
    QString directory() const { return state.path() + QStringLiteral("/kovantel-mwst"); }

    QByteArray previousState;
    QTemporaryDir state;
    HostDb host;
    QTemporaryDir folder;
    std::unique_ptr<TMainDM> dm;
};

// The journal dates a set as its protocol entry and the plans do: by the server's clock,
// not by this machine's.
TEST(JournalIdentity, ASetIsDatedByTheServersClock)
{
    Stations s(QStringLiteral("d20231231"));
    s.start(s.host.server());
    const QDate serverDate = QDate::fromString(s.host.scalar(QStringLiteral("select current_date from rdb$database")),
                                               Qt::ISODate);
    ASSERT_EQ(serverDate, QDate(2023, 12, 31));

    s.save(16);

    const auto& sets = s.dm->Journal().Sets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets.back().time.toLocalTime().date(), serverDate);
    EXPECT_EQ(sets.back().station, QStringLiteral("Kasse1"));
    EXPECT_TRUE(app::DescribeJournal(s.dm->Journal()).contains(QStringLiteral("31.12.2023")));
}

// "localhost/PORT" and "127.0.0.1/PORT" reach the same file on the same server: one journal
// and one set of plans, also for "--journal", which opens no database.
TEST(JournalIdentity, EverySpellingOfTheServerFindsTheSameJournalAndPlans)
{
    Stations s;
    s.start(s.spelling("localhost"));
    s.save(16);
    s.plan(17);
    const QString key = s.dm->JournalKey();
    EXPECT_TRUE(key.startsWith(s.host.path())) << key.toStdString();

    TMainDM& other = s.start(s.spelling("127.0.0.1"));

    EXPECT_EQ(other.JournalKey(), key);
    EXPECT_EQ(other.Journal().Sets().size(), 1u);
    EXPECT_EQ(other.Plans().size(), 1u);
    for (const char* host : {"localhost", "127.0.0.1"}) {
        const QString configured = QStringLiteral("%1:%2").arg(s.spelling(host), s.host.path());
        EXPECT_EQ(records::RememberedStoreKey(s.directory(), configured), key) << host;
    }
}

// "--journal" opens no database: the key file the last start wrote leads it to the journal,
// under the spelling that start used or another one.
TEST(JournalIdentity, JournalOptionFindsTheJournalUnderAnySpelling)
{
    Stations s;
    s.start(s.spelling("localhost"));
    s.save(16);
    const QString program = s.folder.filePath(QStringLiteral("kovantel-mwst"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KOVANTEL_PROGRAM), program));
    for (const char* host : {"localhost", "127.0.0.1"}) {
        s.host.writeIni(s.folder.path(), s.spelling(host));
        if (QLatin1String(host) == QLatin1String("127.0.0.1"))
            s.start(s.spelling(host)); // a start under this spelling notes it too
        QProcess p;
        p.start(program, {QStringLiteral("--journal")});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Station Kasse1"))) << host << out.toStdString();
        EXPECT_TRUE(out.contains(s.dm->JournalKey())) << host << out.toStdString();
    }
}

// A journal and plans written under the configuration's spelling, as earlier versions kept
// them, are found at the next start and then under any spelling.
TEST(JournalIdentity, FilesUnderTheConfiguredSpellingAreTakenOver)
{
    Stations s;
    const QString oldKey = QStringLiteral("%1:%2").arg(s.spelling("localhost"), s.host.path());
    {
        data::TProcessInfo info = s.process();
        s.dm = std::make_unique<TMainDM>(nullptr, info);
        testsupport::connectModule(*s.dm, oldKey);
        s.dm->LoadVatRates();
        ASSERT_EQ(s.dm->JournalKey(), oldKey);
        s.save(16);
        s.plan(17);
    }
    const QString oldJournal = data::TJournal::FileNameFor(s.directory(), oldKey);
    ASSERT_TRUE(QFile::exists(oldJournal));

    s.start(s.spelling("localhost"));

    EXPECT_NE(s.dm->JournalKey(), oldKey);
    EXPECT_FALSE(QFile::exists(oldJournal));
    EXPECT_EQ(s.dm->Journal().Sets().size(), 1u);
    EXPECT_EQ(s.dm->Plans().size(), 1u);
    EXPECT_TRUE(s.dm->TakeJournalNotice().isEmpty());

    TMainDM& other = s.start(s.spelling("127.0.0.1"));
    EXPECT_EQ(other.Journal().Sets().size(), 1u);
    EXPECT_EQ(other.Plans().size(), 1u);
    EXPECT_TRUE(data::TakeBackGeneralSet(other).complete) << "the adopted set can still be taken back";
}

} // namespace
