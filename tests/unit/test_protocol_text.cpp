/*
 * Pins the German texts that vat writes for rate changes. FormatRate8_2 right-aligns a rate in
 * eight characters with two decimals and a comma. GeneralRateChangeLine and ArticleChangeText
 * build lines of the form "old %---> new %" from that format, and FormatRatePercent gives the
 * short form with no padding. The GermanLocale fixture sets the German default locale and puts C
 * back afterwards; one test runs outside the fixture and loops over locales itself, to show that
 * the comma never depends on the process locale.
 */
#include "text/Cp1252.h"
#include "vat/ProtocolText.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// TearDown runs even after a failed expectation, so no later test inherits the German default
// locale.
class GermanLocale : public testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

struct RateCase
{
    double value;
    const char* text;
};

using RateFormat = GermanLocale;

TEST_F(RateFormat, RightAlignsInEightWithTwoDecimalsAndTheLocaleSeparator)
{
    // The eight characters include the comma and both decimals, so 7 becomes four blanks then
    // "7,00". A wider value such as 1234567.891 gives ten characters and is never cut. Rounding
    // follows the stored binary value, so 0.005 rounds up and 2.675 rounds down, while the exact
    // half 0.125 rounds away from zero. The float cases pass float values widened to double, and
    // the expected text shows them rounded at two places.
    const RateCase cases[] = {
        {7, "    7,00"},
        {19.5, "   19,50"},
        {100, "  100,00"},
        {0, "    0,00"},
        {-5, "   -5,00"},
        {1234567.891, "1234567,89"}, // wider than eight: grows, never cut
        {12345.6, "12345,60"},
        {0.005, "    0,01"}, // the binary value lies just above the half
        {2.675, "    2,67"}, // ... and here just below
        {0.125, "    0,13"}, // an exact half rounds away from zero, as the rate edit shows it
        {static_cast<float>(0.51), "    0,51"},
        {static_cast<float>(19.005), "   19,00"},
    };
    for (const RateCase& c : cases)
        EXPECT_EQ(vat::FormatRate8_2(c.value), QString::fromUtf8(c.text)) << c.value;
}

// An entry is the host's German text whatever the process's locale: a plan run under cron
// has none (C), and a window may run in English; both write what a German window writes.
TEST(RateFormatLocale, EntriesKeepTheHostsCommaInEveryLocale)
{
    vat::TArticleChange change;
    change.artikelbezeichnung = QStringLiteral("Pils");
    change.oldRateInHouse = 19;
    change.newRateInHouse = 7;
    change.inHouseChanges = true;
    const QString expected =
        QStringLiteral("Artikel VK \"Pils\" geändert\r\nMwst Satz im Haus:    19,00 %--->     7,00 %");
    // This test uses no fixture, so it sets each locale itself and resets the default to C after
    // the loop.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        // 1234.5 must give " 1234,50", with a comma and no group separator, in the C, English and
        // German locales alike.
        EXPECT_EQ(vat::FormatRate8_2(1234.5), QStringLiteral(" 1234,50")) << locale.name().toStdString();
        EXPECT_EQ(vat::ArticleChangeText(change), expected) << locale.name().toStdString();
        EXPECT_EQ(vat::GeneralRateChangeLine(1, 7, 5.5),
                  QStringLiteral("Änderung Mwst Satz 1:     7,00 %--->     5,50 %"))
            << locale.name().toStdString();
    }
    QLocale::setDefault(QLocale::c());
}

using GeneralRateText = GermanLocale;

