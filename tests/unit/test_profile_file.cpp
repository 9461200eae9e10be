/*
 * Pins two kinds of host compatibility: the Windows-1252 conversions text::fromWindows1252 and
 * text::toWindows1252, checked by tables of byte and text pairs and by a round trip of all 256
 * byte values, and the reading of initialisation files through host::GetPrivateProfileString and
 * host::ProfileFile. Each table case writes its content to a fresh temporary file and reads one
 * key, so no case depends on another. The ProfileFile tests call load, parse and readString
 * directly to show that a failed load drops what an earlier load kept, that many sections still
 * load in linear time, and how section names fold case.
 */
#include "text/Cp1252.h"
#include "host/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

// Converts to a UTF-8 std::string, which gtest prints as text, so a failing case shows both
// strings readably.
std::string utf8(const QString& s)
{
    return s.toStdString();
}

// Bytes are compared as space-separated hex, so a mismatch shows exactly which byte differs,
// control and high bytes included.
std::string hex(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

// --- Windows-1252 ------------------------------------------------------------

struct DecodeCase
{
    // Becomes the suffix of the generated test name through the lambda given to
    // INSTANTIATE_TEST_SUITE_P, so it must be unique and use only letters, digits and underscores.
    const char* name;
    QByteArray bytes;
    QString text;
};

// The fixture is empty: the parameter alone carries each case.
class Cp1252Decode : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(Cp1252Decode, DecodesLikeWindows)
{
    EXPECT_EQ(utf8(text::fromWindows1252(GetParam().bytes)), utf8(GetParam().text));
}

// The undefined bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D must come back as the code point of the same
// number, not be dropped or replaced. In the last case, 5000 ASCII bytes come before one high
// byte, so a shortcut that judged the input by its start would leave the final character wrong.
INSTANTIATE_TEST_SUITE_P(
    Table, Cp1252Decode,
    testing::Values(DecodeCase{"Empty", QByteArray(), QString()},
                    DecodeCase{"Ascii", QByteArray("Mwst 19;7"), QStringLiteral("Mwst 19;7")},
                    DecodeCase{"Umlauts", QByteArray("\xC4\xD6\xDC\xE4\xF6\xFC\xDF"),
                               QStringLiteral("ÄÖÜäöüß")},
                    DecodeCase{"Euro", QByteArray("5 \x80"), QStringLiteral("5 €")},
                    // The range where Windows-1252 departs from Latin-1.
                    DecodeCase{"Typographic", QByteArray("\x84\x93\x96\x8A\x9F"), QStringLiteral("„“–ŠŸ")},
                    // Undefined bytes pass through as the code point of the same value.
                    DecodeCase{"Undefined", QByteArray("a\x81\x8D\x8F\x90\x9Dz"),
                               QStringLiteral("a\u0081\u008D\u008F\u0090\u009Dz")},
                    // The fast path for ASCII must look at the whole input.
                    DecodeCase{"LongAsciiThenUmlaut", QByteArray(5000, 'x') + "\xE4",
                               QString(5000, u'x') + QStringLiteral("ä")}),
    [](const auto& info) { return std::string(info.param.name); });

// The mirror of DecodeCase: text in, expected bytes out.
struct EncodeCase
{
    const char* name;
    QString text;
    QByteArray bytes;
};

class Cp1252Encode : public testing::TestWithParam<EncodeCase>
{
};

TEST_P(Cp1252Encode, EncodesLikeWindows)
{
    EXPECT_EQ(hex(text::toWindows1252(GetParam().text)), hex(GetParam().bytes));
}

// Any character outside the code page becomes one "?". A surrogate pair counts as one character,
// so "a😀b" gives three bytes. An unpaired high or low surrogate, at the end or inside, also gives
// one "?" and must not swallow the character after it, which is why "x" still follows.
INSTANTIATE_TEST_SUITE_P(
    Table, Cp1252Encode,
    testing::Values(
        EncodeCase{"Empty", QString(), QByteArray()},
        EncodeCase{"Ascii", QStringLiteral("Kasse 1"), QByteArray("Kasse 1")},
        EncodeCase{"Umlauts", QStringLiteral("Änderung Mwst Sätze"), QByteArray("\xC4nderung Mwst S\xE4tze")},
        EncodeCase{"Euro", QStringLiteral("€ 5"), QByteArray("\x80 5")},
        EncodeCase{"Undefined", QStringLiteral("\u0081\u009D"), QByteArray("\x81\x9D")},
        EncodeCase{"NotInCodePage", QStringLiteral("1 Ω = ∞"), QByteArray("1 ? = ?")},
        // One "?" per character, not per UTF-16 unit.
        EncodeCase{"OutsideBmp", QStringLiteral("a😀b"), QByteArray("a?b")},
        EncodeCase{"LoneHighSurrogateAtEnd", QStringLiteral("ä") + QChar(0xD83D), QByteArray("\xE4?")},
        EncodeCase{"LoneHighSurrogateInside", QStringLiteral("ä") + QChar(0xD83D) + u'x',
                   QByteArray("\xE4?x")},
        EncodeCase{"LoneLowSurrogate", QStringLiteral("ä") + QChar(0xDE00) + u'x', QByteArray("\xE4?x")},
        EncodeCase{"LongAsciiThenUmlaut", QString(5000, u'x') + QStringLiteral("ü"),
                   QByteArray(5000, 'x') + "\xFC"}),
    [](const auto& info) { return std::string(info.param.name); });

// All 256 byte values must decode to exactly 256 UTF-16 units, none dropped or split, and encode
// back to the same bytes, the undefined ones included.
TEST(Cp1252, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));

    const QString text = text::fromWindows1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(hex(text::toWindows1252(text)), hex(all));

    // Each byte on its own as well: the converter state must not leak from
    // one call into the next.
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, static_cast<char>(b));
        // The message names the byte, from 0 to 255, that did not come back unchanged.
        EXPECT_EQ(hex(text::toWindows1252(text::fromWindows1252(one))), hex(one)) << "byte " << b;
    }
}

