// The header, both code sets, pending spaces and hidden mode, rulers, the
// paragraph table's further breaks and what a read after a stop sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace ceotest {
namespace {

using namespace wp::tracetest;
using sf::host::BreakPolicy;

constexpr uint16_t kFileId = 1081;
// Trace lines are compared whole, so a paragraph break with another info value would not match
// this string.
const std::string kPara = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";

// Builds nothing itself: callers pass a finished file image, and what comes back is the list of
// host calls as text, one per line. Without a policy argument the run uses the Sections policy,
// which the stop tests take as their reference.
Lines Trace(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(CEOWORD_PLUGIN, bytes, kFileId, policy).lines;
}

// Keeps only characters, specials and breaks. Formatting calls drop out, so runs under different
// break policies can be compared even though a resumed read sends its formatting again.
Lines TextOf(const Lines& lines) {
  return sftest::TraceLinesOf(lines, {"SOEMITCHAR", "SOEMITCLASSCHAR", "SOEMITSPECIAL", "SOBREAK"});
}

// Leaves the ruler list empty and the paragraph table at its single count of 1000, so these short
// texts meet no further break from the table.
Bytes WithText(const Text& t, uint16_t codeSet = 3, bool justified = false) {
  Document d;
  d.codeSet = codeSet;
  d.justified = justified;
  d.text = t.bytes();
  return d.Build();
}

// A character's trace line, as SOEMITCHAR or as markup.
std::string CharLine(const char* call, unsigned c, const char* tail) {
  // The longest line built here, a printable markup character, takes 58 characters and the
  // terminator. A longer call name or tail would be cut by snprintf without notice.
  char text[64];
  // Only printable ASCII carries the quoted glyph: 'a' gives "character=0x0061 'a'", while 0xE8
  // gives just "character=0x00E8".
  if (c >= 0x20 && c < 0x7F) {
    std::snprintf(text, sizeof text, "%s character=0x%04X '%c'%s", call, c, static_cast<char>(c), tail);
  } else {
    std::snprintf(text, sizeof text, "%s character=0x%04X%s", call, c, tail);
  }
  return text;
}

std::string Emit(unsigned c) { return CharLine("SOEMITCHAR", c, ""); }
std::string Markup(unsigned c) { return CharLine("SOEMITCLASSCHAR", c, " class=SO_CLASS_MARKUP"); }

TEST(CeoWordOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(CEOWORD_PLUGIN, &error);
  // Must be an ASSERT, because the plugin is dereferenced on the next line.
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 210);
  EXPECT_EQ(info.privateDataSize, 218);
  EXPECT_EQ(info.value3, 100);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Aug 24 1994");
  EXPECT_EQ(info.buildTime, "18:43:14");
  const auto r = sf::host::TraceDocument(CEOWORD_PLUGIN, LetterDocument(), kFileId, BreakPolicy::Sections());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "CEO Word");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
}

TEST(CeoWordOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(CEOWORD_FIXTURES) + "/" + f.name), f.bytes)
        << f.name << ": run fltceoword_fixtures";
  }
}

TEST(CeoWordText, CodeSets) {
  struct Case {
    const char* what;
    uint16_t codeSet;
    Text text;
    Lines said;
  };
  // The same byte is tried in both sets where its meaning differs: 0x0A breaks the paragraph in
  // set 3 and is sent as a character in set 2. Text that stops without a paragraph byte is
  // expected to go straight to the end of file, with no break added.
  const Case cases[] = {
      {"set 2: 0xCC ends the paragraph, 0xA0 is a character", 2, Text().Chars("a").Raw({0xCC, 0xA0}),
       {Emit('a'), kPara, Emit(0xA0), kEof}},
      {"set 3: 0x0A ends the paragraph, 0xE9 is 0xE8", 3, Text().Chars("a").Raw({0x0A, 0xE9}),
       {Emit('a'), kPara, Emit(0xE8), kEof}},
      {"set 3: a map entry of 0 sends nothing", 3, Text().Raw({0xA0, 0xA1}).Chars("b"), {Emit('b'), kEof}},
      {"set 2: 0x0A is a character", 2, Text().Raw({0x0A}), {Emit(0x0A), kEof}},
      {"three spaces and a letter", 3, Text().Raw({0x20, 0x20, 0x20}).Chars("a"),
       {Emit(0x20), Emit(0x20), Emit(0x20), Emit('a'), kEof}},
      {"the same in hidden mode", 3, Text().Raw({0x94, 0x20, 0x20, 0x20}).Chars("a"),
       {Markup(0x20), Markup(0x20), Markup(0x20), Markup('a'), kEof}},
      {"strike-out on passes over a byte", 3, Text().Raw({0x9C}).Chars("xy"), {Emit('y'), kEof}},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(Trace(WithText(c.text, c.codeSet))), c.said) << c.what;
}

