#pragma once

#include <QString>

namespace app::report {

// "--report [ID|letzte] --out FILE.pdf|FILE.csv [--filiale NAME]": writes the report of a
// change set or a plan of the configured database without a window and without a
// connection; the format follows the extension, which the command line has checked. 0
// written; 1 with a message when there is no such set, no configuration or the file cannot
// be written; 2 when the branch is not in the configuration, or written but the set has
// damaged journal lines (the report and stderr name them).
int RunReportCommand(int argc, char** argv, const QString& id, const QString& out, const QString& branch);

} // namespace app::report
