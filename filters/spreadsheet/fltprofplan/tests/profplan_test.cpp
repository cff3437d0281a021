// Professional Plan worksheets: the open and its refusals, sections by
// section number, titles in row 0 and column 0, number formats and the
// date and time styles, fill cells, texts, the host's column range, damaged
// files, stops and returns to places across sections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "pp_builder.hpp"
#include "sf/conformance/conformance.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using sf::host::BreakPolicy;
using sf::host::StepResult;
using sf::host::TraceResult;

constexpr uint16_t kFileId = 1413;

TraceResult Read(const pp::Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(PROFPLAN_PLUGIN, bytes, kFileId, policy);
}

std::vector<std::string> Lines(const TraceResult& r, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(r.lines, names);
}
std::vector<std::string> Cells(const TraceResult& r) { return Lines(r, {"SOEMITCELL", "SOEMITCELLTEXT"}); }

// The cells of each section, split at the section breaks.
std::vector<std::vector<std::string>> Sections(const TraceResult& r) {
  std::vector<std::vector<std::string>> out(1);
  for (const std::string& line : Lines(r, {"SOEMITCELL", "SOEMITCELLTEXT", "SOBREAK"})) {
    if (line.rfind("SOBREAK code=SO_BREAK_SECTION", 0) == 0) {
      out.emplace_back();
    } else if (line.rfind("SOBREAK", 0) != 0) {
      out.back().push_back(line);
    }
  }
  return out;
}

// The breaks that end sections and the document.
std::vector<std::string> EndBreaks(const TraceResult& r) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(r, {"SOBREAK"})) {
    if (line.find("SO_BREAK_CELL") == std::string::npos) out.push_back(line);
  }
  return out;
}

std::string Has(const std::string& line, const std::string& part) {
  return line.find(part) != std::string::npos ? "" : line + "\n  wants " + part;
}
bool IsEmpty(const std::string& cell) { return cell.find("SO_STORAGE_EMPTY") != std::string::npos; }

constexpr uint16_t kFill = 0x2000;  // bits 12-13 = 2: '='

// Two sections. Section 0: the sheet title, row titles (one indented, one
// an empty title with a fill format), columns 1 to 3 (titles of kinds 0, 1
// and 2), numbers in the column's format and a cell format's, a zero that
// gives way to a text, a fill cell, an error, a text of 300 characters.
// Section 1: two columns, a number in the default format and a text.
pp::Builder Plan() {
  pp::Builder b;
  b.Defaults(0x0042, 8).SheetTitle("Budget 1995");
  b.RowTitle(1, "Rent").RowTitle(2, "Food", 0, 2).RowTitle(3, "", kFill);
  b.Column(1, 0, "Jan", 0x0102, 10).Column(2, 0, "Feb", 0, 12, 14, 1).Column(3, 0, "Mar", 0, 0, 0, 2);
  b.Column(1, 1, "Q1").Column(2, 1, "Q2");
  b.Check(1, 2);
  b.Number(1, 1, 0, 1250).Number(2, 1, 0, 300.5, 19).CellFormat(3, 1, 0, kFill);
  b.Number(1, 2, 0, 0.0).Text(1, 2, 0, "n/a").CellFormat(2, 2, 0, 0x0082).Number(2, 2, 0, 0.25, 20);
  b.Text(4, 2, 0, std::string(300, 't'));
  b.Number(2, 3, 0, std::numeric_limits<double>::quiet_NaN());
  b.Number(1, 1, 1, 42).Text(2, 2, 1, "second");
  b.Settings(7, 2, 2, 2).End();
  return b;
}

TEST(ProfPlanSheet, OpenRefusesWhatIsNotAPlan) {
  ASSERT_TRUE(Read(Plan().bytes()).opened);
  pp::Bytes wrongType = Plan().bytes();
  wrongType[0] = 7;
  pp::Bytes wrongLength = Plan().bytes();
  wrongLength[2] = 10;
  pp::Builder negative;
  negative.Check(1, -1).Number(1, 1, 0, 1).End();
  pp::Builder negativeFirst;
  negativeFirst.Check(-5, 0).End();
  pp::Builder shortCheck;
  shortCheck.Check(1, 1, 4).End();
  for (const pp::Bytes& bad : {wrongType, wrongLength, negative.bytes(), negativeFirst.bytes(), shortCheck.bytes(),
                               pp::Bytes{6, 0, 12}}) {
    const TraceResult r = Read(bad);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.openResult, -2);
  }
  pp::Builder good;
  good.Check(0, 0).End();
  EXPECT_TRUE(Read(good.bytes()).opened);
}

