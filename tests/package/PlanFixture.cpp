// The package stage's proof of the installed timer:
//   package_plan_fixture USER -- COMMAND [ARG...]
// Makes a host database on the private test server (KOVANTEL_TEST_SERVERS), the
// configuration in USER's ~/.config/kovantel-mwst/ and a plan in USER's state folder as the
// window makes it, due a few seconds ahead; hands both folders to USER, waits for the
// minute, runs COMMAND (the installed unit's command line, run as USER) and checks that the
// plan was carried out: the articles hold the new pair and the plan file is gone.
// Exit 0 when so; 1 with the reason otherwise.

#include "HostDb.h"
#include "app/pages/ArticlesModel.h"
#include "data/MainData.h"
#include "data/OpenSequence.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <stdexcept>

#include <pwd.h>
#include <unistd.h>

namespace {

int Fail(const QString& why)
{
    std::fprintf(stderr, "package_plan_fixture: %s\n", why.toLocal8Bit().constData());
    return 1;
}

void GiveTo(const QString& folder, uid_t uid, gid_t gid)
{
    if (::chown(QFile::encodeName(folder).constData(), uid, gid) != 0)
        throw std::runtime_error("chown " + folder.toStdString());
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (::lchown(QFile::encodeName(it.next()).constData(), uid, gid) != 0)
            throw std::runtime_error("chown " + it.filePath().toStdString());
}

int Run(const QStringList& arguments)
{
    const qsizetype dashes = arguments.indexOf(QStringLiteral("--"));
    if (arguments.size() < 4 || dashes != 2)
        return Fail(QStringLiteral("Aufruf: package_plan_fixture USER -- COMMAND [ARG...]"));
    const passwd* account = ::getpwnam(arguments[1].toLocal8Bit().constData());
    if (!account)
        return Fail(QStringLiteral("no user %1").arg(arguments[1]));
    const QString home = QFile::decodeName(account->pw_dir);
    const QString config = home + QStringLiteral("/.config/kovantel-mwst");
    const QString state = home + QStringLiteral("/.local/state");
    QDir().mkpath(config);
    QDir().mkpath(state);
    // The plan goes where the user's window would put it.
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));

    testsupport::HostDb host;
    host.fillStandard();
    host.addWarengruppe(2, QStringLiteral("Getränke"));
    for (int id = 1; id <= 3; ++id)
        host.addArtikel(id, QStringLiteral("Artikel %1").arg(id), 2, 1, 2);
    host.writeIni(config);

    QDateTime due;
    {
        data::TProcessInfo info;
        info.ProgramFolder = config + QLatin1Char('/');
        info.FirstArgument = QStringLiteral("/Kasse1");
        data::TMainDM dm(nullptr, info);
        const data::TOpenResult opened = data::OpenDatabase(dm);
        if (!data::IsOpen(opened.outcome))
            return Fail(QStringLiteral("the host database did not open: %1").arg(data::WhyNotOpened(opened)));
        dm.LoadVatRates();
        app::TArticlesModel page;
        page.OpenArticleData(dm);
        page.dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 2);
        page.dsoNewVatRates.SetValue(vat::TSlotSide::OutOfHouse, 2);
        for (int id = 1; id <= 3; ++id)
            page.SelectArticle(id);
        due = dm.ServerNow().addSecs(3);
        if (const data::TPlanMade made = page.PlanArticleChange(dm, due); !made.Made())
            return Fail(QStringLiteral("no plan: %1").arg(made.failure.message));
    }
    GiveTo(home + QStringLiteral("/.config"), account->pw_uid, account->pw_gid);
    GiveTo(home + QStringLiteral("/.local"), account->pw_uid, account->pw_gid);
    QThread::sleep(5);

    QProcess command;
    command.setProcessChannelMode(QProcess::ForwardedChannels);
    command.start(arguments[3], arguments.mid(4));
    if (!command.waitForFinished(120000) || command.exitStatus() != QProcess::NormalExit)
        return Fail(QStringLiteral("the command did not finish"));
    if (command.exitCode() != 0)
        return Fail(QStringLiteral("the command ended with %1").arg(command.exitCode()));
    for (const QStringList& row :
         host.rows(QStringLiteral("select artikelid, mwstsatzih, mwstsatzah from artikel order by artikelid")))
        if (row.value(1) != QStringLiteral("2") || row.value(2) != QStringLiteral("2"))
            return Fail(QStringLiteral("article %1 holds %2/%3").arg(row.value(0), row.value(1), row.value(2)));
    const QStringList plans =
        QDir(state + QStringLiteral("/kovantel-mwst")).entryList({QStringLiteral("plan-*")}, QDir::Files);
    if (!plans.isEmpty())
        return Fail(QStringLiteral("plan files left: %1").arg(plans.join(QStringLiteral(", "))));
    std::printf("Vormerkung vom %s ausgeführt: 3 Artikel auf 2/2.\n",
                due.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")).toLocal8Bit().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    try {
        return Run(QCoreApplication::arguments());
    } catch (const std::exception& e) {
        return Fail(QString::fromLocal8Bit(e.what()));
    }
}
