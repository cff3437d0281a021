// The open, line ends and paragraphs, commands, rulers and indents,
// sub-documents and returns to places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace ws2ktest {
namespace {

using namespace wp::tracetest;
using sf::host::BreakPolicy;

// The id has to be the one in the filter's kFileTypes; AnswersAboutItself also checks that it is
// the only id the plugin lists.
constexpr uint16_t kFileId = 1004;
const std::string kParagraph = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";

sf::host::TraceResult Trace(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(WS2K_PLUGIN, bytes, kFileId, policy);
}

// What the document sent after the first read's opening steps (whose last
// call sets the font height), less the end.
Lines BodyOf(const Bytes& bytes) { return After(Trace(bytes).lines, "SOSETFONTHEIGHT"); }

// Keeps just the named calls, in the order sent. Begin sends margins, indents, alignment and
// spacing under the same names, so working from BodyOf leaves only what the document's own
// commands caused.
Lines CallsOf(const Bytes& bytes, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(BodyOf(bytes), names);
}

// The arguments are twips, while the filter counts in columns of 144: a stop at column 5 gives
// 720.
std::string Indents(int left, int right, int first) {
  return "SOSETPARAINDENTS left=" + std::to_string(left) + " right=" + std::to_string(right) +
         " firstLine=" + std::to_string(first);
}

std::string Attr(const char* attr, bool on) {
  return std::string("SOSETCHARATTR attr=") + attr + " state=" + (on ? "SO_ON" : "SO_OFF");
}

// The trace line a ruler entry of kind 1 leads to. Column 10 becomes position 1440; the filter
// sends no leader, and a left stop shows no align character.
std::string LeftStop(int column) {
  return "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0000 position=" +
         std::to_string(144 * column) + "}";
}

// The sizes, dates and file type come from the filter's Traits. The 50 is sizeof(Save), so a field
// added to or widened in Save changes it, and with it the layout of every saved place.
TEST(WordStar2000Open, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WS2K_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 50);
  EXPECT_EQ(info.privateDataSize, 193);
  EXPECT_EQ(info.value3, 0);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "11:34:21");
  // One letter is enough here, because Open fills the info from the file type table without
  // looking at the document's bytes.
  const auto r = Trace(WordStar2000Builder().Text("x").Build());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "WordStar 2000");
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

// Both this test and the fixture writer take their documents from Fixtures(), so a changed fixture
// or builder shows up here until the stored files are written again.
TEST(WordStar2000Open, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(WS2K_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltwordstar2k_fixtures";
  }
}

