#include "ConnectedModule.h"
#include "HostDb.h"
#include "data/MainData.h"
#include "fb/FbDatabase.h"
#include "fb/FbStatement.h"
#include "fb/FbTransaction.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include "records/RecordLines.h"

#include <QThread>

#include <cerrno>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

using data::TMainDM;
using testsupport::HostDb;

namespace {

// Articles 1..n in product group "Getränke" on slots 1/2 (7 % / 0 %), slots 0..4 at 19, 7,
// 0, 10.7 and 5.5 %, and a data module connected as the open sequence leaves it.
struct Batches : testsupport::ConnectedModule
{
    explicit Batches(int articles = 0) : ConnectedModule(testsupport::ProtocolForm::V8, Connect::Later)
    {
        host.fillStandard();
        host.addWarengruppe(2, QStringLiteral("Getränke"));
        for (int id = 1; id <= articles; ++id)
            host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 2, 1, 2);
    }
    // Connects after the test has built its rows, with the rates and the list loaded as the
    // pages load them.
    TMainDM& open()
    {
        prepare(connect());
        return *dm;
    }
    // Another tool on the same till, with a module of its own.
    std::unique_ptr<TMainDM> another()
    {
        auto m = std::make_unique<TMainDM>(nullptr, testsupport::tillProcess());
        testsupport::connectModule(*m, host.connectionString());
        prepare(*m);
        return m;
    }
    static void prepare(TMainDM& m)
    {
        m.LoadVatRates();
        testsupport::page(m).OpenArticleData();
    }
    // Selects articles first..last and chooses the pair 0/2 (19 % in the house).
    void selectAll(TMainDM& m, int first, int last)
    {
        testsupport::page(m).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 0);
        for (int id = first; id <= last; ++id)
            testsupport::page(m).SelectArticle(id);
    }
    QString pairOf(int id)
    {
        const auto r =
            host.rows(QStringLiteral("select mwstsatzih, mwstsatzah from artikel where artikelid = :id"),
                      {{QStringLiteral("id"), id}});
        return r.empty() ? QString() : r.front().join(QLatin1Char('/'));
    }
    // The protocol texts that name the article.
    QStringList entries(int id)
    {
        QStringList out;
        for (const auto& r :
             host.rows(QStringLiteral("select vorgang from vorgangsprotokoll where kategorie = 9 "
                                      "and vorgang starting with :h order by id"),
                       {{QStringLiteral("h"), QStringLiteral("Artikel VK \"Artikel %1\"").arg(id)}}))
            out << r.front();
        return out;
    }
    static std::vector<std::int32_t> failedIds(const data::TArticleSaveResult& saved)
    {
        std::vector<std::int32_t> ids;
        for (const auto& f : saved.failed)
            ids.push_back(f.artikelid);
        return ids;
    }
};

const QString InHouse7To19 = QStringLiteral("Mwst Satz im Haus:     7,00 %--->    19,00 %");

// Small batches, so that a few articles span several of them: a failure inside one batch
// takes back that article alone, and every other article is written with one entry.
TEST(ArticleBatches, AFailedArticleTakesBackOnlyItselfAndTheBatchGoesOn)
{
    Batches b(7);
    TMainDM& dm = b.open();
    dm.ArticleBatchSize = 3;
    b.selectAll(dm, 1, 7);
    b.host.exec(QStringLiteral("delete from artikel where artikelid = 5"));
    // The display counts an article as written once its batch is committed, and says so
    // at the commit.
    std::vector<std::pair<std::size_t, std::size_t>> commits; // done, written
    testsupport::page(dm).OnArticleSaveProgress = [&](const data::TArticleSaveProgress& p) {
        if (commits.empty() || commits.back().second != p.written)
            commits.emplace_back(p.done, p.written);
        return true;
    };

    const data::TArticleSaveResult saved = testsupport::page(dm).SaveArticles(testsupport::page(dm).vdseVatRates.Record());
    EXPECT_FALSE(saved.Saved());

    EXPECT_EQ(b.failedIds(saved), std::vector<std::int32_t>{5});
    EXPECT_EQ(saved.written, 6u);
    for (int id : {1, 2, 3, 4, 6, 7}) {
        EXPECT_EQ(b.pairOf(id), QStringLiteral("0/2")) << id;
        EXPECT_EQ(b.entries(id).size(), 1) << id;
    }
    EXPECT_EQ(b.host.protocolCount(), 6);
    EXPECT_EQ(commits, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {3, 3}, {6, 5}, {7, 6}}));
    EXPECT_FALSE(dm.trcKovantel.Active());
    // A refused article leaves the set whole: the journal holds all that was written.
    ASSERT_FALSE(dm.Journal().Sets().empty());
    EXPECT_FALSE(dm.Journal().Sets().back().CutShort());
}

