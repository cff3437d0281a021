// The open, the line windows, the escapes, indents and attributes, the end
// of the data, and returns to places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace qatest {
namespace {

using namespace wp::tracetest;
using sf::host::BreakPolicy;

constexpr uint16_t kFileId = 1040;
const std::string kParagraph = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";
const std::string kTruncated = "SOREPORTERROR error=SO_ERROR_TRUNCATED";

sf::host::TraceResult Trace(const Spec& s, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(QA_PLUGIN, Build(s), kFileId, policy);
}

// Characters, '|' for paragraph breaks, '^' for page breaks, '~' soft hyphens.
std::string TextOf(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (line.rfind("SOEMITCHAR", 0) == 0) {
      out += static_cast<char>(std::stoi(line.substr(line.find("=0x") + 3, 4), nullptr, 16));
    } else if (line == kParagraph) {
      out += '|';
    } else if (line.find("SO_SPECIAL_PAGEBREAK") != std::string::npos) {
      out += '^';
    } else if (line.find("SO_SPECIAL_SOFTHYPHEN") != std::string::npos) {
      out += '~';
    }
  }
  return out;
}

TEST(QandAWriteOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(QA_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 21);
  EXPECT_EQ(info.privateDataSize, 499);
  EXPECT_EQ(info.value3, 0);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "11:10:54");
  const auto r = Trace(Letter());
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "Q&A Write");
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_WORDPROCESSOR);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

TEST(QandAWriteOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(QA_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltqandawrite_fixtures";
    const auto r = sf::host::TraceDocument(QA_PLUGIN, f.bytes, kFileId);
    EXPECT_TRUE(r.opened) << f.name;
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << f.name;
    EXPECT_TRUE(r.faults.empty()) << f.name << ": " << r.faults.front();
  }
}

TEST(QandAWriteOpen, RefusedAndEmpty) {
  Bytes b = Build(Letter());
  b[3] = 'X';
  EXPECT_EQ(sf::host::TraceDocument(QA_PLUGIN, b, kFileId).openResult, -1);
  Spec past = Letter();
  past.firstLine = static_cast<int>(past.lines.size()) + 1;
  EXPECT_EQ(Trace(past).openResult, -1);
  // The first line equal to the number of lines: the end at once.
  Spec at = Letter();
  at.firstLine = static_cast<int>(at.lines.size());
  const auto r = Trace(at);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(TextOf(r.lines), "");
  EXPECT_EQ(r.lines.back(), kEof);
}

// The text, the escapes and what they send.
TEST(QandAWriteText, Escapes) {
  const Lines lines = Trace(Letter()).lines;
  EXPECT_EQ(TextOf(lines),
            "Dear reader,|Indented bold|still bold and plain, a line going on|Centred title|Right aligned|Double spaced under it x2 "
            "H2O struck|Font four, soft~hyphen, args|Right indent^After the page break.|Second paragraph, same "
            "line.|Last line without an end");
  EXPECT_NE(IndexOf(lines, "SOSETPARASPACING rule=SO_SPACING_EXACT line=480 before=0 after=0"), lines.size());
  EXPECT_NE(IndexOf(lines, "SOSELECTFONT number=4"), lines.size());
  EXPECT_NE(IndexOf(lines, "SOSETPARAALIGN align=SO_ALIGN_CENTER"), lines.size());
  EXPECT_NE(IndexOf(lines, "SOSETCHARATTR attr=SO_ATTR_STRIKEOUT state=SO_ON"), lines.size());
  // Indents: left margin 10 + 5, first line 10 + 8.
  EXPECT_NE(IndexOf(lines, "SOSETPARAINDENTS left=2160 right=0 firstLine=2592"), lines.size());
}

TEST(QandAWriteText, SpacingFontsAndSpaces) {
  const std::pair<std::string, std::string> spacing[] = {{"3x", "720"}, {"9x", "2160"}, {"0x", "240"}};
  for (const auto& [arg, twips] : spacing) {
    const Lines lines = Trace(Paragraphs({Esc(0x24) + arg + "a"})).lines;
    EXPECT_NE(IndexOf(lines, "SOSETPARASPACING rule=SO_SPACING_EXACT line=" + twips + " before=0 after=0"),
              lines.size())
        << arg;
  }
  for (int code = 0x88; code <= 0x8F; ++code) {
    const Lines lines = Trace(Paragraphs({Esc(code) + "a"})).lines;
    EXPECT_NE(IndexOf(lines, "SOSELECTFONT number=" + std::to_string(code - 0x87)), lines.size()) << code;
  }
  // At most 249 spaces are skipped after a centring code.
  const std::string text = TextOf(Trace(Paragraphs({Esc(0x41) + std::string(300, ' ') + "x"})).lines);
  EXPECT_EQ(text, std::string(51, ' ') + "x|");
}

