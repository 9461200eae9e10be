/*
 * Builds a branch office's connection settings from defaults and a semicolon entry, and finds and
 * reads the Kovantel.ini configuration file. The lookup set at start decides where the file is
 * searched for: only the --ini file when one is named, otherwise the program folder followed by
 * the later folders. Each reading function loads the file again on every call, so nothing read is
 * cached between them. The chain settings come from [Allgemein], each value kept only within its
 * range, and are turned into the millisecond bounds a branch run uses.
 */
#include "data/Configuration.h"

#include "data/BranchBounds.h"

#include "host/ProfileFile.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace data {

TFiliale DefaultFiliale(const QString& programFolder, QChar separator)
{
    TFiliale f;
    f.Server = QStringLiteral("localhost/5050");
    f.DataPath = programFolder + QStringLiteral("Daten") + separator;
    f.DatabaseFile = f.DataPath + QStringLiteral("kovantel.fdb");
    return f;
}

// Pieces are filled in order, and the first missing ';' ends the parse, leaving the rest at their
// defaults. For example, "Daten;srv/3050" sets DataPath and nothing else, and an entry with no ';'
// changes nothing. "Daten;srv/3050;k.fdb" sets DataPath "Daten" plus separator, Server "srv/3050"
// and DatabaseFile "k.fdb", and clears Extra.
void ParseFiliale(const QString& entry, TFiliale& filiale, QChar separator)
{
    const QChar sep = QLatin1Char(';');
    QString rest = entry;
    qsizetype pos = rest.indexOf(sep);
    if (pos < 0)
        return;
    filiale.DataPath = rest.left(pos);
    if (!filiale.DataPath.endsWith(separator))
        filiale.DataPath += separator;
    rest = rest.mid(pos + 1);

    pos = rest.indexOf(sep);
    if (pos < 0)
        return;
    filiale.Server = rest.left(pos);
    rest = rest.mid(pos + 1);

    pos = rest.indexOf(sep);
    if (pos < 0) {
        filiale.DatabaseFile = rest;
        filiale.Extra.clear();
    } else {
        filiale.DatabaseFile = rest.left(pos);
        filiale.Extra = rest.mid(pos + 1);
    }
}

// Everything up to and including the first slash is kept, and the port is toggled.
// "localhost/5050" becomes "localhost/3050", "host/3050" becomes "host/5050", and "host" becomes
// "host/5050".
QString RewriteServer(const QString& server)
{
    const qsizetype slash = server.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return server + QStringLiteral("/5050");
    const QString head = server.left(slash + 1);
    if (server.contains(QLatin1String("/5050")))
        return head + QStringLiteral("3050");
    return head + QStringLiteral("5050");
}

namespace {
// A function-local static, created on first use; until SetConfigurationLookup is called it holds
// no named file and no later folders.
TConfigurationLookup& Lookup()
{
    static TConfigurationLookup lookup;
    return lookup;
}
} // namespace

void SetConfigurationLookup(const TConfigurationLookup& lookup)
{
    // The lookup is stored as a copy, so later changes to the caller's object have no effect.
    Lookup() = lookup;
}

const TConfigurationLookup& ConfigurationLookup()
{
    return Lookup();
}

QStringList InstalledConfigurationFolders()
{
    QString user = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path is invalid by the XDG rules and would depend on the working folder.
    if (user.isEmpty() || !QDir::isAbsolutePath(user))
        user = QDir::homePath() + QStringLiteral("/.config");
    return {QDir::cleanPath(user) + QStringLiteral("/kovantel-mwst/"), QStringLiteral("/etc/kovantel-mwst/")};
}

// A named file that does not exist yields an empty name; in that case the folders are not searched
// as a fallback.
QString ConfigurationFileName(const QString& programFolder)
{
    const TConfigurationLookup& lookup = Lookup();
    if (!lookup.namedFile.isEmpty())
        return QFileInfo(lookup.namedFile).isFile() ? lookup.namedFile : QString();
    QString found = ConfigurationFileInFolder(programFolder);
    // The later folders are tried in their given order, and the search stops at the first folder
    // that holds the file.
    for (qsizetype i = 0; found.isEmpty() && i < lookup.laterFolders.size(); ++i)
        found = ConfigurationFileInFolder(lookup.laterFolders[i]);
    return found;
}

QStringList ConfigurationPlaces(const QString& programFolder)
{
    const TConfigurationLookup& lookup = Lookup();
    if (!lookup.namedFile.isEmpty())
        return {lookup.namedFile};
    // Lists the places in the same order that ConfigurationFileName searches them, with the
    // program folder first.
    return QStringList{programFolder + QStringLiteral("Kovantel.ini")} + [&] {
        QStringList later;
        for (const QString& folder : lookup.laterFolders)
            later << folder + QStringLiteral("Kovantel.ini");
        return later;
    }();
}

