// Multiplan 4 worksheets: the open and its refusals, the column list, the
// cells row by row (numbers, texts, true/false values, errors, formats and
// alignment), row pointers in groups of 20, damaged entries, and the small
// caches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mp4_builder.hpp"
#include "multiplan.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/counting_file.hpp"
#include "support/trace_text.hpp"

namespace {

using sf::host::BreakPolicy;
using sf::host::TraceResult;

constexpr uint16_t kFileId = 1425;

TraceResult Read(const mp4::Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections(),
                 const char* plugin = MULTIPLAN_PLUGIN) {
  return sf::host::TraceDocument(plugin, bytes, kFileId, policy);
}

std::vector<std::string> Lines(const TraceResult& r, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(r.lines, names);
}
std::vector<std::string> Cells(const TraceResult& r) { return Lines(r, {"SOEMITCELL", "SOEMITCELLTEXT"}); }

// Tokens of a format record: m/d/yy for dates; 0.00 with thousands and
// negatives in parentheses.
const mp4::Bytes kDateTokens{17, 2, '/', 13, 2, '/', 27};
const mp4::Bytes kFixedTokens{10, 8, 2, 0, 12, 0, 2, '(', 10, 8, 2, 0, 2, ')'};

// 30 rows (two groups of row pointers) by 3 columns; the middle column of
// default width; texts, numbers in formats 0, 25 and 26, true/false values
// and errors.
mp4::Sheet Sheet30() {
  mp4::Sheet s;
  s.columns = 3;
  s.rows = 30;
  s.defaultWidth = 12;
  s.widths = {8, 255, 20};
  s.formats = {kDateTokens, kFixedTokens};
  for (uint16_t r = 0; r < 30; ++r) {
    s.Put(r, 0, mp4::Text("row " + std::to_string(r + 1)));
    switch (r % 4) {
      case 0: s.Put(r, 1, mp4::Number(r * 1.5)); break;
      case 1: s.Put(r, 1, mp4::Number(34000 + r, 25)); break;
      case 2: s.Put(r, 1, mp4::Boolean(r % 8 == 2)); break;
      default: s.Put(r, 1, mp4::Error()); break;
    }
    if (r % 3 == 0) s.Put(r, 2, mp4::Number(-1234.5, 26, mp4::kAlignCenter));
  }
  return s;
}

// Stray cell entries: an offset past its block, a block the directory
// lacks, a cell cut by its block's end.
mp4::Bytes Damaged() {
  mp4::Sheet s;
  s.columns = 2;
  s.rows = 3;
  s.Put(0, 0, mp4::Number(1));
  s.Put(2, 1, mp4::Text("kept"));
  s.rawEntries[{0, 1}] = {0xF000, 0};
  s.rawEntries[{1, 0}] = {4, 9};
  s.rawEntries[{1, 1}] = {15, 0};  // nine bytes before the block's end
  return s.Build();
}

std::string Has(const std::string& line, const std::string& part) {
  return line.find(part) != std::string::npos ? "" : line + "\n  wants " + part;
}

TEST(MultiplanSheet, ColumnsAndCellsRowByRow) {
  const TraceResult r = Read(Sheet30().Build());
  ASSERT_TRUE(r.opened) << r.openResult;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Lines(r, {"SOSETDATEBASE"}), std::vector<std::string>{"SOSETDATEBASE day=2415020 flag=1"});
  EXPECT_TRUE(Lines(r, {"SOSETSECTIONNAME", "SOSETSHEETINFO"}).empty());
  EXPECT_EQ(Lines(r, {"SODEFINECOLUMN"}),
            (std::vector<std::string>{"SODEFINECOLUMN column={size=46 width=8 title=\"1\"}",
                                      "SODEFINECOLUMN column={size=46 width=12 title=\"2\"}",
                                      "SODEFINECOLUMN column={size=46 width=20 title=\"3\"}"}));
  const std::vector<std::string> cells = Cells(r);
  ASSERT_EQ(cells.size(), 90u);
  struct Want {
    size_t index;
    const char* part;
  };
  const Want wants[] = {
      {0, "align=SO_CELLALIGN_LEFT attr=0x0000} count=5 chars=\"row 1\""},
      {1, "storage=SO_STORAGE_DOUBLE display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 align=SO_CELLALIGN_RIGHT} attr=0x0000 value=0}"},
      {2, "storage=SO_STORAGE_DOUBLE display=SO_DISPLAY_FIXED flags=0x00000009 decimals=2 align=SO_CELLALIGN_CENTER} attr=0x0000 value=-1234.5}"},
      {4, "storage=SO_STORAGE_DOUBLE display=SO_DISPLAY_DATE flags=0x00214100 decimals=1672 align=SO_CELLALIGN_RIGHT} attr=0x0000 value=34001}"},
      {5, "storage=SO_STORAGE_EMPTY"},
      {7, "storage=SO_STORAGE_LONG1 display=SO_DISPLAY_BOOLEAN"},
      {7, "value=1}"},
      {10, "storage=SO_STORAGE_ERROR"},
      {19, "storage=SO_STORAGE_LONG1 display=SO_DISPLAY_BOOLEAN"},
      {19, "value=0}"},
      {87, "chars=\"row 30\""},
      {85, "value=42}"},
  };
  for (const Want& w : wants) EXPECT_EQ(Has(cells[w.index], w.part), "") << w.index;
  EXPECT_EQ(Lines(r, {"SOBREAK"}).back(), "SOBREAK code=SO_BREAK_EOF info=0");
}

