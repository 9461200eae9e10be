// The tool's article save against a floor: the same work done the simplest way the bare
// client has that still keeps each article a unit of its own. Each article's update and
// entry sit in an inner block with its own handler, one execute block carries 100 of them,
// prepared once before the clock starts, all in one transaction with one commit. What the
// tool spends beyond it is its own: the journal and its syncs, the per-article results,
// the progress, the commits of its batches.

#include "BareClient.h"
#include "BenchHosts.h"
#include "Compare.h"
#include "ConnectedModule.h"
#include "Paths.h"
#include "SaveSides.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

using namespace Firebird;
using testsupport::HostDb;

namespace bench {

namespace {

constexpr int ArticlesPerBlock = 100;

// The block for `count` articles: the new pair once, then an id and an entry per article.
// The inner block's handler takes back only its own article, as a savepoint would. The
// article's two statements sit in a procedure of the block's own: written out a hundred
// times they would pass the server's limit of 256 contexts per request.
QByteArray BlockText(int count)
{
    QByteArray head = "  ih smallint = ?, ah smallint = ?";
    QByteArray body;
    for (int k = 0; k < count; ++k) {
        const QByteArray n = QByteArray::number(k);
        head += ",\n  i" + n + " integer = ?, t" + n + " type of column vorgangsprotokoll.vorgang = ?";
        body += "  begin\n    execute procedure a(:i" + n + ", :t" + n +
                ", :ih, :ah);\n    when any do begin end\n  end\n";
    }
    const QByteArray unit =
        "  declare procedure a (id integer, t type of column vorgangsprotokoll.vorgang, ih smallint, ah "
        "smallint)\n"
        "  as\n"
        "  begin\n"
        "    update artikel set mwstsatzih = :ih, mwstsatzah = :ah where artikelid = :id;\n"
        "    insert into vorgangsprotokoll (kellnerid, kellner, vorgang, kassenid, kategorie, vorgangsnr, "
        "signaturtyp) values (0, '', :t, 1, 9, 0, 0);\n"
        "  end\n";
    return "execute block (\n" + head + ")\nas\n" + unit + "begin\n" + body + "end";
}

class FloorSaver
{
public:
    explicit FloorSaver(HostDb& host) { m_att = bare::attach(m_st, host.connectionString()); }
    ~FloorSaver()
    {
        for (auto& [count, block] : m_blocks)
            bare::release(block.statement);
        bare::detach(m_att);
    }

    // Prepared before the clock starts: the floor pays no prepare.
    void prepare(int n)
    {
        ITransaction* tr = bare::startTransaction(m_st, m_att);
        for (int from = 0; from < n; from += ArticlesPerBlock)
            block(std::min(ArticlesPerBlock, n - from), tr);
        tr->commit(&m_st);
        m_st.check();
    }

    double save(const std::vector<BareEntry>& entries)
    {
        return timeMs([&] {
            ITransaction* tr = bare::startTransaction(m_st, m_att);
            for (std::size_t from = 0; from < entries.size(); from += ArticlesPerBlock) {
                const int count =
                    static_cast<int>(std::min<std::size_t>(ArticlesPerBlock, entries.size() - from));
                Block& b = block(count, tr);
                b.in.setInt(0, SaveNewInHouse);
                b.in.setInt(1, SaveNewOutOfHouse);
                for (int k = 0; k < count; ++k) {
                    const BareEntry& e = entries[from + static_cast<std::size_t>(k)];
                    b.in.setInt(2 + 2 * static_cast<unsigned>(k), e.id);
                    b.in.setText(3 + 2 * static_cast<unsigned>(k), e.text.constData(),
                                 static_cast<std::size_t>(e.text.size()));
                }
                b.statement->execute(&m_st, tr, b.in.meta(), b.in.data(), nullptr, nullptr);
                m_st.check();
            }
            tr->commit(&m_st);
            m_st.check();
        });
    }

private:
    struct Block
    {
        IStatement* statement = nullptr;
        bare::Message in;
    };
    Block& block(int count, ITransaction* tr)
    {
        auto it = m_blocks.find(count);
        if (it != m_blocks.end())
            return it->second;
        // Prepared as written: the block's own ":name" references are not parameters.
        const QByteArray text = BlockText(count);
        Block b;
        b.statement = m_att->prepare(&m_st, tr, static_cast<unsigned>(text.size()), text.constData(), 3,
                                     IStatement::PREPARE_PREFETCH_METADATA);
        m_st.check();
        b.in = bare::inputMessage(m_st, b.statement);
        return m_blocks.emplace(count, std::move(b)).first->second;
    }

