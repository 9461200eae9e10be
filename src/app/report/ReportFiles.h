#pragma once

// Writing a report to a file: the CSV for a spreadsheet and the PDF for a reader. Both are
// written aside and renamed into place at the end, so that a stop or a failure leaves no
// half a report under the chosen name (and an older file of that name as it was).

#include "app/report/ReportModel.h"

#include <QString>

#include <cstddef>
#include <functional>

namespace app::report {

// Told every few items with how many of all are done; false stops the writing.
using TProgress = std::function<bool(std::size_t done, std::size_t total)>;

struct TWriteResult
{
    bool ok = false;
    bool cancelled = false;
    QString failure; // why it could not be written
};

// One line per item in the report's order (the slots, each followed by its accounts, then
// the articles by product group), as German spreadsheets open it: ";" between fields,
// decimal comma, UTF-8 with a byte order mark, a header line, fields quoted where they hold
// ";", quotes or line breaks. An article carries its slots and, where the set recorded
// them, the rates those slots held (in the house, out of the house, before and after). A set
// with damaged journal lines has a "Hinweis" line first that names them.
TWriteResult WriteCsv(const TReport& report, const QString& fileName, const TProgress& progress = {});
// The header line's fields, and one field as the CSV writes it.
QStringList CsvHeader();
QString CsvField(const QString& text);

// A4, German numbers in any locale, searchable text: head, picture, slots, articles by group,
// the skipped ones with their reasons; page numbers and the tool's version in the foot.
TWriteResult WritePdf(const TReport& report, const QString& fileName, const TProgress& progress = {});

// By the file's extension (".csv", else PDF).
TWriteResult WriteReport(const TReport& report, const QString& fileName, const TProgress& progress = {});

} // namespace app::report
