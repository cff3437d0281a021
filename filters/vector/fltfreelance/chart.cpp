// The chart records: the start record clears the chart state, the data
// records deliver numbered items into it (GETCHTDATA), the end record hands
// it to the builder. Stored values are doubles, decoded with integer
// operations into scaled 32-bit integers.
#include <algorithm>

#include <cstring>

#include "freelance.hpp"
#include "sf/readers.hpp"

namespace freelance {

namespace {

constexpr uint8_t kItemHeader = 20;
constexpr uint8_t kItemData = 30;

// The type is the kind byte less one (see StartChart), so these two are kinds 6 and 13.
bool IsPie(uint8_t type) { return type == 5 || type == 12; }

// The bounds are symmetric: INT32_MIN is left out, so a result can be negated without overflow and
// its decimal text has at most eleven characters.
int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -0x7FFFFFFF, 0x7FFFFFFF));
}

// A name list: one byte skipped, then `count` zero-terminated strings up to
// the record's end, the end of the file or the work area, the rest empty.
void ReadNameList(Doc& d, NameList& list, uint32_t count) {
  const uint32_t end = std::min(RecordEnd(d), d.state.fileSize);
  list = NameList{};
  list.present = true;
  GetC(d);
  uint32_t used = 0;
  // A string that overruns the work area is cut, but its bytes are still read up to the
  // terminator; the full `used` then ends this loop.
  for (uint32_t i = 0; i < count && i < kMaxNames && Tell(d) < end && used < kNameArea; ++i) {
    std::string& s = list.names[i];
    while (Tell(d) < end) {
      const int c = GetC(d);
      if (c <= 0) break;
      if (used < kNameArea) {
        s.push_back(static_cast<char>(c));
        ++used;
      }
    }
    list.longest = std::max<uint16_t>(list.longest, static_cast<uint16_t>(s.size()));
  }
}

// Words of the item's data, up to the record's end (0 past it).
struct ItemWords {
  Doc& d;
  uint32_t end;
  uint16_t Next() {
    // A lone byte before the end is dropped and the stream moved to the end, so further calls keep
    // answering 0.
    if (Tell(d) + 2 > end) {
      SeekTo(d, end);
      return 0;
    }
    return GetInt(d);
  }
  void Skip(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) Next();
  }
  uint32_t Long() {
    // The low word comes first in the file and is read in its own statement, because the order of
    // two calls within one expression isn't fixed.
    const uint32_t low = Next();
    return low | (static_cast<uint32_t>(Next()) << 16);
  }
  int Byte() {
    if (Tell(d) >= end) return 0;
    return GetC(d) & 0xFF;
  }
};

uint32_t ItemColour(const Doc& d, uint16_t word) {
  // A word with its top bit set is negative here (0xFFFF is -1) and takes the fixed colour instead
  // of an index lookup.
  const auto index = static_cast<int16_t>(word);
  return index < 0 ? 0x02FFFFFFu : IndexColor(d, static_cast<uint32_t>(index));
}

void ReadStyleWords(ItemWords& w, ChartState& c, uint32_t n) {
  for (uint32_t i = 0; i < n && i < kMaxSeries; ++i) c.style[i] = w.Next();
}

void ReadFontItem(Doc& d, ItemWords& w) {
  ChartState& c = d.state.chart;
  w.Skip(1);
  const unsigned code = w.Next() & 0xFF;
  // For a chart 5000 high, code 0 gives a font height of 100, code 1 gives 151 and an unlisted
  // code gives 200. This replaces the default from StartChart.
  const int32_t divisor = code == 0 ? 50 : code == 1 ? 33 : code == 3 ? 15 : code == 4 ? 10 : 25;
  c.fontHeight = (int32_t{c.top} - c.bottom) / divisor;
  w.Skip(3);
  w.Next();
  w.Skip(3);
  const uint16_t effects = w.Next();
  c.italic = (effects & 1) != 0;
  c.underline = (effects & 0x22) != 0;
  c.strike = (effects & 0x10) != 0;
}

void ReadLegendItem(ItemWords& w, Doc& d) {
  ChartState& c = d.state.chart;
  w.Skip(2);
  c.legendColour = IndexColor(d, w.Next());
  w.Skip(3);
  const uint16_t style = w.Next();
  // LegendLayout takes this apart: the low four bits are the position, 0x20 means entries side by
  // side. So 40 (0x28) is a row at position 8 and 41 (0x29) a row at position 9. None of the codes
  // has bit 0x10, so adding it below sets just the overlap bit.
  c.legendCode = style == 1 ? 4 : style == 2 ? 40 : style == 3 ? 41 : 0;
  if (w.Next() != 0) c.legendCode = static_cast<uint8_t>(c.legendCode + 0x10);
}

