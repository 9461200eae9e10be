#include "app/pages/ConnectedTillsText.h"

#include "data/MainData.h"
#include "win/MessageDlg.h"

#include <QLocale>
#include <QStringList>

namespace app {

namespace {
const QString RestartSentence =
    QStringLiteral("Kassen übernehmen die neuen Sätze erst nach einem Neustart.");

QString ConnectionLine(const data::TOtherConnection& c)
{
    QStringList parts;
    QString from = c.From().isEmpty() ? QStringLiteral("auf dem Server") : c.From();
    if (!c.host.isEmpty() && !c.address.isEmpty())
        from += QStringLiteral(" (%1)").arg(c.address);
    parts << from;
    if (!c.process.isEmpty())
        parts << c.process;
    if (!c.user.isEmpty())
        parts << QStringLiteral("Benutzer %1").arg(c.user);
    if (c.since.isValid())
        parts << QStringLiteral("seit %1").arg(c.since.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    return parts.join(QStringLiteral(", "));
}
} // namespace

data::TConnectedTills ReadConnectedTills(data::TMainDM& dm)
{
    return data::TConnectedTillsReader(dm.dbKovantel).Read();
}

QString ConnectedTillsDetails(const data::TConnectedTills& tills)
{
    if (!tills.known)
        return QStringLiteral("Die angemeldeten Verbindungen konnten nicht gelesen werden: %1").arg(tills.reason);
    QStringList lines;
    for (const data::TOtherConnection& c : tills.others)
        lines << ConnectionLine(c);
    return lines.join(QLatin1Char('\n'));
}

QString ConnectedTillsNotice(const data::TConnectedTills& tills)
{
    if (!tills.known)
        return QStringLiteral("Ob noch weitere Verbindungen an der Datenbank angemeldet sind, konnte nicht "
                              "festgestellt werden. ") +
               RestartSentence;
    const std::size_t n = tills.others.size();
    if (n == 0)
        return {};
    if (n == 1)
        return QStringLiteral("An der Datenbank ist noch 1 weitere Verbindung angemeldet. ") + RestartSentence;
    return QStringLiteral("An der Datenbank sind noch %1 weitere Verbindungen angemeldet. ")
               .arg(QLocale().toString(static_cast<qulonglong>(n))) +
           RestartSentence;
}

TTillsQuestion WithConnectedTills(const QString& question, const QString& details,
                                  const data::TConnectedTills& tills)
{
    const QString notice = ConnectedTillsNotice(tills);
    if (notice.isEmpty())
        return {question, details};
    TTillsQuestion q;
    q.text = notice + QStringLiteral("\r\n\r\n") + question;
    const QString connections =
        QStringLiteral("Weitere Verbindungen:\n") + ConnectedTillsDetails(tills);
    q.details = details.isEmpty() ? connections : details + QStringLiteral("\n\n") + connections;
    return q;
}

TTillsToRestart TillsToRestart(const data::TConnectedTills& before, const data::TConnectedTills& after)
{
    // Who is connected right after the commit started before it, and still reads the old
    // rates; one that left meanwhile reads the new ones at its next start.
    const data::TConnectedTills& now = after.known ? after : before;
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

void TellTillsToRestart(data::TMainDM& dm, const data::TConnectedTills& before)
{
    // Nobody was there at the question, nor could anyone be told: nothing to read again.
    if (before.known && before.others.empty())
        return;
    const TTillsToRestart told = TillsToRestart(before, ReadConnectedTills(dm));
    if (!told.headline.isEmpty())
        win::MessageDlg(told.headline, win::MsgKind::Information, win::MsgButtons::Ok, win::MsgResult::Ok,
                        told.details);
}

QString TillsToRestartAfterPlans(data::TMainDM& dm, std::size_t written)
{
    if (written == 0)
        return {};
    const data::TConnectedTills now = ReadConnectedTills(dm);
    if (!now.known)
        return QStringLiteral("Ob Kassen neu gestartet werden müssen, konnte nicht festgestellt werden: %1")
            .arg(now.reason);
    const TTillsToRestart told = TillsToRestart(now, now);
    return told.headline.isEmpty() ? QString() : told.headline + QLatin1Char('\n') + told.details;
}

} // namespace app
