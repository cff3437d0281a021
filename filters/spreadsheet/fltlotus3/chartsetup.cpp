// Lotus release 3 to 5 charts: the set-up of a chart section (the chart
// record, the chart-settings records, texts from cells, the drawing header,
// the layout).
#include <algorithm>
#include <cstring>

#include "chart.hpp"
#include "sheet/sheet.hpp"

namespace lotus3 {

namespace {

// SetUpChartSection defines the entries in this order, so moving a row changes the colour that a
// palette index stands for.
constexpr uint8_t kPalette[16][3] = {
    {0, 0, 0},       {255, 255, 255}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
    {255, 0, 255},   {0, 255, 255},   {128, 0, 0},   {0, 128, 0},   {0, 0, 128},     {128, 128, 0},
    {128, 0, 128},   {0, 128, 128},   {128, 128, 128}, {192, 192, 192},
};

constexpr uint32_t kChartBody = 178;
constexpr uint16_t kNotesSettings = 10800;
constexpr uint16_t kSeriesFormat = 10801;
// Limits the cell count of a range before it is narrowed to 16 bits; a whole sheet would otherwise
// wrap.
constexpr uint16_t kMostCategories = 32767;

int16_t S16(int32_t v) { return sheet::SaturateToInt16(int64_t{v}); }

// Looks at no more than size bytes, so a slot without an ending zero isn't read past its end.
size_t Length(const char* text, size_t size) { return strnlen(text, size); }

// Copies text into a slot of `size` bytes: at most size - 1 characters
// and a zero.
void Store(char* slot, size_t size, const char* text, size_t length) {
  // The size must be at least 1, since size - 1 would wrap at 0. Clearing the rest of the slot
  // removes what is left of a longer earlier text.
  const size_t n = std::min(length, size - 1);
  std::memcpy(slot, text, n);
  std::memset(slot + n, 0, size - n);
}

// Fill codes of the chart record's fill bytes and of the series format.
uint8_t RecordFill(uint8_t b) {
  switch (b) {
    case 2: case 5: return 4;
    case 3: case 4: case 6: case 7: return 2;
    case 8: return 8;
    default: return 7;
  }
}

// The groups don't overlap, so the order of the tests has no effect; codes in none of them, such
// as 17 or 30, give 5.
uint8_t FormatFill(uint8_t f) {
  if (f <= 1) return 8;
  if (f == 2 || f >= 64) return 7;
  if ((f >= 3 && f <= 8) || f == 37 || f == 55) return 2;
  if (f == 9 || f == 10 || f == 53 || f == 60 || f == 61) return 1;
  if ((f >= 11 && f <= 14) || f == 54 || f == 56) return 3;
  if (f == 15 || f == 16 || f == 49 || f == 62 || f == 63) return 0;
  if ((f >= 20 && f <= 24) || f == 36 || f == 45 || f == 51) return 4;
  return 5;
}

uint8_t PenStyleOf(uint8_t line) {
  switch (line) {
    case 0: return SO_PEN_NONE;
    case 1: return SO_PEN_SOLID;
    case 2: case 3: return SO_PEN_DASH;
    case 4: return SO_PEN_DASHDOT;
    case 5: return SO_PEN_DASHDOTDOT;
    case 6: case 7: return SO_PEN_DOT;
    default: return SO_PEN_SOLID;
  }
}

// ---- chart-settings records ----

// What a range name names: a series' data range, data-label flag or
// legend cell, the X range, a title or note cell.
enum class Target { None, Data, DataLabel, Legend, XRange, XTitle, YTitle, Title1, Title2, Note1, Note2 };
// The series stays -1 for targets that belong to the chart as a whole.
struct Named {
  Target target = Target::None;
  int series = -1;
};

// Turns the two code bytes of a range name into a target. The first six series mostly have first
// bytes of their own; later ones share 'G' (series 6 to 18) or 'H' (from 19) and are told apart by
// the second byte.
Named NameOf(uint8_t s, uint8_t n) {
  if (s >= 0x39 && s <= 0x3E) return {Target::Data, s - 0x39};
  if (s == 0x3F) return {Target::XRange, -1};
  if (s >= 0x40 && s <= 0x45) return {Target::DataLabel, s - 0x40};
  switch (s) {
    case 0x46: return {Target::Legend, 0};
    case 0x49: return {Target::Legend, 3};
    case 0x4A: return {Target::Legend, 4};
    case 0x4B: return {Target::Legend, 5};
    case 0x4F: return {Target::XTitle, -1};
    case 0x50: return {Target::YTitle, -1};
    case 0x52: return {Target::Title1, -1};
    case 0x53: return {Target::Title2, -1};
    case 0x54: return {Target::Note1, -1};
    case 0x55: return {Target::Note2, -1};
    default: break;
  }
  const int v = n;
  if (s == 'G') {
    if (v == 0) return {Target::Legend, 1};
    if (v >= 96) return {};
    // Each series takes up five codes. Codes 44, 45 and 48 all give k = 8 and stand for its data,
    // its data labels and its legend.
    const int k = (v - 34) / 5 + 6;
    if ((v - 34) % 5 == 0) return {Target::Data, k};
    if ((v - 35) % 5 == 0) return {Target::DataLabel, k};
    if ((v - 38) % 5 == 0) return {Target::Legend, k};
    return {};
  }
  if (s == 'H') {
    if (v == 0) return {Target::Legend, 2};
    // The same pattern starts one code later: 40, 41 and 44 belong to series 20. High codes can
    // give an index beyond the series table, which RangeName turns away.
    const int k = (v - 35) / 5 + 19;
    if ((v - 35) % 5 == 0) return {Target::Data, k};
    if ((v - 36) % 5 == 0) return {Target::DataLabel, k};
    if ((v - 39) % 5 == 0) return {Target::Legend, k};
  }
  return {};
}

// The index k must already be below kChartSeries. A range whose end lies before its start is
// ignored, so the series stays unnamed.
void AddDataRange(ChartModel& m, int k, const ChartRange& r) {
  if (r.lastRow < r.firstRow || r.lastColumn < r.firstColumn) return;
  ChartSeries& s = m.series[k];
  s.range = r;
  // These are defaults, and they overwrite the pen and symbol of a SeriesFormat record read
  // earlier. One read later replaces them.
  s.penStyle = SO_PEN_SOLID;
  s.symbol = 1;
  m.namedSeries |= 1u << k;
  // This is the highest index plus one, not the number of series: gaps are possible, so loops over
  // the series also test IsNamed.
  m.seriesCount = Larger<uint16_t>(m.seriesCount, static_cast<uint16_t>(k + 1));
  const uint32_t cells = (uint32_t{r.lastColumn} - r.firstColumn + 1) * (uint32_t{r.lastRow} - r.firstRow + 1);
  const uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(cells, kMostCategories));
  m.categoryCount = Larger(m.categoryCount, count);
  // The box around all data ranges grows here; ComputeValueScale uses it to pass over cells that
  // lie outside the chart.
  m.smallestRow = Smaller(m.smallestRow, r.firstRow);
  m.largestRow = Larger(m.largestRow, r.lastRow);
  m.smallestColumn = Smaller(m.smallestColumn, r.firstColumn);
  m.largestColumn = Larger(m.largestColumn, r.lastColumn);
  m.smallestSheet = Smaller(m.smallestSheet, r.firstSheet);
  m.largestSheet = Larger(m.largestSheet, r.lastSheet);
}

// A range of several rows is read down its first column only, a range of one row across its
// columns. A single cell gives no labels.
void ReadXRange(Doc& d, const ChartRange& r) {
  ChartModel& m = d.section;
  if (r.lastRow > r.firstRow) {
    const uint32_t n = std::min<uint32_t>(uint32_t{r.lastRow} - r.firstRow + 1, kCategoryLabels);
    for (uint32_t i = 0; i < n; ++i) {
      ChartCellText(d, static_cast<uint16_t>(r.firstRow + i), r.firstColumn, r.firstSheet, m.categories[i], 16);
    }
  } else if (r.lastColumn > r.firstColumn) {
    const uint32_t n = std::min<uint32_t>(uint32_t{r.lastColumn} - r.firstColumn + 1, kCategoryLabels);
    for (uint32_t i = 0; i < n; ++i) {
      ChartCellText(d, r.firstRow, static_cast<uint8_t>(r.firstColumn + i), r.firstSheet, m.categories[i], 16);
    }
  }
}

void RangeName(Doc& d, const uint8_t* b) {
  ChartModel& m = d.section;
  // Only names made for this chart are taken; the record holds the low byte of the chart number.
  if (WordAt(b) != 0 || b[2] != 0x19 || b[3] != (m.chartNumber & 0xFF) || b[4] != 'G') return;
  const Named named = NameOf(b[5], b[6]);
  if (named.target == Target::None) return;
  // Guards the series table. The comparison relies on the order of Target, where the kinds that
  // need a series come before XRange; a new kind must go on the matching side.
  if (named.series >= kChartSeries || (named.series < 0 && named.target <= Target::Legend)) return;
  // The record has the sheet byte before the column byte, so the pairs are swapped here. The last
  // byte used is b[25], which is why the caller reads 26 bytes.
  const ChartRange range{WordAt(b + 18), b[21], b[20], WordAt(b + 22), b[25], b[24]};
  const uint16_t row = WordAt(b + 18);
  const uint8_t sheetNumber = b[20];
  const uint8_t column = b[21];
  switch (named.target) {
    case Target::Data: AddDataRange(m, named.series, range); break;
    case Target::DataLabel: m.series[named.series].dataLabel = 1; break;
    case Target::Legend: ChartCellText(d, row, column, sheetNumber, m.series[named.series].legend, 16); break;
    case Target::XRange: ReadXRange(d, range); break;
    case Target::XTitle: ChartCellText(d, row, column, sheetNumber, m.xTitle, sizeof m.xTitle); break;
    case Target::YTitle: ChartCellText(d, row, column, sheetNumber, m.yTitle, sizeof m.yTitle); break;
    case Target::Title1: ChartCellText(d, row, column, sheetNumber, m.title1, sizeof m.title1); break;
    case Target::Title2: ChartCellText(d, row, column, sheetNumber, m.title2, sizeof m.title2); break;
    case Target::Note1: ChartCellText(d, row, column, sheetNumber, m.note1, sizeof m.note1); break;
    case Target::Note2: ChartCellText(d, row, column, sheetNumber, m.note2, sizeof m.note2); break;
    case Target::None: break;
  }
}

// Record 0x12: chart number, slot, then the text to the record's end.
void ChartText(Doc& d, const uint8_t* b, uint32_t length) {
  ChartModel& m = d.section;
  if (length < 2 || b[0] != (m.chartNumber & 0xFF)) return;
  const uint8_t slot = b[1];
  char text[256];
  size_t n = 0;
  for (uint32_t i = 2; i < length && b[i] != 0 && n < sizeof text; ++i) {
    uint8_t c = b[i];
    // Only characters from 0x80 up depend on the character set; in a set other than 1 or 2 they
    // become 0xFF.
    if (c >= 0x80) c = d.state.charSet == 1 ? Table1(c) : d.state.charSet == 2 ? Table2(c) : uint8_t{0xFF};
    text[n++] = static_cast<char>(c);
  }
  char* to = nullptr;
  size_t size = 0;
  if (slot <= 5) {
    to = m.series[slot].legend;
    size = sizeof m.series[slot].legend;
  } else if (slot == 6 || slot == 7) {
    // These two slots write the second part of the axis titles, from character 32 on, and leave
    // the first part alone.
    to = (slot == 6 ? m.xTitle : m.yTitle) + 32;
    size = 32;
  } else {
    switch (slot) {
      case 9: to = m.xTitle; size = sizeof m.xTitle; break;
      case 10: to = m.yTitle; size = sizeof m.yTitle; break;
      case 12: to = m.title1; size = sizeof m.title1; break;
      case 13: to = m.title2; size = sizeof m.title2; break;
      case 14: to = m.note1; size = sizeof m.note1; break;
      case 15: to = m.note2; size = sizeof m.note2; break;
      default: return;
    }
  }
  Store(to, size, text, n);
}

// Colour and fill survive a data range read later, since AddDataRange sets only the pen and the
// symbol.
void SeriesFormat(ChartModel& m, const uint8_t* b) {
  if (b[2] != (m.chartNumber & 0xFF) || b[6] >= kChartSeries) return;
  ChartSeries& s = m.series[b[6]];
  s.penStyle = PenStyleOf(b[12]);
  s.symbol = b[14];
  s.colour = b[19];
  s.fill = FormatFill(b[20]);
}

}  // namespace

