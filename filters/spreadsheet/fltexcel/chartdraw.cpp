// The chart builder (SOCHARTDONE): axes, columns, stacked columns, lines,
// areas, the column-line combination and pies, one break after every item
// drawn.
//
// What is drawn lives in the SaveData: the progress counter (0: the axes
// are due; then series, categories or slices done, by renderer), the
// segment index inside a stacked category, and the flags (kDrawingLines:
// the line part of a combination chart; kChartDrawn: the last break has
// gone out). A call goes on from there: the column renderer continues its
// pass over the data cells from the reader's place; the others walk the
// data cells again and skip what the counters say was drawn, recomputing
// stack heights, area edges, slice angles and percentage sums on the way.
//
//   ChartDone ──> font 0, capped to a 22nd of the plot's height, sent
//     types 0, 1, 7, 16 ──> Columns           2, 3 ──> Stacked
//     8 ──> Areas     9 ──> Columns then Lines (flag kDrawingLines)
//     5, 12 ──> Pie   4, 6, 11, 13, 14, 15, 17 ──> Lines   10, 18 ──> nothing
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chartkit/chartkit.hpp"
#include "chartmath.hpp"
#include "excel.hpp"
#include "sf/readers.hpp"
#include "sheet/sheet.hpp"

namespace excel {

namespace {

using chartkit::Point32;
using chartkit::Rect32;

// Indices into the chart's plot array: left, top, right, bottom. Y grows upward throughout, so top
// is the larger number and heights are top minus bottom.
enum : int { kL = 0, kT = 1, kR = 2, kB = 3 };
constexpr uint32_t kBlack = chartkit::kNearestBlack;

// Axis drawing flags.
constexpr unsigned kAxisLines = 1;   // lines, ticks and gridlines
constexpr unsigned kAxisLabels = 2;
constexpr unsigned kOnTicks = 16;    // categories on the tick marks

// Products of a 32-bit height or spacing with a value or an index are formed in 64 bits and pinned
// here, so an extreme cell value ends at the edge of the coordinate range and doesn't wrap to the
// other side.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A counter that never wraps back to "nothing drawn yet".
uint16_t Advanced(uint16_t counter) { return counter < 0xFFFE ? static_cast<uint16_t>(counter + 1) : counter; }

// Plot box and value scale as the renderers use them. H is T - B, and y0 is the y of the value 0,
// which lies outside the box when the axis doesn't include 0.
struct Geometry {
  int32_t L = 0, T = 0, R = 0, B = 0, H = 0;
  int64_t smallest = 0, range = 1, step = 1;
  int32_t y0 = 0;
  uint32_t n = 0;        // categories
  uint32_t palette = 16;
};

// Takes a snapshot of the model, so it must be called again after columnDrop changes: T, H and y0
// all depend on it. The fallbacks for range, step and palette keep the later divisions and the
// colour modulo from meeting a zero.
Geometry Measure(const ChartModel& c) {
  Geometry g;
  g.L = c.plot[kL];
  g.T = c.plot[kT] - c.columnDrop;
  g.R = c.plot[kR];
  g.B = c.plot[kB];
  g.H = g.T - g.B;
  g.smallest = c.axis.smallest;
  g.range = c.axis.largest - c.axis.smallest;
  if (g.range <= 0) g.range = 1;
  g.step = c.axis.step > 0 ? c.axis.step : 1;
  // With B = 1000, H = 2000, smallest = -50 and range = 200, zero lies at 1000 + 500 = 1500.
  // ValueY then puts 100 at 1500 + 2000 * 100 / 200 = 2500.
  g.y0 = Clamp32(g.B - int64_t{g.H} * g.smallest / g.range);
  g.n = c.categories;
  g.palette = c.paletteSize != 0 ? c.paletteSize : 16;
  return g;
}

// The y of a value stacked on `base`.
int32_t ValueY(const Geometry& g, int64_t base, int64_t value) { return Clamp32(base + int64_t{g.H} * value / g.range); }

// Wraps round the palette: with 16 entries, series 0 takes entry 2 and series 14 takes entry 0.
uint32_t SeriesColor(const Geometry& g, uint32_t k) { return chartkit::PaletteIndex((k + 2) % g.palette); }

void SolidBrush(Doc& d, uint32_t color) { chartkit::SetBrush(d.out, {SO_BRUSH_SOLID, color, SO_HATCH_HORIZONTAL}); }

void ThinBlackPen(Doc& d) { chartkit::SetPen(d.out, {SO_PEN_SOLID, 1, 1, kBlack}); }

void Quad(Doc& d, Point32 a, Point32 b, Point32 c, Point32 e) {
  const Point32 points[4] = {a, b, c, e};
  chartkit::Polygon(d.out, SO_POLY_GON, points, 4);
}

size_t Number(const ChartModel& c, int64_t v, chart::NumberKind kind, const uint8_t* real, char* out) {
  return chart::NumberText(v, kind, c.axis.exponent, c.currency, real, out);
}

void TextAt(Doc& d, int32_t x, int32_t y, uint16_t align, const char* text, size_t length) {
  if (length != 0) chartkit::TextAt(d.out, {x, y}, align, text, length);
}

// The font numbered n, its height at most `most`, sent.
void AxisFont(Doc& d, uint16_t n, int32_t most) {
  ChartModel& c = d.state.chart;
  ChooseFont(d, n);
  // A negative limit leaves the font as chosen. The cap changes only the model's font; callers
  // pass it on with SetFont themselves, after any change of escapement.
  if (most >= 0 && c.font.height > most) c.font.height = static_cast<int16_t>(std::min<int32_t>(most, INT16_MAX));
}

bool DataLabels(const ChartModel& c) { return (c.dataLabels & 1) != 0; }

// ---- axes ----

struct Spacing {
  int32_t s = 0;       // between categories
  int32_t offset = 0;  // of a category's middle from its tick
};

// For a width of 1200 and 4 categories: on the ticks the spacing is 1200 / 3 = 400 with no offset,
// so the last category falls on the right edge; otherwise it is 300 with the middles 150 further
// on. A single category on the ticks takes the whole width, which avoids dividing by n - 1 = 0.
Spacing CategorySpacing(const Geometry& g, bool onTicks) {
  Spacing sp;
  if (g.n == 0) return sp;
  const int32_t width = g.R - g.L;
  sp.s = onTicks && g.n > 1 ? width / static_cast<int32_t>(g.n - 1) : width / static_cast<int32_t>(g.n);
  if (!onTicks) sp.offset = sp.s / 2;
  return sp;
}

// Called in two passes: the lines before the data, the labels after it. Both passes must get the
// same kOnTicks setting, or the labels no longer match the ticks.
void Axes(Doc& d, unsigned flags) {
  ChartModel& c = d.state.chart;
  const Geometry g = Measure(c);
  ThinBlackPen(d);
  chartkit::SetBrush(d.out, {SO_BRUSH_HOLLOW, 0, SO_HATCH_HORIZONTAL});
  const Spacing sp = CategorySpacing(g, (flags & kOnTicks) != 0);
  // The depth offset is a sixth of the category spacing, the same cw / 6 the column renderers use,
  // so bars and back wall recede equally.
  const int32_t d3 = c.threeD ? sp.s / 6 : 0;
  const int32_t L = g.L, T = g.T, R = g.R, B = g.B, y0 = g.y0;
  const bool lines = (flags & kAxisLines) != 0;
  const bool labels = (flags & kAxisLabels) != 0;
  if (lines) {
    chartkit::Line(d.out, {L, y0}, {R, y0});
    chartkit::Line(d.out, {L, B}, {L, T});
    // Type 8 has its category ticks on the bottom edge and not at the zero line, so that edge
    // needs a line of its own.
    if (c.type == 8) chartkit::Line(d.out, {L, B}, {R, B});
    if (c.threeD) {
      chartkit::Rectangle(d.out, {L + d3, T + d3, R + d3, B + d3});
      chartkit::Line(d.out, {L + d3, B + d3}, {L, B});
      chartkit::Line(d.out, {L + d3, T + d3}, {L, T});
      Quad(d, {L, B}, {R, B}, {R + d3, B + d3}, {L + d3, B + d3});
      // The zero line on the back wall; when zero is at the bottom, the floor drawn just before
      // already has this edge.
      if (y0 != B) chartkit::Line(d.out, {L + d3, y0 + d3}, {R + d3, y0 + d3});
    }
  }
  const int32_t t = g.H / 20;
  const int32_t base = c.type == 8 ? B : y0;
  const uint32_t hKind = c.tickFlags & 0xF;
  const uint32_t vKind = c.tickFlags >> 16 & 0xF;
  // The lowest point a category tick reaches, from which the labels are hung. With H = 2000, t is
  // 100: kind 1 points up and ends at base, kind 2 reaches base - 100, the others straddle the
  // line down to base - 50.
  const int32_t tickBottom = hKind == 1 ? base : hKind == 2 ? base - t : base - t / 2;
  const auto hTick = [&](int32_t x) {
    if (hKind == 1) {
      chartkit::Line(d.out, {x, base}, {x, base + t});
    } else if (hKind == 2) {
      chartkit::Line(d.out, {x, base}, {x, base - t});
    } else {
      chartkit::Line(d.out, {x, base + t / 2}, {x, base - t / 2});
    }
  };
  const auto vTick = [&](int32_t y) {
    if (vKind == 1) {
      chartkit::Line(d.out, {L, y}, {L + t, y});
    } else if (vKind == 2) {
      chartkit::Line(d.out, {L - t, y}, {L, y});
    } else {
      chartkit::Line(d.out, {L - t / 2, y}, {L + t / 2, y});
    }
  };
  // Categories.
  const bool categoryLabels = labels && ((c.tickFlags >> 8 & 0xF) != 0 || c.labelFrequency != 0);
  int32_t labelY = tickBottom - t / 2;
  if (categoryLabels) {
    AxisFont(d, c.axisFonts[0], g.H / 22);
    // Labels taken from cells are turned when a category is narrower than four font heights, and
    // start a further t lower. Plain running numbers are short and stay level.
    if (sp.s < 4 * int32_t{c.font.height} && c.categoryCells) {
      c.font.escapement = 2700;
      labelY = tickBottom - 3 * t / 2;
    }
    chartkit::SetFont(d.out, c.font);
    chartkit::SetTextColor(d.out, c.axisColors[0]);
  }
  const bool ticksOn = hKind != 0 || c.tickFrequency != 0;
  char text[256];
  for (uint32_t i = 0; i < g.n; ++i) {
    const int32_t x = Clamp32(L + int64_t{i} * sp.s);
    if (lines) {
      if (ticksOn) hTick(x);
      if (c.gridlines[0]) chartkit::Line(d.out, {x + d3, B + d3}, {x + d3, T + d3});
    }
    if (categoryLabels) {
      size_t length = 0;
      if (c.categoryCells) {
        length = CategoryLabel(d, static_cast<uint16_t>(std::min<uint32_t>(i, UINT16_MAX)), text);
      } else {
        // Without category cells the categories are numbered from 1.
        sf::LongToDecimalText(static_cast<int32_t>(i + 1), text);
        length = std::strlen(text);
      }
      TextAt(d, Clamp32(int64_t{x} + sp.offset), labelY, SO_TA_CENTER, text, length);
    }
  }
  // Between ticks, n categories have n + 1 borders and the loop drew only the left ones; this is
  // the closing one. On the ticks, the loop has already drawn all n.
  if (lines && (flags & kOnTicks) == 0 && g.n != 0) {
    const int32_t x = Clamp32(L + int64_t{g.n} * sp.s);
    if (ticksOn) hTick(x);
    if (c.gridlines[0]) chartkit::Line(d.out, {x + d3, B + d3}, {x + d3, T + d3});
  }
  // Values.
  if (labels) {
    // Undoes the turn that crowded category labels may have left in the shared font.
    c.font.escapement = 0;
    AxisFont(d, c.axisFonts[1], g.H / 22);
    chartkit::SetFont(d.out, c.font);
    chartkit::SetTextColor(d.out, c.axisColors[1]);
  }
  const bool valueTicks = vKind != 0 || (c.rangeFlags[1] & 4) != 0;
  const int64_t count = chart::ValueLabelCount(c.axis);
  // For steps above 10000 the positions are worked out in tenths, while the label text still uses
  // the full value. With smallest 0, step 20000, range 100000 and H = 2000, the second label is
  // 2000 * 2000 / 10000 = 400 above y0. The lower bound of 1 on the range covers a range under 10,
  // whose tenth is 0.
  const bool tenth = g.step > 10000;
  const int64_t smallest = tenth ? g.smallest / 10 : g.smallest;
  const int64_t range = std::max<int64_t>(tenth ? g.range / 10 : g.range, 1);
  const int64_t step = tenth ? g.step / 10 : g.step;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t v = g.smallest + i * g.step;
    // Measured from y0 as the data is, so the label of `smallest` lands on the bottom edge: with
    // -50, range 200, H = 2000 and y0 = 1500 it is at 1000.
    const int32_t y = Clamp32((smallest + i * step) * g.H / range + y0);
    if (lines) {
      if (valueTicks) vTick(y);
      if (c.gridlines[1]) {
        if (c.threeD) {
          chartkit::Line(d.out, {L + d3, y + d3}, {L, y});
          chartkit::Line(d.out, {L + d3, y + d3}, {R + d3, y + d3});
        } else {
          chartkit::Line(d.out, {L, y}, {R, y});
        }
      }
    }
    if (labels) {
      const size_t length = Number(c, v, chart::NumberKind::AxisLabel, nullptr, text);
      TextAt(d, L - t, y - t / 5, SO_TA_RIGHT + SO_TA_BASELINE, text, length);
    }
  }
}

// The closing labels of a chart and its last break.
int16_t LastBreak(Doc& d) {
  // Set before the break, so that ChartDone returns at once on the next call whichever way the
  // break answers.
  d.save.chartFlags |= kChartDrawn;
  return d.out.Break(SO_BREAK_VECTORRECORD) ? 1 : 0;
}

// ---- columns ----

struct ValueOf {
  uint32_t series = 0, category = 0;
};

// A value cell's series and category when it is drawn: not 0, of a series
// drawn, at or right of the value origin, of a category shown.
bool Drawn(const ChartModel& c, const DataCell& cell, uint32_t series, uint32_t categories, ValueOf& at) {
  uint32_t k = 0, j = 0;
  if (!CellPlace(c, cell, k, j) || k >= series) return false;
  // Makes the category relative to the first one of its series: with first = 3, category 5 becomes
  // 2. The test before the subtraction is needed because both are unsigned and would wrap.
  if (c.dataLink != 0 && c.categoryCells) {
    const uint32_t first = c.series[k].firstCategory;
    if (j < first) return false;
    j -= first;
  }
  // A zero has no height to draw. `at` is written only when the cell passes all the tests.
  if (cell.value == 0 || j >= categories) return false;
  at = {k, j};
  return true;
}

// A bar's label is held until the next labelled bar has its rectangle, which could otherwise cover
// the text. It is held in the State because a break can end the call in between. The flag is
// cleared first, so a label goes out once.
void SendKeptLabel(Doc& d) {
  State::Drawing& w = d.state.drawing;
  if (!w.labelKept) return;
  w.labelKept = false;
  TextAt(d, w.labelX, w.labelY, w.labelAlign, w.label, w.labelLength);
}

// Bars of the first `series` series, continuing the pass over the data
// cells; the axis labels after them unless the lines follow.
int16_t Columns(Doc& d, uint32_t series, bool combination) {
  ChartModel& c = d.state.chart;
  State::Drawing& w = d.state.drawing;
  Geometry g = Measure(c);
  int32_t cw = g.n != 0 ? (g.R - g.L) / static_cast<int32_t>(g.n) : 0;
  // The first call sets the drop and measures again, since the first measurement used the old one.
  // Later calls find the drop in the model, so their bars keep the same scale.
  if (d.save.drawProgress == 0) {
    c.columnDrop = c.threeD ? cw / 6 : 0;
    g = Measure(c);
  }
  const int32_t d3 = c.threeD ? cw / 6 : 0;
  // The gap takes at most a third of a category. For cw = 300, a gap of 60 and 3 series, each bar
  // is 240 / 3 = 80 wide and the group starts 30 in. In 3-D the bar shrinks by 80 / 6 = 13 to 67,
  // leaving room for the side faces, and the group starts (300 - 201) / 2 = 49 in. `series` must
  // not be 0; ChartDone sees to that.
  const int32_t gap = std::min<int32_t>(c.barGap, cw / 3);
  int32_t width = (cw - gap) / static_cast<int32_t>(series);
  // With less than one unit per bar, bars become one unit wide and a category exactly as wide as
  // its series count, so no bar has zero width.
  if (width <= 0) {
    cw = static_cast<int32_t>(series);
    width = 1;
  }
  if (c.threeD) width -= width / (2 * static_cast<int32_t>(series));
  const int32_t centre = (cw - static_cast<int32_t>(series) * width) / 2;
  // Only the first call rewinds the reader. A rewind on a later call would draw all bars again,
  // because nothing below skips by the counter.
  if (d.save.drawProgress == 0) {
    Axes(d, kAxisLines);
    ToFirstDataCell(d);
    w.labelKept = false;
    d.save.drawProgress = 1;
  }
  DataCell cell;
  // Kind 1 ends the pass; any other kind but 0 is no value and is passed over.
  for (int kind = NextDataCell(d, cell); kind != 1; kind = NextDataCell(d, cell)) {
    ValueOf at;
    if (kind != 0 || !Drawn(c, cell, series, g.n, at)) continue;
    const int32_t x1 = Clamp32(g.L + int64_t{at.category} * cw + int64_t{at.series} * width + centre);
    const int32_t x2 = Clamp32(int64_t{x1} + width);
    const int32_t y1 = g.y0;
    const int32_t y2 = ValueY(g, g.y0, cell.value);
    SolidBrush(d, c.series[at.series].fill);
    // Top is the larger y, so a negative value gives a bar hanging from the zero line.
    chartkit::Rectangle(d.out, {x1, std::max(y1, y2), x2, std::min(y1, y2)});
    if (DataLabels(c)) {
      // Order matters: the previous label goes out now that this bar's rectangle is down, and only
      // then may its slot be overwritten.
      SendKeptLabel(d);
      w.labelLength = static_cast<uint16_t>(Number(c, cell.value, chart::NumberKind::DataLabel, cell.real, w.label));
      w.labelX = x1 + (x2 - x1) / 2;
      w.labelY = y2 + d3;
      w.labelAlign = cell.value < 0 ? SO_TA_CENTER : SO_TA_CENTER + SO_TA_BOTTOM;
      w.labelKept = true;
      // No further series follows in this category, so the label need not wait.
      if (at.series + 1 == series) SendKeptLabel(d);
    }
    if (c.threeD) {
      // The upper end of the bar: the value's end when positive, the zero line when negative. The
      // top face sits there, and the side face runs from there to the other end.
      const int32_t top = cell.value > 0 ? y2 : y1;
      const int32_t other = cell.value > 0 ? y1 : y2;
      Quad(d, {x1, top}, {x2, top}, {x2 + d3, top + d3}, {x1 + d3, top + d3});
      Quad(d, {x2, other}, {x2, top}, {x2 + d3, top + d3}, {x2 + d3, other + d3});
    }
    // Counts the series that reached the last category. What the pass needs is that it is no
    // longer 0. It stops at 0xFFFE, since ChartDone takes 0xFFFF as finished.
    if (at.category + 1 == g.n) d.save.drawProgress = Advanced(d.save.drawProgress);
    if (d.out.Break(SO_BREAK_VECTORRECORD)) return 1;
  }
  // A label is still held when the last bar drawn was not of the last series.
  SendKeptLabel(d);
  // Lines adds the axis labels and the last break of a combination.
  if (combination) return 0;
  Axes(d, kAxisLabels);
  return LastBreak(d);
}

// ---- stacked columns ----

struct Stack {
  int32_t top = 0, bottom = 0;   // ends of the positive and negative stacks
  // Signed and wider than a series index, so -1 can mean that the category has no positive
  // segment.
  int64_t lastPositive = -1;     // series of the top positive segment
};

// Category j's segments from the first one not drawn yet (the SaveData's
// segment index), one break each, then its 3-D top face.
int16_t StackedCategory(Doc& d, const Geometry& g, uint32_t j, int32_t x1, int32_t x2, int32_t d3) {
  ChartModel& c = d.state.chart;
  // Only the segment index survives a break, so the heights are built up from the zero line on
  // every call.
  Stack stack{g.y0, g.y0, -1};
  uint16_t segment = 0;
  ToFirstDataCell(d);
  DataCell cell;
  char text[64];
  for (int kind = NextDataCell(d, cell); kind != 1; kind = NextDataCell(d, cell)) {
    ValueOf at;
    if (kind != 0 || !Drawn(c, cell, c.seriesCount, g.n, at) || at.category != j) continue;
    // Positive and negative values grow apart from the zero line. With y0 = 1500 and 10 units of y
    // per value, the values 30, -10, 20 give segments 1500 to 1800, 1500 to 1400 and 1800 to 2000.
    int32_t& end = cell.value > 0 ? stack.top : stack.bottom;
    const int32_t y1 = end;
    const int32_t y2 = ValueY(g, y1, cell.value);
    end = y2;
    if (cell.value > 0) stack.lastPositive = at.series;
    // The end has to be moved before this skip, or later segments would start too low. With
    // drawSegment = 2 the first two only add their height and the third is drawn.
    if (segment++ < d.save.drawSegment) continue;
    SolidBrush(d, c.series[at.series].fill);
    chartkit::Rectangle(d.out, {x1, std::max(y1, y2), x2, std::min(y1, y2)});
    if (DataLabels(c)) {
      const size_t length = Number(c, cell.value, chart::NumberKind::DataLabel, cell.real, text);
      TextAt(d, x1 + (x2 - x1) / 2, y2 + d3, SO_TA_CENTER, text, length);
    }
    if (c.threeD) Quad(d, {x2, y1}, {x2, y2}, {x2 + d3, y2 + d3}, {x2 + d3, y1 + d3});
    // Saved before the break, so a resumed call starts with the segment after this one.
    d.save.drawSegment = segment;
    if (d.out.Break(SO_BREAK_VECTORRECORD)) return 1;
  }
  // The top face waits for the whole stack, as a higher segment would cover it. A call resumed
  // after the last segment skips them all and arrives here.
  if (c.threeD && stack.lastPositive >= 0) {
    const int32_t y = stack.top;
    SolidBrush(d, SeriesColor(g, static_cast<uint32_t>(stack.lastPositive)));
    Quad(d, {x1, y}, {x2, y}, {x2 + d3, y + d3}, {x1 + d3, y + d3});
  }
  return 0;
}

// Here the counter is the number of finished categories plus one, 0 being kept for axes not yet
// drawn: at 3 the loop starts with j = 2. Each category walks all data cells, so the reader's
// place need not be kept between calls.
int16_t Stacked(Doc& d) {
  ChartModel& c = d.state.chart;
  Geometry g = Measure(c);
  int32_t cw = g.n != 0 ? (g.R - g.L) / static_cast<int32_t>(g.n) : 0;
  if (d.save.drawProgress == 0) {
    c.columnDrop = c.threeD ? cw / 6 : 0;
    g = Measure(c);
    Axes(d, kAxisLines);
    d.save.drawProgress = 1;
    d.save.drawSegment = 0;
  }
  const int32_t d3 = c.threeD ? cw / 6 : 0;
  const int32_t gap = std::min<int32_t>(c.barGap, cw / 3);
  int32_t width = cw - gap;
  if (width <= 0) {
    cw = 1;
    width = 1;
  }
  // In 3-D a column gives up half its width: cw = 300 with a gap of 60 leaves 240, then 120,
  // starting 90 in.
  if (c.threeD) width -= width / 2;
  const int32_t centre = (cw - width) / 2;
  // Categories past the last one with a value have no segment.
  const uint32_t shown = std::min<uint32_t>(g.n, c.lastCategory);
  for (uint32_t j = d.save.drawProgress - 1u; j < shown; ++j) {
    const int32_t x1 = Clamp32(g.L + int64_t{j} * cw + centre);
    if (StackedCategory(d, g, j, x1, Clamp32(int64_t{x1} + width), d3) != 0) return 1;
    d.save.drawProgress = Advanced(d.save.drawProgress);
    // The next category starts with its first segment; a leftover index would make it skip some.
    d.save.drawSegment = 0;
  }
  Axes(d, kAxisLabels);
  return LastBreak(d);
}

// ---- lines ----

void MarkerAt(Doc& d, Point32 p, int32_t f, uint32_t color) {
  SolidBrush(d, color);
  // A square of side f / 2 about the point: for f = 10 it runs from x - 2 to x + 3 and from y + 2
  // down to y - 3.
  chartkit::Rectangle(d.out, {p.x - f / 4, p.y + f / 4, p.x - f / 4 + f / 2, p.y + f / 4 - f / 2});
}

// Series `from` on as lines, one break after each.
int16_t Lines(Doc& d, uint32_t from, bool combination) {
  ChartModel& c = d.state.chart;
  if (c.seriesCount == 0) return 0;
  // A combination already has its axes from Columns and keeps their depth setting; a plain line
  // chart is always flat.
  if (!combination && d.save.drawProgress == 0) {
    c.threeD = false;
    Axes(d, kAxisLines | kOnTicks);
  }
  const Geometry g = Measure(c);
  // In a combination the points lie over the middles of the column categories; otherwise they lie
  // on the ticks.
  const Spacing sp = CategorySpacing(g, !combination);
  // Kind 14 draws no marker and type 6 draws no connecting line, so the two together would show
  // nothing; type 6 then gets markers after all.
  const uint16_t marker = c.type == 6 && c.markerKind == 14 ? 4 : c.markerKind;
  const int32_t f = c.font.height;
  char text[64];
  // The counter holds the next series to draw, so a resumed call goes on after the last one
  // finished.
  for (uint32_t k = std::max<uint32_t>(from, d.save.drawProgress); k < c.seriesCount; ++k) {
    const uint32_t color = SeriesColor(g, k);
    // Without markers the line itself carries the series colour; with them the line is thin black
    // and the squares carry it.
    if (marker == 14) {
      chartkit::SetPen(d.out, {c.series[k].penStyle, 2, 2, color});
    } else {
      chartkit::SetPen(d.out, {SO_PEN_SOLID, 1, 1, kBlack});
    }
    bool before = false;  // a point of the series drawn before this one
    Point32 last;
    uint32_t lastCategory = 0;
    ToFirstDataCell(d);
    DataCell cell;
    for (int kind = NextDataCell(d, cell); kind != 1; kind = NextDataCell(d, cell)) {
      uint32_t series = 0, j = 0;
      // Tests the place alone and not Drawn, because a value of 0 is still a point on the line.
      if (kind != 0 || !CellPlace(c, cell, series, j) || series != k || j >= g.n) continue;
      const Point32 p{Clamp32(g.L + int64_t{j} * sp.s + sp.offset), ValueY(g, g.y0, cell.value)};
      if (DataLabels(c)) {
        const size_t length = Number(c, cell.value, chart::NumberKind::DataLabel, cell.real, text);
        TextAt(d, p.x, p.y, SO_TA_CENTER + SO_TA_BOTTOM, text, length);
      }
      // The marker lags one point behind, so it lies on top of both the line reaching its point
      // and the one leaving it.
      if (before && j != 0) {
        if (c.type != 6) chartkit::Line(d.out, p, last);
        if (marker != 14) MarkerAt(d, last, f, color);
      }
      before = true;
      last = p;
      lastCategory = j;
    }
    // The loop marks only a point that has a successor, so the last one is marked here.
    if (before && marker != 14 && lastCategory != 0) MarkerAt(d, last, f, color);
    d.save.drawProgress = static_cast<uint16_t>(std::min<uint32_t>(k + 1, 0xFFFE));
    if (d.out.Break(SO_BREAK_VECTORRECORD)) return 1;
  }
  ThinBlackPen(d);
  Axes(d, combination ? kAxisLabels : kAxisLabels | kOnTicks);
  return LastBreak(d);
}

// ---- areas ----

// Series k's top edge stacked on `tops` (the series below it; a category
// without a value adds 0), its labels sent on the way when asked.
void StackSeries(Doc& d, const Geometry& g, uint32_t k, std::vector<int32_t>& tops, bool labels) {
  ChartModel& c = d.state.chart;
  // Values are added to the edge as it was on entry. A second cell for the same category therefore
  // replaces the first and isn't stacked on it.
  const std::vector<int32_t> below = tops;
  const int32_t s = CategorySpacing(g, true).s;
  const auto n = static_cast<uint32_t>(tops.size());
  char text[64];
  ToFirstDataCell(d);
  DataCell cell;
  for (int kind = NextDataCell(d, cell); kind != 1; kind = NextDataCell(d, cell)) {
    uint32_t series = 0, j = 0;
    if (kind != 0 || !CellPlace(c, cell, series, j) || series != k || j >= n) continue;
    tops[j] = ValueY(g, below[j], cell.value);
    if (labels && DataLabels(c)) {
      const size_t length = Number(c, cell.value, chart::NumberKind::DataLabel, cell.real, text);
      TextAt(d, Clamp32(g.L + int64_t{j} * s), tops[j], SO_TA_CENTER + SO_TA_BOTTOM, text, length);
    }
  }
}

int16_t Areas(Doc& d) {
  ChartModel& c = d.state.chart;
  State::Drawing& w = d.state.drawing;
  ThinBlackPen(d);
  c.threeD = false;
  if (d.save.drawProgress == 0) Axes(d, kAxisLines | kOnTicks);
  const Geometry g = Measure(c);
  const uint32_t n = std::min<uint32_t>(g.n, kMaxAreaCategories);
  const int32_t s = CategorySpacing(g, true).s;
  const uint32_t first = d.save.drawProgress;
  // The edge kept in the State is good only if it belongs to the series now due and has the same
  // number of categories. Otherwise the series below are stacked again, without labels, as those
  // have gone out already.
  if (w.areaSeries != first || w.areaTops.size() != n) {
    // The edge below the first series not drawn, from the series under it.
    w.areaTops.assign(n, g.y0);
    for (uint32_t k = 0; k < first && k < c.seriesCount; ++k) StackSeries(d, g, k, w.areaTops, false);
    w.areaSeries = first;
  }
  std::vector<Point32> points;
  for (uint32_t k = first; k < c.seriesCount && n != 0; ++k) {
    SolidBrush(d, c.series[k].fill);
    // Copied before StackSeries moves the edge in place, since the polygon needs both the lower
    // and the upper one.
    const std::vector<int32_t> below = w.areaTops;
    StackSeries(d, g, k, w.areaTops, true);
    w.areaSeries = k + 1;
    points.clear();
    for (uint32_t j = 0; j < n; ++j) points.push_back({Clamp32(g.L + int64_t{j} * s), w.areaTops[j]});
    // The outline runs left to right along the new edge and back right to left along the old one,
    // so it doesn't cross itself: 3 categories give points 0, 1, 2, 2, 1, 0. The first series has
    // no area below it and closes along the zero line.
    if (k == 0) {
      points.push_back({g.R, g.y0});
      points.push_back({g.L, g.y0});
    } else {
      for (uint32_t j = n; j-- > 0;) points.push_back({Clamp32(g.L + int64_t{j} * s), below[j]});
    }
    chartkit::Polygon(d.out, SO_POLY_GON, points.data(), points.size());
    d.save.drawProgress = static_cast<uint16_t>(std::min<uint32_t>(k + 1, 0xFFFE));
    if (d.out.Break(SO_BREAK_VECTORRECORD)) return 1;
  }
  Axes(d, kAxisLabels | kOnTicks);
  return LastBreak(d);
}

// ---- pies ----

// The pie's slices (the first series' values) from the first one not yet
// drawn, one break each.
int16_t Pie(Doc& d) {
  ChartModel& c = d.state.chart;
  if (c.seriesCount == 0) return 0;
  const Geometry g = Measure(c);
  // The radius is a third of the plot's height, or 0 for an upside-down plot. In 3-D the circle is
  // flattened to half its height with a rim of a fifth of the radius: r = 600 gives a half-height
  // of 300 and a depth of 120.
  const int32_t r = std::max(g.H, 0) / 3;
  const int32_t cx = g.L + (g.R - g.L) / 2;
  const int32_t cy = (g.T + g.B) / 2;
  Rect32 box{cx - r, cy + r, cx + r, cy - r};
  int32_t depth = 0;
  if (c.threeD) {
    const int32_t q = r / 2;
    box = {cx - r, cy + q, cx + r, cy + q - 2 * q};
    depth = r / 5;
  }
  chartkit::SetPen(d.out, {SO_PEN_SOLID, 5, 5, kBlack});
  const bool labels = (c.dataLabels & 7) != 0;
  if (labels) {
    AxisFont(d, c.axisFonts[1], g.H / 20);
    chartkit::SetFont(d.out, c.font);
  }
  // Divides all angles and percentages below, so a total of 0 must leave here.
  const int64_t total = c.series[0].sum;
  if (total <= 0) return 0;
  // The slices: every value of the first series, in the order of the cells.
  uint32_t slices = 0;
  // Slices are counted first so that the last can be recognised and made to close the circle. The
  // limit keeps the progress counter below 0xFFFF.
  ToFirstDataCell(d);
  DataCell cell;
  for (int kind = NextDataCell(d, cell); kind != 1; kind = NextDataCell(d, cell)) {
    uint32_t series = 0, j = 0;
    if (kind == 0 && CellPlace(c, cell, series, j) && series == 0 && slices < 0xFFFE) ++slices;
  }
  // Angles are tenths of a degree; slices start at the top (900) and go clockwise, so they fall.
  // With a total of 200, the values 50, 75, 75 end at 0, at 2250 (-1350 + 3600) and at 900. The
  // last is set and not computed, which takes up the rounding of the others.
  int32_t start = 900;
  int64_t sum = 0;       // of the magnitudes so far
  int64_t shown = 0;     // of the percentages shown so far
  uint32_t slice = 0;
  char text[320];
  ToFirstDataCell(d);
  for (int kind = NextDataCell(d, cell); kind != 1 && slice < slices; kind = NextDataCell(d, cell)) {
    uint32_t series = 0, j = 0;
    if (kind != 0 || !CellPlace(c, cell, series, j) || series != 0) continue;
    const int64_t magnitude = std::abs(int64_t{cell.value});
    int32_t end = static_cast<int32_t>(start - magnitude * 3600 / total);
    if (end < 0) end += 3600;
    if (slice + 1 == slices) end = 900;
    sum += magnitude;
    // Each percentage is rounded, then moved by one if needed to keep the running sum at the
    // rounded cumulative share. Three equal values show 33, 34, 33: after the second the share is
    // 67, while 33 + 33 is only 66.
    int64_t percent = magnitude * 1000 / total;
    percent = percent / 10 + (percent % 10 >= 5 ? 1 : 0);
    int64_t cumulative = sum * 1000 / total;
    cumulative = cumulative / 10 + (cumulative % 10 >= 5 ? 1 : 0);
    if (shown + percent < cumulative) ++percent;
    if (shown + percent > cumulative) --percent;
    shown += percent;
    const uint32_t current = slice++;
    // Slices drawn by earlier calls have still moved the angle and both sums, on which the later
    // slices depend.
    if (current < d.save.drawProgress) {
      start = end;
      continue;
    }
    SolidBrush(d, SeriesColor(g, j));
    chartkit::PieAngles(d.out, box, static_cast<int16_t>(end), static_cast<int16_t>(start));
    // Only the lower half, 1800 to 3600, shows a rim, so the slice is cut to it. One from 0
    // clockwise to 2250 has a rim from 2250 to 3600; one from 2250 to 900 has it from 1800 to
    // 2250.
    if (c.threeD && (end > 1800 || start > 1800)) {
      const auto from = static_cast<int16_t>(end < 1800 ? 1800 : end);
      const auto to = static_cast<int16_t>(start < 1800 ? 3600 : start);
      Rect32 side = box;
      side.bottom -= depth + 1;
      Rect32 lowered = box;
      lowered.top -= depth;
      lowered.bottom -= depth;
      // The rim is one closed shape: forward along the pie's edge, back along the same arc lowered
      // by the depth, filled with the slice's brush.
      chartkit::GroupStart(d.out, side);
      chartkit::AngleArc(d.out, box, from, to);
      chartkit::AngleArcBack(d.out, lowered, to, from);
      chartkit::GroupDone(d.out);
      chartkit::GroupPaint(d.out, SO_PAINT_FILLOUTLINE);
    }
    if (labels) {
      // Bits 2 or 3 show the percentage, 4, 6 or 7 the category and the percentage joined by a
      // dash, and 1 the cell's value. That leaves 5, which shows the category alone, or its number
      // from 1 when it has no text.
      const uint16_t bits = c.dataLabels & 7;
      size_t length = 0;
      if ((bits & 2) != 0 || bits == 4) {
        if ((bits & 4) != 0) {
          length = CategoryLabel(d, static_cast<uint16_t>(std::min<uint32_t>(j, UINT16_MAX)), text);
          text[length++] = '-';
        }
        sf::LongToDecimalText(static_cast<int32_t>(percent), text + length);
        length = std::strlen(text);
        // Overwrites the terminating zero; the text is passed on by its length.
        text[length++] = '%';
      } else if (bits == 1) {
        length = Number(c, cell.value, chart::NumberKind::CellValue, cell.real, text);
      } else {
        length = c.categoryCells ? CategoryLabel(d, static_cast<uint16_t>(std::min<uint32_t>(j, UINT16_MAX)), text) : 0;
        if (length == 0) {
          sf::LongToDecimalText(static_cast<int32_t>(j + 1), text);
          length = std::strlen(text);
        }
      }
      // A slice that passes angle 0 gives a negative difference. From 0 to 2250 the sweep is -2250
      // + 3600 = 1350, and the middle is -675 + 3600 = 2925, so its label goes below the pie.
      int32_t sweep = start - end;
      if (sweep < 0) sweep += 3600;
      int32_t middle = start - sweep / 2;
      if (middle < 0) middle += 3600;
      uint16_t align = SO_TA_LEFT + SO_TA_BASELINE;
      if (middle >= 451 && middle <= 1349) {
        align = SO_TA_CENTER + SO_TA_BOTTOM;
      } else if (middle >= 1351 && middle <= 2249) {
        align = SO_TA_RIGHT + SO_TA_BASELINE;
      } else if (middle >= 2251 && middle <= 3149) {
        align = SO_TA_CENTER;
      }
      const int32_t wx = (box.right - box.left) / 15;
      const int32_t wy = (box.top - box.bottom) / 15;
      Rect32 around{box.left - wx, box.top + wy, box.right + wx, box.bottom - wy};
      // Labels under a 3-D pie move down by the rim's depth, which would otherwise lie behind
      // them.
      if (c.threeD && middle >= 1901 && middle <= 3499) {
        around.top -= depth;
        around.bottom -= depth;
      }
      chartkit::ChartLabel(d.out, around, static_cast<int16_t>(middle), align, text, length);
    }
    start = end;
    d.save.drawProgress = static_cast<uint16_t>(slice);
    if (d.out.Break(SO_BREAK_VECTORRECORD)) return 1;
  }
  // The pie sets no finished flag: a further call skips all slices by the counter and again
  // returns 0.
  return 0;
}

}  // namespace

