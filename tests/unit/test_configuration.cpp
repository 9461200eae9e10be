/*
 * Tests how one branch office's connection values are read: splitting its entry over the
 * program-folder defaults, choosing the server for a second connection attempt, finding
 * Kovantel.ini in any letter case and reading its entries, deriving the station name, taking the
 * database's major version, and reading the chain, board and compression settings. Most groups run
 * a table of named rows through one parameterised test; the name serves as the test's name and,
 * through PrintTo, in failure messages. Ini files are written into temporary directories as raw
 * bytes with CRLF line ends, some holding single-byte umlauts.
 */
#include "data/BranchBounds.h"
#include "data/Configuration.h"
#include "data/MainData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <string>

using data::TFiliale;

namespace {

// One line per field, so that a failing case names the field that differs.
std::string describe(const TFiliale& f)
{
    // Brackets mark where each value starts and ends, so blanks at either end and empty values
    // show in a failure. Passing four strings to one arg call fills %1 to %4 in a single pass, so
    // a percent sign inside a value is not replaced again.
    return QStringLiteral("Server=[%1]\nDatabaseFile=[%2]\nDataPath=[%3]\nExtra=[%4]")
        .arg(f.Server, f.DatabaseFile, f.DataPath, f.Extra)
        .toStdString();
}

// Turns a row's name into the string the test-name generators return.
std::string name(const char* text)
{
    return text;
}

// --- Branch-office entry ---------------------------------------------------------------

struct ParseCase
{
    const char* name;
    // Chooses both the separator the parser appends and the program folder the defaults are built
    // from.
    QChar separator;
    QString entry;
    TFiliale expected; // Server, DatabaseFile, DataPath, Extra

