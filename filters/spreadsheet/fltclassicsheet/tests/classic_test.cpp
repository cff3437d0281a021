// Classic WKS worksheets: opening and the choice of variant, the cells and
// their formats, the host's column range, sheets, and the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cfb_writer.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "sf/platform.h"
#include "sheet/wks_builder.hpp"
#include "support/trace_text.hpp"

namespace {

using sf::host::BreakPolicy;
using sf::host::StepResult;
using sf::host::TraceResult;
using wks::Builder;
using wks::Bytes;

constexpr uint16_t kLotus2 = 1402;

TraceResult Read(const Bytes& bytes, uint16_t fileId = kLotus2, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(CLASSIC_PLUGIN, bytes, fileId, policy);
}

TraceResult ReadRange(const Bytes& bytes, uint16_t first, uint16_t last) {
  return sf::host::TraceDocument(CLASSIC_PLUGIN, bytes, kLotus2, first, last);
}

// The cell calls, each in short: "3.5", "empty", "error", "t:Hi"; a section
// begins with "|".
std::vector<std::string> Cells(const TraceResult& r) {
  std::vector<std::string> out;
  for (const std::string& line : r.lines) {
    if (sftest::IsCall(line, "SOSETSECTIONTYPE")) out.push_back("|");
    if (sftest::IsCall(line, "SOEMITCELL")) {
      const size_t at = line.find("value=");
      out.push_back(line.substr(at + 6, line.size() - at - 7));
    } else if (sftest::IsCall(line, "SOEMITCELLTEXT")) {
      const size_t at = line.find("chars=\"");
      out.push_back("t:" + line.substr(at + 7, line.find("\" more=") - at - 7));
    }
  }
  return out;
}

std::vector<std::string> CellLines(const TraceResult& r) {
  return sftest::TraceLinesOf(r.lines, {"SOEMITCELL", "SOEMITCELLTEXT", "SOEMITCELLTEXTMORE"});
}

std::vector<std::string> Lines(const TraceResult& r, const char* name) {
  return sftest::TraceLinesOf(r.lines, {name});
}

std::string Format(const char* storage, const char* display, const char* flags, int decimals, const char* align) {
  return std::string("format={storage=") + storage + " display=" + display + " flags=" + flags +
         " decimals=" + std::to_string(decimals) + " align=" + align + "}";
}

// The first-sheet fixture: widths from records, a currency number, a
// centred label, a number in the default format, a formula with a text
// result, a label of high characters and a formula whose value says its
// text is elsewhere.
Bytes BasicSheet() {
  Builder b;
  b.Bof(0x0406).Range(0, 0, 2, 2).Window(0x01, 9);
  b.ColumnWidth(0, 12).ColumnWidth(1, 9).ColumnWidth(2, 20);
  b.Number(0x22, 0, 0, 3.5).Label(0xFF, 1, 0, "^Hi").Number(0x7F, 2, 0, 1.25);
  b.Formula(0xFF, 0, 1, wks::NotANumber()).String(0xFF, 0, 1, "ok");
  b.Label(0xFF, 0, 2, "'\xE0t\xE9").Formula(0xFF, 1, 2, wks::StringMarker());
  return b.End().Take();
}

TEST(ClassicInfo, Constants) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(CLASSIC_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 24);
  EXPECT_EQ(info.privateDataSize, 4007);
  EXPECT_EQ(info.value3, 128);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1401, 1402, 1400, 1407, 1204, 1408, 1409, 1412, 1411, 1416, 1418,
                                                  1216, 1426, 1220, 1428}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "11:26:11");
  EXPECT_EQ(info.sectionDataSize, 0);
}

TEST(ClassicOpen, TypeNamesClassesAndCharacterSet) {
  const Bytes doc = BasicSheet();
  struct Case {
    uint16_t fileId;
    const char* name;
    uint8_t fileClass;
  };
  for (const Case& c : {Case{1402, "Lotus 1-2-3 Release 2", 0x79}, Case{1204, "MS Works Database", 0x7A},
                        Case{1216, "MS Works/Win Database", 0x79}, Case{1428, "Quattro Pro 5.0", 0x79},
                        Case{4242, "Generic WKS format", 0x79}}) {
    const TraceResult r = Read(doc, c.fileId);
    ASSERT_TRUE(r.opened) << c.fileId;
    EXPECT_STREQ(r.openInfo.typeName, c.name);
    EXPECT_EQ(r.openInfo.fileClass, c.fileClass) << c.fileId;
    EXPECT_EQ(r.openInfo.charSet, CHARSET_PC) << c.fileId;
  }
}

TEST(ClassicCells, BasicSheet) {
  const TraceResult r = Read(BasicSheet());
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Lines(r, "SOSETSECTIONTYPE").size(), 1u);
  EXPECT_EQ(Lines(r, "SOBREAK").back(), "SOBREAK code=SO_BREAK_EOF info=0");
  EXPECT_EQ(Lines(r, "SOSETDATEBASE"), (std::vector<std::string>{"SOSETDATEBASE day=2415020 flag=1"}));
  const auto columns = Lines(r, "SODEFINECOLUMN");
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_NE(columns[0].find("width=12 title=\"A\""), std::string::npos) << columns[0];
  EXPECT_NE(columns[1].find("width=9 title=\"B\""), std::string::npos) << columns[1];
  EXPECT_NE(columns[2].find("width=20 title=\"C\""), std::string::npos) << columns[2];

  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "3.5", "t:Hi", "1.25", "t:ok", "empty", "empty",
                                                 "t:\\x85t\\x82", "empty"}));
  const auto cells = CellLines(r);
  ASSERT_EQ(cells.size(), 8u);
  EXPECT_NE(cells[0].find(Format("SO_STORAGE_DOUBLE", "SO_DISPLAY_CURRENCY", "0x00000009", 2, "SO_CELLALIGN_RIGHT")),
            std::string::npos)
      << cells[0];
  EXPECT_NE(cells[1].find("align=SO_CELLALIGN_CENTER"), std::string::npos) << cells[1];
  EXPECT_NE(cells[2].find(Format("SO_STORAGE_DOUBLE", "SO_DISPLAY_FIXED", "0x00000000", 1, "SO_CELLALIGN_RIGHT")),
            std::string::npos)
      << cells[2];
  EXPECT_NE(cells[3].find("align=SO_CELLALIGN_LEFT"), std::string::npos) << cells[3];
  EXPECT_NE(cells[7].find("storage=SO_STORAGE_EMPTY display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 "
                          "align=SO_CELLALIGN_RIGHT"),
            std::string::npos)
      << cells[7];
}

