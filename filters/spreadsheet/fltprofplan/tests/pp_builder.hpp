// The bytes of Professional Plan worksheets, for the tests, the fixtures
// and the benchmark (header only): records of a 16-bit type and body
// length. A worksheet is the first record (type 6, 12 bytes), the header
// area, the cell records (by section, column and row), the settings and
// an end record (type 3).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pp {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Add16(Bytes& b, uint16_t v) { Put16(b, b.size(), v); }

class Builder {
 public:
  Builder() { Record(6, Bytes(12, 0)); }

  Builder& Record(uint16_t type, const Bytes& body) {
    Add16(bytes_, type);
    Add16(bytes_, static_cast<uint16_t>(body.size()));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  Builder& Defaults(uint16_t format, uint16_t width) {
    Bytes b;
    Add16(b, format);
    Add16(b, width);
    Add16(b, 0);
    return Record(25, b);
  }
  Builder& RowTitle(uint16_t row, const std::string& title, uint16_t format = 0, uint16_t indent = 0) {
    Bytes b;
    Add16(b, row);
    Add16(b, format);
    Add16(b, indent);
    b.insert(b.end(), title.begin(), title.end());
    b.push_back(0);
    return Record(10, b);
  }
  // A column description; kind 2 gives no title, kind 1 checks the column
  // number at 33 (`check`) and has the title at 37, others at 33.
  Builder& Column(uint8_t column, uint8_t section, const std::string& title, uint16_t format = 0,
                  uint8_t width = 0, uint8_t width2 = 0, uint8_t kind = 0, int check = -1) {
    Bytes b(33, 0);
    b[0] = column;
    b[1] = section;
    Put16(b, 2, format);
    b[12] = width;
    b[16] = width2;
    b[32] = kind;
    if (kind == 1) {
      b.push_back(static_cast<uint8_t>(check < 0 ? column : check));
      b.insert(b.end(), 3, 0);
    }
    b.insert(b.end(), title.begin(), title.end());
    b.push_back(0);
    if (b.size() < 38) b.resize(38);
    return Record(14, b);
  }
  Builder& Check(int16_t a, int16_t b2, uint16_t length = 6) {
    Bytes b;
    Add16(b, static_cast<uint16_t>(a));
    Add16(b, static_cast<uint16_t>(b2));
    Add16(b, 0);
    b.resize(length);
    return Record(23, b);
  }
  Builder& SheetTitle(const std::string& title) {
    Bytes b(32, 0);
    b.insert(b.end(), title.begin(), title.end());
    b.push_back(0);
    if (b.size() < 35) b.resize(35);
    return Record(24, b);
  }
  Builder& Number(uint16_t row, uint8_t column, uint8_t section, double value, uint16_t type = 17) {
    Bytes b = CellHead(row, column, section);
    uint8_t v[8];
    std::memcpy(v, &value, 8);
    b.insert(b.end(), v, v + 8);
    return Record(type, b);
  }
  Builder& CellFormat(uint16_t row, uint8_t column, uint8_t section, uint16_t format) {
    Bytes b = CellHead(row, column, section);
    b[4] = static_cast<uint8_t>(format);
    b[5] = static_cast<uint8_t>(format >> 8);
    b.push_back(0);
    return Record(18, b);
  }
  Builder& Text(uint16_t row, uint8_t column, uint8_t section, const std::string& text) {
    Bytes b = CellHead(row, column, section);
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return Record(21, b);
  }
  // The settings: the date style, the day switch, the two time switches.
  Builder& Settings(uint8_t dateStyle, uint8_t day = 0, uint8_t time24 = 0, uint8_t time26 = 0) {
    Bytes b(28, 0);
    b[16] = dateStyle;
    b[18] = day;
    b[24] = time24;
    b[26] = time26;
    return Record(2, b);
  }
  Builder& End() { return Record(3, {}); }

  const Bytes& bytes() const { return bytes_; }

 private:
  static Bytes CellHead(uint16_t row, uint8_t column, uint8_t section) {
    Bytes b;
    Add16(b, row);
    b.push_back(column);
    b.push_back(section);
    Add16(b, 0);
    return b;
  }
  Bytes bytes_;
};

}  // namespace pp
