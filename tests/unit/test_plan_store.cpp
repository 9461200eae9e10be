#include "records/PlanStore.h"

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
