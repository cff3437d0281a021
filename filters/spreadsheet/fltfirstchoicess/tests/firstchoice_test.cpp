// First Choice spreadsheets: the open and its refusals, the column list,
// headings, numbers and their formats, text records, the index of groups
// (blocks the host cannot give back), damaged files, the host's column
// range, stops and returns to places.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fc_builder.hpp"
#include "sf/conformance/conformance.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/render.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using sf::host::BreakPolicy;
using sf::host::Document;
using sf::host::MemoryFile;
using sf::host::Plugin;
using sf::host::StepResult;
using sf::host::TraceResult;

constexpr uint16_t kFileId = 1414;

TraceResult Read(const fc::Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(FIRSTCHOICE_PLUGIN, bytes, kFileId, policy);
}

std::vector<std::string> Lines(const TraceResult& r, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(r.lines, names);
}
std::vector<std::string> Cells(const std::vector<std::string>& lines) {
  return sftest::TraceLinesOf(lines, {"SOEMITCELL", "SOEMITCELLTEXT"});
}
std::vector<std::string> Cells(const TraceResult& r) { return Cells(r.lines); }

std::string Has(const std::string& line, const std::string& part) {
  return line.find(part) != std::string::npos ? "" : line + "\n  wants " + part;
}
bool IsEmpty(const std::string& cell) { return cell.find("SO_STORAGE_EMPTY") != std::string::npos; }

// A read through a document of our own: the trace, and the index blocks the
// host holds at the end; loads of blocks `failFrom` and above answer -1.
struct Traced {
  std::vector<std::string> lines;
  size_t blocks = 0;
  bool ended = false;
};
Traced ReadHeld(const fc::Bytes& bytes, size_t failFrom = SIZE_MAX) {
  std::string error;
  auto plugin = Plugin::Load(FIRSTCHOICE_PLUGIN, &error);
  EXPECT_NE(plugin, nullptr) << error;
  Traced t;
  if (!plugin) return t;
  MemoryFile file(bytes);
  sf::host::TraceSink trace;
  Document d(plugin, file);
  d.AddSink(&trace);
  d.FailIndexBlockLoads(failFrom);
  EXPECT_TRUE(d.Open(kFileId, "")) << d.message();
  t.ended = d.ReadToEnd() == StepResult::Ended;
  t.blocks = d.indexBlockCount();
  d.Close();
  t.lines = trace.lines();
  return t;
}

// The cell at (row, column) of a sheet of `columns` columns.
const std::string& At(const std::vector<std::string>& cells, size_t columns, size_t row, size_t column) {
  static const std::string none = "(no cell)";
  const size_t i = row * columns + column;
  return i < cells.size() ? cells[i] : none;
}

// 23 columns (C0 to C22), 40 rows: three groups of 16 rows per column, so
// 22 x 3 = 66 index entries in two blocks; column 22's groups 1 and 2 are
// the first entries of the second block.
fc::Sheet Budget(uint8_t version = 7) {
  fc::Sheet s;
  s.version = version;
  s.lastColumn = 22;
  s.lastRow = 40;
  s.widths = {{0, 12}, {1, 3}, {2, 30}};
  s.columnHeadings[1] = {{"Price"}};
  s.columnHeadings[2] = {{"Unit", "", "Cost"}};
  s.rowHeadings[1] = {{"first", "last"}};
  s.rowHeadings[2] = {{"North"}};
  s.rowHeadings[40] = {{"Total"}};
  s.Num(1, 1, 0.25, 0x02, 1);           // percent
  s.Num(1, 2, 1234.5, 0x0C, 2);         // currency with thousands
  s.Num(17, 1, 12.5, 0x00, 3);          // fixed, second group
  s.Num(40, 1, 99, 0x04, 0);            // fixed with thousands, third group
  s.Num(17, 22, 7);                     // in the second block
  s.Num(40, 22, 8);
  s.Num(1, 22, 6);                      // in the first
  s.Text(3, 3, "hello");
  s.Text(40, 2, std::string(300, 'w'));  // cut at 240
  if (version > 6) s.Num(2, 1, 35000, 0, 0, 0x08);  // a date
  return s;
}

