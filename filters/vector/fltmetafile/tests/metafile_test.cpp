// What the shared checks and the golden traces do not pin down: the frame
// under each FileId and map mode, palettes, point and text records and
// their bounds, damaged records and a return past a reused object slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "sf/platform.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Appends the low byte first, the byte order of the words in a metafile; a 32-bit field is written
// as two calls, low word first.
void Word(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// A metafile record of the function and parameter words (and raw bytes).
Bytes Rec(uint16_t function, std::vector<uint16_t> words, const Bytes& raw = {}, int32_t sizeWords = -1) {
  // The body is built before the header because the size field in front of it depends on its final
  // length. The words go first and the raw bytes follow, which suits records that end in a colour,
  // a palette or a text.
  Bytes body;
  for (uint16_t w : words) Word(body, w);
  body.insert(body.end(), raw.begin(), raw.end());
  // An odd body gets a zero byte before the size is worked out, since a record's length is counted
  // in 16-bit words.
  if (body.size() % 2) body.push_back(0);
  // The length includes the three words of the record's own header, two for the size and one for
  // the function: four parameters give 3 + 8 / 2 = 7. A sizeWords of 0 or more is written as it
  // stands, so a test can declare a length that disagrees with the body; -1 asks for the real one.
  const uint32_t size = sizeWords >= 0 ? static_cast<uint32_t>(sizeWords) : static_cast<uint32_t>(3 + body.size() / 2);
  Bytes r;
  Word(r, static_cast<uint16_t>(size));
  Word(r, static_cast<uint16_t>(size >> 16));
  Word(r, function);
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

// Builds a bare metafile: an 18-byte header, the records in order, and an end record of function 0
// unless end is false. The file size field stays 0 whatever the records add up to.
Bytes Meta(const std::vector<Bytes>& records, uint16_t objects = 0, bool end = true) {
  Bytes b;
  // Nine words, matching the 9 in the second of them, which gives the header's length in words.
  // The object count is the sixth; a test that needs a table of a known starting size passes its
  // own.
  for (uint16_t w : std::initializer_list<uint16_t>{1, 9, 0x300, 0, 0, objects, 64, 0, 0}) Word(b, w);
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  if (end) {
    const Bytes e = Rec(0, {});
    b.insert(b.end(), e.begin(), e.end());
  }
  return b;
}

// Puts the 22-byte placeable header in front of a metafile: the key, a zero handle, the box as
// left, top, right and bottom, the units per inch, then six zero bytes for the reserved field and
// the checksum. Coordinates below zero are passed as their 16-bit pattern, such as 0xFFFC for -4.
Bytes Placeable(const Bytes& meta, std::vector<uint16_t> box = {0, 0, 1000, 800}, uint16_t units = 1000) {
  Bytes b = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0};
  for (uint16_t w : box) Word(b, w);
  Word(b, units);
  b.insert(b.end(), 6, 0);
  b.insert(b.end(), meta.begin(), meta.end());
  return b;
}

// The count word holds the number of characters without the padding byte, so "abcde" becomes 2 + 5
// + 1 = 8 bytes with a count of 5. The padding keeps whatever is appended next on a word boundary.
Bytes Text(const std::string& s) {
  Bytes b;
  Word(b, static_cast<uint16_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
  if (s.size() % 2) b.push_back(0);
  return b;
}

// Takes the left side by value, so the caller's bytes stay unchanged. The text records use it to
// put the two position words after the string.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Four bytes in record order, red first and the fourth zero. Read as one little-endian number,
// Color(10, 20, 30) is 0x001E140A.
Bytes Color(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 0}; }

sf::host::TraceResult Trace(const Bytes& bytes, uint16_t fileId = 1508) {
  return sf::host::TraceDocument(METAFILE_PLUGIN, bytes, fileId);
}

// Keeps the order of the trace, so index 0 is the earliest match. The test is for a substring
// anywhere in the line, so a name that begins a longer name matches both.
Lines With(const Lines& lines, const std::string& part) {
  Lines out;
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// Gives an empty string when no header was traced, so a check on it fails with a message instead
// of reading past an empty list.
std::string Vector(const sf::host::TraceResult& r) {
  const Lines v = With(r.lines, "SODEFINEVECTOR");
  return v.empty() ? "" : v.front();
}

TEST(Metafile, FrameAndTypeNameByFileId) {
  const Bytes plain = Meta({Rec(0x041B, {9, 9, 1, 1})});
  const Bytes keyed = Placeable(plain, {10, 20, 510, 420}, 600);
  // Eight bytes stand before the same plain metafile. The reader has to pass over them under file
  // id 5006, or it would not find the one rectangle checked below.
  Bytes word6 = {8, 0, 100, 0, 100, 0, 0, 0};
  word6.insert(word6.end(), plain.begin(), plain.end());
  struct Case {
    // Points at the byte strings above, which outlive the table, so two cases can share one input
    // under different ids. The shared inputs show that a placeable header decides the type name
    // even under id 5000.
    const Bytes* bytes;
    uint16_t fileId;
    const char* typeName;
    const char* frame;
  };
  const Case cases[] = {
      {&keyed, 1508, "Windows Meta File", "left=10 top=20 right=510 bottom=420 xUnitsPerInch=600"},
      {&plain, 1508, "Windows Meta File", "left=0 top=0 right=100 bottom=100 xUnitsPerInch=72"},
      {&keyed, 5000, "Windows Meta File", "left=10 top=20 right=510 bottom=420 xUnitsPerInch=600"},
      {&plain, 5000, "Word for Windows Meta File", "left=0 top=0 right=100 bottom=100 xUnitsPerInch=72"},
      {&word6, 5006, "Word for Windows 6 Meta Picture", "left=0 top=0 right=100 bottom=100 xUnitsPerInch=72"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeName + std::to_string(c.fileId));
    const auto r = Trace(*c.bytes, c.fileId);
    ASSERT_TRUE(r.opened);
    // front() is evaluated just when the expectation fails, so it is not called on an empty list.
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_EQ(std::string(r.openInfo.typeName), c.typeName);
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_VECTOR);
    EXPECT_NE(Vector(r).find(c.frame), std::string::npos) << Vector(r);
    EXPECT_EQ(With(r.lines, "SO_OBJ_RECTANGLE").size(), 1u);
  }
  // An id outside the cases above is refused at open, and the refusal arrives as the result code
  // and not as a fault.
  EXPECT_EQ(Trace(plain, 1500).openResult, -2);
}

TEST(Metafile, MapModesSetUnitsAndOrientation) {
  struct Case {
    uint16_t mode;
    const char* header;
  };
  // Modes 1 to 6 set their units and ignore the extent, 2 to 6 turn y up
  // (top and bottom swapped); 7 and 8 take the window extent, drawn into
  // the placeable box of 1000 x 800 at 1000 per inch (so 300 and 250 per
  // inch).
  const Case cases[] = {
      {1, "left=0 top=0 right=1000 bottom=800 xUnitsPerInch=1440 yUnitsPerInch=1440 flags=0x0001("},
      {2, "top=800 right=1000 bottom=0 xUnitsPerInch=256 yUnitsPerInch=256 flags=0x0005("},
      {3, "top=800 right=1000 bottom=0 xUnitsPerInch=2560 yUnitsPerInch=2560 flags=0x0005("},
      {4, "xUnitsPerInch=100 yUnitsPerInch=100 flags=0x0005("},
      {5, "xUnitsPerInch=1000 yUnitsPerInch=1000 flags=0x0005("},
      {6, "xUnitsPerInch=1440 yUnitsPerInch=1440 flags=0x0005("},
      {7, "left=0 top=0 right=300 bottom=200 xUnitsPerInch=300 yUnitsPerInch=250"},
      {8, "left=0 top=0 right=300 bottom=200 xUnitsPerInch=300 yUnitsPerInch=250"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The extent record holds the height before the width, so {200, 300} is 300 wide and 200 high.
    // In modes 7 and 8 the box measures 1 by 0.8 inch, which gives 300 / 1 = 300 and 200 / 0.8 =
    // 250 units per inch.
    const auto r = Trace(Placeable(Meta({Rec(0x0103, {c.mode}), Rec(0x020C, {200, 300})})));
    EXPECT_NE(Vector(r).find(c.header), std::string::npos) << Vector(r);
  }
  // Finer units than the box's, and a y-up extent: the picture keeps the
  // box's size (656 x 58 at 96 per inch) and shape.
  const auto fine = Trace(Placeable(Meta({Rec(0x020C, {768, 9216})}), {0xFFFC, 0xFFFC, 652, 54}, 96));
  // The extent is 9216 by 768 and starts at the box's corner: -4 + 9216 = 9212 and -4 + 768 = 764.
  // The units are rounded: 9216 * 96 / 656 = 1348.7 gives 1349, and 768 * 96 / 58 = 1271.2 gives
  // 1271.
  EXPECT_NE(Vector(fine).find("left=-4 top=-4 right=9212 bottom=764 xUnitsPerInch=1349 yUnitsPerInch=1271"), std::string::npos)
      << Vector(fine);
  // 0xFF38 is -200. The units come from its magnitude: the box is 1/2 by 1/3 inch, so 300 and 200
  // units both make 600 per inch.
  const auto up = Trace(Placeable(Meta({Rec(0x020C, {0xFF38, 300})}), {0, 0, 600, 400}, 1200));
  EXPECT_NE(Vector(up).find("xUnitsPerInch=600 yUnitsPerInch=600"), std::string::npos) << Vector(up);
  // Without a window extent the declared one is the frame's: going back to
  // it after another withdraws the scaling.
  const auto r = Trace(Placeable(Meta({Rec(0x020C, {0, 50}), Rec(0x020C, {400, 500}), Rec(0x020C, {800, 1000})})));
  // The first extent, 50 wide and 0 high, leaves the frame at 1000 x 800. The second, 500 x 400,
  // needs a scaling by 2 both ways, and the third equals the frame again, so two transforms are
  // expected and the last holds a single entry.
  const Lines t = With(r.lines, "SO_DRAWATTR_TRANSFORM");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_NE(t[0].find("kind=0x0030 center=(0,0) offset=(0,0) scaleX=1000/500 scaleY=800/400"), std::string::npos) << t[0];
  EXPECT_NE(t[1].find("count=1 entries=[{kind=0x0001"), std::string::npos) << t[1];
}

TEST(Metafile, PaletteComesFirstAndMarksColours) {
  Bytes entries = {1, 2, 3, 0, 4, 5, 6, 0};
  const auto r = Trace(Placeable(Meta({Rec(0x00F7, {0x300, 2}, entries), Rec(0x0209, {}, Color(10, 20, 30))})));
  // Guards the fixed index below. The palette must be the second call of the trace, ahead of the
  // drawing.
  ASSERT_GE(r.lines.size(), 6u);
  EXPECT_NE(r.lines[1].find("SOBEGINPALETTE"), std::string::npos);
  EXPECT_EQ(With(r.lines, "SODEFINEPALETTEENTRY").size(), 2u);
  EXPECT_NE(Vector(r).find("SO_VECFLAG_PALETTE"), std::string::npos);
  // The colour bytes 10, 20 and 30 are 0x0A, 0x14 and 0x1E; with a palette defined the top byte
  // becomes 0x02 where the record had 0.
  EXPECT_NE(With(r.lines, "SO_DRAWATTR_TEXTCOLOR").at(0).find("0x021E140A"), std::string::npos);
}

TEST(Metafile, PointsGoOutInCallsOf128) {
  // The first word is the point count and the x and y pairs follow, so 300 points take 601 words.
  std::vector<uint16_t> polygon = {300};
  for (uint16_t i = 0; i < 300; ++i) {
    polygon.push_back(i);
    polygon.push_back(static_cast<uint16_t>(i * 2));
  }
  // Function 0x012E with 1 makes text start at the current point, so the text is expected as
  // SO_OBJ_TEXTHERE. The position words after the string are still part of the record.
  const auto r = Trace(Placeable(Meta({Rec(0x0324, polygon), Rec(0x012E, {1}), Rec(0x0521, {}, Text("abcde") + Bytes{0, 0, 0, 0})})));
  const Lines points = With(r.lines, "SO_OBJ_POINTS");
  ASSERT_EQ(points.size(), 3u);
  EXPECT_NE(points[0].find("count=512"), std::string::npos);
  EXPECT_NE(points[1].find("count=512"), std::string::npos);
  // A point takes 4 bytes, so the counts are in bytes: 128 points make 512, and the 300 - 2 * 128
  // = 44 left over make 176.
  EXPECT_NE(points[2].find("count=176"), std::string::npos);
  const Lines text = With(r.lines, "SO_OBJ_TEXTHERE");
  ASSERT_EQ(text.size(), 1u);
  EXPECT_NE(text[0].find("count=10 data={align=0 count=5}"), std::string::npos) << text[0];
  // No break after the current point moves.
  const auto moves = Trace(Placeable(Meta({Rec(0x0214, {1, 2}), Rec(0x0213, {3, 4})})));
  EXPECT_EQ(With(moves.lines, "SO_BREAK_VECTORRECORD").size(), 0u);
}

// Each record is read inside its length: what a short one lacks reads as
// zero and an oversized one is passed over to its end.
TEST(Metafile, RecordsStayInsideTheirLength) {
  // A rectangle's parameters run bottom, right, top, left, so {4, 3, 2, 1} must come out as left
  // 1, top 2, right 3, bottom 4. The two extra words lie inside the declared length; were they not
  // skipped, the polygon after them would be read from the wrong place.
  const Bytes oversized = Rec(0x041B, {4, 3, 2, 1, 0xEEEE, 0xEEEE});
  const Bytes polygon = Rec(0x0324, {2, 5, 6, 7, 8});
  const auto r = Trace(Placeable(Meta({oversized, polygon})));
  EXPECT_TRUE(r.faults.empty());
  EXPECT_NE(With(r.lines, "SO_OBJ_RECTANGLE").at(0).find("left=1 top=2 right=3 bottom=4"), std::string::npos);
  EXPECT_EQ(With(r.lines, "SO_OBJ_POLYSTART").size(), 1u);
  // A count beyond the record is cut to the points it holds.
  const auto cut = Trace(Placeable(Meta({Rec(0x0324, {60000, 5, 6, 7, 8})})));
  EXPECT_NE(With(cut.lines, "SO_OBJ_POLYSTART").at(0).find("count=2"), std::string::npos);
  // A 400-character text and 200 polygons in one record come out whole.
  const auto text = Trace(Placeable(Meta({Rec(0x0521, {}, Text(std::string(400, 'x')) + Bytes{0, 0, 0, 0})})));
  EXPECT_NE(With(text.lines, "SO_OBJ_TEXTAT").at(0).find(std::string(400, 'x')), std::string::npos);
  // The polygon count comes first, then one point count for each polygon, then the points of them
  // all in a single run: 200 times 3 points of 2 words, hence the factor 6.
  std::vector<uint16_t> poly = {200};
  for (int i = 0; i < 200; ++i) poly.push_back(3);
  for (int i = 0; i < 200 * 6; ++i) poly.push_back(static_cast<uint16_t>(i));
  const auto many = Trace(Placeable(Meta({Rec(0x0538, poly)})));
  EXPECT_TRUE(many.faults.empty());
  EXPECT_EQ(With(many.lines, "SO_OBJ_SUBPATHDONE").size(), 200u);
}

TEST(Metafile, DamagedRecordsEndTheDrawing) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  // A size of zero cannot lead on to a next record. The second case declares 20 words but holds 6,
  // and it leaves out the end record so that the file really stops inside the record.
  const Case cases[] = {
      {"zero size", Placeable(Meta({Rec(0x041B, {4, 3, 2, 1}), Rec(0x041B, {4, 3, 2, 1}, {}, 0)})), "SO_ERROR_BADDATA"},
      {"cut short", Placeable(Meta({Rec(0x041B, {4, 3, 2, 1}), Rec(0x0324, {3, 1, 2}, {}, 20)}, 0, false)), "SO_ERROR_TRUNCATED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = Trace(c.bytes);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    // Makes the index of the last line but one valid. The error must be reported just before the
    // closing break, not in place of it.
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_NE(r.lines[r.lines.size() - 2].find(c.error), std::string::npos) << r.lines[r.lines.size() - 2];
    EXPECT_NE(r.lines.back().find("SO_BREAK_EOF"), std::string::npos);
    // What was drawn before the damage stays, and in the first case the rectangle in the damaged
    // record is not drawn.
    EXPECT_EQ(With(r.lines, "SO_OBJ_RECTANGLE").size(), 1u);
  }
}

// A pen slot deleted and reused after a place: a return there selects the
// first pen again.
TEST(Metafile, AReturnSeesTheObjectsOfItsPlace) {
  // The two pens differ in width and colour, so their trace lines tell which one a selection
  // found. Both selections come after the marked place, which means a replay from there has to
  // repeat the pen lines in full.
  const Bytes bytes = Placeable(Meta({
      Rec(0x02FA, {0, 7, 0}, Color(255, 0, 0)),
      Rec(0x041B, {4, 3, 2, 1}),  // the place: after this break
      Rec(0x012D, {1}),
      Rec(0x041B, {4, 3, 2, 1}),
      Rec(0x01F0, {1}),
      Rec(0x02FA, {0, 9, 0}, Color(0, 0, 255)),
      Rec(0x012D, {1}),
      Rec(0x041B, {4, 3, 2, 1}),
  }));
  std::string error;
  auto plugin = sf::host::Plugin::Load(METAFILE_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  sf::host::MemoryFile file(bytes);
  sf::host::TraceSink sink;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&sink);
  // Stopping at each break is what lets the loop below take a bookmark between two records.
  doc.SetPolicy(sf::host::BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(1508, "a.wmf"));
  std::optional<sf::host::Bookmark> mark;
  sf::host::StepResult step = sf::host::StepResult::Stopped;
  while (step != sf::host::StepResult::Ended && step != sf::host::StepResult::Failed) {
    step = doc.Step();
    // The bookmark is taken once, at the first stop with one rectangle traced. By the end of the
    // reading the slot holds the second pen, so a return that kept the current table would select
    // width 9 where 7 belongs.
    if (!mark && With(sink.lines(), "SO_OBJ_RECTANGLE").size() == 1) mark = doc.Mark();
  }
  ASSERT_EQ(step, sf::host::StepResult::Ended);
  ASSERT_TRUE(mark.has_value());
  const Lines pens = With(sink.lines(), "SO_DRAWATTR_PEN");
  ASSERT_EQ(pens.size(), 2u);
  ASSERT_TRUE(doc.Restore(*mark));
  // The sink keeps adding to the same list after the return, so its length here separates the
  // replayed lines from those of the first pass.
  const size_t from = sink.lines().size();
  while (doc.Step() == sf::host::StepResult::Stopped) {
  }
  const Lines again(sink.lines().begin() + static_cast<std::ptrdiff_t>(from), sink.lines().end());
  EXPECT_EQ(With(again, "SO_DRAWATTR_PEN"), pens);
}

// The table grows by 128 slots when full; a growth refused under the
// allocation limit notes no object, says so once and reads on.
TEST(Metafile, ObjectTableGrowsOrReportsNoMemory) {
  std::vector<Bytes> records;
  // The pens have widths 0 to 128, so the width in the trace names the slot. 129 pens outrun one
  // step of 128 slots from the header's object count of 0, and selecting number 129 must find the
  // last pen, of width 128.
  for (int i = 0; i < 129; ++i) records.push_back(Rec(0x02FA, {0, static_cast<uint16_t>(i), 0}, Color(0, 0, 0)));
  records.push_back(Rec(0x012D, {129}));
  records.push_back(Rec(0x041B, {4, 3, 2, 1}));
  const auto grown = Trace(Placeable(Meta(records)));
  const Lines pens = With(grown.lines, "SO_DRAWATTR_PEN");
  ASSERT_EQ(pens.size(), 1u);
  EXPECT_NE(pens[0].find("widthX=128"), std::string::npos) << pens[0];

  // The header announces one object, so the second and the third pen both need a larger table.
  // Selecting number 2 then finds no object and traces no pen, while the rectangle after it is
  // still drawn.
  const Bytes small = Placeable(Meta({Rec(0x02FA, {0, 1, 0}, Color(0, 0, 0)), Rec(0x02FA, {0, 2, 0}, Color(0, 0, 0)),
                                      Rec(0x02FA, {0, 3, 0}, Color(0, 0, 0)), Rec(0x012D, {2}),
                                      Rec(0x041B, {4, 3, 2, 1})},
                                     1));
  std::string error;
  auto plugin = sf::host::Plugin::Load(METAFILE_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  sf::host::MemoryFile file(small);
  sf::host::TraceSink sink;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&sink);
  ASSERT_TRUE(doc.Open(1508, "a.wmf"));
  // Set after the open, so that the limit bears on the reading alone: 256 bytes above what is in
  // use now, too little for the table to grow.
  PlatformSetAllocLimit(PlatformLiveBytes() + 256);
  const sf::host::StepResult end = doc.ReadToEnd();
  // Put back before the checks, so that a check which ends the test early leaves no limit behind
  // for the tests that follow.
  PlatformSetAllocLimit(0);
  EXPECT_EQ(end, sf::host::StepResult::Ended);
  EXPECT_EQ(With(sink.lines(), "SOREPORTERROR").size(), 1u);
  EXPECT_NE(With(sink.lines(), "SOREPORTERROR").at(0).find("NOMEMORY"), std::string::npos);
  EXPECT_TRUE(With(sink.lines(), "SO_DRAWATTR_PEN").empty());
  EXPECT_EQ(With(sink.lines(), "SO_OBJ_RECTANGLE").size(), 1u);
}

// ---- SFSTREAMSECTION called directly, as a host announcing the section
// again at every return does ----

std::vector<std::string> g_calls;
// This and the other Keep routines are plain functions handed over as pointers, so they can carry
// no state and share g_calls. Their text is what the announcements are compared by.
int16_t KeepSectionType(uint16_t type, uint32_t, uint32_t) {
  g_calls.push_back("type " + std::to_string(type));
  return 0;
}
int16_t KeepBeginPalette(uint32_t, uint32_t) {
  g_calls.push_back("palette");
  return 0;
}
int16_t KeepEntry(uint16_t r, uint16_t g, uint16_t b, uint32_t, uint32_t) {
  g_calls.push_back("entry " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b));
  return 0;
}
int16_t KeepEndPalette(uint32_t, uint32_t) {
  g_calls.push_back("palette end");
  return 0;
}
// Fields left out of this text are not compared. The background is included because a record can
// change it as well as the frame.
int16_t KeepHeader(const SoVectorHeader* h, uint32_t, uint32_t) {
  g_calls.push_back("frame " + std::to_string(h->left) + "," + std::to_string(h->top) + "," +
                    std::to_string(h->right) + "," + std::to_string(h->bottom) + " units " +
                    std::to_string(h->xUnitsPerInch) + "," + std::to_string(h->yUnitsPerInch) + " flags " +
                    std::to_string(h->flags) + " background " + std::to_string(h->background));
  return 0;
}
// Answers 1 at the end of the file and 0 at other breaks, so one streamRead call runs through the
// whole section.
int16_t AnswerBreak(uint16_t code, uint32_t, uint32_t, uint32_t) { return code == SO_BREAK_EOF ? 1 : 0; }

// The announcements of one open, each after a full read: the first and
// the later ones must be the same, whatever the records of the pre-scan
// did to the frame.
std::vector<Lines> Announcements(const Bytes& bytes, int times) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(METAFILE_PLUGIN, &error);
  // An ASSERT needs a function returning void, so the failure is noted here and an empty list
  // returned; the caller's check on the number of announcements then stops the case.
  EXPECT_TRUE(plugin) << error;
  if (!plugin) return {};
  const sf::host::EntryPoints& e = plugin->entry();
  sf::host::MemoryFile file(bytes);
  const uint16_t inst = e.allocProc();
  void* stream = nullptr;
  e.localUp(file.c(), &stream, inst);
  e.setSortN(SO_SETSECTIONTYPE, reinterpret_cast<SoRoutine>(&KeepSectionType), inst);
  e.setSortN(SO_BEGINPALETTE, reinterpret_cast<SoRoutine>(&KeepBeginPalette), inst);
  e.setSortN(SO_DEFINEPALETTEENTRY, reinterpret_cast<SoRoutine>(&KeepEntry), inst);
  e.setSortN(SO_ENDPALETTE, reinterpret_cast<SoRoutine>(&KeepEndPalette), inst);
  e.setSortN(SO_DEFINEVECTOR, reinterpret_cast<SoRoutine>(&KeepHeader), inst);
  e.setSortN(SO_BREAK, reinterpret_cast<SoRoutine>(&AnswerBreak), inst);
  std::vector<Lines> out;
  EXPECT_EQ(e.streamOpen(stream, 1508, "", nullptr, inst), 0);
  // Sized by what the plugin declares for its saved state. The copy is taken right after the open
  // and before a section call, so it holds nothing that announcing or reading has changed.
  std::vector<uint8_t> start(plugin->info().saveDataSize);
  e.streamTell(stream, inst);
  e.getData(start.data(), inst);
  for (int i = 0; i < times; ++i) {
    // The section's start given back, then announced: a return to it.
    e.setData(start.data(), inst);
    EXPECT_EQ(e.streamSeek(stream, inst), 0);
    // Cleared just before the announcement and copied out before the read, so a list holds the
    // calls of one streamSection alone.
    g_calls.clear();
    EXPECT_EQ(e.streamSection(stream, inst), 0);
    out.push_back(g_calls);
    // Reads to the end so that the records have done their changes to the filter's state before
    // the next round gives the start back.
    EXPECT_EQ(e.streamRead(stream, inst), 0);
  }
  // Undoes the setup in reverse: the stream is closed, then the file side taken down, and the
  // instance freed last because the calls before it still use it.
  e.streamClose(stream, inst);
  void* back = nullptr;
  e.localDown(stream, &back, inst);
  e.freeProc(inst);
  return out;
}

