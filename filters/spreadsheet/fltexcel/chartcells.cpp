// What the chart builder reads back from the chart's records: its data
// cells one by one, the texts that label categories and series, the fonts
// its FONT records describe, and the legend drawn from them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chartkit/chartkit.hpp"
#include "chartmath.hpp"
#include "excel.hpp"
#include "sf/readers.hpp"
#include "sheet/sheet.hpp"

namespace excel {

namespace {

// The most records a label's or a font's walk looks at.
constexpr uint32_t kMaxWalk = 1u << 16;

// The types whose record carries a number. NextDataCell and EachCellText both choose how to read a
// body from this list and from the bits of the type, so a type added here must fit one of their
// layouts.
constexpr bool IsValueCellRecord(uint16_t type) {
  switch (type) {
    case 0x0003: case 0x0006: case 0x007E: case kMulRk: case 0x0203: case 0x0206: case 0x027E: case 0x0406:
      return true;
    default: return false;
  }
}

// Cells that hold a place but no number. NextDataCell answers 2 for them rather than 1, so a walk
// can go on past them, and a label type must be in one of these two lists for EachCellText to
// reach its text.
constexpr bool IsOtherCellRecord(uint16_t type) {
  switch (type) {
    case 0x0001: case 0x0004: case 0x0005: case 0x0008: case 0x00BC: case 0x00BE:
    case 0x0201: case 0x0204: case 0x0205: case 0x0208: case 0x04BC:
      return true;
    default: return false;
  }
}

// Lowest byte first whatever the machine's byte order; NumberCellText puts the value together
// again from byte 7 down to byte 0.
void RealBytes(double value, uint8_t out[8]) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Bit 1 picks a signed 30-bit integer over the top bits of a double, and bit 0 divides by 100. For
// 0xC0E7 both are set: shifted right by 2 it is 12345, and the result is 123.45.
double RkValue(uint32_t rk) {
  double value = 0;
  if ((rk & 2) != 0) {
    value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    // The two flag bits are masked off and the rest becomes the upper half of the double, the
    // lower half being zero: 0x3FF00000 gives 1.0.
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 1) != 0 ? value / 100 : value;
}

// Fills both forms of the number, the scaled integer and the eight bytes, but not the row and
// column, which the caller sets where it needs them.
void FromRk(DataCell& cell, uint32_t rk, int16_t exponent) {
  cell.value = chart::RkToInteger(rk, exponent);
  RealBytes(RkValue(rk), cell.real);
}

// The reader and the record being read, kept over a walk of the records.
struct KeptPlace {
  // Both the position and the record's bookkeeping are saved, since either without the other would
  // leave later body reads out of step. The destructor puts them back on every way out of the
  // scope, early returns included.
  explicit KeptPlace(Doc& doc) : d(doc), save(doc.save), position(doc.state.reader.Tell()) {}
  ~KeptPlace() {
    d.state.reader.Seek(position);
    d.save = save;
  }
  KeptPlace(const KeptPlace&) = delete;
  KeptPlace& operator=(const KeptPlace&) = delete;
  Doc& d;
  Save save;
  uint32_t position;
};

// The counts of the record being left say nothing about the new position, so they are cleared
// before the next ReadHeader.
void SeekRecord(Doc& d, uint32_t position) {
  d.state.reader.Seek(position);
  d.save.consumed = 0;
  d.save.recordLength = 0;
}

// Cuts the text at kMaxText and then adds a terminator, so `out` needs room for kMaxText + 1
// bytes.
size_t Copy(const char* text, size_t n, char* out) {
  n = std::min<size_t>(n, chartkit::kMaxText);
  std::memcpy(out, text, n);
  out[n] = 0;
  return n;
}

// A label cell's text, control characters as blanks.
size_t LabelText(Doc& d, uint16_t type, char* out) {
  size_t length = 0;
  // The two label layouts differ after the column: kLabel2 has three bytes to pass over and a
  // one-byte length, the other a word to pass over and a two-byte length.
  if (type == kLabel2) {
    BodySkip(d, 3);
    length = BodyByte(d);
  } else {
    BodyWord(d);
    length = BodyWord(d);
  }
  length = BodyBytes(d, reinterpret_cast<uint8_t*>(out), std::min<size_t>(length, chartkit::kMaxText));
  // The cast matters where char is signed: bytes from 0x80 up would compare as negative and turn
  // into blanks.
  for (size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(out[i]) < 32) out[i] = ' ';
  }
  out[length] = 0;
  return length;
}

// A number cell's text: a date when the categories are dates, else the
// number as a cell value.
size_t NumberCellText(const ChartModel& c, const DataCell& cell, char* out) {
  if (c.dateCategories) {
    double value = 0;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | cell.real[i];
    std::memcpy(&value, &bits, sizeof value);
    // The range check also keeps the cast to int32_t defined. The fraction is dropped, so 36526.75
    // is dated as 36526; a value out of range, or one DateText gives no text for, falls through to
    // the plain number.
    if (std::isfinite(value) && value >= 1 && value < 73051) {
      const int n = chart::DateText(static_cast<int32_t>(value), out);
      if (n > 0) return static_cast<size_t>(n);
    }
  }
  return chart::NumberText(cell.value, chart::NumberKind::CellValue, c.axis.exponent, c.currency, cell.real, out);
}

// Every cell among the chart's data with its text (empty for a blank, a
// boolean or an error), in the order of the records, until `take` answers
// true; the reader is put back.
template <class Take>
void EachCellText(Doc& d, Take&& take) {
  const ChartModel& c = d.state.chart;
  if (c.firstDataCell == 0) return;
  KeptPlace kept(d);
  SeekRecord(d, c.firstDataCell);
  char text[256];
  for (uint32_t walked = 0; walked < kMaxWalk; ++walked) {
    const int32_t type = ReadHeader(d);
    if (type < 0 || type == kEof || type == kWindow1 || type == kObj || IsBof(static_cast<uint16_t>(type))) return;
    const auto t = static_cast<uint16_t>(type);
    if (IsValueCellRecord(t) || IsOtherCellRecord(t)) {
      const uint16_t row = BodyWord(d);
      const uint16_t column = BodyWord(d);
      if (t == kMulRk) {
        // Each entry is a word and a four-byte number, six bytes in all. A recordLength of 24
        // gives 22 / 6 = 3 entries, and the test for 2 keeps the unsigned subtraction from
        // wrapping.
        const uint32_t entries = d.save.recordLength >= 2 ? (d.save.recordLength - 2u) / 6u : 0;
        for (uint32_t i = 0; i < entries; ++i) {
          BodyWord(d);
          DataCell cell;
          FromRk(cell, BodyDword(d), c.axis.exponent);
          // `text` is passed as a pointer, so it doesn't matter whether it or the call that fills
          // the buffer is evaluated first. Returning in mid-record is fine because `kept` restores
          // the reader.
          if (take(row, column + i, text, NumberCellText(c, cell, text))) return;
        }
      } else {
        size_t length = 0;
        if (t == kLabel2 || t == kLabel) {
          length = LabelText(d, t, text);
        } else if (IsValueCellRecord(t)) {
          DataCell cell;
          BodyWord(d);
          // Types with a zero high byte have three bytes between column and value, the others two:
          // 0x0003 takes this extra byte, 0x0203 does not.
          if ((t & 0xFF00) == 0) BodyByte(d);
          if ((t & 0xFF) == 0x7E) {
            FromRk(cell, BodyDword(d), c.axis.exponent);
          } else {
            BodyBytes(d, cell.real, sizeof cell.real);
            cell.value = chart::RealToInteger(cell.real, c.axis.exponent);
          }
          length = NumberCellText(c, cell, text);
        }
        if (take(row, uint32_t{column}, text, length)) return;
      }
    }
    SkipRecord(d);
  }
}

// Row in the upper half, column in the lower, so sorting by key sorts by row and then column: (2,
// 5) becomes 0x00020005. Both must fit 16 bits, or a large column would spill into the row.
uint32_t LabelKey(uint32_t row, uint32_t column) { return row << 16 | column; }

// The texts of the chart's data cells, sorted by row and column, the first
// of two cells at one place kept.
void BuildLabels(Doc& d) {
  State::Drawing& w = d.state.drawing;
  // Set before the walk, so a cache that turns out too large is not tried again at each lookup;
  // labelsKept then tells CellText to walk the records instead.
  w.labelsBuilt = true;
  w.labelsKept = true;
  w.labels.clear();
  w.labelText.clear();
  EachCellText(d, [&w](uint32_t row, uint32_t column, const char* text, size_t length) {
    // The column can pass 65535 here because a kMulRk entry adds its index to the first column.
    // Either limit gives up the whole cache, as a partial one would report missing cells as empty.
    if (column > UINT16_MAX || w.labelText.size() + length + sizeof(State::Drawing::CellLabel) * w.labels.size() >
                                   kMaxLabelCache) {
      w.labelsKept = false;
      return true;
    }
    // The offset is taken before the text is appended. It is an offset and not a pointer because
    // labelText may move as it grows.
    w.labels.push_back({LabelKey(row, column), static_cast<uint32_t>(w.labelText.size()), static_cast<uint16_t>(length)});
    w.labelText.append(text, length);
    return false;
  });
  if (!w.labelsKept) {
    w.labels.clear();
    w.labelText.clear();
    return;
  }
  // The sort must be stable: std::unique keeps the first of equal keys, which is then the earliest
  // record, the same cell the uncached walk in CellText stops at.
  std::stable_sort(w.labels.begin(), w.labels.end(),
                   [](const State::Drawing::CellLabel& a, const State::Drawing::CellLabel& b) { return a.key < b.key; });
  w.labels.erase(std::unique(w.labels.begin(), w.labels.end(),
                             [](const State::Drawing::CellLabel& a, const State::Drawing::CellLabel& b) { return a.key == b.key; }),
                 w.labels.end());
}

// The text of the cell at (row, column) among the chart's data; empty for
// no such cell, a blank, a boolean or an error.
size_t CellText(Doc& d, uint32_t row, uint32_t column, char* out) {
  out[0] = 0;
  if (d.state.chart.firstDataCell == 0 || row > UINT16_MAX || column > UINT16_MAX) return 0;
  State::Drawing& w = d.state.drawing;
  // The cache is built at the first lookup, which moves the reader and puts it back, so labels can
  // be asked for in the middle of another walk.
  if (!w.labelsBuilt) BuildLabels(d);
  if (w.labelsKept) {
    const uint32_t key = LabelKey(row, column);
    const auto at = std::lower_bound(w.labels.begin(), w.labels.end(), key,
                                     [](const State::Drawing::CellLabel& l, uint32_t k) { return l.key < k; });
    if (at == w.labels.end() || at->key != key) return 0;
    return Copy(w.labelText.data() + at->offset, at->length, out);
  }
  size_t found = 0;
  // Without the cache every lookup walks the records from the first data cell until it meets the
  // place.
  EachCellText(d, [&](uint32_t r, uint32_t col, const char* text, size_t length) {
    if (r != row || col != column) return false;
    found = Copy(text, length, out);
    return true;
  });
  return found;
}

int16_t N(int64_t v) { return sheet::SaturateToInt16(v); }

}  // namespace

