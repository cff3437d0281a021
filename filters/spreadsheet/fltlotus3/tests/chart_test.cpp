// Charts: the set-up (records, texts, layout), the value scale and its
// labels, number and date texts, every renderer, stops at the drawing's
// breaks and returns to them, and damaged charts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chart_builder.hpp"
#include "sf/conformance/conformance.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using sf::host::BreakPolicy;
using sf::host::TraceResult;
using wk3::Builder;
using wk3::Bytes;
using wk3::ChartSheet;

constexpr uint16_t kRelease3 = 1403;

TraceResult Read(const Bytes& bytes, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(LOTUS3_PLUGIN, bytes, kRelease3, policy);
}

// The drawing: objects and attributes.
std::vector<std::string> Drawing(const TraceResult& r) {
  return sftest::TraceLinesOf(r.lines, {"SODRAWOBJECT", "SOSETDRAWATTR"});
}

std::vector<std::string> Objects(const TraceResult& r, const std::string& what) {
  std::vector<std::string> out;
  for (const std::string& l : r.lines) {
    if (l.find("SODRAWOBJECT") != std::string::npos && l.find(what) != std::string::npos) out.push_back(l);
  }
  return out;
}

// The characters of the text objects of a kind, in order.
std::vector<std::string> Texts(const TraceResult& r, const std::string& object = "SO_OBJ_TEXTAT") {
  std::vector<std::string> out;
  for (const std::string& l : Objects(r, object)) {
    const size_t at = l.find("chars=\"");
    if (at != std::string::npos) out.push_back(l.substr(at + 7, l.rfind('"') - at - 7));
  }
  return out;
}


// The first value of a field in a trace line ("left=" gives the number
// after it).
int Field(const std::string& line, const std::string& name) {
  const size_t data = line.find("data={");
  const size_t at = line.find(name + "=", data == std::string::npos ? 0 : data);
  return at == std::string::npos ? -99999 : std::atoi(line.c_str() + at + name.size() + 1);
}

std::string Rect(const std::string& line) {
  return std::to_string(Field(line, "left")) + "," + std::to_string(Field(line, "top")) + "," +
         std::to_string(Field(line, "right")) + "," + std::to_string(Field(line, "bottom"));
}

std::vector<int> FontHeights(const TraceResult& r) {
  std::vector<int> out;
  for (const std::string& l : r.lines) {
    if (l.find("SO_DRAWATTR_FONT") != std::string::npos) out.push_back(Field(l, "height"));
  }
  return out;
}

size_t Count(const TraceResult& r, const std::string& what) {
  return static_cast<size_t>(std::count_if(r.lines.begin(), r.lines.end(),
                                           [&](const std::string& l) { return l.find(what) != std::string::npos; }));
}

ChartSheet Columns() {
  ChartSheet c;
  c.chart.name = "Sales";
  c.series = {{10, 25, 47}, {5, 20, 30}};
  c.categories = {"Q1", "Q2", "Q3"};
  c.legends = {"North", "South"};
  c.title = "Takings";
  return c;
}

ChartSheet Pie(std::vector<double> values) {
  ChartSheet c;
  c.chart.name = "Shares";
  c.chart.type = 4;
  c.chart.settings = 0x2000;  // the legend beside the pie
  c.series = {std::move(values)};
  c.categories = {"Red", "Green", "Blue"};
  return c;
}

// The value axis: its labels (the texts right-aligned on the baseline).
std::vector<std::string> AxisLabels(const TraceResult& r) {
  std::vector<std::string> out;
  for (const std::string& l : Objects(r, "SO_OBJ_TEXTAT")) {
    if (l.find("align=26") == std::string::npos) continue;
    const size_t at = l.find("chars=\"");
    out.push_back(l.substr(at + 7, l.rfind('"') - at - 7));
  }
  return out;
}