TEST(ProfPlanSheet, SectionsTitlesAndCells) {
  const TraceResult r = Read(Plan().bytes());
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  EXPECT_EQ(Lines(r, {"SOSETDATEBASE"}),
            (std::vector<std::string>{"SOSETDATEBASE day=2415020 flag=1", "SOSETDATEBASE day=2415020 flag=1"}));
  EXPECT_EQ(EndBreaks(r), (std::vector<std::string>{"SOBREAK code=SO_BREAK_SECTION info=0",
                                                             "SOBREAK code=SO_BREAK_EOF info=0"}));
  EXPECT_EQ(Lines(r, {"SODEFINECOLUMN"}),
            (std::vector<std::string>{"SODEFINECOLUMN column={size=46 width=7 title=\"C0\"}",
                                      "SODEFINECOLUMN column={size=46 width=10 title=\"C1\"}",
                                      "SODEFINECOLUMN column={size=46 width=14 title=\"C2\"}",
                                      "SODEFINECOLUMN column={size=46 width=8 title=\"C3\"}",
                                      "SODEFINECOLUMN column={size=46 width=8 title=\"C0\"}",
                                      "SODEFINECOLUMN column={size=46 width=8 title=\"C1\"}",
                                      "SODEFINECOLUMN column={size=46 width=8 title=\"C2\"}",
                                      "SODEFINECOLUMN column={size=46 width=8 title=\"C3\"}"}));
  const auto sections = Sections(r);
  ASSERT_EQ(sections.size(), 2u);
  const std::vector<std::string>& s0 = sections[0];
  ASSERT_EQ(s0.size(), 4u * 4u + 3u);  // ends after the last cell, (4, 2)
  struct Want {
    size_t index;
    const char* part;
  };
  const Want wants0[] = {
      {0, "chars=\"Budget 1995\""},
      {1, "chars=\"Jan\""},
      {2, "chars=\"Feb\""},
      {3, "SO_STORAGE_EMPTY"},
      {4, "chars=\"Rent\""},
      {5, "storage=SO_STORAGE_DOUBLE display=SO_DISPLAY_CURRENCY flags=0x00000008 decimals=2 align=SO_CELLALIGN_RIGHT} attr=0x0000 value=1250}"},
      {6, "align=SO_CELLALIGN_LEFT attr=0x0000} count=3 chars=\"n/a\""},
      {7, "SO_STORAGE_EMPTY"},
      {8, "count=6 chars=\"  Food\""},
      {9, "value=300.5}"},
      {10, "display=SO_DISPLAY_PERCENT flags=0x00000000 decimals=2 align=SO_CELLALIGN_RIGHT} attr=0x0000 value=0.25}"},
      {11, "storage=SO_STORAGE_ERROR"},
      {12, "info={size=6 align=SO_CELLALIGN_FILL attr=0x0000} count=1 chars=\"=\""},
      {13, "align=SO_CELLALIGN_FILL attr=0x0000} count=1 chars=\"=\""},
      {14, "SO_STORAGE_EMPTY"},
      {16, "SO_STORAGE_EMPTY"},
      {18, "count=128 chars=\"ttt"},
  };
  for (const Want& w : wants0) EXPECT_EQ(Has(s0[w.index], w.part), "") << w.index;
  const std::vector<std::string> more = Lines(r, {"SOEMITCELLTEXTMORE"});
  ASSERT_EQ(more.size(), 1u);  // 251 of the 300: 128 + 123
  EXPECT_EQ(Has(more[0], "count=123 "), "");
  EXPECT_EQ(Has(more[0], "more=0"), "");
  const std::vector<std::string>& s1 = sections[1];
  ASSERT_EQ(s1.size(), 4u + 4u + 3u);
  EXPECT_TRUE(IsEmpty(s1[0]));
  EXPECT_EQ(Has(s1[1], "chars=\"Q1\""), "");
  EXPECT_EQ(Has(s1[2], "chars=\"Q2\""), "");
  EXPECT_TRUE(IsEmpty(s1[4]));
  EXPECT_EQ(Has(s1[5], "display=SO_DISPLAY_FIXED flags=0x00000008 decimals=2 align=SO_CELLALIGN_RIGHT} attr=0x0000 value=42}"), "");
  EXPECT_EQ(Has(s1[10], "chars=\"second\""), "");
}

