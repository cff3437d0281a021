// The record bodies of Quattro Pro for Windows notebooks (version 0x1001),
// for the plug-in's tests, fixtures and benchmark, over the WKS record
// builder (the records are framed alike).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "sheet/wks_builder.hpp"

namespace wb1 {

using wks::Builder;
using wks::Bytes;

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes Word(uint16_t w) {
  Bytes b;
  wks::PutWord(b, w);
  return b;
}

// A cell body: column byte, page byte, row word, style word (style << 3).
inline Bytes CellBody(uint8_t column, uint16_t row, uint16_t style, const Bytes& data) {
  Bytes b{column, 0};
  wks::PutWord(b, row);
  wks::PutWord(b, static_cast<uint16_t>(style << 3));
  return Cat(b, data);
}

inline Builder& Bof(Builder& b, uint16_t version = 0x1001) { return b.WordRecord(0x0000, version); }

// Style record: format byte, alignment byte, a word, the font number (a
// word), and the rest.
inline Bytes Style(uint8_t format, uint8_t align, uint8_t font) {
  Bytes b(12, 0);
  b[0] = format;
  b[1] = align;
  b[4] = font;
  return b;
}

// Dimensions: one entry {column, 0, last row} per column.
inline Bytes Dimensions(std::initializer_list<std::pair<uint16_t, uint16_t>> columns) {
  Bytes b;
  for (const auto& [c, r] : columns) b = Cat(Cat(Cat(b, Word(c)), Word(0)), Word(r));
  return b;
}

inline Bytes Real(double v) { return wks::DoubleBytes(v); }

}  // namespace wb1
