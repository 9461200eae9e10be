#pragma once

#include "vat/RateRule.h"
#include "vat/VatTypes.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vat {

// One article of the articles page: the host's article with its current slots and rates,
// and whether the user has moved it into the selection.
struct TArticleRow
{
    QString warengruppe;        // empty: the article has no product group
    QString artikelbezeichnung; // at most 30 characters
    std::int32_t artikelid = 0;
    TSlotNumber idmwstsatzih;
    TSlotNumber idmwstsatzah;
    double mwstsatzih = 0; // 0 when the slot has no settings row
    double mwstsatzah = 0;
    std::int16_t ausgewaehlt = 0; // 0 available, 1 selected
};

// The in-memory article table. Articles are found by key through an index, so that ticking
// and moving every article of a chain stays linear in their number.
class TArticlesTable
{
public:
    // Text fields hold at most this many characters; longer text is cut when stored.
    static constexpr int TextWidth = 30;

    void Open() { m_open = true; }
    void Close();
    bool Active() const { return m_open; }
    void Empty();
    void Reserve(std::size_t count);
    // Appends in list order; text is cut to the field width.
    void Append(TArticleRow row);

    // The row of that article, or nullptr.
    TArticleRow* Locate(std::int32_t artikelid);
    const TArticleRow* Locate(std::int32_t artikelid) const;
    // Sets the selected mark of one article; false when there is no such article. A mark
    // that changes forgets the selection's rule.
    bool SetSelected(std::int32_t artikelid, bool selected);

    // The available articles the rule matches, and moving them all into the selection (how
    // many moved). The selection remembers the rule when it was empty before, so that a
    // change of the selection can be told by its rule; a selection that was mixed with
    // articles picked by hand has none.
    std::size_t CountMatching(const TRateRule& rule) const;
    std::size_t SelectMatching(const TRateRule& rule);
    // The rule the whole selection came from; none once it was changed by hand.
    const std::optional<TRateRule>& SelectionRule() const { return m_selectionRule; }

    // The filter on the selected mark that the page sets while it reads one of its lists.
    void SetFilter(std::int16_t ausgewaehlt) { m_filter = ausgewaehlt; }
    void ClearFilter() { m_filter.reset(); }
    bool Filtered() const { return m_filter.has_value(); }
    bool Passes(const TArticleRow& row) const { return !m_filter || row.ausgewaehlt == *m_filter; }
    // Records that pass the filter.
    std::size_t RecordCount() const;
    std::size_t SelectedCount() const { return m_selected; }

    // Every row in list order, whatever the filter; callers check Passes().
    const std::vector<TArticleRow>& Rows() const { return m_rows; }

private:
    std::vector<TArticleRow> m_rows;
    std::unordered_map<std::int32_t, std::size_t> m_index;
    std::optional<std::int16_t> m_filter;
    std::size_t m_selected = 0;
    std::optional<TRateRule> m_selectionRule;
    bool m_open = false;
};

} // namespace vat
