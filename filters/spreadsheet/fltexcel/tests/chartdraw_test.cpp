// The chart builder: every chart type drawn from its data cells, what a
// stop at any break leaves to the next read, labels from cells, fonts, and
// damaged or degenerate charts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "biff_builder.hpp"
#include "chart_builder.hpp"
#include "sf/conformance/conformance.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using biff::Bytes;
using biff::ChartKind;
using biff::ChartSpec;
using sf::host::BreakPolicy;
using sf::host::TraceResult;

// The file id must match the level of the document: this one goes with the level-4 charts that
// Spec yields, kExcel5 with the level-5 workbook from Charts5.
constexpr uint16_t kChart4 = 1531;
constexpr uint16_t kExcel5 = 1424;

TraceResult Read(const Bytes& bytes, uint16_t fileId, BreakPolicy policy = BreakPolicy::Sections()) {
  return sf::host::TraceDocument(EXCEL_PLUGIN, bytes, fileId, policy);
}

// The drawing: objects and attributes, without the breaks between them.
std::vector<std::string> Drawing(const TraceResult& r) {
  return sftest::TraceLinesOf(r.lines, {"SODRAWOBJECT", "SOSETDRAWATTR"});
}

// Counts lines that contain the text, not occurrences, so a line that holds it twice counts once.
size_t Count(const std::vector<std::string>& lines, const std::string& what) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; }));
}

// The characters of the text objects, in order.
std::vector<std::string> Texts(const std::vector<std::string>& lines, const std::string& object) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    if (l.find(object) == std::string::npos) continue;
    const size_t at = l.find("chars=\"");
    // The 7 is the length of chars=" and the text runs to the last quote on the line, so quotes
    // inside the text survive. With the field at 20 and the last quote at 29, the text starts at
    // 27 and is 2 characters long.
    if (at != std::string::npos) out.push_back(l.substr(at + 7, l.rfind('"') - at - 7));
  }
  return out;
}

// Each inner vector is one series and each position in it one category. Four names are set
// whatever the number of series; a test with more series clears them.
ChartSpec Spec(ChartKind kind, std::vector<std::vector<double>> values) {
  ChartSpec s;
  s.kind = kind;
  s.values = std::move(values);
  s.names = {"North", "South", "East", "West"};
  return s;
}

// The charts the golden traces and the conformance runs keep.
struct Named {
  // The name serves both as the file written by the fixture test and as the label in failure
  // messages, so it must be unique in the list.
  const char* file;
  ChartSpec spec;
};

std::vector<Named> Fixtures() {
  // Three series of four categories. The single -5 makes the charts that share this table draw
  // below zero as well.
  const std::vector<std::vector<double>> table = {{3, 47, 12, 20}, {10, 25, -5, 30}, {8, 14, 22, 6}};
  std::vector<Named> out;
  ChartSpec columns = Spec(ChartKind::Columns, table);
  columns.categories = {"Q1", "Q2", "Q3", "Q4"};
  columns.dataLabels = 1;
  columns.legend = 3;
  columns.gridlines = true;
  columns.title = "Columns";
  out.push_back({"chart4_columns.xlc", columns});
  ChartSpec columns3d = Spec(ChartKind::Columns, table);
  columns3d.threeD = true;
  out.push_back({"chart4_columns3d.xlc", columns3d});
  ChartSpec stacked = Spec(ChartKind::Stacked, table);
  stacked.dataLabels = 1;
  stacked.threeD = true;
  stacked.legend = 0;
  out.push_back({"chart4_stacked.xlc", stacked});
  ChartSpec lines = Spec(ChartKind::Lines, table);
  lines.marker = 1;
  lines.legend = 3;
  out.push_back({"chart4_lines.xlc", lines});
  ChartSpec scatter = Spec(ChartKind::Scatter, {{1, 4, 9, 16}, {2, 3, 5, 7}});
  scatter.marker = 2;
  out.push_back({"chart4_scatter.xlc", scatter});
  ChartSpec areas = Spec(ChartKind::Areas, {{3, 7, 12, 20}, {10, 25, 5, 30}});
  areas.dataLabels = 1;
  out.push_back({"chart4_areas.xlc", areas});
  ChartSpec combination = Spec(ChartKind::Combination, table);
  combination.dataLabels = 1;
  combination.legend = 3;
  out.push_back({"chart4_combination.xlc", combination});
  // The values add up to 100, so each is also its own percentage: 30 is 30% of the pie.
  ChartSpec pie = Spec(ChartKind::Pie, {{30, 20, 40, 10}});
  pie.categories = {"Rent", "Food", "Fuel", "Fun"};
  pie.dataLabels = 6;
  pie.legend = 3;
  out.push_back({"chart4_pie.xlc", pie});
  ChartSpec pie3d = Spec(ChartKind::Pie, {{30, 20, 40, 10}});
  pie3d.threeD = true;
  pie3d.dataLabels = 2;
  out.push_back({"chart4_pie3d.xlc", pie3d});
  return out;
}

