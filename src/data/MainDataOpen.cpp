#include "data/MainData.h"

#include "data/BranchBounds.h"
#include "data/TransactionSteps.h"
#include "fb/FbError.h"
#include "records/StoreKey.h"

#include <QElapsedTimer>
#include <QFile>

namespace data {

namespace {

// The branch office `name` of the configuration (empty: the one [Allgemein] Datenbank
// names) over the defaults; nothing when the program folder holds no configuration.
std::optional<TFiliale> ConfiguredFiliale(const TProcessInfo& process, const QString& name)
{
    const QString iniFile = ConfigurationFileName(process.ProgramFolder);
    if (iniFile.isEmpty())
        return std::nullopt;
    const QString entry =
        name.isEmpty() ? ReadBranchOfficeEntry(iniFile) : ReadBranchOfficeEntry(iniFile, name);
    TFiliale filiale = DefaultFiliale(process.ProgramFolder, process.Separator);
    ParseFiliale(entry, filiale, process.Separator);
    return filiale;
}

} // namespace

QString TMainDM::ConfiguredJournalKey(const TProcessInfo& process, const QString& filialeName)
{
    const std::optional<TFiliale> filiale = ConfiguredFiliale(process, filialeName);
    if (!filiale)
        return {};
    return filiale->Server + QLatin1Char(':') + filiale->DatabaseFile;
}

std::optional<std::vector<TConnectAttempt>> TMainDM::ConnectConfigured()
{
    const std::optional<TFiliale> configured = ConfiguredFiliale(m_process, FilialeName);
    if (!configured)
        return std::nullopt;
    Filiale = *configured;
    dbKovantel.ConnectTimeoutSeconds = ConfiguredChainSettings(m_process.ProgramFolder).connectSeconds;
    dbKovantel.WireCompression =
        WireCompressionWanted(ConfigurationFileName(m_process.ProgramFolder), FilialeName);
    m_configuredServer = Filiale.Server;
    // Named before any port fallback, so that the journal stays the same whichever port
    // answers.
    m_journalKey = Filiale.Server + QLatin1Char(':') + Filiale.DatabaseFile;
    std::vector<TConnectAttempt> attempts;
    ConnectWithFallback(attempts);
    m_connectionLost = false;
    return attempts;
}

void TMainDM::ConnectWithFallback(std::vector<TConnectAttempt>& attempts)
{
    // Neither attempt raises its error: only whether a connection came about counts. The
    // client's words are kept for the window, which tells the technician what was tried.
    dbKovantel.DBName = Filiale.Server + QLatin1Char(':') + Filiale.DatabaseFile;
    TryConnect(attempts);
    if (!dbKovantel.Connected()) {
        Filiale.Server = RewriteServer(Filiale.Server);
        dbKovantel.DBName = Filiale.Server + QLatin1Char(':') + Filiale.DatabaseFile;
        TryConnect(attempts);
    }
}

void TMainDM::TryConnect(std::vector<TConnectAttempt>& attempts)
{
    TConnectAttempt tried{dbKovantel.DBName, {}};
    QElapsedTimer took;
    took.start();
    try {
        dbKovantel.Open();
    } catch (const std::exception& e) {
        tried.failure = TDbFailure::From(e).message;
        // The client tells its own connect bound as "connection rejected by remote
        // interface", which sends the technician looking for a refusal that never came.
        const int bound = dbKovantel.ConnectTimeoutSeconds;
        if (bound > 0 && took.elapsed() >= bound * 1000LL - 250)
            tried.failure =
                QStringLiteral("keine Antwort innerhalb von %1 Sekunden (%2)").arg(bound).arg(tried.failure);
    }
    attempts.push_back(tried);
}

void TMainDM::KeyStoresByDatabase(const QString& identity)
{
    if (identity.isEmpty() || identity == m_journalKey)
        return;
    const QString directory = TJournal::DefaultDirectory();
    // What could not be taken over is tried again at the next start. The key goes with the
    // journal: while it is still kept under the spelling, so are this run's records, which
    // a later start then takes over with it.
    if (!records::AdoptStoreFiles(directory, m_journalKey, identity) &&
        QFile::exists(TJournal::FileNameFor(directory, m_journalKey)))
        return;
    // For "--journal", which opens no database; without it that reader finds nothing.
    records::RememberStoreKey(directory, m_journalKey, identity);
    m_journalKey = identity;
}

void TMainDM::LetGoIfLost(const TDbFailure& failure)
{
    if (!failure.connectionLost || !dbKovantel.Connected())
        return;
    // The attachment is dead: nothing on it can be rolled back or freed on the server, and
    // every further call on it would fail the same way. The next operation connects anew.
    dbKovantel.Close();
    m_connectionLost = true;
}

void TMainDM::EnsureConnected()
{
    if (!m_connectionLost)
        return;
    std::vector<TConnectAttempt> attempts;
    if (m_configuredServer.isEmpty()) {
        // Connected without the configuration (a tool embedded in another program, the
        // tests): the same connection again, as it was given.
        TryConnect(attempts);
    } else {
        Filiale.Server = m_configuredServer;
        ConnectWithFallback(attempts);
    }
    if (!dbKovantel.Connected()) {
        const QString words = attempts.empty() ? QString() : attempts.back().failure;
        throw fb::FbError(
            QStringLiteral("Die Verbindung zur Datenbank konnte nicht wieder hergestellt werden. ") + words);
    }
    m_connectionLost = false;
}

std::int32_t TMainDM::MajorVersionOf(const QString& text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    bool ok = false;
    const int v = text.left(dot).toInt(&ok);
    return ok ? v : 0;
}

} // namespace data
