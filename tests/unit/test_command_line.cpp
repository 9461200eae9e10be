/*
 * Checks how the program's arguments become a command with its values, what the help and version
 * texts contain, and where the configuration file is looked for. One parameterised test runs a
 * table of argument lists; each row gives either the command and values a usable call yields or a
 * piece of the message an unusable call must carry. The lookup tests set the folders through
 * data::SetConfigurationLookup and reset them after each test, and the environment test puts
 * XDG_CONFIG_HOME back as it found it.
 */
#include "app/CommandLine.h"
#include "data/Configuration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using app::TCommand;

namespace {

// One row of the table. The fields after error default to empty, so a row lists values only up to
// its last non-empty one, in the order reportId, out, branch, ini; StationAndIni, for example,
// passes three empty strings to reach ini.
struct LineCase
{
    const char* name;
    std::vector<const char*> arguments;
    TCommand command;
    const char* error; // a piece of the message; "" when the call is usable
    const char* reportId = "";
    const char* out = "";
    const char* branch = "";
    const char* ini = "";
};

class CommandLine : public testing::TestWithParam<LineCase>
{
};

TEST_P(CommandLine, ReadsTheCallOrNamesWhatIsWrong)
{
    const LineCase& c = GetParam();
    // The list starts with a program path, the way a process's argument list does, so each row
    // holds only what follows it.
    QStringList arguments{QStringLiteral("/usr/bin/kovantel-mwst")};
    for (const char* a : c.arguments)
        arguments << QString::fromUtf8(a);
    const app::TCommandLine line = app::ParseCommandLine(arguments);
    // For an unusable call only the message is checked: it must contain the row's piece and point
    // to --help. The command given in such rows is not compared.
    if (*c.error) {
        EXPECT_TRUE(line.error.contains(QString::fromUtf8(c.error))) << line.error.toStdString();
        EXPECT_TRUE(line.error.contains(QStringLiteral("--help"))) << "a hint: " << line.error.toStdString();
        return;
    }
    // For a usable call every value is compared, empty ones included, so a value landing in the
    // wrong field fails the row.
    EXPECT_EQ(line.error.toStdString(), "");
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.reportId.toStdString(), c.reportId);
    EXPECT_EQ(line.out.toStdString(), c.out);
    EXPECT_EQ(line.branch.toStdString(), c.branch);
    EXPECT_EQ(line.ini.toStdString(), c.ini);
}

