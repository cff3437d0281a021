// The open, the codes, tab sets, sub-documents and returns to places.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace wp4test {
namespace {

using namespace wp::tracetest;
using sf::host::BreakPolicy;
using sf::host::StepResult;

// Runs the WordPerfect 4 plugin on documents put together in memory and compares the trace of its
// host calls line by line. Trace passes the bytes and a break policy to the host harness; LinesOf
// keeps only the calls, and BodyOf also cuts off the format state that opens the first read.
// Searches go through IndexOf, which gives the list's size when nothing matches, so a comparison
// with size() tests for presence. Stops at breaks split a document over several reads, and several
// tests check that the format and open levels survive that.
constexpr uint16_t kFileId = 1023;

sf::host::TraceResult Trace(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(WP4_PLUGIN, bytes, kFileId, policy);
}

// Drops the open result, the way the run ended and the faults; a test that checks any of these
// calls Trace instead.
Lines LinesOf(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return Trace(bytes, policy).lines;
}

// What the document sent after the first read's format state (its last
// call sets the spacing).
Lines BodyOf(const Bytes& bytes) { return After(LinesOf(bytes), "SOSETPARASPACING"); }

std::string Attr(const char* attr, bool on) {
  return std::string("SOSETCHARATTR attr=") + attr + " state=" + (on ? "SO_ON" : "SO_OFF");
}

// The sizes must equal those in the filter's Traits, and 448 is also asserted there as
// sizeof(Save), so a change to the Save layout shows up here too.
TEST(Wp4Open, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(WP4_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 448);
  EXPECT_EQ(info.privateDataSize, 1078);
  EXPECT_EQ(info.value3, 0);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "11:30:53");
  const auto r = Trace(TextOf("x"));
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "WordPerfect 4");
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

// Open gives -4 only when the four marker bytes are followed by a value that is not zero. The
// second case has just its last byte set, so both bytes of the value count; the fourth breaks the
// marker at its last byte and opens normally.
TEST(Wp4Open, OnlyAProtectedDocumentIsRefused) {
  struct Case {
    Bytes start;
    int16_t result;
  };
  const Case cases[] = {
      {{0xFE, 0xFF, 0x61, 0x61, 0x12, 0x34}, -4},
      {{0xFE, 0xFF, 0x61, 0x61, 0x00, 0x01}, -4},
      {{0xFE, 0xFF, 0x61, 0x61, 0x00, 0x00}, 0},
      {{0xFE, 0xFF, 0x61, 0x62, 0x12, 0x34}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    const auto r = Trace(Wp4Builder().Raw(c.start).Text("secret").Build());
    EXPECT_EQ(r.openResult, c.result);
    // A refused document must not have sent a single call to the host.
    if (c.result != 0) {
      EXPECT_TRUE(r.lines.empty());
    }
  }
}

// Compares whole files, so a change to the builder or to a fixture's recipe fails here until the
// stored files are written again.
TEST(Wp4Open, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    std::ifstream in(std::string(WP4_FIXTURES_DIR) + "/" + f.name, std::ios::binary);
    const Bytes stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(stored, f.bytes) << f.name << ": run fltwordperfect4_fixtures";
  }
}

