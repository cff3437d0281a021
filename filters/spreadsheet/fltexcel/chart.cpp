// Chart sections: the set-up that SFSTREAMSECTION runs (header, palette and
// the chart's defaults), the record pass that fills the chart model and
// finishes the value axis, the legend, the builder's drawing (SOCHARTDONE),
// the text boxes, and the section's end as a worksheet's.
//
//   SFSTREAMSECTION ──> ChartSection: header, palette, defaults (again at
//                       every return; the SaveData and reader put back)
//   Read (ReadChart):
//     phase 0/1 ──> RecordPassRecord for every record to the EOF;
//                   FinishValueAxis; the legend (DrawLegend) and its break
//                   (a stop there: phase 3, flag kLegendDrawn)
//     phase 3   ──> ChartDone draws, one break per item (a stop returns 0;
//                   the SaveData's progress, segment and flags say what is
//                   drawn); when it completes: TextBoxPass, phase 2
//     phase 2   ──> EndOfSection
//   SFSTREAMSEEK to a place in phase 3 (SeekChart) ──> the next read first
//   replays the section silently from its beginning up to that place
//   (ReplayToPlace), which rebuilds the model and the builder's values.
#include <algorithm>
#include <array>
#include <cstring>

#include "chartkit/chartkit.hpp"
#include "chartmath.hpp"
#include "excel.hpp"
#include "sf/readers.hpp"
#include "sf/replay.hpp"
#include "sheet/sheet.hpp"

