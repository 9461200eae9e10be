#include "HostDb.h"
#include "OtherTill.h"
#include "app/JournalText.h"
#include "data/MainData.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <set>

using data::TMainDM;
using data::TPageKind;
using testsupport::HostDb;

namespace {

// The usual host (slots 19, 7, 0, 10.7, 5.5) with product group "Getränke", a journal
// folder of its own, and data modules connected as the open sequence leaves them: a new
// module on the same folder is the tool started again.
struct TakeBack
{
    TakeBack()
    {
        previousState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        host.fillStandard();
        host.addWarengruppe(2, QStringLiteral("Getränke"));
    }
    ~TakeBack()
    {
        dm.reset();
        qputenv("XDG_STATE_HOME", previousState);
    }
    TMainDM& start()
    {
        dm.reset();
        dm = another();
        return *dm;
    }
    // A second module on the same database and journal folder: another window, or a plan's
    // run, beside the one of start().
    std::unique_ptr<TMainDM> another()
    {
        data::TProcessInfo info;
        info.ProgramFolder = folder.path() + QLatin1Char('/');
        info.FirstArgument = QStringLiteral("/Kasse1");
        info.UserName = QStringLiteral("techniker");
        auto m = std::make_unique<TMainDM>(nullptr, info);
        m->dbKovantel.DBName = host.connectionString();
        m->dbKovantel.Open();
        m->DatabaseVersion = 8;
        m->KassenID = 1;
        m->LoadVatRates();
        testsupport::page(*m).OpenArticleData();
        return m;
    }
    // Saves articles `ids` onto the pair ih/ah.
    bool save(const std::vector<int>& ids, int ih, int ah) { return save(*dm, ids, ih, ah); }
    static bool save(TMainDM& m, const std::vector<int>& ids, int ih, int ah)
    {
        testsupport::page(m).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, ih);
        testsupport::page(m).dsoNewVatRates.SetValue(vat::TSlotSide::OutOfHouse, ah);
        for (int id : ids)
            testsupport::page(m).SelectArticle(id);
        const data::TArticleSaveResult saved =
            testsupport::page(m).SaveArticles(testsupport::page(m).vdseVatRates.Record());
        lastJournalFailure = saved.journalFailure;
        return saved.Saved();
    }
    // Why the journal could not record the last save made through save(); empty when it could.
    static inline QString lastJournalFailure;
    QString pairOf(int id)
    {
        const auto r =
            host.rows(QStringLiteral("select mwstsatzih, mwstsatzah from artikel where artikelid = :id"),
                      {{QStringLiteral("id"), id}});
        return r.empty() ? QString() : r.front().join(QLatin1Char('/'));
    }
    QStringList entries(int category)
    {
        QStringList out;
        for (const auto& r : host.rows(
                 QStringLiteral("select vorgang from vorgangsprotokoll where kategorie = :k order by id"),
                 {{QStringLiteral("k"), category}}))
            out << r.front();
        return out;
    }
    QString journalFile() const
    {
        return data::TJournal::FileNameFor(state.path() + QStringLiteral("/kovantel-mwst"),
                                           host.connectionString());
    }

    QByteArray previousState;
    QTemporaryDir state;
    HostDb host;
    QTemporaryDir folder;
    std::unique_ptr<TMainDM> dm;
};

QStringList problemTexts(const data::TTakeBackResult& back)
{
    QStringList out;
    for (const auto& p : back.problems)
        out << p.what + QStringLiteral(": ") + p.why;
    return out;
}

