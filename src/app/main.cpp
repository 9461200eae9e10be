#include "app/JournalText.h"
#include "app/MainForm.h"
#include "app/report/ReportCommand.h"
#include "data/MainData.h"
#include "records/StoreKey.h"

#include <QCoreApplication>

#include <cstdio>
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

// "--apply-due": carries out every planned change whose time has come, without a window,
// for a timer that runs it every minute around the change. One line per plan; a plan that
// cannot be read or taken (damaged, another database's, its files cannot be renamed) is
// named. The exit code tells the timer's log: 0 all written, 1 anything skipped, failed or
// not readable, 2 no connection.
int ApplyDuePlans(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    data::TMainDM dm(nullptr);
    int outcome = data::ooNotOpened;
    try {
        outcome = dm.OpenBranchOffice();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", data::TDbFailure::From(e).message.toLocal8Bit().constData());
    }
    if (outcome == data::ooNoConfiguration) {
        std::fputs("Konfigurationsdatei nicht gefunden.\n", stderr);
        return 2;
    }
    if (outcome != data::ooReady && outcome != data::ooReadyBeforeChangeDate) {
        std::fputs("Datenbank konnte nicht geöffnet werden.\n", stderr);
        for (const auto& attempt : dm.ConnectAttempts())
            if (!attempt.failure.isEmpty())
                std::fprintf(stderr, "  %s: %s\n", attempt.connection.toLocal8Bit().constData(),
                             attempt.failure.toLocal8Bit().constData());
        if (!dm.OpenFailure().message.isEmpty())
            std::fprintf(stderr, "  %s\n", dm.OpenFailure().message.toLocal8Bit().constData());
        return 2;
    }
    int code = 0;
    for (const auto& r : dm.ApplyDuePlans()) {
        const QString line =
            QStringLiteral("%1  %2  geschrieben %3, übersprungen %4, fehlgeschlagen %5%6\n")
                .arg(r.due.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                     r.kind == data::TPageKind::General ? QStringLiteral("Allgemein") : QStringLiteral("Artikel"))
                .arg(r.written)
                .arg(r.skipped)
                .arg(r.failed)
                .arg(r.carriedOut ? QString() : QStringLiteral(" (bleibt vorgemerkt)"));
        std::fputs(line.toLocal8Bit().constData(), stdout);
        for (const QString& why : r.reasons)
            std::fprintf(stdout, "    %s\n", why.toLocal8Bit().constData());
        if (r.skipped > 0 || r.failed > 0 || !r.carriedOut)
            code = 1;
    }
    for (const QString& problem : dm.PlanProblems()) {
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
        code = 1;
    }
    const QString journalFailure = dm.TakeJournalFailure();
    if (!journalFailure.isEmpty()) {
        // Written to the database but not to the journal: it cannot be taken back.
        std::fprintf(stderr, "Das Änderungsjournal konnte nicht geschrieben werden: %s\n",
                     journalFailure.toLocal8Bit().constData());
        code = 1;
    }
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
