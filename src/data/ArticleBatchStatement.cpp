#include "data/ArticleBatchStatement.h"

#include "fb/FbDatabase.h"
#include "fb/FbError.h"
#include "fb/FbStatement.h"
#include "fb/FbTransaction.h"
#include "vat/ChangePreview.h"
#include "vat/ProtocolText.h"

#include <QStringList>

namespace data {

namespace {

// The pieces of an article's entry around its name and rates; the entry reads exactly as
// vat::ArticleChangeText writes it for the one-article path.
const char16_t* const HeadBefore = u"Artikel VK \"";
const char16_t* const HeadAfter = u"\" ge\u00e4ndert";
const char16_t* const LineInHouse = u"\r\nMwst Satz im Haus: ";
const char16_t* const LineOutOfHouse = u"\r\nMwst Satz au\u00dfer Haus: ";
const char16_t* const Arrow = u" %---> ";
const char16_t* const LineEnd = u" %";

// The values every article's unit reads besides its own: the rate texts, the entry's
// pieces and the protocol's columns.
const char* const SharedHead =
    "r0 varchar(40) = :r0, r1 varchar(40) = :r1, r2 varchar(40) = :r2, r3 varchar(40) = :r3, "
    "r4 varchar(40) = :r4, rx varchar(40) = :rx, k1 varchar(40) = :k1, k2 varchar(40) = :k2, "
    "li varchar(60) = :li, la varchar(60) = :la, pf varchar(20) = :pf, pe varchar(20) = :pe, "
    "kid integer = :kid, kn type of column vorgangsprotokoll.kellner = :kn, ks integer = :ks, "
    "kt integer = :kt";
const char* const SharedArgs = "r0, r1, r2, r3, r4, rx, k1, k2, li, la, pf, pe, kid, kn, ks, kt";

// One article's unit. The update changes only a row that passes the guard and is not on
// the new pair already, so that a row left alone is neither touched nor locked; a row it
// skipped is read to tell why. Errors leave the procedure, which takes back its own work.
const char* const UnitProcedure = R"sql(
  declare procedure a (
    id integer, pr smallint, gi integer, ga integer,
    bi smallint, ni integer, ba smallint, na integer,
    nm type of column artikel.bezeichnung,
    r0 varchar(40), r1 varchar(40), r2 varchar(40), r3 varchar(40), r4 varchar(40), rx varchar(40),
    k1 varchar(40), k2 varchar(40), li varchar(60), la varchar(60), pf varchar(20), pe varchar(20),
    kid integer, kn type of column vorgangsprotokoll.kellner, ks integer, kt integer)
  returns (e varchar(30))
  as
    declare oid integer;
    declare oih integer;
    declare oah integer;
    declare t type of column vorgangsprotokoll.vorgang;
  begin
    if (id is null) then
    begin
      e = '-';
      exit;
    end
    oid = null;
    update artikel set
      mwstsatzih = case when :bi = 1 then :ni else mwstsatzih end,
      mwstsatzah = case when :ba = 1 then :na else mwstsatzah end
    where artikelid = :id
      and (bin_and(:pr, 1) = 0 or mwstsatzih is not distinct from :gi)
      and (bin_and(:pr, 2) = 0 or mwstsatzah is not distinct from :ga)
      and not ((:bi = 0 or mwstsatzih is not distinct from :ni) and (:ba = 0 or mwstsatzah is not distinct from :na))
    returning old.artikelid, old.mwstsatzih, old.mwstsatzah into :oid, :oih, :oah;
    if (oid is null) then
    begin
      select artikelid, mwstsatzih, mwstsatzah from artikel where artikelid = :id into :oid, :oih, :oah;
      if (oid is null) then e = 'G';
      else if ((bi = 0 or oih is not distinct from ni) and (ba = 0 or oah is not distinct from na)) then e = 'A';
      else e = 'C';
      e = e || ',' || coalesce(oih, '') || ',' || coalesce(oah, '');
      exit;
    end
    t = k1 || coalesce(nm, '') || k2;
    if (bi = 1 and oih is distinct from ni) then
      t = t || li
        || case oih when 0 then r0 when 1 then r1 when 2 then r2 when 3 then r3 when 4 then r4 else rx end
        || pf
        || case ni when 0 then r0 when 1 then r1 when 2 then r2 when 3 then r3 when 4 then r4 else rx end
        || pe;
    if (ba = 1 and oah is distinct from na) then
      t = t || la
        || case oah when 0 then r0 when 1 then r1 when 2 then r2 when 3 then r3 when 4 then r4 else rx end
        || pf
        || case na when 0 then r0 when 1 then r1 when 2 then r2 when 3 then r3 when 4 then r4 else rx end
        || pe;
    %INSERT%
    e = 'W,' || coalesce(oih, '') || ',' || coalesce(oah, '');
  end
)sql";

const char* const InsertV8 =
    "insert into vorgangsprotokoll (kellnerid, kellner, vorgang, kassenid, kategorie, vorgangsnr, signaturtyp) "
    "values (:kid, :kn, :t, :ks, :kt, 0, 0);";
const char* const InsertV7 =
    "insert into vorgangsprotokoll (kellner, vorgang, kassenid, kategorie) values (:kn, :t, :ks, :kt);";

// Room in the result for one article: "W,", two slot numbers, a comma and the separator;
// a failure is "F" and an error code.
constexpr std::size_t ResultRoom = 28;

// The move's values of one article, as the unit takes them; in a statement whose articles
// all make the same move they are handed over once, as the block's own, and each article
// brings only its id and name.
const char* const MoveNames[] = {"p", "g", "h", "b", "n", "c", "m"};
const char* const MoveTypes[] = {"smallint", "integer",  "integer", "smallint",
                                 "integer",  "smallint", "integer"};

// The parameters that carry an article's move: "p7 smallint = :p7, ..." for article 7,
// "p smallint = :p, ..." for the shared move (`suffix` empty).
QString MoveHead(const QString& suffix)
{
    QStringList parts;
    for (std::size_t v = 0; v < std::size(MoveNames); ++v)
        parts << QStringLiteral("%1%2 %3 = :%1%2")
                     .arg(QLatin1String(MoveNames[v]), suffix, QLatin1String(MoveTypes[v]));
    return parts.join(QStringLiteral(", "));
}

QString MoveArgs(const QString& suffix)
{
    QStringList parts;
    for (const char* name : MoveNames)
        parts << QLatin1String(name) + suffix;
    return parts.join(QStringLiteral(", "));
}

// The statement for `count` articles. Only the count, the protocol's form and whether the
// move is shared shape it; every value travels as a parameter. Without a handler an
// article's error ends the statement, which the server then takes back whole: the form for
// one article rerun alone. A block that returns values hands them over only at its
// suspend: one row, in the same round trip as the execution. A save moves every article
// to one pair: its statements carry two values an article, as the floor it is measured
// against does, instead of nine; the server's time for a block grows with them.
QString StatementText(std::size_t count, bool handled, int databaseVersion, bool sharedMove)
{
    QStringList head{QString::fromLatin1(SharedHead)};
    if (sharedMove)
        head << MoveHead(QString());
    QString body;
    for (std::size_t k = 0; k < count; ++k) {
        const QString n = QString::number(k);
        head << QStringLiteral("i%1 integer = :i%1, t%1 type of column artikel.bezeichnung = :t%1").arg(n);
        if (!sharedMove)
            head << MoveHead(n);
        const QString call =
            QStringLiteral("execute procedure a(i%1, %2, t%1, %3) returning_values e;")
                .arg(n, MoveArgs(sharedMove ? QString() : n), QString::fromLatin1(SharedArgs));
        body += handled ? QStringLiteral("  begin begin %1 end when any do e = 'F' || gdscode; end\n").arg(call)
                        : QStringLiteral("  %1\n").arg(call);
        body += QStringLiteral("  ergebnis = ergebnis || e || ';';\n");
    }
    QString unit = QString::fromLatin1(UnitProcedure);
    unit.replace(QLatin1String("%INSERT%"), QLatin1String(databaseVersion == 8 ? InsertV8 : InsertV7));
    return QStringLiteral("execute block (\n  %1)\nreturns (ergebnis varchar(%2))\nas\n  declare e varchar(30);%3"
                          "begin\n  ergebnis = '';\n%4  suspend;\nend")
        .arg(head.join(QStringLiteral(",\n  ")))
        .arg(count * ResultRoom)
        .arg(unit, body);
}

// The counts a statement is made for; a chunk runs in the next larger one, its places
// beyond it empty. A save's batches end at a time bound with any count: without this each
// count would be prepared anew, and the prepare of a large block costs as much as its run.
std::size_t ShapeCount(std::size_t count, std::size_t perStatement)
{
    for (const std::size_t size : {std::size_t{1}, std::size_t{10}, std::size_t{25}, std::size_t{50}})
        if (count <= size && size < perStatement)
            return size;
    return perStatement;
}

vat::TSlotNumber SlotOf(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? vat::TSlotNumber(v) : std::nullopt;
}

void SetSlot(fb::FbParam& p, const vat::TSlotNumber& slot)
{
    if (slot)
        p.setAsInteger(*slot);
    else
        p.Clear();
}

} // namespace

