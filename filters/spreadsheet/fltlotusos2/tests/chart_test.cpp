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

// These repeat the file type ids of lotusos2.hpp and have to stay equal to them, since the plug-in
// chooses between worksheet and chart file by the id.
constexpr uint16_t kWorksheet = 1430;
constexpr uint16_t kChartFile = 1431;

std::shared_ptr<sf::host::Plugin> Plugin() {
  // The plug-in is loaded once and shared by the tests. If loading fails, the expectation reports
  // it that one time and later calls get the same null pointer.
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
    // The mark is taken after BeginSection and before any Step of that section, so the description
    // is as the loader left it and no drawing has touched it. Earlier sections are stepped
    // through; if the document ends first, the result is nullopt.
    if (doc.section() == section) {
      const auto mark = doc.Mark();
      // The size is checked before the bytes are copied into the struct, so a plug-in built with
      // another layout of the description gives nullopt and not shifted fields.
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
  // One series, number 0, whose values start at point 0; the number of values is therefore the
  // chart's point count.
  r.FileHeader().Type(type, sub).Plot(Item{2}, Item{15, 1, 16, 1}).Values(0, 0, values);
  return r.End().Take();
}

// A worksheet chart: chart n's settings, records and range names (the X
// range and series A), over cells of the sheet.
struct SheetChart {
  // Has to be 1 or more: the plug-in's count of charts passes over number 0.
  uint8_t number;
  uint8_t kind = 1;
  Bytes records;
  std::vector<NamedRange> ranges;
  uint8_t labelOrder = 0, valueOrder = 0;
};

Bytes Worksheet(const std::vector<SheetChart>& charts, void (*cells)(Builder&)) {
  Builder b;
  // The order is the one the open's scan searches in: workbook record, 0x031B, 0x0326, 0x0321 with
  // the chart entries right behind it, 0x0322, and the cells last. A record moved forward would be
  // missed.
  b.FileHeader().WorkbookInfo(1).Empty(0x031B).Empty(0x0326).Empty(0x0321);
  for (const SheetChart& c : charts) {
    b.Record(0x0323, os2::ChartSettings(c.number, c.kind, {}, c.labelOrder, c.valueOrder));
  }
  for (const SheetChart& c : charts) {
    // Pieces of 40 bytes force a continuation record. PlotRecords gives 76 bytes (10 for the type,
    // 62 for the plot, 4 for the end), so the cut falls inside the plot record and the loader has
    // to join 40 and 36 bytes before it can read it.
    if (!c.records.empty()) os2::ChartData(b, c.number, c.records, 40);
  }
  b.Empty(0x0322);
  // The ranges of all the charts go into one name record and one range record, because RangeNames
  // numbers its ids from 1 at each call and a second call would repeat them.
  std::vector<NamedRange> all;
  for (const SheetChart& c : charts) all.insert(all.end(), c.ranges.begin(), c.ranges.end());
  if (!all.empty()) os2::RangeNames(b, all);
  cells(b);
  return b.End().Take();
}

// Column A labels, column B values 0.2 to 870 (one row empty), column C a
// run of packed integers.
void SampleCells(Builder& b) {
  // Cells are added column by column and downwards, the order the plug-in relies on. Row 2 of
  // column B is left out on purpose, and the last label cell is a number, so that the tests meet
  // an empty point and a numeric label.
  b.Label(0, 0, 0, "Jan").Label(0, 0, 1, "Feb").Label(0, 0, 2, "Mar").ChartNumber(0, 0, 3, 4);
  b.ChartNumber(0, 1, 0, 0.2).ChartNumber(0, 1, 1, 870).ChartNumber(0, 1, 3, 12);
  b.Run(0, 2, 0, 3, {os2::RunEntry{0x01, 0x000A}, os2::RunEntry{0x01, 0x0031}, os2::RunEntry{0x03, 0, -2.5}});
}

std::vector<NamedRange> SampleRanges(uint8_t n, bool withX = true) {
  // The character names the range's role: '9' and ':' are the first two series, over columns B and
  // C, and '?' is the X range over column A. Each covers rows 0 to 3, hence four points.
  std::vector<NamedRange> r = {{n, '9', 0, 1, 0, 0, 1, 3}, {n, ':', 0, 2, 0, 0, 2, 3}};
  if (withX) r.push_back({n, '?', 0, 0, 0, 0, 0, 3});
  return r;
}

Bytes PlotRecords(uint16_t type = 1, uint16_t stacking = 0) {
  ChartRecords r;
  // No value records here: the worksheet charts take their numbers from the cells through the
  // ranges.
  r.Type(type, 0, stacking).Plot(Item{1}, Item{7, 1, 16, 1});
  return r.End().Take();
}

Bytes ThreeCharts() {
  // Chart 2 lacks the X range, so a test can see it passed over while chart 3 after it still
  // comes.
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
  // The announced frame lies 100 outside the stored one: left -100 goes out as -200 and top 2100
  // as 2200. The checks on the description below hold the stored values, so an enlargement written
  // back into it would show.
  EXPECT_TRUE(Has(vectors[0], "left=-200 top=2200 right=3200 bottom=-200")) << vectors[0];
  EXPECT_TRUE(Has(vectors[0], "flags=0x0005")) << vectors[0];
  EXPECT_TRUE(Lines(r, {"SOSETSECTIONNAME"}).empty());
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  // The description keeps the frame as the records gave it.
  const auto c = Loaded(ChartFile({1, 2, 3}), kChartFile, 0);
  ASSERT_TRUE(c);
  // The unary plus passes a plain value and not a reference to the field, and it widens small
  // integers so that a failure prints a number and not a character.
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
  // Section 0 is the sheet, so section 1 is the first chart.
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
  // 0.2 + 870 + 12 = 882.2; the empty row adds nothing to the sum. The minimum is 0 and not 0.2,
  // the smallest cell.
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
  // The fourth cell of the X range is the number 4, which becomes a label with two decimals.
  EXPECT_STREQ(+c->labels[3], "4.00");
}

TEST(LotusOs2Charts, TheAxisOfPositiveValues) {
  const auto c = Loaded(ChartFile({0.2, 870, 300}), kChartFile, 0);
  ASSERT_TRUE(c);
  // Steps of 100: 870 goes up to 900, and from 0 that makes 9 ticks.
  EXPECT_EQ(+c->axis.exponent, 2);
  EXPECT_DOUBLE_EQ(+c->axis.maximum, 900);
  EXPECT_DOUBLE_EQ(+c->axis.minimum, 0);
  EXPECT_EQ(+c->axis.ticks, 9);
  EXPECT_DOUBLE_EQ(+c->axis.range, 900);
  // The axis begins at 0, so the zero line lies on the lower edge of the default plot box, whose
  // bottom is 621.
  EXPECT_EQ(+c->axis.zeroLine, 621);
}

TEST(LotusOs2Charts, PlotRecordBySubType) {
  struct Case {
    uint16_t type, sub;
    int16_t left, top, right, bottom;
  };
  // The box sent is 600 wide and 300 high. A sixth is 100 across and 50 up, giving 100 to 500 and
  // 50 to 250; a fifth of the width is 120, giving a right edge of 480. In the last case the box
  // is not taken and the default one stays.
  const Case cases[] = {
      {1, 2, 100, 250, 500, 50},  // 3-D: every edge in by a sixth
      {1, 3, 0, 300, 480, 0},     // the right edge in by a fifth of the width
      {1, 0, 0, 300, 600, 0},
      {0, 0, 675, 1379, 2325, 621},  // skipped while type and sub-type are 0
  };
  for (const Case& k : cases) {
    ChartRecords r;
    // The type record stands before the box because the box is adjusted by the type and sub-type
    // known when it is read.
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
  // Stacking 3 changes the pacing: a read then draws one point of all the series, so four points
  // take four reads where two series side by side take two.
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
    // One break for each piece and a last one for the end of the file: the series case has 8
    // pieces and so 9 breaks.
    ASSERT_EQ(breaks.size(), k.pieces + 1) << k.name;
    for (size_t i = 0; i < k.pieces; ++i) EXPECT_TRUE(Has(breaks[i], "SO_BREAK_VECTORRECORD")) << k.name << i;
    EXPECT_EQ(breaks.back(), "SOBREAK code=SO_BREAK_EOF info=0") << k.name;
    const auto fonts = Lines(r, {"SOSETDRAWATTR"});
    // The count is a lower bound, since a piece may set further attributes. The font has to go out
    // again at each read because a stopped host may resume from there without the earlier
    // attributes.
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
    // The first two values are each finite but lie 2e308 apart, more than a double can hold, so a
    // range formed from them overflows. The last two of the first series sit at the other end,
    // down to the smallest denormal.
    r.FileHeader().Type(1).Values(0, 0, {1e308, -1e308, 1e-308, -5e-324}).Values(1, 0, {1e307}).End();
    out.emplace_back("chart_extremes.ch2", r.Take());
  }
  {
    ChartRecords r;
    // Series 23 and 200 have to be dropped, which leaves the single value of series 0;
    // DamagedChartsEnd counts on one series with one point.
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
      // One byte of body for each of these types, far less than the fields they normally carry.
      r.Record(static_cast<uint16_t>(type), {0});
    }
    // The raw record announces 0xFFFF values from point 0 but holds three bytes of data, so its
    // count cannot be believed over its length.
    r.Values(0, 0, {1, 2}).Record(0x2009, {0, 0xFF, 0xFF, 0, 0, 1, 2, 3});
    out.emplace_back("chart_short_records.ch2", r.End().Take());
  }
  {
    Bytes b = ChartFile({1, 2, 3});
    // Nine bytes are the 4 of the end record and 5 of the last value's 8. The value record's
    // length now runs past the data.
    b.resize(b.size() - 9);
    out.emplace_back("chart_cut.ch2", b);
  }
  {
    // Plot and title boxes at the ends of the 32-bit range.
    constexpr int32_t kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
    ChartRecords r;
    // From the lowest to the highest 32-bit number a box is 2^32 - 1 wide, which does not fit 32
    // bits; both sub-types that shrink the box by its width are tried.
    r.FileHeader().Type(1, 2).PlotBox(kLow, kLow, kHigh, kHigh).Type(1, 3).PlotBox(kLow, kLow, kHigh, kHigh);
    Bytes move(64, 0);
    for (size_t i = 40; i < 48; ++i) move[i] = 0xFF;
    // Bytes 40 to 47 become two little-endian longs of 0x7FFFFFFF, the highest 32-bit value.
    move[43] = move[47] = 0x7F;
    r.Record(0x2056, move).Values(0, 0, {1, 2});
    out.emplace_back("chart_far_boxes.ch2", r.End().Take());
  }
  return out;
}

