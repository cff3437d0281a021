// The Framework III plug-in: the walk over the frames (containers, linked
// texts, frames passed over), text frames (rulers, tab stops, attributes,
// page breaks, control sequences), sheet and database frames (columns,
// cells, fields, records and their keys, rows wider than the section),
// section names, and the bounds on damaged walks and tables. The shared
// suite runs on the fixtures through sf_add_conformance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/render.hpp"
#include "sf/host/trace.hpp"
#include "support/record_reads.hpp"
#include "support/trace_text.hpp"

namespace {

using fwtest::Bytes;
using sf::host::BreakPolicy;
using sf::host::StepResult;

constexpr uint16_t kFramework = 1203;

std::shared_ptr<sf::host::Plugin> Plugin() {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(FRAMEWORK_PLUGIN, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  return plugin;
}

sf::host::TraceResult TraceBytes(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  sf::host::MemoryFile file(bytes);
  return sf::host::TraceDocument(Plugin(), file, kFramework, policy, "t.fw3");
}

using fwtest::File;
using fwtest::Frame;

std::vector<std::string> Lines(const sf::host::TraceResult& r, std::initializer_list<std::string_view> names) {
  return sftest::TraceLinesOf(r.lines, names);
}
// The sections as text: each section's name (or "-") and its text, the
// sections joined by "|".
std::string Sections(const sf::host::TraceResult& r) {
  std::string out;
  std::vector<std::string> part;
  for (const std::string& line : r.lines) {
    if (line.rfind("SOSETSECTIONNAME", 0) == 0) out += line.substr(line.find('"')) + ":";
    if (line == "SOBREAK code=SO_BREAK_SECTION info=0" || line == "SOBREAK code=SO_BREAK_EOF info=0") {
      out += sftest::TraceText(part) + (line.find("EOF") != std::string::npos ? "" : "|");
      part.clear();
      continue;
    }
    part.push_back(line);
  }
  return out;
}

TEST(Framework, TextFramesAndTheirNames) {
  const auto r = TraceBytes(fwtest::Texts().Write());
  ASSERT_EQ(r.openResult, 0);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  // The tab after "Centred" is dropped: tabs go out only in left-aligned
  // paragraphs. The type-30 frame and the second type-4 frame with id 300
  // give nothing; the second name skips its control sequence.
  EXPECT_EQ(Sections(r),
            "\"Letters\":Plain textbold and underlined plain. \nCentredafter a ruler. \f---------- 2 ----------\n"
            "Next page. \n|\"Second\":Second text, no final return\n|The linked text. \n");
}

// The header's ruler: left margin 10 and right margin column 65 are
// indents of 1440 and 0; a regular interval of 5 gives stops every 720
// twips below the right margin column; a named ruler its own columns.
TEST(Framework, RulersAndTabStops) {
  struct Case {
    const char* what;
    uint16_t left, right;
    uint8_t flags, align, tab;
    const char* indents;
    std::vector<int32_t> stops;
  };
  const Case cases[] = {
      {"margin 10, interval 5", 10, 65, 0, 1, 5, "left=1440 right=0 firstLine=0",
       {720, 1440, 2160, 2880, 3600, 4320, 5040, 5760, 6480, 7200, 7920, 8640}},
      {"interval 0: no stops", 10, 65, 0, 1, 0, "left=1440 right=0 firstLine=0", {}},
      {"no tabs", 0, 60, 0, 1, 255, "left=0 right=720 firstLine=0", {}},
      {"interval 30 below column 55", 0, 55, 0, 1, 30, "left=0 right=1440 firstLine=0", {4320}},
      {"flag bits clear both margins", 10, 50, 0xC0, 1, 255, "left=0 right=0 firstLine=0", {}},
      {"indent -3", 5, 65, 0, 1 | (61 << 2), 255, "left=720 right=0 firstLine=-432", {}},
      {"indent 31 is 0", 5, 65, 0, 1 | (31 << 2), 255, "left=720 right=0 firstLine=0", {}},
      {"named ruler", 0, 65, 0, 1, 0x41, "left=0 right=0 firstLine=0", {1152, 2304}},
  };
  for (const Case& c : cases) {
    Frame f = fwtest::TextFrame(1, "x\r");
    f.left = c.left;
    f.rightColumn = c.right;
    f.rulerFlags = c.flags;
    f.align = c.align;
    f.tab = c.tab;
    f.rulers = {{0x42, "\x05"}, {0x41, "\x08\x10"}};
    File file;
    file.frames = {f};
    const auto r = TraceBytes(file.Write());
    EXPECT_EQ(Lines(r, {"SOSETPARAINDENTS"}), std::vector<std::string>{std::string("SOSETPARAINDENTS ") + c.indents})
        << c.what;
    std::vector<std::string> stops;
    for (const int32_t at : c.stops) {
      stops.push_back("SODEFINETABSTOP stop={type=SO_TAB_LEFT alignChar=0x0000 leaderChar=0x0000 position=" +
                      std::to_string(at) + "}");
    }
    EXPECT_EQ(Lines(r, {"SODEFINETABSTOP"}), stops) << c.what;
  }
}

TEST(Framework, ControlSequences) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> calls;
  };
  const std::string on = "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_ON";
  const std::string off = "SOSETCHARATTR attr=SO_ATTR_BOLD state=SO_OFF";
  const Case cases[] = {
      {"bold and underline on, then off",
       fwtest::Join({"a", fwtest::Attrs(5), "b", fwtest::Attrs(0, true), "c"}),
       {on, "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_ON", off,
        "SOSETCHARATTR attr=SO_ATTR_UNDERLINE state=SO_OFF"}},
      {"italic to bold", fwtest::Join({fwtest::Attrs(2), "b", fwtest::Attrs(1)}),
       {"SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_ON", on, "SOSETCHARATTR attr=SO_ATTR_ITALIC state=SO_OFF"}},
      {"a page break in bold already", fwtest::Join({fwtest::Attrs(1), fwtest::PageBreak(7)}),
       {on, "SOEMITSPECIAL code=SO_SPECIAL_PAGEBREAK class=SO_CLASS_TEXT"}},
      {"a soft hyphen", std::string("a\0\x07xyb", 6),
       {"SOEMITSPECIAL code=SO_SPECIAL_SOFTHYPHEN class=SO_CLASS_GENERATED"}},
      {"generated text in bold", std::string("\0\x0A" "abcXY\0z", 9), {on, off}},
      {"another kind passed over to its 0", std::string("\0\x09skip\0z", 8), {}},
      {"a sequence cut by the text's end", std::string("a\0\x05", 3), {}},
      // The ruler names a tab ruler: the text goes on after the sequence.
      {"a ruler naming a tab ruler", fwtest::Join({"a", fwtest::Ruler(0, 65, 1, 0x41), "b", fwtest::Attrs(1)}), {on}},
  };
  for (const Case& c : cases) {
    File file;
    file.frames = {fwtest::TextFrame(1, c.text)};
    file.frames[0].rulers = {{0x41, "\x08"}};
    const auto r = TraceBytes(file.Write());
    EXPECT_EQ(r.end, StepResult::Ended) << c.what << r.message;
    EXPECT_EQ(Lines(r, {"SOSETCHARATTR", "SOEMITSPECIAL"}), c.calls) << c.what;
  }
  File file;
  file.frames = {fwtest::TextFrame(1, std::string("\0\x0A" "abcXY\0z", 9))};
  EXPECT_EQ(sftest::TraceText(TraceBytes(file.Write()).lines), "XYz\n");
}

