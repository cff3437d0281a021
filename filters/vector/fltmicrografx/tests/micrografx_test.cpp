// What the shared checks and the golden traces do not pin down: the open's
// answers, the byte readers, the object kinds' arithmetic, fonts, text
// runs, the group brackets and the damaged and oversized forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/byte_writer.hpp"
#include "support/trace_text.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using sftest::ByteWriter;

constexpr uint16_t kId = 1517;

// ---- drawings: 01 FF, the level, 6 bytes, then records ----

struct Drawing {
  ByteWriter w;
  explicit Drawing(uint8_t level = 0) { w.Byte(1).Byte(255).Byte(level).Fill(6); }
  // A record whose header gives `length` and whose stored contents are
  // `coded` (the same bytes when the level reads them plain).
  Drawing& Raw(uint8_t type, uint32_t length, const Bytes& coded) {
    if (length < 255) {
      w.Byte(static_cast<uint8_t>(length));
    } else {
      w.Byte(255).Word(static_cast<uint16_t>(length));
    }
    w.Byte(type).Bytes(coded);
    return *this;
  }
  Drawing& Record(uint8_t type, const Bytes& body) { return Raw(type, static_cast<uint32_t>(body.size()), body); }
  Bytes End() {
    w.Byte(0).Byte(254);
    return w.bytes();
  }
  Bytes Unended() const { return w.bytes(); }
};

Bytes Words(std::initializer_list<int> values) {
  ByteWriter b;
  for (int v : values) b.SignedWord(static_cast<int16_t>(v));
  return b.bytes();
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Obj {
  uint8_t kind = 0;
  uint8_t style = 0;
  int dx = 0, dy = 0;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int angle = 0, sx = 0, sy = 0;
  Bytes part;  // the kind part (padded to 21)
};

// The 34-byte common part and the 21-byte kind part.
Bytes Object(const Obj& o) {
  ByteWriter b;
  b.Byte(o.kind).Byte(o.style).Bytes(Words({o.dx, o.dy, o.x1, o.y1, o.x2, o.y2, o.angle, o.sx, o.sy}));
  b.Dword(0).Word(0).Dword(0).Dword(0);
  Bytes part = o.part;
  part.resize(21, 0);
  b.Bytes(part);
  return b.bytes();
}

Bytes Fill(uint8_t style = 0x20) { return {style, 0, 0, 0, 0}; }

Bytes Members(uint16_t n, bool compound) {
  ByteWriter b;
  if (compound) b.Bytes(Fill());
  b.Dword(0).Word(n);
  return b.bytes();
}

Bytes LineObject(int x1, int y1, int x2, int y2) { return Object({.kind = 6, .part = Words({x2, y2, x1, y1})}); }

sf::host::TraceResult Trace(const Bytes& bytes, uint16_t fileId = kId,
                            sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(MICROGRAFX_PLUGIN, bytes, fileId, policy);
}

Bytes Fixture(const std::string& name) {
  std::ifstream in(std::string(MICROGRAFX_FIXTURES) + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

Lines With(const Lines& lines, const std::string& part) { return sftest::LinesWith(lines, part); }

// The drawing calls alone, without the section's head and the breaks.
Lines Drawn(const Lines& lines) {
  Lines out;
  for (const std::string& l : lines) {
    if (Starts(l, "SODRAWOBJECT") || (Starts(l, "SOSETDRAWATTR") && l.find("BKMODE") == std::string::npos)) {
      out.push_back(l);
    }
  }
  return out;
}

// Short names of the bracket calls and the objects.
Lines Brackets(const Lines& lines) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"SO_OBJ_GROUPSTART ", "group"},     {"SO_OBJ_GROUPDONE ", "/group"},
      {"SO_OBJ_XFORMGROUPSTART ", "xform"}, {"SO_OBJ_XFORMGROUPDONE ", "/xform"},
      {"SO_OBJ_SUBPATHDONE ", "subpath"},  {"SO_OBJ_GROUPPAINT ", "paint"},
      {"SO_DRAWATTR_CLIP ", "clip"},       {"SO_OBJ_LINE ", "line"},
      {"SO_OBJ_RECTANGLE ", "rect"},       {"SO_OBJ_ELLIPSE ", "ellipse"},
      {"SO_OBJ_POLYSTART ", "poly"},       {"SO_OBJ_TEXTAT ", "text"}};
  Lines out;
  for (const std::string& l : lines) {
    for (const auto& [code, name] : kNames) {
      if (l.find(code) == std::string::npos) continue;
      std::string n = name;
      if (n == "clip") n += l.find("value=1") != std::string::npos ? " on" : " off";
      out.push_back(n);
    }
  }
  return out;
}

