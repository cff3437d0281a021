// PackBits rows with the output bound, from memory and from the block reader.
#include "sf/raster/packbits.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "memory_host_file.hpp"
#include "sf/raster/block_reader.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

struct Blocks {
  static constexpr uint32_t kBlockSize = 4096;
  static constexpr int kEndValue = -1;
  static constexpr bool kLockedBuffer = false;
  static constexpr bool kSeekInsideBlock = false;
};

Bytes Rows(const Bytes& packed, size_t width, size_t rows) {
  sf::raster::SpanSource source(packed);
  Bytes out(width * rows);
  for (size_t r = 0; r < rows; ++r) sf::raster::UnpackBitsRow(source, out.data() + r * width, width);
  return out;
}

TEST(PackBits, RunsCopiesAndSkippedCounts) {
  struct Case {
    const char* what;
    Bytes packed;
    size_t width;
    Bytes rows;
  };
  const Case cases[] = {
      {"a run of 72 zero bytes", {0xB9, 0x00}, 72, Bytes(72, 0)},
      {"a copy", {0x02, 1, 2, 3}, 3, {1, 2, 3}},
      {"0x80 between two packets", {0x00, 9, 0x80, 0xFF, 7}, 3, {9, 7, 7}},
      // the run's rest is dropped; the second row starts at a count byte
      {"a run past the row", {0xFC, 5, 0x01, 8, 9}, 3, {5, 5, 5, 8, 9, 0}},
      // the copy's bytes past the row are read and dropped
      {"a copy past the row", {0x04, 1, 2, 3, 4, 5, 0xFE, 6}, 3, {1, 2, 3, 6, 6, 6}},
      // the source ends inside a copy: the rest of the row is 0
      {"cut short", {0x05, 1, 2}, 4, {1, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Rows(c.packed, c.width, c.rows.size() / c.width), c.rows);
  }
  const Bytes cutBytes = {0x05, 1, 2};
  sf::raster::SpanSource cut(cutBytes);
  Bytes row(4);
  EXPECT_EQ(sf::raster::UnpackBitsRow(cut, row.data(), row.size()), 2u);
}

TEST(PackBits, FromTheBlockReaderTheEndValueIsData) {
  Bytes packed = {0x47};
  for (int i = 0; i < 72; ++i) packed.push_back(static_cast<uint8_t>(i));
  rastertest::CountingFile file(packed);
  sf::raster::BlockReader<Blocks> reader;
  ASSERT_TRUE(reader.TakeBuffer());
  reader.Bind(file.host());
  Bytes row(72);
  sf::raster::UnpackBitsRow(reader, row.data(), row.size());
  EXPECT_EQ(Bytes(packed.begin() + 1, packed.end()), row);
  // past the end: count 0xFF repeats the next (0xFF) twice, and so on
  EXPECT_EQ(sf::raster::UnpackBitsRow(reader, row.data(), row.size()), 72u);
  EXPECT_EQ(row, Bytes(72, 0xFF));
  EXPECT_EQ(reader.Tell(), 73u + 72u);
}

}  // namespace