TEST(Wp4Codes, BytesAndFunctions) {
  struct Case {
    const char* what;
    Bytes bytes;
    Lines body;
  };
  // Each body is the complete list of calls expected after the opening format state, so an extra
  // call fails as well as a missing one. Numbers follow the filter's integer arithmetic: pitch
  // 0xF4 is read as 256 - 244 = 12, giving 240 / 12 = 20 half points; 0x80 lines per inch gives
  // 1440 / 128 = 11, which the initial spacing of 2 half lines leaves at 11. Underline kind 6
  // becomes 6 & 3 = 2, the plain underline.
  const Case cases[] = {
      {"a superscript is one character", {0xBC, 'a', 'b'},
       {Attr("SO_ATTR_SUPERSCRIPT", true), Char('a'), Attr("SO_ATTR_SUPERSCRIPT", false), Char('b')}},
      {"a second script ends the first", {0xBC, 0xBD, 'a'},
       {Attr("SO_ATTR_SUPERSCRIPT", true), Attr("SO_ATTR_SUPERSCRIPT", false), Attr("SO_ATTR_SUBSCRIPT", true),
        Char('a'), Attr("SO_ATTR_SUBSCRIPT", false)}},
      {"the hard hyphen is generated", {0x2D}, {"SOEMITSPECIAL code=SO_SPECIAL_HARDHYPHEN class=SO_CLASS_GENERATED"}},
      {"dropped bytes", {'a', 0x00, 0x81, 0xF5, 'b'}, {Char('a'), Char('b')}},
      {"E1 gives a character, 0xFF as a class character", {0xE1, 0x82, 0xE1, 0xE1, 0xFF, 0xE1},
       {"SOEMITCHAR character=0x0082", "SOEMITCLASSCHAR character=0x00FF class=SO_CLASS_TEXT"}},
      {"the underline of the kind in force (DA keeps the low two bits)",
       Wp4Builder().UnderlineKind(6).Code(0x94).Text("u").Code(0x95).Build(),
       {Attr("SO_ATTR_UNDERLINE", true), Char('u'), Attr("SO_ATTR_UNDERLINE", false)}},
      {"a pitch of 0 changes nothing", Wp4Builder().Pitch(0).Text("a").Build(), {Char('a')}},
      {"a pitch of 0xF4 is 12", Wp4Builder().Pitch(0xF4).Build(), {"SOSETFONTHEIGHT halfPoints=20"}},
      {"0 lines per inch change nothing", Wp4Builder().LinesPerInch(0).Text("a").Build(), {Char('a')}},
      {"0x80 lines per inch", Wp4Builder().LinesPerInch(0x80).Build(),
       {"SOSETPARASPACING rule=SO_SPACING_EXACT line=11 before=0 after=0"}},
      {"up to the same code", {0xD7, 'x', 'y', 0xD7, 'z'}, {Char('z')}},
      {"a footnote end outside a footnote opens one; FF outside a header does nothing",
       {0xFF, 0, 0, 0, 'a'}, {Char('a')}},
  };
  for (const Case& c : cases) EXPECT_EQ(BodyOf(c.bytes), c.body) << c.what;
}

TEST(Wp4Codes, ADamagedFunctionEndsTheDocument) {
  // C1 takes two data bytes and must then be closed by another C1. Here C2 stands in that place,
  // so the filter reports bad data and returns -1 before it reaches the b.
  const auto r = Trace(Wp4Builder().Text("a").Raw({0xC1, 0, 2, 0xC2}).Text("b").Build());
  EXPECT_EQ(r.end, StepResult::Failed);
  EXPECT_EQ(r.lines.back(), kBadData);
  EXPECT_EQ(sftest::TraceText(r.lines), "a");
}

TEST(Wp4Codes, TabSetsDropTheTrailingDefaultStops) {
  struct Case {
    std::initializer_list<uint8_t> columns;
    uint8_t kind;
    std::vector<int> positions;
  };
  // A position is column x 144 less the left margin of 1440, so 20, 30, 35 and 40 give 1440, 2880,
  // 3600 and 4320. Going back from the last stop, 4320 and 3600 each lie 720 after their neighbour
  // and are dropped. The walk ends at the third stop, so the first two stay whatever their
  // distance.
  const Case cases[] = {
      {{20, 30, 35, 40}, 0, {1440, 2880}},
      // Only left stops go: right ones 720 apart stay.
      {{20, 30, 35, 40}, 2, {1440, 2880, 3600, 4320}},
      {{15, 25}, 0, {720, 2160}},
      // Columns left of the margin give no stop.
      {{5, 20}, 0, {1440}},
  };
  for (const Case& c : cases) {
    const Lines stops = sftest::TraceLinesOf(BodyOf(Wp4Builder().Margins(10, 74).Tabs(c.columns, c.kind).Build()),
                                             {"SODEFINETABSTOP"});
    // The sizes must agree before the loop, which uses the same index in both lists.
    ASSERT_EQ(stops.size(), c.positions.size()) << c.positions.front();
    for (size_t i = 0; i < stops.size(); ++i) {
      // The closing brace ends the number, so that 720 cannot match a longer one such as 7200.
      EXPECT_NE(stops[i].find("position=" + std::to_string(c.positions[i]) + "}"), std::string::npos) << stops[i];
    }
  }
}

