#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace data {

// Connection settings of a branch office, in declared order.
struct TFiliale
{
    QString Server;
    QString DatabaseFile;
    QString DataPath;
    QString Extra;

    friend bool operator==(const TFiliale&, const TFiliale&) = default;
};

// The defaults that are set before every parse. `programFolder` ends in a separator.
TFiliale DefaultFiliale(const QString& programFolder, QChar separator);

// Parses a branch-office entry "DataPath;Server;DatabaseFile;Extra" over `filiale`, which
// holds the defaults. Pieces are taken as they stand; only DataPath gets a trailing
// separator.
void ParseFiliale(const QString& entry, TFiliale& filiale, QChar separator);

// The server part of the second connection attempt.
QString RewriteServer(const QString& server);

// "Kovantel.ini" in `folder` (which ends in a separator), found as Windows finds it: the
// name in any letter case, the exact spelling first. Empty when the folder holds no such
// file (directories do not count).
QString ConfigurationFileInFolder(const QString& folder);

// Where the program looks besides its own folder, and a file named on its command line.
// Set once by the program at start; the data module built by a test keeps the default,
// which looks in the program folder alone.
struct TConfigurationLookup
{
    QString namedFile;          // --ini: this file and no other
    QStringList laterFolders;   // after the program folder, each ending in a separator
};
void SetConfigurationLookup(const TConfigurationLookup& lookup);
const TConfigurationLookup& ConfigurationLookup();
// The folders an installed program looks in after its own: the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config) and then the system's, each with
// "kovantel-mwst/".
QStringList InstalledConfigurationFolders();

// The configuration file the program reads: the file --ini named when it exists; else
// the first found of the program folder and the later folders. Empty when none.
QString ConfigurationFileName(const QString& programFolder);
// Where ConfigurationFileName looked, for a message that says none was found.
QStringList ConfigurationPlaces(const QString& programFolder);
// Reads from that file the branch-office entry named by [Allgemein] Datenbank (default
// "Kovantel").
QString ReadBranchOfficeEntry(const QString& iniFile);
// The entry of [Filialen] called `name`; empty when there is none.
QString ReadBranchOfficeEntry(const QString& iniFile, const QString& name);
// The name [Allgemein] Datenbank gives (default "Kovantel").
QString ConfiguredBranchOfficeName(const QString& iniFile);
// Every entry name of [Filialen], in file order.
QStringList BranchOfficeNames(const QString& iniFile);
// Whether the connection to the branch office `name` (empty: the one [Allgemein] Datenbank
// names) asks for wire compression: [Komprimierung] holds a 0 or 1 per entry name, and
// [Allgemein] Komprimierung the one for every entry without its own; off when neither says.
bool WireCompressionWanted(const QString& iniFile, const QString& name);

} // namespace data
