// A change of one side only ("(unverändert)" in the other box): the save, its take-back and
// a plan leave the other side to the row, so that another till's change of it stays.

#include "HostDb.h"
#include "OtherTill.h"
#include "app/pages/SaveDetails.h"
#include "data/MainData.h"
#include "records/PlanRule.h"
#include "text/Cp1252.h"
#include "vat/RateRule.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using data::TMainDM;
using data::TPageKind;
using testsupport::HostDb;
using testsupport::ProtocolForm;
using vat::TSlotSide;

namespace {

// The usual host (slots 19, 7, 0, 10.7, 5.5) with product group "Getränke", a journal folder
// of its own and a module connected as the open sequence leaves it, the page's data open.
// Articles are named by the side a case changes ("chosen") and the other one.
struct OneSide
{
    explicit OneSide(ProtocolForm form = ProtocolForm::V8, TSlotSide side = TSlotSide::InHouse)
        : form(form), side(side), host(form)
    {
        previousState = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
        host.fillStandard();
        host.addWarengruppe(2, QStringLiteral("Getränke"));
    }
    ~OneSide()
    {
        dm.reset();
        qputenv("XDG_STATE_HOME", previousState);
    }
    TMainDM& start()
    {
        data::TProcessInfo info;
        info.ProgramFolder = folder.path() + QLatin1Char('/');
        info.FirstArgument = QStringLiteral("/Kasse1");
        dm = std::make_unique<TMainDM>(nullptr, info);
        dm->dbKovantel.DBName = host.connectionString();
        dm->dbKovantel.Open();
        dm->DatabaseVersion = form == ProtocolForm::V8 ? 8 : 7;
        dm->KassenID = 1;
        dm->LoadVatRates();
        testsupport::page(*dm).OpenArticleData();
        return *dm;
    }
    bool inHouse() const { return side == TSlotSide::InHouse; }
    void addArtikel(int id, const QString& name, int chosen, int other)
    {
        host.addArtikel(id, name, 2, inHouse() ? chosen : other, inHouse() ? other : chosen);
    }
    QString pair(int chosen, int other) const
    {
        return QStringLiteral("%1/%2").arg(inHouse() ? chosen : other).arg(inHouse() ? other : chosen);
    }
    QString otherColumn() const { return inHouse() ? QStringLiteral("mwstsatzah") : QStringLiteral("mwstsatzih"); }
    QString chosenColumn() const { return inHouse() ? QStringLiteral("mwstsatzih") : QStringLiteral("mwstsatzah"); }
    // The chosen side to `slot`, the other "(unverändert)", and the articles selected.
    void choose(int slot, std::initializer_list<int> ids)
    {
        testsupport::page(*dm).dsoNewVatRates.SetValue(side, slot);
        testsupport::page(*dm).dsoNewVatRates.SetValue(inHouse() ? TSlotSide::OutOfHouse : TSlotSide::InHouse, std::nullopt);
        for (int id : ids)
            testsupport::page(*dm).SelectArticle(id);
    }
    // Another till sets one column of an article and commits.
    void tillSets(const QString& column, int id, int slot)
    {
        testsupport::OtherTill till(host);
        till.hold(QStringLiteral("update artikel set %1 = %2 where artikelid = :k").arg(column).arg(slot), id);
        till.commit();
    }
    QString pairOf(int id)
    {
        const auto r =
            host.rows(QStringLiteral("select mwstsatzih, mwstsatzah from artikel where artikelid = :id"),
                      {{QStringLiteral("id"), id}});
        return r.empty() ? QString() : r.front().join(QLatin1Char('/'));
    }
    // The bytes of the last entry that names the article.
    QByteArray entryOf(const QString& name)
    {
        return host.rawBytes(QStringLiteral("vorgangsprotokoll"), QStringLiteral("vorgang"),
                             QStringLiteral("id = (select max(id) from vorgangsprotokoll where vorgang starting with "
                                            "'Artikel VK \"%1\"')")
                                 .arg(name));
    }
    // An entry of a change of the chosen side alone, as the host's protocol holds it.
    QByteArray oneLineEntry(const QString& name, const char* from, const char* to) const
    {
        return text::toWindows1252(QStringLiteral("Artikel VK \"%1\" geändert\r\nMwst Satz %2: %3 %---> %4 %")
                                       .arg(name, inHouse() ? QStringLiteral("im Haus") : QStringLiteral("außer Haus"),
                                            QString::fromLatin1(from), QString::fromLatin1(to)));
    }
    std::optional<std::int32_t> chosenOf(const data::TJournalArticle& a) const { return inHouse() ? a.newIh : a.newAh; }
    std::optional<std::int32_t> otherOf(const data::TJournalArticle& a) const { return inHouse() ? a.newAh : a.newIh; }
    vat::TSlotNumber otherOldOf(const data::TJournalArticle& a) const { return inHouse() ? a.oldAh : a.oldIh; }

