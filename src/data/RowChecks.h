#pragma once

// What the saves, the take-back and the planned changes share: the rows they address, and
// the words that tell the user why an article was not written where its row no longer held
// what they expected.

#include "fb/FbStatement.h"
#include "vat/VatTypes.h"

#include <QString>

namespace data {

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

} // namespace data
