// Small WordPerfect 4 documents built byte by byte, for tests, fixtures
// and benchmarks.
//
//   wp::Wp4Builder b;
//   b.Margins(10, 74).Text("Hello ").Code(0x9D).Text("bold").Code(0x9C).Paragraph();
//   b.Footnote(1, 10, 74, wp::Wp4Builder().Text("A note.").Body());
//   wp::Bytes doc = b.Build();
//
// The format has no header: text bytes, single-byte codes and functions
// that end with their own code. Positions are character columns.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace wp {

using Bytes = std::vector<uint8_t>;

class Wp4Builder {
 public:
  Wp4Builder& Text(std::string_view text) {
    for (char c : text) body_.push_back(static_cast<uint8_t>(c));
    return *this;
  }
  Wp4Builder& Code(uint8_t code) {
    body_.push_back(code);
    return *this;
  }
  Wp4Builder& Raw(const Bytes& bytes) {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Wp4Builder& Paragraph() { return Code(0x0A); }

  // A function: the code, its bytes, the code again.
  Wp4Builder& Function(uint8_t code, std::initializer_list<uint8_t> data) {
    body_.push_back(code);
    for (uint8_t b : data) body_.push_back(b);
    body_.push_back(code);
    return *this;
  }

  // ---- formats ----
  Wp4Builder& Margins(uint8_t left, uint8_t right) { return Function(0xC0, {0, 0, left, right}); }
  Wp4Builder& Spacing(uint8_t halfLines) { return Function(0xC1, {0, halfLines}); }
  Wp4Builder& Center() { return Function(0xC3, {0, 0, 0}); }
  Wp4Builder& Pitch(uint8_t pitch) { return Function(0xCB, {0, 0, pitch, 0}); }
  Wp4Builder& Indent(uint8_t column) { return Function(0xCC, {0, column}); }
  Wp4Builder& LinesPerInch(uint8_t n) { return Function(0xD5, {0, n}); }
  Wp4Builder& UnderlineKind(uint8_t k) { return Function(0xDA, {0, k}); }

  // F1: stops at the columns given, all of the nibble kind given.
  Wp4Builder& Tabs(std::initializer_list<uint8_t> columns, uint8_t kind = 0) {
    Bytes f(106, 0);
    f[0] = 0xF1;
    for (uint8_t c : columns) f[53 + c / 8] = static_cast<uint8_t>(f[53 + c / 8] | (0x80 >> (c % 8)));
    for (size_t i = 0; i < 20; ++i) f[85 + i] = static_cast<uint8_t>(kind << 4 | kind);
    f[105] = 0xF1;
    return Raw(f);
  }

  // ---- sub-documents ----
  // D1: margins (columns) and the header's text, ended by FF.
  Wp4Builder& Header(uint8_t left, uint8_t right, const Bytes& text) {
    Raw({0xD1, 0, 0, 0, 0, left, right});
    Raw(text);
    return Raw({0xFF, 0, 0, 0});
  }
  // E2 ... E2: a footnote (its number before the 0xFF that ends the run).
  Wp4Builder& Footnote(uint8_t number, uint8_t left, uint8_t right, const Bytes& text) {
    Raw({0xE2, number, 0xFF, left, right});
    Raw(text);
    return Code(0xE2);
  }
  // F2 ... F2: a note.
  Wp4Builder& Note(const Bytes& text) {
    Raw({0xF2, 0, 0, 0, 0});
    Raw(text);
    return Code(0xF2);
  }

  const Bytes& Body() const { return body_; }
  Bytes Build() const { return body_; }

 private:
  Bytes body_;
};

}  // namespace wp
