// OS/2 charts: chart files and the charts of worksheets as vector sections
// (the header, names, the choice of charts that load), the chart
// description the loader builds (records, settings, range names, cell
// values and labels, the axis), the drawing's pacing and returns, and
// damaged charts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "chart_builder.hpp"
#include "chartdesc.hpp"
#include "sf/conformance/conformance.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using os2::Builder;
using os2::Bytes;
using os2::ChartRecords;
using os2::Item;
using os2::NamedRange;
using sf::host::BreakPolicy;
using sf::host::StepResult;
using sf::host::TraceResult;

constexpr uint16_t kWorksheet = 1430;
constexpr uint16_t kChartFile = 1431;

std::shared_ptr<sf::host::Plugin> Plugin() {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(LOTUSOS2_PLUGIN, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  return plugin;
}

TraceResult Trace(const Bytes& bytes, uint16_t fileId, BreakPolicy policy = BreakPolicy::Sections()) {
  sf::host::MemoryFile file(bytes);
  return sf::host::TraceDocument(Plugin(), file, fileId, policy);
}
std::vector<std::string> Lines(const TraceResult& r, std::initializer_list<const char*> names) {
  return sftest::TraceLinesOf(r.lines, names);
}
bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

// The description of section `section` as its announcement left it.
std::optional<lotusos2::ChartDescription> Loaded(const Bytes& bytes, uint16_t fileId, size_t section) {
  sf::host::MemoryFile file(bytes);
  sf::host::Document doc(Plugin(), file);
  doc.SetPolicy(BreakPolicy::Sections());
  if (!doc.Open(fileId, "")) return std::nullopt;
  for (;;) {
    doc.BeginSection();
    if (doc.section() == section) {
      const auto mark = doc.Mark();
      if (!mark || mark->place.sectionData.size() != sizeof(lotusos2::ChartDescription)) return std::nullopt;
      lotusos2::ChartDescription c;
      std::memcpy(&c, mark->place.sectionData.data(), sizeof c);
      return c;
    }
    const StepResult r = doc.Step();
    if (r == StepResult::Ended || r == StepResult::Failed) return std::nullopt;
  }
}

// A chart file: the header record, the type, values and the end.
Bytes ChartFile(const std::vector<double>& values, uint16_t type = 1, uint16_t sub = 0) {
  ChartRecords r;
  r.FileHeader().Type(type, sub).Plot(Item{2}, Item{15, 1, 16, 1}).Values(0, 0, values);
  return r.End().Take();
}

// A worksheet chart: chart n's settings, records and range names (the X
// range and series A), over cells of the sheet.
struct SheetChart {
  uint8_t number;
  uint8_t kind = 1;
  Bytes records;
  std::vector<NamedRange> ranges;
  uint8_t labelOrder = 0, valueOrder = 0;
};

Bytes Worksheet(const std::vector<SheetChart>& charts, void (*cells)(Builder&)) {
  Builder b;
  b.FileHeader().WorkbookInfo(1).Empty(0x031B).Empty(0x0326).Empty(0x0321);
  for (const SheetChart& c : charts) {
    b.Record(0x0323, os2::ChartSettings(c.number, c.kind, {}, c.labelOrder, c.valueOrder));
  }
  for (const SheetChart& c : charts) {
    if (!c.records.empty()) os2::ChartData(b, c.number, c.records, 40);
  }
  b.Empty(0x0322);
  std::vector<NamedRange> all;
  for (const SheetChart& c : charts) all.insert(all.end(), c.ranges.begin(), c.ranges.end());
  if (!all.empty()) os2::RangeNames(b, all);
  cells(b);
  return b.End().Take();
}

// Column A labels, column B values 0.2 to 870 (one row empty), column C a
// run of packed integers.
void SampleCells(Builder& b) {
  b.Label(0, 0, 0, "Jan").Label(0, 0, 1, "Feb").Label(0, 0, 2, "Mar").ChartNumber(0, 0, 3, 4);
  b.ChartNumber(0, 1, 0, 0.2).ChartNumber(0, 1, 1, 870).ChartNumber(0, 1, 3, 12);
  b.Run(0, 2, 0, 3, {os2::RunEntry{0x01, 0x000A}, os2::RunEntry{0x01, 0x0031}, os2::RunEntry{0x03, 0, -2.5}});
}

std::vector<NamedRange> SampleRanges(uint8_t n, bool withX = true) {
  std::vector<NamedRange> r = {{n, '9', 0, 1, 0, 0, 1, 3}, {n, ':', 0, 2, 0, 0, 2, 3}};
  if (withX) r.push_back({n, '?', 0, 0, 0, 0, 0, 3});
  return r;
}

Bytes PlotRecords(uint16_t type = 1, uint16_t stacking = 0) {
  ChartRecords r;
  r.Type(type, 0, stacking).Plot(Item{1}, Item{7, 1, 16, 1});
  return r.End().Take();
}

Bytes ThreeCharts() {
  return Worksheet({{1, 1, PlotRecords(), SampleRanges(1)},
                    {2, 1, PlotRecords(), SampleRanges(2, false)},
                    {3, 1, PlotRecords(), SampleRanges(3)}},
                   SampleCells);
}

TEST(LotusOs2ChartFile, OneVectorSectionWithTheFrameEnlarged) {
  const TraceResult r = Trace(ChartFile({1, 2, 3}), kChartFile);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  EXPECT_EQ(Lines(r, {"SOSETSECTIONTYPE"}), std::vector<std::string>{"SOSETSECTIONTYPE type=SO_SECTION_VECTOR"});
  const auto vectors = Lines(r, {"SODEFINEVECTOR"});
  ASSERT_EQ(vectors.size(), 1u);
  EXPECT_TRUE(Has(vectors[0], "left=-200 top=2200 right=3200 bottom=-200")) << vectors[0];
  EXPECT_TRUE(Has(vectors[0], "flags=0x0005")) << vectors[0];
  EXPECT_TRUE(Lines(r, {"SOSETSECTIONNAME"}).empty());
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  // The description keeps the frame as the records gave it.
  const auto c = Loaded(ChartFile({1, 2, 3}), kChartFile, 0);
  ASSERT_TRUE(c);
  EXPECT_EQ(+c->header.left, -100);
  EXPECT_EQ(+c->header.top, 2100);
  EXPECT_EQ(+c->pointCount, 3);
  EXPECT_EQ(+c->seriesCount, 1);
  EXPECT_EQ(+c->worksheet, 0);
}

TEST(LotusOs2WorksheetCharts, ChartsAfterTheSheetsByTheirNumbers) {
  const TraceResult r = Trace(ThreeCharts(), kWorksheet);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.end, StepResult::Ended) << r.message;
  // Chart 2 has no X range: it has no points and is skipped.
  EXPECT_EQ(Lines(r, {"SOSETSECTIONNAME"}),
            (std::vector<std::string>{"SOSETSECTIONNAME name=\"A\"", "SOSETSECTIONNAME name=\"Chart 1\"",
                                      "SOSETSECTIONNAME name=\"Chart 3\""}));
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();

  // A worksheet whose charts all fail ends after its sheets.
  const Bytes none = Worksheet({{1, 1, PlotRecords(), SampleRanges(1, false)}}, SampleCells);
  const TraceResult n = Trace(none, kWorksheet);
  EXPECT_EQ(n.end, StepResult::Ended) << n.message;
  EXPECT_EQ(Lines(n, {"SOSETSECTIONTYPE"}), std::vector<std::string>{"SOSETSECTIONTYPE type=SO_SECTION_SHEET"});
}