TEST(Metafile, AnnouncingTheSectionAgainGivesTheSameHeader) {
  const Bytes entries = {1, 2, 3, 0, 4, 5, 6, 0};
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"origin, then extent", Placeable(Meta({Rec(0x020B, {50, 100}), Rec(0x020C, {200, 300})}))},
      {"extent, then origin", Placeable(Meta({Rec(0x020C, {200, 300}), Rec(0x020B, {50, 100})}))},
      {"extent, then a y-up map mode",
       Placeable(Meta({Rec(0x020C, {200, 300}), Rec(0x0103, {2}), Rec(0x020B, {0xFFD8, 10})}))},
      // Started from the first one's frame, turned by mode 2, a second
      // pre-scan would take the extent from another origin.
      {"a y-up mode, then an extent", Placeable(Meta({Rec(0x0103, {2}), Rec(0x0103, {8}), Rec(0x020C, {200, 300})}))},
      {"a y-up extent", Placeable(Meta({Rec(0x0103, {8}), Rec(0x020C, {0xFF38, 300}), Rec(0x020B, {30, 20})}))},
      {"palette and background", Placeable(Meta({Rec(0x00F7, {0x300, 2}, entries), Rec(0x0201, {}, Color(9, 8, 7)),
                                                 Rec(0x0102, {2})}))},
      {"plain", Meta({Rec(0x0103, {4}), Rec(0x041B, {4, 3, 2, 1})})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first announcement follows the open, the second and third a full read, so a change that
    // builds up from round to round shows as well.
    const std::vector<Lines> a = Announcements(c.bytes, 3);
    ASSERT_EQ(a.size(), 3u);
    // Without this, three empty lists would compare equal and the case would pass with nothing
    // announced.
    ASSERT_FALSE(a[0].empty());
    EXPECT_EQ(a[1], a[0]);
    EXPECT_EQ(a[2], a[0]);
  }
}

}  // namespace
