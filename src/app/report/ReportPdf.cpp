// The PDF of a report. The same layout runs twice: once only measuring, to know the number
// of pages for the foot, and once drawing. Text is drawn as text, so a reader can search and
// copy it.

#include "app/report/ReportChart.h"
#include "app/report/ReportFiles.h"
#include "app/report/ReportGlyphs.h"

#include "app/report/GermanNumbers.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QTextLayout>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <map>
#include <optional>

namespace app::report {

namespace {

// Every position is in device dots at this resolution; Mm converts millimetres to dots, so
// Mm(25.4) is 300.
constexpr int Dpi = 300;
constexpr double MarginMm = 18;
// Content stops this far above the bottom margin, leaving room for the foot.
constexpr double FootMm = 12;
const QString Arrow = QStringLiteral(" → ");

double Mm(double mm)
{
    return mm * Dpi / 25.4;
}

QFont Font(double points, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The articles' table: id, name, in-house, out-of-house, state; in mm from the left margin.
struct TColumns
{
    // Each column runs from its start to the next column's start. The A4 width of 210 mm less two
    // 18 mm margins is 174 mm, so end is the right margin.
    double id = 0, name = 14, inHouse = 70, outOfHouse = 104, state = 138, end = 174;
};

// Lays out a report page by page, with m_y as the top of the next row. With a null painter, it
// only advances m_y and counts pages. Text returns the same heights in both modes, so the
// measuring and drawing runs break pages at the same rows.
class TLayout
{
public:
    // pages is the total shown in each foot; the measuring run passes 0 and never draws it.
    TLayout(QPdfWriter& writer, QPainter* painter, const TReport& report, int pages, const TProgress& progress)
        : m_writer(writer), m_painter(painter), m_report(report), m_pages(pages), m_progress(progress)
    {
        m_width = writer.width();
        m_bottom = writer.height() - Mm(MarginMm + FootMm);
        m_left = Mm(MarginMm);
        m_right = writer.width() - Mm(MarginMm);
        m_y = Mm(MarginMm);
    }

    // False when the user stopped it.
    bool Run()
    {
        // The sections run in page order. Foot closes the last page, so the number of pages equals
        // the number of Foot calls.
        Head();
        Chart();
        Slots();
        if (!Articles())
            return false;
        Skipped();
        Foot();
        return true;
    }
    int Pages() const { return m_page; }

private:
    // A hundred thousand rows draw a million texts: the metrics of each font are made once,
    // and a text that fits its line is drawn at its baseline, without a layout of its own.
    const QFontMetricsF& Metrics(const QFont& font) const
    {
        // Metrics are keyed only by size and weight, which is enough because every font here comes
        // from Font() with the same family.
        const auto key = std::make_pair(font.pointSizeF(), font.bold());
        auto it = m_metrics.find(key);
        if (it == m_metrics.end())
            it = m_metrics.emplace(key, QFontMetricsF(font, &m_writer)).first;
        return it->second;
    }
    double TextHeight(const QFont& font, double width, const QString& text) const
    {
        const QFontMetricsF& m = Metrics(font);
        // A single line that fits is answered from the font's height, without a wrapping
        // computation.
        if (!text.contains(QLatin1Char('\n')) && m.horizontalAdvance(text) <= width)
            return m.height();
        // The very tall rectangle leaves the height unbounded, so only the width wraps.
        return m.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
    }
    void Use(const QFont& font, const QColor& color)
    {
        // The font and pen are set only when they change. Code that sets the painter directly
        // clears m_fontSet or m_color so that the next Use sets them again.
        if (!m_fontSet || font.pointSizeF() != m_font.pointSizeF() || font.bold() != m_font.bold()) {
            m_painter->setFont(font);
            m_font = font;
            m_fontSet = true;
        }
        if (color != m_color) {
            m_painter->setPen(color);
            m_color = color;
        }
    }
    // One line known to fit, at the top of the row.
    void Line(double x, const QFont& font, const QString& text, const QColor& color)
    {
        if (!m_painter)
            return;
        Use(font, color);
        // m_y is the top of the row; adding the ascent puts the baseline where drawText expects
        // it.
        m_painter->drawText(QPointF(x, m_y + Metrics(font).ascent()), text);
    }
    // A line that recurs on many rows (a slot pair, its rates, a mark): laid out once, its
    // glyphs drawn again, still as text with its characters.
    void RecurringLine(double x, const QFont& font, const QString& text, const QColor& color)
    {
        if (!m_painter)
            return;
        Use(font, color);
        // The cache is keyed by text alone, so every caller must pass the same table font.
        auto it = m_runs.find(text);
        if (it == m_runs.end()) {
            QTextLayout layout(text, font, &m_writer);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            QList<QGlyphRun> runs = layout.glyphRuns();
            for (QGlyphRun& run : runs)
                TTableGlyphs::WithoutBlanks(run);
            it = m_runs.insert(text, runs);
        }
        for (const QGlyphRun& run : *it)
            m_painter->drawGlyphRun(QPointF(x, m_y), run);
    }
    // A line of the table's font known to fit its column, drawn from the table's glyphs
    // where they serve.
    void TableLine(double x, const QFont& font, const QString& text, const QColor& color)
    {
        if (!m_painter || text.isEmpty())
            return;
        QGlyphRun run;
        double width = 0;
        // When the table glyphs cannot produce the run, the ordinary text path draws it instead.
        if (!TableGlyphs(font).Run(text, run, width)) {
            Line(x, font, text, color);
            return;
        }
        Use(font, color);
        m_painter->drawGlyphRun(QPointF(x, m_y), run);
    }
    TTableGlyphs& TableGlyphs(const QFont& font)
    {
        // Made from the first font passed and then reused whatever font is given, so only the
        // table font may be passed.
        if (!m_tableGlyphs)
            m_tableGlyphs.emplace(font, &m_writer);
        return *m_tableGlyphs;
    }
    // Draws `text` at (x, y) in `width`, wrapped; its height.
    double Text(double x, double width, const QFont& font, const QString& text, const QColor& color = Qt::black,
                int align = Qt::AlignLeft)
    {
        // Both modes return the same height. Only a left-aligned text of one line takes the fast
        // Line path; the rest is drawn wrapped in a rectangle.
        const double h = TextHeight(font, width, text);
        if (m_painter) {
            if (h <= Metrics(font).height() && align == Qt::AlignLeft) {
                Line(x, font, text, color);
                return h;
            }
            Use(font, color);
            m_painter->drawText(QRectF(x, m_y, width, h + 2), align | Qt::TextWordWrap, text);
        }
        return h;
    }
    // Room for `height` on this page, else a new one (with the table's head again when in
    // the table).
    void Need(double height)
    {
        // The height fits when its bottom stays at or above m_bottom. Otherwise the page is closed
        // with its foot and layout restarts at the top margin. A height taller than a page still
        // only gets one fresh page.
        if (m_y + height <= m_bottom)
            return;
        Foot();
        // Only the drawing run opens a real page; measuring only counts it.
        if (m_painter)
            m_writer.newPage();
        m_y = Mm(MarginMm);
        // Inside the table, a new page repeats the column titles and, within a group, names that
        // group again as continued.
        if (m_inTable) {
            TableHead();
            if (!m_group.isEmpty())
                m_y += Text(m_left, m_right - m_left, Font(9, true), QStringLiteral("%1 (Fortsetzung)").arg(m_group)) +
                       Mm(0.5);
        }
    }
    void Foot()
    {
        // The page is counted before the painter check, so the measuring run counts pages too.
        ++m_page;
        const QFont font = Font(7.5);
        if (!m_painter)
            return;
        // The rule and the foot text sit in the bottom margin, below the content's limit.
        const double y = m_writer.height() - Mm(MarginMm);
        m_painter->setPen(QPen(QColor(0x90, 0x90, 0x90), Mm(0.2)));
        m_painter->drawLine(QPointF(m_left, y), QPointF(m_right, y));
        // setPen with a QPen replaced the painter's pen, so the cached colour is cleared to make
        // Use set its own.
        m_color = QColor();
        Use(font, QColor(0x40, 0x40, 0x40));
        const QRectF line(m_left, y + Mm(1.5), m_right - m_left, Mm(5));
        m_painter->drawText(line, Qt::AlignLeft | Qt::AlignTop,
                            QStringLiteral("KOVANTEL Mwst %1 · Bericht %2").arg(m_report.context.version, m_report.id));
        m_painter->drawText(line, Qt::AlignRight | Qt::AlignTop,
                            QStringLiteral("Seite %1 von %2")
                                .arg(GermanCount(std::size_t(m_page)), GermanCount(std::size_t(m_pages))));
    }
    void Heading(const QString& text)
    {
        const QFont font = Font(11, true);
        // Asks for the heading's height plus 12 mm: 4 mm above, 1.5 mm below, and room for some of
        // what follows. This keeps a heading from ending a page alone.
        Need(TextHeight(font, m_right - m_left, text) + Mm(12));
        m_y += Mm(4);
        m_y += Text(m_left, m_right - m_left, font, text) + Mm(1.5);
    }
    void Field(const QString& label, const QString& value)
    {
        // Labels take a 42 mm column and values wrap in the rest; the row is as tall as the value.
        const double labelWidth = Mm(42);
        const QFont font = Font(9.5);
        const double h = TextHeight(font, m_right - m_left - labelWidth, value);
        Need(h);
        Text(m_left, labelWidth, Font(9.5, true), label);
        Text(m_left + labelWidth, m_right - m_left - labelWidth, font, value);
        m_y += h + Mm(0.8);
    }

    void Head()
    {
        const TReport& r = m_report;
        const QString title = (r.of == TReportOf::Plan) ? QStringLiteral("Vorgemerkte Änderung der Mehrwertsteuer")
                                     : QStringLiteral("Änderung der Mehrwertsteuer");
        m_y += Text(m_left, m_right - m_left, Font(16, true), title) + Mm(4);
        // Before anything counted: the counts below miss what the damaged lines held.
        const QString damage = DamageText(r);
        if (!damage.isEmpty()) {
            const QFont font = Font(10, true);
            Need(TextHeight(font, m_right - m_left, damage));
            m_y += Text(m_left, m_right - m_left, font, damage, QColor(0xA0, 0x10, 0x10)) + Mm(3);
        }
        Field(QStringLiteral("Filiale"), r.context.branchOffice);
        Field(QStringLiteral("Datenbank"), r.context.database);
        Field(QStringLiteral("Station"), r.station);
        if (!r.user.isEmpty())
            Field(QStringLiteral("Bearbeitet von"), QStringLiteral("%1 (Anmeldename an der Station)").arg(r.user));
        if (r.of == TReportOf::Plan)
            Field(QStringLiteral("Zeit"), QStringLiteral("vorgemerkt für %1 (Uhr des Datenbankservers)").arg(TimeText(r.time)));
        else
            Field(QStringLiteral("Zeit"), QStringLiteral("%1 (Uhr des Datenbankservers)").arg(TimeText(r.time)));
        Field(QStringLiteral("Seite"), PageName(r.kind));
        // The total covers rate slots and articles alike, matching how Count tallies them.
        const std::size_t all = r.written + r.takenBack + r.skippedCount;
        QString counts = (r.of == TReportOf::Plan) ? QStringLiteral("%1 vorgemerkt").arg(GermanCount(all))
                                : QStringLiteral("%1 geschrieben").arg(GermanCount(all));
        if (r.takenBack + r.skippedCount > 0)
            counts += QStringLiteral(", davon %1 zurückgenommen, %2 nicht zurückgenommen")
                          .arg(GermanCount(r.takenBack), GermanCount(r.skippedCount));
        Field(r.kind == records::TPageKind::General ? QStringLiteral("Mwst-Sätze") : QStringLiteral("Artikel"), counts);
        for (std::size_t i = 0; i < r.takenBackAt.size(); ++i)
            Field(QStringLiteral("Rückgängig gemacht"),
                  QStringLiteral("%1 von Station %2").arg(TimeText(r.takenBackAt[i]), r.takenBackBy[i]));
        if (!r.planReason.isEmpty())
            Field(QStringLiteral("Letzter Versuch"), r.planReason);
        if (!r.partner.isEmpty())
            Field(QStringLiteral("Befristet"), r.partner);
        // The slots' rates are listed only on an article page. The label says whether they are
        // today's, the plan's or the change's.
        if (r.context.slotRates && r.kind == records::TPageKind::Articles) {
            QStringList rates;
            for (int n = 0; n < int(r.context.slotRates->size()); ++n)
                if ((*r.context.slotRates)[n].Exists)
                    rates << QStringLiteral("Satz %1 = %2").arg(n).arg(GermanRate((*r.context.slotRates)[n].Rate));
            const QString when = !r.ratesAtChange ? QStringLiteral("jetzt")
                                 : (r.of == TReportOf::Plan)         ? QStringLiteral("Vormerkung")
                                                  : QStringLiteral("Änderung");
            Field(QStringLiteral("Sätze (%1)").arg(when), rates.join(QStringLiteral(", ")));
        }
        Field(QStringLiteral("Kennung"), r.id);
    }

    void Chart()
    {
        const double height = Mm(72);
        // A chart is drawn only when there is something to chart: rate slots for a general page,
        // articles for an article page.
        if (m_report.kind == records::TPageKind::Articles && m_report.articles.empty())
            return;
        if (m_report.kind == records::TPageKind::General && m_report.rateSlots.empty())
            return;
        Heading(m_report.kind == records::TPageKind::General ? QStringLiteral("Sätze vorher und nachher")
                                                             : QStringLiteral("Artikel je Satz vorher und nachher"));
        Need(height);
        if (m_painter) {
            const QRectF area(m_left, m_y, m_right - m_left, height);
            if (m_report.kind == records::TPageKind::General) {
                DrawRateChart(*m_painter, area, m_report.rateSlots, Dpi);
            } else {
                // The two count charts sit side by side: (174 mm − 6 mm) / 2 gives each 84 mm.
                const double gap = Mm(6);
                const double w = (area.width() - gap) / 2;
                DrawCountChart(*m_painter, QRectF(area.left(), area.top(), w, height), QStringLiteral("im Haus"),
                               m_report.inHouse, m_report.context, Dpi);
                DrawCountChart(*m_painter, QRectF(area.left() + w + gap, area.top(), w, height),
                               QStringLiteral("außer Haus"), m_report.outOfHouse, m_report.context, Dpi);
            }
            // The chart functions change the painter's font and pen, so the cached state is
            // cleared.
            m_fontSet = false;
            m_color = QColor();
        }
        m_y += height + Mm(2);
    }

    // A skipped item shows its note after the state; every other state takes StateText.
    QString StateOf(records::TItemState state, const QString& note) const
    {
        if (state == records::TItemState::Skipped)
            return note.isEmpty() ? QStringLiteral("nicht zurückgenommen")
                                  : QStringLiteral("nicht zurückgenommen: %1").arg(note);
        return StateText(state, note);
    }

    void Slots()
    {
        if (m_report.rateSlots.empty())
            return;
        Heading(QStringLiteral("Mwst-Sätze"));
        const QFont font = Font(9);
        const QFont small = Font(8.5);
        for (const TReportSlot& s : m_report.rateSlots) {
            QString line = QStringLiteral("Mwst Satz %1: %2%3%4")
                               .arg(s.slot)
                               .arg(GermanRate(s.oldRate), Arrow, GermanRate(s.newRate));
            const QString state = StateOf(s.state, s.note);
            if (!state.isEmpty())
                line += QStringLiteral(" (%1)").arg(state);
            const double h = TextHeight(font, m_right - m_left, line);
            Need(h);
            m_y += Text(m_left, m_right - m_left, font, line) + Mm(0.6);
            for (const TReportAccount& k : s.accounts) {
                const QString text = QStringLiteral("Konto %1 %2: %3%4%5")
                                         .arg(k.kontonr)
                                         .arg(k.name, GermanRate(k.oldRate), Arrow,
                                              GermanRate(k.newRate));
                // Accounts are indented 8 mm under their slot and wrapped in the narrower width.
                const double kh = TextHeight(small, m_right - m_left - Mm(8), text);
                Need(kh);
                m_y += Text(m_left + Mm(8), m_right - m_left - Mm(8), small, text, QColor(0x30, 0x30, 0x30)) + Mm(0.4);
            }
        }
    }

    // Slots are labelled without rates because RatePair puts the rates on a line of their own.
    QString Pair(const vat::TSlotNumber& from, const std::optional<std::int32_t>& to) const
    {
        if (!to)
            return QStringLiteral("unverändert");
        return SlotLabel(from, m_report.context, false) + Arrow + SlotLabel(vat::TSlotNumber(*to), m_report.context, false);
    }
    // The result stays empty when the side is unchanged or either rate is unknown, so the rate
    // line appears only with both rates.
    QString RatePair(const vat::TSlotNumber& from, const std::optional<std::int32_t>& to) const
    {
        if (!to)
            return {};
        const auto& rates = m_report.context.slotRates;
        auto rate = [&rates](const vat::TSlotNumber& s) -> QString {
            if (!rates || !s || *s < 0 || *s >= int(rates->size()) || !(*rates)[*s].Exists)
                return {};
            return GermanRate((*rates)[*s].Rate);
        };
        const QString a = rate(from), b = rate(vat::TSlotNumber(*to));
        return a.isEmpty() || b.isEmpty() ? QString() : a + Arrow + b;
    }

    void TableHead()
    {
        const QFont font = Font(8.5, true);
        const TColumns c;
        const std::pair<double, double> columns[] = {
            {c.id, c.name}, {c.name, c.inHouse}, {c.inHouse, c.outOfHouse}, {c.outOfHouse, c.state}, {c.state, c.end}};
        const QString titles[] = {QStringLiteral("Nr"), QStringLiteral("Bezeichnung"), QStringLiteral("im Haus alt → neu"),
                                  QStringLiteral("außer Haus alt → neu"), QStringLiteral("Status")};
        double h = 0;
        // The head is as tall as its tallest, possibly wrapped, title.
        for (int i = 0; i < 5; ++i)
            h = std::max(h, Text(m_left + Mm(columns[i].first), Mm(columns[i].second - columns[i].first - 1), font,
                                 titles[i]));
        m_y += h;
        if (m_painter) {
            m_painter->setPen(QPen(Qt::black, Mm(0.25)));
            m_painter->drawLine(QPointF(m_left, m_y + Mm(0.5)), QPointF(m_right, m_y + Mm(0.5)));
            // The rule's pen replaced the painter's pen, so the cached colour is cleared.
            m_color = QColor();
        }
        m_y += Mm(1.2);
    }

    bool Articles()
    {
        if (m_report.articles.empty())
            return true;
        Heading((m_report.of == TReportOf::Plan) ? QStringLiteral("Vorgemerkte Artikel nach Warengruppe")
                              : QStringLiteral("Geänderte Artikel nach Warengruppe"));
        const TColumns c;
        const QFont font = Font(8.5);
        const QFont groupFont = Font(9, true);
        const QFontMetricsF& metrics = Metrics(font);
        const double line = metrics.height();
        const bool rates = m_report.context.slotRates.has_value();
        // Asks for room for the head, a group line and a first row, so the table does not start
        // alone at a page's foot.
        Need(line * 4);
        m_inTable = true;
        TableHead();
        std::size_t done = 0;
        const std::size_t total = m_report.articles.size();
        for (const TReportGroup& g : m_report.groups) {
            // The group name is cleared before the group's own heading, so a break there names no
            // previous group as continued.
            m_group.clear();
            Need(line * 3);
            m_y += Mm(1);
            m_y += Text(m_left, m_right - m_left, groupFont,
                        QStringLiteral("%1 (%2 Artikel)").arg(g.name, GermanCount(g.articles.size()))) + Mm(0.5);
            // Set after the heading, so later page breaks within the rows repeat this group's
            // name.
            m_group = g.name;
            for (const std::size_t i : g.articles) {
                const TReportArticle& a = m_report.articles[i];
                const QString ih = Pair(a.oldIh, a.newIh), ah = Pair(a.oldAh, a.newAh);
                const QString ihRate = rates ? RatePair(a.oldIh, a.newIh) : QString();
                const QString ahRate = rates ? RatePair(a.oldAh, a.newAh) : QString();
                // The reason of a skipped one follows the table, whole.
                const QString state = StateText(a.state, {});
                const double nameWidth = Mm(c.inHouse - c.name - 2);
                // A name is broken here where it can be (most are), else by Qt.
                const bool wrapped = TableGlyphs(font).Wrap(a.name, nameWidth, m_nameLines);
                double h = wrapped ? m_nameLines.size() * line : TextHeight(font, nameWidth, a.name);
                // A row is as tall as its name, and two lines tall when either side has a rate
                // line.
                h = std::max(h, (ihRate.isEmpty() && ahRate.isEmpty() ? 1 : 2) * line);
                // The space is reserved before any cell is drawn, so a page break with its
                // repeated head comes first, and at the same row in both runs.
                Need(h);
                const QColor colour = a.state == records::TItemState::Open ? QColor(Qt::black) : QColor(0x70, 0x70, 0x70);
                if (m_painter) {
                    TableLine(m_left + Mm(c.id), font, QString::number(a.artikelid), colour);
                    if (wrapped) {
                        const double top = m_y;
                        for (const QString& l : std::as_const(m_nameLines)) {
                            TableLine(m_left + Mm(c.name), font, l, colour);
                            m_y += line;
                        }
                        // Restored so the other columns start at the row's top.
                        m_y = top;
                    } else {
                        Text(m_left + Mm(c.name), nameWidth, font, a.name, colour);
                    }
                }
                TwoLines(m_left + Mm(c.inHouse), font, ih, ihRate, line, colour);
                TwoLines(m_left + Mm(c.outOfHouse), font, ah, ahRate, line, colour);
                if (!state.isEmpty())
                    RecurringLine(m_left + Mm(c.state), font, state, QColor(0xA0, 0x30, 0x10));
                m_y += h + Mm(0.3);
                // Two runs over the rows: each counts half of them.
                if (m_progress && ++done % 256 == 0 && !m_progress(((m_painter ? total : 0) + done) / 2, total))
                    return false;
            }
        }
        // Cleared so later sections' page breaks repeat no table head.
        m_inTable = false;
        m_group.clear();
        return true;
    }
    // A slot pair and under it the rates; both fit their column.
    void TwoLines(double x, const QFont& font, const QString& first, const QString& second, double line,
                  const QColor& colour)
    {
        RecurringLine(x, font, first, colour);
        if (second.isEmpty())
            return;
        // The rate line goes one line lower, and m_y is put back because the row height already
        // covers it.
        m_y += line;
        RecurringLine(x, font, second, QColor(0x40, 0x40, 0x40));
        m_y -= line;
    }

    void Skipped()
    {
        if (m_report.skipped.empty())
            return;
        // Lists each skipped article in report order, with its group, and with "ohne Angabe" when
        // it has no note.
        Heading(QStringLiteral("Nicht zurückgenommen, mit Grund"));
        const QFont font = Font(8.5);
        for (const std::size_t i : m_report.skipped) {
            const TReportArticle& a = m_report.articles[i];
            const QString text = QStringLiteral("%1 %2 (%3): %4")
                                     .arg(a.artikelid)
                                     .arg(a.name, a.group.isEmpty() ? QStringLiteral("ohne Warengruppe") : a.group,
                                          a.note.isEmpty() ? QStringLiteral("ohne Angabe") : a.note);
            const double h = TextHeight(font, m_right - m_left, text);
            Need(h);
            m_y += Text(m_left, m_right - m_left, font, text) + Mm(0.6);
        }
    }

    QPdfWriter& m_writer;
    // Null in the measuring run.
    QPainter* m_painter;
    const TReport& m_report;
    int m_pages;
    // Held by reference, so the caller's function must outlive the layout.
    const TProgress& m_progress;
    // m_bottom is the lowest y that content may reach, and m_y is the top of the next row.
    double m_width = 0, m_bottom = 0, m_left = 0, m_right = 0, m_y = 0;
    int m_page = 0;
    bool m_inTable = false;
    QString m_group; // whose rows are being drawn: named again atop a new page
    // Mutable so the const Metrics can fill the cache.
    mutable std::map<std::pair<double, bool>, QFontMetricsF> m_metrics;
    QFont m_font;
    bool m_fontSet = false;
    QColor m_color;
    QHash<QString, QList<QGlyphRun>> m_runs; // of the table's font
    std::optional<TTableGlyphs> m_tableGlyphs; // of the table's font
    // Reused for every row's name to avoid allocating a new list each time.
    QStringList m_nameLines;
};

} // namespace

TWriteResult WritePdf(const TReport& report, const QString& fileName, const TProgress& progress)
{
    TWriteResult result;
    // QSaveFile writes aside and replaces fileName only on commit; cancelWriting or a missing
    // commit leaves any existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        result.failure = file.errorString();
        return result;
    }
    {
        // The writer lives in this block, so it is destroyed before the file is committed.
        QPdfWriter writer(&file);
        writer.setResolution(Dpi);
        // Page margins are zero because the layout applies MarginMm itself.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setTitle(QStringLiteral("Mwst-Bericht %1").arg(report.id));
        writer.setCreator(QStringLiteral("KOVANTEL Mwst %1").arg(report.context.version));
        // Measuring first, for "Seite 1 von N".
        TLayout measure(writer, nullptr, report, 0, progress);
        if (!measure.Run()) {
            file.cancelWriting();
            result.cancelled = true;
            return result;
        }
        QPainter painter;
        if (!painter.begin(&writer)) {
            result.failure = QStringLiteral("Die PDF-Datei kann nicht angelegt werden.");
            return result;
        }
        // The same report, writer size and pages value make this run break pages exactly where the
        // measuring run did.
        TLayout draw(writer, &painter, report, measure.Pages(), progress);
        if (!draw.Run()) {
            painter.end();
            file.cancelWriting();
            result.cancelled = true;
            return result;
        }
        painter.end();
    }
    if (!file.commit()) {
        result.failure = file.errorString();
        return result;
    }
    // The final call reports the whole count, since the runs' halves report only as rows pass in
    // steps of 256.
    if (progress)
        progress(report.articles.size(), report.articles.size());
    result.ok = true;
    return result;
}

} // namespace app::report
