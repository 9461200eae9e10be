#pragma once

// What a take-back and a planned change share: both write an article only where its row
// still holds what they expect, and tell the user in the same words why they did not.

#include "fb/FbStatement.h"
#include "vat/VatTypes.h"

#include <QString>

namespace data {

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
