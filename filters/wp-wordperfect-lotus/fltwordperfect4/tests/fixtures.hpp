// The stored fixtures, as the builder makes them.
#pragma once

#include <string>
#include <vector>

#include "wp/wp4builder.hpp"

namespace wp4test {

using wp::Bytes;
using wp::Wp4Builder;

inline Bytes TextOf(std::string_view text) { return Wp4Builder().Text(text).Body(); }

// Text with attributes, a pitch, spacing, tab stops, margins, an indent
// and a centred line.
inline Wp4Builder TextDocument() {
  Wp4Builder b;
  b.Margins(10, 74).Pitch(12).LinesPerInch(6).Tabs({20, 30, 35, 40});
  b.Text("Plain ").Code(0x9D).Text("bold").Code(0x9C).Text(" and ").Code(0x94).Text("under").Code(0x95);
  b.Code(0x09).Text("x").Code(0xBC).Text("2").Text(" and H").Code(0xBD).Text("2O").Paragraph();
  b.Center().Text("Centred").Paragraph();
  b.Indent(20).Text("Indented with a hard").Code(0x2D).Text("hyphen").Code(0x0C).Paragraph();
  return b;
}

// A header with a footnote in it, a footnote, a note and a footer-less end.
inline Wp4Builder NotesDocument() {
  Wp4Builder b;
  b.Margins(10, 74).Header(12, 70, Wp4Builder().Text("Header").Footnote(1, 10, 74, TextOf("in it")).Body());
  b.Code(0x9D).Text("Body").Code(0x9C).Text(" with a note");
  b.Footnote(2, 10, 74, Wp4Builder().Code(0x9D).Text("The note.").Paragraph().Text("Its end.").Body());
  b.Text(" and on.").Paragraph();
  b.Note(TextOf("A remark."));
  b.Text("Last.").Paragraph();
  return b;
}

struct Fixture {
  std::string name;
  Bytes bytes;
};

inline std::vector<Fixture> Fixtures() {
  return {{"text.wp4", TextDocument().Build()}, {"notes.wp4", NotesDocument().Build()}};
}

}  // namespace wp4test
