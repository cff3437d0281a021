// Works 2.0 for the Macintosh spreadsheets: the header with and without a
// MacBinary header, the column list, rows of cells, runs of empty cells and
// rows, number formats, damaged rows, stops and returns to places, and the
// host's column range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mws_builder.hpp"
#include "sf/conformance/conformance.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using sf::host::BreakPolicy;
using sf::host::TraceResult;

constexpr uint16_t kFileId = 1417;

TraceResult Read(const mws::Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(MACWORKSSS_PLUGIN, bytes, kFileId, policy);
}

std::vector<std::string> Lines(const TraceResult& r, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(r.lines, names);
}
// Text beyond one record goes on in SOEMITCELLTEXTMORE, which is left out here, so each cell gives
// one line and the cell at a row and column has the index row * columns + column.
std::vector<std::string> Cells(const TraceResult& r) { return Lines(r, {"SOEMITCELL", "SOEMITCELLTEXT"}); }

// Gives an empty string on a match and otherwise the line with the part it lacks, so that
// comparing the result with "" prints both when a check fails.
std::string Has(const std::string& line, const std::string& part) {
  return line.find(part) != std::string::npos ? "" : line + "\n  wants " + part;
}

bool IsEmpty(const std::string& cell) { return cell.find("SO_STORAGE_EMPTY") != std::string::npos; }

// 4 columns (the second twice as wide, the third of a boundary to the left
// of the one before), 6 rows: texts, numbers, runs of empty cells and rows.
mws::Sheet Budget(bool macBinary = false) {
  mws::Sheet s;
  s.columns = 4;
  s.rows = 6;
  // The differences are 72, 144, -16 and 100, for which the column test wants the widths 10, 20, 1
  // and 14: a boundary that steps back still gives a column of width 1.
  s.boundaries = {0, 72, 216, 200, 300};
  s.macBinary = macBinary;
  // The 200 characters need more than one text record, while their length byte, 200 + 5 = 205,
  // stays below 254 and 255, which mark runs of empty cells.
  s.Row({mws::Text("Item", mws::kBold), mws::Text("Cost", mws::kCentre | mws::kUnderline),
         mws::Text("Due", mws::kRight), mws::Text(std::string(200, 'x'))});
  // Three entries for four columns: the row's bytes run out after the date, so cell 7 has to come
  // out empty. 64 + 16 + 2 asks for thousands separators and two decimals.
  s.Row({mws::Text("Rent"), mws::Number(1250.5, 64 + 16 + 2, 1), mws::Number(33000, 64, 5)});
  s.EmptyRows(2);
  // The run takes cells 16 and 17, which puts the number at 18.
  s.Row({mws::EmptyCells(2), mws::Number(-0.25, 64 + 3, 2 | mws::kRight)});
  // The last text is counted in the row's bytes but stands behind the 255 byte, so a reader that
  // went on with the entries after it would show it in place of an empty cell.
  s.Row({mws::Text("End"), mws::EmptyToRowEnd(), mws::Text("never seen")});
  return s;
}

