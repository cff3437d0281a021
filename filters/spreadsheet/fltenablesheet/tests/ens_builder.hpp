// The bytes of Enable spreadsheets, for the tests, fixtures and the
// benchmark: the header and records of 16-bit type and length, all
// little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ens {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Append16(Bytes& b, uint16_t v) { Put16(b, b.size(), v); }

inline constexpr uint16_t kBlank = 1, kText = 2, kNumber = 3, kFormula = 4, kWidths = 9, kDefaults = 10,
                          kEnd = 14, kMultiPage = 18;

// A cell's place: column and row from 1, page from 0.
struct At {
  uint16_t column;
  uint16_t row;
  uint16_t page = 0;
};

// A packed-decimal value as the file holds it (8 bytes, passed unchanged).
inline Bytes Packed(std::initializer_list<uint8_t> bytes) {
  Bytes b(bytes);
  b.resize(8, 0);
  return b;
}

struct Sheet {
  uint8_t version = '2';
  uint16_t columns = 4;
  uint16_t headerLength = 64;
  Bytes records;

  bool Long() const { return version == 'P' || version == 0xB2; }

  Sheet& Record(uint16_t type, const Bytes& body) {
    Append16(records, type);
    Append16(records, static_cast<uint16_t>(body.size()));
    records.insert(records.end(), body.begin(), body.end());
    return *this;
  }
  // A record whose header claims `length` bytes whatever the body holds.
  Sheet& RecordOfLength(uint16_t type, uint16_t length, const Bytes& body) {
    Append16(records, type);
    Append16(records, length);
    records.insert(records.end(), body.begin(), body.end());
    return *this;
  }
  static Bytes Address(At at) {
    Bytes b;
    Append16(b, static_cast<uint16_t>((at.column & 0x7FF) | at.page << 11));
    Append16(b, at.row);
    return b;
  }
  Sheet& Widths(const Bytes& widths) { return Record(kWidths, widths); }
  Sheet& Defaults(uint8_t width, uint8_t defaults) {
    const size_t skip = version == '0' || version == '1' ? version - 39u : 18u;
    Bytes b(skip, 0);
    b.push_back(width);
    b.push_back(defaults);
    return Record(kDefaults, b);
  }
  Sheet& Blank(At at) { return Record(kBlank, Address(at)); }
  // A text cell; with `attr` the 0xF8 prefix and that byte lead the text.
  Sheet& Text(At at, const std::string& text, uint8_t align = 0, int attr = -1) {
    Bytes b = Address(at);
    b.push_back(align);
    b.insert(b.end(), Long() ? 5u : 3u, uint8_t{0});
    Bytes t;
    if (attr >= 0) {
      t.push_back(0xF8);
      t.push_back(static_cast<uint8_t>(attr));
    }
    t.insert(t.end(), text.begin(), text.end());
    b.push_back(static_cast<uint8_t>(t.size()));
    b.insert(b.end(), t.begin(), t.end());
    return Record(kText, b);
  }
  // A number: format bytes f and k, then the field (its length byte first).
  Sheet& Number(At at, uint8_t f, uint8_t k, const Bytes& field) {
    Bytes b = Address(at);
    b.push_back(f);
    b.push_back(k);
    b.insert(b.end(), Long() ? 4u : 2u, uint8_t{0});
    b.push_back(static_cast<uint8_t>(field.size()));
    b.insert(b.end(), field.begin(), field.end());
    return Record(kNumber, b);
  }
  // A formula (type 4, 5 or 8): f, k, the result kind r; the result field
  // and then the formula's own bytes.
  Sheet& Formula(At at, uint8_t f, uint8_t k, uint8_t r, const Bytes& result, uint16_t type = kFormula) {
    Bytes b = Address(at);
    b.push_back(f);
    b.push_back(k);
    b.push_back(r);
    b.insert(b.end(), Long() ? 3u : 1u, uint8_t{0});
    b.push_back(static_cast<uint8_t>(result.size()));
    b.insert(b.end(), result.begin(), result.end());
    for (int c : {0x11, 0x22, 0x33}) b.push_back(static_cast<uint8_t>(c));
    return Record(type, b);
  }
  Sheet& MultiPage() { return Record(kMultiPage, {1, 0}); }
  Sheet& End() { return Record(kEnd, {}); }
  Sheet& Raw(const Bytes& bytes) {
    records.insert(records.end(), bytes.begin(), bytes.end());
    return *this;
  }

  Bytes Build() const {
    Bytes b(headerLength, 0);
    Put16(b, 3, headerLength);
    b[5] = version;
    Put16(b, 29, 0x1234);
    Put16(b, 31, static_cast<uint16_t>(columns | 0xF800));  // the high bits are not the count
    Put16(b, 33, 0x5678);
    b.insert(b.end(), records.begin(), records.end());
    return b;
  }
};

}  // namespace ens
