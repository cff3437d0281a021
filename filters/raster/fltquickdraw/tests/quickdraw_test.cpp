// Macintosh pictures: the bitmap header each kind of bitmap opcode gives,
// the pixels against the pictures' source images, bands, blank rows below
// the bitmap, the opcode walk, and pictures that are damaged or cut.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/image.hpp"
#include "sf/host/trace.hpp"
#include "support/byte_writer.hpp"
#include "support/trace_text.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using sf::host::BreakPolicy;
using sf::host::Image;
using sf::host::SectionImage;
using sf::host::StepResult;
using sftest::ByteWriter;
using sftest::Order;

constexpr uint16_t kPict1 = 1510;
constexpr uint16_t kPict2 = 1506;
constexpr uint16_t kEmbedded = 5004;

Bytes Fixture(const std::string& name) {
  std::ifstream in(fs::path(QUICKDRAW_FIXTURE_DIR) / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::shared_ptr<sf::host::Plugin> Plugin() {
  static const std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    auto p = sf::host::Plugin::Load(QUICKDRAW_PLUGIN, &error);
    EXPECT_TRUE(p) << error;
    return p;
  }();
  return plugin;
}

struct Picture {
  std::vector<SectionImage> images;
  sf::host::TraceSink trace;
  StepResult end = StepResult::Failed;
  int16_t failureCode = 0;
  std::vector<std::string> Lines(std::initializer_list<std::string_view> calls) const {
    return sftest::TraceLinesOf(trace.lines(), calls);
  }
};

// The picture read through the host with the trace and the image sink.
std::unique_ptr<Picture> Read(const Bytes& bytes, uint16_t fileId, BreakPolicy policy = BreakPolicy::Sections()) {
  auto picture = std::make_unique<Picture>();
  sf::host::MemoryFile file(bytes);
  sf::host::ImageSink images;
  {
    sf::host::Document doc(Plugin(), file);
    doc.SetPolicy(policy);
    doc.AddSink(&picture->trace);
    doc.AddSink(&images);
    EXPECT_TRUE(doc.Open(fileId, "picture.pict")) << doc.message();
    picture->end = doc.ReadToEnd();
    picture->failureCode = doc.failureCode();
    doc.Close();
  }
  images.Finish();
  picture->images = images.images();
  return picture;
}

int16_t OpenResult(const Bytes& bytes, uint16_t fileId = kPict2) {
  const auto r = sf::host::TraceDocument(QUICKDRAW_PLUGIN, bytes, fileId);
  return r.opened ? 0 : r.openResult;
}

Image Expected(const std::string& name) {
  std::string error;
  auto image = sf::host::ReadImage(fs::path(QUICKDRAW_FIXTURE_DIR) / name, &error);
  EXPECT_TRUE(image) << name << ": " << error;
  return image ? *image : Image{};
}

// How the trace shows a row: its bytes, or over 64 bytes their size and hash.
std::string RowLine(const Bytes& row) {
  if (row.size() > 64) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : row) {
      h ^= b;
      h *= 0x100000001b3ull;
    }
    char hex[24];
    std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(h));
    return "SOEMITSCANLINES bytes=" + std::to_string(row.size()) + " fnv1a=0x" + hex;
  }
  std::string hex;
  char b[4];
  for (uint8_t v : row) {
    std::snprintf(b, sizeof b, hex.empty() ? "%02X" : " %02X", v);
    hex += b;
  }
  return "SOEMITSCANLINES bytes=" + std::to_string(row.size()) + " pixels=[" + hex + "]";
}

std::string HeaderOf(const Picture& p) {
  const auto lines = p.Lines({"SODEFINEBITMAP"});
  return lines.empty() ? "" : lines.front();
}