TEST(Lotus3ChartScale, ValueAxesAndTheirLabels) {
  struct Case {
    std::vector<double> values;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {{10, 25, 47}, {"0", "10", "20", "30", "40", "50"}},
      {{0.5, 3}, {"0.0e(1)", "5.0e(1)", "1.00", "1.5", "2.00", "2.5", "3.00"}},
      {{-20, 40}, {"(20)", "(10)", "0", "10", "20", "30", "40"}},
      // All zero: a maximum of 1 in four steps of 0.25, rounded to 0.3.
      {{0, 0}, {"0.0e(1)", "3.0e(1)", "6.0e(1)", "9.0e(1)"}},
  };
  for (const Case& c : cases) {
    ChartSheet chart;
    chart.series = {c.values};
    const TraceResult r = Read(wk3::ChartFile({chart}));
    EXPECT_EQ(AxisLabels(r), c.labels) << c.values.size() << " " << c.values[0];
  }
}

TEST(Lotus3ChartSetUp, TextSizesAndTheChartFont) {
  struct Case {
    uint8_t codes[3];
    int title, font;  // the first title's font height, the chart font
  };
  // The plot runs from the title's bottom + sz2 to 8000 - 2 sz1; sizes 1260,
  // 2620 and 400 leave it 1500 high: a chart font of 100.
  const Case cases[] = {{{0, 0, 0}, 750, 5100 / 15}, {{5, 0, 0}, 500, 5850 / 15}, {{24, 58, 0}, 1260, 100}};
  for (const Case& c : cases) {
    ChartSheet chart = Columns();
    chart.legends.clear();
    for (int i = 0; i < 3; ++i) chart.chart.sizes[i] = c.codes[i];
    const TraceResult r = Read(wk3::ChartFile({chart}));
    const std::vector<int> fonts = FontHeights(r);
    ASSERT_GE(fonts.size(), 2u);
    EXPECT_EQ(fonts[0], c.font);
    EXPECT_EQ(fonts[1], c.title);
  }
}

// A first note of 10 characters, sz3 400 and notes settings 0: the notes
// box; three legend texts of 5, 8 and 3 characters: the legend box and the
// plot's right edge; one title with sz1 750 and sz2 550: the plot's top.
TEST(Lotus3ChartSetUp, NotesLegendTitleAndPlotBoxes) {
  ChartSheet chart;
  chart.series = {{1, 2}, {2, 3}, {3, 4}};
  chart.legends = {"North", "Southern", "Sea"};
  chart.title = "Title";
  chart.note = "ten chars!";
  Builder b;
  b.Bof(0x1000, 1, 0, 3).NotesSettings(0, 0, 0);
  wk3::AddChart(b, chart);
  wk3::AddCells(b, chart);
  const TraceResult r = Read(b.End().Take());
  const std::vector<std::string> rects = Objects(r, "SO_OBJ_RECTANGLE");
  auto has = [&](const std::string& box) {
    return std::any_of(rects.begin(), rects.end(), [&](const std::string& l) { return Rect(l) == box; });
  };
  EXPECT_TRUE(has("200,7467,2400,7867"));   // notes
  EXPECT_TRUE(has("7800,3400,9800,4600"));  // legend
  // The plot: left W / 6, top 850 + 550, right 7800 - 400, bottom notes top - sz1.
  EXPECT_TRUE(has("1666,1400,7400,6717"));
  // The title frame runs from the title box's top to its bottom.
  EXPECT_TRUE(std::any_of(rects.begin(), rects.end(), [](const std::string& l) {
    return Field(l, "top") == 100 && Field(l, "bottom") == 850;
  }));
}