TEST(FirstChoiceSheet, OpenRefusesWhatIsNotASheet) {
  const fc::Bytes good = Budget().Build();
  ASSERT_TRUE(Read(good).opened);
  struct Case {
    const char* what;
    size_t at;
    uint8_t byte;
  };
  const Case cases[] = {
      {"signature byte 0x0C", 8, 0x0D}, {"signature letter", 10, 'X'}, {"marker 0", 512, 1},
      {"marker 0's 0xFA", 513, 0xFB},
  };
  for (const Case& c : cases) {
    fc::Bytes bad = good;
    bad[c.at] = c.byte;
    const TraceResult r = Read(bad);
    EXPECT_FALSE(r.opened) << c.what;
    EXPECT_EQ(r.openResult, -2) << c.what;
  }
  fc::Bytes cut = good;
  cut.resize(300);
  EXPECT_EQ(Read(cut).openResult, -2);
}

TEST(FirstChoiceSheet, ColumnsHeadingsAndCells) {
  const TraceResult r = Read(Budget().Build());
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  EXPECT_EQ(Lines(r, {"SOSETDATEBASE"}), std::vector<std::string>{"SOSETDATEBASE day=2415020 flag=1"});
  const std::vector<std::string> columns = Lines(r, {"SODEFINECOLUMN"});
  ASSERT_EQ(columns.size(), 23u);
  EXPECT_EQ(columns[0], "SODEFINECOLUMN column={size=46 width=12 title=\"C0\"}");
  EXPECT_EQ(columns[1], "SODEFINECOLUMN column={size=46 width=6 title=\"C1\"}");   // 3 raised
  EXPECT_EQ(columns[2], "SODEFINECOLUMN column={size=46 width=20 title=\"C2\"}");  // 30 cut
  EXPECT_EQ(columns[12], "SODEFINECOLUMN column={size=46 width=10 title=\"C12\"}");
  const std::vector<std::string> cells = Cells(r);
  ASSERT_EQ(cells.size(), 41u * 23u);
  struct Want {
    size_t row, column;
    const char* part;
  };
  const Want wants[] = {
      {0, 0, "SO_STORAGE_EMPTY"},
      {0, 1, "align=SO_CELLALIGN_CENTER attr=0x0000} count=5 chars=\"Price\""},
      {0, 2, "align=SO_CELLALIGN_CENTER attr=0x0000} count=9 chars=\"Unit Cost\""},
      {0, 3, "SO_STORAGE_EMPTY"},
      {1, 0, "align=SO_CELLALIGN_LEFT attr=0x0000} count=10 chars=\"first last\""},
      {1, 1, "storage=SO_STORAGE_DOUBLE display=SO_DISPLAY_PERCENT flags=0x00000000 decimals=1 align=SO_CELLALIGN_RIGHT"},
      {1, 1, "value=0.25"},
      {1, 2, "display=SO_DISPLAY_CURRENCY flags=0x00000008 decimals=2 align=SO_CELLALIGN_RIGHT"},
      {1, 2, "value=1234.5"},
      {1, 22, "value=6"},
      {2, 0, "chars=\"North\""},
      {2, 1, "display=SO_DISPLAY_DATE flags=0x0020C100 decimals=1672"},
      {2, 1, "value=35000"},
      {3, 0, "SO_STORAGE_EMPTY"},
      {3, 3, "align=SO_CELLALIGN_LEFT attr=0x0000} count=5 chars=\"hello\""},
      {17, 1, "display=SO_DISPLAY_FIXED flags=0x00000000 decimals=3"},
      {17, 22, "value=7"},
      {40, 0, "chars=\"Total\""},
      {40, 1, "display=SO_DISPLAY_FIXED flags=0x00000008 decimals=0"},
      {40, 2, "count=128 chars=\"www"},
      {40, 22, "value=8"},
  };
  for (const Want& w : wants) EXPECT_EQ(Has(At(cells, 23, w.row, w.column), w.part), "") << w.row << "," << w.column;
  EXPECT_TRUE(IsEmpty(At(cells, 23, 5, 5)));
  // 240 characters of the 300: 128 and then 112.
  const std::vector<std::string> more = Lines(r, {"SOEMITCELLTEXTMORE"});
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(Has(more[0], "count=112 "), "");
  EXPECT_EQ(Lines(r, {"SOBREAK"}).back(), "SOBREAK code=SO_BREAK_EOF info=0");
}