uint16_t NamedSeriesCount(const ChartModel& m) {
  uint16_t n = 0;
  for (int k = 0; k < m.seriesCount && k < kChartSeries; ++k) if (IsNamed(m, k)) ++n;
  return n;
}

namespace {

// The position of the first cell record at the place, in the walk's
// order (the walk ends at a later sheet); -1 when there is none.
int64_t FindCell(Doc& d, uint16_t row, uint8_t column, uint8_t sheetNumber) {
  // Gives the start of the record header, so the caller can read the header again from there. The
  // search may move the reader, and putting it back is left to the caller.
  State& s = d.state;
  if (s.chart.cellsComplete) {
    for (const State::Chart::CachedCell& c : s.chart.cells) {
      if (c.sheet > sheetNumber) break;
      if (c.row == row && c.sheet == sheetNumber && c.column == column) return c.position;
    }
    return -1;
  }
  Reader& r = s.reader;
  Header h;
  r.Seek(s.firstCell);
  while (r.ReadHeader(h)) {
    if (h.type == kEof) break;
    if (IsCellRecord(h.type) && h.length >= 4) {
      uint8_t head[4];
      for (uint8_t& b : head) b = static_cast<uint8_t>(r.Byte());
      // Stopping at a later sheet relies on the records being in sheet order, and saves reading
      // the rest of the file for a cell that isn't there.
      if (head[2] > sheetNumber) break;
      if (WordAt(head) == row && head[2] == sheetNumber && head[3] == column) return h.start;
    }
    if (!r.Seek(h.End())) break;
  }
  return -1;
}

}  // namespace