// Containers deliver their children in list order, one section each, and
// a child met again in the file is not delivered twice.
TEST(Framework, ContainersAndTheWalk) {
  EXPECT_EQ(Sections(TraceBytes(fwtest::Nested().Write())),
            "First child. \n|Grandchild one. \n|Grandchild two. \n|Last child. \n|After the container. \n");
  struct Case {
    const char* what;
    File file;
    const char* sections;
  };
  File zero;
  zero.frames = {fwtest::TextFrame(1, "one\r"), fwtest::TextFrame(2, "two\r"), fwtest::TextFrame(3, "three\r")};
  zero.frames[1].lengthOverride = 0;
  File self;
  self.frames = {fwtest::Container(5, {6, 5, 6}), fwtest::TextFrame(6, "child\r")};
  File loop;
  loop.frames = {fwtest::Container(5, {7}), fwtest::Container(7, {5, 8}), fwtest::TextFrame(8, "deep\r")};
  File deep;
  for (uint16_t i = 0; i < 12; ++i) deep.frames.push_back(fwtest::Container(static_cast<uint16_t>(40 + i), {static_cast<uint16_t>(41 + i)}));
  deep.frames.push_back(fwtest::TextFrame(52, "too deep\r"));
  File at64;
  at64.frames = {fwtest::TextFrame(1, "at 64\r")};
  const Case cases[] = {
      {"a frame of length 0 ends the walk", zero, "one \n"},
      {"a container inside itself", self, "child \n"},
      {"a container inside its child", loop, "deep \n"},
      {"more than 10 levels: the deep text is met by the walk", deep, "too deep \n"},
      {"the first frame at the word at 0 x 16", at64, "at 64 \n"},
  };
  for (const Case& c : cases) {
    const auto r = TraceBytes(c.file.Write(), BreakPolicy::Every());
    EXPECT_EQ(r.end, StepResult::Ended) << c.what << r.message;
    EXPECT_EQ(Sections(r), c.sections) << c.what;
  }
  // No frame to deliver: the open gives -3.
  File none;
  Frame unknown = fwtest::TextFrame(1, "x\r");
  unknown.type = 30;
  none.frames = {unknown, fwtest::Container(2, {})};
  EXPECT_EQ(TraceBytes(none.Write()).openResult, -3);
  EXPECT_EQ(TraceBytes(Bytes(10, 0)).openResult, -3);
}

