#pragma once

// How the tests' failures print the outcome of an open.

#include "data/MainData.h"

#include <ostream>

namespace data {

inline void PrintTo(OpenOutcome outcome, std::ostream* os)
{
    static const char* const names[] = {"Ready", "ReadyBeforeChangeDate", "NotOpened", "NoConfiguration",
                                        "VersionTooOld"};
    *os << names[static_cast<int>(outcome)];
}

inline std::ostream& operator<<(std::ostream& os, OpenOutcome outcome)
{
    PrintTo(outcome, &os);
    return os;
}

} // namespace data
