// OS/2 worksheets: the open and its refusal, sheet sections with their
// names, widths and sheet information, cells column by column (runs,
// labels in chunks, string results), number formats and their cache, the
// host's row range, returns to places, and the stored fixtures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os2_builder.hpp"
#include "sf/conformance/conformance.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "sf/platform.h"
#include "support/trace_text.hpp"

// The chart fixtures (chart_test.cpp).
std::vector<std::pair<std::string, os2::Bytes>> LotusOs2ChartFixtures();

namespace {

using os2::Builder;
using os2::Bytes;
using os2::FormatEntry;
using os2::RunEntry;
using sf::host::BreakPolicy;
using sf::host::StepResult;
using sf::host::TraceResult;

constexpr uint16_t kWorksheet = 1430;

TraceResult Read(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(LOTUSOS2_PLUGIN, bytes, kWorksheet, policy);
}
TraceResult ReadRows(const Bytes& bytes, uint16_t first, uint16_t last,
                     BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(LOTUSOS2_PLUGIN, bytes, kWorksheet, first, last, policy);
}

std::vector<std::string> Lines(const TraceResult& r, const char* name) { return sftest::TraceLinesOf(r.lines, {name}); }
std::vector<std::string> Cells(const TraceResult& r) {
  return sftest::TraceLinesOf(r.lines, {"SOEMITCELL", "SOEMITCELLTEXT"});
}
bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

// Formats of set 1: 206, 604, the custom format 7, a centred text, 64.
const std::vector<FormatEntry> kFormats = {
    {206}, {604}, {0xFFFD, 7}, {0, 0, 2, 0, 0x21}, {64},
};

// Two sheets: A with cells in columns A and D (a number, labels of 128 and
// 129 characters, a date, a custom date; a ten-row run), B with a number,
// a label and a string result.
Bytes TwoSheets() {
  Builder b;
  b.FileHeader().WorkbookInfo(2).Empty(0x031B).CustomFormat(7, {24, 1, 22, 1, 26}).Empty(0x0326).Empty(0x0321);
  b.Empty(0x0322);
  b.ColumnWidth(0, 0, 15000).ColumnWidth(0, 3, 12000, 0).NumberFormats(1, kFormats);
  b.Number(0, 0, 0, 1.5, 1, 0)
      .Label(0, 0, 1, std::string(128, 'a'))
      .Label(0, 0, 2, std::string(129, 'b'), 1, 3)
      .Number(0, 0, 3, 35000, 1, 1)
      .Number(0, 0, 4, 35000, 1, 2);
  b.Run(0, 3, 0, 9,
        {RunEntry{0x01, 0x0031, 0, 1, 0}, RunEntry{0x01, 0x000A}, RunEntry{0x29, 0x0064}, RunEntry{0x03, 0, 2.5},
         RunEntry{0x02}});
  b.Number(1, 0, 0, 42).Label(1, 1, 0, "second").StringResult(1, 1, 1, "calc");
  return b.End().Take();
}

// Without a layout record: widths 8.
Bytes NoLayout() {
  Builder b;
  b.FileHeader().WorkbookInfo(1).Marks();
  b.Number(0, 0, 0, 1).Number(0, 1, 1, 2);
  return b.End().Take();
}

// Without the marks: the index scan ends early; the sheet has no cells.
Bytes NoMarks() {
  Builder b;
  b.FileHeader().WorkbookInfo(1).Number(0, 0, 0, 1);
  return b.End().Take();
}

// Five rows, one column, for the host's range.
Bytes FiveRows() {
  Builder b;
  b.FileHeader().WorkbookInfo(1).Marks().Number(0, 0, 0, 1).Number(0, 0, 4, 5);
  return b.End().Take();
}

// A worksheet with two charts: after the sheet, two chart sections with the
// default header, each ended at once; a failed floating-point set-up fails
// the chart section's call.
Bytes WithCharts() {
  Builder b;
  b.FileHeader().WorkbookInfo(1).Marks({1, 2}).Number(0, 0, 0, 1);
  return b.End().Take();
}

struct FixtureDoc {
  std::string name;
  Bytes bytes;
};
std::vector<FixtureDoc> Fixtures() {
  std::vector<FixtureDoc> out = {{"two_sheets.wk2", TwoSheets()},
                                 {"no_layout.wk2", NoLayout()},
                                 {"no_marks.wk2", NoMarks()},
                                 {"charts.wk2", WithCharts()}};
  for (auto& [name, bytes] : LotusOs2ChartFixtures()) out.push_back({name, std::move(bytes)});
  return out;
}
// Chart files (.ch2) are read as such.
uint16_t FileIdOf(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".ch2") == 0 ? 1431 : kWorksheet;
}

TEST(LotusOs2Open, ProtectionAndAMissingHeader) {
  Builder p;
  EXPECT_EQ(Read(p.FileHeader(1).WorkbookInfo(1).Marks().End().Take()).openResult, -4);
  Builder m;
  const TraceResult r = Read(m.WorkbookInfo(1).Marks().Number(0, 0, 0, 3).End().Take());
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_NE(Lines(r, "SOREPORTERROR").size(), 0u);
  EXPECT_EQ(Cells(r).size(), 1u);
}

// Called without an open information record, the open still opens; with no
// output routine installed the host gives no row range, so the sheet's read
// ends the worksheet at once.
TEST(LotusOs2Open, WithoutOpenInformation) {
  std::string error;
  const auto plugin = sf::host::Plugin::Load(LOTUSOS2_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const Bytes bytes = FiveRows();
  sf::host::MemoryFile file(bytes);
  const sf::host::EntryPoints& e = plugin->entry();
  const uint16_t inst = e.allocProc();
  void* stream = nullptr;
  e.localUp(file.c(), &stream, inst);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(e.streamOpen(stream, kWorksheet, "", nullptr, inst), 0);
  EXPECT_EQ(e.streamSection(stream, inst), 0);
  EXPECT_EQ(e.streamRead(stream, inst), 0);
  e.streamClose(stream, inst);
  void* back = nullptr;
  e.localDown(stream, &back, inst);
  e.freeProc(inst);
}

TEST(LotusOs2Sheets, NamesWidthsAndCellsColumnByColumn) {
  const TraceResult r = ReadRows(TwoSheets(), 0, 4);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Lines(r, "SOSETSECTIONNAME"),
            (std::vector<std::string>{"SOSETSECTIONNAME name=\"A\"", "SOSETSECTIONNAME name=\"B\""}));
  EXPECT_EQ(Lines(r, "SOSETDATEBASE").front(), "SOSETDATEBASE day=2415019 flag=0");
  std::vector<std::string> widths;
  for (const std::string& line : Lines(r, "SODEFINECOLUMN")) widths.push_back(line.substr(line.find("width=")));
  EXPECT_EQ(widths, (std::vector<std::string>{"width=15 title=\"A\"}", "width=8 title=\"B\"}", "width=8 title=\"C\"}",
                                              "width=8 title=\"D\"}", "width=8 title=\"A\"}", "width=8 title=\"B\"}"}));
  EXPECT_TRUE(Has(Lines(r, "SOSETSHEETINFO").front(), "rows=10"));
  const std::vector<std::string> cells = Cells(r);
  // Sheet A: 4 columns x 5 rows; sheet B: 2 x 5.
  ASSERT_EQ(cells.size(), 30u);
  EXPECT_TRUE(Has(cells[0], "storage=SO_STORAGE_EXTENDED display=SO_DISPLAY_FIXED flags=0x00000009 decimals=5"))
      << cells[0];
  EXPECT_TRUE(Has(cells[1], "count=128") && Has(cells[1], "more=0")) << cells[1];
  EXPECT_TRUE(Has(cells[2], "align=SO_CELLALIGN_CENTER attr=0x0003} count=128") && Has(cells[2], "more=1"))
      << cells[2];
  EXPECT_TRUE(Has(cells[3], "display=SO_DISPLAY_DATE flags=0x00214100 decimals=1672")) << cells[3];
  // 'Q' month, day, year: month 1, day 2, year 3.
  EXPECT_TRUE(Has(cells[4], "display=SO_DISPLAY_DATE flags=0x00214100 decimals=" + std::to_string(1 << 3 | 2 << 6 | 3 << 9)))
      << cells[4];
  for (size_t i = 5; i < 15; ++i) EXPECT_TRUE(Has(cells[i], "SO_STORAGE_EMPTY")) << i << cells[i];
  EXPECT_TRUE(Has(cells[15], "storage=SO_STORAGE_LONG display=SO_DISPLAY_FIXED flags=0x00000029 decimals=5"))
      << cells[15];
  EXPECT_TRUE(Has(cells[15], "value=3}")) << cells[15];
  EXPECT_TRUE(Has(cells[16], "flags=0x00000000") && Has(cells[16], "value=5}")) << cells[16];
  for (size_t i = 17; i < 20; ++i) EXPECT_TRUE(Has(cells[i], "SO_STORAGE_EMPTY")) << i;
  EXPECT_TRUE(Has(cells[20], "value=42")) << cells[20];
  EXPECT_TRUE(Has(cells[25], "chars=\"second\"")) << cells[25];
  EXPECT_TRUE(Has(cells[26], "chars=\"calc\"")) << cells[26];
  EXPECT_EQ(Lines(r, "SOEMITCELLTEXTMORE").size(), 1u);
  EXPECT_EQ(Lines(r, "SOBREAK").back(), "SOBREAK code=SO_BREAK_EOF info=0");
}