namespace excel {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

constexpr Rgb kDefaultPalette[16] = {
    {0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
    {255, 0, 255}, {0, 255, 255},   {128, 0, 0},   {0, 128, 0},   {0, 0, 128},   {128, 128, 0},
    {128, 0, 128}, {0, 128, 128},   {192, 192, 192}, {128, 128, 128},
};

enum : uint16_t {
  kChartUnits = 0x1001,
  kChartRecord = 0x1002,
  kBegin = 0x1033,
  kPalette = 0x0092,
  kExternCount = 0x0016,
  kExternSheet = 0x0017,
  kFontCount = 0x0030,
  kFont2b = 0x0032,
};

void DefaultFont(SoLogFont& f) {
  f = SoLogFont{};
  f.height = 200;
  f.weight = 400;
  f.pitchAndFamily = 0x10;
  std::memcpy(f.faceName, "Arial", 6);
}

// Where the chart being shown begins: a chart document's or chart sheet's
// first chart record, or an embedded chart's BOF.
uint32_t ChartStart(const Doc& d) {
  if (d.save.showingChart != 0) {
    const uint16_t shown = d.save.chartsStarted;
    if (shown != 0 && shown <= d.state.chartsFilled && d.state.charts != nullptr) return d.state.charts[shown - 1];
  }
  return d.save.firstCell;
}

void SetHeader(ChartModel& c, const chart::Box& box) {
  c.header = SoVectorHeader{sizeof(SoVectorHeader), box.left,  box.top, box.right, box.bottom, 1440, 1440,
                            SO_VECFLAG_PALETTE | SO_VECFLAG_YUP, 0x00FFFFFFu};
  const chart::Box plot = chart::PlotArea(box);
  c.plot[0] = plot.left;
  c.plot[1] = plot.top;
  c.plot[2] = plot.right;
  c.plot[3] = plot.bottom;
}

// The records before the chart's first BEGIN (or up to its CHART): the
// data-link flag, the palette's place and the drawing's rectangle.
void ReadSetUpRecords(Doc& d) {
  State& s = d.state;
  ChartModel& c = s.chart;
  const bool document = IsChartDocument(s.level);
  static constexpr int32_t kNoMargins[4] = {};
  for (;;) {
    const int32_t type = ReadHeader(d);
    if (type < 0 || type == kEof || type == kBegin) return;
    switch (type) {
      case kExternSheet:
        BodyByte(d);
        if (BodyByte(d) == 2) c.dataLink = 0;
        break;
      case kFont:
      case kFont2b:
      case kFont3:
        if (c.firstFont == 0) c.firstFont = RecordStart(d);
        if (c.fontCount < UINT16_MAX) ++c.fontCount;
        break;
      case kFontCount: c.fontCount = BodyWord(d); break;
      case kPalette: {
        const uint16_t count = BodyWord(d);
        const uint16_t room = static_cast<uint16_t>(d.save.recordLength >= 2 ? (d.save.recordLength - 2) / 4 : 0);
        c.paletteCount = std::min(count, room);
        c.paletteRecord = c.paletteCount != 0 ? RecordStart(d) : 0;
        break;
      }
      case kChartRecord: {
        c.chartRecord = RecordStart(d);
        const auto x = static_cast<int32_t>(BodyDword(d));
        const auto y = static_cast<int32_t>(BodyDword(d));
        const auto dx = static_cast<int32_t>(BodyDword(d));
        const auto dy = static_cast<int32_t>(BodyDword(d));
        SetHeader(c, chart::DrawingBox(x, y, dx, dy, document ? s.margins : kNoMargins));
        SkipRecord(d);
        return;
      }
      default: break;
    }
    SkipRecord(d);
  }
}

void SendPalette(Doc& d) {
  ChartModel& c = d.state.chart;
  d.out.BeginPalette();
  if (c.paletteRecord != 0) {
    d.state.reader.Seek(c.paletteRecord);
    ReadHeader(d);
    BodyWord(d);
    for (uint16_t i = 0; i < c.paletteCount; ++i) {
      const uint8_t r = BodyByte(d);
      const uint8_t g = BodyByte(d);
      const uint8_t b = BodyByte(d);
      BodyByte(d);
      d.out.DefinePaletteEntry(r, g, b);
    }
    c.paletteSize = c.paletteCount;
  } else {
    for (const Rgb& e : kDefaultPalette) d.out.DefinePaletteEntry(e.r, e.g, e.b);
    c.paletteSize = 16;
  }
  d.out.EndPalette();
}

}  // namespace

int16_t ChartSection(Doc& d) {
  State& s = d.state;
  d.out.SetSectionType(SO_SECTION_VECTOR);
  if (d.save.showingChart != 0) {
    char name[32] = "Chart Obj ";
    sf::LongToDecimalText(d.save.chartsStarted, name + std::strlen(name));
    d.out.SetSectionName(name);
  } else if (s.level == 5) {
    d.out.SetSectionName(s.name);
  }
  // The set-up reads from the chart's beginning; the reader and the
  // SaveData are put back afterwards, so that a return to a place inside
  // the chart resumes there.
  const Save kept = d.save;
  s.chartBegin = d.save;
  s.chartReplayDue = false;
  s.drawing = State::Drawing{};
  const uint32_t position = s.reader.Tell();
  s.chart = ChartModel{};
  SetHeader(s.chart, chart::Box{0, 3000, 4000, 0});
  DefaultFont(s.chart.font);
  if (s.level == 5) {
    // A workbook's fonts are in its globals.
    s.chart.firstFont = s.firstFont;
    s.chart.fontCount = s.fontRecords;
  }
  s.reader.Seek(ChartStart(d));
  d.save.consumed = 0;
  d.save.recordLength = 0;
  ReadSetUpRecords(d);
  d.out.DefineVector(s.chart.header);
  SendPalette(d);
  s.reader.Seek(position);
  d.save = kept;
  return 0;
}

// ---- the chart's records ----

namespace {

// The cell records among a chart's data.
constexpr bool IsValueCell(uint16_t type) {
  switch (type) {
    case 0x0003: case 0x0006: case 0x007E: case kMulRk: case 0x0203: case 0x0206: case 0x027E: case 0x0406:
      return true;
    default: return false;
  }
}

constexpr bool IsOtherCell(uint16_t type) {
  switch (type) {
    case 0x0001: case 0x0004: case 0x0005: case 0x0008: case 0x00BC: case 0x00BE:
    case 0x0201: case 0x0204: case 0x0205: case 0x0208: case 0x04BC:
      return true;
    default: return false;
  }
}

enum : uint16_t {
  kSeries = 0x1003,
  kDataReference4 = 0x1004,
  kLineFormat = 0x1007,
  kMarkerFormat = 0x1009,
  kAreaFormat = 0x100A,
  kAttachedLabel = 0x100C,
  kSeriesText = 0x100D,
  kChartFormat = 0x1014,
  kLegend = 0x1015,
  kBar = 0x1017,
  kLine = 0x1018,
  kPie = 0x1019,
  kArea = 0x101A,
  kScatter = 0x101B,
  kAxis = 0x101D,
  kTick = 0x101E,
  kValueRange = 0x101F,
  kCatSerRange = 0x1020,
  kAxisLineFormat = 0x1021,
  kDataReference5 = 0x1051,
  kText = 0x1025,
  kFontX = 0x1026,
  kObjectLink = 0x1027,
  kLineObject = 0x102D,
  kFrame = 0x1032,
  kEnd = 0x1034,
  k3D = 0x103A,
};

enum Box : int { kL = 0, kT = 1, kR = 2, kB = 3 };

int16_t N(int64_t v) { return sheet::SaturateToInt16(v); }

// A colour of the record: red, green, blue, unused, as the palette colour
// nearest to it.
uint32_t Color(Doc& d) { return 0x02000000u | (BodyDword(d) & 0x00FFFFFFu); }

void SendPen(Doc& d) {
  const ChartModel& c = d.state.chart;
  chartkit::SetPen(d.out, {c.penStyle, c.penWidth, c.penWidth, c.penColor});
}

void SendBrush(Doc& d) {
  const ChartModel& c = d.state.chart;
  chartkit::SetBrush(d.out, {c.brushStyle, c.brushColor, c.hatch});
}

void ReadLineFormat(Doc& d) {
  ChartModel& c = d.state.chart;
  c.penColor = Color(d);
  const uint16_t pattern = BodyWord(d);
  c.penStyle = pattern >= 1 && pattern <= 4 ? pattern : 0;
  const bool lines = c.type == 4 || c.type == 9 || c.type == 13;
  if (lines && c.seriesCount < kMaxSeries) c.series[c.seriesCount].penStyle = c.penStyle;
  const auto weight = static_cast<int16_t>(BodyWord(d));
  c.penWidth = weight == -1 || weight == 0 ? 5 : int32_t{weight} * 8;
  SendPen(d);
}

// The brush of an AREAFORMAT's pattern.
void ReadAreaFormat(Doc& d, bool sendMode) {
  ChartModel& c = d.state.chart;
  const uint32_t fore = Color(d);
  const uint32_t back = Color(d);
  if (sendMode) {
    const uint16_t mode = 1;
    d.out.SetDrawAttr(SO_DRAWATTR_BKMODE, sizeof mode, &mode);
  }
  chartkit::SetBackColor(d.out, back);
  const uint16_t pattern = BodyWord(d);
  const uint16_t flags = BodyWord(d);
  c.brushStyle = SO_BRUSH_HATCHED;
  switch (pattern) {
    case 1: c.brushStyle = SO_BRUSH_SOLID; break;
    case 5: case 11: c.hatch = 0; break;
    case 6: case 12: c.hatch = 1; break;
    case 7: case 17: c.hatch = 2; break;
    case 8: case 18: c.hatch = 3; break;
    case 16: c.hatch = 4; break;
    default:
      if (pattern >= 2 && pattern <= 18) {
        c.hatch = 5;
      } else {
        c.brushStyle = SO_BRUSH_HOLLOW;
      }
  }
  if ((flags & 0x0100) == 0) c.brushColor = fore;
  SendBrush(d);
}

void ReadMarkerFormat(Doc& d) {
  ChartModel& c = d.state.chart;
  BodyDword(d);
  const uint32_t back = Color(d);
  const uint16_t mode = 1;
  d.out.SetDrawAttr(SO_DRAWATTR_BKMODE, sizeof mode, &mode);
  chartkit::SetBackColor(d.out, back);
  static constexpr uint16_t kMarkers[9] = {4, 6, 13, 0, 1, 11, 11, 9, 12};
  const uint16_t marker = BodyWord(d);
  c.markerKind = marker >= 1 && marker <= 9 ? kMarkers[marker - 1] : 14;
  SendBrush(d);
}

// TEXT: its colour and box; no text yet.
void ReadText(Doc& d, bool sendColor) {
  ChartModel& c = d.state.chart;
  BodyWord(d);
  BodyWord(d);
  c.textColor = Color(d);
  if (sendColor) chartkit::SetTextColor(d.out, c.textColor);
  const auto x = static_cast<int32_t>(BodyDword(d));
  const auto y = static_cast<int32_t>(BodyDword(d));
  const auto dx = static_cast<int32_t>(BodyDword(d));
  const auto dy = static_cast<int32_t>(BodyDword(d));
  c.box[kL] = N(x);
  c.box[kT] = N(int64_t{y} + dy);
  c.box[kR] = N(int64_t{x} + dx);
  c.box[kB] = N(y);
  c.rotation = static_cast<uint16_t>(BodyWord(d) >> 8 & 7);
  c.textLength = 0;
  c.frame = false;
  c.linkKind = 0;
}

// SERIESTEXT: the text (length byte, characters).
uint16_t ReadSeriesText(Doc& d, char* text) {
  BodyWord(d);
  const uint8_t length = BodyByte(d);
  const size_t got = BodyBytes(d, reinterpret_cast<uint8_t*>(text), length);
  text[got] = 0;
  return length;
}

bool InBlock(const ChartModel& c, uint16_t type) { return c.depth != 0 && c.stack[c.depth - 1] == type; }

// BEGIN: the record before it opens a block. BEGINs past the stack's depth
// are ignored, as is an END with no block open.
void Push(ChartModel& c) {
  if (c.depth < kMaxBeginDepth) c.stack[c.depth++] = c.lastType;
}

// The block an END closes; 0 when none is open.
uint16_t Pop(ChartModel& c) { return c.depth == 0 ? 0 : c.stack[--c.depth]; }

// The plot area makes room for a title or an axis title.
void AdjustPlotArea(ChartModel& c) {
  const int16_t* ch = &c.header.left;  // left, top, right, bottom
  int16_t* p = c.plot;
  int16_t* x = c.box;
  switch (c.linkKind) {
    case 1:
      if (p[kT] > x[kB]) {
        const int32_t move = int32_t{ch[kT]} - x[kT];
        x[kT] = N(x[kT] + move);
        x[kB] = N(x[kB] + move);
        p[kT] = N(x[kB] + (int32_t{x[kB]} - x[kT]) / 7);
        if (ch[kT] / 2 > p[kT]) p[kT] = static_cast<int16_t>(ch[kT] / 2);
      }
      break;
    case 2:
      if (!c.kind2Done) {
        const int32_t w = int32_t{x[kR]} - x[kL];
        if (x[kR] + w / 3 > p[kL]) {
          x[kL] = N(ch[kL] + w / 4);
          x[kR] = N(x[kL] + w);
          if (x[kR] + w / 5 > p[kL]) p[kL] = N(x[kR] + w / 5);
        }
        c.kind2Done = true;
      }
      break;
    case 3:
      if (!c.kind3Done) {
        const int32_t h = int32_t{x[kB]} - ch[kB];
        if (x[kT] + h / 2 > p[kB]) {
          x[kT] = N(x[kT] - h);
          x[kB] = N(x[kB] - h);
          p[kB] = N(x[kT] + (int32_t{x[kT]} - x[kB]) / 15);
        }
        c.kind3Done = true;
      }
      break;
    case 7: {
      const int32_t g = (int32_t{ch[kR]} - x[kR]) / 2;
      if (x[kL] + g / 2 < p[kR]) {
        x[kL] = N(x[kL] + g);
        x[kR] = N(x[kR] + g);
        p[kR] = N(x[kL] + (int32_t{x[kR]} - x[kL]) / 15);
      }
      break;
    }
    default: break;
  }
}

void ReadLegend(ChartModel& c, Doc& d) {
  const auto x = static_cast<int32_t>(BodyDword(d));
  const auto y = static_cast<int32_t>(BodyDword(d));
  const auto dx = static_cast<int32_t>(BodyDword(d));
  const auto dy = static_cast<int32_t>(BodyDword(d));
  int16_t* l = c.legendBox;
  l[kL] = N(x);
  l[kB] = N(y);
  l[kR] = N(int64_t{x} + dx);
  l[kT] = N(int64_t{y} + dy);
  c.legend = true;
  c.legendType = BodyByte(d);
  const int32_t cl = c.header.left, ct = c.header.top, cr = c.header.right, cb = c.header.bottom;
  c.legendAtRight = c.legendAtBottom = false;
  switch (c.legendType) {
    case 0:
      l[kB] = N(std::max<int32_t>(l[kB], cb + (ct - cb) / 20));
      c.legendAtBottom = true;
      break;
    case 1: l[kL] = N(std::max<int32_t>(l[kL], cl + (cr - cl) / 20)); break;
    case 2: l[kT] = N(std::min<int32_t>(l[kT], ct + (cb - ct) / 40)); break;
    default:
      l[kR] = N(std::min<int32_t>(l[kR], cr - 1));
      c.legendAtRight = true;
      break;
  }
}

void FirstChartRecord(ChartModel& c) {
  c.dataLabels = 0;
  c.seriesCount = 0;
  c.type = 18;
  c.valueColumn = c.categoryColumn = kNoOrigin;
  c.legendWidth = 6;
  c.nameCells = c.categoryCells = false;
  c.dateCategories = c.currency = false;
  c.threeD = false;
  c.gridlines[0] = c.gridlines[1] = false;
  c.tickFlags = 0x02030203u;
}

// The cells a data reference names: its formula's first token, a cell or
// a range (on this sheet or, at level 5, on another).
struct Reference {
  uint16_t firstRow = 0, lastRow = 0, firstColumn = 0;
  bool found = false;
};

Reference ReadReferenceCells(Doc& d) {
  Reference r;
  BodyWord(d);  // the formula's length
  const uint8_t token = BodyByte(d);
  const uint8_t base = token & 0x1F;
  if (base == 0x1A || base == 0x1B) BodySkip(d, 14);  // another sheet's: its link and sheets
  switch (base) {
    case 0x04:
    case 0x1A:
      r.firstRow = r.lastRow = BodyWord(d) & 0x3FFF;
      r.firstColumn = BodyByte(d);
      r.found = true;
      break;
    case 0x05:
    case 0x1B:
      r.firstRow = BodyWord(d) & 0x3FFF;
      r.lastRow = BodyWord(d) & 0x3FFF;
      r.firstColumn = BodyByte(d);
      r.found = true;
      break;
    default: break;
  }
  return r;
}

// A data reference: what its cells are (categories or values), their
// format, and the origin of their range when none is set yet.
void ReadDataReference(Doc& d) {
  ChartModel& c = d.state.chart;
  const uint8_t id = BodyByte(d);
  const uint8_t kind = BodyByte(d);
  BodyWord(d);
  uint16_t format = BodyByte(d);
  if (d.state.level < 4 || d.state.level == 0x20 || d.state.level == 0x30) format = static_cast<uint16_t>(format + 4);
  BodyByte(d);
  if (id == 2 && kind >= 1) {
    c.categoryCells = true;
    if (format >= 12 && format <= 20) c.dateCategories = true;
    if (c.categoryColumn == kNoOrigin) {
      const Reference r = ReadReferenceCells(d);
      if (r.found) {
        c.categoryRow = r.firstRow;
        c.categoryColumn = r.firstColumn;
      }
    }
  } else if (id == 1 && kind >= 2) {
    if (format >= 6 && format <= 11) c.currency = true;
    if (c.valueColumn == kNoOrigin) {
      const Reference r = ReadReferenceCells(d);
      if (r.found) {
        c.valueRow = r.firstRow;
        c.valueColumn = r.firstColumn;
        c.orientation = r.firstRow == r.lastRow ? 0 : 1;
      }
    }
  }
}

// A data cell of the record pass: the first one's place, the first value
// cell's row and column (the values' origin unless a data reference gave
// one) and the first label's (the categories').
void FirstDataCells(Doc& d, uint16_t type) {
  ChartModel& c = d.state.chart;
  if (c.firstDataCell == 0) c.firstDataCell = RecordStart(d);
  const bool label = type == kLabel2 || type == kLabel;
  if (label) c.categoryCells = true;
  if (label ? c.labelCellSeen : !IsValueCell(type) || c.valueCellSeen) return;
  const uint16_t row = BodyWord(d);
  const uint16_t column = BodyWord(d);
  if (label) {
    c.labelCellSeen = true;
    if (c.categoryColumn == kNoOrigin) {
      c.categoryRow = row;
      c.categoryColumn = std::min<uint16_t>(column, kMaxColumn);
    }
  } else {
    c.valueCellSeen = true;
    c.originRow = row;
    c.originColumn = column;
  }
}

// One record of the record pass (its type read); false at the chart's EOF.
void RecordPassRecord(Doc& d, uint16_t type) {
  ChartModel& c = d.state.chart;
  switch (type) {
    case kDimensions2:
    case kDimensions:
      BodyWord(d);
      c.categories = static_cast<uint16_t>(BodyWord(d) / 2);
      break;
    case kSeries:
      BodyWord(d);
      BodyWord(d);
      if (c.seriesCount < kMaxSeries) {
        ChartSeries& s = c.series[c.seriesCount];
        s = ChartSeries{};
        s.categories = BodyWord(d);
        s.firstCategory = BodyWord(d);
      }
      c.fill = 0x01000000u + (uint32_t{c.seriesCount} + 2u) % (c.paletteSize != 0 ? c.paletteSize : 16u);
      break;
    case kLineFormat: ReadLineFormat(d); break;
    case kMarkerFormat: ReadMarkerFormat(d); break;
    case kAreaFormat: ReadAreaFormat(d, true); break;
    case kAttachedLabel: c.dataLabels = static_cast<uint16_t>((BodyWord(d) & 0x0F) + 0x1000); break;
    case kSeriesText: {
      char text[256];
      const uint16_t length = ReadSeriesText(d, text);
      if (InBlock(c, kSeries) && c.seriesCount < kMaxSeries) {
        if (text[0] == '#') {
          c.nameCells = true;
        } else {
          ChartSeries& s = c.series[c.seriesCount];
          const size_t n = std::min<size_t>(std::strlen(text), 15);
          if (n == 0) {
            std::memcpy(s.name, " ", 2);
          } else {
            std::memcpy(s.name, text, n);
            s.name[n] = 0;
          }
          c.legendWidth = std::max<uint16_t>(c.legendWidth, static_cast<uint16_t>(length + 5));
        }
      }
      break;
    }
    case kChartFormat: d.save.drawProgress = 0; break;
    case kLegend: ReadLegend(c, d); break;
    case kBar: {
      c.barOverlap = BodyWord(d);
      c.barGap = static_cast<uint16_t>(BodyWord(d) * 2);
      c.type = BodyWord(d) & 3;
      break;
    }
    case kLine:
      if (c.type == 0) {
        c.type = 9;
        c.columnSeries = static_cast<uint16_t>((c.seriesCount + 1) / 2);
      } else {
        c.type = 4;
      }
      break;
    case kPie:
      BodyWord(d);
      c.type = 12;
      if (d.state.level == 5 && static_cast<int16_t>(BodyWord(d)) > 0) c.type = 0;
      break;
    case kArea: c.type = 8; break;
    case kScatter: c.type = 6; break;
    case 0x103D: c.type = 16; break;
    case 0x103E: c.type = 13; break;
    case 0x103F: c.type = 15; break;
    case 0x1040: c.type = 17; break;
    case kAxis:
      c.axisType = BodyWord(d) != 0 ? 1 : 0;
      c.axisColor = 0x02000000u;
      c.fontNumber = 0;
      break;
    case kDataReference4:
    case kDataReference5:
      if ((type == kDataReference5) == (d.state.level == 5)) ReadDataReference(d);
      break;
    case kValueRange:
      BodySkip(d, 40);
      c.rangeFlags[c.axisType] = BodyWord(d);
      break;
    case kCatSerRange:
      BodyWord(d);
      c.labelFrequency = BodyWord(d);
      c.tickFrequency = BodyWord(d);
      break;
    case kAxisLineFormat: {
      const uint16_t line = BodyWord(d);
      if (line == 1 || line == 2) c.gridlines[c.axisType] = true;
      break;
    }
    case kTick: {
      const uint8_t major = BodyByte(d);
      const uint8_t minor = BodyByte(d);
      const uint8_t label = BodyByte(d);
      BodyByte(d);
      const uint32_t bits = major + minor * 16u + label * 256u;
      c.tickFlags |= c.axisType == 0 ? bits << 16 : bits;
      c.axisColor = Color(d);
      break;
    }
    case kText: ReadText(d, false); break;
    case kFontX: {
      const uint16_t n = BodyWord(d);
      c.fontNumber = d.state.level == 5 && n != 0 ? static_cast<uint16_t>(n - 1) : n;
      break;
    }
    case kObjectLink: c.linkKind = BodyWord(d); break;
    case kFrame: c.frame = true; break;
    case kBegin: Push(c); break;
    case kEnd:
      switch (Pop(c)) {
        case kSeries:
          if (c.seriesCount < kMaxSeries) c.series[c.seriesCount++].fill = c.fill;
          break;
        case kLegend: c.legendColor = c.axisColor; break;
        case kAxis:
          c.axisColors[c.axisType] = c.axisColor;
          c.axisFonts[c.axisType] = c.fontNumber;
          break;
        case kText:
          // A title's text is its SERIESTEXT in the block.
          AdjustPlotArea(c);
          break;
        default: break;
      }
      break;
    case k3D: c.threeD = true; break;
    default:
      if (IsDataCell(type) || IsValueCell(type)) FirstDataCells(d, type);
      break;
  }
  c.lastType = type;
}

// One value of a data cell into its series' range.
void AddValue(const ChartModel& c, const DataCell& cell, chart::SeriesRange* ranges) {
  uint32_t index = 0, category = 0;
  if (!CellPlace(c, cell, index, category) || index >= c.seriesCount) return;
  const int32_t value = cell.value;
  chart::SeriesRange& r = ranges[index];
  if (!r.found) {
    r.largest = r.smallest = value;
    r.found = true;
  } else {
    r.largest = std::max<int64_t>(r.largest, value);
    r.smallest = std::min<int64_t>(r.smallest, value);
  }
  r.sum += value < 0 ? -int64_t{value} : value;
}

// The pass over the data cells at a decimal exponent, from the first data
// cell to the first record that is no cell.
void ScanDataCells(Doc& d, int16_t exponent, chart::SeriesRange* ranges) {
  ChartModel& c = d.state.chart;
  c.axis.exponent = exponent;
  if (!ToFirstDataCell(d)) return;
  DataCell cell;
  for (int kind = NextDataCell(d, cell); kind != 1; kind = NextDataCell(d, cell)) {
    if (kind != 0) continue;
    AddValue(c, cell, ranges);
    uint32_t series = 0, category = 0;
    if (CellPlace(c, cell, series, category) && series < c.seriesCount) {
      c.lastCategory = std::max(c.lastCategory, category + 1);
    }
  }
}

// The value axis over the data cells; the reader is put back.
void FinishValueAxis(Doc& d) {
  State& s = d.state;
  ChartModel& c = s.chart;
  const Save kept = d.save;
  const uint32_t position = s.reader.Tell();
  std::array<chart::SeriesRange, kMaxSeries> ranges{};
  c.axis = chart::FinishAxis([&](int16_t e, chart::SeriesRange* r) { ScanDataCells(d, e, r); }, ranges.data(),
                             c.seriesCount, c.type);
  for (uint16_t i = 0; i < c.seriesCount; ++i) c.series[i].sum = ranges[i].sum;
  s.reader.Seek(position);
  d.save = kept;
}

// The text box at the END of its TEXT block.
void DrawTextBox(Doc& d, bool& kind2Seen, bool& kind3Seen) {
  ChartModel& c = d.state.chart;
  const int16_t* ch = &c.header.left;
  int16_t* x = c.box;
  const int16_t* p = c.plot;
  const auto move = [&](int32_t dx, int32_t dy) {
    x[kL] = N(x[kL] + dx);
    x[kR] = N(x[kR] + dx);
    x[kT] = N(x[kT] + dy);
    x[kB] = N(x[kB] + dy);
  };
  switch (c.linkKind) {
    case 1:
      if (x[kB] < p[kT]) move(0, int32_t{ch[kT]} - x[kT]);
      break;
    case 2: {
      const int32_t dl = int32_t{x[kL]} - ch[kL];
      if (p[kL] < x[kR] + dl / 2 && !kind2Seen) move(-dl, 0);
      kind2Seen = true;
      if (x[kT] > ch[kT]) {
        x[kT] = p[kT];
        x[kB] = p[kB];
      }
      break;
    }
    case 3: {
      const int32_t db = int32_t{x[kB]} - ch[kB];
      if (p[kB] < x[kT] + db && !kind3Seen) move(0, -db);
      kind3Seen = true;
      break;
    }
    case 7: {
      const int32_t dr = int32_t{ch[kR]} - x[kR];
      if (x[kL] + dr / 4 < p[kR]) move(dr / 2, 0);
      break;
    }
    default: break;
  }
  const chartkit::Rect32 box{x[kL], x[kT], x[kR], x[kB]};
  const bool turned = c.rotation == 2 || c.rotation == 3;
  if (turned) {
    const chartkit::Point32 centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    chartkit::TurnedGroupStart(d.out, box, centre, c.rotation == 2 ? 900 : 2700);
  }
  if (c.frame) {
    chartkit::SetBackMode(d.out, 2);
    chartkit::Rectangle(d.out, box);
  }
  uint16_t mode = 1;
  if (c.textColor == chartkit::kNearestWhite) {
    chartkit::SetBackColor(d.out, chartkit::kNearestBlack);
    mode = 2;
  }
  chartkit::SetBackMode(d.out, mode);
  chartkit::SetFont(d.out, c.font);
  chartkit::SetTextAlign(d.out, 3);
  chartkit::TextFrame(d.out, box, c.text, c.textLength);
  if (turned) chartkit::TurnedGroupDone(d.out);
  chartkit::SetBackMode(d.out, 1);
}

// The chart's text boxes, read from the CHART record to the EOF; the
// reader is put back where it was.
void TextBoxPass(Doc& d) {
  State& s = d.state;
  ChartModel& c = s.chart;
  if (c.chartRecord == 0) return;
  const Save kept = d.save;
  const uint32_t position = s.reader.Tell();
  s.reader.Seek(c.chartRecord);
  d.save.consumed = 0;
  d.save.recordLength = 0;
  c.depth = 0;
  c.lastType = 0;
  bool kind2Seen = false;
  bool kind3Seen = false;
  for (;;) {
    const int32_t type = ReadHeader(d);
    if (type < 0 || type == kEof) break;
    switch (type) {
      case kLineFormat: {
        const uint16_t keepType = c.type;
        c.type = 18;  // no series' pen here
        ReadLineFormat(d);
        c.type = keepType;
        break;
      }
      case kAreaFormat: ReadAreaFormat(d, false); break;
      case kSeriesText: {
        const uint16_t length = ReadSeriesText(d, c.text);
        c.textLength = static_cast<uint16_t>(std::strlen(c.text) < length ? std::strlen(c.text) : length);
        for (uint16_t i = 0; i < c.textLength; ++i) {
          if (static_cast<unsigned char>(c.text[i]) < 32) c.text[i] = ' ';
        }
        break;
      }
      case kText: ReadText(d, true); break;
      case kFontX: {
        uint16_t n = BodyWord(d);
        if (s.level == 5 && n != 0) --n;
        if (ChooseFont(d, n) && s.level == 5) c.font.height = static_cast<int16_t>(c.font.height / 2);
        break;
      }
      case kObjectLink: c.linkKind = BodyWord(d); break;
      case kLineObject:
        for (int32_t& v : c.line) v = static_cast<int32_t>(BodyDword(d));
        break;
      case kFrame: c.frame = true; break;
      case kBegin: Push(c); break;
      case kEnd:
        switch (Pop(c)) {
          case kText:
            if (c.textLength != 0) DrawTextBox(d, kind2Seen, kind3Seen);
            c.textLength = 0;
            break;
          case kLineObject: chartkit::Line(d.out, {c.line[0], c.line[1]}, {c.line[2], c.line[3]}); break;
          default: break;
        }
        break;
      default: break;
    }
    c.lastType = static_cast<uint16_t>(type);
    SkipRecord(d);
  }
  s.reader.Seek(position);
  d.save = kept;
}

}  // namespace

namespace {

// Two places are the same when they are the same but for the reader's
// buffer (how much of the file it holds depends on where it was before).
bool SamePlace(Save a, Save b) {
  for (Save* p : {&a, &b}) {
    p->bufferCount = 0;
    p->bufferIndex = 0;
    p->bufferPosition = 0;
  }
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The section read again from its beginning, output discarded, up to the
// break where the SaveData is the place being returned to: the chart
// model and the builder's values are then those a read that stopped there
// left. The SaveData is the place again afterwards.
void ReplayToPlace(Doc& d) {
  State& s = d.state;
  const Save place = d.save;
  d.save = s.chartBegin;
  if (s.reader.Seek(d.save.position) != 0) {
    d.save = place;
    return;
  }
  bool first = true;
  auto read = [&d, &first]() -> int16_t {
    if (first) {
      first = false;
      ChartSection(d);
    }
    return ReadChart(d);
  };
  auto atPlace = [&d, &place]() -> bool {
    Save now = d.save;
    now.position = d.state.reader.Tell();
    return SamePlace(now, place);
  };
  sf::RunSilently(d.out, sf::CallRef<int16_t>(read), sf::CallRef<bool>(atPlace), sf::ReplayLimits{});
  d.save = place;
  s.reader.Seek(place.position);
}

// The section's end once the chart is drawn: its text boxes, the reader
// behind its EOF.
int16_t FinishChart(Doc& d) {
  TextBoxPass(d);
  d.state.reader.Seek(d.state.chart.eofPosition);
  d.save.consumed = 0;
  d.save.recordLength = 0;
  d.save.chartPhase = 2;
  return EndOfSection(d);
}

}  // namespace

void SeekChart(Doc& d) { d.state.chartReplayDue = d.save.chartPhase == 3; }

int16_t ReadChart(Doc& d) {
  State& s = d.state;
  ChartModel& c = s.chart;
  if (s.chartReplayDue) {
    s.chartReplayDue = false;
    ReplayToPlace(d);
  }
  if (d.save.chartPhase == 0 || d.save.chartPhase == 1) {
    if (d.save.chartPhase == 0) {
      FirstChartRecord(c);
      d.save.chartPhase = 1;
      d.save.drawProgress = 0xFFFF;
      d.save.drawSegment = 0;
      d.save.chartFlags = 0;
    }
    c.kind2Done = c.kind3Done = false;
    for (;;) {
      const int32_t type = ReadHeader(d);
      if (type < 0) {
        d.out.Break(SO_BREAK_EOF);
        return -1;
      }
      if (type == kEof) {
        SkipRecord(d);
        break;
      }
      if (IsBof(static_cast<uint16_t>(type))) {
        SkipRecord(d);
        continue;
      }
      RecordPassRecord(d, static_cast<uint16_t>(type));
      SkipRecord(d);
    }
    c.eofPosition = s.reader.Tell();
    if (c.valueColumn != kNoOrigin) {
      c.originRow = c.valueRow;
      c.originColumn = c.valueColumn;
    }
    if (c.firstDataCell == 0) {
      c.type = 18;
    } else {
      FinishValueAxis(d);
    }
    d.save.chartPhase = 3;
    if (d.save.drawProgress == 0xFFFF) {
      // No CHARTFORMAT: nothing is drawn but the text boxes.
      return FinishChart(d);
    }
    if (c.legend) {
      DrawLegend(d);
      s.reader.Seek(c.eofPosition);
      d.save.chartFlags |= kLegendDrawn;
      if (d.out.Break(SO_BREAK_VECTORRECORD)) return 0;
    } else {
      chartkit::SetFont(d.out, c.font);
    }
  }
  if (d.save.chartPhase == 3) {
    if (ChartDone(d) != 0) return 0;
    d.save.chartPhase = 4;
  }
  if (d.save.chartPhase == 4) return FinishChart(d);
  return EndOfSection(d);
}

}  // namespace excel