TEST(ClassicCells, StopsAtEveryBreakGiveTheSameTrace) {
  const Bytes doc = BasicSheet();
  EXPECT_EQ(Cells(Read(doc)), Cells(Read(doc, kLotus2, BreakPolicy::Every())));
}

// The variant and the translate flag from the first records, seen through
// the date base (variant 8 has flag 0), the default width (10 with the
// Works records) and a label byte 0xE0 (0x85 when translated).
TEST(ClassicOpen, VariantsFromTheFirstRecords) {
  struct Case {
    const char* name;
    Bytes head;
    int16_t result;
    int dateFlag;
    int width;
    const char* label;
  };
  auto bof = [](uint16_t version) { return Builder().Bof(version).Take(); };
  auto two = [](uint16_t version, uint16_t type, uint16_t word) {
    return Builder().Bof(version).WordRecord(type, word).Take();
  };
  auto window = [](uint16_t width) { return Builder().Bof(0x0406).Window(0x71, width).Take(); };
  const Case cases[] = {
      {"plain 0x0404", bof(0x0404), 0, 1, 9, "\\x85"},
      {"plain 0x0403", bof(0x0403), 0, 1, 9, "\\xE0"},
      {"0xF3 word 0", two(0x0406, 0xF3, 0), 0, 0, 9, "\\xE0"},
      {"0xF3 word 0xFFFF", two(0x0406, 0xF3, 0xFFFF), 0, 0, 9, "\\xE0"},
      {"0xF3 word 5", two(0x0406, 0xF3, 5), 0, 1, 9, "\\x85"},
      {"0x5405", two(0x0404, 0x5405, 0), 0, 1, 10, "\\xE0"},
      {"0x5405 then 0x5425", Builder().Bof(0x0404).WordRecord(0x5405, 0).Record(0x5425, {}).Take(), 0, 1, 10,
       "\\x85"},
      {"Works for Windows", Builder().WordRecord(0x5420, 0).Take(), 0, 1, 10, "\\x85"},
      {"Works for Windows, word 1", Builder().WordRecord(0x5420, 1).Take(), -2, 0, 0, ""},
      {"a cell first", Builder().Number(0x71, 0, 0, 1).Take(), -2, 0, 0, ""},
      {"BOF 0x1001", bof(0x1001), -2, 0, 0, ""},
      {"BOF 0x1002", bof(0x1002), -2, 0, 0, ""},
      {"BOF of length 4", Builder().Record(0, {6, 4, 0, 0}).Take(), -2, 0, 0, ""},
      {"window width 0", window(0), 0, 1, 1, "\\x85"},
      {"window width 255", window(255), 0, 1, 255, "\\x85"},
      {"window width 256", window(256), -2, 0, 0, ""},
      {"window width -1", window(0xFFFF), -2, 0, 0, ""},
      {"range of 16 bytes", Builder().Bof(0x0406).Record(0x06, Bytes(16, 0)).Take(), -2, 0, 0, ""},
      {"range from -1", Builder().Bof(0x0406).Range(0xFFFF, 0, 1, 1).Take(), -2, 0, 0, ""},
  };
  for (const Case& c : cases) {
    Bytes doc = c.head;
    const Bytes tail = Builder().Label(0xFF, 0, 0, "'\xE0").End().Take();
    doc.insert(doc.end(), tail.begin(), tail.end());
    const TraceResult r = Read(doc);
    if (c.result != 0) {
      EXPECT_FALSE(r.opened) << c.name;
      EXPECT_EQ(r.openResult, c.result) << c.name;
      continue;
    }
    ASSERT_TRUE(r.opened) << c.name;
    EXPECT_EQ(Lines(r, "SOSETDATEBASE"),
              (std::vector<std::string>{"SOSETDATEBASE day=2415020 flag=" + std::to_string(c.dateFlag)}))
        << c.name;
    const auto columns = Lines(r, "SODEFINECOLUMN");
    ASSERT_EQ(columns.size(), 1u) << c.name;
    EXPECT_NE(columns[0].find("width=" + std::to_string(c.width) + " "), std::string::npos) << c.name << columns[0];
    EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", std::string("t:") + c.label})) << c.name;
  }
}

TEST(ClassicOpen, CompoundFileReadsItsStreamMN0) {
  using sf::cfb_writer::Node;
  auto compound = [](const char* name) {
    return sf::cfb_writer::Write(Node::Storage("Root Entry", {Node::Stream(name, BasicSheet())})).bytes;
  };
  const TraceResult r = Read(compound("MN0"));
  ASSERT_TRUE(r.opened) << r.message;
  EXPECT_EQ(Cells(r), Cells(Read(BasicSheet())));
  const TraceResult missing = Read(compound("CONTENTS"));
  EXPECT_FALSE(missing.opened);
  EXPECT_EQ(missing.openResult, -5);
}

// Format bytes and the number formats they give.
TEST(ClassicCells, LotusFormatBytes) {
  struct Case {
    uint8_t format;
    bool integer;
    uint16_t bof;
    const char* expected;
  };
  const Case cases[] = {
      {0x02, false, 0x0406, "display=SO_DISPLAY_FIXED flags=0x00000000 decimals=2 align=SO_CELLALIGN_RIGHT"},
      {0x13, false, 0x0406, "display=SO_DISPLAY_SCIENTIFIC flags=0x00000000 decimals=3 align=SO_CELLALIGN_RIGHT"},
      {0x31, false, 0x0406, "display=SO_DISPLAY_PERCENT flags=0x00000000 decimals=1 align=SO_CELLALIGN_RIGHT"},
      {0x40, false, 0x0406, "display=SO_DISPLAY_FIXED flags=0x00000009 decimals=0 align=SO_CELLALIGN_RIGHT"},
      {0x50, false, 0x0406, "display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 align=SO_CELLALIGN_RIGHT"},
      {0x70, false, 0x0406, "display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 align=SO_CELLALIGN_LEFT"},
      {0x75, false, 0x0406, "display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 align=SO_CELLALIGN_LEFT"},
      {0x71, false, 0x0406, "display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 align=SO_CELLALIGN_RIGHT"},
      {0x72, false, 0x0406, "display=SO_DISPLAY_DATE flags=0x00212200 decimals=1616 align=SO_CELLALIGN_RIGHT"},
      {0x79, false, 0x0406, "display=SO_DISPLAY_DATE flags=0x00214100 decimals=1672 align=SO_CELLALIGN_RIGHT"},
      {0x77, true, 0x0406, "display=SO_DISPLAY_TIME flags=0x000C0000 decimals=4096 align=SO_CELLALIGN_RIGHT"},
      {0x7E, false, 0x0406, "display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 align=SO_CELLALIGN_RIGHT"},
      // Variant 8 numbers 7 to 13 apart: 7 is 9 there.
      {0x77, false, 0, "display=SO_DISPLAY_DATE flags=0x00214100 decimals=1672 align=SO_CELLALIGN_RIGHT"},
  };
  for (const Case& c : cases) {
    Builder b;
    if (c.bof == 0) {
      b.Bof(0x0406).WordRecord(0xF3, 0);
    } else {
      b.Bof(c.bof);
    }
    if (c.integer) {
      b.Integer(c.format, 0, 0, 7);
    } else {
      b.Number(c.format, 0, 0, 2.0);
    }
    const auto cells = CellLines(Read(b.End().Take()));
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_NE(cells[0].find(c.expected), std::string::npos) << int{c.format} << " " << cells[0];
    // A time code takes the day out of an integer.
    if (c.integer) {
      EXPECT_NE(cells[0].find("value=0}"), std::string::npos) << cells[0];
    }
  }
}

