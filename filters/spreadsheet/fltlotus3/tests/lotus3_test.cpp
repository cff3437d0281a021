// Release 3 to 5 worksheets: the open and its refusals, sheets with their
// names, widths and row formats, the row index, the cells, the host's
// column range, returns to places, and the corpus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sf/conformance/conformance.hpp"
#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/render.hpp"
#include "sf/host/trace.hpp"
#include "sf/platform.h"
#include "support/trace_text.hpp"
#include "wk3_builder.hpp"

namespace {

using sf::host::BreakPolicy;
using sf::host::Document;
using sf::host::MemoryFile;
using sf::host::Plugin;
using sf::host::StepResult;
using sf::host::TraceResult;
using wk3::Builder;
using wk3::Bytes;

constexpr uint16_t kRelease3 = 1403;
constexpr uint16_t kRelease45 = 1421;

std::shared_ptr<Plugin> LoadPlugin() {
  std::string error;
  auto plugin = Plugin::Load(LOTUS3_PLUGIN, &error);
  EXPECT_NE(plugin, nullptr) << error;
  return plugin;
}

TraceResult Read(const Bytes& bytes, uint16_t fileId = kRelease3, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(LOTUS3_PLUGIN, bytes, fileId, policy);
}

std::vector<std::string> Lines(const TraceResult& r, const char* name) { return sftest::TraceLinesOf(r.lines, {name}); }

// What the host shows of a document: each sheet's name, column titles and
// rows, tab-separated.
std::string Render(const Bytes& bytes, uint16_t fileId = kRelease3, bool failLoads = false) {
  auto plugin = LoadPlugin();
  if (!plugin) return {};
  MemoryFile file(bytes);
  sf::host::Renderer renderer;
  Document doc(plugin, file);
  doc.AddSink(&renderer);
  if (failLoads) doc.FailIndexBlockLoads(0);
  EXPECT_TRUE(doc.Open(fileId, "")) << doc.message();
  EXPECT_EQ(doc.ReadToEnd(), StepResult::Ended) << doc.message();
  doc.Close();
  renderer.Finish();
  return renderer.text();
}

std::string Format(const char* storage, const char* display, const char* flags, int decimals, const char* align) {
  return std::string("format={storage=") + storage + " display=" + display + " flags=" + flags +
         " decimals=" + std::to_string(decimals) + " align=" + align + "}";
}

// The sheet of the first fixture: two sheets (the second named), widths
// from window records, row records of kinds 0, 1 and 2, a label with a
// high byte and a control sequence, extended reals, small numbers with and
// without a scale code, and a formula whose text follows.
Bytes TwoSheets(uint8_t charSet = 1) {
  Builder b;
  b.Bof(0x1000, 3, 1, 2, charSet);
  b.DefaultWidth(0, 10).DefaultWidth(1, 8);
  b.Window(0, {{0, 12}, {2, 0}}).Window(1, {{1, 15}});
  b.SheetName(1, "Second");
  b.RowFormats(0, 0, {{0x22}, {0x71}, {0xFF}});
  b.RowDefault(0, 1, 0x01);
  b.RowRepeat(0, 2, 0, 0);
  b.RowFormats(1, 0, {{0x72}, {0xB3, 1}});
  b.Number(0, 0, 0, 3.5).Label(0, 0, 1, "'caf\x85").Small(0, 0, 2, 0x0011);
  b.Small(1, 0, 0, 0x0010).Label(1, 0, 1, "^A\x01\x1F" "B");
  b.Real(1, 0, 2, wk3::SpecialReal(0xE0), 0x19).StringResult(1, 0, 2, "txt");
  b.Number(2, 0, 0, 2.25).ErrorCell(2, 0, 2);
  b.Small(0, 1, 0, 0x0004).Number(0, 1, 1, -0.5);
  b.Label(1, 1, 1, "\"R");
  return b.End().Take();
}

// A release 4 sheet of styles: the style table (record 0x1B 4070) gives
// style 17 bold and right aligned, style 18 italic and centred; row 0's
// entries name them, row 1 takes the defaults.
Bytes Styled() {
  Builder b;
  b.Bof(0x1002, 1, 0, 1);
  Bytes styles(10, 0);
  styles[0] = 0xE6;  // subtype 4070
  styles[1] = 0x0F;
  for (const auto& [number, word, attribute] : {std::tuple{17, 0x0008, 0x08}, std::tuple{18, 0x0010, 0x0C}}) {
    Bytes entry(15, 0);
    entry[0] = static_cast<uint8_t>(number);
    entry[1] = static_cast<uint8_t>(word);
    entry[3] = static_cast<uint8_t>(attribute);
    styles.insert(styles.end(), entry.begin(), entry.end());
  }
  b.Record(0x1B, styles);
  // Style word w = 1088 + 64 u names entry u + 17: 0x0440 is entry 17.
  b.RowFormats(0, 0, {{0x71, 0x40, 0x04}, {0x71, 0x80, 0x04}});
  b.Label(0, 0, 0, "'bold").Number(0, 0, 1, 7);
  b.Label(1, 0, 0, "^mid").Number(1, 0, 1, 8);
  return b.End().Take();
}

// Charts follow the sheets, one drawing section each.
Bytes WithCharts() {
  Builder b;
  b.Bof(0x1000, 0, 0, 0);
  b.Chart(2, "Sales\x82").Chart(1, "not a chart").Chart(3, "");
  b.Number(0, 0, 0, 1);
  return b.End().Take();
}

// Sheet 0 has 100 rows (record 0x1F), so sheet 1's rows begin at linear
// row 100, in the second index block; its row 0 repeats sheet 0's row 1,
// which the index fetches back from the host.
Bytes TwoBlocks() {
  Builder b;
  b.Bof(0x1000, 0, 1, 0);
  b.Dimensions(0, 0, 99).Dimensions(1, 0, 2);
  b.RowFormats(0, 1, {{0x02}});
  b.RowRepeat(1, 0, 0, 1);
  b.RowRepeat(1, 1, 1, 0);
  b.Number(1, 0, 0, 1.5).Number(0, 1, 0, 2.5).Number(1, 1, 0, 3.5);
  return b.End().Take();
}

struct FixtureDoc {
  const char* name;
  uint16_t fileId;
  Bytes bytes;
};

std::vector<FixtureDoc> Fixtures() {
  return {{"two_sheets.wk3", kRelease3, TwoSheets()},
          {"two_blocks.wk3", kRelease3, TwoBlocks()},
          {"charts.wk3", kRelease3, WithCharts()},
          {"styled.wk4", kRelease45, Styled()}};
}

TEST(Lotus3Info, Constants) {
  auto plugin = LoadPlugin();
  ASSERT_TRUE(plugin);
  const auto& info = plugin->info();
  EXPECT_EQ(info.saveDataSize, 27);
  EXPECT_EQ(info.privateDataSize, 13286);
  EXPECT_EQ(info.value3, 0);
  EXPECT_EQ(info.value10, 256);
  EXPECT_EQ(info.sectionDataSize, 6869);
  EXPECT_EQ(info.fileIds, (std::vector<uint16_t>{1403, 1421}));
  EXPECT_EQ(info.buildDate, "Dec 20 1994");
  EXPECT_EQ(info.buildTime, "00:00:00");
}

TEST(Lotus3Open, TypeNamesAndCharacterSet) {
  const Bytes doc = TwoSheets();
  struct Case {
    uint16_t fileId;
    const char* name;
  };
  for (const Case& c : {Case{kRelease3, "Lotus 1-2-3 Release 3"}, Case{kRelease45, "Lotus 1-2-3 Windows Release 4 or 5"},
                        Case{4242, "Lotus 1-2-3 Release 3"}}) {
    const TraceResult r = Read(doc, c.fileId);
    ASSERT_TRUE(r.opened) << c.fileId;
    EXPECT_STREQ(r.openInfo.typeName, c.name);
    EXPECT_EQ(r.openInfo.fileClass, 0x79);
    EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
  }
}

TEST(Lotus3Open, Refusals) {
  struct Case {
    const char* what;
    Bytes bytes;
    int16_t result;
  };
  Bytes shortBof = Builder().Bof(0x1000, 0, 0, 0).End().Take();
  shortBof[2] = 24;  // a BOF of 24 bytes
  const Case cases[] = {
      {"version 0x1001", Builder().Bof(0x1001, 0, 0, 0).End().Take(), -2},
      {"version 0x1003", Builder().Bof(0x1003, 0, 0, 0).End().Take(), -2},
      {"a BOF of 24 bytes", shortBof, -2},
      {"a first record of another type", Builder().Record(0x03, Bytes(26, 0)).End().Take(), -2},
      {"empty", Bytes{}, -2},
      {"a password record", Builder().Bof(0x1000, 0, 0, 0).Record(0x02, {1, 2}).Number(0, 0, 0, 1).End().Take(), -4},
      {"a password record after the cells is not seen",
       Builder().Bof(0x1000, 0, 0, 0).Number(0, 0, 0, 1).Record(0x02, {1, 2}).End().Take(), 0},
  };
  for (const Case& c : cases) {
    const TraceResult r = Read(c.bytes);
    EXPECT_EQ(r.openResult, c.result) << c.what;
    EXPECT_EQ(r.opened, c.result == 0) << c.what;
  }
}

TEST(Lotus3Sheets, TwoSheetsWithNamesWidthsFormatsAndCells) {
  EXPECT_EQ(Render(TwoSheets()),
            "== A ==\nA\tB\tC\n"
            "3.5\tcaf\xC3\xA0\t5000\n"
            "8\tAB\ttxt\n"
            "2.25\t\t#ERROR\n\n"
            "== Second ==\nA\tB\tC\n"
            "2\t-0.5\t\n"
            "\tR\n");
  const TraceResult r = Read(TwoSheets());
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Lines(r, "SOSETSECTIONNAME"),
            (std::vector<std::string>{"SOSETSECTIONNAME name=\"A\"", "SOSETSECTIONNAME name=\"Second\""}));
  EXPECT_EQ(Lines(r, "SOSETDATEBASE").front(), "SOSETDATEBASE day=2415020 flag=1");
  std::vector<std::string> widths;
  for (const std::string& line : Lines(r, "SODEFINECOLUMN")) widths.push_back(line.substr(line.find("width=")));
  EXPECT_EQ(widths, (std::vector<std::string>{"width=12 title=\"A\"}", "width=10 title=\"B\"}", "width=1 title=\"C\"}",
                                              "width=8 title=\"A\"}", "width=15 title=\"B\"}", "width=8 title=\"C\"}"}));
  const std::vector<std::string> cells = sftest::TraceLinesOf(r.lines, {"SOEMITCELL", "SOEMITCELLTEXT"});
  ASSERT_EQ(cells.size(), 14u);
  auto has = [&](size_t i, const std::string& part) {
    EXPECT_NE(cells[i].find(part), std::string::npos) << i << ": " << cells[i] << "\nwants " << part;
  };
  has(0, Format("SO_STORAGE_EXTENDED", "SO_DISPLAY_CURRENCY", "0x00000009", 2, "SO_CELLALIGN_RIGHT"));
  has(1, "align=SO_CELLALIGN_LEFT attr=0x0000} count=4 chars=\"caf\\xE0\"");
  // 0xFF: the sheet's default format, fixed with one decimal from row 1's
  // record of kind 1.
  has(2, Format("SO_STORAGE_LONG", "SO_DISPLAY_FIXED", "0x00000020", 1, "SO_CELLALIGN_RIGHT") +
             " attr=0x0000 value=1}");
  has(3, Format("SO_STORAGE_LONG", "SO_DISPLAY_FIXED", "0x00000000", 1, "SO_CELLALIGN_RIGHT") +
             " attr=0x0000 value=8}");
  has(4, "align=SO_CELLALIGN_CENTER");
  has(5, "chars=\"txt\"");
  // Row 2 repeats row 0's formats.
  has(6, Format("SO_STORAGE_EXTENDED", "SO_DISPLAY_CURRENCY", "0x00000009", 2, "SO_CELLALIGN_RIGHT"));
  has(7, "storage=SO_STORAGE_EMPTY");
  has(8, "storage=SO_STORAGE_ERROR");
  has(9, Format("SO_STORAGE_LONG", "SO_DISPLAY_DATE", "0x00212200", 0x650, "SO_CELLALIGN_RIGHT"));
  has(10, Format("SO_STORAGE_EXTENDED", "SO_DISPLAY_PERCENT", "0x00000004", 3, "SO_CELLALIGN_RIGHT"));
  has(13, "align=SO_CELLALIGN_RIGHT");
  EXPECT_EQ(Lines(r, "SOBREAK").back(), "SOBREAK code=SO_BREAK_EOF info=0");
}

