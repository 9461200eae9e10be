#include "data/MainData.h"

#include "fb/FbError.h"

namespace data {

void TMainDM::WriteProtocol(vat::TMitarbeiter employee, const QString& text, std::int32_t category)
{
    // The entry is part of the caller's unit of work: it is written in the caller's
    // transaction and becomes final with the caller's commit, never with one of its own.
    if (!trcKovantel.Active())
        throw fb::FbError(
            QStringLiteral("Ein Protokolleintrag wird nur innerhalb einer Transaktion geschrieben."));
    // Only version 8 databases have the employee id and signature columns; later versions
    // take the four-column form as well.
    fb::FbQuery& q = DatabaseVersion == 8 ? qryInsVorgangV8 : qryInsVorgang;
    if (DatabaseVersion == 8)
        q.ParamByName(QStringLiteral("KellnerID")).setAsInteger(employee.MitarbeiterNr);
    q.ParamByName(QStringLiteral("Kellner")).setAsString(employee.Name);
    q.ParamByName(QStringLiteral("KassenID")).setAsInteger(KassenID);
    q.ParamByName(QStringLiteral("Vorgang")).setAsString(text);
    q.ParamByName(QStringLiteral("Kategorie")).setAsInteger(category);
    q.ExecQuery();
}

QDateTime TMainDM::ChangeTime()
{
    // The journal shows a set in local time; this machine's own clock may be days off the
    // server's, which dates the protocol's entries and runs the plans.
    const QDateTime server = ServerNow();
    return QDateTime(server.date(), server.time(), Qt::LocalTime).toUTC();
}

} // namespace data