// The rows also show that a value may follow its option or be joined to it with '=', that options
// may come in any order, that --help wins over a command, and that an option standing where a
// value is due counts as a missing value. The last argument names each instance after its row, so
// row names must stay valid test names.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    testing::Values(
        LineCase{"None", {}, TCommand::Window, ""},
        // The host starts the program with the station; it is no option, single dash or not.
        LineCase{"Station", {"/KASSE2"}, TCommand::Window, ""},
        LineCase{"SingleDashStation", {"-KASSE2"}, TCommand::Window, ""},
        LineCase{"StationAndIni", {"/KASSE2", "--ini", "/etc/k.ini"}, TCommand::Window, "", "", "", "", "/etc/k.ini"},
        LineCase{"IniWithEquals", {"--ini=/etc/k.ini"}, TCommand::Window, "", "", "", "", "/etc/k.ini"},
        LineCase{"Help", {"--help"}, TCommand::Help, ""},
        LineCase{"HelpWinsOverACommand", {"--apply-due", "--help"}, TCommand::Help, ""},
        LineCase{"Version", {"--version"}, TCommand::Version, ""},
        LineCase{"ApplyDueWithStation", {"--apply-due", "/KASSE2"}, TCommand::ApplyDue, ""},
        LineCase{"Journal", {"--journal", "--filiale", "Nord"}, TCommand::Journal, "", "", "", "Nord"},
        LineCase{"ReportLatest", {"--report", "--out", "a.pdf"}, TCommand::Report, "", "", "a.pdf"},
        LineCase{"ReportId", {"--report", "20270101-ab", "--out", "a.CSV"}, TCommand::Report, "", "20270101-ab",
                 "a.CSV"},
        LineCase{"ReportIdWithEquals", {"--out=b.pdf", "--report=letzte", "--filiale=Süd"}, TCommand::Report, "",
                 "letzte", "b.pdf", "Süd"},
        LineCase{"Unknown", {"--bogus"}, TCommand::Window, "Unbekannte Option: --bogus"},
        LineCase{"UnknownBesideACommand", {"--apply-due", "--dry-run"}, TCommand::Window, "--dry-run"},
        LineCase{"MissingValueAtTheEnd", {"--report", "--out"}, TCommand::Window, "--out verlangt einen Wert"},
        LineCase{"OptionIsNoValue", {"--ini", "--apply-due"}, TCommand::Window, "--ini verlangt einen Wert"},
        LineCase{"EmptyValue", {"--journal", "--filiale="}, TCommand::Window, "--filiale verlangt einen Wert"},
        LineCase{"TwoCommands", {"--journal", "--apply-due"}, TCommand::Window, "schließen einander aus"},
        LineCase{"ReportWithoutOut", {"--report", "letzte"}, TCommand::Window, "verlangt --out"},
        // The format comes from the extension: a text file or no extension is no PDF.
        LineCase{"ReportToText", {"--report", "--out", "x.txt"}, TCommand::Window, "weder auf .pdf noch auf .csv"},
        LineCase{"ReportWithoutExtension", {"--report", "--out", "bericht"}, TCommand::Window, ".pdf"},
        LineCase{"OutWithoutReport", {"--journal", "--out", "a.pdf"}, TCommand::Window, "--out gilt nur"},
        LineCase{"BranchForApplyDue", {"--apply-due", "--filiale", "Nord"}, TCommand::Window, "--filiale gilt nur"},
        LineCase{"Status", {"--status", "/KASSE2"}, TCommand::Status, ""},
        LineCase{"StatusOfOneBranch", {"--status", "--filiale", "Süd"}, TCommand::Status, "", "", "", "Süd"},
        LineCase{"StatusBesideApplyDue", {"--status", "--apply-due"}, TCommand::Window, "schließen einander aus"}),
    [](const auto& info) { return std::string(info.param.name); });

// Help must name each option and carry the section on return values; the version text is checked
// once without and once with a loaded client library and a found configuration file.
TEST(CommandLineTexts, HelpNamesEveryOptionInGermanAndVersionTellsWhatSupportAsks)
{
    const QString help = app::HelpText();
    for (const char* option : {"--help", "--version", "--ini", "--apply-due", "--journal", "--status", "--report",
                               "--out", "--filiale"})
        EXPECT_TRUE(help.contains(QString::fromLatin1(option))) << option;
    EXPECT_TRUE(help.contains(QStringLiteral("Rückgabewerte")));

    // With clientVersion and configurationFile left unset, the text must report the library as not
    // loaded with the failure in brackets and still list the places searched.
    app::TVersionFacts facts;
    facts.version = QStringLiteral("1.0");
    facts.commit = QStringLiteral("abc123");
    facts.qtVersion = QStringLiteral("6.4.2");
    facts.clientLibrary = QStringLiteral("libfbclient.so.2");
    facts.clientFailure = QStringLiteral("nicht vorhanden");
    facts.configurationPlaces = {QStringLiteral("/usr/bin/Kovantel.ini"), QStringLiteral("/etc/x/Kovantel.ini")};
    const QString missing = app::VersionText(facts);
    for (const QString& piece : {QStringLiteral("1.0"), QStringLiteral("abc123"), QStringLiteral("6.4.2"),
                                 QStringLiteral("nicht geladen (nicht vorhanden)"),
                                 QStringLiteral("/etc/x/Kovantel.ini")})
        EXPECT_TRUE(missing.contains(piece)) << missing.toStdString();
    // With both set, the library name and its version are joined by a blank, and the file found is
    // named after 'Konfiguration: '.
    facts.clientVersion = QStringLiteral("3.0");
    facts.configurationFile = QStringLiteral("/etc/x/Kovantel.ini");
    const QString found = app::VersionText(facts);
    EXPECT_TRUE(found.contains(QStringLiteral("libfbclient.so.2 3.0"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("Konfiguration: /etc/x/Kovantel.ini"))) << found.toStdString();
}

// --- Where the configuration is found --------------------------------------------------

class ConfigurationLookupOrder : public testing::Test
{
protected:
    // Resetting to an empty lookup after each test keeps the folders set here from reaching later
    // tests.
    void TearDown() override { data::SetConfigurationLookup({}); }
    // Returns the new folder with a trailing slash, since the lookup appends the file name to it
    // directly.
    QString folder(const char* name)
    {
        const QString path = dir.filePath(QString::fromLatin1(name)) + QLatin1Char('/');
        QDir().mkpath(path);
        return path;
    }
    // ASSERT_TRUE here returns only from this helper. A section header is all these tests need, as
    // they only ask which file is found.
    static void write(const QString& file)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Allgemein]\r\n");
    }
    QTemporaryDir dir;
};

