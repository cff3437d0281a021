// What the shared checks and the golden traces do not pin down: the open's
// answers, the section the scan chooses, point blocks, curve order,
// compound paths, transforms, palettes, run-length rows and the damaged
// forms of each; and the pictures a word-processor document embeds.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sf/conformance/conformance.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/byte_writer.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using sftest::ByteWriter;

// ---- pictures ----

void Var(ByteWriter& w, uint32_t n) {
  // 255 itself cannot be a single byte because 0xFF marks the longer forms, so 254 is the largest
  // value written here.
  if (n < 0xFF) {
    w.Byte(static_cast<uint8_t>(n));
  } else if (n < 0x8000) {
    // The top bit of this word must stay clear, as it announces the four-byte form. The body of
    // 300 points is 4 + 300 × 4 = 1204 bytes, so its length goes out as 0xFF and the word 0x04B4.
    w.Byte(0xFF).Word(static_cast<uint16_t>(n));
  } else {
    // High word first, with its top bit set, then the low word: 40006 (0x9C46) becomes 0xFF,
    // 0x8000, 0x9C46. Values must stay below 0x80000000, or their own top bit is lost in the
    // marker.
    w.Byte(0xFF).Word(static_cast<uint16_t>(0x8000 | (n >> 16))).Word(static_cast<uint16_t>(n));
  }
}

// The length is taken from the body, so a record built here is framed correctly even when its
// contents are damaged. Counts inside the body are the caller's affair, which lets a test claim
// more than it supplies.
Bytes Rec(uint8_t type, const Bytes& body = {}, uint32_t extension = 0) {
  ByteWriter w;
  w.Byte(0x0F).Byte(type);
  Var(w, extension);
  Var(w, static_cast<uint32_t>(body.size()));
  w.Bytes(body);
  return w.bytes();
}

// Taking int lets flag words such as 0xA000 stand in a list without narrowing errors; each value
// is cut to its low 16 bits.
Bytes Words(std::initializer_list<int> words) {
  ByteWriter w;
  for (int v : words) w.Word(static_cast<uint16_t>(v));
  return w.bytes();
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) {
    for (uint8_t byte : p) out.push_back(byte);
  }
  return out;
}

// The fields add up to 16 bytes, the same number the dword after "WPC" holds, and records follow
// directly. CutPicture steps over the same 16 bytes. The open refuses a major version of 1 and a
// key other than 0.
Bytes Header(uint8_t major = 2, uint16_t key = 0) {
  ByteWriter w;
  w.Byte(0xFF).Text("WPC").Dword(16).Byte(1).Byte(0x16).Byte(major).Byte(0).Word(key).Word(0);
  return w.bytes();
}

// The words 1200 and 600 come back as the units per inch, and the box as right=4800 and top=3600.
// With a precision other than 0 each box value takes two words, the whole part second, so 4800 is
// written as 0, 4800.
Bytes Start(uint8_t precision = 0) {
  Bytes body = Words({1200, 600});
  body.push_back(precision);
  const Bytes box = precision == 0 ? Words({0, 0, 4800, 3600}) : Words({0, 0, 0, 0, 0, 4800, 0, 3600});
  return Rec(1, Cat({body, box}));
}

Bytes End() { return Cat({Rec(2), {0x0F, 0xFF}}); }

Bytes Picture(std::initializer_list<Bytes> records) { return Cat({Header(), Cat(records), End()}); }

// An object record: the flags word, a count and points.
Bytes Poly(uint8_t type, uint16_t flags, const std::vector<std::pair<int, int>>& points, int count = -1) {
  // A count of -1 stands for the real number of points. An explicit count is written as given
  // while the body still holds just the points passed, which is how a record comes to promise more
  // than it has.
  ByteWriter w;
  w.Word(flags).Word(static_cast<uint16_t>(count >= 0 ? count : static_cast<int>(points.size())));
  for (const auto& [x, y] : points) w.SignedWord(static_cast<int16_t>(x)).SignedWord(static_cast<int16_t>(y));
  return Rec(type, w.bytes());
}