TEST(LotusOs2Charts, DamagedChartsEnd) {
  for (const auto& [name, bytes] : Damaged()) {
    // Stopping at every break also takes the damaged charts through saving and resuming between
    // pieces.
    const TraceResult r = Trace(bytes, kChartFile, BreakPolicy::Every());
    EXPECT_EQ(r.end, StepResult::Ended) << name << " " << r.message;
  }
  const auto damaged = Damaged();
  const auto c = Loaded(damaged[0].second, kChartFile, 0);
  ASSERT_TRUE(c);
  EXPECT_DOUBLE_EQ(+c->overallMaximum, 5) << "values that are not finite count as 0";
  // With the other three values counted as 0 the largest is 5, so the axis steps by 10^0 = 1.
  EXPECT_EQ(+c->axis.exponent, 0);
  // The entries are picked by position, so this check fails first if someone puts a new case
  // before this one.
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


// Charts that draw every kind of piece: 3-D columns with data labels, a
// title and a legend; line series with markers 1 to 10; an area; a pie
// with point labels and its legend; text and line objects.
Bytes LegendAt(int32_t left, int32_t bottom, int32_t right, int32_t top) {
  // Four zero bytes, the first being the area, stand before the box. The box itself is in the
  // order left, bottom, right, top, the same as in PlotBox.
  Bytes box{0, 0, 0, 0};
  for (int32_t v : {left, bottom, right, top}) os2::PutLong(box, static_cast<uint32_t>(v));
  return box;
}

std::vector<std::pair<const char*, Bytes>> DrawingCharts() {
  std::vector<std::pair<const char*, Bytes>> out;
  {
    ChartRecords r;
    r.FileHeader().Type(1, 2).Plot(Item{8}, Item{15, 1, 16, 1}, 4, true, true);
    r.Values(0, 0, {3, 5, -2, 4}).Values(1, 0, {1, 2, 3, 4});
    r.SeriesLook(0, 4, Item{1, 1, 16}, Item{1, 1, 16}, Item{1}).SeriesLook(1, 1, Item{4, 1, 9}, Item{4, 1, 9}, Item{4});
    r.Record(0x200B, {0, 'N', 'o', 'r', 't', 'h'}).Record(0x200B, {1, 'S', 'o', 'u', 't', 'h'});
    // The body is the series byte, the point as a word counted from 0, two more bytes and the
    // text; the 1 is therefore the second point, whose value is 5.
    r.Record(0x200A, {0, 1, 0, 0, 0, 'b', 'e', 's', 't'});  // the data label of series A's point 2
    r.Title("Sales").PointLabel(0, "Q1").PointLabel(1, "Q2").PointLabel(2, "Q3").PointLabel(3, "Q4");
    r.Record(0x2055, LegendAt(2400, 600, 3000, 1000));
    // The tests look this chart up by its name, and the name also becomes a fixture's file name,
    // so a rename has to be made in each place.
    out.emplace_back("chart_columns3d.ch2", r.End().Take());
  }
  {
    ChartRecords r;
    r.FileHeader().Type(4);
    for (uint8_t s = 0; s < 10; ++s) {
      r.Values(s, 0, {1.0 + s, 2.0 + s, 1.5 + s});
      // The marker number is the series number plus one, so the ten series cover markers 1 to 10;
      // only the first series asks for data labels.
      r.SeriesLook(s, s == 0 ? 2 : 0, Item{s}, Item{s, 1, 16}, Item{s, 1, 0}, static_cast<uint8_t>(s + 1));
    }
    r.Record(0x2055, LegendAt(2400, 300, 3000, 1300));
    out.emplace_back("chart_markers.ch2", r.End().Take());
  }
  {
    ChartRecords r;
    r.FileHeader().Type(1).Values(0, 0, {1, 4, 2, 5, 3, 6, 4, 7, 5, 8}).Record(0x2041, {0, 3});
    r.SeriesLook(0, 0, Item{6}, Item{6, 1, 12}, Item{6});
    out.emplace_back("chart_area.ch2", r.End().Take());
  }
  {
    ChartRecords r;
    r.FileHeader().Type(5).Values(0, 0, {5, 3, 2});
    for (uint8_t s = 0; s < 3; ++s) {
      // A slice record begins with the point's number, followed by 20 bytes of line and fill
      // attributes; the rest stays zero.
      Bytes slice(30, 0);
      slice[0] = s;
      Bytes a;
      os2::PutAttributes(a, Item{0}, Item{static_cast<uint32_t>(s + 1), 1, 16});
      std::copy(a.begin(), a.end(), slice.begin() + 1);
      r.Record(0x2057, slice);
    }
    r.PointLabel(0, "Rent").PointLabel(1, "Food").PointLabel(2, "Other").Record(0x2055, LegendAt(2400, 600, 3000, 1200));
    out.emplace_back("chart_pie_legend.ch2", r.End().Take());
  }
  {
    ChartRecords r;
    r.FileHeader().Type(1).Values(0, 0, {1, 2});
    Bytes line;
    // The line body is 28 bytes: 10 for the item, one byte for each end and four longs for the two
    // end points.
    os2::PutItem(line, Item{2, 3});
    line.push_back(4);
    line.push_back(3);
    for (int32_t v : {700, 1500, 1800, 1700}) os2::PutLong(line, static_cast<uint32_t>(v));
    r.Record(0x2031, line);
    Bytes text;
    os2::PutAttributes(text, Item{1, 1, 0, 1}, Item{15, 1, 16, 1});
    text.insert(text.end(), {0, 0, 3, 0, 0});
    os2::PutLong(text, 10);
    text.push_back(0x11);
    text.push_back(0);
    for (int32_t v : {700, 1600, 1300, 1900}) os2::PutLong(text, static_cast<uint32_t>(v));
    text.insert(text.end(), {0, 0, 0});
    for (char ch : std::string("Peak month")) text.push_back(static_cast<uint8_t>(ch));
    r.Record(0x2030, text);
    r.Record(0x2030, Bytes(20, 0)).Record(0x2031, Bytes(10, 0));  // short: skipped
    out.emplace_back("chart_objects.ch2", r.End().Take());
  }
  return out;
}

std::vector<std::pair<const char*, Bytes>> ChartFiles() {
  std::vector<std::pair<const char*, Bytes>> out = {
      {"chart_lines.ch2", ChartFile({0.2, 870, 300})},
      {"chart_pie.ch2", ChartFile({1, 2, 3, 4}, 5)},
  };
  // Each series mixes signs, so stacking has to deal with values on both sides of zero at the same
  // chart.
  ChartRecords stacked;
  stacked.FileHeader().Type(1, 0, 3).Values(0, 0, {1, -2, 3}).Values(1, 0, {4, 5, -6});
  stacked.SeriesLook(0, 5, Item{1, 1, 16}, Item{1}, Item{1}).SeriesLook(1, 0, Item{2, 2, 11}, Item{2}, Item{2});
  out.emplace_back("chart_stacked.ch2", stacked.End().Take());
  for (auto& d : DrawingCharts()) out.push_back(std::move(d));
  for (auto& d : Damaged()) out.push_back(std::move(d));
  return out;
}


// ---- drawing ----

// A chart file of one series drawn as `drawing` (0x2041: 1 line, 2
// markers, 3 area) with its look records.
Bytes SeriesChart(uint8_t drawing, const std::vector<double>& values, uint8_t marker = 0) {
  ChartRecords r;
  r.FileHeader().Type(1).Values(0, 0, values);
  // Columns, areas and lines get different colours, so a trace shows which of the three attribute
  // records a drawing used.
  r.SeriesLook(0, 0, Item{4}, Item{5, 1, 16, 1}, Item{2, 2, 0, 1}, marker);
  r.Record(0x2041, {0, drawing});
  return r.End().Take();
}

std::vector<double> Ramp(size_t n) {
  std::vector<double> v(n);
  // A saw-tooth from 0 to 16 keeps neighbouring points different and the axis small however many
  // points are asked for.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i % 17);
  return v;
}

TEST(LotusOs2ChartDrawing, LinesAndAreasGoOutAsPolys) {
  struct Case {
    const char* name;
    uint8_t drawing;
    size_t points;
    std::vector<std::string> polys;
  };
  const Case cases[] = {
      {"line of 300", 1, 300,
       {"kind=SO_POLY_LINE count=126", "kind=SO_POLY_LINE count=126", "kind=SO_POLY_LINE count=48"}},
      {"area of 10", 3, 10, {"kind=SO_POLY_GON count=12"}},
      {"one point", 1, 1, {}},
  };
  for (const Case& k : cases) {
    const TraceResult r = Trace(SeriesChart(k.drawing, Ramp(k.points)), kChartFile);
    EXPECT_EQ(r.end, StepResult::Ended) << k.name;
    const auto starts = Lines(r, {"SODRAWOBJECT"});
    std::vector<std::string> polys;
    for (const std::string& line : starts) {
      if (!Has(line, "SO_OBJ_POLYSTART")) continue;
      const size_t at = line.find("kind=");
      // Cuts the text from kind= up to the closing brace, so the comparison covers the kind and
      // the count and no coordinates.
      polys.push_back(line.substr(at, line.find('}', at) - at));
    }
    EXPECT_EQ(polys, k.polys) << k.name;
  }
}

TEST(LotusOs2ChartDrawing, FourEqualSlices) {
  const TraceResult r = Trace(ChartFile({2, 2, 2, 2}, 5), kChartFile);
  EXPECT_EQ(r.end, StepResult::Ended);
  std::vector<std::string> pies, labels;
  for (const std::string& line : Lines(r, {"SODRAWOBJECT"})) {
    if (Has(line, "SO_OBJ_PIEANGLES")) pies.push_back(line.substr(line.find("start=")));
    if (Has(line, "SO_OBJ_CHARTLABEL")) labels.push_back(line.substr(line.find("chars=")));
  }
  ASSERT_EQ(pies.size(), 4u);
  // The full circle is 3600, so a quarter is 900. Each slice starts where the one before ended,
  // and the last has to end at exactly 3600 to leave no gap.
  EXPECT_TRUE(Has(pies[0], "start=0 end=900}")) << pies[0];
  EXPECT_TRUE(Has(pies[1], "start=900 end=1800}")) << pies[1];
  EXPECT_TRUE(Has(pies[3], "start=2700 end=3600}")) << pies[3];
  ASSERT_EQ(labels.size(), 4u);
  // Each value is 2 of a sum of 8, which is 25 percent.
  for (const std::string& l : labels) EXPECT_EQ(l, "chars=\"2.00 (25.00%)\"");
}

// The legend box of a chart file (0x2055 area 0) and four named series.
TEST(LotusOs2ChartDrawing, LegendEntriesShareTheBox) {
  ChartRecords r;
  r.FileHeader().Type(1);
  for (uint8_t s = 0; s < 4; ++s) {
    r.Values(s, 0, {1, 2, 3});
    r.Record(0x200B, {s, 'S', static_cast<uint8_t>('1' + s)});
  }
  Bytes box{0, 0, 0, 0};
  // The box runs from 600 up to 1000, so four entries get 400 / 4 = 100 each.
  for (int32_t v : {2400, 600, 3000, 1000}) os2::PutLong(box, static_cast<uint32_t>(v));
  r.Record(0x2055, box);
  const TraceResult t = Trace(r.End().Take(), kChartFile);
  EXPECT_EQ(t.end, StepResult::Ended);
  std::vector<std::string> texts;
  for (const std::string& line : Lines(t, {"SODRAWOBJECT"})) {
    if (Has(line, "SO_OBJ_TEXTAT") && Has(line, "\"S")) texts.push_back(line);
  }
  ASSERT_EQ(texts.size(), 4u);
  // Entries 100 high from the top: the text boxes' tops 1000, 900, 800, 700.
  EXPECT_TRUE(Has(texts[0], "y=1000")) << texts[0];
  EXPECT_TRUE(Has(texts[3], "y=700")) << texts[3];
  // The entries' font: at most 3/5 of an entry's height.
  std::string lastFont;
  for (const std::string& line : t.lines) {
    // Text is drawn in the font set last, so the search remembers each font line and stops at the
    // first entry's text.
    if (Has(line, "SO_DRAWATTR_FONT")) lastFont = line;
    if (Has(line, "\"S1\"")) break;
  }
  const size_t at = lastFont.find("height=");
  ASSERT_NE(at, std::string::npos);
  // Three fifths of an entry of 100 is 60.
  EXPECT_LE(std::stoi(lastFont.substr(at + 7)), 60) << lastFont;
}

// An empty title box: the title band above the plot, raised by the
// subtitle's height (the default subtitle box is 335 high).
TEST(LotusOs2ChartDrawing, TheDefaultTitleBand) {
  ChartRecords r;
  r.FileHeader().Type(1).Values(0, 0, {1, 2}).Title("Title").Record(0x2055, {1, 0, 0, 0});
  const TraceResult t = Trace(r.End().Take(), kChartFile);
  std::string title, font;
  for (const std::string& line : t.lines) {
    if (Has(line, "SO_DRAWATTR_FONT")) font = line;
    if (Has(line, "\"Title\"")) {
      title = line;
      break;
    }
  }
  // T = 1379, H = 758: bottom 1379 + 37 + 335, top 1416 + 151 + 335.
  EXPECT_TRUE(Has(title, "x=1499 y=1902 align=6")) << title;
  EXPECT_TRUE(Has(font, "height=113 ")) << font;
}

// Data labels: a chart file's own text of the point, else the number text.
TEST(LotusOs2ChartDrawing, DataLabels) {
  Bytes columns;
  for (const auto& [name, bytes] : DrawingCharts()) {
    if (std::string(name) == "chart_columns3d.ch2") columns = bytes;
  }
  std::vector<std::string> labels;
  for (const std::string& line : Lines(Trace(columns, kChartFile), {"SODRAWOBJECT"})) {
    // The alignment picks out the labels of the first series, whose values are 3, 5, -2 and 4; the
    // second series is labelled at another position. The text "best" stands in place of "5.00".
    if (Has(line, "SO_OBJ_TEXTAT") && Has(line, "align=14")) labels.push_back(line.substr(line.find("chars=")));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"chars=\"3.00\"", "chars=\"best\"", "chars=\"-2.00\"",
                                              "chars=\"4.00\""}));
}

