// SuperCalc 5 worksheets: the signature and directory, sheets as sections,
// styles from the four levels, labels, texts and values, the host's column
// range, stops and returns to places.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sc_builder.hpp"
#include "sf/conformance/conformance.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using sf::host::BreakPolicy;
using sf::host::TraceResult;

// Repeats the value of supercalc::kFileId, since supercalc.hpp is not included here; the two must
// stay equal.
constexpr uint16_t kFileId = 1410;

// Runs the document through the host with the plug-in at SUPERCALC_PLUGIN. A refused document
// still returns a result, which the refusal tests read through openResult.
TraceResult Read(const sc::Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(SUPERCALC_PLUGIN, bytes, kFileId, policy);
}

std::vector<std::string> Lines(const TraceResult& r, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(r.lines, names);
}
// One line per cell, in the order emitted. SOEMITCELLTEXTMORE is left out, so a text sent in
// several pieces still counts as one cell.
std::vector<std::string> Cells(const TraceResult& r) { return Lines(r, {"SOEMITCELL", "SOEMITCELLTEXT"}); }

// Gives an empty string on a match, so that comparing with "" prints both the line and the missing
// part when a check fails.
std::string Has(const std::string& line, const std::string& part) {
  return line.find(part) != std::string::npos ? "" : line + "\n  wants " + part;
}

bool IsEmpty(const std::string& cell) { return cell.find("SO_STORAGE_EMPTY") != std::string::npos; }

// Sheet 0: 3 columns, styles on every level (sheet currency, column 1
// fixed 2, row 1 percent, a cell scientific); labels, texts, values.
// Sheet 1: two cells.
sc::Book TwoSheets() {
  sc::Book book;
  book.rows = 3;
  book.columns = 3;
  sc::Sheet s;
  // Each level gets its own format so the tests can tell which one won. Column 2 has width 0 and
  // is expected to show the global width 10. Column 255 lies outside the 3 columns and must not
  // add a column definition.
  s.Options(0).Global(10, 1, 0x24).Column(1, 12, 0x01).Column(2, 0).Column(255, 40, 0x03);
  // The -1 cells are next-column records, so 2.25 lands in column 1 and the label in column 2.
  s.Row(0).Number(0, 1.5).Number(-1, 2.25).Label(-1, '\'', "-");
  s.Row(1, 0x27).Number(0, 0.5).Number(1, 0.25).Number(2, 1234.5, 0x03);
  // Column 1 is skipped, which leaves a gap the reader has to fill with an empty cell.
  s.Row(2).Text(0, "a`b").Label(2, '"', "right", 0x00);
  s.End();
  sc::Sheet t;
  // There is no global record and no styles here. Row 0 has gaps on both sides of its label, and
  // the sheet ends right after column 0 of row 1.
  t.Row(0).Label(1, '"', "second").Row(1).Number(0, 7);
  t.End();
  book.sheets = {s, t};
  return book;
}

