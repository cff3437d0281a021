// The open (the margin line), lines and their breaks, dot commands as
// markup, and returns to places.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace pcftest {
namespace {

using namespace wp::tracetest;

constexpr uint16_t kFileId = 1043;
const std::string kParagraph = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";
const std::string kBlank = Char(' ');

sf::host::TraceResult Trace(const Bytes& bytes) {
  return sf::host::TraceDocument(PCF_PLUGIN, bytes, kFileId, sf::host::BreakPolicy::Sections());
}

// Everything after the read's margins, the end included.
Lines BodyOf(const Bytes& bytes) {
  const Lines lines = Trace(bytes).lines;
  size_t at = 0;
  while (at < lines.size() && lines[at].rfind("SOSETMARGINS", 0) != 0) ++at;
  return Slice(lines, at + 1, lines.size());
}

std::string TextOf(const Bytes& bytes) {
  sftest::TextMarks marks;
  marks.classChars = false;
  marks.breaks = {{"SO_BREAK_PARAGRAPH", "\n"}, {"SO_BREAK_EOF", "$"}};
  return sftest::TraceText(BodyOf(bytes), marks);
}

std::string MarkupOf(const Bytes& bytes) {
  std::string out;
  for (const std::string& line : sftest::TraceLinesOf(BodyOf(bytes), {"SOEMITCLASSCHAR"})) {
    EXPECT_NE(line.find("SO_CLASS_MARKUP"), std::string::npos) << line;
    const size_t at = line.find("character=0x");
    if (at != std::string::npos) out += static_cast<char>(std::strtoul(line.c_str() + at + 12, nullptr, 16));
  }
  return out;
}

TEST(PcFileOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(PCF_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 4);
  EXPECT_EQ(info.privateDataSize, 27);
  EXPECT_EQ(info.value3, 16);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "11:02:16");
  const auto r = Trace(LetterDocument());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "PC File 5.0 - Letter");
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

TEST(PcFileOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(PCF_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltpcfile_fixtures";
  }
}

// Every byte between the ';' and the ',' is a digit; the margin and its
// twips wrap in 32 bits. The first line is never text.
TEST(PcFileOpen, TheFirstLineGivesTheRightMargin) {
  struct Case {
    const char* first;
    int right;
  };
  for (const Case& c : {Case{"a;12,b\n", 1728}, Case{"a;,\n", 0}, Case{"TITLE;65,x;9,\n", 9360},
                        Case{"a;1x,\n", 82 * 144}, Case{"a;4294967296,\n", 0}, Case{"a;29826162,\n", 32}}) {
    const auto lines = Trace(Of(std::string(c.first) + "body\n")).lines;
    EXPECT_NE(IndexOf(lines, Margins(0, c.right)), lines.size()) << c.first;
    EXPECT_EQ(TextOf(Of(std::string(c.first) + "body\n")), "body \n $") << c.first;
  }
}

TEST(PcFileText, LinesEndInBreaks) {
  struct Case {
    const char* what;
    const char* bytes;
    Lines body;
  };
  const Case cases[] = {
      {"a line feed at the end", "a;1,\nab\n", {Char('a'), Char('b'), kBlank, kParagraph, kBlank, kEof}},
      {"three characters, no line feed", "a;1,\nabc", {Char('a'), Char('b'), Char('c'), kBlank, kParagraph, kEof}},
      {"two characters, no line feed", "a;1,\nab", {Char('a'), Char('b'), kBlank, kEof}},
      {"the data ends in the first line", "NAMES;12", {kBlank, kEof}},
      {"no ';' at all", "no margin\nat all\n", {kBlank, kEof}},
  };
  for (const Case& c : cases) EXPECT_EQ(BodyOf(Of(c.bytes)), c.body) << c.what;
}

// What goes out as text ('$' the end) and what as markup. The line feed
// clears the command mark, so every line it ends gets its blank.
TEST(PcFileText, DotCommandLinesAreMarkup) {
  struct Case {
    const char* line;
    const char* text;
    const char* markup;
  };
  const Case cases[] = {
      {".GR hi\n", " \n $", ".GR hi"},
      {"  .FO foot\n", "   \n $", ".FO foot"},
      {".EG\n.FF x\n", " \n \n $", ".EG.FF x"},
      {".gr hi\n", ".gr hi \n $", ""},
      {"x.GR\n", "x.GR \n $", ""},
      {".ab.FO z\n", ".ab \n $", ".FO z"},      // a second dot test at once
      {".G\r\n", ".G \n $", ""},               // a CR ends the test
      {"..GR\n", "..GR \n $", ""},
  };
  for (const Case& c : cases) {
    const Bytes bytes = Of(std::string("a;1,\n") + c.line);
    EXPECT_EQ(TextOf(bytes), c.text) << c.line;
    EXPECT_EQ(MarkupOf(bytes), c.markup) << c.line;
  }
  // A command line that the data ends: no blank, a paragraph break, the end.
  EXPECT_EQ(TextOf(Of("a;1,\n.GR")), "\n$");
  EXPECT_EQ(MarkupOf(Of("a;1,\n.GR")), ".GR");
}

TEST(PcFileText, ControlBytesAreDropped) {
  EXPECT_EQ(TextOf(Of("a;1,\nx\ty\x01z\r\n\x82\n")), "xyz \n\x82 \n $");
}

TEST(PcFilePlaces, AReturnReadsTheSameAgain) {
  for (int steps : {1, 3, 6}) {
    const Return r = ReadAfterReturnTo(PCF_PLUGIN, kFileId, LetterDocument(), steps);
    EXPECT_FALSE(r.straight.empty()) << steps;
    EXPECT_EQ(r.again, r.straight) << steps;
  }
}

// A read stopped at the break of a last line without a line feed: what is
// left is the end alone, after a return to that place too.
TEST(PcFilePlaces, AfterTheLastLinesBreakOnlyTheEndIsLeft) {
  const Return r = ReadAfterReturnTo(PCF_PLUGIN, kFileId, TailDocument(), 3);
  ASSERT_FALSE(r.straight.empty());
  EXPECT_EQ(r.straight.back(), kEof);
  EXPECT_EQ(sftest::TraceLinesOf(r.straight, {"SOEMITCHAR", "SOBREAK"}), Lines{kEof});
  EXPECT_EQ(r.again, r.straight);
}

}  // namespace
}  // namespace pcftest