// A pie's legend lists its points with square keys; no axis titles.
TEST(LotusOs2ChartDrawing, PieLegendOfThePoints) {
  Bytes pie;
  for (const auto& [name, bytes] : DrawingCharts()) {
    if (std::string(name) == "chart_pie_legend.ch2") pie = bytes;
  }
  const TraceResult t = Trace(pie, kChartFile);
  size_t texts = 0, squares = 0;
  bool inLegend = false;
  for (const std::string& line : Lines(t, {"SODRAWOBJECT"})) {
    // Counting starts at the first line that holds this label, which leaves out the texts and
    // rectangles drawn before it.
    if (Has(line, "\"Rent\"")) inLegend = true;
    if (!inLegend) continue;
    if (Has(line, "SO_OBJ_TEXTAT")) ++texts;
    if (Has(line, "SO_OBJ_RECTANGLE")) ++squares;
  }
  EXPECT_EQ(texts, 3u);
  EXPECT_EQ(squares, 3u);
  // Titles: the title and the subtitle only (empty texts), no axis titles.
  size_t titleTexts = 0;
  for (const std::string& line : Lines(t, {"SODRAWOBJECT"})) {
    if (Has(line, "SO_OBJ_TEXTAT") && Has(line, "count=0}")) ++titleTexts;
  }
  EXPECT_EQ(titleTexts, 2u);
}

// Empty series names come from the cells their name ranges begin with.
TEST(LotusOs2ChartDrawing, SeriesNamesFromCells) {
  ChartRecords look;
  // The box is 400 high and holds two entries of 200, so their tops are 1000 and 800, the values
  // the filter below looks for.
  look.Type(1).Record(0x2055, LegendAt(2400, 600, 3000, 1000));
  const Bytes records = look.End().Take();
  struct Case {
    NamedRange first, second;  // the name ranges of series A and B
    const char* a;
    const char* b;
  };
  const Case cases[] = {
      {{1, 'F', 0, 0, 0, 0, 0, 0}, {1, 'G', 0, 1, 1, 0, 1, 1}, "\"Jan\"", "\"870\""},  // a label, a number
      {{1, 'F', 0, 2, 1, 0, 2, 1}, {1, 'G', 0, 0, 5, 0, 0, 5}, "\"15000\"", "count=0"},  // a run's cell; none
  };
  for (const Case& k : cases) {
    std::vector<NamedRange> ranges = SampleRanges(1);
    ranges.push_back(k.first);
    ranges.push_back(k.second);
    const TraceResult r = Trace(Worksheet({{1, 1, records, ranges}}, SampleCells), kWorksheet);
    EXPECT_EQ(r.end, StepResult::Ended);
    std::vector<std::string> texts;
    for (const std::string& line : Lines(r, {"SODRAWOBJECT"})) {
      // The spaces around the numbers keep a longer coordinate from matching.
      if (Has(line, "SO_OBJ_TEXTAT") && (Has(line, " y=1000 ") || Has(line, " y=800 "))) texts.push_back(line);
    }
    ASSERT_EQ(texts.size(), 2u) << k.a;
    EXPECT_TRUE(Has(texts[0], k.a)) << texts[0];
    EXPECT_TRUE(Has(texts[1], k.b)) << texts[1];
  }
}