    bare::Status m_st;
    IAttachment* m_att = nullptr;
    std::map<int, Block> m_blocks;
};

// The server's CPU milliseconds since `before`, noted in `into`; 0 when not known.
double ServerCpuSince(const std::optional<double>& before, std::vector<double>& into)
{
    const std::optional<double> now = serverCpuMs();
    if (!before || !now)
        return 0;
    into.push_back(*now - *before);
    return into.back();
}

void FloorRow(Table& table, int n, int rounds)
{
    progress(QStringLiteral("article save against its floor: %1 articles, forced writes on").arg(n));
    HostDb host;
    host.fillStandard();
    BuildArticles(host, n, 500);
    SetForcedWrites(host);
    ResetSaveArticles(host);
    data::TMainDM dm(nullptr, testsupport::tillProcess());
    testsupport::connectModule(dm, host.connectionString());
    dm.LoadVatRates();
    const std::shared_ptr<BareSaverHandle> lister = OpenBareSaver(host, {});
    FloorSaver floor(host);
    floor.prepare(n);

    std::vector<double> whole;
    std::vector<double> toolCpu;
    std::vector<double> floorCpu;
    const Paired p = runPaired(
        rounds,
        [&] {
            double committed = 0;
            double spent = -1;
            whole.push_back(TimeToolSave(dm, host, n, &committed, &spent));
            if (spent >= 0)
                toolCpu.push_back(spent);
            progress(QStringLiteral("  tool: %1 ms to its last commit, %2 ms with the list read again, "
                                    "server CPU %3 ms")
                         .arg(committed, 0, 'f', 0)
                         .arg(whole.back(), 0, 'f', 0)
                         .arg(spent, 0, 'f', 0));
            return committed;
        },
        [&] {
            ResetSaveArticles(host);
            const std::vector<BareEntry> entries = BareEntries(*lister);
            const std::optional<double> cpu = serverCpuMs();
            const double ms = floor.save(entries);
            const double spent = ServerCpuSince(cpu, floorCpu);
            ExpectSaved(host, n, "the floor");
            progress(
                QStringLiteral("  floor: %1 ms, server CPU %2 ms").arg(ms, 0, 'f', 0).arg(spent, 0, 'f', 0));
            return ms;
        });
    table.addRatio(QStringLiteral("1g article save to its last commit, %1 articles").arg(n), p.tool,
                   QStringLiteral("(floor: block per 100, inner block per article, one commit)"), p.baseline,
                   1.5);
    table.addNote(QStringLiteral("1g %1: the tool's save with the list read again %2 ms (median)")
                      .arg(n)
                      .arg(median(whole), 0, 'f', 0));
    if (!toolCpu.empty() && !floorCpu.empty())
        table.addNote(
            QStringLiteral("1g %1: the server's CPU time, tool %2 ms, floor %3 ms (medians), ratio %4")
                .arg(n)
                .arg(median(toolCpu), 0, 'f', 0)
                .arg(median(floorCpu), 0, 'f', 0)
                .arg(median(toolCpu) / std::max(1.0, median(floorCpu)), 0, 'f', 2));
}

} // namespace

void RunSaveFloorPaths(const Options& o, Table& table)
{
    if (o.wants("floor"))
        FloorRow(table, o.floorArticles, o.saveRounds);
    if (o.wants("bigfloor"))
        FloorRow(table, o.bigFloorArticles, o.bigFloorRounds);
}

} // namespace bench