// A paragraph end sends the indents only when they changed.
TEST(QandAWriteText, IndentsOnlyWhenChanged) {
  Spec s = Paragraphs({Esc(0x21) + "\x02\x02" "a", Esc(0x21) + "\x02\x02" "b", "c"});
  const Lines lines = Trace(s).lines;
  EXPECT_EQ(sftest::CountStartingWith(lines, "SOSETPARAINDENTS left=1728"), 1u);
  EXPECT_EQ(sftest::CountStartingWith(lines, "SOSETPARAINDENTS left=1440"), 1u);  // back to the margin for "c"
}

// Line 49 to line 50 loads the second window and goes on at its first
// entry's text, past bytes no line holds.
TEST(QandAWriteText, TheSecondWindow) {
  const std::string text = TextOf(Trace(Long()).lines);
  EXPECT_NE(text.find("Line 48 Line 49 Line 50|"), std::string::npos);
  EXPECT_EQ(text.find('#'), std::string::npos);
  EXPECT_NE(text.find("Line 119|"), std::string::npos);
}

// A line that runs past the end of the file: the document ends.
TEST(QandAWriteText, ALineCutByTheEndOfTheData) {
  const auto r = Trace(Cut());
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(TextOf(r.lines), "First.|Second.|");
  EXPECT_NE(IndexOf(r.lines, kTruncated), r.lines.size());
  EXPECT_EQ(r.lines.back(), kEof);
  EXPECT_EQ(r.end, sf::host::StepResult::Ended);
}

TEST(QandAWritePlaces, AReturnReadsTheSameAgain) {
  for (const Fixture& f : Fixtures()) {
    const int breaks = static_cast<int>(sftest::CountStartingWith(sf::host::TraceDocument(QA_PLUGIN, f.bytes, kFileId).lines, kParagraph));
    for (int steps : {1, 2, breaks / 2, breaks - 1}) {
      if (steps < 1 || steps >= breaks) continue;
      const Return r = ReadAfterReturnTo(QA_PLUGIN, kFileId, f.bytes, steps);
      EXPECT_FALSE(r.straight.empty()) << f.name << " " << steps;
      EXPECT_EQ(r.again, r.straight) << f.name << " " << steps;
    }
  }
}

// A return to the break of a paragraph end inside a line after bold was
// switched on in it keeps bold, and the seek itself sends nothing.
TEST(QandAWritePlaces, AReturnInsideALineKeepsItsAttributes) {
  Spec s;
  std::string first = "a";
  first += Esc(0x80) + "b" + Esc(0x01) + "c" + Esc(0x90) + Esc(0x01);
  std::string second = "d";
  second += Esc(0x01);
  s.lines = {{first}, {second}};
  const Bytes bytes = Build(s);
  std::string error;
  auto plugin = sf::host::Plugin::Load(QA_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  sf::host::MemoryFile file(bytes);
  sf::host::TraceSink trace;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&trace);
  doc.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(kFileId, ""));
  ASSERT_EQ(doc.Step(), sf::host::StepResult::Stopped);
  const auto mark = doc.Mark();
  ASSERT_TRUE(mark);
  doc.ReadToEnd();
  const size_t before = trace.lines().size();
  ASSERT_TRUE(doc.Restore(*mark)) << doc.message();
  EXPECT_EQ(trace.lines().size(), before);  // the return sends nothing
  doc.Step();
  const Lines again = Slice(trace.lines(), before, trace.lines().size());
  EXPECT_NE(IndexOf(again, "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON"), again.size());
  EXPECT_EQ(TextOf(again), "c|");
}

// A 120-line document returns to line 75 after reading to the end.
TEST(QandAWritePlaces, ALaterWindowAfterTheEnd) {
  const Bytes bytes = Build(Long());
  const Return r = ReadAfterReturnTo(QA_PLUGIN, kFileId, bytes, 25);  // the 25th paragraph ends at line 74
  EXPECT_EQ(r.again, r.straight);
  EXPECT_EQ(TextOf(r.straight).rfind("Line 75 ", 0), 0u);
}

}  // namespace
}  // namespace qatest
