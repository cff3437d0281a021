// Excel worksheets and workbooks: opening and its refusals, the cells and
// their formats, the host's column range, workbooks of several sheets and
// embedded charts, and the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "biff_builder.hpp"
#include "cfb_writer.hpp"
#include "sf/conformance/conformance.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "sf/platform.h"
#include "support/trace_text.hpp"

namespace {

using biff::Builder;
using biff::Bytes;
using sf::host::BreakPolicy;
using sf::host::StepResult;
using sf::host::TraceResult;

// File ids by level: the tests here pair Builder(n) with the id of level n, because the plugin
// reads the bytes as the level the id names. Level 3 bytes under kExcel2 are refused, as a case of
// Refusals shows.
constexpr uint16_t kExcel2 = 1405;
constexpr uint16_t kExcel3 = 1415;
constexpr uint16_t kExcel4 = 1419;
constexpr uint16_t kExcel5 = 1424;

// Runs the plugin over bytes held in memory and returns its calls to the host as lines of text.
// What the tests below check is mostly read from those lines. The default policy stops at
// sections; passing BreakPolicy::Every() makes the read stop and resume as often as it can.
TraceResult Read(const Bytes& bytes, uint16_t fileId, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(EXCEL_PLUGIN, bytes, fileId, policy);
}

// The same run with a column range set by the host. Both ends are inclusive and count from 0, so
// (2, 4) asks for three columns, C to E.
TraceResult ReadRange(const Bytes& bytes, uint16_t fileId, uint16_t first, uint16_t last,
                      BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(EXCEL_PLUGIN, bytes, fileId, first, last, policy);
}

// The stream's name is a parameter so that Refusals can store a workbook under "Workbook" and see
// it refused: at this level the plugin looks for "Book".
Bytes Compound(const Bytes& book, const char* name = "Book") {
  using sf::cfb_writer::Node;
  return sf::cfb_writer::Write(Node::Storage("Root Entry", {Node::Stream(name, book)})).bytes;
}

// The cells in short ("7", "empty", "t:abc"), a section as "|" and its name
// as "|name".
std::vector<std::string> Cells(const TraceResult& r) {
  // Built in trace order, so the result also checks the order of sections against cells.
  // SOEMITCELLTEXTMORE lines add nothing: a long text shows only its first piece, 80 characters in
  // Level2Sheet.
  std::vector<std::string> out;
  for (const std::string& line : r.lines) {
    if (sftest::IsCall(line, "SOSETSECTIONTYPE")) out.push_back("|");
    if (sftest::IsCall(line, "SOSETSECTIONNAME")) {
      const size_t at = line.find('"');
      // The name goes onto the last entry, so a SOSETSECTIONTYPE line must come before it; with no
      // entry yet, back() would have nothing to refer to.
      out.back() += line.substr(at + 1, line.rfind('"') - at - 1);
    }
    if (sftest::IsCall(line, "SOEMITCELL")) {
      const size_t at = line.find("value=");
      // The value must be the last field of the line: 6 skips "value=" and the 7 taken off also
      // drops the closing brace. "value=97}" has 9 characters, which leaves 2, "97".
      out.push_back(line.substr(at + 6, line.size() - at - 7));
    } else if (sftest::IsCall(line, "SOEMITCELLTEXT")) {
      const size_t at = line.find("chars=\"");
      // Cutting at the quote before " more=", and not at the first quote, keeps a text that itself
      // holds quotes whole.
      out.push_back("t:" + line.substr(at + 7, line.find("\" more=") - at - 7));
    }
  }
  return out;
}

std::vector<std::string> Lines(const TraceResult& r, const char* name) { return sftest::TraceLinesOf(r.lines, {name}); }

// Here the continuation of a long text is a line of its own, so indexes into this list run ahead
// of cell positions after a text of more than one piece.
std::vector<std::string> CellLines(const TraceResult& r) {
  return sftest::TraceLinesOf(r.lines, {"SOEMITCELL", "SOEMITCELLTEXT", "SOEMITCELLTEXTMORE"});
}

// Builds the format exactly as the trace prints it, to be searched for as a substring. Flags are
// compared as text, with all eight hex digits, but decimals are printed in base ten: 0x688 becomes
// 1672.
std::string Format(const char* storage, const char* display, const char* flags, int decimals, const char* align) {
  return std::string("format={storage=") + storage + " display=" + display + " flags=" + flags +
         " decimals=" + std::to_string(decimals) + " align=" + align + "}";
}

// Opened, read to its end and no faults. These are EXPECT checks, so the calling test goes on
// after a failure; that is why the tests assert the number of lines before they index into them.
void ExpectClean(const TraceResult& r, const std::string& what) {
  EXPECT_TRUE(r.opened) << what << ": " << r.openResult << " " << r.message;
  EXPECT_EQ(r.end, StepResult::Ended) << what;
  EXPECT_TRUE(r.faults.empty()) << what << ": " << (r.faults.empty() ? "" : r.faults.front());
}

// Level 2: widths 20 for A and B, the integer 7, 2.5 in format 2, a label
// of 200 characters and TRUE in C3.
Bytes Basic2() {
  // The ends of DIMENSIONS are exclusive: rows 0 to 2 and columns 0 to 2. Widths are in 1/256 of a
  // character, so 20 * 256 shows as 20. Column C gets none and shows the default, 9.
  Builder b(2);
  b.Bof().Dimensions(0, 3, 0, 3).ColWidth(0, 1, 20 * 256);
  // The third argument selects the format at this level, 2 for the number 2.5. The label is 200
  // characters long so that it has to go out in two pieces, and the last 0 of BoolErr marks a
  // boolean and not an error.
  b.Integer(0, 0, 0, 7).Number(0, 1, 2, 2.5).Label(1, 0, 0, std::string(200, 'x')).BoolErr(2, 2, 0, 1, 0);
  return b.Eof().Take();
}

// Level 3: fonts and XFs (bold, italic; a currency and a date), a label
// centred by its XF, a formula whose result is text.
Bytes Basic3() {
  Builder b(3);
  // XFs are numbered in the order they are written, and cells refer to them by that number: XF 1
  // takes font 1, format 7 and centring, XF 2 takes font 2 and format 14. The record 0x0055 gives
  // the default width 11, which column A shows since it has no COLINFO.
  b.Bof().Font(0).Font(1).Font(2).Xf(0, 0).Xf(1, 7, 2).Xf(2, 14).Word(0x0055, 11);
  // 15 * 256 + 200 is 4040, or 15.8 characters; the test expects 16, so a fraction must not be cut
  // off.
  b.Dimensions(0, 2, 0, 2).ColInfo(1, 1, 15 * 256 + 200);
  b.Label(0, 0, 1, "Total").Number(0, 1, 1, 1234.5);
  // SpecialResult(0) says that the result is text and follows in a STRING record. The STRING has
  // to come before the next cell, or the formula's cell goes out empty, as FormulaResults checks.
  b.Formula(1, 0, 0, biff::SpecialResult(0)).String("text result").Number(1, 1, 2, 34700);
  return b.Eof().Take();
}

// Level 5: a macro sheet, two worksheets (the second with two embedded
// charts) and a chart sheet; the workbook stream alone.
Bytes WorkbookStream5() {
  Builder globals(5);
  globals.Font(0).Xf(0, 0).Xf(0, 0);
  Builder macro(5);
  // The macro sheet has a cell of its own, so a reader that took it for a worksheet would show
  // "macro" in the trace.
  macro.Bof(64).Dimensions(0, 1, 0, 1).Label(0, 0, 0, "macro").Eof();
  Builder first(5);
  // The RK 0x186 is 390: bit 1 marks an integer, and 390 >> 2 gives 97.
  first.Bof().Dimensions(0, 1, 0, 2).Label(0, 0, 0, "one").Rk(0, 1, 0, 0x00000186).Eof();
  Builder second(5);
  second.Bof().Dimensions(0, 2, 0, 1).Label(0, 0, 0, "two");
  // The label between the charts checks that the sheet's cells go on after a nested chart stream.
  // Both charts come out after all of the sheet's cells.
  second.Raw(biff::ChartStream()).Label(1, 0, 0, "three").Raw(biff::ChartStream()).Eof();
  // The number beside each name is the sheet's type: 0 a worksheet, 1 a macro sheet, 2 a chart.
  // Sections are expected in this order, without the macro sheet.
  return biff::Workbook(globals.bytes(), {{"Macro1", 1, macro.bytes()},
                                          {"First", 0, first.bytes()},
                                          {"Second", 0, second.bytes()},
                                          {"Chart1", 2, biff::ChartStream()}});
}

// The same as a compound file.
Bytes Workbook5() { return Compound(WorkbookStream5()); }

// The fixtures the conformance suite and the golden traces read.
struct Fixture {
  // Doubles as the file name under EXCEL_FIXTURES_DIR, so a renamed fixture has to be written to
  // disk again.
  const char* name;
  uint16_t fileId;
  Bytes bytes;
};

std::vector<Fixture> Fixtures() {
  // Built anew on each call. Changing a builder above changes these bytes, and
  // StoredFixturesAreWhatTheBuilderMakes then fails until the files are written again.
  return {{"basic2.xls", kExcel2, Basic2()},
          {"basic3.xls", kExcel3, Basic3()},
          {"workbook5.xls", kExcel5, Workbook5()},
          {"stream5.xls", kExcel5, WorkbookStream5()}};
}

TEST(ExcelInfo, Constants) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(EXCEL_PLUGIN, &error);
  // An ASSERT, since the lines below dereference the plugin.
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  // These are values the plugin reports about itself to the host; a change in the size of its save
  // or private data shows up here first.
  EXPECT_EQ(info.saveDataSize, 83);
  EXPECT_EQ(info.privateDataSize, 12426);
  EXPECT_EQ(info.value3, 100);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1405, 1415, 1419, 1424, 1529, 1530, 1531}));
  EXPECT_EQ(info.buildDate, "Dec 29 1994");
  EXPECT_EQ(info.buildTime, "13:15:26");
  EXPECT_EQ(info.sectionDataSize, 0);
}