TEST(ClassicCells, WorksExtendedFormatAfterACell) {
  // Italic 0x10, bold 0x2000; class 6 (bits 5 to 7) detail 1 (bits 10 to 12).
  const uint16_t word = 0x2000 | 0x10 | (6 << 5) | (1 << 10);
  Builder b;
  b.Bof(0x0404).WordRecord(0x5405, 0);
  b.Number(0x71, 0, 0, 34000).WordRecord(0x5402, word);
  b.Label(0x71, 1, 0, "'x").WordRecord(0x5402, 0x4000);
  b.Number(0x71, 2, 0, 1.5).WordRecord(0x5402, (2 << 5) | (3 << 10));  // currency, 3 decimals
  const TraceResult r = Read(b.End().Take());
  const auto cells = CellLines(r);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_NE(cells[0].find("display=SO_DISPLAY_DATE flags=0x0020A800 decimals=1672 align=SO_CELLALIGN_RIGHT} "
                          "attr=0x0003"),
            std::string::npos)
      << cells[0];
  EXPECT_NE(cells[1].find("attr=0x0004"), std::string::npos) << cells[1];
  EXPECT_NE(cells[2].find("display=SO_DISPLAY_CURRENCY flags=0x00000009 decimals=3"), std::string::npos) << cells[2];
}

TEST(ClassicCells, SpecialDoubles) {
  const Bytes inf = {0, 0, 0, 0, 0, 0, 0xF0, 0x7F};
  const Bytes negInf = {0, 0, 0, 0, 0, 0, 0xF0, 0xFF};
  Builder b;
  b.Bof(0x0406);
  b.NumberBytes(0x02, 0, 0, wks::NotANumber()).NumberBytes(0x02, 1, 0, wks::StringMarker());
  b.Formula(0x02, 2, 0, inf).Formula(0x02, 3, 0, negInf);
  const auto cells = CellLines(Read(b.End().Take()));
  ASSERT_EQ(cells.size(), 4u);
  const std::string atOnce = Format("SO_STORAGE_ERROR", "SO_DISPLAY_GENERAL", "0x00000000", 0, "SO_CELLALIGN_RIGHT");
  EXPECT_NE(cells[0].find(atOnce), std::string::npos) << cells[0];
  EXPECT_NE(cells[1].find(atOnce), std::string::npos) << cells[1];
  // F0 7F at the end goes through the cell's format.
  EXPECT_NE(cells[2].find(Format("SO_STORAGE_ERROR", "SO_DISPLAY_FIXED", "0x00000000", 2, "SO_CELLALIGN_RIGHT")),
            std::string::npos)
      << cells[2];
  EXPECT_NE(cells[3].find(atOnce), std::string::npos) << cells[3];
}

TEST(ClassicCells, LabelTexts) {
  Builder b;
  b.Bof(0x0406);
  b.Label(0xFF, 0, 0, "'" + std::string(300, 'x'));
  b.Label(0xFF, 1, 0, "\"a\xFF" "b");
  b.Formula(0xFF, 2, 0, wks::NotANumber()).String(0xFF, 2, 0, "c\xFF" "d");
  b.Label(0xFF, 3, 0, "\\-");
  const TraceResult r = Read(b.End().Take());
  const auto cells = CellLines(r);
  ASSERT_EQ(cells.size(), 5u);
  // 260 bytes of record at most: 254 characters after header and prefix.
  EXPECT_NE(cells[0].find("count=128 chars=\"" + std::string(128, 'x') + "\" more=1"), std::string::npos);
  EXPECT_EQ(cells[1], "SOEMITCELLTEXTMORE count=126 chars=\"" + std::string(126, 'x') + "\" more=0");
  EXPECT_NE(cells[2].find("align=SO_CELLALIGN_RIGHT attr=0x0000} count=2 chars=\"ab\""), std::string::npos);
  EXPECT_NE(cells[3].find("align=SO_CELLALIGN_LEFT attr=0x0000} count=2 chars=\"cd\""), std::string::npos);
  EXPECT_NE(cells[4].find("align=SO_CELLALIGN_FILL"), std::string::npos);
}

// A window record 0x32 makes the file one of variant 2, whose labels turn
// some control bytes into spaces and drop others.
TEST(ClassicCells, Window1VariantLabelBytes) {
  Bytes window(128, 0);
  window[20] = 0x02;  // default format
  window[22] = 11;    // width
  Builder b;
  b.Bof(0x0406).Record(0x32, window);
  b.Label(0xFF, 0, 0, "'a\x19" "b\x14" "c\x97" "xd\x9D" "e");
  b.Number(0xFF, 1, 0, 2.5);
  const TraceResult r = Read(b.End().Take());
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "t:a bcd e", "2.5"}));
  EXPECT_NE(Lines(r, "SODEFINECOLUMN")[0].find("width=11 "), std::string::npos);
  EXPECT_NE(CellLines(r)[1].find("display=SO_DISPLAY_FIXED flags=0x00000000 decimals=2"), std::string::npos);
}

Bytes ThreeColumns() {
  Builder b;
  b.Bof(0x0406);
  for (uint16_t row = 0; row < 2; ++row) {
    for (uint16_t col = 0; col < 3; ++col) b.Integer(0x71, col, row, static_cast<int16_t>(10 * row + col));
  }
  return b.End().Take();
}

