#include "app/CommandLine.h"
#include "app/DueRunText.h"
#include "app/JournalText.h"
#include "app/MainForm.h"
#include "app/QtTranslation.h"
#include "app/StatusCommand.h"
#include "app/report/ReportCommand.h"
#include "data/Configuration.h"
#include "data/MainData.h"
#include "fb/FbClient.h"
#include "fb/FbError.h"
#include "records/PlanStore.h"
#include "records/StoreKey.h"

#include <firebird/Interface.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

#ifndef KOVANTEL_COMMIT
#define KOVANTEL_COMMIT ""
#endif

namespace {

void Print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    if (!text.endsWith(QLatin1Char('\n')))
        std::fputc('\n', stream);
    std::fflush(stream);
}

QString ProgramFolder()
{
    return data::TProcessInfo::Current().ProgramFolder;
}

// "--journal": the change sets of the configured database, for a person to read; no window,
// no database connection, and the file is only read. The journal is kept under what
// identifies the database on its server; the key file the last open wrote for the
// configured spelling names it.
int PrintJournal(int argc, char** argv, const app::TCommandLine& line)
{
    QCoreApplication application(argc, argv);
    app::LoadQtTranslation(application);
    const data::TProcessInfo process = data::TProcessInfo::Current();
    const app::TCommandBranch branch = app::ChooseBranch(process.ProgramFolder, line.branch);
    if (!branch.error.isEmpty()) {
        Print(stderr, branch.error);
        return branch.exitCode;
    }
    const QString spelling = data::TMainDM::ConfiguredJournalKey(process, branch.name);
    const QString directory = data::TJournal::DefaultDirectory();
    data::TJournal journal(directory, records::RememberedStoreKey(directory, spelling));
    journal.Load(false);
    if (!journal.Notice().isEmpty())
        std::fprintf(stderr, "%s\n", journal.Notice().toLocal8Bit().constData());
    // The returns planned for its sets are named with them.
    records::TPlanStore plans(directory, journal.Key());
    app::DescribeJournal(
        journal, [](const QString& piece) { std::fputs(piece.toLocal8Bit().constData(), stdout); }, plans.Plans());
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
    app::LoadQtTranslation(application);
    const data::TProcessInfo process = data::TProcessInfo::Current();
    data::TAllBranchesDueRun run(process);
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
    if (data::ConfigurationFileName(process.ProgramFolder).isEmpty())
        Print(stderr, app::NoConfigurationText(data::ConfigurationPlaces(process.ProgramFolder)));
    // A branch that never answered still has its thread waiting in the client library:
    // the process ends without unwinding under it.
    if (run.LeftWaiting() > 0)
        std::_Exit(code);
    return code;
}

// Support asks for these before anything else; the client library is named even when it
// is missing, as that is the likeliest fault on a fresh till.
int PrintVersion(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    app::TVersionFacts facts;
    facts.version = QStringLiteral(KOVANTEL_VERSION);
    facts.commit = QStringLiteral(KOVANTEL_COMMIT);
    facts.qtVersion = QString::fromLatin1(qVersion());
    facts.clientLibrary = fb::Client::libraryName();
    try {
        fb::Client::instance().ensureLoaded();
        const unsigned v = fb::Client::instance().util()->getClientVersion();
        facts.clientVersion = QStringLiteral("%1.%2").arg(v >> 8).arg(v & 0xff);
    } catch (const fb::FbError& e) {
        facts.clientFailure = e.message();
    }
    const QString folder = ProgramFolder();
    facts.configurationFile = data::ConfigurationFileName(folder);
    facts.configurationPlaces = data::ConfigurationPlaces(folder);
    Print(stdout, app::VersionText(facts));
    return 0;
}

// Where the configuration is looked for: the program folder first, as on the host's own
// installation, then the places of an installed package; --ini names one file instead.
void SetUpConfigurationLookup(const app::TCommandLine& line)
{
    data::TConfigurationLookup lookup;
    if (!line.ini.isEmpty())
        lookup.namedFile = QFileInfo(line.ini).absoluteFilePath();
    lookup.laterFolders = data::InstalledConfigurationFolders();
    data::SetConfigurationLookup(lookup);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const app::TCommandLine line = app::ParseCommandLine(arguments);
    if (!line.error.isEmpty()) {
        Print(stderr, line.error);
        return app::UsageExitCode;
    }
    if (line.command == app::TCommand::Help) {
        Print(stdout, app::HelpText());
        return 0;
    }
    SetUpConfigurationLookup(line);
    if (!line.ini.isEmpty() && !QFileInfo(line.ini).isFile()) {
        Print(stderr, QStringLiteral("Die Konfigurationsdatei %1 (--ini) gibt es nicht.").arg(line.ini));
        return app::UsageExitCode;
    }
    switch (line.command) {
    case app::TCommand::Version:
        return PrintVersion(argc, argv);
    case app::TCommand::Journal:
        return PrintJournal(argc, argv, line);
    case app::TCommand::ApplyDue:
        return ApplyDuePlans(argc, argv);
    case app::TCommand::Status:
        return app::RunStatusCommand(argc, argv, line.branch);
    case app::TCommand::Report:
        return app::report::RunReportCommand(argc, argv, line.reportId, line.out, line.branch);
    default:
        return app::RunApplication(argc, argv);
    }
}