// Item 258: the axis range, the value scale it calls for, the steps.
void ReadAxisItem(Doc& d) {
  ChartState& c = d.state.chart;
  int64_t low = ReadChartValue(d);
  int64_t high = ReadChartValue(d);
  // The scale gives small ranges a fraction: a maximum of 50 is kept as 6400, while 256000 is kept
  // as 2000.
  if (high >= 100001) {
    c.scale = -128;
    low /= 128;
    high /= 128;
  } else if (high >= 100) {
    c.scale = 1;
  } else {
    c.scale = 128;
    low *= 128;
    high *= 128;
  }
  c.axisMin = Saturate(low);
  c.axisMax = Saturate(high);
  // The steps must be read after the scale is set, since ReadChartValue applies it; a step of 0.5
  // at scale 128 arrives as 64.
  c.major = ReadChartValue(d);
  c.minor = ReadChartValue(d);
}

}  // namespace

void StartChart(Doc& d) {
  ChartState& c = d.state.chart;
  c = ChartState{};
  c.option = static_cast<uint8_t>(GetC(d) & 0xFF);
  GetC(d);
  const int kind = GetC(d) & 0xFF;
  c.type = kind >= 2 && kind <= 15 ? static_cast<uint8_t>(kind - 1) : 0;
  c.left = static_cast<int16_t>(GetInt(d));
  c.top = static_cast<int16_t>(GetInt(d));
  c.right = static_cast<int16_t>(GetInt(d));
  c.bottom = static_cast<int16_t>(GetInt(d));
  GetLong(d);
  const int32_t h = int32_t{c.top} - c.bottom;
  c.fontHeight = h / 25;
  // EndChart draws nothing unless it finds this phase.
  d.save.b[at::kInChart] = phase::kRecords;
  Put16(d.save, at::kChartPending, 0xFFFF);
  SkipRecord(d);
}

int16_t ChartRecord(Doc& d) {
  ChartState& c = d.state.chart;
  const int sub = GetC(d) & 0xFF;
  if (sub == kItemHeader) {
    // Item and count stay in the state, so they hold for the data records up to the next header.
    c.item = GetInt(d);
    GetInt(d);
    c.count = GetInt(d);
  } else if (sub == kItemData) {
    return ChartData(d, c.count, c.item);
  }
  SkipRecord(d);
  return 0;
}

int32_t ReadChartValue(Doc& d) {
  uint64_t bits = 0;
  // All eight bytes are taken, lowest first, before any test, so the stream moves on by one value
  // even when the answer is 0.
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(GetC(d) & 0xFF) << (8 * i);
  const auto biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
  if (biased == 0 || biased == 0x7FF) return 0;
  const int16_t scale = d.state.chart.scale;
  // Shifting the exponent by 7 multiplies or divides by 128 without loss. For 2.5 at scale 1, e is
  // 1 and the result 2; at scale 128, e is 8 and the result 320.
  const int32_t e = biased - (scale == 128 ? 1016 : scale == -128 ? 1030 : 1023);
  if (e < 0 || e >= 32) return 0;
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const uint64_t whole = mantissa >> (52 - e);
  // An exponent of 31 gives at least 2^31, which is held at the largest int32_t.
  const auto magnitude = static_cast<int32_t>(std::min<uint64_t>(whole, 0x7FFFFFFF));
  return (bits >> 63) != 0 ? -magnitude : magnitude;
}

size_t SendValueText(const Doc& d, int32_t value, char* buffer) {
  // This undoes the scale in 64 bits, dropping any fraction: 320 at scale 128 is written as "2".
  // The buffer needs twelve bytes: sign, ten digits and terminator.
  int64_t v = value;
  if (d.state.chart.scale == 128) v /= 128;
  if (d.state.chart.scale == -128) v *= 128;
  sf::LongToDecimalText(Saturate(v), buffer);
  return std::strlen(buffer);
}

