// The fixture documents (stored in fixtures/ by fltvolkswriter_fixtures; a
// test checks that they are the same).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wpother/builders.hpp"

namespace vwtest {

using wpother::build::Bytes;
using wpother::build::Fixture;

inline Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A ruler line: 0xFA, the columns, CR LF.
inline std::string Ruler(std::string_view columns) {
  std::string r(1, '\xFA');
  r.append(columns).append("\r\n");
  return r;
}

// `before`, then `count` times `c`, then `after`.
inline std::string Repeat(std::string_view before, size_t count, char c, std::string_view after = {}) {
  std::string r(before);
  r.append(count, c).append(after);
  return r;
}

// A paragraph mark with its two bytes.
inline const std::string kMark = std::string("\x14\x20\x20", 3);

// Two rulers, attributes, centring, fonts, a footer and a page line, a
// layout line with its blank line, lines joined by line feeds, the end mark.
inline Bytes LetterDocument() {
  std::string t;
  t += Ruler("     \\    #                                   /");
  t += Ruler("          \\                         /");
  t += "Dear \x12reader\x12, this is \x1Funderlined\x1F and \x1C struck\x1C.\r\n";
  t += "The line goes on\r\nafter a line feed" + kMark + "\r\n";
  t += "\x07\x04" "A centred title in font 2" + kMark + "\r\n";
  t += "..FOOT1OC Page footer\r\n";
  t += "..LAYOUT002\r\n\r\n";
  t += "Under layout two, x\x18" "2\x18 and H\x19" "2\x19O, \x1Dshadow\x1D.\tTab\x16hyphen";
  t += '\0';
  t += "space" + kMark;
  t += "..PAGE\r\n";
  t += "A single \x1A is passed over.\r\n\r\n";
  t += "\x12" "Bold to the mark" + kMark + "\x1A\x1AL";
  t += "after the end";
  return Of(t);
}

// Rulers without marks or too long, layout lines of each kind, a number
// the table has no entry for; no end mark.
inline Bytes RulersDocument() {
  std::string t;
  t += Ruler("----------");                        // no mark: no layout
  t += Ruler(Repeat("  \\", 300, '-'));      // too long: no layout
  t += Ruler("  \\      /");                        // layout 1
  t += Ruler(Repeat("\\", 60, ' ', "#/"));  // layout 2
  t += "First line under one\r\n";
  t += "..TWFMT 002\r\n";
  t += "Under two\r\n";
  t += "..LAYOUT250\r\n";
  t += "Still two\r\n";
  t += "..LAYOUT000  \r\n\r\n";
  t += "  ..HEADE2 header\r\n";
  t += "..xyz a command\r\n";
  t += "Text without its end";
  return Of(t);
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.vw", LetterDocument()}, {"rulers.vw3", RulersDocument()}};
}

}  // namespace vwtest
