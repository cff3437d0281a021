// Charts: the chart records and the value decoding, the chart area
// (legend, data table, titles), the renderers, their stops and returns,
// and damaged or extreme chart data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "builder.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "trace_lines.hpp"

namespace {

using namespace fltest;

// Chart kinds (the start record's byte; the chart type is one less).
constexpr uint8_t kBars = 2, kLines = 5, kPie = 6, kMarkers = 7, kArea = 9, kCombo = 10, kTable = 11, kOnePie = 13;

// A page with one chart on the rectangle (0, 2000) to (4000, 0) holding the
// items given, then the records in `after`.
Bytes ChartPage(uint8_t kind, const std::vector<Bytes>& items, const std::vector<Bytes>& after = {},
                int16_t top = 2000) {
  std::vector<Bytes> records = {SetupRecord(208, 0, 0, 11520, 8640), Page(-1, "C"), ChartStart(kind, 0, top, 4000, 0)};
  records.insert(records.end(), items.begin(), items.end());
  records.push_back(ChartEnd());
  records.insert(records.end(), after.begin(), after.end());
  records.push_back(End());
  return Doc(records);
}

// The objects and breaks (a read after a stop sends its attributes again).
Lines Objects(const Lines& lines) {
  Lines out;
  for (const std::string& l : lines)
    if (l.rfind("SODRAWOBJECT", 0) == 0 || l.rfind("SOBREAK", 0) == 0) out.push_back(l);
  return out;
}

sf::host::TraceResult Clean(const Bytes& bytes, sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  auto r = Trace(bytes, policy);
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(r.end, sf::host::StepResult::Ended);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  return r;
}

// The characters of the text objects, in order.
std::vector<std::string> Texts(const Lines& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    if (!Has(l, "SO_OBJ_TEXTAT") && !Has(l, "SO_OBJ_CHARTLABEL")) continue;
    const size_t at = l.find("chars=\"");
    out.push_back(at == std::string::npos ? "" : l.substr(at + 7, l.size() - at - 8));
  }
  return out;
}

// One value labelled at its bar, the axis maximum given.
TEST(FreelanceChart, StoredValuesReadAndPrinted) {
  struct Case {
    double maximum, stored;
    const char* text;
  } cases[] = {
      {100, 0.75, "0"},          {100, 1.0, "1"},          {100, 1234.9, "1234"},
      {100, -1.5, "-1"},         {100, 4294967296.0, "0"}, {100, 3e9, "2147483647"},
      {100, -3e9, "-2147483647"}, {100, INFINITY, "0"},     {100, NAN, "0"},
      {50, 2.5, "2"},            {200000, 300000, "299904"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maximum) + " " + std::to_string(c.stored));
    const auto r = Clean(ChartPage(kBars, {Axis(0, c.maximum, 0, 0), Series(1, {c.stored}), Words(1880, {1})}));
    EXPECT_EQ(Texts(r.lines), std::vector<std::string>{c.text});
  }
  // At scale 128 the bar of 2.5 (320) against the maximum 50 (6400) is a
  // twentieth of the plot (2000) high.
  const auto r = Clean(ChartPage(kBars, {Axis(0, 50, 0, 0), Series(1, {2.5})}));
  EXPECT_EQ(Count(r.lines, "SO_OBJ_RECTANGLE count=8 data={rect={left=1000 top=100 right=3000 bottom=0}}"), 1u);
}

TEST(FreelanceChart, ItemsNotTaken) {
  // An item header with K = 0: its data record is skipped whole; item 27 is
  // no series. One series of two points each time: bars half a group wide.
  const Bytes two = Series(1, {10, 20});
  Bytes values = Zeros(8);
  values << Double(5) << Double(6);
  const Bytes zero = Item(2, 0, values);
  for (const Bytes& extra : {zero, Series(27, {5, 6})}) {
    const auto r = Clean(ChartPage(kBars, {Axis(0, 100, 0, 0), two, extra}));
    const Lines bars = With(r.lines, "SO_OBJ_RECTANGLE");
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_TRUE(Has(bars[0], "left=500 top=200 right=1500 bottom=0")) << bars[0];
  }
}

