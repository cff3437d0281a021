// Enable spreadsheets: the header and versions, the column list, text,
// number and formula cells with their formats, pages, damaged records,
// stops and returns to places, and the host's column range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ens_builder.hpp"
#include "sf/conformance/conformance.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using sf::host::BreakPolicy;
using sf::host::TraceResult;

// Has to equal enablesheet::kFileId, the id the plug-in registers in kFileTypes; the value is
// repeated because this test does not include enablesheet.hpp.
constexpr uint16_t kFileId = 1406;

TraceResult Read(const ens::Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(ENABLESHEET_PLUGIN, bytes, kFileId, policy);
}

// A name may carry the start of the call's arguments too: PagesAreSections passes "SOBREAK
// code=SO_BREAK_SECTION" to leave out the final EOF break.
std::vector<std::string> Lines(const TraceResult& r, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(r.lines, names);
}
// One line for each cell, in reading order, so a position in the result is (row - 1) * columns +
// column - 1 within a page. The SOEMITCELLTEXTMORE line of a long text must not match here, or
// Budget() would give 13 entries for its 12 cells.
std::vector<std::string> Cells(const TraceResult& r) { return Lines(r, {"SOEMITCELL", "SOEMITCELLTEXT"}); }

// Gives "" on a match and otherwise the line with the part it lacks, so that EXPECT_EQ(Has(...),
// "") prints both when it fails.
std::string Has(const std::string& line, const std::string& part) {
  return line.find(part) != std::string::npos ? "" : line + "\n  wants " + part;
}

// Holds for a blank record (type 1) as well as for a cell no record names; the trace does not tell
// the two apart.
bool IsEmpty(const std::string& cell) { return cell.find("SO_STORAGE_EMPTY") != std::string::npos; }

// 4 columns, 3 rows: widths, texts (one bold by its prefix), numbers with
// their formats, a blank, formulas with a number and a text result, cells
// left out (empty), and the end record.
ens::Sheet Budget(uint8_t version = '2') {
  ens::Sheet s;
  // Set before the first cell: Text, Number and Formula pad their bodies by the version at the
  // moment of the call, so a later change would leave the records in one layout and the header
  // claiming another.
  s.version = version;
  s.columns = 4;
  // One byte per column. The 0 and the 77 are not taken as widths: ColumnsAndCellsRowByRow expects
  // 9 for columns B and C, and 12 and 20 unchanged for A and D.
  s.Widths({12, 0, 77, 20});
  s.Text({1, 1}, "Item", 32);
  s.Text({2, 1}, "Hi", 0, 0x04);
  // Longer than the 128 characters the first text call carries, so the other 72 go out in one
  // SOEMITCELLTEXTMORE.
  s.Text({4, 1}, std::string(200, 'x'), 16);
  // The low nibble of 0x26 (6) selects currency, the high nibble (2) right alignment, and the next
  // byte gives 2 decimals.
  s.Number({1, 2}, 0x26, 2, ens::Packed({0x3A, 0x12, 0x34}));
  s.Number({2, 2}, 0x1A, 2, ens::Packed({0x3B, 0x43, 0x21}));
  s.Blank({3, 2});
  // Result kind 0 is a number, kind 10 in the next formula a text. With no type-10 record in this
  // sheet, the format byte 0 comes out FIXED and centred; NumberFormats shows it as GENERAL once a
  // type-10 record sets the defaults byte to 0.
  s.Formula({4, 2}, 0x00, 1, 0, ens::Packed({0x37, 0x50}));
  s.Formula({2, 3}, 0x20, 0, 10, {'o', 'k'}, 5);
  s.Text({3, 3}, "It", 0, 0x48);
  s.End();
  return s;
}

