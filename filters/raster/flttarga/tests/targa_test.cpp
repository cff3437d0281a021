// What the shared checks, the golden traces and the peer comparison do not
// pin down: descriptions and refusals, the packets and colour-map entries,
// short files, and returns into a packet that crosses a row end.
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
using sf::host::TraceDocument;

Bytes Fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(TARGA_FIXTURE_DIR) / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const sf::host::TraceResult& r, std::initializer_list<std::string> names) {
  return sftest::TraceLinesOf(r.lines, names);
}

// The pixels of each delivered row, as the trace shows them ("02 03 ...").
std::vector<std::string> Rows(const sf::host::TraceResult& r) { return sftest::ScanLineRows(r.lines); }

struct Header {
  uint8_t idLength = 0;
  uint8_t mapType = 0;
  uint8_t type = 3;
  uint16_t first = 0;
  uint16_t mapLength = 0;
  uint8_t entrySize = 0;
  uint16_t width = 1;
  uint16_t height = 1;
  uint8_t depth = 8;
  uint8_t descriptor = 0x20;
};

Bytes Targa(const Header& h, const Bytes& rest = {}) {
  Bytes b = {h.idLength, h.mapType, h.type,
             static_cast<uint8_t>(h.first), static_cast<uint8_t>(h.first >> 8),
             static_cast<uint8_t>(h.mapLength), static_cast<uint8_t>(h.mapLength >> 8), h.entrySize,
             0, 0, 0, 0,
             static_cast<uint8_t>(h.width), static_cast<uint8_t>(h.width >> 8),
             static_cast<uint8_t>(h.height), static_cast<uint8_t>(h.height >> 8), h.depth, h.descriptor};
  for (uint8_t v : rest) b.push_back(v);
  return b;
}

