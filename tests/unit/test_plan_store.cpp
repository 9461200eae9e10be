#include "records/PlanStore.h"
#include "records/RecordLines.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using records::TPlan;
using records::TPlanStore;

// Plans due at the same minute run in the order they were made, whatever order the
// directory lists their files in: a plan made later to correct an earlier one comes last.
TEST(PlanStore, PlansOfOneMinuteComeInTheOrderTheyWereMade)
{
    QTemporaryDir dir;
    const QString key = QStringLiteral("/srv/kovantel.fdb@2024-03-01 08:15:00.1230");
    const QDateTime due(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    QStringList made;
    {
        TPlanStore store(dir.path(), key);
        for (int n = 0; n < 12; ++n) {
            // An id tells the millisecond of its making; people make plans further apart.
            QThread::msleep(2);
            TPlan plan;
            plan.id = TPlanStore::NewId();
            plan.due = n == 5 ? due.addSecs(-60) : due;
            plan.kind = records::TPageKind::General;
            plan.station = QStringLiteral("KASSE2");
            plan.rateSlots.push_back({1, 7, 19.0 + n});
            ASSERT_TRUE(store.Save(plan)) << store.WriteFailure().toStdString();
            if (n != 5)
                made << plan.id;
        }
    }
    TPlanStore store(dir.path(), key);
    const std::vector<TPlan> plans = store.Plans();
    ASSERT_EQ(plans.size(), 12u);
    EXPECT_EQ(plans.front().due, due.addSecs(-60));
    QStringList listed;
    for (std::size_t i = 1; i < plans.size(); ++i)
        listed << plans[i].id;
    EXPECT_EQ(listed, made);
}

// A plan made from a rule keeps the rule beside its articles, group names as they are (the
// empty one of articles without a group, and separators of the line's own), and one made
// without a rule reads back without one.
TEST(PlanStore, RuleIsKeptBesideTheArticles)
{
    QTemporaryDir dir;
    const QString key = QStringLiteral("/srv/kovantel.fdb@2024-03-01 08:15:00.1230");
    records::TPlanRule rule;
    rule.inHouse = {1, 7, 0, 19};
    rule.outOfHouse = {std::nullopt, 0, std::nullopt, 0};
    rule.groups = {QStringLiteral("Speisen"), QString(), QStringLiteral("Bier;Wein\t|\\ \"alt\"")};
    TPlan withRule;
    withRule.id = TPlanStore::NewId();
    withRule.due = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    withRule.station = QStringLiteral("KASSE2");
    withRule.articles.push_back({12, QStringLiteral("Schnitzel"), QStringLiteral("Speisen"), 1, 1, 0, 1});
    withRule.rule = rule;
    TPlan without = withRule;
    QThread::msleep(2);
    without.id = TPlanStore::NewId();
    without.rule.reset();
    {
        TPlanStore store(dir.path(), key);
        ASSERT_TRUE(store.Save(withRule)) << store.WriteFailure().toStdString();
        ASSERT_TRUE(store.Save(without)) << store.WriteFailure().toStdString();
    }
    TPlanStore store(dir.path(), key);
    const std::vector<TPlan> plans = store.Plans();
    ASSERT_EQ(plans.size(), 2u) << store.Notice().toStdString();
    ASSERT_TRUE(plans[0].rule);
    EXPECT_EQ(*plans[0].rule, rule);
    ASSERT_EQ(plans[0].articles.size(), 1u);
    EXPECT_EQ(plans[0].articles[0].artikelid, 12);
    EXPECT_FALSE(plans[1].rule);
}

// The plan line's words: each side the plan changes, from the rule's rate (or any) to the
// new one; a side kept is not named.
TEST(PlanStore, RuleTextNamesTheChangedSides)
{
    using Side = records::TPlanRule::Side;
    struct Case
    {
        Side inHouse, outOfHouse;
        const char* text;
    } cases[] = {
        {{1, 7, 0, 19}, {std::nullopt, 0, std::nullopt, 0}, "Artikel im Haus 7,00 % → 19,00 %"},
        {{std::nullopt, 0, std::nullopt, 0}, {4, 16, 0, 19}, "Artikel außer Haus 16,00 % → 19,00 %"},
        {{1, 7, 0, 19}, {std::nullopt, 0, 1, 7}, "Artikel im Haus 7,00 % → 19,00 %, außer Haus (beliebig) → 7,00 %"},
    };
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const Case& c : cases) {
        records::TPlanRule rule;
        rule.inHouse = c.inHouse;
        rule.outOfHouse = c.outOfHouse;
        EXPECT_EQ(records::PlanRuleText(rule), QString::fromUtf8(c.text));
    }
    QLocale::setDefault(QLocale::c());
}

// What the data module keeps when a plan is made from a rule: the slots with their rates of
// now, a side left "(unverändert)" without a new slot, the groups in name order.
TEST(PlanStore, RuleOfASelectionTakesTheRatesOfNow)
{
    vat::TVatRateSlots rates{};
    rates[0] = {true, 19};
    rates[1] = {true, 7};
    const vat::TRateRule rule{1, std::nullopt, QSet<QString>{QStringLiteral("Speisen"), QStringLiteral("Eis")}};
    const records::TPlanRule kept = records::PlanRuleOf(rule, vat::TNewSlots{0, std::nullopt}, rates);
    EXPECT_EQ(kept.inHouse, (records::TPlanRule::Side{1, 7, 0, 19}));
    EXPECT_EQ(kept.outOfHouse, (records::TPlanRule::Side{std::nullopt, 0, std::nullopt, 0}));
    EXPECT_EQ(kept.groups, (QStringList{QStringLiteral("Eis"), QStringLiteral("Speisen")}));
    EXPECT_TRUE(records::PlanRuleOf(vat::TRateRule{}, vat::TNewSlots{0, 0}, rates).groups.isEmpty());
}