TEST(LotusOs2WorksheetCharts, ValuesLabelsAndTheAxisFromTheCells) {
  const auto c = Loaded(ThreeCharts(), kWorksheet, 1);
  ASSERT_TRUE(c);
  EXPECT_STREQ(+c->sectionName, "Chart 1");
  EXPECT_EQ(+c->worksheet, 1);
  EXPECT_EQ(+c->pointCount, 4);
  EXPECT_EQ(+c->seriesCount, 2);
  EXPECT_EQ(+c->type, 1);
  // Series A: 0.2, 870, (empty), 12; series B a run: 5, 3 at scale code 2
  // (15000), -2.5.
  EXPECT_DOUBLE_EQ(+c->series[0].maximum, 870);
  EXPECT_DOUBLE_EQ(+c->series[0].minimum, 0);
  EXPECT_DOUBLE_EQ(+c->series[0].sum, 882.2);
  EXPECT_DOUBLE_EQ(+c->series[1].maximum, 15000);
  EXPECT_DOUBLE_EQ(+c->series[1].minimum, -2.5);
  EXPECT_DOUBLE_EQ(+c->overallMaximum, 15000);
  EXPECT_DOUBLE_EQ(+c->overallMinimum, -2.5);
  // e = 4: the axis -10000 to 20000 in 3 ticks.
  EXPECT_EQ(+c->axis.exponent, 4);
  EXPECT_DOUBLE_EQ(+c->axis.maximum, 20000);
  EXPECT_DOUBLE_EQ(+c->axis.minimum, -10000);
  EXPECT_EQ(+c->axis.ticks, 3);
  EXPECT_STREQ(+c->labels[0], "Jan");
  EXPECT_STREQ(+c->labels[2], "Mar");
  EXPECT_STREQ(+c->labels[3], "4.00");
}

