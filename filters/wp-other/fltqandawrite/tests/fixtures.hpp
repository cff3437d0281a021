// Q&A Write documents for the tests, the fixtures (stored in fixtures/ by
// fltqandawrite_fixtures; a test checks that they are the same) and the
// benchmark: the header, the line directory at 38, the page settings and
// the line counts at A + B, then the lines' text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wpother/builders.hpp"

namespace qatest {

using wpother::build::Bytes;
using wpother::build::Fixture;

// Entry attribute bits.
enum : uint8_t { kBold = 0x01, kUnderline = 0x02, kSuper = 0x08, kSub = 0x10, kItalic = 0x20, kStrike = 0x40 };

struct Line {
  std::string text;
  int8_t left = 0, right = 0;
  uint8_t attrs = 0;
  size_t gapBefore = 0;  // bytes between the previous line's text and this one's
  int lengthExtra = 0;   // added to the length the entry gives
};

struct Spec {
  std::vector<Line> lines;
  int16_t width = 85, leftMargin = 10, rightMargin = 10, factor = 1000;
  int firstLine = 0;
  int countExtra = 0;  // added to the number of lines the header gives
};

inline std::string Esc(int code) { return std::string("\xFF") + static_cast<char>(code); }

inline Bytes Build(const Spec& s) {
  // The page settings right after the directory, the text after them.
  const size_t page = 38 + 11 * s.lines.size();
  const size_t textAt = page + 347;
  std::string text;
  std::vector<uint32_t> positions;
  for (const Line& l : s.lines) {
    text += std::string(l.gapBefore, '#');
    positions.push_back(static_cast<uint32_t>(textAt - 38 + text.size()));
    text += l.text;
  }
  Bytes b(textAt + text.size(), 0);
  b[2] = 'W';
  b[3] = 'P';
  auto put = [&b](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(27, static_cast<uint32_t>(page - 20), 4);  // A + B = page
  put(31, 20, 4);
  put(page + 4, static_cast<uint16_t>(s.width), 2);
  put(page + 6, static_cast<uint16_t>(s.leftMargin), 2);
  put(page + 8, static_cast<uint16_t>(s.rightMargin), 2);
  put(page + 26, static_cast<uint16_t>(s.factor), 2);
  put(page + 339, 0, 2);
  put(page + 341, static_cast<uint16_t>(s.firstLine), 2);
  put(page + 343, static_cast<uint32_t>(static_cast<int>(s.lines.size()) + s.countExtra), 4);
  for (size_t n = 0; n < s.lines.size(); ++n) {
    const Line& l = s.lines[n];
    const size_t at = 38 + 11 * n;
    put(at, 0, 2);
    put(at + 2, static_cast<uint8_t>(l.left), 1);
    put(at + 3, static_cast<uint8_t>(l.right), 1);
    put(at + 4, static_cast<uint32_t>(static_cast<int>(l.text.size()) + l.lengthExtra), 2);
    put(at + 6, positions[n], 4);
    put(at + 10, l.attrs, 1);
  }
  std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(textAt));
  return b;
}

// Lines of text, each ended by a paragraph end.
inline Spec Paragraphs(const std::vector<std::string>& texts) {
  Spec s;
  for (const std::string& t : texts) s.lines.push_back({t + Esc(0x01)});
  return s;
}

// Indents, alignment, spacing, fonts, attributes carried over lines,
// soft hyphens, page breaks, codes with arguments, lines continuing a
// paragraph.
inline Spec Letter() {
  Spec s;
  s.lines = {
      {"Dear reader," + Esc(0x01)},
      {Esc(0x21) + "\x05\x08" "   Indented " + Esc(0x80) + "bold" + Esc(0x01)},
      {"still bold" + Esc(0x90) + " and plain", 0, 0, kBold},
      {", a line going on" + Esc(0x01)},
      {Esc(0x41) + "      Centred title" + Esc(0x01)},
      {Esc(0x42) + "Right aligned" + Esc(0x01), 2, 4},
      {Esc(0x24) + "2x" + "Double spaced " + Esc(0x81) + "under" + Esc(0x91) + " " + Esc(0x85) + "it" + Esc(0x95) +
       " x" + Esc(0x83) + "2" + Esc(0x93) + " H" + Esc(0x84) + "2" + Esc(0x94) + "O " + Esc(0x86) + "struck" +
       Esc(0x96) + Esc(0x01)},
      {Esc(0x8B) + "Font four, soft" + Esc(0x04) + "hyphen, " + Esc(0x30) + "ab" + "args" + Esc(0x82) + Esc(0x01)},
      {Esc(0x22) + std::string("\x06\x00", 2) + "Right indent" + Esc(0x40)},
      {"After the page break." + Esc(0x01) + "Second paragraph, same line." + Esc(0x01)},
      {"Last line without an end"},
  };
  return s;
}

// 120 lines in three windows; the second window's first line has bytes
// before it that no line holds.
inline Spec Long() {
  Spec s;
  for (int n = 0; n < 120; ++n) {
    Line l{"Line " + std::to_string(n) + (n % 3 == 2 ? Esc(0x01) : std::string(" "))};
    if (n % 10 == 4) l.text = Esc(0x80) + l.text + Esc(0x90);
    if (n == 50) l.gapBefore = 7;
    s.lines.push_back(l);
  }
  return s;
}

// The last line's length runs past the end of the file.
inline Spec Cut() {
  Spec s = Paragraphs({"First.", "Second."});
  s.lines.back().lengthExtra = 400;
  return s;
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.qa", Build(Letter())}, {"long.qa", Build(Long())}, {"cut.qa", Build(Cut())}};
}

}  // namespace qatest
