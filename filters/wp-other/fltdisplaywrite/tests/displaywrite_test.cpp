// The block container, the structured fields, the text bytes and control
// sequences, and returns to places.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dca/dca.hpp"
#include "dca/said.hpp"
#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace dwtest {
namespace {

using namespace wp::tracetest;
using dca::build::Said;

// The id makes no difference to the reading: Open ignores it and takes every file the same way, so
// one id serves all tests but the one that goes through the three.
constexpr uint16_t kFileId = 1009;

// Reader sits in an unnamed namespace, so the tests reach it only through the loaded plugin and
// judge it by the trace of calls it makes to the host.
sf::host::TraceResult Trace(const Bytes& bytes, uint16_t fileId = kFileId) {
  return sf::host::TraceDocument(DW_PLUGIN, bytes, fileId, sf::host::BreakPolicy::Sections());
}

// A document of the context-0 formats, one body unit and the end field.
Bytes BodyDocument(const Text& body) {
  // Type 7 is the highest text unit type NextTextUnit accepts in class 0xE8, and stands here for
  // plain body text. The format units have to come first, because the expected spacing, tab stops
  // and indents below follow from them.
  return dca::build::Container(Join({Formats(), Field(0xE8, 0x07, body.bytes()), End()}));
}

// The lines after the first read's re-announcement (up to its font height).
Lines BodyOf(const Bytes& bytes) { return dca::build::AfterTheStart(Trace(bytes).lines); }

std::string Attr(const char* attr, bool on) { return dca::build::AttrLine(attr, on); }

// The expected numbers repeat the constants in Traits, and 264 is also the asserted size of Save.
// Adding or resizing a Save field therefore has to be carried through here as well.
TEST(DisplayWriteOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(DW_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 264);
  EXPECT_EQ(info.privateDataSize, 1419);
  EXPECT_EQ(info.value3, 1480);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1009, 1036, 1053}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "11:23:58");
  for (const uint16_t id : {uint16_t{1009}, uint16_t{1036}, uint16_t{1053}}) {
    const auto r = Trace(LetterDocument(), id);
    ASSERT_TRUE(r.opened) << id;
    // Open fills the answer from the first row of kFileTypes whatever the id, so 1036 and 1053
    // give this name too.
    EXPECT_STREQ(r.openInfo.typeName, "IBM DisplayWrite 3") << id;
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
    EXPECT_EQ(r.openInfo.charSet, CHARSET_EBCDIC);
  }
}

TEST(DisplayWriteOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(DW_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltdisplaywrite_fixtures";
  }
}

// Definitions are numbered from 0 to 224, so a line's index is its font number. A number without a
// name, such as 30, is still defined with an empty face, and 225 is the first number past the
// table.
TEST(DisplayWriteSection, TheFontTableNamesAll225) {
  const Lines fonts = sftest::TraceLinesOf(Trace(LetterDocument()).lines, {"SODEFINEFONT"});
  ASSERT_EQ(fonts.size(), 225u);
  EXPECT_EQ(fonts[11], "SODEFINEFONT number=11 family=SO_FAMILY_ANY face=\"courier 10\"");
  EXPECT_EQ(fonts[30], "SODEFINEFONT number=30 family=SO_FAMILY_ANY face=\"\"");
  EXPECT_STREQ(dca::IbmFontName(165), "high speed latin psm");
  EXPECT_STREQ(dca::IbmFontName(225), "");
}

