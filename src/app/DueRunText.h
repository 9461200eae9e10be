#pragma once

#include "data/AllBranchesDue.h"

#include <functional>

namespace app {

// The lines of one branch office's due run for the timer's log, branch name first: one per
// plan with its counts and, indented, why each item was skipped or failed; a branch not
// reached with why; the connections that must be restarted after a plan wrote. `out` gets
// the lines of the run, `err` the problems beside it (plans not readable, the journal).
void DescribeDueRun(const data::TBranchDueOutcome& branch, const std::function<void(const QString&)>& out,
                    const std::function<void(const QString&)>& err);

} // namespace app
