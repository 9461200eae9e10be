#include "data/BranchOverview.h"

#include "data/HostStatements.h"
#include "data/OpenSequence.h"
#include "data/TransactionSteps.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>

#include <algorithm>
#include <memory>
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

// Asked for, only the connection itself tells whether the server agreed (Firebird 3 keeps
// it out of the monitoring tables); a server that cannot say does not make the branch
// unreadable.
TWireCompression ReadCompression(TMainDM& dm)
try {
    if (!dm.dbKovantel.WireCompression)
        return TWireCompression::NotAsked;
    fb::FbDataSet asked(&dm.dbKovantel, &dm.trcKovantel, QString::fromUtf8(sql::dseLeitungKomprimiert));
    QString value;
    ReadStep(dm.trcKovantel, {&asked}, [&] {
        asked.Open();
        if (!asked.Eof())
            value = asked.FieldByName(QStringLiteral("komprimiert")).AsString().trimmed();
    });
    if (value.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        return TWireCompression::On;
    if (value.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return TWireCompression::Off;
    return TWireCompression::Unknown;
} catch (const std::exception&) {
    return TWireCompression::Unknown;
}

std::vector<TBranchPlan> PlansOf(TMainDM& dm)
{
    std::vector<TBranchPlan> plans;
    for (const TPlan& plan : dm.Plans()) {
        TBranchPlan p;
        p.due = plan.due;
        p.kind = plan.kind;
        p.items = plan.kind == TPageKind::General ? plan.rateSlots.size() : plan.articles.size();
        p.isReturn = plan.isReturn;
        p.claimed = plan.claimed;
        p.reason = plan.reason;
        plans.push_back(std::move(p));
    }
    return plans;
}

// The server's wall clock against this machine's, both read as wall clocks: a server in
// another zone whose clock is right by its own zone still differs, as it dates plans so.
qint64 ClockAheadSecs(const QDateTime& serverNow)
{
    const QDateTime here = QDateTime::currentDateTime();
    return QDateTime(here.date(), here.time(), Qt::UTC).secsTo(serverNow);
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
    // The client's connect bound ran out: told as the runner's own bound is, whichever of
    // the two came first.
    const QString silent = QStringLiteral("keine Antwort innerhalb von ");
    for (const TConnectAttempt& attempt : opened.attempts)
        if (attempt.failure.startsWith(silent))
            return attempt.failure.section(QStringLiteral(" ("), 0, 0);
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
        o.serverNow = dm.ServerNow();
        o.clockAheadSecs = ClockAheadSecs(o.serverNow);
        o.compression = ReadCompression(dm);
        o.rates = dm.LoadVatRates();
        o.plans = PlansOf(dm);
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

std::size_t TBranchOverview::DuePlans() const
{
    return static_cast<std::size_t>(
        std::count_if(plans.begin(), plans.end(), [this](const TBranchPlan& p) { return p.due <= serverNow; }));
}

std::vector<TBranchOverview> ReadBranchOverviews(const TProcessInfo& process, const QStringList& names,
                                                 TBranchRunner& runner,
                                                 const std::function<void(int, const TBranchOverview&)>& onResult)
{
    auto same = std::make_shared<TSameDatabase>(process);
    same->ClaimConfigured(names);
    return runner.Run<TBranchOverview>(
        names,
        [process, same](const QString& name, TBranchContext& context) {
            return ReadBranchOverview(process, name, &context, same.get());
        },
        [](const TBranchEnd& end) {
            TBranchOverview o;
            o.name = end.name;
            if (end.state == TBranchState::Cancelled)
                o.cancelled = true;
            else
                o.why = end.why;
            return o;
        },
        onResult);
}

} // namespace data
