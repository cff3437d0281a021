// Writes CEO Decision Base files for the tests, the fixtures and the
// benchmark: a 256-byte header, the settings page, the field descriptions
// (384 bytes each) and the record slots. In a slot the values follow the
// 12-byte page header and the 32 state bytes one after another; where a
// value runs over a page boundary the next page's header (0xEE bytes)
// comes between its pieces, and the later values move on by 12.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace dbtest {

using Bytes = std::vector<uint8_t>;

enum Type : uint16_t { kText = 0, kNumberType = 1, kOtherType = 5 };
enum Subtype : uint16_t { kNumber = 0, kMoney = 1, kCompact = 2 };

struct Field {
  std::string name;
  uint16_t type = kText;
  uint16_t code = 0;      // text: alignment; number: subtype
  uint16_t length = 10;   // of the value in the record
  uint16_t decimals = 0;
  uint16_t width = 10;
};

// A stored value and its 2-bit state (1: a value; 0, 2, 3: none).
struct Value {
  Bytes bytes;
  uint8_t state = 1;
};

inline Value Text(const std::string& s) { return {Bytes(s.begin(), s.end()), 1}; }
inline Value Empty(uint8_t state = 0) { return {{}, state}; }

// A number or money value: the sign byte, 17 integer digits from the high
// nibble of byte 1, 15 fraction digits from the low nibble of byte 10.
inline Value Decimal(const std::string& integer, const std::string& fraction = "", char sign = ' ') {
  Bytes b(20, 0);
  b[0] = static_cast<uint8_t>(sign);
  auto put = [&](int nibble, char digit) {
    const auto d = static_cast<uint8_t>(digit - '0');
    b[static_cast<size_t>(nibble / 2)] |= static_cast<uint8_t>(nibble % 2 == 0 ? d << 4 : d);
  };
  const size_t pad = 17 - integer.size();
  for (size_t i = 0; i < integer.size(); ++i) put(static_cast<int>(2 + pad + i), integer[i]);
  for (size_t i = 0; i < fraction.size(); ++i) put(static_cast<int>(21 + i), fraction[i]);
  return {b, 1};
}

// A compact number: sign at 2, the integer digit count at 3, the digits
// from the high nibble of byte 4.
inline Value Compact(int integerDigits, const std::string& digits, char sign = ' ') {
  Bytes b(10, 0);
  b[2] = static_cast<uint8_t>(sign);
  b[3] = static_cast<uint8_t>(integerDigits);
  for (size_t i = 0; i < digits.size() && 8 + i < 20; ++i) {
    const auto d = static_cast<uint8_t>(digits[i] - '0');
    b[(8 + i) / 2] |= static_cast<uint8_t>(i % 2 == 0 ? d << 4 : d);
  }
  return {b, 1};
}

struct Database {
  std::vector<Field> fields;
  std::vector<std::vector<Value>> records;
  uint16_t grouping = ',';   // 0: off
  uint32_t base = 0;
  size_t extraBytes = 0;     // after the last slot

  static void Put16(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2, 0);
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
  }
  static void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v & 0xFFFF);
  }

  uint32_t Offset(size_t k) const {
    uint32_t at = 0;
    for (size_t i = 0; i < k; ++i) at += fields[i].length;
    return at;
  }
  uint32_t Slot() const {
    const uint32_t end = fields.empty() ? 0 : Offset(fields.size() - 1) + fields.back().length;
    return ((end + 45) / 128 + 1) * 128;
  }
  size_t FieldsPage() const { return 3; }
  size_t RecordsPage() const { return FieldsPage() + (12 + fields.size() * 384 + 127) / 128; }

  Bytes Write() const {
    const size_t recordsAt = RecordsPage() * 128;
    Bytes out(recordsAt, 0);
    Put32(out, 8, base);
    Put16(out, 12, 128);
    Put16(out, 20, 7);
    // The base is added to every page position; the pages are written
    // where the positions name them.
    Put32(out, 64 + 12, 2);
    Put32(out, 80 + 12, static_cast<uint32_t>(FieldsPage()));
    Put32(out, 128 + 12, static_cast<uint32_t>(RecordsPage()));
    Put16(out, 256 + 46, grouping);
    out[256 + 48] = static_cast<uint8_t>(grouping);
    for (size_t k = 0; k < fields.size(); ++k) {
      const Field& f = fields[k];
      const size_t at = FieldsPage() * 128 + 12 + k * 384;
      Put16(out, at, static_cast<uint32_t>(k + 1));
      Put16(out, at + 2, static_cast<uint32_t>(f.name.size()));
      std::memcpy(out.data() + at + 4, f.name.data(), f.name.size());
      Put16(out, at + 30, f.width);
      Put16(out, at + 44, f.type);
      Put16(out, at + 46, f.code);
      Put16(out, at + 50, f.decimals);
      Put16(out, at + (f.type == kText ? 56 : 58), f.length);
      Put32(out, at + 60, Offset(k));
    }
    const uint32_t slot = Slot();
    for (const std::vector<Value>& r : records) {
      const size_t s = out.size();
      out.resize(s + slot, 0);
      for (size_t page = 0; page < slot; page += 128) std::memset(out.data() + s + page, 0xEE, 12);
      for (size_t k = 0; k < r.size() && k < fields.size(); ++k) {
        out[s + 12 + k / 4] |= static_cast<uint8_t>((r[k].state & 3) << (6 - 2 * (k % 4)));
      }
      size_t shift = 0;
      for (size_t k = 0; k < fields.size(); ++k) {
        Bytes v = k < r.size() ? r[k].bytes : Bytes{};
        v.resize(fields[k].length, 0);
        size_t at = 44 + Offset(k) + shift;
        for (size_t i = 0; i < v.size(); ++i) {
          if (i > 0 && at % 128 == 0) {
            at += 12;
            shift += 12;
          }
          if (at >= slot) throw std::runtime_error("values overrun the slot");
          out[s + at++] = v[i];
        }
      }
    }
    out.resize(out.size() + extraBytes, 0);
    if (base != 0) out.insert(out.begin(), base, 0);  // every page moves on by the base
    if (base != 0) {
      // The header itself stays at 0: move it back.
      std::copy(out.begin() + base, out.begin() + base + 256, out.begin());
    }
    return out;
  }
};

}  // namespace dbtest
