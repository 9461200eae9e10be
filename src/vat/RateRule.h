#pragma once

#include "vat/VatTypes.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace vat {

struct TArticleRow;

// Articles chosen by the slots they point at ("Nach Satz auswählen"): on a night of change
// the rule is by rate ("every dish at 7 % in the house"), not by article.
struct TRateRule
{
    // The slot each side must hold; none takes any, also a row whose slot is NULL or names no
    // slot. A row whose slot is NULL or outside the five matches no given slot.
    std::optional<std::int32_t> imhaus;
    std::optional<std::int32_t> ausserhaus;
    // The product groups (by the names the list holds) whose articles are taken; none: all.
    std::optional<QSet<QString>> groups;

    bool Matches(const TArticleRow& row) const;

    friend bool operator==(const TRateRule&, const TRateRule&) = default;
};

} // namespace vat