TEST(LotusOs2Cells, RunWithSkippedRows) {
  const TraceResult r = Read(TwoSheets());
  const std::vector<std::string> cells = Cells(r);
  // Sheet A's default range: rows 0 to 9; column D starts at 30.
  ASSERT_GE(cells.size(), 40u);
  const std::vector<std::string> d(cells.begin() + 30, cells.begin() + 40);
  EXPECT_TRUE(Has(d[0], "value=3}"));
  EXPECT_TRUE(Has(d[1], "value=5}"));
  for (size_t i = 2; i < 7; ++i) EXPECT_TRUE(Has(d[i], "SO_STORAGE_EMPTY")) << i << d[i];
  EXPECT_TRUE(Has(d[7], "storage=SO_STORAGE_LONG") && Has(d[7], "value=50}")) << d[7];
  EXPECT_TRUE(Has(d[8], "storage=SO_STORAGE_EXTENDED") && Has(d[8], "value=2.5")) << d[8];
  EXPECT_TRUE(Has(d[9], "SO_STORAGE_EMPTY")) << d[9];
}

// The calls that carry content (not the question each read asks again,
// nor the drawing attributes a chart read sends again).
std::vector<std::string> Content(const TraceResult& r) {
  std::vector<std::string> out;
  for (const std::string& line : r.lines) {
    if (sftest::IsCall(line, "SOGETCOLUMNRANGE") || sftest::IsCall(line, "SOSETDRAWATTR")) continue;
    out.push_back(line);
  }
  return out;
}

TEST(LotusOs2Cells, StopsAtEveryCellGiveTheSameCells) {
  for (const FixtureDoc& f : Fixtures()) {
    if (FileIdOf(f.name) != kWorksheet) continue;
    const TraceResult once = Read(f.bytes);
    for (const BreakPolicy policy : {BreakPolicy::Every(), BreakPolicy::EveryNth(3)}) {
      EXPECT_EQ(Content(Read(f.bytes, policy)), Content(once)) << f.name;
    }
  }
}

TEST(LotusOs2Sheets, MissingMarksAndLayout) {
  const TraceResult none = Read(NoMarks());
  ASSERT_TRUE(none.opened);
  EXPECT_EQ(none.end, StepResult::Ended);
  EXPECT_EQ(Cells(none).size(), 0u);
  EXPECT_EQ(Lines(none, "SOSETSHEETINFO").size(), 1u);
  const TraceResult flat = Read(NoLayout());
  ASSERT_TRUE(flat.opened);
  std::vector<std::string> widths;
  for (const std::string& line : Lines(flat, "SODEFINECOLUMN")) widths.push_back(line.substr(line.find("width=")));
  EXPECT_EQ(widths, (std::vector<std::string>{"width=8 title=\"A\"}", "width=8 title=\"B\"}"}));
  EXPECT_EQ(Cells(flat).size(), 4u);
}

TEST(LotusOs2Range, HostRows) {
  struct Case {
    uint16_t first, last;
    size_t cells;
  };
  for (const Case& c : {Case{3, 1, 0}, Case{100, 200, 101}, Case{0, 10, 11}, Case{0, 0xFFFF, 32768}}) {
    const TraceResult r = ReadRows(FiveRows(), c.first, c.last);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.end, StepResult::Ended) << c.first;
    const std::vector<std::string> cells = Cells(r);
    EXPECT_EQ(cells.size(), c.cells) << c.first << "," << c.last;
    if (c.last == 10) {
      EXPECT_TRUE(Has(cells[4], "value=5"));
      for (size_t i = 5; i < cells.size(); ++i) EXPECT_TRUE(Has(cells[i], "SO_STORAGE_EMPTY")) << i;
    }
  }
}