TEST(MacWorksSheet, ColumnsAndCellsRowByRow) {
  const TraceResult r = Read(Budget().Build());
  ASSERT_TRUE(r.opened) << r.openResult;
  // The streamed message is evaluated only when the check fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Lines(r, {"SOSETDATEBASE"}), std::vector<std::string>{"SOSETDATEBASE day=2416481 flag=0"});
  EXPECT_EQ(Lines(r, {"SODEFINECOLUMN"}),
            (std::vector<std::string>{"SODEFINECOLUMN column={size=46 width=10 title=\"A\"}",
                                      "SODEFINECOLUMN column={size=46 width=20 title=\"B\"}",
                                      "SODEFINECOLUMN column={size=46 width=1 title=\"C\"}",
                                      "SODEFINECOLUMN column={size=46 width=14 title=\"D\"}"}));
  const std::vector<std::string> cells = Cells(r);
  ASSERT_EQ(cells.size(), 24u);
  struct Want {
    size_t index;
    const char* part;
  };
  // The index counts row by row in fours: 18 is row 4, column 2. The bytes wanted for 1250.5 are
  // the file's ten in reverse: the sheet holds 40 09 9C 50 and six zeros, with 0x4009 = 16383 + 10
  // as the exponent.
  const Want wants[] = {
      {0, "align=SO_CELLALIGN_LEFT attr=0x0001} count=4 chars=\"Item\""},
      {1, "align=SO_CELLALIGN_CENTER attr=0x0004} count=4 chars=\"Cost\""},
      {2, "align=SO_CELLALIGN_RIGHT attr=0x0000} count=3 chars=\"Due\""},
      {3, "count=128 chars=\"xxx"},
      {5, "storage=SO_STORAGE_EXTENDED display=SO_DISPLAY_CURRENCY flags=0x00000008 decimals=2 align=SO_CELLALIGN_LEFT"},
      {5, "value=1250.5 [00 00 00 00 00 00 50 9C 09 40]}"},
      {6, "display=SO_DISPLAY_DATE flags=0x00214100 decimals=1672 align=SO_CELLALIGN_LEFT"},
      {6, "value=33000 ["},
      {7, "storage=SO_STORAGE_EMPTY"},
      {8, "storage=SO_STORAGE_EMPTY"},
      {15, "storage=SO_STORAGE_EMPTY"},
      {16, "storage=SO_STORAGE_EMPTY"},
      {17, "storage=SO_STORAGE_EMPTY"},
      {18, "display=SO_DISPLAY_PERCENT flags=0x00000000 decimals=3 align=SO_CELLALIGN_RIGHT"},
      {18, "value=-0.25 ["},
      {20, "chars=\"End\""},
      {21, "storage=SO_STORAGE_EMPTY"},
      {23, "storage=SO_STORAGE_EMPTY"},
  };
  for (const Want& w : wants) EXPECT_EQ(Has(cells[w.index], w.part), "") << w.index;
  for (size_t i = 8; i < 16; ++i) EXPECT_TRUE(IsEmpty(cells[i])) << i;  // the two empty rows
  // The 200 characters come as 128 in the cell's first record and the other 72 in a single further
  // one.
  EXPECT_EQ(Lines(r, {"SOEMITCELLTEXTMORE"}).size(), 1u);
  EXPECT_EQ(Lines(r, {"SOBREAK"}).back(), "SOBREAK code=SO_BREAK_EOF info=0");
}

TEST(MacWorksSheet, MacBinaryHeaderInFront) {
  const TraceResult plain = Read(Budget(false).Build());
  const TraceResult wrapped = Read(Budget(true).Build());
  ASSERT_TRUE(wrapped.opened);
  // The row position in the header is counted without the 128 bytes in front, so a reader that
  // forgot to add them would find other columns and cells.
  EXPECT_EQ(wrapped.lines, plain.lines);
  // Keeps the comparison from passing on two traces that are equal because both lack cells.
  EXPECT_EQ(Cells(plain).size(), 24u);
}

// The runs of empty cells and rows, each in a sheet of 5 columns with a
// text cell "z" written after the run.
TEST(MacWorksSheet, RunsOfEmptyCellsAndRows) {
  struct Case {
    const char* what;
    mws::Sheet sheet;
    size_t cells;  // positions before the "z"
  };
  // Row, EmptyRows and Raw return a reference to the sheet they were called on, here a temporary,
  // so each chain below has to be copied into its Case within the same expression.
  auto sheet = [](uint16_t rows) {
    mws::Sheet s;
    s.columns = 5;
    s.rows = rows;
    return s;
  };
  std::vector<Case> cases;
  cases.push_back({"0x80000003: three empty rows", sheet(4).EmptyRows(3).Row({mws::Text("z")}), 15});
  cases.push_back({"254 with count 4", sheet(1).Row({mws::EmptyCells(4), mws::Text("z")}), 4});
  // The run has four positions more than the row. They must not carry over into the next row, and
  // "y" gets no cell, so "z" is at 5.
  cases.push_back({"254 with count 9 stops at the row's end", sheet(2).Row({mws::EmptyCells(9), mws::Text("y")}).Row({mws::Text("z")}), 5});
  cases.push_back({"255: the rest of the row", sheet(2).Row({mws::Text("a"), mws::EmptyToRowEnd()}).Row({mws::Text("z")}), 5});
  // The row is just a byte count of 0, which still takes up five empty cells.
  cases.push_back({"a row of no bytes", sheet(2).Row({}).Row({mws::Text("z")}), 5});
  // The row claims 2 bytes, but its entry claims 9 after the length byte. The reader has to go on
  // behind the 2 bytes, not the 9, or it would lose the row with "z": 5 cells of the first row and
  // 5 of this one make 10.
  cases.push_back({"an entry longer than its row ends it", sheet(3).Row({mws::Text("a")}).Raw({0, 0, 0, 2, 9, 'b'}).Row({mws::Text("z")}), 10});
  for (const Case& c : cases) {
    const TraceResult r = Read(c.sheet.Build());
    const std::vector<std::string> cells = Cells(r);
    // Stops the test before the index below could run past the cells.
    ASSERT_GT(cells.size(), c.cells) << c.what;
    EXPECT_EQ(Has(cells[c.cells], "chars=\"z\""), "") << c.what;
    // Whatever ends a row early, its remaining columns are still filled with empty cells.
    EXPECT_EQ(cells.size() % 5, 0u) << c.what;
    EXPECT_TRUE(r.faults.empty()) << c.what;
  }
}

