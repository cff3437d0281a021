// Chart loading: the chart data stream, the choice and name of a worksheet
// chart, the chart settings and texts, the range names, the chart records,
// the cell values and point labels, and the axis.
//
// The chart data stream of a worksheet chart is the data of its 0x0323
// record (first word 7, then the chart number) continued in the 0x0324
// records that follow it; a chart file's is the file itself. It is gathered
// into memory once per load, so that every later walk over the chart's
// records (the values, the data labels, the text objects) is a pass over
// bytes. Every record body is read inside its own length (bytes past it
// read 0), so a short record cannot put the walk out of step.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "chart.hpp"
#include "sf/readers.hpp"
#include "sheet/sheet.hpp"

namespace lotusos2 {

namespace {

// A record body (or any span) read by offset; bytes past its end are 0.
struct View {
  const uint8_t* p = nullptr;
  uint32_t n = 0;
  uint8_t B(uint32_t o) const { return o < n ? p[o] : 0; }
  uint16_t W(uint32_t o) const { return static_cast<uint16_t>(B(o) | (B(o + 1) << 8)); }
  int32_t L(uint32_t o) const { return static_cast<int32_t>(W(o) | (uint32_t{W(o + 2)} << 16)); }
  // A double; not finite counts as 0.
  double D(uint32_t o) const {
    uint8_t b[8];
    for (uint32_t i = 0; i < 8; ++i) b[i] = B(o + i);
    double v = 0;
    std::memcpy(&v, b, sizeof v);
    return std::isfinite(v) ? v : 0.0;
  }
  // The text at o, at most `most` characters, into out (terminated).
  void Text(uint32_t o, uint32_t count, uint32_t most, char* out) const {
    uint32_t k = 0;
    for (; k < std::min(count, most) && o + k < n; ++k) out[k] = static_cast<char>(p[o + k]);
    out[k] = 0;
  }
};

int16_t Narrow(int64_t v) { return sheet::SaturateToInt16(v); }

// By value: the description's fields are packed, and std::min and std::max
// would bind references to them.
template <class T>
T Larger(T a, T b) {
  return a < b ? b : a;
}
template <class T>
T Smaller(T a, T b) {
  return b < a ? b : a;
}

ColourItem ItemAt(const View& b, uint32_t o) {
  ColourItem c{};
  c.colour = b.L(o);
  if ((static_cast<uint32_t>(c.colour) & 0xFF000000u) != 0) c.colour = 0;
  c.second = b.L(o + 4);
  c.style = b.B(o + 8);
  c.on = b.B(o + 9);
  return c;
}
Attributes AttributesAt(const View& b, uint32_t o) { return {ItemAt(b, o), ItemAt(b, o + 10)}; }

// Attribute record, 2 bytes, style, 2 bytes, 32-bit colour, position.
TextBlock TextBlockAt(const View& b, uint32_t o) {
  TextBlock t{};
  t.frame = AttributesAt(b, o);
  t.style = b.B(o + 22);
  t.colour = b.L(o + 25);
  t.position = b.B(o + 29);
  return t;
}

// Reads `n` bytes of the file at `position` onto the end of `out`.
void AppendFileBytes(Doc& d, uint32_t position, uint32_t n, std::vector<uint8_t>& out) {
  const size_t at = out.size();
  out.resize(at + n);
  Seek(d, position);
  uint32_t got = 0;
  while (got < n) {
    const auto span = sf::FilterStreamBuffered(d.fs());
    if (span.empty()) break;
    const size_t part = std::min<size_t>(span.size(), n - got);
    std::memcpy(out.data() + at + got, span.data(), part);
    sf::FilterStreamSkip(d.fs(), part);
    got += static_cast<uint32_t>(part);
  }
  out.resize(at + got);
}

// ---- range names ----

void ReadNames(Doc& d) {
  ChartWork& w = d.state.chart;
  if (w.namesRead) return;
  w.namesRead = true;
  Seek(d, 0);
  Header h;
  while (ReadHeader(d, h) && h.type != kEndOfSheets) {
    if (h.type != kRangeNames && h.type != kRanges) {
      ReadBody(d, h, 0);
      continue;
    }
    const View b{ReadBody(d, h, h.length), h.length};
    if (h.type == kRangeNames) {
      // kind, id, 2, name length, 2, count c, c bytes, the name.
      uint32_t o = 0;
      while (o + 11 <= b.n) {
        const uint16_t id = b.W(o + 1);
        const uint32_t length = b.W(o + 5);
        const uint32_t name = o + 11 + b.W(o + 9);
        if (length == 4 && b.B(name) == 0x19 && b.B(name + 2) == 'G' && name + 4 <= b.n) {
          w.names.push_back({b.B(name + 1), b.B(name + 3), id});
        }
        o = name + length;
      }
    } else {
      for (uint32_t o = 0; o + 28 <= b.n; o += 28) {
        w.ranges.push_back({b.W(o + 14), AddressAt(b.p + o + 16), AddressAt(b.p + o + 22)});
      }
    }
  }
}

const Range* FindRange(const Doc& d, uint8_t chart, uint8_t c) {
  const ChartWork& w = d.state.chart;
  for (const RangeName& n : w.names) {
    if (n.chart != chart || n.c != c) continue;
    for (const Range& r : w.ranges) {
      if (r.id == n.id) return &r;
    }
    return nullptr;
  }
  return nullptr;
}

// ---- the chart data stream ----

// The 0x0323 records of the chart block after 0x0321 (to 0x0322), found
// once.
const std::vector<ChartEntry>& ChartEntries(Doc& d) {
  ChartWork& w = d.state.chart;
  if (w.entriesRead) return w.entries;
  w.entriesRead = true;
  if (d.state.p0321 == kNone) return w.entries;
  Seek(d, d.state.p0321);
  Header h;
  if (!ReadHeader(d, h)) return w.entries;
  ReadBody(d, h, 0);
  while (ReadHeader(d, h) && h.type != kChartsEnd && h.type != kEndOfSheets && h.type != kEndOfCharts) {
    const View b{ReadBody(d, h, 4), h.length};
    if (h.type == kChartEntry) w.entries.push_back({h.start, h.length, b.W(0), b.W(2)});
  }
  return w.entries;
}

View EntryBody(Doc& d, const ChartEntry& e) {
  Seek(d, e.start);
  Header h;
  if (!ReadHeader(d, h)) return {};
  return {ReadBody(d, h, h.length), h.length};
}

// The number of the chart `index` (the index-th 0x0323 of first word 5),
// 0 for none.
uint8_t ChartNumber(Doc& d, uint16_t index) {
  uint32_t seen = 0;
  for (const ChartEntry& e : ChartEntries(d)) {
    if (e.kind == 5 && seen++ == index) return static_cast<uint8_t>(e.second);
  }
  return 0;
}

// The data of the chart's 0x0323 record (first word 7, the chart number,
// a count w and w + 4 bytes) and of the 0x0324 records after it.
void GatherPieces(Doc& d, uint8_t number, std::vector<uint8_t>& out) {
  uint32_t next = kNone;
  for (const ChartEntry& e : ChartEntries(d)) {
    if (e.kind != 7 || e.second != number) continue;
    const View b = EntryBody(d, e);
    const uint32_t from = 10u + b.W(4);
    if (from < b.n) out.insert(out.end(), b.p + from, b.p + b.n);
    next = e.start + 4u + e.length;
    break;
  }
  if (next == kNone) return;
  Seek(d, next);
  Header h;
  while (ReadHeader(d, h) && h.type == kChartMore) {
    const View b{ReadBody(d, h, h.length), h.length};
    const uint32_t length = std::min<uint32_t>(b.W(4), h.length >= 6 ? h.length - 6u : 0u);
    out.insert(out.end(), b.p + 6, b.p + 6 + length);
  }
}

// ---- the chart settings and texts (0x0323, first words 5 and 6) ----

constexpr uint8_t MapStyle(uint8_t s) {
  switch (s) {
    case 0: return 0;
    case 1: case 255: return 16;
    case 2: case 5: return 14;
    case 3: return 13;
    case 4: return 12;
    case 6: case 7: return 11;
    case 8: return 15;
    default: return s;
  }
}

void SetChartKind(ChartDescription& c, uint8_t k) {
  switch (k) {
    case 1: case 7: c.type = 1; break;
    case 2: c.type = 4; break;
    case 3: c.type = 1; c.stacked = 3; break;
    case 4: c.type = 5; c.subType = 3; break;
    case 5: c.type = 7; c.subType = 1; break;
    case 0x81: c.type = 1; c.subType = 2; break;
    case 0x82: c.type = 2; break;
    case 0: c.type = 0; break;
    default: c.type = 0; c.subType = 0; break;
  }
}

void ReadSettings(ChartDescription& c, const View& b) {
  const uint32_t o = 7u + b.W(3);
  for (uint32_t i = 0; i < 6; ++i) {
    if (const uint8_t colour = b.B(o + 20 + i); colour != 0) c.series[i].colour = colour;
    c.series[i].style = MapStyle(b.B(o + 27 + i));
  }
  const uint8_t grid = b.B(o + 42);
  if (grid & 1) c.axisFlags |= 0x02;
  if (grid & 2) c.axisFlags |= 0x04;
  SetChartKind(c, b.B(o + 44));
  for (uint32_t i = 0; i < 6; ++i) {
    switch (b.B(o + 66 + i)) {
      case 0: c.series[i].drawingType = 5; break;
      case 1: c.series[i].drawingType = 1; break;
      case 2: c.series[i].drawingType = 4; break;
      case 3: c.series[i].drawingType = 8; break;
      case 4: c.series[i].drawingType = 2; break;
      default: break;
    }
  }
  if (const uint8_t a = b.B(o + 78); a == 0 || a == 2) c.axisFlags |= 0x05;
  c.categoryTitle = b.B(o + 79) != 0 ? 1 : 0;
  c.settingsKept = b.B(o + 81);
  c.labelOrder = b.B(o + 83);
  c.valueOrder = b.B(o + 84);
  c.axes[0].text.colour = b.B(o + 85);
  c.axes[1].text.colour = b.B(o + 86);
  c.settingsWords[0] = b.W(o + 100);
  c.settingsWords[1] = b.W(o + 102);
}

void ReadSettingText(ChartDescription& c, const View& b) {
  const uint16_t which = b.W(2);
  const uint32_t o = 8u + b.W(4);
  const uint32_t length = b.W(o);
  if (b.B(o + 2) != c.chartNumber) return;
  const uint32_t at = o + 4;
  if (which < kMaxSeries) {
    b.Text(at, length, kSeriesNameSize - 1, c.series[which].name);
  } else if (which == 24 || which == 25) {
    b.Text(at, length, kSeriesNameSize - 1, c.labelTexts[which - 24]);
  } else if (which == 27) {
    b.Text(at, length, kTitleSize - 1, c.titles[kCategoryTitle]);
  } else if (which == 28) {
    b.Text(at, length, kTitleSize - 1, c.titles[kValueTitle]);
  } else if (which == 30) {
    b.Text(at, length, kTitleSize - 1, c.titles[kTitle]);
  } else if (which == 31) {
    b.Text(at, length, kTitleSize - 1, c.titles[kSubtitle]);
  }
}

// ---- defaults ----

void Defaults(ChartDescription& c) {
  std::memset(&c, 0, sizeof c);
  c.header.size = sizeof c.header;
  c.header.left = -100;
  c.header.top = 2100;
  c.header.right = 3100;
  c.header.bottom = -100;
  c.header.xUnitsPerInch = 144;
  c.header.yUnitsPerInch = 144;
  c.header.flags = SO_VECFLAG_NOPALETTE | SO_VECFLAG_YUP;
  c.header.background = 0x00FFFFFF;
  c.plot = {675, 1379, 2325, 621};
  c.legendBox = {2475, 1379, 3000, 999};
  c.titleBoxes[kTitle] = {675, 2000, 2325, 1665};
  c.titleBoxes[kSubtitle] = {675, 1565, 2325, 1230};
  c.pieX = 1200;
  c.pieY = 1000;
  c.pieRadius = 950;
  constexpr uint8_t kColours[6] = {1, 2, 3, 4, 6, 5};
  for (int i = 0; i < 6; ++i) {
    c.series[i].colour = kColours[i];
    c.series[i].style = 16;
  }
  for (TextBlock& t : c.titleBlocks) t.shown = 1;
  c.firstValues = kNone;
}

// ---- the chart records ----

struct ValuesRecord {
  uint8_t series;
  uint16_t first;
  uint32_t count;
  uint32_t at;  // index into the gathered values
};

struct RecordPass {
  ChartDescription& c;
  bool chartFile;
  std::vector<ValuesRecord>& valueRecords;
  std::vector<double>& values;
  std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>>& dataLabels;
  bool report;
  bool frameGiven = false;
};

Box BoxOf(const View& b, uint32_t o) {  // left, bottom, right, top
  return {Narrow(b.L(o)), Narrow(b.L(o + 12)), Narrow(b.L(o + 8)), Narrow(b.L(o + 4))};
}

void TakeValue(ChartDescription& c, Series& s, double v) {
  s.maximum = Larger<double>(s.maximum, v);
  s.minimum = Smaller<double>(s.minimum, v);
  s.sum += v;
  c.overallMaximum = Larger<double>(c.overallMaximum, v);
  c.overallMinimum = Smaller<double>(c.overallMinimum, v);
}

void ChartRecord(RecordPass& p, uint16_t type, const View& b, uint32_t position) {
  ChartDescription& c = p.c;
  auto series = [&]() -> Series* { return b.B(0) < kMaxSeries ? &c.series[b.B(0)] : nullptr; };
  switch (type) {
    case 0x2003: {
      uint32_t colour = chart::ColourFromIndex(b.L(10));
      if (colour == 0) colour = 0x00FFFFFF;
      c.header.background = colour;
      break;
    }
    case 0x2004: {
      c.plotArea = AttributesAt(b, 0);
      c.grid = ItemAt(b, 21);
      const uint8_t t = b.B(33);
      uint8_t flags = 0;
      if (t == 2 || t == 4 || t == 5) flags |= 0x08;
      if (t == 3 || t == 4 || t == 5) flags |= 0x10;
      if (t == 5) flags |= 0x20;
      if (b.B(39) != 0) flags |= 0x02;
      if (b.B(40) != 0) flags |= 0x04;
      c.axisFlags = flags;
      break;
    }
    case 0x2005:
      c.legendFrame = AttributesAt(b, 0);
      c.legendText = TextBlockAt(b, 21);
      c.legendByte = b.B(52);
      c.legendShown = b.B(54);
      break;
    case 0x2006: {
      if (!p.chartFile && c.type != 0) break;
      uint16_t t = b.W(0);
      uint16_t sub = b.W(2);
      if (t == 20) t = sub = 0;
      c.type = static_cast<uint8_t>(t);
      c.subType = static_cast<uint8_t>(sub);
      c.stacked = b.W(4) == 3 ? 3 : 0;
      int drawing = -1;
      if (t == 2) drawing = 2;
      if (t == 3 || t == 7) drawing = 8;
      if (t == 4) drawing = 5;
      if (t == 5) drawing = 0;
      if (drawing >= 0) {
        for (Series& s : c.series) s.drawingType = static_cast<uint8_t>(drawing);
      }
      break;
    }
    case 0x2007: c.setting = b.B(1); break;
    case 0x2008:
      if (Series* s = series()) {
        s->labelPosition = b.B(2) == 2 ? b.B(3) : 0;
        s->keptWord = b.W(4);
        s->keptBits = static_cast<uint8_t>((b.B(8) & 1) | ((b.B(9) & 1) << 1) | ((b.B(10) & 1) << 2));
        s->keptByte = b.B(33);
        s->attributes[0] = AttributesAt(b, 42);
        s->attributes[1] = AttributesAt(b, 63);
        s->attributes[2] = AttributesAt(b, 83);
        s->marker = b.B(104);
        s->keptValue = b.L(105);
      }
      break;
    case 0x2009:
      if (Series* s = series()) {
        const uint32_t count = std::min<uint32_t>(b.W(1), b.n > 5 ? (b.n - 5) / 8 : 0);
        c.worksheet = 0;
        c.seriesCount = Larger<uint16_t>(c.seriesCount, static_cast<uint16_t>(b.B(0) + 1));
        c.pointCount = Larger<uint16_t>(c.pointCount, static_cast<uint16_t>(std::min<uint32_t>(count, kMaxPoints)));
        if (c.firstValues == kNone) c.firstValues = position;
        p.valueRecords.push_back({b.B(0), b.W(3), count, static_cast<uint32_t>(p.values.size())});
        for (uint32_t i = 0; i < count; ++i) {
          const double v = b.D(5 + 8 * i);
          p.values.push_back(v);
          TakeValue(c, *s, v);
        }
      }
      break;
    case 0x200A: {
      // Read only by the drawing: the first of each series and point.
      const uint32_t key = (uint32_t{b.B(0)} << 16) | b.W(1);
      const uint32_t text = position + 4 + 5;
      p.dataLabels.emplace(key, std::make_pair(text, b.n > 5 ? b.n - 5 : 0u));
      break;
    }
    case 0x200B:
      if (Series* s = series()) b.Text(1, b.n > 1 ? b.n - 1 : 0, kSeriesNameSize - 1, s->name);
      break;
    case 0x200D:
      if (const uint16_t point = b.W(0); point < kLabelSlots) b.Text(4, b.n > 4 ? b.n - 4 : 0, 16, c.labels[point]);
      break;
    case 0x200E:
    case 0x200F: {
      AxisRecord& a = c.axes[type - 0x200E];
      a.text = TextBlockAt(b, 0);
      a.pen = ItemAt(b, 31);
      a.tickStyle = b.B(84);
      break;
    }
    case 0x2019:
    case 0x201A: {
      TextAttributes& t = c.textAttributes[type - 0x2019];
      t.text = TextBlockAt(b, 0);
      t.word = b.W(31);
      t.bytes[0] = b.B(33);
      t.bytes[1] = b.B(34);
      break;
    }
    case 0x2033:
    case 0x2034:
    case 0x2035:
    case 0x2051: {
      TextBlock& t = c.titleBlocks[type == 0x2051 ? kSubtitle : type - 0x2033];
      t = TextBlockAt(b, 0);
      t.shown = b.B(31);
      break;
    }
    case 0x2037:
    case 0x2038:
    case 0x2039:
    case 0x2052:
      b.Text(0, b.n, kTitleSize - 1, c.titles[type == 0x2052 ? kSubtitle : type - 0x2037]);
      break;
    case 0x203B:
      c.pieX = Narrow(b.L(0));
      c.pieY = Narrow(b.L(4));
      c.pieRadius = Narrow(b.L(8));
      c.pieGiven = 1;
      break;
    case 0x203C:
      if (Series* s = series()) {
        ColourItem item{};
        item.colour = b.L(2);
        if ((static_cast<uint32_t>(item.colour) & 0xFF000000u) != 0) item.colour = 0;
        item.second = 1;
        item.style = 7;
        item.on = static_cast<uint8_t>(b.L(7) & 0xFF);
        for (int i = 0; i < 3; ++i) s->attributes[i] = {item, item};
      }
      break;
    case 0x2041:
      if (Series* s = series(); s != nullptr && c.type == 1) {
        const uint8_t v = b.B(1);
        if (v == 1) s->drawingType = 1;
        if (v == 2) s->drawingType = 8;
        if (v == 3) s->drawingType = 2;
      }
      break;
    case 0x2054: {
      if (c.type == 0 && c.subType == 0) break;
      // Worked out wide: the record's values are any 32-bit values.
      int64_t left = b.L(1), bottom = b.L(5), right = b.L(9), top = b.L(13);
      if (c.subType == 3) right -= (right - left) / 5;
      if (c.subType == 2) {
        const int64_t dx = (right - left) / 6, dy = (top - bottom) / 6;
        left += dx;
        right -= dx;
        bottom += dy;
        top -= dy;
      }
      c.plot = {Narrow(left), Narrow(top), Narrow(right), Narrow(bottom)};
      c.plotGiven = 1;
      if (c.pieGiven == 0) {
        c.pieX = Narrow((int32_t{c.plot.left} + c.plot.right) / 2);
        c.pieY = Narrow((int32_t{c.plot.bottom} + c.plot.top) / 2);
        const int32_t w = std::abs(int32_t{c.plot.right} - c.plot.left);
        const int32_t h = std::abs(int32_t{c.plot.top} - c.plot.bottom);
        c.pieRadius = Narrow(std::min(w, h) * 2 / 5);
      }
      break;
    }
    case 0x2055: {
      const Box box = BoxOf(b, 4);
      switch (b.B(0)) {
        case 0: c.legendBox = box; c.legendShown = 1; break;
        case 1: c.titleBoxes[kTitle] = box; break;
        case 2: c.titleBoxes[kCategoryTitle] = box; break;
        case 3: c.titleBoxes[kValueTitle] = box; break;
        default: break;
      }
      break;
    }
    case 0x2056:
      if (c.subType == 3) {
        const int16_t x = Narrow(b.L(32)), y = Narrow(b.L(36));
        c.legendBox = {x, y, x, y};
        Box& t = c.titleBoxes[kTitle];
        const int64_t dx = b.L(40), dy = b.L(44);
        t = {Narrow(t.left + dx), Narrow(t.top + dy), Narrow(t.right + dx), Narrow(t.bottom + dy)};
      }
      break;
    case 0x2057:
      if (Series* s = series()) {
        s->attributes[3] = AttributesAt(b, 1);
        s->sum = b.D(22) * 100;
      }
      break;
    case 0x2058: {
      const Box frame = BoxOf(b, 0);
      c.header.left = frame.left;
      c.header.top = frame.top;
      c.header.right = frame.right;
      c.header.bottom = frame.bottom;
      // A resolution the host cannot draw by keeps the default.
      if (const double upi = b.D(16); upi >= 1 && upi <= 32767) {
        c.header.xUnitsPerInch = c.header.yUnitsPerInch = static_cast<uint16_t>(upi);
      }
      p.frameGiven = true;
      break;
    }
    default: break;
  }
}

// The chart records of the stream up to 0x20FF; the values of 0x2009
// records are gathered for the value table.
void ReadRecords(Doc& d, RecordPass& p) {
  const std::vector<uint8_t>& s = d.state.chart.stream;
  auto bad = [&] {
    ++d.state.chart.reports;
    if (p.report) d.out.ReportError(SO_ERROR_BADDATA);
  };
  uint32_t at = 0;
  bool first = p.chartFile;
  for (;;) {
    if (at + 4 > s.size()) {
      bad();
      return;
    }
    const uint16_t type = static_cast<uint16_t>(s[at] | (s[at + 1] << 8));
    const uint32_t length = static_cast<uint32_t>(s[at + 2] | (s[at + 3] << 8));
    if (type == 0xFFFF) {
      bad();
      return;
    }
    const uint32_t body = at + 4;
    const uint32_t end = static_cast<uint32_t>(std::min<size_t>(size_t{body} + length, s.size()));
    if (first) {
      first = false;
      if (type == kFileHeader) {
        at = end;
        continue;
      }
      bad();
    }
    if (type == kEndOfCharts) return;
    ChartRecord(p, type, View{s.data() + body, end - body}, at);
    if (body + length > s.size()) {
      bad();
      return;
    }
    at = end;
  }
}

// ---- the cells of a worksheet chart ----

uint64_t CellKey(uint32_t sheet, uint32_t column, uint32_t row) {
  return (uint64_t{sheet} << 32) | (uint64_t{column} << 16) | row;
}

bool Inside(const Address& a, const CellRef& first, const CellRef& last) {
  return a.sheet >= first.sheet && a.sheet <= last.sheet && a.column >= first.column && a.column <= last.column &&
         a.row >= first.row && a.row <= last.row;
}

// The packed integer of a run entry of kind 1.
double PackedValue(uint16_t w) {
  constexpr double kFactors[] = {5000.0, 500.0, 0.05, 0.005, 0.0005, 0.00005, 1.0 / 16, 1.0 / 64};
  const auto s = static_cast<int16_t>(w);
  if ((w & 1) == 0) return s >> 1;
  return (s >> 4) * kFactors[(w >> 1) & 7];
}

struct CellPass {
  ChartDescription& c;
  CellRef xFirst, xLast;
  bool hasX;
  std::unordered_map<uint64_t, double> numbers;
  uint32_t cells = 0;  // cell records walked
};

void Label(CellPass& p, const Address& a, const char* text, uint32_t length) {
  if (!p.hasX || !Inside(a, p.xFirst, p.xLast)) return;
  const int64_t col = a.column - p.xFirst.column, row = a.row - p.xFirst.row, sh = a.sheet - p.xFirst.sheet;
  const int64_t index = p.c.labelOrder != 0 ? (col + 1) * sh * (row + 1) + col + (col + 1) * row : (row + 1) * col + row;
  if (index < 0 || index >= kLabelSlots) return;
  char* slot = p.c.labels[index];
  const uint32_t n = std::min<uint32_t>(length, kLabelSize - 1);
  std::memcpy(slot, text, n);
  slot[n] = 0;
}

void Number(CellPass& p, const Address& a, double v) {
  p.numbers.emplace(CellKey(a.sheet, a.column, a.row), v);
  char text[40];
  const int n = chart::NumberText(v, 0, text);
  Label(p, a, text, static_cast<uint32_t>(n));
}

// A 10-byte real in a body; not finite (or beyond the double range) counts
// as 0.
double RealAt(const View& b, uint32_t o) {
  uint8_t ext[10];
  for (uint32_t i = 0; i < 10; ++i) ext[i] = b.B(o + i);
  bool finite = true;
  const double v = sf::ExtendedToDouble(ext, &finite);
  return finite && std::isfinite(v) ? v : 0.0;
}

// Calls f(row, kind, value) for each entry of a run up to its last row
// (value: the number of kinds 1 and 3); f returns true to stop.
template <class F>
void EachRunEntry(const View& b, F f) {
  const Address last = AddressAt(b.p);
  uint32_t row = AddressAt(b.p + 6).row;
  bool firstEntry = true;
  for (uint32_t o = 12; o < b.n;) {
    const uint8_t flag = b.B(o);
    const uint8_t kind = flag & 3;
    row = (firstEntry ? row : row + 1) + (flag >> 3);
    firstEntry = false;
    if (row > last.row) return;
    const double v = kind == 1 ? PackedValue(b.W(o + 5)) : kind == 3 ? RealAt(b, o + 5) : 0.0;
    if (f(row, kind, v)) return;
    o += kind == 1 ? 7 : kind == 2 ? 3 : kind == 3 ? 15 : 1;
  }
}

void ReadRun(CellPass& p, const View& b) {
  const Address first = AddressAt(b.p + 6);
  EachRunEntry(b, [&](uint32_t row, uint8_t kind, double v) {
    ++p.cells;
    if (kind == 1 || kind == 3) Number(p, {first.sheet, first.column, static_cast<uint16_t>(row)}, v);
    return false;
  });
}

void ReadCells(Doc& d, CellPass& p, uint16_t firstSheet) {
  const uint32_t start = firstSheet < 256 ? d.state.sheetStarts[firstSheet] : kNone;
  if (start == kNone) return;
  Seek(d, start);
  Header h;
  while (ReadHeader(d, h) && h.type != kEndOfSheets) {
    if (h.type != kNumberCell2 && h.type != kCellRun && h.type != kLabelCell && h.type != kStringResult) {
      ReadBody(d, h, 0);
      continue;
    }
    const View b{ReadBody(d, h, h.length), h.length};
    const Address a = AddressAt(b.p);
    ++p.cells;
    switch (h.type) {
      case kNumberCell2: Number(p, a, RealAt(b, 10)); break;
      case kCellRun: ReadRun(p, b); break;
      case kLabelCell: {
        const uint32_t n = std::min<uint32_t>(b.W(6), b.n > 12 ? b.n - 12 : 0);
        Label(p, a, reinterpret_cast<const char*>(b.p + 12), n);
        break;
      }
      case kStringResult: {
        const uint32_t n = std::min<uint32_t>(b.W(6), b.n > 8 ? b.n - 8 : 0);
        Label(p, a, reinterpret_cast<const char*>(b.p + 8), n);
        break;
      }
      default: break;
    }
  }
}

// The cell of point `point` of a series range (value order: along rows
// first), clamped to the range's last cell; false when the range holds no
// cell.
bool PointCell(const Series& s, bool rowsFirst, uint32_t point, Address& out) {
  const int64_t m = int64_t{s.last.column} - s.first.column + 1;
  const int64_t o = int64_t{s.last.row} - s.first.row + 1;
  const int64_t t = m * o;
  if (m <= 0 || o <= 0 || s.last.sheet < s.first.sheet) return false;
  const int64_t sheet = s.first.sheet + point / t;
  const int64_t within = point % t;
  int64_t column = 0, row = 0;
  if (rowsFirst) {
    column = s.first.column + within % m;
    row = s.first.row + within / m;
  } else {
    column = s.first.column + within / o;
    row = s.first.row + within % o;
  }
  if (sheet > s.last.sheet) {
    out = {s.last.sheet, s.last.column, s.last.row};
  } else {
    out = {static_cast<uint16_t>(sheet), static_cast<uint16_t>(column), static_cast<uint16_t>(row)};
  }
  return true;
}

// The value of `row` in a run (its entries of kinds 1 and 3); false when
// the run has none there.
bool RunValue(const View& b, uint32_t wanted, double& v) {
  bool found = false;
  EachRunEntry(b, [&](uint32_t row, uint8_t kind, double value) {
    if (row < wanted) return false;
    found = row == wanted && (kind == 1 || kind == 3);
    if (found) v = value;
    return true;
  });
  return found;
}

// An empty series name from the first cell of the range 0x19, chart
// number, 'G', 'F' + i: a label or string result as it stands, a number as
// its number text.
void SeriesNamesFromCells(Doc& d, ChartDescription& c) {
  for (int i = 0; i < c.seriesCount; ++i) {
    Series& s = c.series[i];
    if (s.name[0] != 0) continue;
    const Range* r = FindRange(d, c.chartNumber, static_cast<uint8_t>('F' + i));
    if (r == nullptr || r->first.sheet >= 256 || d.state.sheetStarts[r->first.sheet] == kNone) continue;
    const Address want = r->first;
    Seek(d, d.state.sheetStarts[want.sheet]);
    Header h;
    while (ReadHeader(d, h) && h.type != kEndOfSheets) {
      if (h.type != kCellRun && h.type != kLabelCell && h.type != kNumberCell2 && h.type != kStringResult) {
        ReadBody(d, h, 0);
        continue;
      }
      const View b{ReadBody(d, h, h.length), h.length};
      const Address a = AddressAt(b.p);  // a run's last cell
      const uint64_t at = CellKey(a.sheet, a.column, a.row), wanted = CellKey(want.sheet, want.column, want.row);
      if (at < wanted) continue;
      char text[40];
      if (h.type == kCellRun) {
        const Address first = AddressAt(b.p + 6);
        if (CellKey(first.sheet, first.column, first.row) > wanted) break;
        double v = 0;
        if (RunValue(b, want.row, v)) {
          const int n = chart::NumberText(v, c.axis.exponent, text);
          View{reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(n)}.Text(0, 40, kSeriesNameSize - 1, s.name);
        }
        break;
      }
      if (at > wanted) break;
      if (h.type == kLabelCell) {
        b.Text(12, Smaller<uint32_t>(b.W(6), b.n > 12 ? b.n - 12 : 0), kSeriesNameSize - 1, s.name);
      } else if (h.type == kStringResult) {
        b.Text(8, Smaller<uint32_t>(b.W(6), b.n > 8 ? b.n - 8 : 0), kSeriesNameSize - 1, s.name);
      } else {
        const int n = chart::NumberText(RealAt(b, 10), c.axis.exponent, text);
        View{reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(n)}.Text(0, 40, kSeriesNameSize - 1, s.name);
      }
      break;
    }
  }
}

void WorksheetValues(Doc& d, ChartDescription& c) {
  ReadNames(d);
  CellPass p{c, {}, {}, false, {}};
  if (const Range* x = FindRange(d, c.chartNumber, '?')) {
    p.hasX = true;
    p.xFirst = {x->first.sheet, x->first.column, x->first.row};
    p.xLast = {x->last.sheet, x->last.column, x->last.row};
  }
  uint16_t firstSheet = p.hasX ? p.xFirst.sheet : 0xFFFF;
  for (int i = 0; i < c.seriesCount; ++i) {
    if (c.series[i].hasRange) firstSheet = Smaller<uint16_t>(firstSheet, c.series[i].first.sheet);
  }
  ReadCells(d, p, firstSheet);
  // An X range far larger than the cells the file holds would draw
  // thousands of empty points from a few bytes: a chart has at most as
  // many points as there are cell records (runs counted by their entries).
  c.pointCount = static_cast<uint16_t>(Smaller<uint32_t>(c.pointCount, Larger<uint32_t>(p.cells, 1)));
  // The series' maxima, minima and sums over the cells of their ranges.
  for (const auto& [key, v] : p.numbers) {
    const Address a{static_cast<uint16_t>(key >> 32), static_cast<uint16_t>(key >> 16), static_cast<uint16_t>(key)};
    for (int i = 0; i < c.seriesCount; ++i) {
      Series& s = c.series[i];
      if (s.hasRange && Inside(a, s.first, s.last)) TakeValue(c, s, v);
    }
  }
  ChartWork& w = d.state.chart;
  w.points = c.pointCount;
  w.values.assign(size_t{c.seriesCount} * c.pointCount, 0.0);
  for (int i = 0; i < c.seriesCount; ++i) {
    const Series& s = c.series[i];
    if (!s.hasRange) continue;
    for (uint32_t j = 0; j < c.pointCount; ++j) {
      Address a;
      if (!PointCell(s, c.valueOrder != 0, j, a)) break;
      const auto it = p.numbers.find(CellKey(a.sheet, a.column, a.row));
      if (it != p.numbers.end()) w.values[static_cast<size_t>(i) * c.pointCount + j] = it->second;
    }
  }
}

void OwnValues(Doc& d, const ChartDescription& c, const std::vector<ValuesRecord>& records,
               const std::vector<double>& values) {
  ChartWork& w = d.state.chart;
  w.points = c.pointCount;
  w.values.assign(size_t{c.seriesCount} * c.pointCount, 0.0);
  std::vector<bool> filled(w.values.size(), false);
  for (const ValuesRecord& r : records) {
    if (r.series >= c.seriesCount) continue;
    for (uint32_t k = 0; k < r.count && r.first + k < c.pointCount; ++k) {
      const size_t at = size_t{r.series} * c.pointCount + r.first + k;
      if (filled[at]) continue;
      filled[at] = true;
      w.values[at] = values[r.at + k];
    }
  }
}

void Scale(ChartDescription& c) {
  double maximum = c.overallMaximum, minimum = c.overallMinimum;
  if (c.stacked != 0) {
    maximum = minimum = 0;
    for (int i = 0; i < c.seriesCount; ++i) {
      maximum += c.series[i].maximum;
      if (c.series[i].minimum < 0) minimum += c.series[i].minimum;
    }
  }
  const chart::AxisScale a = chart::ScaleAxis(maximum, minimum);
  c.axis.maximum = a.maximum;
  c.axis.minimum = a.minimum;
  c.axis.range = a.range;
  c.axis.exponent = a.exponent;
  c.axis.ticks = a.ticks;
  c.axis.zeroLine = chart::ZeroLine(a, c.plot.bottom, c.plot.top);
}

}  // namespace

namespace {

bool LoadAfresh(Doc& d, ChartDescription& c, uint16_t index, bool report) {
  ChartWork& w = d.state.chart;
  Defaults(c);
  w.chart = index;
  w.stream.clear();
  w.values.clear();
  w.dataLabels.clear();
  w.points = 0;
  const bool chartFile = d.state.fileId != kWorksheet;
  if (chartFile) {
    AppendFileBytes(d, 0, d.state.dataSize, w.stream);
  } else {
    c.worksheet = 1;
    c.chartNumber = ChartNumber(d, index);
    if (c.chartNumber == 0) return false;
    std::snprintf(c.sectionName, sizeof c.sectionName, "Chart %u", unsigned{c.chartNumber});
    GatherPieces(d, c.chartNumber, w.stream);
    for (const ChartEntry& e : ChartEntries(d)) {
      if (e.kind == 5 && static_cast<uint8_t>(e.second) == c.chartNumber) ReadSettings(c, EntryBody(d, e));
      if (e.kind == 6) ReadSettingText(c, EntryBody(d, e));
    }
    ReadNames(d);
    if (const Range* x = FindRange(d, c.chartNumber, '?')) {
      const int64_t cells = (int64_t{x->last.sheet} - x->first.sheet + 1) *
                            (int64_t{x->last.column} - x->first.column + 1) *
                            (int64_t{x->last.row} - x->first.row + 1);
      const bool reversed = x->last.sheet < x->first.sheet || x->last.column < x->first.column ||
                            x->last.row < x->first.row;
      c.pointCount = reversed ? 0 : static_cast<uint16_t>(std::clamp<int64_t>(cells, 0, kMaxPoints));
    }
  }

  // Until a series record says otherwise, a series is drawn in its colour
  // and fill style (the settings' or the defaults), solid lines of width 1.
  for (Series& s : c.series) {
    if (s.colour == 0) continue;
    const ColourItem line{s.colour, 1, 0, 1};
    const ColourItem fill{s.colour, 1, s.style, 1};
    for (Attributes& a : s.attributes) a = {line, fill};
  }

  std::vector<ValuesRecord> valueRecords;
  std::vector<double> values;
  RecordPass pass{c, chartFile, valueRecords, values, w.dataLabels, report};
  ReadRecords(d, pass);

  if (!chartFile) {
    // The series count from the range names (the last one wins), then
    // each series' range.
    for (const RangeName& n : w.names) {
      if (n.chart != c.chartNumber) continue;
      if (n.c >= '9' && n.c <= '>') c.seriesCount = static_cast<uint16_t>(n.c - '8');
      if (n.c > 'S') c.seriesCount = static_cast<uint16_t>(std::min(n.c - 'S', kMaxSeries));
    }
    for (int i = 0; i < c.seriesCount; ++i) {
      const uint8_t code = static_cast<uint8_t>(i < 6 ? '9' + i : 'T' + i);
      if (const Range* r = FindRange(d, c.chartNumber, code)) {
        Series& s = c.series[i];
        s.hasRange = 1;
        s.first = {r->first.sheet, r->first.column, r->first.row};
        s.last = {r->last.sheet, r->last.column, r->last.row};
      }
    }
  }
  if (c.plotGiven == 0 && pass.frameGiven) {
    // Without a plot record the plot is the frame's middle third.
    const int32_t dx = (int32_t{c.header.right} - c.header.left) / 3;
    const int32_t dy = (int32_t{c.header.top} - c.header.bottom) / 3;
    c.plot = {Narrow(c.header.left + dx), Narrow(c.header.top - dy), Narrow(c.header.right - dx),
              Narrow(c.header.bottom + dy)};
  }
  if (c.pointCount == 0) return false;  // not shown: its cells are not walked
  if (c.worksheet != 0) {
    WorksheetValues(d, c);
  } else {
    OwnValues(d, c, valueRecords, values);
  }
  double total = 0;
  for (int j = 0; j < c.pointCount; ++j) total += std::fabs(PointValue(d, 0, j));
  c.pieTotal = total == 0 || !std::isfinite(total) ? 1.0 : total;
  Scale(c);
  if (!chartFile) SeriesNamesFromCells(d, c);
  return c.pointCount > 0;
}

}  // namespace

// A chart is loaded once for as long as it is the current one: the section
// call at every return to a place, and the look for the next chart that
// loads, take the kept result (and report the damage the load found).
bool LoadChart(Doc& d, ChartDescription& c, uint16_t index, bool report) {
  ChartWork& w = d.state.chart;
  if (w.cachedIndex == index && w.chart == index) {
    std::memcpy(&c, &w.cached, sizeof c);
    for (uint32_t k = 0; report && k < w.cachedReports; ++k) d.out.ReportError(SO_ERROR_BADDATA);
    return c.pointCount > 0;
  }
  w.reports = 0;
  const bool loaded = LoadAfresh(d, c, index, report);
  std::memcpy(&w.cached, &c, sizeof c);
  w.cachedIndex = index;
  w.cachedReports = w.reports;
  return loaded;
}

double PointValue(const Doc& d, int series, int point) {
  const ChartWork& w = d.state.chart;
  if (series < 0 || point < 0 || point >= w.points) return 0;
  const size_t at = size_t(series) * w.points + size_t(point);
  return at < w.values.size() ? w.values[at] : 0.0;
}

}  // namespace lotusos2