TEST(ClassicRange, HostColumns) {
  struct Case {
    uint16_t first;
    uint16_t last;
    std::vector<std::string> cells;
  };
  const Case cases[] = {
      {0, 2, {"|", "0", "1", "2", "10", "11", "12"}},
      {1, 1, {"|", "1", "11"}},
      {1, 9, {"|", "1", "2", "11", "12"}},
      {5, 9, {"|"}},
      {1, 0, {"|"}},
  };
  for (const Case& c : cases) {
    const TraceResult r = ReadRange(ThreeColumns(), c.first, c.last);
    EXPECT_EQ(r.end, StepResult::Ended) << c.first << "-" << c.last;
    EXPECT_EQ(Cells(r), c.cells) << c.first << "-" << c.last;
    EXPECT_EQ(Lines(r, "SOBREAK").back(), "SOBREAK code=SO_BREAK_EOF info=0");
  }
}

// Cells stored column by column (as some programs write WK1 files) come
// out as the same rows.
TEST(ClassicRange, CellsStoredColumnByColumn) {
  Builder b;
  b.Bof(0x0406);
  for (uint16_t col = 0; col < 3; ++col) {
    for (uint16_t row = 0; row < 2; ++row) b.Integer(0x71, col, row, static_cast<int16_t>(10 * row + col));
  }
  b.Label(0x71, 0x0100, 0, "'next sheet");
  const Bytes byColumn = b.End().Take();
  EXPECT_EQ(Cells(Read(byColumn)), (std::vector<std::string>{"|", "0", "1", "2", "10", "11", "12", "|", "t:next sheet"}));
  EXPECT_EQ(Cells(Read(byColumn, kLotus2, BreakPolicy::Every())), Cells(Read(byColumn)));
  EXPECT_EQ(Cells(ReadRange(byColumn, 1, 1)), (std::vector<std::string>{"|", "1", "11", "|"}));
}

// Variant 8: sheets in the high byte of the column word, or, after a
// record 0x5F, in the bits above the columns of the layout it gives.
TEST(ClassicSheets, SheetsOfAThreeDimensionalFile) {
  Builder two;
  two.Bof(0x0406).WordRecord(0xF3, 0);
  two.Integer(0x71, 1, 0, 1).Integer(0x71, 0x0100 | 3, 0, 2);
  const Bytes twoSheets = two.End().Take();
  TraceResult r = Read(twoSheets);
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "empty", "1", "|", "empty", "empty", "empty", "2"}));
  EXPECT_EQ(Lines(r, "SODEFINECOLUMN").size(), 6u);
  // An empty range ends each sheet at once, and the next section is the
  // next sheet.
  r = ReadRange(twoSheets, 1, 0);
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "|"}));
  EXPECT_EQ(Lines(r, "SODEFINECOLUMN").size(), 6u);

  // 100 columns a sheet: mask 127, two sheets a slot.
  Bytes layout(21, 0);
  layout[0] = 11;
  layout[1] = 100;
  Builder b;
  b.Bof(0x0406).WordRecord(0xF3, 0).Record(0x5F, layout);
  b.Integer(0x71, 0, 0, 1).Integer(0x71, (1 << 7) | 1, 0, 2).Integer(0x71, (2 << 7) | 0, 0, 3);
  r = Read(b.End().Take());
  // Sheet 0's walk ends after its last cell; sheet 1 shares its slot.
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "1", "|", "empty", "2", "|", "3"}));
}

TEST(ClassicSheets, ASheetWithoutCellsBetweenTwo) {
  Builder b;
  b.Bof(0x0406).Integer(0x71, 0, 0, 1).Integer(0x71, 0x0200, 0, 3);
  const TraceResult r = Read(b.End().Take());
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "1", "|", "|", "3"}));
}

TEST(ClassicCells, ShortAndStrayRecordsNeitherLoopNorMoveBack) {
  Builder b;
  b.Bof(0x0406).Integer(0x71, 0, 0, 1);
  b.Record(0x0E, {0x71, 1, 0});        // a number cut after the column: zeros
  b.Record(0x0F, {0x71, 2, 0, 0, 0});  // a label with no prefix or text
  b.Integer(0x71, 3, 0, 3);
  b.Integer(0x71, 0, 0, 9);  // behind the walk: never delivered
  b.Integer(0x71, 0, 1, 4);
  const TraceResult r = Read(b.End().Take());
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "1", "0", "t:", "3", "4"}));
}

TEST(ClassicCells, EndBeforeAnyCell) {
  for (const Bytes& doc : {Builder().Bof(0x0406).End().Take(), Builder().Bof(0x0406).Take()}) {
    const TraceResult r = Read(doc);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.end, StepResult::Ended);
    EXPECT_EQ(Cells(r), (std::vector<std::string>{"|"}));
  }
}

// A sheet of a few cells spread far apart stops where its walk would give
// far more empty cells than the document has bytes.
TEST(ClassicCells, FarCellsOfATinyFile) {
  Builder b;
  b.Bof(0x0406).Integer(0x71, 0, 0, 1).Integer(0x71, 255, 8191, 2);
  const TraceResult r = Read(b.End().Take());
  EXPECT_EQ(r.end, StepResult::Ended);
  const auto cells = Cells(r);
  EXPECT_EQ(cells[1], "1");
  EXPECT_LE(cells.size(), 25002u);
}

// ---- files stored column by column ----

constexpr uint16_t kQuattro = 1412;
constexpr uint16_t kQuattroPro = 1411;
constexpr uint16_t kWorks3 = 1426;
constexpr uint16_t kWorksWin = 1418;

// A Quattro Pro style record 0xD8: style bits, alignment bits, format byte.
Bytes QuattroStyle(uint8_t style, uint8_t alignBits, uint8_t formatByte) {
  Bytes body(22, 0);
  body[8] = style;
  body[17] = alignBits;
  body[19] = formatByte;
  return body;
}

// A Quattro Pro format record 0xC9: its word, style bits, alignment bits and
// format byte.
Bytes QuattroFormat(uint16_t word, uint8_t style, uint8_t alignBits, uint8_t formatByte) {
  Bytes body(34, 0);
  body[16] = static_cast<uint8_t>(word);
  body[17] = static_cast<uint8_t>(word >> 8);
  body[22] = style;
  body[31] = alignBits;
  body[33] = formatByte;
  return body;
}

Bytes QuattroName(const std::string& name) {
  Bytes body{static_cast<uint8_t>(name.size())};
  body.insert(body.end(), name.begin(), name.end());
  body.resize(24, 0);
  return body;
}

