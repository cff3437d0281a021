// The stored fixtures, as the builder makes them.
#pragma once

#include <string>
#include <vector>

#include "wp/mac1builder.hpp"

namespace macwp1test {

using wp::Bytes;
using wp::Mac1Builder;

inline Bytes TextOf(std::string_view text) { return Mac1Builder().Text(text).Body(); }

// Text with attributes, a font, tab stops, margins and a centred line.
inline Mac1Builder TextDocument() {
  Mac1Builder b;
  b.Margins(90, 54).Font(20).FontSize(12).Tabs({{0, 36}, {3, 144}, {0xFE, 36}});
  b.Text("Plain ").Code(0x9D).Text("bold").Code(0x9C).Text(" and ").Code(0xB2).Text("italic").Code(0xB3);
  b.Code(0x09).Text("tab").Paragraph();
  b.Center().Text("Centred").Paragraph();
  b.Code(0x94).Text("under").UnderlineKind(1).Text("double").Code(0x95).Text(" x").Code(0xBC).Text("2")
      .Code(0xB9).Paragraph();
  b.Indent(36).Text("Indented, then a hard-hyphen and a page").Code(0x0C).Paragraph();
  return b;
}

// A header, a footer and a footnote.
inline Mac1Builder NotesDocument() {
  Mac1Builder b;
  b.Margins(72, 72).Header(0x02, 72, 72, Mac1Builder().Text("Header text").Body());
  b.Header(0x00, 90, 90, Mac1Builder().Text("Footer text").Body());
  b.Code(0x9D).Text("Body").Code(0x9C).Text(" with a note");
  b.Footnote(1, 36, 36, Mac1Builder().Code(0xB2).Text("The note.").Paragraph().Text("Its end.").Body());
  b.Text(" and on.").Paragraph();
  b.Footnote(2, 36, 36, Mac1Builder().Text("Second.").Body());
  b.Text("Last.").Paragraph();
  return b;
}

inline Mac1Builder ColumnsDocument() {
  Mac1Builder b;
  b.Columns({72, 324}).Code(0x87).Text("First column").Code(0x8C).Text("Second column").Code(0x0B)
      .Text("First again").Code(0x88).Paragraph().Text("After.").Paragraph();
  return b;
}

struct Fixture {
  std::string name;
  Bytes bytes;
};

inline std::vector<Fixture> Fixtures() {
  return {{"text.wp1", TextDocument().Build()},
          {"macbinary.wp1", NotesDocument().Build(true)},
          {"notes.wp1", NotesDocument().Build()},
          {"columns.wp1", ColumnsDocument().Build()}};
}

}  // namespace macwp1test