TEST(DisplayWriteText, BytesAndBlanks) {
  struct Case {
    const char* what;
    Text body;
    std::string said;
  };
  // Some results worth tracing: two spaces and two backspaces leave one space as text and send the
  // other as markup (~). On the symbol page 256 is added to each byte, so 0x61 becomes 0x161. Byte
  // 0x15 adds a generated space (+) only when the byte before it was neither 0x40 nor 0xCA. A
  // sequence cut off by the end of its field takes nothing from beyond the field, and one with a
  // count of 3 leaves the x after its single parameter byte as text.
  const Case cases[] = {
      {"spaces and a tab", Text().Chars("A").Raw({0x40, 0x40, 0x05}).Chars("B"), "A  \tB$"},
      {"two backspaces after two spaces", Text().Raw({0x40, 0x40, 0x16, 0x1A}).Chars("x"), " ~x$"},
      {"a backspace after a tab", Text().Chars("a").Raw({0x05, 0x36}).Chars("b"), "a\tb$"},
      {"centring and its markup spaces", Text().Sequence(0xD4, 0x0F, {1}).Raw({0x40, 0x40, 0x40}).Chars("T"),
       "~~~T$"},
      {"the symbol code page", Text().Sequence(0xD1, 0x01, {0, 0, 1, 3}).Raw({0x61}).Sequence(0xD1, 0x01, {0, 0, 0, 37}).Raw({0x61}),
       "{161}/$"},
      {"a new line after text, and after a space", Text().Chars("a").Raw({0x15}).Chars("b ").Raw({0x15}).Chars("c"),
       "a+b c$"},
      {"a line end that keeps the paragraph", Text().Chars("a").Raw({0x0C}).Chars("b"), "a b$"},
      {"paragraph ends and a page end", Text().Chars("a").RequiredReturn().Chars("b").CarriageReturn().Raw({0x3A}).Chars("c"),
       "a|b|\fc$"},
      {"ignored bytes", Text().Chars("a").Raw({0x00, 0x23, 0x3F, 0x07}).Chars("b"), "ab$"},
      {"an indent tab after text", Text().Chars("a").Raw({0x39}).Chars("b"), "a^b$"},
      {"the field's end inside a sequence", Text().Chars("a").Raw({0x2B, 0xD1, 0x08, 0x01, 0x00}), "a$"},
      {"a sequence shorter than its parameters", Text().Raw({0x2B, 0xD1, 0x03, 0x01, 0x00}).Chars("x"), "x$"},
  };
  for (const Case& c : cases) EXPECT_EQ(Said(BodyOf(BodyDocument(c.body))), c.said) << c.what;
}

