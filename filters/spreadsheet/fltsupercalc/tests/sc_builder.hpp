// The bytes of SuperCalc 5 worksheets, for the tests, fixtures and the
// benchmark: the signature, the dimensions, the sheet directory and each
// sheet's records.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sc {

using Bytes = std::vector<uint8_t>;

inline void Append16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

inline constexpr uint8_t kDimensions = 0x02, kOptions = 0x03, kGlobalFormat = 0x04, kColumn = 0x10,
                         kRow = 0x11, kDirectory = 0x21, kEndOfSheet = 0x25, kCell = 0x30, kNextCell = 0x32;

// A record: the type, the length (one byte below 0x80, else two, high
// first, plus 0x8000) and the body.
inline void Record(Bytes& out, uint8_t type, const Bytes& body) {
  out.push_back(type);
  if (body.size() < 0x80) {
    out.push_back(static_cast<uint8_t>(body.size()));
  } else {
    const auto length = static_cast<uint16_t>(body.size() + 0x8000);
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
  }
  out.insert(out.end(), body.begin(), body.end());
}

// A cell value of 10 bytes: a double and its kind byte V.
inline Bytes Value(double v, uint8_t kind = 0) {
  Bytes b(10, 0);
  std::memcpy(b.data(), &v, sizeof v);
  b[9] = kind;
  return b;
}

struct Sheet {
  Bytes records;

  Sheet& Raw(uint8_t type, const Bytes& body) {
    Record(records, type, body);
    return *this;
  }
  Sheet& Dimensions(uint16_t rows, uint16_t columns) {
    Bytes b;
    Append16(b, rows);
    Append16(b, columns);
    return Raw(kDimensions, b);
  }
  Sheet& Options(uint8_t second) { return Raw(kOptions, {0, 0, second, 0, 0, 0}); }
  Sheet& Global(uint8_t width, uint8_t selector, uint8_t format) {
    Bytes b(42, 0);
    b[36] = width;
    b[37] = selector;
    b[38] = format;
    return Raw(kGlobalFormat, b);
  }
  // A column record: index, width, and (format >= 0) its format bytes.
  Sheet& Column(uint16_t g, uint8_t width, int format = -1, int second = -1) {
    Bytes b;
    Append16(b, g);
    b.push_back(width);
    if (format >= 0) b.push_back(static_cast<uint8_t>(format));
    if (second >= 0) b.push_back(static_cast<uint8_t>(second));
    return Raw(kColumn, b);
  }
  Sheet& Row(uint16_t number, int format = -1, int second = -1) {
    Bytes b;
    Append16(b, number);
    if (format >= 0) b.push_back(static_cast<uint8_t>(format));
    if (second >= 0) b.push_back(static_cast<uint8_t>(second));
    return Raw(kRow, b);
  }
  // A cell: column (or -1 for the next column), A, B, C, a byte, the rest.
  Sheet& Cell(int column, uint8_t a, uint8_t b, uint8_t c, const Bytes& rest) {
    Bytes body;
    if (column >= 0) body.push_back(static_cast<uint8_t>(column));
    for (uint8_t byte : {a, b, c, uint8_t{0}}) body.push_back(byte);
    body.insert(body.end(), rest.begin(), rest.end());
    return Raw(column >= 0 ? kCell : kNextCell, body);
  }
  Sheet& Number(int column, double v, uint8_t b = 0, uint8_t c = 0, uint8_t a = 0x80) {
    return Cell(column, a, b, c, Value(v));
  }
  // A label: its prefix character and text, 0-terminated.
  Sheet& Label(int column, char prefix, const std::string& text, uint8_t b = 0) {
    Bytes rest{static_cast<uint8_t>(prefix)};
    for (char ch : text) rest.push_back(static_cast<uint8_t>(ch));
    rest.push_back(0);
    return Cell(column, 0x00, b, 0, rest);
  }
  Sheet& Text(int column, const std::string& text, uint8_t b = 0) {
    Bytes rest;
    for (char ch : text) rest.push_back(static_cast<uint8_t>(ch));
    rest.push_back(0);
    return Cell(column, 0x10, b, 0, rest);
  }
  Sheet& End() { return Raw(kEndOfSheet, {}); }
};

struct Book {
  uint16_t rows = 10;
  uint16_t columns = 4;
  std::vector<Sheet> sheets;
  int directoryLength = -1;  // the directory's length when not 4 per sheet

  Bytes Build() const {
    Bytes b(reinterpret_cast<const uint8_t*>("SuperCalc90b"), reinterpret_cast<const uint8_t*>("SuperCalc90b") + 12);
    Bytes dims;
    Append16(dims, rows);
    Append16(dims, columns);
    Record(b, kDimensions, dims);
    const size_t entries = sheets.size();
    const size_t length = directoryLength >= 0 ? static_cast<size_t>(directoryLength) : 4 * entries;
    const size_t start = b.size() + (length < 0x80 ? 2 : 3) + length;
    Bytes directory;
    size_t at = start;
    for (const Sheet& s : sheets) {
      for (int i = 0; i < 4; ++i) directory.push_back(static_cast<uint8_t>(at >> (8 * i)));
      at += s.records.size();
    }
    directory.resize(length, 0);
    Record(b, kDirectory, directory);
    for (const Sheet& s : sheets) b.insert(b.end(), s.records.begin(), s.records.end());
    return b;
  }
};

}  // namespace sc
