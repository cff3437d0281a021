// Builds Works for the Macintosh databases for the tests, the fixtures and
// the benchmark: the header (field and record counts, column entries,
// format bytes), the names area and the records.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mwtest {

using Bytes = std::vector<uint8_t>;

struct Field {
  std::string name;
  uint8_t f0 = 0, f1 = 0, f2 = 0, f3 = 0;  // format bytes (f0 & 0xC0: a number)
  uint16_t width = 72;                     // column step
  int index = -1;                          // name and value index (-1: its own)
};

// Appends bytes (sized first: no insert into a vector that may grow).
inline void Append(Bytes& to, const uint8_t* from, size_t n) {
  const size_t at = to.size();
  to.resize(at + n);
  if (n != 0) std::memcpy(to.data() + at, from, n);
}

// A value as stored: its length byte and bytes (raw), a run, or an end.
struct Value {
  Bytes raw;
};
inline Value Text(const std::string& s) {
  Value v;
  v.raw.assign(1, static_cast<uint8_t>(s.size()));
  Append(v.raw, reinterpret_cast<const uint8_t*>(s.data()), s.size());
  return v;
}
// A number as a 10-byte extended real, stored high byte first.
inline Value Number(double d) {
  Value v;
  v.raw.push_back(10);
  uint8_t e[10] = {};
  if (d != 0) {
    const bool negative = d < 0;
    if (negative) d = -d;
    int exponent = 0;
    while (d >= 2) {
      d /= 2;
      ++exponent;
    }
    while (d < 1) {
      d *= 2;
      --exponent;
    }
    const auto mantissa = static_cast<uint64_t>(d * 9223372036854775808.0);  // 2^63
    const auto biased = static_cast<uint16_t>(exponent + 16383) | (negative ? 0x8000 : 0);
    e[0] = static_cast<uint8_t>(biased >> 8);
    e[1] = static_cast<uint8_t>(biased);
    for (int i = 0; i < 8; ++i) e[2 + i] = static_cast<uint8_t>(mantissa >> (56 - 8 * i));
  }
  Append(v.raw, e, 10);
  return v;
}
inline Value Empty() { return {{0}}; }
inline Value Run(uint8_t m) { return {{254, m}}; }
inline Value End() { return {{255}}; }
inline Value Raw(Bytes b) { return {std::move(b)}; }

struct Database {
  std::vector<Field> fields;
  std::vector<std::vector<Value>> records;
  int recordCount = -1;     // -1: the number of records
  bool macBinary = false;
  bool blockBefore = false;
  int namesPadding = 0;     // words of 1 before the names' length

  Bytes Write() const {
    Bytes b(0x58C, 0);
    auto word = [&](size_t at, uint32_t v) {
      b[at] = static_cast<uint8_t>(v >> 8);
      b[at + 1] = static_cast<uint8_t>(v);
    };
    word(0x20, static_cast<uint32_t>(fields.size()));
    word(0x22, static_cast<uint32_t>(recordCount < 0 ? records.size() : static_cast<size_t>(recordCount)));
    uint32_t column = 0;
    for (size_t j = 0; j <= fields.size(); ++j) {
      word(0x2E + 4 * j, column);
      if (j < fields.size()) {
        word(0x2E + 4 * j + 2, static_cast<uint32_t>((fields[j].index < 0 ? static_cast<int>(j) : fields[j].index) + 1));
        column += fields[j].width;
      }
    }
    word(0x310, blockBefore ? 1 : 0);
    for (size_t j = 0; j < fields.size(); ++j) {
      const Field& f = fields[j];
      b[0x312 + 4 * j] = f.f0;
      b[0x313 + 4 * j] = f.f1;
      b[0x314 + 4 * j] = f.f2;
      b[0x315 + 4 * j] = f.f3;
    }
    Bytes names;
    for (const Field& f : fields) {
      names.push_back(static_cast<uint8_t>(f.name.size()));
      Append(names, reinterpret_cast<const uint8_t*>(f.name.data()), f.name.size());
    }
    names.push_back(0xFF);
    auto put = [&](uint32_t v) {
      b.push_back(static_cast<uint8_t>(v >> 8));
      b.push_back(static_cast<uint8_t>(v));
    };
    if (blockBefore) {
      put(3);
      const uint8_t nine[3] = {9, 9, 9};
      Append(b, nine, 3);
    }
    for (int i = 0; i < namesPadding; ++i) {
      put(1);
      b.push_back(0);
    }
    put(static_cast<uint32_t>(names.size()));
    Append(b, names.data(), names.size());
    for (const auto& r : records) {
      Bytes body;
      for (const Value& v : r) Append(body, v.raw.data(), v.raw.size());
      put(static_cast<uint32_t>(body.size()));
      Append(b, body.data(), body.size());
    }
    if (!macBinary) return b;
    Bytes m(128, 0);
    m[1] = 4;
    m[2] = 'x';
    Append(m, b.data(), b.size());
    return m;
  }
};

// Format bytes.
constexpr uint8_t kNumber = 0x40;
constexpr uint8_t kThousands = 0x10;

}  // namespace mwtest
