// The record chain and the header block of each version, the expansion of
// the contents, the tokens, styles, and returns to places.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace jwtest {
namespace {

using namespace jwbuild;
using Lines = std::vector<std::string>;

constexpr uint16_t kJustWrite = 1066;
const std::string kEof = "SOBREAK code=SO_BREAK_EOF info=0";

sf::host::TraceResult Trace(const Bytes& bytes, uint16_t id = kJustWrite,
                            sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(JW_PLUGIN, bytes, id, policy);
}

std::string TextOf(const Bytes& bytes) {
  sftest::TextMarks marks;
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "|"}};
  marks.specials = {{"SO_SPECIAL_TAB", "\\t"},        {"SO_SPECIAL_HARDSPACE", "~"},
                    {"SO_SPECIAL_HARDHYPHEN", "-"},   {"SO_SPECIAL_SOFTHYPHEN", "\\-"},
                    {"SO_SPECIAL_PAGEBREAK", "\\f"},  {"SO_SPECIAL_PAGENUMBER", "#"},
                    {"SO_SPECIAL_DATE", "<date>"},    {"SO_SPECIAL_TIME", "<time>"}};
  return sftest::TraceText(Trace(bytes).lines, marks);
}

Lines CallsOf(const Bytes& bytes, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(Trace(bytes).lines, names);
}

Document WithText(std::vector<Piece> text) {
  Document doc = Sample();
  doc.text = std::move(text);
  return doc;
}

std::string Attr(const char* attr, bool on) {
  return std::string("SOSETCHARATTR attr=") + attr + " state=" + (on ? "SO_ON" : "SO_OFF");
}

const std::string kSampleText =
    "The Title|Plain text with bold and italic, a\\ttab, 1st and H2O.|A quote understruck|"
    "Arial ten, page #, date <date>|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA|\\fAfter the break|last";

TEST(JustWriteOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(JW_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 71);
  EXPECT_EQ(info.privateDataSize, 2419);
  EXPECT_EQ(info.value3, 0);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1066, 1069, 1079}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "10:48:32");
  for (const uint16_t id : std::vector<uint16_t>{1066, 1069, 1079}) {
    const auto r = Trace(Build(Sample()).bytes, id);
    ASSERT_TRUE(r.opened) << id;
    EXPECT_STREQ(r.openInfo.typeName, "JustWrite 1.0") << id;
    EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
  }
}

TEST(JustWriteOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : StoredFixtures()) {
    std::ifstream in(std::string(JW_FIXTURES_DIR) + "/" + f.name, std::ios::binary);
    const Bytes stored{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(stored, f.bytes) << f.name << ": run fltjustwrite_fixtures";
  }
}

// Every version's header block leads to the same records.
TEST(JustWriteOpen, EveryVersionReadsTheSame) {
  for (const Fixture& f : Fixtures()) EXPECT_EQ(TextOf(f.bytes), kSampleText) << f.name;
  for (const uint8_t version : std::vector<uint8_t>{2, 5, 6, 8}) {
    Document doc = Sample();
    doc.version = version;
    doc.headerPad = true;
    EXPECT_EQ(TextOf(Build(doc).bytes), kSampleText) << int{version};
  }
}

TEST(JustWriteOpen, WhatIsNoDocumentIsRefused) {
  struct Case {
    const char* what;
    size_t at;
    uint8_t byte;
  };
  const Layout l = Build(Sample());
  const Case cases[] = {
      {"version 9", 8, 9},
      {"byte 9 not zero", 9, 1},
      {"byte 11 not zero", 11, 1},
      {"no page setup", 18, 0x77},
      {"the page setup's signature", l.records[0], 0},
      {"no style record", l.records[0] + 20 + 54, 0x55},
  };
  for (const Case& c : cases) {
    Bytes b = l.bytes;
    b[c.at] = c.byte;
    EXPECT_FALSE(Trace(b).opened) << c.what;
  }
  // Versions 2 to 8 with no record signature after the header block.
  Document doc = Sample();
  doc.version = 7;
  doc.headerPad = true;
  Bytes b = Build(doc).bytes;
  b.resize(298 + 11 + 52 + 2 + 6 + 24 + 3);
  EXPECT_FALSE(Trace(b).opened);
}

TEST(JustWriteText, TheSample) { EXPECT_EQ(TextOf(Build(Sample()).bytes), kSampleText); }