// Cells that are missing, too short or without a usable value leave out empty, as it is cleared
// first. The reader is restored because callers are in the middle of the settings records, but
// chart.x is overwritten by number cells.
void ChartCellText(Doc& d, uint16_t row, uint8_t column, uint8_t sheetNumber, char* out, size_t size) {
  State& s = d.state;
  Reader& r = s.reader;
  std::memset(out, 0, size);
  const uint32_t here = r.Tell();
  const int64_t position = FindCell(d, row, column, sheetNumber);
  Header h;
  if (position >= 0 && r.Seek(static_cast<uint32_t>(position)) && r.ReadHeader(h) && h.length >= 4) {
    for (int i = 0; i < 4; ++i) r.Byte();
    char text[kLabelBytes + 1] = {};
    size_t n = 0;
    // The subtraction can't wrap, since the condition above requires at least the four address
    // bytes.
    const uint32_t length = std::min<uint32_t>(h.length - 4, kLabelBytes);
    if (h.type == kLabel || h.type == kStringResult) {
      uint8_t body[kLabelBytes + 1] = {};
      for (uint32_t i = 0; i < length; ++i) body[i] = static_cast<uint8_t>(r.Byte());
      size_t from = 0;
      if (h.type == kLabel) {
        // A label starts with a prefix byte that isn't part of its text, and a '|' after it is
        // skipped too. An empty label, or one starting with a zero, puts from at the end and gives
        // no text. String results have no prefix.
        from = length > 0 && body[0] != 0 ? 1 : length;
        if (from < length && body[from] == '|') ++from;
      }
      size_t end = from;
      while (end < length && body[end] != 0) ++end;
      n = end > from ? TranslateText(body + from, end - from, s.charSet) : 0;
      std::memcpy(text, body + from, n);
    } else if (h.type == kNumber || h.type == kFormula) {
      uint8_t real[10] = {};
      for (uint8_t& b : real) b = static_cast<uint8_t>(r.Byte());
      // Four address bytes and ten for the real make 14. A shorter record or a special real leaves
      // the text empty.
      if (h.length >= 14 && !(real[8] == 0xFF && real[9] == 0xFF)) {
        const int32_t v = ScaleExtendedReal(d, real);
        n = static_cast<size_t>(ChartNumberText(d, row, column, v, text));
      }
    } else if (h.type == kSmallNumber && h.length >= 6) {
      const int lo = r.Byte();
      const int hi = r.Byte();
      const uint16_t w = static_cast<uint16_t>(lo | (hi << 8));
      const int32_t value = (w & 1) == 0 ? static_cast<int16_t>(w) / 2 : static_cast<int16_t>(w) >> 4;
      // ChartNumberText takes the number from chart.x, and this path doesn't go through
      // ScaleExtendedReal, which would have set it.
      s.chart.x = value;
      n = static_cast<size_t>(ChartNumberText(d, row, column, value, text));
    }
    Store(out, size, text, n);
  }
  r.Seek(here);
}

