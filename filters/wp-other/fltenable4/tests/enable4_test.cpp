// The open (password), records, text codes, commands, attributes, rulers,
// fonts and layouts, the ends of the data, and returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace en4test {
namespace {

using namespace wp::tracetest;

// Builds Enable 4 documents in memory, runs them through the plug-in and compares the host calls
// it makes, one text line per call, with what is expected. Most tests go through Trace, or through
// TextOf when only characters and breaks matter. The password test drives the host's Document
// itself because it needs the open's result code, and the return test uses a helper that reads a
// stretch twice. The tests share constants but no changing state, so they can run in any order.
constexpr uint16_t kFileId = 1074;

sf::host::TraceResult Trace(const Bytes& bytes) {
  return sf::host::TraceDocument(EN4_PLUGIN, bytes, kFileId, sf::host::BreakPolicy::Sections());
}

// Shows the text with '|' for each paragraph break and '$' for the end break, so "a", an empty
// record and "b" read as "a||b|$".
std::string TextOf(const Bytes& bytes) {
  sftest::TextMarks marks;
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "|"}, {"SO_BREAK_EOF", "$"}};
  return sftest::TraceText(Trace(bytes).lines, marks);
}

// Single spacing (240) is the boundary the tests cut at: calls sent before this line are left out
// of a comparison. It is matched as text, so it must stay exactly as the trace prints it.
const std::string kReadStart = "SOSETPARASPACING rule=SO_SPACING_LINES line=240 before=0 after=0";

TEST(Enable4Open, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(EN4_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  // The sizes are checked exactly, so a field added to the saved or private data fails here.
  EXPECT_EQ(info.saveDataSize, 423);
  EXPECT_EQ(info.privateDataSize, 849);
  EXPECT_EQ(info.value3, 388);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1074}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "10:38:56");
  const auto r = Trace(LetterDocument());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "Enable Word Processor 4.x");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

TEST(Enable4Open, TheStoredFixturesAreWhatTheWriterMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(EN4_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltenable4_fixtures";
  }
}

// Any of bytes 6 to 10 not 0: a password, refused with -4.
TEST(Enable4Open, APasswordIsRefused) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(EN4_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  for (size_t at = 6; at <= 10; ++at) {
    Bytes b = Writer().Line("x").End().Build();
    // Built anew for each position, so that exactly one of the five bytes is non-zero and each is
    // shown to be enough by itself.
    b[at] = 'p';
    sf::host::MemoryFile file(b);
    sf::host::Document doc(plugin, file);
    EXPECT_FALSE(doc.Open(kFileId, "")) << at;
    EXPECT_EQ(doc.openResult(), -4) << at;
  }
  // The same document with those bytes left at 0 opens, so the refusals above come from the
  // changed byte alone.
  EXPECT_TRUE(Trace(Writer().Line("x").End().Build()).opened);
}

TEST(Enable4Records, KindsAndEnds) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string text;
  };
  // In the last two cases f1 and f2 are both 0, so the record neither ends nor wraps and the ruler
  // in force decides. "short" leaves most of kRuler's 60 columns unused and ends its paragraph;
  // "not short" is wider than "L--R", so "b" joins it with no space between.
  const Case cases[] = {
      {"an empty record is a paragraph break", Writer().Line("a").Empty().Line("b").End().Build(), "a||b|$"},
      {"the end marker", Writer().Line("a").End().Line("b").Build(), "a|$"},
      {"the end of the data at a record", Writer().Line("a").Line("b").Build(), "a|b|$"},
      {"a wrapped line", Writer().Wrap("one").Wrap("two").Line("three").End().Build(), "one two three|$"},
      {"records passed over", Writer().Record(0x20, 0, "hidden").Line("a").End().Build(), "a|$"},
      {"a short line ends its paragraph", Writer().Ruler(kRuler).Line("short", 0x10, 0, 0).Line("b").End().Build(),
       "short|b|$"},
      {"a long line does not", Writer().Ruler("L--R").Line("not short", 0x10, 0, 0).Line("b").End().Build(),
       "not shortb|$"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.bytes), c.text) << c.what;
}