QString ConfigurationFileInFolder(const QString& programFolder)
{
    const QString name = QStringLiteral("Kovantel.ini");
    const QString exact = programFolder + name;
    if (QFileInfo(exact).isFile())
        return exact;
    // A program folder copied from a Windows till brings the name in whatever case it had
    // there ("KOVANTEL.INI"), and Windows would find it. Several spellings side by side
    // cannot come from Windows; the first in name order is taken, so the choice is stable.
    const QDir folder(programFolder.isEmpty() ? QStringLiteral(".") : programFolder);
    // Only plain files are listed, sorted by name, which gives the stable first match described
    // above.
    const QStringList candidates = folder.entryList(QDir::Files, QDir::Name);
    for (const QString& candidate : candidates)
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return programFolder + candidate;
    return QString();
}

namespace {
// A key that is present but empty also falls back to "Kovantel", not only a missing key.
QString ConfiguredName(const host::ProfileFile& ini)
{
    QString name =
        ini.readString(QStringLiteral("Allgemein"), QStringLiteral("Datenbank"), QStringLiteral("Kovantel"));
    if (name.isEmpty())
        name = QStringLiteral("Kovantel");
    return name;
}
} // namespace

QString ReadBranchOfficeEntry(const QString& iniFile)
{
    host::ProfileFile ini;
    ini.load(iniFile);
    return ini.readString(QStringLiteral("Filialen"), ConfiguredName(ini), QString());
}

QString ReadBranchOfficeEntry(const QString& iniFile, const QString& name)
{
    host::ProfileFile ini;
    ini.load(iniFile);
    return ini.readString(QStringLiteral("Filialen"), name, QString());
}

QString ConfiguredBranchOfficeName(const QString& iniFile)
{
    host::ProfileFile ini;
    ini.load(iniFile);
    return ConfiguredName(ini);
}

QStringList BranchOfficeNames(const QString& iniFile)
{
    host::ProfileFile ini;
    ini.load(iniFile);
    return ini.keys(QStringLiteral("Filialen"));
}

namespace {
// "1" or "0" (any blanks around it); anything else says nothing.
std::optional<bool> Switch(const QString& value)
{
    const QString v = value.trimmed();
    if (v == QLatin1String("1"))
        return true;
    if (v == QLatin1String("0"))
        return false;
    return std::nullopt;
}
} // namespace

// A file that is not named, or does not load, means no compression.
bool WireCompressionWanted(const QString& iniFile, const QString& name)
{
    host::ProfileFile ini;
    if (iniFile.isEmpty() || !ini.load(iniFile))
        return false;
    const QString entry = name.isEmpty() ? ConfiguredName(ini) : name;
    // An entry's own value wins, but only when it is exactly 0 or 1; anything else, such as "ja",
    // falls through to the general [Allgemein] setting.
    if (const std::optional<bool> own = Switch(ini.readString(QStringLiteral("Komprimierung"), entry, QString())))
        return *own;
    return Switch(ini.readString(QStringLiteral("Allgemein"), QStringLiteral("Komprimierung"), QString()))
        .value_or(false);
}

namespace {
// A whole number within [low, high] at `key` of [Allgemein], else `fallback`.
int SettingWithin(const host::ProfileFile& ini, const char* key, int low, int high, int fallback)
{
    bool ok = false;
    const int value =
        ini.readString(QStringLiteral("Allgemein"), QString::fromLatin1(key), QString()).trimmed().toInt(&ok);
    // For example, " 8 " becomes 8. A value of 0 for FilialenParallel, which is below its range of
    // 1 to 64, keeps the default, as does any text that is not a number.
    return ok && value >= low && value <= high ? value : fallback;
}
} // namespace

// Only the open and quiet bounds and the parallel count are carried over, with seconds turned into
// milliseconds (30 becomes 30000). The stop grace keeps the TBranchBounds default, and
// retryMinutes and boardSeconds are not part of the bounds.
TBranchBounds TChainSettings::Bounds() const
{
    TBranchBounds bounds;
    bounds.openMs = connectSeconds * 1000;
    bounds.quietMs = quietSeconds * 1000;
    bounds.parallel = parallel;
    return bounds;
}

TChainSettings ReadChainSettings(const QString& iniFile)
{
    TChainSettings settings;
    host::ProfileFile ini;
    // With no file, or one that fails to load, every setting keeps its default.
    if (iniFile.isEmpty() || !ini.load(iniFile))
        return settings;
    settings.parallel = SettingWithin(ini, "FilialenParallel", 1, 64, settings.parallel);
    settings.connectSeconds = SettingWithin(ini, "FilialeVerbindenSekunden", 1, 600, settings.connectSeconds);
    settings.quietSeconds = SettingWithin(ini, "FilialeStillSekunden", 1, 3600, settings.quietSeconds);
    settings.retryMinutes = SettingWithin(ini, "FilialeWiederholenMinuten", 0, 720, settings.retryMinutes);
    settings.boardSeconds = SettingWithin(ini, "UebersichtSekunden", 0, 86400, settings.boardSeconds);
    return settings;
}

TChainSettings ConfiguredChainSettings(const QString& programFolder)
{
    // When no configuration file is found, the name is empty and the defaults come back.
    return ReadChainSettings(ConfigurationFileName(programFolder));
}

} // namespace data
