// The open, the record headers and classes, text codes, attributes, ruler
// lines, sub-document marks, the ends of the data, and returns.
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

namespace en3test {
namespace {

using namespace wp::tracetest;
using namespace std::string_literals;
using namespace std::string_view_literals;

constexpr uint16_t kFileId = 1046;

sf::host::TraceResult Trace(const Bytes& bytes) {
  return sf::host::TraceDocument(EN3_PLUGIN, bytes, kFileId, sf::host::BreakPolicy::Sections());
}

std::string TextOf(const Bytes& bytes) {
  sftest::TextMarks marks;
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "|"}, {"SO_BREAK_EOF", "$"}, {"SO_BREAK_SUBDOCBEGIN", "<"},
                  {"SO_BREAK_SUBDOCEND", ">"}};
  return sftest::TraceText(Trace(bytes).lines, marks);
}

std::string Stop(const char* type, int position, const char* align = "0x0000") {
  return std::string("SODEFINETABSTOP stop={type=") + type + " alignChar=" + align + " leaderChar=0x0000 position=" +
         std::to_string(position) + "}";
}

TEST(Enable3Open, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(EN3_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 660);
  EXPECT_EQ(info.privateDataSize, 669);
  EXPECT_EQ(info.value3, 0);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1046}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "10:40:17");
  const auto r = Trace(LetterDocument());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "Enable Word Processor 3.x");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

TEST(Enable3Open, TheStoredFixturesAreWhatTheWriterMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(EN3_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltenable3_fixtures";
  }
}

// Byte 5 of 64 or more is a variant not read; a file too short has no
// header.
TEST(Enable3Open, TheVersionByte) {
  EXPECT_TRUE(Trace(Writer(63).Line(kEnds, "x").End().Build()).opened);
  for (const Bytes& b : {Writer(64).Line(kEnds, "x").End().Build(), Bytes(5, 0), Bytes{}}) {
    EXPECT_FALSE(Trace(b).opened);
  }
  std::string error;
  auto plugin = sf::host::Plugin::Load(EN3_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  sf::host::MemoryFile file(Writer(64).End().Build());
  sf::host::Document doc(plugin, file);
  EXPECT_FALSE(doc.Open(kFileId, ""));
  EXPECT_EQ(doc.openResult(), -7);
}

// Record headers and the classes of their flags.
TEST(Enable3Records, HeadersAndClasses) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string text;
  };
  const Case cases[] = {
      {"0x00 0xFF 0x00 ends a paragraph", Writer().Line(kGoesOn, "a").Raw("\x00\xFF\x00"s).Line(kEnds, "b").End().Build(),
       "a|b|$"},
      {"0xFF 0xFF 0xFF ends the document", Writer().Line(kEnds, "a").End().Line(kEnds, "b").Build(), "a|$"},
      {"the end of the data at a header", Writer().Line(kEnds, "a").Line(kEnds, "b").Build(), "a|b|$"},
      {"lines that go on", Writer().Line(kGoesOn, "one ").Line(kGoesOn, "two ").Line(kEnds, "three").End().Build(),
       "one two three|$"},
      // (a skipped record ends a paragraph)
      {"skip records and flag 0x50", Writer().Skip("xyz").Line(0x50, "", "hidden").Line(kEnds, "a").End().Build(),
       "|a|$"},
      {"a text count above the length", Writer().Raw("\x10\xFF\x03\x09" "ab"s).Line(kEnds, "x").End().Build(),
       "abx|$"},
      {"a record sharing the flag before it", Writer().Line(kEnds, "a").Raw("\x01" "b"s).End().Build(), "a|b|$"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.bytes), c.text) << c.what;
}

TEST(Enable3Text, CodesAndAttributes) {
  const Lines lines = Trace(Writer()
                                .Line(kEnds, "\xF4\x05-|\xF4\x02\t|\xF8\x04" "bold\xF8\xF4\x01\x02" "still\xF8\x00 plain"sv)
                                .Line(kEnds, "\xF8\xD2" "sub\xF8\xC4" "sub off, bold on\xF8\x00"sv)
                                .End()
                                .Build())
                        .lines;
  EXPECT_EQ(sftest::TraceText(lines), "-----|\t\t|boldstill plain\nsubsub off, bold on\n");
  EXPECT_EQ(sftest::TraceLinesOf(lines, {"SOSETCHARATTR"}).size(), 10u + 6u);  // two read starts' five
  const Lines changes = After(lines, "SOSETFONTHEIGHT halfPoints=24");
  // (0xC4 after a subscript code: subscript off, its flag left set, so the
  // 0x00 after it sends it off again)
  EXPECT_EQ(sftest::TraceLinesOf(changes, {"SOSETCHARATTR"}),
            (Lines{"SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON", "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF",
                   "SOSETCHARATTR attr=SO_ATTR_SUBSCRIPT state=SO_ON", "SOSETCHARATTR attr=SO_ATTR_SUBSCRIPT state=SO_OFF",
                   "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON", "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_ON",
                   "SOSETCHARATTR attr=SO_ATTR_SUPERSCRIPT state=SO_ON", "SOSETCHARATTR attr=SO_ATTR_SUBSCRIPT state=SO_OFF",
                   "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF", "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_OFF",
                   "SOSETCHARATTR attr=SO_ATTR_SUPERSCRIPT state=SO_OFF"}));
  const Lines indent = Trace(Writer().Ruler("--L----R").Line(kEnds, "\xF5\x03x").End().Build()).lines;
  EXPECT_NE(IndexOf(indent, "SOSETPARAINDENTS left=720 right=0 firstLine=720"), indent.size());
}

