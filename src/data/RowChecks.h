#pragma once

// What the saves, the take-back and the planned changes share: the rows they address, and
// the words that tell the user why an article was not written where its row no longer held
// what they expected.

#include "data/UnitResults.h"
#include "fb/FbStatement.h"
#include "vat/VatTypes.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace data {

class TMainDM;

// The settings row of a general rate slot.
inline QString SlotKey(int slot)
{
    return QStringLiteral("MwstSatz%1").arg(slot);
}

inline const QString ChangedSince = QStringLiteral("inzwischen geändert");
inline const QString NoLongerThere = QStringLiteral("nicht mehr vorhanden");

// "Name (Warengruppe)", or the name alone for an article without a group.
template <class Article> QString ArticleName(const Article& a)
{
    return a.warengruppe.isEmpty() ? a.artikelbezeichnung
                                   : QStringLiteral("%1 (%2)").arg(a.artikelbezeichnung, a.warengruppe);
}

// A slot the row held as it was: NULL stays NULL, so that a NULL row still matches it.
inline void SetSlotParam(fb::FbParam& p, const vat::TSlotNumber& n)
{
    if (n)
        p.setAsInteger(*n);
    else
        p.Clear();
}

// The slot a side goes to as the batch statement takes it; none: the side is left as the
// row holds it.
using TSideTarget = std::optional<vat::TSlotNumber>;
// A side's new slot as the journal and the plans keep it.
inline TSideTarget SideTarget(const std::optional<std::int32_t>& slot)
{
    return slot ? TSideTarget(vat::TSlotNumber(*slot)) : std::nullopt;
}

// When a guarded update found its row moved on, in the same unit: Gone when the row is no
// more, AlreadyDone when it holds (ih, ah), the pair the unit was to leave, else Changed. A
// side without a value is not looked at (the unit left it alone).
TArticleOutcome WhatTheRowHolds(TMainDM& session, std::int32_t artikelid, const std::optional<vat::TSlotNumber>& ih,
                                const std::optional<vat::TSlotNumber>& ah);

} // namespace data