// Articles that held different pairs go back each to its own, over several batches, each
// with an entry of the same form as a save's; nothing is left to take back.
TEST(TakeBack, ArticlesWithMixedPairsGoBackExactlyWithTheirEntries)
{
    TakeBack t;
    const std::vector<std::pair<int, int>> pairs{{1, 2}, {0, 2}, {3, 4}, {1, 1}, {2, 0}};
    for (int id = 1; id <= 5; ++id)
        t.host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 2, pairs[id - 1].first,
                          pairs[id - 1].second);
    TMainDM& dm = t.start();
    dm.ArticleBatchSize = 2;
    ASSERT_TRUE(t.save({1, 2, 3, 4, 5}, 4, 3));
    ASSERT_EQ(t.pairOf(3), QStringLiteral("4/3"));
    ASSERT_NE(dm.NextToTakeBack(TPageKind::Articles), nullptr);
    EXPECT_EQ(dm.NextToTakeBack(TPageKind::General), nullptr);

    const data::TTakeBackResult back = testsupport::takeBackArticles(dm);
    EXPECT_TRUE(back.complete) << problemTexts(back).join(QLatin1Char('\n')).toStdString();

    for (int id = 1; id <= 5; ++id)
        EXPECT_EQ(t.pairOf(id), QStringLiteral("%1/%2").arg(pairs[id - 1].first).arg(pairs[id - 1].second))
            << id;
    const QStringList entries = t.entries(9);
    ASSERT_EQ(entries.size(), 10);
    // Article 3 went from 4/3 back to 3/4: both sides named, rates of the slots now.
    EXPECT_EQ(entries[7], QStringLiteral("Artikel VK \"Artikel 3\" geändert\r\n"
                                         "Mwst Satz im Haus:     5,50 %--->    10,70 %\r\n"
                                         "Mwst Satz außer Haus:    10,70 %--->     5,50 %"))
        << entries[7].toStdString();
    EXPECT_EQ(dm.NextToTakeBack(TPageKind::Articles), nullptr);
    EXPECT_FALSE(dm.trcKovantel.Active());
}

// Another till changed one article and deleted another after the save: both are left alone
// and named; the rest goes back, and the set is done with (its record keeps why).
TEST(TakeBack, ArticlesChangedOrDeletedSinceAreSkippedAndNamed)
{
    TakeBack t;
    for (int id = 1; id <= 3; ++id)
        t.host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 2, 1, 2);
    TMainDM& dm = t.start();
    ASSERT_TRUE(t.save({1, 2, 3}, 0, 2));
    t.host.exec(QStringLiteral("update artikel set mwstsatzih = 3 where artikelid = 2"));
    t.host.exec(QStringLiteral("delete from artikel where artikelid = 3"));

    // The question's details are read from the rows as they are now, not from the journal.
    const std::vector<vat::TArticleChangePreview> preview = data::PreviewArticleTakeBack(dm).value();
    ASSERT_EQ(preview.size(), 3u);
    EXPECT_TRUE(preview[0].leftAlone.isEmpty());
    EXPECT_EQ(preview[0].newSlotInHouse, vat::TSlotNumber(1));
    EXPECT_EQ(preview[1].leftAlone, QStringLiteral("inzwischen geändert"));
    EXPECT_EQ(preview[1].oldSlotInHouse, vat::TSlotNumber(3)); // what the row holds now
    EXPECT_DOUBLE_EQ(preview[1].oldRateInHouse, 10.7f);
    EXPECT_EQ(preview[2].leftAlone, QStringLiteral("nicht mehr vorhanden"));
    EXPECT_FALSE(dm.trcKovantel.Active());

    const data::TTakeBackResult back = testsupport::takeBackArticles(dm);
    EXPECT_FALSE(back.complete);
    EXPECT_EQ(back.total, 3u);
    EXPECT_EQ(back.restored, 1u);
    for (const auto& p : back.problems)
        EXPECT_TRUE(p.forGood) << p.what.toStdString();

    EXPECT_EQ(problemTexts(back),
              (QStringList{QStringLiteral("Artikel 2 (Getränke): inzwischen geändert"),
                           QStringLiteral("Artikel 3 (Getränke): nicht mehr vorhanden")}));
    EXPECT_EQ(t.pairOf(1), QStringLiteral("1/2"));
    EXPECT_EQ(t.pairOf(2), QStringLiteral("3/2"));
    EXPECT_EQ(t.entries(9).size(), 4);
    EXPECT_EQ(dm.NextToTakeBack(TPageKind::Articles), nullptr);
    const QString journal = app::DescribeJournal(dm.Journal());
    EXPECT_TRUE(journal.contains(QStringLiteral("[nicht zurückgenommen: inzwischen geändert]")))
        << journal.toStdString();
}

// The question's preview reads the rows in blocks: a set larger than a block and not a
// multiple of it shows every article once, in the set's order, each as its own row stands
// (one changed since in the first block, one deleted in the last); the count it tells
// grows to the whole; and a stop asked for there brings nothing back.
TEST(TakeBack, PreviewOfASetOverSeveralBlocksShowsEveryArticleOnce)
{
    TakeBack t;
    constexpr int Count = 1203;
    for (int id = 1; id <= Count; ++id)
        t.host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 2, 1, 2);
    TMainDM& dm = t.start();
    std::vector<int> ids(Count);
    std::iota(ids.begin(), ids.end(), 1);
    ASSERT_TRUE(t.save(ids, 0, 2));
    t.host.exec(QStringLiteral("update artikel set mwstsatzih = 3 where artikelid = 7"));
    t.host.exec(QStringLiteral("delete from artikel where artikelid = %1").arg(Count));

    std::vector<std::size_t> told;
    const auto preview = data::PreviewArticleTakeBack(dm, [&](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, std::size_t(Count));
        told.push_back(done);
        return true;
    });
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->size(), std::size_t(Count));
    ASSERT_GT(told.size(), 2u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), std::size_t(Count));
    std::set<QString> names;
    for (std::size_t i = 0; i < preview->size(); ++i) {
        const vat::TArticleChangePreview& p = (*preview)[i];
        names.insert(p.artikelbezeichnung);
        const int id = QStringView(p.artikelbezeichnung).mid(8).toInt();
        const QString expected = id == 7       ? QStringLiteral("inzwischen geändert")
                                 : id == Count ? QStringLiteral("nicht mehr vorhanden")
                                               : QString();
        EXPECT_EQ(p.leftAlone, expected) << id;
        if (expected.isEmpty()) {
            EXPECT_EQ(p.newSlotInHouse, vat::TSlotNumber(1)) << id;
        }
    }
    EXPECT_EQ(names.size(), std::size_t(Count));

    std::size_t calls = 0;
    EXPECT_FALSE(data::PreviewArticleTakeBack(dm, [&](std::size_t, std::size_t) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2u);
    EXPECT_FALSE(dm.trcKovantel.Active());
}

// Two saves, the tool started again, then "Rückgängig" twice: the later save goes first,
// and each article ends where it was before the first.
TEST(TakeBack, AfterARestartTwoSetsGoBackInReverseOrder)
{
    TakeBack t;
    for (int id = 1; id <= 3; ++id)
        t.host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 2, 1, 2);
    t.start();
    ASSERT_TRUE(t.save({1, 2}, 0, 2));
    ASSERT_TRUE(t.save({2, 3}, 4, 3));

    TMainDM& again = t.start();
    const data::TChangeSet* next = again.NextToTakeBack(TPageKind::Articles);
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(next->articles.size(), 2u);
    EXPECT_EQ(next->articles[0].artikelid, 2);
    EXPECT_EQ(next->station, QStringLiteral("Kasse1"));
    // Who saved it and what the slots held then, for a report made without the database.
    EXPECT_EQ(next->stamp.user, QStringLiteral("techniker"));
    ASSERT_TRUE(next->stamp.slotRates);
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ((*next->stamp.slotRates)[n].Exists, again.VatRates[n].Exists) << n;
        EXPECT_EQ((*next->stamp.slotRates)[n].Rate, again.VatRates[n].Rate) << n;
    }
    EXPECT_TRUE(testsupport::takeBackArticles(again).complete);
    EXPECT_EQ(t.pairOf(2), QStringLiteral("0/2"));
    EXPECT_EQ(t.pairOf(3), QStringLiteral("1/2"));
    EXPECT_EQ(t.pairOf(1), QStringLiteral("0/2"));

    EXPECT_TRUE(testsupport::takeBackArticles(t.start()).complete);
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(t.pairOf(id), QStringLiteral("1/2")) << id;
    EXPECT_EQ(t.dm->NextToTakeBack(TPageKind::Articles), nullptr);
}

// Slot 1 from 7 to 5 %: the account that carried 7 % follows and comes back; the account
// that had 5 % before the save keeps it. One entry of a general save records the way back.
TEST(TakeBack, GeneralSaveGoesBackWithExactlyTheAccountsThatFollowed)
{
    TakeBack t;
    t.host.addKonto(10, QStringLiteral("Erlöse 7 %"), 7.0);
    t.host.addKonto(11, QStringLiteral("Erlöse 5 %"), 5.0);
    TMainDM& dm = t.start();
    vat::TVatRateSlots rates = dm.VatRates;
    rates[1].Rate = 5.0f;
    ASSERT_TRUE(data::SaveGeneral(dm, rates).saved);
    const QString accounts =
        QStringLiteral("select kontonr, steuersatz from kassenbuchkonten order by kontonr");
    ASSERT_EQ(t.host.rows(accounts), (std::vector<QStringList>{{"10", "5"}, {"11", "5"}}));

    TMainDM& again = t.start();
    const data::TTakeBackResult back = data::TakeBackGeneralSet(again);
    EXPECT_TRUE(back.complete) << problemTexts(back).join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(t.host.rows(accounts), (std::vector<QStringList>{{"10", "7"}, {"11", "5"}}));
    EXPECT_FLOAT_EQ(again.VatRates[1].Rate, 7.0f);
    const QStringList entries = t.entries(6);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[1].endsWith(QStringLiteral("\r\nÄnderung Mwst Satz 1:     5,00 %--->     7,00 %")))
        << entries[1].toStdString();
    EXPECT_EQ(again.NextToTakeBack(TPageKind::General), nullptr);

    // A slot moved on since is left as it is and named.
    rates = again.VatRates;
    rates[2].Rate = 3.0f;
    ASSERT_TRUE(data::SaveGeneral(again, rates).saved);
    t.host.setRate(2, 4.0);
    const std::vector<vat::TSlotChangePreview> preview = data::PreviewGeneralTakeBack(again);
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(preview[0].leftAlone, QStringLiteral("inzwischen geändert"));
    EXPECT_DOUBLE_EQ(preview[0].oldRate, 4.0);
    const data::TTakeBackResult back2 = data::TakeBackGeneralSet(again);
    EXPECT_FALSE(back2.complete);
    EXPECT_EQ(problemTexts(back2), QStringList{QStringLiteral("Mwst Satz 2: inzwischen geändert")});
    EXPECT_EQ(back2.restored, 0u);
    EXPECT_FLOAT_EQ(again.VatRates[2].Rate, 4.0f);
    EXPECT_EQ(t.entries(6).size(), 3);
}

// An account that followed its slot and was set to another rate since stays as it is: the
// question says so beforehand, and the result names it, while the slot and the other
// account go back.
TEST(TakeBack, AccountMovedOnSinceIsLeftAloneAndNamed)
{
    TakeBack t;
    t.host.addKonto(10, QStringLiteral("Erlöse 7 %"), 7.0);
    t.host.addKonto(16, QStringLiteral("Kasse"), 7.0);
    TMainDM& dm = t.start();
    vat::TVatRateSlots rates = dm.VatRates;
    rates[1].Rate = 5.0f;
    ASSERT_TRUE(data::SaveGeneral(dm, rates).saved);
    t.host.exec(QStringLiteral("update kassenbuchkonten set steuersatz = 19 where kontonr = 16"));

    const std::vector<vat::TSlotChangePreview> preview = data::PreviewGeneralTakeBack(dm);
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_TRUE(preview[0].leftAlone.isEmpty());
    ASSERT_EQ(preview[0].accounts.size(), 2u);
    EXPECT_TRUE(preview[0].accounts[0].leftAlone.isEmpty());
    EXPECT_EQ(preview[0].accounts[1].leftAlone, QStringLiteral("inzwischen geändert"));

    const data::TTakeBackResult back = data::TakeBackGeneralSet(dm);
    EXPECT_FALSE(back.complete);
    EXPECT_EQ(problemTexts(back),
              QStringList{QStringLiteral("Konto 16 Kasse: inzwischen geändert (Mwst Satz 1)")});
    EXPECT_TRUE(back.problems.front().forGood);
    EXPECT_EQ(back.total, 1u);
    EXPECT_EQ(back.restored, 1u);
    EXPECT_EQ(
        t.host.rows(QStringLiteral("select kontonr, steuersatz from kassenbuchkonten order by kontonr")),
        (std::vector<QStringList>{{"10", "7"}, {"16", "19"}}));
    EXPECT_EQ(dm.NextToTakeBack(TPageKind::General), nullptr);
}

// A window keeps what it read of the journal; a set another process recorded or took back
// meanwhile is seen once the journal is read again, as the window does before it offers
// "Rückgängig" and before its question.
TEST(TakeBack, JournalReadAgainSeesWhatAnotherProcessDid)
{
    TakeBack t;
    for (int id = 1; id <= 2; ++id)
        t.host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 2, 1, 2);
    TMainDM& window = t.start();
    ASSERT_TRUE(t.save({1}, 0, 2));
    const QString first = window.NextToTakeBack(TPageKind::Articles)->id;

    // A plan's run records a later set.
    std::unique_ptr<TMainDM> run = t.another();
    ASSERT_TRUE(TakeBack::save(*run, {2}, 4, 3));
    const QString second = run->NextToTakeBack(TPageKind::Articles)->id;
    ASSERT_NE(first, second);
    window.ReadJournalAgain();
    ASSERT_NE(window.NextToTakeBack(TPageKind::Articles), nullptr);
    EXPECT_EQ(window.NextToTakeBack(TPageKind::Articles)->id, second);

    // It takes that set back itself: the window offers the one before, with nothing skipped.
    ASSERT_TRUE(testsupport::takeBackArticles(*run).complete);
    window.ReadJournalAgain();
    ASSERT_NE(window.NextToTakeBack(TPageKind::Articles), nullptr);
    EXPECT_EQ(window.NextToTakeBack(TPageKind::Articles)->id, first);
    const data::TTakeBackResult back = testsupport::takeBackArticles(window);
    EXPECT_TRUE(back.complete) << problemTexts(back).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(t.pairOf(1), QStringLiteral("1/2"));
    EXPECT_EQ(t.pairOf(2), QStringLiteral("1/2"));

    run->ReadJournalAgain();
    EXPECT_EQ(run->NextToTakeBack(TPageKind::Articles), nullptr);
}

// An article another till holds locked is not taken back now and stays open; the reason is
// German, by the error's kind, and the entries are the host's German bytes even in a
// process without a locale (as under cron).
TEST(TakeBack, LockedArticleIsToldInGermanAndEntriesKeepTheHostsFormat)
{
    TakeBack t;
    for (int id = 1; id <= 2; ++id)
        t.host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 2, 1, 2);
    QLocale::setDefault(QLocale::c());
    struct GermanAgain
    {
        ~GermanAgain() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    } again;
    TMainDM& dm = t.start();
    ASSERT_TRUE(t.save({1, 2}, 0, 2));
    data::TTakeBackResult back;
    {
        testsupport::OtherTill till(t.host);
        till.holdArticle(2);
        back = testsupport::takeBackArticles(dm);
        EXPECT_FALSE(back.complete);
    }
    ASSERT_EQ(back.problems.size(), 1u);
    EXPECT_EQ(problemTexts(back),
              QStringList{QStringLiteral("Artikel 2 (Getränke): von einer anderen Kasse gesperrt")});
    EXPECT_FALSE(back.problems.front().forGood);
    EXPECT_EQ(back.restored, 1u);
    EXPECT_EQ(t.pairOf(1), QStringLiteral("1/2"));
    EXPECT_EQ(t.pairOf(2), QStringLiteral("0/2"));
    ASSERT_NE(dm.NextToTakeBack(TPageKind::Articles), nullptr); // article 2 is still open

    const QStringList entries = t.entries(9);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0], QStringLiteral("Artikel VK \"Artikel 1\" geändert\r\n"
                                         "Mwst Satz im Haus:     7,00 %--->    19,00 %"));
    EXPECT_EQ(entries[2], QStringLiteral("Artikel VK \"Artikel 1\" geändert\r\n"
                                         "Mwst Satz im Haus:    19,00 %--->     7,00 %"));
}