// The host holds (last column x G) / 64 blocks, rounded up; a block it
// cannot give back makes the cells of its groups empty, and nothing else.
TEST(FirstChoiceSheet, IndexBlocksAndMissingGroups) {
  const fc::Bytes bytes = Budget().Build();
  const Traced all = ReadHeld(bytes);
  ASSERT_TRUE(all.ended);
  EXPECT_EQ(all.blocks, 2u);  // 66 entries
  EXPECT_EQ(sftest::TraceLinesOf(all.lines, {"SOSTOREINDEXBLOCK"}).size(), 2u);
  const Traced lost = ReadHeld(bytes, 1);
  ASSERT_TRUE(lost.ended);
  const std::vector<std::string> a = Cells(all.lines), b = Cells(lost.lines);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t row = i / 23, column = i % 23;
    if (column == 22 && row >= 17) {
      EXPECT_TRUE(IsEmpty(b[i])) << row;
    } else {
      EXPECT_EQ(a[i], b[i]) << row << "," << column;
    }
  }
  EXPECT_EQ(Has(At(b, 23, 1, 22), "value=6"), "");
  // A sheet of one column and one row group stores one block.
  fc::Sheet small;
  small.lastColumn = 2;
  small.lastRow = 0;  // G is 1 all the same
  EXPECT_EQ(ReadHeld(small.Build()).blocks, 1u);
}

// Style bytes of 12- and 14-byte entries: flag bits 1 to 3, the decimals,
// and the date/time byte that replaces them.
TEST(FirstChoiceSheet, NumberFormats) {
  struct Case {
    uint8_t version, flag, decimals, dateTime;
    double value;
    const char* part;
  };
  const Case cases[] = {
      {6, 0x00, 2, 0, 1.5, "display=SO_DISPLAY_FIXED flags=0x00000000 decimals=2"},
      {6, 0x04, 0, 0, 1.5, "display=SO_DISPLAY_FIXED flags=0x00000008 decimals=0"},
      {6, 0x02, 3, 0, 1.5, "display=SO_DISPLAY_PERCENT flags=0x00000000 decimals=3"},
      {6, 0x0A, 1, 0, 1.5, "display=SO_DISPLAY_PERCENT flags=0x00000000 decimals=1"},
      {6, 0x0C, 15, 0, 1.5, "display=SO_DISPLAY_CURRENCY flags=0x00000008 decimals=15"},
      {6, 0x00, 0, 0x08, 1.5, "display=SO_DISPLAY_FIXED"},  // no date byte in 12-byte entries
      {7, 0x08, 2, 0, 1.5, "display=SO_DISPLAY_CURRENCY flags=0x00000000 decimals=2"},
      {7, 0x08, 2, 0x08, 35000, "display=SO_DISPLAY_DATE flags=0x0020C100 decimals=1672"},
      {7, 0x00, 0, 0x80, 0.75, "display=SO_DISPLAY_TIME flags=0x00040000 decimals=4096 align=SO_CELLALIGN_RIGHT} attr=0x0000 value=0.75}"},
      {7, 0x00, 0, 0x80, 3, "display=SO_DISPLAY_TIME flags=0x00040000 decimals=4096 align=SO_CELLALIGN_RIGHT} attr=0x0000 value=0}"},
      {7, 0x00, 0, 0x88, 3, "display=SO_DISPLAY_DATE"},
      {7, 0x00, 4, 0x01, 1.5, "display=SO_DISPLAY_FIXED flags=0x00000000 decimals=4"},
  };
  for (const Case& c : cases) {
    fc::Sheet s;
    s.version = c.version;
    s.lastColumn = 1;
    s.lastRow = 1;
    s.Num(1, 1, c.value, c.flag, c.decimals, c.dateTime);
    const std::vector<std::string> cells = Cells(Read(s.Build()));
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(Has(cells[3], c.part), "") << int{c.version} << " " << int{c.flag};
  }
}

