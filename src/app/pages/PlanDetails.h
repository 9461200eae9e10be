#pragma once

#include "data/MainData.h"
#include "data/PlanRun.h"

#include <QString>

#include <vector>

namespace app {

// The texts of the plan line and of the plans' boxes.

// "Allgemein" or "Artikel": the page a plan belongs to.
QString PlanPageName(data::TPageKind kind);
// "5:12:09": hours without limit, so that a plan days ahead still reads plainly.
QString PlanCountdown(qint64 secs);
// What a plan will do, as the save question of its page lists it: its page and time, then
// the slots with their accounts or the articles with their rates now.
QString PlanDetails(const data::TPlan& plan, const data::TMainDM& session);
// One line per plan carried out (or tried), then its items skipped or left.
QString PlanResultDetails(const std::vector<data::TPlanResult>& results);

} // namespace app