// Format words, with the settings record's date and time styles.
TEST(ProfPlanSheet, NumberFormats) {
  struct Case {
    uint16_t format;
    uint8_t style, day, time24, time26;
    const char* part;
  };
  const Case cases[] = {
      {0x0103, 0, 0, 0, 0, "display=SO_DISPLAY_CURRENCY flags=0x00000008 decimals=3"},
      {0x4103, 0, 0, 0, 0, "display=SO_DISPLAY_CURRENCY flags=0x00000009 decimals=3"},
      {0x0081, 0, 0, 0, 0, "display=SO_DISPLAY_PERCENT flags=0x00000000 decimals=1"},
      {0x0021, 0, 0, 0, 0, "display=SO_DISPLAY_SCIENTIFIC flags=0x00000000 decimals=1"},
      {0x4040, 0, 0, 0, 0, "display=SO_DISPLAY_FIXED flags=0x00000009 decimals=0"},
      {0x0015, 0, 0, 0, 0, "display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0"},
      {0x0004, 0, 0, 0, 0, "display=SO_DISPLAY_FIXED flags=0x00000000 decimals=4"},
      {0x0200, 0, 0, 0, 0, "display=SO_DISPLAY_DATE flags=0x00214100 decimals=1672"},
      {0x0200, 4, 2, 0, 0, "display=SO_DISPLAY_DATE flags=0x00204200 decimals=136"},
      {0x0200, 10, 0, 0, 0, "display=SO_DISPLAY_DATE flags=0x0000C100 decimals=1032"},
      {0x0200, 11, 0, 0, 0, "display=SO_DISPLAY_DATE flags=0x00214100 decimals=1672"},
      {0x8200, 6, 0, 0, 0, "display=SO_DISPLAY_DATETIME flags=0x00034100 decimals=13320"},
      {0x8000, 0, 0, 0, 0, "display=SO_DISPLAY_TIME flags=0x00020000 decimals=4096"},
      {0x8000, 0, 0, 2, 0, "display=SO_DISPLAY_TIME flags=0x00040000 decimals=4096"},
      {0x8000, 0, 0, 0, 2, "display=SO_DISPLAY_TIME flags=0x00120000 decimals=4096"},
      {0x8000, 0, 0, 2, 2, "display=SO_DISPLAY_TIME flags=0x00140000 decimals=4096"},
      {0x1000, 0, 0, 0, 0, "align=SO_CELLALIGN_FILL attr=0x0000} count=1 chars=\"-\""},
      {0x2000, 0, 0, 0, 0, "align=SO_CELLALIGN_FILL attr=0x0000} count=1 chars=\"=\""},
      {0x3000, 0, 0, 0, 0, "align=SO_CELLALIGN_FILL attr=0x0000} count=1 chars=\"_\""},
      {0x3101, 0, 0, 0, 0, "display=SO_DISPLAY_CURRENCY"},  // a number format comes first
  };
  for (const Case& c : cases) {
    pp::Builder b;
    b.Column(1, 0, "");
    b.CellFormat(1, 1, 0, c.format).Number(1, 1, 0, 2.5);
    b.Settings(c.style, c.day, c.time24, c.time26).End();
    const std::vector<std::string> cells = Cells(Read(b.bytes()));
    ASSERT_EQ(cells.size(), 4u) << std::hex << c.format;
    EXPECT_EQ(Has(cells[3], c.part), "") << std::hex << c.format;
  }
}

// Text alignment from bits 10-11; a column's format serves its cells; a
// text cell with a fill format is a fill cell; an empty text an empty cell.
TEST(ProfPlanSheet, TextsAndFills) {
  pp::Builder b;
  b.Column(1, 0, "", 0x0800).Column(2, 0, "", 0x1000).Column(3, 0, "", 0x0C00);
  b.Text(1, 1, 0, "mid").Text(1, 2, 0, "dash").Number(2, 2, 0, 5).Text(1, 3, 0, "right").Text(2, 3, 0, "");
  b.End();
  const std::vector<std::string> cells = Cells(Read(b.bytes()));
  ASSERT_EQ(cells.size(), 12u);
  EXPECT_EQ(Has(cells[5], "align=SO_CELLALIGN_CENTER attr=0x0000} count=3 chars=\"mid\""), "");
  EXPECT_EQ(Has(cells[6], "align=SO_CELLALIGN_FILL attr=0x0000} count=1 chars=\"-\""), "");
  EXPECT_EQ(Has(cells[7], "align=SO_CELLALIGN_RIGHT attr=0x0000} count=5 chars=\"right\""), "");
  EXPECT_EQ(Has(cells[10], "chars=\"-\""), "");
  EXPECT_TRUE(IsEmpty(cells[11]));
}

// Column title kinds and row titles: kind 2 none, kind 1 only when its
// byte at 33 names the column, 0xFF bytes skipped, an indent of 35 or more
// no title, titles cut at 101 and 36 characters.
TEST(ProfPlanSheet, Titles) {
  pp::Builder b;
  b.RowTitle(1, "a\xFF" "b", 0, 1).RowTitle(2, "hidden", 0, 35).RowTitle(3, std::string(50, 'r'), 0, 4);
  b.Column(1, 0, "one", 0, 0, 0, 1).Column(2, 0, "two", 0, 0, 0, 1, 7).Column(3, 0, std::string(120, 'c'));
  b.Column(4, 0, "four", 0, 0, 0, 2);
  b.Number(3, 4, 0, 1).End();
  const std::vector<std::string> cells = Cells(Read(b.bytes()));
  ASSERT_EQ(cells.size(), 4u * 5u);
  EXPECT_EQ(Has(cells[1], "chars=\"one\""), "");
  EXPECT_TRUE(IsEmpty(cells[2]));
  EXPECT_EQ(Has(cells[3], "count=101 "), "");
  EXPECT_TRUE(IsEmpty(cells[4]));
  EXPECT_EQ(Has(cells[5], "count=3 chars=\" ab\""), "");
  EXPECT_TRUE(IsEmpty(cells[10]));
  EXPECT_EQ(Has(cells[15], "count=36 chars=\"    rrrr"), "");
}

// A zero (exponent 0: 0.0 or a denormal) is no cell: the position takes the
// next record for it, or is empty.
TEST(ProfPlanSheet, ZerosGiveWay) {
  pp::Builder b;
  b.Column(1, 0, "").Number(1, 1, 0, 0.0).Number(1, 1, 0, 7).Number(2, 1, 0, -0.0).Number(3, 1, 0, 1e-310);
  b.Number(4, 1, 0, 1).End();
  const std::vector<std::string> cells = Cells(Read(b.bytes()));
  ASSERT_EQ(cells.size(), 10u);
  EXPECT_EQ(Has(cells[3], "value=7}"), "");
  EXPECT_TRUE(IsEmpty(cells[5]));
  EXPECT_TRUE(IsEmpty(cells[7]));
}

TEST(ProfPlanSheet, HostColumnRange) {
  const pp::Bytes bytes = Plan().bytes();
  const TraceResult part = sf::host::TraceDocument(PROFPLAN_PLUGIN, bytes, kFileId, 2, 3);
  const auto sections = Sections(part);
  ASSERT_EQ(sections.size(), 2u);
  ASSERT_EQ(sections[0].size(), 4u * 2u + 1u);
  EXPECT_EQ(Has(sections[0][0], "chars=\"Feb\""), "");
  EXPECT_EQ(Has(sections[0][2], "chars=\"n/a\""), "");
  EXPECT_EQ(Has(sections[0][8], "count=128 chars=\"ttt"), "");
  ASSERT_EQ(sections[1].size(), 2u * 2u + 1u);
  EXPECT_EQ(Has(sections[1][4], "chars=\"second\""), "");
  for (const std::string& line : part.lines) {
    EXPECT_EQ(line.find("Budget"), std::string::npos) << line;
    EXPECT_EQ(line.find("Rent"), std::string::npos) << line;
  }
  // An empty range, or one right of the sheet: each section ends at once,
  // section 0 with break 3, section 1 with break 2.
  for (auto [first, last] : {std::pair<uint16_t, uint16_t>{1, 0}, {9, 12}}) {
    const TraceResult none = sf::host::TraceDocument(PROFPLAN_PLUGIN, bytes, kFileId, first, last);
    EXPECT_TRUE(Cells(none).empty());
    EXPECT_EQ(Lines(none, {"SOBREAK"}), (std::vector<std::string>{"SOBREAK code=SO_BREAK_SECTION info=0",
                                                                  "SOBREAK code=SO_BREAK_EOF info=0"}));
    EXPECT_EQ(Lines(none, {"SOBEGINCOLUMNS"}).size(), 2u);
  }
}

// Cut and damaged files end cleanly; records that claim more than the data
// holds are read within it.
TEST(ProfPlanSheet, DamagedFiles) {
  const pp::Bytes good = Plan().bytes();
  for (size_t size = 16; size < good.size(); size += 5) {
    const pp::Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    const TraceResult r = Read(cut, BreakPolicy::Every());
    ASSERT_TRUE(r.opened) << size;
    EXPECT_EQ(r.end, StepResult::Ended) << size;
    EXPECT_TRUE(r.faults.empty()) << size << " " << r.faults.front();
  }
  pp::Builder b;
  b.Column(1, 0, "x").Number(65535, 255, 255, 1).End();
  const TraceResult huge = Read(b.bytes());
  ASSERT_TRUE(huge.opened);
  EXPECT_EQ(huge.end, StepResult::Ended);
  EXPECT_EQ(Lines(huge, {"SOBEGINCOLUMNS"}).size(), 256u);
  EXPECT_LE(Cells(huge).size(), 25000u);
}

// Stops at every cell; returns to every place, section 1 and then back in
// section 0, in reverse and random order in the same open.
TEST(ProfPlanSheet, StopsAndReturnsToEveryPlace) {
  const pp::Bytes bytes = Plan().bytes();
  const std::vector<std::string> straight = Cells(Read(bytes));
  EXPECT_EQ(Cells(Read(bytes, BreakPolicy::Every())), straight);
  EXPECT_EQ(Cells(Read(bytes, BreakPolicy::EveryNth(3))), straight);
  sf::conformance::Scale scale;
  scale.placeSample = 200;
  const sf::conformance::Sample sample{"plan.pln", bytes};
  const sf::conformance::Report report = sf::conformance::CheckPlaces({PROFPLAN_PLUGIN, kFileId}, sample, scale);
  EXPECT_TRUE(report.ok()) << report.Text();
}

pp::Builder Styles() {
  pp::Builder b;
  b.Defaults(0x0200, 12).SheetTitle("Dates");
  b.RowTitle(1, "Start", 0x0800).RowTitle(2, "----", 0x1000);
  b.Column(1, 0, "Day", 0x0200).Column(2, 0, "Time", 0x8000).Column(3, 0, "Both", 0x8200);
  b.Number(1, 1, 0, 35000).Number(1, 2, 0, 0.5).Number(1, 3, 0, 35000.25).Text(2, 3, 0, "end");
  b.Settings(3, 2, 0, 2).End();
  return b;
}

// PROFPLAN_WRITE_FIXTURES=DIR writes the fixture documents the conformance
// and golden tests read.
TEST(ProfPlanFixtures, Write) {
  const char* dir = std::getenv("PROFPLAN_WRITE_FIXTURES");
  if (dir == nullptr) GTEST_SKIP() << "set PROFPLAN_WRITE_FIXTURES to a folder";
  auto write = [&](const char* name, const pp::Bytes& bytes) {
    std::ofstream(std::filesystem::path(dir) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write("plan.pln", Plan().bytes());
  write("styles.pln", Styles().bytes());
}

}  // namespace
