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

  // A whole chart record (178 bytes).
  struct ChartRecord {
    uint8_t number = 2;
    std::string name;
    uint8_t type = 1;
    uint8_t option = 0;       // of line and XY charts
    uint8_t stacked = 0;
    uint16_t settings = 0;    // bits 0, 1: 3-D; bit 2: data table; 10, 12, 13: pie
    uint8_t sizes[3] = {0, 0, 0};
    uint8_t fills[6] = {0, 0, 0, 0, 0, 0};
    uint8_t clearTable = 0;   // the byte that clears the data table
  };
  Builder& Chart(const ChartRecord& c) {
    Bytes body(178, 0);
    body[0] = c.number;
    std::memcpy(body.data() + 1, c.name.data(), std::min<size_t>(c.name.size(), 16));
    for (int i = 0; i < 6; ++i) body[27 + static_cast<size_t>(i)] = c.fills[i];
    for (int i = 0; i < 3; ++i) body[39 + static_cast<size_t>(i)] = c.sizes[i];
    body[44] = c.type;
    body[66] = c.option;
    body[79] = c.clearTable;
    body[82] = c.stacked;
    body[83] = static_cast<uint8_t>(c.settings);
    body[84] = static_cast<uint8_t>(c.settings >> 8);
    return Record(0x11, body);
  }
  // 0x0A: a chart's range name of subtype s (and n): a range of one sheet.
  Builder& ChartRange(uint8_t chart, uint8_t subtype, uint8_t n, uint16_t firstRow, uint8_t firstColumn,
                      uint16_t lastRow, uint8_t lastColumn, uint8_t sheet = 0) {
    Bytes body(26, 0);
    body[2] = 0x19;
    body[3] = chart;
    body[4] = 'G';
    body[5] = subtype;
    body[6] = n;
    body[18] = static_cast<uint8_t>(firstRow);
    body[19] = static_cast<uint8_t>(firstRow >> 8);
    body[20] = sheet;
    body[21] = firstColumn;
    body[22] = static_cast<uint8_t>(lastRow);
    body[23] = static_cast<uint8_t>(lastRow >> 8);
    body[24] = sheet;
    body[25] = lastColumn;
    return Record(0x0A, body);
  }
  // A range name naming one cell (titles, notes, legend texts).
  Builder& ChartCell(uint8_t chart, uint8_t subtype, uint8_t n, uint16_t row, uint8_t column, uint8_t sheet = 0) {
    return ChartRange(chart, subtype, n, row, column, row, column, sheet);
  }
  // 0x12: a chart text in slot v.
  Builder& ChartText(uint8_t chart, uint8_t slot, const std::string& text) {
    Bytes body = {chart, slot};
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    return Record(0x12, body);
  }
  // 0x1B 10801: a series' line style, symbol, colour and fill.
  Builder& SeriesFormat(uint8_t chart, uint8_t series, uint8_t line, uint8_t symbol, uint8_t fill) {
    Bytes body(24, 0);
    PutWordAt(body, 0, 10801);
    body[2] = chart;
    body[6] = series;
    body[12] = line;
    body[14] = symbol;
    body[20] = fill;
    return Record(0x1B, body);
  }
  // 0x1B 10800: the notes settings.
  Builder& NotesSettings(uint8_t a, uint8_t b, uint8_t c) {
    Bytes body(107, 0);
    PutWordAt(body, 0, 10800);
    body[104] = a;
    body[105] = b;
    body[106] = c;
    return Record(0x1B, body);
  }

  // Cells: row, sheet, column, then the value.
  Builder& Label(uint16_t row, uint8_t sheet, uint8_t column, const std::string& text) {
    Bytes body = Cell(row, sheet, column);
    for (const char ch : text) body.push_back(static_cast<uint8_t>(ch));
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
  static void PutWordAt(Bytes& b, size_t at, uint16_t w) {
    b[at] = static_cast<uint8_t>(w);
    b[at + 1] = static_cast<uint8_t>(w >> 8);
  }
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