TEST(SuperCalc, SheetsCellsAndStyles) {
  const TraceResult r = Read(TwoSheets().Build());
  ASSERT_TRUE(r.opened) << r.openResult;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  EXPECT_STREQ(r.openInfo.typeName, "SuperCalc 5");
  EXPECT_EQ(Lines(r, {"SOSETDATEBASE"}).front(), "SOSETDATEBASE day=2415080 flag=1");
  const std::vector<std::string> columns = Lines(r, {"SODEFINECOLUMN"});
  // Three columns for each of the two sheets, as the columns are defined anew in each section.
  ASSERT_EQ(columns.size(), 6u);
  EXPECT_EQ(columns[0], "SODEFINECOLUMN column={size=46 width=10 title=\"A\"}");
  EXPECT_EQ(columns[1], "SODEFINECOLUMN column={size=46 width=12 title=\"B\"}");
  EXPECT_EQ(columns[2], "SODEFINECOLUMN column={size=46 width=10 title=\"C\"}");
  EXPECT_EQ(Lines(r, {"SOBREAK code=SO_BREAK_SECTION"}).size(), 1u);
  EXPECT_EQ(Lines(r, {"SOBREAK"}).back(), "SOBREAK code=SO_BREAK_EOF info=0");
  const std::vector<std::string> cells = Cells(r);
  // Sheet 0 fills its 3 by 3 grid. Sheet 1 gives the three positions of row 0 and the 7 in row 1,
  // then stops at its end record, which makes 4.
  ASSERT_EQ(cells.size(), 9u + 4u);
  // A part to be found in the cell at an index that runs on through both sheets: 0 to 8 for sheet
  // 0, row by row, then 9 to 12 for sheet 1. Several entries may name the same cell.
  struct Want {
    size_t index;
    const char* part;
  };
  // Cell 0 takes the sheet's currency and cell 1 the column's fixed format. Cell 4 is in that same
  // column but shows percent, because the row comes before the column. Cell 5 has its own
  // scientific format, which comes before the row's.
  const Want wants[] = {
      {0, "storage=SO_STORAGE_DOUBLE display=SO_DISPLAY_CURRENCY flags=0x00000009 decimals=0 align=SO_CELLALIGN_RIGHT"},
      {0, "value=1.5}"},
      {1, "display=SO_DISPLAY_FIXED flags=0x00000000 decimals=2"},
      {1, "value=2.25}"},
      {2, "align=SO_CELLALIGN_FILL attr=0x0000} count=1 chars=\"-\""},
      {3, "display=SO_DISPLAY_PERCENT flags=0x00000000 decimals=2"},
      {4, "display=SO_DISPLAY_PERCENT"},
      {5, "display=SO_DISPLAY_SCIENTIFIC flags=0x00000000 decimals=2"},  // the row's decimals
      {6, "align=SO_CELLALIGN_RIGHT attr=0x0000} count=3 chars=\"a.b\""},
      {8, "align=SO_CELLALIGN_LEFT attr=0x0000} count=5 chars=\"right\""},
      {10, "chars=\"second\""},
      {12, "value=7}"},
  };
  for (const Want& w : wants) EXPECT_EQ(Has(cells[w.index], w.part), "") << w.index;
  // Row 2 column 1 of sheet 0, then columns 0 and 2 around the label in sheet 1.
  for (size_t i : {7u, 9u, 11u}) EXPECT_TRUE(IsEmpty(cells[i])) << i;
}

TEST(SuperCalc, Refusals) {
  sc::Book six = TwoSheets();
  // Not a multiple of the 4 bytes a position takes; a length of 0, below, means no sheets at all.
  six.directoryLength = 6;
  EXPECT_EQ(Read(six.Build()).openResult, -2);
  sc::Book none = TwoSheets();
  none.directoryLength = 0;
  EXPECT_EQ(Read(none.Build()).openResult, -2);
  sc::Bytes sig = TwoSheets().Build();
  sig[9] = '8';
  EXPECT_EQ(Read(sig).openResult, -2);
  sc::Bytes dims = TwoSheets().Build();
  // The signature fills bytes 0 to 11 and the record type is byte 12, so this turns the length 4
  // into 3.
  dims[13] = 3;  // the first record's length
  EXPECT_EQ(Read(dims).openResult, -2);
  sc::Bytes cut = TwoSheets().Build();
  // The signature and the dimensions record take 18 bytes, so only the directory's type and length
  // are left, without its positions.
  cut.resize(20);
  EXPECT_EQ(Read(cut).openResult, -2);
}