namespace {

// The parameters of one move, in the order of MoveNames.
struct MoveParams
{
    fb::FbParam *guarded, *guardIh, *guardAh, *setIh, *newIh, *setAh, *newAh;
};

void SetMove(const MoveParams& p, const TBatchArticle& a)
{
    // Which sides are guarded, as bits: 1 in the house, 2 out of the house.
    p.guarded->setAsInteger((a.guardIh ? 1 : 0) | (a.guardAh ? 2 : 0));
    SetSlot(*p.guardIh, a.guardIh ? *a.guardIh : std::nullopt);
    SetSlot(*p.guardAh, a.guardAh ? *a.guardAh : std::nullopt);
    p.setIh->setAsInteger(a.newIh ? 1 : 0);
    SetSlot(*p.newIh, a.newIh ? *a.newIh : std::nullopt);
    p.setAh->setAsInteger(a.newAh ? 1 : 0);
    SetSlot(*p.newAh, a.newAh ? *a.newAh : std::nullopt);
}

bool SameMove(const TBatchArticle& a, const TBatchArticle& b)
{
    return a.guardIh == b.guardIh && a.guardAh == b.guardAh && a.newIh == b.newIh && a.newAh == b.newAh;
}

} // namespace

// A prepared statement for one count of articles, with its parameters found once.
struct TArticleBatchStatement::Shape
{
    struct Params
    {
        fb::FbParam *id, *name;
        MoveParams move; // unused when the move is shared
    };
    std::unique_ptr<fb::FbQuery> query;
    std::vector<Params> articles;
    std::optional<MoveParams> shared;
};

