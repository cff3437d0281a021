// CEO Spreadsheet: the header, numbered columns, cells column by column
// over the host's rows, base-16 numbers, texts through the character
// table, damaged records, stops and returns to places.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ceo_builder.hpp"
#include "sf/conformance/conformance.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using sf::host::BreakPolicy;
using sf::host::TraceResult;

// Builds spreadsheet bytes with ceo::Sheet, runs the built plug-in over them through the trace
// host, and checks the recorded calls as lines of text. Cell lines come back in walk order, so an
// index into them stands for a position: column times the number of host rows, plus the row. Has
// and IsEmpty then search a line for the part that matters. The tests share no state, since each
// builds its own sheets, and Small is the common sample for the walk, damage and place tests. The
// last test writes that sample to disk when an environment variable names a folder.
constexpr uint16_t kFileId = 1423;

TraceResult Read(const ceo::Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(DGSPREADSHEET_PLUGIN, bytes, kFileId, policy);
}
// Both rows count from 0 and are included, while the builder's record addresses count from 1.
TraceResult ReadRows(const ceo::Bytes& bytes, uint16_t first, uint16_t last) {
  return sf::host::TraceDocument(DGSPREADSHEET_PLUGIN, bytes, kFileId, first, last);
}

std::vector<std::string> Lines(const TraceResult& r, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(r.lines, names);
}
// A long text counts once: its later chunks come as SOEMITCELLTEXTMORE, which is left out here, so
// the list has one entry per position.
std::vector<std::string> Cells(const TraceResult& r) { return Lines(r, {"SOEMITCELL", "SOEMITCELLTEXT"}); }

// Gives an empty string on success, so that comparing with "" prints the whole line and the wanted
// part when a test fails.
std::string Has(const std::string& line, const std::string& part) {
  return line.find(part) != std::string::npos ? "" : line + "\n  wants " + part;
}

bool IsEmpty(const std::string& cell) { return cell.find("SO_STORAGE_EMPTY") != std::string::npos; }

// 3 rows, 2 columns (the first of width 0, so 10): a prefixed text, a
// number, an emptied cell, a text of the second column, a number there.
ceo::Sheet Small() {
  ceo::Sheet s;
  s.widths = {0, 14};
  s.Text(1, 1, "'abc", 22);
  // 0x41 is exponent 65 - 64 = 1 and the fraction is 0x12 / 256 = 0.0703125, so the value is
  // 0.0703125 x 16 = 1.125.
  s.Number(2, 1, {0x41, 0x12, 0, 0, 0, 0, 0, 0});
  // F1 bit 0x08 empties the cell, so two value bytes are enough here.
  s.Number(3, 1, {0x41, 0x12}, 0x08);
  // Column 2 has no record for row 1; the walk must give an empty cell there while this record
  // waits for its row. Kinds 0x20 to 0x2F carry two more bytes before the text length, which the
  // builder adds.
  s.Text(2, 2, "right", 0x24);
  s.Number(3, 2, ceo::Base16(-2.5), 0x40, 0x05, 0x4E);
  s.End();
  return s;
}

