#include "vat/ArticlesTable.h"
#include "vat/RateRule.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using vat::TArticleRow;
using vat::TArticlesTable;
using vat::TRateRule;

TArticleRow Article(std::int32_t id, const char* group, vat::TSlotNumber ih, vat::TSlotNumber ah)
{
    TArticleRow r;
    r.artikelid = id;
    r.warengruppe = QString::fromUtf8(group);
    r.artikelbezeichnung = QStringLiteral("Artikel %1").arg(id);
    r.idmwstsatzih = ih;
    r.idmwstsatzah = ah;
    return r;
}

TRateRule Rule(std::optional<int> ih, std::optional<int> ah, std::optional<QSet<QString>> groups = std::nullopt)
{
    return TRateRule{ih, ah, std::move(groups)};
}

// A slot that is NULL or names none of the five is taken only where any slot will do; a
// given slot is compared by its number, never by the rate it shows.
TEST(RateRule, MatchesBySlotNumberAndGroup)
{
    const std::optional<int> any;
    const QSet<QString> speisen{QStringLiteral("Speisen")};
    const QSet<QString> none;
    struct Case
    {
        TArticleRow row;
        TRateRule rule;
        bool matches;
    } cases[] = {
        {Article(1, "Speisen", 1, 2), Rule(any, any), true},
        {Article(1, "Speisen", 1, 2), Rule(1, any), true},
        {Article(1, "Speisen", 1, 2), Rule(1, 2), true},
        {Article(1, "Speisen", 1, 2), Rule(1, 1), false},
        {Article(1, "Speisen", 1, 2), Rule(0, any), false},
        {Article(2, "Speisen", std::nullopt, 2), Rule(any, 2), true},
        {Article(2, "Speisen", std::nullopt, 2), Rule(0, 2), false},
        {Article(3, "Speisen", 1, 7), Rule(1, any), true},
        {Article(3, "Speisen", 1, 7), Rule(1, 2), false},
        {Article(3, "Speisen", 1, 7), Rule(1, 7), false}, // 7 is no slot, whatever asks for it
        {Article(4, "Speisen", -1, 0), Rule(-1, any), false},
        {Article(5, "Speisen", 4, 4), Rule(4, 4), true},
        {Article(5, "Speisen", 4, 4), Rule(any, any, speisen), true},
        {Article(6, "Getränke", 4, 4), Rule(any, any, speisen), false},
        {Article(6, "Getränke", 4, 4), Rule(any, any, none), false},
        {Article(7, "", 4, 4), Rule(any, any, QSet<QString>{QString()}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rule.Matches(c.row), c.matches)
            << "article " << c.row.artikelid << " rule " << c.rule.imhaus.value_or(-99) << "/"
            << c.rule.ausserhaus.value_or(-99) << (c.rule.groups ? " with groups" : "");
}

class RateSelection : public testing::Test
{
protected:
    void SetUp() override
    {
        table.Open();
        table.Append(Article(1, "Speisen", 1, 2));
        table.Append(Article(2, "Speisen", 0, 2));
        table.Append(Article(3, "Getränke", 1, 1));
        table.Append(Article(4, "Getränke", std::nullopt, 1));
        table.Append(Article(5, "", 1, 7));
    }
    std::vector<std::int32_t> Selected() const
    {
        std::vector<std::int32_t> ids;
        for (const TArticleRow& r : table.Rows())
            if (r.ausgewaehlt == 1)
                ids.push_back(r.artikelid);
        return ids;
    }
    TArticlesTable table;
};

// Only available articles count and move; the articles selected already stay as they are.
TEST_F(RateSelection, CountsAndMovesTheAvailableMatchesOnly)
{
    ASSERT_TRUE(table.SetSelected(3, true));
    EXPECT_EQ(table.CountMatching(Rule(1, std::nullopt)), 2u);
    EXPECT_EQ(table.SelectMatching(Rule(1, std::nullopt)), 2u);
    EXPECT_EQ(Selected(), (std::vector<std::int32_t>{1, 3, 5}));
    EXPECT_EQ(table.SelectedCount(), 3u);
    EXPECT_EQ(table.CountMatching(Rule(1, std::nullopt)), 0u);
    EXPECT_EQ(table.CountMatching(Rule(std::nullopt, std::nullopt)), 2u);
}

// The selection keeps its rule while it is the rule's alone: a change by hand, a selection
// it was added to and a list read anew forget it; a rule that moves nothing changes nothing.
TEST_F(RateSelection, RemembersTheRuleUntilChangedOtherwise)
{
    const TRateRule rule = Rule(1, std::nullopt, QSet<QString>{QStringLiteral("Speisen")});
    EXPECT_EQ(table.SelectMatching(rule), 1u);
    ASSERT_TRUE(table.SelectionRule());
    EXPECT_EQ(*table.SelectionRule(), rule);
    EXPECT_EQ(table.SelectMatching(Rule(3, 3)), 0u);
    EXPECT_EQ(table.SelectionRule(), rule);
    ASSERT_TRUE(table.SetSelected(1, true)); // no change of its mark
    EXPECT_EQ(table.SelectionRule(), rule);

    ASSERT_TRUE(table.SetSelected(2, true));
    EXPECT_FALSE(table.SelectionRule());
    ASSERT_TRUE(table.SetSelected(2, false));
    EXPECT_FALSE(table.SelectionRule());

    EXPECT_EQ(table.SelectMatching(Rule(std::nullopt, 1)), 2u); // onto a selection of one
    EXPECT_FALSE(table.SelectionRule());

    for (std::int32_t id : Selected())
        table.SetSelected(id, false);
    EXPECT_EQ(table.SelectMatching(Rule(std::nullopt, 2)), 2u);
    EXPECT_TRUE(table.SelectionRule());
    table.Empty();
    EXPECT_FALSE(table.SelectionRule());
}

} // namespace
