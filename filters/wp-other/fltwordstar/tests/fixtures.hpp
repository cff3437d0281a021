// The fixture documents, as the builder makes them (stored in fixtures/ by
// fltwordstar_fixtures; a test checks that they are the same).
#pragma once

#include <string>
#include <vector>

#include "wpother/builders.hpp"

namespace wstest {

using wpother::build::Bytes;
using wpother::build::Fixture;
using wpother::build::WordStarBuilder;

// WordStar 4: dot commands, attributes, soft-returned paragraphs, tabs.
inline Bytes LetterDocument() {
  WordStarBuilder b;
  b.Dot("LH 8").Dot("TB 5,10,#20").Line("Dear reader,");
  b.Toggle(b.kBold).Text("Bold").Toggle(b.kBold).Text(" and ").Toggle(b.kUnderline).Text("underlined");
  b.Toggle(b.kUnderline).Text(" and ").Toggle(b.kItalic).Text("italic").Toggle(b.kItalic).Text(", x");
  b.Toggle(b.kSuper).Text("2").Toggle(b.kSuper).Text(" and H").Toggle(b.kSub).Text("2").Toggle(b.kSub).Line("O.");
  b.SoftLine("This paragraph was laid out by ", 2).SoftLine("the editor over three lines that ", 4);
  b.Lead(4).Line("end in soft returns.");
  b.Text("Item\tone\t1.5").Line("");
  b.Text("An escape: ").Raw({0x1B, 'A', 0x00, 0x1B, 0xFF, 0x00}).Text(" and a soft hy").Raw({0x1F}).Line("phen.");
  b.Raw({0xC8, 0xE9, 0xE7, 0xE8}).Text(" bit seven").Raw({0x0D, 0x8A});
  b.Dot("RR ---!----!-------#--------R").Dot("PA").Dot("LS 2").Line("Double spaced after a ruler.");
  b.End();
  return b.Build();
}

// WordStar 5: the release header, a font change, a footnote, a centred line.
inline Bytes ReportDocument() {
  WordStarBuilder b;
  b.ReleaseHeader(0x50).Font(180, 0, 3).Text("Report with a note");
  b.Note(3, "The note's own text.", 7).Text(" after the note").Line(".");
  b.TabRun('!', 10).Line("A centred title");
  b.Line("Left again.").Font(0, 240, 0x8004).Line("In a font of 12 points.");
  b.End();
  return b.Build();
}

// WordStar 6: format level 3, its ruler of digits and measures with units,
// a comment note.
inline Bytes NotesDocument() {
  WordStarBuilder b;
  b.ReleaseHeader(0x60).Dot("RR 1").Line("Under ruler one.");
  b.Dot("LH 0.5\"").Dot("TB 1\", 2.5c, #4\"").Line("Measured stops.");
  b.Text("A comment").Note(6, "comment text").Line(" ends here.");
  b.TabRun(0xA0, 4).Line("Indented by a tab run.");
  b.End();
  return b.Build();
}

// WordStar 7: a document whose end mark is missing.
inline Bytes TruncatedDocument() {
  WordStarBuilder b;
  b.ReleaseHeader(0x70).Line("The last line of a document cut short").Text("without its end");
  return b.Build();
}

inline std::vector<Fixture> Fixtures() {
  return {{"letter.ws", LetterDocument()},
          {"report.ws5", ReportDocument()},
          {"notes.ws6", NotesDocument()},
          {"cut.ws7", TruncatedDocument()}};
}

}  // namespace wstest