TEST(CeoSheet, ColumnsThenCellsColumnByColumn) {
  const TraceResult r = ReadRows(Small().Build(), 0, 2);
  ASSERT_TRUE(r.opened) << r.openResult;
  // The streamed front() is evaluated only when the check fails, that is, when there is a fault to
  // show.
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Lines(r, {"SOSETDATEBASE"}), std::vector<std::string>{"SOSETDATEBASE day=2415020 flag=1"});
  EXPECT_EQ(Lines(r, {"SODEFINECOLUMN"}),
            (std::vector<std::string>{"SODEFINECOLUMN column={size=46 width=10 title=\"1\"}",
                                      "SODEFINECOLUMN column={size=46 width=14 title=\"2\"}"}));
  EXPECT_EQ(Lines(r, {"SOSETSHEETINFO"}).size(), 1u);
  EXPECT_EQ(Has(Lines(r, {"SOSETSHEETINFO"})[0], "rows=3"), "");
  const std::vector<std::string> cells = Cells(r);
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(Has(cells[0], "align=SO_CELLALIGN_CENTER attr=0x0000} count=3 chars=\"abc\""), "");
  EXPECT_EQ(Has(cells[1], "storage=SO_STORAGE_DOUBLE display=SO_DISPLAY_FIXED flags=0x00000000 decimals=0 "
                          "align=SO_CELLALIGN_RIGHT"), "");
  EXPECT_EQ(Has(cells[1], "value=1.125"), "");
  EXPECT_TRUE(IsEmpty(cells[2]));
  EXPECT_TRUE(IsEmpty(cells[3]));
  EXPECT_EQ(Has(cells[4], "align=SO_CELLALIGN_RIGHT attr=0x0000} count=5 chars=\"right\""), "");
  EXPECT_EQ(Has(cells[5], "display=SO_DISPLAY_FIXED flags=0x00000008 decimals=2 align=SO_CELLALIGN_FILL"), "");
  EXPECT_EQ(Has(cells[5], "value=-2.5"), "");
  EXPECT_EQ(Lines(r, {"SOBREAK"}).back(), "SOBREAK code=SO_BREAK_EOF info=0");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
  EXPECT_STREQ(r.openInfo.typeName, "CEO Spreadsheet");

  // Host rows 0 to 4: rows 3 and 4 of each column are empty.
  const std::vector<std::string> wide = Cells(ReadRows(Small().Build(), 0, 4));
  // Two columns of five rows: indexes 0 to 4 are column 1, 5 to 9 column 2. Index 5 is empty too,
  // as row 1 of column 2 has no record.
  ASSERT_EQ(wide.size(), 10u);
  EXPECT_EQ(Has(wide[1], "value=1.125"), "");
  for (size_t i : {3u, 4u, 5u, 8u, 9u}) EXPECT_TRUE(IsEmpty(wide[i])) << i;
  EXPECT_EQ(Has(wide[6], "chars=\"right\""), "");
  // The host's own range: the sheet's rows.
  EXPECT_EQ(Cells(Read(Small().Build())).size(), 6u);
  // Rows 1 to 2 only; an empty range ends at once.
  const std::vector<std::string> part = Cells(ReadRows(Small().Build(), 1, 2));
  // Index 0 is row 2 of column 1 and index 2 is row 2 of column 2; the record of row 1, before the
  // range, must be passed over without being given out.
  ASSERT_EQ(part.size(), 4u);
  EXPECT_EQ(Has(part[0], "value=1.125"), "");
  EXPECT_EQ(Has(part[2], "chars=\"right\""), "");
  // First lies after last, which makes the range empty.
  const TraceResult none = ReadRows(Small().Build(), 1, 0);
  EXPECT_TRUE(Cells(none).empty());
  EXPECT_EQ(Lines(none, {"SOBREAK"}), std::vector<std::string>{"SOBREAK code=SO_BREAK_EOF info=0"});
}

