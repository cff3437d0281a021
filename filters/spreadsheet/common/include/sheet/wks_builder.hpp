// The bytes of classic WKS worksheets, for tests, fixtures and benchmarks:
// records of type, length and body, all little-endian.
//
//   wks::Builder b;
//   b.Bof(0x0406).Window(0x71, 9).Number(0x22, 0, 0, 3.5).Label(0x7F, 1, 0, "^Hi").End();
//   const wks::Bytes bytes = b.Take();
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace wks {

using Bytes = std::vector<uint8_t>;

inline void PutWord(Bytes& b, uint16_t w) {
  b.push_back(static_cast<uint8_t>(w));
  b.push_back(static_cast<uint8_t>(w >> 8));
}

inline Bytes DoubleBytes(double value) {
  Bytes b(8);
  std::memcpy(b.data(), &value, 8);
  return b;
}

class Builder {
 public:
  // Any record; the length is the body's unless given.
  Builder& Record(uint16_t type, const Bytes& body, int length = -1) {
    PutWord(bytes_, type);
    PutWord(bytes_, static_cast<uint16_t>(length < 0 ? body.size() : static_cast<size_t>(length)));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  Builder& WordRecord(uint16_t type, uint16_t word) {
    Bytes body;
    PutWord(body, word);
    return Record(type, body);
  }
  Builder& Bof(uint16_t version) { return WordRecord(0x00, version); }
  Builder& End() { return Record(0x01, {}); }
  // Range record 0x06: first column and row, last column and row.
  Builder& Range(uint16_t c0, uint16_t r0, uint16_t c1, uint16_t r1) {
    Bytes body;
    for (uint16_t w : {c0, r0, c1, r1}) PutWord(body, w);
    return Record(0x06, body);
  }
  // Window record 0x07 (31 bytes): default format byte and column width.
  Builder& Window(uint8_t defaultFormat, uint16_t width) {
    Bytes body(31, 0);
    body[4] = defaultFormat;
    body[6] = static_cast<uint8_t>(width);
    body[7] = static_cast<uint8_t>(width >> 8);
    return Record(0x07, body);
  }
  Builder& ColumnWidth(uint16_t columnWord, uint8_t width) {
    Bytes body;
    PutWord(body, columnWord);
    body.push_back(width);
    return Record(0x08, body);
  }

  // Cells: a format byte, the column word and the row, then the value.
  Builder& Integer(uint8_t format, uint16_t column, uint16_t row, int16_t value) {
    Bytes body = Cell(format, column, row);
    PutWord(body, static_cast<uint16_t>(value));
    return Record(0x0D, body);
  }
  Builder& Number(uint8_t format, uint16_t column, uint16_t row, double value) {
    return NumberBytes(format, column, row, DoubleBytes(value));
  }
  Builder& NumberBytes(uint8_t format, uint16_t column, uint16_t row, const Bytes& value) {
    Bytes body = Cell(format, column, row);
    body.insert(body.end(), value.begin(), value.end());
    return Record(0x0E, body);
  }
  // A label: the prefix character and the text, then a NUL.
  Builder& Label(uint8_t format, uint16_t column, uint16_t row, const std::string& prefixed) {
    Bytes body = Cell(format, column, row);
    body.insert(body.end(), prefixed.begin(), prefixed.end());
    body.push_back(0);
    return Record(0x0F, body);
  }
  // A formula: its value's 8 bytes, then the formula (length word and code).
  Builder& Formula(uint8_t format, uint16_t column, uint16_t row, const Bytes& value, const Bytes& code = {0x03}) {
    Bytes body = Cell(format, column, row);
    body.insert(body.end(), value.begin(), value.end());
    PutWord(body, static_cast<uint16_t>(code.size()));
    body.insert(body.end(), code.begin(), code.end());
    return Record(0x10, body);
  }
  // The string result of the formula before it.
  Builder& String(uint8_t format, uint16_t column, uint16_t row, const std::string& text) {
    Bytes body = Cell(format, column, row);
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    return Record(0x33, body);
  }
  // A cell record of the files whose cell header is the column word, the
  // row and a format index word (Works 3, Quattro Pro), then the body.
  Builder& WideCell(uint16_t type, uint16_t column, uint16_t row, uint16_t index, const Bytes& body = {}) {
    Bytes all;
    for (uint16_t w : {column, row, index}) PutWord(all, w);
    all.insert(all.end(), body.begin(), body.end());
    return Record(type, all);
  }
  Builder& WideNumber(uint16_t column, uint16_t row, uint16_t index, double value) {
    return WideCell(0x0E, column, row, index, DoubleBytes(value));
  }
  Builder& WideInteger(uint16_t column, uint16_t row, uint16_t index, int16_t value) {
    Bytes body;
    PutWord(body, static_cast<uint16_t>(value));
    return WideCell(0x0D, column, row, index, body);
  }
  // Quattro Pro label: prefix character, length byte, text.
  Builder& WideLabel(uint16_t column, uint16_t row, uint16_t index, char prefix, const std::string& text) {
    return WideCell(0x0F, column, row, index, LengthPrefixed(prefix, text));
  }
  // Quattro label (a format byte in the cell header): prefix, length byte,
  // text.
  Builder& QuattroLabel(uint8_t format, uint16_t column, uint16_t row, char prefix, const std::string& text) {
    Bytes body = Cell(format, column, row);
    const Bytes tail = LengthPrefixed(prefix, text);
    body.insert(body.end(), tail.begin(), tail.end());
    return Record(0x0F, body);
  }
  // Works 3 value record 0x545B: the 32-bit value as stored.
  Builder& Works3Value(uint16_t column, uint16_t row, uint16_t index, uint32_t raw) {
    Bytes body;
    PutWord(body, static_cast<uint16_t>(raw));
    PutWord(body, static_cast<uint16_t>(raw >> 16));
    return WideCell(0x545B, column, row, index, body);
  }
  // Works 3 label: the text to a NUL, no prefix.
  Builder& Works3Label(uint16_t column, uint16_t row, uint16_t index, const std::string& text) {
    Bytes body(text.begin(), text.end());
    body.push_back(0);
    return WideCell(0x0F, column, row, index, body);
  }
  Builder& Raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  const Bytes& bytes() const { return bytes_; }
  Bytes Take() { return std::move(bytes_); }

  static Bytes LengthPrefixed(char prefix, const std::string& text) {
    Bytes body(2 + text.size());
    body[0] = static_cast<uint8_t>(prefix);
    body[1] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), body.begin() + 2);
    return body;
  }
  static Bytes Cell(uint8_t format, uint16_t column, uint16_t row) {
    Bytes body{format};
    PutWord(body, column);
    PutWord(body, row);
    return body;
  }

 private:
  Bytes bytes_;
};

// A not-a-number that is not the string-result marker, and the marker.
inline Bytes NotANumber() { return {0, 0, 0, 0, 0, 0, 0xF8, 0x7F}; }
inline Bytes StringMarker() { return {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}; }

}  // namespace wks
