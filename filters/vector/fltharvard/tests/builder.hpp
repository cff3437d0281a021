// Charts and presentations built in memory, for the tests and the
// benchmark: records of a type, a length and a body, little-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/byte_writer.hpp"

namespace harvardtest {

using Bytes = std::vector<uint8_t>;
using sftest::ByteWriter;

inline uint32_t FloatBits(float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// A record of `type` around the body.
inline Bytes Rec(uint16_t type, const Bytes& body) {
  ByteWriter w;
  w.Word(type).Word(static_cast<uint16_t>(body.size())).Bytes(body);
  return w.bytes();
}

inline Bytes Words(std::initializer_list<int> values) {
  ByteWriter w;
  for (const int v : values) w.Word(static_cast<uint16_t>(v));
  return w.bytes();
}

inline Bytes Floats(std::initializer_list<float> values) {
  ByteWriter w;
  for (const float v : values) w.Dword(FloatBits(v));
  return w.bytes();
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// "HGB3" (byte 11 '/' for a chart of pages), then the records.
inline Bytes Chart3(const std::vector<Bytes>& records, bool pages = false) {
  Bytes out = {'H', 'G', 'B', '3', 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(pages ? '/' : 0)};
  const Bytes body = Join(records);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes Chart2(const std::vector<Bytes>& records) {
  Bytes out = {'F', 'a', 'l', 'c', 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes body = Join(records);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes Frame3(int left, int bottom, int right, int top) {
  return Rec(516, Join({Words({left, bottom, right, top}), Bytes(8, 0)}));
}

// Record 10: orientation, 14 bytes, the scale word, x1 and y1.
inline Bytes Frame2(uint8_t orientation, uint16_t scale, int x1 = 0, int y1 = 0) {
  return Rec(10, Join({Bytes{orientation}, Bytes(14, 0), Words({scale, x1, y1})}));
}

// A drawing group: its rectangle, 8 bytes, the records and the end record.
inline Bytes Group(const std::vector<Bytes>& records, std::initializer_list<int> rect = {0, 0, 10000, 7500}) {
  return Rec(612, Join({Words(rect), Bytes(8, 0), Join(records), Rec(0x1FFF, {})}));
}

inline Bytes Color(uint8_t index, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0) { return {index, r, g, b}; }

inline Bytes Ellipse(int cx, int cy, int rx, int ry, uint16_t type = 0x1021) {
  return Rec(type, Words({cx, cy, rx, ry}));
}

// A text block of header length 70.
inline Bytes TextBlock(const std::string& text, std::initializer_list<int> rect, uint16_t flags = 0,
                       float size = 5.0f) {
  const int area = 70 + static_cast<int>(text.size()) + 1;
  ByteWriter w;
  w.Word(70).Word(static_cast<uint16_t>(area)).Fill(58).Bytes(Words(rect)).Text(text).Byte(0);
  w.Word(0).Bytes(Color(2)).Fill(4).Dword(FloatBits(size)).Word(flags);
  return Rec(0x10B0, w.bytes());
}

inline Bytes ChartName(uint16_t subtype, const std::string& name) {
  ByteWriter w;
  w.Word(subtype);
  if (subtype == 20) w.Word(0);
  w.Text(name).Byte(0);
  return Rec(404, w.bytes());
}

// "HGB1", then a chart-name record for each name and the end record.
inline Bytes Presentation(const std::vector<std::string>& names, bool end = true) {
  Bytes out = {'H', 'G', 'B', '1'};
  for (const std::string& n : names) {
    const Bytes r = ChartName(20, n);
    out.insert(out.end(), r.begin(), r.end());
  }
  if (end) {
    const Bytes r = Rec(1, {});
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// A palette file of `entries` colours (entry i: i, 2i, 3i).
inline Bytes PaletteFile(int entries, size_t pad = 0) {
  Bytes out = {'H', 'G', 'P', 'L'};
  if (pad > 0) {
    const Bytes r = Rec(1551, Bytes(pad, 0));
    out.insert(out.end(), r.begin(), r.end());
  }
  for (int i = 0; i < entries; ++i) {
    const Bytes r = Rec(1552, {0, 0, 0, static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i),
                               static_cast<uint8_t>(3 * i)});
    out.insert(out.end(), r.begin(), r.end());
  }
  const Bytes r = Rec(1, {});
  out.insert(out.end(), r.begin(), r.end());
  return out;
}

}  // namespace harvardtest