// Range names 'G' with n = 34, 35, 38 give series G its data range, its
// data-label flag and its legend cell; 'H' with n = 39, 40, 43 the same for
// series H. Series A to F are not named: the legend lists G and H only.
TEST(Lotus3ChartSetUp, RangeNamesOfTheLaterSeries) {
  Builder b;
  b.Bof(0x1000, 2, 0, 8);
  b.ChartRange(2, 'G', 34, 0, 7, 1, 7).ChartCell(2, 'G', 35, 0, 0).ChartCell(2, 'G', 38, 2, 7);
  b.ChartRange(2, 'G', 39, 0, 8, 1, 8).ChartCell(2, 'G', 40, 0, 0).ChartCell(2, 'G', 43, 2, 8);
  b.Chart(Builder::ChartRecord{});
  b.Number(0, 0, 7, 4).Number(0, 0, 8, 6);
  b.Number(1, 0, 7, 5).Number(1, 0, 8, 7);
  b.Label(2, 0, 7, "'Gee").Label(2, 0, 8, "'Aitch");
  const TraceResult r = Read(b.End().Take());
  const std::vector<std::string> texts = Texts(r);
  for (const char* want : {"Gee", "Aitch", "4", "5", "6", "7"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want;
  }
  // The plot and the legend box, two bars a category, two legend keys.
  EXPECT_EQ(Objects(r, "SO_OBJ_RECTANGLE").size(), 2u + 4u + 2u);
}

// Data labels: the number texts by the cell's format (row records give
// the formats of the cells' columns).
TEST(Lotus3ChartTexts, NumberAndDateTexts) {
  Builder b;
  b.Bof(0x1000, 5, 0, 1);
  b.ChartRange(2, 0x39, 0, 0, 1, 5, 1).ChartCell(2, 0x40, 0, 0, 0);
  b.Chart(Builder::ChartRecord{});
  const uint8_t formats[6] = {0x71, 0x22, 0x22, 0x00, 0x72, 0x71};
  for (uint16_t row = 0; row < 6; ++row) b.RowFormats(0, row, {{0x71}, {formats[row]}});
  b.Number(0, 0, 1, -2).Number(1, 0, 1, 1234.56).Number(2, 0, 1, -1234.56);
  b.Number(3, 0, 1, 1234567).Number(4, 0, 1, 35065).Number(5, 0, 1, -2.5);
  const TraceResult r = Read(b.End().Take());
  std::vector<std::string> labels;
  for (const std::string& l : Objects(r, "SO_OBJ_TEXTAT")) {
    if (l.find("align=14") == std::string::npos && l.find("align=6") == std::string::npos) continue;
    const size_t at = l.find("chars=\"");
    labels.push_back(l.substr(at + 7, l.rfind('"') - at - 7));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"(2)", "$1,235.00", "($1,235.00)", "1,234,567", "01/01/96", "(3)"}));
}

TEST(Lotus3ChartLegend, EmptyTextsAreNamedByTheirLetter) {
  ChartSheet chart = Columns();
  chart.series.push_back({1, 2, 3});
  chart.legends = {"", "South", ""};
  const std::vector<std::string> texts = Texts(Read(wk3::ChartFile({chart})));
  for (const char* want : {"Data A", "South", "Data C"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end()) << want;
  }
}

// A chart naming series A and C: B's slot stays empty, C is drawn, and
// the legend holds two entries in a box of two rows.
TEST(Lotus3ChartLegend, SeriesThatWereNamed) {
  ChartSheet chart = Columns();
  chart.series = {{1, 2}, {3, 4}, {5, 6}};
  chart.named = {0, 2};
  chart.legends = {"Ay", "Bee", "Sea"};
  const TraceResult r = Read(wk3::ChartFile({chart}));
  const std::vector<std::string> texts = Texts(r);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Ay"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Sea"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Bee"), texts.end());
  EXPECT_EQ(Count(r, "color=0x01000003"), 0u);  // series B's colour
  EXPECT_GT(Count(r, "color=0x01000004"), 0u);  // series C's
  // sz3 400: two rows of 400 around the middle.
  const std::vector<std::string> rects = Objects(r, "SO_OBJ_RECTANGLE");
  EXPECT_TRUE(std::any_of(rects.begin(), rects.end(), [](const std::string& l) {
    return Field(l, "top") == 3600 && Field(l, "bottom") == 4400 && Field(l, "right") == 9800;
  }));
}