    ProtocolForm form;
    TSlotSide side;
    QByteArray previousState;
    QTemporaryDir state;
    HostDb host;
    QTemporaryDir folder;
    std::unique_ptr<TMainDM> dm;
};

const data::TJournalArticle* articleIn(const data::TChangeSet& set, int id)
{
    for (const auto& a : set.articles)
        if (a.artikelid == id)
            return &a;
    return nullptr;
}

struct SideCase
{
    ProtocolForm form;
    TSlotSide side;
};

void PrintTo(const SideCase& c, std::ostream* os)
{
    *os << (c.form == ProtocolForm::V8 ? "V8" : "V7") << (c.side == TSlotSide::InHouse ? " im Haus" : " außer Haus");
}

class OneSideSave : public testing::TestWithParam<SideCase>
{
};

} // namespace

// Between the page's reading and the save another till sets the other side of "Wasser":
// the save writes the chosen side, keeps the till's value, and the entry (in the protocol's
// bytes, both table forms) and the journal tell only the changed side. An article already on
// the chosen side is done, without an entry.
TEST_P(OneSideSave, WritesOnlyTheChosenSideAndKeepsAnotherTillsChangeOfTheOther)
{
    OneSide t(GetParam().form, GetParam().side);
    t.addArtikel(1, QStringLiteral("Pils"), 1, 1);
    t.addArtikel(2, QStringLiteral("Cola"), 0, 3);
    t.addArtikel(3, QStringLiteral("Wasser"), 1, 1);
    TMainDM& dm = t.start();
    t.choose(0, {1, 2, 3});
    t.tillSets(t.otherColumn(), 3, 4);

    const data::TArticleSaveResult saved = testsupport::page(dm).SaveArticles(testsupport::page(dm).vdseVatRates.Choice());
    ASSERT_TRUE(saved.Saved()) << saved.failure.message.toStdString();
    EXPECT_EQ(saved.written, 2u);
    ASSERT_EQ(saved.alreadyDone.size(), 1u);
    EXPECT_EQ(saved.alreadyDone.front().artikelid, 2);
    EXPECT_EQ(t.pairOf(1), t.pair(0, 1));
    EXPECT_EQ(t.pairOf(2), t.pair(0, 3));
    EXPECT_EQ(t.pairOf(3), t.pair(0, 4)) << "the other till's change stays";
    EXPECT_EQ(t.host.protocolCount(), 2);
    EXPECT_EQ(t.entryOf(QStringLiteral("Wasser")), t.oneLineEntry(QStringLiteral("Wasser"), "    7,00", "   19,00"));
    EXPECT_EQ(t.entryOf(QStringLiteral("Pils")), t.oneLineEntry(QStringLiteral("Pils"), "    7,00", "   19,00"));

    const data::TChangeSet* set = dm.NextToTakeBack(TPageKind::Articles);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->articles.size(), 2u);
    for (const auto& a : set->articles) {
        EXPECT_EQ(t.chosenOf(a), 0) << a.artikelid;
        EXPECT_EQ(t.otherOf(a), std::nullopt) << a.artikelid;
    }
    ASSERT_NE(articleIn(*set, 3), nullptr);
    EXPECT_EQ(t.otherOldOf(*articleIn(*set, 3)), 4) << "what the row held at the save";
}

INSTANTIATE_TEST_SUITE_P(FormsAndSides, OneSideSave,
                         testing::Values(SideCase{ProtocolForm::V8, TSlotSide::InHouse},
                                         SideCase{ProtocolForm::V8, TSlotSide::OutOfHouse},
                                         SideCase{ProtocolForm::V7, TSlotSide::InHouse},
                                         SideCase{ProtocolForm::V7, TSlotSide::OutOfHouse}));