    // Failure messages name the case instead of dumping its bytes.
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

// Program folders and the defaults built from them: kovantel.fdb in the Daten folder as database
// file, that folder as data path, and localhost/5050 as server.
const QString WinFolder = QStringLiteral("C:\\KOVANTEL\\");
const QString LinuxFolder = QStringLiteral("/opt/kovantel/");
const QString WinDefaultFile = QStringLiteral("C:\\KOVANTEL\\Daten\\kovantel.fdb");
const QString WinDefaultPath = QStringLiteral("C:\\KOVANTEL\\Daten\\");
const QString LinuxDefaultFile = QStringLiteral("/opt/kovantel/Daten/kovantel.fdb");
const QString LinuxDefaultPath = QStringLiteral("/opt/kovantel/Daten/");
const QString DefaultServer = QStringLiteral("localhost/5050");

class BranchOfficeEntry : public testing::TestWithParam<ParseCase>
{
};

TEST_P(BranchOfficeEntry, ParsesOverTheDefaults)
{
    const ParseCase& c = GetParam();
    // Defaults first, then the entry over them: what the entry does not set keeps its default,
    // which is why rows with too few pieces show the default server and file.
    const QString folder = c.separator == QLatin1Char('\\') ? WinFolder : LinuxFolder;
    TFiliale f = data::DefaultFiliale(folder, c.separator);
    data::ParseFiliale(c.entry, f, c.separator);
    EXPECT_EQ(describe(f), describe(c.expected));
}

const QChar Win = QLatin1Char('\\');
const QChar Nix = QLatin1Char('/');

// The entry is read as data path, server, database file and, from the fourth piece on, extra with
// its further separators kept. Fewer than three pieces set at most the data path: two pieces set
// only it, a lone path nothing. In every row the data path ends in the separator, appended even
// after a trailing blank, so an empty one becomes the separator alone; the other pieces are taken
// as they stand, blanks and emptiness included.
INSTANTIATE_TEST_SUITE_P(
    Table, BranchOfficeEntry,
    testing::Values(
        ParseCase{
            "ThreePieces",
            Win,
            QStringLiteral("C:\\K\\Daten;srv;D:\\DB\\K.FDB"),
            {QStringLiteral("srv"), QStringLiteral("D:\\DB\\K.FDB"), QStringLiteral("C:\\K\\Daten\\"), {}}},
        ParseCase{"ExtraKeepsFurtherSeparators",
                  Win,
                  QStringLiteral("C:\\K\\;srv/5050;D:\\DB\\K.FDB;x;y"),
                  {QStringLiteral("srv/5050"), QStringLiteral("D:\\DB\\K.FDB"), QStringLiteral("C:\\K\\"),
                   QStringLiteral("x;y")}},
        ParseCase{"OnlyDataPathIsTaken",
                  Win,
                  QStringLiteral("C:\\K;srv/3050"),
                  {DefaultServer, WinDefaultFile, QStringLiteral("C:\\K\\"), {}}},
        ParseCase{"TrailingSeparatorGivesEmptyExtra",
                  Win,
                  QStringLiteral("C:\\K;srv;D:\\DB\\K.FDB;"),
                  {QStringLiteral("srv"), QStringLiteral("D:\\DB\\K.FDB"), QStringLiteral("C:\\K\\"), {}}},
        ParseCase{"EmptyDataPathIsTheSeparator",
                  Win,
                  QStringLiteral(";srv;D:\\DB\\K.FDB"),
                  {QStringLiteral("srv"), QStringLiteral("D:\\DB\\K.FDB"), QStringLiteral("\\"), {}}},
        ParseCase{"EmptyServer",
                  Win,
                  QStringLiteral("C:\\K;;D:\\DB\\K.FDB"),
                  {QString(), QStringLiteral("D:\\DB\\K.FDB"), QStringLiteral("C:\\K\\"), {}}},
        ParseCase{"EmptyDatabaseFile",
                  Win,
                  QStringLiteral("C:\\K;srv;"),
                  {QStringLiteral("srv"), QString(), QStringLiteral("C:\\K\\"), {}}},
        ParseCase{"BlanksStayInThePieces",
                  Win,
                  QStringLiteral("C:\\K ; srv ; D:\\DB\\K.FDB ; x"),
                  {QStringLiteral(" srv "), QStringLiteral(" D:\\DB\\K.FDB "), QStringLiteral("C:\\K \\"),
                   QStringLiteral(" x")}},
        ParseCase{"LonePathIsIgnored",
                  Win,
                  QStringLiteral("C:\\K\\Daten"),
                  {DefaultServer, WinDefaultFile, WinDefaultPath, {}}},
        ParseCase{"EmptyEntry", Win, QString(), {DefaultServer, WinDefaultFile, WinDefaultPath, {}}},
        ParseCase{"LinuxEntry",
                  Nix,
                  QStringLiteral("/srv/kovantel/Daten;db1/3050;/var/lib/firebird/k.fdb"),
                  {QStringLiteral("db1/3050"),
                   QStringLiteral("/var/lib/firebird/k.fdb"),
                   QStringLiteral("/srv/kovantel/Daten/"),
                   {}}},
        ParseCase{"LinuxDataPathWithSeparator",
                  Nix,
                  QStringLiteral("/srv/k/;localhost;/db/k.fdb;extra"),
                  {QStringLiteral("localhost"), QStringLiteral("/db/k.fdb"), QStringLiteral("/srv/k/"),
                   QStringLiteral("extra")}},
        ParseCase{"LinuxEmptyDataPath",
                  Nix,
                  QStringLiteral(";h;/db/k.fdb"),
                  {QStringLiteral("h"), QStringLiteral("/db/k.fdb"), QStringLiteral("/"), {}}},
        ParseCase{"LinuxOnlyDataPath",
                  Nix,
                  QStringLiteral("/srv/k;h/3050"),
                  {DefaultServer, LinuxDefaultFile, QStringLiteral("/srv/k/"), {}}},
        ParseCase{"LinuxLonePath",
                  Nix,
                  QStringLiteral("/srv/k/Daten"),
                  {DefaultServer, LinuxDefaultFile, LinuxDefaultPath, {}}}),
    [](const auto& info) { return name(info.param.name); });

// Both platforms build the same three defaults, each joined with its own separator, and leave
// extra empty.
TEST(DefaultFiliale, LiesInTheProgramFolderWithTheNativeSeparator)
{
    EXPECT_EQ(describe(data::DefaultFiliale(WinFolder, Win)),
              describe({DefaultServer, WinDefaultFile, WinDefaultPath, {}}));
    EXPECT_EQ(describe(data::DefaultFiliale(LinuxFolder, Nix)),
              describe({DefaultServer, LinuxDefaultFile, LinuxDefaultPath, {}}));
}

// --- Second connection attempt -----------------------------------------------------------

struct RewriteCase
{
    const char* name;
    // The server as configured, and the server the second attempt must use.
    QString first;
    QString second;

