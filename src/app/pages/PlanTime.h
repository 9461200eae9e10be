#pragma once

// "Vormerken" on either page: the minute a change is to be carried out, and what is told
// once it is planned.

#include "data/MultiBranch.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

class QWidget;

namespace data {
class TMainDM;
}

namespace app {

// What the dialog "Änderung vormerken" asks: the minute, and "Befristet bis:" the minute its
// return puts back what the change wrote (none: for good).
struct TPlanTime
{
    QDateTime due;
    std::optional<QDateTime> until;
};

// The minute a plan is to run, asked in a dialog with `details` (what will be done) by the
// session's server clock; false when cancelled. A `time.until` given starts "Befristet bis:"
// ticked at that minute.
// `otherBranches`: offers "für alle Filialen" and gives the other branches chosen;
// `branchesNotOffered` says why the box is disabled.
// `offerEnd`: "Befristet bis:" is offered (not for a return itself).
bool AskPlanTime(QWidget* parent, data::TMainDM& session, const QString& branchOffice, TPlanTime& time,
                 const QString& details, QStringList* otherBranches = nullptr,
                 const QString& branchesNotOffered = {}, bool offerEnd = true);
// The box after a plan made for the open branch alone, with its return if it has one.
void TellPlanned(const TPlanTime& time);
// The open branch's line of the summary when its plan was made.
data::TBranchRunResult PlannedHere(const QString& name, std::size_t count);
// "Die Änderung konnte nicht vorgemerkt werden." with why.
void TellNotPlanned(const QString& why);

// The time format of plans as the user sees them.
QString PlanTimeText(const QDateTime& due);

} // namespace app