// The document as sfview shows it, read with a break policy.
std::string Render(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  sf::host::MemoryFile file(bytes);
  sf::host::Renderer renderer;
  sf::host::Document doc(Plugin(), file);
  doc.AddSink(&renderer);
  doc.SetPolicy(policy);
  EXPECT_TRUE(doc.Open(kFramework, "t.fw3")) << doc.message();
  EXPECT_EQ(doc.ReadToEnd(), StepResult::Ended) << doc.message();
  return renderer.text();
}

// A file of one table (rows by id, then the frames they name).
File OneTable(Frame table, std::vector<Frame> after) {
  File f;
  f.frames = {std::move(table)};
  f.frames.insert(f.frames.end(), after.begin(), after.end());
  return f;
}

// Text, sheet and database frames from one file, each its own section;
// the rows wider than their section start a wider one that delivers them
// whole (the database's after the record before it, with no value of the
// wider row before its break).
TEST(Framework, TextSheetAndDatabaseSections) {
  const Bytes bytes = fwtest::Mixed().Write();
  const auto r = TraceBytes(bytes);
  ASSERT_EQ(r.openResult, 0);
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Lines(r, {"SOSETSECTIONTYPE"}),
            (std::vector<std::string>{"SOSETSECTIONTYPE type=SO_SECTION_TEXT", "SOSETSECTIONTYPE type=SO_SECTION_SHEET",
                                      "SOSETSECTIONTYPE type=SO_SECTION_SHEET",
                                      "SOSETSECTIONTYPE type=SO_SECTION_DATABASE",
                                      "SOSETSECTIONTYPE type=SO_SECTION_DATABASE",
                                      "SOSETSECTIONTYPE type=SO_SECTION_TEXT"}));
  // The 300 characters in pieces of 128.
  EXPECT_EQ(Lines(r, {"SOEMITCELLTEXTMORE"}).size(), 2u);
  EXPECT_EQ(sftest::LinesWith(r.lines, "count=44 chars=\"yyyy").size(), 1u);
  const std::string longText = std::string(150, 'x') + std::string(150, 'y');
  EXPECT_EQ(Render(bytes),
            "== Letter ==\nText with bold\tand a tab. \f---------- 2 ----------\nSecond page. \n\n"
            "== Sums ==\nA\tB\tC\nLeft\tCentre\tRight\n" + longText + "\t\t42\n\n"
            "A\tB\tC\tD\nBold\t\t\tWide\n\n"
            "== People ==\nName\tCity\nAnn\tOslo\nBob\t\n\n"
            "Name\tCity\t\nCy\tRome\tExtra\n\n"
            "After the tables. \n");
  // The record breaks before the section break, none after it.
  const auto calls = Lines(r, {"SOBREAK", "SOEMITFIELDTEXT"});
  const auto at = std::find(calls.begin(), calls.end(), "SOEMITFIELDTEXT chars=\"Bob\" count=3 more=0");
  ASSERT_LE(at + 5, calls.end());
  EXPECT_EQ(at[1], "SOEMITFIELDTEXT chars=null count=0 more=0");
  EXPECT_EQ(at[2].rfind("SOBREAK code=SO_BREAK_RECORD", 0), 0u) << at[2];
  EXPECT_EQ(at[3], "SOBREAK code=SO_BREAK_SECTION info=0");
  EXPECT_EQ(at[4], "SOEMITFIELDTEXT chars=\"Cy\" count=2 more=0");
}

