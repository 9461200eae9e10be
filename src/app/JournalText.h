#pragma once

// The journal of change sets as a person reads it ("--journal").

#include "records/PlanStore.h"

#include <QString>

#include <functional>
#include <vector>

namespace records {
class TJournal;
} // namespace records

namespace app {

// The journal's file and key, then each set with its items and where their take-back
// stands, piece by piece into `out`. A set whose return is planned among `plans` says when.
void DescribeJournal(records::TJournal& journal, const std::function<void(const QString&)>& out,
                     const std::vector<records::TPlan>& plans = {});
QString DescribeJournal(records::TJournal& journal, const std::vector<records::TPlan>& plans = {});

} // namespace app