TEST(Targa, DescribesEachKindAndOrigin) {
  struct Case {
    const char* file;
    const char* header;
    size_t paletteEntries;
  };
  const Case cases[] = {
      {"mapped16_bl_raw.tga", "flags=0x0009(SO_BITMAP_BOTTOMUP|SO_BITMAP_PALETTE) width=7 height=5 bandWidth=7 linesPerBand=1 bitsPerPixel=8 one=1", 11},
      {"mapped24_tl_rle.tga", "flags=0x0008(SO_BITMAP_PALETTE) width=7 height=5", 11},
      {"rgb16_bl_rle.tga", "flags=0x0021(SO_BITMAP_BOTTOMUP|SO_BITMAP_BGR) width=7 height=5 bandWidth=7 linesPerBand=1 bitsPerPixel=24", 0},
      {"rgb32_tl_raw.tga", "flags=0x0020(SO_BITMAP_BGR) width=7", 0},
      {"grey8_bl_rle.tga", "flags=0x0003(SO_BITMAP_BOTTOMUP|SO_BITMAP_GRAY) width=7 height=5 bandWidth=7 linesPerBand=1 bitsPerPixel=8", 0},
      // the map of a true-colour image is skipped, not sent
      {"rgb24_skipmap.tga", "flags=0x0020(SO_BITMAP_BGR)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto r = TraceDocument(TARGA_PLUGIN, Fixture(c.file), 1512);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.end, sf::host::StepResult::Ended);
    EXPECT_TRUE(r.faults.empty());
    EXPECT_EQ(std::string(r.openInfo.typeName), "Truevision TARGA");
    EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
    const auto defines = Lines(r, {"SODEFINEBITMAP"});
    ASSERT_EQ(defines.size(), 1u);
    EXPECT_NE(defines[0].find(c.header), std::string::npos) << defines[0];
    EXPECT_EQ(Lines(r, {"SODEFINEPALETTEENTRY"}).size(), c.paletteEntries);
    EXPECT_EQ(Rows(r).size(), 5u);
  }
}

TEST(Targa, RefusesTypesAndDepthsItCannotDeliver) {
  struct Case {
    const char* what;
    Header h;
    uint16_t fileId;
    int16_t result;
  };
  const Case cases[] = {
      {"another FileId", {}, 1500, -1},
      {"image type 0", {.type = 0}, 1512, -3},
      {"image type 32 (Huffman coded)", {.type = 32}, 1512, -3},
      {"16-bit grey", {.type = 3, .depth = 16}, 1512, -3},
      {"16-bit colour-mapped", {.type = 1, .depth = 16}, 1512, -3},
      {"8-bit true colour", {.type = 2, .depth = 8}, 1512, -3},
      {"true colour at 40 bits (a unit would not fit)", {.type = 10, .depth = 40}, 1512, -3},
      {"grey at 3 bits", {.type = 11, .depth = 3}, 1512, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = TraceDocument(TARGA_PLUGIN, Targa(c.h, Bytes(16, 0)), c.fileId);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.openResult, c.result);
  }
  // 15 bits is read as 16, for pixels and for map entries
  const auto r15 = TraceDocument(TARGA_PLUGIN, Targa({.type = 2, .depth = 15}, {0x00, 0x7C}), 1512);
  ASSERT_TRUE(r15.opened);
  EXPECT_EQ(Rows(r15), std::vector<std::string>{"00 00 FF"});
}

// Packets: a run of a 24-bit pixel, a raw packet of 8-bit pixels, and a
// run that crosses a row end, continued on the next row.
TEST(Targa, RunAndRawPackets) {
  struct Case {
    const char* what;
    Header h;
    Bytes data;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"run 0x83 of a 24-bit pixel", {.type = 10, .width = 4, .depth = 24}, {0x83, 1, 2, 3},
       {"01 02 03 01 02 03 01 02 03 01 02 03"}},
      {"raw 0x02 of 8-bit pixels", {.type = 11, .width = 3}, {0x02, 9, 8, 7}, {"09 08 07"}},
      {"a run across the row end", {.type = 11, .width = 3, .height = 2}, {0x83, 5, 0x01, 6, 7},
       {"05 05 05", "05 06 07"}},
      {"a raw packet across the row end", {.type = 9, .width = 2, .height = 2}, {0x03, 1, 2, 3, 4},
       {"01 02", "03 04"}},
      {"16-bit pixels, 5-bit colours widened", {.type = 2, .width = 2, .depth = 16}, {0x1F, 0x00, 0x21, 0x04},
       {"FF 00 00 08 08 08"}},
      {"32-bit pixels, alpha dropped", {.type = 10, .width = 2, .depth = 32}, {0x81, 1, 2, 3, 4},
       {"01 02 03 01 02 03"}},
      {"a 1-bit grey row, last byte partial", {.type = 3, .width = 10, .depth = 1}, {0xAB, 0xC0},
       {"AB C0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = TraceDocument(TARGA_PLUGIN, Targa(c.h, c.data), 1512);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.faults.empty());
    EXPECT_EQ(Rows(r), c.rows);
  }
}

TEST(Targa, ColourMapEntries) {
  // first index 2: two white entries, then 0x7C00 (red) and 0x03E0 (green)
  const auto r = TraceDocument(
      TARGA_PLUGIN, Targa({.mapType = 1, .type = 1, .first = 2, .mapLength = 2, .entrySize = 16}, {0x00, 0x7C, 0xE0, 0x03, 3}),
      1512);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(Lines(r, {"SODEFINEPALETTEENTRY"}),
            (std::vector<std::string>{"SODEFINEPALETTEENTRY red=255 green=255 blue=255",
                                      "SODEFINEPALETTEENTRY red=255 green=255 blue=255",
                                      "SODEFINEPALETTEENTRY red=255 green=0 blue=0",
                                      "SODEFINEPALETTEENTRY red=0 green=255 blue=0"}));
  EXPECT_EQ(Rows(r), std::vector<std::string>{"03"});

  // a 10-byte identification field: the map is read from byte 28
  Bytes idAndMap(10, 'x');
  for (int v : {0x30, 0x20, 0x10, 0x00}) idAndMap.push_back(static_cast<uint8_t>(v));
  const auto withId = TraceDocument(
      TARGA_PLUGIN, Targa({.idLength = 10, .mapType = 1, .type = 1, .mapLength = 1, .entrySize = 24}, idAndMap), 1512);
  EXPECT_EQ(Lines(withId, {"SODEFINEPALETTEENTRY"}),
            std::vector<std::string>{"SODEFINEPALETTEENTRY red=16 green=32 blue=48"});

  // at 1 bit, 2 entries are sent of a map of 5, but all 5 are read; an
  // 8-bit entry is read and sent as white
  Bytes map8 = {10, 20, 30, 40, 50, 0x80};
  const auto capped = TraceDocument(
      TARGA_PLUGIN, Targa({.mapType = 1, .type = 1, .mapLength = 5, .entrySize = 8, .width = 8, .depth = 1}, map8), 1512);
  ASSERT_TRUE(capped.opened);
  EXPECT_TRUE(capped.faults.empty());
  EXPECT_EQ(Lines(capped, {"SODEFINEPALETTEENTRY"}).size(), 2u);
  EXPECT_EQ(Lines(capped, {"SODEFINEPALETTEENTRY"}).front(), "SODEFINEPALETTEENTRY red=255 green=255 blue=255");
  EXPECT_EQ(Rows(capped), std::vector<std::string>{"80"});
}

TEST(Targa, ShortFilesAndEmptyImages) {
  // rows are delivered to the height; missing bytes are 255
  const auto cut = TraceDocument(TARGA_PLUGIN, Targa({.type = 3, .width = 3, .height = 3}, {1, 2, 3, 4}), 1512);
  ASSERT_TRUE(cut.opened);
  EXPECT_TRUE(cut.faults.empty());
  EXPECT_EQ(Rows(cut), (std::vector<std::string>{"01 02 03", "04 FF FF", "FF FF FF"}));
  EXPECT_TRUE(Lines(cut, {"SOREPORTERROR"}).empty());

  // a huge image over a few bytes ends with the truncation report
  const auto huge =
      TraceDocument(TARGA_PLUGIN, Targa({.type = 2, .width = 60000, .height = 60000, .depth = 24}, {1, 2, 3}), 1512);
  ASSERT_TRUE(huge.opened);
  EXPECT_TRUE(huge.faults.empty());
  EXPECT_EQ(Lines(huge, {"SOREPORTERROR"}).size(), 1u);
  EXPECT_LT(Rows(huge).size(), 100u);
  EXPECT_EQ(huge.end, sf::host::StepResult::Ended);

  // no width or no height: 0 by 0, and the first read ends the image
  for (const Header& h : {Header{.width = 0, .height = 4}, Header{.width = 4, .height = 0}}) {
    const auto r = TraceDocument(TARGA_PLUGIN, Targa(h, {1, 2, 3}), 1512);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.faults.empty());
    EXPECT_NE(Lines(r, {"SODEFINEBITMAP"}).front().find("width=0 height=0"), std::string::npos);
    EXPECT_TRUE(Rows(r).empty());
    EXPECT_EQ(Lines(r, {"SOBREAK"}), std::vector<std::string>{"SOBREAK code=SO_BREAK_EOF info=0"});
  }
}

// A place taken inside a packet that crosses a row end: the return
// delivers the rest of the packet as the straight read did.
TEST(Targa, AReturnResumesInsideAPacket) {
  // 3 pixels a row; a run of 5 (rows 1 and 2), a raw packet of 4 (rows 2, 3)
  const Bytes bytes = Targa({.type = 11, .width = 3, .height = 4}, {0x84, 7, 0x03, 1, 2, 3, 4, 0x82, 9});
  for (size_t stop : {1u, 2u}) {
    SCOPED_TRACE(stop);
    std::string error;
    auto plugin = sf::host::Plugin::Load(TARGA_PLUGIN, &error);
    ASSERT_TRUE(plugin) << error;
    sf::host::MemoryFile file(bytes);
    sf::host::TraceSink sink;
    sf::host::Document doc(plugin, file);
    doc.AddSink(&sink);
    doc.SetPolicy(sf::host::BreakPolicy::Every());
    ASSERT_TRUE(doc.Open(1512, "a.tga"));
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
    const std::vector<std::string> straight = sink.lines();
    EXPECT_EQ(sftest::TraceLinesOf(straight, {"SOEMITSCANLINES"}).size(), 4u);
    ASSERT_TRUE(doc.Restore(*mark));
    const size_t from = sink.lines().size();
    while (doc.Step() == sf::host::StepResult::Stopped) {
    }
    const std::vector<std::string> again(sink.lines().begin() + static_cast<std::ptrdiff_t>(from), sink.lines().end());
    const std::vector<std::string> after(straight.begin() + static_cast<std::ptrdiff_t>(markLine), straight.end());
    EXPECT_EQ(sftest::TraceLinesOf(again, {"SOEMITSCANLINES"}), sftest::TraceLinesOf(after, {"SOEMITSCANLINES"}));
    EXPECT_FALSE(sftest::TraceLinesOf(again, {"SOEMITSCANLINES"}).empty());
  }
}

}  // namespace