Bytes WidthOf(uint16_t column, uint8_t width) {
  Bytes body;
  wks::PutWord(body, column);
  body.push_back(width);
  return body;
}

// Two sheets of a Quattro Pro notebook, stored column by column. The first
// is named "Costs" and has widths for columns A and C; the second is
// unnamed, with a width for its column B.
//
//   sheet 0      A              B          C
//     row 0      "Item" (bold,  -          "Qty" (style 0xFF:
//                 centred)                  general, right)
//     row 1      5 (currency)   1.5 (style -
//                               beyond the
//                               table)
//     row 2      2.5 (format    -          7 (style of format
//                 list: date)              byte 0x7F: general)
//   sheet 1      10, 20 in A; "x" in B row 0
Bytes QuattroProSheets() {
  Builder b;
  b.Bof(0x5121);
  b.Record(0x06, Bytes(12, 0));
  b.Record(0xD8, QuattroStyle(0x01, 0x18, 0x71));  // 0: bold, centred, general
  b.Record(0xD8, QuattroStyle(0x00, 0x00, 0x22));  // 1: currency, 2 decimals
  b.Record(0xD8, QuattroStyle(0x02, 0x08, 0x7F));  // 2: italic, left, "default"
  b.Record(0xC9, QuattroFormat(0x0508, 0x08, 0x00, 0x77));  // a date
  b.Record(0xE8, {});
  b.Record(0xDE, QuattroName("Costs"));
  b.Record(0xE2, WidthOf(0, 12)).Record(0xE2, WidthOf(2, 20));
  b.WideLabel(0, 0, 0x0000, '^', "Item").WideInteger(0, 1, 0x0100, 5).WideNumber(0, 2, 0x0508, 2.5);
  b.WideNumber(1, 1, 0x0900, 1.5);
  b.WideLabel(2, 0, 0xFF00, '\'', "Qty").WideNumber(2, 2, 0x0200, 7);
  b.Record(0xDD, {});
  b.Record(0xE2, WidthOf(1, 15));
  b.WideInteger(0x0100, 0, 0x0100, 10).WideInteger(0x0100, 1, 0x0100, 20);
  b.WideLabel(0x0101, 0, 0x0000, '\'', "x");
  b.Record(0xDD, {});
  return b.End().Take();
}

// A Quattro file: three columns of unequal length, stored column by column,
// the last with a formula whose text follows in a string record.
Bytes QuattroColumns() {
  Bytes result = Builder::Cell(0x71, 2, 3);  // Quattro strings are length-prefixed
  result.insert(result.end(), {2, 'o', 'k'});
  Builder b;
  b.Bof(0x5120).Range(0, 0, 2, 4);
  b.Integer(0x71, 0, 0, 1).Integer(0x71, 0, 1, 2).Integer(0x71, 0, 2, 3).Integer(0x71, 0, 3, 4);
  b.QuattroLabel(0x71, 1, 1, '"', "mid");
  b.Number(0x02, 2, 0, 0.5).Number(0x71, 2, 2, 2.5).Formula(0x71, 2, 3, wks::NotANumber());
  b.Record(0x33, result).Integer(0x71, 2, 4, 9);
  return b.End().Take();
}

TEST(ClassicByColumn, QuattroProSheetsComeRowByRowWithNamesFormatsAndWidths) {
  const TraceResult r = Read(QuattroProSheets(), kQuattroPro);
  ASSERT_TRUE(r.opened) << r.openResult;
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Lines(r, "SOSETSECTIONNAME"),
            (std::vector<std::string>{"SOSETSECTIONNAME name=\"Costs\"", "SOSETSECTIONNAME name=\"B\""}));
  EXPECT_EQ(Lines(r, "SOSETDATEBASE"), (std::vector<std::string>(2, "SOSETDATEBASE day=2415019 flag=0")));
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "t:Item", "empty", "t:Qty", "5", "1.5", "empty", "2.5", "empty",
                                                 "7", "|", "10", "t:x", "20"}));
  const auto columns = Lines(r, "SODEFINECOLUMN");
  ASSERT_EQ(columns.size(), 5u);
  for (const auto& [i, what] : std::vector<std::pair<size_t, std::string>>{{0, "width=12 title=\"A\""},
                                                                           {1, "width=9 title=\"B\""},
                                                                           {2, "width=20 title=\"C\""},
                                                                           {3, "width=9 title=\"A\""},
                                                                           {4, "width=15 title=\"B\""}}) {
    EXPECT_NE(columns[i].find(what), std::string::npos) << columns[i];
  }
  const auto cells = CellLines(r);
  ASSERT_EQ(cells.size(), 12u);
  struct Expect {
    size_t cell;
    std::string text;
  };
  const Expect expects[] = {
      {0, "align=SO_CELLALIGN_CENTER attr=0x0001}"},
      {2, "align=SO_CELLALIGN_RIGHT attr=0x0000}"},  // style 0xFF: right, no style
      {3, Format("SO_STORAGE_LONG", "SO_DISPLAY_CURRENCY", "0x00000009", 2, "SO_CELLALIGN_RIGHT")},
      // A style beyond the table: general, aligned by the record, no style.
      {4, Format("SO_STORAGE_DOUBLE", "SO_DISPLAY_GENERAL", "0x00000000", 0, "SO_CELLALIGN_RIGHT") + " attr=0x0000"},
      {6, Format("SO_STORAGE_DOUBLE", "SO_DISPLAY_DATE", "0x00209800", 0x688, "SO_CELLALIGN_RIGHT") + " attr=0x0004"},
      // Format byte 0x7F in a style: general, not the sheet's default.
      {8, Format("SO_STORAGE_DOUBLE", "SO_DISPLAY_GENERAL", "0x00000000", 0, "SO_CELLALIGN_LEFT") + " attr=0x0002"},
  };
  for (const Expect& e : expects) EXPECT_NE(cells[e.cell].find(e.text), std::string::npos) << e.cell << " " << cells[e.cell];
}

TEST(ClassicByColumn, QuattroColumnsOfUnequalLength) {
  const TraceResult r = Read(QuattroColumns(), kQuattro);
  ASSERT_TRUE(r.opened) << r.openResult;
  EXPECT_EQ(r.end, StepResult::Ended);
  EXPECT_TRUE(Lines(r, "SOSETSECTIONNAME").empty());
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "1", "empty", "0.5", "2", "t:mid", "empty", "3", "empty", "2.5",
                                                 "4", "empty", "t:ok", "empty", "empty", "9"}));
  EXPECT_NE(CellLines(r)[4].find("align=SO_CELLALIGN_RIGHT"), std::string::npos) << CellLines(r)[4];
}

