// Presentations built in memory for the tests and the benchmark: the
// header, records with their type and length words, and the parts of the
// drawing objects.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace fltest {

using Bytes = std::vector<uint8_t>;
using Pt = std::pair<int32_t, int32_t>;

inline void Put(Bytes& b, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline Bytes& operator<<(Bytes& b, const Bytes& more) {
  b.reserve(b.size() + more.size());
  for (uint8_t c : more) b.push_back(c);
  return b;
}
inline Bytes W(std::initializer_list<int32_t> words) {
  Bytes b;
  for (int32_t v : words) Put(b, static_cast<uint32_t>(v), 2);
  return b;
}
inline Bytes L(std::initializer_list<int32_t> longs) {
  Bytes b;
  for (int32_t v : longs) Put(b, static_cast<uint32_t>(v), 4);
  return b;
}
inline Bytes B(std::initializer_list<int> bytes) {
  Bytes b;
  for (int v : bytes) b.push_back(static_cast<uint8_t>(v));
  return b;
}
inline Bytes Zeros(size_t n) { return Bytes(n, 0); }

struct HeaderFields {
  uint16_t first = 0x0100;
  const char* debr = "DEBR";
  uint32_t fixed1 = 0x00010004;
  uint32_t fixed2 = 0x00080000;
  uint32_t version = 0x000A0000;
  uint32_t version2 = 0x000A0000;
  const char* chag = "CHAG";
};

inline Bytes Header(const HeaderFields& h = {}) {
  Bytes b;
  Put(b, h.first, 2);
  Put(b, 26, 2);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(h.debr[i]));
  Put(b, 0, 2);
  Put(b, h.fixed1, 4);
  Put(b, h.fixed2, 4);
  Put(b, h.version, 4);
  Put(b, h.version2, 4);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(h.chag[i]));
  return b;
}

// A record: type (bit 15 the continuation flag) and length, then the data.
inline Bytes Rec(uint16_t type, const Bytes& data, bool continued = false, int length = -1) {
  Bytes b;
  Put(b, static_cast<uint32_t>(type | (continued ? 0x8000 : 0)), 2);
  Put(b, static_cast<uint32_t>(length >= 0 ? length : static_cast<int>(data.size())), 2);
  return b << data;
}

inline Bytes SetupRecord(int32_t divisor, int32_t left, int32_t bottom, int32_t right, int32_t top) {
  Bytes d = Zeros(258);
  d << L({0, divisor, left, bottom, right, top});
  return Rec(2, d);
}

inline Bytes NameField(const std::string& name) {
  Bytes d(80, 0);
  for (size_t i = 0; i < name.size() && i < d.size(); ++i) d[i] = static_cast<uint8_t>(name[i]);
  return d;
}

inline Bytes Page(int16_t master = -1, const std::string& name = "", uint32_t background = 0) {
  Bytes d = W({0, master});
  d << NameField(name) << L({static_cast<int32_t>(background)});
  return Rec(3, d);
}

inline Bytes Master(int16_t master = -1) {
  Bytes d = W({0, master});
  d << NameField("") << L({0});
  return Rec(4, d);
}

inline Bytes End() { return Rec(14, {}); }

inline Bytes Doc(const std::vector<Bytes>& records, const HeaderFields& h = {}) {
  Bytes b = Header(h);
  for (const Bytes& r : records) b << r;
  return b;
}

// Object header (N, kind, flags), pen part (width, style, colour) and
// brush part (colour, pattern).
inline Bytes ObjectStart(uint8_t kind = 0, uint8_t flags = 0, uint8_t n = 3) {
  Bytes b = B({n, kind, flags});
  if (n > 3) b << Zeros(n - 3u);
  return b;
}
inline Bytes Pen(uint8_t width = 0, uint8_t style = 0, uint16_t colour = 18) {
  if (colour > 0xFF) return B({5, width, style, colour & 0xFF, colour >> 8});
  return B({4, width, style, colour});
}
inline Bytes Brush(uint16_t colour = 19, uint8_t pattern = 0) {
  if (colour > 0xFF) return B({6, colour & 0xFF, colour >> 8, 0, 0, pattern});
  return B({4, colour, 0, pattern});
}