std::string All(const Lines& lines) { return sftest::Joined(lines); }

void ExpectClean(const sf::host::TraceResult& r) {
  ASSERT_TRUE(r.opened) << r.message;
  EXPECT_TRUE(r.faults.empty()) << r.faults.front() << "\n" << All(r.lines);
}

// ---- the open ----

TEST(Micrografx, OpenAnswers) {
  const Bytes good = Drawing().End();
  const struct {
    const char* name;
    Bytes bytes;
    uint16_t fileId;
    int16_t result;
  } cases[] = {
      {"a drawing", good, kId, 0},
      {"another id", good, 1511, -1},
      {"01 FE", {1, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 254}, kId, -2},
      {"FF 01", {0xFF, 1, 0, 0, 0, 0, 0, 0, 0, 0, 254}, kId, -2},
      {"one byte", {1}, kId, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Trace(c.bytes, c.fileId);
    EXPECT_EQ(r.openResult, c.result);
    if (c.result == -1) continue;
    // The open information is written before the first bytes are tested.
    EXPECT_EQ(std::string(r.openInfo.typeName), "Micrografx Graphics Format");
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_VECTOR);
    if (c.result == 0) ExpectClean(r);
  }
}

// ---- byte readers ----

// Contents of two points read plain (level 0) and run-length coded (level
// 2): 255, n, v gives n copies of v (0 gives 65536), other bytes stand as
// they are; 255, 1, 255 is one 255.
TEST(Micrografx, ByteReaders) {
  const struct {
    uint8_t level;
    Bytes coded;
    const char* points;
  } cases[] = {
      {2, {255, 5, 0, 7, 0, 0}, "(0,0) (1792,0)"},
      {2, {255, 1, 255, 255, 1, 255, 1, 0, 2, 0, 3, 0}, "(-1,1) (2,3)"},
      {2, {255, 8, 1}, "(257,257) (257,257)"},
      {0, {255, 5, 0, 7, 0, 0, 0, 0}, "(1535,1792) (0,0)"},
      {1, {255, 1, 255, 2, 0, 3, 0, 4}, "(511,767) (768,1024)"},
  };
  for (const auto& c : cases) {
    Drawing d(c.level);
    const Bytes object = Object({.kind = 8, .part = Fill()});
    d.Raw(7, static_cast<uint32_t>(object.size()), object);
    d.Raw(6, 8, c.coded);
    const auto r = Trace(d.End());
    ExpectClean(r);
    const Lines points = With(r.lines, "SO_OBJ_POINTS");
    ASSERT_EQ(points.size(), 1u) << int{c.level};
    EXPECT_NE(points[0].find(std::string("points=[") + c.points + "]"), std::string::npos)
        << int{c.level} << ": " << points[0];
  }
}