// Nothing is written that the boxes do not show: both sides "(unverändert)", or boxes that
// show another choice than the one held.
TEST(OneSide, ASaveRefusesBothSidesUnchangedOrAnotherChoiceThanShown)
{
    OneSide t;
    t.addArtikel(1, QStringLiteral("Pils"), 1, 2);
    TMainDM& dm = t.start();
    t.choose(0, {1});
    for (const vat::TNewSlots& shown : {vat::TNewSlots{0, 2}, vat::TNewSlots{std::nullopt, std::nullopt},
                                        vat::TNewSlots{std::nullopt, 0}}) {
        const data::TArticleSaveResult saved = testsupport::page(dm).SaveArticles(std::optional(shown));
        EXPECT_FALSE(saved.Saved());
        EXPECT_FALSE(saved.failure.message.isEmpty());
    }
    testsupport::page(dm).dsoNewVatRates.SetValue(TSlotSide::InHouse, std::nullopt);
    EXPECT_FALSE(testsupport::page(dm).SaveArticleVatRates(testsupport::page(dm).vdseVatRates.Choice()));
    EXPECT_EQ(t.host.protocolCount(), 0);
    EXPECT_EQ(t.pairOf(1), QStringLiteral("1/2"));
}

// After a change of the in-house side another till changes the other side of "Pils" (no
// conflict: it goes back on its side, the till's value stays) and the changed side of "Cola"
// (left alone and named). The question's details and the entry tell only the side that goes
// back.
TEST(OneSide, TakeBackRestoresOnlyTheChangedSide)
{
    OneSide t;
    t.addArtikel(1, QStringLiteral("Pils"), 1, 1);
    t.addArtikel(2, QStringLiteral("Cola"), 1, 1);
    t.addArtikel(3, QStringLiteral("Wasser"), 1, 2);
    TMainDM& dm = t.start();
    t.choose(0, {1, 2, 3});
    ASSERT_TRUE(testsupport::page(dm).SaveArticleVatRates(testsupport::page(dm).vdseVatRates.Choice()));
    t.tillSets(t.otherColumn(), 1, 4);
    t.tillSets(t.chosenColumn(), 2, 3);

    const std::vector<vat::TArticleChangePreview> preview = data::PreviewArticleTakeBack(dm).value();
    ASSERT_EQ(preview.size(), 3u);
    const QString details = app::TakeBackArticleDetails(preview);
    EXPECT_TRUE(details.startsWith(QStringLiteral("2 Artikel werden zurückgesetzt:\nPils (Getränke): im Haus ")))
        << details.toStdString();
    EXPECT_FALSE(details.section(QLatin1Char('\n'), 1, 2).contains(QStringLiteral("außer Haus")))
        << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("belassen, inzwischen geändert"))) << details.toStdString();

    const data::TTakeBackResult back = testsupport::takeBackArticles(dm);
    EXPECT_EQ(back.total, 3u);
    EXPECT_EQ(back.restored, 2u);
    ASSERT_EQ(back.problems.size(), 1u);
    EXPECT_EQ(back.problems.front().what + QStringLiteral(": ") + back.problems.front().why,
              QStringLiteral("Cola (Getränke): inzwischen geändert"));
    EXPECT_EQ(t.pairOf(1), QStringLiteral("1/4"));
    EXPECT_EQ(t.pairOf(2), QStringLiteral("3/1"));
    EXPECT_EQ(t.pairOf(3), QStringLiteral("1/2"));
    EXPECT_EQ(t.entryOf(QStringLiteral("Pils")), t.oneLineEntry(QStringLiteral("Pils"), "   19,00", "    7,00"));
    EXPECT_EQ(dm.NextToTakeBack(TPageKind::Articles), nullptr);
}