// A bitmap record of `depth` and `compression` with its rows.
Bytes Bitmap(uint16_t width, uint16_t height, uint8_t depth, uint8_t compression, const Bytes& rows) {
  ByteWriter w;
  w.Word(width).Word(height).Byte(depth).Byte(compression).Bytes(rows);
  return Rec(14, w.bytes());
}

// ---- traces ----

sf::host::TraceResult Trace(const Bytes& bytes, uint16_t fileId = 1527,
                            sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  return sf::host::TraceDocument(PERFECTDRAW2_PLUGIN, bytes, fileId, policy);
}

// Searching backwards from position 0 can match at the start alone, so the rest of the line is not
// scanned.
bool Starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

Lines With(const Lines& lines, const std::string& part) {
  Lines out;
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// The lines from the first one that begins with `from`.
Lines From(const Lines& lines, const std::string& from) {
  Lines out;
  bool on = false;
  for (const std::string& l : lines) {
    // Once set, the flag stays set, so later lines are kept whatever they begin with.
    on = on || Starts(l, from);
    if (on) out.push_back(l);
  }
  return out;
}

std::string Joined(const Lines& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

void ExpectClean(const sf::host::TraceResult& r) {
  // A failed ASSERT leaves this helper but not the test that called it, so the caller's next
  // checks still run.
  ASSERT_TRUE(r.opened) << r.message;
  // The message is built only when the check fails, so front() is not reached on an empty list.
  EXPECT_TRUE(r.faults.empty()) << r.faults.front() << "\n" << Joined(r.lines);
}

// ---- the open ----

TEST(PerfectDraw2, OpenAnswers) {
  const Bytes good = Picture({Start(), Poly(21, 0x8000, {{1, 2}, {3, 4}})});
  // A result of 0 means the document opens; the negative results tell the refusals apart. The
  // embedded form has no 16-byte header, starts at its first record and goes with file id 5001.
  const struct {
    const char* name;
    Bytes bytes;
    uint16_t fileId;
    int16_t result;
  } cases[] = {
      {"WPG 2", good, 1527, 0},
      {"embedded records", Cat({Start(), Poly(21, 0x8000, {{1, 2}, {3, 4}}), End()}), 5001, 0},
      {"another id", good, 1507, -1},
      {"version 1 header", Cat({Header(1), Start(), End()}), 1527, -2},
      {"encrypted", Cat({Header(2, 0x1234), Start(), End()}), 1527, -4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Trace(c.bytes, c.fileId);
    EXPECT_EQ(r.openResult, c.result);
    if (c.result != 0) {
      EXPECT_FALSE(r.opened);
      // A refused open must also leave no section behind, so the loop checks the trace before
      // going on to the next case.
      EXPECT_TRUE(With(r.lines, "SOSETSECTIONTYPE").empty());
      continue;
    }
    ExpectClean(r);
    EXPECT_EQ(std::string(r.openInfo.typeName), "WordPerfect 2 Graphic (WPG)");
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_BITMAP);
    EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
    EXPECT_EQ(With(r.lines, "SO_OBJ_POINTS").size(), 1u);
  }
}

// ---- the section ----

TEST(PerfectDraw2, ADrawingSectionWithTheStartRecordsFontFirst) {
  const auto r = Trace(Picture({Start(), Rec(12, Cat({Words({0, 1}), {9, 9, 9, 0}})),
                                Poly(21, 0x8000, {{10, 20}, {30, 40}})}));
  ExpectClean(r);
  ASSERT_GE(r.lines.size(), 3u);
  // The lines are joined into one string so that positions in it show the order of the calls: the
  // font has to come before the section type.
  const std::string all = Joined(r.lines);
  const size_t font = all.find("SO_DRAWATTR_FONT");
  const size_t section = all.find("SOSETSECTIONTYPE");
  ASSERT_NE(font, std::string::npos);
  EXPECT_LT(font, section);
  const Lines vector = With(r.lines, "SODEFINEVECTOR");
  ASSERT_EQ(vector.size(), 1u);
  // The numbers are those Start writes: 1200 and 600 units per inch and a box of 4800 by 3600.
  for (const char* part : {"SO_VECFLAG_NOPALETTE|SO_VECFLAG_YUP", "xUnitsPerInch=1200", "yUnitsPerInch=600",
                           "right=4800", "top=3600", "background=0x00FFFFFF"}) {
    EXPECT_NE(vector[0].find(part), std::string::npos) << part << " in " << vector[0];
  }
  // The one-entry palette record between the start record and the polyline must not turn the
  // section into a bitmap.
  EXPECT_TRUE(With(r.lines, "SO_SECTION_BITMAP").empty());
}

TEST(PerfectDraw2, ABitmapBeforeAnyDrawingRecordIsTheSection) {
  // Eight pixels of 1 bit fill one byte, so the two data bytes are two rows. There is no start
  // record, and the polyline after the bitmap must leave no drawing call.
  const auto r = Trace(Picture({Bitmap(8, 2, 1, 0, {0xF0, 0x0F}), Poly(21, 0x8000, {{1, 2}, {3, 4}})}));
  ExpectClean(r);
  EXPECT_EQ(With(r.lines, "SOEMITSCANLINES").size(), 2u) << Joined(r.lines);
  EXPECT_TRUE(With(r.lines, "SO_OBJ_").empty());
  EXPECT_TRUE(With(r.lines, "SODEFINEVECTOR").empty());
}

// ---- drawing objects ----

TEST(PerfectDraw2, ThreeHundredPointsGoInBlocksOf128) {
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i < 300; ++i) points.emplace_back(i, 2 * i);
  const auto r = Trace(Picture({Start(), Poly(21, 0x8000, points)}));
  ExpectClean(r);
  const Lines blocks = With(r.lines, "SO_OBJ_POINTS");
  ASSERT_EQ(blocks.size(), 3u);
  // A point takes 4 bytes, and 300 points split into 128 + 128 + 44, giving 512, 512 and 176
  // bytes. The blank after each number keeps a longer number with the same first digits from
  // matching.
  const char* sizes[] = {"count=512 ", "count=512 ", "count=176 "};
  for (size_t i = 0; i < 3; ++i) EXPECT_NE(blocks[i].find(sizes[i]), std::string::npos) << blocks[i];
}

// A node is three points, and a path has to start on a node. The first control (1,1) is therefore
// held back, then sent at the end with the node (2,2) to close the curve: 6 points in, 7 out. The
// flag 0x4000 in 0xC000 asks for the closing, with no repeated point in the file.
TEST(PerfectDraw2, AClosedPolycurveEndsWithItsFirstControlAndNode) {
  // node 0: in (1,1), node (2,2), out (3,3); node 1: in (4,4), node (5,5), out (6,6)
  const auto r = Trace(Picture({Start(), Poly(23, 0xC000, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}})}));
  ExpectClean(r);
  const Lines start = With(r.lines, "SO_OBJ_POLYSTART");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_NE(start[0].find("kind=SO_POLY_CLOSEDBEZIER count=7"), std::string::npos) << start[0];
  const Lines points = With(r.lines, "SO_OBJ_POINTS");
  ASSERT_EQ(points.size(), 1u);
  EXPECT_NE(points[0].find("points=[(2,2) (3,3) (4,4) (5,5) (6,6) (1,1) (2,2)]"), std::string::npos) << points[0];
}

