// Lines and paragraphs, spaces at a line's start, escapes, commands, font
// substitutions across returns, and a substitution block that cannot grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "sf/platform.h"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace cwrtest {
namespace {

using namespace wp::tracetest;
using sf::host::BreakPolicy;

constexpr uint16_t kFileId = 1092;
const std::string kPara = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";
const std::string kSpace = "SOEMITCHAR character=0x0020 ' '";

// Runs the plugin over a document held in memory and returns the trace lines alone. Tests that
// need the open result or other fields call TraceDocument themselves. Passing BreakPolicy::Every()
// makes the read stop and resume at breaks.
Lines Trace(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(CEOWRITE_PLUGIN, bytes, kFileId, policy).lines;
}

// Keeps characters, specials and breaks in their order and drops formatting lines, so an
// expectation on text does not depend on the attributes sent around it.
Lines TextOf(const Lines& lines) {
  return sftest::TraceLinesOf(lines, {"SOEMITCHAR", "SOEMITCLASSCHAR", "SOEMITSPECIAL", "SOBREAK"});
}

// A ruler line with no margin marks: the left margin 0, the right margin 60.
Text& NoMargin(Text& t) {
  t.Chars(".# ");
  for (int i = 0; i < 60; ++i) t.Raw({'0'});  // no flag bits
  return t.Line();
}

TEST(CeoWriteOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(CEOWRITE_PLUGIN, &error);
  // The plugin is dereferenced next, so a failed load has to end the test here, with the loader's
  // message.
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 555);
  EXPECT_EQ(info.privateDataSize, 2611);
  EXPECT_EQ(info.value3, 534);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Aug 24 1994");
  EXPECT_EQ(info.buildTime, "18:44:00");
  // The type name and character set come from opening a document, not from the plugin's info, so a
  // document is traced as well.
  const auto r = sf::host::TraceDocument(CEOWRITE_PLUGIN, LetterDocument(), kFileId, BreakPolicy::Sections());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "CEO Write");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

// Compares each stored file byte for byte with what the builders produce now. After a change to a
// builder the stored files must be written again, or this fails.
TEST(CeoWriteOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(CEOWRITE_FIXTURES) + "/" + f.name), f.bytes)
        << f.name << ": run fltceowrite_fixtures";
  }
}

TEST(CeoWriteText, LinesBytesAndEscapes) {
  struct Case {
    const char* what;
    Text text;
    Lines said;
  };
  // A CR LF inside a paragraph comes out as one space, while 0x1B ends the paragraph even without
  // a CR LF after it. A lone 0x0D is reported as bad data and reading goes on with the next
  // character. After 0x1A nothing more is read, so the "b" there never appears.
  const Case cases[] = {
      {"text, CR LF, text and 0x1B", Text().Chars("ab").Line().Chars("cd").Raw({0x1B}),
       {Char('a'), Char('b'), kSpace, Char('c'), Char('d'), kPara, kEof}},
      {"0x0F '0' 67 and 68", Text().Raw({0x0F, '0', 67, 0x0F, '0', 68}),
       {"SOEMITCHAR character=0x008E", "SOEMITSPECIAL code=SO_SPECIAL_UNKNOWNCHAR class=SO_CLASS_TEXT", kEof}},
      {"an escape below 0x20 sends nothing", Text().Raw({0x0F, '0', 0x1F}).Chars("x"), {Char('x'), kEof}},
      {"0x0D without 0x0A", Text().Chars("a").Raw({0x0D}).Chars("b"),
       {Char('a'), kBadData, Char('b'), kEof}},
      {"0x1A ends the document", Text().Chars("a").Raw({0x1A}).Chars("b"), {Char('a'), kEof}},
  };
  for (const Case& c : cases) {
    // The kinds are listed here instead of using TextOf because the lone 0x0D case also needs the
    // error lines.
    EXPECT_EQ(sftest::TraceLinesOf(Trace(c.text.bytes()), {"SOEMITCHAR", "SOEMITSPECIAL", "SOBREAK", "SOREPORTERROR"}),
              c.said)
        << c.what;
  }
}

