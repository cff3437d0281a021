// What the shared checks and the golden traces do not pin down: the frame
// from the descriptors, partitions and their points, colours and their
// bounds, text forms and orientation, cell arrays, pictures as sections,
// and files cut anywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sf/host/trace.hpp"
#include "support/byte_writer.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// One metafile under construction: elements in the short or long form.
class Cgm {
 public:
  // The header word packs the class into the top 4 bits, the id into the next 7 and the length
  // into the low 5. A rectangle, class 4 id 11 with 8 bytes, gives 0x4000 | 0x0160 | 8 = 0x4168. A
  // length of 31 marks the long form, so 30 bytes is the longest short element.
  Cgm& Element(int cls, int id, const Bytes& params = {}) {
    const auto head = static_cast<uint16_t>((cls << 12) | (id << 5));
    if (params.size() < 31) {
      w_.Word(static_cast<uint16_t>(head | params.size()));
    } else {
      // The top bit of this length word is the flag for a further partition, so the parameters
      // have to stay below 0x8000 bytes. The largest element here, the colour table of 300
      // triples, has 1802.
      w_.Word(static_cast<uint16_t>(head | 31)).Word(static_cast<uint16_t>(params.size()));
    }
    w_.Bytes(params);
    // The pad byte keeps the next header on an even offset and is not counted in the length.
    if (params.size() % 2 != 0) w_.Byte(0);
    return *this;
  }
  // Long form over several partitions.
  Cgm& Partitioned(int cls, int id, const std::vector<Bytes>& parts) {
    // The long form is used however few bytes there are, as only its length words can announce
    // another partition.
    w_.Word(static_cast<uint16_t>((cls << 12) | (id << 5) | 31));
    for (size_t i = 0; i < parts.size(); ++i) {
      // The flag is set on all partitions but the last, which ends the element.
      const uint16_t more = i + 1 < parts.size() ? 0x8000 : 0;
      w_.Word(static_cast<uint16_t>(more | parts[i].size())).Bytes(parts[i]);
      // Each odd partition is padded on its own, so a pad byte can fall in the middle of a
      // coordinate.
      if (parts[i].size() % 2 != 0) w_.Byte(0);
    }
    return *this;
  }
  // Adds the bytes as they stand, with no header and no padding. The caller passes whole elements
  // or words laid out by hand.
  Cgm& Raw(const Bytes& b) {
    w_.Bytes(b);
    return *this;
  }
  // BEGIN METAFILE, BEGIN PICTURE with the descriptor elements given.
  Cgm& Begin(const std::vector<std::pair<std::pair<int, int>, Bytes>>& descriptor = {}) {
    // The descriptor elements go between BEGIN PICTURE and BEGIN PICTURE BODY, those of class 1 as
    // well, in the order given.
    Element(0, 1, Str("t"));
    Element(0, 3, Str("p"));
    for (const auto& [e, params] : descriptor) Element(e.first, e.second, params);
    return Element(0, 4);
  }
  Cgm& End() { return Element(0, 5).Element(0, 2); }
  const Bytes& bytes() const { return w_.bytes(); }

  // Negative values wrap to 16-bit two's complement, so -1 is written as 0xFFFF.
  static Bytes Words(std::initializer_list<int> ws) {
    sftest::ByteWriter w(sftest::Order::Big);
    for (int v : ws) w.Word(static_cast<uint16_t>(v));
    return w.bytes();
  }
  // One count byte, then the characters. This holds up to 254 of them, since a count of 255
  // announces the long string form that LongStringsAndFaceNames builds by hand.
  static Bytes Str(const std::string& s) {
    Bytes b;
    b.reserve(s.size() + 1);
    b.push_back(static_cast<uint8_t>(s.size()));
    for (char ch : s) b.push_back(static_cast<uint8_t>(ch));
    return b;
  }

 private:
  sftest::ByteWriter w_{sftest::Order::Big};
};