// Every cell comes out alike through caches of a few hundred bytes (blocks
// replaced in their slots, or, larger than every slot, read for one use),
// and when the read stops at every cell.
TEST(MultiplanSheet, SmallCachesAndStopsDeliverEveryCell) {
  const std::vector<std::string> cells = Cells(Read(Sheet30().Build()));
  ASSERT_EQ(cells.size(), 90u);
  struct Layout {
    uint16_t rowsPerBlock;
    uint16_t cellsPerBlock;
  };
  for (const Layout l : {Layout{3, 5}, Layout{30, 100}, Layout{1, 1}}) {
    mp4::Sheet s = Sheet30();
    s.rowsPerBlock = l.rowsPerBlock;
    s.cellsPerBlock = l.cellsPerBlock;
    const mp4::Bytes bytes = s.Build();
    EXPECT_EQ(Cells(Read(bytes)), cells) << l.rowsPerBlock;
    EXPECT_EQ(Cells(Read(bytes, BreakPolicy::Sections(), MULTIPLAN_TINY_PLUGIN)), cells) << l.rowsPerBlock;
    EXPECT_EQ(Cells(Read(bytes, BreakPolicy::Every(), MULTIPLAN_TINY_PLUGIN)), cells) << l.rowsPerBlock;
  }
  EXPECT_EQ(Cells(Read(Sheet30().Build(), BreakPolicy::Every())), cells);
}

// A row block larger than every slot is read once for the reads of its
// rows, also when each read stops after one cell.
TEST(MultiplanSheet, ABlockLargerThanEverySlotIsNotReadAgainForEachCell) {
  mp4::Sheet s;
  s.columns = 30;
  s.rows = 30;
  s.rowsPerBlock = 30;  // one row block of 2.7 KB; the small build's row slots take 200 bytes
  for (uint16_t r = 0; r < 30; ++r) {
    for (uint16_t c = 0; c < 30; ++c) s.Put(r, c, mp4::Number(r * 100 + c));
  }
  const mp4::Bytes bytes = s.Build();
  std::string error;
  const auto plugin = sf::host::Plugin::Load(MULTIPLAN_TINY_PLUGIN, &error);
  ASSERT_NE(plugin, nullptr) << error;
  sftest::CountingFile file(bytes);
  const TraceResult r = sf::host::TraceDocument(plugin, file, kFileId, BreakPolicy::Every());
  EXPECT_EQ(Cells(r).size(), 900u);
  EXPECT_LT(file.read(), 10 * bytes.size());
}

