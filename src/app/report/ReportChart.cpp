/*
 * Draws a framed bar chart of before/after pairs. A bold title and a legend share the top row, and
 * each pair gets an equal-width slot with a grey and a blue bar, value texts above and a wrapped
 * label below. DrawCountChart and DrawRateChart only turn their inputs into pairs, and Draw scales
 * every bar against the largest value, with all sizes in millimetres converted at the given dpi.
 */
#include "app/report/ReportChart.h"

#include "app/report/GermanNumbers.h"

#include <QPainter>

#include <algorithm>

namespace app::report {

namespace {

const QColor Before(0x9E, 0x9E, 0x9E);
const QColor After(0x1F, 0x5F, 0xA8);

struct TPair
{
    QString label;
    double before = 0;
    double after = 0;
    QString beforeText;
    QString afterText;
};

QFont ChartFont(double points, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void Draw(QPainter& p, const QRectF& area, const QString& title, const std::vector<TPair>& pairs, int dpi)
{
    // These are device units per millimetre: at 300 dpi about 11.81, so every size below is
    // physical whatever the resolution.
    const double mm = dpi / 25.4;
    p.save();
    p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 0.2 * mm));
    p.setBrush(Qt::NoBrush);
    p.drawRect(area);

    const QFont titleFont = ChartFont(9.5, true);
    const QFont labelFont = ChartFont(7.5);
    p.setFont(titleFont);
    p.setPen(Qt::black);
    const QRectF titleRect(area.left() + 2 * mm, area.top() + 1.5 * mm, area.width() - 4 * mm, 5 * mm);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);

    // Legend at the top right.
    p.setFont(labelFont);
    const double sw = 3 * mm;
    // The legend is laid out leftwards from the right edge: text, then its swatch, then a 3 mm
    // gap. After comes first, so "nachher" stands rightmost.
    double x = area.right() - 2 * mm;
    for (const auto& [colour, text] : {std::pair{After, QStringLiteral("nachher")}, std::pair{Before, QStringLiteral("vorher")}}) {
        const double tw = p.fontMetrics().horizontalAdvance(text);
        x -= tw;
        p.setPen(Qt::black);
        p.drawText(QRectF(x, titleRect.top(), tw + 1, titleRect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x -= sw + 1 * mm;
        p.fillRect(QRectF(x, titleRect.center().y() - sw / 2, sw, sw), colour);
        x -= 3 * mm;
    }

    const double labelHeight = 9 * mm;
    const double valueHeight = 4 * mm;
    // Room is kept above the plot for the tallest bar's value text and below it for the wrapped
    // labels.
    const QRectF plot(area.left() + 3 * mm, titleRect.bottom() + 2 * mm + valueHeight, area.width() - 6 * mm,
                      area.bottom() - titleRect.bottom() - 4 * mm - valueHeight - labelHeight);
    double top = 0;
    for (const TPair& pair : pairs)
        top = std::max({top, pair.before, pair.after});
    // When all values are zero or below, a top of 1 keeps the bar height from dividing by zero.
    if (top <= 0)
        top = 1;
    p.setPen(QPen(Qt::black, 0.25 * mm));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());

    // With no pairs, only the frame, title, legend and baseline are drawn, and slot never divides
    // by a zero count.
    if (pairs.empty()) {
        p.restore();
        return;
    }
    const double slot = plot.width() / pairs.size();
    // For example, a 600-unit plot with three pairs gives 200-unit slots and 68-unit bars, unless
    // 12 mm is narrower.
    const double bar = std::min(slot * 0.34, 12 * mm);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const TPair& pair = pairs[i];
        const double centre = plot.left() + slot * (i + 0.5);
        auto one = [&](double left, double value, const QColor& colour, const QString& text) {
            const double h = plot.height() * value / top;
            const QRectF r(left, plot.bottom() - h, bar, h);
            p.fillRect(r, colour);
            p.setPen(Qt::black);
            p.setFont(labelFont);
            p.drawText(QRectF(left - bar, r.top() - valueHeight, bar * 3, valueHeight), Qt::AlignHCenter | Qt::AlignBottom,
                       text);
        };
        // The pair sits centred in its slot with a 0.6 mm gap between the two bars.
        one(centre - bar - 0.3 * mm, pair.before, Before, pair.beforeText);
        one(centre + 0.3 * mm, pair.after, After, pair.afterText);
        p.setPen(Qt::black);
        p.setFont(labelFont);
        p.drawText(QRectF(centre - slot / 2, plot.bottom() + 1 * mm, slot, labelHeight - 1 * mm),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, pair.label);
    }
    p.restore();
}

} // namespace

void DrawCountChart(QPainter& painter, const QRectF& area, const QString& title, const std::vector<TChartBar>& bars,
                    const TReportContext& context, int dpi)
{
    std::vector<TPair> pairs;
    for (const TChartBar& b : bars) {
        QString label = SlotLabel(b.slot, context, false);
        const QString withRate = SlotLabel(b.slot, context, true);
        // The second line relies on the rated label starting with the plain one: the two
        // characters after it and its last character are dropped.
        if (withRate != label)
            label += QLatin1Char('\n') + withRate.mid(label.size() + 2).chopped(1);
        pairs.push_back({label, double(b.before), double(b.after), GermanCount(b.before), GermanCount(b.after)});
    }
    Draw(painter, area, title, pairs, dpi);
}

void DrawRateChart(QPainter& painter, const QRectF& area, const std::vector<TReportSlot>& rateSlots, int dpi)
{
    std::vector<TPair> pairs;
    for (const TReportSlot& s : rateSlots)
        pairs.push_back({QStringLiteral("Satz %1").arg(s.slot), s.oldRate, s.newRate, GermanRate(s.oldRate),
                         GermanRate(s.newRate)});
    Draw(painter, area, QStringLiteral("Mwst-Sätze"), pairs, dpi);
}

} // namespace app::report