// --- Initialisation files ------------------------------------------------------

struct ProfileCase
{
    // section, key and defaultValue go to the read as UTF-8; expected is what the read must
    // return, the default text whenever nothing matches.
    const char* name;
    QByteArray content;
    const char* section;
    const char* key;
    const char* defaultValue;
    QString expected;
};

class ProfileRead : public testing::TestWithParam<ProfileCase>
{
};

TEST_P(ProfileRead, ReadsLikeWindows)
{
    const ProfileCase& c = GetParam();
    // Each case gets its own directory, so every read sees only this case's content, and the file
    // disappears when dir goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kovantel.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.content);
    file.close();

    // The free function takes the file path on every call, so this also covers loading the file,
    // not only the lookup.
    const QString value = host::GetPrivateProfileString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                                       QString::fromUtf8(c.defaultValue), path);
    EXPECT_EQ(utf8(value), utf8(c.expected));
}

// A value full of semicolons, slashes and backslashes; the cases using it show that the reader
// neither splits it into a list nor treats a later ";" as a comment.
const QByteArray kServers = "[Server]\r\n"
                            "Kovantel=C:\\K\\Daten;srv/5050;D:\\DB\\K.FDB;x;y\r\n";

// Taken together, the cases pin these rules: names match without regard to case; blanks around
// names and values are trimmed; one matching outer pair of double or single quotes is removed,
// while unmatched, lone and inner quotes stay; an empty value is returned as empty, not as the
// default; a line starting with ";" after blanks is a comment; a line without "=" is skipped; the
// first key and the first section of a name win; keys before any section belong to none; the
// default loses trailing blanks; and values longer than MaxValueLength are cut.
INSTANTIATE_TEST_SUITE_P(
    Table, ProfileRead,
    testing::Values(
        ProfileCase{"SemicolonListComesBackWhole", kServers, "Server", "Kovantel", "-",
                    QStringLiteral("C:\\K\\Daten;srv/5050;D:\\DB\\K.FDB;x;y")},
        ProfileCase{"NamesIgnoreCase", kServers, "sErVeR", "KOVANTEL", "-",
                    QStringLiteral("C:\\K\\Daten;srv/5050;D:\\DB\\K.FDB;x;y")},
        ProfileCase{"LfLineEnds", "[A]\nk=1\nl=2\n", "a", "l", "-", QStringLiteral("2")},
        ProfileCase{"LastLineWithoutBreak", "[A]\r\nk=1", "A", "k", "-", QStringLiteral("1")},
        ProfileCase{"BlanksAroundNamesAndValue", "  [ \tA  ]  \r\n \t k \t=  a b \t \r\n", "A", "k", "-",
                    QStringLiteral("a b")},
        ProfileCase{"EqualsSignInValue", "[A]\nk=a=b\n", "A", "k", "-", QStringLiteral("a=b")},
        ProfileCase{"DoubleQuotesRemoved", "[A]\nk = \" a;b \" \n", "A", "k", "-", QStringLiteral(" a;b ")},
        ProfileCase{"SingleQuotesRemoved", "[A]\nk='x'\n", "A", "k", "-", QStringLiteral("x")},
        ProfileCase{"OnlyOnePairOfQuotesRemoved", "[A]\nk=\"\"x\"\"\n", "A", "k", "-",
                    QStringLiteral("\"x\"")},
        ProfileCase{"UnmatchedQuotesKept", "[A]\nk=\"x'\n", "A", "k", "-", QStringLiteral("\"x'")},
        ProfileCase{"LoneQuoteKept", "[A]\nk=\"\n", "A", "k", "-", QStringLiteral("\"")},
        ProfileCase{"InnerQuotesKept", "[A]\nk=a \"b\" c\n", "A", "k", "-", QStringLiteral("a \"b\" c")},
        ProfileCase{"EmptyValueIsNotTheDefault", "[A]\nk=\n", "A", "k", "-", QString()},
        ProfileCase{"EmptyQuotedValue", "[A]\nk=\"\"\n", "A", "k", "-", QString()},
        ProfileCase{"CommentLineIsNoKey", "[A]\n  ;k=1\n", "A", ";k", "-", QStringLiteral("-")},
        ProfileCase{"CommentLineDoesNotEndSection", "[A]\n; note\nk=1\n", "A", "k", "-", QStringLiteral("1")},
        ProfileCase{"LineWithoutEqualsIgnored", "[A]\nk\nk=1\n", "A", "k", "-", QStringLiteral("1")},
        ProfileCase{"FirstKeyWins", "[A]\nk=1\nK=2\n", "A", "k", "-", QStringLiteral("1")},
        ProfileCase{"FirstSectionWins", "[A]\nk=1\n[a]\nk=2\n", "A", "k", "-", QStringLiteral("1")},
        // Windows looks no further than the first section of a name.
        ProfileCase{"RepeatedSectionNotSearched", "[A]\nk=1\n[B]\n[A]\nl=2\n", "A", "l", "-",
                    QStringLiteral("-")},
        ProfileCase{"KeyOfAnotherSection", "[A]\nk=1\n[B]\nl=2\n", "A", "l", "-", QStringLiteral("-")},
        ProfileCase{"KeyBeforeAnySection", "k=1\n[A]\n", "A", "k", "-", QStringLiteral("-")},
        ProfileCase{"MissingSection", kServers, "Kasse", "Kovantel", "def", QStringLiteral("def")},
        ProfileCase{"MissingKey", kServers, "Server", "Pfad", "def", QStringLiteral("def")},
        ProfileCase{"DefaultLosesTrailingBlanks", kServers, "Server", "Pfad", " d e  ",
                    QStringLiteral(" d e")},
        ProfileCase{"Windows1252Value", "[Kasse]\nName=Gr\xFC\xDF Gott \x80\n", "Kasse", "Name", "-",
                    QStringLiteral("Grüß Gott €")},
        ProfileCase{"Windows1252Names", "[K\xFC\x63he]\nS\xE4tze=7\n", "KÜCHE", "SÄTZE", "-",
                    QStringLiteral("7")},
        ProfileCase{"Utf8WithByteOrderMark", "\xEF\xBB\xBF[A]\nk=Gr\xC3\xBC\xC3\x9F\n", "A", "k", "-",
                    QStringLiteral("Grüß")},
        ProfileCase{"LongValueCut", "[A]\nk=" + QByteArray(3000, 'v') + "\n", "A", "k", "-",
                    QString(host::ProfileFile::MaxValueLength, u'v')},
        ProfileCase{"ValueOfExactlyMaxLength", "[A]\nk=" + QByteArray(2047, 'v') + "\n", "A", "k", "-",
                    QString(2047, u'v')}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing file is no error to the caller: load reports false, and both readString and the free
// function return the default.
TEST(ProfileFile, MissingFileYieldsDefault)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("fehlt.ini"));

    host::ProfileFile file;
    EXPECT_FALSE(file.load(path));
    EXPECT_EQ(
        utf8(file.readString(QStringLiteral("Server"), QStringLiteral("Kovantel"), QStringLiteral("def"))),
        "def");
    EXPECT_EQ(utf8(host::GetPrivateProfileString(QStringLiteral("Server"), QStringLiteral("Kovantel"),
                                                QStringLiteral("def"), path)),
              "def");
}

