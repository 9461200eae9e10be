/*
 * Holds the life cycle of a database session. The constructor binds every statement to the one
 * connection and transaction and fixes the connection parameters, then DataModuleCreate names the
 * station from the process information and prepares the cash-book account table. Destruction
 * closes the connection first and then clears and closes that table. The article statement is
 * built on first request and kept, and each request hands it the current employee, till, version
 * and rate slots.
 */
#include "data/MainData.h"
#include "data/ArticleBatchStatement.h"

#include "data/HostStatements.h"
#include "host/StationIdentity.h"

#include <QCoreApplication>
#include <QDir>

namespace data {

TProcessInfo TProcessInfo::Current()
{
    TProcessInfo info;
    // The default separator of the struct is replaced by the platform's own, and the suffix check
    // below relies on it.
    info.Separator = QDir::separator();
    info.ProgramFolder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    // Ensures exactly one trailing separator, so "C:\Prog" becomes "C:\Prog\" and "C:\Prog\" stays
    // as it is.
    if (!info.ProgramFolder.endsWith(info.Separator))
        info.ProgramFolder += info.Separator;
    info.FirstArgument = host::StationArgument(QCoreApplication::arguments());
    info.ComputerName = host::GetComputerName();
    info.UserName = host::GetUserName();
    info.RemoteSession = host::IsRemoteSession();
    return info;
}

// Statements take the addresses of dbKovantel and trcKovantel, which are declared before them and
// so already built. m_process is declared after all components and is set before the body runs, so
// DataModuleCreate sees it.
TMainDM::TMainDM(QObject* owner, const TProcessInfo& process)
    : QObject(owner), dseSettings(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::dseSettings)),
      dseSettingsLocked(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::dseSettingsLocked)),
      dseDatenbankversion(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::dseDatenbankversion)),
      qrySetVatRate(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::qrySetVatRate)),
      dseMitarbeiter(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::dseMitarbeiter)),
      qryInsVorgang(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::qryInsVorgang)),
      dseArtikel(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::dseArtikel)),
      qryInsVorgangV8(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::qryInsVorgangV8)),
      dseKassenID(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::dseKassenID)),
      dseServerDatum(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::dseServerDatum)),
      dseVatRates(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::dseVatRates)),
      dseKassenbuchkonten(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::dseKassenbuchkonten)),
      qrySetKassenbuchkonto(&dbKovantel, &trcKovantel, sql::qrySetKassenbuchkonto()),
      dseArticlePair(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::dseArticlePair)),
      qryRestoreVatRate(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::qryRestoreVatRate)),
      qryRestoreKassenbuchkonto(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::qryRestoreKassenbuchkonto)),
      dseServerZeit(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::dseServerZeit)),
      dseDatenbankIdentitaet(&dbKovantel, &trcKovantel, QString::fromUtf8(sql::dseDatenbankIdentitaet)),
      m_process(process)
{
    // Set before any connect is tried; the role name is left empty.
    dbKovantel.ConnectParams = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=plumtrove"),
                                QStringLiteral("sql_role_name=")};
    dbKovantel.SQLDialect = 3;
    DataModuleCreate();
}

TMainDM::~TMainDM()
{
    DataModuleDestroy();
}

void TMainDM::DataModuleCreate()
{
    // Uses the process information the constructor stored, not a fresh read of the running
    // process.
    StationName = DeriveStationName(m_process);
    vdseKassenbuchkonten.Open();
    vdseKassenbuchkonten.Empty();
}

void TMainDM::DataModuleDestroy()
{
    // CloseDatabase returns at once when not connected, so destruction works whether or not a
    // connection was ever made.
    CloseDatabase();
    vdseKassenbuchkonten.Empty();
    vdseKassenbuchkonten.Close();
}

TArticleBatchStatement& TMainDM::ArticleStatement()
{
    // Built on first use only, so its prepared blocks survive from one pass to the next.
    if (!m_articleStatement)
        m_articleStatement = std::make_unique<TArticleBatchStatement>(dbKovantel, trcKovantel);
    // The entry every article of a pass gets: the employee, till and rates of now.
    TBatchEntry e;
    e.employee = Mitarbeiter;
    e.kassenid = KassenID;
    e.databaseVersion = DatabaseVersion;
    e.rates = VatRates;
    m_articleStatement->SetEntry(e);
    return *m_articleStatement;
}

QString TMainDM::DeriveStationName(const TProcessInfo& process)
{
    // A station argument wins and loses its first character, with at most 30 kept: "xTILL" gives
    // "TILL". Without one, a remote session uses the user name and a local one the computer name,
    // each cut to 30 characters.
    if (!process.FirstArgument.isEmpty())
        return process.FirstArgument.mid(1, 30);
    if (process.RemoteSession)
        return process.UserName.left(30);
    return process.ComputerName.left(30);
}

void TMainDM::CloseDatabase()
{
    if (!dbKovantel.Connected())
        return;
    // The employee data set is closed before the connection that it reads through.
    dseMitarbeiter.Close();
    dbKovantel.Close();
}

} // namespace data
