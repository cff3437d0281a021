// WORDMARC documents for the tests, the fixtures (stored in fixtures/ by
// fltwordmarc_fixtures; a test checks that they are the same) and the
// benchmark: records of a big-endian length with text, control bytes and
// escape blocks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "wpother/builders.hpp"

namespace wmtest {

using wpother::build::Bytes;
using wpother::build::Fixture;

constexpr uint8_t kEsc = 27;

// Content goes into the open record; Record() closes it (its length, the
// content, two trailing bytes). A format block closes the open record and
// is a record of its own (its subtypes run to the record's end).
class Builder {
 public:
  Builder& Text(std::string_view s) {
    for (char c : s) content_.push_back(static_cast<uint8_t>(c));
    return *this;
  }
  Builder& Raw(std::initializer_list<uint8_t> b) {
    content_.insert(content_.end(), b);
    return *this;
  }
  Builder& Raw(const Bytes& b) {
    content_.insert(content_.end(), b.begin(), b.end());
    return *this;
  }
  Builder& Para(std::string_view s = {}) { return Text(s).Raw({13}); }
  // ESC, N (the body's length + 1), the type and the body.
  Builder& Esc(uint8_t type, const Bytes& body = {}) {
    Raw({kEsc, static_cast<uint8_t>(body.size() + 1), type});
    return Raw(body);
  }
  Builder& Record() {
    const size_t length = content_.size() + 4;
    bytes_.push_back(static_cast<uint8_t>(length >> 8));
    bytes_.push_back(static_cast<uint8_t>(length & 0xFF));
    bytes_.insert(bytes_.end(), content_.begin(), content_.end());
    bytes_.push_back(0);
    bytes_.push_back(0);
    content_.clear();
    return *this;
  }
  // Bytes outside any record (lengths written by hand).
  Builder& Loose(const Bytes& b) {
    if (!content_.empty()) Record();
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  // A format block of the subtypes given.
  Builder& Format(const Bytes& subtypes) {
    if (!content_.empty()) Record();
    Raw({kEsc, 3, 2, 0, 0});
    Raw(subtypes);
    return Record();
  }
  Bytes Build() {
    if (!content_.empty()) Record();
    return bytes_;
  }

  // ---- format subtypes ----
  static Bytes Tabs(const std::vector<uint16_t>& columns) {
    Bytes b{1, static_cast<uint8_t>(columns.size())};
    for (uint16_t c : columns) Word(b, c);
    return b;
  }
  static Bytes Margins(uint16_t left, uint16_t right) {
    Bytes b{2, 2};
    Word(b, left);
    Word(b, right);
    return b;
  }
  static Bytes Spacing3(uint8_t a) { return {3, 0, 0, a}; }
  static Bytes Spacing8(uint8_t a) { return {8, 0, 0, a}; }
  static Bytes DecimalChars(std::string_view chars) {
    Bytes b{7, static_cast<uint8_t>(chars.size())};
    for (char c : chars) {
      b.push_back(0);
      b.push_back(static_cast<uint8_t>(c));
    }
    return b;
  }
  static Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
  }
  static void Word(Bytes& b, uint16_t w) {
    b.push_back(static_cast<uint8_t>(w >> 8));
    b.push_back(static_cast<uint8_t>(w & 0xFF));
  }

