// The bytes of Works 2.0 for the Macintosh spreadsheets, for the tests,
// fixtures and the benchmark: the header, the column boundaries and rows of
// cell entries, with or without a MacBinary header in front.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mws {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v >> 16));
  Put16(b, at + 2, static_cast<uint16_t>(v));
}
inline void Append32(Bytes& b, uint32_t v) { Put32(b, b.size(), v); }

// An 80-bit extended real, big-endian: sign and 15-bit exponent (bias
// 16383), then the 64-bit mantissa with its integer bit.
inline Bytes Extended(double value) {
  Bytes out(10, 0);
  if (value == 0) return out;
  int exponent = 0;
  const double m = std::frexp(std::fabs(value), &exponent);  // 0.5 <= m < 1
  const auto mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
  const uint16_t se = static_cast<uint16_t>((value < 0 ? 0x8000 : 0) | (exponent - 1 + 16383));
  out[0] = static_cast<uint8_t>(se >> 8);
  out[1] = static_cast<uint8_t>(se);
  for (int i = 0; i < 8; ++i) out[2 + static_cast<size_t>(i)] = static_cast<uint8_t>(mantissa >> (56 - 8 * i));
  return out;
}

// Flags byte g: display in bits 0-2, underline bit 3, bold bit 4, alignment
// bits 5-6.
inline constexpr uint8_t kBold = 0x10;
inline constexpr uint8_t kUnderline = 0x08;
inline constexpr uint8_t kCentre = 0x20;
inline constexpr uint8_t kRight = 0x40;

// A cell entry: length byte, data, the trailer {0, 0, s1, f, g}.
inline Bytes Cell(const Bytes& data, uint8_t s1, uint8_t f, uint8_t g) {
  Bytes e;
  e.reserve(data.size() + 6);
  e.push_back(static_cast<uint8_t>(data.size() + 5));
  for (uint8_t byte : data) e.push_back(byte);
  for (uint8_t byte : {uint8_t{0}, uint8_t{0}, s1, f, g}) e.push_back(byte);
  return e;
}
inline Bytes Text(const std::string& text, uint8_t g = 0) {
  return Cell(Bytes(text.begin(), text.end()), 0, 0, g);
}
// f: 64 + decimals (+ 16 for thousands); g: display and flags.
inline Bytes Number(double value, uint8_t f = 64, uint8_t g = 0, uint8_t s1 = 0) {
  return Cell(Extended(value), s1, f, g);
}
inline Bytes EmptyCells(uint8_t count) { return {254, count}; }
inline Bytes EmptyToRowEnd() { return {255}; }

struct Sheet {
  uint16_t columns = 0;
  uint16_t rows = 0;
  std::vector<uint16_t> boundaries;  // columns + 1; default 72 apart
  Bytes body;                        // the rows as written
  bool macBinary = false;

  // A row of entries: its byte count, then the entries.
  Sheet& Row(const std::vector<Bytes>& entries) {
    size_t n = 0;
    for (const Bytes& e : entries) n += e.size();
    Append32(body, static_cast<uint32_t>(n));
    for (const Bytes& e : entries) Raw(e);
    return *this;
  }
  Sheet& EmptyRows(uint16_t count) {
    Append32(body, 0x80000000u | count);
    return *this;
  }
  Sheet& Raw(const Bytes& bytes) {
    for (uint8_t byte : bytes) body.push_back(byte);
    return *this;
  }

  Bytes Build() const {
    Bytes b(77, 0);
    Put16(b, 34, columns);
    Put16(b, 36, rows);
    for (uint32_t i = 0; i <= columns; ++i) {
      const uint16_t at = i < boundaries.size() ? boundaries[i] : static_cast<uint16_t>(72 * i);
      b.push_back(0);
      Put16(b, b.size(), at);
      b.push_back(0);
    }
    Put32(b, 12, static_cast<uint32_t>(b.size() - 32));
    for (uint8_t byte : body) b.push_back(byte);
    if (!macBinary) return b;
    Bytes m(128, 0);
    const std::string name = "Budget";
    m[1] = static_cast<uint8_t>(name.size());
    for (size_t i = 0; i < name.size(); ++i) m[2 + i] = static_cast<uint8_t>(name[i]);
    Put32(m, 83, static_cast<uint32_t>(b.size()));
    for (uint8_t byte : b) m.push_back(byte);
    return m;
  }
};

}  // namespace mws