TEST(PerfectDraw2, ACompoundPolygonAroundTwoPolylines) {
  // The extension 2 on the compound record matches the two polylines it takes in. Its own flags,
  // 0xA000, decide the paint, which comes out as fill and outline together.
  const auto r = Trace(Picture({Start(), Rec(26, Words({0xA000}), 2), Poly(21, 0x8000, {{1, 1}, {2, 2}}),
                                Poly(21, 0x8000, {{3, 3}, {4, 4}})}));
  ExpectClean(r);
  Lines objects;
  for (const std::string& l : From(r.lines, "SODRAWOBJECT code=SO_OBJ_GROUPSTART")) {
    // Each line is cut before " count=", so the comparison rests on the order of the codes and not
    // on sizes. A line without that text is kept whole, since substr then gets npos.
    if (Starts(l, "SODRAWOBJECT") || Starts(l, "SOSETDRAWATTR")) objects.push_back(l.substr(0, l.find(" count=")));
  }
  // The subpath mark stands between the two polylines and not after the second. Pen and brush go
  // out before the group is closed and once more after it is painted.
  const Lines expected = {"SODRAWOBJECT code=SO_OBJ_GROUPSTART",  "SODRAWOBJECT code=SO_OBJ_POLYSTART",
                          "SODRAWOBJECT code=SO_OBJ_POINTS",      "SODRAWOBJECT code=SO_OBJ_POLYDONE",
                          "SODRAWOBJECT code=SO_OBJ_SUBPATHDONE", "SODRAWOBJECT code=SO_OBJ_POLYSTART",
                          "SODRAWOBJECT code=SO_OBJ_POINTS",      "SODRAWOBJECT code=SO_OBJ_POLYDONE",
                          "SOSETDRAWATTR code=SO_DRAWATTR_PEN",   "SOSETDRAWATTR code=SO_DRAWATTR_BRUSH",
                          "SODRAWOBJECT code=SO_OBJ_GROUPDONE",   "SODRAWOBJECT code=SO_OBJ_GROUPPAINT",
                          "SOSETDRAWATTR code=SO_DRAWATTR_PEN",   "SOSETDRAWATTR code=SO_DRAWATTR_BRUSH"};
  EXPECT_EQ(objects, expected) << Joined(r.lines);
  const Lines paint = With(r.lines, "SO_OBJ_GROUPPAINT");
  ASSERT_EQ(paint.size(), 1u);
  EXPECT_NE(paint[0].find("mode=SO_PAINT_FILLOUTLINE"), std::string::npos) << paint[0];
}

