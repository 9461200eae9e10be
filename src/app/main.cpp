#include "app/DueRunText.h"
#include "app/JournalText.h"
#include "app/MainForm.h"
#include "app/report/ReportCommand.h"
#include "data/MainData.h"
#include "records/StoreKey.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// "--journal": the change sets of the configured database, for a person to read; no window,
// no database connection, and the file is only read. The journal is kept under what
// identifies the database on its server; the key file the last open wrote for the
// configured spelling names it.
int PrintJournal(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString spelling = data::TMainDM::ConfiguredJournalKey(data::TProcessInfo::Current());
    if (spelling.isEmpty()) {
        std::fputs("Konfigurationsdatei nicht gefunden.\n", stderr);
        return 1;
    }
    const QString directory = data::TJournal::DefaultDirectory();
    data::TJournal journal(directory, records::RememberedStoreKey(directory, spelling));
    journal.Load(false);
    if (!journal.Notice().isEmpty())
        std::fprintf(stderr, "%s\n", journal.Notice().toLocal8Bit().constData());
    app::DescribeJournal(journal,
                         [](const QString& piece) { std::fputs(piece.toLocal8Bit().constData(), stdout); });
    return journal.Notice().isEmpty() ? 0 : 2;
}

// "--apply-due": carries out every planned change whose time has come in every branch office
// of the configuration, without a window, for a timer that runs it every minute around the
// change. One line per branch and plan (TAllBranchesDueRun, DescribeDueRun); the exit code
// tells the timer's log: 0 all written, 1 anything skipped, failed, not readable or a
// branch not reached, 2 no branch reached.
int ApplyDuePlans(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    data::TAllBranchesDueRun run(data::TProcessInfo::Current());
    const auto print = [](std::FILE* stream) {
        return [stream](const QString& line) {
            std::fprintf(stream, "%s\n", line.toLocal8Bit().constData());
            std::fflush(stream);
        };
    };
    run.OnBranch = [&](const data::TBranchDueOutcome& branch) {
        app::DescribeDueRun(branch, print(stdout), print(stderr));
    };
    const int code = data::TAllBranchesDueRun::ExitCode(run.Run());
    // A branch that never answered still has its thread waiting in the client library:
    // the process ends without unwinding under it.
    if (run.LeftWaiting() > 0)
        std::_Exit(code);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--journal") == 0)
            return PrintJournal(argc, argv);
        else if (std::strcmp(argv[i], "--apply-due") == 0)
            return ApplyDuePlans(argc, argv);
        else if (std::strcmp(argv[i], "--report") == 0)
            return app::report::RunReportCommand(argc, argv);
    return app::RunApplication(argc, argv);
}