TEST(FreelanceChart, BarsInGroups) {
  // Three series of four points: groups a quarter of the plot, bars a
  // sixteenth, half a bar in from the group's left.
  const auto r = Clean(ChartPage(kBars, {Axis(0, 100, 0, 0), Series(1, {10, 20, 30, 40}), Series(2, {50, 60, 70, 80}),
                                         Series(3, {90, 100, 10, 20})}));
  const Lines bars = With(r.lines, "SO_OBJ_RECTANGLE");
  ASSERT_EQ(bars.size(), 12u);
  EXPECT_TRUE(Has(bars[0], "left=125 top=200 right=375")) << bars[0];
  EXPECT_TRUE(Has(bars[4], "left=375 top=1000 right=625")) << bars[4];
  EXPECT_TRUE(Has(bars[9], "left=1625 top=2000 right=1875")) << bars[9];
  EXPECT_EQ(Count(r.lines, "SO_BREAK_VECTORRECORD"), 4u);  // after each series, and at the end
}

TEST(FreelanceChart, BarsWithDepthAndLabels) {
  const auto r = Clean(ChartPage(kBars, {Axis(0, 100, 0, 0), Series(1, {50}), Item(88, 3, L({INT32_MIN})),
                                         Words(1880, {1}), Words(1616, {0, 20})}));
  // Bar width 2000, depth 400: the bar 1200..2800, top and side faces.
  EXPECT_EQ(Count(r.lines, "rect={left=1200 top=1000 right=2800 bottom=0}"), 1u);
  EXPECT_EQ(Count(r.lines, "SO_POLY_GON count=4"), 2u);
  EXPECT_EQ(Count(r.lines, "x=2000 y=1400 align=14 count=2} chars=\"50\""), 1u);
  EXPECT_EQ(Count(r.lines, "SO_DRAWATTR_TEXTCOLOR count=4 data={color=0x01000002}"), 1u);
}

TEST(FreelanceChart, PieSlicesAndLabels) {
  const auto r = Clean(ChartPage(kOnePie, {Series(1, {1, 1, 2}), Strings(1537, {"a", "b", "c"}), Switches(1, 0),
                                           Words(1880, {2}), Axis(0, 100, 0, 0)}));
  const Lines slices = With(r.lines, "SO_OBJ_PIEANGLES");
  ASSERT_EQ(slices.size(), 3u);
  EXPECT_TRUE(Has(slices[0], "start=0 end=900")) << slices[0];
  EXPECT_TRUE(Has(slices[1], "start=900 end=1800")) << slices[1];
  EXPECT_TRUE(Has(slices[2], "start=1800 end=3600")) << slices[2];
  EXPECT_EQ(Texts(r.lines), (std::vector<std::string>{"a 1", "b 1", "c 2"}));
  const Lines labels = With(r.lines, "SO_OBJ_CHARTLABEL");
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_TRUE(Has(labels[0], "angle=450 zero=450 align=24")) << labels[0];
  EXPECT_TRUE(Has(labels[2], "angle=2700 zero=2700 align=6")) << labels[2];
}


// ---- the chart area ----