TEST(ExcelOpen, TypeNamesClassAndCharacterSet) {
  struct Case {
    uint16_t fileId;
    Bytes bytes;
    const char* name;
  };
  // One document for each type name checked. The last is a chart that stands alone, opened under
  // 1529, an id apart from those of the sheets.
  const Case cases[] = {{kExcel2, Basic2(), "Microsoft Excel"},
                        {kExcel3, Basic3(), "Microsoft Excel 3"},
                        {kExcel5, Workbook5(), "Microsoft Excel 5"},
                        {1529, Builder(2).Bof(32).Raw(biff::ChartStream()).Take(), "Excel 2.x Chart"}};
  for (const Case& c : cases) {
    const TraceResult r = Read(c.bytes, c.fileId);
    ExpectClean(r, c.name);
    EXPECT_STREQ(r.openInfo.typeName, c.name);
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_VECTOR) << c.name;
    EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI) << c.name;
  }
  // 1406 is not among the ids the plugin lists in its info, so the open is refused although the
  // bytes are a good level 2 sheet.
  const TraceResult unknown = Read(Basic2(), 1406);
  EXPECT_FALSE(unknown.opened);
  EXPECT_EQ(unknown.openResult, -2);
}

TEST(ExcelCells, Level2Sheet) {
  const TraceResult r = Read(Basic2(), kExcel2);
  ExpectClean(r, "basic2");
  const auto columns = Lines(r, "SODEFINECOLUMN");
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_NE(columns[0].find("width=20 title=\"A\""), std::string::npos) << columns[0];
  EXPECT_NE(columns[1].find("width=20 title=\"B\""), std::string::npos) << columns[1];
  EXPECT_NE(columns[2].find("width=9 title=\"C\""), std::string::npos) << columns[2];
  // Three rows of three columns, row by row, with each gap sent as an empty cell: 7, 2.5, empty;
  // the label, empty, empty; empty, empty, TRUE.
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "7", "2.5", "empty", "t:" + std::string(80, 'x'), "empty",
                                                 "empty", "empty", "empty", "1"}));
  const auto cells = CellLines(r);
  EXPECT_NE(cells[0].find(Format("SO_STORAGE_LONG", "SO_DISPLAY_GENERAL", "0x00000000", 2, "SO_CELLALIGN_RIGHT")),
            std::string::npos)
      << cells[0];
  EXPECT_NE(cells[1].find(Format("SO_STORAGE_DOUBLE", "SO_DISPLAY_FIXED", "0x00000000", 2, "SO_CELLALIGN_RIGHT")),
            std::string::npos)
      << cells[1];
  // The 200 characters go out as 80 with more=1 and then 120 with more=0. The second piece is
  // cells[4], though it belongs to the same cell.
  EXPECT_NE(cells[3].find("count=80") , std::string::npos) << cells[3];
  EXPECT_NE(cells[3].find("more=1"), std::string::npos) << cells[3];
  EXPECT_NE(cells[4].find("SOEMITCELLTEXTMORE count=120"), std::string::npos) << cells[4];
  EXPECT_NE(cells[4].find("more=0"), std::string::npos) << cells[4];
  EXPECT_NE(cells.back().find("storage=SO_STORAGE_LONG1 display=SO_DISPLAY_BOOLEAN"), std::string::npos)
      << cells.back();
  EXPECT_EQ(Lines(r, "SOSETDATEBASE"), (std::vector<std::string>{"SOSETDATEBASE day=2415020 flag=1"}));
}

