#pragma once

#include "data/ConnectedTills.h"

#include <QString>

namespace data {
class TMainDM;
}

namespace app {

// What the other connections to the database mean for a save: tills read their rates when
// they start, so a till that keeps running sells at the old rates until it is restarted.

// Who else is on the module's database now; never fails (see TConnectedTillsReader).
data::TConnectedTills ReadConnectedTills(data::TMainDM& dm);

// One line per connection: where from, the program, the user, since when.
QString ConnectedTillsDetails(const data::TConnectedTills& tills);

// The words ahead of a save's question: how many others are connected, or that this could
// not be told and why; empty when nobody else is connected.
QString ConnectedTillsNotice(const data::TConnectedTills& tills);

// A save's question and its details with what the other connections mean for it: the
// notice ahead of the question, the connections after the details.
struct TTillsQuestion
{
    QString text;
    QString details;
};
TTillsQuestion WithConnectedTills(const QString& question, const QString& details,
                                  const data::TConnectedTills& tills);

// After a save that wrote: the headline and the list of the connections that must be
// restarted to sell at the new rates; an empty headline when there are none.
struct TTillsToRestart
{
    QString headline;
    QString details;
};
TTillsToRestart TillsToRestart(const data::TConnectedTills& before, const data::TConnectedTills& after);
// Reads who is connected now and tells, in a box, which connections must be restarted;
// `before` stands in when the second read fails. Nothing when nobody else was connected.
void TellTillsToRestart(data::TMainDM& dm, const data::TConnectedTills& before);
// After plans ran (without a question, at their minute): the lines for their result that
// name the connections to restart when any plan wrote something; empty otherwise.
QString TillsToRestartAfterPlans(data::TMainDM& dm, std::size_t written);

} // namespace app
