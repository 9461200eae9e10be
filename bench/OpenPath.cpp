// The open sequence: the tool's data module reading Kovantel.ini, connecting and running
// its four reads, against a bare client that connects and runs the same statements, each
// in a transaction of its own.

#include "BareClient.h"
#include "Compare.h"
#include "HostDb.h"
#include "Paths.h"
#include "SlowLine.h"
#include "data/HostStatements.h"
#include "data/MainData.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <QDate>
#include <QTemporaryDir>

#include <stdexcept>

using namespace Firebird;

namespace bench {

namespace {

// The computer name that the tool's data module runs under. The bare side binds the same name to
// look up its register.
const char* const Station = "Kasse3";

// One read as the tool does it: its own transaction, the statement prepared on this
// attachment, every row fetched.
template <class Bind, class Row>
void Read(bare::Status& st, IAttachment* att, std::vector<IStatement*>& prepared, const char* sql,
          Bind&& bind, Row&& row)
{
    // Each read starts and commits a transaction of its own. The prepared statement is kept in
    // prepared and released by the caller only after timing.
    ITransaction* tr = bare::startTransaction(st, att);
    IStatement* s = bare::prepare(st, att, tr, sql);
    prepared.push_back(s);
    bare::Message in = bare::inputMessage(st, s);
    bare::Message out = bare::outputMessage(st, s);
    bind(in);
    // Passes no input message when the statement has no parameters.
    bare::fetchAll(st, s, tr, in.count() ? &in : nullptr, out, row);
    tr->commit(&st);
    // Checks the status once the commit has run.
    st.check();
}

} // namespace

namespace {

// Over a line, both sides go through it and their round trips are counted.
void OpenSequenceRow(const Options& o, Table& table, testsupport::SlowLine* line)
{
    // With line null both sides connect directly on loopback; with a line both are routed through
    // it and its round trips are counted.
    progress(line ? QStringLiteral("open sequence over a 30 ms line") : QStringLiteral("open sequence"));
    // A till: a handful of registers and a staff list.
    testsupport::HostDb host;
    host.fillStandard();
    for (int k = 2; k <= 5; ++k)
        host.addKasse(k, QStringLiteral("Kasse%1").arg(k));
    for (int m = 2; m <= 25; ++m)
        host.addMitarbeiter(m, QStringLiteral("Vorname%1").arg(m),
                            QStringLiteral("Müller-Lüdenscheidt %1").arg(m),
                            QStringLiteral("login%1").arg(m));
    QTemporaryDir folder;
    // Over a line, the ini points the tool at the line's port, so the tool and the bare side cross
    // the same delay.
    host.writeIni(folder.path(), line ? QStringLiteral("127.0.0.1/%1").arg(line->port()) : QString());
    std::uint64_t toolTrips = 0, bareTrips = 0;
    // Counts are reset at the start of each round and read after it, so toolTrips and bareTrips
    // hold only the last round of each side.
    auto startCount = [&] {
        if (line)
            line->resetCounts();
    };
    auto trips = [&] { return line ? line->roundTrips() : 0; };

    data::TProcessInfo info;
    info.ProgramFolder = folder.path() + QLatin1Char('/');
    info.ComputerName = QString::fromLatin1(Station);
    // One data module serves all rounds; each tool round opens it and then closes it outside the
    // timed part.
    data::TMainDM dm(nullptr, info);

    auto tool = [&] {
        data::OpenOutcome outcome = data::OpenOutcome::NotOpened;
        startCount();
        // Only OpenDatabase is timed; any outcome short of Ready ends the run.
        const double ms = timeMs([&] { outcome = data::OpenDatabase(dm).outcome; });
        toolTrips = trips();
        if (outcome != data::OpenOutcome::Ready)
            throw std::runtime_error("the tool's open sequence did not reach ready");
        dm.CloseDatabase();
        return ms;
    };

    const QString connection = line ? line->route(host.connectionString()) : host.connectionString();
    auto baseline = [&] {
        bare::Status st;
        IAttachment* att = nullptr;
        std::vector<IStatement*> prepared;
        int version = 0, employees = 0, kasse = 0;
        QDate date;
        startCount();
        const double ms = timeMs([&] {
            // The attach is inside the timed part, because the tool's open sequence connects too.
            att = bare::attach(st, connection);
            auto none = [](bare::Message&) {};
            Read(st, att, prepared, data::sql::dseDatenbankversion, none,
                 [&](bare::Message& m) { version = m.getText(1).split('.').value(0).toInt(); });
            Read(st, att, prepared, data::sql::dseMitarbeiter, none, [&](bare::Message&) { ++employees; });
            Read(
                st, att, prepared, data::sql::dseKassenID,
                [](bare::Message& in) { in.setText(0, Station, std::strlen(Station)); },
                [&](bare::Message& m) {
                    // Only the first row's register id is kept.
                    if (!kasse)
                        kasse = static_cast<int>(m.getInt(0));
                });
            Read(st, att, prepared, data::sql::dseServerDatum, none, [&](bare::Message& m) {
                std::int32_t days = 0;
                std::memcpy(&days, m.raw(0), sizeof days);
                date = QDate::fromJulianDay(days + 2400001);
            });
        });
        bareTrips = trips();
        // Statements are released and the attachment detached outside the timed part.
        for (IStatement*& s : prepared)
            bare::release(s);
        bare::detach(att);
        // The bare side must read what the tool read: version 8 from the text before the first
        // dot, 25 employees, the same register id that the tool found, and a valid server date.
        if (version != 8 || employees != 25 || kasse != dm.KassenID || !date.isValid())
            throw std::runtime_error("the bare open sequence read something else");
        return ms;
    };

    if (!line) {
        // The ratio holds when tool ≤ 1.2 × baseline; for example, a baseline median of 40 ms
        // allows the tool up to 48 ms.
        const Paired p = runPaired(o.openRounds, tool, baseline);
        table.addRatio(QStringLiteral("4  open sequence"), p.tool, QStringLiteral("(bare connect + 4 reads)"),
                       p.baseline, 1.2);
        return;
    }
    const Paired p = runPaired(o.lineOpenRounds, tool, baseline);
    table.addRatio(QStringLiteral("9  open sequence over 30 ms line"), p.tool,
                   QStringLiteral("(bare connect + 4 reads, same line)"), p.baseline, 1.2);
    // These are the round trips of the last round of each side.
    table.addNote(QStringLiteral("9: round trips of the open sequence %1, of the bare one %2")
                      .arg(toolTrips)
                      .arg(bareTrips));
}

} // namespace

void RunOpenPath(const Options& o, Table& table)
{
    OpenSequenceRow(o, table, nullptr);
}

void RunLineOpenPath(const Options& o, Table& table)
{
    testsupport::SlowLine line(QStringLiteral("127.0.0.1"), testsupport::TestServers::port(), 15);
    OpenSequenceRow(o, table, &line);
}

} // namespace bench
