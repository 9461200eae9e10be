#pragma once

// The report's picture, drawn with QPainter onto the PDF page (so its labels stay text).

#include "app/report/ReportModel.h"

#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace app::report {

// Articles per slot before (grey) and after (blue), each bar labelled with its count and each
// pair with its slot (and the slot's rate where known).
void DrawCountChart(QPainter& painter, const QRectF& area, const QString& title, const std::vector<TChartBar>& bars,
                    const TReportContext& context, int dpi);
// The rate of each changed slot before and after, each bar labelled with its rate.
void DrawRateChart(QPainter& painter, const QRectF& area, const std::vector<TReportSlot>& rateSlots, int dpi);

} // namespace app::report