    friend void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }
};

class ServerRewrite : public testing::TestWithParam<RewriteCase>
{
};

TEST_P(ServerRewrite, GivesTheServerOfTheSecondAttempt)
{
    EXPECT_EQ(data::RewriteServer(GetParam().first).toStdString(), GetParam().second.toStdString());
}

// Worked through the rows: the host is what stands before the first slash, or the whole text
// without one; the port becomes 3050 when the text contains '/5050' anywhere and 5050 otherwise.
// So 'a/b/5050' keeps only 'a' and, holding '/5050', gets 3050, while an empty server gives
// '/5050'.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerRewrite,
    testing::Values(
        RewriteCase{"Default", QStringLiteral("localhost/5050"), QStringLiteral("localhost/3050")},
        RewriteCase{"NoPort", QStringLiteral("kasse1"), QStringLiteral("kasse1/5050")},
        RewriteCase{"OtherPort", QStringLiteral("srv/3050"), QStringLiteral("srv/5050")},
        // "/15050" does not contain "/5050"; "/50501" does.
        RewriteCase{"PortEndingIn5050", QStringLiteral("srv/15050"), QStringLiteral("srv/5050")},
        RewriteCase{"PortStartingWith5050", QStringLiteral("srv/50501"), QStringLiteral("srv/3050")},
        RewriteCase{"CutAtTheFirstSlash", QStringLiteral("a/b/5050"), QStringLiteral("a/3050")},
        RewriteCase{"SlashWithoutPort", QStringLiteral("srv/"), QStringLiteral("srv/5050")},
        RewriteCase{"Empty", QString(), QStringLiteral("/5050")}),
    [](const auto& info) { return name(info.param.name); });

// --- Kovantel.ini ------------------------------------------------------------------------

struct IniCase
{
    const char* name;
    // Written to the file byte for byte, so a row can hold bytes that are no valid UTF-8.
    QByteArray content;
    QString entry;

    friend void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }
};

class IniEntry : public testing::TestWithParam<IniCase>
{
};

TEST_P(IniEntry, IsFoundByTheNameInAllgemein)
{
    // Each row gets its own directory, so no file from another row is read.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Kovantel.ini"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().content);
    f.close();
    EXPECT_EQ(data::ReadBranchOfficeEntry(file).toStdString(), GetParam().entry.toStdString());
}

// Datenbank in [Allgemein] names the key to read in [Filialen]; without that key or with an empty
// value, the key Kovantel is read. Sections, keys and the named value match in any letter case. A
// Datenbank naming a missing key gives an empty entry rather than Kovantel's, and so does an empty
// file.
INSTANTIATE_TEST_SUITE_P(
    Table, IniEntry,
    testing::Values(
        IniCase{"NamedEntry",
                "[Allgemein]\r\nDatenbank=Filiale2\r\n[Filialen]\r\nKovantel=a;b;c\r\nFiliale2=d;e;f\r\n",
                QStringLiteral("d;e;f")},
        IniCase{"NamesWithoutRegardToCase",
                "[ALLGEMEIN]\r\ndatenbank=filiale2\r\n[filialen]\r\nFILIALE2=d;e;f\r\n",
                QStringLiteral("d;e;f")},
        IniCase{"NoAllgemeinSection", "[Filialen]\r\nKovantel=a;b;c\r\n", QStringLiteral("a;b;c")},
        IniCase{"NoDatenbankKey", "[Allgemein]\r\nSprache=de\r\n[Filialen]\r\nKovantel=a;b;c\r\n",
                QStringLiteral("a;b;c")},
        IniCase{"EmptyDatenbankValue", "[Allgemein]\r\nDatenbank=\r\n[Filialen]\r\nkovantel=a;b;c\r\n",
                QStringLiteral("a;b;c")},
        IniCase{"NoEntryOfThatName", "[Allgemein]\r\nDatenbank=Filiale9\r\n[Filialen]\r\nKovantel=a;b;c\r\n",
                QString()},
        IniCase{"EmptyFile", "", QString()},
        // Windows-1252 in the file, not UTF-8.
        IniCase{"Windows1252Path",
                "[Filialen]\r\nKovantel=C:\\K\xFC"
                "che;srv;D:\\M\xFC"
                "ller.fdb\r\n",
                QStringLiteral("C:\\Küche;srv;D:\\Müller.fdb")}),
    [](const auto& info) { return name(info.param.name); });

