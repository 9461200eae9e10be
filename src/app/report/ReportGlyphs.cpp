/*
 * Caches, per character, the glyph index and advance from the raw font that a QTextLayout picks
 * for the table's font. Run turns a text into a QGlyphRun whose glyphs sit on the layout's
 * baseline, Wrap breaks text at blanks using the same advances, and WithoutBlanks removes blank
 * glyphs from runs that Qt shaped itself. m_indexes and m_positions are buffers reused by every
 * Run call.
 */
#include "app/report/ReportGlyphs.h"

#include <QTextLayout>

namespace app::report {

TTableGlyphs::TTableGlyphs(const QFont& font, QPaintDevice* device)
{
    // Laying out a single "0" shows which raw font Qt uses and where its baseline lies. With no
    // glyph runs, m_raw stays invalid and Glyph returns null for every character.
    QTextLayout layout(QStringLiteral("0"), font, device);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return;
    m_raw = runs.front().rawFont();
    // The first glyph's y is the ascent, and Run places every glyph there so that the run's top is
    // the line's top.
    m_ascent = runs.front().positions().value(0).y();
}

const TTableGlyphs::TGlyph* TTableGlyphs::Glyph(QChar c)
{
    // Beyond Latin and its punctuation, shaping may join or reorder: left to Qt.
    if (!m_raw.isValid() || c.unicode() < 0x20 || c.unicode() >= 0x0300)
        return nullptr;
    auto it = m_glyphs.find(c.unicode());
    if (it == m_glyphs.end()) {
        const QList<quint32> g = m_raw.glyphIndexesForString(QString(c));
        // Glyph index 0 is the font's missing glyph, and a character that maps to more than one
        // glyph is rejected too. Neither case is cached, so such characters are looked up again
        // each time.
        if (g.size() != 1 || g[0] == 0)
            return nullptr;
        it = m_glyphs.insert(c.unicode(), {g[0], m_raw.advancesForGlyphIndexes(g).value(0).x()});
    }
    return &*it;
}

bool TTableGlyphs::Run(const QString& text, QGlyphRun& run, double& width)
{
    m_indexes.clear();
    m_positions.clear();
    width = 0;
    for (const QChar c : text) {
        const TGlyph* g = Glyph(c);
        if (!g)
            return false;
        // A blank only moves the pen: in "A B", the B sits at the advance of A plus the advance of
        // the blank.
        if (c != QLatin1Char(' ')) {
            m_indexes << g->index;
            m_positions << QPointF(width, m_ascent);
        }
        width += g->advance;
    }
    run = QGlyphRun();
    run.setRawFont(m_raw);
    run.setGlyphIndexes(m_indexes);
    run.setPositions(m_positions);
    return true;
}

bool TTableGlyphs::Wrap(const QString& text, double width, QStringList& lines)
{
    lines.clear();
    double whole = 0;
    const TGlyph* blank = Glyph(QLatin1Char(' '));
    for (const QChar c : text) {
        const TGlyph* g = Glyph(c);
        if (!g)
            return false;
        whole += g->advance;
    }
    // A text that fits whole is kept as one line unchanged, runs of blanks included.
    if (whole <= width) {
        lines << text;
        return true;
    }
    if (!blank)
        return false;
    QString current;
    double used = 0;
    // Splitting skips empty parts, so runs of blanks collapse to one. Every character was already
    // checked above, so Glyph cannot return null here.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        double w = 0;
        for (const QChar c : word)
            w += Glyph(c)->advance;
        if (w > width)
            return false;
        if (!current.isEmpty() && used + blank->advance + w <= width) {
            current += QLatin1Char(' ') + word;
            used += blank->advance + w;
            continue;
        }
        if (!current.isEmpty())
            lines << current;
        current = word;
        used = w;
    }
    if (!current.isEmpty())
        lines << current;
    // A text made only of blanks that is wider than the width yields no lines and returns false.
    return !lines.isEmpty();
}

void TTableGlyphs::WithoutBlanks(QGlyphRun& run)
{
    // The blank's glyph is looked up in the run's own font; when that font has none, the run is
    // left as it is.
    const QList<quint32> blank = run.rawFont().glyphIndexesForString(QStringLiteral(" "));
    if (blank.size() != 1 || blank[0] == 0)
        return;
    QList<quint32> indexes;
    QList<QPointF> positions;
    const QList<quint32> all = run.glyphIndexes();
    const QList<QPointF> at = run.positions();
    for (qsizetype i = 0; i < all.size() && i < at.size(); ++i)
        if (all[i] != blank[0]) {
            indexes << all[i];
            positions << at[i];
        }
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
}

} // namespace app::report
