// The page MacPaint documents are read as, where its rows begin, the
// PackBits rows, and documents that end early.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sf/host/trace.hpp"
#include "support/trace_text.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using sf::host::TraceDocument;

Bytes Fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(MACPAINT_FIXTURE_DIR) / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Rows(const sf::host::TraceResult& r) {
  std::vector<std::string> rows;
  for (const std::string& line : sftest::TraceLinesOf(r.lines, {"SOEMITSCANLINES"})) {
    rows.push_back(line.substr(line.find(' ') + 1));
  }
  return rows;
}

// How the trace shows a 72-byte row.
std::string RowLine(const Bytes& row) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : row) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  char hex[24];
  std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(h));
  return "bytes=" + std::to_string(row.size()) + " fnv1a=0x" + hex;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A page of packed rows behind a header, and behind a MacBinary header
// when macBinary is set.
Bytes Page(const Bytes& rows, bool macBinary) {
  Bytes b(macBinary ? 640 : 512, 0);
  if (macBinary) {
    const std::string type = "PNTGMPNT";
    std::copy(type.begin(), type.end(), b.begin() + 65);
  }
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

TEST(MacPaint, TheFixedPage) {
  const auto r = TraceDocument(MACPAINT_PLUGIN, Fixture("shapes.mac"), 1518);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.end, sf::host::StepResult::Ended);
  EXPECT_TRUE(r.faults.empty());
  EXPECT_EQ(std::string(r.openInfo.typeName), "Macintosh Paint");
  EXPECT_EQ(r.openInfo.charSet, CHARSET_ANSI);
  const auto defines = sftest::TraceLinesOf(r.lines, {"SODEFINEBITMAP"});
  ASSERT_EQ(defines.size(), 1u);
  EXPECT_NE(defines[0].find("flags=0x0044(SO_BITMAP_MONO|SO_BITMAP_MINISWHITE) width=576 height=720 bandWidth=576 "
                            "linesPerBand=1 bitsPerPixel=1 one=1"),
            std::string::npos)
      << defines[0];
  EXPECT_EQ(Rows(r).size(), 720u);
  // the same page behind a MacBinary header
  EXPECT_EQ(r.lines, TraceDocument(MACPAINT_PLUGIN, Fixture("shapes-macbinary.mac"), 1518).lines);
  EXPECT_EQ(TraceDocument(MACPAINT_PLUGIN, Fixture("shapes.mac"), 1500).openResult, -1);
}

TEST(MacPaint, RowsBeginAt512OrBehindAMacBinaryHeaderAt640) {
  Bytes row;
  for (int i = 0; i < 72; ++i) row.push_back(static_cast<uint8_t>(i));
  for (bool macBinary : {false, true}) {
    SCOPED_TRACE(macBinary);
    const auto r = TraceDocument(MACPAINT_PLUGIN, Page(Concat({{0x47}, row}), macBinary), 1518);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(Rows(r).front(), RowLine(row));
  }
}

TEST(MacPaint, PackedRows) {
  // 0xB9 0x00, a run of 72 zero bytes, is a white row; so is 0x47 and 72
  // zero bytes stored as they are
  const auto a = Rows(TraceDocument(MACPAINT_PLUGIN, Page({0xB9, 0x00}, false), 1518));
  const auto b = Rows(TraceDocument(MACPAINT_PLUGIN, Page(Concat({{0x47}, Bytes(72, 0)}), false), 1518));
  EXPECT_EQ(a.front(), RowLine(Bytes(72, 0)));
  EXPECT_EQ(b.front(), RowLine(Bytes(72, 0)));
  // a 0x80 between two packets is skipped; a run past the row's end is
  // cut there and the next row begins at the next count byte
  const Bytes packed = {0x80, 0xDD, 0xFF, 0x80, 0xDD, 0x0F, 0xB1, 0xAA, 0x00, 0x11, 0xB9, 0x22};
  const auto rows = Rows(TraceDocument(MACPAINT_PLUGIN, Page(packed, false), 1518));
  ASSERT_EQ(rows.size(), 720u);
  EXPECT_EQ(rows[0], RowLine(Concat({Bytes(36, 0xFF), Bytes(36, 0x0F)})));
  EXPECT_EQ(rows[1], RowLine(Bytes(72, 0xAA)));  // a run of 80: its last 8 are dropped
  EXPECT_EQ(rows[2], RowLine(Concat({{0x11}, Bytes(71, 0x22)})));
}

// 720 rows whatever the file holds: a short file's missing bytes are the
// end value (count 0xFF: a run of two 0xFF bytes), and rows past 720 are
// not read.
TEST(MacPaint, SevenHundredTwentyRowsWhateverTheFileHolds) {
  const auto shortFile = TraceDocument(MACPAINT_PLUGIN, Fixture("short.mac"), 1518);
  ASSERT_TRUE(shortFile.opened);
  EXPECT_TRUE(shortFile.faults.empty());
  const auto rows = Rows(shortFile);
  ASSERT_EQ(rows.size(), 720u);
  EXPECT_EQ(rows.back(), RowLine(Bytes(72, 0xFF)));
  EXPECT_EQ(sftest::TraceLinesOf(shortFile.lines, {"SOBREAK"}).back(), "SOBREAK code=SO_BREAK_EOF info=0");

  Bytes many;
  for (int i = 0; i < 800; ++i) many.insert(many.end(), {0xB9, 0x00});
  EXPECT_EQ(Rows(TraceDocument(MACPAINT_PLUGIN, Page(many, false), 1518)).size(), 720u);
}

}  // namespace