TEST(Lotus3Sheets, HighBytesFollowTheCharacterSet) {
  struct Case {
    uint8_t charSet;
    const char* shown;
  };
  for (const Case& c : {Case{0, "caf"}, Case{1, "caf\xC3\xA0"}, Case{2, "caf\xC3\xA0"}, Case{3, "caf"}}) {
    const std::string text = Render(TwoSheets(c.charSet));
    EXPECT_NE(text.find(std::string("\t") + c.shown + "\t"), std::string::npos) << int{c.charSet} << "\n" << text;
  }
}

// Label bytes and what they become (character set 1).
TEST(Lotus3Cells, LabelTranslation) {
  struct Case {
    const char* label;
    const char* shown;
  };
  const Case cases[] = {
      {"'a\x01\x1E" "xyb", "ab"},        // 0x01 0x1E drops itself and two more
      {"'a\x01\x1F" "b", "ab"},          // 0x01 0x1F drops itself
      {"'a\x01:b", "a\xC2\xAD" "b"},     // 0x01 v: table 1 below 0x80, ':' a soft hyphen
      {"'a\x01qb", "a_b"},               // ... '_' for the rest
      {"'a\x01\x81" "b", "a\xC3\xBC" "b"},
      {"'a\x02\x81" "b", "a\xC3\xBC" "b"},  // 0x02 v from 0x80: table 2
      {"'a\x02qb", "ab"},                // 0x02 v below 0x80 is dropped
      {"'a\x12xyb", "ab"},               // 0x10 to 0x17 drop two more
      {"'a\x05xb", "ab"},                // other control bytes drop one more
      {"'a\x9F" "b", "a_b"},             // no equivalent
      {"'|ab", "ab"},                    // a bar after the prefix is skipped
      {"'a\x01", "a"},                   // sequences cut by the record's end
      {"'a\x12x", "a"},
  };
  for (const Case& c : cases) {
    const Bytes doc = Builder().Bof(0x1000, 0, 0, 0).Label(0, 0, 0, c.label).End().Take();
    EXPECT_EQ(Render(doc), std::string("== A ==\nA\n") + c.shown + "\n") << c.label;
  }
}

