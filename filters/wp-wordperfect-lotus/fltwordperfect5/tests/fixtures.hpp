// The documents the tests keep as fixture files (tests/fixtures/), built
// with the byte builder; fixtures_test.cpp checks that the files are what
// the builder gives, and `fltwordperfect5_fixtures DIR` writes them again.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "wp/builder.hpp"
#include "wp/wp5codes.hpp"

namespace wp5test {

using wp::Bytes;
using wp::Wp5Builder;
using wp::Wp5Codes;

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

// A table of three rows and three columns: a first row whose first cell
// spans all three, a second whose first cell spans two rows, borders,
// shading, a decimal column, a note in a bold cell and a right-aligned
// cell; then a paragraph.
inline Bytes TableDocument() {
  Wp5Builder b;
  b.Text("Before the table.").ParagraphEnd();
  b.Variable(0xD2, 11,
             Wp5Codes::TableDefinition({{1800, 0, 0}, {1800, 1u << 12, 0}, {1800, 0, 4}}, {0, 50, 60, 60, 0}));
  b.Variable(0xDC, 1, Wp5Codes::RowStart({0, 360, {{3, 011, 011}}}));
  b.Variable(0xDC, 0, Wp5Codes::CellStart({0, 0, 3, 1}));
  b.Text("Spanning three");
  b.Variable(0xDC, 1, Wp5Codes::RowStart({2, 240, {{1, 011, 0111}, {2, 0, 0}}}));
  b.Variable(0xDC, 0, Wp5Codes::CellStart({0, 0, 1, 2}));
  b.Text("Two rows");
  b.Variable(0xDC, 0, Wp5Codes::CellStart({0, 1, 1, 1}));
  Wp5Builder note;
  note.Text("A note in a bold cell.");
  b.Text("Bold").Variable(0xD9, 2, Wp5Codes::Note(note.body()));
  b.Variable(0xDC, 0, Wp5Codes::CellStart({0, 2, 1, 1}));
  b.Text("12.50");
  b.Variable(0xDC, 1, Wp5Codes::RowStart({}));
  b.Variable(0xDC, 0, Wp5Codes::CellStart({0, 0, 0x81, 1}));
  b.Variable(0xDC, 0, Wp5Codes::CellStart({1, 1, 1, 1, 0, 3}));
  b.Text("Right");
  b.Variable(0xDC, 0, Wp5Codes::CellStart({0, 2, 1, 1}));
  b.Text("3.1");
  b.Variable(0xDC, 2, {});
  b.Text("After the table.").ParagraphEnd();
  return b.Build();
}

// Two notes in paragraphs of different alignments, a tab set, tabs and
// indents, a date and a page number, fonts and spacing.
inline Bytes NotesDocument() {
  Wp5Builder b;
  b.Variable(0xD0, 4, Wp5Codes::TabSet({1200, 2400, 3600}, {0, 3, 2}, false, 0));
  b.Variable(0xD0, 6, {0, 2});
  b.Text("Centred with a note");
  Wp5Builder note;
  note.Text("The first note.").ParagraphEnd().Text("Its second paragraph.");
  b.Variable(0xD9, 2, Wp5Codes::Note(note.body()));
  b.Text(" and more.").ParagraphEnd();
  b.Variable(0xD0, 6, {0, 3});
  b.Text("Right with another");
  Wp5Builder second;
  second.AttrOn(12).Text("Bold note").AttrOff(12);
  b.Variable(0xD9, 2, Wp5Codes::Note(second.body()));
  b.Text(".").ParagraphEnd();
  b.Variable(0xD0, 6, {0, 0});
  b.Fixed(0xC1, {0, 0, 0, 0, 0, 0, 0}).Text("Tab").Fixed(0xC2, {0, 0, 0, 0, 0, 0, 0, 0, 0});
  b.Text("indented, dated ").Variable(0xD8, 0, {'2', '8', 0});
  b.Text(" on page ").Variable(0xD8, 3, {}).ParagraphEnd();
  b.Variable(0xD0, 2, {0, 0, 0, 2}).Variable(0xD0, 0, {0, 0, 0, 0});
  b.Text("Double spaced.").ParagraphEnd();
  return b.Build();
}

// An embedded figure, a linked user box, a box without a picture and a
// rule.
inline Bytes PicturesDocument() {
  Wp5Builder b;
  Bytes graphics;
  wp::PutWord(graphics, 1);
  wp::PutDword(graphics, 6);
  graphics.insert(graphics.end(), {'P', 'I', 'C', 'T', 'U', 'R'});
  b.PacketWithLength(8, graphics, 2);
  b.Variable(0xD2, 5, [] {
    Bytes d(64, 0);
    wp::PutWord(d, 0x1111);
    return d;
  }());
  b.Text("A figure:");
  b.Variable(0xDA, 0, Wp5Codes::Box({1000, 800, 2000, 1000, 150, 100, 100, 0, 0x80, "", 0, 0}));
  b.Text(" a linked box:");
  b.Variable(0xDA, 3, Wp5Codes::Box({0, 0, 1200, 1200, 100, 100, 0, 0, 0x80, "CHART.WPG", 0, 5}));
  b.Text(" an empty one:");
  b.Variable(0xDA, 0, Wp5Codes::Box({0, 0, 1200, 1200, 100, 100, 0, 0, 1, "", 0, 0}));
  b.ParagraphEnd();
  Bytes rule{0, 0, 0x10, 0};
  for (const uint32_t w : {3000u, 2u, 1800u, 2400u}) wp::PutWord(rule, w);
  rule.resize(rule.size() + 20, 0);
  rule.push_back(50);
  b.Variable(0xDA, 5, rule);
  b.Text("After the rule.").ParagraphEnd();
  return b.Build();
}

// Many breaks far from the tab set and the table codes in force: a read
// that begins at any of them must not read those again from the file.
inline Bytes StopsDocument() {
  Wp5Builder b;
  b.Variable(0xD0, 4, Wp5Codes::TabSet({1200, 2400}, {}, false, 0));
  for (int i = 0; i < 60; ++i) b.Text("Text that puts the breaks past the tab set's buffer. ");
  for (int i = 0; i < 2000; ++i) b.ParagraphEnd();
  b.Variable(0xD2, 11, Wp5Codes::TableDefinition({{}, {}}));
  for (int row = 0; row < 300; ++row) {
    b.Variable(0xDC, 1, Wp5Codes::RowStart({}));
    b.Variable(0xDC, 0, Wp5Codes::CellStart({0, 0, 2, 1}));
  }
  b.Variable(0xDC, 2, {});
  return b.Build();
}

inline std::vector<std::pair<std::string, Bytes>> Fixtures() {
  return {{"text.wp", TextDocument()},
          {"prefix.wp", PrefixDocument()},
          {"version50.wp", Version50Document()},
          {"japanese.wp", JapaneseDocument()},
          {"table.wp", TableDocument()},
          {"notes.wp", NotesDocument()},
          {"pictures.wp", PicturesDocument()},
          {"stops.wp", StopsDocument()}};
}

}  // namespace wp5test