// Every way through a column-major sheet gives the same cells: stops at
// every break, parts of the host's range, an empty range.
TEST(ClassicByColumn, StopsAndHostRanges) {
  for (const auto& [bytes, fileId] : {std::pair{QuattroColumns(), kQuattro}, std::pair{QuattroProSheets(), kQuattroPro}}) {
    EXPECT_EQ(Cells(Read(bytes, fileId, BreakPolicy::Every())), Cells(Read(bytes, fileId)));
    EXPECT_EQ(Cells(Read(bytes, fileId, BreakPolicy::EveryNth(3))), Cells(Read(bytes, fileId)));
  }
  auto range = [](const Bytes& bytes, uint16_t fileId, uint16_t first, uint16_t last) {
    return Cells(sf::host::TraceDocument(CLASSIC_PLUGIN, bytes, fileId, first, last));
  };
  EXPECT_EQ(range(QuattroColumns(), kQuattro, 1, 2),
            (std::vector<std::string>{"|", "empty", "0.5", "t:mid", "empty", "empty", "2.5", "empty", "t:ok", "empty", "9"}));
  EXPECT_EQ(range(QuattroColumns(), kQuattro, 1, 1), (std::vector<std::string>{"|", "empty", "t:mid"}));
  // An empty range ends each sheet; the next one holding cells follows.
  const auto empty = sf::host::TraceDocument(CLASSIC_PLUGIN, QuattroProSheets(), kQuattroPro, 1, 0);
  EXPECT_EQ(empty.end, StepResult::Ended);
  EXPECT_EQ(Cells(empty), (std::vector<std::string>{"|", "|"}));
  EXPECT_EQ(range(QuattroProSheets(), kQuattroPro, 2, 9),
            (std::vector<std::string>{"|", "t:Qty", "empty", "7", "|"}));
}

// Returning to every place of the first sheet after the second was read, in
// reverse and in shuffled order, gives the first sheet's cells again from
// there.
TEST(ClassicByColumn, ReturnsToTheFirstSheetAfterTheSecond) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(CLASSIC_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const Bytes bytes = QuattroProSheets();
  sf::host::MemoryFile file(bytes);
  sf::host::TraceSink sink;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&sink);
  doc.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(kQuattroPro, "x.wq2"));
  struct Mark {
    sf::host::Bookmark bookmark;
    size_t line;
  };
  std::vector<Mark> marks;
  size_t firstSheetEnd = 0;
  for (StepResult step = StepResult::Stopped; step != StepResult::Ended && step != StepResult::Failed;) {
    if (doc.section() == 0) marks.push_back({*doc.Mark(), sink.lines().size()});
    step = doc.Step();
    if (step == StepResult::SectionEnded && firstSheetEnd == 0) firstSheetEnd = sink.lines().size();
  }
  ASSERT_GT(marks.size(), 5u);
  const std::vector<std::string> straight = sink.lines();
  auto cellsOf = [](std::vector<std::string> lines) {
    TraceResult t;
    t.lines = std::move(lines);
    auto cells = Cells(t);
    if (!cells.empty() && cells.front() == "|") cells.erase(cells.begin());
    return cells;
  };
  std::vector<size_t> order(marks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
  std::vector<size_t> shuffled = order;
  for (size_t i = 0; i < shuffled.size(); ++i) std::swap(shuffled[i], shuffled[(i * 7 + 3) % shuffled.size()]);
  for (const auto& sequence : {order, shuffled}) {
    for (const size_t i : sequence) {
      ASSERT_TRUE(doc.Restore(marks[i].bookmark)) << doc.message();
      const size_t from = sink.lines().size();
      StepResult step = StepResult::Stopped;
      while (step == StepResult::Stopped) step = doc.Step();
      EXPECT_EQ(step, StepResult::SectionEnded) << i;
      const std::vector<std::string> again(sink.lines().begin() + static_cast<std::ptrdiff_t>(from), sink.lines().end());
      const std::vector<std::string> first(straight.begin() + static_cast<std::ptrdiff_t>(marks[i].line),
                                           straight.begin() + static_cast<std::ptrdiff_t>(firstSheetEnd));
      EXPECT_EQ(cellsOf(again), cellsOf(first)) << "place " << i;
    }
  }
}

// ---- Works for Windows ----

// A font record 0x5456: its first byte is the style.
Bytes Works3Font(uint8_t style) {
  Bytes body(8, 0);
  body[0] = style;
  return body;
}

// A format record 0x545A: the format word and the number of its font.
Bytes Works3FormatRecord(uint16_t word, uint16_t font) {
  Bytes body(10, 0);
  body[0] = static_cast<uint8_t>(word);
  body[1] = static_cast<uint8_t>(word >> 8);
  body[4] = static_cast<uint8_t>(font);
  body[5] = static_cast<uint8_t>(font >> 8);
  return body;
}

// A Works for Windows 3 spreadsheet (first record 0x54FF, or 0xFF).
//   formats: 0 general; 1 currency, 2 decimals, right, bold font; 2 a date
//   (class 6); 3 general
//   row 0: "Name" (0), 12.5 (1), the integer 35000 (2), 25 stored 100
//          times the value (3)
//   row 1: a label with the bytes 0x19 and 0xFF (format 9: beyond the
//          table), the integer 97 stored 100 times the value (0)
Bytes Works3Sheet(uint16_t firstType = 0x54FF) {
  Builder b;
  b.WordRecord(firstType, 0x0404).Range(0, 0, 3, 1);
  b.Record(0x5456, Works3Font(0)).Record(0x5456, Works3Font(SO_CELLATTR_BOLD));
  b.Record(0x545A, Works3FormatRecord(0x0005, 0));
  b.Record(0x545A, Works3FormatRecord(static_cast<uint16_t>(2 | (2 << 5) | (3 << 10)), 1));
  b.Record(0x545A, Works3FormatRecord(0x0006, 0));
  b.Record(0x545A, Works3FormatRecord(0x0005, 0));
  b.Works3Label(0, 0, 0, "Name").WideNumber(1, 0, 1, 12.5);
  b.Works3Value(2, 0, 2, (35000u << 2) | 2);
  b.Works3Value(3, 0, 3, 0x40390000u | 1);  // 25.0, 100 times the value
  b.Works3Label(0, 1, 9, "a\x19" "b\xFF");
  b.Works3Value(1, 1, 0, (97u << 2) | 3);
  return b.End().Take();
}

