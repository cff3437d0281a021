// The chart byte sources: a chart file read block by block through its
// cursor, skips across blocks, the end of the data, and a stream source.
#include "chart/bytes.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "sf/host/files.hpp"
#include "support/scratch_folder.hpp"

namespace {

std::vector<uint8_t> Numbered(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + i / 1024) & 0xFF);
  return b;
}

struct ChartFile {
  sftest::ScratchFolder folder{"chart-bytes"};
  sf::host::LooseFiles loose{folder.path()};
  sf::host::ScopedOpenContext scope{&loose};
  std::unique_ptr<sf::host::OsFile> document;
  sf::chart::BlockCursor cursor{0, 0};
  sf::chart::ChartFileByteReader reader;

  explicit ChartFile(const std::vector<uint8_t>& bytes) {
    folder.Write("c.ch3", bytes);
    std::string error;
    document = sf::host::OsFile::Open(folder.Write("p.prs", {'H', 'G', 'B', '1'}), &error);
    reader.Attach(document->c(), &cursor);
    reader.SetName("C:\\ELSEWHERE\\C.CH3");
  }
};

// 40000 bytes come in 40 blocks; block 32 begins at 32768.
TEST(ChartBytes, ChartFileBlockByBlock) {
  const auto bytes = Numbered(40000);
  ChartFile f(bytes);
  ASSERT_TRUE(f.reader.Load(0));
  std::set<uint16_t> blocks;
  for (size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(f.reader.Byte(), bytes[i]) << i;
    blocks.insert(f.cursor.block);
    if (i == 32768) {
      EXPECT_EQ(f.cursor.block, 32);
      EXPECT_EQ(f.cursor.offset, 1);
      EXPECT_EQ(f.reader.Position(), 32769u);
    }
  }
  EXPECT_EQ(blocks.size(), 40u);
  EXPECT_EQ(f.loose.count(), 0u);  // closed again after every block
  EXPECT_FALSE(f.reader.AtEnd());
  EXPECT_EQ(f.reader.Word(), 0xFFFF);
  EXPECT_TRUE(f.reader.AtEnd());
}

TEST(ChartBytes, SkipsAcrossBlocks) {
  const auto bytes = Numbered(5000);
  ChartFile f(bytes);
  ASSERT_TRUE(f.reader.Load(0));
  f.cursor.offset = 4;
  EXPECT_EQ(f.reader.Skip(3000), 0);
  EXPECT_EQ(f.cursor.block, 2);
  EXPECT_EQ(f.reader.Byte(), bytes[3004]);
  EXPECT_EQ(f.reader.Skip(1994), 0);  // onto the last byte
  EXPECT_EQ(f.reader.Byte(), bytes[4999]);
  EXPECT_EQ(f.reader.Skip(1), -1);
  EXPECT_EQ(f.reader.Byte(), 255);
  // A return to an earlier place: the cursor moved, the block follows it.
  f.cursor = {10, 1};
  EXPECT_EQ(f.reader.Byte(), bytes[1034]);
  // A file that is gone ends the data.
  f.reader.SetName("gone.ch3");
  EXPECT_FALSE(f.reader.Load(0));
  EXPECT_EQ(f.reader.Word(), 0xFFFF);
  EXPECT_EQ(f.reader.Skip(10), -1);
}

TEST(ChartBytes, ExactBlockFileEndsAfterItsLastByte) {
  const auto bytes = Numbered(2048);
  ChartFile f(bytes);
  ASSERT_TRUE(f.reader.Load(1));
  f.cursor = {1023, 1};
  EXPECT_EQ(f.reader.Byte(), bytes[2047]);
  EXPECT_EQ(f.reader.Byte(), 255);
  EXPECT_TRUE(f.reader.AtEnd());
}

}  // namespace
