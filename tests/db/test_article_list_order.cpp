// The article list when the server cannot order it: a name with Windows-1252 "ƒ" makes the
// server refuse upper() in the list statement's order, and the tool orders the rows itself.

#include "ConnectedModule.h"
#include "data/HostStatements.h"
#include "data/MainData.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using data::TMainDM;
using testsupport::ConnectedModule;

namespace {

std::vector<std::int32_t> ListedIds(TMainDM& dm)
{
    std::vector<std::int32_t> ids;
    for (const vat::TArticleRow& row : testsupport::page(dm).vdseArticles.Rows())
        ids.push_back(row.artikelid);
    return ids;
}

std::vector<std::int32_t> Without(std::vector<std::int32_t> ids, std::initializer_list<std::int32_t> gone)
{
    std::erase_if(ids,
                  [&](std::int32_t id) { return std::find(gone.begin(), gone.end(), id) != gone.end(); });
    return ids;
}

// Names from letters whose capitals differ in every way the server has: ASCII, Latin-1
// letters and their capitals, š œ ž ÿ (capitals outside Latin-1), ß and µ (kept as they
// are), signs, digits and blanks. A unique number at the end keeps two names from being
// equal in capitals, where the server's order would be its own choice.
QString RandomName(std::mt19937& random, int number)
{
    static const QString letters = QStringLiteral("aAzZ09 -!äÄöÖüÜßéÉàÀšŠœŒžŽÿŸµ÷×þÞ_~");
    std::uniform_int_distribution<int> length(0, 6);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(letters.size()) - 1);
    QString name;
    for (int n = length(random); n > 0; --n)
        name += letters[pick(random)];
    return name + QStringLiteral("#%1").arg(number);
}

} // namespace

// The server's own order of a list of awkward names is recorded; then one article and one
// product group with "ƒ" make it refuse, and the tool must list every article in the same
// order, the new ones among them, and name both.
TEST(ArticleListOrder, WhenTheServerRefusesToOrderTheToolOrdersAsItWouldAndNamesTheCulprits)
{
    ConnectedModule m(testsupport::ProtocolForm::V8, ConnectedModule::Connect::Later);
    m.host.fillStandard();
    std::mt19937 random(20261213);
    for (int g = 1; g <= 12; ++g)
        m.host.addWarengruppe(g, RandomName(random, g));
    // Case, umlauts and blanks at the end, which the server's collation does not count.
    const std::vector<std::pair<int, QVariant>> fixed = {{13, QStringLiteral("Äpfel")},
                                                         {14, QStringLiteral("Zucker")},
                                                         {15, QStringLiteral("apfel")},
                                                         {16, QStringLiteral("Tee  ")},
                                                         {17, QStringLiteral("TEE!")},
                                                         {18, QStringLiteral("Straße")},
                                                         {19, QStringLiteral("STRASSE")},
                                                         {20, QStringLiteral("ÿ")},
                                                         {21, QStringLiteral("Š")},
                                                         {22, QVariant()},
                                                         {23, QStringLiteral("Cola")},
                                                         {24, QStringLiteral("Cola Zero")},
                                                         {25, QString()}};
    for (const auto& [id, name] : fixed)
        m.host.addArtikel(id, name, 1, 1, 2);
    m.host.addArtikel(26, QStringLiteral("ohne Warengruppe"), QVariant(), 1, 2);
    m.host.addWarengruppe(50, QString()); // a product group without a name sorts with the empty one
    std::uniform_int_distribution<int> groupOf(0, 12);
    for (int id = 100; id < 400; ++id) {
        const int g = groupOf(random);
        m.host.addArtikel(id, RandomName(random, id), g == 0 ? QVariant() : QVariant(g), 1, 2);
    }
    m.host.exec(QStringLiteral("update artikel set warengruppe = 50 where artikelid in (150, 151)"));

    TMainDM& dm = m.connect();
    dm.LoadVatRates();
    testsupport::page(dm).OpenArticleData();
    const std::vector<std::int32_t> serverOrder = ListedIds(dm);
    ASSERT_EQ(serverOrder.size(), 314u);
    EXPECT_EQ(testsupport::page(dm).TakeArticleListNotice(), QString());

    m.host.addWarengruppe(60, QStringLiteral("Gr\u0192pp"));
    m.host.addArtikel(1000, QStringLiteral("Caf\u0192 au lait"), 1, 1, 2);
    m.host.addArtikel(1001, QStringLiteral("Kaffee"), 60, 1, 2);
    m.host.addArtikel(1002, QStringLiteral("Espresso"), 60, 1, 2);
    // The list statement itself is refused: the test reaches the tool's own order.
    EXPECT_ANY_THROW(m.host.rows(QString::fromUtf8(data::sql::dseArtikel)));

    ASSERT_NO_THROW(testsupport::page(dm).LoadArticles());
    const std::vector<std::int32_t> toolOrder = ListedIds(dm);
    ASSERT_EQ(toolOrder.size(), 317u);
    EXPECT_EQ(Without(toolOrder, {1000, 1001, 1002}), serverOrder);
    // The refused group's articles stay together, in the order of their names.
    const auto at = [&](std::int32_t id) {
        return std::find(toolOrder.begin(), toolOrder.end(), id) - toolOrder.begin();
    };
    EXPECT_EQ(at(1002) + 1, at(1001));
    ASSERT_NE(testsupport::page(dm).vdseArticles.Locate(1000), nullptr);
    EXPECT_EQ(testsupport::page(dm).vdseArticles.Locate(1000)->artikelbezeichnung, QStringLiteral("Caf\u0192 au lait"));
    EXPECT_EQ(testsupport::page(dm).vdseArticles.Locate(1001)->warengruppe, QStringLiteral("Gr\u0192pp"));

    const QString notice = testsupport::page(dm).TakeArticleListNotice();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("Die Datenbank kann die Artikelliste nicht sortieren")))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("Artikel 1000: „Caf\u0192 au lait“"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("Warengruppe „Gr\u0192pp“"))) << notice.toStdString();
    EXPECT_EQ(notice.count(QStringLiteral("Warengruppe „")), 1); // once, not once per article
    EXPECT_EQ(testsupport::page(dm).TakeArticleListNotice(), QString());            // told once
    EXPECT_FALSE(dm.trcKovantel.Active());
}