// A plan of one side keeps the other side unnamed; a plan file of the first version (no
// checksums, a number on both sides) still reads, as a change of both sides.
TEST(PlanStore, OneSideArticlesReadBackAndAnOldPlanMeansBothSides)
{
    QTemporaryDir dir;
    const QString key = QStringLiteral("/srv/kovantel.fdb@2024-03-01 08:15:00.1230");
    TPlan plan;
    plan.id = TPlanStore::NewId();
    plan.due = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    plan.station = QStringLiteral("KASSE2");
    plan.articles.push_back({12, QStringLiteral("Schnitzel"), QStringLiteral("Speisen"), 1, 1, 0, std::nullopt});
    plan.articles.push_back({13, QStringLiteral("Salat"), QStringLiteral("Speisen"), std::nullopt, 1, std::nullopt, 2});
    {
        TPlanStore store(dir.path(), key);
        ASSERT_TRUE(store.Save(plan)) << store.WriteFailure().toStdString();
    }
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    QFile old(dir.filePath(QStringLiteral("plan-%1-20261231230000000-0001.txt").arg(hash)));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QStringLiteral("KOVANTEL-MWST-PLAN\t1\t%1\n"
                             "PLAN\t20261231230000000-0001\t2027-01-01T00:00:00\tARTIKEL\tKASSE1\n"
                             "ART\t14\t1\t-\t0\t2\tSpeisen\tBrot\n"
                             "ENDE\n")
                  .arg(key)
                  .toUtf8());
    old.close();

    TPlanStore store(dir.path(), key);
    const std::vector<TPlan> plans = store.Plans();
    ASSERT_EQ(plans.size(), 2u) << store.Notice().toStdString();
    const TPlan& fromOld = plans[0].id == plan.id ? plans[1] : plans[0];
    const TPlan& read = plans[0].id == plan.id ? plans[0] : plans[1];
    ASSERT_EQ(read.articles.size(), 2u);
    EXPECT_EQ(read.articles[0].newIh, 0);
    EXPECT_EQ(read.articles[0].newAh, std::nullopt);
    EXPECT_EQ(read.articles[1].oldIh, std::nullopt);
    EXPECT_EQ(read.articles[1].newIh, std::nullopt);
    EXPECT_EQ(read.articles[1].newAh, 2);
    ASSERT_EQ(fromOld.articles.size(), 1u);
    EXPECT_EQ(fromOld.articles[0].newIh, 0);
    EXPECT_EQ(fromOld.articles[0].newAh, 2);
    EXPECT_EQ(fromOld.articles[0].oldAh, std::nullopt);
}

// A change for a limited time and its return read back linked both ways, the return with
// the sets it takes back; a file of the second version, which knew no returns, still reads,
// and a return's lines in it are damage, not a return.
TEST(PlanStore, AChangeAndItsReturnReadBackLinkedAndTheSecondVersionStillReads)
{
    QTemporaryDir dir;
    const QString key = QStringLiteral("/srv/kovantel.fdb@2024-03-01 08:15:00.1230");
    TPlan change;
    change.id = TPlanStore::NewId();
    change.due = QDateTime(QDate(2026, 7, 1), QTime(0, 0), Qt::UTC);
    change.kind = records::TPageKind::General;
    change.station = QStringLiteral("KASSE1");
    change.rateSlots.push_back({1, 19, 16});
    TPlan back;
    back.id = TPlanStore::NewId() + QStringLiteral("r");
    back.due = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    back.kind = records::TPageKind::General;
    back.station = QStringLiteral("KASSE1");
    back.isReturn = true;
    back.returnOf = change.id;
    back.returnSets = {QStringLiteral("20260701000000123-00ab"), QStringLiteral("20260701000500456-00cd")};
    change.returnPlan = back.id;
    {
        TPlanStore store(dir.path(), key);
        ASSERT_TRUE(store.Save(change)) << store.WriteFailure().toStdString();
        ASSERT_TRUE(store.Save(back)) << store.WriteFailure().toStdString();
    }
    TPlanStore store(dir.path(), key);
    std::vector<TPlan> plans = store.Plans();
    ASSERT_EQ(plans.size(), 2u) << store.Notice().toStdString();
    EXPECT_FALSE(plans[0].isReturn);
    EXPECT_EQ(plans[0].returnPlan, back.id);
    EXPECT_TRUE(plans[1].isReturn);
    EXPECT_EQ(plans[1].returnOf, change.id);
    EXPECT_EQ(plans[1].returnSets, back.returnSets);
    EXPECT_TRUE(plans[1].rateSlots.empty());

    // The same files as the second version wrote them: the change reads (without its link,
    // which that version had no line for), the return is damaged.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    for (const TPlan& plan : {change, back}) {
        QFile file(dir.filePath(QStringLiteral("plan-%1-%2.txt").arg(hash, plan.id)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        QByteArray second;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList fields = *records::OpenSealedLine(line);
            if (fields[0] == QLatin1String("KOVANTEL-MWST-PLAN"))
                fields[1] = QStringLiteral("2");
            if (fields[0] != QLatin1String("BEFRISTET"))
                second += records::SealedLine(fields);
        }
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(second);
    }
    TPlanStore again(dir.path(), key);
    plans = again.Plans();
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].id, change.id);
    EXPECT_TRUE(plans[0].returnPlan.isEmpty());
    ASSERT_EQ(plans[0].rateSlots.size(), 1u);
    EXPECT_DOUBLE_EQ(plans[0].rateSlots[0].newRate, 16);
    EXPECT_TRUE(again.Notice().contains(QStringLiteral("ist beschädigt"))) << again.Notice().toStdString();
}