TEST_F(ConfigurationLookupOrder, ProgramFolderThenUserThenSystemAndANamedFileAlone)
{
    const QString program = folder("program");
    const QString user = folder("user");
    const QString system = folder("system");
    // No named file, and two further folders; the program folder passed to each call comes before
    // them.
    data::SetConfigurationLookup({QString(), {user, system}});

    // Nothing written yet: no file is found, though all three places are still reported.
    EXPECT_EQ(data::ConfigurationFileName(program).toStdString(), "");
    EXPECT_EQ(data::ConfigurationPlaces(program),
              (QStringList{program + QStringLiteral("Kovantel.ini"), user + QStringLiteral("Kovantel.ini"),
                           system + QStringLiteral("Kovantel.ini")}));
    // Each write adds a file in an earlier place, and each time that earlier one is found: system,
    // then user, then program.
    write(system + QStringLiteral("Kovantel.ini"));
    EXPECT_EQ(data::ConfigurationFileName(program).toStdString(), (system + QStringLiteral("Kovantel.ini")).toStdString());
    // A file copied from a Windows till keeps its spelling in the later folders too.
    write(user + QStringLiteral("KOVANTEL.INI"));
    EXPECT_EQ(data::ConfigurationFileName(program).toStdString(), (user + QStringLiteral("KOVANTEL.INI")).toStdString());
    write(program + QStringLiteral("Kovantel.ini"));
    EXPECT_EQ(data::ConfigurationFileName(program).toStdString(),
              (program + QStringLiteral("Kovantel.ini")).toStdString());

    // A named file replaces the folder search: it is the only place reported, and while it is
    // missing the program folder's file is not taken instead.
    const QString named = dir.filePath(QStringLiteral("anders.ini"));
    data::SetConfigurationLookup({named, {user, system}});
    EXPECT_EQ(data::ConfigurationFileName(program).toStdString(), "") << "a named file that is missing is no other";
    EXPECT_EQ(data::ConfigurationPlaces(program), QStringList{named});
    write(named);
    EXPECT_EQ(data::ConfigurationFileName(program).toStdString(), named.toStdString());
}

TEST(InstalledConfigurationFolders, UserFolderFromTheEnvironmentThenEtc)
{
    // isNull tells an unset variable from one set to an empty value, so the end restores exactly
    // the state found.
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/srv/kasse/conf");
    // An absolute value gives the user folder beneath it, then the folder under /etc, each with a
    // trailing slash.
    EXPECT_EQ(data::InstalledConfigurationFolders(),
              (QStringList{QStringLiteral("/srv/kasse/conf/kovantel-mwst/"), QStringLiteral("/etc/kovantel-mwst/")}));
    // A relative value is invalid by the XDG rules: the default is used.
    qputenv("XDG_CONFIG_HOME", "conf");
    EXPECT_EQ(data::InstalledConfigurationFolders().value(0).toStdString(),
              (QDir::homePath() + QStringLiteral("/.config/kovantel-mwst/")).toStdString());
    if (previous.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previous);
}

} // namespace
