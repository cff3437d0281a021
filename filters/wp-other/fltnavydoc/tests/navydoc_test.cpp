// Escapes and control sequences, rulers, centring, the end of the data and
// returns to places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"
#include "wp/tracetest.hpp"

namespace navytest {
namespace {

using namespace wp::tracetest;

constexpr uint16_t kFileId = 1019;
const std::string kParagraph = "SOBREAK code=SO_BREAK_PARAGRAPH info=0";
const std::string kLeft = "SOSETPARAALIGN align=SO_ALIGN_LEFT";
const std::string kCentre = "SOSETPARAALIGN align=SO_ALIGN_CENTER";

sf::host::TraceResult Trace(const std::string& text) {
  return sf::host::TraceDocument(NAVY_PLUGIN, B(text), kFileId);
}

std::string TextOf(const Lines& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (line.rfind("SOEMITCHAR", 0) == 0) {
      out += static_cast<char>(std::stoi(line.substr(line.find("=0x") + 3, 4), nullptr, 16));
    } else if (line == kParagraph) {
      out += '|';
    }
  }
  return out;
}

std::string Attr(const char* a, bool on) {
  return std::string("SOSETCHARATTR attr=") + a + " state=" + (on ? "SO_ON" : "SO_OFF");
}

TEST(NavyDifOpen, AnswersAboutItself) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(NAVY_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 36);
  EXPECT_EQ(info.privateDataSize, 840);
  EXPECT_EQ(info.value3, 0);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{kFileId}));
  EXPECT_EQ(info.buildTime, "10:36:46");
  const auto r = Trace("x");
  ASSERT_TRUE(r.opened);
  EXPECT_STREQ(r.openInfo.typeName, "Navy DIF");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

TEST(NavyDifOpen, TheStoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    EXPECT_EQ(wpother::build::ReadFile(std::string(NAVY_FIXTURES_DIR) + "/" + f.name), f.bytes)
        << f.name << ": run fltnavydoc_fixtures";
    const auto r = sf::host::TraceDocument(NAVY_PLUGIN, f.bytes, kFileId);
    EXPECT_EQ(r.end, sf::host::StepResult::Ended) << f.name;
    EXPECT_TRUE(r.faults.empty()) << f.name << ": " << r.faults.front();
  }
}

// An empty file: the re-announcement, then the end.
TEST(NavyDifText, AnEmptyFile) {
  const Lines lines = Trace("").lines;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kEof);
  EXPECT_EQ(TextOf(lines), "");
  EXPECT_EQ(sftest::CountStartingWith(lines, "SOEMIT"), 0u);
}

TEST(NavyDifText, Attributes) {
  struct Case {
    std::string sequence;
    std::string call;  // empty: none
  };
  const Case cases[] = {{"22m", Attr("SO_ATTR_BOLD", false)},    {"022m", Attr("SO_ATTR_BOLD", false)},
                        {"122m", ""},                            {"4m", Attr("SO_ATTR_ITALIC", true)},
                        {"24m", Attr("SO_ATTR_ITALIC", false)},  {"9m", Attr("SO_ATTR_STRIKEOUT", true)},
                        {"29m", Attr("SO_ATTR_STRIKEOUT", false)}, {"1m", Attr("SO_ATTR_BOLD", true)}};
  for (const Case& c : cases) {
    std::string text = "a";
    text += Csi(c.sequence);
    text += 'b';
    const Lines lines = Trace(text).lines;
    EXPECT_EQ(TextOf(lines), "ab") << c.sequence;
    EXPECT_EQ(sftest::CountStartingWith(lines, "SOSETCHARATTR"), c.call.empty() ? 0u : 1u) << c.sequence;
    if (!c.call.empty()) {
      EXPECT_NE(IndexOf(lines, c.call), lines.size()) << c.sequence;
    }
  }
}

// Two centre commands in a paragraph: its end sends left; one: nothing,
// and the next centre command sends centre again.
TEST(NavyDifText, Centring) {
  Lines lines = Trace(Csi(" F") + "a" + Csi(" F") + "b" + kPara + "c").lines;
  size_t brk = IndexOf(lines, kParagraph);
  ASSERT_LT(brk + 1, lines.size());
  EXPECT_EQ(lines[brk + 1], kLeft);
  lines = Trace(Csi(" F") + "a" + kPara + Csi(" F") + "b").lines;
  brk = IndexOf(lines, kParagraph);
  EXPECT_EQ(IndexOf(lines, kLeft, brk), lines.size());
  EXPECT_EQ(sftest::CountStartingWith(lines, kCentre), 2u);
}

