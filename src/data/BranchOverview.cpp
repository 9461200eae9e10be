#include "data/BranchOverview.h"

#include "data/HostStatements.h"
#include "data/OpenSequence.h"
#include "data/TransactionSteps.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>

#include <optional>

namespace data {

namespace {

// This process's own connections (the window's, another branch's session of this overview
// naming the same database) are none of the others a technician asks about.
bool IsThisProcess(const TOtherConnection& c)
{
    return c.pid == QCoreApplication::applicationPid() && c.host == QSysInfo::machineHostName() &&
           QFileInfo(c.process).fileName() == QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// The database's version as the host writes it ("8.60.10.68"); the open reads its first number.
QString VersionText(TMainDM& dm)
try {
    fb::FbDataSet version(&dm.dbKovantel, &dm.trcKovantel, QString::fromUtf8(sql::dseDatenbankversion));
    QString text;
    ReadStep(dm.trcKovantel, {&version}, [&] {
        version.Open();
        if (!version.Eof())
            text = version.FieldByName(QStringLiteral("VarWert")).AsString().trimmed();
    });
    return text;
} catch (const std::exception&) {
    return {}; // the open read it a moment ago; its first number stands in
}

// One reason in German for the cell; the client's words go to the details.
QString ShortReason(const TOpenResult& opened)
{
    if (opened.outcome == OpenOutcome::NoConfiguration)
        return QStringLiteral("Konfigurationsdatei nicht gefunden.");
    if (opened.outcome == OpenOutcome::VersionTooOld)
        return QStringLiteral("Datenbankversion ist niedriger als Version 6.");
    if (!opened.failure.message.isEmpty())
        return QStringLiteral("Datenbank geöffnet, dann Fehler beim Lesen");
    return QStringLiteral("keine Verbindung zur Datenbank");
}

} // namespace

TBranchOverview ReadBranchOverview(const TProcessInfo& process, const QString& name, TBranchContext* context,
                                   TSameDatabase* same)
{
    TBranchOverview o;
    o.name = name;
    if (same) {
        o.sameAs = same->SameAsConfigured(name);
        if (!o.sameAs.isEmpty())
            return o;
    }
    TMainDM dm(nullptr, process);
    std::optional<TBranchSession> session;
    if (context)
        session.emplace(*context, dm);
    dm.FilialeName = name;
    try {
        const TOpenResult opened = OpenDatabase(dm);
        if (!IsOpen(opened.outcome)) {
            o.why = ShortReason(opened);
            o.details = WhyNotOpened(opened);
            return o;
        }
        if (context && !context->Opened())
            return o;
        o.reachable = true;
        if (same) {
            o.sameAs = same->Claim(dm.JournalKey(), name);
            if (!o.sameAs.isEmpty())
                return o;
        }
        o.version = dm.DatabaseVersion;
        o.versionText = VersionText(dm);
        o.rates = dm.LoadVatRates();
        for (const TPlan& plan : dm.Plans())
            if (!plan.claimed)
                ++o.pendingPlans;
        const auto& sets = dm.Journal().Sets();
        if (!sets.empty())
            o.lastChange = sets.back();
        o.tills = TConnectedTillsReader(dm.dbKovantel).Read();
        std::erase_if(o.tills.others, IsThisProcess);
    } catch (const std::exception& e) {
        // Reachable at first, then failing: what was read stays, the rest says why.
        o.why = TDbFailure::From(e).Explanation();
    }
    return o;
}

} // namespace data
