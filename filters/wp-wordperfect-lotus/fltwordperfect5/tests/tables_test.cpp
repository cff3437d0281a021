// Tab sets, tabs and indents, and tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "harness.hpp"

namespace wp5test {
namespace {

using sf::host::BreakPolicy;
using sf::host::StepResult;

const std::string kText = "SO_CLASS_TEXT";
const std::string kTab = "SOEMITSPECIAL code=SO_SPECIAL_TAB class=SO_CLASS_TEXT";

// The calls of a table in short: text runs in quotes, breaks by name,
// row and cell definitions with their merge flags.
Lines Shape(const Lines& lines) {
  Lines out;
  std::string text;
  const auto flush = [&] {
    if (!text.empty()) out.push_back("'" + text + "'");
    text.clear();
  };
  for (const std::string& l : lines) {
    if (l.rfind("SOEMITCHAR", 0) == 0) {
      const size_t q = l.find('\'');
      if (q != std::string::npos) text += l[q + 1];
      continue;
    }
    std::string item;
    if (l == "SOBEGINTABLE" || l == "SOENDTABLE") item = l;
    if (l.rfind("SOBREAK code=SO_BREAK_", 0) == 0) item = l.substr(22, l.find(' ', 22) - 22);
    if (l.rfind("SODEFINEROW", 0) == 0) item = "row cells=" + l.substr(l.find("cells=") + 6);
    if (l.rfind("SODEFINECELL", 0) == 0) item = "cell " + l.substr(l.find("merge=") + 6, 6);
    if (l == kTab) item = "tab";
    if (item.empty()) continue;
    flush();
    out.push_back(item);
  }
  flush();
  return out;
}

TEST(Wp5Tables, ThreeByThreeWithSpansBordersShadingNotesAndADecimalCell) {
  const Lines expected = {
      "'Before the table.'", "PARAGRAPH", "SOBEGINTABLE",
      // the first row: one cell over three columns, no row end before it
      "'Spanning three'", "CELLEND", "CELLEND", "CELLEND", "row cells=3", "cell 0x0002", "cell 0x0003",
      "cell 0x0001", "ROWEND",
      // the second: a cell over two rows, a note in a cell, a decimal cell
      // with its stop and tab
      "'Two rows'", "CELLEND", "'Bold'", "SUBDOCBEGIN", "'A note in a bold cell.'", "SUBDOCEND", "CELLEND", "tab", "'12.50'", "CELLEND",
      "row cells=3", "cell 0x0008", "cell 0x0000", "cell 0x0000", "ROWEND",
      // the third: the first cell joined with the one above
      "CELLEND", "'Right'", "CELLEND", "tab", "'3.1'", "CELLEND", "row cells=3",
      "cell 0x0004", "cell 0x0000", "cell 0x0000", "ROWEND", "SOENDTABLE", "PARAGRAPH", "'After the table.'",
      "PARAGRAPH", "EOF"};
  for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every(), BreakPolicy::EveryNth(2)}) {
    const auto r = Trace(TableDocument(), 1038, policy);
    ASSERT_EQ(r.end, StepResult::Ended) << r.message;
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_EQ(Shape(r.lines), expected) << static_cast<int>(policy.kind) << " " << policy.n;
  }
  const Lines lines = Trace(TableDocument()).lines;
  // Borders and shading of the second row's first cell, the decimal stop.
  const Lines cells = Only(lines, "SODEFINECELL");
  ASSERT_EQ(cells.size(), 9u);
  EXPECT_NE(cells[3].find("shading=127 left={width=21 color=0x00FF0000 style=SO_BORDER_SINGLE} "
                          "right={width=21 color=0x00FF0000 style=SO_BORDER_SINGLE}"),
            std::string::npos)
      << cells[3];
  EXPECT_NE(cells[3].find("top={width=21"), std::string::npos) << cells[3];
  EXPECT_NE(cells[4].find("shading=0 left={width=0"), std::string::npos) << cells[4];
  EXPECT_EQ(Only(lines, "SODEFINEROW")[1],
            "SODEFINEROW left=0 height=288 rule=SO_ROWHEIGHT_ATLEAST gap=72 align=SO_ALIGN_LEFT cells=3");
  // The decimal cell: a list of one stop, then the tab.
  const Lines stops = Only(lines, "SODEFINETABSTOP");
  ASSERT_EQ(stops.size(), 2u);
  const auto decimal = std::find(lines.begin(), lines.end(), stops.front());
  ASSERT_LT(decimal + 2, lines.end());
  EXPECT_EQ(*(decimal + 1), "SOENDTABSTOPS");
  EXPECT_EQ(*(decimal + 2), kTab);
  EXPECT_EQ(stops.front(),
            "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x0020 ' ' position=2052}");
}

// Columns beyond the 32 the records hold, and cell and column numbers far
// beyond them, are read past without reaching outside the records.
TEST(Wp5Tables, MoreThanThirtyTwoColumnsAndLargeCellNumbers) {
  std::vector<Wp5Codes::Column> columns(40, Wp5Codes::Column{600, 1u << 12, 2});
  Wp5Builder b;
  b.Variable(0xD2, 11, Wp5Codes::TableDefinition(columns));
  b.Variable(0xDC, 1, Wp5Codes::RowStart({0, 0, {{100, 011, 0111}}}));
  b.Variable(0xDC, 0, Wp5Codes::CellStart({0, 200, 60, 60}));
  b.Variable(0xDC, 0, Wp5Codes::CellStart({0, 31, 40, 1}));
  b.Text("x");
  b.Variable(0xDC, 1, Wp5Codes::RowStart({}));
  b.Variable(0xDC, 2, {});
  b.Text("z");
  const auto r = Trace(b.Build());
  ASSERT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  const Lines rows = Only(r.lines, "SODEFINEROW");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find("cells=32"), std::string::npos) << rows[0];
  EXPECT_EQ(Only(r.lines, "SODEFINECELL").size(), 64u);
  EXPECT_EQ(Body(r.lines).back(), Char('z'));
}

// A definition inside a table ends the table in force before the next
// begins; the fuzzer's input that found it ends in damaged data.
TEST(Wp5Tables, ADefinitionInsideATableEndsIt) {
  Wp5Builder b;
  b.Variable(0xD2, 11, Wp5Codes::TableDefinition({{}}));
  b.Variable(0xDC, 1, Wp5Codes::RowStart({})).Text("a");
  b.Variable(0xD2, 11, Wp5Codes::TableDefinition({{}}));
  b.Variable(0xDC, 1, Wp5Codes::RowStart({})).Text("b").Variable(0xDC, 2, {});
  const auto r = Trace(b.Build());
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Only(r.lines, "SOBEGINTABLE").size(), 2u);
  EXPECT_EQ(Only(r.lines, "SOENDTABLE").size(), 2u);

  std::ifstream in(std::string(WP5_FIXTURES_DIR) + "/tableagain.wp", std::ios::binary);
  const Bytes found((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(found.empty());
  const auto f = Trace(found);
  EXPECT_TRUE(f.faults.empty()) << f.faults.front();
  EXPECT_EQ(f.end, StepResult::Failed);
  EXPECT_EQ(Only(f.lines, "SOBEGINTABLE").size(), Only(f.lines, "SOENDTABLE").size());
}

// Cut anywhere, a document with a table or a note still closes them.
TEST(Wp5Tables, ADocumentCutAnywhereEndsBalanced) {
  for (const Bytes& whole : {TableDocument(), NotesDocument()}) {
    for (size_t size = whole.size() / 2; size < whole.size(); ++size) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      const auto r = Trace(cut);
      EXPECT_TRUE(r.faults.empty()) << size << ": " << r.faults.front();
      EXPECT_EQ(Only(r.lines, "SOBEGINTABLE").size(), Only(r.lines, "SOENDTABLE").size()) << size;
      EXPECT_EQ(Only(r.lines, "SOBREAK code=SO_BREAK_SUBDOCBEGIN").size(),
                Only(r.lines, "SOBREAK code=SO_BREAK_SUBDOCEND").size())
          << size;
    }
  }
}

// ---- tabs and indents ----

Bytes Positions(uint16_t first, uint16_t step, size_t count) {
  std::vector<uint16_t> p;
  for (size_t i = 0; i < count; ++i) p.push_back(static_cast<uint16_t>(first + step * i));
  Wp5Builder b;
  b.Variable(0xD0, 4, Wp5Codes::TabSet(p, {}, false, 0));
  return b.body();
}

TEST(Wp5Tabs, TrailingDefaultStopsAreDropped) {
  // 40 left stops half an inch apart: the first two stay.
  EXPECT_EQ(Only(BodyOf(Positions(600, 600, 40)), "SODEFINETABSTOP"),
            (Lines{"SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0020 ' ' position=720}",
                   "SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0020 ' ' position=1440}"}));
  // A right stop in the run is kept, and the walk goes on below it.
  Wp5Builder b;
  std::vector<uint16_t> p = {600, 1200, 1800, 2400};
  b.Variable(0xD0, 4, Wp5Codes::TabSet(p, {0, 0, 0, 2}, false, 0));
  EXPECT_EQ(Only(Body(Trace(b.Build()).lines), "SODEFINETABSTOP").size(), 3u);
}

