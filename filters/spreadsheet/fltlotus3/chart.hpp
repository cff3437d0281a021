// Lotus release 3 to 5 charts. Each chart record of the file becomes a
// drawing section after the last sheet:
//
//   SFSTREAMSECTION (kind 6) ──> SetUpChartSection: the chart record, the
//       chart-settings records (ReadChartSettings, texts from cells by
//       ChartCellText), the drawing header and palette, the layout and the
//       value scale (ComputeValueScale) ──> the ChartModel (SectionData)
//   SFSTREAMREAD ──> ChartDone while the drawing step is at most 2:
//       step 0 ──axes──> 1 ──data──> 2 ──labels──> 3, a vector break after
//       each; a stop returns and the next read goes on at the step reached
//       (the pie draws everything at once and goes to 3)
//     complete ──> break 3 (another chart follows) or 2
//
// Sizes and coordinates are those of the drawing: 1/1440 inch, y downward,
// the chart area 10000 by 8000. Layout values are worked out in int and
// saturated to 16 bits where the model stores them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lotus3.hpp"

namespace lotus3 {

inline constexpr int32_t kChartWidth = 10000;

// Setting up a chart reads the file about twice (its cells and the chart
// settings), and drawing it walks the cells: the first 32 charts of a file
// are drawn, later ones are sections with an empty model, so that a small
// file of thousands of chart records does not read itself thousands of
// times over.
inline constexpr uint16_t kMostDrawnCharts = 32;
inline constexpr int32_t kChartHeight = 8000;

// Chart types after the set-up.
enum : uint8_t {
  kLineChart = 0,
  kColumnChart = 1,
  kXy = 2,
  kStacked = 3,
  kPie = 4,
  kStackedToo = 6,
  kAreas = 10,
};

// Drawing steps (the SaveData's chartStep).
enum : uint16_t { kStepAxes = 0, kStepData = 1, kStepLabels = 2, kStepDone = 3 };

// A chart data cell as ReadChartCell leaves it.
struct ChartCell {
  uint16_t row = 0;
  uint8_t sheet = 0;
  uint8_t column = 0;
};

enum class CellRead { Value = 0, End = 1, Other = 2 };

// 1 MB of gathered cells.
inline constexpr size_t kMostCachedCells = (1u << 20) / sizeof(State::Chart::CachedCell);

// The value cells from the first cell record on, in file order: from the
// gathered cells, else from the file (ReadChartCell). Each sets the
// current value x and its scaled value v.
class CellWalk {
 public:
  explicit CellWalk(Doc& d);
  bool Next(ChartCell& cell);
  // The gathered cell last given (cached walks only).
  size_t Index() const { return at_ - 1; }

 private:
  Doc& d_;
  size_t at_ = 0;
  bool cached_;
};

// The larger and smaller of two values taken by value (the model's fields
// are packed: std::max would bind references to them).
template <class T>
constexpr T Larger(T a, T b) { return a < b ? b : a; }
template <class T>
constexpr T Smaller(T a, T b) { return b < a ? b : a; }

// The whole part of a magnitude, at most `most`; 0 for a not-a-number.
inline int64_t WholeMagnitude(double v, double most) {
  const double t = v < 0 ? -v : v;
  if (!(t >= 1)) return 0;
  return t < most ? static_cast<int64_t>(t) : static_cast<int64_t>(most);
}

// chartsetup.cpp
void SetUpChartSection(Doc& d);
void ReadChartSettings(Doc& d);
// The text of the cell at that place, cut to size - 1 characters and ended
// with a zero (empty when there is no such cell). The reader comes back.
void ChartCellText(Doc& d, uint16_t row, uint8_t column, uint8_t sheet, char* out, size_t size);
void LayOutChart(ChartModel& m);
uint16_t NamedSeriesCount(const ChartModel& m);
inline bool IsNamed(const ChartModel& m, int k) { return k < kChartSeries && ((m.namedSeries >> k) & 1u) != 0; }

// chartscale.cpp
double PowerOfTen(int32_t n);
int32_t ScaleExtendedReal(Doc& d, const uint8_t* real);
CellRead ReadChartCell(Doc& d, ChartCell& cell);
void ComputeValueScale(Doc& d);
// Gathers the cell records for the walks (none past kMostCachedCells).
void GatherChartCells(Doc& d);
// The scaled value of a value at the chart's power of ten, as
// ReadChartCell gives it for a cell of that type.
int32_t ScaledCellValue(const ChartModel& m, uint8_t type, double x);
// A range or step used as a divisor: below 1 counts as 1.
inline int32_t Divisor(int32_t v) { return v < 1 ? 1 : v; }
// Whether a cell lies in a series' range (rows, columns, its first sheet).
bool InRange(const ChartRange& r, const ChartCell& c);
// The category index of a cell in a range.
int32_t CategoryIndex(const ChartRange& r, const ChartCell& c);

int SignedLongText(int32_t v, char* out);
int AxisNumberText(int32_t v, char* out, int16_t p);
int ChartDateText(int32_t serial, char* out);
// The text of a data label, a table value or a number cell (at least 32
// bytes); uses the current value x as well.
int ChartNumberText(Doc& d, uint16_t row, uint8_t column, int32_t v, char* out);

// chartdraw.cpp
int16_t ChartDone(Doc& d);

}  // namespace lotus3
