/*
 * Finds who and where the program runs: the station named on the command line, the host name, the
 * effective user's account name, and whether the session is remote. StationArgument skips the
 * program name and every "--" option together with its value, using the two option predicates to
 * know which options consume the next argument. IsRemoteSession checks the SSH and xrdp variables
 * first and only then parses DISPLAY.
 */
#include "host/StationIdentity.h"

#include <QSysInfo>

#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace host {
namespace {

// True for an empty host, as in ":0", for a socket path and for the listed local names compared
// without regard to case.
bool isLocalDisplayHost(QStringView host)
{
    // "/tmp/.X11-unix/X0" and the like name a local socket.
    if (host.isEmpty() || host.startsWith(u'/'))
        return true;
    static const char16_t* const localNames[] = {u"localhost", u"unix", u"127.0.0.1", u"::1", u"[::1]"};
    for (const char16_t* name : localNames) {
        if (host.compare(QStringView(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool displayIsRemote(const QString& display)
{
    // host:display[.screen]; the host may be an IPv6 address with colons of
    // its own, so the display number follows the last colon.
    const qsizetype colon = display.lastIndexOf(u':');
    // A DISPLAY without a colon, an unset one included, is not remote.
    if (colon < 0)
        return false;
    // For "kasse2:10.0" the host is kasse2 and the display is remote; for "::1:0" it is ::1, a
    // loopback address.
    return !isLocalDisplayHost(QStringView(display).first(colon));
}

} // namespace

bool OptionTakesValue(const QString& option)
{
    return option == QLatin1String("--ini") || option == QLatin1String("--out") ||
           option == QLatin1String("--filiale");
}

bool OptionMayTakeValue(const QString& option)
{
    return option == QLatin1String("--report");
}

QString StationArgument(const QStringList& arguments)
{
    // A single dash is no option here: "-KASSE2" has always named the station KASSE2, as
    // any first character is dropped.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // The first argument not starting with "--" is returned whole, its prefix included: {prog,
        // --ini, a.ini, /KASSE2} gives /KASSE2.
        if (!a.startsWith(QLatin1String("--")))
            return a;
        const bool hasNext = i + 1 < arguments.size();
        // --report takes the next argument only when that is no option, so "--report --journal"
        // leaves --journal to be read as an option; an unknown "--" option consumes nothing.
        if (hasNext && (OptionTakesValue(a) ||
                        (OptionMayTakeValue(a) && !arguments.at(i + 1).startsWith(QLatin1String("--")))))
            ++i;
    }
    return {};
}

QString GetComputerName()
{
    char buffer[256] = {};
    // The zeroed buffer and the size minus one keep the name terminated even when it is truncated.
    if (gethostname(buffer, sizeof buffer - 1) == 0 && buffer[0] != '\0')
        return QString::fromLocal8Bit(buffer);
    return QSysInfo::machineHostName();
}

QString GetUserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // When sysconf reports no limit (-1), a 16384-byte buffer is used.
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0')
        return QString::fromLocal8Bit(found->pw_name);
    // Falls back to USER when the account has no passwd entry or no name.
    return qEnvironmentVariable("USER");
}

bool IsRemoteSession()
{
    return IsRemoteSession(QProcessEnvironment::systemEnvironment());
}

bool IsRemoteSession(const QProcessEnvironment& environment)
{
    for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY", "XRDP_SESSION"}) {
        if (!environment.value(QLatin1String(name)).isEmpty())
            return true;
    }
    return displayIsRemote(environment.value(QStringLiteral("DISPLAY")));
}

} // namespace host
