// The fixture documents (stored in fixtures/ by fltdcafinal_fixtures; a
// test checks that they are the same).
#pragma once

#include <vector>

#include "dca/builder.hpp"
#include "wpother/builders.hpp"

namespace ffttest {

using dca::build::Bytes;
using dca::build::Text;
using wpother::build::Fixture;

// A tab list, a font, justification, attributes, shifts, indent tabs,
// blanks and backspaces, a page end and the symbol code page.
inline Bytes LetterDocument() {
  Text t;
  t.Sequence(0xD2, 0x01, {0, 1, 0, 11, 4, 0, 31, 1, 0, 41});
  t.Sequence(0xD1, 0x05, {0, 11, 0, 60, 0});
  t.Sequence(0xD2, 0x0D, {1, 0, 100}).Chars("Sluwe Sjaantje sloeg de slome slager.").RequiredReturn();
  t.Sequence(0xD2, 0x0D, {0, 0, 100}).Sequence(0xD1, 0x8A).Chars("Sluwe").Sequence(0xD1, 0x8E);
  t.Chars(" Sjaantje ").Sequence(0xD4, 0x0A, {0, 1}).Chars("sloeg").Sequence(0xD4, 0x0E);
  t.Chars(" de slome slager.").RequiredReturn();
  t.Raw({0x39}).Chars("An indented paragraph").Raw({0x15}).Chars("goes on").CarriageReturn();
  t.Chars("and on.").RequiredReturn();
  t.Chars("A").Raw({0x40, 0x40, 0x05}).Chars("B").Raw({0x40, 0x40, 0x16, 0x16}).Chars("C").RequiredReturn();
  t.Chars("x").Raw({0x09}).Chars("2").Raw({0x38}).Chars(" H").Raw({0x38}).Chars("2").Raw({0x09}).Chars("O");
  t.CarriageReturn();
  t.Sequence(0xD1, 0x01, {0, 0, 1, 3}).Raw({0x61}).Sequence(0xD1, 0x01, {0, 0, 0, 37}).Chars("b");
  t.Sequence(0xD1, 0x15).Sequence(0xD9, 0x88).Sequence(0xD4, 0x47).RequiredReturn();
  t.Sequence(0xD2, 0x11, {0x05, 0xA0, 0x27, 0x60}).Sequence(0xD2, 0x15, {0, 120}).Sequence(0xD2, 0x09, {3});
  t.Raw({0x41, 0x60, 0xCA, 0x3A}).Chars("Last").RequiredReturn();
  return t.bytes();
}

// Text without a tab list, and sequences cut short.
inline Bytes PlainDocument() {
  Text t;
  t.Chars("No tab list here.").RequiredReturn();
  t.Raw({0x2B, 0xD2, 0x04, 0x0D, 0x00, 0x64}).Chars("A short D2 0D.").RequiredReturn();
  t.Chars("The end without a paragraph end");
  return t.bytes();
}

inline std::vector<Fixture> Fixtures() { return {{"letter.fft", LetterDocument()}, {"plain.fft", PlainDocument()}}; }

}  // namespace ffttest