// The connection is ended from outside in the middle of the second batch: what that batch
// wrote is gone with it, so each of its articles is reported as not written, none half
// written; the first batch stays; the rest is listed too, and selected again.
TEST(ArticleBatches, ALostConnectionInABatchReportsEveryArticleOfThatBatch)
{
    Batches b(9);
    TMainDM& dm = b.open();
    dm.ArticleBatchSize = 3;
    b.selectAll(dm, 1, 9);
    // Learn the tool's attachment id first, then end it from the checking connection once
    // five articles are done.
    std::int64_t own = 0;
    {
        fb::FbDataSet q(&dm.dbKovantel, &dm.trcKovantel,
                        QStringLiteral("select current_connection as id from rdb$database"));
        dm.trcKovantel.StartTransaction();
        q.Open();
        own = q.FieldByName(QStringLiteral("ID")).AsInt64();
        q.Close();
        dm.trcKovantel.Commit();
    }
    ASSERT_NE(QString::number(own),
              b.host.scalar(QStringLiteral("select current_connection from rdb$database")));
    testsupport::page(dm).OnArticleSaveProgress = [&](const data::TArticleSaveProgress& p) {
        if (p.done == 5) {
            const QVariantMap id{{QStringLiteral("id"), QVariant::fromValue<qlonglong>(own)}};
            b.host.exec(QStringLiteral("delete from mon$attachments where mon$attachment_id = :id"), id);
            // The server tears the attachment down on its own time. A request the tool sends
            // meanwhile can meet it half torn down, and once the client's rollback was seen
            // waiting for an answer that never came: go on when the server has dropped it.
            for (int tries = 0; tries < 500; ++tries) {
                if (b.host.scalar(QStringLiteral("select count(*) from mon$attachments where mon$attachment_id = :id"),
                                  id) == QLatin1String("0"))
                    break;
                QThread::msleep(10);
            }
        }
        return true;
    };

    const data::TArticleSaveResult saved = testsupport::page(dm).SaveArticles(testsupport::page(dm).vdseVatRates.Record());
    EXPECT_FALSE(saved.Saved());

    for (int id = 1; id <= 3; ++id) {
        EXPECT_EQ(b.pairOf(id), QStringLiteral("0/2")) << id;
        EXPECT_EQ(b.entries(id).size(), 1) << id;
    }
    for (int id = 4; id <= 9; ++id) {
        EXPECT_EQ(b.pairOf(id), QStringLiteral("1/2")) << id;
        EXPECT_TRUE(b.entries(id).isEmpty()) << id;
    }
    EXPECT_EQ(b.failedIds(saved), (std::vector<std::int32_t>{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(saved.written, 3u);
    for (const auto& f : saved.failed)
        EXPECT_TRUE(f.reason.message.startsWith(QStringLiteral("Nicht gespeichert")) ||
                    f.reason.connectionLost)
            << f.artikelid << ": " << f.reason.message.toStdString();
    // The dead attachment is let go of; the list is read again on a new connection, with the
    // articles left selected for another try.
    EXPECT_TRUE(saved.reloadFailure.message.isEmpty()) << saved.reloadFailure.message.toStdString();
    EXPECT_EQ(testsupport::page(dm).vdseArticles.SelectedCount(), 6u);
}

// "Abbrechen" after the third article: those three are committed with their entries, the
// rest is left selected and named as not written. (Batches of three: a stop is answered
// once the articles sent to the server with the one in hand are back.)
TEST(ArticleBatches, CancelCommitsWhatIsWrittenAndLeavesTheRestSelected)
{
    Batches b(8);
    TMainDM& dm = b.open();
    dm.ArticleBatchSize = 3;
    b.selectAll(dm, 1, 8);
    testsupport::page(dm).OnArticleSaveProgress = [](const data::TArticleSaveProgress& p) { return p.done < 3; };

    const data::TArticleSaveResult saved = testsupport::page(dm).SaveArticles(testsupport::page(dm).vdseVatRates.Record());
    EXPECT_FALSE(saved.Saved());

    EXPECT_EQ(saved.written, 3u);
    EXPECT_EQ(b.host.protocolCount(), 3);
    ASSERT_EQ(saved.failed.size(), 5u);
    for (const auto& f : saved.failed) {
        EXPECT_EQ(f.reason.message, QStringLiteral("Nicht gespeichert: abgebrochen."));
        EXPECT_EQ(b.pairOf(f.artikelid), QStringLiteral("1/2"));
        EXPECT_EQ(testsupport::page(dm).vdseArticles.Locate(f.artikelid)->ausgewaehlt, 1);
    }
    EXPECT_EQ(testsupport::page(dm).vdseArticles.SelectedCount(), 5u);
    // Stopped by the user, not by the journal: the set is whole as far as it went.
    ASSERT_FALSE(dm.Journal().Sets().empty());
    EXPECT_FALSE(dm.Journal().Sets().back().CutShort());
}

// The articles go to the server a statement's worth at a time, so "Abbrechen" is answered
// once the statement in hand is back: all of its articles are written, committed and
// counted, none after it; and a batch still commits at its own size, across statements.
TEST(ArticleBatches, AStopWaitsForTheStatementInHandAndBatchesKeepTheirSize)
{
    const int count = 250;
    struct Case
    {
        std::size_t batchSize;
        std::size_t stopAt; // done count at which "Abbrechen" is answered; 0: never
        std::size_t written;
        std::vector<std::size_t> commits; // written, as told after each commit
    };
    for (const Case& c : {Case{1000, 5, 100, {0, 100}}, Case{1000, 150, 200, {0, 200}},
                          Case{150, 0, 250, {0, 150, 250}}}) {
        SCOPED_TRACE(c.batchSize * 1000 + c.stopAt);
        Batches b(count);
        TMainDM& dm = b.open();
        dm.ArticleBatchSize = c.batchSize;
        dm.ArticleBatchMs = 600000;
        b.selectAll(dm, 1, count);
        std::vector<std::size_t> commits;
        testsupport::page(dm).OnArticleSaveProgress = [&](const data::TArticleSaveProgress& p) {
            if (commits.empty() || commits.back() != p.written)
                commits.push_back(p.written);
            return c.stopAt == 0 || p.done < c.stopAt;
        };

        const data::TArticleSaveResult saved = testsupport::page(dm).SaveArticles(testsupport::page(dm).vdseVatRates.Record());

        EXPECT_EQ(saved.written, c.written);
        EXPECT_EQ(commits, c.commits);
        EXPECT_EQ(b.host.protocolCount(), static_cast<int>(c.written));
        EXPECT_EQ(b.pairOf(static_cast<int>(c.written)), QStringLiteral("0/2"));
        ASSERT_EQ(saved.failed.size(), count - c.written);
        for (const auto& f : saved.failed) {
            EXPECT_EQ(f.reason.message, QStringLiteral("Nicht gespeichert: abgebrochen.")) << f.artikelid;
            EXPECT_GT(f.artikelid, static_cast<std::int32_t>(c.written));
        }
        if (!saved.failed.empty()) {
            EXPECT_EQ(b.pairOf(static_cast<int>(c.written) + 1), QStringLiteral("1/2"));
        }
        // The journal has every written article with the pair its row held.
        const data::TChangeSet* set = dm.NextToTakeBack(data::TPageKind::Articles);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->articles.size(), c.written);
        for (const data::TJournalArticle& a : set->articles)
            EXPECT_EQ(a.oldIh, vat::TSlotNumber{1}) << a.artikelid;
    }
}

// The list shows the articles by name, the save takes them in the order of their ids (where
// their rows lie together). Here the two orders are opposite: what is reported, journaled
// and left selected must still belong to the right article.
TEST(ArticleBatches, OutcomesFollowTheirArticleWhateverTheOrderOfWriting)
{
    Batches b;
    // Article id k is named "Artikel <9-k>": the list runs from id 8 down to id 1.
    for (int id = 1; id <= 8; ++id)
        b.host.addArtikel(id, QStringLiteral("Artikel %1").arg(9 - id), 2, 1, 2);
    b.host.exec(QStringLiteral("update artikel set mwstsatzah = 4 where artikelid = 2"));
    TMainDM& dm = b.open();
    ASSERT_EQ(testsupport::page(dm).vdseArticles.Rows().front().artikelid, 8);
    // Batches of one, so that "Abbrechen" is answered right after the article in hand.
    dm.ArticleBatchSize = 1;
    b.selectAll(dm, 1, 8);
    b.host.exec(QStringLiteral("delete from artikel where artikelid = 3"));
    // "Abbrechen" once five articles are done: ids 1 to 5 were tried, 6 to 8 were not.
    testsupport::page(dm).OnArticleSaveProgress = [](const data::TArticleSaveProgress& p) { return p.done < 5; };

    const data::TArticleSaveResult saved = testsupport::page(dm).SaveArticles(testsupport::page(dm).vdseVatRates.Record());
    EXPECT_FALSE(saved.Saved());

    EXPECT_EQ(saved.written, 4u);
    for (int id : {1, 2, 4, 5})
        EXPECT_EQ(b.pairOf(id), QStringLiteral("0/2")) << id;
    for (int id : {6, 7, 8})
        EXPECT_EQ(b.pairOf(id), QStringLiteral("1/2")) << id;
    // Failures in the list's order, each with its own reason.
    EXPECT_EQ(b.failedIds(saved), (std::vector<std::int32_t>{8, 7, 6, 3}));
    for (const auto& f : saved.failed)
        EXPECT_EQ(f.reason.message == QStringLiteral("Nicht gespeichert: abgebrochen."), f.artikelid != 3)
            << f.artikelid << ": " << f.reason.message.toStdString();
    EXPECT_EQ(testsupport::page(dm).vdseArticles.SelectedCount(), 3u);
    // Article 2 held 1/4: its entry and its journal line say so.
    EXPECT_EQ(b.entries(7), QStringList{QStringLiteral("Artikel VK \"Artikel 7\" geändert\r\n") + InHouse7To19 +
                                        QStringLiteral("\r\nMwst Satz außer Haus:     5,50 %--->     0,00 %")});
    const data::TChangeSet* set = dm.NextToTakeBack(data::TPageKind::Articles);
    ASSERT_NE(set, nullptr);
    std::vector<std::pair<std::int32_t, vat::TSlotNumber>> journaled;
    for (const data::TJournalArticle& a : set->articles)
        journaled.emplace_back(a.artikelid, a.oldAh);
    EXPECT_EQ(journaled, (std::vector<std::pair<std::int32_t, vat::TSlotNumber>>{{1, 2}, {2, 4}, {4, 2}, {5, 2}}));
}

// The entry tells what the row held when it was written, not what the list read earlier
// says; an article another tool already moved to the pair gets no second entry.
TEST(ArticleBatches, TheEntryTellsWhatWasReallyInTheRow)
{
    Batches b(3);
    TMainDM& dm = b.open();
    std::unique_ptr<TMainDM> second = b.another();
    b.selectAll(dm, 1, 3);
    b.selectAll(*second, 2, 2);
    // Another till moved article 1 from 7 % to 10,70 % after the list was read.
    b.host.exec(QStringLiteral("update artikel set mwstsatzih = 3 where artikelid = 1"));
    // Another tool saved article 2 to the same pair first.
    ASSERT_TRUE(testsupport::page(*second).SaveArticleVatRates(testsupport::page(*second).vdseVatRates.Record()));
    ASSERT_EQ(b.entries(2).size(), 1);

    const data::TArticleSaveResult saved = testsupport::page(dm).SaveArticles(testsupport::page(dm).vdseVatRates.Record());
    EXPECT_TRUE(saved.Saved());

    EXPECT_EQ(b.entries(1), QStringList{QStringLiteral("Artikel VK \"Artikel 1\" geändert\r\n"
                                                       "Mwst Satz im Haus:    10,70 %--->    19,00 %")});
    EXPECT_EQ(b.entries(2).size(), 1) << "one change, one entry";
    ASSERT_EQ(saved.alreadyDone.size(), 1u);
    EXPECT_EQ(saved.alreadyDone.front().artikelid, 2);
    EXPECT_EQ(b.entries(3),
              QStringList{QStringLiteral("Artikel VK \"Artikel 3\" geändert\r\n") + InHouse7To19});
    EXPECT_EQ(saved.written, 2u);
}

// A host whose slot columns are 32-bit and may be NULL: 65537 is not slot 1, and a NULL
// slot is no slot 0; both print their old rate as 0,00.
TEST(ArticleBatches, SlotNumbersAreReadAtFullWidthAndNullIsNoSlot)
{
    Batches b;
    b.host.exec(QStringLiteral("alter table artikel alter mwstsatzih type integer"));
    b.host.exec(QStringLiteral("alter table artikel alter mwstsatzih drop not null"));
    b.host.addArtikel(1, QStringLiteral("Artikel 1"), 2, 1, 2);
    b.host.addArtikel(2, QStringLiteral("Artikel 2"), 2, 1, 2);
    b.host.addArtikel(3, QStringLiteral("Artikel 3"), 2, 1, 2);
    b.host.exec(QStringLiteral("update artikel set mwstsatzih = 65537 where artikelid = 1"));
    b.host.exec(QStringLiteral("update artikel set mwstsatzih = null where artikelid = 2"));
    b.host.exec(QStringLiteral("update artikel set mwstsatzih = 0 where artikelid = 3"));
    TMainDM& dm = b.open();
    EXPECT_EQ(testsupport::page(dm).vdseArticles.Locate(1)->idmwstsatzih, 65537);
    EXPECT_FALSE(testsupport::page(dm).vdseArticles.Locate(2)->idmwstsatzih.has_value());
    // Slot 1 for the house: neither 65537 nor NULL may count as already there.
    testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 1);
    for (int id = 1; id <= 3; ++id)
        testsupport::page(dm).SelectArticle(id);

    EXPECT_TRUE(testsupport::page(dm).SaveArticleVatRates(testsupport::page(dm).vdseVatRates.Record()));

    const QString zeroTo7 = QStringLiteral("Mwst Satz im Haus:     0,00 %--->     7,00 %");
    EXPECT_EQ(b.entries(1), QStringList{QStringLiteral("Artikel VK \"Artikel 1\" geändert\r\n") + zeroTo7});
    EXPECT_EQ(b.entries(2), QStringList{QStringLiteral("Artikel VK \"Artikel 2\" geändert\r\n") + zeroTo7});
    // Slot 0 is 19 %: a real slot 0 prints its rate.
    EXPECT_EQ(b.entries(3), QStringList{QStringLiteral("Artikel VK \"Artikel 3\" geändert\r\n"
                                                       "Mwst Satz im Haus:    19,00 %--->     7,00 %")});
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(b.pairOf(id), QStringLiteral("1/2"));
}

// A batch size of none set by the caller still lets the pass through: one article a batch.
TEST(ArticleBatches, ABatchSizeOfNoneStillWritesEveryArticle)
{
    Batches b(3);
    TMainDM& dm = b.open();
    dm.ArticleBatchSize = 0;
    b.selectAll(dm, 1, 3);

    const data::TArticleSaveResult saved = testsupport::page(dm).SaveArticles(testsupport::page(dm).vdseVatRates.Record());

    EXPECT_TRUE(saved.Saved());
    EXPECT_EQ(saved.written, 3u);
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(b.pairOf(id), QStringLiteral("0/2")) << id;
}

// Nothing is written that the page does not show: no choice, or boxes that show another
// pair than the choice holds.
TEST(ArticleBatches, ASaveRefusesAPairThatIsNotTheChoice)
{
    Batches b(1);
    TMainDM& dm = b.open();
    b.selectAll(dm, 1, 1);
    for (const std::optional<vat::TSlotPair>& shown :
         {std::optional<vat::TSlotPair>(), std::optional<vat::TSlotPair>(vat::TSlotPair{0, 0})}) {
        const data::TArticleSaveResult saved = testsupport::page(dm).SaveArticles(shown);
        EXPECT_FALSE(saved.Saved());
        EXPECT_FALSE(saved.failure.message.isEmpty());
    }
    testsupport::page(dm).vdseVatRates.Close();
    EXPECT_FALSE(testsupport::page(dm).SaveArticleVatRates(vat::TSlotPair{0, 2}));
    EXPECT_EQ(b.host.protocolCount(), 0);
    EXPECT_EQ(b.pairOf(1), QStringLiteral("1/2"));
}

// The disk fills up after the first batch is journaled: the second batch goes back with its
// pending record, and the pass stops there. What is in the database is exactly what the
// journal holds, so all of it can be taken back and reported; the rest stays selected with
// the reason, and nothing of it is written.
std::size_t g_writesLeft = 0;
ssize_t WritesUntilFull(int fd, const void* data, size_t size)
{
    if (g_writesLeft == 0) {
        errno = ENOSPC;
        return -1;
    }
    --g_writesLeft;
    return ::write(fd, data, size);
}

TEST(ArticleBatches, AJournalThatFillsUpStopsThePassAtItsFirstUnrecordedBatch)
{
    Batches b(7);
    TMainDM& dm = b.open();
    dm.ArticleBatchSize = 3;
    b.selectAll(dm, 1, 7);
    ASSERT_TRUE(dm.JournalWritable());
    // Let the first batch be journaled (its record and its end), then the disk is full.
    std::size_t firstBatchWrites = 0;
    testsupport::page(dm).OnArticleSaveProgress = [&](const data::TArticleSaveProgress& p) {
        if (p.written == 3 && firstBatchWrites == 0) {
            firstBatchWrites = 1;
            g_writesLeft = 0;
            records::FileCalls().write = &WritesUntilFull;
        }
        return true;
    };
    struct Restore
    {
        ~Restore() { records::FileCalls().write = &::write; }
    } restore;

    const data::TArticleSaveResult saved =
        testsupport::page(dm).SaveArticles(testsupport::page(dm).vdseVatRates.Record());
    records::FileCalls().write = &::write;

    EXPECT_FALSE(saved.Saved());
    EXPECT_EQ(saved.written, 3u);
    EXPECT_FALSE(saved.journalFailure.isEmpty());
    EXPECT_EQ(b.failedIds(saved), (std::vector<std::int32_t>{4, 5, 6, 7}));
    ASSERT_FALSE(saved.failed.empty());
    EXPECT_TRUE(saved.failed.front().reason.message.contains(QStringLiteral("Änderungsjournal")))
        << saved.failed.front().reason.message.toStdString();
    for (int id : {1, 2, 3})
        EXPECT_EQ(b.pairOf(id), QStringLiteral("0/2")) << id;
    for (int id : {4, 5, 6, 7}) {
        EXPECT_EQ(b.pairOf(id), QStringLiteral("1/2")) << id;
        EXPECT_TRUE(b.entries(id).isEmpty()) << id;
    }
    EXPECT_EQ(b.host.protocolCount(), 3);
    EXPECT_EQ(testsupport::page(dm).vdseArticles.SelectedCount(), 4u);

    // Read afresh, the journal holds the three written, and taking them back leaves none.
    dm.ReadJournalAgain();
    const data::TChangeSet* set = dm.NextToTakeBack(data::TPageKind::Articles);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->articles.size(), 3u);
    // The set's close could not be written either: it reads as cut short, of seven meant.
    const records::TSetSummary& summary = dm.Journal().Sets().back();
    EXPECT_TRUE(summary.CutShort());
    EXPECT_EQ(summary.intended, 7);
    EXPECT_TRUE(testsupport::takeBackArticles(dm).complete);
    for (int id = 1; id <= 7; ++id)
        EXPECT_EQ(b.pairOf(id), QStringLiteral("1/2")) << id;
}

} // namespace
