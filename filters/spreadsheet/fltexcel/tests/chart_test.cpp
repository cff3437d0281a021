// Chart sections: the set-up's header and palette, for chart documents,
// chart sheets and embedded charts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biff_builder.hpp"
#include "sf/conformance/conformance.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using biff::Builder;
using biff::Bytes;
using sf::host::TraceResult;

TraceResult Read(const Bytes& bytes, uint16_t fileId) {
  return sf::host::TraceDocument(EXCEL_PLUGIN, bytes, fileId, sf::host::BreakPolicy::Sections());
}

Bytes ChartRecord(int32_t x, int32_t y, int32_t dx, int32_t dy) {
  Bytes b;
  for (int32_t v : {x, y, dx, dy}) biff::Put32(b, static_cast<uint32_t>(v));
  return b;
}

Bytes Palette(uint16_t count, size_t entries) {
  Bytes b;
  biff::Put16(b, count);
  for (size_t i = 0; i < entries; ++i) {
    b.push_back(static_cast<uint8_t>(i));
    b.push_back(static_cast<uint8_t>(2 * i));
    b.push_back(static_cast<uint8_t>(3 * i));
    b.push_back(0);
  }
  return b;
}

// A level-4 chart document: margins, an optional palette, the CHART record.
Bytes ChartDocument(const Bytes* palette, const Bytes& chart, double left = 0, double bottom = 0) {
  Builder b(4);
  b.Bof(32);
  Bytes margin;
  biff::PutDouble(margin, left);
  b.Record(0x0026, margin);
  margin.clear();
  biff::PutDouble(margin, bottom);
  b.Record(0x0029, margin);
  if (palette != nullptr) b.Record(0x0092, *palette);
  Bytes units;
  biff::Put16(units, 0);
  b.Record(0x1001, units);
  b.Record(0x1002, chart);
  return b.Eof().Take();
}

// The drawing lines of the section: the header, then the palette calls.
std::vector<std::string> Drawing(const TraceResult& r) {
  return sftest::TraceLinesOf(r.lines, {"SODEFINEVECTOR", "SOBEGINPALETTE", "SODEFINEPALETTEENTRY", "SOENDPALETTE"});
}

TEST(ExcelChart, HeaderFromTheChartRecordThenThePalette) {
  struct Case {
    const char* name;
    Bytes chart;
    double leftMargin, bottomMargin;
    const char* header;
  };
  const Case cases[] = {
      {"small chart", ChartRecord(10, 20, 700, 700), 0, 0, "left=10 top=6400 right=11136 bottom=20"},
      {"with margins", ChartRecord(100, 200, 2000, 1000), 2.5, 3.9, "left=98 top=1200 right=2100 bottom=197"},
      {"past 16 bits", ChartRecord(0, 0, 40000, 1000), 0, 0, "left=0 top=3000 right=4000 bottom=0"},
      // A cut record reads zeros past its end: x is 0x0201.
      {"short record", Bytes{1, 2}, 0, 0, "left=513 top=6400 right=11136 bottom=0"},
  };
  for (const Case& c : cases) {
    const TraceResult r = Read(ChartDocument(nullptr, c.chart, c.leftMargin, c.bottomMargin), 1531);
    ASSERT_TRUE(r.opened) << c.name;
    const auto lines = Drawing(r);
    ASSERT_EQ(lines.size(), 19u) << c.name;
    EXPECT_NE(lines[0].find(c.header), std::string::npos) << c.name << ": " << lines[0];
    EXPECT_NE(lines[0].find("xUnitsPerInch=1440"), std::string::npos) << lines[0];
    EXPECT_TRUE(sftest::IsCall(lines[1], "SOBEGINPALETTE")) << c.name;
    EXPECT_NE(lines[17].find("red=128 green=128 blue=128"), std::string::npos) << lines[17];
  }
}

TEST(ExcelChart, PaletteRecordIsSentAfterTheHeader) {
  struct Case {
    const char* name;
    Bytes palette;
    size_t entries;  // as sent
  };
  const Case cases[] = {
      {"56 entries", Palette(56, 56), 56},
      {"count beyond the record", Palette(200, 3), 3},
      {"no entries: the default", Palette(0, 0), 16},
      {"no count: the default", Bytes{}, 16},
  };
  for (const Case& c : cases) {
    const TraceResult r = Read(ChartDocument(&c.palette, ChartRecord(0, 0, 2000, 1000)), 1531);
    ASSERT_TRUE(r.opened) << c.name;
    const auto lines = Drawing(r);
    ASSERT_EQ(lines.size(), c.entries + 3) << c.name;
    EXPECT_TRUE(sftest::IsCall(lines[0], "SODEFINEVECTOR")) << c.name;
    if (c.entries == 56) {
      EXPECT_NE(lines[2 + 55].find("red=55 green=110 blue=165"), std::string::npos) << lines[57];
    }
    EXPECT_TRUE(sftest::IsCall(lines.back(), "SOENDPALETTE")) << c.name;
  }
}

TEST(ExcelChart, EveryLevelPassesTheChecks) {
  const Bytes palette = Palette(56, 56);
  for (uint16_t level : {uint16_t{2}, uint16_t{3}, uint16_t{4}}) {
    Builder b(level);
    b.Bof(32).Record(0x0092, palette).Record(0x1002, ChartRecord(0, 0, 3000, 2000)).Eof();
    const uint16_t fileId = static_cast<uint16_t>(1527 + level);
    const auto report = sf::conformance::CheckAll({EXCEL_PLUGIN, fileId}, {"chart", b.bytes()},
                                                  sf::conformance::Scale::FromEnvironment());
    EXPECT_TRUE(report.ok()) << level << "\n" << report.Text();
  }
}

}  // namespace