// A cell's text, alignment and attributes from its type, format byte and
// control sequences.
TEST(Framework, SheetCells) {
  struct Case {
    const char* what;
    Frame cell;
    const char* line;
  };
  const Case cases[] = {
      {"format 0: left", fwtest::CellFrame(60, "a"), "info={size=6 align=SO_CELLALIGN_LEFT attr=0x0000} count=1 chars=\"a\""},
      {"0x40: left", fwtest::CellFrame(60, "a", 0x40), "align=SO_CELLALIGN_LEFT attr=0x0000} count=1"},
      {"0x80: centre", fwtest::CellFrame(60, "a", 0x80), "align=SO_CELLALIGN_CENTER attr=0x0000} count=1"},
      {"0xC0: right", fwtest::CellFrame(60, "a", 0xC1), "align=SO_CELLALIGN_RIGHT attr=0x0000} count=1"},
      {"type 8 below 64: right", fwtest::CellFrame(60, "12", 63, fwtest::kCellText2), "align=SO_CELLALIGN_RIGHT attr=0x0000} count=2"},
      {"type 8 at 64: left", fwtest::CellFrame(60, "12", 64, fwtest::kCellText2), "align=SO_CELLALIGN_LEFT attr=0x0000} count=2"},
      {"type 8 with attributes: left", fwtest::CellFrame(60, std::string("\0\x05\x02\0i", 5), 0, fwtest::kCellText2),
       "align=SO_CELLALIGN_LEFT attr=0x0002} count=1 chars=\"i\""},
      {"bold and underline", fwtest::CellFrame(60, std::string("x\0\x85\x05\0y\0\x05\x05\0z", 11)),
       "attr=0x0005} count=3 chars=\"xyz\""},
      {"with bit 0x80 none", fwtest::CellFrame(60, std::string("\0\x05\x01\0x\0\x85\x01\0y", 10)),
       "attr=0x0000} count=2 chars=\"xy\""},
      {"other sequences: one byte", fwtest::CellFrame(60, std::string("a\0\x09" "b", 4)), "count=2 chars=\"ab\""},
      {"not a text cell: no text", fwtest::CellFrame(60, "123", 0, 9), "align=SO_CELLALIGN_LEFT attr=0x0000} count=0"},
  };
  for (const Case& c : cases) {
    const File file = OneTable(fwtest::TableFrame(1, {30}, 40), {fwtest::WidthFrame(40, {9}), fwtest::RowFrame(30, {60}), c.cell});
    const auto r = TraceBytes(file.Write());
    EXPECT_TRUE(r.faults.empty()) << c.what << r.faults.front();
    const auto cells = Lines(r, {"SOEMITCELLTEXT"});
    ASSERT_EQ(cells.size(), 1u) << c.what;
    EXPECT_NE(cells[0].find(c.line), std::string::npos) << c.what << ": " << cells[0];
  }
  // At most 499 characters are kept.
  const File file = OneTable(fwtest::TableFrame(1, {30}, 40),
                             {fwtest::WidthFrame(40, {9}), fwtest::RowFrame(30, {60}), fwtest::CellFrame(60, std::string(600, 'c'))});
  const auto r = TraceBytes(file.Write());
  EXPECT_EQ(sftest::LinesWith(r.lines, "count=115 chars=").size(), 1u);
  EXPECT_EQ(Lines(r, {"SOEMITCELLTEXTMORE"}).size(), 3u);
}