// Loading a missing file after a good one must not keep the first file's sections: load returns
// false, and the same key then gives the default instead of "1".
TEST(ProfileFile, LoadingAnotherFileForgetsTheFirst)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("a.ini"));
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[A]\nk=1\n");
    f.close();

    host::ProfileFile file;
    ASSERT_TRUE(file.load(first));
    EXPECT_EQ(utf8(file.readString(QStringLiteral("A"), QStringLiteral("k"), QString())), "1");
    EXPECT_FALSE(file.load(dir.filePath(QStringLiteral("fehlt.ini"))));
    EXPECT_EQ(utf8(file.readString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("-"))), "-");
}

// Sections are looked up by name while loading; a reader that compares each
// header with every earlier one needs many seconds here instead of a moment. The
// bound is far above the linear time, also under the sanitizers.
TEST(ProfileFile, ManySectionsLoadInLinearTime)
{
    constexpr int count = 50000;
    QByteArray content;
    content.reserve(count * 32);
    for (int i = 0; i < count; ++i)
        content += "[Filiale " + QByteArray::number(i) + "]\r\nServer=srv" + QByteArray::number(i) + "\r\n";
    // The last header repeats the first with other case and another value; the read below expects
    // "srv0", so the first section of a name still wins.
    content += "[filiale 0]\r\nServer=later\r\n";

    // Processor time rather than wall time, so that a busy machine does not count.
    const std::clock_t before = std::clock();
    host::ProfileFile file;
    file.parse(content);
    // The clock difference in ticks is divided by CLOCKS_PER_SEC to get seconds of processor time.
    const double seconds = double(std::clock() - before) / CLOCKS_PER_SEC;

    EXPECT_LT(seconds, 2.0) << count << " sections took " << seconds << " s";
    // Lookups are case-insensitive for the section name ("FILIALE 0") and for the key ("server"),
    // and "Filiale 50000" is one past the last number written, so it gets the default.
    EXPECT_EQ(utf8(file.readString(QStringLiteral("FILIALE 0"), QStringLiteral("server"), QString())),
              "srv0");
    EXPECT_EQ(utf8(file.readString(QStringLiteral("Filiale 43210"), QStringLiteral("Server"), QString())),
              "srv43210");
    EXPECT_EQ(
        utf8(file.readString(QStringLiteral("Filiale 50000"), QStringLiteral("Server"), QStringLiteral("-"))),
        "-");
}