 private:
  Bytes content_;
  Bytes bytes_;
};

inline Bytes S(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Every escape type and control byte of the format, records cut inside
// paragraphs.
inline Bytes Letter() {
  Builder b;
  b.Format(Builder::Join({Builder::Tabs({10, 20, 30, 40}), Builder::Margins(11, 71), Builder::Spacing8(2),
                          Builder::DecimalChars(".,.,"), {5, 0, 0, 0}, {9, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0, 2, 7, 7},
                          {12, 1, 0xAA, 0xBB}}));
  b.Para("Dear reader,").Record();
  b.Text("Some ").Esc(4, {0}).Text("underlined").Esc(5, {0}).Text(" words, a ").Esc(7, {0x40, 'B'}).Text("old and ");
  b.Esc(7, {0x60, 'X'}).Text("y, struck ").Esc(6, {1, 'S'}).Text(" and E=mc").Esc(8, {3, '2'}).Text(", H");
  b.Record();
  b.Esc(8, {9, '2'}).Text("O and ").Esc(8, {7, 'n'}).Text(" plain.").Para();
  b.Esc(14, {0, 0}).Para("A centred title");
  b.Text("Page ").Esc(10, {0x01, 0x02}).Text(" of ").Esc(10, {0, 0}).Text(".").Esc(3, {0}).Para();
  b.Esc(15, {0, 4}).Text("Indented for one paragraph").Para().Text("and back.").Para();
  b.Text("Hard").Raw({5}).Text("hyphen, hard").Raw({6}).Text("space, soft").Raw({7}).Text("hyphen,").Raw({9});
  b.Text("tab, ").Esc(16, {'@'}).Text(" and ").Raw({0, 11, 1, 2, 3}).Para();
  b.Text("Item").Raw({9}).Text("a").Raw({8}).Text("1.5").Raw({8}).Text("22.25").Para();
  b.Text("Not a break").Raw({4}).Text(" here.").Esc(11).Record();
  b.Text("Armed").Raw({4}).Text("after the 11.").Para();
  b.Esc(1, {1, 2, 3}).Esc(9).Esc(12).Esc(0).Text("text after type 0").Esc(29).Text(" and 29").Para().Record();
  b.Format(Builder::Join({Builder::Tabs({8, 16}), Builder::Spacing3(1), Builder::Margins(1, 61)}));
  b.Para("Double spaced, new stops.");
  b.Esc(17, S("rest of the record")).Record();
  b.Loose({0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0x06, 0x08, 'a', 'b', 'c', 13, 0, 0});
  b.Text("The end.");
  return b.Build();
}

// Many paragraphs over records of 50 bytes of content, with a format
// block now and then, decimal tabs, indents and centring.
inline Bytes Long(size_t paragraphs) {
  Builder b;
  Bytes text;
  const auto flush = [&b, &text](bool all) {
    size_t at = 0;
    while (text.size() - at >= 50 || (all && at < text.size())) {
      const size_t n = std::min<size_t>(50, text.size() - at);
      b.Raw(Bytes(text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(at + n))).Record();
      at += n;
    }
    text.erase(text.begin(), text.begin() + static_cast<long>(at));
  };
  const auto add = [&text](std::initializer_list<Bytes> parts) {
    for (const Bytes& p : parts) text.insert(text.end(), p.begin(), p.end());
  };
  for (size_t p = 0; p < paragraphs; ++p) {
    if (p % 30 == 0) {
      flush(true);
      b.Format(Builder::Join({Builder::Tabs({uint16_t(5 + p % 7), 20, 36}), Builder::DecimalChars("..."),
                              Builder::Spacing8(uint8_t(2 + p % 3))}));
    }
    if (p % 11 == 3) add({{kEsc, 3, 14, 0, 0}});
    if (p % 9 == 4) add({{kEsc, 3, 15, 0, 2}});
    add({S("Paragraph " + std::to_string(p) + " with "), {kEsc, 3, 7, 0x40, 'b'}, S("old "), {kEsc, 2, 4, 0},
         S("underlined"), {kEsc, 2, 5, 0}, S(" words")});
    if (p % 5 == 2) add({{9}, S("x"), {8}, S("3.25"), {8}, S("10.5")});
    add({{13}});
    flush(false);
  }
  flush(true);
  return b.Build();
}

inline std::vector<Fixture> Fixtures() { return {{"letter.wmc", Letter()}, {"long.wmc", Long(150)}}; }

}  // namespace wmtest