// Column titles and widths: column 28 is AB, the 703rd AAA; columns
// beyond the width table take its last width; the host's column range
// chooses the cells of each row.
TEST(Framework, SheetColumns) {
  std::vector<uint16_t> widths(703, 7);
  widths[0] = 3;
  widths.resize(500);  // beyond the table: the last width
  Frame w = fwtest::WidthFrame(40, widths);
  w.countOverride = 703;
  w.ids.resize(703, 0);  // room for 703 widths, the first 500 kept
  const File file = OneTable(fwtest::TableFrame(1, {30}, 40), {w, fwtest::RowFrame(30, {60}), fwtest::CellFrame(60, "a")});
  const auto r = TraceBytes(file.Write());
  const auto columns = Lines(r, {"SODEFINECOLUMN"});
  ASSERT_EQ(columns.size(), 703u);
  EXPECT_EQ(columns[0], "SODEFINECOLUMN column={size=46 width=3 title=\"A\"}");
  EXPECT_EQ(columns[27], "SODEFINECOLUMN column={size=46 width=7 title=\"AB\"}");
  EXPECT_EQ(columns[600], "SODEFINECOLUMN column={size=46 width=7 title=\"WC\"}");
  EXPECT_EQ(columns[702], "SODEFINECOLUMN column={size=46 width=7 title=\"AAA\"}");

  // Three columns, a range of B to C: two cells a row.
  const File narrow = OneTable(fwtest::TableFrame(1, {30, 31}, 40),
                               {fwtest::WidthFrame(40, {5, 6, 7}), fwtest::RowFrame(30, {60, 62, 64}),
                                fwtest::RowFrame(31, {66}), fwtest::CellFrame(60, "a"), fwtest::CellFrame(62, "b"),
                                fwtest::CellFrame(64, "c"), fwtest::CellFrame(66, "d")});
  const auto ranged = sf::host::TraceDocument(FRAMEWORK_PLUGIN, narrow.Write(), kFramework, 1, 2, BreakPolicy::Every());
  EXPECT_EQ(Lines(ranged, {"SOEMITCELLTEXT", "SOEMITCELL"}).size(), 4u);
  EXPECT_EQ(sftest::LinesWith(ranged.lines, "chars=\"a\"").size(), 0u);
  EXPECT_EQ(sftest::CountStartingWith(ranged.lines, "SOBREAK code=SO_BREAK_CELL"), 4u);
}

// A database: the first row names the fields (its widths from the width
// frame, a name cut to 39 characters), the records start with the second
// row; each record's key is its row frame's start, and a direct read of it
// gives the record again; other keys give every field empty.
TEST(Framework, DatabaseFieldsRecordsAndKeys) {
  const File file = OneTable(fwtest::TableFrame(1, {33, 34, 0, 35}, 41, true),
                             {fwtest::WidthFrame(41, {15}), fwtest::RowFrame(33, {74, 76}), fwtest::RowFrame(34, {78, 80}),
                              fwtest::RowFrame(35, {82, 3}), fwtest::CellFrame(74, "Name"),
                              fwtest::CellFrame(76, std::string(45, 'C'), 0x80), fwtest::CellFrame(78, "Ann"),
                              fwtest::CellFrame(80, std::string(130, 'o')), fwtest::CellFrame(82, "Bob")});
  const Bytes bytes = file.Write();
  const auto r = TraceBytes(bytes);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Lines(r, {"SODEFINEFIELD"}),
            (std::vector<std::string>{
                "SODEFINEFIELD field={size=58 width=15 name=\"Name\" format={storage=SO_STORAGE_LONGTEXT "
                "display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 align=SO_CELLALIGN_LEFT}}",
                "SODEFINEFIELD field={size=58 width=15 name=\"" + std::string(39, 'C') +
                    "\" format={storage=SO_STORAGE_LONGTEXT display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 "
                    "align=SO_CELLALIGN_CENTER}}"}));
  // A row id of 0 is a record of empty fields with the key -1.
  EXPECT_EQ(Render(bytes), "Name\t" + std::string(39, 'C') + "\nAnn\t" + std::string(130, 'o') + "\n\t\nBob\t\n");
  const auto filter = [](const sf::host::TraceResult& t) {
    std::vector<std::string> values;
    for (const std::string& line : t.lines) {
      if (line.rfind("SOEMITFIELD", 0) == 0 || line.rfind("SOBREAK code=SO_BREAK_RECORD", 0) == 0) values.push_back(line);
    }
    return values;
  };
  sftest::KeyedRecords all = sftest::SplitRecords(r.lines);
  ASSERT_EQ(all.keys.size(), 3u);
  EXPECT_EQ(all.keys[1], 0xFFFFFFFFu);
  for (auto& record : all.records) {
    sf::host::TraceResult part;
    part.lines = record;
    record = filter(part);
  }
  sftest::DirectReads doc(Plugin(), bytes, kFramework, "t.fw3", filter);
  ASSERT_TRUE(doc.opened());
  EXPECT_EQ(doc.Read(all.keys[2]), all.records[2]);
  EXPECT_EQ(doc.Step(), all.records[0]);
  EXPECT_EQ(doc.Read(all.keys[0]), all.records[0]);
  EXPECT_EQ(doc.Step(), all.records[1]);
  const std::vector<std::string> empty = {"SOEMITFIELDTEXT chars=null count=0 more=0",
                                          "SOEMITFIELDTEXT chars=null count=0 more=0"};
  const uint32_t namesRow = all.keys[0] - 16;  // the first row, just before the second
  for (const uint32_t key : {0u, 0xFFFFFFFFu, 64u, namesRow, static_cast<uint32_t>(bytes.size() + 1)}) {
    auto lines = doc.Read(key);
    ASSERT_EQ(lines.size(), 3u) << key;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), empty) << key;
  }
  EXPECT_EQ(doc.Step(), all.records[2]);
}

