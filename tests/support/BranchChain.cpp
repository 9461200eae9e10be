/*
 * Builds branch entries for one ini file: two real host databases with the same articles but a
 * different rate in slot 1, a port that refuses connections, and a held line that never answers.
 * The constructor points XDG_STATE_HOME at a private folder and the destructor writes the saved
 * value back. entry() turns a branch name into its ini value, writeIni() writes the file, and
 * open() then opens a data module from it.
 */
#include "BranchChain.h"

#include "data/OpenSequence.h"

#include "Credentials.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

namespace {

// A port of this machine that was free a moment ago and that nobody listens on now.
int ClosedPort()
{
    // Binding to port 0 lets the system pick a free port, which getsockname reads back; the socket
    // is closed before returning, so nothing listens there afterwards.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        throw std::runtime_error("no free port");
    close(s);
    return ntohs(a.sin_port);
}

} // namespace

BranchChain::BranchChain()
    : nord(ProtocolForm::V8, QStringLiteral("main")), sued(ProtocolForm::V8, QStringLiteral("d20240101")),
      held(QStringLiteral("127.0.0.1"), TestServers::port(QStringLiteral("main")), 0), closedPort(ClosedPort())
{
    // Saved so the destructor can write it back once the chain is gone.
    previousState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    // The held line starts before any ini is written, so West's entry names a port that already
    // takes connections.
    held.hold();
    for (HostDb* host : {&nord, &sued}) {
        host->fillStandard();
        host->addWarengruppe(2, QStringLiteral("Getränke"));
        for (int id = 1; id <= 4; ++id)
            host->addArtikel(id, QStringLiteral("Artikel %1").arg(id), 2, 1, 2);
    }
    // Only Süd differs: slot 1 at 5 instead of the 7 that fillStandard sets.
    sued.setRate(1, 5);
    writeIni({QStringLiteral("Nord"), QStringLiteral("Süd"), QStringLiteral("Ost"), QStringLiteral("West")});
}

BranchChain::~BranchChain()
{
    // Till connections are closed before XDG_STATE_HOME is set back.
    tills.clear();
    qputenv("XDG_STATE_HOME", previousState);
}

QString BranchChain::entry(const QString& name) const
{
    const QString data = folder.path() + QStringLiteral("/Daten");
    if (ownEntries.contains(name))
        return data + QLatin1Char(';') + ownEntries.value(name);
    if (name == QStringLiteral("Nord"))
        return QStringLiteral("%1;%2;%3").arg(data, nord.server(), nord.path());
    if (name == QStringLiteral("Süd"))
        return QStringLiteral("%1;%2;%3").arg(data, sued.server(), sued.path());
    if (name == QStringLiteral("Ost"))
        return QStringLiteral("%1;127.0.0.1/%2;/ost.fdb").arg(data).arg(closedPort);
    if (name == QStringLiteral("West"))
        return QStringLiteral("%1;127.0.0.1/%2;/west.fdb").arg(data).arg(held.port());
    // Any other name stops the test with an exception.
    throw std::invalid_argument("no such branch: " + name.toStdString());
}

void BranchChain::writeIni(const QStringList& names, const QString& general)
{
    // Datenbank takes the part before any "=", so for {"Zwei=Nord", "Süd"} it is "Zwei". Each line
    // pairs that left part with the entry of the part after the last "=", here "Zwei=<Nord's
    // entry>" and "Süd=<Süd's entry>".
    QString text = QStringLiteral("[Allgemein]\r\nDatenbank=%1\r\n%2\r\n[Filialen]\r\n")
                       .arg(names.value(0).section(QLatin1Char('='), 0, 0), general);
    for (const QString& name : names)
        text += name.section(QLatin1Char('='), 0, 0) + QLatin1Char('=') +
                entry(name.section(QLatin1Char('='), -1)) + QStringLiteral("\r\n");
    writeCp1252File(folder.filePath(QStringLiteral("Kovantel.ini")), text);
}

data::TProcessInfo BranchChain::process() const
{
    data::TProcessInfo info;
    info.ProgramFolder = folder.path() + QLatin1Char('/');
    info.FirstArgument = QStringLiteral("/Kasse1");
    return info;
}

std::unique_ptr<data::TMainDM> BranchChain::open(const QString& name)
{
    auto dm = std::make_unique<data::TMainDM>(nullptr, process());
    dm->FilialeName = name;
    // A failed open throws with the branch name, and rates are read only after a successful open.
    if (!data::IsOpen(data::OpenDatabase(*dm).outcome))
        throw std::runtime_error("branch not opened: " + name.toStdString());
    dm->LoadVatRates();
    return dm;
}

void BranchChain::connectTills(const QStringList& processNames)
{
    for (const QString& name : processNames) {
        auto db = std::make_unique<fb::FbDatabase>();
        openWithTestLogin(*db, nord.connectionString(), {QStringLiteral("process_name=") + name});
        tills.push_back(std::move(db));
    }
    disconnectChecks();
}

void BranchChain::disconnectChecks()
{
    nord.disconnect();
    sued.disconnect();
}

QStringList BranchChain::Articles(HostDb& host)
{
    QStringList out;
    // Each article becomes "ih/ah" in artikelid order, e.g. "1/2" for the standard articles.
    for (const auto& r : host.rows(QStringLiteral("select mwstsatzih, mwstsatzah from artikel order by artikelid")))
        out << r.join(QLatin1Char('/'));
    return out;
}

int BranchChain::Entries(HostDb& host, int kategorie)
{
    return host
        .scalar(QStringLiteral("select count(*) from vorgangsprotokoll where kategorie = :k"),
                {{QStringLiteral("k"), kategorie}})
        .toInt();
}

} // namespace testsupport