TEST(DisplayWriteText, AttributesAndShifts) {
  struct Case {
    const char* what;
    Text body;
    Lines calls;
  };
  // A shift byte in the opposite direction only ends the shift in force: 0x09, 0x09, 0x38 turns
  // superscript on, changes nothing, then turns it off without starting subscript. A carriage
  // return ends the shift as well. Underline needs a whole two-byte word, so a single byte changes
  // nothing.
  const Case cases[] = {
      {"bold, underline, strike-out",
       Text().Sequence(0xD1, 0x8A).Sequence(0xD1, 0x8E).Sequence(0xD4, 0x0A, {0, 1}).Sequence(0xD4, 0x0E)
           .Sequence(0xD4, 0x72).Sequence(0xD4, 0x76),
       {Attr("SO_ATTR_BOLD", true), Attr("SO_ATTR_BOLD", false), Attr("SO_ATTR_UNDERLINE", true),
        Attr("SO_ATTR_UNDERLINE", false), Attr("SO_ATTR_STRIKEOUT", true), Attr("SO_ATTR_STRIKEOUT", false)}},
      {"underline without its word", Text().Sequence(0xD4, 0x0A, {0}), {}},
      {"up, up, down", Text().Raw({0x09, 0x09, 0x38}), {Attr("SO_ATTR_SUPERSCRIPT", true), Attr("SO_ATTR_SUPERSCRIPT", false)}},
      {"down, then a paragraph end", Text().Raw({0x38, 0x38}).Chars("x").CarriageReturn(),
       {Attr("SO_ATTR_SUBSCRIPT", true), Attr("SO_ATTR_SUBSCRIPT", false)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sftest::TraceLinesOf(BodyOf(BodyDocument(c.body)), {"SOSETCHARATTR"}), c.calls) << c.what;
  }
}

TEST(DisplayWriteText, FormatSequences) {
  struct Case {
    const char* what;
    Text body;
    Lines calls;
  };
  // The spacing sent is multiplier times value over two: 2 * 120 / 2 = 120, then 3 * 120 / 2 =
  // 180. Font width 72 gives 72 / 6 = 12 half-points. The stops are 1440, 4320 and 5760, so the
  // fourth indent tab finds none and sends 0; that last line is not the carriage return's, which
  // leaves indents alone. The full page format sends just the margins and alignment because its
  // other values are already in force, and one cut short is dropped whole.
  const Case cases[] = {
      {"margins", Text().Sequence(0xD2, 0x11, {0x02, 0xD0, 0x2A, 0x30}), {Margins(720, 10800)}},
      {"spacing value and multiplier", Text().Sequence(0xD2, 0x15, {0, 120}).Sequence(0xD2, 0x09, {3}),
       {"SOSETPARASPACING rule=SO_SPACING_EXACT line=120 before=0 after=0",
        "SOSETPARASPACING rule=SO_SPACING_EXACT line=180 before=0 after=0"}},
      {"a font", Text().Chars("a").Sequence(0xD1, 0x05, {0, 85, 0, 72, 0}), {"SOSELECTFONT number=85", "SOSETFONTHEIGHT halfPoints=12"}},
      {"a font without its byte", Text().Chars("a").Sequence(0xD1, 0x05, {0, 85, 0, 72}), {}},
      {"an indent tab at a line start, then the end of the paragraph", Text().Raw({0x39}).Chars("x").RequiredReturn(),
       {"SOSETPARAINDENTS left=1440 right=0 firstLine=1440", "SOSETPARAINDENTS left=0 right=0 firstLine=0"}},
      {"an indent level past the stops", Text().Raw({0x39, 0x39, 0x39, 0x39}).CarriageReturn(),
       {"SOSETPARAINDENTS left=1440 right=0 firstLine=1440", "SOSETPARAINDENTS left=4320 right=0 firstLine=4320",
        "SOSETPARAINDENTS left=5760 right=0 firstLine=5760", "SOSETPARAINDENTS left=0 right=0 firstLine=0"}},
      {"a page format in the text", Text().Chars("a").Sequence(0xD4, 0x05, {0, 11, 0, 60, 0, 0, 0, 0, 0, 0x02, 0xD0, 0x27, 0x60, 0, 240, 2, 0, 0, 0, 0, 2}),
       {Margins(720, 10080), "SOSETPARAALIGN align=SO_ALIGN_RIGHT"}},
      {"a page format cut short", Text().Chars("a").Sequence(0xD4, 0x05, {0, 11, 0, 60, 0, 0, 0, 0, 0, 0x02, 0xD0}), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sftest::TraceLinesOf(BodyOf(BodyDocument(c.body)),
                                   {"SOSETMARGINS", "SOSETPARASPACING", "SOSELECTFONT", "SOSETFONTHEIGHT",
                                    "SOSETPARAINDENTS", "SOSETPARAALIGN"}),
              c.calls)
        << c.what;
  }
  // After the unit byte 1 come groups of a kind and a position word. The positions 0x02D0 = 720
  // and 0x05A0 = 1440 are sent one lower, as 719 and 1439, and the middle group with position 0
  // defines no stop.
  const Lines tabs = sftest::TraceLinesOf(
      BodyOf(BodyDocument(Text().Sequence(0xD2, 0x01, {1, 5, 0x02, 0xD0, 2, 0, 0, 3, 0x05, 0xA0}))),
      {"SODEFINETABSTOP"});
  EXPECT_EQ(tabs, (Lines{"SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x003A ':' leaderChar=0x0020 ' ' position=719}",
                         "SODEFINETABSTOP stop={type=SO_TAB_CENTER alignChar=0x0000 leaderChar=0x0020 ' ' position=1439}"}));
}

TEST(DisplayWriteFields, HeadersAndFooters) {
  struct Case {
    uint8_t type;
    const char* kind;
  };
  const Case cases[] = {{0, "kind=SO_SUBDOC_HEADER detail=3"}, {2, "kind=SO_SUBDOC_HEADER detail=2"},
                        {3, "kind=SO_SUBDOC_HEADER detail=1"}, {4, "kind=SO_SUBDOC_FOOTER detail=3"},
                        {6, "kind=SO_SUBDOC_FOOTER detail=1"}};
  for (const Case& c : cases) {
    const Bytes doc = dca::build::Container(Join({Formats(), Field(0xE8, c.type, Text().Chars("H").bytes()),
                                                  Field(0xE8, 0x07, Text().Chars("b").bytes()), End()}));
    // The kind is expected twice: once as the unit opens, and once from Reannounce, which runs
    // before the unit's first text byte is handled. Characters are compared as the EBCDIC bytes of
    // the document, 0xC8 for H and 0x82 for b. The body unit that follows is what closes the
    // sub-document.
    const Lines lines = sftest::TraceLinesOf(Trace(doc).lines, {"SOBREAK", "SOSETSUBDOCTYPE", "SOEMITCHAR"});
    EXPECT_EQ(lines, (Lines{kSubBegin, std::string("SOSETSUBDOCTYPE ") + c.kind, std::string("SOSETSUBDOCTYPE ") + c.kind,
                            "SOEMITCHAR character=0x00C8", kSubEnd, "SOEMITCHAR character=0x0082", kEof}))
        << int{c.type};
  }
  // A document that ends inside a footer closes it.
  const Bytes open = dca::build::Container(Join({Formats(), Field(0xE8, 0x05, Text().Chars("F").bytes())}));
  // There is no end field here, so the stream runs out in the text and EndDocument has to send the
  // sub-document's end before the end-of-file break.
  const Lines end = sftest::TraceLinesOf(Trace(open).lines, {"SOBREAK"});
  EXPECT_EQ(end, (Lines{kSubBegin, kSubEnd, kEof}));
}

// The format units of contexts 0 and 1, applied again by E3 and D4 04.
TEST(DisplayWriteFields, FormatContexts) {
  // The first margins come from the format unit, the second from Reannounce, which sends them
  // unconditionally. The context 1 format is only kept when read, so 720 and 11520 appear first at
  // E3 02. The left alignment before the last margins comes from the full paragraph end, since
  // ApplyPageFormat would send margins first; E3 01 then finds the alignment already left.
  const Lines margins = sftest::TraceLinesOf(Trace(FormatsDocument()).lines, {"SOSETMARGINS", "SOSETPARAALIGN"});
  EXPECT_EQ(margins, (Lines{Margins(1440, 10080), Margins(1440, 10080), "SOSETPARAALIGN align=SO_ALIGN_LEFT",
                            Margins(720, 11520), "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY",
                            "SOSETPARAALIGN align=SO_ALIGN_LEFT", Margins(1440, 10080)}));
  EXPECT_EQ(Said(Trace(FormatsDocument()).lines),
            "In context 0.|Still 0.|After E3 02.|After E3 01.|Context 2.|Back to 0 by D4 04.|Page footerThe end.|$");
}

// The container: text over several blocks and index blocks, damaged chains.
TEST(DisplayWriteContainer, TextRunsOverBlocksAndIndexBlocks) {
  Text body;
  std::string expected;
  // The paragraphs make 10 * 12 + 80 * 13 = 1160 text bytes, more than two blocks of 510 hold.
  for (int i = 0; i < 90; ++i) {
    body.Chars("Paragraph ").Chars(std::to_string(i)).RequiredReturn();
    expected += "Paragraph " + std::to_string(i) + "|";
  }
  const Bytes stream = Join({Formats(), Field(0xE8, 0x07, body.bytes()), End()});
  // The entry sizes probe the block arithmetic of TextByte: 100 ends well inside a block, 510
  // fills one exactly so that no header may be skipped after it, and 1021 = 2 * 510 + 1 puts a
  // single byte in a third block.
  for (const ContainerShape shape : {ContainerShape{}, ContainerShape{100, 2}, ContainerShape{510, 1}, ContainerShape{1021, 3}}) {
    EXPECT_EQ(Said(BodyOf(dca::build::Container(stream, shape))), expected + "$") << shape.entryBytes;
  }
}

TEST(DisplayWriteContainer, DamagedChainsEndCleanly) {
  const auto r = Trace(ChainsDocument());
  EXPECT_EQ(Said(r.lines), "Round and round.|Once more.|$");
  // One pass can report bad data once for an index block listing more than 150 entries and once in
  // EndDocument for a damaged chain. Both flags keep the reports from repeating.
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOREPORTERROR"}), (Lines{kBadData, kBadData}));
  EXPECT_EQ(r.end, sf::host::StepResult::Ended);
  // An entry that names blocks past the file's end.
  Bytes past = LetterDocument();
  // The first index block starts at 83 with a next word, a count and three bytes passed over, so
  // 89 is the high byte of the first entry's block number. The block becomes at least 0x7F00, the
  // first read fails and the document ends.
  past[89] = 0x7F;
  EXPECT_EQ(Trace(past).end, sf::host::StepResult::Ended);
  // Text that stops inside a unit ends the document with its blanks.
  const Bytes cut = dca::build::Container(Join({Formats(), Field(0xE8, 0x07, Text().Chars("ab").Raw({0x40}).bytes()),
                                                 Field(0xE8, 0x07, {})}));
  Bytes shortened = cut;
  shortened[0x55] = 0;  // the unit's length claims more than the entry holds
  EXPECT_EQ(Said(Trace(cut).lines), "ab $");
}

// Every read re-sends the state the SaveData holds; a return reads on as
// the straight read did, with the format context and kept units of the
// place (rebuilt by reading again from the start).
TEST(DisplayWritePlaces, AReturnReadsTheSameAgain) {
  struct Case {
    const char* what;
    Bytes doc;
    int steps;
  };
  // The cases in FormatsDocument depend on the format context and kept units, which live in State
  // and not in the SaveData. Restoring the SaveData alone would not bring them back, so these fail
  // first if the replay in Seek is broken.
  const Case cases[] = {
      {"the header", LetterDocument(), 1},
      {"a paragraph", LetterDocument(), 6},
      {"inside the second text block", LetterDocument(), 12},
      {"near the end", LetterDocument(), 13},
      {"after E3 02 in context 1", FormatsDocument(), 3},
      {"after D4 02", FormatsDocument(), 6},
      {"in the footer", FormatsDocument(), 8},
      {"the chain", ChainsDocument(), 1},
  };
  for (const Case& c : cases) {
    const Return r = ReadAfterReturnTo(DW_PLUGIN, kFileId, c.doc, c.steps);
    // Two empty readings would compare equal, so a step count past the end of the document must
    // fail here.
    EXPECT_FALSE(r.straight.empty()) << c.what;
    EXPECT_EQ(r.again, r.straight) << c.what;
  }
}

TEST(DisplayWriteShared, NextTabColumnAndTheBackspaceWalk) {
  dca::TabList tabs;
  tabs.count = 2;
  tabs.position = {1440, 2000};
  // A column is 144 wide and positions are rounded down: 1440 gives 10 and 2000 gives 13. A column
  // already on a stop moves to the next one, and past the last stop a tab advances a single
  // column, from 14 to 15.
  EXPECT_EQ(dca::NextTabColumn(tabs, 0), 10);
  EXPECT_EQ(dca::NextTabColumn(tabs, 10), 13);
  EXPECT_EQ(dca::NextTabColumn(tabs, 14), 15);
  EXPECT_EQ(dca::StopPosition(tabs, 2), 0);
  struct Case {
    std::vector<dca::Blank> blanks;
    uint16_t backspaces;
    uint16_t text;
    uint16_t left;
  };
  // The walk goes back from the last blank, a space using up one backspace and a tab as many as
  // its column. The blank where it ends stays as text. With a space, a tab to 3 and five
  // backspaces, the tab takes three and the space one, which keeps one blank and leaves one
  // backspace over.
  const Case cases[] = {
      {{{}, {}}, 2, 1, 0},
      {{{}, {}}, 1, 2, 0},
      {{{}, {}}, 5, 1, 3},
      {{{}, {true, 10}}, 4, 2, 0},
      {{{}, {true, 3}}, 5, 1, 1},
      {{{}}, 0, 1, 0},
  };
  for (const Case& c : cases) {
    uint16_t b = c.backspaces;
    // The call lowers b to the backspaces left over, so it has to come before b is checked.
    EXPECT_EQ(dca::BlanksKeptAsText(c.blanks, b), c.text) << c.blanks.size() << " " << c.backspaces;
    EXPECT_EQ(b, c.left) << c.blanks.size() << " " << c.backspaces;
  }
}

}  // namespace
}  // namespace dwtest