TEST(Enable4Text, Commands) {
  struct Case {
    const char* text;
    std::string expected;
  };
  // Names match in either case. A known command is consumed whole even when it sends nothing, as
  // "%pause" does, while an unknown one comes out as its own characters, the '%' included.
  const Case cases[] = {
      {"%date.", "SOEMITSPECIAL code=SO_SPECIAL_DATE class=SO_CLASS_TEXT|."},
      {"%DATE", "SOEMITSPECIAL code=SO_SPECIAL_DATE class=SO_CLASS_TEXT"},
      {"%numdate", "SOEMITSPECIAL code=SO_SPECIAL_DATE class=SO_CLASS_TEXT"},
      {"%time", "SOEMITSPECIAL code=SO_SPECIAL_TIME class=SO_CLASS_TEXT"},
      {"%pause", ""},
      {"%gr color", ""},
      {"%xyz", "%|x|y|z"},
  };
  for (const Case& c : cases) {
    const Lines lines = After(Trace(Writer().Line(c.text).End().Build()).lines, kReadStart);
    std::string got;
    for (const std::string& l : lines) {
      // The line's own paragraph break ends the collection, so the end break never reaches the
      // comparison.
      if (l.rfind("SOBREAK", 0) == 0) break;
      if (!got.empty()) got += "|";
      // A character's trace line ends with the character and a closing quote, so it is the last
      // but one; other calls are kept whole.
      got += l.rfind("SOEMITCHAR", 0) == 0 ? std::string(1, l[l.size() - 2]) : l;
    }
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

// Runs give their characters up to 40 for each byte of their line.
TEST(Enable4Text, RunsInProportion) {
  const auto count = [](const std::string& text, char c) {
    const std::string t = TextOf(Writer().Line(text).End().Build());
    return static_cast<size_t>(std::count(t.begin(), t.end(), c));
  };
  // The attribute byte counts too: 1 + 3 bytes allow 4 * 40 = 160 of the 255 asked for. With eight
  // letters more the limit is 12 * 40 = 480, so all 255 come out; the run of spaces has 3 bytes
  // and gets 120.
  EXPECT_EQ(count("\xF4\xFF-", '-'), 160u);
  EXPECT_EQ(count("abcdefgh\xF4\xFF-", '-'), 255u);
  EXPECT_EQ(count("\xF5\xFF", ' '), 120u);
}

TEST(Enable4Text, AttributeCodes) {
  // The literals are split because a hex escape would otherwise take the letter 'a' or 'b' after
  // it as another digit. The second code replaces the first one's attributes: bold and underline
  // go off before subscript comes on.
  const Lines lines = Trace(Writer().Line("\xF8\x44" "a\xF8\xC0" "b").End().Build()).lines;
  EXPECT_EQ(sftest::TraceLinesOf(After(lines, kReadStart), {"SOSETCHARATTR"}),
            (Lines{"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON", "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_ON",
                   "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF", "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_OFF",
                   "SOSETCHARATTR attr=SO_ATTR_SUBSCRIPT state=SO_ON"}));
}

// A ruler with 'L' at 5 and 'R' at 65: indents 720, 1440 and 720.
TEST(Enable4Rulers, MarginsAsIndents) {
  const Lines lines = Trace(RulersDocument()).lines;
  const Lines after = After(lines, kReadStart);
  ASSERT_FALSE(after.empty());
  // A column is 144 units: 5 * 144 = 720 on the left, and on the right the 10 columns from 65 to
  // 75, 1440.
  EXPECT_EQ(after[0], "SOSETPARAINDENTS left=720 right=1440 firstLine=720");
  const Lines stops = sftest::TraceLinesOf(lines, {"SODEFINETABSTOP"});
  const auto has = [&stops](const std::string& s) { return std::find(stops.begin(), stops.end(), s) != stops.end(); };
  // 'X' stands at column 17, and 17 * 144 = 2448. The ',' after it is the stop's align character
  // and takes no column, so the run of three '^' covers 26 to 28 and its middle, 27, gives the
  // centre stop at 3888.
  EXPECT_TRUE(has("SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002C ',' leaderChar=0x0000 position=2448}"));
  EXPECT_TRUE(has("SODEFINETABSTOP stop={type=SO_TAB_CENTER alignChar=0x0000 leaderChar=0x0000 position=3888}"));
  EXPECT_NE(IndexOf(lines, "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY"), lines.size());
  // '#' after one tab: the indent from stops 0 and 1 (columns 4 and 11).
  EXPECT_NE(IndexOf(lines, "SOSETPARAINDENTS left=576 right=6192 firstLine=-1728"), lines.size());
}

// The font table found by the section's pre-scan, chosen by 0xE6.
TEST(Enable4Fonts, TheFontTable) {
  const Lines lines = Trace(FontsDocument()).lines;
  const Lines fonts = sftest::TraceLinesOf(lines, {"SOSELECTFONT", "SOSETFONTHEIGHT"});
  // 0xE6 counts the table's entries from 0: 1 picks font 5 at 10 points and 2 picks font 9 at 18,
  // sent as 20 and 36 half-points.
  EXPECT_EQ(fonts, (Lines{"SOSELECTFONT number=5", "SOSETFONTHEIGHT halfPoints=20", "SOSELECTFONT number=9",
                          "SOSETFONTHEIGHT halfPoints=36"}));
  // The layout's "2.5" times the single spacing of 240 gives 600. These checks ask only that a
  // line is present, not where.
  EXPECT_NE(IndexOf(lines, "SOSETPARASPACING rule=SO_SPACING_LINES line=600 before=0 after=0"), lines.size());
  EXPECT_NE(IndexOf(lines, "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT"), lines.size());
  EXPECT_NE(IndexOf(lines, "SOSETPARAALIGN align=SO_ALIGN_CENTER"), lines.size());
}

// Every cut of the fixtures ends with the end break.
TEST(Enable4Ends, EveryCutEndsTheDocument) {
  for (const Fixture& f : Fixtures()) {
    // Starts at 16, the header's length, so the shortest cut has no record at all; later ones also
    // fall inside a record's header or data.
    for (size_t n = 16; n < f.bytes.size(); ++n) {
      const auto r = Trace(Bytes(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(n)));
      ASSERT_TRUE(r.opened) << f.name << " " << n;
      ASSERT_FALSE(r.lines.empty()) << f.name << " " << n;
      EXPECT_EQ(r.lines.back(), kEof) << f.name << " " << n;
    }
  }
}

// Returns at the stops of the fixtures, across later rulers.
TEST(Enable4Places, AReturnReadsTheSameAgain) {
  for (const Fixture& f : Fixtures()) {
    const Lines all = sftest::TraceLinesOf(Trace(f.bytes).lines, {"SOBREAK"});
    const auto breaks = static_cast<size_t>(std::count(all.begin(), all.end(), "SOBREAK code=SO_BREAK_PARAGRAPH info=0"));
    for (int steps : {1, 2, 3, 5, 7}) {
      // A return needs more paragraph breaks than steps: a document with 4 is tried with 1, 2 and
      // 3.
      if (static_cast<size_t>(steps) >= breaks) continue;
      const Return r = ReadAfterReturnTo(EN4_PLUGIN, kFileId, f.bytes, steps);
      // Without this, two empty readings would compare equal and pass.
      ASSERT_FALSE(r.straight.empty()) << f.name << " " << steps;
      EXPECT_EQ(sftest::TraceText(r.again), sftest::TraceText(r.straight)) << f.name << " " << steps;
    }
  }
}

}  // namespace
}  // namespace en4test