TEST(LotusOs2Charts, TheAxisOfPositiveValues) {
  const auto c = Loaded(ChartFile({0.2, 870, 300}), kChartFile, 0);
  ASSERT_TRUE(c);
  EXPECT_EQ(+c->axis.exponent, 2);
  EXPECT_DOUBLE_EQ(+c->axis.maximum, 900);
  EXPECT_DOUBLE_EQ(+c->axis.minimum, 0);
  EXPECT_EQ(+c->axis.ticks, 9);
  EXPECT_DOUBLE_EQ(+c->axis.range, 900);
  EXPECT_EQ(+c->axis.zeroLine, 621);
}

TEST(LotusOs2Charts, PlotRecordBySubType) {
  struct Case {
    uint16_t type, sub;
    int16_t left, top, right, bottom;
  };
  const Case cases[] = {
      {1, 2, 100, 250, 500, 50},  // 3-D: every edge in by a sixth
      {1, 3, 0, 300, 480, 0},     // the right edge in by a fifth of the width
      {1, 0, 0, 300, 600, 0},
      {0, 0, 675, 1379, 2325, 621},  // skipped while type and sub-type are 0
  };
  for (const Case& k : cases) {
    ChartRecords r;
    r.FileHeader().Type(k.type, k.sub).PlotBox(0, 0, 600, 300).Values(0, 0, {1});
    const auto c = Loaded(r.End().Take(), kChartFile, 0);
    ASSERT_TRUE(c);
    EXPECT_EQ(+c->plot.left, k.left) << k.sub;
    EXPECT_EQ(+c->plot.top, k.top) << k.sub;
    EXPECT_EQ(+c->plot.right, k.right) << k.sub;
    EXPECT_EQ(+c->plot.bottom, k.bottom) << k.sub;
  }
}

// Every piece of a chart is one read when the host stops at every break.
TEST(LotusOs2Charts, OneStepSeriesPointOrSliceAPiece) {
  struct Case {
    const char* name;
    Bytes bytes;
    size_t pieces;  // breaks 10 before the end
  };
  ChartRecords twoSeries;
  twoSeries.FileHeader().Type(1).Values(0, 0, {1, 2, 3}).Values(1, 0, {4, 5, 6}).End();
  ChartRecords stacked;
  stacked.FileHeader().Type(1, 0, 3).Values(0, 0, {1, 2, 3, 4}).Values(1, 0, {4, 5, 6, 7}).End();
  const Case cases[] = {
      {"series", twoSeries.Take(), 3 + 1 + 2 + 2},   // plot, grid, axes, titles; 2 series; legend, objects
      {"stacked", stacked.Take(), 3 + 1 + 4 + 2},    // 4 points
      {"pie", ChartFile({1, 1, 1, 1, 1}, 5), 1 + 5 + 2},  // titles; 5 slices; legend, objects
  };
  for (const Case& k : cases) {
    const TraceResult r = Trace(k.bytes, kChartFile, BreakPolicy::Every());
    EXPECT_EQ(r.end, StepResult::Ended) << k.name;
    const auto breaks = Lines(r, {"SOBREAK"});
    ASSERT_EQ(breaks.size(), k.pieces + 1) << k.name;
    for (size_t i = 0; i < k.pieces; ++i) EXPECT_TRUE(Has(breaks[i], "SO_BREAK_VECTORRECORD")) << k.name << i;
    EXPECT_EQ(breaks.back(), "SOBREAK code=SO_BREAK_EOF info=0") << k.name;
    const auto fonts = Lines(r, {"SOSETDRAWATTR"});
    EXPECT_GE(fonts.size(), k.pieces) << k.name << ": the font is sent at every read";
  }
}

