// Chart sections: a chart of a worksheet (after its sheets) or the chart of
// a chart file, each one vector section.
//
//   ChartSection (SFSTREAMSECTION)
//     LoadChart(chartIndex) into the description; while it has no points
//       and charts remain, the next chart (chartIndex + 1)
//     section name "Chart n"; the vector header, its frame 100 wider on
//       every side while it is sent
//   ReadChart (SFSTREAMREAD)
//     chartDone 0 and a chart left: DrawChart
//       font; the renderer by chart type: pie (type 5), stacked columns,
//       series; its steps from drawStage, each followed by SOBREAK 10
//       (the series, columns and slices steps: one per series, point or
//       slice), the progress words written before the break
//       a non-zero answer ──> return at once
//       the finish step ──> chartDone 1, chartIndex + 1
//     then SOBREAK 10 while chartDone is 0 (nothing to draw), else
//       SOBREAK 3 while charts remain, else SOBREAK 2.
//
// A return to a place restores the SaveData (chartIndex, chartDone, the
// progress words) and the description; the section call before it loads
// the chart again, which rebuilds the chart data stream and the value
// table the drawing reads.
#pragma once

#include <cstdint>

#include "chartmath.hpp"
#include "lotusos2.hpp"

namespace lotusos2 {

// The chart `index` into `desc` (cleared first), with the chart work of
// the state; false when it has no points. Damage is reported only with
// `report` (the section's own load), so that loading the chart again for a
// read sends nothing.
bool LoadChart(Doc& d, ChartDescription& desc, uint16_t index, bool report = false);
// The value of a point of a series (0 outside the table).
double PointValue(const Doc& d, int series, int point);

// The steps of the renderers.
enum Stage : uint16_t {
  kStagePlotArea = 0,
  kStageGridlines,
  kStageAxes,
  kStageTitles,
  kStageData,  // series, columns or slices
  kStageLegend,
  kStageTextObjects,
  kStageFinish,
};

// Draws the next pieces of the current chart: 0 when it is finished (or
// nothing was left), else the break answer that stopped it.
int16_t DrawChart(Doc& d);

int16_t ChartSection(Doc& d);
int16_t ReadChart(Doc& d);

}  // namespace lotusos2