TEST(NavyDifText, ColumnsSpacingAndText) {
  // ESC [0 K: columns of 120, so 5 columns are 600 twips; ESC [1 K nothing.
  Lines lines = Trace(Csi("0 K") + Csi("5$@") + "x").lines;
  EXPECT_NE(IndexOf(lines, "SOSETPARAINDENTS left=600 right=720 firstLine=600"), lines.size());
  lines = Trace(Csi("1 K") + Csi("5$@") + "x").lines;
  EXPECT_NE(IndexOf(lines, "SOSETPARAINDENTS left=720 right=720 firstLine=720"), lines.size());
  lines = Trace(Csi("1$\\") + "x").lines;
  EXPECT_NE(IndexOf(lines, "SOSETPARASPACING rule=SO_SPACING_EXACT line=480 before=0 after=0"), lines.size());
  lines = Trace(Csi("01$\\") + "x").lines;
  EXPECT_EQ(sftest::CountStartingWith(lines, "SOSETPARASPACING rule=SO_SPACING_EXACT line=240"), 2u);  // the read's and the command's
  // ESC [;10;G is no ruler: the ';' ends it, the rest is text.
  lines = Trace(Csi(";10;G")).lines;
  EXPECT_EQ(TextOf(lines), "10;G");
  EXPECT_EQ(sftest::CountStartingWith(lines, "SOBEGINTABSTOPS"), 0u);
}

// A 'G' ruler after an 'N' ruler: only decimal stops, ten columns left of
// their numbers; a number right before the letter is not kept.
TEST(NavyDifText, Rulers) {
  Lines lines = Trace(Csi("5;10;15;N") + Csi("20;30G") + "x").lines;
  const size_t last = IndexOf(lines, "SOBEGINTABSTOPS", IndexOf(lines, "SOBEGINTABSTOPS") + 1);
  ASSERT_LT(last + 2, lines.size());
  EXPECT_EQ(lines[last + 1],
            "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x0020 ' ' position=1440}");
  EXPECT_EQ(lines[last + 2], "SOENDTABSTOPS");
  // 120 numbers keep 99.
  std::string many = "1";
  for (int i = 2; i <= 120; ++i) {
    many += ';';
    many += std::to_string(i % 90 + 1);
  }
  lines = Trace(Csi(many + ";N") + "x").lines;
  EXPECT_EQ(sftest::CountStartingWith(lines, "SODEFINETABSTOP"), 99u);
  EXPECT_EQ(TextOf(lines), "x");
}

// The end of the data inside a control sequence or a ruler ends it and
// then the document.
TEST(NavyDifText, TheEndOfTheData) {
  for (const std::string t : {"a\x1B", "a\x1B[", "a\x1B[1", "a\x1B[12", "a\x1B[1$", "a\x1B[5;10;", "a\x1B[0 "}) {
    const auto r = Trace(t);
    EXPECT_EQ(TextOf(r.lines), "a") << t;
    EXPECT_EQ(r.lines.back(), kEof) << t;
    EXPECT_TRUE(r.faults.empty()) << t;
  }
}

// A stop at a paragraph end: its resets have gone out; the next read
// re-announces the indents without the temporary indent.
TEST(NavyDifPlaces, AStopAfterTheResets) {
  const Lines lines =
      sf::host::TraceDocument(NAVY_PLUGIN, B(Csi("3$F") + "a" + kPara + "b"), kFileId, sf::host::BreakPolicy::Every())
          .lines;
  const size_t brk = IndexOf(lines, kParagraph);
  ASSERT_LT(brk + 1, lines.size());
  EXPECT_EQ(lines[brk + 1], "SOSETPARAINDENTS left=0 right=720 firstLine=0");
  EXPECT_EQ(TextOf(lines), "a|b");
}

TEST(NavyDifPlaces, AReturnReadsTheSameAgain) {
  for (const Fixture& f : Fixtures()) {
    const int breaks = static_cast<int>(sftest::CountStartingWith(sf::host::TraceDocument(NAVY_PLUGIN, f.bytes, kFileId).lines, kParagraph));
    for (int steps : {1, 2, breaks / 2, breaks - 1}) {
      if (steps < 1 || steps >= breaks) continue;
      const Return r = ReadAfterReturnTo(NAVY_PLUGIN, kFileId, f.bytes, steps);
      EXPECT_FALSE(r.straight.empty()) << f.name << " " << steps;
      EXPECT_EQ(r.again, r.straight) << f.name << " " << steps;
    }
  }
}

}  // namespace
}  // namespace navytest