TEST(MacWorksSheet, NumberFormats) {
  struct Case {
    uint8_t f, g, s1;
    const char* part;
  };
  // The decimals of a date hold its order, three bits for each element from weekday, month, day
  // and year up to time. 1672 = 3 * 512 + 2 * 64 + 1 * 8 is month, day, year; 2257 puts the
  // weekday first and moves the others back by one; 4096 is the time alone. With both alignment
  // bits set (0x60) a plain number goes right but a date left.
  const Case cases[] = {
      {64 + 2, 0, 0, "display=SO_DISPLAY_FIXED flags=0x00000000 decimals=2 align=SO_CELLALIGN_LEFT"},
      {64 + 16, 3 | mws::kCentre, 0, "display=SO_DISPLAY_FIXED flags=0x00000008 decimals=0 align=SO_CELLALIGN_CENTER"},
      {64 + 1, 4 | mws::kBold, 0, "display=SO_DISPLAY_SCIENTIFIC flags=0x00000000 decimals=1 align=SO_CELLALIGN_LEFT} attr=0x0001"},
      {64, 5, 0, "display=SO_DISPLAY_DATE flags=0x00214100 decimals=1672"},
      {64, 5, 0x40, "display=SO_DISPLAY_DATE flags=0x00A14100 decimals=2257"},
      {64, 6, 0, "display=SO_DISPLAY_DATE flags=0x00209800 decimals=1672"},
      {64, 6, 0x20, "display=SO_DISPLAY_DATE flags=0x0020A800 decimals=1672"},
      {64, 6, 0x40, "display=SO_DISPLAY_DATE flags=0x60209800 decimals=2257"},
      {64, 6, 0x60, "display=SO_DISPLAY_DATE flags=0xA020A800 decimals=2257"},
      {64, 7, 0, "display=SO_DISPLAY_TIME flags=0x000A0000 decimals=4096 align=SO_CELLALIGN_LEFT"},
      {64, 0x60, 0, "display=SO_DISPLAY_FIXED flags=0x00000000 decimals=0 align=SO_CELLALIGN_RIGHT"},
      {64, 0x60 | 5, 0, "display=SO_DISPLAY_DATE flags=0x00214100 decimals=1672 align=SO_CELLALIGN_LEFT"},
      {64, 0x40 | 7, 0, "align=SO_CELLALIGN_RIGHT"},
  };
  for (const Case& c : cases) {
    mws::Sheet s;
    s.columns = 1;
    s.rows = 1;
    s.Row({mws::Number(2.5, c.f, c.g, c.s1)});
    const std::vector<std::string> cells = Cells(Read(s.Build()));
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(Has(cells[0], c.part), "");
    // The format changes the display only; dates and times keep the extended value too.
    EXPECT_EQ(Has(cells[0], "storage=SO_STORAGE_EXTENDED"), "");
    EXPECT_EQ(Has(cells[0], "value=2.5 ["), "");
  }
  // A number needs its ten bytes: with three it is empty.
  mws::Sheet s;
  s.columns = 1;
  s.rows = 1;
  // The format byte still says number and the length byte is 3 + 5 = 8, so a reader that took ten
  // bytes unchecked would run through the trailer and past the entry.
  s.Row({mws::Cell({0x40, 0, 0x80}, 0, 64, 0)});
  const std::vector<std::string> cells = Cells(Read(s.Build()));
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_TRUE(IsEmpty(cells[0])) << cells[0];
}

