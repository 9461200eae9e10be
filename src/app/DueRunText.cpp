#include "app/DueRunText.h"

#include "app/ConnectionsText.h"
#include "data/SameDatabase.h"

namespace app {

namespace {

QString PlanLine(const data::TPlanResult& r)
{
    return QStringLiteral("%1  %2  geschrieben %3, übersprungen %4, fehlgeschlagen %5%6")
        .arg(r.due.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
             r.kind == data::TPageKind::General ? QStringLiteral("Allgemein") : QStringLiteral("Artikel"))
        .arg(r.written)
        .arg(r.skipped)
        .arg(r.failed)
        .arg(r.carriedOut ? QString() : QStringLiteral(" (bleibt vorgemerkt)"));
}

// A reason under its line; the client's messages run over several lines.
QString Indented(const QString& why)
{
    return QStringLiteral("    ") + QString(why).replace(QLatin1Char('\n'), QStringLiteral("\n    "));
}

} // namespace

void DescribeDueRun(const data::TBranchDueOutcome& branch, const std::function<void(const QString&)>& out,
                    const std::function<void(const QString&)>& err)
{
    // Without [Filialen] there is one database and no name to tell it by.
    const QString head = branch.name.isEmpty() ? QString() : branch.name + QStringLiteral("  ");
    const QString prefix = branch.name.isEmpty() ? QString() : branch.name + QStringLiteral(": ");
    if (branch.noConfiguration) {
        err(QStringLiteral("Konfigurationsdatei nicht gefunden."));
        return;
    }
    if (!branch.sameAs.isEmpty()) {
        out(head + data::TSameDatabase::Text(branch.sameAs));
        return;
    }
    if (!branch.reached) {
        out(head + (branch.attempts > 1
                        ? QStringLiteral("Datenbank konnte auch nach %1 Versuchen nicht geöffnet werden "
                                         "(Vormerkungen bleiben).")
                              .arg(branch.attempts)
                        : QStringLiteral("Datenbank konnte nicht geöffnet werden (Vormerkungen bleiben).")));
        for (const QString& why : branch.whyNotReached)
            out(Indented(why));
    } else if (branch.attempts > 1) {
        out(head + QStringLiteral("erreicht beim %1. Versuch").arg(branch.attempts));
    }
    for (const data::TPlanResult& r : branch.plans) {
        out(head + PlanLine(r));
        for (const QString& why : r.reasons)
            out(Indented(why));
    }
    // Due by this machine's clock, not yet by the server's, which runs behind.
    for (const data::TPlan& plan : branch.notYetDue)
        out(head + QStringLiteral("%1  %2  noch nicht fällig, Uhr des Servers: %3")
                       .arg(plan.due.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                            plan.kind == data::TPageKind::General ? QStringLiteral("Allgemein")
                                                                  : QStringLiteral("Artikel"),
                            branch.serverNow.toString(QStringLiteral("HH:mm"))));
    if (branch.Written() > 0) {
        const QString notice = ConnectedTillsNotice(branch.tills);
        if (!notice.isEmpty()) {
            out(head + notice);
            for (const QString& line : ConnectedTillsDetails(branch.tills).split(QLatin1Char('\n')))
                out(Indented(line));
        }
    }
    for (const QString& problem : branch.planProblems)
        err(prefix + problem);
    // The journal's history set aside or damaged: what it held can no longer be taken back.
    if (!branch.journalNotice.isEmpty())
        err(prefix + branch.journalNotice);
    // Written to the database but not to the journal: it cannot be taken back.
    if (!branch.journalFailure.isEmpty())
        err(prefix + QStringLiteral("Das Änderungsjournal konnte nicht geschrieben werden: %1").arg(branch.journalFailure));
}

} // namespace app
