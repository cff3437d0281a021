// The stored fixtures, as the builder makes them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "wp/macbuilder.hpp"

namespace macwptest {

using wp::Bytes;
using wp::MacWpBuilder;

inline Bytes Twips(int32_t t) {
  Bytes b;
  MacWpBuilder::PutTwips(b, t);
  return b;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// D1 01: a font by name (empty: by number).
inline Bytes FontData(uint16_t number, std::string_view name) {
  Bytes b(8, 0);
  MacWpBuilder::PutWordBE(b, number);
  MacWpBuilder::PutWordBE(b, 0);
  b.push_back(static_cast<uint8_t>(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  return b;
}

// D0 01: left and right margins.
inline Bytes MarginData(int32_t left, int32_t right) {
  return Concat({Twips(0), Twips(0), Twips(left), Twips(right)});
}

// D0 04: no old list, a new list of (kind, position) stops.
inline Bytes TabData(uint8_t flags, std::initializer_list<std::pair<uint8_t, int32_t>> stops) {
  Bytes b{0xFF, flags};
  for (const auto& [kind, at] : stops) {
    b.push_back(kind);
    MacWpBuilder::PutTwips(b, at);
  }
  b.push_back(0xFF);
  return b;
}

// A document of text and format: fonts, attributes, sizes, margins, tabs,
// indents, extended characters, a hidden stretch.
inline MacWpBuilder TextDocument(uint8_t version = 3) {
  MacWpBuilder b(version);
  b.Variable(0xD1, 0x01, FontData(3, "Geneva"));
  b.Variable(0xD0, 0x01, MarginData(1800, 1440));
  b.Variable(0xD0, 0x04, TabData(0, {{0, 2160}, {3, 4320}}));
  b.Text("Hello ").Attr(0, true).Text("bold").Attr(0, false).Text(" world.").Paragraph();
  b.Code(0x84).Text("Indented ").Extended(1, 26).Text(" ").Attr(15, true).Text("large").Attr(15, false, 0x80);
  b.Break(0x0A);
  b.Variable(0xD1, 0x02, {0, 0, 0, 14});
  b.Text("Fourteen").Code(0x82).Text("tab").Fixed(0xCD, {0, 0, 0, 0, 0, 0, 0}).Text("hidden");
  b.Fixed(0xCD, {1, 0, 0, 0, 0, 0, 0}).Text(" shown").Paragraph();
  b.Variable(0xD1, 0x01, FontData(20, ""));
  b.Attr(1, true).Text("Italic by number").Attr(1, false).Paragraph();
  return b;
}

// Two tables: three columns with a span and borders, then two columns.
inline MacWpBuilder TableDocument(uint8_t version = 3) {
  MacWpBuilder b(version);
  b.Text("Before").Paragraph();
  b.Variable(0xE2, 0x01, MacWpBuilder::TableDefinition({1440, 2880, 1440}, {1, 1, 8, 1}));
  b.Text("a1").Break(0x16).Variable(0xE2, 0x02, {2, 0}).Text("b1 wide").Break(0x16).Break(0x16);
  b.Break(0x18);
  b.Variable(0xE2, 0x05, {7}).Text("a2").Break(0x16).Text("b2").Break(0x16).Text("c2");
  b.Break(0x1A);
  b.Text("Between").Paragraph();
  b.Variable(0xE2, 0x01, MacWpBuilder::TableDefinition({2000, 2000}));
  b.Text("x").Break(0x16).Text("y").Break(0x18).Text("z").Break(0x16).Text("w").Break(0x1A);
  b.Text("After").Paragraph();
  return b;
}

// The box index of a prefix with boxes 1 (a PICT picture of version 2)
// and 2 (a picture beginning 0xFF); `area` is where the prefix ends.
inline Bytes BoxPrefix() {
  // Offsets from the start of the document proper.
  constexpr uint32_t kIndexBase = 48;
  constexpr uint32_t kEntries = kIndexBase + 30;   // two entries of 8
  constexpr uint32_t kRecords = kEntries + 16;     // two records of 8
  constexpr uint32_t kDataBase = kRecords + 16;
  Bytes b;  // from offset 16
  MacWpBuilder::PutDwordBE(b, kDataBase - 16);
  MacWpBuilder::PutDwordBE(b, kIndexBase - 16);
  MacWpBuilder::PutDwordBE(b, 0);
  MacWpBuilder::PutDwordBE(b, 0);
  b.resize(kIndexBase - 16, 0);
  b.resize(kIndexBase - 16 + 24, 0);
  MacWpBuilder::PutWordBE(b, 26);  // G: the count at index base + 26
  MacWpBuilder::PutWordBE(b, 1);   // two entries
  b.resize(kEntries - 16, 0);
  const uint32_t tags[2] = {0x57424F58, 0x50494354};
  for (uint32_t i = 0; i < 2; ++i) {
    MacWpBuilder::PutDwordBE(b, tags[i]);
    MacWpBuilder::PutDwordBE(b, kRecords + 8 * i - kEntries + 2);
  }
  Bytes pict(40, 0);
  pict[10] = 0x00;
  pict[11] = 0x11;
  pict[12] = 0x02;
  Bytes graphic(24, 0);
  graphic[0] = 0xFF;
  for (uint32_t i = 0; i < 2; ++i) {
    MacWpBuilder::PutWordBE(b, static_cast<uint16_t>(i + 1));
    MacWpBuilder::PutWordBE(b, 0);
    MacWpBuilder::PutDwordBE(b, i == 0 ? 0 : static_cast<uint32_t>(4 + pict.size()));
  }
  MacWpBuilder::PutDwordBE(b, static_cast<uint32_t>(pict.size()));
  b.insert(b.end(), pict.begin(), pict.end());
  MacWpBuilder::PutDwordBE(b, static_cast<uint32_t>(graphic.size()));
  b.insert(b.end(), graphic.begin(), graphic.end());
  return b;
}

// DA 00: a box of the given number, 2 by 1 inches.
inline Bytes BoxData(uint16_t number) {
  Bytes b(20, 0);
  b = Concat({b, Twips(2880), Twips(1440), Twips(0), Twips(0), {0, 0}, Twips(10), Twips(20), {0, 0, 0, 0}});
  MacWpBuilder::PutWordBE(b, number);
  b.resize(b.size() + 8, 0);
  return Concat({b, Twips(2880), Twips(1440)});
}

inline MacWpBuilder BoxDocument(uint8_t version = 3) {
  MacWpBuilder b(version);
  b.Prefix(BoxPrefix());
  b.Text("Pictures").Paragraph();
  b.Variable(0xDA, 0x00, BoxData(1)).Variable(0xDA, 0x00, BoxData(2)).Variable(0xDA, 0x03, BoxData(9));
  b.Text("End").Paragraph();
  return b;
}

struct Fixture {
  std::string name;
  Bytes bytes;
};

inline std::vector<Fixture> Fixtures() {
  return {
      {"text.wp3", TextDocument().Build()},
      {"macbinary.wp3", TableDocument().Build(true)},
      {"table.wp3", TableDocument().Build()},
      {"boxes.wp3", BoxDocument().Build(true)},
      {"version2.wp2", TextDocument(2).Build()},
  };
}

}  // namespace macwptest
