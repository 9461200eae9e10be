/*
 * Checks how the host layer reads the session and the station: whether the environment marks a
 * remote session, which command-line argument names the station, and the computer and user names.
 * Each table case is one instantiation named by its name field, so a failure names its case. The
 * station cases pass the chosen argument through TMainDM::DeriveStationName with the computer name
 * testhost, and the cases show that it drops the argument's first character and falls back to the
 * host name when no argument is chosen.
 */
#include "data/MainData.h"
#include "host/StationIdentity.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

struct RemoteCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> variables;
    bool remote;
};

class RemoteSession : public testing::TestWithParam<RemoteCase>
{
};

TEST_P(RemoteSession, FollowsTheEnvironment)
{
    // A fresh QProcessEnvironment holds only the case's variables, so the process's own
    // environment never reaches the result.
    QProcessEnvironment env;
    for (const auto& [name, value] : GetParam().variables)
        env.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    EXPECT_EQ(host::IsRemoteSession(env), GetParam().remote);
}

// Local displays (":0", "unix:", localhost, loopback, a socket path) and Wayland alone count as
// local; any non-empty SSH variable, an xrdp session, or a display on another host or address
// counts as remote, and empty SSH variables do not.
INSTANTIATE_TEST_SUITE_P(
    Table, RemoteSession,
    testing::Values(
        RemoteCase{"Nothing", {}, false}, RemoteCase{"LocalDisplay", {{"DISPLAY", ":0"}}, false},
        RemoteCase{"LocalDisplayWithScreen", {{"DISPLAY", ":1.0"}, {"HOME", "/root"}}, false},
        RemoteCase{"UnixDisplay", {{"DISPLAY", "unix:0"}}, false},
        RemoteCase{"LocalhostDisplay", {{"DISPLAY", "localhost:0.0"}}, false},
        RemoteCase{"LoopbackDisplay", {{"DISPLAY", "127.0.0.1:0"}}, false},
        RemoteCase{"SocketPathDisplay", {{"DISPLAY", "/tmp/launch-x/org.xquartz:0"}}, false},
        RemoteCase{"WaylandOnly", {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
        RemoteCase{"EmptySshVariables", {{"SSH_CONNECTION", ""}, {"SSH_TTY", ""}, {"DISPLAY", ":0"}}, false},
        RemoteCase{"SshConnection", {{"SSH_CONNECTION", "10.0.0.5 50022 10.0.0.1 22"}}, true},
        RemoteCase{"SshClient", {{"SSH_CLIENT", "10.0.0.5 50022 22"}}, true},
        RemoteCase{"SshTty", {{"SSH_TTY", "/dev/pts/3"}}, true},
        // ssh -X: the display looks local, the connection gives it away.
        RemoteCase{"SshForwardedX",
                   {{"SSH_CONNECTION", "10.0.0.5 1 10.0.0.1 22"}, {"DISPLAY", "localhost:10.0"}},
                   true},
        RemoteCase{"Xrdp", {{"XRDP_SESSION", "1"}, {"DISPLAY", ":10.0"}}, true},
        RemoteCase{"RemoteHostDisplay", {{"DISPLAY", "kasse2:10.0"}}, true},
        RemoteCase{"RemoteAddressDisplay", {{"DISPLAY", "192.168.1.20:0"}}, true},
        RemoteCase{"RemoteIpv6Display", {{"DISPLAY", "fe80::2:0"}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ArgumentCase
{
    const char* name;
    std::vector<const char*> arguments; // after the program's name
    const char* station;                // as the data module derives it on host "testhost"
};

class StationArgument : public testing::TestWithParam<ArgumentCase>
{
};

// An option is never the station: "--apply-due" named the station "-apply-due" in every
// entry and journal set of a timer's run.
TEST_P(StationArgument, IsTheFirstArgumentThatIsNoOption)
{
    // The first element is the program path, which the station argument never takes.
    QStringList arguments{QStringLiteral("/opt/kovantel/kovantel-mwst")};
    for (const char* a : GetParam().arguments)
        arguments << QString::fromUtf8(a);
    data::TProcessInfo info;
    info.FirstArgument = host::StationArgument(arguments);
    info.ComputerName = QStringLiteral("testhost");
    EXPECT_EQ(data::TMainDM::DeriveStationName(info).toStdString(), std::string(GetParam().station));
}

// Options are skipped, along with the values of --ini, --filiale, --report and --out; --report
// followed directly by an option takes no value, and "/" alone leaves an empty station.
INSTANTIATE_TEST_SUITE_P(
    Table, StationArgument,
    testing::Values(ArgumentCase{"None", {}, "testhost"}, ArgumentCase{"Station", {"/KASSE2"}, "KASSE2"},
                    ArgumentCase{"OptionOnly", {"--apply-due"}, "testhost"},
                    ArgumentCase{"JournalOption", {"--journal"}, "testhost"},
                    ArgumentCase{"OptionBeforeStation", {"--apply-due", "/KASSE2"}, "KASSE2"},
                    ArgumentCase{"OptionAfterStation", {"/KASSE2", "--journal"}, "KASSE2"},
                    ArgumentCase{"BareDoubleDash", {"--"}, "testhost"},
                    // Any first character is dropped, a single dash as well.
                    ArgumentCase{"SingleDashStation", {"-KASSE2"}, "KASSE2"},
                    ArgumentCase{"OneCharacter", {"/"}, ""},
                    // An option's value is no station: "--ini /etc/x.ini" named the station
                    // "etc/x.ini".
                    ArgumentCase{"IniValueBeforeStation", {"--ini", "/etc/k.ini", "/KASSE2"}, "KASSE2"},
                    ArgumentCase{"IniWithEquals", {"--ini=/etc/k.ini", "/KASSE2"}, "KASSE2"},
                    ArgumentCase{"BranchValue", {"--filiale", "Nord"}, "testhost"},
                    ArgumentCase{"ReportId", {"--report", "letzte", "--out", "a.pdf"}, "testhost"},
                    ArgumentCase{"ReportWithoutId", {"--report", "--out", "a.pdf", "/KASSE2"}, "KASSE2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StationIdentity, NamesThisHostAndAccount)
{
    // The buffer is zeroed and gethostname is given one byte less than its size, so the name
    // always ends in a NUL.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(host::GetComputerName().toStdString(), std::string(host));

    const QString user = host::GetUserName();
    EXPECT_FALSE(user.isEmpty());
    // The account of the process, not whatever the environment claims.
    const QByteArray realUser = qgetenv("USER");
    // Overwriting USER must not change the result; the real value is put back afterwards.
    qputenv("USER", "nicht-der-benutzer");
    EXPECT_EQ(host::GetUserName(), user);
    qputenv("USER", realUser);
}

} // namespace
