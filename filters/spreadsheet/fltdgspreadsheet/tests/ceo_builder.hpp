// The bytes of CEO Spreadsheet files, for the tests, fixtures and the
// benchmark: the header (counts, currency characters, title, widths) and
// the cell records from 2188, all big-endian.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ceo {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
inline void Append16(Bytes& b, uint16_t v) { Put16(b, b.size(), v); }

// A value as 8 bytes of base-16 floating point: sign and exponent (bias
// 64), then 14 hexadecimal digits of a fraction in [1/16, 1).
inline Bytes Base16(double value) {
  Bytes b(8, 0);
  if (value == 0) return b;
  double m = std::fabs(value);
  int e = 64;
  while (m >= 1) {
    m /= 16;
    ++e;
  }
  while (m < 1.0 / 16) {
    m *= 16;
    --e;
  }
  const auto digits = static_cast<uint64_t>(std::ldexp(m, 56));
  b[0] = static_cast<uint8_t>((value < 0 ? 0x80 : 0) | e);
  for (int i = 1; i < 8; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(digits >> (8 * (7 - i)));
  return b;
}

inline constexpr size_t kCells = 2188;

struct Sheet {
  uint16_t rows = 3;
  uint16_t columns = 2;
  uint8_t currency[2] = {' ', ' '};
  std::string title = "Sheet";  // at most 15 characters
  Bytes widths;                 // one a column (missing: 0)
  Bytes records;

  // A record: the address, the length word, the kind and the body (padded
  // to whole words).
  Sheet& Record(uint16_t row, uint16_t column, uint8_t kind, Bytes body) {
    if ((3 + body.size()) % 2 != 0) body.push_back(0);
    Append16(records, row);
    Append16(records, column);
    Append16(records, static_cast<uint16_t>((3 + body.size()) / 2));
    records.push_back(kind);
    records.insert(records.end(), body.begin(), body.end());
    return *this;
  }
  Sheet& Text(uint16_t row, uint16_t column, const std::string& text, uint8_t kind = 16, uint8_t flags = 0) {
    Bytes b;
    b.reserve(text.size() + 8);
    for (uint8_t byte : {flags, uint8_t{0}, uint8_t{0}}) b.push_back(byte);
    if ((kind & 0xF0) == 0x20) b.insert(b.end(), 2, uint8_t{0});
    b.push_back(static_cast<uint8_t>(text.size() >> 8));
    b.push_back(static_cast<uint8_t>(text.size()));
    for (char c : text) b.push_back(static_cast<uint8_t>(c));
    return Record(row, column, kind, b);
  }
  Sheet& Number(uint16_t row, uint16_t column, const Bytes& value, uint8_t f1 = 0, uint8_t f2 = 0,
                uint8_t kind = 48) {
    Bytes b{f1, f2, 0};
    if ((kind & 0xF0) == 0x40) b.insert(b.end(), 2, uint8_t{0});
    b.insert(b.end(), value.begin(), value.end());
    return Record(row, column, kind, b);
  }
  Sheet& End() {
    records.insert(records.end(), 4, uint8_t{0});
    return *this;
  }
  Sheet& Raw(const Bytes& bytes) {
    records.insert(records.end(), bytes.begin(), bytes.end());
    return *this;
  }

  Bytes Build() const {
    Bytes b(kCells, 0);
    Put16(b, 6, rows);
    Put16(b, 8, columns);
    b[34] = currency[0];
    b[35] = currency[1];
    Put16(b, 36, static_cast<uint16_t>(title.size()));
    for (size_t i = 0; i < title.size() && 38 + i < 53; ++i) b[38 + i] = static_cast<uint8_t>(title[i]);
    for (size_t i = 0; i < widths.size() && 56 + i < kCells; ++i) b[56 + i] = widths[i];
    b.insert(b.end(), records.begin(), records.end());
    return b;
  }
};

}  // namespace ceo
