// Chart sections: the set-up's header and palette, for chart documents,
// chart sheets and embedded charts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Every level-4 document here is read with file id 1531, which is the 1527 plus level that
// EveryLevelPassesTheChecks computes.
TraceResult Read(const Bytes& bytes, uint16_t fileId) {
  return sf::host::TraceDocument(EXCEL_PLUGIN, bytes, fileId, sf::host::BreakPolicy::Sections());
}

// The body is 16 bytes, four 32-bit values in the order x, y, dx, dy. The cast keeps the bit
// pattern of a negative value.
Bytes ChartRecord(int32_t x, int32_t y, int32_t dx, int32_t dy) {
  Bytes b;
  for (int32_t v : {x, y, dx, dy}) biff::Put32(b, static_cast<uint32_t>(v));
  return b;
}

// The count field and the number of entries written are separate arguments, so a test can make
// them disagree. Entry i holds i, 2i, 3i and a zero byte, which makes each entry recognisable in
// the trace: entry 55 is 55, 110, 165. From i = 86 on, 3i no longer fits its byte and wraps.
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
  // The buffer is reused, so without this the bottom margin's record would hold both doubles, the
  // left one first.
  margin.clear();
  biff::PutDouble(margin, bottom);
  b.Record(0x0029, margin);
  // A null pointer leaves the record out altogether, while a pointer to empty bytes still writes a
  // record, with no body. The palette test relies on that difference for its case without a count.
  if (palette != nullptr) b.Record(0x0092, *palette);
  Bytes units;
  biff::Put16(units, 0);
  b.Record(0x1001, units);
  b.Record(0x1002, chart);
  return b.Eof().Take();
}

// The drawing lines of the section: the header, then the palette calls.
std::vector<std::string> Drawing(const TraceResult& r) {
  // For a palette of n entries this gives n + 3 lines: the header at index 0, the begin call at 1,
  // the entries from 2 to n + 1 and the end call last. The index arithmetic in the tests below
  // rests on that layout.
  return sftest::TraceLinesOf(r.lines, {"SODEFINEVECTOR", "SOBEGINPALETTE", "SODEFINEPALETTEENTRY", "SOENDPALETTE"});
}

TEST(ExcelChart, HeaderFromTheChartRecordThenThePalette) {
  struct Case {
    const char* name;
    Bytes chart;
    double leftMargin, bottomMargin;
    const char* header;
  };
  // With margins 2.5 and 3.9 only the whole parts count: left is 100 - 2 = 98 and bottom is 200 -
  // 3 = 197, while right is 100 + 2000 and top is 200 + 1000. The small chart and the one past 16
  // bits don't keep their own size but get 11136 by 6400 and 4000 by 3000. The short record has dx
  // and dy of zero, so it also takes the small size.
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
    // Without a palette record 16 default entries are sent: 1 header + 1 begin + 16 entries + 1
    // end = 19. This must be an ASSERT, as the fixed indexes below would otherwise run past the
    // vector.
    ASSERT_EQ(lines.size(), 19u) << c.name;
    EXPECT_NE(lines[0].find(c.header), std::string::npos) << c.name << ": " << lines[0];
    EXPECT_NE(lines[0].find("xUnitsPerInch=1440"), std::string::npos) << lines[0];
    EXPECT_TRUE(sftest::IsCall(lines[1], "SOBEGINPALETTE")) << c.name;
    // Index 17 is the sixteenth and last default entry, since the entries start at index 2.
    EXPECT_NE(lines[17].find("red=128 green=128 blue=128"), std::string::npos) << lines[17];
  }
}

TEST(ExcelChart, PaletteRecordIsSentAfterTheHeader) {
  struct Case {
    const char* name;
    Bytes palette;
    size_t entries;  // as sent
  };
  // The count in the record is only an upper limit: 200 announced with 3 present sends 3. When
  // that leaves nothing, the 16 default entries are sent instead.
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
      // The 2 skips the header and the begin call, so this is entry 55, the last one, with the
      // colours Palette gave it.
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
    // Levels 2, 3 and 4 give the ids 1529, 1530 and 1531.
    const uint16_t fileId = static_cast<uint16_t>(1527 + level);
    const auto report = sf::conformance::CheckAll({EXCEL_PLUGIN, fileId}, {"chart", b.bytes()},
                                                  sf::conformance::Scale::FromEnvironment());
    EXPECT_TRUE(report.ok()) << level << "\n" << report.Text();
  }
}