int16_t ChartData(Doc& d, uint16_t count, uint16_t item) {
  FlState& st = d.state;
  ChartState& c = st.chart;
  if (count == 0) {
    SkipRecord(d);
    return 0;
  }
  const uint32_t b = count - 1u;
  const uint32_t here = Tell(d);  // just after the sub-type byte
  // Two bytes of record type, two of length and the sub-type byte lie before `here`. SeriesOf
  // relies on this start to find the length again.
  const uint32_t recordStart = here >= 5 ? here - 5 : 0;
  ItemWords w{d, std::min(RecordEnd(d), st.fileSize)};
  const uint8_t type = c.type;
  if (item >= 1 && item <= kMaxSeries) {
    // Nine bytes of the record's data precede the values, so a length of 49 means five doubles.
    const uint32_t values = st.rec.length >= 9 ? (st.rec.length - 9u) / 8u : 0u;
    c.seriesAt[item - 1u] = recordStart;
    c.lastSeries = recordStart;
    c.points = static_cast<uint16_t>(std::max<uint32_t>(c.points, std::min(b, values)));
    if (c.series < kMaxSeries) ++c.series;
  } else if (item >= 31 && item <= 56) {
    if (c.labelItems++ == 0) {
      c.firstLabel = recordStart;
      c.labelCount = static_cast<uint16_t>(b);
    }
  } else {
    switch (item) {
      case 68:
      case 69:
        if (type == 4 || type == 6 || type == 9) {
          w.Byte();
          for (size_t i = 0; i < kMaxSeries; ++i) {
            const auto v = static_cast<uint16_t>(w.Byte());
            // The two items fill the low byte (line style) and the high byte (marker) of the same
            // word, in either order.
            c.flags[i] = static_cast<uint16_t>(c.flags[i] | (item == 68 ? v : v << 8));
          }
        }
        break;
      case 80:
        if (type == 10 && count > 146) {
          for (int i = 0; i < 242; ++i) w.Byte();
          ReadStyleWords(w, c, std::min<uint32_t>(b, kMaxSeries));
        } else if (type != 5 && type != 10 && type != 12) {
          w.Skip(1);
          ReadStyleWords(w, c, std::min<uint32_t>(b, kMaxSeries));
        }
        break;
      case 81:
        if (IsPie(type)) {
          w.Skip(1);
          ReadStyleWords(w, c, std::min<uint32_t>(b, 16));
        }
        break;
      case 88: {
        const uint32_t v = w.Long();
        // PrepareLegendEntries masks bit 15 off before it looks up the colour.
        if ((v & 2) != 0)
          for (uint16_t& s : c.style) s |= 0x8000;
        if ((v & 0x80000000u) != 0) c.depth = true;
        break;
      }
      case 89:
        w.Skip(5);
        c.nameLabels = static_cast<uint8_t>(w.Next() & 0xFF);
        w.Skip(11);
        c.dataTable = static_cast<uint8_t>(w.Next() & 0xFF);
        break;
      case 257:
        for (int32_t& v : c.item257) v = ReadChartValue(d);
        break;
      case 258: ReadAxisItem(d); break;
      case 354:
        // Just the position is kept; OpenList finds the record's length and text from it when the
        // chart is drawn.
        if (type == 6) c.categoryLabels = here;
        break;
      case 355: c.valueLabels = here; break;
      case 512:
        c.mainTitle = here;
        c.mainTitleLines = static_cast<uint16_t>(b);
        break;
      case 1025:
        if (!IsPie(type)) ReadNameList(d, c.seriesNames, b);
        break;
      case 1026: ReadNameList(d, c.categoryNames, b); break;
      case 1095: ReadFontItem(d, w); break;
      case 1112: c.legendOn = w.Next() != 0; break;
      case 1113: ReadLegendItem(w, d); break;
      case 1281: c.titleBelow = here; break;
      case 1282: c.titleAxis = here; break;
      case 1537:
        if (IsPie(type)) {
          ReadNameList(d, c.seriesNames, b);
        } else {
          c.categoryLabels = here;
        }
        break;
      case 1616:
        w.Skip(1);
        c.valueColour = ItemColour(d, w.Next());
        break;
      case 1880: c.labelOptions = static_cast<uint8_t>(w.Next() & 0xFF); break;
      case 2128:
        w.Skip(1);
        c.outlineColour = ItemColour(d, w.Next());
        break;
      case 2136: c.axisOptions = w.Long(); break;
      case 2393:
        w.Byte();
        c.plotFrame = static_cast<uint8_t>(w.Byte());
        break;
      default: break;
    }
  }
  // The cases may stop anywhere in the item, so the stream is brought to the next record here.
  SkipRecord(d);
  return 0;
}

}  // namespace freelance
