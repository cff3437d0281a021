// What the shared checks and the golden traces do not pin down: the open's
// answers, the pre-scan (names, palettes, units, master pages), paths in
// calls of 128 points across stops and continuation records, shapes,
// colour overrides, master pages and damaged records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builder.hpp"
#include "trace_lines.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"

namespace {

using namespace fltest;

// The drawing calls (objects and attributes) of the whole document.
Lines Drawn(const sf::host::TraceResult& r) {
  // rfind with position 0 matches only at the start of a line, so this is a prefix test. Lines
  // keep their trace order, which lets two results be compared position by position.
  Lines out;
  for (const std::string& l : r.lines)
    if (l.rfind("SODRAWOBJECT", 0) == 0 || l.rfind("SOSETDRAWATTR", 0) == 0) out.push_back(l);
  return out;
}

// Wraps the objects in the smallest document the drawing tests need: setup, one page, end. A
// master of -1 means the page has none. A document that needs masters, palettes or records between
// pages goes through Doc directly.
Bytes OnePage(const std::vector<Bytes>& objects, int16_t master = -1) {
  std::vector<Bytes> records = {SetupRecord(208, 0, 0, 11520, 8640), Page(master, "P")};
  records.insert(records.end(), objects.begin(), objects.end());
  records.push_back(End());
  return Doc(records);
}

// Equal, or the first line where they part.
void ExpectSame(const Lines& a, const Lines& b) {
  // Only the common length is walked, so neither index runs past its list. The first difference
  // ends the comparison, because after one missing or extra line all that follow would be reported
  // too.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) {
      ADD_FAILURE() << "line " << i << ":\n  " << a[i] << "\n  " << b[i];
      return;
    }
  }
  // Reached only when the common part is equal. It catches the case where one list is just the
  // beginning of the other, for example a trace that stops early.
  EXPECT_EQ(a.size(), b.size());
}

// The ASSERT leaves only this helper, not the test that called it, so a caller still runs on after
// a failed open and needs its own ASSERT before it indexes into the lines.
void ExpectClean(const sf::host::TraceResult& r) {
  ASSERT_TRUE(r.opened) << r.openResult;
  EXPECT_EQ(r.end, sf::host::StepResult::Ended);
  // The streamed text is evaluated only when the expectation fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
}

// ---- the open and the pre-scan ----

