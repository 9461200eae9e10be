#pragma once

// The journal of change sets as a person reads it ("--journal").

#include <QString>

#include <functional>

namespace records {
class TJournal;
}

namespace app {

// The journal's file and key, then each set with its items and where their take-back
// stands, piece by piece into `out`.
void DescribeJournal(records::TJournal& journal, const std::function<void(const QString&)>& out);
QString DescribeJournal(records::TJournal& journal);

} // namespace app
