// The documents the tests keep as fixture files (tests/fixtures/), built
// with the byte builder; fixtures_test.cpp checks that the files are what
// the builder gives, and `fltwordperfect5_fixtures DIR` writes them again.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "wp/builder.hpp"

namespace wp5test {

using wp::Bytes;
using wp::Wp5Builder;

// Paragraphs of text with attribute codes, extended characters, hyphens,
// spaces and page breaks; a summary and a font table.
inline Bytes TextDocument() {
  Wp5Builder b;
  b.Summary({"", "A short letter", "Fixtures", "The builder", "", "First line\nsecond line", "",
             "wordperfect, test"});
  b.Fonts({{"Courier 10cpi", 120}, {"Helvetica (PS) 12pt", 120}, {"Times Roman 10pt (PC-8)", 100}});
  b.Text("Dear reader,").ParagraphEnd();
  b.Text("This is ").AttrOn(12).Text("bold").AttrOff(12).Text(", ").AttrOn(8).Text("italic");
  b.AttrOff(8).Text(" and ").AttrOn(14).Text("underlined").AttrOff(14).Text(" text.");
  b.Code(0x0D).Text("A soft return, a hard").Code(0xA0).Text("space, a hard");
  b.Code(0x2D).Text("hyphen and a soft").Code(0xAC).Text("hyphen.").ParagraphEnd();
  b.Text("Caf").Extended(1, 41).Text(" na").Extended(1, 59).Text("ve, ").Extended(4, 11);
  b.Text("5, ").Extended(4, 28).Text("quoted").Extended(4, 29).Text(", ").Extended(6, 8);
  b.Text(" 2, ").Extended(8, 1).Extended(8, 3).Text(", ").Extended(10, 0).Extended(10, 1);
  b.Text(", ").Extended(5, 3).Text(".").Code(0x0A);
  b.AttrOn(2).Text("Large").AttrOff(2).Text(" and ").AttrOn(3).Text("small").AttrOff(3);
  b.Code(0x0C).Text("After a page break.").Code(0x0B).Text("After a soft one.").Code(0x8C);
  b.Text("Line ").AttrOn(5).Text("super").AttrOff(5).AttrOn(6).Text("sub").AttrOff(6);
  b.Text(" ").AttrOn(13).Text("struck").AttrOff(13).AttrOn(15).Text("caps").AttrOff(15);
  b.Text(" ").AttrOn(11).Text("double").AttrOff(11).Code(0x0A);
  b.Variable(0xD1, 1, Bytes(28, 0)).Text("Codes read past: ");
  b.Fixed(0xC1, {0, 0, 0, 0, 0, 0, 0}).Fixed(0xC2, {0, 0, 0, 0, 0, 0, 0, 0, 0}).Text("tab.");
  b.ParagraphEnd().Text("The end.").ParagraphEnd();
  return b.Build();
}

// Initial codes before the document area, numbered names, a graphics
// index and a second index block.
inline Bytes PrefixDocument() {
  Wp5Builder b;
  Wp5Builder codes;
  codes.AttrOn(12).Variable(0xD0, 1, Bytes(8, 0));
  b.InitialCodes(codes.body());
  Bytes names;
  wp::PutWord(names, 0);
  wp::PutWord(names, 2);
  for (const char* name : {"Figure 12", "Box 7"}) {
    wp::PutWord(names, static_cast<uint32_t>(std::string(name).size()));
    names.insert(names.end(), name, name + std::string(name).size());
    wp::PutDword(names, 3);
    names.insert(names.end(), {1, 2, 3});
  }
  b.Packet(21, names);
  Bytes graphics;
  wp::PutWord(graphics, 1);
  wp::PutDword(graphics, 3);
  graphics.insert(graphics.end(), {7, 8, 9});
  b.PacketWithLength(8, graphics, 2);
  b.Fonts({{"Univers", 140}}, 15);
  b.Summary({"x", "Prefix", "", "", "", "", "", ""});
  b.Text("Bold from the initial codes.").AttrOff(12).Text(" Plain.").ParagraphEnd();
  b.Text("Second paragraph.").ParagraphEnd();
  return b.Build();
}

inline Bytes Version50Document() {
  Wp5Builder b;
  b.Version50();
  b.Fonts({{"Roman 10", 100}});
  b.Text("A WordPerfect 5.0 document.").ParagraphEnd();
  b.Text("With two paragraphs.").ParagraphEnd();
  return b.Build();
}

// The characters of the Japanese edition: half-width, kanji in both ranges.
inline Bytes JapaneseDocument() {
  Wp5Builder b;
  b.Text("Kana ").Extended(11, 0).Extended(11, 20).Text(" kanji ").Extended(36, 0);
  b.Extended(40, 10).Extended(70, 100).Extended(50, 200).Text(".").ParagraphEnd();
  return b.Build();
}

inline std::vector<std::pair<std::string, Bytes>> Fixtures() {
  return {{"text.wp", TextDocument()},
          {"prefix.wp", PrefixDocument()},
          {"version50.wp", Version50Document()},
          {"japanese.wp", JapaneseDocument()}};
}

}  // namespace wp5test