TArticleBatchStatement::TArticleBatchStatement(fb::FbDatabase& database, fb::FbTransaction& transaction)
    : m_database(database), m_transaction(transaction)
{
}

TArticleBatchStatement::~TArticleBatchStatement() = default;

void TArticleBatchStatement::SetEntry(const TBatchEntry& entry)
{
    if (entry.databaseVersion != m_entry.databaseVersion)
        m_shapes.clear();
    m_entry = entry;
}

TArticleBatchStatement::Shape& TArticleBatchStatement::ShapeFor(std::size_t count, bool handled,
                                                                bool sharedMove)
{
    std::unique_ptr<Shape>& shape = m_shapes[{count, handled, sharedMove}];
    if (shape)
        return *shape;
    shape = std::make_unique<Shape>();
    shape->query = std::make_unique<fb::FbQuery>(
        &m_database, &m_transaction, StatementText(count, handled, m_entry.databaseVersion, sharedMove));
    auto move = [&](const QString& suffix) {
        auto p = [&](char c) { return &shape->query->ParamByName(QLatin1Char(c) + suffix); };
        return MoveParams{p('p'), p('g'), p('h'), p('b'), p('n'), p('c'), p('m')};
    };
    if (sharedMove)
        shape->shared = move(QString());
    for (std::size_t k = 0; k < count; ++k) {
        const QString n = QString::number(k);
        Shape::Params params{&shape->query->ParamByName(QLatin1Char('i') + n),
                             &shape->query->ParamByName(QLatin1Char('t') + n),
                             {}};
        if (!sharedMove)
            params.move = move(n);
        shape->articles.push_back(params);
    }
    return *shape;
}

std::size_t TArticleBatchStatement::TextLength(std::size_t count, int databaseVersion)
{
    return static_cast<std::size_t>(StatementText(count, true, databaseVersion, false).toUtf8().size());
}

