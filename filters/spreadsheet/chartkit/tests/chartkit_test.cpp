/*
 * Checks the exact bytes and order of the calls chartkit makes, using a fake host. The fixture
 * puts two recording routines into a routine table, and these append every attribute or object
 * call to one shared list. A test calls chartkit, checks the length of the list, then reads the
 * records back through As and compares their fields. The list outlives a single test, so the
 * fixture empties it during setup. The date tests need no host and run without the fixture.
 */
#include "chartkit/chartkit.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One call as the host received it; attr tells an attribute from an object, since both kinds share
// the one list and its order.
struct Call {
  bool attr;
  uint16_t code;
  std::vector<unsigned char> data;
};

// A function-local static, because the host routines are plain functions and have no fixture to
// reach.
std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

int16_t Record(bool attr, uint16_t code, uint16_t count, const void* data) {
  const auto* p = static_cast<const unsigned char*>(data);
  // The bytes are copied because chartkit builds its records in local variables that are gone once
  // the call returns. A null pointer, as sent by the end records, is stored as empty data.
  Calls().push_back({attr, code, p == nullptr ? std::vector<unsigned char>{} : std::vector<unsigned char>(p, p + count)});
  return 0;
}
int16_t DrawObject(uint16_t code, uint16_t count, const void* data, uint32_t, uint32_t) {
  return Record(false, code, count, data);
}
int16_t SetDrawAttr(uint16_t code, uint16_t count, const void* data, uint32_t, uint32_t) {
  return Record(true, code, count, data);
}

struct Kit : ::testing::Test {
  Kit() {
    // Fills the slots of ids 1 to 64 with do-nothing routines first; the two recording routines
    // must come after this loop or they would be overwritten.
    for (int id = 1; id <= 64; ++id) {
      const int slot = sf::Output::SlotOf(id);
      // An id may have no slot within the table, so the range is tested before indexing.
      if (slot >= 0 && slot < 64) table[static_cast<size_t>(slot)] = sf::NullRoutineForId(static_cast<unsigned>(id));
    }
    table[sf::Output::SlotOf(SO_DRAWOBJECT)] = sf::ToGeneric<SO_DRAWOBJECT>(&DrawObject);
    table[sf::Output::SlotOf(SO_SETDRAWATTR)] = sf::ToGeneric<SO_SETDRAWATTR>(&SetDrawAttr);
    out = sf::Output(table.data(), 64, user);
    Calls().clear();
  }
  std::array<SoRoutine, 64> table{};
  uint32_t user[2] = {0, 0};
  sf::Output out;
};

// Reads a record from the front of the data, ignoring any text behind it. Copying avoids reading a
// struct through a byte pointer of unknown alignment.
template <class T>
T As(const Call& c) {
  T t{};
  EXPECT_GE(c.data.size(), sizeof t);
  // A failed EXPECT_GE does not stop the test, so the copy is bounded by the data too; missing
  // bytes stay zero.
  std::memcpy(&t, c.data.data(), std::min(sizeof t, c.data.size()));
  return t;
}

TEST_F(Kit, AttributesCarryTheirRecords) {
  chartkit::SetPen(out, {SO_PEN_DASH, 40, 70000, chartkit::PaletteIndex(5)});
  chartkit::SetBrush(out, {SO_BRUSH_HATCHED, 0x00FF0000u, SO_HATCH_CROSS});
  ASSERT_EQ(Calls().size(), 2u);
  const Call& pen = Calls()[0];
  EXPECT_TRUE(pen.attr);
  EXPECT_EQ(pen.code, SO_DRAWATTR_PEN);
  ASSERT_EQ(pen.data.size(), 10u);
  // Little-endian fields: style 1, width 40, then 70000 held at 32767 (FF 7F), then the palette
  // colour 0x01000005.
  const unsigned char wantPen[10] = {1, 0, 40, 0, 0xFF, 0x7F, 5, 0, 0, 1};  // the width saturates
  EXPECT_EQ(0, std::memcmp(pen.data.data(), wantPen, 10));
  const Call& brush = Calls()[1];
  EXPECT_EQ(brush.code, SO_DRAWATTR_BRUSH);
  // Style 2, colour 0x00FF0000 with its low byte first, then hatch 4, with no padding between
  // them.
  const unsigned char wantBrush[8] = {2, 0, 0, 0, 0xFF, 0, 4, 0};
  ASSERT_EQ(brush.data.size(), 8u);
  EXPECT_EQ(0, std::memcmp(brush.data.data(), wantBrush, 8));
}