// Entries that are not plain numbers: error doubles, an entry without the
// value bit (its text record, if any), a flagged entry whose last bytes
// mark a text, a flagged number with extra data after its group.
TEST(FirstChoiceSheet, ErrorsTextMarksAndExtraData) {
  fc::Sheet s;
  s.lastColumn = 3;
  s.lastRow = 3;
  auto raw = [](std::initializer_list<uint8_t> bytes) {
    fc::Number n;
    n.raw = true;
    n.bytes = bytes;
    return n;
  };
  // keyed (column, row)           flag  dec  dt  sp  --  --  double bytes 0..7
  s.numbers[{1, 1}] = raw({0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x7F});  // error
  s.numbers[{2, 1}] = raw({0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0xFF});  // error, sign set
  s.numbers[{3, 1}] = raw({0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF1, 0x7F});  // text mark
  s.numbers[{1, 2}] = raw({0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F});  // no value bit
  s.Num(2, 2, -4.5, 0, 1);
  s.numbers[{2, 2}].extra = true;
  s.Num(2, 3, 9, 0, 0);  // after the extra data
  s.Text(1, 3, "marked");
  s.Text(2, 1, "plain");
  const TraceResult r = Read(s.Build());
  const std::vector<std::string> cells = Cells(r);
  ASSERT_EQ(cells.size(), 16u);
  EXPECT_EQ(Has(At(cells, 4, 1, 1), "format={storage=SO_STORAGE_ERROR display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 align=SO_CELLALIGN_RIGHT}"), "");
  EXPECT_EQ(Has(At(cells, 4, 1, 2), "storage=SO_STORAGE_ERROR"), "");
  EXPECT_EQ(Has(At(cells, 4, 1, 3), "chars=\"marked\""), "");
  EXPECT_EQ(Has(At(cells, 4, 2, 1), "chars=\"plain\""), "");
  EXPECT_EQ(Has(At(cells, 4, 2, 2), "value=-4.5"), "");
  EXPECT_EQ(Has(At(cells, 4, 2, 3), "value=9"), "");
  EXPECT_TRUE(IsEmpty(At(cells, 4, 3, 3)));
}

// Headings: at most five parts of at most 20 characters, empty parts left
// out of the join, nothing read past the heading's length.
TEST(FirstChoiceSheet, Headings) {
  struct Case {
    std::vector<std::string> parts;
    const char* chars;
  };
  const Case cases[] = {
      {{"a", "", "c"}, "chars=\"a c\""},
      {{"", "b"}, "chars=\"b\""},
      {{"1", "2", "3", "4", "5", "6"}, "chars=\"1 2 3 4 5\""},
      {{std::string(25, 'x'), "y"}, "chars=\"xxxxxxxxxxxxxxxxxxxx y\""},
      {{"", ""}, "SO_STORAGE_EMPTY"},
  };
  for (const Case& c : cases) {
    fc::Sheet s;
    s.lastColumn = 1;
    s.lastRow = 1;
    s.columnHeadings[1] = {c.parts};
    s.rowHeadings[1] = {c.parts};
    const std::vector<std::string> cells = Cells(Read(s.Build()));
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(Has(cells[1], c.chars), "") << c.chars;
    EXPECT_EQ(Has(cells[2], c.chars), "") << c.chars;
  }
  // A heading whose total length claims less than its parts stops there.
  fc::Sheet s;
  s.lastColumn = 1;
  s.lastRow = 0;
  s.columnHeadings[1] = {{"abc", "def"}};
  fc::Bytes b = s.Build();
  const size_t heading = 514 + 2 * 10 + 2;
  ASSERT_EQ(b[heading], 4 + 5 + 5);
  b[heading] = 4 + 2 + 2;  // only "ab" of the first part
  const std::vector<std::string> cells = Cells(Read(b));
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(Has(cells[1], "count=2 chars=\"ab\""), "");
}

// A marker that does not match stops the scan: what was indexed is
// delivered, the rest is empty; cut files end with the sheet's end.
TEST(FirstChoiceSheet, DamagedFiles) {
  fc::Sheet s;
  s.lastColumn = 3;
  s.lastRow = 2;
  s.Num(1, 1, 1).Num(1, 2, 2).Num(1, 3, 3);
  s.Text(2, 2, "t");
  const fc::Bytes good = s.Build();
  const std::vector<std::string> whole = Cells(Read(good));
  ASSERT_EQ(whole.size(), 12u);
  // The marker of column 2's record broken: column 1 stays.
  const size_t records = good.size() - (2 + 8 + 2 + 3) - 3 * (6 + 14 * 16 + 10);
  ASSERT_EQ(good[records], 3);
  fc::Bytes bad = good;
  bad[records + 6 + 10 + 16 * 14 + 1] = 0xFB;
  const TraceResult r = Read(bad);
  EXPECT_TRUE(r.faults.empty());
  const std::vector<std::string> cells = Cells(r);
  ASSERT_EQ(cells.size(), 12u);
  EXPECT_EQ(Has(cells[5], "value=1"), "");
  EXPECT_TRUE(IsEmpty(cells[6]));
  EXPECT_TRUE(IsEmpty(cells[7]));
  EXPECT_TRUE(IsEmpty(cells[10]));  // the texts were not reached
  // Column numbers that do not rise, or reach 768, stop the scan too.
  for (uint16_t column : {uint16_t{1}, uint16_t{768}}) {
    fc::Bytes b = good;
    fc::Put16(b, records + 6 + 10 + 16 * 14 + 2, column);
    const std::vector<std::string> c = Cells(Read(b));
    ASSERT_EQ(c.size(), 12u) << column;
    EXPECT_EQ(Has(c[5], "value=1"), "") << column;
    EXPECT_TRUE(IsEmpty(c[6])) << column;
  }
  for (size_t size = 514; size < good.size(); size += 7) {
    fc::Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    const TraceResult c = Read(cut, BreakPolicy::Every());
    ASSERT_TRUE(c.opened) << size;
    EXPECT_EQ(c.end, StepResult::Ended) << size;
    EXPECT_EQ(Cells(c).size(), 12u) << size;
  }
}

