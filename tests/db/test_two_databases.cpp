// Two branch offices on two servers, each with a data module of its own in one process.

#include "HostDb.h"
#include "data/MainData.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

using data::TMainDM;
using testsupport::HostDb;
using testsupport::ProtocolForm;

namespace {

// One program folder whose Kovantel.ini names both offices ("Nord" the configured one),
// a state directory of its own for the journals, and articles 1..4 on slots 1/2 in each.
struct TwoOffices
{
    // Two separate host databases, both in the V8 protocol form, stand for the two offices.
    TwoOffices()
        : north(ProtocolForm::V8, QStringLiteral("main")),
          south(ProtocolForm::V8, QStringLiteral("d20240101"))
    {
        // The old value is kept so the destructor can put it back, and both modules' journals land
        // in the temporary state directory.
        previousState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        // Both hosts get identical data: the standard fill, group 2 and articles 1 to 4 on
        // in-house slot 1 and take-away slot 2.
        for (HostDb* host : {&north, &south}) {
            host->fillStandard();
            host->addWarengruppe(2, QStringLiteral("Getränke"));
            for (int id = 1; id <= 4; ++id)
                host->addArtikel(id, QStringLiteral("Artikel %1").arg(id), 2, 1, 2);
        }
        const QString folderPath = folder.path();
        // Written in CP1252 with CRLF line ends, which the "Süd" key depends on; each office line
        // gives the data folder, server and database path.
        testsupport::writeCp1252File(
            folderPath + QStringLiteral("/Kovantel.ini"),
            QStringLiteral("[Allgemein]\r\nDatenbank=Nord\r\n\r\n[Filialen]\r\n"
                           "Nord=%1/Daten;%2;%3\r\nSüd=%1/Daten;%4;%5\r\n")
                .arg(folderPath, north.server(), north.path(), south.server(), south.path()));
    }
    ~TwoOffices() { qputenv("XDG_STATE_HOME", previousState); }

    // A module for the office `name` (empty: the configured one), opened as the window opens.
    std::unique_ptr<TMainDM> open(const QString& name)
    {
        data::TProcessInfo info;
        info.ProgramFolder = folder.path() + QLatin1Char('/');
        info.ComputerName = QStringLiteral("Kasse1");
        auto dm = std::make_unique<TMainDM>(nullptr, info);
        dm->FilialeName = name;
        // Either ready outcome is accepted, and the check does not abort, so a module is still
        // returned after an unexpected outcome.
        const data::OpenOutcome outcome = data::OpenDatabase(*dm).outcome;
        EXPECT_TRUE(outcome == data::OpenOutcome::Ready || outcome == data::OpenOutcome::ReadyBeforeChangeDate) << outcome;
        // Fills `VatRates`; the test copies the south module's values from there before changing
        // them.
        dm->LoadVatRates();
        return dm;
    }
    // One "in-house/take-away" entry per article in id order; an untouched article reads "1/2".
    static QStringList pairs(HostDb& host)
    {
        QStringList out;
        for (const auto& r :
             host.rows(QStringLiteral("select mwstsatzih, mwstsatzah from artikel order by artikelid")))
            out << r.join(QLatin1Char('/'));
        return out;
    }
    static QString slot1(HostDb& host)
    {
        return host.scalar(
            QStringLiteral("select numwert from einstellungen where schluessel = 'MwstSatz1'"));
    }
    // The test expects category 9 for article-save entries (one per article) and category 6 for
    // general-save entries.
    static int entries(HostDb& host, int kategorie)
    {
        return host
            .scalar(QStringLiteral("select count(*) from vorgangsprotokoll where kategorie = :k"),
                    {{QStringLiteral("k"), kategorie}})
            .toInt();
    }