// The value is the 14 digits as an integer times 16^(e - 78).
TEST(CeoSheet, Base16Numbers) {
  struct Case {
    ceo::Bytes bytes;
    // The closing brace is part of the match, so that a value with further digits, such as 1.1251,
    // does not pass for 1.125.
    const char* value;
  };
  // For example 0x49 0x10 is 16^9 x 1/16 = 16^8 = 4294967296. Zero digits give 0 under exponent
  // 0x50 as well. At the small end, 0x10 still gives a value, while 0x0F with digits that are not
  // zero is expected as 0.
  const Case cases[] = {
      {{0x41, 0x12, 0, 0, 0, 0, 0, 0}, "value=1.125}"},
      {{0xC1, 0x12, 0, 0, 0, 0, 0, 0}, "value=-1.125}"},
      {{0x00, 0, 0, 0, 0, 0, 0, 0}, "value=0}"},
      {{0x3F, 0x80, 0, 0, 0, 0, 0, 0}, "value=0.03125}"},
      {{0xBF, 0x80, 0, 0, 0, 0, 0, 0}, "value=-0.03125}"},
      {{0x49, 0x10, 0, 0, 0, 0, 0, 0}, "value=4294967296}"},
      {{0x3E, 0x80, 0, 0, 0, 0, 0, 0}, "value=0.001953125}"},
      {{0x50, 0, 0, 0, 0, 0, 0, 0}, "value=0}"},
      {{0x50, 0x10, 0, 0, 0, 0, 0, 0}, "value=1.152921504606847e+18}"},
      {{0x0F, 0x12, 0, 0, 0, 0, 0, 0}, "value=0}"},
      {{0x42, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE}, "value=18.204444444444441}"},
      {{0x10, 0x80, 0, 0, 0, 0, 0, 0}, "value=7.9654595556622614e-59}"},
      {{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "value=7.2370055773322622e+75}"},
  };
  for (const Case& c : cases) {
    ceo::Sheet s;
    s.rows = 1;
    s.columns = 1;
    s.Number(1, 1, c.bytes).End();
    const std::vector<std::string> cells = Cells(Read(s.Build()));
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(Has(cells[0], c.value), "");
  }
}

// Displays and flags from F1 and F2, the currency test on '$', the
// alignment from K.
TEST(CeoSheet, NumberFormats) {
  struct Case {
    uint8_t f1, f2, kind;
    const char* currency;
    const char* title;
    const char* part;
  };
  // A format of 0x40 in F2 needs a '$' among the currency characters or the first two of the
  // title: "A$" has one, "ab$" has it too late and falls back to fixed. The kind's low digit sets
  // the alignment only with F1 bit 0x40: kind 0x36 is centered with it and right-aligned without.
  const Case cases[] = {
      {0, 0x40, 48, "$ ", "Sheet", "display=SO_DISPLAY_CURRENCY flags=0x00000000 decimals=0"},
      {0, 0x40, 48, "  ", "A$", "display=SO_DISPLAY_CURRENCY"},
      {0, 0x40, 48, "  ", "ab$", "display=SO_DISPLAY_FIXED"},
      {0, 0xC0, 48, "  ", "ab", "display=SO_DISPLAY_FIXED"},
      {0, 0x80, 48, "  ", "ab", "display=SO_DISPLAY_PERCENT"},
      {0, 0x1F, 48, "  ", "ab", "flags=0x00000009 decimals=7 align=SO_CELLALIGN_RIGHT"},
      {0x40, 0, 0x36, "  ", "ab", "align=SO_CELLALIGN_CENTER"},
      {0x40, 0, 0x35, "  ", "ab", "align=SO_CELLALIGN_LEFT"},
      {0x40, 0, 0x3A, "  ", "ab", "align=SO_CELLALIGN_RIGHT"},
      {0, 0, 0x36, "  ", "ab", "align=SO_CELLALIGN_RIGHT"},
      {0x10, 0, 48, "  ", "ab", "storage=SO_STORAGE_ERROR"},
      {0x08, 0, 48, "  ", "ab", "storage=SO_STORAGE_EMPTY"},
  };
  for (const Case& c : cases) {
    ceo::Sheet s;
    s.rows = 1;
    s.columns = 1;
    // Both characters are copied, so a case's currency string must hold at least two.
    s.currency[0] = static_cast<uint8_t>(c.currency[0]);
    s.currency[1] = static_cast<uint8_t>(c.currency[1]);
    s.title = c.title;
    s.Number(1, 1, ceo::Base16(3), c.f1, c.f2, c.kind).End();
    const std::vector<std::string> cells = Cells(Read(s.Build()));
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(Has(cells[0], c.part), "") << c.title;
  }
}

// Texts: the prefix dropped from the first chunk, the character table,
// chunks of 128, the emptied and empty texts.
TEST(CeoSheet, Texts) {
  ceo::Sheet s;
  s.rows = 5;
  s.columns = 1;
  // 201 bytes with the prefix: the first chunk takes 128 and loses the prefix, leaving 127, and
  // the second holds the other 73.
  s.Text(1, 1, "\"" + std::string(200, 'y'));
  // The table maps byte for byte, so the count stays 5: 0xC0 becomes 0xC1, 0x80 a blank and 0xD7
  // becomes 0x01. The expected string doubles its backslashes because the trace writes such bytes
  // as escapes.
  s.Text(2, 1, std::string("a\xC0\x80\xD7z", 5), 0x20);
  s.Text(3, 1, "gone", 16, 0x08);
  s.Text(4, 1, "");
  // A lone prefix still gives a text cell, of length 0, unlike the text without bytes above, which
  // gives an empty cell.
  s.Text(5, 1, "'");
  s.End();
  const TraceResult r = Read(s.Build());
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  const std::vector<std::string> cells = Cells(r);
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(Has(cells[0], "count=127 chars=\"yyy"), "");
  const std::vector<std::string> more = Lines(r, {"SOEMITCELLTEXTMORE"});
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(Has(more[0], "count=73"), "");
  EXPECT_EQ(Has(cells[1], "count=5 chars=\"a\\xC1 \\x01z\""), "");
  EXPECT_TRUE(IsEmpty(cells[2]));
  EXPECT_TRUE(IsEmpty(cells[3]));
  EXPECT_EQ(Has(cells[4], "count=0"), "");
}

// Damage: a record length below 2 ends the data; so does the file's end;
// counts of 0 give an empty sheet; another FileId is refused.
TEST(CeoSheet, DamageAndRefusals) {
  ceo::Sheet shortRecord = Small();
  shortRecord.records.clear();
  // The raw record is row 2, column 1 with length 1, which covers only the length word itself. The
  // text after it is well formed and must still not appear.
  shortRecord.Text(1, 1, "a").Raw({0, 2, 0, 1, 0, 1, 0x10}).Text(3, 1, "never").End();
  const std::vector<std::string> cells = Cells(ReadRows(shortRecord.Build(), 0, 2));
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(Has(cells[0], "chars=\"a\""), "");
  for (size_t i = 1; i < 6; ++i) EXPECT_TRUE(IsEmpty(cells[i])) << i;

  const ceo::Bytes full = Small().Build();
  // Takes off the 4 end bytes and the last 6 of the final number's 8 value bytes, so the file
  // stops inside a record.
  const ceo::Bytes cut(full.begin(), full.end() - 10);
  const TraceResult c = ReadRows(cut, 0, 2);
  EXPECT_TRUE(c.faults.empty());
  EXPECT_EQ(Cells(c).size(), 6u);
  EXPECT_EQ(c.end, sf::host::StepResult::Ended);

  ceo::Sheet none;
  none.rows = 0;
  none.columns = 0;
  const TraceResult e = Read(none.Build());
  ASSERT_TRUE(e.opened);
  EXPECT_TRUE(Cells(e).empty());
  EXPECT_TRUE(Lines(e, {"SODEFINECOLUMN"}).empty());
  EXPECT_TRUE(e.faults.empty());

  // Wider than the width bytes: columns from 2133 on are 10 wide.
  ceo::Sheet wide;
  wide.rows = 1;
  // There are 2188 - 56 = 2132 width bytes, 8 fewer than the columns.
  wide.columns = 2140;
  wide.widths = ceo::Bytes(2132, 7);
  // The text is long to lift the bound on columns: its record is 162 bytes and the end mark 4, so
  // 64 + 16 x 166 = 2720 columns are allowed. With the end mark alone it would be 128.
  wide.Text(1, 1, std::string(150, 'w'));
  const std::vector<std::string> columns = Lines(Read(wide.End().Build()), {"SODEFINECOLUMN"});
  ASSERT_EQ(columns.size(), 2140u);
  EXPECT_EQ(Has(columns[2131], "width=7 title=\"2132\""), "");
  EXPECT_EQ(Has(columns[2132], "width=10 title=\"2133\""), "");

  // A header of many columns over few cell bytes: the columns stop at the
  // walk's bound (64 + 16 per byte of records).
  ceo::Sheet huge;
  huge.rows = 60000;
  huge.columns = 60000;
  const TraceResult h = Read(huge.End().Build());
  EXPECT_EQ(Lines(h, {"SODEFINECOLUMN"}).size(), 128u);
  EXPECT_EQ(Cells(h).size(), 64u + 16u * 4u);  // rows 0 to 127 of the first column
  EXPECT_TRUE(h.faults.empty());

  const TraceResult other = sf::host::TraceDocument(DGSPREADSHEET_PLUGIN, Small().Build(), 1424);
  EXPECT_FALSE(other.opened);
  EXPECT_EQ(other.openResult, -2);
}

TEST(CeoSheet, StopsAndReturnsToEveryPlace) {
  const ceo::Bytes bytes = Small().Build();
  // Stopping at every break must give the same cells as stopping at sections only, so no cell may
  // be lost or repeated when reading goes on.
  EXPECT_EQ(Cells(Read(bytes, BreakPolicy::Every())), Cells(Read(bytes)));
  EXPECT_EQ(Cells(Read(bytes, BreakPolicy::EveryNth(3))), Cells(Read(bytes)));
  sf::conformance::Scale scale;
  scale.placeSample = 100;
  const sf::conformance::Sample sample{"small.ceo", bytes};
  const sf::conformance::Report report = sf::conformance::CheckPlaces({DGSPREADSHEET_PLUGIN, kFileId}, sample, scale);
  EXPECT_TRUE(report.ok()) << report.Text();
}

// DGSPREADSHEET_WRITE_FIXTURES=DIR writes the fixture documents the
// conformance and golden tests read.
TEST(CeoSheetFixtures, Write) {
  const char* dir = std::getenv("DGSPREADSHEET_WRITE_FIXTURES");
  if (dir == nullptr) GTEST_SKIP() << "set DGSPREADSHEET_WRITE_FIXTURES to a folder";
  // The folder must exist already, as opening the stream does not create it. Binary mode keeps
  // bytes of value 0x0A from being changed on Windows.
  auto write = [&](const char* name, const ceo::Bytes& bytes) {
    std::ofstream(std::filesystem::path(dir) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write("small.ceo", Small().Build());
}

}  // namespace
