// The read's start, text bytes, control sequences, tab lists and returns
// to places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dca/said.hpp"
#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace ffttest {
namespace {

using namespace wp::tracetest;
using dca::build::Said;

constexpr uint16_t kFileId = 1034;
const std::string kJustify = "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY";
const std::string kLeft = "SOSETPARAALIGN align=SO_ALIGN_LEFT";

sf::host::TraceResult Trace(const Bytes& bytes) {
  return sf::host::TraceDocument(FFT_PLUGIN, bytes, kFileId, sf::host::BreakPolicy::Sections());
}

// The lines after the first read's start (up to its spacing).
Lines BodyOf(const Bytes& bytes) { return After(Trace(bytes).lines, "SOSETPARASPACING"); }

// Only the body is searched, so the defaults sent at the first read's start never appear in an
// expected list. A call listed here was caused by the document's own bytes.
Lines CallsOf(const Text& t, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(BodyOf(t.bytes()), names);
}

// Builds the exact trace text of one stop. `shown` goes straight after the align character and so
// carries its own leading space: "0x002E" with " '.'" gives "alignChar=0x002E '.'".
std::string Stop(const char* kind, int position, const char* align = "0x0000", const char* shown = "") {
  return std::string("SODEFINETABSTOP stop={type=") + kind + " alignChar=" + align + shown +
         " leaderChar=0x0020 ' ' position=" + std::to_string(position) + "}";
}

TEST(DcaFinalOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(FFT_PLUGIN, &error);
  // Must be an ASSERT: the plugin is dereferenced on the next line, so a failed load has to end
  // the test here.
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 209);
  EXPECT_EQ(info.privateDataSize, 736);
  EXPECT_EQ(info.value3, 576);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "10:43:34");
  const auto r = Trace(LetterDocument());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "IBM DCA/Final Form Text");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_EBCDIC);
}

// Ties the stored files to the builders in fixtures.hpp: a changed builder fails here until the
// files are written again.
TEST(DcaFinalOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(FFT_PLUGIN_FIXTURES) + "/" + f.name), f.bytes)
        << f.name << ": run fltdcafinal_fixtures";
  }
}

// The first read: no tab list (the first bytes are no D2 01), the default
// margins, indents, alignment, font and spacing.
TEST(DcaFinalRead, TheFirstReadsStart) {
  const Lines lines = Trace(PlainDocument()).lines;
  // The slice runs from index 1 up to but not including 7, which gives the six lines listed. The
  // parentheses around Lines{...} keep its commas from splitting the macro's arguments.
  EXPECT_EQ(Slice(lines, 1, 7), (Lines{Margins(2160, 10800), "SOSETPARAINDENTS left=0 right=0 firstLine=0", kLeft,
                                       "SOSELECTFONT number=0", "SOSETFONTHEIGHT halfPoints=24",
                                       "SOSETPARASPACING rule=SO_SPACING_EXACT line=240 before=0 after=0"}));
  // The whole trace is searched, so this covers the read's start as well as the text.
  EXPECT_TRUE(sftest::TraceLinesOf(lines, {"SOBEGINTABSTOPS"}).empty());
  EXPECT_EQ(Said(lines), "No tab list here.|A short D2 0D.|The end without a paragraph end$");
}

