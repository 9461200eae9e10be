#include "app/MainForm.h"
#include "data/MainData.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

// "--journal": the change sets of the configured database, for a person to read; no window,
// no database connection, and the file is only read.
int PrintJournal(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString key = data::TMainDM::ConfiguredJournalKey(data::TProcessInfo::Current());
    if (key.isEmpty()) {
        std::fputs("Konfigurationsdatei nicht gefunden.\n", stderr);
        return 1;
    }
    data::TJournal journal(data::TJournal::DefaultDirectory(), key);
    journal.Load(false);
    if (!journal.Notice().isEmpty())
        std::fprintf(stderr, "%s\n", journal.Notice().toLocal8Bit().constData());
    std::fputs(journal.Describe().toLocal8Bit().constData(), stdout);
    return journal.Notice().isEmpty() ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--journal") == 0)
            return PrintJournal(argc, argv);
    return app::RunApplication(argc, argv);
}