// A count byte of 0 is a run of 65536: it covers a whole record of 65535
// bytes and the first byte of the next record.
TEST(Micrografx, ARunOfSixtyFiveThousandCopies) {
  Drawing d(2);
  const Bytes object = Object({.kind = 8, .part = Fill()});
  d.Raw(7, static_cast<uint32_t>(object.size()), object);
  d.Raw(4, 65535, {255, 0, 9});  // skipped record: 65535 of the 65536 nines
  d.Raw(6, 4, {0, 2, 0});        // the last nine, then 0, 2, 0
  const auto r = Trace(d.End());
  ExpectClean(r);
  EXPECT_NE(All(r.lines).find("points=[(9,2)]"), std::string::npos) << All(r.lines);
}

// The 32-bit values of record 14 (C8 00 00 00 is 200) give the frame;
// records 1, 14 and 27 come before the first drawing record.
TEST(Micrografx, TheFrameFromThePrescan) {
  const struct {
    const char* name;
    Bytes bytes;
    const char* frame;
  } cases[] = {
      {"record 14", Drawing().Record(14, Cat({Words({100, 200}), Words({400, 300})})).End(),
       "left=100 top=200 right=500 bottom=500"},
      {"C8 00 00 00", Drawing().Record(14, {0xC8, 0, 0, 0, 10, 0, 20, 0}).End(), "left=200 top=0 right=210 bottom=20"},
      {"record 27 after 14",
       Drawing().Record(14, Cat({Words({100, 200}), Words({400, 300})})).Record(27, Words({50, 60})).End(),
       "left=100 top=200 right=150 bottom=260"},
      {"none", Drawing().End(), "left=0 top=0 right=3836 bottom=5035"},
      {"after the first object", Drawing().Record(7, LineObject(0, 0, 1, 1)).Record(14, Words({1, 1, 9, 9})).End(),
       "left=0 top=0 right=3836 bottom=5035"},
  };
  for (const auto& c : cases) {
    const auto r = Trace(c.bytes);
    ExpectClean(r);
    const Lines head = With(r.lines, "SODEFINEVECTOR");
    ASSERT_EQ(head.size(), 1u) << c.name;
    EXPECT_NE(head[0].find(c.frame), std::string::npos) << c.name << ": " << head[0];
  }
  const auto r = Trace(Drawing().Record(1, {0x10, 0x20, 0x30, 0x99}).End());
  EXPECT_NE(With(r.lines, "SODEFINEVECTOR").at(0).find("background=0x00302010"), std::string::npos);
}

// ---- objects ----

