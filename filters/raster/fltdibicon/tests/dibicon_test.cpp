// What the shared checks and the golden traces do not pin down: the
// description of each kind of image, the rows of run-length codes, the
// refusals, icon images passed over and a return into an earlier image.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using sf::host::TraceDocument;

Bytes Fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(DIBICON_FIXTURE_DIR) / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const sf::host::TraceResult& r, std::initializer_list<std::string> names) {
  return sftest::TraceLinesOf(r.lines, names);
}

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A bitmap file of the given information header fields, with a 16-entry
// palette and a few bytes of pixels.
Bytes Bitmap(int32_t width, int32_t height, uint16_t bits, uint32_t coding, uint32_t headerSize = 40) {
  Bytes b(14 + 40 + 64 + 64, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 10, 14 + 40 + 64);
  Put32(b, 14, headerSize);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, bits);
  Put32(b, 30, coding);
  Put32(b, 46, 16);
  return b;
}

TEST(DibIcon, DescribesEveryKind) {
  struct Case {
    const char* file;
    uint16_t fileId;
    const char* header;  // the part of SODEFINEBITMAP that matters
    size_t paletteEntries;
    const char* typeName;
  };
  const Case cases[] = {
      // colours used 0 at 1 bit: 2 entries
      {"small-pal1.bmp", 1500, "flags=0x0009(SO_BITMAP_BOTTOMUP|SO_BITMAP_PALETTE) width=13 height=7 bandWidth=13 linesPerBand=1 bitsPerPixel=1", 2, "Windows Bitmap"},
      {"small-pal2.bmp", 1500, "width=13 height=7 bandWidth=13 linesPerBand=1 bitsPerPixel=2", 4, "Windows Bitmap"},
      {"small-rgb24.bmp", 1500, "flags=0x0021(SO_BITMAP_BOTTOMUP|SO_BITMAP_BGR) width=13 height=7 bandWidth=13 linesPerBand=1 bitsPerPixel=24", 0, "Windows Bitmap"},
      {"small-rgb16.bmp", 1500, "flags=0x0021(SO_BITMAP_BOTTOMUP|SO_BITMAP_BGR) width=13 height=7 bandWidth=13 linesPerBand=1 bitsPerPixel=24", 0, "Windows Bitmap"},
      // a negative height: rows top first
      {"small-topdown.bmp", 1500, "flags=0x0008(SO_BITMAP_PALETTE) width=6 height=4", 16, "Windows Bitmap"},
      {"small-os2.bmp", 1514, "width=5 height=3 bandWidth=5 linesPerBand=1 bitsPerPixel=8", 256, "OS/2 Bitmap"},
      // Corel Draw 2.x: 33 x 11 less one each way
      {"corel2.cdr", 1520, "flags=0x0004(SO_BITMAP_MONO) width=32 height=10", 0, "Corel Draw 2.x"},
      {"corel3.cdr", 1521, "width=13 height=7 bandWidth=13 linesPerBand=1 bitsPerPixel=4", 16, "Corel Draw 3.0"},
      {"corel4.cdr", 1537, "width=5 height=3 bandWidth=5 linesPerBand=1 bitsPerPixel=4", 16, "Windows Bitmap"},
      {"winword.bin", 5003, "flags=0x0004(SO_BITMAP_MONO) width=20 height=4", 0, "WinWord Bitmap"},
      {"picture.wmf", 5005, "width=4 height=2 bandWidth=4 linesPerBand=1 bitsPerPixel=8", 4, "Windows Bitmap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto r = TraceDocument(DIBICON_PLUGIN, Fixture(c.file), c.fileId);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.end, sf::host::StepResult::Ended);
    EXPECT_TRUE(r.faults.empty());
    EXPECT_EQ(std::string(r.openInfo.typeName), c.typeName);
    EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
    const auto defines = Lines(r, {"SODEFINEBITMAP"});
    ASSERT_EQ(defines.size(), 1u);
    EXPECT_NE(defines[0].find(c.header), std::string::npos) << defines[0];
    EXPECT_EQ(Lines(r, {"SODEFINEPALETTEENTRY"}).size(), c.paletteEntries);
  }
}

TEST(DibIcon, RowsOfEachCoding) {
  struct Case {
    const char* file;
    std::vector<std::string> rows;  // SOEMITSCANLINES lines, in file order
  };
  const Case cases[] = {
      // a row ending at its width, a run, a delta two lines down to column
      // 4, then the end of the bitmap
      {"small-rle8.bmp",
       {"bytes=8 pixels=[01 01 01 01 02 03 04 05]", "bytes=8 pixels=[06 06 06 06 06 06 06 06]",
        "bytes=8 pixels=[07 07 00 00 00 00 00 00]", "bytes=8 pixels=[00 00 00 00 00 00 00 00]",
        "bytes=8 pixels=[00 00 00 00 00 00 00 00]", "bytes=8 pixels=[09 09 09 00 00 00 00 00]"}},
      {"small-rle4.bmp",
       {"bytes=4 pixels=[12 12 13 45]", "bytes=4 pixels=[AB AB AB AB]", "bytes=4 pixels=[00 00 00 00]",
        "bytes=4 pixels=[00 0C D0 00]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto r = TraceDocument(DIBICON_PLUGIN, Fixture(c.file), 1500);
    ASSERT_TRUE(r.opened);
    auto rows = Lines(r, {"SOEMITSCANLINES"});
    for (auto& row : rows) row = row.substr(row.find(' ') + 1);
    EXPECT_EQ(rows, c.rows);
  }
  // 16 bits at an odd width: 2 padding bytes a row, 24-bit rows delivered.
  const auto r16 = TraceDocument(DIBICON_PLUGIN, Fixture("small-rgb16.bmp"), 1500);
  const auto rows16 = Lines(r16, {"SOEMITSCANLINES"});
  ASSERT_EQ(rows16.size(), 7u);
  EXPECT_NE(rows16[1].find("bytes=39"), std::string::npos);
  // 5-6-5 by masks, each component widened by repeating its bits.
  const auto r565 = TraceDocument(DIBICON_PLUGIN, Fixture("small-rgb16-565.bmp"), 1500);
  const auto rows565 = Lines(r565, {"SOEMITSCANLINES"});
  ASSERT_EQ(rows565.size(), 5u);
  // row 1, pixel 0: red 0, green 9 (6 bits) -> 0x24, blue 1 (5 bits) -> 0x08
  EXPECT_NE(rows565[1].find("pixels=[08 24 00"), std::string::npos) << rows565[1];
}

TEST(DibIcon, RefusesWhatItCannotDeliver) {
  struct Case {
    const char* what;
    Bytes bytes;
    int16_t result;
  };
  Bytes noImages = Fixture("three.ico");
  Put16(noImages, 4, 0);
  Bytes pngOnly = Fixture("three.ico");
  Put16(pngOnly, 4, 1);
  Put32(pngOnly, 6 + 12, 6 + 16 * 4 + 0);
  pngOnly[6 + 16 * 4] = 0x89;  // the first image made a PNG one
  const Case cases[] = {
      {"3 bits", Bitmap(4, 4, 3, 0), -2},
      {"RLE8 at 4 bits", Bitmap(4, 4, 4, 1), -2},
      {"RLE4 at 8 bits", Bitmap(4, 4, 8, 2), -2},
      {"coding 4 (JPEG)", Bitmap(4, 4, 24, 4), -2},
      {"masks at 8 bits", Bitmap(4, 4, 8, 3), -2},
      {"negative width", Bitmap(-4, 4, 8, 0), -2},
      {"width beyond 16 bits", Bitmap(70000, 4, 8, 0), -2},
      {"height beyond 16 bits", Bitmap(4, -70000, 8, 0), -2},
      {"a 108-byte header", Bitmap(4, 4, 8, 0, 108), -2},
      // run-length codes of 25 million pixels in a few bytes
      {"RLE8 of 5000 x 5000 pixels", Bitmap(5000, 5000, 8, 1), -2},
      // and of 60000 narrow lines
      {"RLE4 of 5 x 60000 pixels", Bitmap(5, 60000, 4, 2), -2},
      {"an icon of no images", noImages, -3},
      {"an icon of PNG images only", pngOnly, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t id = c.result == -3 ? 1515 : 1500;
    const auto r = TraceDocument(DIBICON_PLUGIN, c.bytes, id);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.openResult, c.result);
  }
  // A picture whose lines take no bytes (a fuzzer's: 65280 lines from 35).
  const Bytes noLineBytes = {0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x7e, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0xfe,
                             0xff, 0xff, 0xfb, 0x00, 0x04, 0x00, 0x01, 0xff, 0xff, 0xff, 0x3a};
  const auto winword = TraceDocument(DIBICON_PLUGIN, noLineBytes, 5003);
  EXPECT_FALSE(winword.opened);
  EXPECT_EQ(winword.openResult, -2);
  // A width of 0 ends the image at the first read.
  const auto empty = TraceDocument(DIBICON_PLUGIN, Bitmap(0, 4, 8, 0), 1500);
  ASSERT_TRUE(empty.opened);
  EXPECT_TRUE(Lines(empty, {"SOEMITSCANLINES"}).empty());
  EXPECT_TRUE(empty.faults.empty());
}

// The icon's second image is a PNG one: the sections are the other three
// images, ending with breaks 3, 3 and 2.
TEST(DibIcon, IconImagesAreSections) {
  const auto r = TraceDocument(DIBICON_PLUGIN, Fixture("three.ico"), 1515);
  ASSERT_TRUE(r.opened);
  EXPECT_TRUE(r.faults.empty());
  std::vector<std::string> ends;
  for (const auto& line : Lines(r, {"SOBREAK"})) {
    if (line.find("SCANLINE") == std::string::npos) ends.push_back(line);
  }
  EXPECT_EQ(ends, (std::vector<std::string>{"SOBREAK code=SO_BREAK_SECTION info=0",
                                            "SOBREAK code=SO_BREAK_SECTION info=0",
                                            "SOBREAK code=SO_BREAK_EOF info=0"}));
  const auto defines = Lines(r, {"SODEFINEBITMAP"});
  ASSERT_EQ(defines.size(), 3u);
  EXPECT_NE(defines[1].find("width=32 height=32"), std::string::npos);
  EXPECT_NE(defines[1].find("bitsPerPixel=4"), std::string::npos);
}

// A return into the second image after the third was read delivers the
// second image's rows; so does a return into a pending RLE skip.
TEST(DibIcon, ReturnsDeliverTheImageOfThePlace) {
  struct Case {
    const char* file;
    uint16_t fileId;
    size_t stop;  // the break after which the place is taken
  };
  const Case cases[] = {{"three.ico", 1515, 20}, {"small-rle8.bmp", 1500, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string error;
    auto plugin = sf::host::Plugin::Load(DIBICON_PLUGIN, &error);
    ASSERT_TRUE(plugin) << error;
    const Bytes bytes = Fixture(c.file);
    sf::host::MemoryFile file(bytes);
    sf::host::TraceSink sink;  // (outlives the document, which closes into it)
    sf::host::Document doc(plugin, file);
    doc.AddSink(&sink);
    doc.SetPolicy(sf::host::BreakPolicy::Every());
    ASSERT_TRUE(doc.Open(c.fileId, c.file));
    std::optional<sf::host::Bookmark> mark;
    size_t markLine = 0;
    size_t steps = 0;
    sf::host::StepResult step = sf::host::StepResult::Stopped;
    while (step != sf::host::StepResult::Ended && step != sf::host::StepResult::Failed) {
      step = doc.Step();
      if (++steps == c.stop) {
        mark = doc.Mark();
        markLine = sink.lines().size();
      }
    }
    ASSERT_EQ(step, sf::host::StepResult::Ended);
    ASSERT_TRUE(mark.has_value());
    const std::vector<std::string> straight = sink.lines();
    ASSERT_TRUE(doc.Restore(*mark));
    const size_t from = sink.lines().size();
    doc.Step();
    std::vector<std::string> again(sink.lines().begin() + static_cast<std::ptrdiff_t>(from), sink.lines().end());
    again = sftest::TraceLinesOf(again, {"SOEMITSCANLINES"});
    ASSERT_FALSE(again.empty());
    const std::vector<std::string> after(straight.begin() + static_cast<std::ptrdiff_t>(markLine), straight.end());
    EXPECT_EQ(again.front(), sftest::TraceLinesOf(after, {"SOEMITSCANLINES"}).front());
  }
}

}  // namespace
