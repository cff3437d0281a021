// What the shared checks and the golden traces do not pin down: the open's
// answers, chart numbers and colours, the frames, palettes and palette
// files, pages and their names, presentations and the chart files they
// name, the shapes of the drawing tables, and the faults mended (names too
// long, counts past their records, stops inside records, two documents at
// once).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "builder.hpp"
#include "numbers.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/scratch_folder.hpp"

namespace {

using namespace harvardtest;
using Lines = std::vector<std::string>;
using sf::host::BreakPolicy;

// Traces a document held in memory. No path goes with it, so the tests whose document names a
// palette or a chart file write it to a scratch folder and use TraceFile instead.
sf::host::TraceResult Trace(const Bytes& bytes, uint16_t fileId = 1523,
                            BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(HARVARD_PLUGIN, bytes, fileId, policy);
}

std::shared_ptr<sf::host::Plugin> Plugin() {
  std::string error;
  // A function-level static is initialised on the first call only, so the plug-in is loaded once
  // and later calls share it. The load can fill error on that first call alone.
  // ChartAndPresentationOpenAtOnce depends on the sharing: both its documents must run in the same
  // loaded plug-in.
  static std::shared_ptr<sf::host::Plugin> plugin = sf::host::Plugin::Load(HARVARD_PLUGIN, &error);
  EXPECT_TRUE(plugin) << error;
  return plugin;
}

// The document `name` of the folder, with its companions beside it.
sf::host::TraceResult TraceFile(const std::filesystem::path& path, uint16_t fileId,
                                BreakPolicy policy = BreakPolicy::Sections()) {
  std::string error;
  auto file = sf::host::OsFile::Open(path, &error);
  EXPECT_TRUE(file) << error;
  // The path goes along with the open file because the names inside a document are looked up in
  // the document's own folder; without it the palette and presentation tests would have no folder
  // to search.
  return sf::host::TraceDocument(Plugin(), *file, fileId, policy, path.string());
}

// Keeps the lines that contain part anywhere, in their order. The match is a plain substring, so a
// number at the end of part also matches longer numbers: "right=30" would find "right=300". Where
// that matters, callers add the next character, a space or a brace.
Lines With(const Lines& lines, const std::string& part) {
  Lines out;
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// Counts lines, not occurrences: a line that holds part twice counts once.
size_t Count(const Lines& lines, const std::string& part) { return With(lines, part).size(); }

void ExpectClean(const sf::host::TraceResult& r) {
  EXPECT_TRUE(r.opened) << r.message;
  // The message after << is evaluated only when the check fails, so faults.front() is not reached
  // while the list is empty.
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
}

// A version-3 chart of one group of `records` on a 10000 x 7500 page.
Bytes OneGroup(const std::vector<Bytes>& records, const std::vector<Bytes>& before = {}) {
  // The order matters: frame first, then the extra records, the group and the end record (type 1).
  // Rec stores a length in 16 bits, so the group's records plus its 20 bytes of rectangle, filler
  // and end record must stay below 65536.
  std::vector<Bytes> all = {Frame3(0, 0, 10000, 7500)};
  all.insert(all.end(), before.begin(), before.end());
  all.push_back(Group(records));
  all.push_back(Rec(1, {}));
  return Chart3(all);
}

TEST(HarvardNumbers, ChartFloat) {
  struct Case {
    float value;
    int scale;
    int32_t expected;
  };
  // The scale is a power of two: 2.5 with scale 7 is 2.5 x 128 = 320. Truncation is toward zero,
  // so -2.5 gives -2 and -0.75 gives 0. The limit is the exponent after scaling: 3.0 with scale 30
  // reaches exponent 31 and saturates, while -3.0 with scale 29 stays at 30 and gives -(3 x 2^29)
  // = -1610612736.
  const Case cases[] = {{1.0f, 0, 1},          {-2.5f, 0, -2},   {2.5f, 7, 320}, {1099511627776.0f, 0, 0x7FFFFFFF},
                        {0.5f, 0, 0},          {-0.75f, 0, 0},   {100.0f, 0, 100}, {0.0f, 0, 0},
                        {3.0f, 30, 0x7FFFFFFF}, {-3.0f, 29, -1610612736}};
  for (const Case& c : cases) EXPECT_EQ(harvard::ChartFloat(FloatBits(c.value), c.scale), c.expected) << c.value;
  // Infinity has exponent 255, and that test comes before the one for large values, so the result
  // is 0 and not 0x7FFFFFFF. The next line is a NaN, which takes the same way out.
  EXPECT_EQ(harvard::ChartFloat(0x7F800000u, 0), 0);  // exponent 255
  EXPECT_EQ(harvard::ChartFloat(0x7FC00001u, 0), 0);
  EXPECT_EQ(harvard::ChartFloat(0x00000001u, 0), 0);  // exponent 0
}

TEST(HarvardNumbers, ChartColor) {
  // Index 0 is black whatever components come with it, hence the 9s.
  EXPECT_EQ(harvard::ChartColor(0, 9, 9, 9, 64), 0x02000000u);
  // Red is the lowest byte and blue the third, so 0x11, 0x22, 0x33 come out as 332211 under the
  // 0x02 marker.
  EXPECT_EQ(harvard::ChartColor(255, 0x11, 0x22, 0x33, 64), 0x02332211u);
  EXPECT_EQ(harvard::ChartColor(3, 0, 0, 0, 64), 0x01000002u);
  // Indexes start at 1 and wrap at the palette's size: (20 - 1) % 16 = 3. The case below wraps at
  // the default of 64: (70 - 1) % 64 = 5.
  EXPECT_EQ(harvard::ChartColor(20, 0, 0, 0, 16), 0x01000003u);
  EXPECT_EQ(harvard::ChartColor(70, 0, 0, 0, 0), 0x01000005u);  // no entries counts as 64
}

TEST(Harvard, OpenDecidesByTheIdentifier) {
  const Bytes chart = OneGroup({Ellipse(1, 1, 1, 1)});
  struct Case {
    Bytes bytes;
    uint16_t fileId;
    int16_t result;
    const char* type;
  };
  // Differs from the accepted chart in the first letter alone, so its refusal shows that the
  // identifier is compared with regard to case.
  Bytes lower = chart;
  lower[0] = 'h';
  const Case cases[] = {
      {chart, 1523, 0, "Harvard Graphics 3.x Chart"},
      {chart, 1525, 0, "Harvard Graphics 3.x Chart"},  // the identifier decides, not the id
      {Chart2({Frame2(0, 5000), Rec(1, {})}), 1523, 0, "Harvard Graphics 2.x Chart"},
      {Presentation({}), 1523, 0, "Harvard Graphics Presentation"},
      {lower, 1523, -2, nullptr},
      {Bytes{'H', 'G'}, 1523, -2, nullptr},
  };
  for (const Case& c : cases) {
    const auto r = Trace(c.bytes, c.fileId);
    EXPECT_EQ(r.openResult, c.result);
    // A null type marks a document that must be refused; there is no open info to compare for it,
    // and ExpectClean would fail because nothing was opened.
    if (c.type == nullptr) continue;
    ExpectClean(r);
    EXPECT_EQ(std::string(r.openInfo.typeName), c.type);
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_VECTOR);
    EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
  }
}

TEST(Harvard, Frames) {
  struct Case {
    Bytes chart;
    const char* header;
  };
  // Orientation 1 swaps the page's two sides. At half the scale the expected edges are right =
  // (13925 + 100) / 2 = 7012, the fraction dropped, and top = (10760 + 50) / 2 = 5405, while left
  // and bottom stay 100 and 50. In the version-3 case two other records precede the frame and must
  // not disturb it; Frame3 takes left, bottom, right, top, whereas the trace prints top second.
  const Case cases[] = {
      {Chart2({Frame2(0, 5000), Rec(1, {})}), "left=0 top=10760 right=13925 bottom=0 "},
      {Chart2({Frame2(1, 5000), Rec(1, {})}), "left=0 top=13925 right=10760 bottom=0 "},
      {Chart2({Frame2(0, 2500, 100, 50), Rec(1, {})}), "left=100 top=5405 right=7012 bottom=50 "},
      {Chart3({Rec(0, Words({1, 0})), Rec(30, Words({1, 2})), Frame3(-5, -6, 300, 200), Rec(1, {})}),
       "left=-5 top=200 right=300 bottom=-6 "},
  };
  for (const Case& c : cases) {
    const auto r = Trace(c.chart);
    ExpectClean(r);
    const Lines h = With(r.lines, "SODEFINEVECTOR");
    // Fatal on purpose of the index below: h[0] exists only if exactly one header was sent.
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NE(h[0].find(c.header), std::string::npos) << h[0];
    EXPECT_NE(h[0].find("xUnitsPerInch=2978 yUnitsPerInch=2978 flags=0x0006"), std::string::npos) << h[0];
  }
}

// The palette comes before the header: the file's entries, or the defaults.
TEST(Harvard, PaletteFiles) {
  sftest::ScratchFolder folder("harvard-palette");
  // The palette's name comes after the group in the chart, yet the palette must be sent before the
  // header. A reader therefore has to find the name ahead of the drawing, not on reaching it.
  auto chart = [](const std::string& name) {
    return Chart3({Frame3(0, 0, 100, 100), Group({Rec(0x1100, Color(3)), Ellipse(5, 5, 1, 1)}), ChartName(2, name),
                   Rec(1, {})});
  };
  folder.Write("sixteen.pal", PaletteFile(16));
  folder.Write("a.ch3", chart("C:\\PAL\\sixteen.pal"));
  // No such file is written, so this chart must fall back to the same 64 default colours as c.ch3,
  // which names no palette at all.
  folder.Write("b.ch3", chart("gone.pal"));
  folder.Write("c.ch3", Chart3({Frame3(0, 0, 100, 100), Rec(1, {})}));
  // A 1552 record across the 1024-byte block: its header at 1020.
  folder.Write("cross.pal", PaletteFile(2, 1012));
  // In cross.pal the identifier takes 4 bytes, the head of record 1551 another 4 and its filler
  // 1012, together 1020. The first colour's head thus fills bytes 1020 to 1023 and its body begins
  // the next block.
  folder.Write("d.ch3", chart("cross.pal"));
  struct Case {
    const char* chart;
    size_t entries;
    const char* second;
  };
  const Case cases[] = {{"a.ch3", 16, "red=1 green=2 blue=3"},
                        {"b.ch3", 64, "red=0 green=128 blue=255"},
                        {"c.ch3", 64, "red=0 green=128 blue=255"},
                        {"d.ch3", 2, "red=1 green=2 blue=3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chart);
    const auto r = TraceFile(folder.path() / c.chart, 1523);
    ExpectClean(r);
    const Lines entries = With(r.lines, "SODEFINEPALETTEENTRY");
    ASSERT_EQ(entries.size(), c.entries);
    // Entry 1 is compared because entry 0 of a built palette is all zeros; PaletteFile gives entry
    // i the colour i, 2i, 3i, so entry 1 is 1, 2, 3.
    EXPECT_NE(entries[1].find(c.second), std::string::npos) << entries[1];
    const auto palette = std::find(r.lines.begin(), r.lines.end(), "SOBEGINPALETTE");
    const auto header = std::find_if(r.lines.begin(), r.lines.end(),
                                     [](const std::string& l) { return l.rfind("SODEFINEVECTOR", 0) == 0; });
    // If no palette was sent, palette is the end iterator, which is not less than header, so this
    // fails too.
    EXPECT_LT(palette, header);
  }
  // Colour index 3 with 16 entries or 64 is entry 2.
  EXPECT_EQ(Count(TraceFile(folder.path() / "a.ch3", 1523).lines, "color=0x01000002"), 1u);
}

TEST(Harvard, PagesAreSectionsNamedFromTheirTable) {
  // Names sit in 16-byte fields filled up with zeros. The third name uses all 16 and has no
  // terminating zero, so the reader must stop at the field's width. The copy has no bound of its
  // own: n may not be longer than 16.
  auto name = [](const std::string& n) {
    Bytes b(16, 0);
    std::copy(n.begin(), n.end(), b.begin());
    return b;
  };
  const Bytes table = Rec(600, Join({name("One"), name("Two"), name("Sixteen-bytes-ab")}));
  // Each page has its own right edge (100, 200, 300), so the header of the third page can be told
  // from the others further down.
  auto page = [](int right) { return std::vector<Bytes>{Frame3(0, 0, right, 100), Group({Ellipse(1, 1, 1, 1)})}; };
  std::vector<Bytes> records = {table};
  for (int i = 1; i <= 3; ++i) {
    for (const Bytes& b : page(100 * i)) records.push_back(b);
    records.push_back(Rec(517, {}));
  }
  records.push_back(Rec(1, {}));
  const auto r = Trace(Chart3(records, true), 1523, BreakPolicy::Every());
  ExpectClean(r);
  EXPECT_EQ(With(r.lines, "SOSETSECTIONNAME"),
            (Lines{"SOSETSECTIONNAME name=\"One\"", "SOSETSECTIONNAME name=\"Two\"",
                   "SOSETSECTIONNAME name=\"Sixteen-bytes-ab\""}));
  // Three pages end with three 517 records but give two section breaks: the last page is followed
  // by the end record and ends the document instead.
  EXPECT_EQ(Count(r.lines, "SO_BREAK_SECTION"), 2u);
  EXPECT_EQ(Count(r.lines, "right=300 bottom=0"), 1u);
  // Without '/' at byte 11 the chart is one section and 517 is passed over.
  const auto one = Trace(Chart3(records, false));
  ExpectClean(one);
  EXPECT_EQ(Count(one.lines, "SO_BREAK_SECTION"), 0u);
  EXPECT_EQ(Count(one.lines, "SOSETSECTIONNAME"), 0u);
}

// ---- presentations ----

TEST(Harvard, PresentationSkipsAMissingChart) {
  sftest::ScratchFolder folder("harvard-show");
  folder.Write("one.ch3", OneGroup({Ellipse(1, 1, 1, 1)}));
  folder.Write("three.ch2", Chart2({Frame2(0, 5000), Rec(1, {})}));
  folder.Write("notachart.ch3", Bytes{'X', 'Y', 'Z', 'W', 0, 0, 0, 0});
  // Two of the four names must leave no section behind: two.ch3 does not exist, and notachart.ch3
  // exists but has an unknown identifier. The two that remain are of versions 3 and 2, so one
  // presentation mixes both kinds.
  const auto path = folder.Write("p.prs", Presentation({"one.ch3", "two.ch3", "notachart.ch3", "three.ch2"}));
  const auto r = TraceFile(path, 1525);
  ExpectClean(r);
  EXPECT_EQ(With(r.lines, "SOSETSECTIONNAME"),
            (Lines{"SOSETSECTIONNAME name=\"one.ch3\"", "SOSETSECTIONNAME name=\"three.ch2\""}));
  // One break between the two sections and one at the end; the next line fixes the first at 1,
  // which leaves exactly one for the end.
  EXPECT_EQ(With(r.lines, "SOBREAK code=SO_BREAK_SECTION").size() + With(r.lines, "SO_BREAK_EOF").size(), 2u);
  EXPECT_EQ(Count(r.lines, "SO_BREAK_SECTION"), 1u);
  EXPECT_EQ(r.lines.back(), "SOBREAK code=SO_BREAK_EOF info=0");

  // No chart opens: one section that ends at once.
  const auto none = TraceFile(folder.Write("q.prs", Presentation({"two.ch3"})), 1525);
  ExpectClean(none);
  EXPECT_EQ(Count(none.lines, "SOSETSECTIONTYPE"), 1u);
  EXPECT_EQ(Count(none.lines, "SODRAWOBJECT"), 0u);
}

// The host's policy for the names a presentation gives: the document's
// folder only, by the part after the last separator, in any case.
TEST(Harvard, PresentationFindsChartsBesideIt) {
  sftest::ScratchFolder folder("harvard-names");
  std::filesystem::create_directories(folder.path() / "doc");
  folder.Write("x.ch3", OneGroup({Ellipse(999, 999, 1, 1)}));  // the parent's: never read
  folder.Write("doc/x.ch3", OneGroup({Ellipse(11, 11, 1, 1)}));
  // The three spellings try a full path in capitals, a step up to the parent folder, and the bare
  // name. All must reach doc/x.ch3.
  for (const char* name : {"C:\\DATA\\X.CH3", "../x.ch3", "x.ch3"}) {
    SCOPED_TRACE(name);
    const auto r = TraceFile(folder.Write("doc/p.prs", Presentation({name})), 1525);
    ExpectClean(r);
    EXPECT_EQ(Count(r.lines, "SO_OBJ_ELLIPSE"), 1u);
    // Centre 11 with radius 1 spans 10 to 12. The parent's chart has centre 999 and would show as
    // left=998.
    EXPECT_EQ(Count(r.lines, "left=10 top=12 right=12 bottom=10"), 1u);
    EXPECT_EQ(Count(r.lines, "left=998"), 0u);
  }
}

// A chart of 40000 bytes is read through 40 blocks of 1024 bytes: every
// ellipse comes, the one at 32768 (block 32's first byte) too.
TEST(Harvard, LongChartFileReadBlockByBlock) {
  sftest::ScratchFolder folder("harvard-long");
  std::vector<Bytes> shapes;
  size_t size = 12 + 20 + 20;  // header, frame, group head
  int n = 0;
  // Each ellipse takes 12 bytes, and 4 + 4 are kept free for the group's end record and the
  // chart's. The loop stops at 3328 ellipses, which makes a chart of 39996 bytes, so the resize
  // below adds 4 bytes and cuts nothing off.
  while (size + 12 + 4 + 4 <= 40000) {
    // The number n is spread over both coordinates, so no two ellipses share a rectangle and one
    // read from the wrong bytes would show.
    shapes.push_back(Ellipse(n % 1000, n / 1000, 1, 1));
    size += 12;
    ++n;
  }
  Bytes chart = OneGroup(shapes);
  chart.resize(40000, 0xFF);  // (what follows the end record)
  ASSERT_EQ(chart.size(), 40000u);
  folder.Write("big.ch3", chart);
  const auto r = TraceFile(folder.Write("p.prs", Presentation({"big.ch3"})), 1525);
  ExpectClean(r);
  EXPECT_EQ(Count(r.lines, "SO_OBJ_ELLIPSE"), static_cast<size_t>(n));
  // The ellipse whose record starts at 32768 - 4 + 12k... the one read
  // across and behind the block boundary is drawn from the right bytes.
  const size_t crossing = (32768 - 52) / 12;
  const int cx = static_cast<int>(crossing % 1000);
  const int cy = static_cast<int>(crossing / 1000);
  EXPECT_EQ(Count(r.lines, "left=" + std::to_string(cx - 1) + " top=" + std::to_string(cy + 1) + " right=" +
                               std::to_string(cx + 1) + " "),
            1u);
  // The same chart read directly gives the same drawing.
  const auto direct = TraceFile(folder.path() / "big.ch3", 1523);
  EXPECT_EQ(With(direct.lines, "SODRAWOBJECT"), With(r.lines, "SODRAWOBJECT"));
}

TEST(Harvard, LongNamesAreCut) {
  sftest::ScratchFolder folder("harvard-long-name");
  const std::string longName(100, 'n');
  // The file on disk has the shortened name, so the chart is found only if the 100 bytes are cut
  // to exactly 63.
  folder.Write(std::string(63, 'n'), OneGroup({Ellipse(1, 1, 1, 1)}));
  // The 100-byte name keeps 63 bytes; the record after it is still read.
  const auto r = TraceFile(folder.Write("p.prs", Presentation({longName, "gone.ch3"})), 1525);
  ExpectClean(r);
  EXPECT_EQ(With(r.lines, "SOSETSECTIONNAME"), (Lines{"SOSETSECTIONNAME name=\"" + std::string(63, 'n') + "\""}));
}

TEST(Harvard, DataWithoutEndRecords) {
  sftest::ScratchFolder folder("harvard-no-end");
  folder.Write("a.ch3", Chart3({Frame3(0, 0, 100, 100), Group({Ellipse(1, 1, 1, 1)})}));
  // The group of b has no end record either: the end of the data closes it.
  Bytes b = Chart3({Frame3(0, 0, 100, 100), Rec(612, Join({Words({0, 0, 9, 9}), Bytes(8, 0), Ellipse(2, 2, 1, 1)}))});
  folder.Write("b.ch3", b);
  // The false leaves out the presentation's own end record, so all three files stop without one.
  Bytes prs = Presentation({"a.ch3", "b.ch3"}, false);
  const auto r = TraceFile(folder.Write("p.prs", prs), 1525, BreakPolicy::Every());
  ExpectClean(r);
  EXPECT_EQ(Count(r.lines, "SO_OBJ_ELLIPSE"), 2u);
  EXPECT_EQ(Count(r.lines, "SO_OBJ_XFORMGROUPDONE"), 2u);
  EXPECT_EQ(Count(r.lines, "SO_BREAK_SECTION"), 1u);
  const auto chart = Trace(b);
  ExpectClean(chart);
  EXPECT_EQ(Count(chart.lines, "SO_OBJ_XFORMGROUPDONE"), 1u);
}

// ---- drawing ----

TEST(Harvard, GroupTransformGoesWithTheNextGroupOnly) {
  // The trace gives the factors in 128ths, in another order than the record: 1.5 is scaleX 192,
  // 0.25 is shearY 32, -0.5 is shearX -64 and 0.75 is scaleY 96. The last two floats are the
  // offset, in whole units.
  const Bytes transform = Rec(616, Floats({1.5f, 0.25f, -0.5f, 0.75f, 200.0f, -100.0f}));
  const Bytes chart = Chart3({Frame3(0, 0, 10000, 7500), transform, Group({Ellipse(1, 1, 1, 1)}),
                              Group({Ellipse(2, 2, 1, 1)}), Rec(1, {})});
  const auto r = Trace(chart);
  ExpectClean(r);
  const Lines groups = With(r.lines, "SO_OBJ_XFORMGROUPSTART");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_NE(groups[0].find("count=40 "), std::string::npos) << groups[0];
  EXPECT_NE(groups[0].find("kind=0x00FC center=(0,0) offset=(200,-100) scaleX=192/128 scaleY=96/128 "
                           "shearX=-64/128 shearY=32/128"),
            std::string::npos)
      << groups[0];
  // The plain group start is 12 bytes, against 40 with a transform, so this size shows that the
  // second group did not inherit it.
  EXPECT_NE(groups[1].find("count=12 "), std::string::npos) << groups[1];
}

TEST(Harvard, Shapes) {
  struct Case {
    const char* name;
    Bytes record;
    Lines objects;  // the SODRAWOBJECT lines
  };
  // In the first case the side and the top of the box are the front's edges shifted by the depth,
  // 100 right and 100 up. In the polygon case the first outline is open and gains its first point,
  // 3 becoming 4, while the second already ends where it began and keeps 3. Counts larger than the
  // record give an empty polyline, not points from the records behind it.
  const Case cases[] = {
      {"box in depth, style 6",
       Rec(0x1071, Words({6, 100, 0, 500, 400, 0})),
       {"SODRAWOBJECT code=SO_OBJ_RECTANGLE count=8 data={rect={left=0 top=500 right=400 bottom=0}}",
        "SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_GON count=4}",
        "SODRAWOBJECT code=SO_OBJ_POINTS count=16 points=[(400,500) (400,0) (500,100) (500,600)]",
        "SODRAWOBJECT code=SO_OBJ_POLYDONE count=0 data=null",
        "SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_GON count=4}",
        "SODRAWOBJECT code=SO_OBJ_POINTS count=16 points=[(0,500) (400,500) (500,600) (100,600)]",
        "SODRAWOBJECT code=SO_OBJ_POLYDONE count=0 data=null"}},
      {"bullet 250 is a circle",
       TextBlock("\xfa" "Item", {1000, 2000, 3000, 1000}, 0, 10.0f),
       {"SODRAWOBJECT code=SO_OBJ_ELLIPSE count=8 data={rect={left=1375 top=1625 right=1562 bottom=1438}}"}},
      {"marker type 14 draws nothing",
       Rec(0x10A0, Words({2, 10, 10, 20, 20, 40, 14, 0})),
       {}},
      {"open polygon closed by its first point",
       Rec(0x1061, Words({0, 2, 3, 3, 0, 0, 10, 0, 5, 5, 0, 0, 10, 0, 0, 0})),
       {"SODRAWOBJECT code=SO_OBJ_GROUPSTART count=12 data={size=12 bounds={left=0 top=7500 right=10000 bottom=0} "
        "flags=0x0000}",
        "SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_GON count=4}",
        "SODRAWOBJECT code=SO_OBJ_POINTS count=16 points=[(0,0) (10,0) (5,5) (0,0)]",
        "SODRAWOBJECT code=SO_OBJ_POLYDONE count=0 data=null", "SODRAWOBJECT code=SO_OBJ_SUBPATHDONE count=0 data=null",
        "SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_GON count=3}",
        "SODRAWOBJECT code=SO_OBJ_POINTS count=12 points=[(0,0) (10,0) (0,0)]",
        "SODRAWOBJECT code=SO_OBJ_POLYDONE count=0 data=null", "SODRAWOBJECT code=SO_OBJ_SUBPATHDONE count=0 data=null",
        "SODRAWOBJECT code=SO_OBJ_GROUPDONE count=0 data=null",
        "SODRAWOBJECT code=SO_OBJ_GROUPPAINT count=2 data={mode=SO_PAINT_FILLOUTLINE}"}},
      {"counts past the record",
       Rec(0x1050, Words({0, 30000, 60000})),
       {"SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_LINE count=0}",
        "SODRAWOBJECT code=SO_OBJ_POLYDONE count=0 data=null"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Trace(OneGroup({c.record}));
    ExpectClean(r);
    // The first and last objects belong to the group that OneGroup puts around the record. With
    // them gone, the list must match exactly and in order, so a surplus object fails as well as a
    // missing one.
    Lines objects = With(r.lines, "SODRAWOBJECT");
    objects.erase(objects.begin());  // the group
    objects.pop_back();
    EXPECT_EQ(objects, c.objects);
  }
}

// 300 markers, the host stopping at the third break: the read goes on to
// the record's own break, and every marker comes once.
TEST(Harvard, StopsInsideARecordTakeEffectAtItsEnd) {
  ByteWriter w;
  w.Word(300);
  for (int i = 0; i < 300; ++i) w.Word(static_cast<uint16_t>(i)).Word(7);
  w.Word(8).Word(1).Word(1);
  const Bytes chart = OneGroup({Rec(0x10A0, w.bytes()), Ellipse(1, 1, 1, 1)});
  const auto solo = Trace(chart);
  ExpectClean(solo);
  EXPECT_EQ(Count(solo.lines, "SO_OBJ_RECTANGLE"), 300u);
  EXPECT_EQ(Count(solo.lines, "points=["), 3u);  // the connecting line in 128, 128, 44
  for (const BreakPolicy policy : {BreakPolicy::EveryNth(3), BreakPolicy::Every()}) {
    const auto r = Trace(chart, 1523, policy);
    ExpectClean(r);
    // Only the drawn objects are compared, not the breaks or attributes. A marker lost or repeated
    // across a stop would make the lists differ.
    EXPECT_EQ(With(r.lines, "SODRAWOBJECT"), With(solo.lines, "SODRAWOBJECT"));
  }
}

TEST(Harvard, TextBlocks) {
  const std::string long2000(2000, 'x');
  const auto r = Trace(OneGroup({TextBlock(long2000, {0, 100, 200, 0}), Ellipse(7, 7, 1, 1)}));
  ExpectClean(r);
  const Lines runs = With(r.lines, "SO_OBJ_TEXTRUN");
  ASSERT_EQ(runs.size(), 1u);
  // The run is cut at 1023 characters although the block holds 2000.
  EXPECT_NE(runs[0].find("count=1028 data={count=1023}"), std::string::npos) << runs[0].substr(0, 80);
  EXPECT_EQ(Count(r.lines, "left=6 top=8 right=8 bottom=6"), 1u);  // the record after it is in step

  // The literal is split after \xfd because a hex escape takes in every hex digit that follows,
  // and B is one. The text expected below turns \xfd into a hyphen, \xfc into an asterisk and the
  // newline into a space.
  const auto styled = Trace(OneGroup({TextBlock("A\xfd" "B\xfc\n", {0, 100, 200, 0}, 0x6201, 10.0f)}));
  ExpectClean(styled);
  EXPECT_EQ(Count(styled.lines, "chars=\"A-B* \\x00\\x00\\x00\""), 1u);
  // Size 10 gives the height 750 checked below, so the right edge moves from 200 to 200 + 2 x 750
  // = 1700.
  EXPECT_EQ(Count(styled.lines, "right=1700 bottom=0"), 1u);  // left aligned: widened by twice the height
  EXPECT_EQ(Count(styled.lines, "height=750 width=0 escapement=0 orientation=0 weight=700 italic=1 underline=1"), 1u);
}

TEST(Harvard, SymbolRecords) {
  // Record 12 announces 3 points, record 16 wants 5 of them: 3 go out.
  ByteWriter object;
  object.Word(20).Word(0).Word(1).Word(0).Word(0);  // fill kind 1: no bytes; no extra points
  object.Bytes(Words({12, 3, 16, 5, 0, 1, 1, 2, 2, 3, 3}));
  object.Bytes(Words({19})).Word(30);
  const Bytes withEnd = Chart2({Frame2(0, 5000), Rec(300, object.bytes()), Rec(1, {})});
  const auto r = Trace(withEnd);
  ExpectClean(r);
  // The closing brace belongs to the pattern: without it a count of 30 or more starting with 3
  // would match too.
  EXPECT_EQ(Count(r.lines, "kind=SO_POLY_LINE count=3}"), 1u);

  // An object without its type 19 ends with the record; what follows is read.
  ByteWriter open;
  open.Word(20).Word(0).Word(1).Word(0).Word(0).Bytes(Words({23, 50, 50, 10, 10, 0, 1}));
  const Bytes noEnd = Chart2({Frame2(0, 5000), Rec(300, open.bytes()),
                              Rec(34, Join({Words({0}), Bytes{3, 'E', 'n', 'd', 0, 0}})), Rec(1, {})});
  for (const BreakPolicy policy : {BreakPolicy::Sections(), BreakPolicy::Every()}) {
    const auto t = Trace(noEnd, 1524, policy);
    ExpectClean(t);
    EXPECT_EQ(Count(t.lines, "SO_OBJ_ELLIPSE"), 1u);
    EXPECT_EQ(Count(t.lines, "chars=\"End\""), 1u);
  }
}

// Two documents of one loaded plug-in read turn about: each reads through
// its own byte source and gives what it gives alone.
TEST(Harvard, ChartAndPresentationOpenAtOnce) {
  sftest::ScratchFolder folder("harvard-two");
  std::vector<Bytes> many;
  // The two sets differ in centre and radius, so an ellipse that strayed into the other document's
  // trace would be noticed.
  for (int i = 0; i < 40; ++i) many.push_back(Ellipse(i, i, 1, 1));
  folder.Write("c.ch3", OneGroup(many));
  std::vector<Bytes> other;
  for (int i = 0; i < 40; ++i) other.push_back(Ellipse(500 + i, 500, 2, 2));
  folder.Write("inner.ch3", OneGroup(other));
  const auto prs = folder.Write("p.prs", Presentation({"inner.ch3", "inner.ch3"}));
  const auto chart = folder.path() / "c.ch3";
  const auto soloChart = TraceFile(chart, 1523, BreakPolicy::Every());
  const auto soloShow = TraceFile(prs, 1525, BreakPolicy::Every());

  std::string error;
  auto f1 = sf::host::OsFile::Open(chart, &error);
  auto f2 = sf::host::OsFile::Open(prs, &error);
  // (The sinks outlive the documents, which call them as they close.)
  sf::host::TraceSink ta;
  sf::host::TraceSink tb;
  // Locals are destroyed in reverse order, so the documents also go before f1 and f2, the files
  // they were made from.
  sf::host::Document a(Plugin(), *f1);
  sf::host::Document b(Plugin(), *f2);
  a.AddSink(&ta);
  b.AddSink(&tb);
  a.SetPolicy(BreakPolicy::Every());
  b.SetPolicy(BreakPolicy::Every());
  ASSERT_TRUE(b.Open(1525, prs.string()));
  ASSERT_TRUE(a.Open(1523, chart.string()));
  // A failed step counts as done too; otherwise the loop below would never end. The failure then
  // shows in the comparison of the lines.
  auto step = [](sf::host::Document& d) {
    const auto s = d.Step();
    return s == sf::host::StepResult::Ended || s == sf::host::StepResult::Failed;
  };
  bool aDone = false;
  bool bDone = false;
  // One step each in turn, until one document finishes; the other then goes on alone, since they
  // need not take the same number of steps.
  while (!aDone || !bDone) {
    if (!aDone) aDone = step(a);
    if (!bDone) bDone = step(b);
  }
  EXPECT_EQ(ta.lines(), soloChart.lines);
  EXPECT_EQ(tb.lines(), soloShow.lines);
}

}  // namespace