TEST_F(Kit, CoordinatesSaturate) {
  chartkit::Rectangle(out, {-40000, 40000, 100, -5});
  chartkit::Line(out, {1, 2}, {3, 1 << 20});
  ASSERT_EQ(Calls().size(), 2u);
  const SoRect r = As<SoRect>(Calls()[0]);
  EXPECT_EQ(Calls()[0].code, SO_OBJ_RECTANGLE);
  EXPECT_EQ(r.left, INT16_MIN);
  EXPECT_EQ(r.top, INT16_MAX);
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, -5);
  const SoLineObject l = As<SoLineObject>(Calls()[1]);
  EXPECT_EQ(l.to.y, INT16_MAX);
  EXPECT_EQ(l.from.x, 1);
}

TEST_F(Kit, PolygonPointsComeInCallsOfAtMost128) {
  struct Case {
    size_t points;
    std::vector<size_t> calls;
  };
  // Two full calls and a rest, exactly one full call without an empty one after it, a single short
  // call, and no points call at all.
  const Case cases[] = {{300, {128, 128, 44}}, {128, {128}}, {3, {3}}, {0, {}}};
  for (const Case& c : cases) {
    Calls().clear();
    std::vector<chartkit::Point32> pts(c.points);
    for (size_t i = 0; i < c.points; ++i) pts[i] = {static_cast<int32_t>(i), -static_cast<int32_t>(i)};
    chartkit::Polygon(out, SO_POLY_GON, pts.data(), pts.size());
    // The two extra calls are the start and the end, which are sent even for no points. This must
    // hold before the indexing below.
    ASSERT_EQ(Calls().size(), c.calls.size() + 2) << c.points;
    const SoPolyStart start = As<SoPolyStart>(Calls().front());
    EXPECT_EQ(Calls().front().code, SO_OBJ_POLYSTART);
    EXPECT_EQ(start.kind, SO_POLY_GON);
    EXPECT_EQ(start.count, c.points);
    for (size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(Calls()[i + 1].code, SO_OBJ_POINTS);
      // A point is two 16-bit coordinates, so 4 bytes.
      EXPECT_EQ(Calls()[i + 1].data.size(), 4 * c.calls[i]);
    }
    EXPECT_EQ(Calls().back().code, SO_OBJ_POLYDONE);
    if (c.points == 300) {
      // Call 3 is the third chunk, with points 256 to 299; its last 4 bytes show that the offset
      // carries on across chunks.
      const SoPoint last = As<SoPoint>({false, 0, {Calls()[3].data.end() - 4, Calls()[3].data.end()}});
      EXPECT_EQ(last.x, 299);
      EXPECT_EQ(last.y, -299);
    }
  }
}

TEST_F(Kit, TextIsCutAt255Characters) {
  const std::string longText(300, 'x');
  chartkit::TextAt(out, {10, 20}, SO_TA_CENTER + SO_TA_BOTTOM, longText.data(), longText.size());
  chartkit::ChartLabel(out, {0, 100, 100, 0}, 450, SO_TA_CENTER, "Q1", 2);
  chartkit::TextFrame(out, {0, 100, 100, 0}, "Title", 5);
  // One call for the text, one for the label and four for the frame.
  ASSERT_EQ(Calls().size(), 6u);
  const SoTextAtHead at = As<SoTextAtHead>(Calls()[0]);
  EXPECT_EQ(at.x, 10);
  EXPECT_EQ(at.y, 20);
  EXPECT_EQ(at.align, 14);
  EXPECT_EQ(at.count, 255);
  // The 8-byte head and the 255 characters kept of the 300.
  EXPECT_EQ(Calls()[0].data.size(), 8u + 255);
  const SoChartLabelHead label = As<SoChartLabelHead>(Calls()[1]);
  EXPECT_EQ(label.angle, 450);
  EXPECT_EQ(label.count, 2);
  // The label's head takes 16 bytes: 8 for the rectangle and 2 each for two angles, the alignment
  // and the count.
  EXPECT_EQ(std::string(Calls()[1].data.begin() + 16, Calls()[1].data.end()), "Q1");
  const uint16_t codes[] = {SO_OBJ_TEXTFRAMESTART, SO_OBJ_TEXTRUN, SO_OBJ_TEXTLINEDONE, SO_OBJ_TEXTFRAMEDONE};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Calls()[2 + i].code, codes[i]);
  EXPECT_EQ(Calls()[2].data.size(), 18u);
  // The run's head is only its 2-byte count, so the text starts at offset 2.
  EXPECT_EQ(std::string(Calls()[3].data.begin() + 2, Calls()[3].data.end()), "Title");
}

