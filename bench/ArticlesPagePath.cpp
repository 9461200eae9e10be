// The articles page with a large article list, through the real window and its widgets,
// against the bare fetch of the same statement with every text decoded.

#include "BareClient.h"
#include "WindowControls.h"
#include "BenchHosts.h"
#include "Compare.h"
#include "Paths.h"
#include "SlowLine.h"
#include "ToolWindow.h"
#include "app/MainForm.h"
#include "data/HostStatements.h"
#include "data/MainData.h"
#include "vat/ArticlesTable.h"
#include "widgets/ArticleGrid.h"
#include "widgets/ArticleGridModel.h"
#include "widgets/PageControl.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <stdexcept>

using namespace Firebird;

namespace bench {

namespace {

// The bare reader: the statement prepared once on a connection of its own, each fetch in
// a transaction of its own; every text goes through a real Windows-1252 converter and
// the rows are kept, as any program that shows them must keep them.
class BareArticleFetch
{
public:
    // `connection`: another way to the same database (a slow line); empty: the host's own.
    explicit BareArticleFetch(testsupport::HostDb& host, const QString& connection = {})
    {
        // The decoder is a member initializer, so a missing codec is caught here, before anything
        // is attached and would need releasing.
        if (!m_decoder.isValid())
            throw std::runtime_error("no Windows-1252 decoder in this Qt");
        // An empty connection means the host's own connection string. RunLinePagePath passes the
        // slow line's route instead, so the bare side crosses the same relay.
        m_att = bare::attach(m_st, connection.isEmpty() ? host.connectionString() : connection);
        ITransaction* tr = bare::startTransaction(m_st, m_att);
        // The statement outlives the short transaction that prepared it; each later fetch starts a
        // transaction of its own.
        m_statement = bare::prepare(m_st, m_att, tr, data::sql::dseArtikel);
        // The one output message is reused for every row of every fetch.
        m_out = bare::outputMessage(m_st, m_statement);
        tr->commit(&m_st);
        m_st.check();
    }
    ~BareArticleFetch()
    {
        // The statement is freed before the attachment it belongs to is detached.
        bare::release(m_statement);
        bare::detach(m_att);
    }

    // The fields follow the statement's seven output columns in order: two texts, the id, two
    // small integers and two rates.
    struct Row
    {
        QString group, name;
        std::int32_t id = 0;
        std::int16_t ih = 0, ah = 0;
        double rateIh = 0, rateAh = 0;
    };

    std::size_t fetch()
    {
        // The rows are kept in a vector so the timing includes storing them, as the window must
        // store them too.
        std::vector<Row> rows;
        ITransaction* tr = bare::startTransaction(m_st, m_att);
        // The callback sees the same message for each row, so every value is copied out of it
        // before the next row is fetched.
        bare::fetchAll(m_st, m_statement, tr, nullptr, m_out, [&](bare::Message& m) {
            Row r;
            r.group = decode(m, 0);
            r.name = decode(m, 1);
            // getInt reads NULL as 0. The column indices depend on the column order of
            // data::sql::dseArtikel.
            r.id = static_cast<std::int32_t>(m.getInt(2));
            r.ih = static_cast<std::int16_t>(m.getInt(3));
            r.ah = static_cast<std::int16_t>(m.getInt(4));
            r.rateIh = m.getDouble(5);
            r.rateAh = m.getDouble(6);
            rows.push_back(std::move(r));
        });
        tr->commit(&m_st);
        m_st.check();
        return rows.size();
    }

private:
    // textData gives the length prefix for VARYING, the full width for CHAR and 0 for NULL, so an
    // empty string comes back for a missing name.
    QString decode(const bare::Message& m, unsigned field)
    {
        unsigned length = 0;
        const char* p = m.textData(field, length);
        return m_decoder.decode(QByteArrayView(p, length));
    }

    bare::Status m_st;
    IAttachment* m_att = nullptr;
    IStatement* m_statement = nullptr;
    bare::Message m_out;
    QStringDecoder m_decoder{"windows-1252"};
};

// Ticks the name-column box of each top-level row of the grid's model, as a user clicking every
// group would. The move paths then check that every article moved.
void TickAllGroups(widgets::TArticleGrid* grid)
{
    QAbstractItemModel* m = grid->model();
    for (int g = 0; g < m->rowCount(); ++g)
        m->setData(m->index(g, widgets::TArticleGridModel::NameColumn), Qt::Checked, Qt::CheckStateRole);
}

// "Nach Satz auswählen …" on the whole list: the counts the dialog makes while the user picks
// a slot on each side and unticks a group, then moving every article of a rule that matches
// them all; against a limit, as the dialog must answer at once. The window's refill after the
// move is the one the "tick+move" row measures.
void RunSelectByRate(const Options& o, ToolWindow& window, Table& table)
{
    const int n = o.bigArticles;
    window.requestPage(1);
    app::TMainFrm* frm = window.frm();
    vat::TArticlesTable& articles = frm->Articles().vdseArticles;
    // Each round unselects every article at its end, so a non-empty selection here means the page
    // did not start as expected.
    if (articles.Rows().empty() || articles.SelectedCount() != 0)
        throw std::runtime_error("the articles page is not as the rate rows need it");
    progress(QStringLiteral("articles page: counting and selecting by rate, %1 articles").arg(n));
    const vat::TArticleRow& first = articles.Rows().front();
    // A QSet collapses repeated groups. Taking out the first row's group leaves every other group,
    // and an empty set if all articles share one group.
    QSet<QString> allButOne;
    for (const vat::TArticleRow& r : articles.Rows())
        allButOne.insert(r.warengruppe);
    allButOne.remove(first.warengruppe);
    // Each rule adds one more condition, as the dialog would while the user picks: the first row's
    // inside slot, then its outside slot too, then every group but its own.
    const vat::TRateRule choosing[] = {
        {first.idmwstsatzih, std::nullopt, std::nullopt},
        {first.idmwstsatzih, first.idmwstsatzah, std::nullopt},
        {first.idmwstsatzih, first.idmwstsatzah, allButOne},
    };
    // The empty rule must match every article; the check below expects SelectMatching(all) to move
    // exactly n.
    const vat::TRateRule all{};
    std::vector<double> times;
    std::vector<double> windowTimes;
    for (int round = 0; round < o.pageRounds; ++round) {
        std::size_t counted = 0;
        std::size_t moved = 0;
        times.push_back(timeMs([&] {
            for (const vat::TRateRule& rule : choosing)
                counted += articles.CountMatching(rule);
            counted += articles.CountMatching(all);
            moved = articles.SelectMatching(all);
        }));
        // CountMatching(all) alone should be n, so a sum of counts below the number moved shows a
        // miscount.
        if (moved != static_cast<std::size_t>(n) || counted < moved)
            throw std::runtime_error("selecting by rate missed articles");
        // The refill and paint after the move are timed apart and reported only as a note, not
        // against the limit.
        windowTimes.push_back(timeMs([&] {
            frm->ArticlesPage().FillArticleGrids();
            window.paint();
        }));
        // Unselecting by id and refilling puts the page back where the next round expects it, with
        // nothing selected.
        for (const vat::TArticleRow& r : articles.Rows())
            frm->Articles().UnselectArticle(r.artikelid);
        frm->ArticlesPage().FillArticleGrids();
    }
    table.addLimit(QStringLiteral("3r count 4x + select by rate, %1 articles").arg(n), median(times),
                   QStringLiteral("ms"), 100);
    table.addNote(QStringLiteral("3r: the lists refilled and painted after the move took %1 ms more")
                      .arg(median(windowTimes), 0, 'f', 0));
}

} // namespace

void RunArticlesPagePaths(const Options& o, Table& table)
{
    const int n = o.bigArticles;
    // BigHost reuses one database per pair of sizes, so the sections here and other paths share
    // it.
    testsupport::HostDb& host = BigHost(n, o.bigGroups);
    // The folder is declared before the window, so it outlives the window that reads the ini from
    // it.
    QTemporaryDir folder;
    host.writeIni(folder.path());
    progress(QStringLiteral("articles page: opening the window"));
    ToolWindow window(folder.path());
    app::TMainFrm* frm = window.frm();
    BareArticleFetch bare(host);

    // Only the fetch is timed; the row count is checked outside the timing.
    auto baseline = [&] {
        std::size_t rows = 0;
        const double ms = timeMs([&] { rows = bare.fetch(); });
        if (rows != static_cast<std::size_t>(n))
            throw std::runtime_error("the bare fetch missed articles");
        return ms;
    };

    if (o.wants("enter")) {
        progress(QStringLiteral("articles page: entering with %1 articles").arg(n));
        auto enter = [&] {
            // Going to page 0 first makes each timed request of page 1 a full entry, not a no-op.
            window.requestPage(0);
            const double ms = timeMs([&] {
                window.requestPage(1);
                window.paint();
            });
            // The check runs after the timing, so a short list fails the run instead of giving a
            // fast time.
            if (testsupport::grdVorhandeneArtikel(frm)->ArticleCount() != n)
                throw std::runtime_error("the list misses articles");
            return ms;
        };
        // runPaired alternates which side goes first and returns the median of each.
        const Paired p = runPaired(o.pageRounds, enter, baseline);
        table.addRatio(QStringLiteral("2  enter articles page, %1 articles").arg(n), p.tool,
                       QStringLiteral("(bare fetch, decoded)"), p.baseline, 1.5);

        // Where the time goes, for whoever has to make it faster.
        window.requestPage(0);
        // Single untimed-pair runs that split the entry into load, fill and paint. They go only to
        // the progress output, not into the table.
        const double load = timeMs([&] { frm->Articles().OpenArticleData(*frm->Session()); });
        const double fill = timeMs([&] { frm->ArticlesPage().FillArticleGrids(); });
        testsupport::pgcVatRates(frm)->setActivePageIndex(1);
        const double paint = timeMs([&] { window.paint(); });
        progress(QStringLiteral("  of which: load %1 ms, fill %2 ms, paint %3 ms")
                     .arg(load, 0, 'f', 0)
                     .arg(fill, 0, 'f', 0)
                     .arg(paint, 0, 'f', 1));
    }

    if (o.wants("move")) {
        // The move rounds start from the articles page already shown.
        window.requestPage(1);
        progress(QStringLiteral("articles page: moving all %1 articles and back").arg(n));
        auto move = [&] {
            int moved = 0;
            const double ms = timeMs([&] {
                // One timed round trip: tick every group of the available list, move, paint, then
                // tick every group of the selected list, move back and paint. moved is read
                // between the two moves.
                TickAllGroups(testsupport::grdVorhandeneArtikel(frm));
                frm->ArticlesPage().actSelectArticleExecute();
                window.paint();
                moved = testsupport::grdAusgewArtikel(frm)->ArticleCount();
                TickAllGroups(testsupport::grdAusgewArtikel(frm));
                frm->ArticlesPage().actUnselectArticleExecute();
                window.paint();
            });
            // After the round every article must be back in the available list and none left
            // selected, or later rounds would measure something else.
            if (moved != n || testsupport::grdVorhandeneArtikel(frm)->ArticleCount() != n ||
                testsupport::grdAusgewArtikel(frm)->ArticleCount() != 0)
                throw std::runtime_error("not every article came back");
            return ms;
        };
        const Paired p = runPaired(o.pageRounds, move, baseline);
        table.addRatio(QStringLiteral("3  tick+move all %1 there and back").arg(n), p.tool,
                       QStringLiteral("(bare fetch, decoded)"), p.baseline, 0.5);
    }
    if (o.wants("rate"))
        RunSelectByRate(o, window, table);
    window.requestPage(0);
}

// Entering the page over a 30 ms line: the list's fetch is what crosses it. The bare
// fetch goes through the same line; the round trips of each side are counted.
void RunLinePagePath(const Options& o, Table& table)
{
    const int n = o.linePageArticles;
    // At least one group, since the build block takes each article's group modulo the group count:
    // 5000 articles give 25 groups, 150 give 1.
    testsupport::HostDb& host = BigHost(n, std::max(1, n / 200));
    // A delay of 15 each way makes the 30 ms round trip.
    testsupport::SlowLine line(QStringLiteral("127.0.0.1"), testsupport::TestServers::port(), 15);
    QTemporaryDir folder;
    // The ini points the window at the line's port, so the window's fetch crosses the relay.
    host.writeIni(folder.path(), QStringLiteral("127.0.0.1/%1").arg(line.port()));
    progress(QStringLiteral("articles page over a 30 ms line: %1 articles").arg(n));
    ToolWindow window(folder.path());
    app::TMainFrm* frm = window.frm();
    // route gives the bare reader a connection through the same line as the window.
    BareArticleFetch bare(host, line.route(host.connectionString()));

    std::uint64_t toolTrips = 0, bareTrips = 0;
    auto enter = [&] {
        window.requestPage(0);
        // The counts are reset before each timed entry, so toolTrips and bareTrips hold only the
        // last round of each side.
        line.resetCounts();
        const double ms = timeMs([&] {
            window.requestPage(1);
            window.paint();
        });
        toolTrips = line.roundTrips();
        if (testsupport::grdVorhandeneArtikel(frm)->ArticleCount() != n)
            throw std::runtime_error("the list misses articles");
        return ms;
    };
    auto baseline = [&] {
        std::size_t rows = 0;
        line.resetCounts();
        const double ms = timeMs([&] { rows = bare.fetch(); });
        bareTrips = line.roundTrips();
        if (rows != static_cast<std::size_t>(n))
            throw std::runtime_error("the bare fetch missed articles");
        return ms;
    };
    const Paired p = runPaired(o.pageRounds, enter, baseline);
    window.requestPage(0);
    table.addRatio(QStringLiteral("8  enter articles page over 30 ms line, %1 articles").arg(n), p.tool,
                   QStringLiteral("(bare fetch, decoded, same line)"), p.baseline, 1.2);
    table.addNote(QStringLiteral("8: round trips of the page entry %1, of the bare fetch %2")
                      .arg(toolTrips)
                      .arg(bareTrips));
}

} // namespace bench