TEST(PerfectDraw2, ShearElementsGoIntoTheTransform) {
  // bit 4: a word, the angle, scale x and y (1.0), shear x 0.1 (6500 / 65), shear y 0
  ByteWriter w;
  w.Word(0x8010).Word(0).Word(0).Word(0).Word(1).Word(0).Word(1).Word(6500).Word(0).Word(0).Word(0);
  // The object's usual body follows the transform words: a count of 2 and the points (1,1) and
  // (5,5). If the transform were read with the wrong length, these would be misread.
  w.Word(2).Word(1).Word(1).Word(5).Word(5);
  const auto r = Trace(Picture({Start(), Rec(21, w.bytes())}));
  ExpectClean(r);
  const Lines xf = With(r.lines, "SO_DRAWATTR_TRANSFORM");
  ASSERT_EQ(xf.size(), 2u) << Joined(r.lines);  // the object's, then the reset
  // The scale of 1.0 in the file leaves no scale part: kind holds the shear bit alone, and the
  // unused fractions stay 0/0.
  EXPECT_NE(xf[0].find("kind=0x0040 center=(0,0) offset=(0,0) scaleX=0/0 scaleY=0/0 shearX=100/1000 shearY=0/0"),
            std::string::npos)
      << xf[0];
  EXPECT_NE(xf[1].find("kind=0x0001"), std::string::npos) << xf[1];
}