// --- Finding Kovantel.ini -------------------------------------------------------------------

struct FindCase
{
    const char* name;
    // Files to create, each holding a Kovantel entry that repeats the file's own name.
    QStringList files;
    // Directories to create, to show that a directory of the right name is not taken as the file.
    QStringList directories;
    QString found; // empty: no configuration file

    friend void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }
};

class ConfigurationFile : public testing::TestWithParam<FindCase>
{
};

// Each file names itself in its entry, so the test also sees which file the entry is read
// from.
TEST_P(ConfigurationFile, IsFoundInAnyLetterCase)
{
    const FindCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& name : c.files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The entry read back is the file's own name, which shows which spelling was opened;
        // toLatin1 is enough since the names are ASCII.
        f.write("[Filialen]\r\nKovantel=" + name.toLatin1() + "\r\n");
    }
    for (const QString& name : c.directories)
        ASSERT_TRUE(QDir(dir.path()).mkdir(name));

    // The folder is passed with a trailing slash, and the full path of the file found is expected
    // back.
    const QString folder = dir.path() + QLatin1Char('/');
    const QString file = data::ConfigurationFileName(folder);
    if (c.found.isEmpty()) {
        EXPECT_EQ(file.toStdString(), "");
        return;
    }
    EXPECT_EQ(file.toStdString(), (folder + c.found).toStdString());
    // Reading the entry from the returned path must give that same file's name.
    EXPECT_EQ(data::ReadBranchOfficeEntry(file).toStdString(), c.found.toStdString());
}

// An exact 'Kovantel.ini' is preferred over other spellings; any other letter case is found when
// it is the only file, even beside a directory of the exact name; other names such as a .bak copy
// are not found.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigurationFile,
    testing::Values(
        FindCase{"ExactName", {QStringLiteral("Kovantel.ini")}, {}, QStringLiteral("Kovantel.ini")},
        FindCase{"UpperCase", {QStringLiteral("KOVANTEL.INI")}, {}, QStringLiteral("KOVANTEL.INI")},
        FindCase{"LowerCase", {QStringLiteral("kovantel.ini")}, {}, QStringLiteral("kovantel.ini")},
        FindCase{
            "ExactNameWinsOverOtherSpellings",
            {QStringLiteral("KOVANTEL.INI"), QStringLiteral("Kovantel.ini"), QStringLiteral("kovantel.ini")},
            {},
            QStringLiteral("Kovantel.ini")},
        FindCase{"None", {QStringLiteral("Kovantel.ini.bak"), QStringLiteral("Kovantel.txt")}, {}, QString()},
        FindCase{"DirectoryDoesNotCount", {}, {QStringLiteral("Kovantel.ini")}, QString()},
        FindCase{"FileBesideADirectoryOfTheExactName",
                 {QStringLiteral("KOVANTEL.INI")},
                 {QStringLiteral("Kovantel.ini")},
                 QStringLiteral("KOVANTEL.INI")}),
    [](const auto& info) { return name(info.param.name); });

TEST(ConfigurationFileLookup, MissingProgramFolderHasNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A program folder that does not exist gives an empty name.
    EXPECT_TRUE(data::ConfigurationFileName(dir.filePath(QStringLiteral("gibt-es-nicht/"))).isEmpty());
}

// --- Station name ------------------------------------------------------------------------