TEST(EnableSheet, ColumnsAndCellsRowByRow) {
  const TraceResult r = Read(Budget().Build());
  ASSERT_TRUE(r.opened) << r.openResult;
  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Lines(r, {"SOSETDATEBASE"}), std::vector<std::string>{"SOSETDATEBASE day=2415021 flag=1"});
  EXPECT_EQ(Lines(r, {"SODEFINECOLUMN"}),
            (std::vector<std::string>{"SODEFINECOLUMN column={size=46 width=12 title=\"A\"}",
                                      "SODEFINECOLUMN column={size=46 width=9 title=\"B\"}",
                                      "SODEFINECOLUMN column={size=46 width=9 title=\"C\"}",
                                      "SODEFINECOLUMN column={size=46 width=20 title=\"D\"}"}));
  const std::vector<std::string> cells = Cells(r);
  // ASSERT, not EXPECT: the indexing below would run past the vector if cells were missing.
  ASSERT_EQ(cells.size(), 12u);
  struct Want {
    size_t index;
    const char* part;
  };
  // With 4 columns, the formula at column 2, row 3 is index 2 * 4 + 1 = 9. Indexes 8 and 11 are
  // places without a record, 6 is the blank record. The text prefix bytes 0x04 and 0x48 arrive as
  // attributes 0x0001 and 0x0006.
  const Want wants[] = {
      {0, "align=SO_CELLALIGN_RIGHT attr=0x0000} count=4 chars=\"Item\""},
      {1, "align=SO_CELLALIGN_CENTER attr=0x0001} count=2 chars=\"Hi\""},
      {3, "align=SO_CELLALIGN_LEFT attr=0x0000} count=128 chars=\"xxx"},
      {4, "storage=SO_STORAGE_DECIMAL display=SO_DISPLAY_CURRENCY flags=0x00000008 decimals=2 align=SO_CELLALIGN_RIGHT"},
      {4, "value=decimal[3A 12 34 00 00 00 00 00]"},
      {5, "display=SO_DISPLAY_TIME flags=0x000C0000 decimals=4096 align=SO_CELLALIGN_LEFT"},
      {5, "value=decimal[3B 43 21 00 00 00 00 00]"},
      {6, "storage=SO_STORAGE_EMPTY"},
      {7, "display=SO_DISPLAY_FIXED flags=0x00000000 decimals=1 align=SO_CELLALIGN_CENTER"},
      {7, "value=decimal[37 50 00 00 00 00 00 00]"},
      {8, "storage=SO_STORAGE_EMPTY"},
      {9, "align=SO_CELLALIGN_RIGHT attr=0x0000} count=2 chars=\"ok\""},
      {10, "attr=0x0006} count=2 chars=\"It\""},
      {11, "storage=SO_STORAGE_EMPTY"},
  };
  for (const Want& w : wants) EXPECT_EQ(Has(cells[w.index], w.part), "") << w.index;
  EXPECT_EQ(Lines(r, {"SOEMITCELLTEXTMORE"}).size(), 1u);
  EXPECT_EQ(Lines(r, {"SOBREAK"}).back(), "SOBREAK code=SO_BREAK_EOF info=0");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
}

// Versions 'P' and 0xB2 keep two more bytes before a cell's length; other
// version bytes are refused with -7.
TEST(EnableSheet, Versions) {
  // The same sheet in version '2' is the yardstick; the other layouts have to give the same trace
  // text cell for cell.
  const TraceResult plain = Read(Budget('2').Build());
  for (uint8_t version : {uint8_t{'0'}, uint8_t{'1'}, uint8_t{'P'}, uint8_t{0xB2}}) {
    const TraceResult r = Read(Budget(version).Build());
    ASSERT_TRUE(r.opened) << version;
    EXPECT_EQ(Cells(r), Cells(plain)) << version;
  }
  for (uint8_t version : {uint8_t{'X'}, uint8_t{'3'}, uint8_t{0}}) {
    const TraceResult r = Read(Budget(version).Build());
    EXPECT_FALSE(r.opened) << version;
    EXPECT_EQ(r.openResult, -7) << version;
  }
  // Five bytes end just before the version byte at offset 5, though the length word at 3 claims a
  // header of 64; the answer is the same as for a wrong version.
  EXPECT_EQ(Read(ens::Bytes{0, 0, 0, 64, 0}).openResult, -7);
}

