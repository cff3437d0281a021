// Lotus release 3 to 5 charts: the drawing. ChartDone sends the chart font
// and hands the chart to its renderer:
//
//   columns, stacked columns, lines, areas (Stepped):
//     step 0: DrawChartAxes (lines 1 | categories on ticks) ──break──>
//     step 1: the pass over the data cells ──break──>
//     step 2: DrawChartAxes (labels and titles, the legend) ──break──> 3
//     a stop answered at a break returns; the next call starts at the
//     step reached, so every step is drawn once.
//   pie: slices, labels, legend and titles in one call ──break──> 3
//
// Every call works out the renderer's spacing and widths again from the
// ChartModel; what a step changes for later ones (the value-zero line, the
// plot's top lowered for 3-D columns, the legend moved right) is stored
// in the model, which a return to a place brings back.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "chart.hpp"
#include "sheet/sheet.hpp"

namespace lotus3 {

namespace {

using chartkit::Point32;
using chartkit::Rect32;

constexpr uint32_t kBlack = chartkit::kNearestBlack;
// Limits the loop over the value axis, which would otherwise run once per step however small the
// step is against the range.
constexpr int32_t kMostValueLabels = 1000;
// Areas stores two edges of this many points one after the other, so its point buffer must hold at
// least 256.
constexpr int kMostAreaCategories = 128;

// The chart's drawing state for one call.
struct Ctx {
  Doc& d;
  State& s;
  ChartModel& m;
  const sf::Output& out;
  // Copied once when the call begins, whereas the plot edges below are read from the model each
  // time and so follow LowerPlotTop.
  int32_t sz1, sz2, sz3;
  explicit Ctx(Doc& doc)
      : d(doc), s(doc.state), m(doc.section), out(doc.out),
        sz1(doc.section.sizes[0].size), sz2(doc.section.sizes[1].size), sz3(doc.section.sizes[2].size) {}
  int32_t L() const { return m.plotBox.left; }
  int32_t T() const { return m.plotBox.top; }
  int32_t R() const { return m.plotBox.right; }
  int32_t B() const { return m.plotBox.bottom; }
  int32_t PH() const { return B() - T(); }
  // Limited to kChartSeries because the result bounds loops over arrays of that size.
  int count() const { return std::min<int>(m.seriesCount, kChartSeries); }
};

int16_t S16(int64_t v) { return sheet::SaturateToInt16(v); }
// A coordinate: saturated to the drawing's 16 bits at once, so that sums
// of coordinates and sizes stay far inside 32 bits.
int32_t S32(int64_t v) { return sheet::SaturateToInt16(v); }
int32_t Value32(int64_t v) { return sheet::SaturateToInt32(v); }
// Cuts toward zero before saturating, so 2.7 gives 2 and -2.7 gives -2.
int32_t T32(double v) { return sheet::SaturateToInt32(std::trunc(v)); }

// Skips palette entries 0 and 1 for the first 28 indexes: 0 to 13 give 2 to 15, and 14 starts
// again at 2. Pie slices pass category numbers, which can go beyond the series count.
uint32_t SeriesColour(int k) {
  const int index = k < 14 ? (k + 2) % 16 : (k + 4) % 16;
  return chartkit::PaletteIndex(static_cast<uint32_t>(index));
}

double Pow10(int32_t p) { return p >= 0 ? PowerOfTen(p) : 1.0 / PowerOfTen(-p); }

// Only the height changes; the rest of the shared font goes out as it stands. An escapement set
// before the call is therefore sent too and must be cleared before the next text.
void SendFont(Ctx& c, int32_t height) {
  c.s.chart.font.height = S16(height);
  chartkit::SetFont(c.out, c.s.chart.font);
}

void SendPen(Ctx& c, uint16_t style, int32_t width, uint32_t colour) {
  c.s.chart.pen = chartkit::Pen{style, width, width, colour};
  chartkit::SetPen(c.out, c.s.chart.pen);
}

void SendBrush(Ctx& c, uint16_t style, uint32_t colour, uint16_t hatch = SO_HATCH_HORIZONTAL) {
  c.s.chart.brush = chartkit::Brush{style, colour, hatch};
  chartkit::SetBrush(c.out, c.s.chart.brush);
}

// A hollow brush: the whole record is set, so that what a step draws
// does not depend on the brush the step before left.
void SendHollow(Ctx& c) { SendBrush(c, SO_BRUSH_HOLLOW, kBlack); }

// The series brush from a fill code (7 solid, 8 hollow, else hatched) in
// a colour; true when hatched.
bool SeriesBrush(Ctx& c, uint8_t fill, uint32_t colour, bool send = true) {
  // A fill code of 3 becomes a hatched brush with hatch 3. The brush is stored in the state even
  // when `send` is false, so that the caller can set the back mode first and send it later.
  const uint16_t style = fill == 7 ? SO_BRUSH_SOLID : fill == 8 ? SO_BRUSH_HOLLOW : SO_BRUSH_HATCHED;
  c.s.chart.brush = chartkit::Brush{style, colour, style == SO_BRUSH_HATCHED ? uint16_t{fill} : uint16_t{0}};
  if (send) chartkit::SetBrush(c.out, c.s.chart.brush);
  return style == SO_BRUSH_HATCHED;
}

int DrawChartText(Ctx& c, Point32 at, uint16_t align, const char* text) {
  const size_t n = std::strlen(text);
  if (n != 0) chartkit::TextAt(c.out, at, align, text, n);
  return static_cast<int>(n);
}

void Quad(Ctx& c, Point32 a, Point32 b, Point32 e, Point32 f) {
  const Point32 points[4] = {a, b, e, f};
  chartkit::Polygon(c.out, SO_POLY_GON, points, 4);
}

// ---- markers ----

void DrawChartMarker(Ctx& c, const Rect32& box, int kind) {
  // References to the shared state: the pen and brush changes made here outlast the marker, so
  // callers set their own again before they draw lines or areas.
  chartkit::Pen& pen = c.s.chart.pen;
  chartkit::Brush& brush = c.s.chart.brush;
  const bool inRange = kind >= 1 && kind <= 24;
  // Kinds 1 to 3 and 7 to 9 keep the series brush and get a black outline. Most others become
  // hollow, outlined in the series colour. Kinds 12, 14 and 17, and those outside 1 to 24, keep
  // pen colour and brush as they come.
  if ((kind >= 1 && kind <= 3) || (kind >= 7 && kind <= 9)) {
    pen.color = kBlack;
  } else if (inRange && kind != 12 && kind != 14 && kind != 17) {
    brush.style = SO_BRUSH_HOLLOW;
    pen.color = brush.color;
  }
  pen.style = SO_PEN_SOLID;
  chartkit::SetPen(c.out, pen);
  chartkit::SetBrush(c.out, brush);
  const int32_t l = box.left, t = box.top, r = box.right, b = box.bottom;
  const int32_t cx = (l + r) / 2, cy = (t + b) / 2, third = (b - t) / 3;
  auto line = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) { chartkit::Line(c.out, {x1, y1}, {x2, y2}); };
  auto poly = [&](std::initializer_list<Point32> points) {
    chartkit::Polygon(c.out, SO_POLY_GON, points.begin(), points.size());
  };
  switch (inRange ? kind : 0) {
    case 1: case 4: chartkit::Rectangle(c.out, box); break;
    case 2: case 5: poly({{cx, t}, {r, cy}, {cx, b}, {l, cy}}); break;
    case 3: case 6: poly({{cx, t}, {r, b}, {l, b}}); break;
    case 8: case 11:
      // A six-pointed star: the outline goes clockwise from the top, with tips and inner corners
      // in turn.
      poly({{cx, t}, {r - third, t + third}, {r, t + third}, {r - third / 2, cy}, {r, b - third}, {r - third, b - third},
            {cx, b}, {l + third, b - third}, {l, b - third}, {l + third / 2, cy}, {l, t + third}, {l + third, t + third}});
      break;
    case 9: {
      // A quarter of the height off each side leaves a square half as high as the box.
      const int32_t inset = (b - t) / 4;
      chartkit::Rectangle(c.out, {l + inset, t + inset, r - inset, b - inset});
      break;
    }
    case 13: case 16:
      line(l, t, r, b);
      line(r, t, l, b);
      // This box, like those of kinds 15, 19, 20 and 21, comes after the lines. It does not hide
      // them because the brush was made hollow above.
      if (kind == 13) chartkit::Rectangle(c.out, {r, t, l, b});
      break;
    case 15: case 18:
      line(cx, t, cx, b);
      line(l, t, r, b);
      line(r, t, l, b);
      if (kind == 15) chartkit::Rectangle(c.out, {r, t, l, b});
      break;
    case 19: case 22:
      line(cx, t, cx, cy);
      line(l, b, cx, cy);
      line(r, b, cx, cy);
      if (kind == 19) chartkit::Rectangle(c.out, {r, b, l, t});
      break;
    case 20: case 23:
      line(l, cy, r, cy);
      if (kind == 20) chartkit::Rectangle(c.out, box);
      break;
    case 21: case 24:
      line(cx, t, cx, b);
      if (kind == 21) chartkit::Rectangle(c.out, box);
      break;
    default: chartkit::Ellipse(c.out, box); break;
  }
}

// A box of half the third text size centred on the point: with sz3 at 200 it is 100 wide and
// starts 50 to the left of and 50 above it.
Rect32 MarkerBox(const Ctx& c, Point32 p) {
  const int32_t left = p.x - c.sz3 / 4;
  const int32_t top = p.y - c.sz3 / 4;
  return {left, top, left + c.sz3 / 2, top + c.sz3 / 2};
}

// ---- titles, legend, axes ----

void DrawChartTitles(Ctx& c) {
  ChartModel& m = c.m;
  const int32_t len1 = static_cast<int32_t>(strnlen(m.title1, sizeof m.title1));
  const int32_t len2 = static_cast<int32_t>(strnlen(m.title2, sizeof m.title2));
  if (len1 != 0 || len2 != 0) {
    constexpr int32_t W = kChartWidth;
    const int32_t cx = (int32_t{m.titleBox.left} + m.titleBox.right) / 2;
    // Estimates a width at half the text height per character and lowers the height through `h`
    // when that exceeds the chart. With 100 characters at 300, 15000 is too wide, so h becomes 200
    // and the width 6666.
    auto width = [&](int32_t length, int32_t& h) {
      int32_t w = (length * h) / 2;
      if (w > W && length != 0) {
        h = (W / length) * 2;
        w = (length * h) / 3;
      }
      return w;
    };
    int32_t h1 = c.sz1;
    int32_t h2 = c.sz3;
    const int32_t w2 = width(len2, h2);
    const int32_t w1 = width(len1, h1);
    const int32_t w = std::max(w1, w2);
    // `w` is taken to each side of the centre, so the box is twice the estimate. An edge that
    // leaves the chart is brought back to a quarter of sz3 inside it.
    int32_t left = cx - w;
    int32_t right = cx + w;
    if (left < 0) left = c.sz3 / 4;
    if (right > 10000) right = 10000 - c.sz3 / 4;
    chartkit::Rectangle(c.out, {left, m.titleBox.top, right, m.titleBox.bottom});
    if (len1 != 0) {
      SendFont(c, h1);
      DrawChartText(c, {cx, m.titleBox.top}, 6, m.title1);
    }
    if (len2 != 0) {
      SendFont(c, h2);
      // Placed below the first title's height even if that title is empty, so the second title
      // does not move up.
      DrawChartText(c, {cx, m.titleBox.top + h1}, 6, m.title2);
    }
  }
  const int32_t n1 = static_cast<int32_t>(strnlen(m.note1, sizeof m.note1));
  const int32_t n2 = static_cast<int32_t>(strnlen(m.note2, sizeof m.note2));
  if (n1 != 0 || n2 != 0) {
    const int32_t longer = std::max(n1, n2);
    const int32_t boxWidth = int32_t{m.notesBox.right} - m.notesBox.left;
    int32_t h = c.sz3;
    // The longer note decides one height for both. In a box 3000 wide, 40 characters at 200 need
    // 4000, so the height becomes (3000 / 40) * 2 = 150. `longer` is not 0 here because at least
    // one note has text.
    if ((longer * h) / 2 > boxWidth) h = (boxWidth / longer) * 2;
    SendFont(c, h);
    chartkit::Rectangle(c.out, {m.notesBox.left, m.notesBox.top, m.notesBox.right, m.notesBox.bottom});
    const int32_t x = m.notesBox.left + boxWidth / 2;
    DrawChartText(c, {x, m.notesBox.top}, 6, m.note1);
    DrawChartText(c, {x, m.notesBox.top + h}, 6, m.note2);
  }
}

// Returns the number of entries drawn, from which Pie works out the height of its legend frame.
// With settings bit 4 the legend also holds the data table, whose rows line up with the entries.
int DrawChartLegend(Ctx& c) {
  ChartModel& m = c.m;
  const int32_t e = m.entryHeight;
  const bool table = (m.settings & 4) != 0;
  SendFont(c, e);
  const int32_t textX = m.legendBox.left + e;
  const int32_t keyLeft = m.legendBox.left + e / 6;
  // The table's first row holds the category names, so the entries start one row lower.
  const int32_t rowY = m.legendBox.top + (table ? e : 0);
  int drawn = 0;
  if (m.labelWidth != 0) {
    const bool pie = m.type == kPie;
    const int entries = pie ? std::min<int>(m.categoryCount, kCategoryLabels) : c.count();
    for (int i = 0; i < entries; ++i) {
      // A pie lists only the slices that were drawn, as recorded in sliceMask, so Pie must draw
      // them before it calls this. The mask has 32 bits, and categories from 32 on get no entry.
      if (pie ? (i >= 32 || ((c.s.chart.sliceMask >> i) & 1u) == 0) : !IsNamed(m, i)) continue;
      const int32_t top = rowY + e / 3 + drawn * e;
      const Rect32 key{keyLeft, top, keyLeft + e / 2, top + e / 2};
      // A pie's index is a category and may exceed the series array; those beyond it have no fill
      // code and are drawn solid.
      if (i < kChartSeries) {
        SeriesBrush(c, m.series[i].fill, SeriesColour(i));
      } else {
        SendBrush(c, SO_BRUSH_SOLID, SeriesColour(i));
      }
      int kind = 1;
      // Without symbols a line chart's key is kind 23, a plain horizontal stroke. Columns, areas
      // and pies use the filled box of kind 1.
      if (m.type == kLineChart || m.type == kXy) kind = m.symbols != 0 ? m.series[i].symbol : 23;
      DrawChartMarker(c, key, kind);
      char text[24] = {};
      const char* from = pie ? m.categories[i] : m.series[i].legend;
      std::memcpy(text, from, strnlen(from, 16));
      // A missing name is made up from the index, so series 0 becomes "Data A".
      if (text[0] == 0) {
        std::memcpy(text, "Data ", 5);
        text[5] = static_cast<char>(65 + i);
      }
      DrawChartText(c, {textX, rowY + drawn * e}, 0, text);
      ++drawn;
    }
  }
  if (table) {
    SendFont(c, 2 * e / 3);
    const int32_t first = m.labelWidth != 0 ? m.legendBox.left + (e / 2) * int32_t{m.labelWidth} : m.legendBox.left;
    // Leaves before the division by the category count; the entries above are already drawn.
    if (m.categoryCount == 0) return drawn;
    const int32_t column = (int32_t{m.legendBox.right} - first) / m.categoryCount;
    // The table text is two thirds of a row high, so an offset of a sixth centres it in the row.
    const int32_t top = m.legendBox.top + e / 6;
    const int labels = std::min<int>(m.categoryCount, kCategoryLabels);
    for (int j = 0; j < labels; ++j) {
      char text[17] = {};
      std::memcpy(text, m.categories[j], 16);
      DrawChartText(c, {first + column / 2 + j * column, top}, 6, text);
    }
    int rank[kChartSeries] = {};
    // The table row of each series, counted over the named ones only. With series 0 and 2 named,
    // the ranks are 0, -1 and 1, which matches the entries drawn above.
    for (int k = 0, r = 0; k < c.count(); ++k) rank[k] = IsNamed(m, k) ? r++ : -1;
    Reader& reader = c.s.reader;
    ChartCell cell;
    // One walk serves all series. The inner loop does not stop at the first match, as the ranges
    // of two series may both contain the cell.
    for (CellWalk walk(c.d); walk.Next(cell);) {
      const int32_t v = c.s.chart.v;
      for (int k = 0; k < c.count(); ++k) {
        if (rank[k] < 0 || !InRange(m.series[k].range, cell)) continue;
        const int64_t j = CategoryIndex(m.series[k].range, cell);
        char text[40];
        // An ungathered walk goes on reading from the reader's position, so it is put back after
        // the number text has been made.
        const uint32_t here = reader.Tell();
        ChartNumberText(c.d, cell.row, cell.column, v, text);
        reader.Seek(here);
        DrawChartText(c, {S32(first + column / 2 + j * column), top + (rank[k] + 1) * e}, 6, text);
      }
    }
  }
  return drawn;
}

// Flag 1 draws the lines and ticks, flag 2 the texts, and 16 puts categories on the ticks instead
// of between them. Stepped calls it once before and once after the data.
void DrawChartAxes(Ctx& c, int flags) {
  ChartModel& m = c.m;
  SendPen(c, SO_PEN_SOLID, 1, kBlack);
  SendHollow(c);
  const int32_t ph = c.PH();
  const int32_t range = Divisor(m.scaledRange);
  // The distance of the zero line from the bottom. With a plot height of 6000, a minimum of -50
  // and a range of 200 it is 1500. The product is taken in 64 bits, and the line is stored in the
  // model for the data step.
  const int64_t below = int64_t{ph} * std::abs(int64_t{m.scaledMinimum}) / range;
  m.zeroLine = S16(c.B() - below);
  const int32_t y0 = m.zeroLine;
  const int32_t n = m.categoryCount;
  int32_t s = 0;
  // Four categories across 6000 lie 2000 apart on ticks, which leaves three gaps, but get slots of
  // 1500 otherwise.
  if ((flags & 16) != 0 && n > 1) {
    s = (c.R() - c.L()) / (n - 1);
  } else if (n > 0) {
    s = (c.R() - c.L()) / n;
  }
  // Must stay the same sixth of a slot that Columns and StackedColumns use, or the faces of the
  // columns would not fit the back wall.
  const int32_t d = s / 6;
  const bool threeD = m.threeD != 0;

  if ((flags & 2) != 0) {
    if (m.xTitle[0] != 0) {
      SendFont(c, c.sz3);
      char text[65] = {};
      std::memcpy(text, m.xTitle, 64);
      DrawChartText(c, {(c.L() + c.R()) / 2, c.B() + c.sz3}, 6, text);
    }
    if (m.yTitle[0] != 0) {
      c.s.chart.font.escapement = 900;
      SendFont(c, c.sz3);
      // Cleared without being sent. The title still draws turned, and the next SendFont goes out
      // straight.
      c.s.chart.font.escapement = 0;
      char text[65] = {};
      std::memcpy(text, m.yTitle, 64);
      DrawChartText(c, {0, (c.T() + c.B()) / 2}, 6, text);
    }
    DrawChartTitles(c);
    if (m.labelWidth != 0) DrawChartLegend(c);
  }

  const int32_t L = c.L(), T = c.T(), R = c.R(), B = c.B();
  if ((flags & 1) != 0) {
    chartkit::Line(c.out, {L, y0}, {R, y0});
    chartkit::Line(c.out, {L, B}, {R, B});
    if (!threeD) {
      chartkit::Rectangle(c.out, {L, T, R, B});
    } else {
      // The depth widens the plot, so the legend moves right to make room. This is done only in
      // the line step and kept in the model; repeating it in the label step would move the legend
      // twice.
      m.legendBox.left = S16(int64_t{m.legendBox.left} + 3 * d);
      m.legendBox.right = S16(int64_t{m.legendBox.right} + 3 * d);
      // The back wall, shifted right and up by the depth. The lines after it join it to the front
      // edges and, if zero is not at the bottom, carry the zero line across the depth.
      chartkit::Rectangle(c.out, {L + d, T - d, R + d, B - d});
      chartkit::Line(c.out, {L + d, T - d}, {L, T});
      chartkit::Line(c.out, {L, B}, {L, T});
      chartkit::Line(c.out, {L, B}, {L + d, B - d});
      chartkit::Line(c.out, {L, B}, {R, B});
      chartkit::Line(c.out, {R + d, B - d}, {R, B});
      if (y0 != B) {
        chartkit::Line(c.out, {L + d, y0 - d}, {R + d, y0 - d});
        chartkit::Line(c.out, {R, y0}, {R + d, y0 - d});
        chartkit::Line(c.out, {L, y0}, {L + d, y0 - d});
      }
    }
    if (m.labelWidth != 0) {
      chartkit::Rectangle(c.out, {m.legendBox.left, m.legendBox.top, m.legendBox.right, m.legendBox.bottom});
    }
  } else if (threeD) {
    // The label step comes after the columns, so the base line is drawn again on top of them.
    chartkit::Line(c.out, {L, B}, {R, B});
  }

  const int32_t t = ph / 30;
  if ((flags & 2) != 0 && n > 0) {
    c.s.chart.font.escapement = 0;
    const int32_t height = std::min(3 * c.sz3 / 4, ph / 10);
    SendFont(c, height);
    const int labels = std::min<int>(n, kCategoryLabels);
    size_t longest = 0;
    for (int i = 0; i < labels; ++i) longest = std::max(longest, strnlen(m.categories[i], 16));
    // How many slots the longest name covers, at half the text height per character: 8 characters
    // at 150 in slots of 300 give 2. With 2 or 3 the names are staggered over that many rows; from
    // 4 on, only every u-th is drawn. Slots of width 0 give -1, and only the first name appears.
    const int64_t u = s > 0 ? int64_t{height} * static_cast<int64_t>(longest) / (2 * int64_t{s}) : -1;
    const int64_t rows = u == 2 || u == 3 ? u : 1;
    for (int i = 0, row = 0; i < labels; ++i) {
      const bool drawn = u < 0 ? i == 0 : u < 4 || i % u == 0;
      if (!drawn) continue;
      if (m.categories[i][0] != 0) {
        char text[17] = {};
        std::memcpy(text, m.categories[i], 16);
        const int64_t x = int64_t{L} + int64_t{i} * s + ((flags & 16) != 0 ? 0 : s / 2);
        DrawChartText(c, {S32(x), S32(B + int64_t{row} * height)}, 6, text);
      }
      // An empty name still uses up its row, while one passed over by the spacing rule does not.
      row = static_cast<int>((row + 1) % rows);
    }
  }

  const int32_t step = Divisor(m.scaledStep);
  const int32_t count = std::min(range / step, kMostValueLabels);
  for (int32_t i = 0; i <= count; ++i) {
    // Each tick is computed from `i` and not from the tick before, so rounding does not add up.
    // With a range of 200, a step of 50 and a height of 6000, the ticks lie 1500 apart. The
    // leading double keeps the products out of 32-bit arithmetic.
    const int32_t y = S32(B - static_cast<int64_t>(std::trunc(double{1.0} * step * i / range * ph)));
    if ((flags & 1) != 0) chartkit::Line(c.out, {L, y}, {L + t, y});
    if ((flags & 2) != 0) {
      char text[40];
      AxisNumberText(Value32(int64_t{m.scaledMinimum} + int64_t{step} * i), text, m.power);
      c.s.chart.font.escapement = 0;
      SendFont(c, 3 * c.sz3 / 4);
      DrawChartText(c, {L - t, y + t / 3}, 26, text);
    }
  }
}

// A data label of the cell just read; the reader stays where it is.
void DataLabel(Ctx& c, const ChartCell& cell, Point32 at, uint16_t align) {
  char text[40];
  const int32_t v = c.s.chart.v;
  const uint32_t here = c.s.reader.Tell();
  ChartNumberText(c.d, cell.row, cell.column, v, text);
  c.s.reader.Seek(here);
  DrawChartText(c, at, align, text);
}

// The scaled height of a value: PH x 10^p x value / scaled range.
int32_t ScaledHeight(const Ctx& c, double x) {
  // At power 0, a value of 50 in a range of 200 on a plot 6000 high gives 1500. Negative values
  // give negative heights, which callers subtract from the zero line and so draw downward.
  return T32(double{1.0} * c.PH() * Pow10(c.m.power) * x / Divisor(c.m.scaledRange));
}

// ---- renderers ----

template <class Data>
int16_t Stepped(Ctx& c, int axes, Data&& data, bool blackPenFirst = false) {
  // Runs the remaining steps from the one stored in the save data. Each step number is advanced
  // before the break is answered, so a stop there resumes with the next step. The tests are
  // separate ifs, letting one call run through several steps.
  Save& v = c.d.save;
  if (v.chartStep == kStepAxes) {
    DrawChartAxes(c, axes | 1);
    v.chartStep = kStepData;
    if (const int16_t answer = c.out.BreakAnswer(SO_BREAK_VECTORRECORD)) return answer;
  }
  if (v.chartStep == kStepData) {
    data();
    v.chartStep = kStepLabels;
    if (const int16_t answer = c.out.BreakAnswer(SO_BREAK_VECTORRECORD)) return answer;
  }
  if (v.chartStep == kStepLabels) {
    if (blackPenFirst) SendPen(c, SO_PEN_SOLID, 1, kBlack);
    DrawChartAxes(c, axes | 2);
    v.chartStep = kStepDone;
    return c.out.BreakAnswer(SO_BREAK_VECTORRECORD);
  }
  return 0;
}

// The plot's top lowered by the 3-D depth, once (at the first step).
void LowerPlotTop(Ctx& c, int32_t d) {
  // Later calls find the top already lowered in the model, hence the test for the first step.
  // plotDrop keeps the total so that ChartDone can still work out the original height.
  if (c.d.save.chartStep != kStepAxes || c.m.threeD == 0) return;
  c.m.plotBox.top = S16(int64_t{c.m.plotBox.top} + d);
  c.m.plotDrop = S16(int64_t{c.m.plotDrop} + d);
}

int16_t Columns(Ctx& c) {
  ChartModel& m = c.m;
  const int32_t series = c.count();
  int32_t cw = m.categoryCount > 0 ? (c.R() - c.L()) / m.categoryCount : 0;
  const int32_t d = cw / 6;
  // Two thirds of a slot are shared by the series. With slots of 1500 and two series, each column
  // is 500 wide and `off` is 250; in 3-D the width shrinks to 375 and `off` grows to 375.
  // ChartDone has already ruled out zero series.
  int32_t w = (cw - cw / 3) / series;
  // With too many columns for the width, each gets 1 unit and the slot grows to hold them, so they
  // do not overlap even if the chart then exceeds the plot.
  if (w <= 0) {
    w = 1;
    cw = series;
  }
  if (m.threeD != 0) w -= w / (2 * series);
  LowerPlotTop(c, d);
  const int32_t off = (cw - series * w) / 2;
  return Stepped(c, 0, [&] {
    if (m.categoryCount == 0) return;
    // Read inside the data step because DrawChartAxes sets it in the step before; a copy taken at
    // the top of Columns would be out of date on the first call.
    const int32_t y0 = m.zeroLine;
    ChartCell cell;
    for (CellWalk walk(c.d); walk.Next(cell);) {
      const double x = c.s.chart.x;
      for (int k = 0; k < series; ++k) {
        const ChartSeries& sr = m.series[k];
        if (!IsNamed(m, k) || !InRange(sr.range, cell)) continue;
        const int64_t j = CategoryIndex(sr.range, cell);
        const bool hatched = SeriesBrush(c, sr.fill, SeriesColour(k), false);
        // The back mode changes only around a hatched rectangle and is back at 1 before the faces
        // and labels are drawn.
        if (hatched) chartkit::SetBackMode(c.out, 2);
        chartkit::SetBrush(c.out, c.s.chart.brush);
        const int32_t x1 = S32(int64_t{c.L()} + j * cw + off + int64_t{k} * w);
        const int32_t x2 = S32(int64_t{x1} + w);
        const int32_t y2 = S32(int64_t{y0} - ScaledHeight(c, x));
        chartkit::Rectangle(c.out, {x1, y0, x2, y2});
        if (hatched) chartkit::SetBackMode(c.out, 1);
        if (m.threeD != 0) {
          // The upper face sits on the higher edge, which is the zero line for a negative column.
          // The side face below swaps its corners for the same reason.
          const int32_t face = x >= 0 ? y2 : y0;
          Quad(c, {x1, face}, {x2, face}, {x2 + d, face - d}, {x1 + d, face - d});
          if (x >= 0) {
            Quad(c, {x2, y0}, {x2, y2}, {x2 + d, y2 - d}, {x2 + d, y0 - d});
          } else {
            Quad(c, {x2, y2}, {x2, y0}, {x2 + d, y0 - d}, {x2 + d, y2 - d});
          }
        }
        if (sr.dataLabel != 0) {
          DataLabel(c, cell, {(x1 + x2) / 2, y2 - (m.threeD != 0 ? d : 0)}, x >= 0 ? 14 : 6);
        }
      }
    }
  });
}

int16_t StackedColumns(Ctx& c) {
  ChartModel& m = c.m;
  const int32_t series = c.count();
  const int32_t cw = m.categoryCount > 0 ? (c.R() - c.L()) / m.categoryCount : 0;
  int32_t w = cw - cw / 3;
  const int32_t d = cw / 6;
  if (m.threeD != 0) w -= w / (2 * series);
  LowerPlotTop(c, d);
  const int32_t off = (cw - w) / 2;
  return Stepped(c, 0, [&] {
    // Negative, because y grows downward: a positive value gives a negative `h` and moves the
    // stack up. With g at -6000 and a range of 200, 50 gives -1500.
    const int32_t g = c.T() - c.B();
    const double scale = Pow10(m.power) / Divisor(m.scaledRange);
    const int32_t y0 = m.zeroLine;
    // With the cells gathered, each series' cells by category (and file
    // order): the walk of a category finds series k's cell as the first of
    // its cells of that category after the segment before.
    const bool cached = c.s.chart.cellsComplete;
    std::vector<std::pair<int32_t, size_t>> byCategory[kChartSeries];
    if (cached) {
      ChartCell cell;
      for (CellWalk walk(c.d); walk.Next(cell);) {
        for (int k = 0; k < series; ++k) {
          if (IsNamed(m, k) && InRange(m.series[k].range, cell)) {
            byCategory[k].emplace_back(CategoryIndex(m.series[k].range, cell), walk.Index());
          }
        }
      }
      // Pairs sort by category and then by cell index, so the cells of one category stay in file
      // order for the search below.
      for (auto& list : byCategory) std::sort(list.begin(), list.end());
    }
    Reader& r = c.s.reader;
    for (int32_t j = 0; j < m.categoryCount; ++j) {
      // Positive segments pile up from the zero line and negative ones hang down from it, each
      // with its own running edge.
      int32_t top = y0;
      int32_t bottom = y0;
      int k = 0;
      int lastPositive = -1;
      const int32_t x1 = S32(int64_t{c.L()} + int64_t{j} * cw + off);
      const int32_t x2 = S32(int64_t{x1} + w);
      auto skipUnnamed = [&] {
        while (k < series && !IsNamed(m, k)) ++k;
      };
      // Draws the cell as the current series' segment and then moves `k` to the next named series.
      // Both ways of finding cells rely on this to know which series to look for next.
      auto segment = [&](const ChartCell& cell) {
        const ChartSeries& sr = m.series[k];
        const double x = c.s.chart.x;
        SeriesBrush(c, sr.fill, SeriesColour(k));
        const int32_t h = T32(g * scale * x);
        int32_t y1 = 0;
        int32_t y2 = 0;
        if (x < 0) {
          y1 = bottom;
          y2 = S32(int64_t{bottom} + h);
          bottom = y2;
        } else {
          y1 = top;
          y2 = S32(int64_t{top} + h);
          top = y2;
          lastPositive = k;
        }
        chartkit::Rectangle(c.out, {x1, y1, x2, y2});
        if (sr.dataLabel != 0) DataLabel(c, cell, {(x1 + x2) / 2, y2 - (m.threeD != 0 ? d : 0)}, 6);
        if (m.threeD != 0) Quad(c, {x2, y1}, {x2, y2}, {x2 + d, y2 - d}, {x2 + d, y1 - d});
        ++k;
        skipUnnamed();
      };
      skipUnnamed();
      if (cached) {
        size_t after = 0;  // the walk's place: cells before it are passed
        while (k < series) {
          const auto& list = byCategory[k];
          const auto it = std::lower_bound(list.begin(), list.end(), std::make_pair(j, after));
          // A series without a matching cell ends the stack, and later series are left out of this
          // category. The file scan below behaves the same, since `k` moves on only when a segment
          // is drawn.
          if (it == list.end() || it->first != j) break;
          const State::Chart::CachedCell& found = c.s.chart.cells[it->second];
          c.s.chart.x = found.x;
          // Sets the current value as a walk would, because the segment and its data label read it
          // from the state.
          c.s.chart.v = found.special ? 0 : ScaledCellValue(m, found.type, found.x);
          after = it->second + 1;
          segment(ChartCell{found.row, found.sheet, found.column});
        }
      } else {
        // Without gathered cells the records are read from the first one again for every category.
        r.Seek(c.s.firstCell);
        ChartCell cell;
        for (CellRead got; k < series && (got = ReadChartCell(c.d, cell)) != CellRead::End;) {
          if (got != CellRead::Value) continue;
          const ChartSeries& sr = m.series[k];
          if (!InRange(sr.range, cell) || CategoryIndex(sr.range, cell) != j) continue;
          segment(cell);
        }
      }
      // Only the topmost positive segment shows its upper face, so it is drawn once the stack is
      // complete, in that segment's colour.
      if (m.threeD != 0 && lastPositive >= 0) {
        SeriesBrush(c, m.series[lastPositive].fill, SeriesColour(lastPositive));
        Quad(c, {x1, top}, {x2, top}, {x2 + d, top - d}, {x1 + d, top - d});
      }
    }
  });
}

int16_t Lines(Ctx& c) {
  ChartModel& m = c.m;
  if (m.type == kXy) m.symbols = 1;
  m.threeD = 0;
  // At least two categories, as the spacing divides by the count less one. The change is made in
  // the model so that DrawChartAxes arrives at the same spacing.
  if (m.categoryCount < 2) m.categoryCount = 2;
  const int32_t s = (c.R() - c.L()) / (m.categoryCount - 1);
  return Stepped(
      c, 16,
      [&] {
        const int32_t y0 = m.zeroLine;
        // One walk per series, since each line has to join that series' cells in file order.
        for (int k = 0; k < c.count(); ++k) {
          if (!IsNamed(m, k)) continue;
          const ChartSeries& sr = m.series[k];
          const uint32_t colour = SeriesColour(k);
          SeriesBrush(c, sr.fill, colour, false);
          c.s.chart.pen = chartkit::Pen{c.s.chart.pen.style, 2, 2, colour};
          chartkit::SetPen(c.out, c.s.chart.pen);
          c.s.chart.brush.color = colour;
          bool any = false;
          Point32 before;
          ChartCell cell;
          for (CellWalk walk(c.d); walk.Next(cell);) {
            if (!InRange(sr.range, cell)) continue;
            const int64_t j = CategoryIndex(sr.range, cell);
            // Sent again for each cell because DrawChartMarker leaves a solid pen, possibly black.
            c.s.chart.pen.style = sr.penStyle;
            c.s.chart.pen.color = colour;
            chartkit::SetPen(c.out, c.s.chart.pen);
            const double h = std::floor(double{1.0} * c.PH() * Pow10(m.power) * c.s.chart.x);
            const Point32 at{S32(c.L() + j * s), S32(int64_t{y0} - T32(h / Divisor(m.scaledRange)))};
            if (sr.dataLabel != 0) DataLabel(c, cell, at, 14);
            if (any) {
              if (m.type != kXy) chartkit::Line(c.out, at, before);
              // Each marker waits until the line leaving its point is drawn, so it lies above both
              // lines that meet there. The last one follows after the walk.
              if (m.symbols != 0) DrawChartMarker(c, MarkerBox(c, before), sr.symbol);
            }
            before = at;
            any = true;
          }
          if (any && m.symbols != 0) DrawChartMarker(c, MarkerBox(c, before), sr.symbol);
        }
      },
      true);
}

int16_t Areas(Ctx& c) {
  ChartModel& m = c.m;
  SendPen(c, SO_PEN_SOLID, 1, kBlack);
  if (m.categoryCount < 2) m.categoryCount = 2;
  m.threeD = 0;
  const int32_t s = (c.R() - c.L()) / (m.categoryCount - 1);
  const int n = std::min<int>(m.categoryCount, kMostAreaCategories);
  return Stepped(c, 16, [&] {
    auto& points = c.s.chart.points;
    const int32_t y0 = m.zeroLine;
    // When the category limit cuts the chart short, the area closes below the last category drawn
    // instead of at the plot's right edge.
    const int32_t closingX = n < m.categoryCount ? S32(c.L() + int64_t{n - 1} * s) : c.R();
    // The first pass fills the areas. The second computes the same points again and draws only the
    // labels, so that no later area covers them.
    for (int pass = 0; pass < 2; ++pass) {
      points[static_cast<size_t>(n)] = {closingX, y0};
      points[static_cast<size_t>(n) + 1] = {c.L(), y0};
      bool first = true;
      for (int k = 0; k < c.count(); ++k) {
        if (!IsNamed(m, k)) continue;
        const ChartSeries& sr = m.series[k];
        if (pass == 0) SeriesBrush(c, sr.fill, SeriesColour(k));
        int i = 0;
        ChartCell cell;
        for (CellWalk walk(c.d); walk.Next(cell);) {
          if (!InRange(sr.range, cell)) continue;
          const int64_t j = CategoryIndex(sr.range, cell);
          // `i` counts the cells found and indexes the buffer, so it is limited as well as the
          // category; a range can bring more cells than categories.
          if (j >= n || i >= n) continue;
          const double x = c.s.chart.x;
          const int32_t h = T32(std::floor(x * c.PH() * Pow10(m.power)) / Divisor(m.scaledRange));
          Point32& p = points[static_cast<size_t>(i)];
          // The slot still holds the point of the series before, and adding to it stacks the
          // areas. The first series starts from the zero line.
          const int32_t base = first ? y0 : p.y;
          p = {S32(c.L() + j * s), S32(int64_t{base} - h)};
          if (pass == 1 && sr.dataLabel != 0) DataLabel(c, cell, p, 14);
          ++i;
        }
        for (; i < n; ++i) points[static_cast<size_t>(i)] = {S32(c.L() + int64_t{i} * s), y0};
        if (pass == 0) {
          if (first) points[static_cast<size_t>(n) + 1].x = points[0].x;
          // The first area closes with the two corners on the zero line, n + 2 points. Later ones
          // close along the edge below them, 2n points.
          chartkit::Polygon(c.out, SO_POLY_GON, points.data(), first ? static_cast<size_t>(n) + 2 : 2u * static_cast<size_t>(n));
        }
        // Stores the finished edge backwards behind the new one, so that the next outline runs out
        // along its own edge and back along this one. For n = 3, points 3, 4 and 5 become 2, 1 and
        // 0.
        for (int q = 0; q < n; ++q) points[static_cast<size_t>(n + q)] = points[static_cast<size_t>(n - 1 - q)];
        first = false;
      }
    }
  });
}

// The label text of a pie slice by the settings word's high byte.
size_t SliceLabel(Ctx& c, const ChartCell& cell, int32_t j, double sum, double& cumulative, int32_t& shown,
                  int drawn, char* out) {
  const ChartModel& m = c.m;
  const int high = m.settings >> 8;
  const bool value = (high & 0x10) != 0;
  const bool noValue = (high & 0x04) != 0;
  const bool noName = (high & 0x20) != 0;
  size_t n = 0;
  out[0] = 0;
  if (!value) {
    const double x = std::fabs(c.s.chart.x);
    const double p = Pow10(m.power);
    // Gives tenths of a percent, rounded from hundredths: 1 of 3 is 3333, which becomes 333.
    auto rounded = [&](double part) {
      const double q = part * p * 10000 / (p * sum);
      const int64_t t = WholeMagnitude(q, 1e12);
      return t / 10 + (t % 10 > 4 ? 1 : 0);
    };
    cumulative += x;
    int64_t share = rounded(x);
    // Once every category has a slice, the last takes what is left of 1000, so the shares shown
    // add up to 100.0%.
    if (drawn == m.categoryCount) {
      share = 1000 - int64_t{shown};
    } else {
      shown = Value32(shown + share);
      // Compares the sum shown with the rounded true sum and moves this share by one if they
      // differ. For three equal slices the shares are 333, then 334 to reach 667, then 333 as the
      // remainder.
      const int64_t target = rounded(cumulative);
      if (shown < target) {
        ++share;
        ++shown;
      } else if (shown > target) {
        --share;
        --shown;
      }
    }
    char digits[24];
    const bool negative = share < 0;
    const int count = SignedLongText(Value32(negative ? -share : share), digits);
    out[n++] = '(';
    if (negative) out[n++] = '-';
    for (int i = 0; i < count; ++i) {
      // The point goes before the last digit, so 333 reads "(33.3%)" and 5 reads "(.5%)".
      if (i == count - 1) out[n++] = '.';
      out[n++] = digits[i];
    }
    out[n++] = '%';
    out[n++] = ')';
  } else if (!noValue) {
    const uint32_t here = c.s.reader.Tell();
    n = static_cast<size_t>(ChartNumberText(c.d, cell.row, cell.column, c.s.chart.v, out));
    c.s.reader.Seek(here);
  }
  if (!noName && j < kCategoryLabels) {
    const size_t add = strnlen(m.categories[j], 16);
    std::memcpy(out + n, m.categories[j], add);
    n += add;
  }
  out[n] = 0;
  return n;
}

int16_t Pie(Ctx& c) {
  ChartModel& m = c.m;
  State::Chart& chart = c.s.chart;
  chart.sliceMask = 0;
  const int32_t r = c.PH() / 3;
  const bool legendLeft = m.labelWidth != 0 && (m.settings & 0x2000) != 0;
  const int32_t cx = c.L() + (c.R() - c.L()) / (legendLeft ? 3 : 2);
  const int32_t cy = (c.T() + c.B()) / 2;
  Rect32 box{cx - r, cy - r, cx + r, cy + r};
  const int32_t depth = m.threeD != 0 ? r / 5 : 0;
  if (m.threeD != 0) {
    box.top = cy - r / 2;
    box.bottom = box.top + 2 * (r / 2);
  }
  SendPen(c, SO_PEN_SOLID, 5, kBlack);
  const ChartSeries& a = m.series[0];
  const double p = Pow10(m.power);
  // Must be positive, since the slice angles are divided by it; otherwise only the legend and
  // titles are drawn.
  const int32_t total = T32(a.sum * p);
  if (total > 0 && IsNamed(m, 0)) {
    int64_t angle = 0;
    int drawn = 0;
    double cumulative = 0;
    int32_t shown = 0;
    ChartCell cell;
    for (CellWalk walk(c.d); walk.Next(cell);) {
      if (!InRange(a.range, cell) || !(chart.x > 0)) continue;
      const int32_t j = CategoryIndex(a.range, cell);
      if (j < 32) chart.sliceMask |= 1u << j;
      ++drawn;
      SendBrush(c, SO_BRUSH_SOLID, SeriesColour(j));
      const int64_t start = angle;
      // A full turn is 3600: 25 of a total of 100 adds 900. Cutting off fractions leaves a small
      // gap at the end, which is closed below by setting the last category's end angle to 0.
      angle += int64_t{T32(std::fabs(chart.x * p))} * 3600 / total;
      if (angle > 3600) angle -= 3600;
      if (angle > 3600 || angle < 0) angle %= 3600;
      if (j == m.categoryCount - 1) angle = 0;
      chartkit::PieAngles(c.out, box, static_cast<int16_t>(start), static_cast<int16_t>(angle));
      // A slice that passes the zero angle needs a full turn added: from 2700 to 0 the middle is
      // 3150, not 1350.
      int64_t middle = (start + angle + (start > angle ? 3600 : 0)) / 2;
      // Angles from 1800 to 3600 form the lower half, where the thickness shows. The rim is
      // limited to that part, so 900 to 2700 gets an arc from 1800 to 2700. It runs along the
      // slice's edge, returns along the lowered one, and is then filled.
      if (m.threeD != 0 && (start > 1800 || angle > 1800)) {
        const int16_t s1 = static_cast<int16_t>(std::max<int64_t>(start, 1800));
        const int16_t s2 = static_cast<int16_t>(angle < 1800 ? 3600 : angle);
        chartkit::GroupStart(c.out, {box.left, box.top, box.right, box.bottom + depth + 1});
        chartkit::AngleArc(c.out, box, s1, s2);
        const Rect32 lowered{box.left, box.top + depth, box.right, box.bottom + depth};
        chartkit::AngleArcBack(c.out, lowered, s2, s1);
        chartkit::GroupDone(c.out);
        chartkit::GroupPaint(c.out, SO_PAINT_FILLOUTLINE);
      }
      char text[64];
      // Called for every slice drawn, as it also carries the running totals that later percentages
      // depend on.
      const size_t n = SliceLabel(c, cell, j, a.sum, cumulative, shown, drawn, text);
      if (n != 0) {
        const int32_t bw = box.right - box.left;
        const int32_t bh = box.bottom - box.top;
        Rect32 at{box.left - bw / 10, box.top - bh / 10, box.right + bw / 10, box.bottom + bh / 10};
        // Labels in front are moved down by the depth so that they clear the rim.
        if (m.threeD != 0 && middle > 1900 && middle < 3500) {
          at.top += depth;
          at.bottom += depth;
        }
        if (middle > 3600) middle -= 3600;
        uint16_t align = 24;
        if (middle >= 601 && middle <= 1200) {
          align = 14;
        } else if (middle >= 1201 && middle <= 2400) {
          align = 26;
        } else if (middle >= 2401 && middle <= 3000) {
          align = 6;
        }
        chartkit::ChartLabel(c.out, at, static_cast<int16_t>(middle), align, text, n);
      }
    }
  }
  if (m.labelWidth != 0 && (m.settings & 0x2000) != 0) {
    const int entries = DrawChartLegend(c);
    SendHollow(c);
    // The frame follows the legend because its height depends on the entry count, with one row to
    // spare. The hollow brush keeps the entries visible.
    chartkit::Rectangle(c.out, {m.legendBox.left, m.legendBox.top, m.legendBox.right,
                                S32(m.legendBox.top + int64_t{entries + 1} * m.entryHeight)});
  }
  SendHollow(c);
  SendPen(c, SO_PEN_SOLID, 1, kBlack);
  DrawChartTitles(c);
  c.d.save.chartStep = kStepDone;
  return c.out.BreakAnswer(SO_BREAK_VECTORRECORD);
}

}  // namespace

int16_t ChartDone(Doc& d) {
  Ctx c(d);
  ChartModel& m = d.section;
  d.state.chart.formatRow = UINT32_MAX;
  d.state.chart.font.escapement = 0;
  // Adding back the 3-D drop keeps the font height equal on every call. With the bottom at 7000
  // and the top lowered by 250 to 1250, it is (7000 - 1000) / 15 = 400.
  const int32_t height = (int32_t{m.plotBox.bottom} - (int32_t{m.plotBox.top} - m.plotDrop)) / 15;
  SendFont(c, std::max(height, 0));
  chartkit::SetBackColor(d.out, chartkit::kNearestWhite);
  if (m.type == kPie && m.seriesCount > 1) m.seriesCount = 1;
  // Leaves before the renderers, which divide by the series count.
  if (m.seriesCount == 0) return 0;
  switch (m.type) {
    case kLineChart:
    case kXy: return Lines(c);
    case kStacked:
    case kStackedToo: return StackedColumns(c);
    case kPie: return Pie(c);
    case kAreas: return Areas(c);
    default: return Columns(c);
  }
}

}  // namespace lotus3
