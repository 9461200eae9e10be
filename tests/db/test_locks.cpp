// Another till holds row locks while the tool saves: a general save is all or nothing, an
// article save writes what is free and hands back what is held.

#include "ConnectedModule.h"
#include "OtherTill.h"
#include "data/MainData.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>

using data::TMainDM;
using vat::TVatRateSlot;
using vat::TVatRateSlots;
using testsupport::OtherTill;

namespace {

// The usual installation and a data module connected the way the open sequence leaves it.
struct Installation : testsupport::ConnectedModule
{
    // host.fillStandard() runs before connect(), so the module connects to a host that already
    // holds the standard installation.
    Installation() : ConnectedModule(testsupport::ProtocolForm::V8, Connect::Later)
    {
        host.fillStandard();
        connect();
    }
    // Joins each row's columns with '/' into one string: a row of key and number becomes
    // "key/number". The rows keep the query's order, so whole lists compare directly.
    QStringList column(const QString& sql)
    {
        QStringList out;
        for (const QStringList& row : host.rows(sql))
            out << row.join(QLatin1Char('/'));
        return out;
    }
};

// Fills slots from 0 in the given order, each marked as existing; slots past the list keep
// TVatRateSlot's defaults.
TVatRateSlots existing(std::initializer_list<float> rates)
{
    TVatRateSlots s;
    std::size_t n = 0;
    for (float r : rates)
        s[n++] = TVatRateSlot{true, r};
    return s;
}

// One locked row per case: the other till runs `sql` with :k bound to `key`. PrintTo lets gtest
// show the case's name in failure output instead of raw bytes.
struct GeneralLockCase
{
    const char* name;
    const char* sql; // the other till's update, of the row named by :k
    QVariant key;

    friend void PrintTo(const GeneralLockCase& c, std::ostream* os) { *os << c.name; }
};

class GeneralSaveLocked : public testing::TestWithParam<GeneralLockCase>
{
};

// Slots 0 and 1 change; slot 0 has the accounts 1 and 2, slot 1 the accounts 3 and 4. Each
// held row is reached after other rows of the same save were already written.
TEST_P(GeneralSaveLocked, WritesNothingAndSaysItWasALock)
{
    const GeneralLockCase& c = GetParam();
    Installation inst;
    inst.host.addKonto(1, QStringLiteral("Bier"), 19);
    inst.host.addKonto(2, QStringLiteral("Wein"), 19);
    inst.host.addKonto(3, QStringLiteral("Speisen"), 7);
    inst.host.addKonto(4, QStringLiteral("Kaffee"), 7);
    // These rates and slotsBefore are taken before the attempt, so the failed save can be checked
    // against them in memory and in the database.
    const TVatRateSlots loaded = inst.dm->LoadVatRates();
    const QStringList slotsBefore =
        inst.column(QStringLiteral("select schluessel, numwert from einstellungen "
                                   "where schluessel starting with 'Mwst' order by 1"));

    OtherTill till(inst.host);
    till.hold(QString::fromLatin1(c.sql), c.key);
    // Per the final check, this save moves the accounts at 19 to 16 and those at 7 to 5.
    const data::TGeneralSaveResult saved = data::SaveGeneral(*inst.dm, existing({16, 5, 0, 10.7f, 5.5f}));
    EXPECT_FALSE(saved.saved);
    EXPECT_TRUE(saved.failure.lockConflict) << saved.failure.message.toStdString();
    // After a lock conflict, no transaction is left open and the in-memory rates still equal the
    // loaded ones.
    EXPECT_FALSE(inst.dm->trcKovantel.Active());
    for (std::size_t n = 0; n < 5; ++n)
        EXPECT_EQ(inst.dm->VatRates[n].Rate, loaded[n].Rate) << "slot " << n;
    // Released before the second save, which needs the rows the till held.
    till.release();

    EXPECT_EQ(inst.column(QStringLiteral("select schluessel, numwert from einstellungen "
                                         "where schluessel starting with 'Mwst' order by 1")),
              slotsBefore);
    EXPECT_EQ(inst.column(QStringLiteral("select steuersatz from kassenbuchkonten order by kontonr")),
              QStringList({"19", "19", "7", "7"}));
    // The failed attempt wrote no protocol entry. The successful retry writes exactly one (checked
    // after it).
    EXPECT_EQ(inst.host.protocolCount(), 0);

    // Nothing of the failed attempt is left behind: once the till is done, it goes through.
    const data::TGeneralSaveResult saved2 = data::SaveGeneral(*inst.dm, existing({16, 5, 0, 10.7f, 5.5f}));
    ASSERT_TRUE(saved2.saved) << saved2.failure.message.toStdString();
    EXPECT_EQ(inst.column(QStringLiteral("select steuersatz from kassenbuchkonten order by kontonr")),
              QStringList({"16", "16", "5", "5"}));
    EXPECT_EQ(inst.host.protocolCount(), 1);
}

// The four cases cover the first and last row of both tables the general save touches: the setting
// rows and the accounts. The lambda names each instance by its `name` field.
INSTANTIATE_TEST_SUITE_P(
    Rows, GeneralSaveLocked,
    testing::Values(
        GeneralLockCase{"FirstSlotRow", "update einstellungen set varwert = 'x' where schluessel = :k",
                        QStringLiteral("MwstSatz0")},
        GeneralLockCase{"LastSlotRow", "update einstellungen set numwert = numwert where schluessel = :k",
                        QStringLiteral("MwstSatz1")},
        GeneralLockCase{"FirstAccount",
                        "update kassenbuchkonten set steuersatz = steuersatz where kontonr = :k", 1},
        GeneralLockCase{"LastAccount", "update kassenbuchkonten set kontonr = kontonr where kontonr = :k",
                        4}),
    [](const auto& info) { return std::string(info.param.name); });

// Ten articles in pass order; the other till holds the first, two in the middle and the last.
TEST(ArticleSaveLocked, WritesTheFreeOnesAndHandsBackTheHeldOnes)
{
    Installation inst;
    inst.host.addWarengruppe(1, QStringLiteral("Getränke"));
    for (int id = 1; id <= 10; ++id)
        inst.host.addArtikel(id, QStringLiteral("Artikel %1").arg(id, 2, 10, QLatin1Char('0')), 1, 1, 1);
    TMainDM& dm = *inst.dm;
    dm.LoadVatRates();
    testsupport::page(dm).OpenArticleData();
    ASSERT_EQ(testsupport::page(dm).vdseArticles.Rows().front().artikelid, 1);
    ASSERT_EQ(testsupport::page(dm).vdseArticles.Rows().back().artikelid, 10);
    // Articles that get saved end at "0/2" (in-house/out-of-house), as the check below expects;
    // held ones keep "1/1".
    testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 0);
    for (int id = 1; id <= 10; ++id)
        testsupport::page(dm).SelectArticle(id);