TEST(PerfectDraw2, PolycurvesOfNoNodesAndOfTooMany) {
  const auto none = Trace(Picture({Start(), Poly(23, 0x8000, {})}));
  ExpectClean(none);
  // No nodes is not damage: the record is passed over with neither an object nor an error.
  EXPECT_TRUE(With(none.lines, "SO_OBJ_POLYSTART").empty());
  EXPECT_TRUE(With(none.lines, "SOREPORTERROR").empty());

  // The count promises 30000 points, but the body holds 90, which is 360 bytes.
  std::vector<std::pair<int, int>> points(90, {1, 1});
  const auto many = Trace(Picture({Start(), Poly(23, 0x8000, points, 30000), Poly(21, 0x8000, {{1, 2}, {3, 4}})}));
  ExpectClean(many);
  EXPECT_EQ(With(many.lines, "SOREPORTERROR").size(), 1u);
  // the curve is left out, the polyline after it is drawn
  EXPECT_EQ(With(many.lines, "SO_OBJ_POLYSTART").size(), 1u);
  EXPECT_NE(With(many.lines, "SO_OBJ_POLYSTART")[0].find("SO_POLY_LINE"), std::string::npos);
  EXPECT_EQ(With(many.lines, "SOREPORTERROR")[0], "SOREPORTERROR error=SO_ERROR_BADDATA");
}

TEST(PerfectDraw2, TextGroupsOfSizeZeroAndTextWithNothingPending) {
  // This record places the text at (100,200) and makes it pending. The text "lost" stands before
  // it in the file and so has no place to go; it must vanish without a second SO_OBJ_TEXTAT.
  ByteWriter line;
  line.Word(0x8000).Word(0).Word(100).Word(200).Byte(0).Byte(0).Dword(0);
  // a group whose size word says 0 counts as 4 bytes: "ab" follows it
  const Bytes text = {'x', 0xD3, 0x01, 0x00, 0x00, 'a', 'b'};
  const auto r = Trace(Picture({Start(), Rec(15, {'l', 'o', 's', 't'}), Rec(28, line.bytes()), Rec(15, text)}));
  ExpectClean(r);
  const Lines at = With(r.lines, "SO_OBJ_TEXTAT");
  ASSERT_EQ(at.size(), 1u) << Joined(r.lines);
  EXPECT_NE(at[0].find("chars=\"xab\""), std::string::npos) << at[0];
}

// ---- palettes and bitmaps ----

// The palette entries of a 2-bit bitmap section.
Lines PaletteOf(const sf::host::TraceResult& r) { return With(r.lines, "SODEFINEPALETTEENTRY"); }

// Callers compare the whole line, so the fields have to stand in the order and spelling of the
// trace.
std::string Entry(int red, int green, int blue) {
  return "SODEFINEPALETTEENTRY red=" + std::to_string(red) + " green=" + std::to_string(green) +
         " blue=" + std::to_string(blue);
}

TEST(PerfectDraw2, APaletteReachingPast255StopsThereAndTheNextRecordIsRead) {
  Bytes entries;
  for (int i = 0; i < 4; ++i) {
    for (uint8_t byte : {static_cast<uint8_t>(10 + i), uint8_t{1}, uint8_t{2}, uint8_t{0}}) entries.push_back(byte);
  }
  // Four entries from index 254 have room for two. The third and fourth, with reds 12 and 13, are
  // dropped; if indexes wrapped, red 12 would land in entry 0, which is why that entry is checked
  // for black.
  const Bytes palette = Rec(12, Cat({Words({254, 4}), entries}));
  // That this record takes effect shows that reading resumed at the right byte after the cut
  // palette.
  const Bytes low = Rec(12, Cat({Words({1, 1}), {7, 8, 9, 0}}));
  const auto r = Trace(Picture({palette, low, Bitmap(4, 1, 4, 0, {1, 2, 3, 4})}));
  ExpectClean(r);
  const Lines p = PaletteOf(r);
  ASSERT_EQ(p.size(), 256u);
  EXPECT_EQ(p[254], Entry(10, 1, 2));
  EXPECT_EQ(p[255], Entry(11, 1, 2));
  EXPECT_EQ(p[1], Entry(7, 8, 9));
  EXPECT_EQ(p[0], Entry(0, 0, 0));
}

