// OfficeWriter documents for the tests, the fixtures (stored in fixtures/
// by fltofficewriter_fixtures; a test checks that they are the same) and
// the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wpother/builders.hpp"

namespace owtest {

using wpother::build::Bytes;
using wpother::build::Fixture;

// Control bytes.
inline constexpr char kParagraph = 17, kLine = 127, kTab = 16, kIndentTab = 26, kFixedTab = 30,
                      kCentre = 4, kBold = 19, kSuper = 24, kSub = 25, kLiteral = 1;
inline const std::string kUnderline = "\xFE", kPage = "\xC1", kHardSpace = "\xF0", kFont = "\x9F",
                         kRuler = "\xB3", kEnd = "\xDE";

// A ruler line: the spacing byte, then marks ('T' a stop) up to `width` - 2
// columns, then its 17.
inline std::string Ruler(char spacing, std::initializer_list<int> stops, int width) {
  std::string r(static_cast<size_t>(width - 2), '-');
  r[0] = spacing;
  for (int at : stops) r[static_cast<size_t>(at)] = kTab;
  r += kParagraph;
  return r;
}

// The four areas: the first ruler, then the header and the footer texts,
// each padded to its 512 bytes (nothing added when a text is longer), then
// the body as it stands.
inline Bytes Document(const std::string& ruler, const std::string& header, const std::string& footer,
                      const std::string& body) {
  std::string t = ruler;
  for (const std::string* area : {&header, &footer}) {
    t.resize(((t.size() + 511) / 512) * 512, '\0');
    t += *area;
  }
  t.resize(((t.size() + 511) / 512) * 512, '\0');
  t += body;
  return Bytes(t.begin(), t.end());
}

inline const std::string kFirstRuler = Ruler('W', {10, 20}, 67);

// Header and footer, attributes and fonts, tabs of each kind, a hanging
// indent, centred paragraphs, line and page ends, a second ruler of the
// same width and one of another, bytes passed over, the closing 0xDE.
inline Bytes LetterDocument() {
  std::string b;
  b += "Dear \x13reader\x13, this is " + kUnderline + "underlined" + kUnderline + " and H" + kSub + "2" + kSub + "O.";
  b += kParagraph;
  b += std::string(1, kTab) + "One" + kTab + "Two" + kTab + "Three" + kTab + "past" + kParagraph;
  b += std::string("1.") + kIndentTab + "A hanging paragraph that wraps" + kLine + "onto a second line." + kParagraph;
  b += std::string(1, kCentre) + "A centred title" + kParagraph;
  b += std::string(1, kCentre) + "Centred, ended by a page end" + kPage;
  b += kFont + "3In font two, x" + kSuper + "2" + kSuper + " and" + kHardSpace + "a hard space." + kParagraph;
  b += std::string("\0\0\0A", 4) + "\xFA\xFA" "B" + std::string(1, kLiteral) + "\x82 " + std::string(1, kFixedTab) + "fixed" + kParagraph;
  b += kRuler + Ruler('2', {5}, 67) + "Same width, new spacing." + kParagraph;
  b += kRuler + Ruler('Q', {8, 16, 24}, 40) + std::string(1, kTab) + "Narrow" + kParagraph;
  b += std::string(1, kSuper) + "raised over a stop" + kParagraph + "still raised" + kSuper + kParagraph;
  b += kEnd + "after the end";
  return Document(kFirstRuler, "Page header" + kEnd, std::string("Page ") + kBold + "footer" + kBold + kEnd, b);
}

// Rulers of every spacing, 251 stops, a footer without its 0xDE that runs
// into the body's area, a body without its end.
inline Bytes RulersDocument() {
  std::string many(300, '-');
  for (size_t i = 1; i < 260; ++i) many[i] = kTab;
  many += kParagraph;
  std::string footer = "A long footer";
  footer.resize(600, 'f');
  std::string b;
  for (char spacing : {'Q', 'H', 'W', '2', '3', 'x'}) {
    b += kRuler + Ruler(spacing, {4}, 30) + std::string(1, spacing) + kParagraph;
  }
  b += kRuler + many + std::string(1, kTab) + "tab" + kParagraph;
  b += "no end";
  return Document(Ruler('H', {}, 80), "Header" + kEnd, footer + kParagraph + "more footer", b);
}

// A header without its 0xDE that runs into the footer's area.
inline Bytes LongHeaderDocument() {
  std::string header = "A long header";
  header.resize(700, 'h');
  return Document(kFirstRuler, header + kParagraph + "more header", "", "Body" + kEnd);
}

// The data ends inside the footer.
inline Bytes CutDocument() {
  Bytes b = Document(kFirstRuler, "Header text" + kEnd, "Footer text" + kEnd, "Body" + kEnd);
  b.resize(1030);
  return b;
}

// The footer's end mark in the last byte of its area: the division of the
// place after it by 512 gives the body's end, with the footer open.
inline Bytes FooterEndDocument() {
  return Document(kFirstRuler, "Header" + kEnd, std::string(511, 'f') + kEnd, "Body" + kEnd);
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.ow", LetterDocument()},
          {"rulers.ow", RulersDocument()},
          {"cut.ow", CutDocument()},
          {"footer-end.ow", FooterEndDocument()}};
}

}  // namespace owtest