TEST_F(Kit, TurnedGroupAndArcs) {
  chartkit::TurnedGroupStart(out, {0, 200, 400, 0}, {200, 100}, 900);
  chartkit::TurnedGroupDone(out);
  chartkit::Pie(out, {0, 100, 100, 0}, {100, 50}, {50, 100});
  chartkit::Arc(out, {0, 100, 100, 0}, {100, 50}, {50, 100});
  ASSERT_EQ(Calls().size(), 4u);
  const SoXformGroupStart g = As<SoXformGroupStart>(Calls()[0]);
  EXPECT_EQ(Calls()[0].data.size(), 40u);
  // The group part gives its own size, 12, inside the 40-byte record.
  EXPECT_EQ(g.group.size, 12);
  EXPECT_EQ(g.group.flags, 1);
  EXPECT_EQ(g.transform.kind, SO_XFORM_ROTATE);
  EXPECT_EQ(g.transform.centerX, 200);
  EXPECT_EQ(g.transform.angle, 900);
  EXPECT_EQ(Calls()[1].code, SO_OBJ_XFORMGROUPDONE);
  EXPECT_EQ(Calls()[2].code, SO_OBJ_PIE);
  EXPECT_EQ(Calls()[3].code, SO_OBJ_ARC);
  EXPECT_EQ(As<SoArcObject>(Calls()[3]).end.y, 100);
}

TEST_F(Kit, AnglesAndPaintedGroups) {
  chartkit::PieAngles(out, {-10, 100, 70000, 0}, 900, -1800);
  // A closed side: the group's bounds cover an arc and the same ellipse moved down by 10, whose
  // arc is run back from 3600 to 1800.
  chartkit::GroupStart(out, {0, 100, 200, -50});
  chartkit::AngleArc(out, {0, 100, 200, 0}, 1800, 3600);
  chartkit::AngleArcBack(out, {0, 90, 200, -10}, 3600, 1800);
  chartkit::GroupDone(out);
  // Painting comes after the group has ended, as a separate call carrying a 2-byte mode.
  chartkit::GroupPaint(out, SO_PAINT_FILLOUTLINE);
  const uint16_t codes[] = {SO_OBJ_PIEANGLES,  SO_OBJ_GROUPSTART, SO_OBJ_ANGLEARC,
                            SO_OBJ_ANGLEARC2, SO_OBJ_GROUPDONE,  SO_OBJ_GROUPPAINT};
  ASSERT_EQ(Calls().size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(Calls()[i].code, codes[i]) << i;
    EXPECT_FALSE(Calls()[i].attr) << i;
  }
  const SoAngleArcObject pie = As<SoAngleArcObject>(Calls()[0]);
  EXPECT_EQ(pie.rect.right, INT16_MAX);
  EXPECT_EQ(pie.startAngle, 900);
  // Angles are passed on as given: a negative end is not brought into 0 to 3600.
  EXPECT_EQ(pie.endAngle, -1800);
  const SoGroupStart g = As<SoGroupStart>(Calls()[1]);
  EXPECT_EQ(Calls()[1].data.size(), 12u);
  EXPECT_EQ(g.size, 12);
  EXPECT_EQ(g.bounds.bottom, -50);
  EXPECT_EQ(g.flags, 0);
  EXPECT_EQ(As<SoAngleArcObject>(Calls()[3]).startAngle, 3600);
  EXPECT_TRUE(Calls()[4].data.empty());
  EXPECT_EQ(As<uint16_t>(Calls()[5]), 3);
}

TEST_F(Kit, Ellipse) {
  chartkit::Ellipse(out, {10, 20, 40000, 30});
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].code, SO_OBJ_ELLIPSE);
  EXPECT_EQ(As<SoRect>(Calls()[0]).right, INT16_MAX);
}

// Day serials as month, day and year of the century (1900 counted as a
// leap year); outside 1 to 73050 none.
TEST(ChartKitDates, DaySerials) {
  struct Case {
    int32_t serial;
    const char* text;
  };
  // Both sides of 29 February 1900, the first day of 1901, the first day of a later leap year,
  // both ends of the 366-day year 2000, and the highest serial accepted.
  const Case cases[] = {{1, "01/01/00"},     {60, "02/29/00"},    {61, "03/01/00"},    {367, "01/01/01"},
                        {35065, "01/01/96"}, {36526, "01/01/00"}, {36891, "12/31/00"}, {73050, "12/31/99"}};
  for (const Case& c : cases) {
    // Room for more than the 9 bytes that are written.
    char out[12] = {};
    EXPECT_EQ(chartkit::DateText(c.serial, out), 8) << c.serial;
    EXPECT_STREQ(out, c.text) << c.serial;
  }
  char out[12];
  // The values just outside each bound, and the lowest int32_t.
  for (int32_t bad : {0, -1, 73051, INT32_MIN}) EXPECT_EQ(chartkit::DateText(bad, out), -1) << bad;
}

}  // namespace