Bytes Works3Compound(const char* stream) {
  using sf::cfb_writer::Node;
  return sf::cfb_writer::Write(Node::Storage("Root Entry", {Node::Stream(stream, Works3Sheet())})).bytes;
}

TEST(ClassicWorks, Works3CellsAndFormats) {
  for (const auto& [what, bytes] : {std::pair{"compound", Works3Compound("MN0")}, std::pair{"plain 0x54FF", Works3Sheet()},
                                     std::pair{"plain 0xFF", Works3Sheet(0xFF)}}) {
    SCOPED_TRACE(what);
    const TraceResult r = Read(bytes, kWorks3);
    ASSERT_TRUE(r.opened) << r.openResult << r.message;
    EXPECT_EQ(r.end, StepResult::Ended);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_TRUE(r.hostNotes.empty()) << r.hostNotes.front();
    EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
    EXPECT_STREQ(r.openInfo.typeName, "MS Works/Win SS 3");
    EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "t:Name", "12.5", "35000", "25", "t:a\\xB6b\\xFF", "97"}));
    const auto cells = CellLines(r);
    ASSERT_EQ(cells.size(), 6u);
    const std::string expected[] = {
        "align=SO_CELLALIGN_LEFT attr=0x0000}",
        Format("SO_STORAGE_DOUBLE", "SO_DISPLAY_CURRENCY", "0x00000009", 2, "SO_CELLALIGN_RIGHT") + " attr=0x0001",
        Format("SO_STORAGE_LONG", "SO_DISPLAY_DATE", "0x00214100", 0x688, "SO_CELLALIGN_RIGHT"),
        Format("SO_STORAGE_DOUBLE", "SO_DISPLAY_FIXED", "0x00000010", 2, "SO_CELLALIGN_RIGHT"),
        "align=SO_CELLALIGN_LEFT attr=0x0000}",  // a format beyond the table
        Format("SO_STORAGE_LONG", "SO_DISPLAY_FIXED", "0x00000010", 2, "SO_CELLALIGN_RIGHT"),
    };
    for (size_t i = 0; i < cells.size(); ++i) EXPECT_NE(cells[i].find(expected[i]), std::string::npos) << cells[i];
  }
}

// Works 3: a sheet has at least as many columns as the file has names.
TEST(ClassicWorks, Works3NamesCountAsColumns) {
  for (const auto& [names, columns] : {std::pair{0, 1u}, std::pair{1, 1u}, std::pair{5, 5u}}) {
    Builder b;
    b.WordRecord(0x54FF, 0x0404);
    for (int i = 0; i < names; ++i) b.Record(0x0B, Bytes(10, 0));
    b.Record(0x5456, Works3Font(0)).Record(0x545A, Works3FormatRecord(0x0005, 0));
    b.WideNumber(0, 0, 0, 1.5);
    const TraceResult r = Read(b.End().Take(), kWorks3);
    ASSERT_TRUE(r.opened) << names;
    EXPECT_EQ(Lines(r, "SODEFINECOLUMN").size(), columns) << names;
    EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "1.5"})) << names;
  }
}

TEST(ClassicWorks, ACompoundFileWithoutMN0LeavesNothingOpen) {
  const TraceResult r = Read(Works3Compound("CONTENTS"), kWorks3);
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(r.openResult, -5);
  EXPECT_TRUE(r.hostNotes.empty()) << r.hostNotes.front();
}

// Opens a document through the entry points with the n-th allocation of
// the open failing (0: none); its answer and the blocks left after close.
std::pair<int16_t, uint32_t> OpenFailingAlloc(const Bytes& bytes, uint16_t fileId, uint32_t failNth) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(CLASSIC_PLUGIN, &error);
  EXPECT_TRUE(plugin) << error;
  if (!plugin) return {};
  const auto& e = plugin->entry();
  sf::host::MemoryFile file(bytes);
  const uint32_t before = PlatformLiveBlocks();
  const uint16_t inst = e.allocProc();
  void* stream = nullptr;
  e.localUp(file.c(), &stream, inst);
  OpenInfo info{};
  PlatformFailNthAlloc(failNth);
  const int16_t open = e.streamOpen(stream, fileId, "x.wks", &info, inst);
  PlatformFailNthAlloc(0);
  if (open == 0) {
    e.streamSection(stream, inst);
    e.streamClose(stream, inst);
  }
  void* back = nullptr;
  e.localDown(stream, &back, inst);
  e.freeProc(inst);
  return {open, PlatformLiveBlocks() - before};
}

// Every allocation of the open failing in turn: the open fails (-6 for a
// format table) and leaves no block behind, or succeeds.
TEST(ClassicWorks, FailedAllocationsLeaveNoBlock) {
  for (const auto& [bytes, fileId] : {std::pair{Works3Sheet(), kWorks3}, std::pair{QuattroProSheets(), kQuattroPro}}) {
    bool sawTableFailure = false;
    for (uint32_t n = 1; n <= 6; ++n) {
      const auto [open, leaked] = OpenFailingAlloc(bytes, fileId, n);
      EXPECT_EQ(leaked, 0u) << fileId << " allocation " << n;
      EXPECT_TRUE(open == 0 || open == -6 || open == SF_OPEN_NOMEMORY) << fileId << " allocation " << n << ": " << open;
      sawTableFailure = sawTableFailure || open == -6;
    }
    EXPECT_TRUE(sawTableFailure) << fileId;
    EXPECT_EQ(OpenFailingAlloc(bytes, fileId, 0), (std::pair<int16_t, uint32_t>{0, 0})) << fileId;
  }
}

// The same from a compound file: the stream "MN0" the open made is closed
// again (the host notes a file left open).
TEST(ClassicWorks, FailedAllocationsCloseTheStreamMN0) {
  const Bytes compound = Works3Compound("MN0");
  bool sawTableFailure = false;
  for (uint32_t n = 1; n <= 3; ++n) {
    const uint32_t before = PlatformLiveBlocks();
    PlatformFailNthAlloc(n);
    const TraceResult r = Read(compound, kWorks3);
    PlatformFailNthAlloc(0);
    EXPECT_EQ(PlatformLiveBlocks(), before) << n;
    EXPECT_TRUE(r.hostNotes.empty()) << n << " " << r.hostNotes.front();
    if (!r.opened) {
      EXPECT_TRUE(r.openResult == -6 || r.openResult == SF_OPEN_NOMEMORY) << n << " " << r.openResult;
    }
    sawTableFailure = sawTableFailure || r.openResult == -6;
  }
  EXPECT_TRUE(sawTableFailure);
}