TEST(MultiplanSheet, DamagedEntriesGiveEmptyCells) {
  const TraceResult r = Read(Damaged());
  ASSERT_TRUE(r.opened);
  const std::vector<std::string> cells = Cells(r);
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(Has(cells[0], "value=1}"), "");
  for (size_t i : {1u, 2u, 3u, 4u}) EXPECT_EQ(Has(cells[i], "storage=SO_STORAGE_EMPTY"), "") << i;
  EXPECT_EQ(Has(cells[5], "chars=\"kept\""), "");
}

TEST(MultiplanOpen, Refusals) {
  struct Case {
    const char* what;
    mp4::Bytes bytes;
    int16_t result;
  };
  auto locked = [](uint16_t a, uint16_t b) {
    mp4::Sheet s;
    s.lock1 = a;
    s.lock2 = b;
    return s.Build();
  };
  mp4::Bytes cut = mp4::Sheet().Build();
  cut.resize(650);  // the header block runs past the data
  const Case cases[] = {
      {"protected (first word)", locked(1, 0), -4},
      {"protected (second word)", locked(0, 0x8000), -4},
      {"a header block past the data", cut, -3},
      {"too short for the header", mp4::Bytes(20, 0), -3},
      {"readable", locked(0, 0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.bytes).openResult, c.result) << c.what;
}

// The default format fills entry 0: a number above 63 takes entry 63.
TEST(MultiplanSheet, DefaultFormat) {
  struct Case {
    uint8_t defaultFormat;
    const char* part;
  };
  const Case cases[] = {
      {25, "display=SO_DISPLAY_DATE flags=0x00214100 decimals=1672"},
      {63, "display=SO_DISPLAY_SCIENTIFIC"},
      {200, "display=SO_DISPLAY_SCIENTIFIC"},
      {0, "display=SO_DISPLAY_GENERAL"},
  };
  for (const Case& c : cases) {
    mp4::Sheet s;
    s.defaultFormat = c.defaultFormat;
    s.formats.assign(39, mp4::Bytes{10});
    s.formats[0] = kDateTokens;
    s.formats[38] = mp4::Bytes{30};  // entry 63
    s.Put(0, 0, mp4::Number(2));
    const std::vector<std::string> cells = Cells(Read(s.Build()));
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(Has(cells[0], c.part), "") << int{c.defaultFormat};
  }
}

// Alignment from byte 3 (the default alignment byte for texts), and the
// attribute record's style byte.
TEST(MultiplanSheet, AlignmentAndAttributes) {
  mp4::Sheet s;
  s.columns = 6;
  s.defaultAlign = mp4::kAlignRight;
  s.Put(0, 0, mp4::Text("a"));
  s.Put(0, 1, mp4::Text("b", mp4::kAlignCenter));
  s.Put(0, 2, mp4::Text("c", mp4::kAlignLeft, 0x01 | 0x08));
  s.Put(0, 3, mp4::Number(1, 0, mp4::kAlignDefault, 0x02 | 0x04));
  s.Put(0, 4, mp4::Number(1, 0, mp4::kAlignLeft));
  s.Put(0, 5, mp4::Number(1, 0, mp4::kAlignRight));
  const std::vector<std::string> cells = Cells(Read(s.Build()));
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(Has(cells[0], "align=SO_CELLALIGN_RIGHT attr=0x0000"), "");
  EXPECT_EQ(Has(cells[1], "align=SO_CELLALIGN_CENTER attr=0x0000"), "");
  EXPECT_EQ(Has(cells[2], "align=SO_CELLALIGN_LEFT attr=0x0003"), "");
  EXPECT_EQ(Has(cells[3], "align=SO_CELLALIGN_RIGHT} attr=0x000C"), "");
  EXPECT_EQ(Has(cells[4], "align=SO_CELLALIGN_LEFT}"), "");
  EXPECT_EQ(Has(cells[5], "align=SO_CELLALIGN_RIGHT}"), "");
}

// The host's columns bound each row; a range right of the sheet ends the
// section at once.
TEST(MultiplanSheet, HostColumnRange) {
  const mp4::Bytes bytes = Sheet30().Build();
  const TraceResult part = sf::host::TraceDocument(MULTIPLAN_PLUGIN, bytes, kFileId, 1, 7);
  const std::vector<std::string> cells = Cells(part);
  ASSERT_EQ(cells.size(), 60u);
  EXPECT_EQ(Has(cells[0], "value=0}"), "");
  const TraceResult none = sf::host::TraceDocument(MULTIPLAN_PLUGIN, bytes, kFileId, 5, 9);
  EXPECT_TRUE(Cells(none).empty());
  EXPECT_EQ(Lines(none, {"SOBREAK"}), std::vector<std::string>{"SOBREAK code=SO_BREAK_EOF info=0"});
}

TEST(MultiplanFormats, TokenStrings) {
  struct Case {
    const char* what;
    mp4::Bytes tokens;
    uint16_t display;
    uint32_t flags;
    uint16_t decimalsOrOrder;
  };
  const Case cases[] = {
      {"m/d/yy", kDateTokens, SO_DISPLAY_DATE, 0x00214100, 0x0688},
      {"d-mmm-yy", {13, 2, '-', 19, 2, '-', 27}, SO_DISPLAY_DATE, 0x00212200, 0x0650},
      {"mmmm d, yyyy", {20, 2, ' ', 13, 2, ' ', 28}, SO_DISPLAY_DATE, 0x00209800, 0x0688},
      {"h:mm:ss AM/PM", {21, 2, ':', 24, 2, ':', 33, 34}, SO_DISPLAY_TIME, 0x000C0000, 0x1000},
      {"h:mm", {21, 2, ':', 24}, SO_DISPLAY_TIME, 0x00020000, 0x1000},
      {"m/d/yy h:mm", {17, 2, '/', 13, 2, '/', 27, 21, 2, ':', 23}, SO_DISPLAY_DATETIME, 0x00234100, 0x4688},
      {"$#,##0.00;($#,##0.00)", kFixedTokens, SO_DISPLAY_FIXED, 0x09, 2},
      {"currency", {7, 8, 2, 0, 12}, SO_DISPLAY_CURRENCY, 0x08, 2},
      {"0.00E+00", {8, 2, 0, 30}, SO_DISPLAY_SCIENTIFIC, 0, 2},
      {"an operand cut by the end", {8}, SO_DISPLAY_GENERAL, 0, 0},
  };
  for (const Case& c : cases) {
    const multiplan::Format f = multiplan::CompileFormat(c.tokens.data(), c.tokens.size());
    EXPECT_EQ(f.display, c.display) << c.what;
    EXPECT_EQ(f.flags, c.flags) << c.what;
    EXPECT_EQ(f.decimalsOrOrder, c.decimalsOrOrder) << c.what;
  }
}

// MULTIPLAN_WRITE_FIXTURES=DIR writes the fixture documents the conformance
// and golden tests read.
TEST(MultiplanFixtures, Write) {
  const char* dir = std::getenv("MULTIPLAN_WRITE_FIXTURES");
  if (dir == nullptr) GTEST_SKIP() << "set MULTIPLAN_WRITE_FIXTURES to a folder";
  auto write = [&](const char* name, const mp4::Bytes& bytes) {
    std::ofstream(std::filesystem::path(dir) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  mp4::Sheet s = Sheet30();
  s.rowsPerBlock = 4;
  s.cellsPerBlock = 12;
  write("sheet30.mp", s.Build());
  write("damaged.mp", Damaged());
}

}  // namespace
