#pragma once

// Numbers as the reports and the journal's listing print them. These are German documents,
// read by a German tax adviser: "100.000" and "19,00 %" whatever the locale of the process
// that writes them (a timer, a remote shell and a service often run under C).

#include <QString>

#include <cstddef>

namespace app::report {

// "100.000"
QString GermanCount(std::size_t n);
// "19,00 %"
QString GermanRate(double rate);
// "19,00" (for a spreadsheet's number cell)
QString GermanDecimal(double value);

} // namespace app::report