// Each kind of bitmap, its header and its pixels as its source image has
// them (the rows below the bitmap blank).
TEST(QuickDraw, BitmapsAsTheirSourceImages) {
  struct Case {
    const char* picture;
    uint16_t fileId;
    const char* header;  // what the bitmap header must say
    const char* source;
    size_t palette;
  };
  const Case cases[] = {
      {"pict1-576x720.pict", kPict1,
       "flags=0x0044(SO_BITMAP_MONO|SO_BITMAP_MINISWHITE) width=576 height=720 bandWidth=576 linesPerBand=1 "
       "bitsPerPixel=1 one=1 xResolution=72 yResolution=72",
       "pict1-576x720.png", 0},
      {"pict1-macbinary.pict", kPict1, "width=64 height=24", "pict1-macbinary.png", 0},
      {"indexed1.pict", kPict2, "flags=0x0008(SO_BITMAP_PALETTE) width=64 height=12 bandWidth=64 linesPerBand=1 "
       "bitsPerPixel=1 one=1 xResolution=72 yResolution=72", "indexed1.png", 2},
      // 2-bit pixels in 4-bit nibbles
      {"indexed2.pict", kPict2, "width=40 height=9 bandWidth=40 linesPerBand=1 bitsPerPixel=4", "indexed2.png", 4},
      {"indexed4.pict", kPict2, "width=24 height=10 bandWidth=24 linesPerBand=1 bitsPerPixel=4", "indexed4.png", 16},
      {"indexed4-unpacked.pict", kPict2, "width=12 height=5", "indexed4-unpacked.png", 16},
      {"indexed8-region.pict", kPict2, "width=12 height=9 bandWidth=12 linesPerBand=1 bitsPerPixel=8",
       "indexed8-region.png", 256},
      {"indexed8-bands.pict", kPict2, "width=16 height=200", "indexed8-bands.png", 256},
      {"indexed8-taller.pict", kPict2, "width=260 height=31", "indexed8-taller.png", 256},
      {"netpbm-indexed8.pict", kPict2, "width=37 height=11", "c200.png", 18},
      {"im-indexed8.pict", kPict2, "width=37 height=11", "c200.png", 18},
      {"embedded-v2.pic", kEmbedded, "width=20 height=7 bandWidth=20 linesPerBand=1 bitsPerPixel=4",
       "embedded-v2.png", 16},
      {"direct16-pack1.pict", kPict2,
       "flags=0x0010(SO_BITMAP_RGB) width=20 height=6 bandWidth=20 linesPerBand=1 bitsPerPixel=24 one=1 "
       "xResolution=0 yResolution=0",
       "direct16-pack1.png", 0},
      {"direct16-pack3.pict", kPict2, "width=150 height=7", "direct16-pack3.png", 0},
      {"direct16-pack0.pict", kPict2, "width=33 height=5", "direct16-pack0.png", 0},
      {"direct32-pack1.pict", kPict2, "width=9 height=4", "direct32-pack1.png", 0},
      {"direct32-pack2.pict", kPict2, "width=17 height=5", "direct32-pack2.png", 0},
      {"direct32-pack4.pict", kPict2, "width=70 height=6", "direct32-pack4.png", 0},
      {"direct32-alpha.pict", kPict2, "width=40 height=5", "direct32-alpha.png", 0},
      {"direct32-region-bands.pict", kPict2, "width=12 height=30", "direct32-region-bands.png", 0},
      {"direct32-vectors.pict", kPict2, "width=21 height=8", "direct32-vectors.png", 0},
      {"im-direct32.pict", kPict2, "width=37 height=11", "c200.png", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    const auto p = Read(Fixture(c.picture), c.fileId);
    EXPECT_EQ(p->end, StepResult::Ended);
    EXPECT_NE(HeaderOf(*p).find(c.header), std::string::npos) << HeaderOf(*p);
    EXPECT_EQ(p->Lines({"SODEFINEPALETTEENTRY"}).size(), c.palette);
    EXPECT_TRUE(p->Lines({"SOREPORTERROR"}).empty());
    // one section, its rows in one run of scan-line breaks
    EXPECT_EQ(p->Lines({"SOSETSECTIONTYPE"}).size(), 1u);
    EXPECT_EQ(p->Lines({"SOBREAK"}).back(), "SOBREAK code=SO_BREAK_EOF info=0");
    ASSERT_EQ(p->images.size(), 1u);
    const Image got = sf::host::ToRgb(p->images[0].image);
    const Image want = Expected(c.source);
    EXPECT_TRUE(p->images[0].complete) << p->images[0].Describe();
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    EXPECT_TRUE(got.pixels == want.pixels);
  }
}

// Two stacked opcodes of 100 rows are one bitmap of 200 rows; a frame
// taller than its bitmap ends in zero rows.
TEST(QuickDraw, BandsAndBlankRows) {
  const auto bands = Read(Fixture("indexed8-bands.pict"), kPict2);
  EXPECT_EQ(bands->Lines({"SOEMITSCANLINES"}).size(), 200u);
  EXPECT_EQ(bands->Lines({"SOBREAK"}).size(), 200u);
  EXPECT_EQ(bands->Lines({"SOBREAK"})[100], "SOBREAK code=SO_BREAK_SCANLINE info=0");

  const auto taller = Read(Fixture("indexed8-taller.pict"), kPict2);
  const auto rows = taller->Lines({"SOEMITSCANLINES"});
  ASSERT_EQ(rows.size(), 31u);
  for (size_t i = 20; i < 31; ++i) EXPECT_EQ(rows[i], RowLine(Bytes(260, 0))) << i;
  EXPECT_NE(rows[19], RowLine(Bytes(260, 0)));
}

// An embedded picture is read as its version says: version 2 with word
// opcodes and its colour table, version 1 with byte opcodes.
TEST(QuickDraw, AnEmbeddedPictureTakesItsKindFromItsVersion) {
  const auto v2 = Read(Fixture("embedded-v2.pic"), kEmbedded);
  EXPECT_EQ(v2->Lines({"SODEFINEPALETTEENTRY"}).size(), 16u);
  // the same picture as a file of its own
  Bytes file(512, 0);
  const Bytes embedded = Fixture("embedded-v2.pic");
  file.insert(file.end(), embedded.begin(), embedded.end());
  EXPECT_EQ(Read(file, kPict2)->trace.lines(), v2->trace.lines());
  // a version 1 picture without its file header
  const Bytes pict1 = Fixture("pict1-macbinary.pict");
  const Bytes bare(pict1.begin() + 640, pict1.end());
  EXPECT_EQ(Read(bare, kEmbedded)->Lines({"SOEMITSCANLINES"}), Read(pict1, kPict1)->Lines({"SOEMITSCANLINES"}));
  // every kind is named as the first
  for (uint16_t id : {kPict1, kPict2, kEmbedded}) {
    const auto r = sf::host::TraceDocument(QUICKDRAW_PLUGIN, id == kEmbedded ? embedded : id == kPict1 ? pict1 : file, id);
    EXPECT_TRUE(r.opened) << id;
    EXPECT_EQ(std::string(r.openInfo.typeName), "Macintosh PICT") << id;
    EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
  }
}

// ---- pictures built here: one 8-bit pixel map of rows given as stored ----

struct Spec {
  uint16_t opcode = 0x98;
  uint16_t rowBytes = 16;
  int16_t top = 0, bottom = 2;            // the bitmap's bounds
  int16_t frameTop = 0, frameBottom = 2;  // the picture frame
  uint16_t pixelSize = 8;
  uint16_t packType = 0;
  Bytes before;  // opcodes before the bitmap
  std::vector<Bytes> rows;
};

void Rect(ByteWriter& w, int16_t top, int16_t left, int16_t bottom, int16_t right) {
  w.SignedWord(top).SignedWord(left).SignedWord(bottom).SignedWord(right);
}

// The pixel map of a 0x98 or 0x9A opcode, its colour table (2 entries) for
// 0x98, rectangles and mode.
void PixelMapOpcode(ByteWriter& w, const Spec& s) {
  const bool direct = s.opcode == 0x9A || s.opcode == 0x9B;
  w.Word(s.opcode);
  if (direct) w.Dword(0xFF);
  w.Word(static_cast<uint16_t>(0x8000 | s.rowBytes));
  const auto width = static_cast<int16_t>(s.rowBytes * 8 / (s.pixelSize == 0 ? 1 : s.pixelSize));
  Rect(w, s.top, 0, s.bottom, width);
  w.Word(0).Word(s.packType).Dword(0).Dword(0x00480000).Dword(0x00480000);
  w.Word(direct ? 16 : 0).Word(s.pixelSize).Word(direct ? 3 : 1).Word(direct ? 8 : s.pixelSize);
  w.Dword(0).Dword(0).Dword(0);
  if (!direct) {
    w.Dword(0).Word(0).Word(1);
    w.Word(0).Word(0xFFFF).Word(0xFFFF).Word(0xFFFF);
    w.Word(1).Word(0).Word(0).Word(0);
  }
  Rect(w, s.top, 0, s.bottom, width);
  Rect(w, s.top, 0, s.bottom, width);
  w.Word(0);
}

Bytes Build(const Spec& s, const std::vector<Spec>& more = {}) {
  ByteWriter w(Order::Big);
  w.Fill(512).Word(0);
  Rect(w, s.frameTop, 0, s.frameBottom, 16);
  w.Word(0x0011).Word(0x02FF).Word(0x0C00).Fill(24);
  w.Bytes(s.before).Align(2);
  for (const Spec* band : [&] {
         std::vector<const Spec*> all{&s};
         for (const Spec& m : more) all.push_back(&m);
         return all;
       }()) {
    PixelMapOpcode(w, *band);
    for (const Bytes& row : band->rows) w.Bytes(row);
    w.Align(2);
  }
  w.Word(0x00FF);
  return w.bytes();
}

// A packed 16-byte row of one value: a count of 2, a run of 16.
Bytes Run16(uint8_t v) { return {2, 0xF1, v}; }

std::vector<std::string> RowsOf(const Bytes& bytes) {
  return sftest::TraceLinesOf(sf::host::TraceDocument(QUICKDRAW_PLUGIN, bytes, kPict2).lines, {"SOEMITSCANLINES"});
}

TEST(QuickDraw, TheBuiltPictureReads) {
  Spec s;
  s.rows = {Run16(1), Run16(2)};
  EXPECT_EQ(RowsOf(Build(s)), (std::vector<std::string>{RowLine(Bytes(16, 1)), RowLine(Bytes(16, 2))}));
}

// What the open refuses (-7) and what it still reads.
TEST(QuickDraw, WhatTheOpenRefuses) {
  struct Case {
    const char* what;
    Spec spec;
    int16_t result;
  };
  auto spec = [](auto edit) {
    Spec s;
    s.rows = {Run16(1), Run16(2)};
    edit(s);
    return s;
  };
  const Case cases[] = {
      {"a frame of no rows", spec([](Spec& s) { s.frameBottom = 0; }), -7},
      {"a frame upside down", spec([](Spec& s) { s.frameTop = 5; }), -7},
      {"a width of 65536", spec([](Spec& s) { s.pixelSize = 1, s.rowBytes = 0x2000; }), -7},
      {"a width of 65528", spec([](Spec& s) { s.pixelSize = 1, s.rowBytes = 0x1FFF; }), 0},
      {"3-bit pixels", spec([](Spec& s) { s.pixelSize = 3; }), -7},
      {"8-bit direct pixels", spec([](Spec& s) { s.opcode = 0x9A; }), -7},
      {"a dither pattern first", spec([](Spec& s) { s.before = {0x00, 0x12, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                0, 0, 0, 0, 0, 0}; }), 0},
      {"a full pixel pattern first", spec([](Spec& s) { s.before = {0x00, 0x12, 0x00, 0x01}; }), -7},
      // a 32-bit length up to the end of the file, and one past it
      {"long data past the end", spec([](Spec& s) { s.before = {0x82, 0x00, 0x00, 0x01, 0x00, 0x00}; }), -7},
      {"an end of picture first", spec([](Spec& s) { s.before = {0x00, 0xFF}; }), -7},
      {"a 0xFF00 opcode", spec([](Spec& s) { s.before = {0xFF, 0x00, 0x00, 0x00, 0x00, 0x02, 1, 2}; }), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenResult(Build(c.spec)), c.result) << c.what;

  Spec s;
  s.rows = {Run16(1)};
  Bytes bytes = Build(s);
  // not the version first
  Bytes noVersion = bytes;
  noVersion[522 + 1] = 0x12;
  EXPECT_EQ(OpenResult(noVersion), -7);
  // no bitmap before the data ends: a cut in the opcodes before it, and
  // opcodes that run to the end without an end of picture
  EXPECT_EQ(OpenResult(Bytes(bytes.begin(), bytes.begin() + 540)), -7);
  Bytes comments(bytes.begin(), bytes.begin() + 552);
  for (int i = 0; i < 40; ++i) comments.insert(comments.end(), {0x00, 0xA1, 0x00, 0x01, 0x00, 0x02, 'a', 'b'});
  EXPECT_EQ(OpenResult(comments), -7);
  // a PICT 1 file read as PICT 2, and the other way round
  EXPECT_EQ(OpenResult(Fixture("pict1-macbinary.pict"), kPict2), -7);
  EXPECT_EQ(OpenResult(Fixture("indexed1.pict"), kPict1), -7);
  EXPECT_EQ(OpenResult(Fixture("indexed1.pict"), 1500), -1);
}

// Rows: a count beyond what the row takes is passed over whole, a count
// that ends early leaves the rest of the row 0 (not the row before), and a
// count above four times the width is damage.
TEST(QuickDraw, PackedRowCounts) {
  Spec s;
  s.bottom = s.frameBottom = 3;
  // 16 bytes of 7, then a run of 8 more that the row cannot take
  s.rows = {{4, 0xF1, 7, 0xF9, 9}, {2, 0xFD, 5}, Run16(3)};
  EXPECT_EQ(RowsOf(Build(s)), (std::vector<std::string>{RowLine(Bytes(16, 7)),
                                                         RowLine({5, 5, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                                                         RowLine(Bytes(16, 3))}));
  // a literal longer than the row
  s.rows = {{18, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, Run16(3), Run16(4)};
  EXPECT_EQ(RowsOf(Build(s))[1], RowLine(Bytes(16, 3)));

  s.rows = {Run16(1), {65, 0xF1, 7}, Run16(3)};
  const auto p = Read(Build(s), kPict2);
  EXPECT_EQ(p->end, StepResult::Failed);
  EXPECT_EQ(p->failureCode, -1);
  EXPECT_EQ(p->Lines({"SOREPORTERROR"}), (std::vector<std::string>{"SOREPORTERROR error=SO_ERROR_BADDATA"}));
  EXPECT_EQ(p->Lines({"SOEMITSCANLINES"}).size(), 1u);
}

// An opcode whose bounds hold no rows counts as none: the band after it
// goes on; a band of another kind ends the bitmap, and blank rows fill
// the frame.
TEST(QuickDraw, BandsOfNoRowsAndOfAnotherKind) {
  Spec first;
  first.bottom = 0;
  first.frameBottom = 2;
  Spec second;
  second.top = 0;
  second.bottom = 2;
  second.rows = {Run16(4), Run16(5)};
  EXPECT_EQ(RowsOf(Build(first, {second})), (std::vector<std::string>{RowLine(Bytes(16, 4)), RowLine(Bytes(16, 5))}));

  Spec one;
  one.bottom = 1;
  one.frameBottom = 3;
  one.rows = {Run16(4)};
  Spec direct;
  direct.opcode = 0x9A;
  direct.pixelSize = 32;
  direct.rowBytes = 64;
  direct.bottom = 2;
  direct.rows = {{2, 0xC1, 9}, {2, 0xC1, 9}};
  EXPECT_EQ(RowsOf(Build(one, {direct})),
            (std::vector<std::string>{RowLine(Bytes(16, 4)), RowLine(Bytes(16, 0)), RowLine(Bytes(16, 0))}));
}

// A cut picture still delivers its frame's rows (the missing bytes read as
// the end value), and a picture whose frame is far beyond its data ends
// with the truncation report.
TEST(QuickDraw, CutPicturesEndCleanly) {
  const Bytes whole = Fixture("direct32-pack4.pict");
  for (size_t cut : {whole.size() - 300, whole.size() - 2}) {
    const auto p = Read(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)), kPict2);
    EXPECT_EQ(p->end, StepResult::Ended) << cut;
    EXPECT_EQ(p->Lines({"SOEMITSCANLINES"}).size(), 6u) << cut;
  }
  Spec s;
  s.frameBottom = 30000;
  s.rowBytes = 4000;
  s.rows = {{0x00, 0x02, 0x81, 7}};
  const auto p = Read(Build(s), kPict2);
  EXPECT_EQ(p->end, StepResult::Ended);
  EXPECT_EQ(p->Lines({"SOREPORTERROR"}), (std::vector<std::string>{"SOREPORTERROR error=SO_ERROR_TRUNCATED"}));
  EXPECT_LT(p->Lines({"SOEMITSCANLINES"}).size(), 30000u);
}

// A return to a place in the bitmap's rows after blank rows were read
// delivers the bitmap's rows again, and one inside a band continues it.
TEST(QuickDraw, ReturnsIntoTheBitmapAfterBlankRows) {
  for (const char* name : {"indexed8-taller.pict", "direct32-region-bands.pict"}) {
    SCOPED_TRACE(name);
    sf::host::MemoryFile file(Fixture(name));
    sf::host::TraceSink first;  // what the reads after each return add too
    sf::host::Document doc(Plugin(), file);
    doc.AddSink(&first);
    doc.SetPolicy(BreakPolicy::Every());
    ASSERT_TRUE(doc.Open(kPict2, name));
    std::vector<sf::host::Bookmark> marks;
    StepResult step = StepResult::Stopped;
    while (step == StepResult::Stopped) {
      if (auto mark = doc.Mark()) marks.push_back(*mark);
      step = doc.Step();
    }
    ASSERT_EQ(step, StepResult::Ended);
    const auto all = sftest::TraceLinesOf(first.lines(), {"SOEMITSCANLINES"});
    for (size_t at : {size_t{5}, size_t{10}, size_t{19}, size_t{27}}) {
      ASSERT_LT(at, marks.size());
      const size_t before = sftest::TraceLinesOf(first.lines(), {"SOEMITSCANLINES"}).size();
      ASSERT_TRUE(doc.Restore(marks[at])) << doc.message();
      while (doc.Step() == StepResult::Stopped) {
      }
      const auto rows = sftest::TraceLinesOf(first.lines(), {"SOEMITSCANLINES"});
      EXPECT_EQ(std::vector<std::string>(rows.begin() + static_cast<std::ptrdiff_t>(before), rows.end()),
                std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(at), all.end()))
          << at;
    }
  }
}

}  // namespace