    // The environment is restored in the destructor body, which runs before these members are
    // destroyed, so the state directory still exists then.
    QByteArray previousState;
    QTemporaryDir state;
    HostDb north;
    HostDb south;
    QTemporaryDir folder;
};

const QStringList Untouched = {QStringLiteral("1/2"), QStringLiteral("1/2"), QStringLiteral("1/2"),
                               QStringLiteral("1/2")};

// An article save on one office and a general save on the other, at once: each lands in
// its own database with its own protocol entries and journal, the other stays as it was,
// and the second office goes on working once the first module is gone.
TEST(TwoDatabases, EachModuleSavesToItsOwnOfficeAndOutlivesTheOther)
{
    TwoOffices offices;
    // An empty name opens the configured office, Nord; the south module is opened by its name.
    std::unique_ptr<TMainDM> north = offices.open({});
    std::unique_ptr<TMainDM> south = offices.open(QStringLiteral("Süd"));
    ASSERT_TRUE(north->dbKovantel.Connected());
    ASSERT_TRUE(south->dbKovantel.Connected());
    // Each journal key is its office's connection string, which gives each module its own journal
    // file.
    EXPECT_EQ(north->ConfiguredJournalKey(), offices.north.connectionString());
    EXPECT_EQ(south->ConfiguredJournalKey(), offices.south.connectionString());
    EXPECT_NE(north->JournalKey(), south->JournalKey());
    EXPECT_NE(north->Journal().FileName(), south->Journal().FileName());

    testsupport::page(*north).OpenArticleData();
    // Sets in-house slot 0 for the articles selected next, 1 and 3.
    testsupport::page(*north).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 0);
    for (int id : {1, 3})
        testsupport::page(*north).SelectArticle(id);
    vat::TVatRateSlots rates = south->VatRates;
    // Slot 1 goes from 7 to 8.5 in the south office only; the north office's slot 1 must stay at
    // 7.
    rates[1].Rate = 8.5f;

    const data::TArticleSaveResult written = testsupport::page(*north).SaveArticles(testsupport::page(*north).vdseVatRates.Record());
    ASSERT_TRUE(written.Saved()) << written.failure.message.toStdString();
    const data::TGeneralSaveResult saved = data::SaveGeneral(*south, rates);
    ASSERT_TRUE(saved.saved) << saved.failure.message.toStdString();

    // Articles 1 and 3 now read "0/2" in the north office, with two category-9 entries, one per
    // article.
    EXPECT_EQ(TwoOffices::pairs(offices.north), (QStringList{QStringLiteral("0/2"), QStringLiteral("1/2"),
                                                             QStringLiteral("0/2"), QStringLiteral("1/2")}));
    EXPECT_EQ(TwoOffices::slot1(offices.north), QStringLiteral("7"));
    EXPECT_EQ(TwoOffices::entries(offices.north, 9), 2);
    EXPECT_EQ(TwoOffices::entries(offices.north, 6), 0);
    EXPECT_EQ(TwoOffices::pairs(offices.south), Untouched);
    EXPECT_EQ(TwoOffices::slot1(offices.south), QStringLiteral("8.5"));
    EXPECT_EQ(TwoOffices::entries(offices.south, 9), 0);
    EXPECT_EQ(TwoOffices::entries(offices.south, 6), 1);

    // Each journal holds only its own office's set: an article set of two in the north, a general
    // set for slot 1 in the south.
    const data::TChangeSet* articles = north->Journal().LatestOpen(data::TPageKind::Articles);
    ASSERT_NE(articles, nullptr);
    EXPECT_EQ(articles->articles.size(), 2u);
    EXPECT_EQ(north->Journal().LatestOpen(data::TPageKind::General), nullptr);
    const data::TChangeSet* general = south->Journal().LatestOpen(data::TPageKind::General);
    ASSERT_NE(general, nullptr);
    ASSERT_EQ(general->rateSlots.size(), 1u);
    EXPECT_EQ(general->rateSlots.front().slot, 1);
    EXPECT_EQ(south->Journal().LatestOpen(data::TPageKind::Articles), nullptr);

    // Destroying the north module first shows that the south module works without it.
    north.reset();
    // Taking back the general set restores slot 1 from 8.5 to 7 and writes a second category-6
    // entry, while the north office keeps its article changes.
    const data::TTakeBackResult back = data::TakeBackGeneralSet(*south);
    EXPECT_TRUE(back.complete);
    EXPECT_EQ(back.restored, 1u);
    EXPECT_TRUE(back.journalFailure.isEmpty()) << back.journalFailure.toStdString();
    EXPECT_EQ(TwoOffices::slot1(offices.south), QStringLiteral("7"));
    EXPECT_EQ(TwoOffices::entries(offices.south, 6), 2);
    EXPECT_EQ(TwoOffices::pairs(offices.north), (QStringList{QStringLiteral("0/2"), QStringLiteral("1/2"),
                                                             QStringLiteral("0/2"), QStringLiteral("1/2")}));
    EXPECT_EQ(TwoOffices::entries(offices.north, 9), 2);
}

} // namespace