// Works for Windows 2: column titles from the name records of 24 bytes (a
// name starts at its column), and the record 0x5417 ends the cells.
Bytes WorksWinSheet() {
  auto name = [](const std::string& text, uint16_t column) {
    Bytes body(24, 0);
    std::copy(text.begin(), text.end(), body.begin());
    body[16] = static_cast<uint8_t>(column);
    body[18] = static_cast<uint8_t>(column);
    return body;
  };
  Builder b;
  b.WordRecord(0x5420, 0).Range(0, 0, 3, 1);
  b.Record(0x0B, name("Qty", 2)).Record(0x0B, Bytes(10, 0)).Record(0x0B, name("Total", 3));
  b.Label(0x71, 0, 0, "'pens").Integer(0x71, 2, 0, 12).Number(0x22, 3, 0, 3.5);
  b.Integer(0x71, 2, 1, 4).WordRecord(0x5402, 0x2000);
  b.Record(0x5417, {});
  b.Integer(0x71, 0, 2, 99);  // after the end of the cells
  return b.End().Take();
}

TEST(ClassicWorks, WorksForWindowsTitlesFromNames) {
  const TraceResult r = Read(WorksWinSheet(), kWorksWin);
  ASSERT_TRUE(r.opened) << r.openResult;
  EXPECT_EQ(r.end, StepResult::Ended);
  const auto columns = Lines(r, "SODEFINECOLUMN");
  ASSERT_EQ(columns.size(), 4u);
  const char* titles[] = {"width=10 title=\"A\"", "width=10 title=\"B\"", "width=10 title=\"Qty\"",
                          "width=10 title=\"Total\""};
  for (size_t i = 0; i < 4; ++i) EXPECT_NE(columns[i].find(titles[i]), std::string::npos) << columns[i];
  EXPECT_EQ(Cells(r), (std::vector<std::string>{"|", "t:pens", "empty", "12", "3.5", "empty", "empty", "4"}));
  EXPECT_NE(CellLines(r).back().find("attr=0x0001"), std::string::npos) << CellLines(r).back();
}

const char* const kFixtures[] = {"basic.wk1", "columns.wq1", "sheets.wq2", "works3.wks", "works3plain.wks",
                                  "workswin.wks"};

Bytes Fixture(const std::string& name) {
  if (name == "basic.wk1") return BasicSheet();
  if (name == "columns.wq1") return QuattroColumns();
  if (name == "sheets.wq2") return QuattroProSheets();
  if (name == "works3.wks") return Works3Compound("MN0");
  if (name == "works3plain.wks") return Works3Sheet(0xFF);
  if (name == "workswin.wks") return WorksWinSheet();
  return {};
}

TEST(ClassicFixtures, StoredFixturesAreWhatTheBuilderMakes) {
  for (const char* name : kFixtures) {
    std::ifstream in(std::filesystem::path(CLASSIC_FIXTURES_DIR) / name, std::ios::binary);
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, Fixture(name)) << name;
  }
}

TEST(ClassicFixtures, Write) {
  const char* dir = std::getenv("CLASSIC_WRITE_FIXTURES");
  if (dir == nullptr) GTEST_SKIP() << "set CLASSIC_WRITE_FIXTURES to write the fixtures";
  for (const char* name : kFixtures) {
    const Bytes bytes = Fixture(name);
    std::ofstream(std::filesystem::path(dir) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

// The number, label and formula records of a file (its string results
// belong to their formulas).
size_t ValueRecords(const Bytes& bytes) {
  size_t count = 0;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    const uint16_t type = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    const size_t length = static_cast<size_t>(bytes[at + 2] | (bytes[at + 3] << 8));
    if ((type >= 0x0D && type <= 0x10) || type == 0x545B) ++count;
    at += 4 + length;
  }
  return count;
}

// Every value of the Quattro samples, stored column by column, comes out
// in a cell of its own.
TEST(ClassicCorpus, QuattroSamplesLoseNoCell) {
  const std::filesystem::path corpus = CLASSIC_CORPUS_DIR;
  if (!std::filesystem::exists(corpus / "spreadsheet")) GTEST_SKIP() << "no corpus";
  for (const char* name : {"KSBASE.WQ1", "KSBASE.WQ2", "KS4000.WQ2", "DEST.WQ2", "SOURCE.WQ2"}) {
    std::ifstream in(corpus / "spreadsheet" / name, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto cells = Cells(Read(bytes, kQuattroPro));
    const auto delivered = std::count_if(cells.begin(), cells.end(),
                                         [](const std::string& c) { return c != "|" && c != "empty"; });
    EXPECT_EQ(static_cast<size_t>(delivered), ValueRecords(bytes)) << name;
  }
}

// Corpus documents: those the family reads, and those it leaves to others.
TEST(ClassicCorpus, OpensAndRefuses) {
  const std::filesystem::path corpus = CLASSIC_CORPUS_DIR;
  if (!std::filesystem::exists(corpus / "spreadsheet")) GTEST_SKIP() << "no corpus";
  auto read = [&](const char* name) {
    std::ifstream in(corpus / "spreadsheet" / name, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Read(bytes);
  };
  for (const char* name : {"testLotus123.wks", "PF.WK1", "KSBASE.WK1", "PEYNEVAL.WK1", "CRLFR9.WK1",
                           "virginia_queen.wk1", "crlfw4_2.wks", "KSBASE.WQ1", "KSBASE.WQ2", "KS4000.WQ2",
                           "DEST.WQ2", "SOURCE.WQ2", "crlfw4_3.wks", "crlfw4_4.wks"}) {
    const TraceResult r = read(name);
    EXPECT_TRUE(r.opened) << name;
    EXPECT_EQ(r.end, StepResult::Ended) << name;
    EXPECT_TRUE(r.faults.empty()) << name;
  }
  // Range records of 16 bytes: refused, as in the other variants. The
  // notebooks of another family are refused too.
  for (const char* name : {"crlfq9.wks", "crlfq9.wk1", "write_L1.wks", "write_L2.wk1", "write_Led.wke",
                           "crlfq9.wq1", "write_qpdos.wq1", "crlfq9.wb1", "testQuattro.wb1", "write_qpw.wb1",
                           "crlfq9.wb2", "testQuattro.wb2", "write_6.wb2"}) {
    const TraceResult r = read(name);
    EXPECT_FALSE(r.opened) << name;
    EXPECT_EQ(r.openResult, -2) << name;
  }
}

}  // namespace