TEST(DcaFinalRead, BytesAndSequences) {
  struct Case {
    const char* what;
    Text text;
    std::string said;
  };
  // A sequence's count includes itself and the type byte: count 4 in the short D2 0D leaves two
  // parameter bytes where the other tests give three. Neither cut sequence may leak its bytes into
  // the text. In the symbol case {161} is hexadecimal, the byte 0x61 plus 0x100.
  const Case cases[] = {
      {"spaces and a tab", Text().Chars("A").Raw({0x40, 0x40, 0x05}).Chars("B"), "A  \tB"},
      {"two backspaces after two spaces", Text().Raw({0x40, 0x40, 0x16, 0x1A}).Chars("x"), " ~x"},
      {"line ends inside a paragraph send nothing", Text().Chars("a").Raw({0x15}).Chars("b").Raw({0x0C}).Chars("c"),
       "abc"},
      {"D1 15", Text().Sequence(0xD1, 0x15), "@"},
      {"the symbol code page", Text().Sequence(0xD1, 0x01, {0, 0, 1, 3}).Raw({0x61}), "{161}"},
      {"a count too short for its parameters", Text().Raw({0x2B, 0xD2, 0x04, 0x0D, 0x00, 0x64, 0x2B, 0xD1, 0x02, 0x8A})
           .Chars("x"), "x"},
      {"the data's end inside a sequence", Text().Chars("a").Raw({0x2B, 0xD1, 0x08, 0x01, 0x00}), "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(Said(BodyOf(c.text.bytes())), c.said) << c.what;
}

TEST(DcaFinalRead, Justification) {
  // The alignment is sent when it changes, so the same sequence twice gives one call.
  EXPECT_EQ(CallsOf(Text().Sequence(0xD2, 0x0D, {1, 0, 100}).Sequence(0xD2, 0x0D, {1, 0, 100}), {"SOSETPARAALIGN"}),
            (Lines{kJustify}));
  EXPECT_EQ(CallsOf(Text().Sequence(0xD2, 0x0D, {1, 0, 100}).Sequence(0xD2, 0x0D, {0, 0, 100}), {"SOSETPARAALIGN"}),
            (Lines{kJustify, kLeft}));
  // With 99 in place of 100 as the last parameter, the leading 1 does not justify.
  EXPECT_TRUE(CallsOf(Text().Sequence(0xD2, 0x0D, {1, 0, 99}), {"SOSETPARAALIGN"}).empty());
  // A justified paragraph stays justified across a stop.
  const Bytes doc = Text().Sequence(0xD2, 0x0D, {1, 0, 100}).Chars("a").RequiredReturn().Chars("b").RequiredReturn().bytes();
  // The document asks for justification once, before the first stop, so both alignments below come
  // from state carried across stops.
  const Return r = ReadAfterReturnTo(FFT_PLUGIN, kFileId, doc, 1);
  // (each read's start sends the alignment in force)
  EXPECT_EQ(sftest::TraceLinesOf(r.straight, {"SOSETPARAALIGN"}), (Lines{kJustify, kJustify}));
  EXPECT_EQ(r.again, r.straight);
}

TEST(DcaFinalRead, TabListsAndIndentTabs) {
  // Kinds, a 0 position kept and sent, positions in twips with unit 1.
  const Text list = Text().Sequence(0xD2, 0x01, {0, 1, 0, 0, 3, 0, 11, 5, 0, 21});
  EXPECT_EQ(sftest::TraceLinesOf(Trace(list.bytes()).lines, {"SODEFINETABSTOP"}).size(), 6u);  // sent, then again
  // After the unit byte each stop takes three bytes: kind, then a two-byte position. With unit 0
  // positions count from 1 in steps of 144 twips: 11 gives 10 * 144 = 1440 and 21 gives 2880,
  // while 0 stays 0. The leading "a" keeps the list away from the document's start, where it would
  // be sent twice.
  EXPECT_EQ(CallsOf(Text().Chars("a").Sequence(0xD2, 0x01, {0, 1, 0, 0, 3, 0, 11, 5, 0, 21}), {"SODEFINETABSTOP"}),
            (Lines{Stop("SO_TAB_DECIMAL", 0, "0x002E", " '.'"), Stop("SO_TAB_CENTER", 1440),
                   Stop("SO_TAB_DECIMAL", 2880, "0x003A", " ':'")}));
  // Unit 1 also counts from 1 but is not scaled: 100 gives 99.
  EXPECT_EQ(CallsOf(Text().Chars("a").Sequence(0xD2, 0x01, {1, 4, 0, 100}), {"SODEFINETABSTOP"}),
            (Lines{Stop("SO_TAB_RIGHT", 99)}));
  // An indent tab at a line start sets both indents without a tab; after
  // text it sends a generated tab.
  const Text indent = Text().Chars("a").Sequence(0xD2, 0x01, {0, 0, 0, 11}).RequiredReturn().Raw({0x39}).Chars("b")
                          .Raw({0x39}).Chars("c");
  // The list's one stop is at 1440, which the first indent tab takes for both indents. The second
  // goes past the list and lands 720 further on, at 2160, while the first-line indent stays at
  // 1440.
  EXPECT_EQ(CallsOf(indent, {"SOSETPARAINDENTS", "SOEMITSPECIAL"}),
            (Lines{"SOSETPARAINDENTS left=1440 right=0 firstLine=1440",
                   "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_GENERATED",
                   "SOSETPARAINDENTS left=2160 right=0 firstLine=1440"}));
}

TEST(DcaFinalPlaces, AReturnReadsTheSameAgain) {
  for (const int steps : {1, 3, 5, 8}) {
    const Return r = ReadAfterReturnTo(FFT_PLUGIN, kFileId, LetterDocument(), steps);
    // Without this check two empty traces would compare equal and the test would pass with nothing
    // read.
    EXPECT_FALSE(r.straight.empty()) << steps;
    EXPECT_EQ(r.again, r.straight) << steps;
  }
}

}  // namespace
}  // namespace ffttest
