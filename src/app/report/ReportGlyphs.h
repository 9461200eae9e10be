#pragma once

// The glyphs of the PDF table's font by character. A hundred thousand rows spent most of
// their time shaping ids and names; Latin text needs no shaping, so a row's texts are made
// glyph runs from the font a layout of the table's font uses, and their widths are the sums
// the drawing makes. Blanks stay gaps without a glyph: a reader tells the words apart by
// them, and the file is spared a glyph of every five.

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QStringList>

class QPaintDevice;

namespace app::report {

class TTableGlyphs
{
public:
    TTableGlyphs(const QFont& font, QPaintDevice* device);

    // The run of `text` at the top of its line, and its width; false for a character the
    // font lacks or one that may need shaping (beyond Latin): such a text is left to Qt.
    bool Run(const QString& text, QGlyphRun& run, double& width);
    // `text` broken at its blanks into lines of at most `width`; false where only Qt can
    // break it (a word wider than that, a character Run leaves to Qt).
    bool Wrap(const QString& text, double width, QStringList& lines);
    // A run laid out by Qt without the glyphs of its blanks, as Run makes them.
    static void WithoutBlanks(QGlyphRun& run);

private:
    struct TGlyph
    {
        quint32 index = 0;
        double advance = 0;
    };
    const TGlyph* Glyph(QChar c);

    QRawFont m_raw;
    double m_ascent = 0;
    QHash<char16_t, TGlyph> m_glyphs;
    QList<quint32> m_indexes;
    QList<QPointF> m_positions;
};

} // namespace app::report