TEST(Lotus3ChartPie, PercentagesAddUpAndLostSlicesLeaveTheLegend) {
  const TraceResult thirds = Read(wk3::ChartFile({Pie({1, 1, 1})}));
  // Settings bit 13 (the legend) also keeps the names off the slices.
  EXPECT_EQ(Texts(thirds, "SO_OBJ_CHARTLABEL"), (std::vector<std::string>{"(33.3%)", "(33.4%)", "(33.3%)"}));
  EXPECT_EQ(Objects(thirds, "SO_OBJ_PIEANGLES").size(), 3u);
  const TraceResult one = Read(wk3::ChartFile({Pie({3, 0, -2})}));
  EXPECT_EQ(Objects(one, "SO_OBJ_PIEANGLES").size(), 1u);
  const std::vector<std::string> legend = Texts(one);
  EXPECT_EQ(legend, (std::vector<std::string>{"Red"}));
}

TEST(Lotus3ChartAreas, PolygonsAndTheirPoints) {
  ChartSheet two;
  two.chart.type = 0;
  two.chart.option = 4;  // a line chart drawn as areas
  two.series = {{1, 2, 3}, {2, 2, 2}};
  const TraceResult r = Read(wk3::ChartFile({two}));
  const std::vector<std::string> starts = Objects(r, "SO_OBJ_POLYSTART");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(Field(starts[0], "count"), 5);
  EXPECT_EQ(Field(starts[1], "count"), 6);
}

TEST(Lotus3ChartAreas, TwoHundredCategoriesDrawTheFirst128) {
  ChartSheet wide;
  wide.chart.type = 10;
  wide.series = {std::vector<double>(200, 1.0), std::vector<double>(200, 2.0)};
  const TraceResult r = Read(wk3::ChartFile({wide}));
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  // 128 categories: the first series closed at the last of them (130
  // points), the second over the first (256).
  const std::vector<std::string> starts = Objects(r, "SO_OBJ_POLYSTART");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(Field(starts[0], "count"), 130);
  EXPECT_EQ(Field(starts[1], "count"), 256);
  for (const std::string& l : Objects(r, "SO_OBJ_POINTS")) EXPECT_LE(Field(l, "count"), 128 * 4) << l;
}

// A host answering 1 at every break: a column chart in three reads (axes,
// bars, labels), a pie in one; two charts end with breaks 3 and 2.
TEST(Lotus3ChartSteps, ReadsOfAStoppingHost) {
  const TraceResult columns = Read(wk3::ChartFile({Columns(), Pie({1, 2, 3})}), BreakPolicy::Every());
  EXPECT_TRUE(columns.faults.empty()) << columns.faults.front();
  std::vector<std::string> breaks;
  bool inChart = false;
  for (const std::string& l : columns.lines) {
    if (l.find("SO_SECTION_VECTOR") != std::string::npos) inChart = true;
    if (inChart && sftest::IsCall(l, "SOBREAK")) breaks.push_back(l.substr(l.find("code=") + 5));
  }
  EXPECT_EQ(breaks, (std::vector<std::string>{"SO_BREAK_VECTORRECORD info=0", "SO_BREAK_VECTORRECORD info=0",
                                              "SO_BREAK_VECTORRECORD info=0", "SO_BREAK_SECTION info=0",
                                              "SO_BREAK_VECTORRECORD info=0", "SO_BREAK_EOF info=0"}));
}