// Starts a walk with NextDataCell. Clearing mulrkLeft drops any kMulRk record an earlier walk left
// half read; otherwise the next call would take entries from the wrong place.
bool ToFirstDataCell(Doc& d) {
  d.state.drawing.mulrkLeft = 0;
  if (d.state.chart.firstDataCell == 0) return false;
  SeekRecord(d, d.state.chart.firstDataCell);
  return true;
}

// Answers 0 with a number in `cell`, 2 for a cell without one, and 1 when the header can't be read
// or the record is no cell. A kMulRk record is handed out one entry per call, its progress kept in
// State::Drawing, so between calls the reader may stand inside a record and other readers must
// restore it.
int NextDataCell(Doc& d, DataCell& cell) {
  State::Drawing& w = d.state.drawing;
  const int16_t exponent = d.state.chart.axis.exponent;
  if (w.mulrkLeft != 0) {
    --w.mulrkLeft;
    cell.row = w.mulrkRow;
    cell.column = w.mulrkColumn++;
    BodyWord(d);
    FromRk(cell, BodyDword(d), exponent);
    // Only after the last entry is the rest of the record passed over, so the next call starts at
    // a header.
    if (w.mulrkLeft == 0) SkipRecord(d);
    return 0;
  }
  const int32_t type = ReadHeader(d);
  if (type < 0) return 1;
  const auto t = static_cast<uint16_t>(type);
  if (!IsValueCellRecord(t)) {
    SkipRecord(d);
    return IsOtherCellRecord(t) ? 2 : 1;
  }
  cell.row = BodyWord(d);
  cell.column = BodyWord(d);
  if (t == kMulRk) {
    const uint32_t entries = d.save.recordLength >= 2 ? (d.save.recordLength - 2u) / 6u : 0;
    if (entries == 0) {
      SkipRecord(d);
      return 2;
    }
    w.mulrkRow = cell.row;
    w.mulrkColumn = cell.column;
    w.mulrkLeft = static_cast<uint16_t>(std::min<uint32_t>(entries, UINT16_MAX));
    // Goes one level deep only: mulrkLeft is now at least 1, so the inner call takes the branch at
    // the top and reads the first entry.
    return NextDataCell(d, cell);
  }
  BodyWord(d);
  if ((t & 0xFF00) == 0) BodyByte(d);
  if ((t & 0xFF) == 0x7E) {
    FromRk(cell, BodyDword(d), exponent);
  } else {
    BodyBytes(d, cell.real, sizeof cell.real);
    cell.value = chart::RealToInteger(cell.real, exponent);
  }
  SkipRecord(d);
  return 0;
}

