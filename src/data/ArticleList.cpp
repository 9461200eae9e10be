#include "data/ArticleList.h"

#include "data/HostStatements.h"
#include "data/MainData.h"
#include "data/TransactionSteps.h"
#include "fb/FbError.h"
#include "text/Cp1252.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

namespace data {
namespace {

// Firebird's code for a text that cannot be carried into another character set
// (isc_transliteration_failed).
constexpr std::intptr_t TransliterationFailed = 335544565;

// "ƒ": the server refuses to put it into capitals, its capital "Ƒ" lies outside Windows-1252.
constexpr unsigned char NoCapital = 0x83;

// upper() of the host's Windows-1252 text on the server, byte by byte, as Firebird 3 does it:
// a-z, š œ ž, ÿ and the Latin-1 small letters (not ß) to their capitals, the five unassigned
// bytes to 0, everything else as it is.
const std::array<unsigned char, 256>& ServerCapitals()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
        for (int b = 'a'; b <= 'z'; ++b)
            t[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b - 0x20);
        for (int b = 0xE0; b <= 0xFE; ++b)
            if (b != 0xF7) // the division sign
                t[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b - 0x20);
        t[0x9A] = 0x8A; // š
        t[0x9C] = 0x8C; // œ
        t[0x9E] = 0x8E; // ž
        t[0xFF] = 0x9F; // ÿ
        for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
            t[static_cast<std::size_t>(b)] = 0;
        return t;
    }();
    return table;
}

// What the list statement orders by, for one text column: its capitals without trailing
// blanks (the server's collation pads with blanks, so they never count), NULL before all.
struct TOrderKey
{
    bool null = true;
    QByteArray capitals;
};

TOrderKey OrderKeyOf(const fb::FbField& field)
{
    if (field.IsNull())
        return {};
    QByteArray bytes = field.AsBytes();
    qsizetype length = bytes.size();
    while (length > 0 && bytes[length - 1] == ' ')
        --length;
    bytes.truncate(length);
    const auto& capitals = ServerCapitals();
    for (char& c : bytes)
        c = static_cast<char>(capitals[static_cast<unsigned char>(c)]);
    return {false, std::move(bytes)};
}

// Byte by byte, as the server's Windows-1252 collation compares; a text before its longer
// continuations.
int Compare(const TOrderKey& a, const TOrderKey& b)
{
    if (a.null || b.null)
        return int(b.null) - int(a.null);
    const auto* pa = reinterpret_cast<const unsigned char*>(a.capitals.constData());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.capitals.constData());
    const auto common = static_cast<std::size_t>(std::min(a.capitals.size(), b.capitals.size()));
    for (std::size_t i = 0; i < common; ++i)
        if (pa[i] != pb[i])
            return pa[i] < pb[i] ? -1 : 1;
    return a.capitals.size() < b.capitals.size() ? -1 : a.capitals.size() > b.capitals.size() ? 1 : 0;
}

struct TListedRow
{
    TOrderKey group;
    TOrderKey name;
    vat::TArticleRow row;
};

// By product group, then by name; rows the server would find equal go by their ids, so
// the order never changes between two reads.
std::vector<TListedRow> InServerOrder(std::vector<TListedRow> rows)
{
    std::sort(rows.begin(), rows.end(), [](const TListedRow& a, const TListedRow& b) {
        if (const int c = Compare(a.group, b.group); c != 0)
            return c < 0;
        if (const int c = Compare(a.name, b.name); c != 0)
            return c < 0;
        return a.row.artikelid < b.row.artikelid;
    });
    return rows;
}

// The names the server could not put into capitals, for the technician who can mend them
// in the till's own program.
class TUnconvertible
{
public:
    void Check(const TListedRow& r, const fb::FbField& group, const fb::FbField& name)
    {
        if (name.AsBytes().contains(static_cast<char>(NoCapital)))
            m_lines
                << QStringLiteral("Artikel %1: „%2“").arg(QString::number(r.row.artikelid), name.AsString());
        if (group.AsBytes().contains(static_cast<char>(NoCapital))) {
            const QString line = QStringLiteral("Warengruppe „%1“").arg(group.AsString());
            if (!m_groupLines.contains(line)) {
                m_groupLines << line;
                m_lines << line;
            }
        }
    }

    QString Notice() const
    {
        QString text = QStringLiteral(
            "Die Datenbank kann die Artikelliste nicht sortieren, weil sie eine Bezeichnung nicht in "
            "Großbuchstaben umwandeln kann. Das Programm hat die Liste selbst sortiert.");
        if (m_lines.isEmpty())
            return text;
        text += QStringLiteral("\r\nDas Zeichen „ƒ“ hat keinen Großbuchstaben; bitte diese Bezeichnungen im "
                               "Kassenprogramm ändern:");
        const qsizetype shown = std::min<qsizetype>(m_lines.size(), MaxLines);
        for (qsizetype i = 0; i < shown; ++i)
            text += QStringLiteral("\r\n") + m_lines[i];
        if (m_lines.size() > shown)
            text += QStringLiteral("\r\n… und %1 weitere").arg(m_lines.size() - shown);
        return text;
    }

private:
    static constexpr qsizetype MaxLines = 20;
    QStringList m_lines;
    QStringList m_groupLines;
};


// Reads the list into a table, the slot list and the long names into the result.
class TArticleListRead
{
public:
    TArticleListRead(TMainDM& session, vat::TArticlesTable& into, const std::function<void()>& busy)
        : m_session(session), m_into(into), m_busy(busy)
    {
    }
    TArticleListInfo Run();

private:
    void ReadVatRatesList();