TEST(Wp4Codes, EveryReadStartsLeftWithTheIndentsInForce) {
  // A centred paragraph with an indent, a footnote inside it: the read
  // after the stop at the note's end re-sends the alignment and indents.
  Wp4Builder b;
  // With the initial margin of 1440, column 20 gives an indent of 20 x 144 - 1440 = 1440. The
  // indents are kept in the SaveData and outlive the footnote; the centring is not, so the read
  // after the note starts left aligned.
  b.Center().Indent(20).Text("ab").Footnote(1, 10, 74, TextOf("n")).Text("cd").Paragraph().Text("e");
  const Lines lines = LinesOf(b.Build(), BreakPolicy::Every());
  const size_t end = IndexOf(lines, kSubEnd);
  ASSERT_LT(end, lines.size());
  const Lines next = Slice(lines, end, IndexOf(lines, Char('c')));
  EXPECT_NE(IndexOf(next, "SOSETPARAALIGN align=SO_ALIGN_LEFT"), next.size());
  EXPECT_NE(IndexOf(next, "SOSETPARAINDENTS left=1440 right=0 firstLine=1440"), next.size());
  // After the paragraph end: no indents.
  const Lines last = Slice(lines, IndexOf(lines, "SOBREAK code=SO_BREAK_PARAGRAPH info=0"), lines.size());
  // ParagraphEnd clears the indents before it sends the break, so the read that follows a stop
  // there already starts from zero.
  EXPECT_NE(IndexOf(last, "SOSETPARAINDENTS left=0 right=0 firstLine=0"), last.size());
  EXPECT_EQ(IndexOf(last, "SOSETPARAINDENTS left=1440 right=0 firstLine=1440"), last.size());
}

TEST(Wp4SubDocuments, HeadersFootnotesAndNotes) {
  struct Case {
    const char* what;
    Wp4Builder doc;
    std::string text;
    int begins;
  };
  // begins counts the levels opened, and the loop expects as many ends. In the fourth case the
  // footnote is never closed by its own code: the header's FF finds the header's level below it on
  // the stack and closes both, which gives two ends.
  const Case cases[] = {
      {"a header whose L is 0xFF is read past up to the next D1",
       Wp4Builder().Raw({0xD1, 0, 0, 0, 0, 0xFF, 'h', 'i', 0xD1}).Text("body"), "body", 0},
      {"a D1 inside a header changes nothing",
       Wp4Builder().Header(12, 70, Wp4Builder().Text("H").Raw({0xD1, 0, 0, 0, 0, 1, 2}).Text("I").Body()).Text("b"),
       "HIb", 1},
      {"a footnote inside a header", Wp4Builder().Header(12, 70, Wp4Builder().Text("H").Footnote(1, 1, 2, TextOf("N")).Text("I").Body()).Text("b"),
       "HNIb", 2},
      {"a header ended inside its footnote closes both",
       Wp4Builder().Header(12, 70, Wp4Builder().Text("H").Raw({0xE2, 1, 0xFF, 1, 2}).Text("N").Body()).Text("b"),
       "HNb", 2},
      {"a note", Wp4Builder().Text("a").Note(TextOf("n")).Text("b"), "anb", 1},
  };
  for (const Case& c : cases) {
    // Every makes the host stop at the breaks, so the same text and the same balance of begins and
    // ends must also come out when the document is spread over several reads.
    for (BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
      const auto r = Trace(c.doc.Build(), policy);
      EXPECT_EQ(r.end, StepResult::Ended) << c.what;
      EXPECT_TRUE(r.faults.empty()) << c.what << ": " << (r.faults.empty() ? "" : r.faults.front());
      EXPECT_EQ(sftest::TraceText(r.lines), c.text) << c.what;
      EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), kSubBegin), c.begins) << c.what;
      EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), kSubEnd), c.begins) << c.what;
    }
  }
}

TEST(Wp4SubDocuments, EachLevelGetsItsOwnFormatBack) {
  // Margins 10..74; the header 12..70; its footnote 1..2.
  Wp4Builder b;
  b.Margins(10, 74).Code(0x9D).Text("a");
  // The footnote turns bold off only within its own level. Its end brings back the header's saved
  // state, in which bold is still on from the body, so bold must be sent again.
  b.Header(12, 70, Wp4Builder().Text("H").Footnote(1, 1, 2, Wp4Builder().Code(0x9C).Text("N").Body()).Text("I").Body());
  b.Text("b");
  const Lines lines = LinesOf(b.Build());
  // The inner level closes first: the first end is the footnote's and the second the header's. The
  // calls between them show the header's format, 12 x 144 = 1728 and 70 x 144 = 10080, and those
  // after the second show the body's.
  const size_t first = IndexOf(lines, kSubEnd);
  const size_t second = IndexOf(lines, kSubEnd, first + 1);
  ASSERT_LT(second, lines.size());
  const Lines inHeader = Slice(lines, first, second);
  EXPECT_NE(IndexOf(inHeader, Margins(1728, 10080)), inHeader.size());
  EXPECT_NE(IndexOf(inHeader, Attr("SO_ATTR_BOLD", true)), inHeader.size());
  const Lines outside = Slice(lines, second, lines.size());
  EXPECT_NE(IndexOf(outside, Margins(1440, 10656)), outside.size());
}