TEST(JustWriteText, ExpandedContents) {
  struct Case {
    const char* what;
    Bytes packed;  // a text record's content as stored
    uint32_t length;
    std::string text;
  };
  const Case cases[] = {
      {"0xEE 0 is one 0xEE", {'a', 0xEE, 0x00, 'b'}, 3, "a\xEE" "b"},
      {"a count of two groups", {0xEE, 0x85, 0x01, 'A'}, 133, std::string(133, 'A')},
      {"a repeat across the buffer's end", {'x', 0xEE, 0x84, 0x05, 'B', 'y'}, 646,
       "x" + std::string(644, 'B') + "y"},
      {"a count of six bytes ends the content", {'a', 0xEE, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01, 'C', 'z'}, 10, "a"},
      {"a count above what is left ends it", {'a', 0xEE, 0x10, 'C', 'z'}, 10, "a"},
      {"a repeat to the content's end", {'a', 'b', 0xEE, 0x1A, 'D'}, 28, "ab" + std::string(26, 'D')},
      // (a document of some 500 bytes: an allowance of some 4000)
      {"a content longer than the allowance ends where it is spent", {'a', 0xEE, 0x90, 0x4E, 'D', 'z'}, 10002, "a"},
  };
  for (const Case& c : cases) {
    Document doc = WithText({Style(1), Chars(std::string(c.length, '.'))});
    doc.rawTexts = {{c.packed, c.length}};
    EXPECT_EQ(sftest::TraceText(Trace(Build(doc).bytes).lines), c.text) << c.what;
  }
}

// A few stored bytes that stand for millions of paragraphs (a directory
// naming one record of repeated paragraph ends 30000 times): the read
// expands no more than the allowance, stopping at every break or not.
TEST(JustWriteText, WhatARecordExpandsToIsSpentOfTheAllowance) {
  const Bytes bytes = OneRecordManyTimes(30000);
  const size_t allowance = 4 * bytes.size() + 2048;
  for (const auto policy : {sf::host::BreakPolicy::Sections(), sf::host::BreakPolicy::Every()}) {
    const auto r = Trace(bytes, kJustWrite, policy);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.faults, Lines{});
    const size_t paragraphs = sftest::CountStartingWith(r.lines, "SOBREAK code=SO_BREAK_PARAGRAPH");
    EXPECT_GT(paragraphs, allowance / 2);
    EXPECT_LE(paragraphs, allowance);
    EXPECT_LT(r.lines.size(), paragraphs + 100);
    EXPECT_EQ(r.lines.back(), kEof);
  }
}

TEST(JustWriteText, Tokens) {
  // Bold, italic, underline and strike-out.
  EXPECT_EQ(CallsOf(Build(WithText({Style(1), Bold(true), Chars("a"), Italic(true), Underline(true), Strike(true),
                                    Chars("b"), Tok(36, 2), Tok(34, 7)})).bytes,
                    {"SOSETCHARATTR"}),
            (Lines{Attr("SO_ATTR_BOLD", true), Attr("SO_ATTR_ITALIC", true), Attr("SO_ATTR_UNDERLINE", true),
                   Attr("SO_ATTR_STRIKEOUT", true), Attr("SO_ATTR_UNDERLINE", true), Attr("SO_ATTR_BOLD", false)}));
  // Fonts and sizes (a size of 0 is 24).
  EXPECT_EQ(CallsOf(Build(WithText({Style(1), Font(3), Size(60), Chars("a"), Size(0)})).bytes,
                    {"SOSELECTFONT", "SOSETFONTHEIGHT"}),
            (Lines{"SOSETFONTHEIGHT halfPoints=24", "SOSELECTFONT number=0", "SOSELECTFONT number=3",
                   "SOSETFONTHEIGHT halfPoints=12", "SOSETFONTHEIGHT halfPoints=24"}));
  // Superscript and subscript replace each other; 0 ends either.
  EXPECT_EQ(CallsOf(Build(WithText({Style(1), Script(1), Chars("a"), Script(-1), Chars("b"), Script(2), Script(0),
                                    Script(0)})).bytes,
                    {"SOSETCHARATTR"}),
            (Lines{Attr("SO_ATTR_SUPERSCRIPT", true), Attr("SO_ATTR_SUPERSCRIPT", false),
                   Attr("SO_ATTR_SUBSCRIPT", true), Attr("SO_ATTR_SUBSCRIPT", true), Attr("SO_ATTR_SUBSCRIPT", false)}));
  // Fields after kind 48, tabs and the specials; other characters dropped.
  EXPECT_EQ(TextOf(Build(WithText({Style(1), FieldToken(2), Chars("\x05"), FieldToken(4), Chars("\x05"),
                                   FieldToken(7), Chars("\x05\x01"), FieldToken(9), Chars("\x05"), TabToken(), Tok(22),
                                   Tok(23), Tok(26), Tok(16), Tok(5), Tok(24), Chars("x"), Tok(15), Chars("y")}))
                       .bytes),
            "#<time><date>\\t-\\-~\\fx|y");
  // A kind-0 token whose run byte is not 0xAA is passed over.
  Document doc = WithText({Style(1), Chars("ab")});
  Layout l = Build(doc);
  EXPECT_EQ(TextOf(l.bytes), "ab");
}