// At a paragraph's first line only the spaces past the first-line indent
// go out: four spaces with a first-line indent of 2 send two.
TEST(CeoWriteText, SpacesAtALineStart) {
  Text t;
  NoMargin(t);
  // The 0x14 stands in the first paragraph and the spaces under test in the second, so this also
  // checks that the indent outlasts the paragraph end.
  t.Raw({0x20, 0x14}).Chars("a").Paragraph().Raw({0x20, 0x20, 0x20, 0x20}).Chars("x");
  const Lines lines = TextOf(Trace(t.bytes()));
  const Lines after = Slice(lines, IndexOf(lines, kPara) + 1, lines.size());
  EXPECT_EQ(after, (Lines{kSpace, kSpace, Char('x'), kEof}));
}

TEST(CeoWriteCommands, Alignment) {
  struct Case {
    const char* what;
    const char* line;
    const char* align;
  };
  // The mark after 0x1E 0x11 overrides the letter: Y with mark 0 aligns left and N with mark 1
  // justifies. The digit is a separate literal because a hex escape takes in every hex digit that
  // follows, so "\x110" would be read as one escape.
  const Case cases[] = {
      {"Y justifies", "right-justify Y", "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY"},
      {"the mark 0 aligns left", "right-justify Y\x1E\x11" "0", "SOSETPARAALIGN align=SO_ALIGN_LEFT"},
      {"the mark 1 justifies", "right-justify N\x1E\x11" "1", "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY"},
  };
  for (const Case& c : cases) {
    const Lines aligns = sftest::TraceLinesOf(Trace(Text().Command(c.line).Chars("x").bytes()), {"SOSETPARAALIGN"});
    // The first alignment line is sent before the command takes effect, so the command's own is at
    // index 1. The size check keeps that index in range.
    ASSERT_GE(aligns.size(), 2u) << c.what;
    EXPECT_EQ(aligns[1], c.align) << c.what;
  }
  // A stop keeps the justification: the next read sends it.
  Text t;
  t.Command("right-justify Y").Chars("a").Paragraph().Chars("b");
  const Lines every = Trace(t.bytes(), BreakPolicy::Every());
  // No command follows the paragraph break, so a justify line found from there on can only come
  // from the resumed read sending its kept state.
  const Lines restart = Slice(every, IndexOf(every, kPara), every.size());
  EXPECT_NE(IndexOf(restart, "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY"), restart.size());
}

TEST(CeoWriteCommands, SpacingAndPitch) {
  const auto spacing = [](const Text& t) {
    return sftest::TraceLinesOf(Trace(t.bytes()), {"SOSETPARASPACING", "SOSETFONTHEIGHT"});
  };
  const Lines start = spacing(Text().Chars("x"));
  // A density without a value and a pitch that is not a number must leave the trace exactly as it
  // is without the commands.
  EXPECT_EQ(spacing(Text().Command("density").Command("horizontal-pitch x").Chars("x")), start);
  // The expected line height is 1440 / 8 = 180, times 1.5 = 270. Pitch 12 gives 20 half-points, a
  // 10 point font.
  const Lines set = spacing(Text().Command("density 8").Command("space 1.5").Command("horizontal-pitch 12").Chars("x"));
  EXPECT_NE(std::find(set.begin(), set.end(), "SOSETPARASPACING rule=SO_SPACING_EXACT line=270 before=0 after=0"),
            set.end());
  EXPECT_EQ(set.back(), "SOSETFONTHEIGHT halfPoints=20");
}

// Font selections in the order sent, so back() is the font in force at the end.
std::vector<std::string> Fonts(const Lines& lines) { return sftest::TraceLinesOf(lines, {"SOSELECTFONTBYNAME"}); }

std::string Font(const char* face) {
  return std::string("SOSELECTFONTBYNAME family=SO_FAMILY_ANY face=\"") + face + "\"";
}

// "font" finds the substitute of an earlier "fntname", also after a return
// to a place between them; a return to a place before a later "fntname"
// does not see it.
TEST(CeoWriteFonts, SubstitutionsAcrossReturns) {
  // The return lands after "one", past the "fntname" command. The second read does not meet that
  // command again, so Arial can only come from a substitution kept across the return.
  Text between;
  between.Command("fntname Helv Arial").Chars("one").Paragraph().Chars("two").Paragraph().Command("font Helv");
  between.Chars("three").Paragraph();
  const Return r1 = ReadAfterReturnTo(CEOWRITE_PLUGIN, kFileId, between.bytes(), 1);
  EXPECT_EQ(r1.again, r1.straight);
  EXPECT_EQ(Fonts(r1.again).back(), Font("Arial"));

  // Here the straight read has already passed "fntname" when the return happens. The first "font
  // Helv" must still select Helv, and only the one after the command selects Arial; a substitution
  // left over from the first pass would make both Arial.
  Text before;
  before.Chars("one").Paragraph().Command("font Helv").Chars("two").Paragraph().Command("fntname Helv Arial");
  before.Command("font Helv").Chars("three").Paragraph();
  const Return r2 = ReadAfterReturnTo(CEOWRITE_PLUGIN, kFileId, before.bytes(), 1);
  EXPECT_EQ(r2.again, r2.straight);
  const Lines fonts = Fonts(r2.again);
  const size_t helv = IndexOf(fonts, Font("Helv"));
  EXPECT_LT(helv, fonts.size());
  EXPECT_LT(helv, IndexOf(fonts, Font("Arial")));
  EXPECT_EQ(fonts.back(), Font("Arial"));
}

// A substitution block that cannot be had or grown drops the command and
// reports it once.
TEST(CeoWriteFonts, NoMemoryIsReportedOnce) {
  // The last command asks for the seventh of eight pairs, so B7 is found only if the block held on
  // to its earlier entries while taking more.
  Text t;
  for (const char* line : {"fntname A1 B1", "fntname A2 B2", "fntname A3 B3", "fntname A4 B4", "fntname A5 B5",
                           "fntname A6 B6", "fntname A7 B7", "fntname A8 B8", "font A7"}) {
    t.Command(line);
  }
  t.Chars("x");
  bool reported = false;
  // Each round makes a different allocation fail, from the first to the fortieth. Some rounds may
  // hit an allocation that has nothing to do with the substitutions, or none, so a single round
  // may report nothing but never more than once. The flag then proves that at least one round did
  // reach the error.
  for (uint32_t n = 1; n <= 40; ++n) {
    PlatformFailNthAlloc(n);
    const sf::host::TraceResult r = sf::host::TraceDocument(CEOWRITE_PLUGIN, t.bytes(), kFileId, BreakPolicy::Sections());
    // Failing is switched off before the results are examined, so it cannot reach allocations made
    // by the test itself or the final trace.
    PlatformFailNthAlloc(0);
    const auto count = std::count(r.lines.begin(), r.lines.end(), "SOREPORTERROR error=SO_ERROR_NOMEMORY");
    EXPECT_LE(count, 1) << n;
    reported = reported || count == 1;
  }
  EXPECT_TRUE(reported);
  // With no allocation failing, the same document must end in the substitute.
  EXPECT_EQ(Fonts(Trace(t.bytes())).back(), Font("B7"));
}

TEST(CeoWritePlaces, AReturnReadsTheSameAgain) {
  for (const Bytes& doc : {LetterDocument(), NotesDocument()}) {
    for (int steps : {1, 3, 6}) {
      const Return r = ReadAfterReturnTo(CEOWRITE_PLUGIN, kFileId, doc, steps);
      // Two empty reads would also compare equal, so the straight read must have produced
      // something for the next check to mean anything.
      EXPECT_FALSE(r.straight.empty()) << steps;
      EXPECT_EQ(r.again, r.straight) << steps;
    }
  }
}

}  // namespace
}  // namespace cwrtest