Bytes W(std::initializer_list<int> ws) { return Cgm::Words(ws); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

sf::host::TraceResult Trace(const Bytes& bytes, uint16_t fileId = 1528) {
  return sf::host::TraceDocument(CGM_PLUGIN, bytes, fileId);
}

Lines With(const Lines& lines, const std::string& part) {
  Lines out;
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// Without a match the result is an empty string, so a search in it finds nothing and the
// expectation fails with a message, where front() on an empty list would be undefined.
std::string First(const Lines& lines, const std::string& part) {
  const Lines w = With(lines, part);
  return w.empty() ? std::string() : w.front();
}

// These are expectations and not assertions, so the calling test goes on and still reports its own
// differences.
void ExpectClean(const sf::host::TraceResult& r) {
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(r.end, sf::host::StepResult::Ended) << r.message;
  EXPECT_TRUE(r.faults.empty()) << (r.faults.empty() ? "" : r.faults.front());
}

TEST(Cgm, OpenExaminesNothing) {
  // Even an empty file opens, gets the default frame and ends with the EOF break.
  const auto r = Trace({});
  ExpectClean(r);
  EXPECT_EQ(std::string(r.openInfo.typeName), "Computer Graphics Metafile");
  EXPECT_EQ(r.openInfo.fileClass, FILECLASS_VECTOR);
  EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
  EXPECT_NE(First(r.lines, "SODEFINEVECTOR").find("left=0 top=0 right=3836 bottom=5035 xUnitsPerInch=480"),
            std::string::npos);
  EXPECT_EQ(r.lines.back(), "SOBREAK code=SO_BREAK_EOF info=0");
  // The open is refused for the file id alone: the bytes are a complete metafile, but 1522 is not
  // the id that Trace passes by default.
  EXPECT_EQ(Trace(Cgm().Begin().End().bytes(), 1522).openResult, -1);
}

TEST(Cgm, FrameFromTheDescriptors) {
  struct Case {
    std::vector<std::pair<std::pair<int, int>, Bytes>> descriptor;
    const char* header;
  };
  // Each case names just the header fields it is about, and the rest of the line is free. In the
  // first two the extents differ only in the direction of y, and bit 0x0004 of the flags goes with
  // y upwards. In the scaling cases 400 x 26 / 100 = 104 and 3 x 26 / 100 is below 1, while a
  // first word of 0 leaves 480 whatever the factor. The background reads 0x02bbggrr, so 255, 128,
  // 0 becomes 0x020080FF.
  const Case cases[] = {
      {{{{2, 6}, W({0, 0, 1000, 800})}}, "left=0 top=800 right=1000 bottom=0 xUnitsPerInch=480 yUnitsPerInch=480 flags=0x0005"},
      {{{{2, 6}, W({0, 800, 1000, 0})}}, "left=0 top=0 right=1000 bottom=800 xUnitsPerInch=480 yUnitsPerInch=480 flags=0x0001"},
      // Metric scaling: factor x 26 / 100 units per inch; fewer than 1 keeps 480.
      {{{{2, 1}, W({1, 0, 400})}}, "xUnitsPerInch=104 yUnitsPerInch=104"},
      {{{{2, 1}, W({1, 0, 0})}}, "xUnitsPerInch=480 yUnitsPerInch=480"},
      {{{{2, 1}, W({1, 0, 3})}}, "xUnitsPerInch=480 yUnitsPerInch=480"},
      {{{{2, 1}, W({0, 0, 400})}}, "xUnitsPerInch=480 yUnitsPerInch=480"},
      {{{{2, 7}, W({255, 128, 0})}}, "background=0x020080FF"},
  };
  for (const Case& c : cases) {
    const auto r = Trace(Cgm().Begin(c.descriptor).End().bytes());
    ExpectClean(r);
    EXPECT_NE(First(r.lines, "SODEFINEVECTOR").find(c.header), std::string::npos)
        << c.header << "\n" << First(r.lines, "SODEFINEVECTOR");
  }
}

// The auxiliary colour and the transparency of the pre-scan belong to the
// section: they come before its type.
TEST(Cgm, PreScanAttributesComeFirst) {
  const auto r = Trace(Cgm().Begin({{{3, 3}, W({1})}, {{3, 4}, W({0})}}).End().bytes());
  ExpectClean(r);
  // Fatal, because the lines after it index the first three entries.
  ASSERT_GE(r.lines.size(), 3u);
  EXPECT_NE(r.lines[0].find("SO_DRAWATTR_BKCOLOR"), std::string::npos) << r.lines[0];
  EXPECT_NE(r.lines[1].find("SO_DRAWATTR_BKMODE count=2"), std::string::npos) << r.lines[1];
  EXPECT_NE(r.lines[2].find("SOSETSECTIONTYPE"), std::string::npos);
}

// The Part's own example: 0x403F, then 0x8010, a partition of four points
// whose points go on in the next one.
TEST(Cgm, PolylinePointsReadOnAcrossPartitions) {
  Cgm c;
  // 0x403F is class 4, id 1, length 31. 0x8010 is the flag plus 16 bytes, four points, and 0x0004
  // is a last partition of one point. The count of the points record is in bytes: 5 points x 4 =
  // 20.
  c.Begin().Raw(W({0x403F, 0x8010, 1, 2, 3, 4, 5, 6, 7, 8, 0x0004, 9, 10})).End();
  const auto r = Trace(c.bytes());
  ExpectClean(r);
  EXPECT_EQ(First(r.lines, "SO_OBJ_POLYSTART"), "SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_LINE count=5}");
  EXPECT_EQ(First(r.lines, "SO_OBJ_POINTS"),
            "SODRAWOBJECT code=SO_OBJ_POINTS count=20 points=[(1,2) (3,4) (5,6) (7,8) (9,10)]");

  // Three partitions, a point split between the second and the third, and
  // a coordinate split inside one word's bytes.
  Cgm split;
  // The partitions hold 6, 5 and 5 bytes. The x of 30 ends the first and its y of 40 opens the
  // second. The high byte of 60 ends the second, a pad byte follows, and the low byte opens the
  // third. A reader that took the pad for data would get 0 for that y.
  split.Begin()
      .Partitioned(4, 1, {W({10, 20, 30}), Cat({W({40, 50}), Bytes(1, 0)}), Cat({Bytes(1, 60), W({70, 80})})})
      .End();
  const auto s = Trace(split.bytes());
  ExpectClean(s);
  EXPECT_EQ(First(s.lines, "SO_OBJ_POLYSTART"), "SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_LINE count=4}");
  EXPECT_EQ(First(s.lines, "SO_OBJ_POINTS"),
            "SODRAWOBJECT code=SO_OBJ_POINTS count=16 points=[(10,20) (30,40) (50,60) (70,80)]");
}

// A polygon set of 300 points over two partitions, closed at its end: one
// polygon of all of them, in calls of 128 points.
TEST(Cgm, PolygonSetOverPartitions) {
  Bytes first, second;
  for (int i = 0; i < 300; ++i) {
    Bytes& into = i < 150 ? first : second;
    // Each point is x, y and an edge flag, 6 bytes, so a partition holds 150 points in 900 bytes.
    // The flag 3 on the last point closes the polygon, and 1 goes on to the next point.
    const Bytes p = W({i, i * 2, i == 299 ? 3 : 1});
    into.insert(into.end(), p.begin(), p.end());
  }
  Cgm c;
  c.Begin().Partitioned(4, 8, {first, second}).End();
  const auto r = Trace(c.bytes());
  ExpectClean(r);
  EXPECT_EQ(With(r.lines, "SO_OBJ_POLYSTART"),
            Lines{"SODRAWOBJECT code=SO_OBJ_POLYSTART count=4 data={kind=SO_POLY_GON count=300}"});
  // 300 points make calls of 128, 128 and 44.
  EXPECT_EQ(With(r.lines, "SO_OBJ_POINTS").size(), 3u);
  EXPECT_EQ(With(r.lines, "SO_OBJ_GROUPPAINT").size(), 1u);
  EXPECT_NE(First(r.lines, "SO_OBJ_POINTS").find("(1,2) (2,4)"), std::string::npos);
}

TEST(Cgm, Colours) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::pair<int, int>, Bytes>> descriptor;
    Bytes body;        // elements before LINE COLOUR
    Bytes lineColour;  // its parameters
    const char* pen;
  };
  Cgm table300;
  {
    // The leading 0 is the first index to load. Red follows the index, so entry 254 is (254, 7,
    // 9), or 0x020907FE, and a triple wrongly loaded into entry 255 would show as 0x020907FF and
    // not as white.
    Bytes triples = W({0});
    for (int i = 0; i < 300; ++i) {
      const Bytes t = W({i % 256, 7, 9});
      triples.insert(triples.end(), t.begin(), t.end());
    }
    table300.Element(5, 34, triples);
  }
  Cgm oneEntry;
  oneEntry.Element(5, 34, W({1, 10, 20, 30}));
  // Expected colours read 0x02bbggrr. Entry 1 is (10, 20, 30), hence 0x021E140A. Under a maximum
  // of 100, the component 50 becomes 50 x 255 / 100 = 127.5, cut to 0x7F, and 100 becomes 0xFF.
  // Setting element 2, 2 to 1 turns the parameters of LINE COLOUR from an index into three
  // components, which are words unless the precision is set to 8.
  const Case cases[] = {
      {"an index over the maximum uses entry 1", {}, oneEntry.bytes(), W({300}), "color=0x021E140A"},
      {"entry 2 after the last loaded is white", {}, oneEntry.bytes(), W({2}), "color=0x02FFFFFF"},
      // MAXIMUM COLOUR INDEX 1000 counts as 255: entries 0 to 254 loaded, 255 white.
      {"entry 254 of 300 triples", {{{1, 9}, W({1000})}}, table300.bytes(), W({254}), "color=0x020907FE"},
      {"entry 255 of 300 triples", {{{1, 9}, W({1000})}}, table300.bytes(), W({255}), "color=0x02FFFFFF"},
      {"a zero maximum scales by 255", {{{1, 10}, W({0, 0, 0, 0, 0, 0})}, {{2, 2}, W({1})}}, {}, W({10, 20, 30}),
       "color=0x021E140A"},
      {"direct colours scale by the maximum", {{{1, 10}, W({0, 0, 0, 100, 100, 100})}, {{2, 2}, W({1})}}, {},
       W({100, 50, 0}), "color=0x02007FFF"},
      {"8-bit components", {{{1, 7}, W({8})}, {{2, 2}, W({1})}}, {}, Bytes{1, 2, 3}, "color=0x02030201"},
  };
  for (const Case& c : cases) {
    Cgm doc;
    doc.Begin(c.descriptor).Raw(c.body).Element(5, 4, c.lineColour).End();
    const auto r = Trace(doc.bytes());
    ExpectClean(r);
    const Lines pens = With(r.lines, "SO_DRAWATTR_PEN");
    ASSERT_FALSE(pens.empty()) << c.what;
    // The last pen counts, as it is the one LINE COLOUR leaves; pens sent earlier may hold other
    // colours.
    EXPECT_NE(pens.back().find(c.pen), std::string::npos) << c.what << ": " << pens.back();
  }
}