TEST_F(GeneralRateText, LineAndHeadingReadExactly)
{
    struct LineCase
    {
        int slot;
        double oldRate, newRate;
        const char* line;
    };
    // Each line is "Änderung Mwst Satz", the slot number, a colon, the old rate from
    // FormatRate8_2, " %--->", the new rate and " %". The ten-character old rate in slot 3 widens
    // the line instead of being cut.
    const LineCase cases[] = {
        {1, 7, 5, "Änderung Mwst Satz 1:     7,00 %--->     5,00 %"},
        {0, 19, 19.5, "Änderung Mwst Satz 0:    19,00 %--->    19,50 %"},
        {4, 0.5, static_cast<float>(0.51), "Änderung Mwst Satz 4:     0,50 %--->     0,51 %"},
        {3, 1234567.891, 0, "Änderung Mwst Satz 3: 1234567,89 %--->     0,00 %"},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(vat::GeneralRateChangeLine(c.slot, c.oldRate, c.newRate), QString::fromUtf8(c.line))
            << c.slot;
    EXPECT_EQ(vat::GeneralRateChangeHeading(), QString::fromUtf8("Änderung Mwst Sätze"));
}

using ArticleText = GermanLocale;

TEST_F(ArticleText, HeadingThenTheSidesThatChangeJoinedByCrLf)
{
    struct ArticleCase
    {
        bool inHouse, outOfHouse;
        const char* text;
    };
    // The heading comes first, then one line for each side whose flag is set, in-house before
    // out-of-house, joined by CR LF with no CR LF at the end.
    const ArticleCase cases[] = {
        {true, false, "Artikel VK \"Pils 0,5\" geändert\r\nMwst Satz im Haus:     7,00 %--->    19,00 %"},
        {false, true, "Artikel VK \"Pils 0,5\" geändert\r\nMwst Satz außer Haus:    19,00 %--->     0,00 %"},
        {true, true,
         "Artikel VK \"Pils 0,5\" geändert\r\nMwst Satz im Haus:     7,00 %--->    19,00 %\r\n"
         "Mwst Satz außer Haus:    19,00 %--->     0,00 %"},
    };
    for (const ArticleCase& c : cases) {
        vat::TArticleChange change;
        change.artikelbezeichnung = QStringLiteral("Pils 0,5");
        change.oldRateInHouse = 7;
        change.newRateInHouse = 19;
        change.oldRateOutOfHouse = 19;
        change.newRateOutOfHouse = 0;
        change.inHouseChanges = c.inHouse;
        change.outOfHouseChanges = c.outOfHouse;
        // Both sides' rates differ in every case, so only the two flags decide which lines appear.
        EXPECT_EQ(vat::ArticleChangeText(change), QString::fromUtf8(c.text));
    }
}

// A change of one side is stored as the host's entries are: Windows-1252, CR LF, the
// heading and the one line of the side that changed, no line or separator for the other.
TEST_F(ArticleText, OneSideEntryHasTheseBytes)
{
    vat::TArticleChange change;
    change.artikelbezeichnung = QStringLiteral("Gemüse");
    change.oldRateInHouse = change.newRateInHouse = 7;
    change.oldRateOutOfHouse = 7;
    change.newRateOutOfHouse = 19;
    change.outOfHouseChanges = true;
    // The escape "\xDF" is closed before "er", because a hex escape in C++ keeps reading hex
    // digits and would otherwise take in the "e".
    EXPECT_EQ(text::toWindows1252(vat::ArticleChangeText(change)),
              QByteArray("Artikel VK \"Gem\xFCse\" ge\xE4ndert\r\n"
                         "Mwst Satz au\xDF" "er Haus:     7,00 %--->    19,00 %"));
    // The out-of-house rates still differ (7 to 19), but with its flag cleared that side must give
    // no line at all.
    change.outOfHouseChanges = false;
    change.inHouseChanges = true;
    change.newRateInHouse = 19;
    EXPECT_EQ(text::toWindows1252(vat::ArticleChangeText(change)),
              QByteArray("Artikel VK \"Gem\xFCse\" ge\xE4ndert\r\nMwst Satz im Haus:     7,00 %--->    19,00 %"));
}

TEST_F(ArticleText, ListRateHasNoGroupSeparator)
{
    // The list form has no padding and no group separator, so 1234.5 gives "1234,50 %".
    EXPECT_EQ(vat::FormatRatePercent(19), QStringLiteral("19,00 %"));
    EXPECT_EQ(vat::FormatRatePercent(0), QStringLiteral("0,00 %"));
    EXPECT_EQ(vat::FormatRatePercent(1234.5), QStringLiteral("1234,50 %"));
}

} // namespace
