// The fixture documents (stored in fixtures/ by fltmultimate4_fixtures; a
// test checks that they are the same).
#pragma once

#include <string>
#include <vector>

#include "multimate/builder.hpp"
#include "wpother/builders.hpp"

namespace mm4test {

using multimate::build::Bytes;
using multimate::build::FormatLine;
using multimate::build::Writer;
using wpother::build::Fixture;

// A paragraph's end.
inline const std::string kEnd = "\xAE";

// Attributes, tabs, indents, centring, a header and a footer, numbered
// characters, markup, fonts, underline by the mode byte, a page break and a
// second page with a format line of its own.
inline Bytes LetterDocument() {
  std::string p1;
  p1 += "\xD7" "\xAE" "A page header" "\xD7";
  p1 += "\x9F" "12" "Footer text" "\x9F";
  p1 += "Dear \xB2reader\xB2, \xC5struck\xC5 and \xC7shadow\xC7." + kEnd;
  p1 += "x\x18" "2\x18 and H\x19" "2\x19O, \x17" "double\x17" + kEnd;
  p1 += "\x1D" "A centred line" + kEnd;
  p1 += "Tab\xAFto a stop\xAF" "and\xFE" "12.50 decimal" + kEnd;
  p1 += "\x1A\x1A" "Indented twice" + kEnd;
  p1 += "Hanging\x1A" "after text" + kEnd;
  p1 += "Numbered \xE6" "65A and \xE6" "300 none" + kEnd;
  p1 += "\x13" "markup\x13" " hard\xEDspace soft\xF7hyphen" + kEnd;
  p1 += "\x9E" "3Font three\x9E" "B letter" + kEnd;
  p1 += "\xFF\x01underlined\xFF\x03 plain" + kEnd;
  p1 += "\xC1";
  std::string p2 = FormatLine("[--\xAF---\xAF-----------]", '2');
  p2 += "Second page, double spaced" + kEnd;
  p2 += "\xD7" "A later header" "\xD7";
  p2 += "Body again" + kEnd;
  return Writer().Pitch(5).FontCode('C').Page(p1).Page(p2).Build();
}

// Twenty pages (the window moves) written back to front, one of them a
// chain of 13 blocks (its last block is not read).
inline Bytes PagesDocument() {
  Writer w;
  w.Scatter();
  for (int i = 0; i < 20; ++i) {
    std::string t = "Page " + std::to_string(i + 1) + kEnd;
    if (i == 5) {
      while (t.size() < 12 * multimate::build::kText + 100) t += "long page text " + kEnd;
      t += "LOST" + kEnd;
    }
    w.Page(t);
  }
  return w.Build();
}

// Three text columns and column changes, a header inside them.
inline Bytes ColumnsDocument() {
  std::string p1;
  p1 += "Column zero" "\x11" "Column one" "\x11" "Column two" "\x11" "Back to zero" + kEnd;
  p1 += "\x04" "Zero again" + kEnd;
  p1 += "\xD7" "Header \x11 stays" "\xD7";
  p1 += FormatLine("[----\xAF----]") + "One column again" + kEnd;
  return Writer()
      .FirstLine(FormatLine("[---\xAF---]3ab"))
      .Decimal(',')
      .Page(p1)
      .Build();
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.mm4", LetterDocument()}, {"pages.mm4", PagesDocument()}, {"columns.mm4", ColumnsDocument()}};
}

}  // namespace mm4test
