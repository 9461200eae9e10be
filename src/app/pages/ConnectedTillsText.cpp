/*
 * Reads who is connected to the session's database and turns such reads into the restart lines
 * that TillsToRestart makes, either as a message box after a save or as text for a plan run's
 * result.
 */
#include "app/pages/ConnectedTillsText.h"

#include "data/MainData.h"
#include "win/MessageDlg.h"

#include <QStringList>

namespace app {

data::TConnectedTills ReadConnectedTills(data::TMainDM& dm)
{
    return data::TConnectedTillsReader(dm.dbKovantel).Read();
}

void TellTillsToRestart(data::TMainDM& dm, const data::TConnectedTills& before)
{
    // Nobody was there at the question, nor could anyone be told: nothing to read again.
    if (before.known && before.others.empty())
        return;
    const TTillsToRestart told = TillsToRestart(before, ReadConnectedTills(dm));
    // The box appears only when TillsToRestart found something to say.
    if (!told.headline.isEmpty())
        win::MessageDlg(told.headline, win::MsgKind::Information, win::MsgButtons::Ok, win::MsgResult::Ok,
                        told.details);
}

QString TillsToRestartAfterPlans(data::TMainDM& dm, std::size_t written)
{
    // With nothing written no connection needs a restart, so nothing is read.
    if (written == 0)
        return {};
    const data::TConnectedTills now = ReadConnectedTills(dm);
    if (!now.known)
        return QStringLiteral("Ob Kassen neu gestartet werden müssen, konnte nicht festgestellt werden: %1")
            .arg(now.reason);
    // One read serves as both before and after, because no question came before the plans.
    const TTillsToRestart told = TillsToRestart(now, now);
    return told.headline.isEmpty() ? QString() : told.headline + QLatin1Char('\n') + told.details;
}

} // namespace app
