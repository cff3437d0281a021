// The fixture documents, as the builder makes them (stored in fixtures/ by
// fltwordstar2k_fixtures; a test checks that they are the same).
#pragma once

#include <string>
#include <vector>

#include "wpother/builders.hpp"

namespace ws2ktest {

using wpother::build::Bytes;
using wpother::build::Fixture;
using wpother::build::WordStar2000Builder;

// Attributes, indents, a ruler, a footnote, a header and spacing.
inline Bytes LetterDocument() {
  WordStar2000Builder b;
  b.Code(28, "00   12").Code(105, "00    1").Text("header text is not a paragraph\r\n").EndOfHeader();
  b.Ruler(0, 64, {{1, 5}, {2, 20}, {1, 30}, {1, 40}});
  b.Code(64).Text("Running head").Code(64);
  b.Text("Dear reader,\r\n").Code(5).Text("Bold").Code(5).Text(" and ").Code(6).Text("underlined").Code(6);
  b.Text(" and ").Code(4).Text("italic").Code(4).Text(", x").Code(9).Text("2").Code(9).Text(" and H");
  b.Code(8).Text("2").Code(8).Text("O.\r\n");
  b.Code(20).Text("An indented paragraph with a note").Code(26).Text("The footnote.").Code(26);
  b.Text(" in it.\r\n").Code(23).Code(19).Text("Centred").Paragraph();
  b.Code(98, " 1").Text("Justified\ttext with a tab").Code(16).Text("and a hard space.\r\n");
  b.Code(102, "0").Code(6).Text("words only").Code(6).Code(71).Text("After a page break").Code(74).Text("\r\n");
  b.Code(1).Text("nothing after the end");
  return b.Build();
}

// Columns, other notes, the footer and an end inside a footnote.
inline Bytes ColumnsDocument() {
  WordStar2000Builder b;
  b.EndOfHeader().Ruler(4, 60, {{1, 10}, {1, 20}, {1, 30}, {1, 40}, {2, 50}});
  b.Code(96, "2  4  2").Code(90, " 02").Text("In two columns.\r\n").Code(41).Text("A paragraph indent.\r\n");
  b.Code(21).Text("Indented on both sides.\r\n").Code(88).Text("Next column.\r\n");
  b.Code(90, " 01").Code(67).Text("Footer").Code(67).Code(70).Text("A comment").Code(70);
  b.Text("Back in one column.\r\n").Code(26).Text("A footnote cut short");
  return b.Build();
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.ws2k", LetterDocument()}, {"columns.ws2k", ColumnsDocument()}};
}

}  // namespace ws2ktest