// A level-5 workbook: a worksheet with an embedded chart, a chart sheet of
// stacked columns, one of a pie with a title in the workbook's second font
// (the first font is named "MS Sans Serif") and one of areas: returns to
// places inside each after reading the others.
Bytes Charts5() {
  biff::Builder globals(5);
  // The title font of the pie sheet below is 2, and a level-5 chart takes that number less 1, so
  // it means Font(1), Times New Roman.
  globals.Font(0, "MS Sans Serif").Font(1, "Times New Roman").Xf(0, 0).Xf(0, 0);
  ChartSpec embedded = Spec(ChartKind::Columns, {{1, 2, 3}, {3, 2, 1}});
  // Each chart in the workbook has to be given level 5 by hand, because Spec doesn't set a level.
  embedded.level = 5;
  ChartSpec stacked = Spec(ChartKind::Stacked, {{5, 10, 15}, {20, -5, 5}, {1, 2, 3}});
  stacked.level = 5;
  stacked.dataLabels = 1;
  stacked.title = "Stacked";
  ChartSpec pie = Spec(ChartKind::Pie, {{1, 1, 1}});
  pie.level = 5;
  pie.dataLabels = 2;
  pie.legend = 0;
  pie.title = "Thirds";
  pie.titleFont = 2;
  ChartSpec areas = Spec(ChartKind::Areas, {{4, 8, 2, 6, 9}, {1, 3, 5, 2, 2}, {2, 2, 2, 2, 2}});
  areas.level = 5;
  areas.legend = 3;
  biff::Builder sheet(5);
  // The chart's bytes go in whole between the last cell and the sheet's EOF, which is what makes
  // it an embedded chart and not a sheet of its own.
  sheet.Bof().Dimensions(0, 1, 0, 1).Label(0, 0, 0, "data").Raw(biff::ChartOf(embedded)).Eof();
  // The number after each sheet name is its kind: 0 for the worksheet, 2 for the chart sheets.
  return biff::Workbook(globals.bytes(), {{"Data", 0, sheet.bytes()},
                                          {"Stack", 2, biff::ChartOf(stacked)},
                                          {"Share", 2, biff::ChartOf(pie)},
                                          {"Fill", 2, biff::ChartOf(areas)}});
}

// The report is returned and not asserted here, so that the caller can add the name of its case to
// the message.
sf::conformance::Report Check(const char* name, const Bytes& bytes, uint16_t fileId) {
  return sf::conformance::CheckAll({EXCEL_PLUGIN, fileId}, {name, bytes}, sf::conformance::Scale::FromEnvironment());
}

TEST(ExcelChartDrawing, EveryTypePassesTheChecks) {
  for (const Named& f : Fixtures()) {
    const auto report = Check(f.file, biff::ChartOf(f.spec), kChart4);
    EXPECT_TRUE(report.ok()) << f.file << "\n" << report.Text();
  }
  const auto report = Check("charts5", Charts5(), kExcel5);
  EXPECT_TRUE(report.ok()) << report.Text();
}

// Stopping at every break draws each bar, segment, series, slice and label
// once: the objects are those of a read that never stops (the attributes
// a resumed read sends again are no difference; the conformance checks
// compare them as state in force).
std::vector<std::string> Objects(const TraceResult& r) { return sftest::TraceLinesOf(r.lines, {"SODRAWOBJECT"}); }

TEST(ExcelChartDrawing, StopsAtEveryBreakDrawEachItemOnce) {
  for (const Named& f : Fixtures()) {
    const Bytes doc = biff::ChartOf(f.spec);
    // Only objects are compared. A resumed read may send attributes again, so comparing the full
    // drawing would fail on harmless repeats.
    const auto straight = Objects(Read(doc, kChart4));
    const TraceResult stopped = Read(doc, kChart4, BreakPolicy::Every());
    EXPECT_EQ(Objects(stopped), straight) << f.file;
    // Without this the comparison above could pass on a read that had hardly stopped at all.
    EXPECT_GT(sftest::TraceLinesOf(stopped.lines, {"SOBREAK"}).size(), 3u) << f.file;
  }
  const auto straight = Objects(Read(Charts5(), kExcel5));
  EXPECT_EQ(Objects(Read(Charts5(), kExcel5, BreakPolicy::Every())), straight);
  // Stopping at every third break resumes after a longer stretch of drawing, so state that is only
  // right when saved at each break would show up here.
  EXPECT_EQ(Objects(Read(Charts5(), kExcel5, BreakPolicy::EveryNth(3))), straight);
}

TEST(ExcelChartDrawing, ColumnsOneBarAndOneLabelPerValue) {
  ChartSpec s = Spec(ChartKind::Columns, {{3, 47, 12}, {5, 0, 9}});
  // Data labels of kind 1 show the value itself; kind 2, used for the pies below, shows the
  // percentage.
  s.dataLabels = 1;
  const auto lines = Drawing(Read(biff::ChartOf(s), kChart4));
  // Five bars (the 0 draws none), each under its series' brush.
  EXPECT_EQ(Count(lines, "SO_BRUSH_SOLID color=0x01000002"), 3u);
  EXPECT_EQ(Count(lines, "SO_BRUSH_SOLID color=0x01000003"), 2u);
  // Axis 0..50 by 5 gives eleven value labels; each bar's label goes out
  // once, the one before the bar of value 0 too.
  const auto texts = Texts(lines, "SO_OBJ_TEXTAT");
  // The value axis is labelled last, so its eleven labels are the tail of the list: (50 - 0) / 5 +
  // 1 = 11. What precedes them belongs to the bars and categories.
  const std::vector<std::string> values(texts.end() - 11, texts.end());
  EXPECT_EQ(values.front(), "0");
  EXPECT_EQ(values.back(), "50");
  // Each bar's label after the next bar, the last series' at once; then
  // the category numbers.
  const std::vector<std::string> labels(texts.begin(), texts.end() - 11);
  // Five bar labels in series order, none for the value 0, then 1 to 3, because the chart has no
  // category names and the categories are numbered.
  EXPECT_EQ(labels, (std::vector<std::string>{"3", "47", "12", "5", "9", "1", "2", "3"}));
}

TEST(ExcelChartDrawing, SeriesColoursFromIndex2WrapAtThePaletteSize) {
  // 58 series of one value each, so there is one bar and one brush for each series and the brush
  // index equals the series index.
  ChartSpec s = Spec(ChartKind::Columns, std::vector<std::vector<double>>(58, std::vector<double>{1}));
  s.names.clear();
  s.palette = 56;
  const auto lines = Drawing(Read(biff::ChartOf(s), kChart4));
  std::vector<std::string> brushes;
  for (const std::string& l : sftest::TraceLinesOf(lines, {"SOSETDRAWATTR"})) {
    // The 6 skips color= and the 10 characters kept are a full value such as 0x01000002.
    if (l.find("SO_BRUSH_SOLID") != std::string::npos) brushes.push_back(l.substr(l.find("color=") + 6, 10));
  }
  ASSERT_EQ(brushes.size(), 58u);
  EXPECT_EQ(brushes[0], "0x01000002");
  // The palette index is (series + 2) modulo 56. Series 53 gives 55, or 0x37, the last entry;
  // series 54 gives 56, which wraps to 0; series 57 gives 59, which wraps to 3.
  EXPECT_EQ(brushes[53], "0x01000037");
  EXPECT_EQ(brushes[54], "0x01000000");
  EXPECT_EQ(brushes[57], "0x01000003");
}

TEST(ExcelChartDrawing, PieOfThirdsIsLabelled33_34_33) {
  ChartSpec s = Spec(ChartKind::Pie, {{1, 1, 1}});
  s.dataLabels = 2;
  const auto lines = Drawing(Read(biff::ChartOf(s), kChart4));
  // The labels add up to exactly 100. Rounding each third by itself would give 33 three times, or
  // 99.
  EXPECT_EQ(Texts(lines, "SO_OBJ_CHARTLABEL"), (std::vector<std::string>{"33%", "34%", "33%"}));
  // Clockwise from twelve o'clock, the last slice ending there.
  ASSERT_EQ(Count(lines, "SO_OBJ_PIEANGLES"), 3u);
  const std::vector<std::string> slices = sftest::TraceLinesOf(lines, {"SODRAWOBJECT"});
  // The ASSERT on the count above guarantees three entries here, so the indexes 0 to 2 are valid.
  std::vector<std::string> pies;
  for (const std::string& l : slices) {
    if (l.find("SO_OBJ_PIEANGLES") != std::string::npos) pies.push_back(l);
  }
  // Each slice from its end angle to its start (counter-clockwise).
  EXPECT_NE(pies[0].find("start=3300 end=900"), std::string::npos) << pies[0];
  // Angles are in tenths of a degree, with twelve o'clock at 900. A third is 1200, so going
  // clockwise the edges are 900, 900 - 1200 = -300 or 3300, then 2100, and then 900 again.
  EXPECT_NE(pies[1].find("start=2100 end=3300"), std::string::npos) << pies[1];
  EXPECT_NE(pies[2].find("start=900 end=2100"), std::string::npos) << pies[2];
}