// Two windows take back the same set at once. The one that comes second meets the rows the
// first holds locked; once its pass is over the first has committed, and the second finds
// those rows back: it tells them "schon zurückgesetzt", writes no entry of its own and
// records them as taken back. A row still on the set's pair (another till holds it yet)
// stays a failure for its lock and open for another try.
TEST(TakeBack, RowsAnotherWindowTookBackMeanwhileAreBackNotFailed)
{
    TakeBack t;
    for (int id = 1; id <= 4; ++id)
        t.host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 2, 1, 2);
    TMainDM& window = t.start();
    ASSERT_TRUE(t.save({1, 2, 3, 4}, 0, 2));
    std::unique_ptr<TMainDM> first = t.another();

    testsupport::OtherTill firstsLocks(t.host); // what the first holds while it writes
    testsupport::OtherTill stillHeld(t.host);
    for (int id = 1; id <= 3; ++id)
        firstsLocks.holdArticle(id);
    stillHeld.holdArticle(4);
    bool firstRan = false;
    data::TTakeBackResult back;
    testsupport::page(window).OnArticleSaveProgress = [&](const data::TArticleSaveProgress& p) {
        // Every article tried, the window's batch not yet committed: the first commits now.
        if (p.done == p.total && !firstRan) {
            firstRan = true;
            firstsLocks.release();
            back = testsupport::takeBackArticles(*first);
            EXPECT_FALSE(back.complete);
        }
        return true;
    };
    const data::TTakeBackResult back2 = testsupport::takeBackArticles(window);
    EXPECT_FALSE(back2.complete);
    ASSERT_TRUE(firstRan);
    testsupport::page(window).OnArticleSaveProgress = nullptr;

    EXPECT_EQ(back.restored, 3u);
    const QString locked = QStringLiteral("Artikel 4 (Getränke): von einer anderen Kasse gesperrt");
    EXPECT_EQ(problemTexts(back).join(QLatin1Char('\n')).toStdString(), locked.toStdString());
    EXPECT_EQ(back2.restored, 0u);
    EXPECT_EQ(problemTexts(back2).join(QLatin1Char('\n')).toStdString(),
              QStringList({QStringLiteral("Artikel 1 (Getränke): schon zurückgesetzt"),
                           QStringLiteral("Artikel 2 (Getränke): schon zurückgesetzt"),
                           QStringLiteral("Artikel 3 (Getränke): schon zurückgesetzt"), locked})
                  .join(QLatin1Char('\n'))
                  .toStdString());
    ASSERT_EQ(back2.problems.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(back2.problems[i].forGood) << i;
    EXPECT_FALSE(back2.problems[3].forGood);
    EXPECT_TRUE(back2.journalFailure.isEmpty()) << back2.journalFailure.toStdString();
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(t.pairOf(id), QStringLiteral("1/2")) << id;
    EXPECT_EQ(t.pairOf(4), QStringLiteral("0/2"));
    // The save's four entries and one take-back entry for each row restored, the first's.
    QStringList entries = t.entries(9);
    ASSERT_EQ(entries.size(), 7);
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(entries.mid(4).count(QStringLiteral("Artikel VK \"Artikel %1\" geändert\r\n"
                                                      "Mwst Satz im Haus:    19,00 %--->     7,00 %")
                                           .arg(id)),
                  1)
            << id;

    // Only article 4 is left of the set, for either of them.
    stillHeld.release();
    window.ReadJournalAgain();
    ASSERT_NE(window.NextToTakeBack(TPageKind::Articles), nullptr);
    const data::TTakeBackResult back3 = testsupport::takeBackArticles(window);
    EXPECT_TRUE(back3.complete) << problemTexts(back3).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(back3.total, 1u);
    EXPECT_EQ(back3.restored, 1u);
    EXPECT_EQ(t.pairOf(4), QStringLiteral("1/2"));
    EXPECT_EQ(t.entries(9).size(), 8);
    EXPECT_EQ(window.NextToTakeBack(TPageKind::Articles), nullptr);
    first->ReadJournalAgain();
    EXPECT_EQ(first->NextToTakeBack(TPageKind::Articles), nullptr);
}