struct StationCase
{
    const char* name;
    // The first argument after the program, empty when there is none.
    QString argument;
    QString computer;
    QString user;
    // Whether the process runs in a remote session, which picks the user name over the computer
    // name.
    bool remote;
    QString expected;

    friend void PrintTo(const StationCase& c, std::ostream* os) { *os << c.name; }
};

// Forty characters, ten more than the thirty a station name may hold.
const QString Forty = QStringLiteral("0123456789abcdefghijABCDEFGHIJklmnopqrst");

class StationName : public testing::TestWithParam<StationCase>
{
};

// Through the data module's creation, which is where the name is derived.
TEST_P(StationName, IsDerivedWhenTheDataModuleIsCreated)
{
    const StationCase& c = GetParam();
    data::TProcessInfo info;
    info.ProgramFolder = QStringLiteral("/opt/kovantel/");
    info.FirstArgument = c.argument;
    info.ComputerName = c.computer;
    info.UserName = c.user;
    info.RemoteSession = c.remote;
    // Building the module from these facts is enough; no further call is made before the name is
    // read.
    data::TMainDM dm(nullptr, info);
    EXPECT_EQ(dm.StationName.toStdString(), c.expected.toStdString());
    // Every row, whatever its source, must stay within thirty characters.
    EXPECT_LE(dm.StationName.size(), 30);
}

// With an argument, its first character is dropped whatever it is and up to thirty of the rest are
// kept, remote session or not; an argument of one character gives an empty name without falling
// back to the computer. Without an argument, the computer name is used, or the user name in a
// remote session, each cut to its first thirty characters.
INSTANTIATE_TEST_SUITE_P(
    Table, StationName,
    testing::Values(
        StationCase{"SlashArgument",
                    QStringLiteral("/Kasse2"),
                    QStringLiteral("PC"),
                    {},
                    false,
                    QStringLiteral("Kasse2")},
        StationCase{"FirstCharacterDroppedWhateverItIs",
                    QStringLiteral("Kasse2"),
                    QStringLiteral("PC"),
                    {},
                    false,
                    QStringLiteral("asse2")},
        StationCase{"OneCharacter", QStringLiteral("/"), QStringLiteral("PC"), {}, false, QString()},
        StationCase{"FortyCharacters", Forty, QStringLiteral("PC"), {}, false, Forty.mid(1, 30)},
        StationCase{"ArgumentWinsOverRemoteSession", QStringLiteral("/Kasse2"), QStringLiteral("PC"),
                    QStringLiteral("anna"), true, QStringLiteral("Kasse2")},
        StationCase{"ComputerName",
                    {},
                    QStringLiteral("KASSE-PC"),
                    QStringLiteral("anna"),
                    false,
                    QStringLiteral("KASSE-PC")},
        StationCase{"LongComputerName", {}, Forty, QStringLiteral("anna"), false, Forty.left(30)},
        StationCase{"RemoteSessionUser",
                    {},
                    QStringLiteral("KASSE-PC"),
                    QStringLiteral("anna"),
                    true,
                    QStringLiteral("anna")},
        StationCase{"LongRemoteSessionUser", {}, QStringLiteral("KASSE-PC"), Forty, true, Forty.left(30)}),
    [](const auto& info) { return name(info.param.name); });

// --- Database version --------------------------------------------------------------------