// The data's end ends the sheet; a header with more columns than titles
// have letters shows 702 ("ZZ" the last); a first row past the data gives
// no cells.
TEST(MacWorksSheet, DamagedSheets) {
  mws::Bytes cut = Budget().Build();
  // The last row takes 30 bytes: its count, 9 for "End", 1 for the 255 and 16 for the unseen text.
  // Ten of them remain, so the row is incomplete and the five before it give 5 * 4 = 20 cells.
  cut.resize(cut.size() - 20);
  const TraceResult r = Read(cut);
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(r.end, sf::host::StepResult::Ended);
  EXPECT_EQ(Lines(r, {"SOBREAK"}).back(), "SOBREAK code=SO_BREAK_EOF info=0");
  EXPECT_EQ(Cells(r).size(), 20u);

  mws::Sheet wide;
  wide.columns = 900;
  wide.rows = 1;
  wide.Row({mws::Text("a")});
  const TraceResult w = Read(wide.Build());
  const std::vector<std::string> columns = Lines(w, {"SODEFINECOLUMN"});
  // 26 titles of one letter and 26 * 26 of two make 702, so index 26 is the first with two
  // letters.
  ASSERT_EQ(columns.size(), 702u);
  EXPECT_EQ(Has(columns[701], "title=\"ZZ\""), "");
  EXPECT_EQ(Has(columns[26], "title=\"AA\""), "");
  EXPECT_EQ(Cells(w).size(), 702u);

  mws::Bytes away = Budget().Build();
  // Build stores this position less 32. Adding the 32 back gives 0x80000010, which no longer fits
  // a signed 32-bit seek.
  mws::Put32(away, 12, 0x7FFFFFF0u);
  const TraceResult a = Read(away);
  ASSERT_TRUE(a.opened);
  EXPECT_TRUE(Cells(a).empty());
  EXPECT_EQ(Lines(a, {"SODEFINECOLUMN"}).size(), 4u);
}

// Stops at every cell, and returns to every place (inside rows, inside runs
// of empty cells and rows) in reverse and random order in the same open.
TEST(MacWorksSheet, StopsAndReturnsToEveryPlace) {
  const mws::Bytes bytes = Budget().Build();
  // A stop must neither repeat nor lose a cell, so the cells have to match those of a read with
  // the default policy.
  EXPECT_EQ(Cells(Read(bytes, BreakPolicy::Every())), Cells(Read(bytes)));
  EXPECT_EQ(Cells(Read(bytes, BreakPolicy::EveryNth(3))), Cells(Read(bytes)));
  sf::conformance::Scale scale;
  // More than the sheet's 24 cells.
  scale.placeSample = 100;
  const sf::conformance::Sample sample{"budget.mws", bytes};
  const sf::conformance::Report report = sf::conformance::CheckPlaces({MACWORKSSS_PLUGIN, kFileId}, sample, scale);
  EXPECT_TRUE(report.ok()) << report.Text();
}

TEST(MacWorksSheet, HostColumnRange) {
  const mws::Bytes bytes = Budget().Build();
  const TraceResult part = sf::host::TraceDocument(MACWORKSSS_PLUGIN, bytes, kFileId, 1, 2);
  const std::vector<std::string> cells = Cells(part);
  // Two columns of six rows, so the index is now row * 2 + column - 1: 33000 in row 1, column 2 is
  // at 3, and -0.25 in row 4 at 9.
  ASSERT_EQ(cells.size(), 12u);
  EXPECT_EQ(Has(cells[0], "chars=\"Cost\""), "");
  EXPECT_EQ(Has(cells[3], "value=33000 ["), "");
  EXPECT_EQ(Has(cells[9], "value=-0.25 ["), "");
  EXPECT_EQ(Lines(part, {"SOBREAK"}).back(), "SOBREAK code=SO_BREAK_EOF info=0");
  // A range whose last column lies before its first is empty: no cells, but the read still has to
  // end with its one break.
  const TraceResult none = sf::host::TraceDocument(MACWORKSSS_PLUGIN, bytes, kFileId, 1, 0);
  EXPECT_TRUE(Cells(none).empty());
  EXPECT_EQ(Lines(none, {"SOBREAK"}), std::vector<std::string>{"SOBREAK code=SO_BREAK_EOF info=0"});
}

// MACWORKSSS_WRITE_FIXTURES=DIR writes the fixture documents the
// conformance and golden tests read.
TEST(MacWorksSsFixtures, Write) {
  const char* dir = std::getenv("MACWORKSSS_WRITE_FIXTURES");
  // Without the variable the test is skipped, so an ordinary run writes no files.
  if (dir == nullptr) GTEST_SKIP() << "set MACWORKSSS_WRITE_FIXTURES to a folder";
  auto write = [&](const char* name, const mws::Bytes& bytes) {
    // Binary mode keeps bytes that look like line ends unchanged. The stream is a temporary, so
    // the file is closed when the statement ends; the folder has to exist already.
    std::ofstream(std::filesystem::path(dir) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write("sheet.mws", Budget(false).Build());
  write("macbinary.mws", Budget(true).Build());
}

}  // namespace