TEST(Micrografx, ObjectKinds) {
  const struct {
    const char* name;
    Obj object;
    uint16_t version;
    const char* expected;  // in the drawing calls, or "" for none at all
  } cases[] = {
      {"round corner the smallest", {.kind = 11, .part = Cat({Fill(), Words({0, 0, 300, 90, 50})})}, 5,
       "SO_OBJ_ROUNDRECT count=12 data={rect={left=0 top=0 right=300 bottom=90} corner=(30,30)}"},
      {"round corner 1000 before version 2", {.kind = 11, .part = Cat({Fill(), Words({0, 0, 3300, 6000, 50})})}, 1,
       "corner=(1000,1000)"},
      {"kind 4 sends nothing", {.kind = 4, .part = Bytes(21, 0x33)}, 5, ""},
      {"kind 22 sends nothing", {.kind = 22, .part = Bytes(21, 0x33)}, 5, ""},
      {"scale across", {.kind = 6, .x1 = 0, .x2 = 100, .sx = -200, .part = Words({1, 1, 0, 0})}, 5,
       "kind=0x0010 center=(0,0) offset=(0,0) scaleX=100/-100"},
      {"line: second point first", {.kind = 6, .part = Words({10, 20, 30, 40})}, 5, "from=(30,40) to=(10,20)"},
      {"chord", {.kind = 13, .part = Cat({Fill(), Words({1, 2, 3, 4, 5, 6, 7, 8})})}, 5,
       "SO_OBJ_CHORD count=16 data={rect={left=5 top=6 right=7 bottom=8} start=(1,2) end=(3,4)}"},
      {"hatch", {.kind = 10, .part = Cat({Fill(0xC4), Words({0, 0, 9, 9, 0})})}, 5, "SO_BRUSH_HATCHED color=0x00000000 hatch=SO_HATCH_CROSS"},
      {"hatch out of range", {.kind = 10, .part = Cat({Fill(0xC9), Words({0, 0, 9, 9, 0})})}, 5, "SO_BRUSH_HATCHED color=0x00000000 hatch=SO_HATCH_HORIZONTAL"},
      {"hollow", {.kind = 10, .part = Cat({Fill(0x0F), Words({0, 0, 9, 9, 0})})}, 5, "SO_BRUSH_HOLLOW"},
      {"dash-dot pen", {.kind = 6, .style = 4, .part = Words({1, 1, 0, 0})}, 5, "style=SO_PEN_DASHDOT"},
      {"no pen", {.kind = 6, .style = 5, .part = Words({1, 1, 0, 0})}, 5, "style=SO_PEN_NONE"},
      {"closed spline of three", {.kind = 15, .part = Cat({Fill(), Words({1, 2, 3, 4, 5, 6})})}, 5,
       "points=[(1,2) (3,4) (5,6)]"},
  };
  for (const auto& c : cases) {
    Drawing d;
    d.Record(33, Words({c.version}));
    d.Record(7, Object(c.object));
    const auto r = Trace(d.End());
    ExpectClean(r);
    const std::string drawn = All(Drawn(r.lines));
    if (std::string(c.expected).empty()) {
      EXPECT_EQ(drawn, "") << c.name;
    } else {
      EXPECT_NE(drawn.find(c.expected), std::string::npos) << c.name << ":\n" << drawn;
    }
  }
}

// The extension of version 2 on: the pen width, and a turn about (rx, ry)
// listed before the object's own entry; the reset follows the drawing.
TEST(Micrografx, TheExtensionTurnsTheObject) {
  Bytes object = Object({.kind = 3, .dx = 7, .angle = 450, .part = Cat({Fill(), Words({0, 0, 10, 10, 0})})});
  const Bytes extension = Cat({Bytes(5, 0), Words({4}), Bytes(2, 0), Words({100, 200})});
  object.insert(object.end(), extension.begin(), extension.end());
  const auto r = Trace(Drawing().Record(7, object).End());
  ExpectClean(r);
  const Lines drawn = Drawn(r.lines);
  ASSERT_GE(drawn.size(), 5u) << All(drawn);
  EXPECT_NE(drawn[1].find("widthX=4 widthY=4"), std::string::npos) << drawn[1];
  EXPECT_NE(drawn[2].find("count=2 entries=[{kind=0x000E center=(0,0) offset=(100,200)"), std::string::npos)
      << drawn[2];
  EXPECT_NE(drawn[2].find("angle=450} {kind=0x0004 center=(0,0) offset=(7,0)"), std::string::npos) << drawn[2];
  EXPECT_NE(drawn[3].find("SO_OBJ_ELLIPSE"), std::string::npos) << drawn[3];
  EXPECT_NE(drawn[4].find("count=1 entries=[{kind=0x0001"), std::string::npos) << drawn[4];
}

// 300 points after a kind-1 object: one polygon in blocks of 128 points.
TEST(Micrografx, ThreeHundredPoints) {
  Drawing d(2);
  d.Record(7, Object({.kind = 1, .part = Fill()}));
  ByteWriter points;
  for (int i = 0; i < 300; ++i) points.SignedWord(static_cast<int16_t>(2 * i)).SignedWord(1);
  d.Raw(6, 1200, points.bytes());  // no byte is 255: the coding leaves them as they are
  const auto r = Trace(d.End());
  ExpectClean(r);
  const Lines poly = With(r.lines, "SO_OBJ_POLY");
  ASSERT_EQ(poly.size(), 2u);
  EXPECT_NE(poly[0].find("data={kind=SO_POLY_GON count=300}"), std::string::npos) << poly[0];
  Lines counts;
  for (const std::string& l : With(r.lines, "SO_OBJ_POINTS")) counts.push_back(l.substr(0, l.find(" points=")));
  EXPECT_EQ(counts, (Lines{"SODRAWOBJECT code=SO_OBJ_POINTS count=512", "SODRAWOBJECT code=SO_OBJ_POINTS count=512",
                           "SODRAWOBJECT code=SO_OBJ_POINTS count=176"}));
}