TEST(ExcelCells, Level3FontsXfsAndTextResults) {
  const TraceResult r = Read(Basic3(), kExcel3);
  ExpectClean(r, "basic3");
  const auto columns = Lines(r, "SODEFINECOLUMN");
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_NE(columns[0].find("width=11 title=\"A\""), std::string::npos) << columns[0];
  EXPECT_NE(columns[1].find("width=16 title=\"B\""), std::string::npos) << columns[1];
  // Four cells for four positions: the STRING after the formula adds no cell of its own, its text
  // stands in the formula's cell.
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "t:Total", "1234.5", "t:text result", "34700"}));
  const auto cells = CellLines(r);
  ASSERT_EQ(cells.size(), 4u);
  // attr shows the font of the XF: 0x0001 for the bold font 1 here, 0x0002 for the italic font 2
  // of the date below.
  EXPECT_NE(cells[0].find("align=SO_CELLALIGN_CENTER attr=0x0001"), std::string::npos) << cells[0];
  // The number takes its centring from XF 1 too. A number whose XF gives no alignment goes to the
  // right, and a text to the left, as the next two checks show.
  EXPECT_NE(cells[1].find(Format("SO_STORAGE_DOUBLE", "SO_DISPLAY_CURRENCY", "0x00000009", 2, "SO_CELLALIGN_CENTER")),
            std::string::npos)
      << cells[1];
  EXPECT_NE(cells[2].find("align=SO_CELLALIGN_LEFT"), std::string::npos) << cells[2];
  // Format 14 of level 3 is the numeric date of row 12.
  EXPECT_NE(cells[3].find(Format("SO_STORAGE_DOUBLE", "SO_DISPLAY_DATE", "0x00214100", 0x688, "SO_CELLALIGN_RIGHT")),
            std::string::npos)
      << cells[3];
  EXPECT_NE(cells[3].find("attr=0x0002"), std::string::npos) << cells[3];
}

TEST(ExcelCells, StopsAtEveryBreakGiveTheSameTrace) {
  for (const Fixture& f : Fixtures()) {
    // A read that stops at each break must neither repeat nor lose a cell. Only the short form is
    // compared, so the other lines of the two traces may differ.
    EXPECT_EQ(Cells(Read(f.bytes, f.fileId)), Cells(Read(f.bytes, f.fileId, BreakPolicy::Every()))) << f.name;
  }
}

