#pragma once

// Reading the article list of a database: the articles with their slots and rates, in the
// order the server lists them, and the slot list the lookup boxes offer.

#include "vat/ArticlesTable.h"
#include "vat/VatRatesListSource.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace data {

class TMainDM;

// What a read of the list tells beside its rows.
struct TArticleListInfo
{
    // The rate slots of the database, for the lookup boxes.
    std::vector<vat::TVatRateListRow> slotList;
    // The whole names of the articles and product groups that the list holds cut to its text
    // width, by article id and by the cut group name; the search finds them by these.
    QHash<std::int32_t, QString> longArticleNames;
    QHash<QString, QString> longGroupNames;
    // When the server could not order the list because it cannot convert a name, which
    // names those were, in German; empty otherwise.
    QString notice;
};

// Every article into `into` (emptied first), in one read transaction. `busy` is told now
// and then while the rows come (a chain's list over a slow line), so that a window can
// keep itself painted; the work stays on this thread. Throws when the list cannot be read;
// a lost connection is let go of first.
TArticleListInfo ReadArticleList(TMainDM& session, vat::TArticlesTable& into,
                                 const std::function<void()>& busy = {});

// How often `busy` is told at most.
inline constexpr int BusyEveryMs = 100;

} // namespace data
