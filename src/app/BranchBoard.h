#pragma once

// The night's board of a chain of branch offices: one row per entry of [Filialen], as
// "Alle Filialen" shows it, "Als CSV speichern" writes it and "--status" prints it. The one
// place its words are made, so that the three never tell a branch differently.

#include "data/BranchOverview.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace app {

// The columns, in order.
enum TBoardColumn {
    ColBranch,
    ColReachable,
    ColVersion,
    ColRate0, // the five rate slots follow one another
    ColPlans = ColRate0 + 5,
    ColLastChange,
    ColTills,
    ColClock,
    ColCompression,
    BoardColumnCount
};
QStringList BoardColumns();

// How a rate reads: "7,00 %" for a person, "7,00" for a spreadsheet's number cell.
enum class TRateForm { Percent, Number };

// One branch's cells, each with what a person may look up beside it (the client's words,
// why a plan did not run, who is connected); both lists hold BoardColumnCount entries.
struct TBoardRow
{
    QStringList cells;
    QStringList details;
};
TBoardRow BoardRow(const data::TBranchOverview& o, TRateForm rates = TRateForm::Percent);

// "Uhr des Servers geht 7 Minuten nach" (behind this machine) or "… vor"; empty when the
// server's clock is within two minutes of this machine's.
QString ClockText(qint64 serverAheadSecs);

// Every branch reached and read, and no plan left whose minute has come by its own clock.
bool BoardAllWell(const std::vector<data::TBranchOverview>& board);
// One line that sums the board up: what is not well, or that all is.
QString BoardSummary(const std::vector<data::TBranchOverview>& board);

// The board for a terminal: per branch its name and reachability, then each other cell that
// holds something on a line "  Spalte: Wert", the details indented below; the summary last.
QString BoardText(const std::vector<data::TBranchOverview>& board);

// Writes the board in the report's CSV conventions (";", quoted where needed, UTF-8 with a
// byte order mark, CRLF, decimal comma whatever the locale) with a last column of the
// details. Written aside and renamed into place. False with `failure` set when it could not.
bool WriteBoardCsv(const std::vector<data::TBranchOverview>& board, const QString& fileName, QString* failure);

} // namespace app