// Cells above or left of the origin are refused, as the unsigned differences would wrap. With
// origin (3, 2), cell (5, 6) is series 2, category 4 in orientation 0, and series 4, category 2
// otherwise. There is no upper limit here.
bool CellPlace(const ChartModel& c, const DataCell& cell, uint32_t& series, uint32_t& category) {
  if (cell.row < c.originRow || cell.column < c.originColumn) return false;
  const uint32_t down = cell.row - c.originRow;
  const uint32_t across = cell.column - c.originColumn;
  series = c.orientation == 0 ? down : across;
  category = c.orientation == 0 ? across : down;
  return true;
}

size_t CategoryLabel(Doc& d, uint16_t category, char* out) {
  const ChartModel& c = d.state.chart;
  out[0] = 0;
  int64_t row = 0, column = 0;
  // A category place of its own wins over the row above or the column left of the data.
  if (c.categoryColumn != kNoOrigin) {
    row = c.categoryRow;
    column = c.categoryColumn;
  } else if (c.orientation == 0) {
    row = int64_t{c.originRow} - 1;
    column = c.originColumn;
  } else {
    row = c.originRow;
    column = int64_t{c.originColumn} - 1;
  }
  (c.orientation == 0 ? column : row) += category;
  // Data starting in row or column 0 has no labels before it; the signed 64-bit sums show that as
  // -1, and the text stays empty.
  if (row < 0 || column < 0) return 0;
  return CellText(d, static_cast<uint32_t>(row), static_cast<uint32_t>(column), out);
}

