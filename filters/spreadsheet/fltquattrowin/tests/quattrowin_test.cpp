// Quattro Pro for Windows notebooks: the open and its refusals, pages with
// their names and widths, styles and custom formats, labels, formulas with
// text results, and the corpus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/render.hpp"
#include "sf/host/trace.hpp"
#include "support/counting_file.hpp"
#include "support/trace_text.hpp"
#include "wb1_builder.hpp"

namespace {

using sf::host::BreakPolicy;
using sf::host::TraceResult;
using namespace wb1;

constexpr uint16_t kFileId = 1420;

TraceResult Read(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(QUATTROWIN_PLUGIN, bytes, kFileId, policy);
}

std::vector<std::string> Lines(const TraceResult& r, const char* name) { return sftest::TraceLinesOf(r.lines, {name}); }

// Two pages: A (three fonts, four styles, a date format of its own, widths)
// and B, named "Totals".
Bytes Notebook() {
  Builder b;
  Bof(b)
      .Record(0x00CF, Cat(Word(10), Bytes{0x01, 0}))           // font 1: bold
      .Record(0x00CF, Cat(Word(10), Bytes{0x22, 0}))           // font 2: italic, strikeout
      .Record(0x00E6, Cat(Word(3), Text("T\"x\"MM/DD/YY")))    // custom format 3 (a literal first)
      .Record(0x00CE, Style(0x02, 0, 0))                       // style 1: general
      .Record(0x00CE, Style(0x22, 3, 1))                       // style 2: scientific 2, right, bold
      .Record(0x00CE, Style(0x73, 0, 2))                       // style 3: custom format 3, font 2
      .Record(0x00CE, Style(0x08, 0, 0))                       // style 4: date 8
      .Record(0x0341, Bytes(80, 0x24))
      .Record(0x00CA, {0})
      .WordRecord(0x00D4, 1224)                                // default width 9
      .Record(0x00D8, Cat(Word(1), Word(0x4000 | 2016)))       // column B: 14
      .Record(0x0096, Dimensions({{0, 2}, {1, 1}}))
      .Record(0x000F, CellBody(0, 0, 0, Text("^Mid")))
      .Record(0x000D, CellBody(0, 1, 2, Word(0xFFFE)))
      .Record(0x000E, CellBody(0, 2, 3, Real(34000)))
      .Record(0x0010, CellBody(1, 0, 0, Cat(Bytes{1, 2, 3, 4, 5, 6, 0xFF, 0xFF}, Bytes(10, 0))))
      .Record(0x0033, CellBody(1, 0, 0, Text("'abc")))
      .Record(0x000F, CellBody(1, 1, 0, Text("\"Right")))
      .Record(0x00CB, {0})
      .Record(0x00CA, {1})
      .Record(0x00CC, Text("Totals"))
      .Record(0x0096, Dimensions({{0, 0}}))
      .Record(0x000E, CellBody(0, 0, 4, Real(2.5)))
      .Record(0x00CB, {0})
      .Record(0x0191, {})
      .Record(0x0192, {});
  return b.Take();
}

std::string Render(const Bytes& bytes) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(QUATTROWIN_PLUGIN, &error);
  EXPECT_NE(plugin, nullptr) << error;
  if (!plugin) return {};
  sf::host::MemoryFile file(bytes);
  sf::host::Renderer renderer;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&renderer);
  EXPECT_TRUE(doc.Open(kFileId, "")) << doc.message();
  EXPECT_EQ(doc.ReadToEnd(), sf::host::StepResult::Ended) << doc.message();
  return renderer.text();
}

TEST(QuattroWinPages, NamesWidthsAndCellsColumnByColumn) {
  const TraceResult r = Read(Notebook());
  ASSERT_TRUE(r.opened) << r.openResult;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Lines(r, "SOSETSECTIONNAME"),
            (std::vector<std::string>{"SOSETSECTIONNAME name=\"Sheet A\"", "SOSETSECTIONNAME name=\"Totals\""}));
  EXPECT_EQ(Lines(r, "SOSETDATEBASE").front(), "SOSETDATEBASE day=2415019 flag=0");
  const std::vector<std::string> info = Lines(r, "SOSETSHEETINFO");
  ASSERT_EQ(info.size(), 2u);
  EXPECT_NE(info[0].find("rows=3"), std::string::npos) << info[0];
  std::vector<std::string> widths;
  for (const std::string& line : Lines(r, "SODEFINECOLUMN")) widths.push_back(line.substr(line.find("width=")));
  EXPECT_EQ(widths, (std::vector<std::string>{"width=9 title=\"A\"}", "width=14 title=\"B\"}", "width=9 title=\"A\"}"}));
  const std::vector<std::string> cells = sftest::TraceLinesOf(r.lines, {"SOEMITCELL", "SOEMITCELLTEXT"});
  ASSERT_EQ(cells.size(), 7u);
  auto has = [&](size_t i, const std::string& part) {
    EXPECT_NE(cells[i].find(part), std::string::npos) << i << ": " << cells[i] << "\nwants " << part;
  };
  has(0, "align=SO_CELLALIGN_CENTER attr=0x0000} count=3 chars=\"Mid\"");
  has(1, "storage=SO_STORAGE_LONG display=SO_DISPLAY_SCIENTIFIC flags=0x00000000 decimals=2 align=SO_CELLALIGN_RIGHT} attr=0x0001 value=-2");
  has(2, "storage=SO_STORAGE_DOUBLE display=SO_DISPLAY_DATETIME flags=0x00214000 decimals=1672");
  has(2, "attr=0x000A");
  has(3, "count=3 chars=\"abc\"");  // the formula's text result, without its prefix
  has(4, "align=SO_CELLALIGN_RIGHT attr=0x0000} count=5 chars=\"Right\"");
  has(5, "storage=SO_STORAGE_EMPTY");  // B3: inside the page, no record
  has(6, "storage=SO_STORAGE_DOUBLE display=SO_DISPLAY_DATE flags=0x00214100 decimals=1672");
  has(6, "value=2.5");
  EXPECT_EQ(Lines(r, "SOBREAK").back(), "SOBREAK code=SO_BREAK_EOF info=0");
}

TEST(QuattroWinPages, Rendered) {
  EXPECT_EQ(Render(Notebook()), "== Sheet A ==\nA\tB\nMid\tabc\n-2\tRight\n34000\t\n\n== Totals ==\nA\n2.5\n");
}

TEST(QuattroWinCells, LabelPrefixes) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"'Left", "align=SO_CELLALIGN_LEFT attr=0x0000} count=4 chars=\"Left\""},
      {"\"Right", "align=SO_CELLALIGN_RIGHT attr=0x0000} count=5 chars=\"Right\""},
      {"^Mid", "align=SO_CELLALIGN_CENTER attr=0x0000} count=3 chars=\"Mid\""},
      {"xPlain", "align=SO_CELLALIGN_LEFT attr=0x0000} count=5 chars=\"Plain\""},
  };
  for (const Case& c : cases) {
    Builder b;
    Bof(b).Record(0x00CA, {0}).Record(0x0096, Dimensions({{0, 0}})).Record(0x000F, CellBody(0, 0, 0, Text(c.text)))
        .Record(0x00CB, {0});
    const TraceResult r = Read(b.Take());
    ASSERT_TRUE(r.opened) << c.text;
    const std::vector<std::string> t = Lines(r, "SOEMITCELLTEXT");
    ASSERT_EQ(t.size(), 1u) << c.text;
    EXPECT_NE(t[0].find(c.want), std::string::npos) << t[0];
  }
}

TEST(QuattroWinOpen, Refusals) {
  struct Case {
    const char* what;
    Bytes bytes;
    int16_t result;
  };
  auto with = [](uint16_t version, uint16_t type) {
    Builder b;
    Bof(b, version).Record(type, {0, 0}).Record(0x00CA, {0}).Record(0x0096, Dimensions({{0, 0}}));
    return b.Take();
  };
  const Case cases[] = {
      {"version 0x1002", with(0x1002, 0x0002), -2},
      {"a password record", with(0x1001, 0x004B), -4},
      {"a record of the notebook's end before any page", with(0x1001, 0x0195), -3},
      {"no page", Builder().WordRecord(0, 0x1001).Take(), -3},
      {"empty", Bytes{}, -2},
      {"a plain notebook", with(0x1001, 0x0002), 0},
  };
  for (const Case& c : cases) {
    const TraceResult r = Read(c.bytes);
    EXPECT_EQ(r.openResult, c.result) << c.what;
  }
}

// A format record whose '$' scan would run off the end of the file.
TEST(QuattroWinOpen, UnterminatedRecordAtTheEndDoesNotHang) {
  Builder b;
  Bof(b).Record(0x031F, Bytes(40, 0x24), 400);
  const TraceResult r = Read(b.Take());
  EXPECT_EQ(r.openResult, -3);
}

// A style number past the style records and a custom format number with no
// entry give the defaults.
TEST(QuattroWinCells, MissingStylesAndFormatsGiveDefaults) {
  Builder b;
  Bof(b).Record(0x00CE, Style(0x75, 2, 0))
      .Record(0x00CA, {0})
      .Record(0x0096, Dimensions({{0, 1}}))
      .Record(0x000E, CellBody(0, 0, 1, Real(1)))
      .Record(0x000E, CellBody(0, 1, 40, Real(2)))
      .Record(0x00CB, {0});
  const TraceResult r = Read(b.Take());
  const std::vector<std::string> cells = Lines(r, "SOEMITCELL");
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_NE(cells[0].find("display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 align=SO_CELLALIGN_CENTER"),
            std::string::npos) << cells[0];
  EXPECT_NE(cells[1].find("display=SO_DISPLAY_GENERAL flags=0x00000000 decimals=0 align=SO_CELLALIGN_RIGHT"),
            std::string::npos) << cells[1];
}

// Records inside a page that are not cells are passed over alike whether the
// read stops at every cell or not, whatever their type (the walk marks its own
// states with types 0 and 0xFFFF).
TEST(QuattroWinCells, StrayRecordsInAPageReadAlikeWithStops) {
  for (const uint16_t stray : {uint16_t{0x0000}, uint16_t{0xFFFF}, uint16_t{0x0001}, uint16_t{0x00CE}}) {
    Builder b;
    Bof(b).Record(0x00CA, {0})
        .Record(0x0096, Dimensions({{0, 3}}))
        .Record(0x000D, CellBody(0, 0, 0, Word(1)))
        .Record(stray, {0})
        .Record(0x000D, CellBody(0, 2, 0, Word(3)))
        .Record(0x00CB, {0});
    const Bytes bytes = b.Take();
    const TraceResult straight = Read(bytes);
    const TraceResult stopped = Read(bytes, BreakPolicy::Every());
    ASSERT_TRUE(straight.opened && stopped.opened) << stray;
    const std::vector<std::string> cells = Lines(straight, "SOEMITCELL");
    ASSERT_EQ(cells.size(), 4u) << stray;
    EXPECT_NE(cells[0].find("value=1"), std::string::npos) << cells[0];
    EXPECT_NE(cells[1].find("SO_STORAGE_EMPTY"), std::string::npos) << cells[1];
    EXPECT_NE(cells[2].find("value=3"), std::string::npos) << cells[2];
    EXPECT_EQ(Lines(stopped, "SOEMITCELL"), cells) << stray;
  }
}

// A record whose length runs far past the data does not widen the page's
// walk: the dimensions claim 60000 rows of a page of a few bytes.
TEST(QuattroWinPages, WalkStaysInProportionToThePage) {
  Builder b;
  Bof(b).Record(0x00CA, {0})
      .Record(0x0096, Dimensions({{0, 60000}, {1, 60000}}))
      .Record(0x000D, CellBody(0, 0, 0, Word(1)))
      .Record(0x0002, {0, 0}, 0xFFF0);
  const TraceResult r = Read(b.Take());
  ASSERT_TRUE(r.opened);
  const std::vector<std::string> cells = Lines(r, "SOEMITCELL");
  ASSERT_FALSE(cells.empty());
  EXPECT_NE(cells[0].find("value=1"), std::string::npos) << cells[0];
  EXPECT_LT(cells.size(), 400u);
}

// Styled cells are read without going back to the style records for each
// cell: a page of 1200 cells on three styles reads its bytes a few times
// at most, also when the read stops at every cell.
TEST(QuattroWinCells, StylesAreNotReadAgainForEachCell) {
  Builder b;
  Bof(b).Record(0x00CF, Cat(Word(10), Bytes{0x01, 0}))
      .Record(0x00CE, Style(0x02, 0, 1))
      .Record(0x00CE, Style(0x12, 0, 0))
      .Record(0x00CE, Style(0x23, 0, 0))
      .Record(0x00CA, {0})
      .Record(0x0096, Dimensions({{0, 599}, {1, 599}}));
  for (uint8_t c = 0; c < 2; ++c) {
    for (uint16_t r = 0; r < 600; ++r) b.Record(0x000E, CellBody(c, r, static_cast<uint16_t>(1 + r % 3), Real(r)));
  }
  b.Record(0x00CB, {0});
  const Bytes bytes = b.Take();
  std::string error;
  const auto plugin = sf::host::Plugin::Load(QUATTROWIN_PLUGIN, &error);
  ASSERT_NE(plugin, nullptr) << error;
  for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
    sftest::CountingFile file(bytes);
    const TraceResult r = sf::host::TraceDocument(plugin, file, kFileId, policy);
    const std::vector<std::string> cells = Lines(r, "SOEMITCELL");
    ASSERT_EQ(cells.size(), 1200u);
    EXPECT_NE(cells[0].find("attr=0x0001"), std::string::npos) << cells[0];
    EXPECT_NE(cells[1].find("SO_DISPLAY_FIXED"), std::string::npos) << cells[1];
    EXPECT_LT(file.read(), 4 * bytes.size());
  }
}

TEST(QuattroWinCorpus, OtherVersionsAreRefused) {
  for (const char* name : {"crlfq9.wb2", "testQuattro.wb2", "write_6.wb2", "crlfq9.wb3", "testQUATTRO.wb3",
                           "write_8.wb3", "crlfq9.qpw", "q9test.qpw", "write_9.qpw"}) {
    const std::filesystem::path path = std::filesystem::path(QUATTROWIN_CORPUS_DIR) / "spreadsheet" / name;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Read(bytes).openResult, -2) << name;
  }
}

// QUATTROWIN_WRITE_FIXTURES=DIR writes the fixture documents the conformance
// and golden tests read.
TEST(QuattroWinFixtures, Write) {
  const char* dir = std::getenv("QUATTROWIN_WRITE_FIXTURES");
  if (dir == nullptr) GTEST_SKIP() << "set QUATTROWIN_WRITE_FIXTURES to a folder";
  const Bytes bytes = Notebook();
  std::ofstream(std::filesystem::path(dir) / "notebook.wb1", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace
