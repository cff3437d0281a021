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

}  // namespace fwtest
