#include "data/TakeBack.h"

#include "data/GeneralSave.h"
#include "data/MainData.h"
#include "data/RowChecks.h"
#include "data/TransactionSteps.h"
#include "fb/Currency.h"
#include "fb/FbDataSet.h"

#include <QHash>

#include <algorithm>

namespace data {

namespace {

// Rows read per statement: over a line of 50 ms a row per round trip would keep the
// question away for half an hour on a chain's set. A block costs a round trip, as each
// statement of the save does: at the save's 100 per statement the question came after 0.56x
// the save's time over a 30 ms line. 250 rows still come back in one fetch (500 took two),
// and the server tests each row it finds against the whole list, so a longer one costs on
// loopback what it saves on the line.
constexpr std::size_t PairsPerRead = 250;

// "select … where artikelid in (:a0, …, :a99)": the placeholders are fixed, the ids go in
// as parameters.
QString PairBlockSql()
{
    QStringList names;
    for (std::size_t k = 0; k < PairsPerRead; ++k)
        names << QStringLiteral(":a%1").arg(k);
    return QStringLiteral("select artikelid, mwstsatzih, mwstsatzah from artikel where artikelid in (%1)")
        .arg(names.join(QStringLiteral(", ")));
}

struct TRowPair
{
    vat::TSlotNumber ih;
    vat::TSlotNumber ah;
};

// The pairs the rows of `ids` hold now; an id without a row is missing from the answer.
QHash<std::int32_t, TRowPair> ReadPairs(fb::FbDataSet& block, std::span<const std::int32_t> ids)
{
    for (std::size_t k = 0; k < PairsPerRead; ++k) {
        fb::FbParam& p = block.ParamByName(QStringLiteral("a%1").arg(k));
        if (k < ids.size())
            p.setAsInteger(ids[k]);
        else
            p.Clear(); // matches no row
    }
    QHash<std::int32_t, TRowPair> pairs;
    const fb::FbOpenedDataSet opened(block);
    const fb::FbField id = block.FieldByName(QStringLiteral("ArtikelID"));
    const fb::FbField ih = block.FieldByName(QStringLiteral("MwstSatziH"));
    const fb::FbField ah = block.FieldByName(QStringLiteral("MwstSatzaH"));
    for (block.First(); !block.Eof(); block.Next())
        pairs.insert(id.AsInteger(), {TMainDM::SlotNumberOf(ih), TMainDM::SlotNumberOf(ah)});
    return pairs;
}

// As the take-back decides it: the row goes back only while it holds what the set wrote.
vat::TArticleChangePreview PreviewOf(const TJournalArticle& a, const TRowPair* now)
{
    vat::TArticleChangePreview p;
    p.artikelbezeichnung = a.artikelbezeichnung;
    p.warengruppe = a.warengruppe;
    // A side the set left alone is neither looked at nor restored: it shows as the row
    // holds it now.
    p.keepsInHouse = !a.newIh;
    p.keepsOutOfHouse = !a.newAh;
    p.oldSlotInHouse = a.AfterIh();
    p.oldSlotOutOfHouse = a.AfterAh();
    p.newSlotInHouse = a.oldIh;
    p.newSlotOutOfHouse = a.oldAh;
    if (!now) {
        p.leftAlone = NoLongerThere;
        return p;
    }
    if (p.keepsInHouse)
        p.oldSlotInHouse = p.newSlotInHouse = now->ih;
    if (p.keepsOutOfHouse)
        p.oldSlotOutOfHouse = p.newSlotOutOfHouse = now->ah;
    if (now->ih == p.newSlotInHouse && now->ah == p.newSlotOutOfHouse) {
        p.unchanged = true;
    } else if (now->ih != p.oldSlotInHouse || now->ah != p.oldSlotOutOfHouse) {
        p.leftAlone = ChangedSince;
        p.oldSlotInHouse = now->ih;
        p.oldSlotOutOfHouse = now->ah;
    }
    return p;
}

} // namespace

std::optional<std::vector<vat::TArticleChangePreview>>
PreviewArticleTakeBack(TMainDM& session, const std::function<bool(std::size_t done, std::size_t total)>& busy)
{
    std::vector<vat::TArticleChangePreview> out;
    const TChangeSet* set = session.NextToTakeBack(TPageKind::Articles);
    if (!set)
        return out;
    std::vector<const TJournalArticle*> open;
    for (const TJournalArticle& a : set->articles)
        if (a.state == TItemState::Open)
            open.push_back(&a);
    session.EnsureConnected();
    fb::FbDataSet block(&session.dbKovantel, &session.trcKovantel, PairBlockSql());
    bool stopped = false;
    session.Watched([&] {
        ReadStep(session.trcKovantel, {&block}, [&] {
            const vat::TVatRateSlots rates = ReadVatRateSlots(session.dseSettings);
            out.reserve(open.size());
            std::vector<std::int32_t> ids;
            for (std::size_t from = 0; from < open.size() && !stopped; from += PairsPerRead) {
                const std::size_t count = std::min(PairsPerRead, open.size() - from);
                ids.clear();
                for (std::size_t k = 0; k < count; ++k)
                    ids.push_back(open[from + k]->artikelid);
                const QHash<std::int32_t, TRowPair> pairs = ReadPairs(block, ids);
                for (std::size_t k = 0; k < count; ++k) {
                    const TJournalArticle& a = *open[from + k];
                    const auto it = pairs.constFind(a.artikelid);
                    vat::TArticleChangePreview p = PreviewOf(a, it == pairs.constEnd() ? nullptr : &*it);
                    p.oldRateInHouse = vat::SlotRateOf(rates, p.oldSlotInHouse);
                    p.oldRateOutOfHouse = vat::SlotRateOf(rates, p.oldSlotOutOfHouse);
                    p.newRateInHouse = vat::SlotRateOf(rates, p.newSlotInHouse);
                    p.newRateOutOfHouse = vat::SlotRateOf(rates, p.newSlotOutOfHouse);
                    out.push_back(std::move(p));
                }
                if (busy && !busy(from + count, open.size()))
                    stopped = true;
            }
        });
    });
    if (stopped)
        return std::nullopt;
    return out;
}

std::vector<vat::TSlotChangePreview> PreviewGeneralTakeBack(TMainDM& session)
{
    std::vector<vat::TSlotChangePreview> out;
    const TChangeSet* set = session.NextToTakeBack(TPageKind::General);
    if (!set)
        return out;
    session.EnsureConnected();
    vat::TVatRateSlots rates{};
    QHash<std::int32_t, double> accountRates; // the accounts that carry a slot's rate now
    fb::FbDataSet& accounts = session.dseKassenbuchkonten;
    session.Watched([&] {
        ReadStep(session.trcKovantel, {&accounts}, [&] {
            rates = ReadVatRateSlots(session.dseSettings);
            accounts.Open();
            const fb::FbField number = accounts.FieldByName(QStringLiteral("KontoNr"));
            const fb::FbField rate = accounts.FieldByName(QStringLiteral("Steuersatz"));
            for (accounts.First(); !accounts.Eof(); accounts.Next())
                accountRates.insert(number.AsInteger(), rate.AsFloat());
        });
    });
    // Compared as the take-back's statements compare them: in the columns' four decimals.
    const auto same = [](double a, double b) { return fb::Currency::fromDouble(a) == fb::Currency::fromDouble(b); };
    for (const TJournalSlot& s : set->rateSlots) {
        if (s.state != TItemState::Open)
            continue;
        vat::TSlotChangePreview p;
        p.slot = s.slot;
        p.oldRate = s.newRate;
        p.newRate = s.oldRate;
        const bool exists = s.slot >= 0 && s.slot < 5 && rates[static_cast<std::size_t>(s.slot)].Exists;
        if (!exists) {
            p.leftAlone = NoLongerThere;
        } else if (!same(rates[static_cast<std::size_t>(s.slot)].Rate, s.newRate)) {
            p.leftAlone = ChangedSince;
            p.oldRate = rates[static_cast<std::size_t>(s.slot)].Rate;
        }
        for (const TJournalAccount& k : s.accounts) {
            const auto it = accountRates.constFind(k.kontonr);
            QString left;
            if (it == accountRates.constEnd() || !same(*it, s.newRate))
                left = ChangedSince;
            p.accounts.push_back({k.kontonr, k.kontobezeichnung, left});
        }
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace data
