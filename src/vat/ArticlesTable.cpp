/*
 * Keeps the article rows in list order in a vector, with a map from artikelid to vector position.
 * Rows are only appended or all cleared, so stored positions stay valid. Append, SetSelected and
 * SelectMatching keep the selected count up to date as they go. The selection's rule is remembered
 * only by a bulk select into an empty selection. The filter narrows only RecordCount and Passes.
 */
#include "vat/ArticlesTable.h"

#include <algorithm>

namespace vat {

void TArticlesTable::Close()
{
    Empty();
    // The filter is dropped too, so a reopened table counts every row until the page sets a filter
    // again.
    m_filter.reset();
    m_open = false;
}

void TArticlesTable::Empty()
{
    m_rows.clear();
    m_index.clear();
    m_selected = 0;
    m_selectionRule.reset();
}

void TArticlesTable::Reserve(std::size_t count)
{
    m_rows.reserve(count);
    m_index.reserve(count);
}

void TArticlesTable::Append(TArticleRow row)
{
    // Host text is single-byte, so a character is a byte and the cut is exact.
    if (row.warengruppe.size() > TextWidth)
        row.warengruppe.truncate(TextWidth);
    if (row.artikelbezeichnung.size() > TextWidth)
        row.artikelbezeichnung.truncate(TextWidth);
    if (row.ausgewaehlt == 1)
        ++m_selected;
    // The key is the host's primary key; should it ever repeat, the first row is the one
    // that is found, as a search from the top would find it.
    m_index.try_emplace(row.artikelid, m_rows.size());
    m_rows.push_back(std::move(row));
}

TArticleRow* TArticlesTable::Locate(std::int32_t artikelid)
{
    const auto it = m_index.find(artikelid);
    // The pointer points into m_rows, and a later Append may reallocate the vector, so it must not
    // be kept across one.
    return it == m_index.end() ? nullptr : &m_rows[it->second];
}

const TArticleRow* TArticlesTable::Locate(std::int32_t artikelid) const
{
    const auto it = m_index.find(artikelid);
    return it == m_index.end() ? nullptr : &m_rows[it->second];
}

bool TArticlesTable::SetSelected(std::int32_t artikelid, bool selected)
{
    TArticleRow* row = Locate(artikelid);
    if (!row)
        return false;
    const std::int16_t mark = selected ? 1 : 0;
    // Setting the mark a row already has changes neither the count nor the remembered rule.
    if (row->ausgewaehlt != mark) {
        if (row->ausgewaehlt == 1)
            --m_selected;
        if (mark == 1)
            ++m_selected;
        row->ausgewaehlt = mark;
        m_selectionRule.reset();
    }
    return true;
}

std::size_t TArticlesTable::CountMatching(const TRateRule& rule) const
{
    return static_cast<std::size_t>(std::count_if(m_rows.begin(), m_rows.end(), [&rule](const TArticleRow& r) {
        return r.ausgewaehlt == 0 && rule.Matches(r);
    }));
}

std::size_t TArticlesTable::SelectMatching(const TRateRule& rule)
{
    // Taken before any row moves, since m_selected grows below.
    const bool wasEmpty = m_selected == 0;
    std::size_t moved = 0;
    for (TArticleRow& r : m_rows)
        if (r.ausgewaehlt == 0 && rule.Matches(r)) {
            r.ausgewaehlt = 1;
            ++moved;
        }
    m_selected += moved;
    // For example, an empty selection with four matches remembers the rule. Two articles picked by
    // hand plus three matches forget it. No match leaves the rule as it was.
    if (moved > 0) {
        if (wasEmpty)
            m_selectionRule = rule;
        else
            m_selectionRule.reset();
    }
    return moved;
}

std::size_t TArticlesTable::RecordCount() const
{
    if (!m_filter)
        return m_rows.size();
    // With filter 1 the counter answers without a scan. Any other filter value scans every row.
    if (*m_filter == 1)
        return m_selected;
    return static_cast<std::size_t>(
        std::count_if(m_rows.begin(), m_rows.end(), [this](const TArticleRow& r) { return Passes(r); }));
}

} // namespace vat
