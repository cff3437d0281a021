// The chart builder: at the chart end the legend entries are prepared, the
// chart area laid out (a legend or a data table beside the plot), the
// titles sent, and the series drawn one by one as bars, lines, areas, pie
// slices or a table of values, with a break after each series.
//
// Every step notes its phase (+24) before its break, and the series loop
// the next series (+41), so that the read after a stop goes on with what
// follows. The values and label strings are read again from the file; the
// stream stands after the chart's end record at every break and when the
// chart is done.
#include <algorithm>
#include <cstring>
#include <vector>

#include "chartkit/chartkit.hpp"
#include "freelance.hpp"

namespace freelance {

namespace {

using chartkit::Point32;
using chartkit::Rect32;

// An alignment is a horizontal part (0 left, 2 right, 6 centre) plus a vertical part (0 top, 8
// bottom, 24 baseline): right and baseline make 26, centre and bottom make 14.
constexpr uint16_t kAlignLeftTop = 0;
constexpr uint16_t kAlignRightTop = 2;
constexpr uint16_t kAlignCentreTop = 6;
constexpr uint16_t kAlignRightBottom = 10;
constexpr uint16_t kAlignCentreBottom = 14;
constexpr uint16_t kAlignRightBaseline = 26;
constexpr uint32_t kBlack = 0x02000000u;
// Bounds the ticks of a value axis, whose step can be tiny beside its range.
constexpr int32_t kMaxAxisSteps = 1000;

bool IsPie(uint8_t type) { return type == 5 || type == 12; }
bool IsLine(uint8_t type) { return type == 4 || type == 6 || type == 11 || type == 13 || type == 14; }
// Type 0, which StartChart stores for a kind it doesn't know, counts as a bar chart.
bool IsBar(uint8_t type) { return type <= 3 || type == 7; }

// Coordinates are worked out in 64 bits and brought back through here, so extreme values end at
// the edge of the range instead of wrapping round.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// A coordinate moved by `by` (a value far out of range stands at the edge).
int32_t Move(int32_t at, int64_t by) { return Clamp32(at + by); }

// This is a reference into the save data, so assigning to it is what records the phase for a later
// read.
uint8_t& Phase(Doc& d) { return d.save.b[at::kInChart]; }
// 0xFFFF stands here while no chart is waiting to be drawn; EndChart sets 0 to begin the series.
uint16_t NextSeries(const Doc& d) { return U16(d.save, at::kChartPending); }

// The chart's height H and M = H / 20.
int32_t ChartHeight(const ChartState& c) { return int32_t{c.top} - c.bottom; }
int32_t ChartWidth(const ChartState& c) { return int32_t{c.right} - c.left; }

int32_t PlotWidth(const ChartState& c) { return c.plotRight - c.plotLeft; }
// Y grows upwards: the top is the larger value, and heights are top minus bottom.
int32_t PlotHeight(const ChartState& c) { return c.plotTop - c.plotBottom; }

// A break in the chart, the stream back after the chart first; true when
// it stops.
bool ChartBreak(Doc& d) {
  // Drawing seeks about the file for values and labels, so the position has to be restored before
  // the host may stop. During a replay no break is offered and the drawing runs on.
  SeekTo(d, d.state.chart.after);
  return !Replaying(d) && Break(d, SO_BREAK_VECTORRECORD);
}

// ---- attributes ----

void ChartPen(Doc& d, uint16_t style, int32_t width, uint32_t colour) {
  chartkit::SetPen(d.out, chartkit::Pen{style, width, width, colour});
}

void SolidBrush(Doc& d, uint32_t colour) { chartkit::SetBrush(d.out, chartkit::Brush{SO_BRUSH_SOLID, colour, 0}); }
void HollowBrush(Doc& d) { chartkit::SetBrush(d.out, chartkit::Brush{SO_BRUSH_HOLLOW, 0, 0}); }

void ChartFont(Doc& d, int32_t height) {
  ChartState& c = d.state.chart;
  // The log font's height is 16 bits wide, hence the limits. The clamped height is kept in c.font,
  // which the layout, markers and labels measure by, so callers read it back after this call.
  c.font = std::clamp<int32_t>(height, 1, 0x7FFF);
  SoLogFont f = d.state.draw.font;
  f.height = static_cast<int16_t>(c.font);
  f.weight = 400;
  f.italic = c.italic ? 1 : 0;
  f.underline = c.underline ? 1 : 0;
  f.strikeOut = c.strike ? 1 : 0;
  chartkit::SetFont(d.out, f);
}

// Colours repeat when there are more items than entries: a pie has 16 entries, so its slice with
// index 16 takes the colour of entry 0. Flags don't repeat; past the last entry they are 0.
uint32_t EntryColour(const ChartState& c, uint32_t i) {
  return c.legendCount == 0 ? kBlack : c.legend[i % c.legendCount].colour;
}
uint16_t EntryFlags(const ChartState& c, uint32_t i) { return i < c.legendCount ? c.legend[i].flags : 0; }

// ---- text ----

size_t SendChartText(Doc& d, Point32 at, uint16_t align, const char* text) {
  const size_t n = std::strlen(text);
  if (n != 0) chartkit::TextAt(d.out, at, align, text, n);
  return n;
}

void ValueText(Doc& d, Point32 at, uint16_t align, int32_t value) {
  // Twelve bytes hold the longest text SendValueText can write, terminator included.
  char buffer[12];
  const size_t n = SendValueText(d, value, buffer);
  chartkit::TextAt(d.out, at, align, buffer, n);
}

// A text list in the file: one byte skipped after the item's sub-type, then
// zero-terminated strings up to the record's end.
struct TextList {
  // Both are file positions. The list is used up when `at` reaches `end`, and a default one is
  // empty from the start.
  uint32_t at = 0;
  uint32_t end = 0;
};

TextList OpenList(Doc& d, uint32_t place) {
  // Place 0 means the item never came. The other test keeps the length field and the text inside
  // the file.
  if (place < 5 || place >= d.state.fileSize) return {};
  SeekTo(d, place - 3);
  const uint32_t length = GetInt(d);
  // The place is just after the sub-type byte, so the length field lies 3 before it and the
  // record's data begins 1 before it. With place 105 and length 20, the text runs from 106 up to
  // 124.
  return TextList{place + 1, std::min(place - 1 + length, d.state.fileSize)};
}

std::string NextString(Doc& d, TextList& list) {
  std::string s;
  if (list.at >= list.end) return s;
  // Seeking on every call lets value reads and drawing come between two strings of the same list.
  SeekTo(d, list.at);
  while (list.at < list.end) {
    const int c = GetC(d);
    ++list.at;
    if (c <= 0) break;
    // An overlong string loses its tail, but the bytes are still consumed, so the next call begins
    // at the following string.
    if (s.size() < chartkit::kMaxText) s.push_back(static_cast<char>(c));
  }
  return s;
}

void ListText(Doc& d, TextList& list, Point32 at, uint16_t align) {
  // An empty string draws nothing yet still uses up its turn, which keeps labels in step with
  // their points.
  const std::string s = NextString(d, list);
  if (!s.empty()) chartkit::TextAt(d.out, at, align, s.data(), s.size());
}

// ---- series values ----

struct SeriesData {
  uint32_t first = 0;  // the first value
  uint32_t count = 0;
};

SeriesData SeriesOf(Doc& d, uint32_t i) {
  const ChartState& c = d.state.chart;
  // A series without a record answers an empty range, and ValueAt then gives 0 for its points.
  if (i >= kMaxSeries || c.seriesAt[i] == 0) return {};
  const uint32_t start = c.seriesAt[i];
  if (start + 13 > d.state.fileSize) return {};
  SeekTo(d, start + 2);
  const uint16_t length = GetInt(d);
  const uint32_t count = length >= 9 ? (length - 9u) / 8u : 0u;
  // The 13 bytes are four of record header and nine before the first value. The count is cut to
  // the whole doubles left in the file; the test above keeps that subtraction from wrapping.
  return SeriesData{start + 13, std::min(count, (d.state.fileSize - (start + 13)) / 8)};
}

int32_t ValueAt(Doc& d, const SeriesData& s, uint32_t j) {
  // Series may have fewer values than the chart has points; the rest are drawn as 0.
  if (j >= s.count) return 0;
  SeekTo(d, s.first + 8 * j);
  return ReadChartValue(d);
}

// ---- markers and legend symbols ----

void Diamond(Doc& d, const Rect32& r) {
  // The midpoints are taken in 64 bits because the sum of two edges can exceed 32.
  const int32_t cx = Clamp32((int64_t{r.left} + r.right) / 2), cy = Clamp32((int64_t{r.bottom} + r.top) / 2);
  const Point32 p[4] = {{cx, r.top}, {r.right, cy}, {cx, r.bottom}, {r.left, cy}};
  chartkit::Polygon(d.out, SO_POLY_GON, p, 4);
}

void Cross(Doc& d, const Rect32& r) {
  // The arms lie between the thirds of the box: for a box 30 wide starting at 0, x1 is 10 and x2
  // is 20. The twelve corners then go once round the outline.
  const int64_t w = int64_t{r.right} - r.left, h = int64_t{r.top} - r.bottom;
  const int32_t x1 = Move(r.left, w / 3), x2 = Move(r.left, 2 * w / 3), y1 = Move(r.bottom, h / 3),
                y2 = Move(r.bottom, 2 * h / 3);
  const Point32 p[12] = {{x1, r.top},    {x2, r.top},    {x2, y2},      {r.right, y2}, {r.right, y1}, {x2, y1},
                         {x2, r.bottom}, {x1, r.bottom}, {x1, y1},      {r.left, y1},  {r.left, y2},  {x1, y2}};
  chartkit::Polygon(d.out, SO_POLY_GON, p, 12);
}

void DrawMarker(Doc& d, Point32 at, uint32_t series) {
  const ChartState& c = d.state.chart;
  // A marker is about half the font height across and never shrinks to nothing.
  const int32_t half = std::max<int32_t>(c.font / 4, 1);
  const Rect32 r{Move(at.x, -half), Move(at.y, half), Move(at.x, half), Move(at.y, -half)};
  const unsigned code = EntryFlags(c, series) >> 8;
  // `hollow` equals the code just for the unfilled markers. Codes 3 and 7 are both diamonds, 3
  // hollow and 7 filled; 4 and 8 are the same pair for squares. Code 10 is the hollow ellipse,
  // drawn by the default case below.
  const unsigned hollow = code == 3 || code == 7 ? 3 : code == 4 || code == 8 ? 4 : 10;
  if (code == hollow) HollowBrush(d); else SolidBrush(d, EntryColour(c, series));
  switch (code) {
    case 1:
      chartkit::Line(d.out, {r.left, r.top}, {r.right, r.bottom});
      chartkit::Line(d.out, {r.left, r.bottom}, {r.right, r.top});
      break;
    case 2: chartkit::Line(d.out, {at.x, r.top}, {at.x, r.bottom}); break;
    case 3:
    case 7: Diamond(d, r); break;
    case 4:
    case 8: chartkit::Rectangle(d.out, r); break;
    case 5: Cross(d, r); break;
    case 6:
      chartkit::Line(d.out, {at.x, r.top}, {at.x, r.bottom});
      chartkit::Line(d.out, {r.left, r.top}, {r.right, r.bottom});
      chartkit::Line(d.out, {r.left, r.bottom}, {r.right, r.top});
      break;
    case 9: {
      // The small square is half the size of the ordinary marker, at least one unit each way.
      const int32_t q = std::max<int32_t>(half / 2, 1);
      chartkit::Rectangle(d.out, Rect32{Move(at.x, -q), Move(at.y, q), Move(at.x, q), Move(at.y, -q)});
      break;
    }
    default: chartkit::Ellipse(d.out, r); break;
  }
}


// The code is the low byte of the entry's flags; the result is a pen style.
constexpr uint16_t LegendPenStyle(unsigned code) {
  switch (code) {
    case 2: return 2;
    case 3: case 4: case 5: return 3;
    case 6: return 4;
    case 8: return 5;
    default: return 0;
  }
}

constexpr uint16_t LinePenStyle(unsigned code) {
  switch (code) {
    case 2: return 2;
    case 3: case 4: return 3;
    case 5: return 1;
    case 6: return 4;
    case 8: return 5;
    default: return 0;
  }
}
// The two tables differ at code 5 alone: the legend shows it in style 3, the series line in style
// 1.
static_assert(LegendPenStyle(5) == 3 && LinePenStyle(5) == 1 && LegendPenStyle(7) == 0);

// The symbol with its top left corner at `at`; answers the x where the
// entry's text begins.
int32_t DrawLegendSymbol(Doc& d, Point32 at, uint32_t series) {
  const ChartState& c = d.state.chart;
  const int32_t h = c.font;
  // Line charts show a stretch of their line, with the marker at its middle if the flags name one.
  // The others show a filled square of half the font height, except the table chart, which has no
  // symbol. The pen or brush set here stays in force, so callers must set their own again.
  if (IsLine(c.type)) {
    const uint16_t flags = EntryFlags(c, series);
    ChartPen(d, LegendPenStyle(flags & 0xFF), 10, EntryColour(c, series));
    const int32_t y = Move(at.y, -h / 4);
    chartkit::Line(d.out, {at.x, y}, {Move(at.x, h), y});
    if ((flags >> 8) != 0) DrawMarker(d, {Move(at.x, h / 2), y}, series);
  } else if (c.type != 10) {
    SolidBrush(d, EntryColour(c, series));
    chartkit::Rectangle(d.out, Rect32{at.x, at.y, Move(at.x, h / 2), Move(at.y, -h / 2)});
  }
  // The text starts one and a half font heights to the right whichever symbol was drawn, so the
  // names line up.
  return Move(at.x, 3 * h / 2);
}

}  // namespace

// ---- the legend entries and the chart area ----

void PrepareLegendEntries(Doc& d) {
  ChartState& c = d.state.chart;
  // A pie is coloured by slice, not by series, so it gets 16 entries however many series there
  // are.
  const uint32_t n = IsPie(c.type) ? 16u : c.series;
  c.legendCount = static_cast<uint16_t>(std::min<uint32_t>(n, kMaxSeries));
  for (uint32_t i = 0; i < c.legendCount; ++i) {
    LegendEntry& e = c.legend[i];
    e = LegendEntry{};
    // The entry was just zeroed and at most 24 of its 25 bytes are copied, so the text is always
    // terminated.
    std::strncpy(e.name, c.seriesNames.names[i].c_str(), 24);
    std::strncpy(e.label, c.categoryNames.names[i].c_str(), 24);
    // Bit 15 of the style is a mark set by item 88, not part of the colour index.
    e.colour = IndexColor(d, c.style[i] & 0x7FFFu);
    e.one = 1;
    e.points = c.points;
    e.flags = c.flags[i];
  }
}

namespace {

// This asks for text and not for `present`: a list whose strings are all empty doesn't double the
// height of the entries.
bool BothLists(const ChartState& c) { return c.seriesNames.Any() && c.categoryNames.Any(); }

uint32_t Longest(const ChartState& c) {
  // Legend entries hold 24 characters, so longer names mustn't widen the layout.
  return std::min<uint32_t>(std::max(c.seriesNames.longest, c.categoryNames.longest), 24);
}

void PlotIsChart(ChartState& c) {
  c.plotLeft = c.left;
  c.plotTop = c.top;
  c.plotRight = c.right;
  c.plotBottom = c.bottom;
}

void DefaultPlot(ChartState& c) {
  // A chart 1000 high gets margins of 100 at the left and bottom, where labels go, and 50 at the
  // right and top.
  const int32_t h = ChartHeight(c), m = h / 20;
  c.plotLeft = c.left + h / 10;
  c.plotRight = c.right - m;
  c.plotTop = c.top - m;
  c.plotBottom = c.bottom + h / 10;
}

// An entry's name and, with both lists, its label below it.
void EntryText(Doc& d, Point32 at, uint32_t i) {
  const ChartState& c = d.state.chart;
  if (i >= c.legendCount) return;
  SendChartText(d, at, kAlignLeftTop, c.legend[i].name);
  if (BothLists(c)) SendChartText(d, {at.x, Move(at.y, -c.font)}, kAlignLeftTop, c.legend[i].label);
}

// The data table below the plot, up to its first break.
void TableLayout(Doc& d) {
  ChartState& c = d.state.chart;
  const int32_t hc = ChartHeight(c), m = hc / 20;
  // An entry takes two lines when it has both a name and a label. One more line is allowed for
  // when there are no category labels.
  const int64_t rows = int64_t{c.series} * (BothLists(c) ? 2 : 1);
  const int64_t extra = c.categoryLabels == 0 ? 1 : 0;
  // The font shrinks by a quarter until the table takes less than half the chart. With height
  // 1000, margin 50, font 40 and 12 lines the table would need 530, so the font drops to 30 and
  // the table to 410. The limit of 1 ends the loop.
  int32_t h = std::max<int32_t>(c.fontHeight, 1);
  while (m + h * (rows + extra) >= hc / 2 && h > 1) h = h * 3 / 4;
  const int64_t table = m + h * (rows + extra);
  // The height of one series' row, its share of the margin included.
  c.tableR = c.series == 0 ? 0 : Clamp32((m + h * rows) / c.series);
  ChartFont(d, h);
  h = c.font;
  c.tableLeft = c.left;
  c.tableRight = c.right - hc / 15;
  const int32_t tableBottom = c.bottom + m;
  c.tableTop = Clamp32(tableBottom + table);
  c.plotLeft = c.left + hc / 10;
  c.plotRight = c.right - m;
  c.plotTop = c.top - m;
  // The plot ends above the table, leaving a line for the category labels and a second one if
  // there is a title below.
  c.plotBottom = Clamp32(c.tableTop + int64_t{h} * (c.titleBelow != 0 ? 2 : 1));
  HollowBrush(d);
  ChartPen(d, SO_PEN_SOLID, 5, c.legendColour);
  chartkit::Rectangle(d.out, Rect32{c.tableLeft, c.tableTop, c.tableRight, tableBottom});
  // The name column allows half a font height per character, plus two characters for the symbol.
  // At font 30, margin 50 and longest name 8, the values start 200 from the left.
  c.tableX0 = Clamp32(c.left + m + int64_t{h} * (Longest(c) + 2) / 2);
  // A width of 0 tells TableRows to leave out the column lines.
  c.tableW = c.points == 0 ? 0 : (c.tableRight - c.tableX0) / c.points;
  c.labelRowY = c.plotBottom;
  chartkit::Line(d.out, {c.tableX0, tableBottom}, {c.tableX0, c.tableTop});
}

void TableRows(Doc& d) {
  const ChartState& c = d.state.chart;
  // The geometry comes from the chart state as TableLayout left it, because a break may lie
  // between the two steps.
  const int32_t h = c.font, tableBottom = c.bottom + ChartHeight(c) / 20;
  ChartPen(d, SO_PEN_SOLID, 5, c.legendColour);
  for (uint32_t i = 0; i < c.series; ++i) {
    const int32_t y = Clamp32(c.tableTop - int64_t{i} * c.tableR);
    DrawLegendSymbol(d, {Move(c.tableX0, -3 * h / 2), Move(y, -h / 4)}, i);
    EntryText(d, {c.tableLeft + h / 2, y}, i);
    if (i != 0) {
      // DrawLegendSymbol may have changed the pen to the series' own.
      ChartPen(d, SO_PEN_SOLID, 5, c.legendColour);
      chartkit::Line(d.out, {c.tableLeft, y}, {c.tableRight, y});
    }
  }
  ChartPen(d, SO_PEN_SOLID, 5, c.legendColour);
  // Counting from 1 leaves out the line at tableX0, which TableLayout has drawn already.
  for (uint32_t j = 1; j < c.points && c.tableW != 0; ++j) {
    const int32_t x = Clamp32(c.tableX0 + int64_t{j} * c.tableW);
    chartkit::Line(d.out, {x, tableBottom}, {x, c.tableTop});
  }
}

// The legend box beside the plot; false when nothing is drawn.
bool LegendLayout(Doc& d) {
  ChartState& c = d.state.chart;
  const int32_t hc = ChartHeight(c), m = hc / 20, width = ChartWidth(c);
  // With this setting a pie gets no legend, and the plot takes the whole chart.
  if (IsPie(c.type) && c.nameLabels == 1) {
    ChartFont(d, c.fontHeight);
    PlotIsChart(c);
    return false;
  }
  // A pie lists no more entries than it has points, although 16 were prepared.
  const uint32_t entries = IsPie(c.type) ? std::min<uint32_t>(c.points, c.legendCount) : c.legendCount;
  const int64_t per = BothLists(c) ? 2 : 1;
  const int64_t f = Longest(c);
  const bool horizontal = (c.legendCode & 0x20) != 0;
  const bool overlap = (c.legendCode & 0x10) != 0;
  const unsigned position = c.legendCode & 0x0F;
  int32_t h = std::max<int32_t>(c.fontHeight, 1);
  int64_t boxW = 0, boxH = 0, rows = 1;
  if (horizontal) {
    boxW = int64_t{h / 2} * entries * (f + 3);
    boxH = m + h * per;
    // A row of entries wider than the chart is folded: each halving of the width adds a row and
    // its height to the box.
    while (boxW > width && boxW > 1) {
      boxW /= 2;
      ++rows;
      boxH += h * per;
    }
  } else {
    boxH = m + h * per * entries;
    // A column of entries can't be folded, so the font shrinks by a quarter at a time until the
    // box is lower than the chart.
    while (boxH >= hc && h > 1) {
      h = h * 3 / 4;
      boxH = m + h * per * entries;
    }
    boxW = m + int64_t{h / 2} * (f + 2);
  }
  ChartFont(d, h);
  // The font may have been clamped, and the rows below have to match the height actually set.
  h = c.font;
  // The default plot comes first; the branches below then move just the edge that faces the legend
  // box. With the overlap bit set, nothing is moved and the box lies over the plot.
  DefaultPlot(c);
  Rect32 box{};
  const int32_t bw = Clamp32(boxW), bh = Clamp32(boxH);
  const int32_t centre = c.left + width / 2;
  // Position 9 is below the plot. The others hang from the top: up to 2 at the left, 8 in the
  // middle, the rest at the right.
  if (position == 9) {
    box = Rect32{centre - bw / 2, Clamp32(int64_t{c.bottom} + m + bh), centre - bw / 2 + bw, c.bottom + m};
    if (!overlap) c.plotBottom = Clamp32(int64_t{box.top} + hc / 10);
  } else {
    const int32_t top = c.top - m;
    if (position <= 2) {
      box.left = c.left + m;
    } else if (position == 8) {
      box.left = centre - bw / 2;
    } else {
      box.left = Clamp32(int64_t{c.right} - hc / 40 - bw);
    }
    box = Rect32{box.left, top, Clamp32(int64_t{box.left} + bw), Clamp32(int64_t{top} - bh)};
    if (!overlap) {
      if (horizontal || position == 8) {
        c.plotTop = Clamp32(int64_t{box.bottom} - m);
      } else if (position <= 2) {
        c.plotLeft = Clamp32(int64_t{box.right} + hc / 10);
      } else {
        c.plotRight = Clamp32(int64_t{box.left} - m);
      }
    }
  }
  HollowBrush(d);
  ChartPen(d, SO_PEN_SOLID, 5, c.legendColour);
  chartkit::Rectangle(d.out, box);
  // Rounded up so that all entries fit: five entries in two rows give (5 + 2 - 1) / 2 = 3 in the
  // first row and two in the second.
  const int64_t perRow = horizontal ? (entries + rows - 1) / rows : 1;
  const int64_t entryW = perRow == 0 ? 0 : boxW / perRow;
  for (uint32_t k = 0; k < entries; ++k) {
    // Without rows, entries stand in one column and k itself is the line.
    const int64_t col = horizontal ? k % perRow : 0, row = horizontal ? k / perRow : k;
    const Point32 at{Clamp32(box.left + int64_t{m} / 2 + col * entryW),
                     Clamp32(box.top - int64_t{m} / 2 - row * h * per)};
    const int32_t x = DrawLegendSymbol(d, {at.x, Move(at.y, -h / 4)}, k);
    EntryText(d, {x, at.y}, k);
  }
  return true;
}

// The chart area; true when a break stopped.
bool SetupStep(Doc& d) {
  ChartState& c = d.state.chart;
  // A chart without a proper area gets no legend or table. The later steps still run, with the
  // chart rectangle as the plot.
  if (ChartHeight(c) <= 0 || ChartWidth(c) <= 0) {
    ChartFont(d, c.fontHeight);
    PlotIsChart(c);
    Phase(d) = phase::kTitles;
    return false;
  }
  // The data table is tested before the legend and carries the names itself, so the two are never
  // drawn together.
  if (c.dataTable != 0) {
    TableLayout(d);
    // The phase moves on before the break; otherwise a read after a stop would lay out and draw
    // the table again.
    Phase(d) = phase::kTableRows;
    return ChartBreak(d);
  }
  if (c.legendOn && c.type != 10) {
    Phase(d) = phase::kTitles;
    // When LegendLayout has drawn nothing, the second operand isn't evaluated and no break is
    // made.
    return LegendLayout(d) && ChartBreak(d);
  }
  ChartFont(d, c.fontHeight);
  PlotIsChart(c);
  Phase(d) = phase::kTitles;
  return false;
}

// The three titles; true when a break stopped.
bool DrawChartTitles(Doc& d) {
  ChartState& c = d.state.chart;
  // Set first because the main title lowers the plot's top in the state: running this step twice
  // would lower it twice.
  Phase(d) = phase::kPrologue;
  if (c.mainTitle == 0 && c.titleBelow == 0 && c.titleAxis == 0) return false;
  const int32_t h = c.font, centre = c.plotLeft + PlotWidth(c) / 2;
  if (c.mainTitle != 0) {
    TextList list = OpenList(d, c.mainTitle);
    int32_t y = c.plotTop;
    for (uint32_t i = 0; i < c.mainTitleLines && i < kMaxNames && list.at < list.end; ++i) {
      const std::string s = NextString(d, list);
      if (s.empty()) continue;
      chartkit::TextAt(d.out, {centre, y}, kAlignCentreTop, s.data(), s.size());
      // Each line drawn pushes the next one down by a font height. Three lines of height 40
      // starting at 900 leave the plot's top at 780. Empty lines are passed over and take no room.
      y = Clamp32(int64_t{y} - h);
    }
    c.plotTop = y;
  }
  if (c.titleBelow != 0) {
    TextList list = OpenList(d, c.titleBelow);
    ListText(d, list, {centre, Clamp32(int64_t{c.plotBottom} - h)}, kAlignCentreTop);
  }
  if (c.titleAxis != 0) {
    TextList list = OpenList(d, c.titleAxis);
    // The axis title stands above the plot's top as the main title left it, so it has to come
    // after that title.
    ListText(d, list, {c.plotLeft, Clamp32(int64_t{c.plotTop} + h)}, kAlignRightBottom);
  }
  return ChartBreak(d);
}

// ---- axes ----

// Where a value stands: bars from the plot bottom by value / maximum, lines
// and areas by (value - minimum) / (maximum - minimum); false when the
// divisor is 0.
bool MapValue(const ChartState& c, bool bars, int64_t v, int32_t& y) {
  // The product of value and height can exceed 32 bits, hence the wide type.
  const int64_t ph = PlotHeight(c);
  if (bars) {
    if (c.axisMax == 0) return false;
    // With a height of 1000 and a maximum of 6400, a value of 3200 lands 500 above the plot
    // bottom. The axis minimum plays no part for bars.
    y = Clamp32(v * ph / c.axisMax + c.plotBottom);
  } else {
    const int64_t range = int64_t{c.axisMax} - c.axisMin;
    if (range == 0) return false;
    // With minimum 10 and maximum 110, a value of 60 lands halfway up the plot.
    y = Clamp32((v - c.axisMin) * ph / range + c.plotBottom);
  }
  return true;
}

void ValueAxis(Doc& d, bool bars) {
  const ChartState& c = d.state.chart;
  // Ticks follow the smaller of the two steps; if either is 0 or negative there is no value axis.
  const int64_t step = std::min(c.major, c.minor);
  if (step <= 0) return;
  const int64_t steps = std::min<int64_t>((int64_t{c.axisMax} - c.axisMin) / step, kMaxAxisSteps - 1);
  const int32_t pw = PlotWidth(c), tick = PlotHeight(c) / 50;
  const uint32_t o = c.axisOptions;
  TextList labels = OpenList(d, c.valueLabels);
  int32_t length = 0;
  for (int64_t k = 0; k <= steps; ++k) {
    const int64_t v = c.axisMin + k * step;
    int32_t y = 0;
    if (!MapValue(c, bars, v, y)) return;
    // With a major step of 20, a minor step of 5 and a minimum of 0, ticks come at every 5 and
    // labels at 0, 20, 40 and so on.
    const bool major = c.major != 0 && v % c.major == 0;
    if (major) {
      // Bit 14 draws a grid line across the plot, bit 2 a short tick of a fiftieth of the plot's
      // height; with neither, the line has no length.
      length = (o & (1u << 14)) != 0 ? pw : (o & (1u << 2)) != 0 ? tick : 0;
    } else if ((o & (1u << 8)) != 0) {
      length = (o & (1u << 19)) != 0 ? pw : tick;
    }
    chartkit::Line(d.out, {c.plotLeft, y}, {Clamp32(int64_t{c.plotLeft} + length), y});
    if (major) {
      if (bars) {
        // Strings are taken at major steps alone, so the list needs one for each major step, in
        // rising order.
        ListText(d, labels, {c.plotLeft, y}, kAlignRightBaseline);
      } else {
        ListText(d, labels, {c.plotLeft, Clamp32(int64_t{y} + c.font / 2)}, kAlignRightTop);
      }
    }
  }
}

// The category axis: a tick and a label per point at x(j).
template <class X>
void CategoryAxis(Doc& d, X x, int32_t tickHeight, int32_t labelDrop) {
  const ChartState& c = d.state.chart;
  TextList labels = OpenList(d, c.categoryLabels);
  const bool ticks = (c.axisOptions & 2u) != 0;
  for (uint32_t j = 0; j < c.points; ++j) {
    const int32_t at = x(j);
    if (ticks) chartkit::Line(d.out, {at, c.plotBottom}, {at, Clamp32(int64_t{c.plotBottom} + tickHeight)});
    // With a data table, labels are centred over the table's columns and not under the points, so
    // that they head the values below.
    if (c.dataTable != 0) {
      ListText(d, labels, {Clamp32(c.tableX0 + int64_t{j} * c.tableW + c.tableW / 2), c.labelRowY},
               kAlignCentreTop);
    } else {
      ListText(d, labels, {at, Clamp32(int64_t{c.plotBottom} - labelDrop)}, kAlignCentreTop);
    }
  }
}

// A value's text at a point, or in the data table's row of the series.
void PointValue(Doc& d, uint32_t series, uint32_t j, Point32 at, int32_t value) {
  const ChartState& c = d.state.chart;
  // The two places are independent: a value can be written at its point and in the table as well.
  if ((c.labelOptions & 1) != 0) ValueText(d, at, kAlignCentreBottom, value);
  // Right-aligned at the column's right edge: with tableX0 200 and columns 100 wide, the point
  // with index 2 ends at 500.
  if (c.dataTable != 0)
    ValueText(d, {Clamp32(c.tableX0 + int64_t{j + 1} * c.tableW), Clamp32(c.tableTop - int64_t{series} * c.tableR)},
              kAlignRightTop, value);
}

void ValueTextColour(Doc& d) {
  const ChartState& c = d.state.chart;
  // The colour is sent just when PointValue is going to write something.
  if ((c.labelOptions & 1) != 0 || c.dataTable != 0) chartkit::SetTextColor(d.out, c.valueColour);
}

void PlotFrame(Doc& d) {
  const ChartState& c = d.state.chart;
  if (c.plotFrame == 0) return;
  // The frame is unfilled so that it doesn't cover the plot. The hollow brush stays set, and the
  // bar series choose their own brush afterwards.
  HollowBrush(d);
  chartkit::Rectangle(d.out, Rect32{c.plotLeft, c.plotTop, c.plotRight, c.plotBottom});
}

// ---- bars ----

struct BarGeometry {
  // All in chart units: the width of one point's group, the width of one bar, the shift of the
  // depth faces and the space before the first bar.
  int64_t group = 0, width = 0, depth = 0, offset = 0;
};

BarGeometry Bars(const ChartState& c, uint32_t series) {
  BarGeometry g;
  if (series == 0 || c.points == 0) return g;
  g.group = PlotWidth(c) / c.points;
  // Dividing by one more than the series leaves a bar's width free in each group. With a plot 1200
  // wide, four points and two series, a group is 300, a bar 100 and the space before it 50; with
  // depth the shift is 20 and the space 60.
  g.width = g.group / (series + 1);
  g.depth = c.depth ? g.width / 5 : 0;
  g.offset = c.depth ? 3 * g.width / 5 : g.width / 2;
  return g;
}

void BarAttributes(Doc& d) {
  ChartPen(d, SO_PEN_SOLID, 5, d.state.chart.outlineColour);
  ValueTextColour(d);
}

void BarSeries(Doc& d, uint32_t i, uint32_t series) {
  const ChartState& c = d.state.chart;
  const BarGeometry g = Bars(c, series);
  // This also keeps MapValue below from failing, since it needs a maximum other than 0.
  if (g.group == 0 || c.axisMax == 0) return;
  const SeriesData s = SeriesOf(d, i);
  SolidBrush(d, EntryColour(c, i));
  for (uint32_t j = 0; j < c.points; ++j) {
    const int32_t v = ValueAt(d, s, j);
    int32_t y = 0;
    MapValue(c, true, v, y);
    // With groups of 300, bars of 100 and offset 50, the second series' bar at the second point
    // begins 50 + 300 + 100 = 450 from the plot's left.
    const int32_t x1 = Clamp32(c.plotLeft + g.offset + j * g.group + i * g.width);
    const int32_t x2 = Clamp32(x1 + g.width - g.depth);
    const int32_t b = c.plotBottom, dp = static_cast<int32_t>(g.depth);
    // A negative value puts y under the base; ordering the two keeps top above bottom, and the bar
    // hangs down.
    chartkit::Rectangle(d.out, Rect32{x1, std::max(y, b), x2, std::min(y, b)});
    // The text is raised by the depth so that it clears the bar's top face.
    PointValue(d, i, j, {Clamp32((int64_t{x1} + x2) / 2), Clamp32(int64_t{y} + dp)}, v);
    if (dp != 0) {
      const int32_t x1d = Move(x1, dp), x2d = Move(x2, dp), yd = Move(y, dp), bd = Move(b, dp);
      // The top and right faces join the front's edges to the same edges moved right and up by the
      // depth.
      const Point32 top[4] = {{x1, y}, {x1d, yd}, {x2d, yd}, {x2, y}};
      chartkit::Polygon(d.out, SO_POLY_GON, top, 4);
      const Point32 side[4] = {{x2, y}, {x2d, yd}, {x2d, bd}, {x2, b}};
      chartkit::Polygon(d.out, SO_POLY_GON, side, 4);
    }
  }
}

void BarAxes(Doc& d, uint32_t series) {
  const ChartState& c = d.state.chart;
  // The count must be the one BarSeries was given, or the ticks would use other bar measures than
  // the bars.
  const BarGeometry g = Bars(c, series);
  CategoryAxis(
      d, [&](uint32_t j) { return Clamp32(c.plotLeft + j * g.group + g.group / 2); },
      static_cast<int32_t>(g.depth / 2), 0);
  ValueAxis(d, true);
}

// ---- lines and areas ----

struct LineGeometry {
  int64_t first = 0, spacing = 0;
};

LineGeometry Lines(const ChartState& c) {
  const int32_t ph = PlotHeight(c);
  LineGeometry g;
  // Points keep a fortieth of the plot's height from both sides. With a plot 1050 wide and 1000
  // high, six points start at 25, lie 200 apart and end at 1025. A single point has no spacing,
  // which avoids dividing by 0.
  g.first = c.plotLeft + ph / 40;
  g.spacing = c.points <= 1 ? 0 : (int64_t{PlotWidth(c)} - ph / 20) / (c.points - 1);
  return g;
}

int32_t PointX(const LineGeometry& g, uint32_t j) { return Clamp32(g.first + j * g.spacing); }

void LineSeries(Doc& d, uint32_t i) {
  const ChartState& c = d.state.chart;
  const LineGeometry g = Lines(c);
  const SeriesData s = SeriesOf(d, i);
  const uint16_t flags = EntryFlags(c, i);
  // Type 6 is drawn as points alone: it has markers whatever the flags say, and no lines between
  // them.
  const bool markers = c.type == 6 || (flags >> 8) != 0;
  ChartPen(d, c.type == 6 ? 0 : LinePenStyle(flags & 0xFF), 10, EntryColour(c, i));
  Point32 previous{};
  for (uint32_t j = 0; j < c.points; ++j) {
    const int32_t v = ValueAt(d, s, j);
    Point32 p{PointX(g, j), 0};
    // This fails when the axis range is 0, which holds for all points alike, so nothing of the
    // series is drawn.
    if (!MapValue(c, false, v, p.y)) return;
    if (j != 0 && c.type != 6) chartkit::Line(d.out, previous, p);
    if (markers) DrawMarker(d, p, i);
    PointValue(d, i, j, p, v);
    previous = p;
  }
}

void LineAxes(Doc& d) {
  const ChartState& c = d.state.chart;
  // The series left their own colour and width in the pen.
  ChartPen(d, SO_PEN_SOLID, 5, kBlack);
  PlotFrame(d);
  const LineGeometry g = Lines(c);
  CategoryAxis(d, [&](uint32_t j) { return PointX(g, j); }, PlotHeight(c) / 20, c.font / 4);
  ValueAxis(d, false);
}

void AreaSeries(Doc& d, uint32_t i) {
  ChartState& c = d.state.chart;
  const LineGeometry g = Lines(c);
  // With the range known not to be 0, MapValue can't fail further down and its answer needn't be
  // tested.
  if (c.points == 0 || int64_t{c.axisMax} == c.axisMin) return;
  // The upper edge of the series below, in values.
  std::vector<int64_t> below(c.points, 0);
  // The sums are made afresh from the file for each series, so no running totals have to survive a
  // break. They are 64 bits wide because many large values may add up.
  for (uint32_t k = 0; k < i; ++k) {
    const SeriesData s = SeriesOf(d, k);
    for (uint32_t j = 0; j < c.points; ++j) below[j] += ValueAt(d, s, j);
  }
  const SeriesData s = SeriesOf(d, i);
  std::vector<Point32> points;
  points.reserve(2u * c.points + 2u);
  std::vector<int32_t> values(c.points);
  for (uint32_t j = 0; j < c.points; ++j) {
    values[j] = ValueAt(d, s, j);
    Point32 p{PointX(g, j), 0};
    // Areas are stacked: the upper edge is the sum of the series below plus this one's value.
    MapValue(c, false, below[j] + values[j], p.y);
    points.push_back(p);
  }
  // The upper edge runs left to right, so the outline has to come back right to left or it would
  // cross itself. The first area returns along the plot bottom, the others along the top of the
  // series below.
  if (i == 0) {
    points.push_back({PointX(g, c.points - 1), c.plotBottom});
    points.push_back({PointX(g, 0), c.plotBottom});
  } else {
    for (uint32_t j = c.points; j-- > 0;) {
      Point32 p{PointX(g, j), 0};
      MapValue(c, false, below[j], p.y);
      points.push_back(p);
    }
  }
  const uint32_t colour = EntryColour(c, i);
  ChartPen(d, SO_PEN_SOLID, 5, colour);
  SolidBrush(d, colour);
  chartkit::Polygon(d.out, SO_POLY_GON, points.data(), points.size());
  // The first c.points corners are the upper edge, so index j still finds the point of value j.
  for (uint32_t j = 0; j < c.points; ++j) PointValue(d, i, j, points[j], values[j]);
}

// ---- the table chart ----

uint32_t ListsPresent(const ChartState& c) {
  // Each list that was read takes a heading row, even when its strings are empty;
  // PrepareLegendEntries and the legend don't use this count.
  return (c.seriesNames.present ? 1u : 0u) + (c.categoryNames.present ? 1u : 0u);
}

struct TableGeometry {
  int64_t rowHeight = 0, columnWidth = 0;
};

TableGeometry Table(const ChartState& c) {
  TableGeometry g;
  // Rows are the headings plus one per point; columns are one for the labels plus one per series.
  // Four points, one heading list and three series on a plot 1200 wide and 1000 high give rows of
  // 200 and columns of 300.
  const uint32_t rows = c.points + ListsPresent(c);
  if (rows != 0) g.rowHeight = PlotHeight(c) / int64_t{rows};
  g.columnWidth = PlotWidth(c) / (int64_t{c.series} + 1);
  return g;
}

void TablePrologue(Doc& d) {
  const ChartState& c = d.state.chart;
  const TableGeometry g = Table(c);
  ChartPen(d, SO_PEN_SOLID, 5, kBlack);
  HollowBrush(d);
  chartkit::Rectangle(d.out, Rect32{c.plotLeft, c.plotTop, c.plotRight, c.plotBottom});
  const uint32_t rows = c.points + ListsPresent(c);
  // A plot too small for a whole unit per row gets no lines, which would all fall on one place.
  for (uint32_t k = 1; k < rows && g.rowHeight != 0; ++k) {
    const int32_t y = Clamp32(c.plotTop - k * g.rowHeight);
    chartkit::Line(d.out, {c.plotLeft, y}, {c.plotRight, y});
  }
  for (uint32_t k = 1; k <= c.series && g.columnWidth != 0; ++k) {
    const int32_t x = Clamp32(c.plotLeft + k * g.columnWidth);
    chartkit::Line(d.out, {x, c.plotTop}, {x, c.plotBottom});
  }
  // The text is sized by the columns, a fifth of their width, and not by the chart's font setting.
  ChartFont(d, static_cast<int32_t>(g.columnWidth / 5));
  chartkit::SetTextAlign(d.out, kAlignCentreTop);
  uint32_t row = 0;
  for (const NameList* list : {&c.seriesNames, &c.categoryNames}) {
    if (!list->present) continue;
    const int32_t y = Clamp32(c.plotTop - row * g.rowHeight);
    for (uint32_t i = 0; i < c.series && i < kMaxNames; ++i) {
      const std::string& s = list->names[i];
      // The first column is kept for the row labels, so series i is centred in column i + 1.
      const int32_t x = Clamp32(c.plotLeft + (i + 1) * g.columnWidth + g.columnWidth / 2);
      if (!s.empty()) chartkit::TextAt(d.out, {x, y}, kAlignCentreTop, s.data(), s.size());
    }
    ++row;
  }
  TextList labels = OpenList(d, c.categoryLabels);
  // `row` now counts the headings drawn, and the point labels continue below them.
  for (uint32_t j = 0; j < c.points && labels.at < labels.end; ++j)
    ListText(d, labels, {Clamp32(c.plotLeft + g.columnWidth / 10), Clamp32(c.plotTop - (row + j) * g.rowHeight)},
             kAlignLeftTop);
}

void TableSeries(Doc& d, uint32_t i) {
  const ChartState& c = d.state.chart;
  const TableGeometry g = Table(c);
  // The values must skip as many heading rows as TablePrologue wrote.
  const uint32_t row = ListsPresent(c);
  const SeriesData s = SeriesOf(d, i);
  chartkit::SetTextColor(d.out, EntryColour(c, i));
  const int32_t x = Clamp32(c.plotLeft + (i + 1) * g.columnWidth + g.columnWidth / 2);
  for (uint32_t j = 0; j < c.points; ++j)
    ValueText(d, {x, Clamp32(c.plotTop - (row + j) * g.rowHeight)}, kAlignCentreTop, ValueAt(d, s, j));
}

// ---- pies ----

uint32_t Pies(const ChartState& c) { return c.type == 12 ? std::min<uint32_t>(c.series, 1) : c.series; }

Rect32 PieRect(const ChartState& c, uint32_t i) {
  const int64_t hp = PlotHeight(c), pies = Pies(c);
  // A single pie is centred with a radius of 3/7 of the plot's height: 300 for a height of 700,
  // leaving room below it.
  int64_t r = 3 * hp / 7, left = c.plotLeft + (PlotWidth(c) - 2 * r) / 2, top = c.plotTop;
  if (pies == 2) {
    r = 3 * hp / 8;
    // Two pies stand at the left and right edges of the plot.
    left = i == 0 ? c.plotLeft : c.plotRight - 2 * r;
  } else if (pies == 3 || pies == 4) {
    // Three or four pies are smaller: two above, the others below. A third pie without a fourth is
    // centred in the lower row.
    r = hp / 5;
    const int64_t l = c.plotLeft + hp / 6, rr = c.plotRight - hp / 6 - 2 * r;
    if (i < 2) {
      left = i == 0 ? l : rr;
    } else {
      top = c.plotBottom + 2 * r;
      left = pies == 3 ? c.plotLeft + (PlotWidth(c) - 2 * r) / 2 : i == 2 ? l : rr;
    }
  }
  return Rect32{Clamp32(left), Clamp32(top), Clamp32(left + 2 * r), Clamp32(top - 2 * r)};
}

void PieSeries(Doc& d, uint32_t i) {
  const ChartState& c = d.state.chart;
  if (i >= Pies(c)) return;
  const Rect32 r = PieRect(c, i);
  const SeriesData s = SeriesOf(d, i);
  int64_t sum = 0;
  // The whole sum is needed before the first slice can be given its angle, so the values are read
  // twice.
  for (uint32_t j = 0; j < s.count; ++j) sum += ValueAt(d, s, j);
  const bool names = c.nameLabels != 0, values = (c.labelOptions & 2) != 0;
  const int64_t wx = (int64_t{r.right} - r.left) / 10, wy = (int64_t{r.top} - r.bottom) / 10;
  // Labels are placed on a box a tenth of the pie's size larger on each side, which puts them
  // outside the slices.
  const Rect32 labelBox{Clamp32(r.left - wx), Clamp32(r.top + wy), Clamp32(r.right + wx), Clamp32(r.bottom - wy)};
  int64_t running = 0;
  // Values that sum to 0 have no shares to divide by, so no slice is drawn.
  for (uint32_t j = 0; j < s.count && sum != 0; ++j) {
    const int32_t v = ValueAt(d, s, j);
    // Angles are tenths of a degree. Values 1, 2 and 4 end at 514, 1542 and 3600: the last slice
    // closes the circle and takes up what the divisions dropped, where its own share would end at
    // 3599.
    const int64_t end = j + 1 == s.count ? 3600 : running + int64_t{v} * 3600 / sum;
    // Negative values can carry the angles outside the circle, so they are held to the 16 bits the
    // call takes.
    const auto a0 = static_cast<int16_t>(std::clamp<int64_t>(running, INT16_MIN, INT16_MAX));
    const auto a1 = static_cast<int16_t>(std::clamp<int64_t>(end, INT16_MIN, INT16_MAX));
    SolidBrush(d, EntryColour(c, j));
    chartkit::PieAngles(d.out, r, a0, a1);
    if (names || values) {
      std::string text;
      if (names && j < c.legendCount) text = std::string(c.legend[j % c.legendCount].name) + " ";
      if (values) {
        char buffer[12];
        // SendValueText fills the buffer while the arguments are evaluated, before append reads
        // it.
        text.append(buffer, SendValueText(d, v, buffer));
      }
      const auto mid = static_cast<int16_t>((int32_t{a0} + a1) / 2);
      const auto align = static_cast<uint16_t>(MidAngleAlign(mid));
      chartkit::ChartLabel(d.out, labelBox, mid, mid, align, text.data(), text.size());
    }
    running = end;
  }
  TextList titles = OpenList(d, c.categoryLabels);
  std::string title;
  for (uint32_t k = 0; k <= i && titles.at < titles.end; ++k) title = NextString(d, titles);
  if (titles.at <= titles.end && !title.empty())
    chartkit::TextAt(d.out, {r.left + (r.right - r.left) / 2, Clamp32(r.bottom - int64_t{PlotHeight(c)} / 10)},
                     kAlignCentreTop, title.data(), title.size());
}

// ---- the renderers ----

enum class Kind { None, Bar, Line, Area, Combo, Table, Pie };

Kind KindOf(uint8_t type) {
  // Types 0 to 14, all that StartChart can store, are each given a renderer.
  if (IsBar(type)) return Kind::Bar;
  if (IsLine(type)) return Kind::Line;
  switch (type) {
    case 8: return Kind::Area;
    case 9: return Kind::Combo;
    case 10: return Kind::Table;
    case 5:
    case 12: return Kind::Pie;
    default: return Kind::None;
  }
}

// Attributes the series loop begins with.
void Attributes(Doc& d, Kind k) {
  switch (k) {
    case Kind::Bar:
    case Kind::Combo: BarAttributes(d); break;
    case Kind::Line:
    case Kind::Area: ValueTextColour(d); break;
    case Kind::Pie: ChartPen(d, SO_PEN_SOLID, 5, kBlack); break;
    default: break;
  }
}

// What comes before the first series; true when it ends with a break.
bool Prologue(Doc& d, Kind k) {
  const ChartState& c = d.state.chart;
  if (k == Kind::Table) {
    TablePrologue(d);
    return false;
  }
  // The frame goes out ahead of the bars so that they lie over it. Line and area charts draw
  // theirs in LineAxes, after the series.
  if ((k == Kind::Bar || k == Kind::Combo) && c.series != 0 && c.plotFrame != 0) {
    BarAttributes(d);
    PlotFrame(d);
    return true;
  }
  return false;
}

uint32_t SeriesToDraw(const ChartState& c, Kind k) {
  if (k == Kind::None) return 0;
  // Pies can be fewer than the series, since type 12 draws one at most.
  return k == Kind::Pie ? Pies(c) : c.series;
}

void DrawSeries(Doc& d, Kind k, uint32_t i) {
  const ChartState& c = d.state.chart;
  switch (k) {
    case Kind::Bar: BarSeries(d, i, c.series); break;
    case Kind::Line: LineSeries(d, i); break;
    case Kind::Area: AreaSeries(d, i); break;
    case Kind::Table: TableSeries(d, i); break;
    case Kind::Pie: PieSeries(d, i); break;
    case Kind::Combo:
      // A combination chart shows its first two series as bars, grouped as if there were no
      // others, and the rest as lines.
      if (i < 2) {
        BarSeries(d, i, std::min<uint32_t>(c.series, 2));
      } else {
        LineSeries(d, i);
      }
      break;
    case Kind::None: break;
  }
}

void Epilogue(Doc& d, Kind k) {
  const ChartState& c = d.state.chart;
  switch (k) {
    case Kind::Bar:
      // The combination chart isn't listed here because SeriesStep draws its axes right after the
      // bars.
      if (c.series != 0) BarAxes(d, c.series);
      break;
    case Kind::Line:
    case Kind::Area: LineAxes(d); break;
    default: break;
  }
}

// The series loop from +41, then the axes and the last break; true when a
// break stopped.
bool SeriesStep(Doc& d) {
  ChartState& c = d.state.chart;
  const Kind k = KindOf(c.type);
  const uint32_t n = SeriesToDraw(c, k);
  // Attributes go out once: a read after a stop goes on in those in force.
  if (NextSeries(d) == 0) Attributes(d, k);
  for (uint32_t i = NextSeries(d); i < n; ++i) {
    DrawSeries(d, k, i);
    // The next series is noted after drawing and before the break, so that a read after a stop
    // neither repeats nor misses one.
    Put16(d.save, at::kChartPending, static_cast<uint16_t>(i + 1));
    // That is the second bar series, or the first when there is just one; i + 1 is then the bar
    // count that BarSeries used.
    if (k == Kind::Combo && i + 1 == std::min<uint32_t>(n, 2)) {
      // The bar part's axes follow its last series.
      BarAxes(d, i + 1);
    }
    // (A host that answers 1 is given the stop in the bar part of a
    // combination chart too: it returns like every other series.)
    if (ChartBreak(d)) return true;
  }
  Epilogue(d, k);
  // Cleared before the last break: a stop there leaves nothing of the chart to draw.
  Phase(d) = phase::kNone;
  Put16(d.save, at::kChartPending, 0xFFFF);
  return ChartBreak(d);
}

}  // namespace

int16_t MidAngleAlign(int32_t mid) {
  // The angle is in tenths of a degree, and the text grows away from the pie: above it centred on
  // its bottom edge (14), at the left ending at the pie (26), below it hanging down (6), at the
  // right starting there (24). For example, 900 gives 14 and 1800 gives 26. The exact diagonals,
  // such as 450 and 1350, fall to 24.
  if (mid >= 451 && mid <= 1349) return 14;
  if (mid >= 1351 && mid <= 2249) return 26;
  if (mid >= 2251 && mid <= 3149) return 6;
  return 24;
}

int16_t SetupChartArea(Doc& d) {
  // In other phases this does nothing, so the area can't be laid out twice.
  if (Phase(d) != phase::kSetup) return 0;
  const bool stopped = SetupStep(d);
  SeekTo(d, d.state.chart.after);
  return stopped ? 1 : 0;
}

// The chart from its phase on; 1 when a break stopped (the chart stays
// pending unless the stop came at its last break).
int16_t ChartDone(Doc& d) {
  // Each step moves the phase on before it returns, so the loop runs from whatever phase was saved
  // down to kNone, which the default case ends.
  for (;;) {
    bool stopped = false;
    switch (Phase(d)) {
      case phase::kSetup: stopped = SetupStep(d); break;
      case phase::kTableRows:
        TableRows(d);
        Phase(d) = phase::kTitles;
        stopped = ChartBreak(d);
        break;
      case phase::kTitles: stopped = DrawChartTitles(d); break;
      case phase::kPrologue: {
        const Kind k = KindOf(d.state.chart.type);
        // Set before the prologue's break, so that a frame already sent isn't drawn again.
        Phase(d) = phase::kSeries;
        stopped = Prologue(d, k) && ChartBreak(d);
        break;
      }
      case phase::kSeries: stopped = SeriesStep(d); break;
      default:
        Put16(d.save, at::kChartPending, 0xFFFF);
        SeekTo(d, d.state.chart.after);
        return 0;
    }
    if (stopped) return 1;
  }
}

// The chart end record: the entries, then the drawing (1 when a break
// stopped). Without a start record before it there is nothing to draw.
int16_t EndChart(Doc& d) {
  // The record is skipped first so that the position noted in `after` is its end, where the stream
  // has to stand at each break.
  SkipRecord(d);
  if (Phase(d) != phase::kRecords) return 0;
  ChartState& c = d.state.chart;
  c.after = Tell(d);
  // The entries need the styles, names and flags of all the data records, so they can't be built
  // sooner.
  PrepareLegendEntries(d);
  Phase(d) = phase::kSetup;
  // A next series of 0 also makes SeriesStep send the starting attributes.
  Put16(d.save, at::kChartPending, 0);
  return ChartDone(d);
}

}  // namespace freelance
