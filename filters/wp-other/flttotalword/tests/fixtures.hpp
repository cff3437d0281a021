// The fixture documents (stored in fixtures/ by flttotalword_fixtures; a
// test checks that they are the same).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wpother/builders.hpp"

namespace twtest {

using wpother::build::Bytes;
using wpother::build::Fixture;

inline Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A layout entry: "..LYT NNN" and its code, the ruler line and the settings
// line, each ended by CR LF.
inline std::string Entry(std::string_view number, std::string_view ruler, std::string_view settings,
                         std::string_view code = ";MR") {
  std::string e("..LYT ");
  e.append(number).append(code).append(ruler).append("\r\n").append(settings).append("\r\n");
  return e;
}

// The line that opens the layout area.
inline const std::string kArea = "..LYT +++LIFETREE\r\n";

// A paragraph mark with its two bytes.
inline const std::string kMark = std::string("\x14\x20\x20", 3);

// Text lines, attributes, dot command lines, escapes and layout lines, with
// the layout area of three layouts at the end.
inline Bytes LetterDocument() {
  std::string t;
  t += "Dear \x12reader\x12, this is \x1Funderlined\x1F and \x1C" "struck\x1C.\r\n";
  t += "The line goes on\r\nafter a line feed" + kMark + "\r\n";
  t += "..FOOT2OC centred footer\r\n";
  t += "Under the footer, x\x18" "2\x18 and H\x19" "2\x19O, \x1Dshadow\x1D" + kMark + "\r\n";
  t += "\r\n";
  t += "..LAYOUT002\r\n";
  t += "Under layout two:\ta tab\x08\x04\x03\x08 indented\x16hyphen";
  t += '\0';
  t += "space" + kMark + "\r\n";
  t += "Font \x08\x05\x02\x03\x05\x08three" + kMark + "\r\n";
  t += "..page\r\n";
  t += "...header  a header line" + kMark + "\r\n";
  t += "   indented by blanks" + kMark + "\r\n";
  t += "..TWFMT 003\r\n";
  t += "\x12" "Bold to the mark" + kMark + "\r\n";
  t += "..xyz a command line\r\n";
  t += "The end.\r\n";
  t += kArea;
  t += Entry("001", "\\0B;+14;/41;", "LD6;TS2;");
  t += Entry("002", "\\06;<20;!28;.30;,38;#02;/3C;", "FJt;RP.5;BL8;");
  t += Entry("003", "@01;\\0B;/41;", "FDt;LD3;BL12;RP50;");
  t += '\x1A';
  return Of(t);
}

// No layout area: the first lines are read as layout 1 as well.
inline Bytes NoLayoutDocument() {
  std::string t;
  t += "\\0B;/41;\r\n";
  t += "LD8;\r\n";
  t += "Text without a layout area" + kMark + "\r\n";
  t += "and without a last line end";
  return Of(t);
}

// Layouts in two blocks: 250 is the second block's; the text goes from 250
// to 1 and back.
inline Bytes BlocksDocument() {
  std::string t;
  t += "In layout one" + kMark + "\r\n";
  t += "..LAYOUT250\r\n";
  t += "In layout two hundred and fifty" + kMark + "\r\n";
  t += "more of it\r\n\r\n";
  t += "..LAYOUT001\r\n";
  t += "Back in one" + kMark + "\r\n";
  t += "..LAYOUT250\r\n";
  t += "In 250 again" + kMark + "\r\n";
  t += "..LAYOUT400\r\n";
  t += "No block defines 400" + kMark + "\r\n";
  t += kArea;
  t += Entry("001", "\\03;/30;", "LD6;");
  t += Entry("005", "", "", ";XX");
  t += Entry("250", "\\15;+20;/40;", "LD4;TS7;");
  t += Entry("997", "\\01;", "");
  t += Entry("251", "\\16;", "");
  return Of(t);
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.tw", LetterDocument()}, {"nolayout.tw", NoLayoutDocument()}, {"blocks.tw", BlocksDocument()}};
}

}  // namespace twtest
