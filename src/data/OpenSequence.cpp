#include "data/OpenSequence.h"

#include "data/MainData.h"
#include "data/TransactionSteps.h"
#include "fb/FbError.h"

namespace data {

namespace {
// Changes take effect immediately, so before this date the user is warned.
const QDate ChangeDate(2024, 1, 1);
} // namespace

TOpenResult TOpenSequence::Run()
{
    TOpenResult result;
    result.outcome = OpenOutcome::NotOpened;
    std::optional<std::vector<TConnectAttempt>> attempts = m_module.ConnectConfigured();
    if (!attempts) {
        result.outcome = OpenOutcome::NoConfiguration;
        return result;
    }
    result.attempts = std::move(*attempts);
    if (!m_module.dbKovantel.Connected())
        return result;

    try {
        result.outcome = CheckDatabase();
    } catch (const std::exception& e) {
        result.outcome = OpenOutcome::NotOpened;
        result.failure = TDbFailure::From(e);
    }

    if (result.outcome == OpenOutcome::Ready) {
        // Deliberately outside the guard: an error here goes on to the caller.
        if (BeforeChangeDate())
            result.outcome = OpenOutcome::ReadyBeforeChangeDate;
        // Planned changes go by the server's clock: read it now, follow it from here.
        if (m_serverTime.isValid())
            m_module.KeepServerClock(m_serverTime, m_sinceServerTime);
        m_module.ServerNow();
    }
    return result;
}

OpenOutcome TOpenSequence::CheckDatabase()
{
    TMainDM& dm = m_module;
    OpenOutcome outcome = OpenOutcome::NotOpened;
    // One transaction for all of them: over a line to a branch office each transaction of
    // its own costs two more round trips.
    ReadStep(dm.trcKovantel, {&dm.dseDatenbankIdentitaet, &dm.dseDatenbankversion, &dm.dseKassenID}, [&] {
        ReadIdentityAndClock();
        dm.DatabaseVersion = ReadMajorVersion();
        outcome = dm.DatabaseVersion < 6 ? OpenOutcome::VersionTooOld : OpenOutcome::Ready;

        // Nothing reads the employee list, but a host whose list cannot be opened is not one
        // this tool may change.
        dm.dseMitarbeiter.Open();

        if (dm.DatabaseVersion >= 8) {
            dm.dseKassenID.ParamByName(QStringLiteral("bezeichnung")).setAsString(dm.StationName);
            try {
                LookUpRegister();
            } catch (const fb::FbError& e) {
                // A station name longer than the host's register names can be none of them,
                // yet the server refuses to compare it (string right truncation). Looking for
                // no name at all gives what a name that matches none gives.
                if (e.sqlState() != QLatin1String("22001"))
                    throw;
                dm.dseKassenID.ParamByName(QStringLiteral("bezeichnung")).Clear();
                LookUpRegister();
            }
        }
    });
    return outcome;
}

void TOpenSequence::ReadIdentityAndClock()
{
    TMainDM& dm = m_module;
    QString identity;
    try {
        fb::FbDataSet& ds = dm.dseDatenbankIdentitaet;
        ds.Open();
        const QString file = ds.FieldByName(QStringLiteral("Datei")).AsString().trimmed();
        const QString made = ds.FieldByName(QStringLiteral("Angelegt")).AsString().trimmed();
        if (!file.isEmpty() && !made.isEmpty())
            identity = file + QLatin1Char('@') + made;
        m_serverTime = ds.FieldByName(QStringLiteral("Zeit")).AsDateTime();
        m_sinceServerTime.start();
        ds.Close();
    } catch (const std::exception&) {
        // Whatever keeps the server from telling: the open goes on and meets it, if it lasts.
        dm.dseDatenbankIdentitaet.Close();
        m_serverTime = {};
    }
    dm.KeyStoresByDatabase(identity);
}

int TOpenSequence::ReadMajorVersion()
{
    TMainDM& dm = m_module;
    QString text;
    dm.dseDatenbankversion.Open();
    try {
        text = dm.dseDatenbankversion.FieldByName(QStringLiteral("VarWert")).AsString();
    } catch (const std::exception&) {
        text = QStringLiteral("0.0.0.0");
    }
    dm.dseDatenbankversion.Close();
    return TMainDM::MajorVersionOf(text);
}

void TOpenSequence::LookUpRegister()
{
    TMainDM& dm = m_module;
    dm.dseKassenID.Open();
    // At its full width: the protocol's column is an integer, and a register id above
    // 32767 cut to 16 bits names another register or none.
    dm.KassenID = dm.dseKassenID.FieldByName(QStringLiteral("ID")).AsInteger();
    dm.dseKassenID.Close();
}

bool TOpenSequence::BeforeChangeDate()
{
    // A step of its own although the identity read brought the clock along: a server that
    // cannot tell its date here must reach the caller, and inside the guarded read above it
    // would only close the window as a database that cannot be opened.
    TMainDM& dm = m_module;
    bool before = false;
    ReadStep(dm.trcKovantel, {&dm.dseServerDatum}, [&] {
        dm.dseServerDatum.Open();
        before = dm.dseServerDatum.FieldByName(QStringLiteral("Datum")).AsDateTime().date() < ChangeDate;
    });
    return before;
}

QString WhyNotOpened(const TOpenResult& opened)
{
    QStringList why;
    if (!opened.failure.message.isEmpty())
        why << opened.failure.Explanation();
    for (const TConnectAttempt& a : opened.attempts)
        if (!a.failure.isEmpty())
            why << a.failure;
    if (opened.outcome == OpenOutcome::VersionTooOld)
        why << QStringLiteral("Datenbankversion ist niedriger als Version 6.");
    if (opened.outcome == OpenOutcome::NoConfiguration)
        why << QStringLiteral("Konfigurationsdatei nicht gefunden.");
    return why.join(QLatin1Char('\n'));
}

TOpenResult OpenDatabase(TMainDM& session)
{
    return TOpenSequence(session).Run();
}

} // namespace data
