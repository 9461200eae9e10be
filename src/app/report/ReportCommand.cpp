#include "app/report/ReportCommand.h"

#include "app/CommandLine.h"
#include "app/QtTranslation.h"

#include "app/report/ReportFiles.h"
#include "app/report/ReportSource.h"
#include "data/Configuration.h"
#include "data/MainData.h"
#include "records/StoreKey.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

namespace app::report {

namespace {

void Tell(FILE* to, const QString& text)
{
    std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

int RunReportCommand(int argc, char** argv, const QString& id, const QString& out, const QString& branch)
{
    // The PDF needs fonts, which come with a GUI application; a timer or a remote shell has
    // no display to offer it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    LoadQtTranslation(application);
    const data::TProcessInfo process = data::TProcessInfo::Current();
    const TCommandBranch choice = ChooseBranch(process.ProgramFolder, branch);
    if (!choice.error.isEmpty()) {
        Tell(stderr, choice.error);
        return choice.exitCode;
    }
    const QString spelling = data::TMainDM::ConfiguredJournalKey(process, choice.name);
    // In a chain the same id names nothing in another branch's journal, and "letzte" means
    // this branch's latest: the reader must know which journal answered.
    if (choice.chain)
        Tell(stdout, QStringLiteral("Filiale: %1").arg(choice.shownName));
    const QString directory = records::TJournal::DefaultDirectory();
    const QString key = records::RememberedStoreKey(directory, spelling);
    records::TJournal journal(directory, key);
    journal.Load(false);
    if (!journal.Notice().isEmpty())
        Tell(stderr, journal.Notice());
    records::TPlanStore plans(directory, key);

    TReportContext context;
    context.branchOffice = choice.shownName;
    context.database = spelling;
    context.version = QStringLiteral(KOVANTEL_VERSION);
    const std::optional<TReport> report = LoadReport(journal, plans.Plans(), id, context);
    if (!report) {
        Tell(stderr, id.isEmpty() || id == LatestKeyword
                         ? QStringLiteral("Das Änderungsjournal enthält keine Änderung.")
                         : QStringLiteral("Keine Änderung und keine Vormerkung mit der Kennung %1 (--journal zeigt "
                                          "die Kennungen).")
                               .arg(id));
        return 1;
    }
    const TWriteResult written =
        out.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? WriteCsv(*report, out) : WritePdf(*report, out);
    if (!written.ok) {
        Tell(stderr, QStringLiteral("Der Bericht konnte nicht geschrieben werden: %1").arg(written.failure));
        return 1;
    }
    Tell(stdout, QStringLiteral("Bericht geschrieben: %1").arg(QDir::toNativeSeparators(out)));
    // Written, but not whole: a timer's log must not take it for the complete set.
    if (const QString damage = DamageText(*report); !damage.isEmpty()) {
        Tell(stderr, damage);
        return 2;
    }
    return 0;
}

} // namespace app::report