TEST(Cgm, CharacterOrientationAndPath) {
  struct Case {
    int cls, id;
    Bytes params;
    const char* font;
  };
  // The four words are the up vector and then the base vector, and angles are tenths of a degree
  // counterclockwise. The angle follows the up vector: (1, -1) points to 315 degrees, less the 90
  // of an upright one gives 2250. The base vector stays (0, 1) in four of the cases without
  // changing the result. A text path of 2 turns only the line of text, so the characters stay
  // upright.
  const Case cases[] = {
      {5, 16, W({0, 1, 1, 0}), "escapement=0 orientation=0"},
      {5, 16, W({-1, 0, 0, 1}), "escapement=900 orientation=900"},
      {5, 16, W({-1, 1, 0, 1}), "escapement=450 orientation=450"},
      {5, 16, W({1, -1, 0, 1}), "escapement=2250 orientation=2250"},
      {5, 16, W({0, -1, 0, 1}), "escapement=1800 orientation=1800"},
      {5, 17, W({2}), "escapement=900 orientation=0"},
      {5, 15, W({120}), "height=-120"},
  };
  for (const Case& c : cases) {
    Cgm doc;
    // The text gives the attribute something to act on. The first font record of the trace is
    // checked, so the attribute has to be in it already.
    doc.Begin().Element(c.cls, c.id, c.params).Element(4, 4, Cat({W({5, 6, 1}), Cgm::Str("x")})).End();
    const auto r = Trace(doc.bytes());
    ExpectClean(r);
    EXPECT_NE(First(r.lines, "SO_DRAWATTR_FONT").find(c.font), std::string::npos)
        << c.font << ": " << First(r.lines, "SO_DRAWATTR_FONT");
  }
}