// Damaged tables end cleanly: counts larger than their frames hold, rows
// and cells not found, no width frame (0 columns: every row is wider and
// starts a section of its own columns), and rows named again and again
// (what a table sends stays within 6 cells a byte of the file).
TEST(Framework, DamagedTables) {
  struct Case {
    const char* what;
    File file;
    const char* text;
  };
  Frame manyRows = fwtest::TableFrame(1, {30}, 40);
  manyRows.countOverride = 60000;
  Frame manyCells = fwtest::RowFrame(30, {60});
  manyCells.countOverride = 60000;
  const Case cases[] = {
      {"a row count beyond the table", OneTable(manyRows, {fwtest::WidthFrame(40, {4}), fwtest::RowFrame(30, {60}),
                                                           fwtest::CellFrame(60, "a")}),
       "A\na\n\n\n\n\n\n\n"},  // the 7 entries its frame holds
      {"a cell count beyond the row", OneTable(fwtest::TableFrame(1, {30}, 40), {fwtest::WidthFrame(40, {4}), manyCells,
                                                                                  fwtest::CellFrame(60, "a")}),
       "A\n\nA\tB\na\t\n"},  // the 2 cells its frame holds: wider than 1 column
      {"rows and cells not found", OneTable(fwtest::TableFrame(1, {30, 99}, 40),
                                            {fwtest::WidthFrame(40, {4, 4}), fwtest::RowFrame(30, {60, 98})}),
       "A\tB\n\t\n\t\n"},
      {"no width frame", OneTable(fwtest::TableFrame(1, {30, 31}, 40),
                                  {fwtest::RowFrame(30, {60}), fwtest::RowFrame(31, {60, 60}), fwtest::CellFrame(60, "a")}),
       "\nA\na\n\nA\tB\na\ta\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Render(c.file.Write()), c.text) << c.what;
    EXPECT_TRUE(TraceBytes(c.file.Write()).faults.empty()) << c.what;
  }
  // 2000 rows, each the same row of 500 cells: bounded output.
  Frame table = fwtest::TableFrame(1, std::vector<uint16_t>(2000, 30), 40);
  const File repeated = OneTable(table, {fwtest::WidthFrame(40, std::vector<uint16_t>(500, 4)),
                                         fwtest::RowFrame(30, std::vector<uint16_t>(500, 60)), fwtest::CellFrame(60, "a")});
  const Bytes bytes = repeated.Write();
  const auto r = TraceBytes(bytes);
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  const size_t cells = sftest::CountStartingWith(r.lines, "SOBREAK code=SO_BREAK_CELL");
  EXPECT_GT(cells, 0u);
  EXPECT_LE(cells, 6 * bytes.size());
  EXPECT_EQ(cells % 500, 0u);
}

TEST(Framework, ReadsThatStopAnywhereAgree) {
  for (const File& f : {fwtest::Texts(), fwtest::Nested()}) {
    const std::string whole = Sections(TraceBytes(f.Write()));
    for (const BreakPolicy policy : {BreakPolicy::Every(), BreakPolicy::EveryNth(2), BreakPolicy::EveryNth(3)}) {
      EXPECT_EQ(Sections(TraceBytes(f.Write(), policy)), whole);
    }
  }
  const std::string mixed = Render(fwtest::Mixed().Write());
  for (const BreakPolicy policy : {BreakPolicy::Every(), BreakPolicy::EveryNth(2), BreakPolicy::EveryNth(3)}) {
    EXPECT_EQ(Render(fwtest::Mixed().Write(), policy), mixed);
  }
}

TEST(Framework, FixturesAreWhatTheGeneratorWrites) {
  const auto read = [](const char* name) {
    std::ifstream in(std::filesystem::path(FRAMEWORK_FIXTURE_DIR) / name, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  EXPECT_EQ(read("texts.fw3"), fwtest::Texts().Write()) << "run fltframework_fixtures";
  EXPECT_EQ(read("nested.fw3"), fwtest::Nested().Write()) << "run fltframework_fixtures";
  EXPECT_EQ(read("mixed.fw3"), fwtest::Mixed().Write()) << "run fltframework_fixtures";
}

}  // namespace