TEST(LotusOs2ChartDrawing, LineObjectWithArrowsAndATextBlock) {
  ChartRecords r;
  r.FileHeader().Type(1).Values(0, 0, {1});
  Bytes line;
  os2::PutItem(line, Item{1});
  line.push_back(3);
  line.push_back(3);
  // The line goes from (0,0) to (200,0), and the two bytes before it ask for an arrow at each end.
  for (int32_t v : {0, 0, 200, 0}) os2::PutLong(line, static_cast<uint32_t>(v));
  r.Record(0x2031, line);
  Bytes text;
  os2::PutAttributes(text, Item{0, 1, 0, 0}, Item{0, 1, 0, 0});
  text.insert(text.end(), {0, 0, 0, 0, 0});
  os2::PutLong(text, 2);
  text.push_back(4);  // position: centred at the top
  text.push_back(0);
  for (int32_t v : {100, 200, 500, 400}) os2::PutLong(text, static_cast<uint32_t>(v));
  text.insert(text.end(), {0, 0, 0});
  for (char ch : std::string("Note")) text.push_back(static_cast<uint8_t>(ch));
  r.Record(0x2030, text);
  const TraceResult t = Trace(r.End().Take(), kChartFile);
  EXPECT_EQ(t.end, StepResult::Ended);
  std::vector<std::string> points, notes;
  for (const std::string& l : Lines(t, {"SODRAWOBJECT"})) {
    if (Has(l, "SO_OBJ_POINTS")) points.push_back(l);
    if (Has(l, "\"Note\"")) notes.push_back(l);
  }
  ASSERT_EQ(points.size(), 2u);
  // The tip lies on the end point and the base 10 back along the line, 5 to either side. At the
  // other end the same shape is turned round: the base is at 200 - 10 = 190 and the signs of the
  // 5s change places.
  EXPECT_TRUE(Has(points[0], "points=[(0,0) (10,-5) (10,5)]")) << points[0];
  EXPECT_TRUE(Has(points[1], "points=[(200,0) (190,5) (190,-5)]")) << points[1];
  ASSERT_EQ(notes.size(), 1u);
  // Centred between 100 and 500 gives x = 300, and the top of the box gives y = 400.
  EXPECT_TRUE(Has(notes[0], "x=300 y=400 align=6")) << notes[0];
}

}  // namespace

// The charts the conformance line and the golden traces read (written by
// LotusOs2Fixtures.Write beside the others; the .ch2 files are chart files,
// checked as such by LotusOs2Conformance.Fixtures).
std::vector<std::pair<std::string, Bytes>> LotusOs2ChartFixtures() {
  // This function stands outside the unnamed namespace so that the fixture writer can link to it.
  std::vector<std::pair<std::string, Bytes>> out;
  out.emplace_back("charts_numbered.wk2", ThreeCharts());
  const Bytes reversed =
      Worksheet({{1, 1, PlotRecords(), {{1, '9', 0, 1, 3, 0, 1, 0}, {1, '?', 0, 0, 0, 0, 0, 3}}}}, SampleCells);
  out.emplace_back("chart_reversed_range.wk2", reversed);
  // The pie and the stacked chart below set the kind in the settings as well as the type in the
  // records, each with its own number.
  out.emplace_back("chart_pie.wk2", Worksheet({{1, 4, PlotRecords(5), SampleRanges(1)}}, SampleCells));
  out.emplace_back("chart_stacked.wk2", Worksheet({{1, 3, PlotRecords(1, 3), SampleRanges(1)}}, SampleCells));
  {
    // An X range and no series: a legend without entries.
    ChartRecords r;
    r.Type(1).Plot(Item{1}, Item{15, 1, 16, 1}).Record(0x2055, LegendAt(2400, 600, 3000, 1000));
    out.emplace_back("chart_no_series.wk2",
                     Worksheet({{1, 1, r.End().Take(), {{1, '?', 0, 0, 0, 0, 0, 3}}}}, SampleCells));
  }
  // The chart files and damaged charts join under the names the tests use, so the drawing tests
  // and the golden traces work on the same bytes.
  for (const auto& [name, bytes] : ChartFiles()) out.emplace_back(name, bytes);
  return out;
}
