// The bytes of release 3 to 5 worksheets for tests, fixtures and the
// benchmark: records of type, length and body, all little-endian.
//
//   wk3::Builder b;
//   b.Bof(0x1000, 9, 1, 3).Label(0, 0, 0, "'Hi").Small(1, 0, 0, 0x0010).End();
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sheet/wks_builder.hpp"

namespace wk3 {

// The records are those of the classic worksheets.
using wks::Bytes;
using wks::PutWord;

// A double as a 10-byte extended real (exact: the double's 53 bits).
inline Bytes Extended(double value) {
  Bytes b(10, 0);
  if (value == 0) return b;
  uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  const bool negative = (bits >> 63) != 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023 + 16383;
  const uint64_t significand = ((bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52)) << 11;
  std::memcpy(b.data(), &significand, 8);
  b[8] = static_cast<uint8_t>(exponent);
  b[9] = static_cast<uint8_t>((exponent >> 8) | (negative ? 0x80 : 0));
  return b;
}

// A special real: bytes 8 and 9 0xFF, byte 7 as given (0xE0: a string
// result follows), the rest zero unless `error`.
inline Bytes SpecialReal(uint8_t byte7, bool error = false) {
  Bytes b(10, 0);
  if (error) b[0] = 1;
  b[7] = byte7;
  b[8] = 0xFF;
  b[9] = 0xFF;
  return b;
}

class Builder {
 public:
  Builder& Record(uint16_t type, const Bytes& body, int length = -1) {
    records_.Record(type, body, length);
    return *this;
  }
  // BOF: version, last row, last sheet, last column, character set, flags.
  Builder& Bof(uint16_t version, uint16_t lastRow, uint8_t lastSheet, uint8_t lastColumn, uint8_t charSet = 1,
               uint8_t flags = 0) {
    Bytes body(26, 0);
    body[0] = static_cast<uint8_t>(version);
    body[1] = static_cast<uint8_t>(version >> 8);
    body[8] = static_cast<uint8_t>(lastRow);
    body[9] = static_cast<uint8_t>(lastRow >> 8);
    body[10] = lastSheet;
    body[11] = lastColumn;
    body[16] = charSet;
    body[17] = flags;
    return Record(0x00, body);
  }
  Builder& End() { return Record(0x01, {}); }
  // 0x06: a sheet's default column width.
  Builder& DefaultWidth(uint8_t sheet, uint8_t width) { return Record(0x06, {sheet, 0, 0, 0, width}); }
  // 0x07: a sheet's column widths, (column, width) pairs.
  Builder& Window(uint8_t sheet, const std::vector<std::pair<uint8_t, uint8_t>>& widths) {
    Bytes body = {sheet, 0, 0, 0};
    for (const auto& [column, width] : widths) {
      body.push_back(column);
      body.push_back(width);
    }
    return Record(0x07, body);
  }
  // 0x1F: a sheet's last column and last row.
  Builder& Dimensions(uint8_t sheet, uint8_t lastColumn, uint16_t lastRow) {
    Bytes body = {sheet, lastColumn, 1, 0};
    PutWord(body, 0);
    PutWord(body, lastRow);
    return Record(0x1F, body);
  }
  // 0x1B 14000: a sheet's name.
  Builder& SheetName(uint16_t sheet, const std::string& name) {
    Bytes body;
    PutWord(body, 14000);
    PutWord(body, sheet);
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    return Record(0x1B, body);
  }
  // 0x13 kind 0: entries of format byte, colour byte, style byte and an
  // optional repeat count.
  struct Entry {
    uint8_t format;
    uint8_t colour = 0;
    uint8_t style = 0;
    uint8_t repeat = 0;  // further columns
  };
  Builder& RowFormats(uint8_t sheet, uint16_t row, const std::vector<Entry>& entries) {
    Bytes body = {sheet, 0};
    PutWord(body, row);
    for (const Entry& e : entries) {
      body.push_back(e.format);
      body.push_back(e.colour);
      body.push_back(e.style);
      if (e.repeat > 0) {
        body.push_back(0x80);
        body.push_back(e.repeat);
      } else {
        body.push_back(0);
      }
    }
    return Record(0x13, body);
  }
  // 0x13 kind 1: the sheet's default format.
  Builder& RowDefault(uint8_t sheet, uint16_t row, uint8_t format) {
    Bytes body = {sheet, 1};
    PutWord(body, row);
    body.push_back(format & 0x7F);
    body.push_back(static_cast<uint8_t>((format & 0x80) != 0 ? 2 : 0));
    body.resize(12, 0);
    return Record(0x13, body);
  }
  // 0x13 kind 2: the row repeats another row.
  Builder& RowRepeat(uint8_t sheet, uint16_t row, uint16_t namedSheet, uint16_t namedRow) {
    Bytes body = {sheet, 2};
    PutWord(body, row);
    PutWord(body, namedSheet);
    PutWord(body, namedRow);
    return Record(0x13, body);
  }
  Builder& Chart(uint8_t number, const std::string& name) {
    Bytes body(85, 0);
    body[0] = number;
    std::memcpy(body.data() + 1, name.data(), std::min<size_t>(name.size(), 16));
    return Record(0x11, body);
  }

  // Cells: row, sheet, column, then the value.
  Builder& Label(uint16_t row, uint8_t sheet, uint8_t column, const std::string& text) {
    Bytes body = Cell(row, sheet, column);
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    return Record(0x16, body);
  }
  Builder& Real(uint16_t row, uint8_t sheet, uint8_t column, const Bytes& real, uint16_t type = 0x17) {
    Bytes body = Cell(row, sheet, column);
    body.insert(body.end(), real.begin(), real.end());
    if (type == 0x19) body.insert(body.end(), {3, 0, 0x01, 0x03});  // a formula's bytes
    return Record(type, body);
  }
  Builder& Number(uint16_t row, uint8_t sheet, uint8_t column, double value) {
    return Real(row, sheet, column, Extended(value));
  }
  Builder& Small(uint16_t row, uint8_t sheet, uint8_t column, uint16_t word) {
    Bytes body = Cell(row, sheet, column);
    PutWord(body, word);
    return Record(0x18, body);
  }
  Builder& StringResult(uint16_t row, uint8_t sheet, uint8_t column, const std::string& text) {
    Bytes body = Cell(row, sheet, column);
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    return Record(0x1A, body);
  }
  Builder& ErrorCell(uint16_t row, uint8_t sheet, uint8_t column) { return Record(0x14, Cell(row, sheet, column)); }

  size_t size() const { return records_.bytes().size(); }
  Bytes Take() { return records_.Take(); }

 private:
  static Bytes Cell(uint16_t row, uint8_t sheet, uint8_t column) {
    Bytes body;
    PutWord(body, row);
    body.push_back(sheet);
    body.push_back(column);
    return body;
  }
  wks::Builder records_;
};

}  // namespace wk3
