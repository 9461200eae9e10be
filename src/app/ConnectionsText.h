#pragma once

// The words for other connections to a database, wherever they are told: before a save's
// question, after it, in the due run's log and in the journal as a person reads it. Tills
// read their rates when they start, so a till that keeps running sells at the old rates
// until it is restarted.

#include "data/ConnectedTills.h"

#include <QDateTime>
#include <QString>

namespace app {

// One connection: where from ("auf dem Server" when that is unknown), the program, the user,
// since when.
QString ConnectionText(const QString& from, const QString& process, const QString& user, const QDateTime& since);

// One line per connection.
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

} // namespace app