// Damaged charts: values that are not finite, series bytes of 23 and up,
// a reversed series range, short records, a stream cut inside a record.
std::vector<std::pair<const char*, Bytes>> Damaged() {
  std::vector<std::pair<const char*, Bytes>> out;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  {
    ChartRecords r;
    r.FileHeader().Type(1).Values(0, 0, {inf, -inf, nan, 5}).End();
    out.emplace_back("chart_not_finite.ch2", r.Take());
  }
  {
    ChartRecords r;
    r.FileHeader().Type(1).Values(0, 0, {1e308, -1e308, 1e-308, -5e-324}).Values(1, 0, {1e307}).End();
    out.emplace_back("chart_extremes.ch2", r.Take());
  }
  {
    ChartRecords r;
    r.FileHeader().Type(1).Values(23, 0, {1, 2}).Values(200, 0, {3}).Values(0, 0, {7});
    r.SeriesLook(23, 1, Item{}, Item{}, Item{}).Record(0x200B, {23, 'x'}).Record(0x2041, {30, 1});
    r.Record(0x203C, {25, 0}).Record(0x2057, {23}).End();
    out.emplace_back("chart_series_23.ch2", r.Take());
  }
  {
    ChartRecords r;
    r.FileHeader();
    for (int type : {0x2003, 0x2004, 0x2005, 0x2006, 0x2008, 0x2009, 0x200E, 0x200F, 0x2019, 0x2033, 0x2054,
                          0x2055, 0x2056, 0x2057, 0x2058}) {
      r.Record(static_cast<uint16_t>(type), {0});
    }
    r.Values(0, 0, {1, 2}).Record(0x2009, {0, 0xFF, 0xFF, 0, 0, 1, 2, 3});
    out.emplace_back("chart_short_records.ch2", r.End().Take());
  }
  {
    Bytes b = ChartFile({1, 2, 3});
    b.resize(b.size() - 9);
    out.emplace_back("chart_cut.ch2", b);
  }
  {
    // Plot and title boxes at the ends of the 32-bit range.
    constexpr int32_t kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
    ChartRecords r;
    r.FileHeader().Type(1, 2).PlotBox(kLow, kLow, kHigh, kHigh).Type(1, 3).PlotBox(kLow, kLow, kHigh, kHigh);
    Bytes move(64, 0);
    for (size_t i = 40; i < 48; ++i) move[i] = 0xFF;
    move[43] = move[47] = 0x7F;
    r.Record(0x2056, move).Values(0, 0, {1, 2});
    out.emplace_back("chart_far_boxes.ch2", r.End().Take());
  }
  return out;
}

TEST(LotusOs2Charts, DamagedChartsEnd) {
  for (const auto& [name, bytes] : Damaged()) {
    const TraceResult r = Trace(bytes, kChartFile, BreakPolicy::Every());
    EXPECT_EQ(r.end, StepResult::Ended) << name << " " << r.message;
  }
  const auto damaged = Damaged();
  const auto c = Loaded(damaged[0].second, kChartFile, 0);
  ASSERT_TRUE(c);
  EXPECT_DOUBLE_EQ(+c->overallMaximum, 5) << "values that are not finite count as 0";
  EXPECT_EQ(+c->axis.exponent, 0);
  ASSERT_STREQ(damaged[2].first, "chart_series_23.ch2");
  const auto s = Loaded(damaged[2].second, kChartFile, 0);
  ASSERT_TRUE(s);
  EXPECT_EQ(+s->seriesCount, 1);
  EXPECT_EQ(+s->pointCount, 1);
}

TEST(LotusOs2WorksheetCharts, AReversedSeriesRangeHasNoValues) {
  const Bytes bytes =
      Worksheet({{1, 1, PlotRecords(), {{1, '9', 0, 1, 3, 0, 1, 0}, {1, '?', 0, 0, 0, 0, 0, 3}}}}, SampleCells);
  const auto c = Loaded(bytes, kWorksheet, 1);
  ASSERT_TRUE(c);
  EXPECT_EQ(+c->pointCount, 4);
  EXPECT_DOUBLE_EQ(+c->series[0].maximum, 0);
  const TraceResult r = Trace(bytes, kWorksheet, BreakPolicy::Every());
  EXPECT_EQ(r.end, StepResult::Ended);
}

std::vector<std::pair<const char*, Bytes>> ChartFiles() {
  std::vector<std::pair<const char*, Bytes>> out = {
      {"chart_lines.ch2", ChartFile({0.2, 870, 300})},
      {"chart_pie.ch2", ChartFile({1, 2, 3, 4}, 5)},
  };
  ChartRecords stacked;
  stacked.FileHeader().Type(1, 0, 3).Values(0, 0, {1, -2, 3}).Values(1, 0, {4, 5, -6}).End();
  out.emplace_back("chart_stacked.ch2", stacked.Take());
  for (auto& d : Damaged()) out.push_back(std::move(d));
  return out;
}

}  // namespace

// The charts the conformance line and the golden traces read (written by
// LotusOs2Fixtures.Write beside the others; the .ch2 files are chart files,
// checked as such by LotusOs2Conformance.Fixtures).
std::vector<std::pair<std::string, Bytes>> LotusOs2ChartFixtures() {
  std::vector<std::pair<std::string, Bytes>> out;
  out.emplace_back("charts_numbered.wk2", ThreeCharts());
  const Bytes reversed =
      Worksheet({{1, 1, PlotRecords(), {{1, '9', 0, 1, 3, 0, 1, 0}, {1, '?', 0, 0, 0, 0, 0, 3}}}}, SampleCells);
  out.emplace_back("chart_reversed_range.wk2", reversed);
  out.emplace_back("chart_pie.wk2", Worksheet({{1, 4, PlotRecords(5), SampleRanges(1)}}, SampleCells));
  out.emplace_back("chart_stacked.wk2", Worksheet({{1, 3, PlotRecords(1, 3), SampleRanges(1)}}, SampleCells));
  for (const auto& [name, bytes] : ChartFiles()) out.emplace_back(name, bytes);
  return out;
}