TEST(Cgm, PicturesAreSections) {
  Cgm c;
  c.Element(0, 1, Cgm::Str("two"));
  for (int i = 0; i < 2; ++i) {
    // The widths 100 and 200 differ so that the second header shows whether it was read from its
    // own picture's descriptor.
    c.Element(0, 3, Cgm::Str("p")).Element(2, 6, W({0, 0, 100 * (i + 1), 100})).Element(0, 4);
    c.Element(4, 11, W({0, 0, 10, 10})).Element(0, 5);
  }
  c.Element(0, 2);
  const auto r = Trace(c.bytes());
  ExpectClean(r);
  EXPECT_EQ(With(r.lines, "SOSETSECTIONTYPE").size(), 2u);
  const Lines breaks = With(r.lines, "SOBREAK");
  // Each rectangle gives one record break. The section break stands only between the pictures, and
  // after the last one the EOF break takes its place.
  EXPECT_EQ(breaks, (Lines{"SOBREAK code=SO_BREAK_VECTORRECORD info=0", "SOBREAK code=SO_BREAK_SECTION info=0",
                           "SOBREAK code=SO_BREAK_VECTORRECORD info=0", "SOBREAK code=SO_BREAK_EOF info=0"}));
  EXPECT_NE(With(r.lines, "SODEFINEVECTOR")[1].find("right=200"), std::string::npos);
}

