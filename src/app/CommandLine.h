#pragma once

// The program's command line: which of its commands a call asks for, and the texts of
// --help and --version. The station comes from the first argument that is no option
// (host::StationArgument), as the host starts the program; this reading does not change it.

#include <QString>
#include <QStringList>

namespace app {

enum class TCommand { Window, Journal, ApplyDue, Status, Report, Help, Version };

// A call that cannot be carried out as written (unknown option, missing value, options
// that do not go together) ends with this code and a hint, before anything else happens.
inline constexpr int UsageExitCode = 2;

struct TCommandLine
{
    TCommand command = TCommand::Window;
    QString ini;      // --ini FILE
    QString branch;   // --filiale NAME
    QString reportId; // the id after --report, when one is given
    QString out;      // --out FILE
    QString error;    // set when the call is not usable; German, for stderr
};

TCommandLine ParseCommandLine(const QStringList& arguments);

// The German text of --help.
QString HelpText();

// What --version prints, given what only the running program knows.
struct TVersionFacts
{
    QString version;
    QString commit;
    QString qtVersion;
    QString clientLibrary;          // the client library's name
    QString clientVersion;          // empty when it cannot be loaded
    QString clientFailure;          // why not, then
    QString configurationFile;      // the file read; empty when none is found
    QStringList configurationPlaces; // where it was looked for
};
QString VersionText(const TVersionFacts& facts);

// The branch office a command reads: the one --filiale names, as [Filialen] spells it, or
// the one [Allgemein] Datenbank names.
struct TCommandBranch
{
    QString name;        // for the data module; empty: the one [Allgemein] names
    QString shownName;   // for the user
    QString iniFile;
    bool chain = false;  // [Filialen] names more than one
    QString error;       // German, for stderr
    int exitCode = 0;    // with the error
};
TCommandBranch ChooseBranch(const QString& programFolder, const QString& wanted);

// The lines that tell where no configuration was found, for any command's error.
QString NoConfigurationText(const QStringList& places);

} // namespace app
