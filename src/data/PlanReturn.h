#pragma once

// A change for a limited time: its return, planned with it or later for a change already
// made, and moved when the end date moves. A return puts back exactly what its change
// wrote, through the take-back of the change's sets (data/TakeBack.h), at its own minute.

#include "data/PlanMaking.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace data {

class TMainDM;

// Plans the return of the change set `setId` (the journal's) at `due`: the set must still
// have something to take back.
TPlanMade PlanReturnOfSet(TMainDM& session, const QString& setId, const QDateTime& due);

// Moves a planned return to `due`, or with none removes it: the change then stays for good.
// Its change's plan, when that is still to run, forgets it as well.
TPlanMade MoveReturn(TMainDM& session, const QString& returnId, const std::optional<QDateTime>& due);

} // namespace data