void ReadChartSettings(Doc& d) {
  State& s = d.state;
  ChartModel& m = d.section;
  m.seriesCount = 0;
  m.categoryCount = 0;
  // The bounds start inside out, so the first data range sets all of them. Without a data range no
  // cell can lie between them.
  m.smallestRow = 0x7FFF;
  m.largestRow = 0;
  m.smallestColumn = 255;
  m.largestColumn = 0;
  m.smallestSheet = 255;
  m.largestSheet = 0;
  std::memset(m.categories, 0, sizeof m.categories);
  // A negative position means there are no settings records; the chart then has no series and no
  // categories.
  if (s.firstChartSettings < 0) return;
  Reader& r = s.reader;
  if (!r.Seek(static_cast<uint32_t>(s.firstChartSettings))) return;
  Header h;
  uint8_t body[256];
  while (r.ReadHeader(h) && h.type != kEof) {
    const uint32_t n = std::min<uint32_t>(h.length, sizeof body);
    switch (h.type) {
      case kChartSettingsA:
        r.ReadBody(h, body, 26);
        RangeName(d, body);
        break;
      case kChartSettingsB:
        r.ReadBody(h, body, n);
        ChartText(d, body, n);
        break;
      case kExtra:
        r.ReadBody(h, body, 107);
        // The three settings bytes end at offset 106, so a shorter record is passed over rather
        // than copied from stale buffer bytes.
        if (WordAt(body) == kNotesSettings && h.length >= 107) {
          std::memcpy(m.notesSettings, body + 104, 3);
        } else if (WordAt(body) == kSeriesFormat) {
          SeriesFormat(m, body);
        }
        break;
      default: break;
    }
    // Bodies are read only in part, and handling them may look up cells elsewhere, so the next
    // header is found from this record's end.
    if (!r.Seek(h.End())) break;
  }
}