// The counterpart of CategoryLabel across the other direction: with origin (3, 2) and orientation
// 0, series 2 is named by cell (5, 1).
size_t SeriesLabel(Doc& d, uint16_t series, char* out) {
  const ChartModel& c = d.state.chart;
  out[0] = 0;
  int64_t row = c.orientation == 0 ? int64_t{c.originRow} + series : int64_t{c.originRow} - 1;
  int64_t column = c.orientation == 0 ? int64_t{c.originColumn} - 1 : int64_t{c.originColumn} + series;
  if (row < 0 || column < 0) return 0;
  return CellText(d, static_cast<uint32_t>(row), static_cast<uint32_t>(column), out);
}

// `n` counts font records from 0, starting at firstFont; records of other types in between don't
// count. If none is found, c.font and the output's font stay as they were.
bool ChooseFont(Doc& d, uint16_t n) {
  ChartModel& c = d.state.chart;
  if (n >= c.fontCount || c.firstFont == 0) return false;
  bool found = false;
  {
    KeptPlace kept(d);
    SeekRecord(d, c.firstFont);
    uint32_t seen = 0;
    for (uint32_t walked = 0; walked < kMaxWalk; ++walked) {
      const int32_t type = ReadHeader(d);
      if (type < 0 || type == kEof) break;
      if (type == kFont || type == 0x0032 || type == kFont3) {
        if (seen++ == n) {
          SoLogFont& f = c.font;
          f.height = static_cast<int16_t>(BodyWord(d));
          f.width = 0;
          uint16_t options = 0;
          // At level 5 the options are a word with ten bytes to pass over before the name;
          // otherwise they are a byte with one to pass over, and kFont3 has a further word.
          if (d.state.level == 5) {
            options = BodyWord(d);
            BodySkip(d, 10);
          } else {
            options = BodyByte(d);
            BodyByte(d);
            if (type == kFont3) BodyWord(d);
          }
          f.weight = (options & 1) != 0 ? 700 : 400;
          f.italic = (options >> 1) & 1;
          f.underline = (options >> 2) & 1;
          f.strikeOut = (options >> 3) & 1;
          // Zeroed, and at most 31 bytes are read into it, so the name always ends in a
          // terminator.
          char face[32] = {};
          const uint8_t length = BodyByte(d);
          BodyBytes(d, reinterpret_cast<uint8_t*>(face), std::min<size_t>(length, 31));
          if (std::strcmp(face, "MS Sans Serif") == 0) std::strcpy(face, "Arial");
          std::memcpy(f.faceName, face, sizeof face);
          found = true;
          break;
        }
      }
      SkipRecord(d);
    }
  }
  if (found) chartkit::SetFont(d.out, c.font);
  return found;
}

