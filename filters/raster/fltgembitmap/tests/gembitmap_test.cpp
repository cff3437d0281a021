// What the shared checks, the golden traces and the peer comparison do not
// pin down: the forms and colour tables, refusals, the run codes (cut at
// the row's end), four planes into nibbles, and returns inside a repeat.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"
#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;
using sf::host::TraceDocument;

Bytes Fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(GEM_FIXTURE_DIR) / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Lines Rows(const sf::host::TraceResult& r) { return sftest::ScanLineRows(r.lines); }

// Header words (big-endian), then the codes.
Bytes Img(std::vector<uint16_t> words, const Bytes& codes) {
  Bytes b;
  for (uint16_t w : words) {
    b.push_back(static_cast<uint8_t>(w >> 8));
    b.push_back(static_cast<uint8_t>(w));
  }
  for (uint8_t c : codes) b.push_back(c);
  return b;
}
// An 8-word header: planes, pattern length, width, lines.
Bytes Img8(uint16_t planes, uint16_t pattern, uint16_t width, uint16_t lines, const Bytes& codes) {
  return Img({1, 8, planes, pattern, 85, 85, width, lines}, codes);
}

TEST(GemBitmap, FormsAndColourTables) {
  struct Case {
    const char* file;
    const char* header;
    Lines palette;  // the entries checked, by index
    std::vector<size_t> at;
    size_t entries;
  };
  const Case cases[] = {
      {"mono.img", "flags=0x0004(SO_BITMAP_MONO) width=61 height=23 bandWidth=61 linesPerBand=1 bitsPerPixel=1 one=1", {}, {}, 0},
      {"planes4.img", "flags=0x0008(SO_BITMAP_PALETTE) width=28 height=6 bandWidth=28 linesPerBand=1 bitsPerPixel=4",
       {"red=0 green=0 blue=0", "red=0 green=128 blue=128", "red=128 green=0 blue=0", "red=0 green=0 blue=0",
        "red=192 green=192 blue=192", "red=0 green=255 blue=255", "red=255 green=0 blue=0", "red=255 green=255 blue=255"},
       {0, 1, 6, 7, 8, 9, 14, 15}, 16},
      {"grey9.img", "flags=0x0002(SO_BITMAP_GRAY) width=6 height=3 bandWidth=6 linesPerBand=1 bitsPerPixel=8",
       {"red=0 green=0 blue=0", "red=0 green=0 blue=170", "red=170 green=85 blue=0", "red=85 green=85 blue=85",
        "red=255 green=255 blue=255"},
       {0, 1, 6, 8, 15}, 16},
      {"bgr9.img", "flags=0x0020(SO_BITMAP_BGR) width=6 height=3 bandWidth=6 linesPerBand=1 bitsPerPixel=24", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto r = TraceDocument(GEM_PLUGIN, Fixture(c.file), 1513);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.end, sf::host::StepResult::Ended);
    EXPECT_TRUE(r.faults.empty());
    EXPECT_EQ(std::string(r.openInfo.typeName), "GEM Bitmap (IMG)");
    EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
    const Lines defines = sftest::TraceLinesOf(r.lines, {"SODEFINEBITMAP"});
    ASSERT_EQ(defines.size(), 1u);
    EXPECT_NE(defines[0].find(c.header), std::string::npos) << defines[0];
    const Lines entries = sftest::TraceLinesOf(r.lines, {"SODEFINEPALETTEENTRY"});
    ASSERT_EQ(entries.size(), c.entries);
    for (size_t i = 0; i < c.at.size(); ++i) EXPECT_EQ(entries[c.at[i]], "SODEFINEPALETTEENTRY " + c.palette[i]) << c.at[i];
  }
}

TEST(GemBitmap, Refusals) {
  struct Case {
    const char* what;
    Bytes bytes;
    uint16_t fileId;
    int16_t result;
  };
  const Case cases[] = {
      {"another FileId", Img8(1, 1, 8, 1, {0x81}), 1500, -1},
      {"2 planes", Img8(2, 1, 8, 1, {0x81}), 1513, -7},
      {"3 planes", Img8(3, 1, 8, 1, {0x81}), 1513, -7},
      {"5 planes", Img8(5, 1, 8, 1, {0x81}), 1513, -7},
      {"a row over the row block (4 planes)", Img8(4, 1, 16385, 1, {0x81}), 1513, -3},
      {"a row over the row block (true colour)", Img({1, 9, 24, 1, 85, 85, 2731, 1, 0}, {0x81}), 1513, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = TraceDocument(GEM_PLUGIN, c.bytes, c.fileId);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.openResult, c.result);
  }
  // the widest rows that fit
  EXPECT_TRUE(TraceDocument(GEM_PLUGIN, Img8(1, 1, 65535, 1, {0x81}), 1513).opened);
  EXPECT_TRUE(TraceDocument(GEM_PLUGIN, Img8(4, 1, 16383, 1, {0x81}), 1513).opened);
}

TEST(GemBitmap, RunCodes) {
  struct Case {
    const char* what;
    Bytes bytes;
    Lines rows;
  };
  const Case cases[] = {
      {"solid runs of set bits", Img8(1, 1, 40, 2, {0x85, 0x85}), {"00 00 00 00 00", "00 00 00 00 00"}},
      {"solid runs of clear bits", Img8(1, 1, 24, 1, {0x02, 0x81}), {"FF FF 00"}},
      {"a pattern run", Img8(1, 2, 64, 1, {0x00, 0x04, 0xAA, 0x55}), {"55 AA 55 AA 55 AA 55 AA"}},
      {"a pattern stored once (0 in a row)", Img8(1, 2, 24, 1, {0x81, 0x00, 0x00, 0x0F, 0xF0}), {"00 F0 0F"}},
      {"a bit string", Img8(1, 1, 24, 1, {0x80, 0x03, 0x01, 0x02, 0x03}), {"FE FD FC"}},
      {"a scan-line run", Img8(1, 1, 8, 4, {0x00, 0x00, 0xFF, 0x03, 0x80, 0x01, 0x0F, 0x81}), {"F0", "F0", "F0", "00"}},
      {"0x00 0x00 and another byte: nothing", Img8(1, 1, 8, 1, {0x00, 0x00, 0x07, 0x81}), {"00"}},
      // cut at the row's end: the rest of a run or a string is dropped
      {"a solid run past the row", Img8(1, 1, 16, 2, {0x8A, 0x01, 0x81}), {"00 00", "FF 00"}},
      {"a bit string past the row", Img8(1, 1, 8, 2, {0x80, 0x03, 0x01, 0x02, 0x03, 0x81}), {"FE", "00"}},
      {"a pattern run past the row", Img8(1, 2, 24, 2, {0x00, 0x09, 0x01, 0x02, 0x81, 0x81, 0x81}),
       {"FE FD FE", "00 00 00"}},
      // 16 pixels of 4 planes: 4 plane rows of 2 bytes give a row of 8
      {"four planes into nibbles", Img8(4, 1, 16, 1, {0x80, 0x02, 0xF0, 0x0F, 0x02, 0x02, 0x02}),
       {"EE EE FF FF FF FF EE EE"}},
      // the data ends: its end value 255 is a solid run of set bits
      {"a short file", Img8(1, 1, 16, 3, {0x01}), {"FF 00", "00 00", "00 00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = TraceDocument(GEM_PLUGIN, c.bytes, 1513);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.faults.empty());
    EXPECT_EQ(Rows(r), c.rows);
  }
  // each delivery of a repeated row has its break
  const auto repeated = TraceDocument(GEM_PLUGIN, Img8(1, 1, 8, 3, {0x00, 0x00, 0xFF, 0x03, 0x81}), 1513);
  EXPECT_EQ(sftest::TraceLinesOf(repeated.lines, {"SOEMITSCANLINES", "SOBREAK"}),
            (Lines{"SOEMITSCANLINES bytes=1 pixels=[00]", "SOBREAK code=SO_BREAK_SCANLINE info=0",
                   "SOEMITSCANLINES bytes=1 pixels=[00]", "SOBREAK code=SO_BREAK_SCANLINE info=0",
                   "SOEMITSCANLINES bytes=1 pixels=[00]", "SOBREAK code=SO_BREAK_EOF info=0"}));
}

TEST(GemBitmap, HeaderLengths) {
  // a longer header (XIMG's palette) is passed over: the data begins at
  // header length x 2
  EXPECT_EQ(Rows(TraceDocument(GEM_PLUGIN, Fixture("ximg4.img"), 1513)),
            Rows(TraceDocument(GEM_PLUGIN, Fixture("planes4.img"), 1513)));
  // a 9-word header with one plane is monochrome; its data follows the ninth word
  EXPECT_EQ(Rows(TraceDocument(GEM_PLUGIN, Img({1, 9, 1, 1, 85, 85, 8, 1, 1}, {0x81}), 1513)), Lines{"00"});
  // no width or no lines: 0 by 0, and the first read ends the image
  for (const Bytes& b : {Img8(1, 1, 0, 4, {0x81}), Img8(1, 1, 8, 0, {0x81})}) {
    const auto r = TraceDocument(GEM_PLUGIN, b, 1513);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.faults.empty());
    EXPECT_TRUE(Rows(r).empty());
    EXPECT_EQ(sftest::TraceLinesOf(r.lines, {"SOBREAK"}), Lines{"SOBREAK code=SO_BREAK_EOF info=0"});
  }
  // rows repeated far beyond what the file could hold end with the truncation report
  Bytes codes;
  for (int i = 0; i < 300; ++i) {
    for (int v : {0x00, 0x00, 0xFF, 0xFF, 0x81}) codes.push_back(static_cast<uint8_t>(v));
  }
  const auto many = TraceDocument(GEM_PLUGIN, Img8(1, 1, 8, 65535, codes), 1513);
  EXPECT_TRUE(many.faults.empty());
  EXPECT_EQ(sftest::TraceLinesOf(many.lines, {"SOREPORTERROR"}).size(), 1u);
  EXPECT_LT(Rows(many).size(), 65535u);
}

// A place taken between two deliveries of a repeated row: the return
// delivers the rest of the repeat, and the rows after it, as the straight
// read did.
TEST(GemBitmap, AReturnInsideAScanLineRepeat) {
  const Bytes bytes = Img8(1, 1, 16, 6, {0x00, 0x00, 0xFF, 0x04, 0x80, 0x02, 0x12, 0x34, 0x00, 0x00, 0xFF, 0x02, 0x01, 0x81});
  for (size_t stop : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(stop);
    std::string error;
    auto plugin = sf::host::Plugin::Load(GEM_PLUGIN, &error);
    ASSERT_TRUE(plugin) << error;
    sf::host::MemoryFile file(bytes);
    sf::host::TraceSink sink;
    sf::host::Document doc(plugin, file);
    doc.AddSink(&sink);
    doc.SetPolicy(sf::host::BreakPolicy::Every());
    ASSERT_TRUE(doc.Open(1513, "a.img"));
    std::optional<sf::host::Bookmark> mark;
    size_t markLine = 0;
    size_t steps = 0;
    sf::host::StepResult step = sf::host::StepResult::Stopped;
    while (step != sf::host::StepResult::Ended && step != sf::host::StepResult::Failed) {
      step = doc.Step();
      if (++steps == stop + 1) {
        mark = doc.Mark();
        markLine = sink.lines().size();
      }
    }
    ASSERT_EQ(step, sf::host::StepResult::Ended);
    ASSERT_TRUE(mark.has_value());
    const Lines straight = sink.lines();
    EXPECT_EQ(sftest::TraceLinesOf(straight, {"SOEMITSCANLINES"}).size(), 6u);
    ASSERT_TRUE(doc.Restore(*mark));
    const size_t from = sink.lines().size();
    while (doc.Step() == sf::host::StepResult::Stopped) {
    }
    const Lines again(sink.lines().begin() + static_cast<std::ptrdiff_t>(from), sink.lines().end());
    const Lines after(straight.begin() + static_cast<std::ptrdiff_t>(markLine), straight.end());
    EXPECT_EQ(sftest::TraceLinesOf(again, {"SOEMITSCANLINES"}), sftest::TraceLinesOf(after, {"SOEMITSCANLINES"}));
    EXPECT_FALSE(sftest::TraceLinesOf(again, {"SOEMITSCANLINES"}).empty());
  }
}

}  // namespace