inline Bytes Point(Pt p, bool wide = false) { return wide ? L({p.first, p.second}) : W({p.first, p.second}); }

struct PathSegment {
  uint16_t count;  // stored count (a Bezier segment holds three points per count)
  bool bezier;
  std::vector<Pt> points;
};

// The data of a path record after its pen and brush.
inline Bytes PathBody(Pt start, const std::vector<PathSegment>& segments, bool closed = false,
                      int segmentCount = -1, bool wide = false) {
  Bytes d = W({0, segmentCount >= 0 ? segmentCount : static_cast<int32_t>(segments.size())});
  d << B({closed ? 1 : 0, 0, 0}) << Point(start, wide) << W({-100, 200, 300, -50});
  for (const PathSegment& s : segments) d << W({s.count}) << B({s.bezier ? 1 : 0});
  for (const PathSegment& s : segments)
    for (Pt p : s.points) d << Point(p, wide);
  return d;
}

inline Bytes Path(Pt start, const std::vector<PathSegment>& segments, bool closed = false, const Bytes& pen = Pen(),
                  const Bytes& brush = Brush()) {
  Bytes d = ObjectStart(0);
  d << pen << brush << PathBody(start, segments, closed);
  return Rec(63, d);
}

inline PathSegment Line(std::vector<Pt> points) {
  return PathSegment{static_cast<uint16_t>(points.size()), false, std::move(points)};
}

inline Bytes Shape(uint16_t type, uint8_t kind, const std::vector<Pt>& corners, const Bytes& pen = Pen(),
                   const Bytes& brush = Brush(), uint8_t n = 3) {
  Bytes d = ObjectStart(kind, 0, n);
  d << pen << brush << B({0, 0}) << W({0});
  for (Pt p : corners) d << Point(p);
  return Rec(type, d);
}

inline Bytes Override(uint16_t pen, uint16_t brush) { return Rec(89, W({pen, brush, 0})); }

// A palette record of `length` bytes: the scheme map, then entries from
// where the layout puts them (blue, green, red, reserved).
inline Bytes Palette(uint16_t length, const std::vector<uint8_t>& scheme = {}) {
  Bytes d;
  for (size_t i = 0; i < 18; ++i) d << W({i < scheme.size() ? scheme[i] : 0});
  d.resize(length, 0);
  const size_t first = length == 3325 ? 325 : 36 + 289;
  for (size_t i = 0; first + 4 * i + 2 < d.size(); ++i) {
    d[first + 4 * i] = static_cast<uint8_t>(i);          // blue
    d[first + 4 * i + 1] = static_cast<uint8_t>(i * 2);  // green
    d[first + 4 * i + 2] = static_cast<uint8_t>(i * 3);  // red
  }
  return Rec(6, d);
}

inline Bytes ColourTable(const std::vector<uint8_t>& entries) {
  Bytes d = Zeros(22);
  for (size_t i = 0; i < 64; ++i) d << W({i < entries.size() ? entries[i] : 0});
  return Rec(87, d);
}

struct TextFields {
  uint16_t flags = 0;  // bit 0: turned
  int16_t angle = 0;
  uint32_t l = 0;
  std::vector<Pt> corners = {{100, 500}, {2100, 500}, {2100, 100}, {100, 100}};
  Pt pivot = {0, 0};
  std::string numbering;
};

// The data of a text block after its pen and brush.
inline Bytes TextBody(const std::string& text, const TextFields& f = {}) {
  Bytes d = W({f.flags, 0, 0});
  d << L({static_cast<int32_t>(f.l)}) << W({f.angle}) << B({0});
  d << W({static_cast<int32_t>(text.size()), static_cast<int32_t>(f.numbering.size())});
  for (Pt p : f.corners) d << Point(p);
  d << Point(f.pivot);
  d.insert(d.end(), text.begin(), text.end());
  d.insert(d.end(), f.numbering.begin(), f.numbering.end());
  return d;
}