TEST(MajorVersionOf, TakesTheNumberBeforeTheFirstDot)
{
    // Only digits before a first dot count: '10.1' gives 10, while text without a dot ('8'), an
    // empty or non-numeric part before the dot ('.5', 'abc.1') or a comma in it ('8,60.1') gives
    // 0.
    const struct
    {
        const char* text;
        std::int32_t major;
    } cases[] = {
        {"8.60.10.68", 8}, {"10.1", 10}, {"6.0", 6},   {"5.9", 5}, {"7.2", 7},    {"12.0.1", 12},
        {"8", 0},          {"", 0},      {"abc.1", 0}, {".5", 0},  {"8,60.1", 0}, {"0.0.0.0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(data::TMainDM::MajorVersionOf(QString::fromLatin1(c.text)), c.major)
            << "text \"" << c.text << '"';
}

} // namespace

// Names come only from [Filialen], in file order; 'zentrale' repeats 'Zentrale' in another case
// and is dropped, and the single-byte umlaut is read so the name is 'Süd'. Sued stands in
// [Andere], so it is no branch and reading it gives nothing.
TEST(BranchOffices, AreNamedInFileOrderOnceEach)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Kovantel.ini"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A key written twice counts where it first stands, with the value found there.
    f.write("[Allgemein]\r\nDatenbank=Nord\r\n[Filialen]\r\nZentrale=a;b;c\r\nNord=d;e;f\r\n"
            "zentrale=x;y;z\r\nS\xfc" "d=g;h;i\r\n[Andere]\r\nSued=1\r\n");
    f.close();
    const QStringList names = data::BranchOfficeNames(file);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Zentrale"), QStringLiteral("Nord"), QString::fromUtf8("Süd")}));
    EXPECT_EQ(data::ConfiguredBranchOfficeName(file), QStringLiteral("Nord"));
    // Lookup by name ignores letter case and returns the value at the key's first place, not the
    // later 'x;y;z'.
    EXPECT_EQ(data::ReadBranchOfficeEntry(file, QStringLiteral("ZENTRALE")), QStringLiteral("a;b;c"));
    EXPECT_EQ(data::ReadBranchOfficeEntry(file, QString::fromUtf8("Süd")), QStringLiteral("g;h;i"));
    EXPECT_TRUE(data::ReadBranchOfficeEntry(file, QStringLiteral("Sued")).isEmpty());
}