TEST(PerfectDraw2, APaletteCountPastItsBodyChangesOnlyWhatTheBodyHolds) {
  const Bytes palette = Rec(12, Cat({Words({0, 200}), {50, 60, 70, 0}}));
  const auto r = Trace(Picture({palette, Bitmap(4, 1, 2, 0, {0x1B})}));
  ExpectClean(r);
  const Lines p = PaletteOf(r);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], Entry(50, 60, 70));
  EXPECT_EQ(p[1], Entry(0, 0, 170));  // the default
}

// Both documents run on one loaded plug-in. The first sets entry 0 to red; the second brings no
// palette and must see the default black, so colours cannot live in data shared between documents.
TEST(PerfectDraw2, EachDocumentHasItsOwnColours) {
  std::string error;
  const auto plugin = sf::host::Plugin::Load(PERFECTDRAW2_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  const Bytes red = Picture({Rec(12, Cat({Words({0, 1}), {255, 0, 0, 0}})), Bitmap(4, 1, 2, 0, {0})});
  const Bytes plain = Picture({Bitmap(4, 1, 2, 0, {0})});
  sf::host::MemoryFile first(red);
  sf::host::MemoryFile second(plain);
  const auto a = sf::host::TraceDocument(plugin, first, 1527);
  const auto b = sf::host::TraceDocument(plugin, second, 1527);
  EXPECT_EQ(PaletteOf(a).at(0), Entry(255, 0, 0));
  EXPECT_EQ(PaletteOf(b).at(0), Entry(0, 0, 0));
}

// Scan lines of an 8-bit run-length bitmap of `width` pixels, the last
// record of its file.
Lines Rows(const Bytes& rows, uint16_t width, uint16_t height) {
  // No end record follows, so row data that stops early meets the end of the file and not another
  // record.
  const auto r = Trace(Cat({Header(), Bitmap(width, height, 4, 1, rows)}));
  EXPECT_TRUE(r.opened);
  Lines out;
  for (const std::string& l : r.lines) {
    // The end break is kept with the rows and errors, so each case also shows that the read
    // finishes after damage.
    if (Starts(l, "SOEMITSCANLINES") || Starts(l, "SOREPORTERROR") || Starts(l, "SOBREAK code=SO_BREAK_EOF"))
      out.push_back(l);
  }
  return out;
}

// "030201": SOEMITSCANLINES bytes=3 pixels=[03 02 01]
std::string Scan(const std::string& hex) {
  std::string pixels;
  for (size_t i = 0; i < hex.size(); ++i) {
    if (i > 0 && i % 2 == 0) pixels.push_back(' ');
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    pixels.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(hex[i]))));
  }
  return "SOEMITSCANLINES bytes=" + std::to_string(hex.size() / 2) + " pixels=[" + pixels + "]";
}