// ---- the legend ----

namespace {

// Indexes into legendBox and plot. Heights are taken as top minus bottom, so y grows upwards in
// all the sums below.
enum : int { kL = 0, kT = 1, kR = 2, kB = 3 };

bool IsPie(uint16_t type) { return type == 12 || type == 5; }

// Where the legend goes: the box moved into the chart, the plot area
// making room for it.
void PlaceLegend(ChartModel& c) {
  int16_t* box = c.legendBox;
  int16_t* p = c.plot;
  const int32_t cl = c.header.left, ct = c.header.top, cr = c.header.right, cb = c.header.bottom;
  // The plot keeps its width while moving left by half its left margin: edges 200 and 900 become
  // 100 and 800. The left edge is halved first because the next two lines use the new value. The
  // legend's right edge stays, so the box widens.
  if (IsPie(c.type)) {
    p[kL] = static_cast<int16_t>(p[kL] / 2);
    p[kR] = N(int32_t{p[kR]} - p[kL]);
    box[kL] = N(int32_t{box[kL]} - p[kL]);
  }
  int32_t hb = int32_t{box[kT]} - box[kB];
  int32_t wb = int32_t{box[kR]} - box[kL];
  const int32_t f = (cr - cl) / 15;
  // A box narrower than a fifteenth of the chart is widened and set at the right edge. In a chart
  // from 0 to 3000 with a box 100 wide, the box runs from 2790 to 2990 and the plot ends at 2790.
  if (f > wb) {
    box[kR] = N(cr - wb / 10);
    box[kL] = N(int32_t{box[kR]} - f);
    wb = f;
    p[kR] = box[kL];
  }
  // The gap between plot and legend: a quarter of one category's width in 3D, else a tenth of the
  // box. A plot 800 wide with 5 categories gives 800 / 20 = 40.
  const int32_t h = c.threeD && c.categories != 0 ? (int32_t{p[kR]} - p[kL]) / (4 * int32_t{c.categories}) : wb / 10;
  // Acts only when the box reaches up to the plot's bottom. With the chart's bottom at 0 and a box
  // 200 high, the box goes from 20 to 220 and the plot's bottom rises to 240.
  if (c.legendAtBottom && !(box[kT] < p[kB])) {
    box[kB] = N(cb + hb / 10);
    box[kT] = N(int32_t{box[kB]} + hb);
    p[kB] = N(int32_t{box[kT]} + hb / 10);
  }
  if (c.legendAtRight && int32_t{p[kR]} + h >= box[kL]) {
    box[kR] = N(cr - wb / 10);
    box[kL] = N(int32_t{box[kR]} - wb);
    p[kR] = N(int32_t{box[kL]} - h);
  }
  if (box[kT] >= ct) {
    box[kT] = N(ct - hb / 10);
    box[kB] = N(int32_t{box[kT]} - hb);
    // The top is left where it is, so a box too tall for the chart becomes shorter here instead of
    // moving up.
    if (box[kB] < 0) box[kB] = N(cb + hb / 10);
  } else if (box[kB] <= cb) {
    box[kB] = N(cb + hb / 10);
    box[kT] = N(int32_t{box[kB]} + hb);
  }
}

void Marker(Doc& d, const chartkit::Rect32& box, uint32_t color) {
  chartkit::SetBrush(d.out, {SO_BRUSH_SOLID, color, SO_HATCH_HORIZONTAL});
  chartkit::Rectangle(d.out, box);
}

}  // namespace