TEST(Wp4SubDocuments, ADocumentCutInsideNestedOnesEndsEach) {
  const Bytes whole = Wp4Builder().Header(12, 70, Wp4Builder().Text("Head").Footnote(1, 1, 2, TextOf("Note text")).Body()).Build();
  const Bytes note = TextOf("Note");
  const auto at = static_cast<size_t>(std::search(whole.begin(), whole.end(), note.begin(), note.end()) - whole.begin());
  // Keeps three bytes of the note's text, so the data ends with the footnote and the header both
  // open.
  const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at + 3));
  Bytes damaged = cut;
  damaged.insert(damaged.end(), {0xC1, 0, 2, 0xC2});
  for (const Bytes& doc : {cut, damaged}) {
    for (BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
      const auto r = Trace(doc, policy);
      EXPECT_TRUE(r.faults.empty()) << (r.faults.empty() ? "" : r.faults.front());
      ASSERT_GE(r.lines.size(), 3u);
      EXPECT_EQ(r.lines[r.lines.size() - 2], kSubEnd);
      // The order differs between the two endings. Running out of data closes both levels and then
      // sends the end of file; a damaged function reports the error first and then closes them, so
      // the last call is a level's end.
      EXPECT_EQ(r.lines[r.lines.size() - 3], doc == cut ? kSubEnd : kBadData) << doc.size();
      EXPECT_EQ(r.lines.back(), doc == cut ? kEof : kSubEnd) << doc.size();
    }
  }
}

// The SaveData holds the format inside a sub-document but not the one outside, so a return has to
// replay the section to rebuild the stack. The margins differ before each sub-document, so a level
// given the wrong outer state is noticed. Even the first case tells a replay from the fallback
// state, whose right edge is 10800 and not 74 x 144 = 10656.
TEST(Wp4SubDocuments, AReturnIntoOneEndsItWithItsOwnOuterFormat) {
  Wp4Builder b;
  b.Margins(10, 74).Text("A");
  b.Header(12, 70, Wp4Builder().Text("Head").Paragraph().Text("er").Body());
  b.Margins(11, 73).Text("B");
  b.Footnote(3, 5, 60, Wp4Builder().Text("No").Paragraph().Text("te").Body());
  b.Margins(13, 71).Text("C");
  b.Note(Wp4Builder().Text("Re").Paragraph().Text("mark").Body());
  b.Text("D");
  const Bytes doc = b.Build();
  // Stops: 1 header begins, 2 its paragraph, 3 it ends, 4 note begins, 5
  // its paragraph, 6 it ends, 7 the other note begins, 8 its paragraph.
  const struct {
    // Stops 3 and 6 are left out because no level is open after them.
    int steps;
    std::string outer;
  } cases[] = {{1, Margins(1440, 10656)}, {2, Margins(1440, 10656)}, {4, Margins(1584, 10512)},
               {5, Margins(1584, 10512)}, {8, Margins(1872, 10224)}};
  for (const auto& c : cases) {
    const Return r = ReadAfterReturnTo(WP4_PLUGIN, kFileId, doc, c.steps);
    EXPECT_EQ(r.again, r.straight) << c.steps;
    const size_t end = IndexOf(r.again, kSubEnd);
    ASSERT_LT(end, r.again.size()) << c.steps;
    // Looks no further than the next sub-document, so that margins sent later cannot satisfy the
    // check.
    const Lines after = Slice(r.again, end, IndexOf(r.again, kSubBegin, end));
    EXPECT_NE(IndexOf(after, c.outer), after.size()) << c.steps;
  }
}

TEST(Wp4Corpus, TheSampleReadsAsText) {
  const std::filesystem::path sample =
      std::filesystem::path(SF_CORPUS_DIR) / "word-processor" / "testWordPerfect_42.doc";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no corpus";
  std::ifstream in(sample, std::ios::binary);
  const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto r = Trace(bytes);
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_TRUE(r.faults.empty());
  const std::string text = sftest::TraceText(r.lines);
  // With a start position of 0, rfind tries only the beginning of the text, so this is a prefix
  // test.
  EXPECT_EQ(text.rfind("\nSluwe Sjaantje sloeg de slome slager\nSluwe Sjaantje sloeg de slome slager. ", 0), 0u)
      << text.substr(0, 80);
}

}  // namespace
}  // namespace wp4test