// A file cut anywhere ends cleanly with what it holds: inside the
// descriptor, inside a long element (only the points it holds) and in the
// body.
TEST(Cgm, CutFiles) {
  Bytes points;
  for (int i = 0; i < 40; ++i) {
    const Bytes p = W({i, i});
    points.insert(points.end(), p.begin(), p.end());
  }
  Cgm whole;
  whole.Element(0, 1, Cgm::Str("cut")).Element(1, 9, W({255})).Element(0, 3, Cgm::Str("p"));
  whole.Element(2, 6, W({0, 0, 100, 100})).Element(0, 4);
  // Taken before any body element is added, so the cuts below can be counted from the start of the
  // body.
  const size_t bodyAt = whole.bytes().size();
  whole.Element(4, 11, W({0, 0, 10, 10})).Element(4, 1, points).End();
  const Bytes& all = whole.bytes();
  struct Case {
    size_t length;
    size_t points;  // the polyline's, when it is drawn
  };
  // The cuts fall inside the word of MAXIMUM COLOUR INDEX, one byte short of the end of the
  // extent, and 3 bytes into the rectangle's parameters. The fourth passes the rectangle (10
  // bytes) and the long header (4) and leaves 41 bytes of points: 10 whole points of 4 bytes and
  // one byte over, which must not make an eleventh. The last drops only END METAFILE.
  const Case cases[] = {{9, 0}, {bodyAt - 3, 0}, {bodyAt + 5, 0}, {bodyAt + 10 + 4 + 41, 10}, {all.size() - 2, 40}};
  for (const Case& c : cases) {
    const auto r = Trace(Bytes(all.begin(), all.begin() + static_cast<ptrdiff_t>(c.length)));
    ExpectClean(r);
    EXPECT_EQ(r.lines.back(), "SOBREAK code=SO_BREAK_EOF info=0") << c.length;
    const std::string poly = First(r.lines, "SO_OBJ_POLYSTART");
    if (c.points == 0) {
      EXPECT_EQ(poly, "") << c.length;
    } else {
      // The closing brace ties the match to the number of points inside the data, and keeps 10
      // from matching a longer number such as 100.
      EXPECT_NE(poly.find("count=" + std::to_string(c.points) + "}"), std::string::npos) << c.length << ": " << poly;
    }
  }
}

// P the first corner, R the far corner of the first row, Q the corner
// opposite P: the cells are parallelograms that tile the array.
TEST(Cgm, CellArrays) {
  Cgm none;
  // Zero cells per row with three rows: nothing is drawn, and the size of a cell must not be
  // worked out by dividing by that zero.
  none.Begin().Element(4, 9, Cat({W({0, 0, 30, 20, 30, 0}), W({0, 3, 8}), W({1, 1, 1})})).End();
  const auto n = Trace(none.bytes());
  ExpectClean(n);
  EXPECT_TRUE(With(n.lines, "SO_OBJ_POLYSTART").empty());

  // P (0, 0), Q (30, 20), R (30, 0) sheared by 6 in x per row: 3 x 2 cells.
  Cgm cells;
  // A column step is (R - P) / 3 = (10, 0) and a row step is (Q - R) / 2 = (3, 10), with Q at (36,
  // 20). The cell in column 2 of row 1 therefore starts at (2 x 10 + 3, 10) = (23, 10). Corners
  // run from the start along the row, then down, then back, row by row.
  cells.Begin().Element(4, 9, Cat({W({0, 0, 36, 20, 30, 0}), W({3, 2, 8}), W({1, 0, 1, 0, 1, 0})})).End();
  const auto r = Trace(cells.bytes());
  ExpectClean(r);
  EXPECT_EQ(With(r.lines, "SO_OBJ_POINTS"),
            (Lines{"SODRAWOBJECT code=SO_OBJ_POINTS count=16 points=[(0,0) (10,0) (13,10) (3,10)]",
                   "SODRAWOBJECT code=SO_OBJ_POINTS count=16 points=[(10,0) (20,0) (23,10) (13,10)]",
                   "SODRAWOBJECT code=SO_OBJ_POINTS count=16 points=[(20,0) (30,0) (33,10) (23,10)]",
                   "SODRAWOBJECT code=SO_OBJ_POINTS count=16 points=[(3,10) (13,10) (16,20) (6,20)]",
                   "SODRAWOBJECT code=SO_OBJ_POINTS count=16 points=[(13,10) (23,10) (26,20) (16,20)]",
                   "SODRAWOBJECT code=SO_OBJ_POINTS count=16 points=[(23,10) (33,10) (36,20) (26,20)]"}));
  EXPECT_EQ(With(r.lines, "SO_DRAWATTR_BRUSH").size(), 6u);
}