TEST(Freelance, OpenChecksTheHeader) {
  struct Case {
    const char* name;
    HeaderFields h;
    int16_t result;
  };
  // Starts from the default header, which the first case shows to be accepted, and changes a copy
  // of it. Each refusal can then be laid to the one field or pair that the case touches.
  auto with = [](auto change) {
    HeaderFields h;
    change(h);
    return h;
  };
  // The version cases set both copies alike, so they test the limit and not the equality:
  // 0x0008FFFF is refused with -3 and the next value, 0x00090000, is accepted. Every other
  // mismatch answers -2, including two versions that are each new enough but differ.
  const Case cases[] = {
      {"good", {}, 0},
      {"version 8", with([](HeaderFields& h) { h.version = h.version2 = 0x0008FFFF; }), -3},
      {"version 9", with([](HeaderFields& h) { h.version = h.version2 = 0x00090000; }), 0},
      {"versions differ", with([](HeaderFields& h) { h.version2 = 0x000A0001; }), -2},
      {"first word", with([](HeaderFields& h) { h.first = 0x0001; }), -2},
      {"DEBR", with([](HeaderFields& h) { h.debr = "DEBX"; }), -2},
      {"fixed 10", with([](HeaderFields& h) { h.fixed1 = 0x00010005; }), -2},
      {"fixed 14", with([](HeaderFields& h) { h.fixed2 = 0x00080001; }), -2},
      {"CHAG", with([](HeaderFields& h) { h.chag = "CHAT"; }), -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Trace(Doc({Page(), End()}, c.h));
    EXPECT_EQ(r.openResult, c.result);
    EXPECT_EQ(r.opened, c.result == 0);
    if (c.result == 0) {
      EXPECT_EQ(std::string(r.openInfo.typeName), "Freelance for Windows");
      EXPECT_EQ(r.openInfo.fileClass, FILECLASS_VECTOR);
      EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
    }
  }
}

TEST(Freelance, PageNames) {
  // The name passed in is 84 characters long and only its first 80 are expected back, so the
  // letters of "tail" must not show up in the trace.
  const std::string full(80, 'n');
  const auto named = Trace(Doc({Page(-1, full + "tail"), End()}));
  ExpectClean(named);
  ASSERT_EQ(Count(named.lines, "SOSETSECTIONNAME"), 1u);
  EXPECT_EQ(With(named.lines, "SOSETSECTIONNAME")[0], "SOSETSECTIONNAME name=\"" + full + "\"");
  const auto unnamed = Trace(Doc({Page(), End()}));
  ExpectClean(unnamed);
  // An empty name must give no call at all, rather than a call with an empty string.
  EXPECT_EQ(Count(unnamed.lines, "SOSETSECTIONNAME"), 0u);
}

TEST(Freelance, PalettesAndBackgrounds) {
  std::vector<uint8_t> scheme(18, 0);
  // The map has entries 0 to 17 and only the last is non-zero. A background of 0x0100004D, which
  // holds 77, can therefore only come from reading entry 17.
  scheme[17] = 77;
  struct Case {
    const char* name;
    std::vector<Bytes> before;
    uint32_t background;
    size_t entries;
    const char* colour;
  };
  // Indexes from 18 up have 18 taken off: 60 gives 42, which is 0x2A, and 18 gives 0. Lower
  // indexes go through the scheme map when a palette is accepted. Acceptance hangs on the sum of
  // all palette records, so 1351 + 5374 = 6725 counts as one palette of 256 entries, while 1000
  // leaves the 40 built-in entries and ignores its map.
  const Case cases[] = {
      {"no palette, index 18", {}, 18, 40, "background=0x01000000"},
      {"no palette, index 60", {}, 60, 40, "background=0x0100002A"},
      {"scheme map, index 17", {Palette(1351, scheme)}, 17, 256, "background=0x0100004D"},
      {"scheme map, index 18", {Palette(1351, scheme)}, 18, 256, "background=0x01000000"},
      {"sum 3325", {Palette(3325)}, 0, 120, "background=0x01000000"},
      {"sum 6725 in two records", {Palette(1351, scheme), Palette(5374)}, 17, 256, "background=0x0100004D"},
      {"unknown sum", {Palette(1000, scheme)}, 17, 40, "background=0x01000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> records = c.before;
    records.push_back(Page(-1, "", c.background));
    records.push_back(End());
    const auto r = Trace(Doc(records));
    ExpectClean(r);
    EXPECT_EQ(Count(r.lines, "SODEFINEPALETTEENTRY"), c.entries);
    ASSERT_EQ(Count(r.lines, "SODEFINEVECTOR"), 1u);
    EXPECT_TRUE(Has(With(r.lines, "SODEFINEVECTOR")[0], c.colour)) << With(r.lines, "SODEFINEVECTOR")[0];
  }
  // The built-in table's first entry, and a document palette's (blue, green, red order).
  const auto builtin = Trace(Doc({Page(), End()}));
  EXPECT_EQ(With(builtin.lines, "SODEFINEPALETTEENTRY")[0], "SODEFINEPALETTEENTRY red=127 green=96 blue=79");
  const auto own = Trace(Doc({Palette(1351), Page(), End()}));
  EXPECT_EQ(With(own.lines, "SODEFINEPALETTEENTRY")[2], "SODEFINEPALETTEENTRY red=6 green=4 blue=2");
}

TEST(Freelance, UnitsPerInchAndExtents) {
  struct Case {
    const char* name;
    int32_t divisor, left, right;
    const char* units;
  };
  // The whole part of 11520 / 208 is 55, and the expected 1430 is 26 times that. Two negatives
  // cancel and give the same 1430. A zero divisor, a negative result or a quotient that truncates
  // to 0 (11520 / 20000) falls back to 1440, and a result too large for 16 bits stops at 65535
  // instead of wrapping.
  const Case cases[] = {
      {"span 11520 / 208", 208, 0, 11520, "xUnitsPerInch=1430 yUnitsPerInch=1430"},
      {"divisor 0", 0, 0, 11520, "xUnitsPerInch=1440 yUnitsPerInch=1440"},
      {"negative divisor, negative span", -208, 11520, 0, "xUnitsPerInch=1430"},
      {"negative result", -208, 0, 11520, "xUnitsPerInch=1440"},
      {"result 0", 20000, 0, 11520, "xUnitsPerInch=1440"},
      {"past 16 bits", 1, 0, 30000, "xUnitsPerInch=65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The vertical extents are -40 and then 8640, and the header must show them as bottom and top
    // in that order, so the larger value ends up as the top.
    const auto r = Trace(Doc({SetupRecord(c.divisor, c.left, -40, c.right, 8640), Page(), End()}));
    ExpectClean(r);
    const std::string header = With(r.lines, "SODEFINEVECTOR")[0];
    EXPECT_TRUE(Has(header, c.units)) << header;
    EXPECT_TRUE(Has(header, "top=8640")) << header;
    EXPECT_TRUE(Has(header, "bottom=-40")) << header;
  }
}

// ---- paths ----

TEST(Freelance, StraightSegmentStartsAtTheStartPoint) {
  const auto r = Trace(OnePage({Path({1, 2}, {Line({{3, 4}, {5, 6}, {7, 8}})})}));
  ExpectClean(r);
  const Lines objects = With(r.lines, "SODRAWOBJECT");
  // Three objects make up one segment: start, points, done. The segment stores three points but
  // the polyline counts four, since the path's start point comes first; four points of four bytes
  // give the count of 16.
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_TRUE(Has(objects[0], "data={kind=SO_POLY_LINE count=4}")) << objects[0];
  EXPECT_EQ(objects[1], "SODRAWOBJECT code=SO_OBJ_POINTS count=16 points=[(1,2) (3,4) (5,6) (7,8)]");
  EXPECT_TRUE(Has(objects[2], "SO_OBJ_POLYDONE"));
}

TEST(Freelance, SegmentsJoinAndBeziersHoldThreePointsPerCount) {
  // The count of 2 means two curves, so six points are stored. With the point the curve starts
  // from, seven are sent.
  const PathSegment curve{2, true, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}};
  const auto r = Trace(OnePage({Path({0, 0}, {Line({{9, 9}}), curve}, true)}));
  ExpectClean(r);
  const Lines objects = With(r.lines, "SODRAWOBJECT");
  // The nine objects are group start, then start, points and done for the line, the same three for
  // the curve, group done and the paint call. The paint has to follow the closed group.
  ASSERT_EQ(objects.size(), 9u);
  EXPECT_TRUE(Has(objects[0], "SO_OBJ_GROUPSTART count=12 data={size=12 bounds={left=-100 top=200 right=300 bottom=-50}"));
  EXPECT_TRUE(Has(objects[1], "{kind=SO_POLY_LINE count=2}"));
  EXPECT_TRUE(Has(objects[2], "points=[(0,0) (9,9)]"));
  EXPECT_TRUE(Has(objects[4], "{kind=SO_POLY_BEZIER count=7}"));
  // The curve begins at (9,9), the last point of the line before it, and not at the path's start
  // point. A reader that failed to carry the current point over would show (0,0) here.
  EXPECT_TRUE(Has(objects[5], "points=[(9,9) (1,1)"));
  EXPECT_TRUE(Has(objects[7], "SO_OBJ_GROUPDONE"));
  EXPECT_EQ(objects[8], "SODRAWOBJECT code=SO_OBJ_GROUPPAINT count=2 data={mode=SO_PAINT_FILLOUTLINE}");
}

// Every point differs from the others, so a point that is lost, repeated or out of order changes
// the trace. Passing 1 as from keeps the first point off a start point of (0,0).
std::vector<Pt> Ramp(int n, int from = 0) {
  std::vector<Pt> pts;
  for (int i = 0; i < n; ++i) pts.push_back({from + i, -i});
  return pts;
}

TEST(Freelance, LongSegmentsGoOutIn128PointCallsAcrossStops) {
  // The start point and 300 more make 301 points, sent as 128 + 128 + 45. At four bytes a point
  // that is 512, 512 and 180 bytes, while the polyline start must already announce all 301.
  const Bytes bytes = OnePage({Path({0, 0}, {Line(Ramp(300, 1))})});
  const auto whole = Trace(bytes);
  ExpectClean(whole);
  const Lines points = With(whole.lines, "SO_OBJ_POINTS");
  ASSERT_EQ(points.size(), 3u);
  EXPECT_TRUE(Has(points[0], "count=512 "));
  EXPECT_TRUE(Has(points[1], "count=512 "));
  EXPECT_TRUE(Has(points[2], "count=180 "));
  EXPECT_TRUE(Has(With(whole.lines, "SO_OBJ_POLYSTART")[0], "count=301"));
  // Stopped after every call, and answered 1 after the first: one start.
  const auto stepped = Trace(bytes, sf::host::BreakPolicy::Every());
  ExpectClean(stepped);
  EXPECT_EQ(stepped.lines, whole.lines);
  // The return lands inside a polyline that has already been started. Its points must go on from
  // there, so a second start in the resumed lines would be an error.
  const Returned r = ReturnAfter(bytes, 1);
  EXPECT_EQ(Count(r.again, "SO_OBJ_POLYSTART"), 0u);
  ExpectSame(r.again, r.after);
}

TEST(Freelance, PathAcrossContinuationRecords) {
  Bytes body = ObjectStart();
  body << Pen() << Brush() << PathBody({0, 0}, {Line(Ramp(40, 1))});
  // The header (3 + 4 + 4 + 15 + 4 start point + 3 segment) and ten points
  // and half a point in the first record.
  const size_t cut = 33 + 40 + 2;
  // The two spare bytes in the cut leave the x of the eleventh point in the first record and its y
  // in the next. Reading the point in one piece from a single record would fail here.
  const Bytes first(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut));
  const Bytes rest(body.begin() + static_cast<std::ptrdiff_t>(cut), body.end());
  // The same path is sent as two records and as one, and the drawing must not differ. The shape
  // that follows shows that the reader stands at the right record once the split path is done.
  const auto split = Trace(OnePage({Rec(63, first, true), Rec(63, rest), Shape(52, 0, {{1, 1}, {2, 1}, {2, 2}, {1, 2}})}));
  const auto whole = Trace(OnePage({Rec(63, body), Shape(52, 0, {{1, 1}, {2, 1}, {2, 2}, {1, 2}})}));
  ExpectClean(split);
  EXPECT_EQ(Drawn(split), Drawn(whole));
  EXPECT_EQ(Count(split.lines, "SO_POLY_LINE count=41"), 1u);
  EXPECT_EQ(Count(split.lines, "SO_POLY_GON"), 1u);
}

TEST(Freelance, DamagedPaths) {
  struct Case {
    const char* name;
    Bytes bytes;
    size_t points;  // sent in all
  };
  // 60 000 segments of one point each, but only what the record holds.
  Bytes many = ObjectStart();
  // The last argument declares 60000 segments although only two are in the record.
  many << Pen() << Brush() << PathBody({0, 0}, {Line({{1, 1}}), Line({{2, 2}})}, false, 60000);
  // A count that passes the record and the file's end.
  Bytes past = ObjectStart();
  // The segment claims 60000 points but holds five. With the start point, six is the most that can
  // be sent.
  past << Pen() << Brush() << PathBody({0, 0}, {PathSegment{60000, false, Ramp(5)}});
  Bytes lastRecord = Header();
  // This document is put together by hand, because the record declares a length of 0xFFFF that
  // runs past the end of the file and no end record follows it.
  lastRecord << SetupRecord(208, 0, 0, 11520, 8640) << Page() << Rec(63, past, false, 0xFFFF);
  const Case cases[] = {
      {"60000 segments", OnePage({Rec(63, many)}), 1},
      {"points past the record", OnePage({Rec(63, past)}), 6},
      {"points past the file", lastRecord, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Trace(c.bytes);
    ExpectClean(r);
    size_t points = 0;
    // Each point is printed as a bracketed pair, so counting opening brackets counts points across
    // all calls, however they were divided.
    for (const std::string& l : With(r.lines, "SO_OBJ_POINTS")) points += static_cast<size_t>(std::count(l.begin(), l.end(), '('));
    EXPECT_LE(Count(r.lines, "SO_OBJ_POLYSTART"), 20000u);
    // The 1 in the first case only marks it as having no exact count to meet; that case is held to
    // a clean end and to the limit on polyline starts.
    if (c.points != 1) {
      EXPECT_EQ(points, c.points);
    }
  }
}

// ---- shapes, pens, brushes, overrides ----

TEST(Freelance, ShapesAndTheEllipse) {
  // The corners are chosen so that the halves are not whole, with both negative and positive sums,
  // which shows the rounding.
  const std::vector<Pt> box = {{-30, -10}, {11, -10}, {11, 21}, {-30, 21}};
  const auto r = Trace(OnePage({Shape(52, 0, box), Shape(65, 15, box)}));
  ExpectClean(r);
  const Lines starts = With(r.lines, "SO_OBJ_POLYSTART");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_TRUE(Has(starts[0], "{kind=SO_POLY_GON count=4}"));
  // Four curves of three points each, plus the starting point, make 13.
  EXPECT_TRUE(Has(starts[1], "{kind=SO_POLY_CLOSEDBEZIER count=13}"));
  const Lines points = With(r.lines, "SO_OBJ_POINTS");
  // A polygon sends its corners unchanged. The ellipse below touches the middle of each side, and
  // its control points lie halfway between a middle and a corner: (-9 + 11) / 2 = 1, and (-10 + 5)
  // / 2 = -2.5, which becomes -2. The last point repeats the first to close the outline.
  EXPECT_EQ(points[0], "SODRAWOBJECT code=SO_OBJ_POINTS count=16 points=[(-30,-10) (11,-10) (11,21) (-30,21)]");
  // Midpoints truncated toward zero: (-30 + 11) / 2 = -9.
  EXPECT_EQ(points[1],
            "SODRAWOBJECT code=SO_OBJ_POINTS count=52 points=[(-9,-10) (1,-10) (11,-2) (11,5) (11,13) (1,21) "
            "(-9,21) (-19,21) (-30,13) (-30,5) (-30,-2) (-19,-10) (-9,-10)]");
}

TEST(Freelance, PenAndBrushParts) {
  struct Case {
    const char* name;
    Bytes pen, brush;
    std::vector<std::string> expected;
  };
  // Colours again have 18 taken off, over the full 16 bits: 300 becomes 282 (0x11A) and 0x200
  // becomes 494 (0x1EE). Solid and hollow brushes set background mode 1 and send three attributes.
  // Hatches set mode 2 and add a background colour, so they send four.
  const Case cases[] = {
      {"solid", Pen(0, 0, 18), Brush(20, 0),
       {"PEN count=10 data={style=SO_PEN_SOLID widthX=2 widthY=2 color=0x01000000}", "BKMODE count=2 data={value=1}",
        "BRUSH count=8 data={style=SO_BRUSH_SOLID color=0x01000002"}},
      {"inside frame, 16-bit colours", Pen(3, 10, 300), Brush(0x200, 15),
       {"style=SO_PEN_INSIDEFRAME widthX=8 widthY=8 color=0x0100011A", "BKMODE count=2 data={value=1}",
        "style=SO_BRUSH_HOLLOW color=0x010001EE"}},
      {"hatch 12", Pen(0, 8, 18), Brush(30, 12),
       {"style=SO_PEN_NONE", "BKMODE count=2 data={value=2}", "BKCOLOR count=4 data={color=0x0100000C}",
        "style=SO_BRUSH_HATCHED color=0x0100000C hatch=SO_HATCH_CROSS"}},
      {"hatch 9, dash-dot-dot", Pen(0, 6, 18), Brush(18, 9), {"SO_PEN_DASHDOTDOT", "BKMODE count=2 data={value=2}", "BKCOLOR", "hatch=SO_HATCH_VERTICAL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Trace(OnePage({Shape(52, 0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, c.pen, c.brush)}));
    ExpectClean(r);
    const Lines attrs = With(r.lines, "SOSETDRAWATTR");
    // The count has to match before the loop, both to keep the index inside the expected list and
    // to notice an attribute that was sent needlessly.
    ASSERT_EQ(attrs.size(), c.expected.size());
    for (size_t i = 0; i < attrs.size(); ++i) EXPECT_TRUE(Has(attrs[i], c.expected[i])) << attrs[i];
  }
}

TEST(Freelance, ColourOverridesAfterPathsAndShapes) {
  std::vector<uint8_t> table(64, 0);
  // Only entry 5 is non-zero, so 99 (0x63) in a colour proves a lookup through the table. Of the
  // override values, 0x0105 and 0x0F05 are looked up by their low byte, while 7 and 3 are sent as
  // they stand; looked up, they would give 0.
  table[5] = 99;
  const Bytes bytes = Doc({ColourTable(table), Page(), Path({0, 0}, {Line({{1, 1}})}, true), Override(0x0105, 7),
                           Shape(52, 0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}), Override(3, 0x0F05), End()});
  const auto r = Trace(bytes);
  ExpectClean(r);
  const Lines drawn = Drawn(r);
  // The path: pen, mode, brush, group, segment, then the override's pen and
  // brush before the group ends.
  const auto done = std::find_if(drawn.begin(), drawn.end(), [](const std::string& l) { return Has(l, "GROUPDONE"); });
  // The two checks below step back from this position, so it must have been found first. They also
  // fix the order: pen, then brush, directly before the group ends.
  ASSERT_NE(done, drawn.end());
  EXPECT_TRUE(Has(*(done - 2), "PEN") && Has(*(done - 2), "color=0x01000063")) << *(done - 2);
  EXPECT_TRUE(Has(*(done - 1), "BRUSH") && Has(*(done - 1), "color=0x01000007")) << *(done - 1);
  // The shape: its own parts, then the override's, before the polygon.
  const Lines pens = With(drawn, "SO_DRAWATTR_PEN");
  const Lines brushes = With(drawn, "SO_DRAWATTR_BRUSH");
  // The shape sends its own pen and brush as well, so the last of each is the one that stays in
  // force.
  EXPECT_TRUE(Has(pens.back(), "color=0x01000003")) << pens.back();
  EXPECT_TRUE(Has(brushes.back(), "color=0x01000063")) << brushes.back();
}

TEST(Freelance, ObjectHeaderLengthsBelowThreeCountAsThree) {
  // The body is laid out the same for each length. If 0, 1 or 2 were taken literally, the pen and
  // all that follows would be read from the wrong bytes and the corners would come out changed.
  for (const uint8_t n : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{3}}) {
    SCOPED_TRACE(n);
    const auto r = Trace(OnePage({Shape(52, 0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, Pen(), Brush(), n)}));
    ExpectClean(r);
    EXPECT_EQ(Count(r.lines, "points=[(0,0) (1,0) (1,1) (0,1)]"), 1u);
  }
}

TEST(Freelance, TextFrameStretchesSendTheirPenAndBrush) {
  // Both records have empty bodies and there is no shape on the page, so the two attributes can
  // only come from the records themselves.
  const auto r = Trace(OnePage({Rec(80, {}), Rec(81, {})}));
  ExpectClean(r);
  const Lines attrs = With(r.lines, "SOSETDRAWATTR");
  ASSERT_EQ(attrs.size(), 2u);
  EXPECT_TRUE(Has(attrs[0], "style=SO_PEN_SOLID widthX=5 widthY=5 color=0x02000000")) << attrs[0];
  EXPECT_TRUE(Has(attrs[1], "style=SO_BRUSH_HOLLOW")) << attrs[1];
}

// ---- master pages ----

Bytes Marked(int x) { return Shape(52, 0, {{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}}); }

TEST(Freelance, MasterPagesDrawTheirOwnMasterFirst) {
  // Masters are numbered from 1 in the order of their records, and the second one stands on the
  // first. Page(2) therefore draws 100, 200, 300, deepest master first, and Page(1) draws 100,
  // 400.
  const Bytes bytes = Doc({Master(), Marked(100), Master(1), Marked(200), Page(2), Marked(300), Page(1), Marked(400),
                           End()});
  const auto r = Trace(bytes);
  ExpectClean(r);
  const Lines points = With(r.lines, "SO_OBJ_POINTS");
  ASSERT_EQ(points.size(), 5u);
  EXPECT_TRUE(Has(points[0], "(100,0)"));
  EXPECT_TRUE(Has(points[1], "(200,0)"));
  EXPECT_TRUE(Has(points[2], "(300,0)"));
  EXPECT_TRUE(Has(points[3], "(100,0)"));
  EXPECT_TRUE(Has(points[4], "(400,0)"));
  // The nested master's pen is ten times as wide, and sends no break.
  const Lines pens = With(r.lines, "SO_DRAWATTR_PEN");
  EXPECT_TRUE(Has(pens[0], "widthX=10")) << pens[0];
  EXPECT_TRUE(Has(pens[1], "widthX=2")) << pens[1];
  // Five shapes are drawn but only four breaks are sent: the shape at 100 counts when its master
  // belongs to the page directly, not when it is reached through the second master.
  EXPECT_EQ(Count(r.lines, "SO_BREAK_VECTORRECORD"), 4u);
}

TEST(Freelance, MasterPageFaults) {
  struct Case {
    const char* name;
    std::vector<Bytes> records;
    size_t points;
  };
  std::vector<Bytes> thirteen;
  // Each master holds one shape, so the number of point calls tells how many masters were drawn.
  for (int i = 0; i < 13; ++i) {
    thirteen.push_back(Master());
    thirteen.push_back(Marked(i));
  }
  // Both copies are taken before a page is added, so the two cases differ only in the master they
  // ask for: number 12 is found, number 13 is not.
  std::vector<Bytes> on13 = thirteen, on12 = thirteen;
  on13.insert(on13.end(), {Page(13), End()});
  on12.insert(on12.end(), {Page(12), End()});
  // In the first case master 1 asks for 2 and 2 asks for 1 again. Each is drawn once and the chain
  // then stops, giving two shapes; a master on itself gives one. Unknown numbers and 0 draw no
  // master, and all these documents must still end without a fault.
  const Case cases[] = {
      {"A on B on A", {Master(2), Marked(1), Master(1), Marked(2), Page(1), End()}, 2},
      {"on itself", {Master(1), Marked(1), Page(1), End()}, 1},
      {"13th not indexed", on13, 0},
      {"12th", on12, 1},
      {"unknown number", {Master(), Marked(1), Page(5), End()}, 0},
      {"number 0", {Master(), Marked(1), Page(0), End()}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Trace(Doc(c.records));
    ExpectClean(r);
    EXPECT_EQ(Count(r.lines, "SO_OBJ_POINTS"), c.points);
  }
}

TEST(Freelance, ReturnsIntoAMasterPageAndAPath) {
  std::string text;
  // Every paragraph carries its own number in both the tag and the text, so resuming at the wrong
  // paragraph cannot produce equal lines by chance.
  for (int i = 0; i < 90; ++i) text += "<Level2+fs=" + std::to_string(100 + i) + ">Paragraph " + std::to_string(i) + "<=>";
  // The paths of 201 and 131 points each need more than one call of 128, one in the master and one
  // on the page, so a return can fall in the middle of either. The same master serves two pages,
  // which also tests returning after it has been drawn before.
  const Bytes bytes = Doc({Master(), Marked(1), Path({0, 0}, {Line(Ramp(200))}), Marked(2), Page(1), Marked(3),
                           Path({5, 5}, {Line(Ramp(130)), Line(Ramp(3))}), TextBlock("<+bu=\\218>a<=>b<=>c"),
                           TextBlock(text), Page(1), Marked(4), End()});
  // A sample of positions, close together at the start where the master and the paths are drawn
  // and wider apart through the long text.
  for (size_t at : {1u, 2u, 3u, 5u, 7u, 9u, 11u, 12u, 14u, 30u, 70u, 95u}) {
    SCOPED_TRACE(at);
    const Returned r = ReturnAfter(bytes, at);
    ExpectSame(r.again, r.after);
  }
}

}  // namespace

namespace {

TEST(Freelance, ReturnsIntoTextBlocksAfterEveryBreak) {
  std::string text;
  // The levels run 1, 2, 3, 1, 2, 3. The document defines styles for 1 and 2 only, so level 3 is
  // resumed without a style of its own.
  for (int i = 0; i < 6; ++i) text += "<Level" + std::to_string(1 + i % 3) + "+fs=" + std::to_string(200 + i) + ">Line<=>";
  const Bytes bytes = Doc({SetupRecord(208, 0, 0, 11520, 8640), Styles({{1, "fs=360,fc=20,"}, {2, "fe=1,"}}), Page(),
                           TextBlock("<+bu=\\218+bz=80>One<=>Two<=>Three<=><Level2+bu=\\217>Sub<=>Sub two"),
                           TextBlock(text), End()});
  // Every position from 1 to 11 is tried here, unlike the sample in the test above.
  for (size_t at = 1; at <= 11; ++at) {
    SCOPED_TRACE(at);
    const Returned r = ReturnAfter(bytes, at);
    ExpectSame(r.again, r.after);
  }
}

}  // namespace

namespace {

// The entry points driven directly, with a break routine that answers 0
// to everything: the read still returns after the section break (stepped
// back onto the next page) and after the end break.
std::vector<uint16_t> gBreaks;
// A plain function is needed because the routine is handed over as a cast function pointer, which
// can carry no captured state. That is why the codes go into a global, which the test empties
// before each section.
int16_t AnswerZero(uint16_t code, uint32_t, uint32_t, uint32_t) {
  gBreaks.push_back(code);
  return 0;
}

// The calls depend on their order: allocProc gives the instance that all later calls take, localUp
// gives the stream, and the break routine has to be set before the open. Closing down runs the
// other way, with freeProc last.
TEST(Freelance, ReadsReturnAfterSectionAndEndBreaksAnsweredZero) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(FREELANCE_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const sf::host::EntryPoints& e = plugin->entry();
  sf::host::MemoryFile file(OnePage({Marked(1), Page(), Marked(2)}));
  const uint16_t inst = e.allocProc();
  ASSERT_NE(inst, 0);
  void* stream = nullptr;
  e.localUp(file.c(), &stream, inst);
  e.setSortN(SO_BREAK, reinterpret_cast<SoRoutine>(&AnswerZero), inst);
  OpenInfo info{};
  ASSERT_EQ(e.streamOpen(stream, 1526, "a.prz", &info, inst), 0);
  // Drops whatever was recorded during the open, so the list below holds the breaks of the first
  // page alone.
  gBreaks.clear();
  EXPECT_EQ(e.streamSection(stream, inst), 0);
  EXPECT_EQ(e.streamRead(stream, inst), 0);
  // One shape gives one record break, then the page ends. The read comes back although the routine
  // answered 0, which otherwise lets it carry on, as it did after the record break.
  EXPECT_EQ(gBreaks, (std::vector<uint16_t>{SO_BREAK_VECTORRECORD, SO_BREAK_SECTION}));
  gBreaks.clear();
  // The second section call picks up at the next page without any seek by the caller. Its read
  // must report one shape again, this time followed by the end of the file.
  EXPECT_EQ(e.streamSection(stream, inst), 0);
  EXPECT_EQ(e.streamRead(stream, inst), 0);
  EXPECT_EQ(gBreaks, (std::vector<uint16_t>{SO_BREAK_VECTORRECORD, SO_BREAK_EOF}));
  e.streamClose(stream, inst);
  void* back = nullptr;
  e.localDown(stream, &back, inst);
  e.freeProc(inst);
}

}  // namespace