TEST(WordStar2000Text, LineEndsAndParagraphs) {
  struct Case {
    const char* what;
    Bytes bytes;
    // The characters sent, with a newline for each paragraph break.
    std::string text;
  };
  // The last case turns on ReadNumber taking the byte that ends a number. Code 29 skips "00", then
  // reads up to two bytes: the digit 1 and the closing 0x7F. Command still looks for a mark, so it
  // passes over "lost" up to the raw 0x7F, and only "c" is sent. In the second case CR and LF are
  // each a paragraph end of their own, hence the empty paragraph between a and b.
  const Case cases[] = {
      {"without code 118 only code 17 ends paragraphs",
       WordStar2000Builder().Text("one\r\ntwo\r\n").Paragraph().Text("three").Build(), "onetwo\nthree"},
      {"CR LF after code 118 is two paragraph ends", WordStar2000Builder().EndOfHeader().Text("a\r\nb").Build(),
       "a\n\nb"},
      {"text, tabs, control bytes", WordStar2000Builder().Text("a\tb").Raw({0x01}).Text("c").Build(), "a\tbc"},
      {"code 2 is a space, code 3 nothing", WordStar2000Builder().Text("a").Code(2, "x").Code(3).Text("b").Build(),
       "a b"},
      {"code 1 ends the document", WordStar2000Builder().Text("a").Code(1).Text("b").Build(), "a"},
      {"a number field takes the closing mark", WordStar2000Builder().Code(29, "001").Text("lost").Raw({0x7F}).Text("c").Build(),
       "c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sftest::TraceText(Trace(c.bytes).lines), c.text) << c.what;
  }
}

// With every break answered by a stop, code 17 ends the read while its parameters are still ahead.
// StopInCommand passes over them; otherwise the next read would send "params" as text, take the
// closing mark for an opening one and the b for a command code.
TEST(WordStar2000Text, AStopAtCode17ResumesBehindTheCommand) {
  const Bytes doc = WordStar2000Builder().Text("a").Code(17, "params").Text("b").Paragraph().Text("c").Build();
  const auto every = Trace(doc, BreakPolicy::Every());
  EXPECT_EQ(sftest::TraceText(every.lines), "a\nb\nc");
  EXPECT_EQ(sftest::TraceText(every.lines), sftest::TraceText(Trace(doc).lines));
  EXPECT_TRUE(every.faults.empty());
}

TEST(WordStar2000Commands, AttributesAndSpecials) {
  const Bytes doc = WordStar2000Builder()
                        .Code(5)
                        .Code(4)
                        .Code(6)
                        .Code(102, "0")
                        .Code(6)
                        .Code(6)
                        .Code(9)
                        .Code(8)
                        .Code(5)
                        .Code(16)
                        .Code(30)
                        .Code(71)
                        .Code(73, "0000000254")
                        .Code(73, "0000000253")
                        .Code(74)
                        .Build();
  // Each attribute has its own bit, so superscript and subscript can be on together. The two page
  // breaks come from code 71 and from code 73 with 254; the 253 sends nothing. Code 73 reads ten
  // bytes, which the padded numbers fill exactly, leaving the closing mark for Command to find.
  EXPECT_EQ(CallsOf(doc, {"SOSETCHARATTR", "SOEMITSPECIAL"}),
            (Lines{Attr("SO_ATTR_BOLD", true), Attr("SO_ATTR_ITALIC", true), Attr("SO_ATTR_UNDERLINE", true),
                   // the underline goes off by the new mode's name
                   Attr("SO_ATTR_WORDUNDERLINE", false), Attr("SO_ATTR_WORDUNDERLINE", true),
                   Attr("SO_ATTR_SUPERSCRIPT", true), Attr("SO_ATTR_SUBSCRIPT", true), Attr("SO_ATTR_BOLD", false),
                   "SOEMITSPECIAL code=SO_SPECIAL_HARDSPACE class=SO_CLASS_TEXT",
                   "SOEMITSPECIAL code=SO_SPECIAL_SOFTHYPHEN class=SO_CLASS_GENERATED",
                   "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT",
                   "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT",
                   "SOEMITSPECIAL code=SO_SPECIAL_PAGENUMBER class=SO_CLASS_GENERATED"}));
}

TEST(WordStar2000Commands, LineSpacingAndFonts) {
  struct Case {
    const char* number;
    int twips;
  };
  // Values 0 to 5 index the filter's spacing table, and 6 stands for anything past its end, which
  // falls back to 240. The steps are not in rising order: 3 gives 360, less than the 480 of 1.
  for (const Case& c : {Case{"    0", 240}, Case{"    1", 480}, Case{"    2", 720}, Case{"    3", 360},
                        Case{"    4", 180}, Case{"    5", 120}, Case{"    6", 240}}) {
    // Code 105 skips two bytes before its number, so "xx" may be anything. The number field is
    // five wide: four blanks, passed over, and the digit. Code 28 below has the same form, where
    // "00012" reads as 12.
    const Bytes doc = WordStar2000Builder().Code(105, std::string("xx") + c.number).Build();
    EXPECT_EQ(CallsOf(doc, {"SOSETPARASPACING"}),
              (Lines{"SOSETPARASPACING rule=SO_SPACING_EXACT line=" + std::to_string(c.twips) + " before=0 after=0"}))
        << c.number;
  }
  EXPECT_EQ(CallsOf(WordStar2000Builder().Code(28, "xx00012").Build(), {"SOSELECTFONT"}),
            (Lines{"SOSELECTFONT number=12"}));
}

// A centred or right-aligned paragraph lasts until its end, where ParagraphReset sends the lasting
// alignment again. After "a" that is left; code 98 with 1 sets the justified flag, so after "b"
// and after the right-aligned "c" it is justify. EndOfHeader is needed, since without it the CRs
// would end no paragraph.
TEST(WordStar2000Commands, Alignment) {
  const Bytes doc = WordStar2000Builder()
                        .EndOfHeader()
                        .Code(19)
                        .Text("a\r")
                        .Code(98, " 1")
                        .Text("b\r")
                        .Code(63)
                        .Text("c\r")
                        .Build();
  EXPECT_EQ(CallsOf(doc, {"SOSETPARAALIGN"}),
            (Lines{"SOSETPARAALIGN align=SO_ALIGN_CENTER", "SOSETPARAALIGN align=SO_ALIGN_LEFT",
                   "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY", "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY",
                   "SOSETPARAALIGN align=SO_ALIGN_RIGHT", "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY"}));
}

TEST(WordStar2000Indents, IndentCodes) {
  struct Case {
    const char* what;
    // The bytes of a whole document, with no ruler in it, so that the default margins of 0 and 64
    // and the default stops apply.
    Bytes codes;
    Lines indents;
  };
  // Default stops at columns 5, 10, ... 60.
  const Case cases[] = {
      {"20 at a paragraph's start indents both", WordStar2000Builder().Code(20).Code(20).Build(),
       {Indents(720, 0, 720), Indents(1440, 0, 1440)}},
      {"20 inside a paragraph leaves the first line", WordStar2000Builder().Text("a").Code(20).Build(),
       {Indents(720, 0, 0)}},
      {"22 at 0 sends a left value of 0", WordStar2000Builder().Code(22).Build(), {Indents(0, 0, 0)}},
      {"21 indents both sides", WordStar2000Builder().Code(21).Build(), {Indents(720, 144 * (64 - 60), 720)}},
      {"41 indents the first line", WordStar2000Builder().Code(41).Build(), {Indents(0, 0, 720)}},
      {"40 indents the left", WordStar2000Builder().Code(40).Build(), {Indents(720, 0, 0)}},
      {"23 cancels at once at a paragraph's start", WordStar2000Builder().Code(20).Code(23).Build(),
       {Indents(720, 0, 720), Indents(0, 0, 0)}},
      {"indents do nothing in a sub-document", WordStar2000Builder().Code(70).Code(20).Code(70).Build(), {}},
  };
  // For code 21 the left indent goes to the first stop, column 5, and one step in from the right
  // goes to the twelfth, column 60: 64 - 60 = 4 columns, or 576 twips. Code 22 at 0 brings the
  // left count to -1, which SendIndents turns into 0.
  for (const Case& c : cases) {
    EXPECT_EQ(CallsOf(c.codes, {"SOSETPARAINDENTS"}), c.indents) << c.what;
  }
}

TEST(WordStar2000Indents, Code26InAHeaderMarksAHardLineEnd) {
  // After a soft line end, code 22 leaves the first line; after a code 26
  // inside a header (which sends nothing else) the line end is hard again.
  auto doc = [](bool header) {
    WordStar2000Builder b;
    // Code 3 marks a soft line end only once the header mode is over. The first code 20 comes
    // inside a paragraph and the second after the soft end, so the left count reaches 2 while the
    // first line stays at 0.
    b.EndOfHeader().Text("a").Code(20).Code(3).Code(20);
    if (header) b.Code(64).Code(26).Code(64);
    return b.Code(22).Build();
  };
  EXPECT_EQ(CallsOf(doc(false), {"SOSETPARAINDENTS"}).back(), Indents(720, 0, 0));
  const Lines body = BodyOf(doc(true));
  // Code 22 takes the left count from 2 to 1 in both documents. Only after a hard end does it copy
  // that count to the first line, which is how the effect of the code 26 becomes visible.
  EXPECT_EQ(sftest::TraceLinesOf(body, {"SOSETPARAINDENTS"}).back(), Indents(720, 0, 720));
  const size_t begin = IndexOf(body, kSubBegin);
  // Guards the two lookups below; the end directly after the kind shows that the code 26 sent
  // nothing.
  ASSERT_LT(begin + 2, body.size());
  EXPECT_EQ(body[begin + 1], "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=1");
  EXPECT_EQ(body[begin + 2], kSubEnd);
}

TEST(WordStar2000Rulers, StopsAndMargins) {
  struct Case {
    const char* what;
    int left, right;
    std::initializer_list<WordStar2000Builder::Stop> stops;
    Lines sent;
  };
  // A stop is kept only strictly between the margins, so those at 2 and 40 go in the first case.
  // In the last, the entry at 70 is dropped after its kind has been written to slot 0; kind 3
  // writes none, so the stop at 10 lands in that slot and is sent as decimal, at 1440.
  const Case cases[] = {
      {"stops inside the margins", 2, 40, {{1, 2}, {1, 10}, {2, 20}, {1, 40}, {1, -1}, {1, 30}},
       {LeftStop(10), "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x0000 position=2880}",
        LeftStop(30)}},
      {"all outside the margins", 10, 20, {{1, 5}, {1, 10}, {1, 20}, {1, 60}}, {}},
      {"a dropped entry's kind carries over", 0, 64, {{2, 70}, {3, 10}},
       {"SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x0000 position=1440}"}},
  };
  for (const Case& c : cases) {
    const Lines calls = CallsOf(WordStar2000Builder().Ruler(c.left, c.right, c.stops).Build(),
                                {"SOSETMARGINS", "SOBEGINTABSTOPS", "SODEFINETABSTOP", "SOENDTABSTOPS"});
    // The margins go out before the stops, and a ruler with no stop left still sends an empty
    // list, which clears the way for none of the earlier stops to be expected.
    Lines want{Margins(144 * c.left, 144 * c.right), "SOBEGINTABSTOPS"};
    want.insert(want.end(), c.sent.begin(), c.sent.end());
    want.push_back("SOENDTABSTOPS");
    EXPECT_EQ(calls, want) << c.what;
  }
}

TEST(WordStar2000Rulers, ColumnsNarrowTheMargins) {
  // Two columns of (60 - 4 - 4) / 2 = 26 from the left margin at 4.
  const Bytes doc = WordStar2000Builder()
                        .Ruler(4, 60, {{1, 10}, {1, 20}, {1, 40}})
                        .Code(96, "2  4  2")
                        .Code(90, " 02")
                        .Text("a")
                        .Code(90, " 01")
                        .Build();
  // Code 90 with 2 ends the paragraph and then sends the right margin as 4 + 26 = 30 columns. The
  // AfterParagraphEnd that follows sends margins only where they differ, so there is no second
  // line for them. Going back to one column sends the full width without a paragraph break.
  EXPECT_EQ(CallsOf(doc, {"SOSETMARGINS", "SOBREAK"}),
            (Lines{Margins(576, 8640), kParagraph, Margins(576, 144 * 30), Margins(576, 8640)}));
}

TEST(WordStar2000SubDocuments, KindsAndTheirEnds) {
  struct Case {
    const char* what;
    Bytes bytes;
    Lines calls;
  };
  // The detail of a header or footer is (code - 64) % 3 + 1: 66 gives header 3 and 68 gives footer
  // 2. The codes 26 and 70 placed inside them are of another kind and open nothing.
  const Case cases[] = {
      {"footnotes are numbered", WordStar2000Builder().Code(26).Code(26).Code(26).Code(26).Build(),
       {kSubBegin, "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTNOTE detail=1", kSubEnd, kSubBegin,
        "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTNOTE detail=2", kSubEnd, kEof}},
      {"headers and footers", WordStar2000Builder().Code(66).Code(26).Code(66).Code(68).Code(70).Code(68).Build(),
       {kSubBegin, "SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=3", kSubEnd, kSubBegin,
        "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTER detail=2", kSubEnd, kEof}},
      {"the end of data inside a footnote", WordStar2000Builder().Code(26).Text("x").Build(),
       {kSubBegin, "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTNOTE detail=1", kSubEnd, kEof}},
      {"the end of data inside an other note", WordStar2000Builder().Code(70).Build(),
       {kSubBegin, "SOSETSUBDOCTYPE kind=SO_SUBDOC_OTHERNOTE detail=4", kSubEnd, kEof}},
  };
  for (const Case& c : cases) {
    const auto r = Trace(c.bytes);
    // Filters the whole trace rather than BodyOf, which leaves out the end, so that the order of
    // the sub-document's end before the end of the document is checked too.
    EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOBREAK", "SOSETSUBDOCTYPE"}), c.calls) << c.what;
    EXPECT_TRUE(r.faults.empty()) << c.what;
  }
  // A header's attributes go off at its end.
  const Bytes bold = WordStar2000Builder().Code(64).Code(5).Text("h").Code(64).Build();
  // HeaderFooter sends the attributes still on as off before the sub-document's end, then restores
  // the main text's own set.
  EXPECT_EQ(CallsOf(bold, {"SOSETCHARATTR", "SOBREAK"}),
            (Lines{kSubBegin, Attr("SO_ATTR_BOLD", true), Attr("SO_ATTR_BOLD", false), kSubEnd}));
}

// A saved place holds just the position of its last ruler, so Seek must read the margins and stops
// from there again, or use the defaults when the position is -1. The rulers differ in margins,
// stops and kind, so that using the wrong one would show.
TEST(WordStar2000Places, AReturnRebuildsTheRulerOfThePlace) {
  const Bytes doc = WordStar2000Builder()
                        .EndOfHeader()
                        .Text("one\rtwo\r")
                        .Ruler(6, 50, {{1, 8}, {1, 16}})
                        .Text("three\rfour\r")
                        .Ruler(2, 40, {{2, 12}})
                        .Text("five\rsix\r")
                        .Build();
  // Before the first ruler, between the two and after the second.
  for (int steps : {1, 3, 5}) {
    const Return r = ReadAfterReturnTo(WS2K_PLUGIN, kFileId, doc, steps);
    // Two empty lists would compare equal, so this makes sure there was something to compare.
    EXPECT_FALSE(r.straight.empty());
    EXPECT_EQ(r.again, r.straight) << steps;
  }
  // The fixtures add columns, indents and notes, whose counts and state come back from the
  // SaveData rather than from the ruler.
  for (const Fixture& f : Fixtures()) {
    for (int steps : {1, 4}) {
      const Return r = ReadAfterReturnTo(WS2K_PLUGIN, kFileId, f.bytes, steps);
      EXPECT_EQ(r.again, r.straight) << f.name << " after " << steps;
    }
  }
}

}  // namespace
}  // namespace ws2ktest