// Places the notes, then the legend, the titles and the plot, each in the space the earlier ones
// leave. Sizes, texts, settings and labelWidth must be set before the call.
void LayOutChart(ChartModel& m) {
  const int32_t sz1 = m.sizes[0].size;
  const int32_t sz2 = m.sizes[1].size;
  const int32_t sz3 = m.sizes[2].size;
  constexpr int32_t W = kChartWidth;
  constexpr int32_t H = kChartHeight;
  const bool note1 = m.note1[0] != 0;
  const bool note2 = m.note2[0] != 0;
  const int32_t named = NamedSeriesCount(m);

  int32_t notesTop = 0;
  if (note1 || note2) {
    // A character is taken to be half the text height wide. With a size of 400, ten characters
    // need 200 * 11 = 2200, so notes on the left run from 200 to 2400.
    const int32_t h = sz3 / 2;
    const int32_t longer = static_cast<int32_t>(std::max(Length(m.note1, sizeof m.note1), Length(m.note2, sizeof m.note2)));
    const int32_t w = h * (longer + 1);
    int32_t left = h;
    int32_t right = left + w;
    // Without either bit the notes stay on the left; if both are set, the right side wins.
    if ((m.notesSettings[1] & 4) != 0) {
      right = 10000 - h;
      left = right - w;
    } else if ((m.notesSettings[1] & 1) != 0) {
      left = W / 2 - w / 2;
      right = W / 2 + w / 2;
    }
    const int32_t bottom = 8000 - sz3 / 3;
    notesTop = bottom - (note2 ? 2 * sz3 : sz3);
    m.notesBox = {S16(left), S16(notesTop), S16(right), S16(bottom)};
  }

  const bool table = (m.settings & 4) != 0;
  int32_t e = sz3;
  if (table) {
    const int32_t bottom = note1 ? notesTop - sz3 / 2 : 8000 - sz1;
    // A table lies under the plot, with one row for each named series and one more.
    m.legendBox = {S16(W / 16), S16(bottom - (named + 1) * e), S16(10000 - sz3 / 2), S16(bottom)};
  } else if (m.labelWidth != 0) {
    // The legend beside the plot is as wide as its longest label: with a size of 400 and a
    // labelWidth of 10 it starts at 10000 - 200 * 11 = 7800.
    const int32_t left = 10000 - (sz3 / 2) * (int32_t{m.labelWidth} + 1);
    const int32_t rows = m.type == kPie ? int32_t{m.categoryCount} : named;
    int32_t top = H / 2 - (e * rows) / 2;
    int32_t bottom = (e * rows) / 2 + H / 2;
    // A legend taller than the drawing gets rows of two thirds the height, 266 instead of 400, and
    // is centred again. The reduced height is kept in entryHeight.
    if (top < 0) {
      e = 2 * e / 3;
      top = ((-1 - named) * e) / 2 + H / 2;
      bottom = ((named + 1) * e) / 2 + H / 2;
    }
    m.legendBox = {S16(left), S16(top), S16(10000 - sz3 / 2), S16(bottom)};
  }
  m.entryHeight = S16(e);

  const int32_t titleTop = sz3 / 4;
  // The second title line takes up space only when it has text; the plot starts below this edge.
  const int32_t titleBottom = titleTop + sz1 + (m.title2[0] != 0 ? sz2 : 0);
  m.titleBox = {S16(W / 2 - 4 * sz1), S16(titleTop), S16(W / 2 + 4 * sz1), S16(titleBottom)};

  int32_t right = 10000 - sz1;
  int32_t bottom = note1 ? notesTop - sz1 : H - 2 * sz1;
  // The legend takes space from one side only: a table raises the plot's bottom edge, a legend
  // beside it moves the right edge inwards.
  if (table) {
    bottom = m.legendBox.top - sz3 / 2;
  } else if (m.labelWidth != 0) {
    right = m.legendBox.left - sz3;
  }
  m.plotBox = {S16(W / 6), S16(titleBottom + sz2), S16(right), S16(bottom)};
}

