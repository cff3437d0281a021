// The fixture documents (stored in fixtures/ by fltmultinote_fixtures; a
// test checks that they are the same).
#pragma once

#include <string>
#include <vector>

#include "multimate/builder.hpp"
#include "wpother/builders.hpp"

namespace mmntest {

using multimate::build::Bytes;
using multimate::build::FormatLine;
using multimate::build::NoteWriter;
using multimate::build::Pairs;
using wpother::build::Fixture;

inline const std::string kEnd = Pairs("\xAE");

// Notes numbered 1, 2 and 5 (an entry of another kind between them), the
// last one after a gap: attributes, underline by the attribute byte,
// graphics characters, tabs, a decimal tab, an indent, centring, fonts and
// sizes, characters by number, a hard space, markup.
inline Bytes NotesDocument() {
  std::string first = Pairs("Dear \xB2reader\xB2, ") + Pairs("underlined", 0x01) + Pairs(" and \x17" "double\x17.") +
                      kEnd;
  first += Pairs("Tab\xAFto a stop\xAF" "and\xFE" "12.50 decimal") + kEnd;
  first += Pairs("\x1A" "Indented") + kEnd;
  std::string second = Pairs("\x1D" "Centred") + kEnd;
  second += Pairs("Font \x9E" "2big\x9E" "Bsame, E\xE6" "065, hard\xEDspace") + kEnd;
  second += Pairs("Box ") + Pairs("\x06\x03\x0C", 0x23) + Pairs(" \x13" "markup\x13" " x\x18" "2\x19") + kEnd;
  const std::string fifth = Pairs("The fifth note, \xC5struck\xC5 and \xC7shadowed\xC7.") + kEnd;
  return NoteWriter().Note(1, first).Entry(7, 3).Note(2, second).Note(5, fifth, 40).Build();
}

// Sixty notes (kind word 130): from the 51st on their places are read from
// the directory as they are reached.
inline Bytes ManyDocument() {
  NoteWriter w;
  w.Kind(130);
  for (int i = 1; i <= 60; ++i) w.Note(static_cast<uint16_t>(i), Pairs("Note " + std::to_string(i)) + kEnd);
  return w.Build();
}

// A note with a format line of its own in its middle, a note of length 0,
// a note after it with the default stops again.
inline Bytes LinesDocument() {
  std::string first = Pairs("Before\xAFthe line") + kEnd;
  first += Pairs(FormatLine("[----\xAF----\xAF-----------]", '2'));
  first += Pairs("After\xAFthe line") + kEnd;
  return NoteWriter()
      .Note(1, first)
      .Note(2, "")
      .Note(3, Pairs("Default\xAFstops again") + kEnd)
      .Build();
}

inline std::vector<Fixture> Fixtures() {
  return {{"notes.mmn", NotesDocument()}, {"many.mmn", ManyDocument()}, {"lines.mmn", LinesDocument()}};
}

}  // namespace mmntest