// Values: numbers, dates, short and long texts, texts of 9, errors, other
// kinds, a time format on an integer.
TEST(SuperCalc, Values) {
  // One cell value with its style bytes b and c. The meaning of b depends on c: 0x03 is scientific
  // in TwoSheets, where c is 0, but fixed with 3 decimals here with c 0x10.
  struct Case {
    const char* what;
    sc::Bytes value;
    uint8_t b, c;
    const char* part;
  };
  // A long text has 1 in byte 0, its first five characters in bytes 1 to 5, the count of the
  // others in byte 7, and those others after the 10 bytes: 5 + 3 = 8 characters.
  sc::Bytes longText = sc::Value(0, 1);
  longText[0] = 1;
  for (int i = 0; i < 5; ++i) longText[1 + static_cast<size_t>(i)] = static_cast<uint8_t>('a' + i);
  longText[7] = 3;
  for (char ch : std::string("xyz")) longText.push_back(static_cast<uint8_t>(ch));
  sc::Bytes shortText = sc::Value(0, 1);
  std::memcpy(shortText.data() + 1, "short", 5);
  // Kind 4 uses bytes 0 to 8 for text, leaving no room for a terminating 0 before the kind byte.
  sc::Bytes nine = sc::Value(0, 4);
  std::memcpy(nine.data(), "ninechars", 9);
  // The kind stays that of a number; the bytes make the double 0xFFF8000000000000, a NaN, which
  // has to come out as an error.
  sc::Bytes errorBits = sc::Value(0, 0);
  errorBits[6] = 0xF8;
  errorBits[7] = 0xFF;
  const Case cases[] = {
      {"a number", sc::Value(2.5), 0, 0, "value=2.5}"},
      {"a date", sc::Value(35000, 2), 0, 0, "display=SO_DISPLAY_DATE flags=0x00214100 decimals=1672"},
      {"a date style", sc::Value(35000), 0x72, 0x10, "display=SO_DISPLAY_DATE flags=0x00212200 decimals=1616"},
      {"a time on an integer", sc::Value(3), 0x77, 0x10, "display=SO_DISPLAY_TIME flags=0x000C0000 decimals=4096"},
      {"a time on an integer is 0", sc::Value(3), 0x77, 0x10, "value=0}"},
      {"a time of day", sc::Value(0.75), 0x77, 0x10, "value=0.75}"},
      {"a long text", longText, 0, 0, "count=8 chars=\"abcdexyz\""},
      {"a short text", shortText, 0, 0, "count=5 chars=\"short\""},
      {"a text of nine", nine, 0, 0, "count=9 chars=\"ninechars\""},
      {"error kind 8", sc::Value(0, 8), 0, 0, "storage=SO_STORAGE_ERROR"},
      {"error kind 22", sc::Value(0, 22), 0, 0, "storage=SO_STORAGE_ERROR"},
      {"error bits", errorBits, 0, 0, "storage=SO_STORAGE_ERROR"},
      {"another kind", sc::Value(0, 5), 0, 0, "count=0"},
      {"alternate fixed", sc::Value(1), 0x03, 0x10, "display=SO_DISPLAY_FIXED flags=0x00000000 decimals=3"},
      {"general aligns left", sc::Value(1), 0x70, 0x10, "display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 align=SO_CELLALIGN_LEFT"},
  };
  for (const Case& c : cases) {
    // A new one-cell book for each case, so no style or value carries over from the case before.
    // The row has no format, leaving the cell's own bytes to decide.
    sc::Book book;
    book.rows = 1;
    book.columns = 1;
    sc::Sheet s;
    s.Row(0).Cell(0, 0x80, c.b, c.c, c.value).End();
    book.sheets = {s};
    const std::vector<std::string> cells = Cells(Read(book.Build()));
    ASSERT_EQ(cells.size(), 1u) << c.what;
    EXPECT_EQ(Has(cells[0], c.part), "") << c.what;
  }
}

// A text longer than the limits is cut there, its rest skipped.
TEST(SuperCalc, LongTextsAreCut) {
  sc::Book book;
  book.rows = 2;
  book.columns = 1;
  sc::Sheet s;
  sc::Bytes value = sc::Value(0, 1);
  value[0] = 1;
  value[7] = 255;
  value.insert(value.end(), 255, uint8_t{'q'});
  // The label's body is 307 bytes (column, 4 bytes, prefix, 300 characters, 0), so its length is
  // written in two bytes, 0x81 0x33. Row 1 follows it to show that reading goes on at the next
  // record and not inside the rest of the label.
  s.Row(0).Label(0, '"', std::string(300, 'l')).Row(1).Cell(0, 0x80, 0, 0, value).End();
  book.sheets = {s};
  const TraceResult r = Read(book.Build());
  const std::vector<std::string> cells = Cells(r);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(Has(cells[0], "count=128"), "");
  const std::vector<std::string> more = Lines(r, {"SOEMITCELLTEXTMORE"});
  ASSERT_EQ(more.size(), 2u);
  EXPECT_EQ(Has(more[0], "count=126"), "");  // 254 in all
  EXPECT_EQ(Has(more[1], "count=127"), "");  // 255 in all
}

