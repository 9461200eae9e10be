#pragma once

#include "app/ConnectionsText.h"
#include "data/ConnectedTills.h"

#include <QString>

#include <cstddef>

namespace data {
class TMainDM;
}

namespace app {

// Who else is on the session's database now; never fails (see TConnectedTillsReader).
data::TConnectedTills ReadConnectedTills(data::TMainDM& dm);
// Reads who is connected now and tells, in a box, which connections must be restarted;
// `before` stands in when the second read fails. Nothing when nobody else was connected.
void TellTillsToRestart(data::TMainDM& dm, const data::TConnectedTills& before);
// After plans ran (without a question, at their minute): the lines for their result that
// name the connections to restart when any plan wrote something; empty otherwise.
QString TillsToRestartAfterPlans(data::TMainDM& dm, std::size_t written);

} // namespace app
