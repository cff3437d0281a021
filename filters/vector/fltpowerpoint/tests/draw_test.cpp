// The slide drawing: pens and brushes, the geometric shapes' outlines,
// turns and flips, rotations, freeforms, arcs, groups and the drawing
// order, the master's shapes, and text with its paragraphs, bullets and
// character runs; damaged drawings draw what they hold and stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder.hpp"
#include "draw_builder.hpp"
#include "sf/host/trace.hpp"

namespace {

using namespace ppttest;
using Lines = std::vector<std::string>;

// Every document drawn by these tests is traced here, so the plugin and the third argument are the
// same throughout and the expected lines stay comparable from test to test.
sf::host::TraceResult Trace(const Bytes& bytes) { return sf::host::TraceDocument(PPT_PLUGIN, bytes, 1538); }

// Keeps the lines' order, which the indexed checks rely on. The match is a plain substring: "ARC"
// finds both SO_OBJ_ANGLEARC and SO_OBJ_ANGLEARC2, so a caller that must tell such names apart
// adds the character that follows the name.
Lines With(const Lines& lines, const std::string& part) {
  Lines out;
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// The lines of the first slide's read (after its header).
Lines Drawn(const sf::host::TraceResult& r, int slide = 0) {
  Lines out;
  // Starts at -1 so that the first SODEFINEVECTOR line makes it 0, the first slide. Lines before
  // that header belong to no slide and are dropped.
  int seen = -1;
  for (const std::string& l : r.lines) {
    if (l.rfind("SODEFINEVECTOR", 0) == 0) {
      ++seen;
      continue;
    }
    if (seen == slide) {
      out.push_back(l);
      // The break line is kept as the slide's last, and the reading stops there. A slide number
      // past the last header gives an empty list.
      if (l.rfind("SOBREAK", 0) == 0) break;
    }
  }
  return out;
}

PresentationSpec OneSlide(const std::vector<ShapeSpec>& shapes) {
  PresentationSpec p = Slides(1);
  AddShapes(p.slides[0].drawing, shapes);
  return p;
}

// Draws the shapes on one slide and expects a trace without faults. An empty filter gives the
// slide's whole list, otherwise just the lines holding the filter text.
Lines DrawOne(const std::vector<ShapeSpec>& shapes, const std::string& filter = "") {
  const auto r = Trace(Build(OneSlide(shapes)));
  // The message after << is evaluated on failure alone, so front() is not called on an empty list
  // of faults.
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  const Lines l = Drawn(r);
  return filter.empty() ? l : With(l, filter);
}

// A long outline is sent in several POINTS lines; their lists are joined here without a separator.
// Each list must stand last on its line, since everything after "points=" is taken.
std::string Points(const Lines& l) {
  std::string out;
  for (const std::string& s : With(l, "SO_OBJ_POINTS")) {
    const size_t at = s.find("points=");
    out += s.substr(at + 7);
  }
  return out;
}

TEST(PptDraw, SlideFrameOfAttributesAndBreak) {
  const Lines l = DrawOne({ShapeSpec{}});
  // An ASSERT, not an EXPECT: it leaves the test before the indexing below could read past a short
  // list.
  ASSERT_GE(l.size(), 5u);
  EXPECT_EQ(l[0], "SOSETDRAWATTR code=SO_DRAWATTR_BKMODE count=2 data={value=1}");
  EXPECT_EQ(l[1], "SOSETDRAWATTR code=SO_DRAWATTR_FILLMODE count=2 data={value=2}");
  EXPECT_EQ(l.back(), "SOBREAK code=SO_BREAK_EOF info=0");
  EXPECT_EQ(With(l, "SO_OBJ_RECTANGLE").size(), 1u);
  // Every slide ends with a section break but the last.
  PresentationSpec p = Slides(3);
  for (auto& s : p.slides) AddShapes(s.drawing, {ShapeSpec{}});
  const Lines breaks = With(Trace(Build(p)).lines, "SOBREAK");
  EXPECT_EQ(breaks, (Lines{"SOBREAK code=SO_BREAK_SECTION info=0", "SOBREAK code=SO_BREAK_SECTION info=0",
                           "SOBREAK code=SO_BREAK_EOF info=0"}));
}

// Each case draws one shape and looks for parts of its single pen and brush line. The second half
// checks when these attributes are sent again.
TEST(PptDraw, PensAndBrushes) {
  struct Case {
    const char* name;
    ShapeSpec shape;
    const char* pen;
    const char* brush;
  };
  // The default colours differ, 3 for the fill and 2 for the line, so that a result shows which of
  // the two was taken.
  const auto S = [](uint16_t fill, uint16_t style, uint8_t width, uint8_t pattern = 0, uint8_t fillColour = 3,
                    uint8_t lineColour = 2) {
    ShapeSpec s;
    s.fill = fill, s.style = style, s.lineWidth = width, s.pattern = pattern, s.fillColour = fillColour;
    s.lineColour = lineColour;
    return s;
  };
  const Case cases[] = {
      {"outlined in its fill colour", S(4, 0, 1), "style=SO_PEN_SOLID widthX=5 widthY=5 color=0x01000003",
       "style=SO_BRUSH_SOLID color=0x01000003 hatch=SO_HATCH_HORIZONTAL"},
      {"fill type 2: palette colour 0", S(2, 0, 2), "style=SO_PEN_SOLID widthX=16 widthY=16 color=0x01000000",
       "style=SO_BRUSH_SOLID color=0x01000000 hatch=SO_HATCH_HORIZONTAL"},
      {"no pen, hollow", S(0, 0, 6), "style=SO_PEN_NONE widthX=2 widthY=2 color=0x01000002", "style=SO_BRUSH_HOLLOW color=0x01000003 hatch=SO_HATCH_HORIZONTAL"},
      {"dots, hatch 5", S(1, 3, 10, 6), "style=SO_PEN_DOT widthX=45 widthY=45 color=0x01000002",
       "style=SO_BRUSH_HATCHED color=0x01000003 hatch=SO_HATCH_DIAGCROSS"},
      {"dashes, hatch 2", S(3, 5, 5, 32), "style=SO_PEN_DASH widthX=60 widthY=60 color=0x01000002",
       "style=SO_BRUSH_HATCHED color=0x01000003 hatch=SO_HATCH_FDIAGONAL"},
      {"dash-dot, hatch 4", S(5, 6, 9, 20), "style=SO_PEN_DASHDOT widthX=30 widthY=30 color=0x01000002",
       "style=SO_BRUSH_HATCHED color=0x01000003 hatch=SO_HATCH_CROSS"},
      {"solid, pattern without hatch", S(6, 7, 11, 40), "style=SO_PEN_SOLID widthX=2 widthY=2 color=0x01000002",
       "style=SO_BRUSH_SOLID color=0x01000003 hatch=SO_HATCH_HORIZONTAL"},
      {"colours past the palette", S(4, 1, 0, 0, 200, 201), "style=SO_PEN_SOLID widthX=2 widthY=2 color=0x01000001",
       "style=SO_BRUSH_SOLID color=0x01000004 hatch=SO_HATCH_HORIZONTAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Lines pens = DrawOne({c.shape}, "SO_DRAWATTR_PEN");
    ASSERT_EQ(pens.size(), 1u);
    EXPECT_NE(pens[0].find(c.pen), std::string::npos) << pens[0];
    const Lines brushes = DrawOne({c.shape}, "SO_DRAWATTR_BRUSH");
    ASSERT_EQ(brushes.size(), 1u);
    EXPECT_NE(brushes[0].find(c.brush), std::string::npos) << brushes[0];
  }
  // Sent when they change only; each slide sends its first.
  PresentationSpec p = Slides(2);
  // Two equal shapes and a different one: the second sends nothing new, which leaves two pens and
  // two brushes for three shapes.
  AddShapes(p.slides[0].drawing, {ShapeSpec{}, ShapeSpec{}, S(4, 1, 2)});
  // The same shape as the last one of the slide before. It must still send its pen and brush, so
  // what was sent last may not be remembered across slides.
  AddShapes(p.slides[1].drawing, {S(4, 1, 2)});
  const auto r = Trace(Build(p));
  EXPECT_EQ(With(Drawn(r, 0), "SO_DRAWATTR_PEN").size(), 2u);
  EXPECT_EQ(With(Drawn(r, 0), "SO_DRAWATTR_BRUSH").size(), 2u);
  EXPECT_EQ(With(Drawn(r, 1), "SO_DRAWATTR_PEN").size(), 1u);
  EXPECT_EQ(With(Drawn(r, 1), "SO_DRAWATTR_BRUSH").size(), 1u);
}

TEST(PptDraw, GeometricOutlines) {
  // The rectangle (0, 0)-(2100, 1400) with an adjustment of 5400: ax = 525,
  // ay = 350, m = 350.
  struct Case {
    uint16_t type;
    const char* points;  // the POINTS data, or the object's line
  };
  // An adjustment of 5400 counts as a quarter: 525 is a quarter of 2100 and 350 a quarter of 1400.
  // Types 1, 3, 4 and 5 use the 525 along the width. Types 6, 7 and 12 cut the same 350 in both
  // directions, so their corners stay square in an oblong shape. Type 10 halves the 350, giving
  // 175 and 1400 - 175 = 1225. The starting point and the direction are part of what is compared.
  const Case cases[] = {
      {0, "[(1050,0) (2100,700) (1050,1400) (0,700)]"},
      {1, "[(0,1400) (525,0) (2100,1400)]"},
      {2, "[(0,0) (0,1400) (2100,1400)]"},
      {3, "[(525,0) (2100,0) (1575,1400) (0,1400)]"},
      {4, "[(2100,1400) (0,1400) (525,0) (1575,0)]"},
      {5, "[(525,0) (1575,0) (2100,700) (1575,1400) (525,1400) (0,700)]"},
      {6, "[(350,0) (1750,0) (2100,350) (2100,1050) (1750,1400) (350,1400) (0,1050) (0,350)]"},
      {7, "[(350,0) (1750,0) (1750,350) (2100,350) (2100,1050) (1750,1050) (1750,1400) (350,1400) (350,1050) "
          "(0,1050) (0,350) (350,350)]"},
      {8, "[(1050,0) (1260,525) (2100,525) (1470,875) (1750,1400) (1050,1050) (350,1400) (630,875) (0,525) "
          "(840,525)]"},
      {9, "[(0,350) (0,1050) (525,1050) (525,1400) (2100,700) (525,0) (525,350)]"},
      {10, "[(0,175) (0,1225) (525,1225) (525,1400) (2100,700) (525,0) (525,175)]"},
      {11, "[(0,0) (525,0) (2100,700) (525,1400) (0,1400)]"},
      {12, "[(350,0) (2100,0) (2100,1050) (1750,1400) (0,1400) (0,350)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ShapeSpec s;
    s.L = 0, s.T = 0, s.R = 2100, s.B = 1400;
    // The type goes in w24 and the adjustment in w26; arcs and groups put other values into the
    // same fields.
    s.w24 = c.type, s.w26 = 5400;
    const Lines l = DrawOne({s});
    EXPECT_EQ(Points(l), c.points);
    // at() throws when the list is empty, which fails this test instead of reading past the end.
    EXPECT_NE(With(l, "SO_OBJ_POLYSTART").at(0).find("kind=SO_POLY_GON"), std::string::npos);
  }
  ShapeSpec s;
  // This shape serves the rest of the test. Each step changes a field or two and keeps the others,
  // so the order of the steps matters.
  s.L = 0, s.T = 0, s.R = 2100, s.B = 1400, s.w26 = 5400;
  // The apex mirrored.
  s.w24 = 1, s.flags3 = 0x10;
  // The apex of type 1 moves from 525 to 2100 - 525 = 1575, while the base stays where it was.
  EXPECT_EQ(Points(DrawOne({s})), "[(0,1400) (1575,0) (2100,1400)]");
  // Cleared because the shape is used again; otherwise the mirror bit would stay set for every
  // type below.
  s.flags3 = 0;
  // Type 12's three lines; type 13's balloon; type 14's 32 points.
  s.w24 = 12;
  // The three lines meet in the front corner (1750,350), which is the right edge less 350 and the
  // top plus 350. They go out as objects of their own beside the outline.
  EXPECT_EQ(DrawOne({s}, "SO_OBJ_LINE"),
            (Lines{"SODRAWOBJECT code=SO_OBJ_LINE count=8 data={from=(1750,350) to=(0,350)}",
                   "SODRAWOBJECT code=SO_OBJ_LINE count=8 data={from=(1750,350) to=(1750,1400)}",
                   "SODRAWOBJECT code=SO_OBJ_LINE count=8 data={from=(1750,350) to=(2100,0)}"}));
  s.w24 = 13;
  const Lines balloon = DrawOne({s});
  EXPECT_EQ(With(balloon, "SO_OBJ_POLYSTART"),
            (Lines{"SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_BEZIER count=23}",
                   "SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_LINE count=3}"}));
  // The group's rectangle is expected inside out, with left 2100 past right 0 and top 1400 past
  // bottom 0. Putting the edges in order would break this check.
  EXPECT_NE(With(balloon, "SO_OBJ_GROUPSTART").at(0).find("left=2100 top=1400 right=0 bottom=0"), std::string::npos);
  EXPECT_NE(With(balloon, "SO_OBJ_GROUPPAINT").at(0).find("SO_PAINT_FILLOUTLINE"), std::string::npos);
  s.w24 = 14;
  const std::string star = Points(DrawOne({s}));
  // Comparing at position 0 makes this a test of the beginning: the outline starts at the middle
  // of the top edge and goes left. The checks below find the middles of the left, bottom and right
  // edges.
  EXPECT_EQ(star.rfind("[(1050,0) (900,200) (672,70) (630,280) (", 0), 0u) << star;
  EXPECT_NE(star.find("(0,700) (300,800)"), std::string::npos) << star;
  EXPECT_NE(star.find("(1050,1400) (1200,1200)"), std::string::npos) << star;
  EXPECT_NE(star.find("(2100,700)"), std::string::npos) << star;
  // The others are objects of their own.
  s.w24 = 4093;
  EXPECT_NE(DrawOne({s}, "SO_OBJ_RECTANGLE").at(0).find("left=0 top=0 right=2100 bottom=1400"), std::string::npos);
  s.w24 = 4094;
  // The edges are 0, 2100 and 1400, so a 700 on this line has to come from the corners; it is
  // twice the 350 that the adjustment gives.
  EXPECT_NE(DrawOne({s}, "SO_OBJ_ROUNDRECT").at(0).find("700"), std::string::npos);
  s.w24 = 4095;
  EXPECT_EQ(DrawOne({s}, "SO_OBJ_ELLIPSE").size(), 1u);
  s.w24 = 15;
  // A type with no outline and no object of its own draws nothing, and DrawOne expects no fault
  // either.
  EXPECT_TRUE(DrawOne({s}, "SODRAWOBJECT").empty());
}

TEST(PptDraw, TurnsAndFlips) {
  struct Case {
    uint16_t code;
    // Each entry must occur somewhere in the line; their order is not checked.
    std::vector<std::string> kinds;  // the entries of the first transform
  };
  // The shape is 1000 wide and 600 high, and angles are in tenths of a degree. A quarter turn must
  // fill the same rectangle, so the sides are swapped by the scales 600/1000 and 1000/600 and then
  // turned by 90 or 270 degrees. A half turn needs no angle: both scales are -1. In the kind,
  // 0x0010 goes with a horizontal scale and 0x0020 with a vertical one, so 0x0030 means both.
  const Case cases[] = {
      {1, {"kind=0x0030", "scaleX=600/1000 scaleY=1000/600", "angle=900"}},
      {2, {"kind=0x0030", "scaleX=-1/1 scaleY=-1/1"}},
      {3, {"scaleX=600/1000 scaleY=1000/600", "angle=2700"}},
      {4, {"kind=0x0010", "scaleX=-1/1"}},
      {5, {"angle=2700", "kind=0x0020"}},
      {6, {"kind=0x0020", "scaleY=-1/1"}},
      {7, {"angle=900", "kind=0x0020"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ShapeSpec s;
    // The code sits above the low 12 bits, which hold the type: code 2 with type 4095 is 0x2FFF.
    // The shift works on int, hence the cast back.
    s.w24 = static_cast<uint16_t>(c.code << 12 | 4095);
    s.flags3 = 0x04;
    const Lines l = DrawOne({s});
    const Lines t = With(l, "SO_DRAWATTR_TRANSFORM");
    // One transform before the shape and one after it. The second, of kind 0x0001, has to follow,
    // or later shapes would be drawn turned too.
    ASSERT_EQ(t.size(), 2u);
    for (const std::string& k : c.kinds) EXPECT_NE(t[0].find(k), std::string::npos) << t[0];
    // The centre of the shape's rectangle: (100 + 1100) / 2 = 600 and (200 + 800) / 2 = 500.
    EXPECT_NE(t[0].find("center=(600,500)"), std::string::npos) << t[0];
    EXPECT_NE(t[1].find("kind=0x0001 "), std::string::npos) << t[1];
  }
  // Without bit 2 or 3 of byte 3 the code does nothing.
  ShapeSpec plain;
  plain.w24 = 2 << 12 | 4095;
  EXPECT_TRUE(DrawOne({plain}, "SO_DRAWATTR_TRANSFORM").empty());
}

TEST(PptDraw, RotationRecords) {
  // Text shapes open a transformed group, others set the transform.
  PresentationSpec p = Slides(1);
  ShapeSpec textShape;
  // Bit 0x01 marks a text shape and bit 0x04 one that takes a rotation record; this shape has
  // both.
  textShape.flags2 = 0x05;
  ShapeSpec plain;
  plain.flags2 = 0x04;
  ShapeSpec missing = plain;  // its record is not in the array
  AddShapes(p.slides[0].drawing, {textShape, plain, missing});
  // Angles are stored in sixteenths of a degree and sent in tenths: 720 / 16 is 45 degrees, sent
  // as 450, and -1440 is sent as -900.
  const Bytes r1 = RotationRecord(720), r2 = RotationRecord(-1440);
  p.slides[0].drawing.records = r1;
  // The records carry no shape number. The shapes with bit 0x04 take them in turn, so their order
  // has to be that of the shapes.
  p.slides[0].drawing.records.insert(p.slides[0].drawing.records.end(), r2.begin(), r2.end());
  p.slides[0].drawing.textStore = TextStore({TextBlockSpec{4, "Hi"}});
  const auto r = Trace(Build(p));
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  const Lines l = Drawn(r);
  const Lines group = With(l, "SO_OBJ_XFORMGROUP");
  // Two lines for the one text shape, the group's start and its end.
  ASSERT_EQ(group.size(), 2u);
  EXPECT_NE(group[0].find("angle=450"), std::string::npos) << group[0];
  EXPECT_NE(group[0].find("center=(600,500)"), std::string::npos) << group[0];
  const Lines t = With(l, "SO_DRAWATTR_TRANSFORM");
  // Both belong to the second shape, its rotation and the return from it. The third finds no
  // record and is drawn unturned, which is why three rectangles are still expected below.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_NE(t[0].find("angle=-900"), std::string::npos) << t[0];
  EXPECT_NE(t[1].find("kind=0x0001 "), std::string::npos) << t[1];
  EXPECT_EQ(With(l, "SO_OBJ_RECTANGLE").size(), 3u);
}

TEST(PptDraw, ArcsAndLines) {
  ShapeSpec arc;
  // For an arc w24 is the start and w26 the sweep, both in sixteenths of a degree. 1440 gives a
  // start of 900; the sweep of -720 is -450, so the end is 900 - 450 = 450. The cast stores the
  // negative number in the unsigned field.
  arc.kind = kArc, arc.w24 = 1440, arc.w26 = static_cast<uint16_t>(-720);
  EXPECT_EQ(DrawOne({arc}, "ARC"),
            (Lines{"SODRAWOBJECT code=SO_OBJ_ANGLEARC2 count=12 data={rect={left=100 top=200 right=1100 bottom=800} "
                   "start=900 end=450}"}));
  arc.w26 = 720;
  // A positive sweep uses the other arc object. The space after the name keeps SO_OBJ_ANGLEARC2
  // from matching.
  EXPECT_NE(DrawOne({arc}, "ARC").at(0).find("SO_OBJ_ANGLEARC count=12"), std::string::npos);
  ShapeSpec line;
  line.kind = kLine;
  EXPECT_EQ(DrawOne({line}, "SO_OBJ_LINE"),
            (Lines{"SODRAWOBJECT code=SO_OBJ_LINE count=8 data={from=(100,200) to=(1100,800)}"}));
  ShapeSpec other;
  other.kind = 6;
  EXPECT_TRUE(DrawOne({other}, "SODRAWOBJECT").empty());
}

TEST(PptDraw, Freeforms) {
  std::vector<std::pair<int16_t, int16_t>> points;
  // The x values run from 0 to 299 and the y values from 0 to 6, which are the bounds given to
  // Polygon below and the divisors of the expected scales.
  for (int16_t i = 0; i < 300; ++i) points.push_back({i, static_cast<int16_t>(i % 7)});
  PresentationSpec p = Slides(1);
  ShapeSpec f;
  f.kind = kFreeform;
  f.L = 10, f.T = 20, f.R = 610, f.B = 20;  // a height of 0 counts as 1
  ShapeSpec open = f;
  // The three shapes are alike. Which polygon each one gets depends on the order in the data block
  // alone.
  AddShapes(p.slides[0].drawing, {f, open, f});
  Bytes data = Polygon(points, true, 0, 0, 299, 6);
  // Says 40 points but holds 3. The drawing must go by what is there, so the polygon starts with a
  // count of 3.
  const Bytes second = Polygon({{1, 1}, {5, 5}, {9, 1}}, false, 1, 1, 9, 5, 40);  // cut: 3 points there
  data.insert(data.end(), second.begin(), second.end());
  p.slides[0].drawing.data = data;  // the third freeform is past the block
  const auto r = Trace(Build(p));
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  const Lines l = Drawn(r);
  const Lines groups = With(l, "SO_OBJ_GROUPSTART");
  // The third freeform has no data left and may not even open a group.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_NE(groups[0].find("kind=0x003C"), std::string::npos) << groups[0];
  // The points keep their own coordinates and the group maps them: 610 - 10 = 600 over 299 across,
  // and the height of 0, taken as 1, over 6 down.
  EXPECT_NE(groups[0].find("center=(0,0) offset=(10,20) scaleX=600/299 scaleY=1/6"), std::string::npos)
      << groups[0];
  EXPECT_EQ(With(l, "SO_OBJ_POLYSTART"),
            (Lines{"SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_GON count=300}",
                   "SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_GON count=3}"}));
  const Lines batches = With(l, "SO_OBJ_POINTS");
  // A batch holds at most 128 points of 4 bytes, or 512 bytes. 300 points make 128 + 128 + 44, the
  // last with 44 * 4 = 176 bytes, and the short polygon adds the fourth batch.
  ASSERT_EQ(batches.size(), 4u);
  EXPECT_NE(batches[0].find("count=512 "), std::string::npos);
  EXPECT_NE(batches[2].find("count=176 "), std::string::npos);
  const Lines paints = With(l, "SO_OBJ_GROUPPAINT");
  ASSERT_EQ(paints.size(), 3u);
  EXPECT_NE(paints[0].find("SO_PAINT_FILLOUTLINE"), std::string::npos);
  // The closed polygon is filled and outlined in one go, the open one filled first and outlined
  // after. The brace in the text keeps SO_PAINT_FILLOUTLINE from matching.
  EXPECT_NE(paints[1].find("SO_PAINT_FILL}"), std::string::npos) << paints[1];
  EXPECT_NE(paints[2].find("SO_PAINT_OUTLINE"), std::string::npos);
}

// Gives the left edges of the rectangles in drawing order, each with a space after it: "left=3
// top=..." adds "3 ". Tests give every shape its own left edge to recognise it by.
std::string RectsInOrder(const Lines& l) {
  std::string out;
  for (const std::string& s : With(l, "SO_OBJ_RECTANGLE")) {
    const size_t at = s.find("left=");
    out += s.substr(at + 5, s.find(' ', at) - at - 5) + " ";
  }
  return out;
}

TEST(PptDraw, GroupsAndTheDrawingOrder) {
  // Rectangles told apart by their left edges: shape i at left i.
  const auto shapes = [](int n) {
    std::vector<ShapeSpec> v;
    for (int i = 0; i < n; ++i) {
      ShapeSpec s;
      s.L = static_cast<int16_t>(i);
      v.push_back(s);
    }
    return v;
  };
  // Shape 5, a group (drawn as nothing), moves its members 1 to 3 behind
  // itself; groups out of range, inverted or holding themselves are
  // ignored.
  std::vector<ShapeSpec> v = shapes(6);
  // A group names its first member in w24 and its last in d28, as indexes into the slide's shapes.
  v[5].kind = kGroup, v[5].w24 = 1, v[5].d28 = 3;
  EXPECT_EQ(RectsInOrder(DrawOne(v)), "0 4 1 2 3 ");
  v[5].w24 = 3, v[5].d28 = 1;  // inverted
  EXPECT_EQ(RectsInOrder(DrawOne(v)), "0 1 2 3 4 ");
  // The range 3 to 5 includes shape 5, the group itself; moving it behind itself would have no
  // meaning.
  v[5].w24 = 3, v[5].d28 = 5;  // holds itself
  EXPECT_EQ(RectsInOrder(DrawOne(v)), "0 1 2 3 4 ");
  v[5].w24 = 3, v[5].d28 = 60000;  // out of range
  EXPECT_EQ(RectsInOrder(DrawOne(v)), "0 1 2 3 4 ");
  // Two groups moving runs back and forth cannot make the order loop.
  std::vector<ShapeSpec> w = shapes(6);
  w[0].kind = kGroup, w[0].w24 = 2, w[0].d28 = 3;
  w[4].kind = kGroup, w[4].w24 = 0, w[4].d28 = 3;
  w[5].kind = kGroup, w[5].w24 = 1, w[5].d28 = 4;
  // Shapes 0, 4 and 5 are groups and draw nothing, so the rectangles 1, 2 and 3 are left, and each
  // must appear exactly once however the runs were moved.
  EXPECT_EQ(RectsInOrder(DrawOne(w)), "2 3 1 ");
}

TEST(PptDraw, ShapeCountsBeyondTheArray) {
  PresentationSpec p = OneSlide({ShapeSpec{}, ShapeSpec{}});
  // Set after the shapes were added, so the count promises far more records than the array has.
  p.slides[0].drawing.shapeCount = 40000;
  const auto r = Trace(Build(p));
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(With(Drawn(r), "SO_OBJ_RECTANGLE").size(), 2u);
  // A shape array cut inside a record draws the whole records only.
  PresentationSpec cut = OneSlide({ShapeSpec{}, ShapeSpec{}});
  // 50 bytes hold one whole record and a part of the second.
  cut.slides[0].drawing.shapes.resize(50);
  EXPECT_EQ(With(Drawn(Trace(Build(cut))), "SO_OBJ_RECTANGLE").size(), 1u);
}

TEST(PptDraw, MasterShapesUnderTheSlide) {
  PresentationSpec p = Slides(2);
  ShapeSpec title, body, logo;
  title.L = 1, body.L = 2, logo.L = 3;
  title.flags2 = body.flags2 = 1;
  AddShapes(p.masterDrawing, {title, body, logo});
  // Indexes into the master's shapes: title is the first, body the second. The logo is named by
  // neither, which makes it the one shape the slides can inherit.
  p.masterDrawing.title = 0, p.masterDrawing.body = 1;
  p.masterDrawing.textStore = TextStore({TextBlockSpec{0, "Master title"}, TextBlockSpec{1, "Master body"}}, 0, 1);
  ShapeSpec own;
  own.L = 9;
  AddShapes(p.slides[0].drawing, {own});
  // This flag brings in the master's shapes. The second slide leaves it alone and shows just its
  // own rectangle.
  p.slides[0].drawing.flags = 1;
  AddShapes(p.slides[1].drawing, {own});
  const auto r = Trace(Build(p));
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  // The logo comes before the slide's own shape and so lies under it. The master's title and body
  // stay out, and so does their text, as the next line checks.
  EXPECT_EQ(RectsInOrder(Drawn(r, 0)), "3 9 ");
  EXPECT_TRUE(With(Drawn(r, 0), "SO_OBJ_TEXTRUN").empty());
  EXPECT_EQ(RectsInOrder(Drawn(r, 1)), "9 ");
}

// ---- text ----

struct TextCase {
  TextCase(std::vector<TextBlockSpec> b) : blocks(std::move(b)) {}  // NOLINT: built from braces
  std::vector<TextBlockSpec> blocks;
  // Character runs and bullets name a font by its place here: 0 is Arial, 1 Times New Roman, 2
  // Wingdings.
  std::vector<Bytes> fonts = {FontRecord("Arial"), FontRecord("Times New Roman"), FontRecord("Wingdings")};
  std::vector<Bytes> rulers;
};

Lines DrawText(const TextCase& t, int16_t indent = 0, bool indented = false) {
  PresentationSpec p = Slides(1);
  ShapeSpec s;
  // Bit 0x04 is set together with the record added below; the indent travels in that record, whose
  // angle is 0 here.
  s.flags2 = static_cast<uint8_t>(1 | (indented ? 4 : 0));
  AddShapes(p.slides[0].drawing, {s});
  if (indented) p.slides[0].drawing.records = RotationRecord(0, false, indent, true);
  p.slides[0].drawing.textStore = TextStore(t.blocks);
  p.fonts = t.fonts;
  p.rulers = t.rulers;
  const auto r = Trace(Build(p));
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  return Drawn(r);
}

// Leaves out fonts, colours and the shape itself, so that a test can compare the frames, runs,
// line ends and paragraph settings as one sequence.
Lines TextCalls(const Lines& l) {
  Lines out;
  for (const std::string& s : l) {
    if (s.find("SO_OBJ_TEXT") != std::string::npos || s.find("SO_DRAWATTR_PARA") != std::string::npos ||
        s.find("SO_DRAWATTR_TEXTALIGN") != std::string::npos)
      out.push_back(s);
  }
  return out;
}

TEST(PptText, TabsAndLineEnds) {
  TextBlockSpec b;
  b.text = "A\tB\rC";
  const Lines l = TextCalls(DrawText({{b}}));
  // The frame begins 75 inside the shape's left and top edges. The tab goes out as two spaces, so
  // the first run has 4 characters in 2 + 4 = 6 bytes. The carriage return ends the line and is
  // not sent; the last line is ended as well, though no return follows it. The second paragraph
  // has the same settings and does not repeat them.
  EXPECT_EQ(l, (Lines{"SODRAWOBJECT code=SO_OBJ_TEXTFRAMESTART count=18 data={rect={left=175 top=275 right=1104 "
                      "bottom=800} words=[0 1000 0 0 0]}",
                      "SOSETDRAWATTR code=SO_DRAWATTR_PARAINDENTS count=6 data={words=[0 0 0]}",
                      "SOSETDRAWATTR code=SO_DRAWATTR_PARASPACING count=4 data={words=[0 0]}",
                      "SOSETDRAWATTR code=SO_DRAWATTR_TEXTALIGN count=2 data={value=1}",
                      "SODRAWOBJECT code=SO_OBJ_TEXTRUN count=6 data={count=4} chars=\"A  B\"",
                      "SODRAWOBJECT code=SO_OBJ_TEXTLINEDONE count=0 data=null",
                      "SODRAWOBJECT code=SO_OBJ_TEXTRUN count=3 data={count=1} chars=\"C\"",
                      "SODRAWOBJECT code=SO_OBJ_TEXTLINEDONE count=0 data=null",
                      "SODRAWOBJECT code=SO_OBJ_TEXTFRAMEDONE count=0 data=null"}));
}

TEST(PptText, ParagraphsAtTheirLevels) {
  TextBlockSpec b;
  b.type = 1;
  b.text = "One\rTwo";
  ParaRun first;
  // The length of 4 counts the carriage return after "One"; with 3 the second paragraph would
  // begin at the return.
  first.length = 4, first.level = 0, first.align = 1, first.spaceBefore = 10, first.spaceAfter = 5;
  ParaRun second;
  second.length = 3, second.level = 1, second.align = 3, second.spaceBefore = 10, second.spaceAfter = 5;
  b.paragraphs = {first, second};
  TextCase t{{b}};
  // The block's type picks the ruler, the paragraph's level the pair in it. Level 0 finds (100,
  // 50) and adds the record's indent of 20, giving 70 and 120; level 1 finds (300, 200) and gives
  // 220 and 320.
  t.rulers = {Ruler({{0, 0}}), Ruler({{100, 50}, {300, 200}})};  // text types 0 and 1
  const Lines l = TextCalls(DrawText(t, 20, true));
  const Lines indents = With(l, "PARAINDENTS");
  ASSERT_EQ(indents.size(), 2u);
  EXPECT_NE(indents[0].find("words=[70 120 20]"), std::string::npos) << indents[0];
  EXPECT_NE(indents[1].find("words=[220 320 20]"), std::string::npos) << indents[1];
  const Lines spacing = With(l, "PARASPACING");
  ASSERT_EQ(spacing.size(), 1u);  // the same for both
  // The second word is the sum of both spacings, 10 + 5.
  EXPECT_NE(spacing[0].find("words=[10 15]"), std::string::npos) << spacing[0];
  EXPECT_EQ(With(l, "TEXTALIGN"), (Lines{"SOSETDRAWATTR code=SO_DRAWATTR_TEXTALIGN count=2 data={value=3}",
                                         "SOSETDRAWATTR code=SO_DRAWATTR_TEXTALIGN count=2 data={value=4}"}));
}

TEST(PptText, Bullets) {
  struct Case {
    const char* name;
    ParaRun para;
    const char* font;    // what the bullet's font record holds
    const char* colour;  // the bullet's colour
  };
  const auto P = [](uint8_t flags, uint16_t font, int16_t size, uint8_t colour) {
    ParaRun p;
    p.bulletFlags = flags, p.bulletFont = font, p.bulletSize = size, p.bulletColour = colour, p.bulletChar = 0x95;
    return p;
  };
  // Bit 0x01 turns the bullet on, 0x04 its own font, 0x10 its own colour and 0x40 its own size;
  // without its bit a value is ignored and the text run's is used. A negative size is absolute, so
  // -30 gives the 276 of a run of size 30. A positive one is a percentage: 50 makes 110 of the
  // run's 220.
  const Case cases[] = {
      {"the run's font and colour", P(0x01, 2, 0, 7), "height=220 ", "0x01000001"},
      {"its own font", P(0x05, 2, 0, 7), "Wingdings", "0x01000001"},
      {"its own colour", P(0x11, 2, 0, 7), "Arial", "0x01000007"},
      {"an absolute size", P(0x41, 0, -30, 7), "height=276 ", "0x01000001"},
      {"a percentage", P(0x41, 0, 50, 7), "height=110 ", "0x01000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextBlockSpec b;
    b.text = "Point";
    b.paragraphs = {c.para};
    const Lines l = DrawText({{b}});
    const Lines runs = With(l, "SO_OBJ_TEXTRUN");
    ASSERT_EQ(runs.size(), 2u);
    // The bullet goes out as a run of its own, the character and a tab, before the text.
    EXPECT_NE(runs[0].find("data={count=2} chars=\"\\x95\\x09\""), std::string::npos) << runs[0];
    const Lines fonts = With(l, "SO_DRAWATTR_FONT");
    // One font for the bullet and one for the text, even where they agree: unlike pens, these are
    // sent for each run.
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_NE(fonts[0].find(c.font), std::string::npos) << fonts[0];
    const Lines colours = With(l, "SO_DRAWATTR_TEXTCOLOR");
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_NE(colours[0].find(c.colour), std::string::npos) << colours[0];
  }
}

TEST(PptText, CharacterRuns) {
  TextBlockSpec b;
  b.text = "plain italic under strike";
  CharRun plain;
  // The lengths 6, 7, 6 and 6 add up to the 25 characters of the text. The spaces belong to the
  // run before them.
  plain.length = 6;
  CharRun italic = plain;
  italic.length = 7, italic.style = 0x02, italic.font = 1, italic.size = 30, italic.colour = 5;
  CharRun under = plain;
  under.length = 6, under.style = 0x04;
  CharRun strike = plain;
  strike.length = 6, strike.strike = 1;
  b.characters = {plain, italic, under, strike};
  const Lines l = DrawText({{b}});
  const Lines fonts = With(l, "SO_DRAWATTR_FONT");
  ASSERT_EQ(fonts.size(), 4u);
  EXPECT_NE(fonts[0].find("height=220 "), std::string::npos) << fonts[0];
  EXPECT_NE(fonts[0].find("italic=0 underline=0 strikeOut=0"), std::string::npos) << fonts[0];
  EXPECT_NE(fonts[1].find("height=276 "), std::string::npos) << fonts[1];
  EXPECT_NE(fonts[1].find("italic=1 underline=0 strikeOut=0"), std::string::npos) << fonts[1];
  EXPECT_NE(fonts[1].find("Times New Roman"), std::string::npos) << fonts[1];
  EXPECT_NE(fonts[2].find("italic=0 underline=1 strikeOut=0"), std::string::npos) << fonts[2];
  EXPECT_NE(fonts[3].find("italic=0 underline=0 strikeOut=1"), std::string::npos) << fonts[3];
  EXPECT_NE(With(l, "SO_DRAWATTR_TEXTCOLOR").at(1).find("0x01000005"), std::string::npos);
  // The byte count is the 7 characters plus 2 for the count itself.
  EXPECT_EQ(With(l, "SO_OBJ_TEXTRUN").at(1), "SODRAWOBJECT code=SO_OBJ_TEXTRUN count=9 data={count=7} chars=\"italic \"");
}

TEST(PptText, LongAndDamagedRuns) {
  // 700 characters in one run: 500 go out.
  TextBlockSpec longText;
  longText.text = std::string(700, 'x');
  const Lines l = With(DrawText({{longText}}), "SO_OBJ_TEXTRUN");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_NE(l[0].find("count=502 data={count=500} "), std::string::npos) << l[0].substr(0, 80);

  // Runs summing short of the text: the rest belongs to the last run.
  TextBlockSpec shortRuns;
  shortRuns.text = "abcdefgh";
  CharRun two;
  two.length = 2;
  // The runs cover 4 of the 8 characters, so the last one grows from 2 to 6.
  shortRuns.characters = {two, two};
  EXPECT_EQ(With(DrawText({{shortRuns}}), "SO_OBJ_TEXTRUN"),
            (Lines{"SODRAWOBJECT code=SO_OBJ_TEXTRUN count=4 data={count=2} chars=\"ab\"",
                   "SODRAWOBJECT code=SO_OBJ_TEXTRUN count=8 data={count=6} chars=\"cdefgh\""}));
  // A run reaching far past the text ends with it (found by fuzzing: the
  // characters up to the run's end were walked one by one).
  TextBlockSpec farRun = shortRuns;
  CharRun far;
  far.length = 0x7FFFFFFF;
  // The first run already takes the whole text; the second begins at its end and must not send an
  // empty run.
  farRun.characters = {far, two};
  EXPECT_EQ(With(DrawText({{farRun}}), "SO_OBJ_TEXTRUN"),
            (Lines{"SODRAWOBJECT code=SO_OBJ_TEXTRUN count=10 data={count=8} chars=\"abcdefgh\""}));
  // Runs of length 0 end where they begin: the text goes to the last run;
  // no runs at all, the same.
  TextBlockSpec zero = shortRuns;
  CharRun none;
  none.length = 0;
  zero.characters = {none, none, none};
  EXPECT_EQ(With(DrawText({{zero}}), "SO_OBJ_TEXTRUN"),
            (Lines{"SODRAWOBJECT code=SO_OBJ_TEXTRUN count=10 data={count=8} chars=\"abcdefgh\""}));
  zero.characters.clear();
  EXPECT_EQ(With(DrawText({{zero}}), "SO_OBJ_TEXTRUN"),
            (Lines{"SODRAWOBJECT code=SO_OBJ_TEXTRUN count=10 data={count=8} chars=\"abcdefgh\""}));
  // A character count past the block: the characters it holds.
  TextBlockSpec past;
  past.text = "abc";
  past.charCount = 0x7FFFFFFF;
  past.characters = {};
  const Lines cut = With(DrawText({{past}}), "SO_OBJ_TEXTRUN");
  ASSERT_GE(cut.size(), 1u);
  // The quote is left open on purpose: what follows "abc" in the block may be sent too, and the
  // number of runs is not fixed either.
  EXPECT_NE(cut[0].find("chars=\"abc"), std::string::npos) << cut[0];
}

}  // namespace