TEST(PerfectDraw2, RunLengthRows) {
  const std::string eof = "SOBREAK code=SO_BREAK_EOF info=0";
  const std::string truncated = "SOREPORTERROR error=SO_ERROR_TRUNCATED";
  // The codes, as the cases use them: 0x7D n sets the unit size in bytes. 0x00 + k copies k + 1
  // units, and 0x80 + k repeats one unit k + 1 times. 0xFD n writes the last unit n + 1 times
  // more, 0x7F n and 0xFF n write n + 1 units of 0 or 0xFF, 0x7E makes the next row an XOR with
  // the one above, and 0xFE n repeats the finished row n + 1 times.
  const struct {
    const char* name;
    Bytes rows;
    uint16_t width;
    uint16_t height;
    // Traced for the XOR case: the second row's own bytes are 00 00 FF FF, and over 01 02 03 04
    // they give 01 02 FC FB. What a code holds past the row end is consumed and dropped, so the
    // next row starts with the next code. A row that the data leaves unfinished is not sent.
    Lines expected;
  } cases[] = {
      {"a run reverses its unit", {0x7D, 3, 0x81, 1, 2, 3}, 6, 1, {Scan("030201030201"), eof}},
      {"a repeat writes the unit in order", {0x7D, 2, 0x80, 1, 2, 0xFD, 1}, 6, 1, {Scan("020101020102"), eof}},
      {"fills of 0 and 0xFF", {0x7D, 1, 0x7F, 1, 0xFF, 1}, 4, 1, {Scan("0000ffff"), eof}},
      {"an XOR row", {0x7D, 1, 0x03, 1, 2, 3, 4, 0x7E, 0x7F, 1, 0xFF, 1}, 4, 2,
       {Scan("01020304"), Scan("0102fcfb"), eof}},
      {"row repeats", {0x7D, 1, 0x01, 5, 6, 0xFE, 1}, 2, 3, {Scan("0506"), Scan("0506"), Scan("0506"), eof}},
      {"runs past the row end are cut", {0x7D, 1, 0x85, 9, 0x03, 7, 8, 7, 8}, 4, 2,
       {Scan("09090909"), Scan("07080708"), eof}},
      {"literals past the row end are cut", {0x7D, 1, 0x05, 1, 2, 3, 4, 5, 6, 0xFF, 3}, 4, 2,
       {Scan("01020304"), Scan("ffffffff"), eof}},
      {"data ending inside a run", {0x7D, 1, 0x01, 5, 6, 0x83}, 2, 3, {Scan("0506"), truncated, eof}},
      {"data ending inside literals", {0x7D, 1, 0x07, 5, 6}, 8, 3, {truncated, eof}},
      {"no unit: runs write nothing", {0x83, 9, 0x7D, 1, 0x81, 4}, 2, 1, {Scan("0404"), eof}},
      {"height 0", {0x7D, 1, 0x81, 4}, 2, 0, {eof}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Lines got = Rows(c.rows, c.width, c.height);
    EXPECT_EQ(got, c.expected) << Joined(got);
  }
}

TEST(PerfectDraw2, WideRowsAndDepthsOutsideTheTable) {
  // 5000 pixels of 32 bits: 20000 bytes a row, stored, two rows; they go
  // out as 24-bit rows
  Bytes rows(40000);
  // The bytes vary along the row instead of being one constant value. With 6 bytes before the rows
  // the body is 40006 bytes, so the record also needs the four-byte length form.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
  const auto wide = Trace(Picture({Bitmap(5000, 2, 9, 0, rows)}));
  ExpectClean(wide);
  EXPECT_EQ(With(wide.lines, "SOEMITSCANLINES").size(), 2u);
  EXPECT_TRUE(With(wide.lines, "SOREPORTERROR").empty());
  // Each pixel gives up one of its 4 bytes: 5000 × 3 = 15000.
  EXPECT_EQ(With(wide.lines, "SOEMITSCANLINES")[0].rfind("SOEMITSCANLINES bytes=15000 ", 0), 0u);
  // 16- and 32-bit pixels as the host shows them
  const struct {
    uint8_t depth;
    Bytes row;
    // Depth 9 drops each fourth byte. Depth 5 keeps the high byte of each word, 0x1234 giving 12.
    // Depths 6 and 7 widen 5-bit parts, red highest: 0x7C1F gives FF 00 FF.
    std::string shown;
  } forms[] = {
      {9, {1, 2, 3, 4, 5, 6, 7, 8}, "SOEMITSCANLINES bytes=6 pixels=[01 02 03 05 06 07]"},
      {5, {0x34, 0x12, 0xCD, 0xAB}, "SOEMITSCANLINES bytes=2 pixels=[12 AB]"},
      {6, {0x1F, 0x7C, 0xE0, 0x03}, "SOEMITSCANLINES bytes=6 pixels=[FF 00 FF 00 FF 00]"},
      {7, {0x1F, 0x00, 0x00, 0x7C}, "SOEMITSCANLINES bytes=6 pixels=[00 00 FF FF 00 00]"},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.depth);
    const auto r = Trace(Picture({Bitmap(2, 1, f.depth, 0, f.row)}));
    ExpectClean(r);
    EXPECT_EQ(With(r.lines, "SOEMITSCANLINES"), Lines{f.shown});
  }

  // A depth outside the table, and rows of no pixels (a fuzzer's find):
  // no image.
  std::ifstream in(std::string(PERFECTDRAW2_FIXTURES) + "/width-zero.wpg", std::ios::binary);
  // The extra brackets round the first argument keep the line from being read as a function
  // declaration.
  const Bytes widthZero((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An absent fixture would read as an empty file, and the loop below would then not test rows of
  // no pixels.
  ASSERT_FALSE(widthZero.empty());
  for (const Bytes& picture : {Picture({Bitmap(8, 2, 13, 0, {1, 2})}), Picture({Bitmap(0, 2, 1, 0, {1, 2})}), widthZero}) {
    const auto bad = Trace(picture);
    ASSERT_TRUE(bad.opened);
    EXPECT_EQ(With(bad.lines, "SOREPORTERROR error=SO_ERROR_BADDATA").size(), 1u) << Joined(bad.lines);
    EXPECT_TRUE(With(bad.lines, "SOEMITSCANLINES").empty());
    EXPECT_TRUE(With(bad.lines, "SODEFINEBITMAP").empty());
  }
}

// ---- pictures of the corpus ----

std::filesystem::path CorpusFile(const char* relative) { return std::filesystem::path(SF_CORPUS_DIR) / relative; }

// The embedded picture at `at`: its header and records up to its end record.
Bytes CutPicture(const Bytes& file, size_t at) {
  size_t p = at + 16;
  // The inverse of Var, low byte first. It gives 0 where the file ends too early, so the walk
  // below does not read past the data.
  auto var = [&file, &p]() -> uint32_t {
    if (p >= file.size()) return 0;
    const uint8_t b = file[p++];
    if (b != 0xFF) return b;
    if (p + 2 > file.size()) return 0;
    const uint32_t w = file[p] | (uint32_t{file[p + 1]} << 8);
    p += 2;
    if ((w & 0x8000) == 0) return w;
    if (p + 2 > file.size()) return 0;
    const uint32_t second = file[p] | (uint32_t{file[p + 1]} << 8);
    p += 2;
    return ((w & 0x7FFF) << 16) + second;
  };
  while (p + 2 <= file.size()) {
    const uint8_t type = file[p + 1];
    p += 2;
    // This closing record has no extension or length fields, so the walk stops before trying to
    // read them.
    if (type == 0xFF) break;
    var();
    // The length is read before p is fetched for the addition, as C++17 evaluates the right side
    // of += first. The body is thus counted from behind the length field that var has just passed.
    p += var();
    if (type == 2) break;
  }
  // A damaged length can carry p beyond the file, so the end is held to the file's size.
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
               file.begin() + static_cast<std::ptrdiff_t>(std::min(p, file.size())));
}

TEST(PerfectDraw2, ThePicturesOfAWordPerfectDocument) {
  const auto path = CorpusFile("word-processor/TOPOPREC.WPD");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes second;
  for (size_t at : {size_t{10706}, size_t{114374}, size_t{308527}}) {
    SCOPED_TRACE(at);
    // This also covers the two header bytes looked at next; they confirm that a picture still
    // begins at the offset.
    ASSERT_GT(file.size(), at + 16);
    ASSERT_EQ(file[at], 0xFF);
    ASSERT_EQ(file[at + 9], 0x16);
    const Bytes picture = CutPicture(file, at);
    const auto r = Trace(picture);
    ExpectClean(r);
    // Either kind of section will do, as long as something is drawn or at least one row is sent.
    EXPECT_FALSE(With(r.lines, "SO_OBJ_").empty() && With(r.lines, "SOEMITSCANLINES").empty());
    if (at == 308527) {
      // the same bytes as the second: checked once
      EXPECT_EQ(picture, second);
      continue;
    }
    second = picture;
    const auto report = sf::conformance::CheckAll({PERFECTDRAW2_PLUGIN, 1527}, {"TOPOPREC picture", picture},
                                                  sf::conformance::Scale::FromEnvironment());
    EXPECT_TRUE(report.ok()) << report.Text();
  }
}

}  // namespace