// A journal that cannot be trusted is set aside with one notice, and the next save starts a
// new one; a damaged line keeps only its own set from being taken back, told once; a last
// line cut short by a crash is dropped without a word.
TEST(TakeBack, DamagedJournalIsSetAsideAndACutLastLineIsDropped)
{
    struct Case
    {
        const char* name;
        std::function<QByteArray(const QByteArray&)> damage;
        bool told;
        bool keepsSet;
        bool setAside;
    };
    const std::vector<Case> cases{
        {"cut last line", [](const QByteArray& j) { return j + "ART\t123"; }, false, true, false},
        {"changed byte", [](const QByteArray& j) { QByteArray d = j; d[d.indexOf("ART") + 6] = 'X'; return d; }, true,
         false, false},
        {"foreign database", [](const QByteArray& j) { QByteArray d = j; d.replace("127.0.0.1", "10.9.9.9"); return d; },
         true, false, true},
        {"garbage", [](const QByteArray&) { return QByteArray("\x01\x02 nonsense\n"); }, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TakeBack t;
        t.host.addArtikel(1, QStringLiteral("Artikel 1"), 2, 1, 2);
        t.start();
        ASSERT_TRUE(t.save({1}, 0, 2));
        QFile f(t.journalFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray damaged = c.damage(f.readAll());
        f.close();
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        f.close();

        TMainDM& again = t.start();
        EXPECT_EQ(again.NextToTakeBack(TPageKind::Articles) != nullptr, c.keepsSet);
        const QString notice = again.TakeJournalNotice();
        EXPECT_EQ(!notice.isEmpty(), c.told) << notice.toStdString();
        EXPECT_TRUE(again.TakeJournalNotice().isEmpty()); // told once
        EXPECT_EQ(QDir(t.state.path() + QStringLiteral("/kovantel-mwst"))
                      .entryList({QStringLiteral("*.beschaedigt-*")}, QDir::Files)
                      .size(),
                  c.setAside ? 1 : 0);
        // Saving goes on and is recorded afresh.
        ASSERT_TRUE(t.save({1}, 4, 3));
        ASSERT_TRUE(t.lastJournalFailure.isEmpty()) << t.lastJournalFailure.toStdString();
        EXPECT_TRUE(testsupport::takeBackArticles(t.start()).complete);
        EXPECT_EQ(t.pairOf(1), QStringLiteral("0/2"));
        EXPECT_TRUE(t.dm->TakeJournalNotice().isEmpty());
    }
}

// A batch a crash left without its end is settled by what the rows hold and by the entries
// the batch wrote, which name the rates the set recorded: a slot's rate changed between the
// crash and the next start makes no written article unwritten, and an article whose row does
// not hold the pair still counts as not written.
TEST(TakeBack, PendingBatchIsSettledByTheRatesTheSetRecorded)
{
    TakeBack t;
    t.host.addArtikel(1, QStringLiteral("Artikel 1"), 2, 1, 2);
    t.host.addArtikel(2, QStringLiteral("Artikel 2"), 2, 1, 2);
    t.start();
    ASSERT_TRUE(t.save({1, 2}, 3, 2));
    t.dm.reset();
    // The crash: the batch's end never written.
    QFile f(t.journalFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArrayList lines = f.readAll().split('\n');
    f.close();
    const qsizetype before = lines.size();
    lines.removeIf([](const QByteArray& l) { return l.startsWith("DONE\t"); });
    ASSERT_EQ(lines.size(), before - 1);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lines.join('\n'));
    f.close();
    // Slot 3 moves from 10,70 % to 12,00 % before the next start; article 2's row is as if
    // its part of the batch had never been committed.
    t.host.setRate(3, 12.0);
    t.host.exec(QStringLiteral("update artikel set mwstsatzih = 1 where artikelid = 2"));

    TMainDM& dm = t.start();
    EXPECT_EQ(dm.VatRates[3].Rate, 12.0f);
    const QString settleFailure = dm.SettleJournal();
    const data::TChangeSet* next = dm.NextToTakeBack(TPageKind::Articles);
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(next->articles.size(), 1u);
    EXPECT_EQ(next->articles[0].artikelid, 1);
    EXPECT_TRUE(settleFailure.isEmpty()) << settleFailure.toStdString();
}

// Where the journal cannot be written the page is told before the save, and the save itself
// still goes through; only it cannot be taken back.
TEST(TakeBack, UnwritableJournalDirectoryDoesNotStopTheSave)
{
    TakeBack t;
    t.host.addArtikel(1, QStringLiteral("Artikel 1"), 2, 1, 2);
    // A file where the folder should be: even root cannot make a folder inside it.
    const QString blocker = t.state.path() + QStringLiteral("/blocked");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    qputenv("XDG_STATE_HOME", blocker.toUtf8());
    TMainDM& dm = t.start();
    EXPECT_FALSE(dm.JournalWritable());
    EXPECT_TRUE(t.save({1}, 0, 2));
    EXPECT_EQ(t.pairOf(1), QStringLiteral("0/2"));
    EXPECT_EQ(t.entries(9).size(), 1);
    EXPECT_FALSE(t.lastJournalFailure.isEmpty());
    EXPECT_EQ(dm.NextToTakeBack(TPageKind::Articles), nullptr);
    EXPECT_TRUE(testsupport::takeBackArticles(dm).complete); // nothing to take back: nothing written
    EXPECT_EQ(t.pairOf(1), QStringLiteral("0/2"));
}

} // namespace