// A plan made from "Nach Satz auswählen" with one side chosen says its rule, keeps the other
// side unnamed, and at its minute changes that side only: an article another till moved on
// that side since is skipped, one moved on the other side is written and keeps the till's
// value.
TEST(OneSide, PlanFromARuleChangesOneSideAtItsMinute)
{
    OneSide t;
    t.addArtikel(1, QStringLiteral("Pils"), 1, 2);
    t.addArtikel(2, QStringLiteral("Cola"), 1, 1);
    t.addArtikel(3, QStringLiteral("Wasser"), 0, 1);
    t.addArtikel(4, QStringLiteral("Saft"), 1, 2);
    TMainDM& dm = t.start();
    vat::TRateRule rule;
    rule.imhaus = 1;
    ASSERT_EQ(testsupport::page(dm).vdseArticles.SelectMatching(rule), 3u);
    t.choose(0, {});
    const QDateTime due = dm.ServerNow().addSecs(3600);
    ASSERT_TRUE(testsupport::page(dm).PlanArticleChange(due)) << testsupport::page(dm).LastFailure.message.toStdString();

    const std::vector<data::TPlan> plans = dm.Plans();
    ASSERT_EQ(plans.size(), 1u);
    ASSERT_TRUE(plans.front().rule);
    EXPECT_EQ(records::PlanRuleText(*plans.front().rule), QStringLiteral("Artikel im Haus 7,00 % → 19,00 %"));
    ASSERT_EQ(plans.front().articles.size(), 3u);
    for (const auto& a : plans.front().articles) {
        EXPECT_EQ(a.newIh, 0) << a.artikelid;
        EXPECT_EQ(a.newAh, std::nullopt) << a.artikelid;
    }

    t.tillSets(QStringLiteral("mwstsatzah"), 1, 4);
    t.tillSets(QStringLiteral("mwstsatzih"), 2, 3);
    EXPECT_TRUE(testsupport::applyDuePlans(dm).empty()) << "not before its minute";
    dm.PassTime(dm.ServerNow().msecsTo(due) + 1000);
    const auto results = testsupport::applyDuePlans(dm);
    ASSERT_EQ(results.size(), 1u);
    const auto& r = results.front();
    EXPECT_TRUE(r.carriedOut);
    EXPECT_EQ(r.written, 2u);
    EXPECT_EQ(r.skipped, 1u);
    EXPECT_EQ(r.reasons.join(QLatin1Char('\n')), QStringLiteral("Cola (Getränke): inzwischen geändert"));
    EXPECT_EQ(t.pairOf(1), QStringLiteral("0/4"));
    EXPECT_EQ(t.pairOf(2), QStringLiteral("3/1"));
    EXPECT_EQ(t.pairOf(3), QStringLiteral("0/1"));
    EXPECT_EQ(t.pairOf(4), QStringLiteral("0/2"));
    EXPECT_EQ(t.host.protocolCount(), 2);
    EXPECT_EQ(t.entryOf(QStringLiteral("Pils")), t.oneLineEntry(QStringLiteral("Pils"), "    7,00", "   19,00"));

    // Journaled as one side, with what the row held: its take-back leaves the till's value.
    const data::TChangeSet* set = dm.NextToTakeBack(TPageKind::Articles);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(articleIn(*set, 1), nullptr);
    EXPECT_EQ(articleIn(*set, 1)->newAh, std::nullopt);
    EXPECT_EQ(articleIn(*set, 1)->oldAh, 4);
    EXPECT_EQ(testsupport::takeBackArticles(dm).restored, 2u);
    EXPECT_EQ(t.pairOf(1), QStringLiteral("1/4"));
    EXPECT_EQ(t.pairOf(4), QStringLiteral("1/2"));
}

// A batch of one side whose end a crash kept out of the journal is settled by the side it
// changed: another till's change of the other side since does not make it look unwritten.
TEST(OneSide, ABatchACrashLeftIsSettledByTheSideItChanged)
{
    OneSide t;
    t.addArtikel(1, QStringLiteral("Pils"), 1, 1);
    TMainDM& dm = t.start();
    t.choose(0, {1});
    ASSERT_TRUE(testsupport::page(dm).SaveArticleVatRates(testsupport::page(dm).vdseVatRates.Choice()));
    // Committed, but the batch's end never reached the file.
    QFile file(dm.Journal().FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray kept;
    int dropped = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("DONE\t"))
            ++dropped;
        else if (!line.isEmpty())
            kept += line + '\n';
    }
    file.close();
    ASSERT_EQ(dropped, 1);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kept);
    file.close();
    t.tillSets(QStringLiteral("mwstsatzah"), 1, 4);

    TMainDM& again = t.start();
    const data::TChangeSet* set = again.NextToTakeBack(TPageKind::Articles);
    ASSERT_NE(set, nullptr) << "the article counts as written";
    ASSERT_EQ(set->articles.size(), 1u);
    EXPECT_EQ(set->articles.front().newAh, std::nullopt);
    EXPECT_EQ(testsupport::takeBackArticles(again).restored, 1u);
    EXPECT_EQ(t.pairOf(1), QStringLiteral("1/4"));
}
