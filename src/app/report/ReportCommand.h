#pragma once

namespace app::report {

// "--report [ID|letzte] --out FILE.pdf|FILE.csv": writes the report of a change set or a
// plan of the configured database without a window and without a connection. 0 written; 1
// with a message when there is no such set, no configuration or the file cannot be written;
// 2 written, but the set has damaged journal lines (the report and stderr name them).
int RunReportCommand(int argc, char** argv);

} // namespace app::report