// The order of the steps matters: cells are gathered before the settings look up their texts, the
// label width needs those texts, the layout needs the label width, and the scale needs the data
// ranges.
void SetUpChartSection(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  ChartModel& m = d.section;
  // Also sets the power of ten to 0, which the number texts made during the set-up use. ChartModel
  // must stay a type that can be cleared bytewise.
  std::memset(&m, 0, sizeof m);
  for (ChartSeries& series : m.series) series.fill = 7;
  v.block = kNoBlock;
  // Drops the cell cache and the remembered format row of the previous chart.
  s.chart = State::Chart{};

  // Stays zero when there is no such chart, and the defaults below then apply, such as sizes of
  // 750, 550 and 400.
  uint8_t body[kChartBody] = {};
  const bool known = v.nextChart < v.charts;
  const bool drawn = known && v.nextChart < kMostDrawnCharts;  // else named, not drawn
  Reader& r = s.reader;
  Header h;
  if (known && r.Seek(ChartPosition(s, v.nextChart)) && r.ReadHeader(h)) r.ReadBody(h, body, sizeof body);

  m.chartNumber = body[0];
  char name[16] = {};
  for (size_t i = 0; i < 15 && body[1 + i] != 0; ++i) {
    const uint8_t c = body[1 + i];
    name[i] = static_cast<char>(c >= 0x80 ? Table1(c) : c);
  }
  std::memcpy(m.name, name, sizeof m.name);
  if (name[0] != 0) d.out.SetSectionName(name);
  // The record holds seven colours but only six fills; the other series keep the fill of 7 set
  // above.
  for (int k = 0; k < 7; ++k) m.series[k].colour = body[20 + k];
  for (int k = 0; k < 6; ++k) m.series[k].fill = RecordFill(body[27 + k]);
  constexpr int16_t kDefaultSizes[3] = {750, 550, 400};
  for (int i = 0; i < 3; ++i) {
    // A size byte of 5 gives 500, and the largest, 255, gives 10500, which still fits 16 bits.
    m.sizes[i].size = body[39 + i] == 0 ? kDefaultSizes[i] : static_cast<int16_t>(body[39 + i] * 40 + 300);
  }
  m.type = body[44];
  m.stacked = body[82];
  m.settings = WordAt(body + 83);

  // Clears the table bit, so LayOutChart puts the legend beside the plot. It has to come before
  // the switch below, which replaces the type numbers tested here.
  if (m.type == 2 || m.type == 4 || m.type == 5 || body[79] != 0) m.settings &= static_cast<uint16_t>(~4u);
  if (m.type == 0 || m.type == 2) {
    switch (body[66]) {
      case 0: m.type = kLineChart; m.symbols = 1; break;
      case 1: m.type = kLineChart; m.symbols = 0; break;
      case 2: m.type = kXy; m.symbols = 1; break;
      case 3: m.type = kXy; break;
      case 4: m.type = kAreas; break;
      default: break;
    }
  }
  if ((m.settings & 3) != 0) m.threeD = 1;
  if (m.type == kColumnChart && m.stacked != 0) m.type = kStacked;

  if (drawn) {
    GatherChartCells(d);
    ReadChartSettings(d);
  } else {
    // Leaves the bounds inside out, so ComputeValueScale matches no cell and falls back to a scale
    // from 0 to 1.
    m.smallestRow = 0x7FFF;
    m.smallestColumn = 255;
    m.smallestSheet = 255;
  }

  // A pie names its categories in the legend, other charts their series, so the longest text is
  // sought among those.
  size_t longest = 0;
  if (m.type == kPie) {
    for (int i = 0; i < m.categoryCount && i < kCategoryLabels; ++i) longest = std::max(longest, Length(m.categories[i], 16));
  } else {
    for (int k = 0; k < m.seriesCount && k < kChartSeries; ++k) {
      if (IsNamed(m, k)) longest = std::max(longest, Length(m.series[k].legend, 16));
    }
  }
  // Two characters are added to the longest text; 0 means that no legend is drawn beside the plot.
  m.labelWidth = static_cast<uint16_t>(longest == 0 ? 0 : longest + 2);

  SoVectorHeader header{};
  header.size = sizeof header;
  header.right = 11000;
  header.bottom = 8000;
  header.xUnitsPerInch = 1440;
  header.yUnitsPerInch = 1440;
  header.flags = SO_VECFLAG_PALETTE;
  header.background = 0x00FFFFFF;
  d.out.DefineVector(header);
  // The drawing is defined 11000 wide, but the header kept in the model has 10000, the right edge
  // that LayOutChart works with.
  header.right = 10000;
  m.header = header;
  d.out.BeginPalette();
  for (const auto& c : kPalette) d.out.DefinePaletteEntry(c[0], c[1], c[2]);
  d.out.EndPalette();

  SoLogFont& font = s.chart.font;
  font = SoLogFont{};
  font.height = m.sizes[1].size;
  font.weight = 400;
  font.pitchAndFamily = 0x10;
  // The six bytes include the ending zero.
  std::memcpy(font.faceName, "Arial", 6);

  LayOutChart(m);
  // Stores the final power of ten. Texts read from cells earlier in the set-up were made with a
  // power of 0, so moving this call up could change them.
  ComputeValueScale(d);
}

}  // namespace lotus3