TEST(Lotus3Cells, LabelsLongerThanTheBufferAreCut) {
  const std::string text(700, 'x');
  const Bytes doc = Builder().Bof(0x1000, 0, 0, 0).Label(0, 0, 0, "'" + text).End().Take();
  EXPECT_EQ(Render(doc), "== A ==\nA\n" + std::string(516 - 5, 'x') + "\n");
  const TraceResult r = Read(doc);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
}

TEST(Lotus3Cells, FormatBytes) {
  struct Case {
    uint8_t format;
    uint8_t colour;
    const char* display;
    const char* flags;
    int decimals;
    const char* align;
  };
  const Case cases[] = {
      {0x02, 0, "SO_DISPLAY_FIXED", "0x00000000", 2, "SO_CELLALIGN_RIGHT"},
      {0x82, 0, "SO_DISPLAY_FIXED", "0x00000001", 2, "SO_CELLALIGN_RIGHT"},
      {0x02, 1, "SO_DISPLAY_FIXED", "0x00000002", 2, "SO_CELLALIGN_RIGHT"},
      {0x82, 1, "SO_DISPLAY_FIXED", "0x00000004", 2, "SO_CELLALIGN_RIGHT"},
      {0x13, 0, "SO_DISPLAY_SCIENTIFIC", "0x00000000", 3, "SO_CELLALIGN_RIGHT"},
      {0x21, 1, "SO_DISPLAY_CURRENCY", "0x0000000C", 1, "SO_CELLALIGN_RIGHT"},
      {0x30, 0, "SO_DISPLAY_PERCENT", "0x00000000", 0, "SO_CELLALIGN_RIGHT"},
      {0x42, 0, "SO_DISPLAY_FIXED", "0x00000009", 2, "SO_CELLALIGN_RIGHT"},
      {0xD5, 0, "SO_DISPLAY_GENERAL", "0x00000001", 0, "SO_CELLALIGN_RIGHT"},
      {0x70, 0, "SO_DISPLAY_GENERAL", "0x00000000", 0, "SO_CELLALIGN_LEFT"},
      {0x75, 0, "SO_DISPLAY_GENERAL", "0x00000000", 0, "SO_CELLALIGN_LEFT"},
      {0x73, 0, "SO_DISPLAY_DATE", "0x00202200", 0x050, "SO_CELLALIGN_RIGHT"},
      {0x74, 0, "SO_DISPLAY_DATE", "0x00012200", 0x408, "SO_CELLALIGN_RIGHT"},
      {0x77, 0, "SO_DISPLAY_TIME", "0x000C0000", 0x1000, "SO_CELLALIGN_RIGHT"},
      {0x78, 0, "SO_DISPLAY_TIME", "0x000A0000", 0x1000, "SO_CELLALIGN_RIGHT"},
      {0x79, 0, "SO_DISPLAY_DATE", "0x00214100", 0x688, "SO_CELLALIGN_RIGHT"},
      {0x7A, 0, "SO_DISPLAY_DATE", "0x00204100", 0x088, "SO_CELLALIGN_RIGHT"},
      {0x7B, 0, "SO_DISPLAY_TIME", "0x00040000", 0x1000, "SO_CELLALIGN_RIGHT"},
      {0x7C, 0, "SO_DISPLAY_TIME", "0x00020000", 0x1000, "SO_CELLALIGN_RIGHT"},
      {0x7D, 0, "SO_DISPLAY_GENERAL", "0x00000000", 0, "SO_CELLALIGN_LEFT"},
      {0xF6, 0, "SO_DISPLAY_GENERAL", "0x00000001", 0, "SO_CELLALIGN_RIGHT"},
      {0x7F, 0, "SO_DISPLAY_GENERAL", "0x00000000", 0, "SO_CELLALIGN_RIGHT"},  // the default, itself 0x7F
  };
  for (const Case& c : cases) {
    const Bytes doc = Builder()
                          .Bof(0x1000, 0, 0, 0)
                          .RowFormats(0, 0, {{c.format, c.colour}})
                          .Number(0, 0, 0, 1)
                          .End()
                          .Take();
    const TraceResult r = Read(doc);
    const std::vector<std::string> cells = Lines(r, "SOEMITCELL");
    ASSERT_EQ(cells.size(), 1u) << int{c.format};
    EXPECT_NE(cells[0].find(Format("SO_STORAGE_EXTENDED", c.display, c.flags, c.decimals, c.align)), std::string::npos)
        << int{c.format} << " " << cells[0];
  }
}