// A run gives its characters up to 40 for each text byte of its line.
TEST(Enable3Text, RunsInProportion) {
  const auto dashes = [](const std::string& text) {
    const std::string t = TextOf(Writer().Line(kEnds, text).End().Build());
    return static_cast<size_t>(std::count(t.begin(), t.end(), '-'));
  };
  EXPECT_EQ(dashes("\xF4\xFF-"), 120u);
  EXPECT_EQ(dashes("abcdefgh\xF4\xFF-"), 255u);
  EXPECT_EQ(dashes("\xF4\x50-\xF4\xFF-"), 80u + 160u);
}

// A ruler line: 'L' at 0, 'T' at 5, 'N' at 10, 'J' at 15.
TEST(Enable3Rulers, ARulerLine) {
  const Lines lines = Trace(Writer().Ruler("L----T----N----J").Line(kEnds, "x").End().Build()).lines;
  const Lines ruler = After(lines, "SOSETFONTHEIGHT halfPoints=24");
  const Lines expected = {"SOSETMARGINS left=0 right=2160",
                          "SOSETPARAINDENTS left=0 right=0 firstLine=0",
                          "SOBEGINTABSTOPS",
                          Stop("SO_TAB_LEFT", 720),
                          Stop("SO_TAB_DECIMAL", 1440, "0x002E '.'"),
                          "SOENDTABSTOPS",
                          "SOSETPARAALIGN align=SO_ALIGN_JUSTIFY"};
  ASSERT_GE(ruler.size(), expected.size());
  EXPECT_EQ(Lines(ruler.begin(), ruler.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

TEST(Enable3Rulers, Runs) {
  // 'L', a run of five 'T', '-', a run of four 'N', two '-', a run of five
  // '^', a run of three 'X', three '-', 'R'.
  const Lines lines = Trace(Writer().Ruler("L\xF4\x05T-\xF4\x04N--\xF4\x05^\xF4\x03X---R").Line(kEnds, "x").End().Build())
                          .lines;
  const Lines stops = sftest::TraceLinesOf(After(lines, "SOSETFONTHEIGHT halfPoints=24"), {"SODEFINETABSTOP"});
  const Lines expected = {Stop("SO_TAB_LEFT", 144),  Stop("SO_TAB_LEFT", 288),  Stop("SO_TAB_LEFT", 432),
                          Stop("SO_TAB_LEFT", 576),  Stop("SO_TAB_LEFT", 720),  Stop("SO_TAB_DECIMAL", 1440, "0x002E '.'"),
                          Stop("SO_TAB_CENTER", 2160), Stop("SO_TAB_LEFT", 2592)};
  EXPECT_EQ(stops, expected);
  // A run of 255 'T' keeps 40 stops (each read's start sends them all).
  const Lines many = Trace(Writer().Ruler("L\xF4\xFFT").Line(kEnds, "x").End().Build()).lines;
  EXPECT_EQ(sftest::TraceLinesOf(After(many, "SOSETFONTHEIGHT halfPoints=24"), {"SODEFINETABSTOP"}).size(), 40u);
}

// Empty lines of one byte each after a ruler of many stops, read with a stop
// at every break: each read's start sends the stops again, and the output
// stays within 64 calls a byte.
TEST(Enable3Rulers, OutputStaysInProportion) {
  Writer w;
  w.Ruler("L\xF4\xFFT").Line(kEnds, "a").Raw(std::string(5000, '\0')).End();
  const Bytes bytes = w.Build();
  const auto r = sf::host::TraceDocument(EN3_PLUGIN, bytes, kFileId, sf::host::BreakPolicy::Every());
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.lines.back(), kEof);
  EXPECT_LT(r.lines.size(), 64 * bytes.size());
}

TEST(Enable3SubDocuments, Marks) {
  EXPECT_EQ(TextOf(NotesDocument()), "<Header text|>Body|<A footnote|>\fSecond page|<Footer text|>$");
  EXPECT_EQ(sftest::TraceLinesOf(Trace(NotesDocument()).lines, {"SOSETSUBDOCTYPE"}),
            (Lines{"SOSETSUBDOCTYPE kind=SO_SUBDOC_HEADER detail=3", "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTNOTE detail=1",
                   "SOSETSUBDOCTYPE kind=SO_SUBDOC_FOOTER detail=3"}));
}

// Every cut of the fixtures ends with the end break.
TEST(Enable3Ends, EveryCutEndsTheDocument) {
  for (const Fixture& f : Fixtures()) {
    for (size_t n = 6; n < f.bytes.size(); ++n) {
      const auto r = Trace(Bytes(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(n)));
      ASSERT_TRUE(r.opened) << f.name << " " << n;
      ASSERT_FALSE(r.lines.empty()) << f.name << " " << n;
      EXPECT_EQ(r.lines.back(), kEof) << f.name << " " << n;
    }
  }
}

// Returns at the stops of the fixtures, across later rulers.
TEST(Enable3Places, AReturnReadsTheSameAgain) {
  for (const Fixture& f : Fixtures()) {
    const Lines all = sftest::TraceLinesOf(Trace(f.bytes).lines, {"SOBREAK"});
    const auto breaks = static_cast<size_t>(std::count(all.begin(), all.end(), "SOBREAK code=SO_BREAK_PARAGRAPH info=0"));
    for (int steps : {1, 2, 3, 5, 7}) {
      if (static_cast<size_t>(steps) >= breaks) continue;
      const Return r = ReadAfterReturnTo(EN3_PLUGIN, kFileId, f.bytes, steps);
      ASSERT_FALSE(r.straight.empty()) << f.name << " " << steps;
      EXPECT_EQ(sftest::TraceText(r.again), sftest::TraceText(r.straight)) << f.name << " " << steps;
    }
  }
}

}  // namespace
}  // namespace en3test
