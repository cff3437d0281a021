// What the shared checks and the golden traces do not pin down: the open's
// answers, record lengths, point blocks, the shapes stored with points,
// fills and the background mode, text blocks and their bounds, and the
// state a return to a place brings back.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/byte_writer.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using sftest::ByteWriter;

// A record: type, a byte, the length word (header included), 12 bytes,
// then the contents; `length` overrides the length word.
Bytes Rec(uint8_t type, const ByteWriter& body, int length = -1) {
  ByteWriter w;
  const Bytes& b = body.bytes();
  w.Byte(type).Byte(0).Word(static_cast<uint16_t>(length >= 0 ? length : 16 + static_cast<int>(b.size())));
  w.Fill(12).Bytes(b);
  return w.bytes();
}

// The header ("SM", the size, the end of the record data) and the records;
// `dataEnd` overrides the end (the offset behind the last record).
Bytes Drawing(const std::vector<Bytes>& records, int dataEnd = -1, const Bytes& tail = {}) {
  ByteWriter w;
  w.Text("SM").Fill(14).Word(8640).Word(5760).Word(0);
  for (const Bytes& r : records) w.Bytes(r);
  w.Patch(20, static_cast<uint32_t>(dataEnd >= 0 ? dataEnd : static_cast<int>(w.size())), 2);
  w.Bytes(tail);
  return w.bytes();
}

ByteWriter& Color(ByteWriter& w, uint8_t r, uint8_t g, uint8_t b) { return w.Byte(r).Byte(g).Byte(b).Byte(0); }

ByteWriter& LinePen(ByteWriter& w, uint8_t width, uint8_t style) {
  w.Byte(width).Byte(0).Byte(style);
  return Color(w, 0, 0, 0);
}

ByteWriter& PenAndFill(ByteWriter& w, uint16_t kind) {
  w.Byte(1).Byte(0);
  Color(w, 0, 0, 0);
  Color(w, 0x11, 0x22, 0x33);
  return w.Fill(4).Word(kind);
}

ByteWriter& Points(ByteWriter& w, std::initializer_list<std::pair<int16_t, int16_t>> points) {
  for (const auto& [x, y] : points) w.SignedWord(x).SignedWord(y);
  return w;
}

ByteWriter Box(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  ByteWriter w;
  w.SignedWord(x1).SignedWord(y1).SignedWord(x2).SignedWord(y2);
  return w;
}

ByteWriter Shape(uint16_t kind) {
  ByteWriter w = Box(10, 20, 110, 220);
  PenAndFill(w, kind).Fill(8);
  return w;
}

Bytes TextRec(const std::string& chars, uint16_t rotation = 0, bool terminated = true) {
  ByteWriter w = Box(100, 200, 1000, 300);  // x, y, w, h
  w.Text("Arial").Fill(27).Byte(0x22).Word(240);
  Color(w, 0, 0, 0xFF);
  w.Word(1).Word(0).Word(rotation).Word(0).Text(chars);
  if (terminated) w.Byte(0);
  return Rec(13, w);
}

Bytes Line(uint8_t style = 0) {
  ByteWriter w = Box(1, 2, 3, 4);
  LinePen(w, 1, style);
  return Rec(2, w);
}

sf::host::TraceResult Trace(const Bytes& bytes, uint16_t fileId = 1511) {
  return sf::host::TraceDocument(AMIDRAW_PLUGIN, bytes, fileId);
}

Lines With(const Lines& lines, const std::string& part) {
  Lines out;
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// The lines after SODEFINEVECTOR.
Lines Drawn(const sf::host::TraceResult& r) {
  Lines out;
  bool on = false;
  for (const std::string& l : r.lines) {
    if (on) out.push_back(l);
    if (l.rfind("SODEFINEVECTOR", 0) == 0) on = true;
  }
  return out;
}

TEST(AmiDraw, OpenTakesItsIdAndMark) {
  const Bytes good = Drawing({Line()});
  const auto r = Trace(good);
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(std::string(r.openInfo.typeName), "Ami Professional Draw");
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_VECTOR);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
  EXPECT_NE(r.lines[1].find("left=0 top=0 right=8640 bottom=5760 xUnitsPerInch=1440 yUnitsPerInch=1440 "
                            "flags=0x0001(SO_VECFLAG_NOPALETTE) background=0x00FFFFFF"),
            std::string::npos)
      << r.lines[1];
  EXPECT_EQ(Trace(good, 1509).openResult, -1);
  Bytes unmarked = good;
  unmarked[1] = 'N';
  const auto bad = Trace(unmarked);
  EXPECT_EQ(bad.openResult, -2);
  EXPECT_EQ(std::string(bad.openInfo.typeName), "Ami Professional Draw");
}

// Lengths and what the records of each kind of length draw.
TEST(AmiDraw, RecordLengthsAndEmptyDrawings) {
  // A length of 10 counts as 16 and draws nothing; type 14 moves the next
  // record 22 bytes on; a type not known draws nothing.
  const Bytes skipped = Drawing({Rec(2, ByteWriter(), 10), Rec(14, ByteWriter()), Bytes(22, 0xEE), Rec(30, Box(0, 0, 0, 0)),
                                 Line()});
  const Lines lines = Drawn(Trace(skipped));
  ASSERT_EQ(With(lines, "SO_OBJ_LINE").size(), 1u);
  EXPECT_EQ(With(lines, "SO_BREAK_VECTORRECORD").size(), 1u);
  EXPECT_NE(With(lines, "SO_OBJ_LINE")[0].find("from=(1,2) to=(3,4)"), std::string::npos);

  // A record data end of 22: the background mode and the end alone.
  const Lines none = Drawn(Trace(Drawing({Line()}, 22)));
  EXPECT_EQ(none, (Lines{"SOSETDRAWATTR code=SO_DRAWATTR_BKMODE count=2 data={value=1}",
                         "SOBREAK code=SO_BREAK_EOF info=0"}));
}

TEST(AmiDraw, PolylinePointsGoOutInBlocksOf128) {
  ByteWriter w;
  LinePen(w, 1, 0).Word(300);
  for (int i = 0; i < 300; ++i) w.SignedWord(static_cast<int16_t>(i)).SignedWord(7);
  const Lines lines = Drawn(Trace(Drawing({Rec(4, w)})));
  EXPECT_EQ(With(lines, "SO_OBJ_POLYSTART")[0], "SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_LINE count=300}");
  const Lines blocks = With(lines, "SO_OBJ_POINTS");
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_NE(blocks[0].find("count=512 "), std::string::npos);
  EXPECT_NE(blocks[1].find("count=512 "), std::string::npos);
  EXPECT_NE(blocks[2].find("count=176 "), std::string::npos);
  EXPECT_NE(blocks[2].find("(299,7)]"), std::string::npos);
}

// Bytes passed over where the stream's buffer ends (2048 bytes in) are
// read, not lost: the records after them keep their contents.
TEST(AmiDraw, SkippedBytesAcrossTheStreamBuffer) {
  for (size_t head : {size_t{2036}, size_t{2040}, size_t{2044}, size_t{2046}}) {
    SCOPED_TRACE(head);
    // A record of no known type up to the line's head.
    const Bytes filler = Rec(30, ByteWriter().Fill(head - 22 - 16));
    const Lines lines = Drawn(Trace(Drawing({filler, Line(), Line()})));
    const Lines drawn = With(lines, "SO_OBJ_LINE");
    ASSERT_EQ(drawn.size(), 2u);
    for (const std::string& l : drawn) EXPECT_NE(l.find("from=(1,2) to=(3,4)"), std::string::npos) << l;
  }
}

// A point count beyond the data announces the points the file holds.
TEST(AmiDraw, PointsEndWithTheData) {
  ByteWriter w;
  PenAndFill(w, 5).Fill(8).Word(60000);
  Points(w, {{1, 1}, {2, 2}, {3, 3}});
  const auto r = Trace(Drawing({Rec(5, w)}));
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  EXPECT_EQ(With(r.lines, "SO_OBJ_POLYSTART")[0], "SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_GON count=3}");
}