TEST(Lotus3Cells, ValuesAndSpecialReals) {
  Builder b;
  b.Bof(0x1000, 2, 0, 6);
  b.RowFormats(0, 2, {{0x7B, 0, 0, 1}});  // a 24-hour time in columns 0 and 1 of row 2
  b.Real(0, 0, 0, wk3::SpecialReal(0xE0));        // the string marker on a number: an error
  b.Real(0, 0, 1, wk3::SpecialReal(0x00, true));  // another not-a-number: an error
  b.Real(0, 0, 2, wk3::SpecialReal(0x00));        // an all-zero mantissa: empty
  b.Real(0, 0, 3, wk3::SpecialReal(0xE0), 0x19);  // a text formula whose text does not follow: empty
  b.Small(0, 0, 4, 0xFFFE).Small(0, 0, 5, 0xFFF1);  // -1; -1 with scale code 2
  b.Small(0, 0, 6, 0x000D);                         // 0 with scale code 8
  b.Small(1, 0, 0, 0x0021);                         // 2 with scale code 2
  b.Small(2, 0, 0, 0x0020).Small(2, 0, 1, 0x0021);  // a time: 0 without a scale code, kept with one
  EXPECT_EQ(Render(b.End().Take()),
            "== A ==\nA\tB\tC\tD\tE\tF\tG\n#ERROR\t#ERROR\t\t\t-1\t-5000\t0\n10000\t\t\t\t\t\t\n0\t10000\n");
}

