#include "app/StatusCommand.h"

#include "app/BranchBoard.h"
#include "app/CommandLine.h"
#include "app/QtTranslation.h"
#include "data/BranchBounds.h"
#include "data/BranchOverview.h"
#include "data/Configuration.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace app {

namespace {

void Print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

int RunStatusCommand(int argc, char** argv, const QString& branch)
{
    QCoreApplication application(argc, argv);
    LoadQtTranslation(application);
    const data::TProcessInfo process = data::TProcessInfo::Current();
    const TCommandBranch choice = ChooseBranch(process.ProgramFolder, branch);
    if (!choice.error.isEmpty()) {
        Print(stderr, choice.error + QLatin1Char('\n'));
        return choice.exitCode;
    }
    QStringList names = choice.name.isEmpty() ? data::BranchOfficeNames(choice.iniFile) : QStringList{choice.name};
    // Without [Filialen] the one database the configuration names, as the window opens it.
    if (names.isEmpty())
        names << choice.shownName;
    data::TBranchRunner runner(data::ReadChainSettings(choice.iniFile).Bounds());
    const std::vector<data::TBranchOverview> board = data::ReadBranchOverviews(process, names, runner);
    Print(stdout, BoardText(board));
    const int code = BoardAllWell(board) ? 0 : 1;
    // A branch that never answered still has its thread waiting in the client library: the
    // process ends without unwinding under it.
    if (runner.LeftWaiting() > 0)
        std::_Exit(code);
    return code;
}

} // namespace app