TEST(EnableSheet, ColumnTitlesAndCount) {
  ens::Sheet wide;
  // Fits the 11-bit count (up to 2047) but exceeds kMaxColumns, so the list is cut to 1020.
  wide.columns = 1500;
  // The record of column 1500 comes first, so the walk reaches "last" only by skipping it. The
  // file has 125 bytes, which allows 64 + 16 * 125 = 2064 positions, so the limit on the walk does
  // not cut the 1020 cells short.
  wide.Defaults(15, 0).Text({1500, 1}, "far").Text({1020, 1}, "last").End();
  const TraceResult r = Read(wide.Build());
  const std::vector<std::string> columns = Lines(r, {"SODEFINECOLUMN"});
  ASSERT_EQ(columns.size(), 1020u);
  EXPECT_EQ(columns[26], "SODEFINECOLUMN column={size=46 width=15 title=\"AA\"}");
  // Each length of title at its edges: two letters end at 26 + 26 * 26 = 702. For 1020, 1020 - 703
  // = 317 = 12 * 26 + 5, which gives A, M, F.
  const std::pair<size_t, const char*> titles[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"},
                                                   {702, "ZZ"}, {703, "AAA"}, {1020, "AMF"}};
  for (const auto& [column, title] : titles) {
    EXPECT_EQ(Has(columns[column - 1], std::string("title=\"") + title + "\""), "") << column;
  }
  const std::vector<std::string> cells = Cells(r);
  ASSERT_EQ(cells.size(), 1020u);  // the cell of column 1500 is not read
  EXPECT_EQ(Has(cells[1019], "chars=\"last\""), "");
}

// The formats by the low nibble v of f (0: the defaults' nibble, else 26)
// and the second byte k; the alignment by f's high nibble or the defaults.
TEST(EnableSheet, NumberFormats) {
  struct Case {
    uint8_t defaults, f, k;
    const char* part;
  };
  // The two nibbles of f fall back to the defaults separately. With defaults 0x26, f 0x10 keeps
  // its own left alignment but takes currency from the defaults, while f 0x40 has no alignment of
  // its own and gets the defaults' right. For dates and times k selects the pattern instead of the
  // decimals.
  const Case cases[] = {
      {0, 0x01, 3, "display=SO_DISPLAY_SCIENTIFIC flags=0x00000000 decimals=3 align=SO_CELLALIGN_CENTER"},
      {0, 0x12, 2, "display=SO_DISPLAY_DATE flags=0x00212200 decimals=1616 align=SO_CELLALIGN_LEFT"},
      {0, 0x02, 1, "display=SO_DISPLAY_DATE flags=0x00214100 decimals=1672"},
      {0, 0x02, 7, "display=SO_DISPLAY_DATE flags=0x00214200 decimals=720"},
      {0, 0x24, 2, "display=SO_DISPLAY_FIXED flags=0x00000000 decimals=2 align=SO_CELLALIGN_RIGHT"},
      {0, 0x0C, 2, "display=SO_DISPLAY_FIXED flags=0x00000000 decimals=2"},
      {0, 0x06, 2, "display=SO_DISPLAY_CURRENCY flags=0x00000008 decimals=2"},
      {0, 0x07, 0, "display=SO_DISPLAY_FIXED flags=0x00000008 decimals=0"},
      {0, 0x08, 5, "display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0"},
      {0, 0x0A, 4, "display=SO_DISPLAY_TIME flags=0x000C0000 decimals=4096"},
      {0, 0x0A, 1, "display=SO_DISPLAY_TIME flags=0x00040000 decimals=4096"},
      {0, 0x03, 1, "display=SO_DISPLAY_PERCENT flags=0x00000000 decimals=1"},
      {0, 0x3F, 1, "display=SO_DISPLAY_PERCENT flags=0x00000000 decimals=1 align=SO_CELLALIGN_CENTER"},
      {0, 0x00, 2, "display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=2"},
      {0x04, 0x00, 2, "display=SO_DISPLAY_FIXED flags=0x00000000 decimals=2"},
      {0x26, 0x00, 2, "display=SO_DISPLAY_CURRENCY flags=0x00000008 decimals=2 align=SO_CELLALIGN_RIGHT"},
      {0x26, 0x10, 2, "display=SO_DISPLAY_CURRENCY flags=0x00000008 decimals=2 align=SO_CELLALIGN_LEFT"},
      {0x26, 0x40, 2, "align=SO_CELLALIGN_RIGHT"},
      {0x80, 0x00, 2, "align=SO_CELLALIGN_RIGHT"},
      {0x40, 0x00, 2, "align=SO_CELLALIGN_LEFT"},
  };
  for (const Case& c : cases) {
    ens::Sheet s;
    s.columns = 1;
    // The defaults record has to come before the cell, since a cell is formatted by the last
    // type-10 record read ahead of it.
    s.Defaults(9, c.defaults).Number({1, 1}, c.f, c.k, ens::Packed({0x39, 0x99})).End();
    const std::vector<std::string> cells = Cells(Read(s.Build()));
    ASSERT_EQ(cells.size(), 1u);
    // The cast to int prints the format byte as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(Has(cells[0], c.part), "") << int{c.f};
    EXPECT_EQ(Has(cells[0], "value=decimal[39 99 00 00 00 00 00 00]"), "");
  }
}

// A number field shorter than 8 bytes gives its bytes and zeros, and the
// next record is read where the record's length puts it; a longer field
// gives its first 8 bytes. A text longer than its record is cut there.
TEST(EnableSheet, ShortAndLongFields) {
  ens::Sheet s;
  s.columns = 3;
  s.Number({1, 1}, 0x08, 0, {0x38, 0x12, 0x30, 0x0E, 0x00});
  s.Number({2, 1}, 0x08, 0, {0x40, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  s.Text({3, 1}, "after");
  // Built by hand because Text() derives the length byte from the text. The body is 14 bytes:
  // address, alignment, three zeros, a length byte of 200 and only five characters, so the text is
  // "cutxy".
  s.RecordOfLength(ens::kText, 14, {1, 0, 2, 0, 0, 0, 0, 0, 200, 'c', 'u', 't', 'x', 'y'});
  s.End();
  const TraceResult r = Read(s.Build());
  const std::vector<std::string> cells = Cells(r);
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(Has(cells[0], "value=decimal[38 12 30 0E 00 00 00 00]"), "");
  EXPECT_EQ(Has(cells[1], "value=decimal[40 01 02 03 04 05 06 07]"), "");
  EXPECT_EQ(Has(cells[2], "chars=\"after\""), "");
  EXPECT_EQ(Has(cells[3], "count=5 chars=\"cutxy\""), "");
  // The end record comes after the first cell of row 2, and the other two columns are padded.
  EXPECT_TRUE(IsEmpty(cells[4]) && IsEmpty(cells[5]));
  EXPECT_TRUE(r.faults.empty());
}

// Cells left out are empty; a record beyond the column count is skipped;
// the end record inside a row pads it; the data's end ends the sheet.
TEST(EnableSheet, GapsAndDamage) {
  struct Case {
    const char* what;
    ens::Sheet sheet;
    std::vector<size_t> texts;  // where the texts "t" are
    size_t cells;
  };
  // A fresh sheet for each case. The chained calls return a reference to this temporary, which is
  // copied into the Case before the statement ends.
  auto sheet = [] {
    ens::Sheet s;
    s.columns = 3;
    return s;
  };
  std::vector<Case> cases;
  // With 3 columns, column 3 of row 4 is index 3 * 3 + 2 = 11; rows 2 and 3 go out as empty cells.
  cases.push_back({"a gap of rows", sheet().Text({2, 1}, "t").Text({3, 4}, "t").End(), {1, 11}, 12});
  // Row 1 still goes out, as three empty cells, because the next usable record lies in row 2.
  cases.push_back({"beyond the columns", sheet().Text({5, 1}, "x").Text({1, 2}, "t").End(), {3}, 6});
  cases.push_back({"the end inside a row", sheet().Text({1, 1}, "t").End().Text({3, 1}, "x"), {0}, 3});
  cases.push_back({"no end record", sheet().Text({2, 2}, "t"), {4}, 6});
  // Three bytes are too few for a record's type and length, so the data ends there and row 1 is
  // padded.
  cases.push_back({"a cut record", sheet().Text({1, 1}, "t").Raw({2, 0, 9}), {0}, 3});
  cases.push_back({"other records are skipped", sheet().Record(7, {1, 2, 3}).Text({1, 1}, "t").End(), {0}, 3});
  for (const Case& c : cases) {
    const TraceResult r = Read(c.sheet.Build());
    EXPECT_TRUE(r.faults.empty()) << c.what;
    const std::vector<std::string> cells = Cells(r);
    ASSERT_EQ(cells.size(), c.cells) << c.what;
    for (size_t i = 0; i < cells.size(); ++i) {
      const bool text = std::find(c.texts.begin(), c.texts.end(), i) != c.texts.end();
      // Where no text belongs, a cell that is not empty is compared as its whole line, so the
      // failure shows what was there.
      EXPECT_EQ(text ? Has(cells[i], "chars=\"t\"") : IsEmpty(cells[i]) ? "" : cells[i], "") << c.what << " " << i;
    }
    EXPECT_EQ(Lines(r, {"SOBREAK"}).back(), "SOBREAK code=SO_BREAK_EOF info=0") << c.what;
  }
}

// A second page after a type-18 record and a third without one: three
// sections, each with its own cells.
ens::Sheet Pages() {
  ens::Sheet s;
  s.columns = 2;
  s.Text({1, 1}, "p1").Text({2, 2}, "p1 end");
  s.MultiPage().Text({1, 1, 1}, "p2");
  // Starts at column 2, so the page's first cell has to be produced as an empty one before the
  // record is used.
  s.Text({2, 1, 2}, "p3").Text({1, 2, 2}, "p3 end");
  s.End();
  return s;
}

TEST(EnableSheet, PagesAreSections) {
  const TraceResult r = Read(Pages().Build());
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Lines(r, {"SOSETSECTIONTYPE"}).size(), 3u);
  // Two breaks for three sections: the last page ends with the EOF break instead.
  EXPECT_EQ(Lines(r, {"SOBREAK code=SO_BREAK_SECTION"}).size(), 2u);
  const std::vector<std::string> cells = Cells(r);
  ASSERT_EQ(cells.size(), 4u + 2u + 4u);
  EXPECT_EQ(Has(cells[0], "chars=\"p1\""), "");
  EXPECT_EQ(Has(cells[3], "chars=\"p1 end\""), "");
  EXPECT_EQ(Has(cells[4], "chars=\"p2\""), "");
  // Pads page 2's only row, as the next record already belongs to the following page.
  EXPECT_TRUE(IsEmpty(cells[5]));
  EXPECT_TRUE(IsEmpty(cells[6]));
  EXPECT_EQ(Has(cells[7], "chars=\"p3\""), "");
  EXPECT_EQ(Has(cells[8], "chars=\"p3 end\""), "");
}

// Defaults change inside the sheet: a cell before the second type-10
// record keeps the first one's format, also after a return to its place.
ens::Sheet TwoDefaults() {
  ens::Sheet s;
  s.columns = 2;
  s.Defaults(10, 0x26);
  s.Number({1, 1}, 0, 2, ens::Packed({0x3A, 0x12, 0x34})).Text({2, 1}, "a");
  s.Number({1, 2}, 0, 2, ens::Packed({0x3A, 0x12, 0x34}));
  // Falls between the two cells of row 2, so one row holds cells under both defaults: 0x26 is
  // currency aligned right, 0x11 scientific aligned left.
  s.Defaults(10, 0x11);
  s.Number({2, 2}, 0, 2, ens::Packed({0x3A, 0x12, 0x34})).Text({1, 3}, "b");
  s.End();
  return s;
}

// Pages and defaults together (a fixture).
ens::Sheet PagesAndDefaults() {
  ens::Sheet s;
  s.columns = 2;
  s.Defaults(10, 0x26);
  s.Number({1, 1}, 0, 2, ens::Packed({0x3A, 0x12, 0x34})).Text({2, 1}, "a");
  s.MultiPage().Number({1, 1, 1}, 0, 2, ens::Packed({0x3A, 0x12, 0x34}));
  // Changes the defaults in the middle of a row on the second page, so a return there depends on
  // both the page and the defaults byte in the SaveData.
  s.Defaults(10, 0x11);
  s.Number({2, 1, 1}, 0, 2, ens::Packed({0x3A, 0x12, 0x34})).Text({1, 2, 2}, "b");
  s.End();
  return s;
}

TEST(EnableSheet, StopsAndReturnsToEveryPlace) {
  sf::conformance::Scale scale;
  scale.placeSample = 100;
  for (const auto& [name, sheet] : {std::pair{"budget", Budget()}, std::pair{"defaults", TwoDefaults()},
                                    std::pair{"pages", Pages()}, std::pair{"both", PagesAndDefaults()}}) {
    const ens::Bytes bytes = sheet.Build();
    // Anything the reader needs after a stop but does not carry over would show as a difference
    // from the run with the default policy.
    EXPECT_EQ(Cells(Read(bytes, BreakPolicy::Every())), Cells(Read(bytes))) << name;
    EXPECT_EQ(Cells(Read(bytes, BreakPolicy::EveryNth(3))), Cells(Read(bytes))) << name;
    const sf::conformance::Sample sample{name, bytes};
    const sf::conformance::Report report = sf::conformance::CheckPlaces({ENABLESHEET_PLUGIN, kFileId}, sample, scale);
    EXPECT_TRUE(report.ok()) << name << report.Text();
  }
  const std::vector<std::string> cells = Cells(Read(TwoDefaults().Build()));
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(Has(cells[0], "display=SO_DISPLAY_CURRENCY"), "");
  EXPECT_EQ(Has(cells[2], "display=SO_DISPLAY_CURRENCY"), "");
  EXPECT_EQ(Has(cells[3], "display=SO_DISPLAY_SCIENTIFIC flags=0x00000000 decimals=2 align=SO_CELLALIGN_LEFT"), "");
}

TEST(EnableSheet, HostColumnRange) {
  ens::Sheet s = Budget();
  // May be set after the records are added, unlike the version: only Build() uses the count.
  // Column 5 has no records and lies outside the range asked for.
  s.columns = 5;
  const ens::Bytes bytes = s.Build();
  // The host counts columns from 0, so 2 to 3 are the file's columns 3 and 4: two cells from each
  // of three rows, with the long text of column 4 at index 1.
  const TraceResult part = sf::host::TraceDocument(ENABLESHEET_PLUGIN, bytes, kFileId, 2, 3);
  const std::vector<std::string> cells = Cells(part);
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_TRUE(IsEmpty(cells[0]));
  EXPECT_EQ(Has(cells[1], "chars=\"xxx"), "");
  EXPECT_TRUE(IsEmpty(cells[2]));
  EXPECT_EQ(Has(cells[3], "value=decimal[37 50"), "");
  EXPECT_EQ(Has(cells[4], "chars=\"It\""), "");
  EXPECT_TRUE(IsEmpty(cells[5]));
  EXPECT_EQ(Lines(part, {"SOBREAK"}).back(), "SOBREAK code=SO_BREAK_EOF info=0");
  // One range lies wholly beyond the sheet's columns, the other ends before it begins; both leave
  // only the closing break, with none for the rows.
  for (const auto& [first, last] : {std::pair<uint16_t, uint16_t>{2000, 2100}, std::pair<uint16_t, uint16_t>{1, 0}}) {
    const TraceResult none = sf::host::TraceDocument(ENABLESHEET_PLUGIN, bytes, kFileId, first, last);
    EXPECT_TRUE(Cells(none).empty()) << first;
    EXPECT_EQ(Lines(none, {"SOBREAK"}), std::vector<std::string>{"SOBREAK code=SO_BREAK_EOF info=0"}) << first;
  }
  // With pages, an empty range still ends each page's section.
  const TraceResult pages = sf::host::TraceDocument(ENABLESHEET_PLUGIN, Pages().Build(), kFileId, 1, 0);
  EXPECT_TRUE(Cells(pages).empty());
  EXPECT_EQ(Lines(pages, {"SOBREAK"}).size(), 3u);
}

// ENABLESHEET_WRITE_FIXTURES=DIR writes the fixture documents the
// conformance and golden tests read.
TEST(EnableSheetFixtures, Write) {
  const char* dir = std::getenv("ENABLESHEET_WRITE_FIXTURES");
  // Skipped unless the variable is set, so an ordinary run writes nothing; after a change to
  // Budget() or PagesAndDefaults() the fixtures on disk stay as they were until this is run with a
  // folder.
  if (dir == nullptr) GTEST_SKIP() << "set ENABLESHEET_WRITE_FIXTURES to a folder";
  auto write = [&](const char* name, const ens::Bytes& bytes) {
    // Binary mode keeps line-feed bytes in the records from being translated on Windows; the
    // temporary stream closes the file at the end of the statement.
    std::ofstream(std::filesystem::path(dir) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write("sheet.ssf", Budget().Build());
  write("pages.ssf", PagesAndDefaults().Build());
}

}  // namespace