// A chart's text records: TEXT (colour, box, rotation), its block with
// the link kind, the text and the frame flag.
void TextBlock(Builder& b, uint32_t color, int32_t x, int32_t y, int32_t dx, int32_t dy, uint16_t rotation,
               uint16_t link, const std::string& text, bool framed) {
  // The body is 26 bytes: two 16-bit zeros, the colour, the four box values and the rotation word.
  // The order of the Put calls is the record layout.
  Bytes t;
  biff::Put16(t, 0);
  biff::Put16(t, 0);
  biff::Put32(t, color);
  for (int32_t v : {x, y, dx, dy}) biff::Put32(t, static_cast<uint32_t>(v));
  // The rotation sits above the low byte of its word, so rotation 2 is stored as 0x0200.
  biff::Put16(t, static_cast<uint32_t>(rotation << 8));
  // 0x1033 opens a block and 0x1034 closes it. The function writes one of each, so it leaves the
  // nesting depth as it found it and can be called at any level.
  b.Record(0x1025, t).Record(0x1033, {});
  b.Word(0x1027, link);
  Bytes st;
  biff::Put16(st, 0);
  // The length is a single byte, so the text must stay within 255 characters for the length and
  // the characters to agree.
  st.push_back(static_cast<uint8_t>(text.size()));
  for (char ch : text) st.push_back(static_cast<uint8_t>(ch));
  b.Record(0x100D, st);
  // The frame flag is a record without a body, and it has to come before the closing 0x1034 to
  // belong to this text.
  if (framed) b.Record(0x1032, {});
  b.Record(0x1034, {});
}

// The name travels in a block of its own right after the series record, in the same form as the
// string in TextBlock: a 16-bit zero, a length byte, then the characters. The block is balanced,
// so calls can follow one another.
void Series(Builder& b, const std::string& name) {
  Bytes s(4, 0);
  biff::Put16(s, 3);
  biff::Put16(s, 3);
  b.Record(0x1003, s).Record(0x1033, {});
  Bytes st;
  biff::Put16(st, 0);
  st.push_back(static_cast<uint8_t>(name.size()));
  for (char ch : name) st.push_back(static_cast<uint8_t>(ch));
  b.Record(0x100D, st).Record(0x1034, {});
}

// The type byte follows the box at offset 16. The fixtures at the end of the file name type 3 as
// right and type 0 as bottom.
Bytes LegendRecord(int32_t x, int32_t y, int32_t dx, int32_t dy, uint8_t type) {
  Bytes l;
  for (int32_t v : {x, y, dx, dy}) biff::Put32(l, static_cast<uint32_t>(v));
  l.push_back(type);
  l.push_back(1);
  biff::Put16(l, 0);
  return l;
}

// A level-4 chart document with two series, a legend of the given type, a
// framed title and a turned value-axis title.
Bytes TitledChart(uint8_t legendType) {
  Builder b(4);
  b.Bof(32);
  b.Record(0x0092, Palette(56, 56));
  // The block opened here stays open around the series, the legend and both titles, and the last
  // 0x1034 before the EOF closes it.
  b.Record(0x1002, ChartRecord(0, 0, 4000, 3000)).Record(0x1033, {});
  Series(b, "North");
  Series(b, "A name longer than fifteen");
  b.Record(0x1014, {});
  b.Record(0x1017, Bytes(6, 0));
  b.Record(0x1015, LegendRecord(3000, 1000, 800, 600, legendType)).Record(0x1033, {}).Record(0x1034, {});
  TextBlock(b, 0x00FF0000u, 1500, 2700, 1000, 200, 0, 1, "Sales", true);
  // Rotation 2 is the quarter turn that TextBoxesFramedAndTurned looks for, and the \x01 is there
  // to show that a control character comes out as a blank.
  TextBlock(b, 0x00FFFFFFu, 100, 1000, 200, 800, 2, 2, "Units\x01", false);
  b.Record(0x1034, {});
  return b.Eof().Take();
}

std::vector<std::string> DrawingCalls(const TraceResult& r) {
  return sftest::TraceLinesOf(r.lines, {"SODRAWOBJECT", "SOSETDRAWATTR"});
}

TEST(ExcelChart, TextBoxesFramedAndTurned) {
  const TraceResult r = Read(TitledChart(3), 1531);
  ASSERT_TRUE(r.opened);
  const auto lines = DrawingCalls(r);
  // A miss returns lines.size(), so ASSERT_LT against the size is the test for presence. Passing
  // an earlier result as the start also checks the order of the two lines.
  const auto find = [&](const std::string& what, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i) {
      if (lines[i].find(what) != std::string::npos) return i;
    }
    return lines.size();
  };
  // The framed title: an opaque rectangle, then the text frame.
  const size_t rect = find("SO_OBJ_RECTANGLE");
  ASSERT_LT(rect, lines.size());
  const size_t run = find("SO_OBJ_TEXTRUN", rect);
  ASSERT_LT(run, lines.size());
  EXPECT_NE(lines[run].find("Sales"), std::string::npos) << lines[run];
  // The turned axis title: a group turned by 90 degrees about its box's
  // centre around its text, its control character a blank.
  const size_t turned = find("SO_OBJ_XFORMGROUPSTART");
  ASSERT_LT(turned, lines.size());
  EXPECT_GT(turned, run);
  const size_t second = find("SO_OBJ_TEXTRUN", turned);
  ASSERT_LT(second, lines.size());
  EXPECT_NE(lines[second].find("Units "), std::string::npos) << lines[second];
  // The group has to be closed after its text, or its turn would extend to what is drawn next.
  EXPECT_LT(find("SO_OBJ_XFORMGROUPDONE", second), lines.size());
  const auto report = sf::conformance::CheckAll({EXCEL_PLUGIN, 1531}, {"titled", TitledChart(3)},
                                                sf::conformance::Scale::FromEnvironment());
  EXPECT_TRUE(report.ok()) << report.Text();
}

TEST(ExcelChart, DamagedChartsDrawWithoutFault) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Builder deep(4);
  deep.Bof(32).Record(0x1002, ChartRecord(0, 0, 4000, 3000));
  // 40 blocks are opened and 50 closed. TextBlock is balanced, so the last ten closing records
  // have nothing left to close.
  for (int i = 0; i < 40; ++i) deep.Record(0x1033, {});
  TextBlock(deep, 0, 0, 0, 10, 10, 3, 7, "deep", true);
  for (int i = 0; i < 50; ++i) deep.Record(0x1034, {});
  Builder many(4);
  many.Bof(32).Record(0x0092, Palette(0, 0)).Record(0x1002, ChartRecord(0, 0, 4000, 3000));
  for (int i = 0; i < 300; ++i) Series(many, "s");
  Builder none(4);
  none.Bof(32).Record(0x1002, ChartRecord(0, 0, 4000, 3000));
  Builder cut(4);
  // One block is left open and no EOF follows, so the input simply ends inside the chart.
  cut.Bof(32).Record(0x1002, ChartRecord(0, 0, 4000, 3000)).Record(0x1033, {});
  Builder data(4);
  // Besides ordinary values this gives the reader 1e300, which is far past 32 bits, a 0x00BD
  // record of only two bytes and a 0x027E record filled with 0xFF.
  data.Bof(32).Number(0, 0, 0, 3).Number(0, 1, 0, 47).Number(0, 2, 0, 1e300).Number(1, 0, 0, -0.25);
  data.Record(0x00BD, Bytes{1, 0}).Record(0x027E, Bytes(10, 0xFF));
  data.Record(0x1002, ChartRecord(0, 0, 4000, 3000));
  Series(data, "one");
  Series(data, "two");
  const Case cases[] = {{"data cells, huge, cut and special", data.Eof().Take()},
                        {"BEGINs deeper than the stack, ENDs past it", deep.Eof().Take()},
                        {"300 series and a palette of 0 entries", many.Eof().Take()},
                        {"no series", none.Eof().Take()},
                        {"no EOF", cut.Take()},
                        {"legend at the bottom", TitledChart(0)}};
  for (const Case& c : cases) {
    const auto report = sf::conformance::CheckAll({EXCEL_PLUGIN, 1531}, {c.name, c.bytes},
                                                  sf::conformance::Scale::FromEnvironment());
    EXPECT_TRUE(report.ok()) << c.name << "\n" << report.Text();
  }
}

TEST(ExcelChartFixtures, Write) {
  const char* dir = std::getenv("EXCEL_WRITE_FIXTURES");
  // GTEST_SKIP returns from the test, so dir is not null below. An ordinary run therefore writes
  // no files.
  if (dir == nullptr) GTEST_SKIP() << "set EXCEL_WRITE_FIXTURES to write the fixtures";
  const std::pair<const char*, Bytes> files[] = {{"chart4_right.xlc", TitledChart(3)},
                                                 {"chart4_bottom.xlc", TitledChart(0)}};
  for (const auto& [name, bytes] : files) {
    // Binary mode matters: in text mode some platforms would expand each 0x0A byte and shift every
    // record after it.
    std::ofstream out(std::filesystem::path(dir) / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace
