// The files of the fixtures folder, as make_fixtures writes them (the tests
// check that the stored files are still these).
#pragma once

#include "builder.hpp"

namespace fwtest {

// Text frames with rulers, tabs, attributes, a page break, named sections,
// a linked text and a frame of an unknown type.
inline File Texts() {
  File f;
  Frame first = TextFrame(1, Join({"Plain text", Attrs(5), "bold and underlined", Attrs(0, true), " plain.\r",
                                   Ruler(4, 60, 3, 8), "Centred\tafter a ruler.\r", PageBreak(2), "Next page.\r"}));
  first.left = 10;
  first.tab = 5;
  first.nameId = 50;
  Frame second = TextFrame(2, "Second text, no final return");
  second.align = 2 | (3 << 2);
  second.tab = 0x41;
  second.rulers = {{0x42, "\x05\x0A"}, {0x41, "\x08\x10\x18"}};
  second.nameId = 51;
  Frame list;
  list.id = 3;
  list.type = kList;
  list.ids = {7, 300};
  Frame linked = TextFrame(300, "The linked text.\r");
  linked.type = kLinkedText;
  Frame again = TextFrame(300, "Never shown.\r");
  again.type = kLinkedText;
  Frame unknown = TextFrame(9, "Never shown either.\r");
  unknown.type = 30;
  f.frames = {first, second, list, linked, again, unknown, NameFrame(50, "Letters"), NameFrame(51, std::string("Se\0\x05x\0cond", 11))};
  return f;
}

// Containers: one with three children, one of which is a container of two;
// a child that is met again in the file is not delivered again.
inline File Nested() {
  File f;
  f.frames = {Container(100, {11, 101, 12}), TextFrame(11, "First child.\r"), Container(101, {21, 22}, kContainer2),
              TextFrame(21, "Grandchild one.\r"), TextFrame(22, "Grandchild two.\r"), TextFrame(12, "Last child.\r"),
              TextFrame(13, "After the container.\r")};
  return f;
}

// All three kinds of frame: a container holding a text frame, a sheet
// (widths, aligned cells, a cell text of 300 characters, a row wider than
// its columns) and a container with a database (the first row names the
// fields, a record wider than them); a text after it. Rows, cells and the
// width frames follow the tables.
inline File Mixed() {
  File f;
  Frame text = TextFrame(1, Join({"Text with", Attrs(1), " bold", Attrs(0, true), "\tand a tab.\r", PageBreak(2),
                                  "Second page.\r"}));
  text.tab = 5;
  text.nameId = 50;
  Frame sheet = TableFrame(2, {30, 31, 32}, 40);
  sheet.nameId = 51;
  Frame base = TableFrame(3, {33, 34, 35, 36}, 41, true);
  base.nameId = 52;
  const std::string longText = std::string(150, 'x') + std::string(150, 'y');
  f.frames = {Container(100, {1, 2, 101}),
              text,
              sheet,
              Container(101, {3}, kContainer2),
              base,
              TextFrame(4, "After the tables.\r"),
              NameFrame(50, "Letter"),
              NameFrame(51, "Sums"),
              NameFrame(52, "People"),
              WidthFrame(40, {12, 8, 20}),
              WidthFrame(41, {15, 10}),
              RowFrame(30, {60, 62, 64}),
              RowFrame(31, {66, 1, 68}),
              RowFrame(32, {70, 3, 5, 72}),
              RowFrame(33, {74, 76}),
              RowFrame(34, {78, 80}),
              RowFrame(35, {82, 1}),
              RowFrame(36, {84, 86, 88}),
              CellFrame(60, "Left"),
              CellFrame(62, "Centre", 0x80),
              CellFrame(64, "Right", 0xC0),
              CellFrame(66, longText),
              CellFrame(68, "42", 0, kCellText2),
              CellFrame(70, std::string("\0\x05\x01\0Bold", 8)),
              CellFrame(72, "Wide"),
              CellFrame(74, "Name"),
              CellFrame(76, "City", 0xC0),
              CellFrame(78, "Ann"),
              CellFrame(80, "Oslo"),
              CellFrame(82, "Bob"),
              CellFrame(84, "Cy"),
              CellFrame(86, "Rome"),
              CellFrame(88, "Extra")};
  return f;
}

}  // namespace fwtest