TEST(SuperCalc, HostColumnRange) {
  const sc::Bytes bytes = TwoSheets().Build();
  // First column 1 and last column 0 make an empty range. Both sheets must still be walked to
  // their ends, with a section and a break for each.
  const TraceResult none = sf::host::TraceDocument(SUPERCALC_PLUGIN, bytes, kFileId, 1, 0);
  EXPECT_TRUE(Cells(none).empty());
  EXPECT_EQ(Lines(none, {"SOBREAK"}), (std::vector<std::string>{"SOBREAK code=SO_BREAK_SECTION info=0",
                                                                 "SOBREAK code=SO_BREAK_EOF info=0"}));
  EXPECT_EQ(Lines(none, {"SOSETSECTIONTYPE"}).size(), 2u);
  const TraceResult far = sf::host::TraceDocument(SUPERCALC_PLUGIN, bytes, kFileId, 300, 400);
  EXPECT_TRUE(Cells(far).empty());
  EXPECT_EQ(Lines(far, {"SOBREAK"}).size(), 2u);
  const TraceResult part = sf::host::TraceDocument(SUPERCALC_PLUGIN, bytes, kFileId, 1, 1);
  // Column 1 alone: sheet 0 has it in rows 0 and 1, and sheet 1 only in row 0.
  const std::vector<std::string> cells = Cells(part);
  // A sheet ends at its end record: no empty cells after its last cell.
  ASSERT_EQ(cells.size(), 2u + 1u);
  EXPECT_EQ(Has(cells[0], "value=2.25}"), "");
  EXPECT_EQ(Has(cells[1], "value=0.25}"), "");
  EXPECT_EQ(Has(cells[2], "chars=\"second\""), "");
}

// Stops at every cell, and returns to every place (mid-row too, after the
// next rows were read) in the same open: each row's style holds.
TEST(SuperCalc, StopsAndReturnsToEveryPlace) {
  sc::Book rows;
  rows.rows = 3;
  rows.columns = 3;
  sc::Sheet s;
  // Each row has a different format, so a style left over from another row would show. The
  // next-column cells also make a return in mid-row depend on the saved column counter.
  s.Row(0, 0x01).Number(0, 1).Number(-1, 2).Number(-1, 3);
  s.Row(1, 0x27).Number(0, 1).Number(-1, 2).Number(-1, 3);
  s.Row(2, 0x24).Number(0, 1).Number(2, 3);
  s.End();
  rows.sheets = {s};
  sf::conformance::Scale scale;
  // Set above the 9 and 13 cells of the two books.
  scale.placeSample = 100;
  for (const auto& [name, book] : {std::pair{"rows", rows}, std::pair{"sheets", TwoSheets()}}) {
    const sc::Bytes bytes = book.Build();
    // Stopping at every chance must not change, lose or repeat a cell compared with a run that
    // stops only at sections.
    EXPECT_EQ(Cells(Read(bytes, BreakPolicy::Every())), Cells(Read(bytes))) << name;
    const sf::conformance::Sample sample{name, bytes};
    const sf::conformance::Report report = sf::conformance::CheckPlaces({SUPERCALC_PLUGIN, kFileId}, sample, scale);
    EXPECT_TRUE(report.ok()) << name << report.Text();
  }
  const std::vector<std::string> cells = Cells(Read(rows.Build()));
  ASSERT_EQ(cells.size(), 9u);
  EXPECT_EQ(Has(cells[1], "display=SO_DISPLAY_FIXED"), "");
  EXPECT_EQ(Has(cells[4], "display=SO_DISPLAY_PERCENT"), "");
  EXPECT_EQ(Has(cells[6], "display=SO_DISPLAY_CURRENCY"), "");
}

// SUPERCALC_WRITE_FIXTURES=DIR writes the fixture documents the
// conformance and golden tests read.
TEST(SuperCalcFixtures, Write) {
  const char* dir = std::getenv("SUPERCALC_WRITE_FIXTURES");
  // An ordinary test run skips this, so fixtures are rewritten only on request. The folder must
  // already exist, as ofstream does not create it.
  if (dir == nullptr) GTEST_SKIP() << "set SUPERCALC_WRITE_FIXTURES to a folder";
  std::ofstream out(std::filesystem::path(dir) / "sheets.cal", std::ios::binary);
  // The fixture has the same bytes as the tests above use, so after a change to TwoSheets the file
  // has to be written again to match.
  const sc::Bytes bytes = TwoSheets().Build();
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace
