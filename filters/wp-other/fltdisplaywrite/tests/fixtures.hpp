// The fixture documents (stored in fixtures/ by fltdisplaywrite_fixtures; a
// test checks that they are the same).
#pragma once

#include <string>
#include <vector>

#include "dca/builder.hpp"
#include "wpother/builders.hpp"

namespace dwtest {

using dca::build::Bytes;
using dca::build::ContainerShape;
using dca::build::Field;
using dca::build::Join;
using dca::build::Text;
using wpother::build::Fixture;

// The format units of context 0 (in an E2 01 field that holds them), a
// header, then the body.
inline Bytes Formats() { return dca::build::ContextZeroFormats(dca::build::PageFormat(11, 60, 1440, 10080, 240, 2, 1)); }

inline Bytes End() { return dca::build::EndField(); }

// A header and a long body: a text unit that runs over several blocks,
// attributes, tabs and blanks, centring, the symbol code page.
inline Bytes LetterStream() {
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
  body.Raw({0x39}).Chars("Indented by one stop").CarriageReturn().Chars("and on").RequiredReturn();
  body.Sequence(0xD1, 0x01, {0, 0, 0x01, 0x03}).Chars("a").Sequence(0xD1, 0x01, {0, 0, 0, 37}).Chars("b");
  body.RequiredReturn();
  for (int i = 0; i < 30; ++i) {
    body.Chars("Line ").Chars(std::to_string(i)).Chars(" of a long body that crosses blocks.").Raw({0x15});
  }
  body.RequiredReturn();
  body.Sequence(0xD8, 0x62).Raw({0x41}).Sequence(0xD8, 0x66).Raw({0xCA, 0x3A}).Chars("Last").RequiredReturn();
  return Join({Formats(), Field(0xE8, 0x02, header.bytes()), Field(0xE8, 0x07, body.bytes()), End()});
}

inline Bytes LetterDocument() { return dca::build::Container(LetterStream()); }

// Contexts 0 and 1, format units applied again (E3, D4 04), context 2 by
// D4 02; three index blocks of two entries.
inline Bytes FormatsStream() {
  const Bytes context1 =
      Join({Field(0xE6, 0x01, dca::build::PageFormat(86, 72, 720, 11520, 240, 1, 4)),
            Field(0xE6, 0x02, dca::build::LineFormat(1, {{3, 2881}, {4, 5761}}))});
  Text first;
  first.Chars("In context 0.").RequiredReturn().Chars("Still 0.").CarriageReturn();
  Text second;
  second.Chars("After E3 02.").RequiredReturn();
  Text third;
  third.Chars("After E3 01.").RequiredReturn().Sequence(0xD4, 0x02).Chars("Context 2.").RequiredReturn();
  third.Sequence(0xD4, 0x04).Chars("Back to 0 by D4 04.").RequiredReturn();
  Text fourth;
  fourth.Chars("The end.").RequiredReturn();
  return Join({Formats(), Field(0xE2, 0x02, context1), Field(0xE8, 0x07, first.bytes()), Field(0xE3, 0x02),
               Field(0xE8, 0x07, second.bytes()), Field(0xE3, 0x01), Field(0xE8, 0x07, third.bytes()),
               Field(0xE8, 0x05, Text().Chars("Page footer").bytes()), Field(0xE8, 0x07, fourth.bytes()), End()});
}

inline Bytes FormatsDocument() { return dca::build::Container(FormatsStream(), ContainerShape{100, 2}); }

// Two index blocks: the second lists 200 entries (one with text, the rest
// empty) and names the first as its next, so that the chain runs round.
inline Bytes ChainsDocument() {
  const Bytes first = Join({Formats(), Field(0xE8, 0x07, Text().Chars("Round and round.").RequiredReturn().bytes())});
  const Bytes second = Field(0xE8, 0x07, Text().Chars("Once more.").RequiredReturn().bytes());
  Bytes file(6 * 512, 0);
  const auto put = [&file](size_t at, const Bytes& b) { std::copy(b.begin(), b.end(), file.begin() + static_cast<std::ptrdiff_t>(at)); };
  const auto entry = [](uint16_t block, size_t bytes) {
    Bytes e;
    dca::build::Word(e, block);
    dca::build::Word(e, static_cast<uint16_t>(bytes));
    e.insert(e.end(), 3, 0);
    return e;
  };
  put(83, Join({{0, 1, 1, 0, 0, 0}, entry(4, first.size())}));
  Bytes index{0, 0, 200, 0, 0, 0};
  for (int i = 0; i < 200; ++i) index = Join({index, entry(5, i == 0 ? second.size() : 0)});
  put(512 + 6, index);
  put(4 * 512 + 2, first);
  put(5 * 512 + 2, second);
  return file;
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.dw", LetterDocument()}, {"formats.dw", FormatsDocument()}, {"chains.dw", ChainsDocument()}};
}

}  // namespace dwtest