    // Holding the first, two middle and the last article puts a lock conflict at the start, inside
    // and at the end of the pass.
    const std::set<int> held = {1, 4, 5, 10};
    OtherTill till(inst.host);
    for (int id : held)
        till.holdArticle(id);

    // Saved() is false as soon as any article failed, even though the free ones are written.
    const data::TArticleSaveResult saved = testsupport::page(dm).SaveArticles(testsupport::page(dm).vdseVatRates.Record());
    EXPECT_FALSE(saved.Saved());
    EXPECT_FALSE(dm.trcKovantel.Active());

    std::set<int> failed;
    for (const auto& f : saved.failed) {
        failed.insert(f.artikelid);
        EXPECT_TRUE(f.reason.lockConflict) << f.artikelid << ": " << f.reason.message.toStdString();
    }
    // Comparing sets alone would hide an article reported twice. The size check makes each held
    // article appear exactly once, and none of the free ones.
    EXPECT_EQ(failed, held);
    EXPECT_EQ(saved.failed.size(), held.size());
    till.release();

    // A held article keeps its old rates, gets no protocol entry and stays selected (ausgewaehlt
    // 1), so it can be saved again. A free article is written, logged once and deselected.
    for (int id = 1; id <= 10; ++id) {
        const bool isHeld = held.count(id) > 0;
        const QString name = QStringLiteral("Artikel %1").arg(id, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(inst.host.scalar(QStringLiteral("select mwstsatzih || '/' || mwstsatzah from artikel "
                                                  "where artikelid = :id"),
                                   {{QStringLiteral("id"), id}}),
                  isHeld ? QStringLiteral("1/1") : QStringLiteral("0/2"))
            << id;
        EXPECT_EQ(inst.host
                      .scalar(QStringLiteral("select count(*) from vorgangsprotokoll where kategorie = 9 "
                                             "and vorgang starting with :h"),
                              {{QStringLiteral("h"), QStringLiteral("Artikel VK \"%1\"").arg(name)}})
                      .toInt(),
                  isHeld ? 0 : 1)
            << id;
        EXPECT_EQ(testsupport::page(dm).vdseArticles.Locate(id)->ausgewaehlt, isHeld ? 1 : 0) << id;
    }
    // Six protocol entries: one for each of the 10 − 4 = 6 free articles.
    EXPECT_EQ(inst.host.protocolCount(), 6);
}

} // namespace
