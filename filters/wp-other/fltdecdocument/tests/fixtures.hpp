// DEC DX documents for the tests, the fixtures (stored in fixtures/ by
// fltdecdocument_fixtures; a test checks that they are the same) and the
// benchmark: a 118-byte header, then the text, as a 3.1 byte stream (CR LF
// after each line end) or as the older chain of length-prefixed blocks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "wpother/builders.hpp"

namespace dectest {

using wpother::build::Bytes;
using wpother::build::Fixture;

constexpr size_t kHeader = 118;

inline const std::string kLine = "|J";
inline std::string Code(char c) { return std::string("{") + c; }
inline std::string Ruler(const std::string& letters) { return "|N" + letters + "O"; }
// A |H escape of a set: "|H 2" and its characters up to the 'M'.
inline std::string Escape(char set, const std::string& chars) { return std::string("|H ") + set + chars + "M"; }
inline const std::string kBoldOn = Code('#'), kBoldOff = Code('"');
inline const std::string kUnderOn = Code('%'), kUnderOff = Code('$');
inline const std::string kModeOn = Code('\''), kModeOff = Code('&');

inline Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Header(uint8_t first) {
  Bytes b(kHeader, 0);
  b[0] = first;
  const std::string mark = "DX document";
  std::copy(mark.begin(), mark.end(), b.begin() + 2);
  return b;
}

// 3.1: the text as it stands, each line end followed by CR LF (which the
// reader drops), so lines join unless a |J ends them.
inline Bytes Newer(const std::string& text, bool crlf = true) {
  Bytes b = Header(0x31);
  for (size_t i = 0; i < text.size(); ++i) {
    b.push_back(static_cast<uint8_t>(text[i]));
    if (crlf && text[i] == 'J' && i > 0 && text[i - 1] == '|') {
      b.push_back(13);
      b.push_back(10);
    }
  }
  return b;
}

// The older layout: blocks of `block` bytes (the last one shorter), each
// behind its 16-bit length, low byte first.
inline Bytes Older(const std::string& text, size_t block = 64) {
  Bytes b = Header(0x74);
  for (size_t at = 0; at < text.size(); at += block) {
    const size_t n = std::min(block, text.size() - at);
    b.push_back(static_cast<uint8_t>(n & 0xFF));
    b.push_back(static_cast<uint8_t>(n >> 8));
    b.insert(b.end(), text.begin() + static_cast<ptrdiff_t>(at), text.begin() + static_cast<ptrdiff_t>(at + n));
  }
  return b;
}

// Every kind of code and control: rulers, attributes, escapes of the three
// sets, hard spaces, tabs, a page break, typesetting controls, a centred
// line, wrap mode, a tab field in indent mode, a hanging indent, the end.
inline std::string Letter() {
  std::string t;
  t += Ruler("14C28A3<B1D4:E") + "Dear reader," + kLine;
  t += kBoldOn + "Bold" + kBoldOff + ", " + kUnderOn + "underlined" + kUnderOff + ", x" + Code(')') + "2" + Code('(') +
       " and H" + Code('+') + "2" + Code('*') + "O." + kLine;
  t += "Caf" + Escape('2', "i") + ", " + Escape('2', "|;") + ", " + Escape('3', "|<") + ", " + Escape('4', "l") +
       Escape('4', "q") + Escape('4', "k") + ", " + Escape('2', std::string("@\0D", 3)) + "." + kLine;
  // A tab field lasts to code 38 inside it.
  t += "Hard|H  M space, a" + std::string("|I") + "tab" + kModeOff + ", skipped" + Escape('5', "xyz") + "." + kLine;
  t += "{)|L{(horizontal_p12|L{*Twelve to the inch." + kLine;
  t += "{)|L{(vertical_p6|L{*Six lines to the inch." + kLine;
  t += "{)|L{(justify_on|L{*Justified." + kLine;
  t += "{+|JA centred line" + kLine + "Left again." + kLine;
  t += kModeOn + "Wrapped lines join: exam" + kLine + "ple, and" + kLine + "   go on." + kModeOff + kLine;
  t += "|L" + Ruler("4D8C10C18C") + "|I" + kModeOn + "Item one" + kModeOff + kLine;
  t += Ruler("8D14H") + "Hanging indent paragraph" + kLine + "and the next one." + kLine;
  t += "\xFF" "done." + kLine + "\xFF\xFF" "never read";
  return t;
}

// Many paragraphs with a ruler now and then.
inline std::string Long(size_t paragraphs) {
  std::string t;
  for (size_t p = 0; p < paragraphs; ++p) {
    if (p % 25 == 0) t += Ruler(std::to_string(4 + p % 7) + "D14C20A" + (p % 50 == 0 ? "1<H" : "") + "30E");
    t += "Paragraph " + std::to_string(p) + " with " + kBoldOn + "bold" + kBoldOff + " words";
    if (p % 9 == 4) t += "|Iand a tab";
    if (p % 11 == 5) {
      t += ' ';
      t += Escape('2', "a");
      t += Escape('4', "q");
    }
    t += kLine;
  }
  return t;
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter31.dx", Newer(Letter())},
          {"long31.dx", Newer(Long(120))},
          {"memo30.dx", Older(Letter(), 37)},
          {"long30.dx", Older(Long(120), 500)}};
}

}  // namespace dectest