// The chain's bounds: each key on its own, any letter case; a value that is no whole number
// or lies outside its range keeps the default, and so does a file without the keys.
TEST(ChainSettings, AreReadFromAllgemeinWithInvalidValuesAtTheirDefaults)
{
    struct Case
    {
        const char* lines; // below [Allgemein]
        int parallel;
        int connectSeconds;
        int quietSeconds;
    };
    // Defaults are 8 in parallel, 15 seconds to connect and 60 quiet seconds. Blanks around a
    // number are allowed; zero, negative, non-numeric or empty values fall back, as do 65, 601 and
    // a number too large for 32 bits, while 64, 600, 3600 and a quiet time of 1 are taken.
    const Case cases[] = {
        {"", 8, 15, 60},
        {"FilialenParallel=3\r\nFilialeVerbindenSekunden=5\r\nFilialeStillSekunden=120\r\n", 3, 5, 120},
        {"filialenparallel= 2 \r\nFILIALESTILLSEKUNDEN=1\r\n", 2, 15, 1},
        {"FilialenParallel=0\r\nFilialeVerbindenSekunden=-4\r\nFilialeStillSekunden=0\r\n", 8, 15, 60},
        {"FilialenParallel=acht\r\nFilialeVerbindenSekunden=15s\r\nFilialeStillSekunden=\r\n", 8, 15, 60},
        {"FilialenParallel=65\r\nFilialeVerbindenSekunden=601\r\nFilialeStillSekunden=99999999999\r\n", 8, 15,
         60},
        {"FilialenParallel=64\r\nFilialeVerbindenSekunden=600\r\nFilialeStillSekunden=3600\r\n", 64, 600,
         3600},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Kovantel.ini"));
    for (const Case& c : cases) {
        QFile f(file);
        // Truncate empties the file for each row, so no lines from an earlier row remain.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[Allgemein]\r\nDatenbank=Nord\r\n") + c.lines + "[Filialen]\r\nNord=a;b;c\r\n");
        f.close();
        const data::TChainSettings read = data::ReadChainSettings(file);
        EXPECT_EQ(read.parallel, c.parallel) << c.lines;
        EXPECT_EQ(read.connectSeconds, c.connectSeconds) << c.lines;
        EXPECT_EQ(read.quietSeconds, c.quietSeconds) << c.lines;
        // Bounds turns the seconds into milliseconds and passes the parallel count on: 5 seconds
        // to connect give openMs 5000, and 120 quiet seconds give quietMs 120000.
        const data::TBranchBounds bounds = read.Bounds();
        EXPECT_EQ(bounds.openMs, c.connectSeconds * 1000) << c.lines;
        EXPECT_EQ(bounds.quietMs, c.quietSeconds * 1000) << c.lines;
        EXPECT_EQ(bounds.parallel, c.parallel) << c.lines;
    }
    // A file that does not exist gives every default.
    const data::TChainSettings none = data::ReadChainSettings(dir.filePath(QStringLiteral("fehlt.ini")));
    EXPECT_EQ(none.parallel, 8);
    EXPECT_EQ(none.connectSeconds, 15);
    EXPECT_EQ(none.quietSeconds, 60);
}

// The board's interval: 0 (never) is a value of its own, unlike the chain's other keys.
TEST(ChainSettings, BoardIntervalIsOffUnlessAWholeNumberWithinADaySaysOtherwise)
{
    // Taken from 0 up to 86400 seconds, one day; a missing key, a value above a day, a negative
    // value or one with a unit gives 0.
    const std::pair<const char*, int> cases[] = {
        {"", 0}, {"UebersichtSekunden=60\r\n", 60}, {"uebersichtsekunden=0\r\n", 0},
        {"UebersichtSekunden=86400\r\n", 86400}, {"UebersichtSekunden=86401\r\n", 0},
        {"UebersichtSekunden=-5\r\n", 0}, {"UebersichtSekunden=1m\r\n", 0},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Kovantel.ini"));
    for (const auto& [lines, seconds] : cases) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[Allgemein]\r\n") + lines + "[Filialen]\r\nNord=a;b;c\r\n");
        f.close();
        EXPECT_EQ(data::ReadChainSettings(file).boardSeconds, seconds) << lines;
    }
}

// Compression: a branch's own 0 or 1 in [Komprimierung] wins over [Allgemein]'s, which holds
// for the rest; anything but 0 or 1 says nothing; the configured branch stands for no name.
TEST(WireCompression, OwnEntryThenAllgemeinThenOff)
{
    struct Case
    {
        const char* allgemein;     // below [Allgemein]
        const char* komprimierung; // the section's lines, or null for none
        const char* branch;
        bool wanted;
    };
    // Traced through the rows: Nord's own 0 beats [Allgemein]'s 1, while Süd, with no own entry,
    // takes that 1; 'ja' and '2' say nothing, so compression stays off; the empty branch stands
    // for the configured Nord, whose ' 1 ' counts with its blanks and beats [Allgemein]'s 0.
    const Case cases[] = {
        {"", nullptr, "Nord", false},
        {"Komprimierung=1\r\n", nullptr, "Nord", true},
        {"Komprimierung=1\r\n", "Nord=0\r\n", "Nord", false},
        {"Komprimierung=1\r\n", "Nord=0\r\n", "Süd", true},
        {"", "Süd=1\r\n", "Süd", true},
        {"Komprimierung=ja\r\n", "Nord=2\r\n", "Nord", false},
        {"Komprimierung=0\r\n", "Nord= 1 \r\n", "", true},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Kovantel.ini"));
    for (const Case& c : cases) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray text = QByteArray("[Allgemein]\r\nDatenbank=Nord\r\n") + c.allgemein;
        // The section's lines become Latin-1 bytes, like Süd's line in [Filialen] below, so the
        // umlaut stands in the file as a single byte.
        if (c.komprimierung)
            text += QByteArray("[Komprimierung]\r\n") + QString::fromUtf8(c.komprimierung).toLatin1();
        text += "[Filialen]\r\nNord=a;b;c\r\n" + QStringLiteral("Süd=a;b;d\r\n").toLatin1();
        f.write(text);
        f.close();
        // The failure message names all three parts of the row.
        EXPECT_EQ(data::WireCompressionWanted(file, QString::fromUtf8(c.branch)), c.wanted)
            << c.allgemein << " / " << (c.komprimierung ? c.komprimierung : "-") << " / " << c.branch;
    }
    // Without a file, compression is off.
    EXPECT_FALSE(data::WireCompressionWanted(dir.filePath(QStringLiteral("fehlt.ini")), QStringLiteral("Nord")));
}