inline Bytes TextBlock(const std::string& text, const TextFields& f = {}) {
  Bytes d = ObjectStart();
  d << Pen() << Brush() << TextBody(text, f);
  return Rec(64, d);
}

// The style count and the styles: each a number and entries "xy=value".
inline Bytes Styles(const std::vector<std::pair<uint16_t, std::string>>& styles) {
  Bytes b = Rec(29, W({static_cast<int32_t>(styles.size())}));
  for (const auto& [number, entries] : styles) {
    Bytes d = W({number});
    d.insert(d.end(), entries.begin(), entries.end());
    b << Rec(30, d);
  }
  return b;
}


// ---- charts ----

inline Bytes Ws(const std::vector<int32_t>& words) {
  Bytes b;
  for (int32_t v : words) Put(b, static_cast<uint32_t>(v), 2);
  return b;
}

// The stored form of a value: an 8-byte double, little-endian.
inline Bytes Double(double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  Bytes b;
  Put(b, static_cast<uint32_t>(bits), 4);
  Put(b, static_cast<uint32_t>(bits >> 32), 4);
  return b;
}

inline Bytes ChartStart(uint8_t kind, int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t option = 0) {
  Bytes d = B({option, 0, kind});
  d << W({left, top, right, bottom}) << L({0});
  return Rec(501, d);
}
inline Bytes ChartEnd() { return Rec(503, {}); }

// An item: its header (item number, count K) and its data record.
inline Bytes Item(uint16_t item, uint16_t count, const Bytes& data) {
  Bytes header = B({20});
  header << W({item, 0, count, 0, 0}) << B({0});
  Bytes body = B({30});
  body << data;
  Bytes both = Rec(502, header);
  return both << Rec(502, body);
}
// Series values (8 bytes passed over, then the doubles), K = values + 1.
inline Bytes Series(uint16_t item, const std::vector<double>& values) {
  Bytes d = Zeros(8);
  for (double v : values) d << Double(v);
  return Item(item, static_cast<uint16_t>(values.size() + 1), d);
}
// A list of strings (one byte, then each with its zero), K = strings + 1.
inline Bytes Strings(uint16_t item, const std::vector<std::string>& strings) {
  Bytes d = B({0});
  for (const std::string& s : strings) {
    for (char c : s) d.push_back(static_cast<uint8_t>(c));
    d.push_back(0);
  }
  return Item(item, static_cast<uint16_t>(strings.size() + 1), d);
}
inline Bytes Words(uint16_t item, const std::vector<int32_t>& words) {
  return Item(item, static_cast<uint16_t>(words.size() + 1), Ws(words));
}
// Axis minimum, maximum, major and minor step.
inline Bytes Axis(double low, double high, double major, double minor) {
  Bytes d = Double(low);
  d << Double(high) << Double(major) << Double(minor);
  return Item(258, 5, d);
}
inline Bytes AxisOptions(uint32_t bits) { return Item(2136, 3, L({static_cast<int32_t>(bits)})); }
// Item 89: the name-label switch (6th word) and the data-table switch (18th).
inline Bytes Switches(int names, int table) {
  std::vector<int32_t> w(18, 0);
  w[5] = names;
  w[17] = table;
  return Words(89, w);
}
// Item 1095: the size code and the effects word.
inline Bytes ChartFontItem(int code, int effects = 0) { return Words(1095, {0, code, 0, 0, 0, 0, 0, 0, 0, effects}); }
// Items 1112 and 1113: the legend on, its colour and its style.
inline Bytes LegendItems(int style, bool overlap = false, int colour = 18) {
  Bytes both = Words(1112, {1});
  return both << Words(1113, {0, 0, colour, 0, 0, 0, style, overlap ? 1 : 0});
}
inline Bytes StyleWords(const std::vector<int32_t>& colours) {
  std::vector<int32_t> w = {0};
  w.insert(w.end(), colours.begin(), colours.end());
  return Item(80, static_cast<uint16_t>(colours.size() + 1), Ws(w));
}

}  // namespace fltest