// A sheet's walk covers at most max(25000, the document's size) positions:
// a cell beyond ends the sheet, so a tiny file cannot ask for two million
// empty cells.
TEST(Lotus3Cells, FarCellsOfATinyFile) {
  const Bytes doc = Builder()
                        .Bof(0x1000, 8191, 0, 255)
                        .Number(0, 0, 0, 1)
                        .Number(90, 0, 255, 2)  // position 23295: within the walk
                        .Number(8191, 0, 255, 3)
                        .End()
                        .Take();
  const TraceResult r = Read(doc);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.end, StepResult::Ended);
  const std::vector<std::string> cells = Lines(r, "SOEMITCELL");
  EXPECT_EQ(cells.size(), 91u * 256u);
  EXPECT_NE(cells.back().find("value=2 "), std::string::npos) << cells.back();
}

TEST(Lotus3Index, BlocksAndTheirEntries) {
  const Bytes doc = TwoSheets();
  const TraceResult r = Read(doc);
  const std::vector<std::string> stored = Lines(r, "SOSTOREINDEXBLOCK");
  ASSERT_EQ(stored.size(), 1u);
  // Rows 0 to 3 of sheet 0, then sheet 1's: kind 0 and kind 2 give row 0's
  // record, kind 1 and rows without a record none.
  const std::string& line = stored.front();
  const size_t open = line.find("entries=[");
  ASSERT_NE(open, std::string::npos);
  std::vector<int64_t> entries;
  for (size_t at = open + 9; at < line.size() && line[at] != ']';) {
    size_t end = line.find_first_of(" ]", at);
    entries.push_back(std::stoll(line.substr(at, end - at)));
    at = line[end] == ' ' ? end + 1 : end;
  }
  ASSERT_EQ(entries.size(), 64u);
  EXPECT_GT(entries[0], 0);
  EXPECT_EQ(entries[1], -1);
  EXPECT_EQ(entries[2], entries[0]);
  EXPECT_EQ(entries[3], -1);
  EXPECT_GT(entries[4], entries[0]);
  for (size_t i = 5; i < 64; ++i) EXPECT_EQ(entries[i], -1) << i;
  EXPECT_EQ(doc[static_cast<size_t>(entries[0])], 0x13);
  EXPECT_EQ(doc[static_cast<size_t>(entries[4])], 0x13);
}

TEST(Lotus3Index, RowsOfTheSecondBlockFetchTheFirstBack) {
  const Bytes doc = TwoBlocks();
  const TraceResult r = Read(doc);
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Lines(r, "SOSTOREINDEXBLOCK").size(), 2u);  // ceil((101 + 1) / 64)
  // Sheet 1 row 0 repeats sheet 0 row 1 (fixed, 2 decimals), row 1
  // repeats sheet 1 row 0 in turn.
  const std::vector<std::string> cells = Lines(r, "SOEMITCELL");
  int fixed = 0;
  for (const std::string& line : cells) {
    if (line.find("display=SO_DISPLAY_FIXED") != std::string::npos) ++fixed;
  }
  EXPECT_EQ(fixed, 3);
  EXPECT_EQ(Render(doc), "== A ==\nA\n\n1.5\n\n== B ==\nA\n2.5\n3.5\n");
}

// Without the index every row takes the default entries: the sheet's
// default format (which kind 1 still sets), no format of a row record.
TEST(Lotus3Index, LostBlocksGiveDefaultFormats) {
  for (const Bytes& doc : {TwoSheets(), TwoBlocks()}) {
    const bool blocks = doc == TwoBlocks();
    auto plugin = LoadPlugin();
    ASSERT_TRUE(plugin);
    MemoryFile file(doc);
    sf::host::TraceSink trace;
    Document d(plugin, file);
    d.AddSink(&trace);
    d.FailIndexBlockLoads(0);
    ASSERT_TRUE(d.Open(kRelease3, ""));
    EXPECT_EQ(d.ReadToEnd(), StepResult::Ended) << d.message();
    EXPECT_GE(d.indexBlockCount(), 1u);
    for (const std::string& line : sftest::TraceLinesOf(trace.lines(), {"SOEMITCELL"})) {
      EXPECT_EQ(line.find("SO_DISPLAY_CURRENCY"), std::string::npos) << line;
      EXPECT_EQ(line.find("SO_DISPLAY_PERCENT"), std::string::npos) << line;
      EXPECT_EQ(line.find("SO_DISPLAY_DATE"), std::string::npos) << line;
      if (blocks) {
        EXPECT_EQ(line.find("SO_DISPLAY_FIXED"), std::string::npos) << line;
      }
    }
  }
  EXPECT_EQ(Render(TwoSheets(), kRelease3, true), Render(TwoSheets()));
}

TEST(Lotus3Styles, ReleaseFourTakesAlignmentAndStyleFromTheRow) {
  const TraceResult r = Read(Styled(), kRelease45);
  ASSERT_TRUE(r.opened);
  const std::vector<std::string> cells = sftest::TraceLinesOf(r.lines, {"SOEMITCELL", "SOEMITCELLTEXT"});
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_NE(cells[0].find("align=SO_CELLALIGN_RIGHT attr=0x0001}"), std::string::npos) << cells[0];
  EXPECT_NE(cells[1].find("align=SO_CELLALIGN_CENTER"), std::string::npos) << cells[1];
  EXPECT_NE(cells[1].find("attr=0x0002 "), std::string::npos) << cells[1];
  EXPECT_NE(cells[2].find("align=SO_CELLALIGN_LEFT attr=0x0000"), std::string::npos) << cells[2];
  EXPECT_NE(cells[3].find("align=SO_CELLALIGN_RIGHT} attr=0x0000"), std::string::npos) << cells[3];
  // Release 3: texts keep their prefix's alignment and no style.
  const TraceResult r3 = Read(Styled(), kRelease3);
  const std::vector<std::string> texts = Lines(r3, "SOEMITCELLTEXT");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("align=SO_CELLALIGN_LEFT attr=0x0000"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("align=SO_CELLALIGN_CENTER attr=0x0000"), std::string::npos) << texts[1];
}

// An empty range and one right of the last column end each sheet at once;
// a single column gives one cell per row up to the sheet's last cell in it.
TEST(Lotus3Range, HostColumns) {
  struct Case {
    uint16_t first;
    uint16_t last;
    size_t cells;
  };
  for (const Case& c : {Case{1, 0, 0}, Case{5, 9, 0}, Case{1, 1, 4}, Case{2, 9, 3}}) {
    const TraceResult r = sf::host::TraceDocument(LOTUS3_PLUGIN, TwoSheets(), kRelease3, c.first, c.last);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.end, StepResult::Ended) << c.first << "," << c.last;
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_EQ(Lines(r, "SOSETSECTIONTYPE").size(), 2u);
    EXPECT_EQ(Lines(r, "SOBREAK").back(), "SOBREAK code=SO_BREAK_EOF info=0");
    const std::vector<std::string> cells = sftest::TraceLinesOf(r.lines, {"SOEMITCELL", "SOEMITCELLTEXT"});
    EXPECT_EQ(cells.size(), c.cells) << c.first << "," << c.last;
    if (c.first == 1 && c.last == 1) {
      EXPECT_NE(cells[0].find("caf"), std::string::npos);
      EXPECT_NE(cells[3].find("\"R\""), std::string::npos);
    }
  }
}

TEST(Lotus3Charts, ChartSectionsFollowTheSheets) {
  const TraceResult r = Read(WithCharts());
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Lines(r, "SOSETSECTIONTYPE"),
            (std::vector<std::string>{"SOSETSECTIONTYPE type=SO_SECTION_SHEET", "SOSETSECTIONTYPE type=SO_SECTION_VECTOR",
                                      "SOSETSECTIONTYPE type=SO_SECTION_VECTOR"}));
  EXPECT_EQ(Lines(r, "SOSETSECTIONNAME"),
            (std::vector<std::string>{"SOSETSECTIONNAME name=\"A\"", "SOSETSECTIONNAME name=\"Sales\\xE9\""}));
  EXPECT_EQ(Lines(r, "SODEFINEPALETTEENTRY").size(), 32u);
  const std::vector<std::string> vectors = Lines(r, "SODEFINEVECTOR");
  ASSERT_EQ(vectors.size(), 2u);
  EXPECT_NE(vectors[0].find("right=11000 bottom=8000"), std::string::npos) << vectors[0];
  EXPECT_EQ(Lines(r, "SOBREAK"), (std::vector<std::string>{"SOBREAK code=SO_BREAK_CELL info=0",
                                                          "SOBREAK code=SO_BREAK_SECTION info=0",
                                                          "SOBREAK code=SO_BREAK_SECTION info=0",
                                                          "SOBREAK code=SO_BREAK_EOF info=0"}));
}

// The chart table is allocated at the first chart record; when it cannot
// be had the open fails with -6 and leaves nothing behind.
TEST(Lotus3Charts, AFailedChartTableIsRefusedWithNothingLeaked) {
  const Bytes doc = WithCharts();
  bool refused = false;
  for (uint32_t n = 1; n <= 16 && !refused; ++n) {
    const uint32_t live = PlatformLiveBlocks();
    PlatformFailNthAlloc(n);
    const TraceResult r = Read(doc);
    PlatformFailNthAlloc(0);
    EXPECT_EQ(PlatformLiveBlocks(), live) << n;
    if (r.openResult == -6) refused = true;
  }
  EXPECT_TRUE(refused);
}