TEST(AmiDraw, ShapesStoredWithPoints) {
  struct Case {
    const char* name;
    Bytes record;
    const char* first;  // the object (or poly start) sent
    const char* points;
  };
  ByteWriter own = Shape(5);
  Points(own, {{10, 20}, {10, 220}, {110, 220}, {110, 20}});
  ByteWriter turned = Shape(5);
  Points(turned, {{60, 0}, {160, 120}, {60, 240}, {-40, 120}});
  ByteWriter ellipse = Shape(5);
  for (int16_t i = 0; i < 13; ++i) ellipse.SignedWord(i).SignedWord(static_cast<int16_t>(100 + i));
  ByteWriter round = Shape(5);
  round.Word(30).Word(40);
  for (int16_t i = 1; i <= 16; ++i) round.SignedWord(i).SignedWord(i);
  ByteWriter roundPlain = Shape(5);
  roundPlain.Word(30).Word(40);
  ByteWriter arc = Box(0, 0, 100, 100);
  Points(arc, {{100, 50}, {50, 0}}).Byte(2).Byte(1);
  Color(arc, 0, 0, 0);
  ByteWriter bezier = Box(0, 0, 100, 100);
  Points(bezier, {{100, 50}, {50, 0}}).Byte(2).Byte(1);
  Color(bezier, 0, 0, 0).Byte(0);
  Points(bezier, {{100, 50}, {100, 20}, {80, 0}, {50, 0}});
  const Case cases[] = {
      {"rectangle, no corners", Rec(6, Shape(5)), "SO_OBJ_RECTANGLE count=8 data={rect={left=10 top=20 right=110 bottom=220}}", nullptr},
      {"rectangle, its own corners", Rec(6, own), "SO_OBJ_RECTANGLE count=8 data={rect={left=10 top=20 right=110 bottom=220}}", nullptr},
      {"rectangle, turned", Rec(7, turned), "SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_GON count=4}",
       "count=16 points=[(60,0) (160,120) (60,240) (-40,120)]"},
      {"ellipse", Rec(10, Shape(5)), "SO_OBJ_ELLIPSE count=8 data={rect={left=10 top=20 right=110 bottom=220}}", nullptr},
      {"ellipse, 13 points", Rec(11, ellipse), "SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_CLOSEDBEZIER count=13}",
       "count=52 points=[(0,100) (1,101)"},
      {"rounded rectangle", Rec(8, roundPlain),
       "SO_OBJ_ROUNDRECT count=12 data={rect={left=10 top=20 right=110 bottom=220} corner=(30,40)}", nullptr},
      {"rounded rectangle, 16 points", Rec(9, round), "SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_CLOSEDBEZIER count=25}",
       "count=100 points=[(1,1) (2,2) (3,3) (4,4) (4,4) (5,5) (5,5) (6,6) (7,7) (8,8) (8,8) (9,9) (9,9) (10,10) "
       "(11,11) (12,12) (12,12) (13,13) (13,13) (14,14) (15,15) (16,16) (16,16) (1,1) (1,1)]"},
      {"arc", Rec(12, arc), "SO_OBJ_ARC count=16 data={rect={left=0 top=0 right=100 bottom=100} start=(100,50) end=(50,0)}",
       nullptr},
      {"arc, 4 points", Rec(12, bezier), "SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_BEZIER count=4}",
       "count=16 points=[(100,50) (100,20) (80,0) (50,0)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Trace(Drawing({c.record}));
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    const Lines objects = With(r.lines, "SODRAWOBJECT");
    ASSERT_FALSE(objects.empty());
    EXPECT_NE(objects[0].find(c.first), std::string::npos) << objects[0];
    if (c.points != nullptr) {
      ASSERT_GE(objects.size(), 3u);
      EXPECT_NE(objects[1].find(c.points), std::string::npos) << objects[1];
      EXPECT_NE(objects[2].find("SO_OBJ_POLYDONE"), std::string::npos);
    }
  }
  // The arc's pen: width, style, colour.
  EXPECT_EQ(With(Trace(Drawing({Rec(12, arc)})).lines, "SO_DRAWATTR_PEN")[0],
            "SOSETDRAWATTR code=SO_DRAWATTR_PEN count=10 data={style=SO_PEN_DASH widthX=2 widthY=2 color=0x00000000}");
}

TEST(AmiDraw, FillKindsAndTheBackgroundMode) {
  const char* brushes[] = {
      "style=SO_BRUSH_SOLID color=0x00C0C0C0 hatch=SO_HATCH_HORIZONTAL",     // 1
      "style=SO_BRUSH_SOLID color=0x00C0C0C0 hatch=SO_HATCH_HORIZONTAL",     // 2
      "style=SO_BRUSH_SOLID color=0x00808080 hatch=SO_HATCH_HORIZONTAL",     // 3
      "style=SO_BRUSH_SOLID color=0x00404040 hatch=SO_HATCH_HORIZONTAL",     // 4
      "style=SO_BRUSH_SOLID color=0x00332211 hatch=SO_HATCH_HORIZONTAL",     // 5
      "style=SO_BRUSH_HATCHED color=0x00332211 hatch=SO_HATCH_HORIZONTAL",   // 6
      "style=SO_BRUSH_HATCHED color=0x00332211 hatch=SO_HATCH_VERTICAL",     // 7
      "style=SO_BRUSH_HATCHED color=0x00332211 hatch=SO_HATCH_FDIAGONAL",    // 8
      "style=SO_BRUSH_HATCHED color=0x00332211 hatch=SO_HATCH_BDIAGONAL",    // 9
      "style=SO_BRUSH_HATCHED color=0x00332211 hatch=SO_HATCH_CROSS",        // 10
      "style=SO_BRUSH_HATCHED color=0x00332211 hatch=SO_HATCH_DIAGCROSS",    // 11
      "style=SO_BRUSH_HOLLOW color=0x00000000 hatch=SO_HATCH_HORIZONTAL",    // 12
  };
  for (uint16_t kind = 1; kind <= 12; ++kind) {
    SCOPED_TRACE(kind);
    const Lines lines = Drawn(Trace(Drawing({Rec(6, Shape(kind))})));
    const bool hatched = kind >= 6 && kind <= 11;
    // The pen (keeping its style), the opaque mode for a hatch, the brush.
    ASSERT_GE(lines.size(), hatched ? 4u : 3u);
    EXPECT_NE(lines[1].find("SO_DRAWATTR_PEN"), std::string::npos);
    if (hatched) {
      EXPECT_EQ(lines[2], "SOSETDRAWATTR code=SO_DRAWATTR_BKMODE count=2 data={value=2}");
    }
    const std::string& brush = lines[hatched ? 3 : 2];
    EXPECT_EQ(brush, std::string("SOSETDRAWATTR code=SO_DRAWATTR_BRUSH count=8 data={") + brushes[kind - 1] + "}");
  }
  // Opaque once, back to transparent for the next text.
  const Lines lines = Drawn(Trace(Drawing({Rec(6, Shape(8)), Rec(6, Shape(9)), TextRec("x"), Rec(6, Shape(8))})));
  EXPECT_EQ(With(lines, "SO_DRAWATTR_BKMODE"),
            (Lines{"SOSETDRAWATTR code=SO_DRAWATTR_BKMODE count=2 data={value=1}",
                   "SOSETDRAWATTR code=SO_DRAWATTR_BKMODE count=2 data={value=2}",
                   "SOSETDRAWATTR code=SO_DRAWATTR_BKMODE count=2 data={value=1}",
                   "SOSETDRAWATTR code=SO_DRAWATTR_BKMODE count=2 data={value=2}"}));
  // Filled objects keep the line's pen style.
  EXPECT_NE(With(Drawn(Trace(Drawing({Line(2), Rec(6, Shape(5))}))), "SO_DRAWATTR_PEN")[1].find("style=SO_PEN_DOT"),
            std::string::npos);
}

TEST(AmiDraw, TextBlocks) {
  const Lines lines = Drawn(Trace(Drawing({TextRec("Hello", 900)})));
  const Lines expected = {
      "SOSETDRAWATTR code=SO_DRAWATTR_BKMODE count=2 data={value=1}",
      "SOSETDRAWATTR code=SO_DRAWATTR_PEN count=10 data={style=SO_PEN_SOLID widthX=0 widthY=0 color=0x00FF0000}",
  };
  ASSERT_GE(lines.size(), 13u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 2), expected);
  EXPECT_NE(lines[2].find("SO_DRAWATTR_FONT"), std::string::npos);
  EXPECT_NE(lines[2].find("height=240 width=0 escapement=0 orientation=0 weight=700"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("Arial"), std::string::npos) << lines[2];
  // A turn of 3600 - 900 about (x, y + h), and its reset after the text.
  EXPECT_NE(lines[3].find("SO_DRAWATTR_TRANSFORM"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("kind=0x0002"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("center=(100,500)"), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("angle=2700"), std::string::npos) << lines[3];
  EXPECT_NE(lines[5].find("SO_OBJ_TEXTFRAMESTART count=18"), std::string::npos) << lines[5];
  EXPECT_NE(lines[5].find("left=100 top=200 right=1100 bottom=500"), std::string::npos) << lines[5];
  EXPECT_NE(lines[8].find("SO_OBJ_TEXTRUN count=7"), std::string::npos) << lines[8];
  EXPECT_NE(lines[8].find("\"Hello\""), std::string::npos) << lines[8];
  EXPECT_NE(lines[11].find("SO_DRAWATTR_TRANSFORM"), std::string::npos) << lines[11];
  EXPECT_NE(lines[11].find("kind=0x0001"), std::string::npos) << lines[11];
  EXPECT_NE(lines[11].find("angle=2700"), std::string::npos) << lines[11];
  // No turn, no transform.
  EXPECT_TRUE(With(Drawn(Trace(Drawing({TextRec("Hello")}))), "SO_DRAWATTR_TRANSFORM").empty());
}

TEST(AmiDraw, TextStopsAtItsBounds) {
  struct Case {
    const char* name;
    Bytes bytes;
    size_t count;
  };
  const std::string long_(600, 'a');
  // The record's end: a length word that leaves three characters.
  Bytes shortRecord = TextRec("abcdefgh");
  shortRecord[2] = 16 + 55 + 3;
  const Case cases[] = {
      {"600 characters", Drawing({TextRec(long_)}), 509},
      {"cut by the end of the file", Drawing({TextRec("abcdef", 0, false)}), 6},
      {"the record's end", Drawing({shortRecord}), 3},
      {"empty", Drawing({TextRec("")}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Trace(c.bytes);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    const Lines runs = With(r.lines, "SO_OBJ_TEXTRUN");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].find("count=" + std::to_string(2 + c.count) + " "), std::string::npos) << runs[0];
  }
}

// Reads the drawing stopping at every break; marks the place after the
// n-th object (counting SO_BREAK_VECTORRECORD) and returns there at the end.
struct Returned {
  Lines first;  // the whole first read
  Lines after;  // the first read from the place on
  Lines again;  // the read after the return
};

Returned ReturnAfter(const Bytes& bytes, size_t objects) {
  Returned out;
  std::string error;
  auto plugin = sf::host::Plugin::Load(AMIDRAW_PLUGIN, &error);
  EXPECT_TRUE(plugin) << error;
  sf::host::MemoryFile file(bytes);
  sf::host::TraceSink sink;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&sink);
  doc.SetPolicy(sf::host::BreakPolicy::Every());
  EXPECT_TRUE(doc.Open(1511, "a.sdw"));
  std::optional<sf::host::Bookmark> mark;
  size_t from = 0;
  sf::host::StepResult step = sf::host::StepResult::Stopped;
  while (step != sf::host::StepResult::Ended && step != sf::host::StepResult::Failed) {
    step = doc.Step();
    if (!mark && With(sink.lines(), "SO_BREAK_VECTORRECORD").size() == objects) {
      mark = doc.Mark();
      from = sink.lines().size();
    }
  }
  EXPECT_EQ(step, sf::host::StepResult::Ended);
  EXPECT_TRUE(mark.has_value());
  out.first = sink.lines();
  out.after.assign(out.first.begin() + static_cast<std::ptrdiff_t>(from), out.first.end());
  EXPECT_TRUE(doc.Restore(*mark));
  const size_t back = sink.lines().size();
  while (doc.Step() == sf::host::StepResult::Stopped) {
  }
  out.again.assign(sink.lines().begin() + static_cast<std::ptrdiff_t>(back), sink.lines().end());
  return out;
}

// A stop between a hatched fill (opaque from then on) and a dashed line
// keeps the opaque background, and a filled object after a return keeps the
// line's pen style from before it.
TEST(AmiDraw, AReturnBringsBackTheModeAndPenStyle) {
  const Bytes bytes = Drawing({Line(1), Rec(6, Shape(8)), Line(1), Rec(6, Shape(5)), Line(3)});
  const Returned r = ReturnAfter(bytes, 2);
  ASSERT_FALSE(r.again.empty());
  EXPECT_EQ(r.again[0], "SOSETDRAWATTR code=SO_DRAWATTR_BKMODE count=2 data={value=2}");
  EXPECT_EQ(With(r.again, "SODRAWOBJECT"), With(r.after, "SODRAWOBJECT"));
  EXPECT_EQ(With(r.again, "SO_DRAWATTR_PEN"), With(r.after, "SO_DRAWATTR_PEN"));
  const Returned late = ReturnAfter(bytes, 3);
  EXPECT_EQ(With(late.again, "SO_DRAWATTR_PEN"), With(late.after, "SO_DRAWATTR_PEN"));
  EXPECT_NE(With(late.again, "SO_DRAWATTR_PEN")[0].find("style=SO_PEN_DASH"), std::string::npos);
}

}  // namespace