    TMainDM& m_session;
    vat::TArticlesTable& m_into;
    const std::function<void()>& m_busy;
    TArticleListInfo m_info;
};

} // namespace

TArticleListInfo ReadArticleList(TMainDM& session, vat::TArticlesTable& into, const std::function<void()>& busy)
{
    into.Empty();
    session.EnsureConnected();
    TArticleListInfo info;
    session.Watched([&] { info = TArticleListRead(session, into, busy).Run(); });
    return info;
}

namespace {

TArticleListInfo TArticleListRead::Run()
{
    QElapsedTimer sinceBusy;
    sinceBusy.start();
    auto busy = [&] {
        if (m_busy && sinceBusy.elapsed() >= BusyEveryMs) {
            m_busy();
            sinceBusy.restart();
        }
    };
    // A chain has a few hundred product groups for a hundred thousand articles: each group
    // name is decoded once and then shared by all its articles.
    QHash<QByteArray, QString> groups;
    // Reads every row of `ds` and hands it over with the data set on that row.
    auto readRows = [&](fb::FbDataSet& ds, auto&& opened, auto&& take) {
        ds.OnFetchProgress = busy;
        struct FetchQuiet
        {
            fb::FbDataSet& ds;
            ~FetchQuiet() { ds.OnFetchProgress = nullptr; }
        } quiet{ds};
        ds.Open();
        opened(ds.RecordCount());
        const fb::FbField group = ds.FieldByName(QStringLiteral("Warengruppe"));
        const fb::FbField name = ds.FieldByName(QStringLiteral("ArtikelBezeichnung"));
        const fb::FbField id = ds.FieldByName(QStringLiteral("ArtikelID"));
        const fb::FbField slotIh = ds.FieldByName(QStringLiteral("IDMwstSatziH"));
        const fb::FbField slotAh = ds.FieldByName(QStringLiteral("IDMwstSatzaH"));
        const fb::FbField rateIh = ds.FieldByName(QStringLiteral("MwstSatziH"));
        const fb::FbField rateAh = ds.FieldByName(QStringLiteral("MwstSatzaH"));
        for (ds.First(); !ds.Eof(); ds.Next()) {
            if ((ds.RecNo() & 0xFFF) == 0)
                busy();
            vat::TArticleRow row;
            const QByteArray groupBytes = group.AsBytes();
            auto it = groups.constFind(groupBytes);
            if (it == groups.constEnd()) {
                const QString whole = group.AsString();
                it = groups.insert(groupBytes, whole.left(vat::TArticlesTable::TextWidth));
                if (whole.size() > vat::TArticlesTable::TextWidth)
                    m_info.longGroupNames.insert(*it, whole);
            }
            row.warengruppe = *it;
            row.artikelbezeichnung = name.AsString();
            row.artikelid = id.AsInteger();
            if (row.artikelbezeichnung.size() > vat::TArticlesTable::TextWidth)
                m_info.longArticleNames.insert(row.artikelid, row.artikelbezeichnung);
            row.idmwstsatzih = TMainDM::SlotNumberOf(slotIh);
            row.idmwstsatzah = TMainDM::SlotNumberOf(slotAh);
            row.mwstsatzih = rateIh.AsFloat();
            row.mwstsatzah = rateAh.AsFloat();
            take(std::move(row));
        }
    };

    try {
        ReadStep(m_session.trcKovantel, {&m_session.dseArtikel}, [&] {
            ReadVatRatesList();
            m_into.Empty();
            readRows(
                m_session.dseArtikel, [this](std::size_t count) { m_into.Reserve(count); },
                [this](vat::TArticleRow&& row) { m_into.Append(std::move(row)); });
        });
        return std::move(m_info);
    } catch (const fb::FbError& e) {
        if (!e.hasCode(TransliterationFailed))
            throw;
    }

    // The server cannot put a name into capitals for the list's order: the same rows come
    // unordered and are ordered here as the server orders them.
    fb::FbDataSet unordered(&m_session.dbKovantel, &m_session.trcKovantel,
                            QString::fromUtf8(sql::dseArtikelUnordered));
    std::vector<TListedRow> listed;
    TUnconvertible unconvertible;
    ReadStep(m_session.trcKovantel, {&unordered}, [&] {
        ReadVatRatesList();
        std::optional<fb::FbField> group;
        std::optional<fb::FbField> name;
        auto opened = [&](std::size_t count) {
            listed.reserve(count);
            group.emplace(unordered.FieldByName(QStringLiteral("Warengruppe")));
            name.emplace(unordered.FieldByName(QStringLiteral("Bezeichnung")));
        };
        readRows(unordered, opened, [&](vat::TArticleRow&& row) {
            TListedRow r{OrderKeyOf(*group), OrderKeyOf(*name), std::move(row)};
            unconvertible.Check(r, *group, *name);
            listed.push_back(std::move(r));
        });
    });
    m_into.Empty();
    m_into.Reserve(listed.size());
    for (TListedRow& r : InServerOrder(std::move(listed)))
        m_into.Append(std::move(r.row));
    m_info.notice = unconvertible.Notice();
    return std::move(m_info);
}

void TArticleListRead::ReadVatRatesList()
{
    fb::FbDataSet& ds = m_session.dseVatRates;
    ds.Open();
    const fb::FbField slotId = ds.FieldByName(QStringLiteral("ID"));
    const fb::FbField slotRate = ds.FieldByName(QStringLiteral("MWSTSATZ"));
    for (ds.First(); !ds.Eof(); ds.Next())
        m_info.slotList.push_back({slotId.AsInteger(), slotRate.AsCurrency().toDouble()});
    ds.Close();
}

} // namespace

} // namespace data
