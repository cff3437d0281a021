// The fixture documents (stored in fixtures/ by fltdcarevisable_fixtures; a
// test checks that they are the same).
#pragma once

#include <string>
#include <vector>

#include "dca/builder.hpp"
#include "wpother/builders.hpp"

namespace rfttest {

using dca::build::Bytes;
using dca::build::Field;
using dca::build::Join;
using dca::build::Text;
using wpother::build::Fixture;

// The format units of context 0 (in an E2 01 field that holds them).
inline Bytes Formats() { return dca::build::ContextZeroFormats(dca::build::RevisablePageFormat(11, 60, 1440, 10080, 240, 2, 1)); }

inline Bytes End() { return dca::build::EndField(); }

// A header, then the body: attributes, shifts, tabs and blanks, centring,
// a generated-text span, indent tabs, the symbol code page.
inline Bytes LetterDocument() {
  Text header;
  header.Chars("Letter of the day").RequiredReturn();
  Text body;
  body.Sequence(0xD4, 0x0F, {1}).Raw({0x40, 0x40}).Chars("A centred title").CarriageReturn();
  body.RequiredReturn();
  body.Chars("Sluwe ").Sequence(0xD1, 0x8A).Chars("Sjaantje").Sequence(0xD1, 0x8E);
  body.Chars(" sloeg ").Sequence(0xD4, 0x0A, {0, 1}).Chars("de").Sequence(0xD4, 0x0E);
  body.Chars(" slome slager.").RequiredReturn();
  body.Chars("A").Raw({0x40, 0x40, 0x05}).Chars("B").Raw({0x40, 0x40, 0x16, 0x16}).Chars("C").RequiredReturn();
  body.Chars("x").Raw({0x09}).Chars("2").Raw({0x38}).Chars(" H").Raw({0x38}).Chars("2").Raw({0x09}).Chars("O");
  body.CarriageReturn();
  body.Sequence(0xD8, 0x62).Chars("Generated").Raw({0x40, 0x41}).Sequence(0xD8, 0x66).RequiredReturn();
  body.Raw({0x39}).Chars("Indented by one stop").CarriageReturn().Chars("and on").RequiredReturn();
  body.Sequence(0xD1, 0x01, {0, 0, 0x01, 0x03}).Chars("a").Sequence(0xD1, 0x01, {0, 0, 0, 37}).Chars("b");
  body.Sequence(0xD9, 0x88).Sequence(0xD4, 0x47).RequiredReturn();
  body.Chars("Last").Raw({0xCA, 0x3A}).RequiredReturn();
  return Join({Formats(), Field(0xE8, 0x02, header.bytes()), Field(0xE8, 0x07, body.bytes()), End()});
}

// Contexts 0 and 1, format units applied again (E3, D4 04), context 2 by
// D4 02, a tab list by D2 01, a footer.
inline Bytes FormatsDocument() {
  const Bytes context1 = Join({Field(0xE6, 0x01, dca::build::RevisablePageFormat(86, 72, 720, 11520, 240, 1, 4)),
                               Field(0xE6, 0x02, dca::build::LineFormat(1, {{3, 2881}, {4, 5761}}))});
  Text first;
  first.Chars("In context 0.").RequiredReturn().Chars("Still 0.").CarriageReturn();
  Text second;
  second.Chars("After E3 02.").RequiredReturn();
  Text third;
  third.Chars("After E3 01.").RequiredReturn().Sequence(0xD4, 0x02).Chars("Context 2.").RequiredReturn();
  third.Sequence(0xD4, 0x04).Chars("Back to 0 by D4 04.").RequiredReturn();
  third.Sequence(0xD2, 0x01, {0, 2, 0, 21}).Chars("A stop of its own.").RequiredReturn();
  Text fourth;
  fourth.Chars("The end.").RequiredReturn();
  return Join({Formats(), Field(0xE2, 0x02, context1), Field(0xE8, 0x07, first.bytes()), Field(0xE3, 0x02),
               Field(0xE8, 0x07, second.bytes()), Field(0xE3, 0x01), Field(0xE8, 0x07, third.bytes()),
               Field(0xE8, 0x05, Text().Chars("Page footer").bytes()), Field(0xE8, 0x07, fourth.bytes()), End()});
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.rft", LetterDocument()}, {"formats.rft", FormatsDocument()}};
}

}  // namespace rfttest