TEST(Cgm, LongStringsAndFaceNames) {
  const std::string text(300, 'a');
  // The byte 255 announces a length word, here 300, before the characters.
  Bytes longForm = Cat({Bytes(1, 255), W({300}), Bytes(text.begin(), text.end())});
  const std::string face(40, 'F');
  Cgm c;
  c.Element(0, 1, Cgm::Str("t")).Element(1, 13, Cat({Cgm::Str("Short"), Cgm::Str(face)}));
  c.Element(0, 3, Cgm::Str("p")).Element(0, 4);
  // Font index 2 picks the second name of the list, as indices count from 1.
  c.Element(5, 10, W({2})).Element(4, 4, Cat({W({1, 2, 1}), longForm})).End();
  const auto r = Trace(c.bytes());
  ExpectClean(r);
  EXPECT_NE(First(r.lines, "SO_OBJ_TEXTAT").find("count=300}"), std::string::npos) << First(r.lines, "SO_OBJ_TEXTAT");
  // The name of 40 characters is cut to 31; the quotes on both sides of the searched text make
  // sure that no more were kept.
  EXPECT_NE(First(r.lines, "SO_DRAWATTR_FONT").find("faceName=\"" + std::string(31, 'F') + "\""), std::string::npos)
      << First(r.lines, "SO_DRAWATTR_FONT");
}

// Restricted text under a turned font opens a turned group; appended
// text goes on in its frame, and the final part closes both.
TEST(Cgm, RestrictedAndAppendedText) {
  Cgm c;
  c.Begin().Element(5, 16, W({-1, 0, 0, 1}));
  // Width 100, height 20, the point (10, 30), then 0 for text that is not final. The frame below
  // follows from these: right = 10 + 100 = 110 and top = 30 + 20 = 50, with y upwards.
  c.Element(4, 5, Cat({W({100, 20, 10, 30, 0}), Cgm::Str("Turned")}));
  // The 1 marks the final part, and only then may the frame and the group close.
  c.Element(4, 6, Cat({W({1}), Cgm::Str(" on")})).End();
  const auto r = Trace(c.bytes());
  ExpectClean(r);
  const Lines objects = With(r.lines, "SODRAWOBJECT");
  // Fatal, since the checks below index all seven objects.
  ASSERT_EQ(objects.size(), 7u);
  EXPECT_NE(objects[0].find("SO_OBJ_XFORMGROUPSTART count=40"), std::string::npos) << objects[0];
  EXPECT_NE(objects[0].find("angle=900"), std::string::npos) << objects[0];
  EXPECT_NE(objects[1].find("SO_OBJ_TEXTFRAMESTART"), std::string::npos);
  EXPECT_NE(objects[1].find("left=10 top=50 right=110 bottom=30"), std::string::npos) << objects[1];
  EXPECT_NE(objects[2].find("chars=\"Turned\""), std::string::npos) << objects[2];
  EXPECT_NE(objects[3].find("SO_OBJ_TEXTLINEDONE"), std::string::npos);
  EXPECT_NE(objects[4].find("chars=\" on\""), std::string::npos) << objects[4];
  EXPECT_NE(objects[5].find("SO_OBJ_TEXTFRAMEDONE"), std::string::npos);
  EXPECT_NE(objects[6].find("SO_OBJ_XFORMGROUPDONE"), std::string::npos);
  // The turn is carried by the group's angle, so the font stays level; with 900 in both, the text
  // would be turned twice.
  EXPECT_NE(First(r.lines, "SO_DRAWATTR_FONT").find("escapement=0 orientation=0"), std::string::npos);
}

}  // namespace
