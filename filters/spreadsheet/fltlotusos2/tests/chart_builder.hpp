// The bytes of OS/2 charts for tests, fixtures and benchmarks: chart
// records (a chart file's records, or the data of a worksheet chart), the
// chart entries of a worksheet's chart block, its range names and ranges.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "os2_builder.hpp"

namespace os2 {

struct Item {
  uint32_t colour = 0;
  uint32_t second = 1;
  uint8_t style = 0;
  uint8_t on = 1;
};

inline void PutItem(Bytes& b, const Item& i) {
  PutLong(b, i.colour);
  PutLong(b, i.second);
  b.push_back(i.style);
  b.push_back(i.on);
}
inline void PutAttributes(Bytes& b, const Item& line, const Item& fill) {
  PutItem(b, line);
  PutItem(b, fill);
}
inline void PutDouble(Bytes& b, double v) {
  uint8_t raw[8];
  std::memcpy(raw, &v, 8);
  b.insert(b.end(), raw, raw + 8);
}

// Chart records, each a 16-bit type, a 16-bit length and the body.
class ChartRecords {
 public:
  ChartRecords& Record(uint16_t type, const Bytes& body) {
    PutWord(out_, type);
    PutWord(out_, static_cast<uint32_t>(body.size()));
    out_.insert(out_.end(), body.begin(), body.end());
    return *this;
  }
  ChartRecords& FileHeader() { return Record(0x0100, Bytes(54, 0)); }
  ChartRecords& Type(uint16_t type, uint16_t sub = 0, uint16_t stacking = 0) {
    Bytes b;
    PutWord(b, type);
    PutWord(b, sub);
    PutWord(b, stacking);
    return Record(0x2006, b);
  }
  // The plot area's frame and fill, the axis kind t and the gridlines.
  ChartRecords& Plot(const Item& line, const Item& fill, uint8_t t = 4, bool vertical = false,
                     bool horizontal = false) {
    Bytes b;
    PutAttributes(b, line, fill);
    b.push_back(0);
    PutItem(b, Item{});
    b.insert(b.end(), 2, 0);
    b.push_back(t);
    b.insert(b.end(), 5, 0);
    b.push_back(vertical ? 1 : 0);
    b.push_back(horizontal ? 1 : 0);
    b.insert(b.end(), 17, 0);
    return Record(0x2004, b);
  }
  ChartRecords& Values(uint8_t series, uint16_t first, const std::vector<double>& values) {
    Bytes b;
    b.push_back(series);
    PutWord(b, static_cast<uint32_t>(values.size()));
    PutWord(b, first);
    for (double v : values) PutDouble(b, v);
    return Record(0x2009, b);
  }
  ChartRecords& PlotBox(int32_t left, int32_t bottom, int32_t right, int32_t top) {
    Bytes b{0};
    for (int32_t v : {left, bottom, right, top}) PutLong(b, static_cast<uint32_t>(v));
    return Record(0x2054, b);
  }
  ChartRecords& Title(const std::string& text) { return Record(0x2037, Bytes(text.begin(), text.end())); }
  ChartRecords& PointLabel(uint16_t point, const std::string& text) {
    Bytes b;
    PutWord(b, point);
    PutWord(b, 0);
    b.insert(b.end(), text.begin(), text.end());
    return Record(0x200D, b);
  }
  // A series record: its data-label position and its three attribute
  // records (columns; areas and legend; lines and markers) and marker.
  ChartRecords& SeriesLook(uint8_t series, uint8_t labelPosition, const Item& columns, const Item& areas,
                           const Item& lines, uint8_t marker = 0) {
    Bytes b(109, 0);
    b[0] = series;
    b[2] = labelPosition != 0 ? 2 : 0;
    b[3] = labelPosition;
    Bytes a;
    PutAttributes(a, columns, columns);
    std::copy(a.begin(), a.end(), b.begin() + 42);
    a.clear();
    PutAttributes(a, areas, areas);
    PutAttributes(a, lines, lines);
    std::copy(a.begin(), a.end(), b.begin() + 63);
    b[104] = marker;
    return Record(0x2008, b);
  }
  ChartRecords& End() { return Record(0x20FF, {}); }
  Bytes Take() { return std::move(out_); }

 private:
  Bytes out_;
};

// The chart settings of chart n (a 0x0323 record of first word 5): the
// chart kind, the six series' drawing-type bytes, label and value order.
inline Bytes ChartSettings(uint8_t n, uint8_t kind, const std::vector<uint8_t>& drawing = {}, uint8_t labelOrder = 0,
                           uint8_t valueOrder = 0) {
  Bytes b(7 + 178, 0);
  b[0] = 5;
  b[2] = n;
  constexpr size_t base = 7;
  b[base + 44] = kind;
  for (size_t i = 0; i < 6; ++i) b[base + 66 + i] = i < drawing.size() ? drawing[i] : 0xFF;
  b[base + 78] = 1;
  b[base + 83] = labelOrder;
  b[base + 84] = valueOrder;
  return b;
}

// A text of chart n (first word 6): `which` below 23 names a series, 30
// the title.
inline Bytes ChartText(uint8_t n, uint16_t which, const std::string& text) {
  Bytes b;
  PutWord(b, 6);
  PutWord(b, which);
  PutWord(b, 0);  // d
  PutWord(b, 0);  // d + 2 bytes
  PutWord(b, static_cast<uint32_t>(text.size()));
  b.push_back(n);
  b.push_back(0);
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

// The chart block entries of chart n's records: the 0x0323 record (first
// word 7) and the 0x0324 records continuing it, `piece` data bytes each.
inline void ChartData(Builder& out, uint8_t n, const Bytes& records, size_t piece = 2044) {
  Bytes first;
  PutWord(first, 7);
  PutWord(first, n);
  PutWord(first, 0);
  first.insert(first.end(), 4, 0);
  size_t at = std::min(piece, records.size());
  first.insert(first.end(), records.begin(), records.begin() + static_cast<ptrdiff_t>(at));
  out.Record(0x0323, first);
  while (at < records.size()) {
    const size_t take = std::min(piece, records.size() - at);
    Bytes more(4, 0);
    PutWord(more, static_cast<uint32_t>(take));
    more.insert(more.end(), records.begin() + static_cast<ptrdiff_t>(at),
                records.begin() + static_cast<ptrdiff_t>(at + take));
    out.Record(0x0324, more);
    at += take;
  }
}

// A range name of chart n: 0x19, n, 'G', c.
struct NamedRange {
  uint8_t chart;
  char c;
  uint32_t firstSheet, firstColumn, firstRow;
  uint32_t lastSheet, lastColumn, lastRow;
};

// The name record and the range record of the ranges (ids from 1).
inline void RangeNames(Builder& out, const std::vector<NamedRange>& ranges) {
  Bytes names, rows;
  uint16_t id = 1;
  for (const NamedRange& r : ranges) {
    names.push_back(1);
    PutWord(names, id);
    PutWord(names, 0);
    PutWord(names, 4);
    PutWord(names, 0);
    PutWord(names, 0);
    names.insert(names.end(), {0x19, r.chart, 'G', static_cast<uint8_t>(r.c)});
    rows.insert(rows.end(), 14, 0);
    PutWord(rows, id);
    PutAddress(rows, r.firstSheet, r.firstColumn, r.firstRow);
    PutAddress(rows, r.lastSheet, r.lastColumn, r.lastRow);
    ++id;
  }
  out.Record(0x030A, names);
  out.Record(0x0307, rows);
}

}  // namespace os2