void DrawLegend(Doc& d) {
  ChartModel& c = d.state.chart;
  // This changes the model itself: code that reads c.plot afterwards gets the reduced area, and
  // for a pie each further call would halve its left edge again.
  PlaceLegend(c);
  const int32_t left = c.legendBox[kL], top = c.legendBox[kT];
  const int32_t width = int32_t{c.legendBox[kR]} - left, height = top - c.legendBox[kB];
  chartkit::SetBrush(d.out, {SO_BRUSH_HOLLOW, 0, SO_HATCH_HORIZONTAL});
  chartkit::SetPen(d.out, {SO_PEN_SOLID, c.penWidth, c.penWidth, chartkit::kNearestBlack});
  chartkit::Rectangle(d.out, {left, top, c.legendBox[kR], c.legendBox[kB]});
  ChooseFont(d, 0);
  const bool pie = IsPie(c.type);
  const uint32_t entries = pie ? c.categories : c.seriesCount;
  // The frame is already drawn; leaving here also keeps `entries` from being a zero divisor below.
  if (entries == 0) return;
  const bool fromCells = c.categoryCells && (pie || c.nameCells);
  char text[256];
  // A first pass over the labels finds the longest, since the font height must be settled before
  // any entry is drawn. legendWidth can only grow here.
  if (fromCells) {
    size_t longest = 0;
    for (uint32_t i = 0; i < entries; ++i) {
      const auto e = static_cast<uint16_t>(i);
      longest = std::max(longest, pie ? CategoryLabel(d, e, text) : SeriesLabel(d, e, text));
    }
    c.legendWidth = static_cast<uint16_t>(std::max<size_t>(c.legendWidth, longest + 3));
  }
  chartkit::SetTextColor(d.out, c.legendColor);
  // The height is the smaller of two limits. A box 1200 wide and 1000 high with legendWidth 12 and
  // 4 entries allows 200 by width and 125 by height, so 125 is used. A legendWidth of 0 sets no
  // limit by width.
  const int64_t byWidth = c.legendWidth != 0 ? 2 * int64_t{width} / c.legendWidth : INT16_MAX;
  c.font.height = N(std::min<int64_t>(byWidth, height / (2 * int64_t{entries})));
  chartkit::SetFont(d.out, c.font);
  const uint16_t marker = c.type == 6 && c.markerKind == 14 ? 4 : c.markerKind;
  const int32_t e = static_cast<int32_t>(height / int64_t{entries});
  const int32_t f = c.font.height;
  const uint32_t palette = c.paletteSize != 0 ? c.paletteSize : 16;
  for (uint32_t i = 0; i < entries; ++i) {
    const int32_t x = left + e / 6;
    // Entries go downwards, each starting a quarter of its slot below the slot's top: with e =
    // 250, entry 1 is at top - 250 - 62.
    const int32_t y = static_cast<int32_t>(top - int64_t{e} * i - e / 4);
    // Wraps around the palette: with 16 colours, entry 14 takes index 0.
    const uint32_t color = chartkit::PaletteIndex((i + 2) % palette);
    uint16_t key = c.type;
    // Type 9 mixes two kinds: series before columnSeries get a filled box, the rest a line.
    if (c.type == 9) key = i >= c.columnSeries ? 4 : 0;
    switch (key) {
      case 4: case 13: case 15: case 17: {
        const int32_t ly = y - 7 * f / 20;
        // With marker kind 14 there is no marker, so the line itself carries the colour; otherwise
        // the line is black and the marker coloured.
        const uint32_t pen = marker == 14 ? color : chartkit::kNearestBlack;
        chartkit::SetPen(d.out, {SO_PEN_SOLID, c.penWidth, c.penWidth, pen});
        chartkit::Line(d.out, {x + f / 10, ly}, {x + f / 10 + f, ly});
        // For f = 100 the marker spans y - 10 to y - 60, and the line at y - 35 runs through its
        // middle.
        if (marker != 14) Marker(d, {x + f / 4, y - f / 10, x + f / 4 + f / 2, y - f / 10 - f / 2}, color);
        break;
      }
      case 6: Marker(d, {x + f / 4, y - f / 10, x + f / 4 + f / 2, y - f / 10 - f / 2}, color); break;
      case 10: break;
      default:
        Marker(d, {x + f / 10, y, x + f / 10 + 3 * f / 4, y - 3 * f / 4}, pie ? color : c.series[i].fill);
        break;
    }
    size_t length = 0;
    if (fromCells) {
      length = pie ? CategoryLabel(d, static_cast<uint16_t>(i), text) : SeriesLabel(d, static_cast<uint16_t>(i), text);
    } else if (!pie) {
      length = Copy(c.series[i].name, std::strlen(c.series[i].name), text);
    }
    // An entry without text shows its number, counted from 1, but only in a narrow legend; in a
    // wider one it gets no text at all.
    if (length == 0 && c.legendWidth <= 6) {
      sf::LongToDecimalText(static_cast<int32_t>(i + 1), text);
      length = std::strlen(text);
    }
    // Text starts at 4/3 of the font height from x, clear of the longest key, the line, which ends
    // at 11/10.
    if (length != 0) chartkit::TextAt(d.out, {x + 4 * f / 3, y}, 0, text, length);
  }
}

}  // namespace excel