TEST(Wp5Tabs, AbsoluteStopsLoseTheMarginAndRelativeOnesTheOffset) {
  Wp5Builder absolute;
  absolute.Variable(0xD0, 4, Wp5Codes::TabSet({1800, 3000}, {1, 7}));
  EXPECT_EQ(Only(Body(Trace(absolute.Build()).lines), "SODEFINETABSTOP"),
            (Lines{"SODEFINETABSTOP stop={type=SO_TAB_CENTER alignChar=0x0000 leaderChar=0x0020 ' ' position=720}",
                   "SODEFINETABSTOP stop={type=SO_TAB_DECIMAL alignChar=0x002E '.' leaderChar=0x002E '.' "
                   "position=2160}"}));
  Wp5Builder relative;
  relative.Variable(0xD0, 4, Wp5Codes::TabSet({300, 1800}, {}, false, 600));
  EXPECT_EQ(Only(Body(Trace(relative.Build()).lines), "SODEFINETABSTOP"),
            (Lines{"SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0020 ' ' position=1440}"}));
}

// Without a tab set no list is ever sent, and tabs go on by half inches
// from the left indent.
TEST(Wp5Tabs, WithoutATabSetTabsStepHalfAnInch) {
  Wp5Builder b;
  b.Text("abcdef");  // 6 x 144 twips
  b.Fixed(0xC1, {0, 0, 0, 0, 0, 0, 0}).Fixed(0xC2, {0, 0, 0, 0, 0, 0, 0, 0, 0}).Text("x").ParagraphEnd();
  const Lines body = Body(Trace(b.Build(), 1038, BreakPolicy::Every()).lines);
  EXPECT_TRUE(Only(body, "SOBEGINTABSTOPS").empty());
  EXPECT_EQ(Only(body, "SOSETPARAINDENTS").front(), "SOSETPARAINDENTS left=2160 right=0 firstLine=0");
}

TEST(Wp5Tabs, CentringOnlyAtALineStart) {
  const Bytes centre = Wp5Builder::FixedBytes(0xC1, {0xE0, 0, 0, 0, 0, 0, 0});
  const Bytes right = Wp5Builder::FixedBytes(0xC1, {0x60, 0, 0, 0, 0, 0, 0});
  const auto area = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  EXPECT_EQ(Only(BodyOf(area({centre, {'a'}})), "SOSETPARAALIGN"), Lines{"SOSETPARAALIGN align=SO_ALIGN_CENTER"});
  EXPECT_EQ(Only(BodyOf(area({right, {'a', 0x0A}})), "SOSETPARAALIGN"),
            (Lines{"SOSETPARAALIGN align=SO_ALIGN_RIGHT", "SOSETPARAALIGN align=SO_ALIGN_LEFT"}));
  EXPECT_TRUE(Only(BodyOf(area({{'a'}, centre})), "SOSETPARAALIGN").empty());
  // A cell starts a line: after a cell with text, centring at the next
  // cell's start centres, wherever the host stopped.
  Wp5Builder b;
  b.Variable(0xD2, 11, Wp5Codes::TableDefinition({{}, {}}));
  b.Variable(0xDC, 1, Wp5Codes::RowStart({}));
  b.Variable(0xDC, 0, Wp5Codes::CellStart({}));
  b.Text("a");
  b.Variable(0xDC, 0, Wp5Codes::CellStart({0, 1, 1, 1}));
  b.Raw(centre).Text("b").Variable(0xDC, 2, {});
  for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
    const Lines body = Body(Trace(b.Build(), 1038, policy).lines);
    const Lines aligns = Only(body, "SOSETPARAALIGN align=SO_ALIGN_CENTER");
    EXPECT_EQ(aligns.size(), 1u) << static_cast<int>(policy.kind);
  }
}

TEST(Wp5Tabs, TabInACellWithFlagsFourIsSpecialEleven) {
  Wp5Builder b;
  b.Variable(0xD2, 11, Wp5Codes::TableDefinition({{}}));
  b.Fixed(0xC1, {4, 0, 0, 0, 0, 0, 0}).Variable(0xDC, 2, {});
  EXPECT_EQ(Only(Body(Trace(b.Build()).lines), "SOEMITSPECIAL"), Lines{Special("SO_SPECIAL_GROUPTAB", kText)});
}

}  // namespace
}  // namespace wp5test
