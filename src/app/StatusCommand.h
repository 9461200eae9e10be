#pragma once

#include <QString>

namespace app {

// "--status": reads every entry of [Filialen] (or the one `branch` names) as "Alle Filialen"
// does and prints the board as text. Exit code 0 when every branch was reached and read and
// no plan whose minute has come by that branch's server clock is left, else 1; 2 for a
// branch --filiale does not find.
int RunStatusCommand(int argc, char** argv, const QString& branch);

} // namespace app