// Returns 1 when a break asks to stop, and the next call goes on from the SaveData; 0 means
// nothing more is due. The font is chosen afresh on each call because the axis and pie labels
// change the shared one, and Lines sizes its markers by its height.
int16_t ChartDone(Doc& d) {
  ChartModel& c = d.state.chart;
  if ((d.save.chartFlags & kChartDrawn) != 0 || d.save.drawProgress == 0xFFFF) return 0;
  ChooseFont(d, 0);
  const int32_t h = (int32_t{c.plot[kT]} - c.plot[kB]) / 22;
  if (h >= 0 && h < c.font.height) c.font.height = static_cast<int16_t>(h);
  chartkit::SetFont(d.out, c.font);
  switch (c.type) {
    case 0: case 1: case 7: case 16:
      return c.seriesCount == 0 ? 0 : Columns(d, c.seriesCount, false);
    case 2: case 3:
      return c.seriesCount == 0 ? 0 : Stacked(d);
    case 8:
      return c.seriesCount == 0 ? 0 : Areas(d);
    case 9: {
      if (c.seriesCount == 0) return 0;
      // The flag keeps a call resumed among the lines from entering Columns again. It is set only
      // once Columns has returned 0, that is, when all bars are out.
      if ((d.save.chartFlags & kDrawingLines) == 0) {
        if (c.columnSeries != 0 && Columns(d, c.columnSeries, true) != 0) return 1;
        d.save.chartFlags |= kDrawingLines;
        // The counter changes its meaning here: from now on it is the next series Lines has to
        // draw.
        d.save.drawProgress = std::max<uint16_t>(c.columnSeries, 1);
      }
      return Lines(d, c.columnSeries, true);
    }
    case 5: case 12:
      return Pie(d);
    case 4: case 6: case 11: case 13: case 14: case 15: case 17:
      return Lines(d, 0, false);
    default:
      return 0;
  }
}

}  // namespace excel