std::vector<TBatchResult> TArticleBatchStatement::Run(std::span<const TBatchArticle> articles)
{
    std::vector<TBatchResult> results(articles.size());
    for (std::size_t start = 0; start < articles.size(); start += m_perStatement) {
        const std::size_t count = std::min(m_perStatement, articles.size() - start);
        RunChunk(articles.subspan(start, count), results.data() + start, true);
    }
    // The server names no error inside the statement (Firebird 3 has no message there):
    // each refused article runs once more alone and without a handler, so that its error
    // reaches the client as the one-article path would see it.
    for (std::size_t i = 0; i < articles.size(); ++i) {
        if (results[i].outcome != TBatchOutcome::Refused)
            continue;
        try {
            RunChunk(articles.subspan(i, 1), &results[i], false);
        } catch (const std::exception& e) {
            TBatchResult& r = results[i];
            r.failure = TDbFailure::From(e);
            if (r.failure.connectionLost)
                throw;
            r.outcome = r.failure.lockConflict ? TBatchOutcome::Locked : TBatchOutcome::Refused;
        }
    }
    return results;
}

void TArticleBatchStatement::RunChunk(std::span<const TBatchArticle> articles, TBatchResult* results, bool handled)
{
    const std::size_t places = ShapeCount(articles.size(), m_perStatement);
    const bool sharedMove = std::all_of(articles.begin(), articles.end(), [&](const TBatchArticle& a) {
        return SameMove(a, articles.front());
    });
    Shape& shape = ShapeFor(places, handled, sharedMove);
    fb::FbQuery& q = *shape.query;
    const vat::TVatRateSlots& rates = m_entry.rates;
    for (int slot = 0; slot < 5; ++slot)
        q.ParamByName(QStringLiteral("r%1").arg(slot)).setAsString(vat::FormatRate8_2(vat::SlotRateOf(rates, slot)));
    q.ParamByName(QStringLiteral("rx")).setAsString(vat::FormatRate8_2(vat::SlotRateOf(rates, vat::TSlotNumber{})));
    q.ParamByName(QStringLiteral("k1")).setAsString(QString::fromUtf16(HeadBefore));
    q.ParamByName(QStringLiteral("k2")).setAsString(QString::fromUtf16(HeadAfter));
    q.ParamByName(QStringLiteral("li")).setAsString(QString::fromUtf16(LineInHouse));
    q.ParamByName(QStringLiteral("la")).setAsString(QString::fromUtf16(LineOutOfHouse));
    q.ParamByName(QStringLiteral("pf")).setAsString(QString::fromUtf16(Arrow));
    q.ParamByName(QStringLiteral("pe")).setAsString(QString::fromUtf16(LineEnd));
    q.ParamByName(QStringLiteral("kid")).setAsInteger(m_entry.employee.MitarbeiterNr);
    q.ParamByName(QStringLiteral("kn")).setAsString(m_entry.employee.Name);
    q.ParamByName(QStringLiteral("ks")).setAsInteger(m_entry.kassenid);
    q.ParamByName(QStringLiteral("kt")).setAsInteger(m_entry.kategorie);
    for (std::size_t k = 0; k < articles.size(); ++k) {
        const TBatchArticle& a = articles[k];
        const Shape::Params& p = shape.articles[k];
        p.id->setAsInteger(a.artikelid);
        if (!shape.shared)
            SetMove(p.move, a);
        p.name->setAsString(a.artikelbezeichnung);
    }
    if (shape.shared)
        SetMove(*shape.shared, articles.front());
    for (std::size_t k = articles.size(); k < places; ++k)
        shape.articles[k].id->Clear();
    ++m_statementsRun; // a statement that fails counts as well
    q.ExecQuery();

    const QStringList parts = q.FieldByName(QStringLiteral("ergebnis")).AsString().split(QLatin1Char(';'));
    if (parts.size() != static_cast<qsizetype>(places) + 1)
        throw fb::FbError(QStringLiteral("Unerwartete Antwort des Servers auf die Artikel."));
    for (std::size_t k = 0; k < articles.size(); ++k) {
        const QString& part = parts[static_cast<qsizetype>(k)];
        TBatchResult& r = results[k];
        r = {};
        const QStringList fields = part.split(QLatin1Char(','));
        switch (part.isEmpty() ? u'?' : part.at(0).unicode()) {
        case u'W':
            r.outcome = TBatchOutcome::Written;
            break;
        case u'A':
            r.outcome = TBatchOutcome::AlreadyDone;
            break;
        case u'C':
            r.outcome = TBatchOutcome::Changed;
            break;
        case u'G':
            r.outcome = TBatchOutcome::Gone;
            break;
        default:
            // Told apart, and given its message, by the rerun.
            r.outcome = TBatchOutcome::Refused;
            continue;
        }
        if (fields.size() == 3) {
            r.oldIh = SlotOf(fields[1]);
            r.oldAh = SlotOf(fields[2]);
        }
    }
}

} // namespace data
