/*
 * Builds the large host databases the paths run against, and keeps them for the whole process.
 * BuildArticles attaches in WIN1252 and runs one execute block that inserts the groups and then
 * the articles on the server. BigHost keeps one host per pair of article and group counts: the
 * first request makes a standard host and fills it, and later requests return the same one.
 * ReleaseHosts drops them all. SetForcedWrites attaches with forced writes asked for, then checks
 * the database flag.
 */
#include "BenchHosts.h"

#include "BareClient.h"
#include "Compare.h"
#include "text/Cp1252.h"

#include <map>
#include <memory>
#include <stdexcept>

using namespace Firebird;

namespace bench {

namespace {

// Names are made by the server; the statement is sent in Windows-1252 over a connection of
// that character set, so the umlauts arrive as the host stores them.
const char* const BuildBlock = R"sql(execute block (n integer = ?, groups integer = ?) as
  declare i integer = 1;
begin
  while (i <= groups) do
  begin
    insert into warengruppe (id, bezeichnung) values (:i,
      decode(mod(:i, 6), 0, 'Getränke', 1, 'Speisen', 2, 'Weißweine', 3, 'Süßspeisen', 4, 'Kaffee & Tee',
             'Biere vom Faß') || ' ' || :i);
    i = i + 1;
  end
  i = 1;
  while (i <= n) do
  begin
    insert into artikel (artikelid, bezeichnung, warengruppe, mwstsatzih, mwstsatzah) values (:i,
      iif(mod(:i, 5000) = 0, null,
          decode(mod(:i * 7919, 9), 0, 'Käsespätzle', 1, 'Pils 0,5', 2, 'Weißbier hell', 3, 'Apfelschorle',
                 4, 'Schnitzel Wiener Art mit Pommes frites und Salat', 5, 'Brezel', 6, 'Grüner Veltliner',
                 7, 'Espresso', 'Crème brûlée') || ' ' || :i),
      iif(mod(:i, 1000) = 0, null, mod(:i * 31, :groups) + 1),
      iif(mod(:i, 1000) = 7, 7, mod(:i, 5)),
      mod(:i + 1, 5));
    i = i + 1;
  end
end)sql";

} // namespace

// Builds a mix from i: every 5000th article has no name, every 1000th has no group, and i%1000 ==
// 7 gets inside rate 7. So i=1007 has rate 7, i=1000 has no group, and i=5000 has neither a name
// nor a group. The outside rate is (i+1) mod 5.
void BuildArticles(testsupport::HostDb& host, int articles, int groups)
{
    bare::Status st;
    IAttachment* att = bare::attach(st, host.connectionString(), {false, "WIN1252"});
    ITransaction* tr = bare::startTransaction(st, att);
    // The literal is UTF-8 in the source; the statement is sent as Windows-1252 bytes to match the
    // connection's character set.
    const QByteArray sql = text::toWindows1252(QString::fromUtf8(BuildBlock));
    // Prepared as it stands: the block's own ":i" are variables, not parameters.
    IStatement* s = att->prepare(&st, tr, static_cast<unsigned>(sql.size()), sql.constData(), 3,
                                 IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    bare::Message in = bare::inputMessage(st, s);
    // The parameters are n and groups, in the order the block declares them.
    in.setInt(0, articles);
    in.setInt(1, groups);
    s->execute(&st, tr, in.meta(), in.data(), nullptr, nullptr);
    st.check();
    tr->commit(&st);
    st.check();
    bare::release(s);
    bare::detach(att);
}

namespace {
std::map<std::pair<int, int>, std::unique_ptr<testsupport::HostDb>>& Hosts()
{
    // The map is a function-local static, so it is made on first use and lives until ReleaseHosts
    // or process exit.
    static std::map<std::pair<int, int>, std::unique_ptr<testsupport::HostDb>> hosts;
    return hosts;
}
} // namespace

void ReleaseHosts()
{
    Hosts().clear();
}

testsupport::HostDb& BigHost(int articles, int groups)
{
    // operator[] inserts an empty pointer for a new pair; that empty slot is what triggers the
    // build.
    auto& h = Hosts()[{articles, groups}];
    if (!h) {
        const double ms = timeMs([&] {
            h = std::make_unique<testsupport::HostDb>();
            h->fillStandard();
            BuildArticles(*h, articles, groups);
        });
        // The build time is reported only when a host is actually made, never on reuse.
        progress(QStringLiteral("host with %1 articles in %2 groups made in %3 ms")
                     .arg(articles)
                     .arg(groups)
                     .arg(ms, 0, 'f', 0));
    }
    return *h;
}

void SetForcedWrites(testsupport::HostDb& host)
{
    bare::Status st;
    // Attaching with forced writes in the parameter block is what sets the flag; the attachment is
    // not used beyond that.
    IAttachment* att = bare::attach(st, host.connectionString(), {true, {}});
    bare::detach(att);
    // mon$forced_writes is read back through the host, so the change is confirmed on the database
    // itself.
    if (host.scalar(QStringLiteral("select mon$forced_writes from mon$database")).toInt() != 1)
        throw std::runtime_error("forced writes could not be set");
}

} // namespace bench
