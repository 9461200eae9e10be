/*
 * Builds the German text about other connections to the database, for a save's question, for what
 * to restart after a save, and for logs. ConnectionText joins the known parts of one connection.
 * ConnectedTillsDetails makes one such line per connection. ConnectedTillsNotice states the count,
 * or says the count could not be found out. WithConnectedTills and TillsToRestart put these pieces
 * together. Each function's result is decided first by the `known` flag of data::TConnectedTills:
 * when it is false, a reason is given instead of a list.
 */
#include "app/ConnectionsText.h"

#include <QLocale>
#include <QStringList>

namespace app {

namespace {
// Appended to every non-empty notice; TillsToRestart's headline says the same thing in its own
// words instead.
const QString RestartSentence =
    QStringLiteral("Kassen übernehmen die neuen Sätze erst nach einem Neustart.");
} // namespace

QString ConnectionText(const QString& from, const QString& process, const QString& user, const QDateTime& since)
{
    // An empty `from` becomes "auf dem Server". For example, an empty from and process
    // "kasse.exe", with no user and no valid time, gives "auf dem Server, kasse.exe".
    QStringList parts{from.isEmpty() ? QStringLiteral("auf dem Server") : from};
    if (!process.isEmpty())
        parts << process;
    if (!user.isEmpty())
        parts << QStringLiteral("Benutzer %1").arg(user);
    // An invalid time is left out entirely rather than printed as an empty date.
    if (since.isValid())
        parts << QStringLiteral("seit %1").arg(since.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    return parts.join(QStringLiteral(", "));
}

QString ConnectedTillsDetails(const data::TConnectedTills& tills)
{
    // When the connections are unknown, the result is one sentence with the reason, not an empty
    // list.
    if (!tills.known)
        return QStringLiteral("Die angemeldeten Verbindungen konnten nicht gelesen werden: %1").arg(tills.reason);
    QStringList lines;
    for (const data::TOtherConnection& c : tills.others)
    {
        // The address beside a named host, so that two tills of one name can be told apart.
        QString from = c.From();
        // The address is only added when a host is named.
        if (!c.host.isEmpty() && !c.address.isEmpty())
            from += QStringLiteral(" (%1)").arg(c.address);
        lines << ConnectionText(from, c.process, c.user, c.since);
    }
    // No trailing newline; no connections give an empty string.
    return lines.join(QLatin1Char('\n'));
}

QString ConnectedTillsNotice(const data::TConnectedTills& tills)
{
    if (!tills.known)
        return QStringLiteral("Ob noch weitere Verbindungen an der Datenbank angemeldet sind, konnte nicht "
                              "festgestellt werden. ") +
               RestartSentence;
    const std::size_t n = tills.others.size();
    // The empty result is what WithConnectedTills treats as "nothing to add".
    if (n == 0)
        return {};
    if (n == 1)
        return QStringLiteral("An der Datenbank ist noch 1 weitere Verbindung angemeldet. ") + RestartSentence;
    // Two or more use the plural, with the count formatted by the default QLocale.
    return QStringLiteral("An der Datenbank sind noch %1 weitere Verbindungen angemeldet. ")
               .arg(QLocale().toString(static_cast<qulonglong>(n))) +
           RestartSentence;
}

TTillsQuestion WithConnectedTills(const QString& question, const QString& details,
                                  const data::TConnectedTills& tills)
{
    const QString notice = ConnectedTillsNotice(tills);
    // The question and details come back unchanged.
    if (notice.isEmpty())
        return {question, details};
    TTillsQuestion q;
    q.text = notice + QStringLiteral("\r\n\r\n") + question;
    const QString connections =
        QStringLiteral("Weitere Verbindungen:\n") + ConnectedTillsDetails(tills);
    // Given details stay first; the connection list follows after a blank line.
    q.details = details.isEmpty() ? connections : details + QStringLiteral("\n\n") + connections;
    return q;
}

TTillsToRestart TillsToRestart(const data::TConnectedTills& before, const data::TConnectedTills& after)
{
    // Who is connected right after the commit started before it, and still reads the old
    // rates; one that left meanwhile reads the new ones at its next start.
    const data::TConnectedTills& now = after.known ? after : before;
    // When neither list is known, the headline is empty and nothing is told.
    if (!now.known || now.others.empty())
        return {};
    const std::size_t n = now.others.size();
    TTillsToRestart told;
    // Also after a save that wrote only part: what it wrote, the tills read at their start.
    told.headline = (n == 1 ? QStringLiteral("An der Datenbank ist noch 1 weitere Verbindung angemeldet: ist "
                                             "es eine Kasse, muss sie neu gestartet werden, damit sie die "
                                             "neuen Sätze übernimmt.")
                            : QStringLiteral("An der Datenbank sind noch %1 weitere Verbindungen angemeldet: "
                                             "die Kassen darunter müssen neu gestartet werden, damit sie die "
                                             "neuen Sätze übernehmen.")
                                  .arg(QLocale().toString(static_cast<qulonglong>(n))));
    told.details = QStringLiteral("Neu zu starten:\n") + ConnectedTillsDetails(now);
    return told;
}

} // namespace app