// The calls that carry content (not the questions each read asks again).
std::vector<std::string> Content(const TraceResult& r) {
  std::vector<std::string> out;
  for (const std::string& line : r.lines) {
    if (!sftest::IsCall(line, "SOGETCOLUMNRANGE") && !sftest::IsCall(line, "SOLOADINDEXBLOCK")) out.push_back(line);
  }
  return out;
}

TEST(Lotus3Pacing, StopsAtEveryBreakGiveTheSameTrace) {
  for (const FixtureDoc& f : Fixtures()) {
    const TraceResult once = Read(f.bytes, f.fileId);
    for (const BreakPolicy policy : {BreakPolicy::Every(), BreakPolicy::EveryNth(3)}) {
      const TraceResult paced = Read(f.bytes, f.fileId, policy);
      EXPECT_EQ(Content(paced), Content(once)) << f.name;
    }
  }
}

TEST(Lotus3Conformance, FixturesAsBothReleases) {
  for (const FixtureDoc& f : Fixtures()) {
    for (uint16_t id : {kRelease3, kRelease45}) {
      const auto report =
          sf::conformance::CheckAll({LOTUS3_PLUGIN, id}, {f.name, f.bytes}, sf::conformance::Scale::FromEnvironment());
      EXPECT_TRUE(report.ok()) << f.name << " as " << id << "\n" << report.Text();
    }
  }
}

Bytes CorpusFile(const char* name) {
  std::ifstream in(std::filesystem::path(LOTUS3_CORPUS_DIR) / "spreadsheet" / name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Lotus3Corpus, ReleaseFourFilesPassTheChecks) {
  if (!std::filesystem::exists(std::filesystem::path(LOTUS3_CORPUS_DIR) / "spreadsheet")) GTEST_SKIP() << "no corpus";
  for (const char* name : {"CRLFR9.WK4", "crlfq9.wk4", "write_L45.wk4", "testLotus123-lotusftp.wk4"}) {
    const auto report = sf::conformance::CheckAll({LOTUS3_PLUGIN, kRelease45}, {name, CorpusFile(name)},
                                                  sf::conformance::Scale::FromEnvironment());
    EXPECT_TRUE(report.ok()) << name << "\n" << report.Text();
  }
}

TEST(Lotus3Corpus, OpensAndRefuses) {
  if (!std::filesystem::exists(std::filesystem::path(LOTUS3_CORPUS_DIR) / "spreadsheet")) GTEST_SKIP() << "no corpus";
  for (const char* name : {"CRLFR9.WK3", "PEYTREND.WK3", "crlfq9.wk3", "write_L3.wk3"}) {
    const TraceResult r = Read(CorpusFile(name));
    EXPECT_TRUE(r.opened) << name;
    EXPECT_EQ(r.end, StepResult::Ended) << name;
    EXPECT_TRUE(r.faults.empty()) << name;
  }
  for (const char* name : {"testLotus123-lotusftp.123", "write_L97.123"}) {
    const TraceResult r = Read(CorpusFile(name));
    EXPECT_FALSE(r.opened) << name;
    EXPECT_EQ(r.openResult, -2) << name;
  }
  EXPECT_NE(Render(CorpusFile("testLotus123-lotusftp.wk4"), kRelease45).find("== Employees ==\n"), std::string::npos);
}

TEST(Lotus3Fixtures, StoredFixturesAreWhatTheBuilderMakes) {
  for (const FixtureDoc& f : Fixtures()) {
    std::ifstream in(std::filesystem::path(LOTUS3_FIXTURES_DIR) / f.name, std::ios::binary);
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, f.bytes) << f.name;
  }
}

// LOTUS3_WRITE_FIXTURES=DIR writes the fixture documents the conformance
// and golden tests read.
TEST(Lotus3Fixtures, Write) {
  const char* dir = std::getenv("LOTUS3_WRITE_FIXTURES");
  if (dir == nullptr) GTEST_SKIP() << "set LOTUS3_WRITE_FIXTURES to a folder";
  for (const FixtureDoc& f : Fixtures()) {
    std::ofstream(std::filesystem::path(dir) / f.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
  }
}

}  // namespace
