// CEO Write documents for the tests, the fixtures (stored in fixtures/ by
// fltceowrite_fixtures; a test checks that they are the same) and the
// benchmark.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "wpother/builders.hpp"

namespace cwrtest {

using wpother::build::Bytes;
using wpother::build::Fixture;

// Lines of text, control bytes and command lines.
class Text : public wpother::build::ByteText<Text> {
 public:
  Text& Line() { return Raw({0x0D, 0x0A}); }             // a line end inside a paragraph
  Text& Paragraph() { return Raw({0x1B, 0x0D, 0x0A}); }  // a paragraph's end and its line end
  Text& Command(std::string_view line) { return Chars(".").Chars(line).Line(); }
};

// A ruler line: a left margin at 2, stops at 8 and 16 (a decimal one), the
// right margin at 60.
inline Text& RulerLine(Text& t) {
  t.Chars(".# ");
  for (int i = 0; i < 64; ++i) {
    uint8_t cell = '0';  // no flag bit
    if (i == 2) cell = 0x24;
    if (i == 10) cell = 0x60;
    if (i == 18) cell = 0xE0;
    if (i == 62) cell = 0x28;
    t.Raw({cell});
  }
  return t.Line();
}

// Text, attributes, centring, tabs over spaces, escapes, indents, fonts.
inline Bytes LetterDocument() {
  Text t;
  t.Command("font Courier").Command("fntname Helv Arial").Command("space 1.5");
  RulerLine(t);
  t.Chars("  Sluwe ").Raw({0x1E}).Chars("Sjaantje").Raw({0x1E}).Chars(" sloeg ").Raw({0x1F}).Chars("de").Raw({0x1F});
  t.Line().Chars("  slome slager.").Paragraph();
  t.Raw({0x07}).Chars("A centred title").Paragraph();
  t.Chars("  A").Raw({0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x04}).Chars("B").Paragraph();
  t.Chars("  caf").Raw({0x0F, '0', 67, 0x0F, '0', 68, 0x0F, '1', 130, 0x16, 0xF7}).Chars("x").Raw({0x18}).Chars("2");
  t.Paragraph();
  t.Chars("  ").Raw({0x14}).Chars("Indented").Line().Chars("  and on").Raw({0x1C, 0x0D, 0x0A});
  t.Command("font Helv").Chars("  In the substitute").Paragraph();
  t.Command("right-justify Y").Chars("  Justified").Paragraph();
  t.Command("right-justify \x1E\x11" "0").Chars("  Left again").Paragraph();
  t.Command("*--").Chars("  After the page").Raw({0x1A});
  return t.bytes();
}

// Headers, footers, notes and line spacing commands.
inline Bytes NotesDocument() {
  Text t;
  t.Command("*header-start*").Chars("  Running head").Paragraph().Command("*header-end*");
  t.Command("density 8").Command("horizontal-pitch 12");
  t.Chars("  Body").Raw({0x1E}).Chars("bold").Raw({0x1E}).Chars(" text").Paragraph();
  t.Command("*footnote-start*").Chars("  A note").Paragraph().Chars("  Its second").Paragraph().Command("*footnote-end*");
  t.Command("white-space 2").Chars("  More").Paragraph();
  t.Command("*footer-start*").Chars("  Page foot").Paragraph().Command("*footer-end*");
  t.Command("*user-note-start*").Chars("  Remember").Paragraph().Command("*user-note-end*");
  t.Command("\x1E\x1F" "230").Chars("  Numbered command").Paragraph();
  return t.bytes();
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.cwr", LetterDocument()}, {"notes.cwr", NotesDocument()}};
}

}  // namespace cwrtest