// The chart documents of the golden traces and the conformance runs.
struct Fixture {
  const char* file;
  Bytes bytes;
};

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> out;
  ChartSheet columns = Columns();
  columns.dataLabels = 3;
  columns.note = "Figures in thousands";
  out.push_back({"chart_columns.wk3", wk3::ChartFile({columns})});
  ChartSheet columns3d = Columns();
  columns3d.chart.settings = 1;
  columns3d.series[1][1] = -12;
  columns3d.dataLabels = 1;
  out.push_back({"chart_columns3d.wk3", wk3::ChartFile({columns3d})});
  ChartSheet stacked = Columns();
  stacked.chart.stacked = 1;
  stacked.chart.settings = 2;
  stacked.series.push_back({8, -4, 6});
  stacked.legends.push_back("West");
  stacked.dataLabels = 7;
  stacked.chart.fills[1] = 3;  // hatched
  out.push_back({"chart_stacked.wk3", wk3::ChartFile({stacked})});
  ChartSheet pie = Pie({1, 1, 1});
  pie.chart.settings = 0;  // percentages and names, no legend
  out.push_back({"chart_pie.wk3", wk3::ChartFile({pie})});
  ChartSheet pie3d = Pie({3, 5, 2});
  pie3d.chart.settings = 0x3001;  // 3-D, value texts, the legend
  pie3d.title = "Shares";
  out.push_back({"chart_pie3d.wk3", wk3::ChartFile({pie3d})});
  ChartSheet lines = Columns();
  lines.chart.type = 0;
  lines.dataLabels = 1;
  lines.subtitle = "by quarter";
  out.push_back({"chart_lines.wk3", wk3::ChartFile({lines})});
  ChartSheet xy = Columns();
  xy.chart.type = 2;
  xy.chart.option = 2;
  out.push_back({"chart_xy.wk3", wk3::ChartFile({xy})});
  ChartSheet areas = Columns();
  areas.chart.type = 10;
  areas.dataLabels = 2;
  out.push_back({"chart_areas.wk3", wk3::ChartFile({areas})});
  ChartSheet table = Columns();
  table.chart.settings = 4;
  table.note = "Data table";
  out.push_back({"chart_table.wk3", wk3::ChartFile({table})});
  ChartSheet markers;
  markers.chart.type = 0;
  markers.chart.name = "Markers";
  for (int k = 0; k < 24; ++k) {
    markers.series.push_back({double(k), double(k + 1)});
    markers.symbols.push_back(static_cast<uint8_t>(k + 1));
  }
  markers.legends = {"one"};
  out.push_back({"chart_markers.wk3", wk3::ChartFile({markers})});
  ChartSheet extremes;
  extremes.series = {{1e30, -1e30, 1e-30, 0}, {-3e9, 3e9, 2.5e9, -1e-300}};
  extremes.dataLabels = 3;
  extremes.categories = {"a", "b", "c", "d"};
  ChartSheet extremePie = Pie({1e30, 1e-30, 3e9});
  out.push_back({"chart_extremes.wk3", wk3::ChartFile({extremes, extremePie})});
  return out;
}

TEST(Lotus3ChartFixtures, PassTheChecks) {
  for (const Fixture& f : Fixtures()) {
    const auto report = sf::conformance::CheckAll({LOTUS3_PLUGIN, kRelease3}, {f.file, f.bytes},
                                                  sf::conformance::Scale::FromEnvironment());
    EXPECT_TRUE(report.ok()) << f.file << "\n" << report.Text();
  }
}

// Past 1 MB of cells the walks read the file instead of the gathered
// cells: a chart among 45 000 other cells (out of its ranges) draws what it
// draws alone.
TEST(Lotus3ChartCells, WalksOverTheFileDrawTheSame) {
  ChartSheet stacked = Columns();
  stacked.chart.stacked = 1;
  stacked.series.push_back({8, -4, 6});
  stacked.dataLabels = 7;
  ChartSheet lines = Columns();
  lines.chart.type = 0;
  lines.dataLabels = 1;
  ChartSheet areas = Columns();
  areas.chart.type = 10;
  for (const ChartSheet& chart : {Columns(), stacked, lines, areas, Pie({1, 2, 3})}) {
    Builder small;
    small.Bof(0x1000, 8191, 0, 9);
    wk3::AddChart(small, chart);
    wk3::AddCells(small, chart);
    Builder big;
    big.Bof(0x1000, 8191, 0, 9);
    wk3::AddChart(big, chart);
    wk3::AddCells(big, chart);
    for (uint16_t row = 0; row < 7500; ++row) {
      for (uint8_t column = 4; column < 10; ++column) big.Small(row, 0, column, 0x0010);
    }
    const TraceResult a = Read(small.End().Take());
    const TraceResult b = Read(big.End().Take());
    const std::vector<std::string> da = Drawing(a);
    const std::vector<std::string> db = Drawing(b);
    EXPECT_GT(da.size(), 20u) << chart.chart.type;
    EXPECT_EQ(da, db) << chart.chart.type;
  }
}

// The first 32 charts of a file are drawn; later ones are named sections
// with nothing drawn.
TEST(Lotus3ChartSteps, ChartsPastThe32ndAreNotDrawn) {
  std::vector<ChartSheet> charts(34, Columns());
  charts[33].chart.name = "Last";
  const TraceResult r = Read(wk3::ChartFile(charts));
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(Count(r, "SODEFINEVECTOR"), 34u);
  EXPECT_EQ(Count(r, "name=\"Last\""), 1u);
  EXPECT_EQ(Count(r, "SO_BREAK_VECTORRECORD"), 32u * 3u);
}

// Inputs the fuzzer found, each with what it showed: they read to the end
// under every check.
TEST(Lotus3ChartFindings, ReadCleanly) {
  struct Finding {
    const char* file;
    const char* what;
  };
  const Finding findings[] = {
      // Line markers at the drawing's edge: sums of coordinates overflowed.
      {"chart_far_markers.wk3", "SO_OBJ_RECTANGLE"},
      // A pie whose percentages divided by a total of no finite size.
      {"chart_pie_no_total.wk3", "SO_OBJ_PIEANGLES"},
  };
  for (const Finding& f : findings) {
    std::ifstream in(std::filesystem::path(LOTUS3_FIXTURES_DIR) / f.file, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << f.file;
    const TraceResult r = Read(bytes);
    EXPECT_TRUE(r.opened) << f.file;
    EXPECT_TRUE(r.faults.empty()) << f.file << ": " << r.faults.front();
    EXPECT_GT(Objects(r, f.what).size(), 0u) << f.file;
    const auto report = sf::conformance::CheckAll({LOTUS3_PLUGIN, kRelease3}, {f.file, bytes},
                                                  sf::conformance::Scale::FromEnvironment());
    EXPECT_TRUE(report.ok()) << f.file << "\n" << report.Text();
  }
}

// Every marker kind draws its shape: 24 series of lines with symbols.
TEST(Lotus3ChartMarkers, EveryKindDrawsItsShape) {
  const TraceResult r = Read(Fixtures()[9].bytes);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_GT(Objects(r, "SO_OBJ_ELLIPSE").size(), 0u);
  EXPECT_GT(Objects(r, "SO_OBJ_POLYSTART").size(), 0u);
  // The star: a polygon of 12 points.
  EXPECT_GT(Count(r, "data={kind=SO_POLY_GON count=12}"), 0u);
}

TEST(Lotus3ChartFixtures, StoredFixturesAreWhatTheBuilderMakes) {
  for (const Fixture& f : Fixtures()) {
    std::ifstream in(std::filesystem::path(LOTUS3_FIXTURES_DIR) / f.file, std::ios::binary);
    const Bytes stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, f.bytes) << f.file;
  }
}

// LOTUS3_WRITE_FIXTURES=DIR writes the chart documents.
TEST(Lotus3ChartFixtures, Write) {
  const char* dir = std::getenv("LOTUS3_WRITE_FIXTURES");
  if (dir == nullptr) GTEST_SKIP() << "set LOTUS3_WRITE_FIXTURES to a folder";
  for (const Fixture& f : Fixtures()) {
    std::ofstream(std::filesystem::path(dir) / f.file, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
  }
}

// Prints the trace of a chart (for looking at one while working on it).
TEST(Lotus3ChartDump, DISABLED_Print) {
  const TraceResult r = Read(wk3::ChartFile({Columns()}));
  for (const auto& l : Drawing(r)) std::printf("%s\n", l.c_str());
}

}  // namespace