TEST(CeoWordText, TheTextLengthEndsTheText) {
  Bytes file = WithText(Text().Chars("abc"));
  // The builder stores the text's end at bytes 22 to 25, high byte first, as 512 plus the length.
  // Three letters give 515 (0x0203), so lowering the last byte makes 514 with no borrow. The 'c'
  // is still in the file but lies past the end.
  file[25] = static_cast<uint8_t>(file[25] - 1);  // two bytes of text
  EXPECT_EQ(TextOf(Trace(file)), (Lines{Emit('a'), Emit('b'), kEof}));
}

// A ruler with left indent byte 6 and one stop byte 10: the left indent
// (720) becomes a stop before 1296.
TEST(CeoWordRulers, TheLeftIndentIsAStop) {
  Document d;
  // Column bytes count from 1 at 144 twips each: decimal byte 4 gives 3 x 144 = 432, left indent 6
  // gives 720 and stop 10 gives 1296. The expected list is in order of position, with both kinds
  // mixed.
  d.rulers = {Ruler::Of(2, 6, 65, {10}, {4})};
  d.text = Text().Raw({0x06}).Chars("a").bytes();
  const Lines stops = sftest::TraceLinesOf(Trace(d.Build()), {"SODEFINETABSTOP"});
  EXPECT_EQ(stops, (Lines{"SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x0020 ' ' position=432}",
                          "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0020 ' ' leaderChar=0x0020 ' ' position=720}",
                          "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0020 ' ' leaderChar=0x0020 ' ' position=1296}"}));
}

TEST(CeoWordRulers, TabsTakeUpTheSpacesBeforeThem) {
  struct Case {
    const char* what;
    uint16_t codeSet;
    Text text;
    size_t tabs;
  };
  const Case cases[] = {
      {"newer set, one tab", 3, Text().Chars("a").Raw({0x09}), 1},
      {"newer set, spaces over two stops", 3, Text().Raw({0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x09}), 2},
      {"older set, one tab", 2, Text().Chars("a").Raw({0xC2}), 1},
      {"older set, spaces over two stops", 2, Text().Raw({0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xC2}), 2},
  };
  for (const Case& c : cases) {
    // A ruler first: without one the right limit is 0 and tabs do not move.
    Document d;
    d.codeSet = c.codeSet;
    d.rulers = {Ruler::Of(2, 1, 65, {})};
    // The byte that brings in the ruler differs by set. Both branches are typed uint8_t because an
    // int chosen at run time would be a narrowing error in the braced list.
    d.text = Text().Raw({c.codeSet >= 3 ? uint8_t{0x06} : uint8_t{0xD1}}).bytes();
    d.text.insert(d.text.end(), c.text.bytes().begin(), c.text.bytes().end());
    const Lines lines = TextOf(Trace(d.Build()));
    EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(),
                                             "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT")),
              c.tabs)
        << c.what;
    // The tab count alone would pass if the seven spaces were sent as well, so their absence is
    // checked separately.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Emit(0x20)), 0) << c.what;
  }
}

