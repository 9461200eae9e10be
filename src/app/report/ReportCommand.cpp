#include "app/report/ReportCommand.h"

#include "app/report/ReportFiles.h"
#include "app/report/ReportSource.h"
#include "data/Configuration.h"
#include "data/MainData.h"
#include "records/StoreKey.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>

namespace app::report {

namespace {

void Tell(FILE* to, const QString& text)
{
    std::fprintf(to, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

int RunReportCommand(int argc, char** argv)
{
    QString id;
    QString out;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--report") == 0 && i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
            id = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = QString::fromLocal8Bit(argv[++i]);
    }
    // The PDF needs fonts, which come with a GUI application; a timer or a remote shell has
    // no display to offer it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (out.isEmpty()) {
        Tell(stderr, QStringLiteral("Aufruf: kovantel-mwst --report [Kennung|letzte] --out Datei.pdf|Datei.csv"));
        return 1;
    }
    const data::TProcessInfo process = data::TProcessInfo::Current();
    const QString spelling = data::TMainDM::ConfiguredJournalKey(process);
    if (spelling.isEmpty()) {
        Tell(stderr, QStringLiteral("Konfigurationsdatei nicht gefunden."));
        return 1;
    }
    const QString directory = records::TJournal::DefaultDirectory();
    const QString key = records::RememberedStoreKey(directory, spelling);
    records::TJournal journal(directory, key);
    journal.Load(false);
    if (!journal.Notice().isEmpty())
        Tell(stderr, journal.Notice());
    records::TPlanStore plans(directory, key);

    TReportContext context;
    context.branchOffice = data::ConfiguredBranchOfficeName(data::ConfigurationFileName(process.ProgramFolder));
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
    const TWriteResult written = WriteReport(*report, out);
    if (!written.ok) {
        Tell(stderr, QStringLiteral("Der Bericht konnte nicht geschrieben werden: %1").arg(written.failure));
        return 1;
    }
    Tell(stdout, QStringLiteral("Bericht geschrieben: %1").arg(QDir::toNativeSeparators(out)));
    // Written, but not whole: a timer's log must not take it for the complete set.
    if (!report->damagedLines.empty()) {
        Tell(stderr, DamageText(*report));
        return 2;
    }
    return 0;
}

} // namespace app::report
