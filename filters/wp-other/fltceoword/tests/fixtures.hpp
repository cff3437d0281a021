// CEO Word documents for the tests, the fixtures (stored in fixtures/ by
// fltceoword_fixtures; a test checks that they are the same) and the
// benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "wpother/builders.hpp"

namespace ceotest {

using wpother::build::Bytes;
using wpother::build::Fixture;

// Text bytes in either code set.
class Text : public wpother::build::ByteText<Text> {};

// A ruler record: line spacing byte (x 120 twips), decimal character, left
// indent and right margin bytes (columns), the left and decimal stop bytes.
struct Ruler {
  uint8_t spacing = 2;
  uint8_t decimal = '.';
  uint8_t left = 1;
  uint8_t right = 65;
  std::vector<uint8_t> stops;
  std::vector<uint8_t> decimals;

  static Ruler Of(uint8_t spacing, uint8_t left, uint8_t right, std::vector<uint8_t> stops,
                  std::vector<uint8_t> decimals = {}) {
    Ruler r;
    r.spacing = spacing;
    r.left = left;
    r.right = right;
    r.stops = std::move(stops);
    r.decimals = std::move(decimals);
    return r;
  }

  Bytes Record() const {
    Bytes r = {0, 0, 0, spacing, 0, 0, decimal, 0, left, right, static_cast<uint8_t>(stops.size())};
    r.insert(r.end(), stops.begin(), stops.end());
    r.push_back(static_cast<uint8_t>(decimals.size()));
    r.insert(r.end(), decimals.begin(), decimals.end());
    if (r.size() < 50) r.resize(50, 0);
    return r;
  }
};

// A whole file: the header, the text at 512, then the ruler records, the
// paragraph table and the record with the justification bit.
struct Document {
  uint16_t codeSet = 3;
  bool justified = false;
  Bytes text;
  std::vector<Ruler> rulers;
  std::vector<uint16_t> counts = {1000};

  Bytes Build() const {
    Bytes file;
    const auto append = [&file](const Bytes& b) {
      for (uint8_t x : b) file.push_back(x);
    };
    append(Bytes(512, 0));
    const auto put16 = [&file](size_t at, uint32_t v) {
      file[at] = static_cast<uint8_t>(v >> 8);
      file[at + 1] = static_cast<uint8_t>(v);
    };
    const auto put32 = [&put16](size_t at, uint32_t v) {
      put16(at, v >> 16);
      put16(at + 2, v & 0xFFFF);
    };
    append(text);
    put32(22, static_cast<uint32_t>(text.size() + 512));
    put32(30, static_cast<uint32_t>(file.size()));
    for (const Ruler& r : rulers) {
      const Bytes record = r.Record();
      append(record);
    }
    put32(94, static_cast<uint32_t>(file.size()));
    for (uint16_t c : counts) {
      const Bytes entry = {static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 0, 0, 0, 0, 0, 0, 0, 0};
      append(entry);
    }
    put32(50, static_cast<uint32_t>(file.size()));
    const Bytes version = {0, 12, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(justified ? 0x04 : 0)};
    append(version);
    put16(92, codeSet);
    return file;
  }
};

// The newer code set: a ruler, attributes, tabs over spaces, an indent,
// characters from 0xA0, centring, hidden text, a page end.
inline Bytes LetterDocument() {
  Document d;
  d.rulers = {Ruler::Of(2, 6, 65, {10, 20}, {30}), Ruler{}};
  Text t;
  t.Raw({0x06}).Chars("Sluwe ").Raw({0x1C}).Chars("Sjaantje").Raw({0x1D}).Chars(" sloeg ");
  t.Raw({0x14}).Chars("de").Raw({0x15}).Chars(" slome slager.").Raw({0x0A});
  t.Chars("A").Raw({0x20, 0x20, 0x09}).Chars("B").Raw({0x09}).Chars("12.5").Raw({0x0A});
  t.Raw({0x0D}).Chars("A centred title").Raw({0x0A});
  t.Raw({0x89}).Chars("Indented").Raw({0x20, 0x89}).Chars("and on").Raw({0x0A});
  t.Chars("caf").Raw({0xE8, 0x20, 0xC3, 0xE9, 0xF7, 0x86}).Chars("x").Raw({0x17}).Chars("2").Raw({0x1A}).Raw({0x0A});
  t.Chars("seen").Raw({0x94, 0x20}).Chars("hidden").Raw({0x95}).Chars(" again").Raw({0x8A});
  t.Raw({0x0E}).Chars("double").Raw({0x0F, 0x9C, 0x00}).Chars("struck").Raw({0x9D, 0x9A}).Chars("low").Raw({0x97});
  t.Raw({0x06}).Chars("Back at the margin").Raw({0x0A});
  d.text = t.bytes();
  d.counts = {3, 2, 40};
  return d.Build();
}

// The older code set with a justified default.
inline Bytes OlderDocument() {
  Document d;
  d.codeSet = 2;
  d.justified = true;
  d.rulers = {Ruler::Of(1, 1, 70, {11, 21, 31})};
  Text t;
  t.Raw({0xD1}).Chars("Sluwe ").Raw({0xDE}).Chars("Sjaantje").Raw({0xE0}).Chars(" sloeg de slome slager.").Raw({0xCC});
  t.Raw({0xC1}).Chars("Centred").Raw({0xCC});
  t.Chars("A").Raw({0x20, 0x20, 0x20, 0xC2}).Chars("B").Raw({0xCC});
  t.Raw({0x20, 0xCB}).Chars("Indented").Raw({0xA0, 0xDC}).Chars("u").Raw({0xE8, 0xD0}).Chars("2").Raw({0xD2, 0xCC});
  t.Chars("Page").Raw({0xE4}).Chars("Last").Raw({0xCC});
  d.text = t.bytes();
  d.counts = {1, 1, 40};
  return d.Build();
}

// A paragraph table of counts 2, 1 and 3: a further break after the
// second, third and sixth paragraphs.
inline Bytes TableDocument() {
  Document d;
  Text t;
  for (const char* p : {"one", "two", "three", "four", "five", "six", "seven"}) t.Chars(p).Raw({0x0A});
  d.text = t.bytes();
  d.counts = {2, 1, 3, 40};
  return d.Build();
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.cwd", LetterDocument()}, {"older.cwd", OlderDocument()}, {"table.cwd", TableDocument()}};
}

}  // namespace ceotest