TEST(JustWriteText, Styles) {
  // A style token loads the style: its format goes out before the
  // paragraph it begins; the style already loaded sends nothing.
  const Document doc = WithText({Style(1), Chars("a\r"), Style(3), Chars("b\r"), Style(3), Chars("c\r")});
  EXPECT_EQ(CallsOf(Build(doc).bytes, {"SOSETPARAINDENTS", "SOSETPARAALIGN", "SOEMITCHAR"}),
            (Lines{"SOSETPARAINDENTS left=0 right=0 firstLine=0", "SOSETPARAALIGN align=SO_ALIGN_LEFT",
                   "SOEMITCHAR character=0x0061 'a'", "SOSETPARAINDENTS left=720 right=360 firstLine=360",
                   "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY", "SOEMITCHAR character=0x0062 'b'",
                   "SOEMITCHAR character=0x0063 'c'"}));
  // Spacing and tab stops: the style's in rising order, then defaults
  // every interval up to the text's width.
  Document tabs = WithText({Style(3), Chars("x")});
  tabs.tabInterval = 2000;
  const Lines lines = CallsOf(Build(tabs).bytes, {"SOSETPARASPACING", "SODEFINETABSTOP"});
  EXPECT_EQ(lines, (Lines{"SOSETPARASPACING rule=SO_SPACING_LINES line=360 before=0 after=0",
                          "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x0000 position=720}",
                          "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x002E '.' leaderChar=0x0000 position=2000}",
                          "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x002E '.' leaderChar=0x0000 position=4000}",
                          "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x002E '.' leaderChar=0x0000 position=6000}",
                          "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x002E '.' leaderChar=0x0000 position=8000}"}));
  // An unknown style gives the defaults.
  EXPECT_EQ(TextOf(Build(WithText({Style(9), Chars("z")})).bytes), "z");
}

TEST(JustWriteText, WithoutAFontRecordTheTextIsRead) {
  Document doc = Sample();
  doc.fontRecord = false;
  const auto r = Trace(Build(doc).bytes);
  EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOBEGINFONTTABLE"}), Lines{});
  EXPECT_EQ(TextOf(Build(doc).bytes), kSampleText);
}

TEST(JustWriteText, CyclicChainsEndWithinBounds) {
  Layout l = Build(Sample());
  // The last record leads back to the first: records not in the chain are
  // never found, the chain ends.
  Bytes ring = l.bytes;
  Put(ring, l.records.back() + 4, static_cast<uint32_t>(l.records[0]), 4);
  const auto r = Trace(ring);
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(r.lines.back(), kEof);
  // A style chain that comes back on itself refuses the document.
  Bytes styles = l.bytes;
  Put(styles, l.records[2] + 4, static_cast<uint32_t>(l.records[1]), 4);
  Put(styles, l.records[1] + 4, static_cast<uint32_t>(l.records[2]), 4);
  EXPECT_FALSE(Trace(styles).opened);
}

// A place in the middle of the second text record: the read from it, once
// the document has been read to the end, is the straight read's.
TEST(JustWritePlaces, AReturnRestoresBothStreams) {
  const Bytes bytes = Build(Sample()).bytes;
  struct Case {
    int steps;
    const char* size;  // in force at the place
    const char* font;
  };
  for (const Case& c : {Case{1, "24", "0"}, Case{2, "24", "0"}, Case{3, "24", "0"}, Case{4, "20", "1"},
                        Case{5, "20", "1"}}) {
    // The return sends the size and font in force there (and the paragraph
    // format): the section was announced again. A straight read that
    // stopped there sends neither: the host keeps them over a stop.
    const auto r = wp::tracetest::ReadAfterReturnTo(JW_PLUGIN, kJustWrite, bytes, c.steps);
    EXPECT_FALSE(r.straight.empty()) << c.steps;
    EXPECT_EQ(sftest::TraceText(r.again), sftest::TraceText(r.straight)) << c.steps;
    Lines expected{std::string("SOSETFONTHEIGHT halfPoints=") + c.size, std::string("SOSELECTFONT number=") + c.font};
    const Lines straight = sftest::TraceLinesOf(r.straight, {"SOSETCHARATTR", "SOSELECTFONT", "SOSETFONTHEIGHT"});
    expected.insert(expected.end(), straight.begin(), straight.end());
    EXPECT_EQ(sftest::TraceLinesOf(r.again, {"SOSETCHARATTR", "SOSELECTFONT", "SOSETFONTHEIGHT"}), expected)
        << c.steps;
  }
  for (const Fixture& f : Fixtures()) {
    const auto every = Trace(f.bytes, kJustWrite, sf::host::BreakPolicy::Every());
    EXPECT_EQ(every.faults, Lines{}) << f.name;
    EXPECT_EQ(sftest::TraceText(every.lines), sftest::TraceText(Trace(f.bytes).lines)) << f.name;
  }
}

}  // namespace
}  // namespace jwtest