// A header of 768 columns and 65535 rows over a small file: the columns
// stop at 768, the walk at its budget.
TEST(FirstChoiceSheet, HugeHeaderOverASmallFile) {
  fc::Sheet s;
  s.lastColumn = 2;
  s.lastRow = 1;
  fc::Bytes b = s.Build();
  for (size_t at : {size_t{24}, size_t{292}}) fc::Put16(b, at, 900);
  for (size_t at : {size_t{26}, size_t{294}}) fc::Put16(b, at, 65535);
  const TraceResult r = Read(b);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_EQ(Lines(r, {"SODEFINECOLUMN"}).size(), 769u);
  const size_t cells = Cells(r).size();
  EXPECT_EQ(cells % 769, 0u);
  EXPECT_LE(cells, 25000u);
}

TEST(FirstChoiceSheet, HostColumnRange) {
  const fc::Bytes bytes = Budget().Build();
  const TraceResult part = sf::host::TraceDocument(FIRSTCHOICE_PLUGIN, bytes, kFileId, 1, 2);
  const std::vector<std::string> cells = Cells(part);
  ASSERT_EQ(cells.size(), 41u * 2u);
  EXPECT_EQ(Has(cells[0], "chars=\"Price\""), "");
  EXPECT_EQ(Has(cells[3], "value=1234.5"), "");
  EXPECT_EQ(Lines(part, {"SOBREAK"}).back(), "SOBREAK code=SO_BREAK_EOF info=0");
  for (auto [first, last] : {std::pair<uint16_t, uint16_t>{1, 0}, {30, 40}}) {
    const TraceResult none = sf::host::TraceDocument(FIRSTCHOICE_PLUGIN, bytes, kFileId, first, last);
    EXPECT_TRUE(Cells(none).empty());
    EXPECT_EQ(Lines(none, {"SOBREAK"}), std::vector<std::string>{"SOBREAK code=SO_BREAK_EOF info=0"});
  }
}

// Stops at every cell, and returns to every place in reverse and random
// order in the same open.
TEST(FirstChoiceSheet, StopsAndReturnsToEveryPlace) {
  for (uint8_t version : {uint8_t{6}, uint8_t{7}}) {
    const fc::Bytes bytes = Budget(version).Build();
    const std::vector<std::string> straight = Cells(Read(bytes));
    EXPECT_EQ(Cells(Read(bytes, BreakPolicy::Every())), straight);
    EXPECT_EQ(Cells(Read(bytes, BreakPolicy::EveryNth(7))), straight);
    sf::conformance::Scale scale;
    scale.placeSample = 200;
    const sf::conformance::Sample sample{"budget.fcs", bytes};
    const sf::conformance::Report report = sf::conformance::CheckPlaces({FIRSTCHOICE_PLUGIN, kFileId}, sample, scale);
    EXPECT_TRUE(report.ok()) << report.Text();
  }
}

// FIRSTCHOICE_WRITE_FIXTURES=DIR writes the fixture documents the
// conformance and golden tests read.
TEST(FirstChoiceFixtures, Write) {
  const char* dir = std::getenv("FIRSTCHOICE_WRITE_FIXTURES");
  if (dir == nullptr) GTEST_SKIP() << "set FIRSTCHOICE_WRITE_FIXTURES to a folder";
  auto write = [&](const char* name, const fc::Bytes& bytes) {
    std::ofstream(std::filesystem::path(dir) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write("sheet.fcs", Budget(7).Build());
  write("short.fcs", Budget(6).Build());
}

}  // namespace