// Section names match the way QString compares them without regard to case,
// also outside the Basic Multilingual Plane.
TEST(ProfileFile, SectionNamesFoldLikeCaseInsensitiveCompare)
{
    // U+10400 and U+10428 are an upper and lower case pair outside the Basic Multilingual Plane.
    // The assertion checks with QString::compare itself that the two strings count as equal, so
    // the test demands only agreement with that compare.
    const QString deseretUpper = QString::fromUcs4(U"\U00010400x");
    const QString deseretLower = QString::fromUcs4(U"\U00010428X");
    ASSERT_EQ(QString::compare(deseretUpper, deseretLower, Qt::CaseInsensitive), 0);

    host::ProfileFile file;
    // The content starts with a UTF-8 byte order mark, so the names are read as UTF-8, not as
    // Windows-1252.
    file.parse("\xEF\xBB\xBF[" + deseretUpper.toUtf8() +
               "]\nk=1\n[\xC3\x84ra]\nk=2\n[Stra\xC3\x9F"
               "e]\nk=3\n");
    EXPECT_EQ(utf8(file.readString(deseretLower, QStringLiteral("k"), QStringLiteral("-"))), "1");
    EXPECT_EQ(utf8(file.readString(QStringLiteral("äRA"), QStringLiteral("k"), QStringLiteral("-"))), "2");
    // Full folding would make "ß" "ss"; the case-insensitive compare does not.
    EXPECT_EQ(utf8(file.readString(QStringLiteral("STRASSE"), QStringLiteral("k"), QStringLiteral("-"))),
              "-");
    EXPECT_EQ(utf8(file.readString(QStringLiteral("STRAßE"), QStringLiteral("k"), QStringLiteral("-"))), "3");
}

} // namespace