// RK values: integers (bit 1), reals of the high 30 bits, ×100 (bit 0).
TEST(ExcelCells, RkValues) {
  struct Case {
    uint32_t rk;
    const char* storage;
    const char* value;
    const char* flags;
  };
  // Traced: 0x186 and 0x187 both hold 97, as 390 >> 2 and 391 >> 2. Bit 0 does not change the
  // value; it adds the flag 0x10. 0xFFFFFFFE is shifted as a signed number and gives -1.
  // 0x405EC001 without its two low bits is the high word of the double 123.
  const Case cases[] = {
      {0x00000186, "SO_STORAGE_LONG", "97", "0x00000000"},
      {0x00000187, "SO_STORAGE_LONG", "97", "0x00000010"},
      {0xFFFFFFFE, "SO_STORAGE_LONG", "-1", "0x00000000"},
      {0x3FF00000, "SO_STORAGE_DOUBLE", "1", "0x00000000"},
      {0x405EC001, "SO_STORAGE_DOUBLE", "123", "0x00000010"},
  };
  for (const Case& c : cases) {
    Builder b(5);
    b.Bof(16).Xf(0, 0).Dimensions(0, 1, 0, 2).Rk(0, 0, 0, c.rk);
    // The same RK again as a MULRK of one entry, so both records must decode it alike.
    b.MulRk(0, 1, {{0, c.rk}});
    const TraceResult r = Read(b.Eof().Take(), kExcel5);  // a flat stream: the document itself
    ExpectClean(r, c.value);
    const auto cells = CellLines(r);
    ASSERT_EQ(cells.size(), 2u) << c.value;
    for (const std::string& cell : cells) {
      EXPECT_NE(cell.find(std::string("storage=") + c.storage), std::string::npos) << cell;
      EXPECT_NE(cell.find(std::string("flags=") + c.flags), std::string::npos) << cell;
      // The closing brace makes the whole value match; without it "value=1" would also be found in
      // "value=123".
      EXPECT_NE(cell.find(std::string("value=") + c.value + "}"), std::string::npos) << cell;
    }
  }
}

// Built-in formats through the XF of a number, at each level.
TEST(ExcelCells, BuiltInFormats) {
  struct Case {
    uint16_t level;
    uint16_t format;
    const char* display;
    const char* flags;
    int decimals;
  };
  // A format number means different things at different levels: 6 is a currency at level 3 but a
  // fixed number at level 4, where 10 is the currency, and 20 is a time at level 3 and a date at
  // level 4. A number outside the built-in ones, such as 200, is expected as fixed with 2
  // decimals. For dates and times the last field is a code, not a count of decimals.
  const Case cases[] = {
      {3, 0, "SO_DISPLAY_GENERAL", "0x00000000", 2},     {3, 3, "SO_DISPLAY_FIXED", "0x00000008", 0},
      {3, 6, "SO_DISPLAY_CURRENCY", "0x0000000C", 0},    {3, 10, "SO_DISPLAY_PERCENT", "0x00000000", 2},
      {3, 12, "SO_DISPLAY_FIXED", "0x00000000", 2},      {3, 15, "SO_DISPLAY_DATE", "0x00212200", 0x650},
      {3, 20, "SO_DISPLAY_TIME", "0x00020000", 0x1000},  {3, 22, "SO_DISPLAY_DATETIME", "0x00234100", 0x4688},
      {3, 42, "SO_DISPLAY_FIXED", "0x00000000", 2},      {3, 200, "SO_DISPLAY_FIXED", "0x00000000", 2},
      {4, 6, "SO_DISPLAY_FIXED", "0x0000000C", 0},       {4, 10, "SO_DISPLAY_CURRENCY", "0x0000000C", 0},
      {4, 16, "SO_DISPLAY_FIXED", "0x00000000", 2},      {4, 20, "SO_DISPLAY_DATE", "0x00202200", 0x050},
      {4, 26, "SO_DISPLAY_DATETIME", "0x00234100", 0x4688}, {4, 52, "SO_DISPLAY_SCIENTIFIC", "0x00000000", 1},
      {5, 14, "SO_DISPLAY_DATE", "0x00214100", 0x688},   {5, 42, "SO_DISPLAY_CURRENCY", "0x00000009", 0},
      {5, 46, "SO_DISPLAY_TIME", "0x00040000", 0x1000},  {5, 48, "SO_DISPLAY_SCIENTIFIC", "0x00000000", 1},
  };
  for (const Case& c : cases) {
    Builder b(c.level);
    // The format under test sits in XF 1 and the general one in XF 0, so a cell that wrongly used
    // the first XF would fail in all rows but those that expect the general format.
    b.Bof().Xf(0, 0).Xf(0, c.format).Dimensions(0, 1, 0, 1).Number(0, 0, 1, 2.5);
    const TraceResult r = Read(b.Eof().Take(), c.level == 3 ? kExcel3 : c.level == 4 ? kExcel4 : kExcel5);
    const std::string what = std::to_string(c.level) + "/" + std::to_string(c.format);
    ExpectClean(r, what);
    const auto cells = CellLines(r);
    ASSERT_EQ(cells.size(), 1u) << what;
    EXPECT_NE(cells[0].find(Format("SO_STORAGE_DOUBLE", c.display, c.flags, c.decimals, "SO_CELLALIGN_RIGHT")),
              std::string::npos)
        << what << ": " << cells[0];
  }
}