// After centring and a paragraph end the default alignment comes back.
TEST(CeoWordParagraphs, CentringEndsWithItsParagraph) {
  for (bool justified : {false, true}) {
    const Lines lines = Trace(WithText(Text().Raw({0x0D}).Chars("t").Raw({0x0A}).Chars("n"), 3, justified));
    // Slicing from the paragraph break leaves out the alignment call of the centring itself.
    // Exactly one call may follow.
    const Lines aligns = sftest::TraceLinesOf(Slice(lines, IndexOf(lines, kPara), lines.size()), {"SOSETPARAALIGN"});
    EXPECT_EQ(aligns, (Lines{justified ? "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY" : "SOSETPARAALIGN align=SO_ALIGN_LEFT"}))
        << justified;
  }
}

// Counts 2, 1 and 3 give a further break after paragraphs 2, 3 and 6, the
// same whether the host stops at every break or never.
TEST(CeoWordParagraphs, TheTableGivesFurtherBreaksOnce) {
  for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every(), BreakPolicy::EveryNth(2)}) {
    const Lines lines = TextOf(Trace(TableDocument(), policy));
    Lines paragraphs;
    std::string text;
    for (const std::string& line : lines) {
      // A further break follows the paragraph's own break with no characters between, so it shows
      // up as an empty string. The last empty entry is the end of file after the break that closes
      // "seven".
      if (line == kPara || line == kEof) {
        paragraphs.push_back(text);
        text.clear();
      } else {
        // Reads the hex digits after "0x" and stops at the space before the glyph. This relies on
        // the table document holding only letters and paragraph ends, since a special's line has
        // no "0x" to find.
        text += static_cast<char>(std::stoul(line.substr(line.find("0x") + 2), nullptr, 16));
      }
    }
    EXPECT_EQ(paragraphs, (Lines{"one", "two", "", "three", "", "four", "five", "six", "", "seven", ""}));
  }
}

// A read after a stop sends the alignment in force after the ruler, so a
// justified default or centring is not lost; a stop at the break a page end
// closes keeps the page break.
TEST(CeoWordParagraphs, AStopLosesNothing) {
  const Bytes centred = WithText(Text().Raw({0x0D}).Chars("t").Raw({0x0A}).Chars("n").Raw({0x0A}), 3, true);
  const Bytes paged = WithText(Text().Chars("ab").Raw({0x8A}).Chars("c"));
  for (const Bytes& doc : {centred, paged}) {
    EXPECT_EQ(TextOf(Trace(doc, BreakPolicy::Every())), TextOf(Trace(doc))) << doc.size();
  }
  const Lines every = Trace(centred, BreakPolicy::Every());
  const size_t restart = IndexOf(every, kPara);
  // Takes what is sent between the first paragraph break and the 'n' after it, which is where the
  // resumed read sets up its formatting. Several alignments may be sent there, and only the last
  // one decides how 'n' is set.
  const Lines aligns = sftest::TraceLinesOf(Slice(every, restart, IndexOf(every, Emit('n'))), {"SOSETPARAALIGN"});
  ASSERT_FALSE(aligns.empty());
  EXPECT_EQ(aligns.back(), "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY");
  // IndexOf gives the list's size when nothing matches. The comparison in the loop would also hold
  // if both runs lost the page break, so its presence is checked here.
  EXPECT_NE(IndexOf(TextOf(Trace(paged, BreakPolicy::Every())), "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT"),
            TextOf(Trace(paged, BreakPolicy::Every())).size());
}

TEST(CeoWordPlaces, AReturnReadsTheSameAgain) {
  for (const Bytes& doc : {LetterDocument(), OlderDocument(), TableDocument()}) {
    for (int steps : {1, 3, 5}) {
      const Return r = ReadAfterReturnTo(CEOWORD_PLUGIN, kFileId, doc, steps);
      // Two empty traces would compare equal, so the straight read must have sent something for
      // the next check to mean anything.
      EXPECT_FALSE(r.straight.empty()) << steps;
      EXPECT_EQ(r.again, r.straight) << steps;
    }
  }
}

}  // namespace
}  // namespace ceotest
