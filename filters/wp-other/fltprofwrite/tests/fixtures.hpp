// Professional Write documents of the six layouts for the tests, the
// fixtures (stored in fixtures/ by fltprofwrite_fixtures; a test checks
// that they are the same) and the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wpother/builders.hpp"

namespace pwtest {

using wpother::build::Bytes;
using wpother::build::Fixture;

// Attribute bits as the tests name them.
enum : uint8_t { kU = 0x01, kB = 0x02, kI = 0x04, kSup = 0x08, kSub = 0x10 };

// A header or footer line.
struct Line {
  std::string text;  // empty: absent
};

// The document's header: margins, stops (column, decimal), the four lines,
// alignment (0 centred, 1 left, 2 right) and style bits of header and footer.
struct Header {
  int left = 5, right = 65;
  std::vector<std::pair<int, bool>> stops;
  std::string header1, header2, footer1, footer2;
  int headerAlign = 1, footerAlign = 1;
  uint8_t headerStyle = 0, footerStyle = 0;
};

inline void Put(std::string& b, size_t at, std::string_view s) { b.replace(at, s.size(), s); }
inline void PutWord(std::string& b, size_t at, int w) {
  b[at] = static_cast<char>(w & 0xFF);
  b[at + 1] = static_cast<char>((w >> 8) & 0xFF);
}
inline void PutLine(std::string& b, size_t at, const std::string& text) {
  b[at] = static_cast<char>(text.size());
  Put(b, at + 1, text);
}

// Layouts 1 to 5: the 1024-byte header with `mark` at 641 (and `version`
// at 649), then the page prefix (junk, a form feed, `prefix`), then the text.
inline std::string LinesDocument(std::string_view mark, char version, const Header& h,
                                 const std::string& text, const std::string& prefix = "") {
  std::string b(1024, '\0');
  Put(b, 641, mark);
  b[649] = version;
  PutWord(b, 10, h.left + 1);
  PutWord(b, 12, h.right + 1);
  for (size_t i = 0; i < h.stops.size() && i < 78; ++i) {
    b[16 + 2 * i] = h.stops[i].second ? 16 : 15;
    PutWord(b, 172 + 2 * i, h.stops[i].first);
  }
  PutLine(b, 328, h.header1);
  PutLine(b, 402, h.header2);
  PutLine(b, 484, h.footer1);
  PutLine(b, 558, h.footer2);
  constexpr int kAlignWord[] = {0, 1, 2};
  PutWord(b, 822, kAlignWord[h.headerAlign]);
  PutWord(b, 824, kAlignWord[h.footerAlign]);
  b[828] = static_cast<char>(h.headerStyle);
  b[830] = static_cast<char>(h.footerStyle);
  b += std::string("page\x0C", 5) + prefix;
  return b + text;
}

// Layout 6: the 512-byte document header ("GERBILDOC" at 9, the version
// character at 18), then the text. A 99-byte tab map for a version
// character other than '2' and '3', else 31 bytes of bits.
inline std::string GerbilDocument(char version, const Header& h, const std::string& text) {
  std::string b(512, '\0');
  PutWord(b, 0, h.left + 1);
  PutWord(b, 2, h.right + 1);
  Put(b, 9, "GERBILDOC");
  b[18] = version;
  PutLine(b, 28, h.header1);
  PutLine(b, 110, h.header2);
  PutLine(b, 192, h.footer1);
  PutLine(b, 274, h.footer2);
  constexpr char kAlignLetter[] = {'C', 'L', 'R'};
  b[356] = kAlignLetter[h.headerAlign];
  b[357] = kAlignLetter[h.footerAlign];
  b[359] = (h.footerStyle & kU) != 0 ? 'U' : ' ';
  b[360] = (h.footerStyle & kB) != 0 ? 'B' : ' ';
  b[363] = (h.headerStyle & kU) != 0 ? 'U' : ' ';
  b[364] = (h.headerStyle & kB) != 0 ? 'B' : ' ';
  const bool bits = version == '2' || version == '3';
  for (const auto& [column, decimal] : h.stops) {
    (void)decimal;
    if (bits) {
      b[366 + static_cast<size_t>(column / 8)] |= static_cast<char>(1 << (column % 8));
    } else if (column < 99) {
      b[366 + static_cast<size_t>(column)] = 1;
    }
  }
  return b + text;
}

// Characters with attributes as each layout codes them.
inline std::string Attr12(std::string_view s, uint8_t attrs) {
  std::string r;
  for (char c : s) {
    r += static_cast<char>(static_cast<uint8_t>(c) | 0x80);
    r += static_cast<char>(attrs);
  }
  return r;
}
inline std::string Attr3(std::string_view s, uint8_t attrs) {
  std::string r;
  for (char c : s) {
    const auto u = static_cast<uint8_t>(c);
    r += static_cast<char>(u | 0xC0);
    r += static_cast<char>((attrs & 0x0F) | ((u & 0x40) != 0 ? 0x10 : 0x00));
  }
  return r;
}
inline std::string Attr45(std::string_view s, uint8_t attrs) { return Attr12(s, attrs); }
// Layout 6: `keepTop` keeps the character's top bit (0x08 in the first
// attribute byte); raised and lowered go in a second byte.
inline std::string Attr6(std::string_view s, uint8_t attrs, bool keepTop = false) {
  std::string r;
  const bool second = (attrs & (kSup | kSub)) != 0;
  for (char c : s) {
    r += static_cast<char>(static_cast<uint8_t>(c) | 0x80);
    r += static_cast<char>((attrs & 0x07) | (second ? 0x40 : 0) | (keepTop ? 0x08 : 0));
    if (second) r += static_cast<char>(((attrs & kSup) != 0 ? 0x04 : 0) | ((attrs & kSub) != 0 ? 0x02 : 0));
  }
  return r;
}

inline const std::string kCR = "\r", kEnd = "\x0E";

// Layouts 1 to 3: lines ended by 13 (the first one dropped), wrapped ones
// continuing a paragraph, commands, blank lines, indents by leading blanks.
inline std::string WrappedText(std::string (*attr)(std::string_view, uint8_t), const std::string& more = "") {
  std::string t = kCR;
  t += "  Dear reader, this is " + attr("bold", kB) + " and " + attr("underlined", kU) + " text" + kCR;
  t += "that wraps onto the second line of its paragraph, then goes" + kCR;
  t += "on to a third." + kCR;
  t += "   " + kCR;
  t += "*NEW PAGE*A new page, x" + attr("2", kSup) + " and H" + attr("2", kSub) + "O, " + attr("italic", kI) + kCR;
  t += "    Indented by blanks, a *JUSTIFY YES* command, an *other* star." + kCR;
  t += "After a page command, *N*a page." + kCR;
  t += more + "Last line" + kCR + kEnd + "after the end";
  return t;
}

inline Header FullHeader() {
  Header h;
  h.stops = {{10, false}, {20, true}, {20, false}, {35, true}, {5, false}};
  h.header1 = "Page header";
  h.header2 = "second header line";
  h.footer1 = "Footer";
  h.headerAlign = 0;
  h.footerAlign = 2;
  h.headerStyle = kB;
  h.footerStyle = kU | kI;
  return h;
}

// Flagged lines (layouts 4 and 5): flags 0 (continues), 1 (ends, single),
// 2 (hidden), 3 (ends, double), margin records, form feeds.
inline std::string FlaggedText() {
  std::string t;
  t += std::string("\x01") + "  First paragraph, " + Attr45("bold", kB) + " and " + Attr45("under", kU);
  t += std::string("\x00", 1) + "continued on a second line.";
  t += std::string("\x03", 1) + "Double spaced, x" + Attr45("2", kSup) + " and a tab stop\x0C.";
  t += std::string("\x00", 1) + "     ";
  t += std::string("\x01", 1) + "\x07\x05\x01\x0B\x47" "After new margins, *NEW PAGE*here.";
  t += std::string("\x02", 1) + "shown\x02hidden" + Attr45("x", kB);
  t += std::string("\x01", 1) + "   Indented again" + Attr45("\xE9", 0x40);
  t += std::string("\x01", 1) + "Last" + kEnd;
  return t;
}

// Layout 6 version 2: lines ended by 12 (single) or 13 (double).
inline std::string Gerbil2Text() {
  std::string t;
  t += "  Wrapped lines of a First Choice document, " + Attr6("bold", kB) + " and\x0C";
  t += "continuing here." + std::string("\x0D");
  t += "   Raised " + Attr6("2", kSup) + ", lowered " + Attr6("2", kSub) + ", " + Attr6("\xE9", 0, true) + "\x0C";
  t += "   \x0C";
  t += "Last line\x0C" + kEnd;
  return t;
}

// Layout 6 version 3: flag bytes, rulers, page breaks.
inline std::string Gerbil3Text() {
  std::string t;
  t += std::string("\x40\x01") + "  A paragraph of one line, " + Attr6("bold", kB) + "\r";
  t += std::string("\x40\x00", 2) + "A line that goes on" + "\r";
  t += std::string("\x40\x01") + "into the next one." + "\r";
  t += std::string("\x0C") + "abc" + "--[---T----T---------T-------]" + "\r";
  t += std::string("\x40\x01") + "After the ruler" + "\r";
  t += std::string("\x08") + "page" + "\r";
  t += std::string("\x40\x01") + "    Indented, " + Attr6("raised", kSup) + "\r";
  t += kEnd;
  return t;
}

inline std::vector<Fixture> Fixtures() {
  const auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  Header h6 = FullHeader();
  h6.stops = {{4, false}, {12, false}, {60, false}};
  return {
      {"write-a.pw", bytes(LinesDocument("WRD PC", '1', FullHeader(), WrappedText(Attr12)))},
      {"write-b.pw", bytes(LinesDocument("TYPE 2", '2', FullHeader(), WrappedText(Attr12), "\x07\x05\x01\x04\x46"))},
      {"assistant.pw", bytes(LinesDocument("IBM   ", '0', FullHeader(), WrappedText(Attr3, "Mapped \x1F\xB0\x0F\xBC." + kCR)))},
      {"prowrite1.pw", bytes(LinesDocument("TYPE 3", '0', FullHeader(), FlaggedText()))},
      {"prowrite2.pw", bytes(LinesDocument("TYPE 4", '0', FullHeader(), FlaggedText()))},
      {"choice2.pw", bytes(GerbilDocument('1', h6, Gerbil2Text()))},
      {"choice3.pw", bytes(GerbilDocument('3', h6, Gerbil3Text()))},
  };
}

// The FileId each fixture is read as.
inline uint16_t FileIdOf(std::string_view name) {
  if (name == "write-a.pw") return 1012;
  if (name == "write-b.pw") return 1013;
  if (name == "assistant.pw") return 1016;
  if (name == "prowrite1.pw") return 1014;
  if (name == "prowrite2.pw") return 1015;
  if (name == "choice2.pw") return 1017;
  return 1058;
}

}  // namespace pwtest