// A formula whose result is text takes it from the STRING after it;
// another record in its place is reported, the cell goes out empty and
// the record is read as usual.
TEST(ExcelCells, FormulaResults) {
  struct Case {
    const char* name;
    // Writes the records that stand between the formula and the next cell.
    std::function<void(Builder&)> after;
    std::vector<std::string> cells;
    bool reported;
  };
  // Other records may stand between a formula and its STRING without losing the text, as the
  // second case shows. A cell may not: the formula goes out empty, an error is reported, and the
  // cell itself is still delivered.
  const Case cases[] = {
      {"string", [](Builder& b) { b.String("abc"); }, {"|", "t:abc", "5"}, false},
      {"shared formula, then string",
       [](Builder& b) { b.Record(0x04BC, Bytes(10, 0)).Record(0x003C, Bytes(4, 0)).String("abc"); },
       {"|", "t:abc", "5"},
       false},
      {"another cell", [](Builder&) {}, {"|", "empty", "5"}, true},
      {"a label", [](Builder& b) { b.Label(0, 1, 0, "own"); }, {"|", "empty", "t:own"}, true},
  };
  for (const Case& c : cases) {
    Builder b(4);
    b.Bof().Xf(0, 0).Dimensions(0, 1, 0, 2).Formula(0, 0, 0, biff::SpecialResult(0));
    c.after(b);
    // The label already fills column 1, so this case gets no number there.
    if (std::string(c.name) != "a label") b.Number(0, 1, 0, 5);
    const TraceResult r = Read(b.Eof().Take(), kExcel4);
    ExpectClean(r, c.name);
    EXPECT_EQ(Cells(r), c.cells) << c.name;
    // Reporting an error does not end the read: ExpectClean above has already checked that the
    // document ran to its end.
    EXPECT_EQ(Lines(r, "SOREPORTERROR").size(), c.reported ? 1u : 0u) << c.name;
    if (c.reported) {
      EXPECT_EQ(Lines(r, "SOREPORTERROR")[0], "SOREPORTERROR error=SO_ERROR_NOMEMORY") << c.name;
    }
  }
  // Booleans and errors of formulas and BOOLERR.
  Builder b(4);
  // The first argument of SpecialResult is the kind of result, 0 text, 1 a boolean and 2 an error,
  // and the second its value. In BOOLERR the last argument tells the two apart: 0x2A with a 1
  // after it is an error.
  b.Bof().Xf(0, 0).Dimensions(0, 1, 0, 4).Formula(0, 0, 0, biff::SpecialResult(1, 1));
  b.Formula(0, 1, 0, biff::SpecialResult(2, 7)).BoolErr(0, 2, 0, 0, 0).BoolErr(0, 3, 0, 0x2A, 1);
  const TraceResult r = Read(b.Eof().Take(), kExcel4);
  ExpectClean(r, "booleans");
  const auto cells = CellLines(r);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_NE(cells[0].find("storage=SO_STORAGE_LONG1 display=SO_DISPLAY_BOOLEAN"), std::string::npos) << cells[0];
  EXPECT_NE(cells[0].find("value=1}"), std::string::npos) << cells[0];
  EXPECT_NE(cells[1].find("storage=SO_STORAGE_ERROR"), std::string::npos) << cells[1];
  EXPECT_NE(cells[2].find("value=0}"), std::string::npos) << cells[2];
  EXPECT_NE(cells[3].find("storage=SO_STORAGE_ERROR"), std::string::npos) << cells[3];
}

// Ten columns, cells in the first two rows and the third row's first two
// columns.
Bytes TenColumns() {
  Builder b(5);
  b.Bof().Xf(0, 0).Dimensions(0, 3, 0, 10);
  for (uint16_t row = 0; row < 2; ++row) {
    // Each value names its place: row 1, column 3 holds 13. As an RK integer that is 13 << 2 | 2,
    // or 54.
    for (uint16_t column = 0; column < 10; ++column) b.Rk(row, column, 0, (row * 10u + column) << 2 | 2);
  }
  // One MULRK fills columns 0 to 3 of the third row with 20 to 23, so a range that starts at
  // column 2 has to begin inside the record.
  b.MulRk(2, 0, {{0, 20 << 2 | 2}, {0, 21 << 2 | 2}, {0, 22 << 2 | 2}, {0, 23 << 2 | 2}});
  return b.Eof().Take();
}