// Point records of 16383 points, each coded in 771 bytes (257 runs of 255
// ones): no more points are sent than 16 for each byte of the data (and a
// record's worth), the records past that are read and dropped.
TEST(Micrografx, PointsAreKeptInProportionToTheData) {
  Drawing d(2);
  d.Record(7, Object({.kind = 8, .part = Fill()}));
  Bytes runs;
  for (int i = 0; i < 257; ++i) runs.insert(runs.end(), {255, 255, 1});
  for (int i = 0; i < 50; ++i) d.Raw(6, 65535, runs);
  d.Record(7, LineObject(1, 2, 3, 4));
  const Bytes bytes = d.End();
  const auto r = Trace(bytes);
  ExpectClean(r);
  const Lines poly = With(r.lines, "SO_OBJ_POLYSTART");
  ASSERT_FALSE(poly.empty());
  EXPECT_NE(poly[0].find("count=16383}"), std::string::npos) << poly[0];
  EXPECT_LE(poly.size() * 16383, 16 * bytes.size() + 16384);
  EXPECT_EQ(With(r.lines, "SO_OBJ_LINE").size(), 1u);
}

// A 20-byte object record: the common part it lacks reads as zeros, and
// the record after it is read from its own header.
TEST(Micrografx, AShortObjectRecord) {
  Bytes shortObject = LineObject(5, 5, 9, 9);
  shortObject.resize(20);
  const auto r = Trace(Drawing().Record(7, shortObject).Record(7, LineObject(1, 2, 3, 4)).End());
  ExpectClean(r);
  const Lines lines = With(r.lines, "SO_OBJ_LINE");
  ASSERT_EQ(lines.size(), 2u) << All(r.lines);
  EXPECT_NE(lines[0].find("from=(0,0) to=(0,0)"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("from=(1,2) to=(3,4)"), std::string::npos) << lines[1];
}

// ---- fonts and text ----

Bytes FontEntry(uint8_t id, int height, const std::string& name) {
  ByteWriter b;
  b.Byte(id).Bytes(Words({height, 0, 0, 0, 400})).Fill(6).Byte(1).Byte(0);
  std::string face = name;
  face.resize(32, '\0');
  b.Text(face);
  return b.bytes();
}

Bytes TextObject(uint8_t font, int count, int x, int y, uint8_t align = 0) {
  return Object({.kind = 5, .part = Cat({Words({0}), {font}, Words({count, 100, 0, 0, x, y, 0}), {align}})});
}

Bytes Chars(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(Micrografx, FontNamesAndFaces) {
  std::string forty(40, 'x');
  for (int i = 0; i < 40; ++i) forty[static_cast<size_t>(i)] = static_cast<char>('A' + i % 26);
  Drawing d;
  d.Record(21, FontEntry(3, 120, "Times New\tRoman"));
  d.Record(7, TextObject(3, 2, 0, 0)).Record(8, Chars("ab"));
  d.Record(2, Chars(forty)).Record(2, Chars("Arial"));
  const auto r = Trace(d.End());
  ExpectClean(r);
  const Lines fonts = With(r.lines, "SO_DRAWATTR_FONT");
  ASSERT_EQ(fonts.size(), 3u) << All(r.lines);
  EXPECT_NE(fonts[0].find("height=100 "), std::string::npos) << fonts[0];
  EXPECT_NE(fonts[0].find("faceName=\"TimesNewRoman\""), std::string::npos) << fonts[0];
  EXPECT_NE(fonts[1].find("faceName=\"" + forty.substr(0, 31) + "\""), std::string::npos) << fonts[1];
  EXPECT_NE(fonts[2].find("faceName=\"Arial\""), std::string::npos) << fonts[2];
}

// The table keeps 15 entries; an id not in it selects entry 0.
TEST(Micrografx, TheFontTable) {
  Drawing d;
  for (int i = 1; i <= 16; ++i) {
    std::string name(1, 'F');
    name += std::to_string(i);
    d.Record(21, FontEntry(static_cast<uint8_t>(i), 100, name));
  }
  for (int id : {15, 16, 99}) d.Record(7, TextObject(static_cast<uint8_t>(id), 1, 0, 0)).Record(8, Chars("x"));
  const auto r = Trace(d.End());
  ExpectClean(r);
  const Lines fonts = With(r.lines, "SO_DRAWATTR_FONT");
  ASSERT_EQ(fonts.size(), 3u);
  EXPECT_NE(fonts[0].find("\"F15\""), std::string::npos) << fonts[0];
  EXPECT_NE(fonts[1].find("\"F1\""), std::string::npos) << fonts[1];
  EXPECT_NE(fonts[2].find("\"F1\""), std::string::npos) << fonts[2];
}

Bytes TextRun(int x, int y, const std::string& chars, int length = -1) {
  ByteWriter b;
  const int l = length < 0 ? 14 + static_cast<int>(chars.size()) : length;
  b.Byte(4).Word(static_cast<uint16_t>(l)).Bytes(Words({x, y})).Dword(0).Bytes(Words({0, 0}));
  b.Word(static_cast<uint16_t>(chars.size())).Text(chars);
  if (l > 14 + static_cast<int>(chars.size())) b.Fill(static_cast<size_t>(l - 14 - static_cast<int>(chars.size())), 0x41);
  return b.bytes();
}

// A run of 120 characters in a sub-record of 140 bytes: the 6 after them
// are dropped and the next sub-record (an angle) is read where it begins.
// A text of 600 characters is cut at 504.
TEST(Micrografx, TextRunsAndLongTexts) {
  Drawing d;
  d.Record(7, Object({.kind = 25, .dx = 10, .dy = 20, .part = Words({0, 0, 100, 200, 0, 0, 0})}));
  const std::string run(120, 'r');
  d.Record(34, Cat({TextRun(1, 2, run, 140), {14}, Words({2, 900})}));
  d.Record(7, TextObject(0, 600, 0, 0)).Record(8, Bytes(600, 't'));
  d.Record(34, TextRun(0, 0, std::string(600, 'u')));
  const auto r = Trace(d.End());
  ExpectClean(r);
  const Lines texts = With(r.lines, "SO_OBJ_TEXTAT");
  ASSERT_EQ(texts.size(), 3u) << All(r.lines);
  EXPECT_NE(texts[0].find("data={x=111 y=222 align=0 count=120} chars=\"" + run + "\""), std::string::npos)
      << texts[0];
  const Lines fonts = With(r.lines, "SO_DRAWATTR_FONT");
  ASSERT_FALSE(fonts.empty());
  EXPECT_NE(fonts[0].find("escapement=900 orientation=900"), std::string::npos) << fonts[0];
  EXPECT_NE(texts[1].find("count=512 data={x=0 y=0 align=0 count=504} chars=\"" + std::string(504, 't') + "\""),
            std::string::npos)
      << texts[1];
  EXPECT_NE(texts[2].find("count=504} chars=\"" + std::string(504, 'u') + "\""), std::string::npos) << texts[2];
}

// Alignment bits of the text object and of the text style.
TEST(Micrografx, TextAlignment) {
  const struct {
    uint8_t object;
    int style;  // -1: no text style record
    int align;
  } cases[] = {
      {0, -1, 0}, {1, -1, 6}, {2, -1, 2}, {1 | (1 << 2), -1, 14}, {2 | (2 << 2), -1, 10},
      {4 << 2, -1, 24}, {1, 0, 0}, {1, 8, 8}, {2, 16, 24}, {2, 7, 2},
  };
  for (const auto& c : cases) {
    Drawing d;
    d.Record(7, TextObject(0, 1, 0, 0, c.object));
    if (c.style >= 0) {
      d.Record(31, Cat({{0, static_cast<uint8_t>(c.style)}, Words({0, 0}), {0, 0}, Words({0, 100, 0})}));
    }
    d.Record(8, Chars("x"));
    const auto r = Trace(d.End());
    ExpectClean(r);
    const Lines texts = With(r.lines, "SO_OBJ_TEXTAT");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("align=" + std::to_string(c.align) + " "), std::string::npos)
        << int{c.object} << "/" << c.style << ": " << texts[0];
  }
}

// ---- groups ----

Bytes Compound(uint8_t kind, uint16_t members) { return Object({.kind = kind, .part = Members(members, true)}); }
Bytes Xform(uint16_t members) { return Object({.kind = 2, .part = Members(members, false)}); }
Bytes Rect(int x) { return Object({.kind = 10, .part = Cat({Fill(), Words({x, 0, x + 10, 10, 0})})}); }

// The brackets of a level-2 drawing, call by call: a kind-17 group of a
// rectangle and a transformed ellipse, a kind-27 clip group, a polyline
// under the clip.
TEST(Micrografx, TheBracketSequence) {
  const auto r = Trace(Fixture("groups.drw"));
  ExpectClean(r);
  EXPECT_EQ(Brackets(r.lines),
            (Lines{"text", "text", "group", "rect", "subpath", "xform", "ellipse", "subpath", "/group", "paint",
                   "/xform", "group", "ellipse", "/group", "paint", "clip on", "xform", "poly", "/xform", "clip off"}));
}

TEST(Micrografx, GroupsCloseAfterTheirMembers) {
  const struct {
    const char* name;
    Bytes bytes;
    Lines brackets;
  } cases[] = {
      {"two members", Drawing().Record(7, Compound(20, 2)).Record(7, Rect(0)).Record(7, Rect(1)).Record(7, Rect(2)).End(),
       {"group", "rect", "rect", "/group", "paint", "rect"}},
      {"an empty group", Drawing().Record(7, Compound(20, 0)).Record(7, Rect(0)).End(), {"group", "/group", "paint", "rect"}},
      {"an empty group as a member",
       Drawing().Record(7, Compound(20, 2)).Record(7, Xform(0)).Record(7, Rect(0)).Record(7, Rect(1)).End(),
       {"group", "xform", "/xform", "rect", "/group", "paint", "rect"}},
      {"a kind-17 group restores its pen and brush",
       Drawing().Record(7, Compound(17, 1)).Record(7, Rect(0)).End(), {"group", "rect", "subpath", "/group", "paint"}},
      {"a file without record 254", Drawing().Record(7, Compound(20, 3)).Record(7, Xform(5)).Record(7, Rect(0)).Unended(),
       {"group", "xform", "rect", "/group", "/xform"}},
  };
  for (const auto& c : cases) {
    const auto r = Trace(c.bytes);
    ExpectClean(r);
    EXPECT_EQ(Brackets(r.lines), c.brackets) << c.name << "\n" << All(r.lines);
    EXPECT_EQ(r.lines.back(), "SOBREAK code=SO_BREAK_EOF info=0") << c.name;
  }
}

// 20 nested transformed and 30 nested compound groups: 16 and 24 open; the
// members of the deeper ones count in the innermost open group, so each
// group ends after its own members, and the brackets balance.
TEST(Micrografx, GroupsDeeperThanTheSaveDataHolds) {
  Drawing d(1);
  for (int i = 0; i < 19; ++i) d.Record(7, Xform(1));
  d.Record(7, Xform(2)).Record(7, Rect(1)).Record(7, Rect(2));
  for (int i = 0; i < 29; ++i) d.Record(7, Compound(20, 1));
  d.Record(7, Compound(20, 2)).Record(7, Rect(3)).Record(7, Rect(4));
  d.Record(7, Rect(5));
  const auto r = Trace(d.End());
  ExpectClean(r);
  Lines expected(16, "xform");
  expected.insert(expected.end(), {"rect", "rect"});
  expected.insert(expected.end(), 16, "/xform");
  expected.insert(expected.end(), 24, "group");
  expected.insert(expected.end(), {"rect", "rect"});
  expected.insert(expected.end(), 24, "/group");
  expected.push_back("paint");  // the outermost, at level 0
  expected.push_back("rect");
  EXPECT_EQ(Brackets(r.lines), expected);
}

// ---- returns and documents side by side ----

// Every break answered, every place returned to: the same drawing.
TEST(Micrografx, EveryBreakGivesTheStraightRead) {
  for (const char* name : {"groups.drw", "runs.drw", "shapes.drw"}) {
    const auto straight = Trace(Fixture(name));
    const auto paced = Trace(Fixture(name), kId, sf::host::BreakPolicy::Every());
    ExpectClean(paced);
    EXPECT_EQ(Drawn(paced.lines), Drawn(straight.lines)) << name;
  }
}

// Documents of levels 0 and 2 open at once, read in turn: each gives what
// it gives alone (each has its own byte reader).
TEST(Micrografx, TwoLevelsOpenAtOnce) {
  std::string error;
  const auto plugin = sf::host::Plugin::Load(MICROGRAFX_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  auto doc = [&](uint8_t level) {
    Drawing d(level);
    d.Record(7, Object({.kind = 8, .part = Fill()}));
    // Eight bytes as level 0 reads them; the first six decode to eight at level 2.
    d.Raw(6, 8, level == 0 ? Bytes{255, 4, 3, 255, 4, 5, 0, 0} : Bytes{255, 4, 3, 255, 4, 5});
    d.Record(7, LineObject(1, 2, 3, 4));
    return d.End();
  };
  const Bytes a = doc(0);
  const Bytes b = doc(2);
  sf::host::MemoryFile soloFileA(a);
  sf::host::MemoryFile soloFileB(b);
  const auto soloA = sf::host::TraceDocument(plugin, soloFileA, kId);
  const auto soloB = sf::host::TraceDocument(plugin, soloFileB, kId);
  EXPECT_NE(All(soloA.lines).find("points=[(1279,-253) (1284,0)]"), std::string::npos) << All(soloA.lines);
  EXPECT_NE(All(soloB.lines).find("points=[(771,771) (1285,1285)]"), std::string::npos) << All(soloB.lines);
  sf::host::MemoryFile fa(a);
  sf::host::MemoryFile fb(b);
  sf::host::TraceSink ta;  // (before the documents: they end after them)
  sf::host::TraceSink tb;
  sf::host::Document da(plugin, fa);
  sf::host::Document db(plugin, fb);
  da.AddSink(&ta);
  db.AddSink(&tb);
  da.SetPolicy(sf::host::BreakPolicy::Every());
  db.SetPolicy(sf::host::BreakPolicy::Every());
  ASSERT_TRUE(da.Open(kId, "a.drw"));
  ASSERT_TRUE(db.Open(kId, "b.drw"));
  for (int i = 0; i < 20; ++i) {
    da.Step();
    db.Step();
  }
  EXPECT_EQ(Drawn(ta.lines()), Drawn(soloA.lines));
  EXPECT_EQ(Drawn(tb.lines()), Drawn(soloB.lines));
}

}  // namespace