TEST(ExcelChartDrawing, CategoryLabelsFromCells) {
  struct Case {
    const char* name;
    bool dates;
    std::string expected;
  };
  // The same cells are read in two ways. As a number 12.5 loses its fraction and becomes 12; as a
  // date serial 12 is 12 January 1900 and 36526 is 1 January 2000, both with a two-digit year.
  const Case cases[] = {{"label, number and serial", false, "Q1|12|36526"}, {"dates", true, "Q1|01/12/00|01/01/00"}};
  for (const Case& c : cases) {
    ChartSpec s = Spec(ChartKind::Columns, {{1, 2, 3}});
    s.categories = {"Q1"};
    s.dateCategories = c.dates;
    // The second and third categories are labelled by number cells.
    biff::Builder cells(4);
    // Only the first category has a name in the spec, so these cells in row 0, columns 2 and 3,
    // supply the labels for the other two.
    cells.Number(0, 2, 0, 12.5).Number(0, 3, 0, 36526);
    s.extraCells = cells.Take();
    const Bytes doc = biff::ChartOf(s);
    const auto texts = Texts(Drawing(Read(doc, kChart4)), "SO_OBJ_TEXTAT");
    // No data labels are requested, so the category labels are the first text objects. The ASSERT
    // protects the three indexes that follow.
    ASSERT_GE(texts.size(), 3u) << c.name;
    EXPECT_EQ(texts[0] + "|" + texts[1] + "|" + texts[2], c.expected) << c.name;
  }
}

TEST(ExcelChartDrawing, ManyCategoriesFromCellsTurnTheirLabels) {
  ChartSpec s = Spec(ChartKind::Columns, {std::vector<double>(40, 5)});
  for (int i = 0; i < 40; ++i) s.categories.push_back("Month " + std::to_string(i + 1));
  const auto lines = Drawing(Read(biff::ChartOf(s), kChart4));
  // 2700 is an escapement in tenths of a degree, so the labels are turned by 270 degrees when
  // forty of them have to share the axis.
  EXPECT_GE(Count(lines, "escapement=2700"), 1u);
  // The categories come first among the texts, so index 39 is the fortieth and last of them: none
  // is dropped for lack of room.
  EXPECT_EQ(Texts(lines, "SO_OBJ_TEXTAT")[39], "Month 40");
  const auto report = Check("forty", biff::ChartOf(s), kChart4);
  EXPECT_TRUE(report.ok()) << report.Text();
}

TEST(ExcelChartDrawing, AreaOf300CategoriesInChunksOf128) {
  std::vector<double> low(300), high(300);
  for (size_t i = 0; i < 300; ++i) {
    // The two remainders repeat with different periods, 17 and 5, so the outlines are uneven and
    // neither series lies above the other throughout.
    low[i] = static_cast<double>(i % 17);
    high[i] = static_cast<double>(i % 5);
  }
  const ChartSpec s = Spec(ChartKind::Areas, {low, high});
  const auto lines = Drawing(Read(biff::ChartOf(s), kChart4));
  const auto polys = sftest::TraceLinesOf(lines, {"SODRAWOBJECT"});
  size_t starts = 0;
  std::vector<size_t> chunks;
  for (const std::string& l : polys) {
    if (l.find("SO_OBJ_POLYSTART") != std::string::npos) {
      ++starts;
      // The first area has 302 points, one for each of the 300 categories and two more. The second
      // has 600, two for each category, because its lower edge follows the series before it and is
      // no longer straight.
      const char* want = starts == 1 ? "count=302" : "count=600";
      EXPECT_NE(l.find(want), std::string::npos) << l;
    }
    if (l.find("SO_OBJ_POINTS") != std::string::npos && starts == 2) {
      const size_t at = l.find("count=");
      // The count in the trace is four for each point, so 512 stands for a chunk of 128 points.
      chunks.push_back(std::stoul(l.substr(at + 6)) / 4);
    }
  }
  EXPECT_EQ(starts, 2u);
  // 4 * 128 + 88 = 600, the number announced at the start of the second polygon. The chunks must
  // add up to it.
  EXPECT_EQ(chunks, (std::vector<size_t>{128, 128, 128, 128, 88}));
  const auto report = Check("300 categories", biff::ChartOf(s), kChart4);
  EXPECT_TRUE(report.ok()) << report.Text();
}