TEST(ExcelRange, HostColumns) {
  const Bytes doc = TenColumns();
  const TraceResult r = ReadRange(doc, kExcel5, 2, 4);
  ExpectClean(r, "(2, 4)");
  // The third row ends at column 3, so column 4 is padded with an empty cell: 22, 23, empty.
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "2", "3", "4", "12", "13", "14", "22", "23", "empty"}));
  // A stopped padding goes on where it stopped.
  Builder b(5);
  // The only cell, the value 2, is in column 1. The range 0 to 6 therefore needs one empty cell
  // before it and five after it.
  b.Bof().Xf(0, 0).Dimensions(0, 1, 0, 10).Rk(0, 1, 0, 0x0A);
  const Bytes padded = b.Eof().Take();
  const auto every = Cells(ReadRange(padded, kExcel5, 0, 6, BreakPolicy::Every()));
  EXPECT_EQ(every, (std::vector<std::string>{"|", "empty", "2", "empty", "empty", "empty", "empty", "empty"}));
  EXPECT_EQ(every, Cells(ReadRange(padded, kExcel5, 0, 6)));

  // A range wholly to the right of the last column, 9, still opens one section and ends cleanly,
  // without cells.
  const TraceResult right = ReadRange(doc, kExcel5, 12, 20);
  ExpectClean(right, "(12, 20)");
  EXPECT_EQ(Cells(right), (std::vector<std::string>{"|"}));
  const TraceResult wide = ReadRange(doc, kExcel5, 8, 200);
  // The range is cut at the last column, 9. The third row has no cell in it and, being the last,
  // adds no empty cells either.
  EXPECT_EQ(Cells(wide), (std::vector<std::string>{"|", "8", "9", "18", "19"}));
}

TEST(ExcelOpen, Refusals) {
  struct Case {
    const char* name;
    Bytes bytes;
    uint16_t fileId;
    int16_t result;
  };
  // The results by kind: -4 for a document under a password, -2 for a structure that does not fit
  // the id, -3 for a sheet or workbook with nothing to show, -5 for a compound file without a Book
  // stream. The two cases without a cell differ only in the EOF record: with it the result is -3,
  // without it -2.
  const Case cases[] = {
      {"FILEPASS", Builder(4).Bof().Record(0x002F, Bytes(4, 0)).Dimensions(0, 1, 0, 1).Number(0, 0, 0, 1).Eof().Take(),
       kExcel4, -4},
      {"chart BOF at level 3", Builder(3).Bof(32).Dimensions(0, 1, 0, 1).Number(0, 0, 0, 1).Eof().Take(), kExcel3, -2},
      {"level 3 read as level 2", Basic3(), kExcel2, -2},
      {"a cell first", Builder(4).Number(0, 0, 0, 1).Eof().Take(), kExcel4, -2},
      {"no rows", Builder(4).Bof().Dimensions(0, 0, 0, 1).Number(0, 0, 0, 1).Eof().Take(), kExcel4, -3},
      {"no columns", Builder(4).Bof().Dimensions(0, 1, 0, 0).Number(0, 0, 0, 1).Eof().Take(), kExcel4, -3},
      {"EOF before a cell", Builder(4).Bof().Dimensions(0, 1, 0, 1).Eof().Take(), kExcel4, -3},
      {"ends before a cell", Builder(4).Bof().Dimensions(0, 1, 0, 1).Take(), kExcel4, -2},
      {"no Book stream", Compound(Builder(5).Bof(5).Eof().Take(), "Workbook"), kExcel5, -5},
      {"workbook without sheets", Compound(biff::Workbook({}, {})), kExcel5, -3},
  };
  for (const Case& c : cases) {
    // A refused open has to give back all it allocated, so the count of live blocks must be the
    // same before and after.
    const uint32_t live = PlatformLiveBlocks();
    const TraceResult r = Read(c.bytes, c.fileId);
    EXPECT_FALSE(r.opened) << c.name;
    EXPECT_EQ(r.openResult, c.result) << c.name;
    EXPECT_EQ(PlatformLiveBlocks(), live) << c.name;
  }
  // The chart table cannot be had.
  PlatformFailNthAlloc(1);
  const TraceResult r = Read(Basic2(), kExcel2);
  // Switches the failure off again, so that it cannot reach the allocations of later tests.
  PlatformFailNthAlloc(0);
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(r.openResult, -6);
}

TEST(ExcelWorkbook, SheetsChartsAndNames) {
  const TraceResult r = Read(Workbook5(), kExcel5);
  ExpectClean(r, "workbook");
  // Macro1 has no section. The embedded charts follow the cells of their sheet, are numbered from
  // 1 and come before the next sheet.
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|First", "t:one", "97", "|Second", "t:two", "t:three",
                                                 "|Chart Obj 1", "|Chart Obj 2", "|Chart1"}));
  const auto types = Lines(r, "SOSETSECTIONTYPE");
  ASSERT_EQ(types.size(), 5u);
  EXPECT_EQ(types[2], "SOSETSECTIONTYPE type=SO_SECTION_VECTOR");
  EXPECT_EQ(types[4], "SOSETSECTIONTYPE type=SO_SECTION_VECTOR");
  // Each of the three charts, two embedded and one a sheet, defines 16 palette entries; the
  // worksheets define none.
  EXPECT_EQ(Lines(r, "SODEFINEPALETTEENTRY").size(), 3u * 16);
  const auto breaks = Lines(r, "SOBREAK");
  // Five sections have four breaks between them.
  EXPECT_EQ(std::count(breaks.begin(), breaks.end(), "SOBREAK code=SO_BREAK_SECTION info=0"), 4);
  EXPECT_EQ(Cells(Read(Workbook5(), kExcel5, BreakPolicy::Every())), Cells(r));
  // A workbook stream outside a compound file is read as it stands.
  EXPECT_EQ(Cells(Read(WorkbookStream5(), kExcel5)), Cells(r));
}

TEST(ExcelWorkbook, ManyEmbeddedCharts) {
  Builder sheet(5);
  sheet.Bof().Dimensions(0, 1, 0, 1).Label(0, 0, 0, "charts");
  // 130 is just above the 128 charts the table holds at first, so it has to grow once.
  for (int i = 0; i < 130; ++i) sheet.Raw(biff::ChartStream());
  const Bytes doc = Compound(biff::Workbook({}, {{"Sheet1", 0, sheet.Eof().Take()}}));
  const TraceResult r = Read(doc, kExcel5);
  ExpectClean(r, "130 charts");
  const auto names = Lines(r, "SOSETSECTIONNAME");
  // The sheet itself and its 130 charts.
  ASSERT_EQ(names.size(), 131u);
  EXPECT_EQ(names[1], "SOSETSECTIONNAME name=\"Chart Obj 1\"");
  EXPECT_EQ(names[130], "SOSETSECTIONNAME name=\"Chart Obj 130\"");
  // When the table cannot grow, the charts past the first 128 are left out.
  PlatformFailNthAlloc(2);
  // The first allocation is the chart table, the second its growth. When that fails the read still
  // ends cleanly, with the sheet and 128 charts: 129 names.
  const TraceResult short_ = Read(doc, kExcel5);
  PlatformFailNthAlloc(0);
  ExpectClean(short_, "no growth");
  EXPECT_EQ(Lines(short_, "SOSETSECTIONNAME").size(), 129u);
}

TEST(ExcelWorkbook, OleSizeShowsTheActiveSheetOnly) {
  Builder globals(5);
  globals.Xf(0, 0);
  Bytes ole = {0, 0, 1, 0, 2, 0, 1, 2};  // rows 1 to 2, columns B to C
  globals.Record(0x00DE, ole);
  Bytes window(18, 0);
  // Tabs count from 0, so 1 makes "Two" the active sheet.
  window[10] = 1;  // the second tab
  globals.Record(0x003D, window);
  auto sheet = [](const char* text) {
    Builder b(5);
    b.Bof().Dimensions(0, 4, 0, 4);
    for (uint16_t row = 0; row < 4; ++row) {
      for (uint16_t column = 0; column < 4; ++column) {
        // Each label names its sheet and place: "b12" is row 1, column 2 of "Two".
        b.Label(row, column, 0, std::string(text) + std::to_string(row) + std::to_string(column));
      }
    }
    // Both sheets carry a chart, to show that charts are left out too when an OLE size is set.
    b.Raw(biff::ChartStream());
    return b.Eof().Take();
  };
  const Bytes doc = Compound(biff::Workbook(globals.bytes(), {{"One", 0, sheet("a")}, {"Two", 0, sheet("b")}}));
  const TraceResult r = Read(doc, kExcel5);
  ExpectClean(r, "OLE size");
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|Two", "t:b11", "t:b12", "t:b21", "t:b22"}));
  const auto columns = Lines(r, "SODEFINECOLUMN");
  ASSERT_EQ(columns.size(), 2u);
  // Columns keep the letters of the sheet: the first one shown is B, not A.
  EXPECT_NE(columns[0].find("title=\"B\""), std::string::npos) << columns[0];
  EXPECT_EQ(Lines(r, "SOBREAK").back(), "SOBREAK code=SO_BREAK_EOF info=0");
}

// Records out of order, short MULRKs and damaged ends neither loop nor
// deliver a cell twice.
TEST(ExcelCells, StrayRecords) {
  Builder b(5);
  // Row 0 comes after row 1 here, and the MULRK names row 1, column 1 but has no entries.
  b.Bof().Xf(0, 0).Dimensions(0, 2, 0, 2).Rk(1, 1, 0, 0x0A).Rk(0, 0, 0, 0x06).Record(0x00BD, {1, 0, 1, 0});
  b.Rk(1, 1, 0, 0x0E).Rk(0, 1, 0, 0x0E);
  const TraceResult r = Read(b.Eof().Take(), kExcel5);
  ExpectClean(r, "stray");
  // The first record, (1, 1) with the value 2, makes the walk send the three positions before it
  // as empty. The records after it all name a position already passed and are dropped, the second
  // value 3 for (1, 1) too.
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "empty", "empty", "empty", "2"}));

  Builder cut(5);
  // No Eof: the sheet opens because a cell comes before the end, and the missing end is reported
  // as truncation.
  cut.Bof().Xf(0, 0).Dimensions(0, 2, 0, 1).Rk(0, 0, 0, 0x06);
  const TraceResult truncated = Read(cut.Take(), kExcel5);
  EXPECT_TRUE(truncated.opened);
  EXPECT_EQ(Lines(truncated, "SOREPORTERROR"), (std::vector<std::string>{"SOREPORTERROR error=SO_ERROR_TRUNCATED"}));
}

// A DIMENSIONS narrower than the cells (some writers give one row and one
// column) does not lose the cells right of it; chart substreams are not
// counted.
TEST(ExcelCells, CellsRightOfTheDimensions) {
  Builder b(5);
  b.Bof().Xf(0, 0).Dimensions(0, 1, 0, 1).Rk(0, 0, 0, 0x06).MulRk(1, 1, {{0, 0x0A}, {0, 0x0E}});
  Builder chart(5);
  // The number in column 9 lies in a chart stream. If it were counted the sheet would have ten
  // columns and not three.
  chart.Bof(32).Number(0, 9, 0, 1).Eof();
  b.Raw(chart.bytes());
  const TraceResult r = Read(b.Eof().Take(), kExcel5);
  ExpectClean(r, "narrow");
  EXPECT_EQ(Lines(r, "SODEFINECOLUMN").size(), 3u);
  // Row 0 is 1 and two empty cells, row 1 an empty cell and the two values of the MULRK, 2 and 3.
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "1", "empty", "empty", "empty", "2", "3", "|Chart Obj 1"}));
}

// Two cells far apart in a small file: the walk stops at its position
// budget and the sheet ends without the millions of empty cells between.
TEST(ExcelCells, FarCellsOfASmallFile) {
  Builder b(5);
  // 16001 rows of 256 columns are 4,096,256 positions, far more than the file's size justifies.
  b.Bof().Xf(0, 0).Dimensions(0, 16001, 0, 256).Rk(0, 0, 0, 0x06).Rk(16000, 255, 0, 0x0A);
  const TraceResult r = Read(b.Eof().Take(), kExcel5);
  ExpectClean(r, "far cells");
  const auto cells = Cells(r);
  EXPECT_EQ(cells[1], "1");
  // The one added is the section mark. The lower bound leaves room for one row of 256, so the walk
  // may end at a row's edge and need not use its budget to the last position.
  EXPECT_LE(cells.size(), 32768u + 1);
  EXPECT_GE(cells.size(), 32768u - 256);
  EXPECT_EQ(Lines(r, "SOBREAK").back(), "SOBREAK code=SO_BREAK_EOF info=0");
}

TEST(ExcelFixtures, StoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    std::ifstream in(std::filesystem::path(EXCEL_FIXTURES_DIR) / f.name, std::ios::binary);
    // A file that is missing reads as no bytes and fails the comparison, so a new fixture must
    // also be stored.
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, f.bytes) << f.name << " (EXCEL_WRITE_FIXTURES=DIR writes them)";
  }
}

TEST(ExcelFixtures, Write) {
  const char* dir = std::getenv("EXCEL_WRITE_FIXTURES");
  // Skipped in a normal run, as it overwrites files. Set the variable to the fixture directory
  // after a deliberate change to a builder.
  if (dir == nullptr) GTEST_SKIP() << "set EXCEL_WRITE_FIXTURES to write the fixtures";
  for (const Fixture& f : Fixtures()) {
    std::ofstream out(std::filesystem::path(dir) / f.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
  }
}

// The flat fixtures and corpus files of levels 2 to 4 under every check;
// the suite reads the rest as level 5.
TEST(ExcelConformance, FlatDocumentsAtTheirLevels) {
  std::vector<Fixture> docs;
  for (const Fixture& f : Fixtures()) {
    if (f.fileId != kExcel5) docs.push_back(f);
  }
  const std::filesystem::path corpus = std::filesystem::path(EXCEL_CORPUS_DIR) / "spreadsheet";
  struct CorpusFile {
    const char* name;
    uint16_t fileId;
  };
  for (const CorpusFile& c : {CorpusFile{"CRLFX5_2.XLS", kExcel2}, CorpusFile{"CRLFX5_3.XLS", kExcel3},
                              CorpusFile{"CRLFX5_4.XLS", kExcel4}, CorpusFile{"CRLFR9_4.XLS", kExcel4}}) {
    std::ifstream in(corpus / c.name, std::ios::binary);
    // A corpus file that is not there is passed over, so the test also runs on the fixtures alone.
    if (!in) continue;
    docs.push_back({c.name, c.fileId, Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
  }
  for (const Fixture& f : docs) {
    const auto report =
        sf::conformance::CheckAll({EXCEL_PLUGIN, f.fileId}, {f.name, f.bytes}, sf::conformance::Scale::FromEnvironment());
    EXPECT_TRUE(report.ok()) << f.name << "\n" << report.Text();
  }
}

TEST(ExcelCorpus, OpensAndRefuses) {
  const std::filesystem::path corpus = std::filesystem::path(EXCEL_CORPUS_DIR) / "spreadsheet";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus";
  auto read = [&](const char* name, uint16_t fileId) {
    // Here a missing file is not passed over: it is read as an empty document and the expectation
    // on it decides.
    std::ifstream in(corpus / name, std::ios::binary);
    return Read(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), fileId);
  };
  // The same results as in Refusals: -4 for documents under a password, -5 for compound files
  // without a Book stream.
  for (const char* name : {"password_2002_40_xor.xls", "60284.xls"}) EXPECT_EQ(read(name, kExcel5).openResult, -4) << name;
  for (const char* name : {"CRLFR9.XLS", "xor-encryption-abc.xls"}) EXPECT_EQ(read(name, kExcel5).openResult, -5) << name;
  const TraceResult dates = read("1904.biff5", kExcel5);
  ExpectClean(dates, "1904.biff5");
  // This workbook counts its dates from another day: its base lies 1460 days after the 2415020
  // that Level2Sheet expects.
  EXPECT_EQ(Lines(dates, "SOSETDATEBASE"), (std::vector<std::string>{"SOSETDATEBASE day=2416480 flag=1"}));
}

}  // namespace