// The legend box's rectangle for each style (positions 0, 4, 8 and 9).
TEST(FreelanceChart, LegendPositions) {
  struct Case {
    int style;
    bool overlap;
    const char* box;    // the legend's rectangle
    const char* plot;   // the first bar, showing where the plot went
  } cases[] = {
      // Vertical at the top left: the plot starts right of the box.
      {0, false, "left=100 top=1900 right=400 bottom=1640", "left=1150 "},
      // Vertical at the top right, H / 40 inside the chart.
      {1, false, "left=3650 top=1900 right=3950 bottom=1640", "left=758 "},
      // Horizontal at the top, centred; the plot below it.
      {2, false, "left=1760 top=1900 right=2240 bottom=1720", "top=910 "},
      // Horizontal at the bottom, centred.
      {3, false, "left=1760 top=280 right=2240 bottom=100", "bottom=480}"},
      // Overlapping: the plot keeps its defaults.
      {0, true, "left=100 top=1900 right=400 bottom=1640", "left=816 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const auto r = Clean(ChartPage(kBars, {Axis(0, 100, 0, 0), Series(1, {50}), Series(2, {50}),
                                           Strings(1025, {"one", "two"}), LegendItems(c.style, c.overlap)}));
    const Lines rects = With(r.lines, "SO_OBJ_RECTANGLE");
    ASSERT_EQ(rects.size(), 1u + 2u + 2u);  // the box, two symbols, two bars
    EXPECT_TRUE(Has(rects[0], c.box)) << rects[0];
    EXPECT_TRUE(Has(rects[3], c.plot)) << rects[3];
    EXPECT_EQ(Texts(r.lines), (std::vector<std::string>{"one", "two"}));
  }
}

TEST(FreelanceChart, DataTableLayout) {
  const auto r = Clean(ChartPage(kBars, {Axis(0, 100, 0, 0), Series(1, {10, 20}), Series(2, {30, 40}),
                                         Strings(1025, {"n1", "n2"}), Strings(1537, {"c1", "c2"}), Switches(0, 1)}));
  const Lines rects = With(r.lines, "SO_OBJ_RECTANGLE");
  ASSERT_FALSE(rects.empty());
  // From the chart's left, M above its bottom, to H / 15 inside its right.
  EXPECT_TRUE(Has(rects[0], "left=0 top=360 right=3867 bottom=100")) << rects[0];
  // Values right-aligned in each series' row, category labels in the label row.
  EXPECT_EQ(Count(r.lines, "align=2 count=2} chars=\"10\""), 1u);
  EXPECT_EQ(Count(r.lines, "chars=\"c1\""), 1u);
  EXPECT_EQ(Count(r.lines, "chars=\"n2\""), 1u);
  const Lines first = With(r.lines, "chars=\"10\"");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(Has(first[0], "y=360 ")) << first[0];  // the first row's top
}

TEST(FreelanceChart, Titles) {
  const auto r = Clean(ChartPage(kBars, {Axis(0, 100, 0, 0), Series(1, {50}), Strings(512, {"Main", "", "Second"}),
                                         Strings(1281, {"Below"}), Strings(1282, {"Axis"})}));
  const Lines texts = With(r.lines, "SO_OBJ_TEXTAT");
  ASSERT_GE(texts.size(), 4u);
  EXPECT_TRUE(Has(texts[0], "x=2000 y=2000 align=6 count=4} chars=\"Main\"")) << texts[0];
  EXPECT_TRUE(Has(texts[1], "x=2000 y=1920 align=6 count=6} chars=\"Second\"")) << texts[1];
  EXPECT_TRUE(Has(texts[2], "x=2000 y=-80 align=6 count=5} chars=\"Below\"")) << texts[2];
  // The plot top moved below the main title.
  EXPECT_TRUE(Has(texts[3], "x=0 y=1920 align=10 count=4} chars=\"Axis\"")) << texts[3];
  EXPECT_EQ(Count(r.lines, "top=920 "), 1u);
}

// The value axis from 0 to 100 (major 50, minor 25): the length of each of
// its five lines by the option bits.
TEST(FreelanceChart, AxisOptionBits) {
  struct Case {
    uint32_t bits;
    std::vector<int> lengths;
    size_t ticks;  // category ticks
  } cases[] = {
      {0, {0, 0, 0, 0, 0}, 0},
      {1u << 1, {0, 0, 0, 0, 0}, 2},
      {1u << 2, {40, 40, 40, 40, 40}, 0},
      {1u << 14, {4000, 4000, 4000, 4000, 4000}, 0},
      {1u << 8, {0, 40, 0, 40, 0}, 0},
      {(1u << 8) | (1u << 19) | (1u << 2), {40, 4000, 40, 4000, 40}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const auto r = Clean(ChartPage(kBars, {Axis(0, 100, 50, 25), Series(1, {50, 60}), AxisOptions(c.bits),
                                           Strings(355, {"0", "50", "100"})}));
    const Lines lines = With(r.lines, "SO_OBJ_LINE");
    ASSERT_EQ(lines.size(), c.lengths.size() + c.ticks);
    for (size_t k = 0; k < c.lengths.size(); ++k) {
      const std::string y = std::to_string(k * 500);
      EXPECT_TRUE(Has(lines[c.ticks + k], "from=(0," + y + ") to=(" + std::to_string(c.lengths[k]) + "," + y + ")"))
          << lines[c.ticks + k];
    }
    EXPECT_EQ(Count(r.lines, "align=26"), 3u);
  }
}

// ---- the renderers ----

TEST(FreelanceChart, Renderers) {
  const Bytes two = Series(1, {10, 40, 20});
  const Bytes three = Series(2, {30, 10, 50});
  const Bytes axis = Axis(0, 100, 50, 50);
  // Markers for both series (high bytes 5 and 10), line styles 3 and 8.
  auto perSeries = [](int a, int b) {
    Bytes d = B({0, a, b});
    return d << Zeros(24);
  };
  const Bytes flags = Item(68, 27, perSeries(3, 8));
  const Bytes markers = Item(69, 27, perSeries(5, 10));
  struct Case {
    const char* name;
    uint8_t kind;
    std::vector<Bytes> items;
    std::vector<std::pair<std::string, size_t>> counts;
  } cases[] = {
      {"lines", kLines, {axis, two, three, flags, markers},
       {{"SO_OBJ_LINE", 4 + 3}, {"SO_POLY_GON count=12", 3}, {"SO_OBJ_ELLIPSE", 3}, {"SO_PEN_DASHDOT", 1},
        {"SO_PEN_NONE", 1}}},
      {"markers only", kMarkers, {axis, two, three}, {{"SO_OBJ_ELLIPSE", 6}, {"SO_OBJ_LINE", 3}}},
      {"stacked areas", kArea, {axis, two, three}, {{"SO_POLY_GON count=5", 1}, {"SO_POLY_GON count=6", 1}}},
      {"table", kTable, {axis, two, three, Strings(1025, {"s1", "s2"})},
       {{"align=6 count=2} chars=\"40\"", 1}, {"chars=\"s2\"", 1}, {"SO_OBJ_LINE", 3 + 2}}},
      {"pies", kPie, {two, three}, {{"SO_OBJ_PIEANGLES", 6}, {"SO_OBJ_CHARTLABEL", 0}}},
      {"one pie", kOnePie, {two, three}, {{"SO_OBJ_PIEANGLES", 3}}},
      {"combo", kCombo, {axis, two, three, Series(3, {5, 6, 7})},
       {{"SO_OBJ_RECTANGLE", 6}, {"SO_OBJ_LINE", 2 + 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Clean(ChartPage(c.kind, c.items));
    for (const auto& [part, n] : c.counts) EXPECT_EQ(Count(r.lines, part), n) << part;
  }
}

// The label alignment by the slice's middle angle: a pie of a and 3600 - a
// has its middles at a / 2 and (a + 3600) / 2.
TEST(FreelanceChart, PieLabelAlignmentByMiddleAngle) {
  struct Case {
    int a;
    const char* first;
    const char* second;
  } cases[] = {
      {898, "angle=449 zero=449 align=24", "angle=2249 zero=2249 align=26"},
      {900, "angle=450 zero=450 align=24", "angle=2250 zero=2250 align=24"},
      {902, "angle=451 zero=451 align=14", "angle=2251 zero=2251 align=6"},
      {2698, "angle=1349 zero=1349 align=14", "angle=3149 zero=3149 align=6"},
      {2700, "angle=1350 zero=1350 align=24", "angle=3150 zero=3150 align=24"},
      {2702, "angle=1351 zero=1351 align=26", "angle=3151 zero=3151 align=24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    const auto r = Clean(ChartPage(kOnePie, {Series(1, {double(c.a), double(3600 - c.a)}), Words(1880, {2}),
                                             Axis(0, 5000, 0, 0)}));
    const Lines labels = With(r.lines, "SO_OBJ_CHARTLABEL");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_TRUE(Has(labels[0], c.first)) << labels[0];
    EXPECT_TRUE(Has(labels[1], c.second)) << labels[1];
  }
}

// The pie layouts for one to five pies: each pie's rectangle.
TEST(FreelanceChart, PieLayouts) {
  struct Case {
    int pies;
    std::vector<std::string> rects;
  } cases[] = {
      {1, {"left=1143 top=2000 right=2857 bottom=286"}},
      {2, {"left=0 top=2000 right=1500 bottom=500", "left=2500 top=2000 right=4000 bottom=500"}},
      {3, {"left=333 top=2000 right=1133", "left=2867 top=2000 right=3667", "left=1600 top=800 right=2400 bottom=0"}},
      {4, {"left=333 top=2000", "left=2867 top=2000", "left=333 top=800", "left=2867 top=800"}},
      {5, std::vector<std::string>(5, "left=1143 top=2000")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pies);
    std::vector<Bytes> items;
    for (int i = 1; i <= c.pies; ++i) items.push_back(Series(static_cast<uint16_t>(i), {1}));
    const auto r = Clean(ChartPage(kPie, items));
    const Lines slices = With(r.lines, "SO_OBJ_PIEANGLES");
    ASSERT_EQ(slices.size(), c.rects.size());
    for (size_t k = 0; k < slices.size(); ++k) EXPECT_TRUE(Has(slices[k], c.rects[k])) << slices[k];
  }
}

// ---- stops and returns ----

// The reads of a document stopping at every break, each read's lines.
std::vector<Lines> Reads(const Bytes& bytes) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(FREELANCE_PLUGIN, &error);
  EXPECT_TRUE(plugin) << error;
  sf::host::MemoryFile file(bytes);
  sf::host::TraceSink sink;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&sink);
  doc.SetPolicy(sf::host::BreakPolicy::Every());
  EXPECT_TRUE(doc.Open(1526, "a.prz"));
  std::vector<Lines> reads;
  size_t from = 0;
  sf::host::StepResult step = sf::host::StepResult::Stopped;
  while (step != sf::host::StepResult::Ended && step != sf::host::StepResult::Failed && reads.size() < 1000) {
    step = doc.Step();
    reads.emplace_back(sink.lines().begin() + static_cast<std::ptrdiff_t>(from), sink.lines().end());
    from = sink.lines().size();
  }
  EXPECT_EQ(step, sf::host::StepResult::Ended);
  return reads;
}

TEST(FreelanceChart, StopAfterFirstLineSeries) {
  const Bytes page = ChartPage(kLines, {Axis(0, 100, 50, 50), Series(1, {10, 20}), Series(2, {30, 40}),
                                        Strings(512, {"T"}), AxisOptions(2)});
  const std::vector<Lines> reads = Reads(page);
  // Titles, series 1, series 2 with the axes, the last break.
  size_t first = reads.size();
  for (size_t k = 0; k < reads.size(); ++k)
    if (Count(reads[k], "SO_OBJ_LINE") == 1 && Count(reads[k], "color=0x0100") != 0) {
      first = k;
      break;
    }
  ASSERT_LT(first + 1, reads.size());
  const Lines& next = reads[first + 1];
  ASSERT_FALSE(next.empty());
  EXPECT_TRUE(Has(next.front(), "SO_DRAWATTR_PEN")) << next.front();
  EXPECT_TRUE(Has(next[1], "from=(48,576) to=(3952,768)")) << next[1];
  // The rest: no title again, the series, two ticks, three axis lines.
  Lines rest;
  for (size_t k = first + 1; k < reads.size(); ++k) rest.insert(rest.end(), reads[k].begin(), reads[k].end());
  EXPECT_EQ(Count(rest, "chars=\"T\""), 0u);
  EXPECT_EQ(Count(rest, "SO_OBJ_LINE"), 1u + 2u + 3u);
  // Stopping anywhere draws what a read straight through draws.
  Lines all;
  for (const Lines& l : reads) all.insert(all.end(), l.begin(), l.end());
  EXPECT_EQ(Objects(all), Objects(Clean(page).lines));
}

TEST(FreelanceChart, EveryChartStopsAndGoesOn) {
  const Bytes two = Series(1, {10, 40, 20}), three = Series(2, {30, 10, 50}), axis = Axis(0, 100, 50, 25);
  for (uint8_t kind : {kBars, kLines, kPie, kArea, kCombo, kTable}) {
    SCOPED_TRACE(int{kind});
    const Bytes page = ChartPage(kind, {axis, two, three, Strings(512, {"T"}), Switches(0, kind == kBars ? 1 : 0),
                                        Item(2393, 2, B({0, 1})), LegendItems(0)});
    const auto whole = Clean(page);
    const auto every = Clean(page, sf::host::BreakPolicy::Every());
    EXPECT_EQ(Objects(every.lines), Objects(whole.lines));
  }
}

// A chart on a master page draws before the page's own objects, and stops
// and goes on there like one on a page.
TEST(FreelanceChart, ChartOnAMasterPage) {
  const std::vector<Bytes> chart = {ChartStart(kBars, 0, 2000, 4000, 0), Axis(0, 100, 50, 50), Series(1, {10, 20}),
                                    Series(2, {30, 40}), Strings(512, {"On the master"}), ChartEnd()};
  std::vector<Bytes> records = {SetupRecord(208, 0, 0, 11520, 8640), Master()};
  records.insert(records.end(), chart.begin(), chart.end());
  for (const Bytes& b : {Page(1, "P"), Shape(52, 0, {{1, 1}, {2, 1}, {2, 2}, {1, 2}}), End()}) records.push_back(b);
  const Bytes doc = Doc(records);
  const auto whole = Clean(doc);
  const Lines objects = Objects(whole.lines);
  ASSERT_FALSE(objects.empty());
  EXPECT_EQ(Count(objects, "chars=\"On the master\""), 1u);
  EXPECT_EQ(Count(objects, "SO_OBJ_RECTANGLE"), 4u);
  auto at = [&objects](const char* part) {
    return std::find_if(objects.begin(), objects.end(), [part](const std::string& l) { return Has(l, part); });
  };
  EXPECT_LT(at("chars=\"On the master\""), at("SO_POLY_GON"));  // the master's chart, then the page's shape
  EXPECT_EQ(Objects(Clean(doc, sf::host::BreakPolicy::Every()).lines), objects);
}

// Two charts on a page, a return into the first: it draws the first one's
// series again, not the second's.
TEST(FreelanceChart, ReturnIntoTheFirstOfTwoCharts) {
  const Bytes page =
      ChartPage(kBars, {Axis(0, 100, 0, 0), Series(1, {10}), Series(2, {20}), Series(3, {30})},
                {ChartStart(kBars, 0, 1000, 4000, 0), Axis(0, 100, 0, 0), Series(1, {99}), Series(2, {98}),
                 ChartEnd()});
  const Returned r = ReturnAfter(page, 1);
  const Lines& after = r.after;
  const Lines& again = r.again;
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(Texts(again), Texts(after));
  const Lines bars = With(again, "SO_OBJ_RECTANGLE");
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_TRUE(Has(bars[0], "top=400 ")) << bars[0];  // the first chart's second series
  EXPECT_TRUE(Has(bars[2], "top=990 ")) << bars[2];  // then the second chart
}

// ---- damaged and extreme data ----

TEST(FreelanceChart, DivisorsOfZeroAndHugeData) {
  std::vector<Bytes> pie2000;
  {
    std::vector<double> v(2000, 1.0);
    pie2000.push_back(Series(1, v));
  }
  std::vector<std::string> forty(40, "name");
  forty[3] = std::string(5000, 'n');
  struct Case {
    const char* name;
    uint8_t kind;
    std::vector<Bytes> items;
    int16_t top;
    std::vector<std::pair<std::string, size_t>> counts;
  } cases[] = {
      {"no series, data table on", kBars, {Axis(0, 100, 10, 10), Switches(0, 1)}, 2000, {{"SO_OBJ_RECTANGLE", 1}}},
      {"no series, table chart", kTable, {Axis(0, 100, 10, 10)}, 2000, {{"SO_OBJ_RECTANGLE", 1}}},
      {"one point lines", kLines, {Axis(0, 100, 0, 0), Series(1, {5}), Series(2, {6})}, 2000, {{"SO_OBJ_LINE", 0}}},
      {"maximum equals minimum", kLines, {Axis(7, 7, 1, 1), Series(1, {7, 7})}, 2000, {{"SO_OBJ_LINE", 0}}},
      {"maximum 0 bars", kBars, {Axis(-5, 0, 1, 1), Series(1, {3})}, 2000, {{"SO_OBJ_RECTANGLE", 0}}},
      {"step 0", kBars, {Axis(0, 100, 0, 10), Series(1, {3})}, 2000, {{"SO_OBJ_LINE", 0}}},
      {"pie sum 0", kPie, {Series(1, {1, -1})}, 2000, {{"SO_OBJ_PIEANGLES", 0}}},
      {"pie of no value", kPie, {Series(1, {})}, 2000, {{"SO_OBJ_PIEANGLES", 0}}},
      {"range 2^30 step 1", kBars, {Axis(-1073741824.0, 50, 1, 1), Series(1, {3})}, 2000, {{"SO_OBJ_LINE", 1000}}},
      {"range 2^30 step 1, scale 1/128", kBars, {Axis(0, 1073741824.0, 128, 128), Series(1, {3})}, 2000,
       {{"SO_OBJ_LINE", 1000}}},
      {"zero-height chart", kBars, {Axis(0, 100, 0, 0), Series(1, {3}), LegendItems(0), Switches(0, 1)}, 0,
       {{"SO_OBJ_RECTANGLE", 1}}},
      {"pie of 2000 slices", kPie, pie2000, 2000, {{"SO_OBJ_PIEANGLES", 2000}}},
      {"40 names, one of 5000 bytes", kBars, {Strings(1025, forty), Series(1, {1}), LegendItems(0)}, 2000,
       {{"chars=\"name\"", 1}}},
      {"a stored 3e9", kBars, {Axis(0, 100, 0, 0), Series(1, {3e9}), Words(1880, {1})}, 2000,
       {{"chars=\"2147483647\"", 1}}},
      // Far out of the axis: bars, faces and markers at the drawing's edge.
      {"3e9 in bars with depth", kBars, {Axis(0, 100, 0, 0), Series(1, {3e9, -3e9}), Item(88, 3, L({INT32_MIN}))}, 2000,
       {{"top=32767 ", 1}, {"SO_POLY_GON count=4", 4}}},
      {"3e9 in lines with markers", kLines, {Axis(0, 100, 0, 0), Series(1, {3e9, -3e9}), Item(69, 27, B({0, 4}))},
       2000, {{"SO_OBJ_RECTANGLE", 2}, {"from=(50,32767) to=(3950,-32768)", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Clean(ChartPage(c.kind, c.items, {}, c.top));
    for (const auto& [part, n] : c.counts) EXPECT_EQ(Count(r.lines, part), n) << part;
  }
}

}  // namespace