TEST(LotusOs2Formats, CodesAndTheCache) {
  struct Case {
    uint16_t code;
    const char* want;
  };
  const Case cases[] = {
      {0, "display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0"},
      {3, "display=SO_DISPLAY_FIXED flags=0x00000000 decimals=2"},
      {64, "display=SO_DISPLAY_SCIENTIFIC flags=0x00000000 decimals=0"},
      {103, "display=SO_DISPLAY_SCIENTIFIC flags=0x00000000 decimals=2"},
      {206, "display=SO_DISPLAY_FIXED flags=0x00000009 decimals=5"},
      {303, "display=SO_DISPLAY_CURRENCY flags=0x00000009 decimals=2"},
      {401, "display=SO_DISPLAY_PERCENT flags=0x00000000 decimals=0"},
      {604, "display=SO_DISPLAY_DATE flags=0x00214100 decimals=1672"},
      {606, "display=SO_DISPLAY_TIME flags=0x000C0000 decimals=4096"},
      {999, "display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0"},
  };
  for (const Case& c : cases) {
    Builder b;
    b.FileHeader().WorkbookInfo(1).Marks().NumberFormats(2, {{c.code}}).Number(0, 0, 0, 1, 2, 0);
    const std::vector<std::string> cells = Cells(Read(b.End().Take()));
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_TRUE(Has(cells[0], c.want)) << c.code << ": " << cells[0];
  }
  // 40 distinct references, each in a set of its own, then the first again:
  // every one is found, though the cache holds 31.
  Builder b;
  b.FileHeader().WorkbookInfo(1).Marks();
  for (uint8_t set = 1; set <= 40; ++set) b.NumberFormats(set, {{static_cast<uint16_t>(set)}});
  for (uint8_t set = 1; set <= 40; ++set) b.Number(0, 0, set - 1u, 1, set, 0);
  b.Number(0, 0, 40, 1, 1, 0).Number(0, 0, 41, 1, 7, 1);
  const std::vector<std::string> cells = Cells(Read(b.End().Take()));
  ASSERT_EQ(cells.size(), 42u);
  for (uint8_t set = 1; set <= 40; ++set) {
    EXPECT_TRUE(Has(cells[set - 1u], "decimals=" + std::to_string(set - 1))) << cells[set - 1u];
  }
  EXPECT_TRUE(Has(cells[40], "display=SO_DISPLAY_FIXED flags=0x00000000 decimals=0")) << cells[40];
  EXPECT_TRUE(Has(cells[41], "display=SO_DISPLAY_GENERAL")) << cells[41];
}

TEST(LotusOs2Charts, ChartSectionsFollowTheSheets) {
  // Charts without data ranges have no points: the worksheet ends after
  // its sheet.
  const TraceResult r = Read(WithCharts());
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_EQ(Lines(r, "SOSETSECTIONTYPE"), (std::vector<std::string>{"SOSETSECTIONTYPE type=SO_SECTION_SHEET"}));
  EXPECT_EQ(Lines(r, "SOBREAK").back(), "SOBREAK code=SO_BREAK_EOF info=0");

  // A chart that loads follows the sheet; a failed floating-point set-up
  // fails the chart section's call.
  const Bytes charts = LotusOs2ChartFixtures().front().second;
  const TraceResult drawn = Read(charts);
  EXPECT_EQ(Lines(drawn, "SODEFINEVECTOR").size(), 2u);
  PlatformFailFpAttach(1);
  const TraceResult failed = Read(charts);
  PlatformFailFpAttach(0);
  ASSERT_TRUE(failed.opened);
  EXPECT_NE(failed.end, StepResult::Ended);
  EXPECT_EQ(Lines(failed, "SODEFINEVECTOR").size(), 0u);
}

TEST(LotusOs2Conformance, Fixtures) {
  for (const FixtureDoc& f : Fixtures()) {
    const auto report = sf::conformance::CheckAll({LOTUSOS2_PLUGIN, FileIdOf(f.name)}, {f.name, f.bytes},
                                                  sf::conformance::Scale::FromEnvironment());
    EXPECT_TRUE(report.ok()) << f.name << "\n" << report.Text();
  }
}

TEST(LotusOs2Fixtures, StoredFixturesAreWhatTheBuilderMakes) {
  for (const FixtureDoc& f : Fixtures()) {
    std::ifstream in(std::filesystem::path(LOTUSOS2_FIXTURES_DIR) / f.name, std::ios::binary);
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, f.bytes) << f.name;
  }
}

// LOTUSOS2_WRITE_FIXTURES=DIR writes the fixture documents the conformance
// and golden tests read.
TEST(LotusOs2Fixtures, Write) {
  const char* dir = std::getenv("LOTUSOS2_WRITE_FIXTURES");
  if (dir == nullptr) GTEST_SKIP() << "set LOTUSOS2_WRITE_FIXTURES to a folder";
  for (const FixtureDoc& f : Fixtures()) {
    std::ofstream(std::filesystem::path(dir) / f.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
  }
}

}  // namespace