TEST(ExcelChartDrawing, FontsByNumberAndMsSansSerifAsArial) {
  ChartSpec s = Spec(ChartKind::Lines, {{1, 2, 3}});
  s.fonts = {"MS Sans Serif", "Courier"};
  s.title = "Fonts";
  // At level 4 the title's number indexes the font list from 0, so 1 is Courier. At level 5 the
  // same number would mean the first font.
  s.titleFont = 1;
  const auto lines = Drawing(Read(biff::ChartOf(s), kChart4));
  // The replaced name must not appear anywhere in the trace, not even in a font that is set and
  // then changed again.
  EXPECT_EQ(Count(lines, "MS Sans Serif"), 0u);
  EXPECT_GE(Count(lines, "faceName=\"Arial\""), 1u);
  // The title's FONTX names the second font.
  const auto fonts = sftest::TraceLinesOf(lines, {"SOSETDRAWATTR"});
  EXPECT_GE(Count(fonts, "faceName=\"Courier\""), 1u);
  // A level-5 title takes the workbook's font (FONTX less 1) at half height.
  const auto book = Drawing(Read(Charts5(), kExcel5));
  EXPECT_GE(Count(book, "height=100 width=0 escapement=0 orientation=0 weight=700 italic=0 underline=0 "
                        "strikeOut=0 charSet=0 outPrecision=0 clipPrecision=0 quality=0 pitchAndFamily=16 "
                        "faceName=\"Times New Roman\""),
            1u);
  EXPECT_EQ(Count(book, "MS Sans Serif"), 0u);
}

TEST(ExcelChartDrawing, DegenerateChartsDrawWithoutFault) {
  struct Case {
    const char* name;
    ChartSpec spec;
  };
  ChartSpec noSeries = Spec(ChartKind::Columns, {});
  ChartSpec oneCategory = Spec(ChartKind::Lines, {{4}, {7}});
  oneCategory.marker = 1;
  // The total is 0, so there is no share to compute for a slice or for its percentage label.
  ChartSpec zeroPie = Spec(ChartKind::Pie, {{0, 0, 0}});
  zeroPie.dataLabels = 2;
  ChartSpec oneArea = Spec(ChartKind::Areas, {{5}});
  // The first category stacks -3 and -1, both below zero; the second stacks -4 and 2, on both
  // sides of it.
  ChartSpec negative = Spec(ChartKind::Stacked, {{-3, -4}, {-1, 2}});
  negative.threeD = true;
  // Both ends are far past 32 bits, so the axis has to work from limited values, while the 3
  // beside them is an ordinary one.
  ChartSpec huge = Spec(ChartKind::Columns, {{1e300, -1e300, 3}});
  huge.dataLabels = 1;
  const Case cases[] = {{"no series", noSeries},     {"one category", oneCategory}, {"all-zero pie", zeroPie},
                        {"one-point area", oneArea}, {"negative stack", negative},  {"huge values", huge}};
  for (const Case& c : cases) {
    const auto report = Check(c.name, biff::ChartOf(c.spec), kChart4);
    EXPECT_TRUE(report.ok()) << c.name << "\n" << report.Text();
  }
  // An all-zero pie draws no slice.
  EXPECT_EQ(Count(Drawing(Read(biff::ChartOf(zeroPie), kChart4)), "SO_OBJ_PIEANGLES"), 0u);
}

TEST(ExcelChartDrawingFixtures, Write) {
  const char* dir = std::getenv("EXCEL_WRITE_FIXTURES");
  if (dir == nullptr) GTEST_SKIP() << "set EXCEL_WRITE_FIXTURES to write the fixtures";
  std::vector<std::pair<std::string, Bytes>> files;
  for (const Named& f : Fixtures()) files.emplace_back(f.file, biff::ChartOf(f.spec));
  // The charts from Fixtures are single level-4 chart documents; this one is a whole workbook with
  // four sheets, hence the different extension.
  files.emplace_back("charts5.xls", Charts5());
  for (const auto& [name, bytes] : files) {
    // Opened as binary so that the records are written byte for byte, with no newline translation.
    std::ofstream out(std::filesystem::path(dir) / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace
