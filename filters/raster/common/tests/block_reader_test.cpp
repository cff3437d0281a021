// The block reader's refills, end of data, tell and seek, in the builds the
// raster plug-ins use.
#include "sf/raster/block_reader.hpp"
#include "sf/raster/wpg_blocks.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "memory_host_file.hpp"

namespace {

using rastertest::CountingFile;
using rastertest::Numbered;

struct TargaBlocks {  // buffer inside, 255 at the end
  static constexpr uint32_t kBlockSize = 4096;
  static constexpr int kEndValue = 255;
  static constexpr bool kLockedBuffer = false;
  static constexpr bool kSeekInsideBlock = false;
};
struct PaintBlocks {  // a locked global block, -1 at the end
  static constexpr uint32_t kBlockSize = 4096;
  static constexpr int kEndValue = -1;
  static constexpr bool kLockedBuffer = true;
  static constexpr bool kSeekInsideBlock = true;
};
struct DrawingBlocks {  // 8192-byte blocks
  static constexpr uint32_t kBlockSize = 8192;
  static constexpr int kEndValue = -1;
  static constexpr bool kLockedBuffer = false;
  static constexpr bool kSeekInsideBlock = true;
};

template <class Config>
struct Bound {
  CountingFile file;
  sf::raster::BlockReader<Config> reader;
  explicit Bound(std::vector<uint8_t> bytes) : file(std::move(bytes)) {
    EXPECT_TRUE(reader.TakeBuffer());
    reader.Bind(file.host());
  }
};

TEST(BlockReader, AShortSecondBlockThenTheEndValueWithoutARead) {
  Bound<TargaBlocks> b(Numbered(5000));
  for (size_t i = 0; i < 5000; ++i) ASSERT_EQ(b.reader.GetByte(), b.file.bytes[i]) << i;
  EXPECT_EQ(b.file.reads, 2);
  EXPECT_EQ(b.reader.GetByte(), 255);
  EXPECT_EQ(b.reader.GetByte(), 255);
  EXPECT_EQ(b.file.reads, 2);  // the 904-byte block said the data was over
  EXPECT_EQ(b.reader.Tell(), 5002u);
}

TEST(BlockReader, SeekReadsTheBlockThatHoldsTheTarget) {
  Bound<TargaBlocks> b(Numbered(12000));
  ASSERT_EQ(b.reader.Seek(8200u), 0);
  EXPECT_EQ(b.file.reads, 1);
  EXPECT_EQ(b.reader.Tell(), 8200u);
  EXPECT_EQ(b.reader.GetByte(), b.file.bytes[8200]);
  // 8 bytes of the block lie behind the cursor: a seek back to 8192 reads nothing.
  ASSERT_EQ(b.reader.Seek(8192u), 0);
  EXPECT_EQ(b.file.reads, 1);
  EXPECT_EQ(b.reader.GetByte(), b.file.bytes[8192]);
}

TEST(BlockReader, TellCountsReadsPastTheEnd) {
  Bound<TargaBlocks> fresh(Numbered(100));
  EXPECT_EQ(fresh.reader.Tell(), 0u);
  for (int i = 0; i < 3; ++i) fresh.reader.GetByte();
  EXPECT_EQ(fresh.reader.Tell(), 3u);

  Bound<PaintBlocks> ten(Numbered(10));
  for (int i = 0; i < 12; ++i) ten.reader.GetByte();
  EXPECT_EQ(ten.reader.Tell(), 12u);
  EXPECT_EQ(ten.reader.GetByte(), -1);
}

TEST(BlockReader, ASeekInsideTheBlockTouchesTheFileOnlyWhereTheBuildAsks) {
  Bound<TargaBlocks> targa(Numbered(6000));
  for (int i = 0; i < 100; ++i) targa.reader.GetByte();
  const int seeks = targa.file.seeks;
  const int reads = targa.file.reads;
  ASSERT_EQ(targa.reader.Seek(40u), 0);
  EXPECT_EQ(targa.file.seeks, seeks);
  EXPECT_EQ(targa.file.reads, reads);
  EXPECT_EQ(targa.reader.GetByte(), targa.file.bytes[40]);

  Bound<PaintBlocks> paint(Numbered(6000));
  for (int i = 0; i < 100; ++i) paint.reader.GetByte();
  const int paintSeeks = paint.file.seeks;
  ASSERT_EQ(paint.reader.Seek(40u), 0);
  EXPECT_EQ(paint.file.seeks, paintSeeks + 1);
  EXPECT_EQ(paint.file.at, 4096u);  // where the next block begins
  EXPECT_EQ(paint.reader.GetByte(), paint.file.bytes[40]);
}

// Every refill seeks first, so a file moved by someone else between two
// reads (or left behind by a seek) does not shift the data.
TEST(BlockReader, ARefillDoesNotRelyOnWhereTheFileStands) {
  Bound<PaintBlocks> b(Numbered(9000));
  for (int i = 0; i < 4096; ++i) b.reader.GetByte();
  b.file.at = 17;
  EXPECT_EQ(b.reader.GetByte(), b.file.bytes[4096]);
}

// Files of whole blocks: the last full block says nothing of the end, the
// next refill finds it; every place can still be returned to.
TEST(BlockReader, WholeBlockFilesReadToTheEndAndReturnedTo) {
  for (uint32_t blocks : {1u, 2u, 3u}) {
    SCOPED_TRACE(blocks);
    const uint32_t size = 4096 * blocks;
    Bound<TargaBlocks> b(Numbered(size));
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(b.reader.GetByte(), b.file.bytes[i]);
    EXPECT_EQ(b.reader.GetByte(), 255);
    EXPECT_EQ(b.reader.GetByte(), 255);
    EXPECT_EQ(b.reader.Tell(), size + 2);
    for (uint32_t target : {0u, size - 1, size / 2, size, size + 2}) {
      SCOPED_TRACE(target);
      ASSERT_EQ(b.reader.Seek(target), 0);
      EXPECT_EQ(b.reader.Tell(), target);
      EXPECT_EQ(b.reader.GetByte(), target < size ? b.file.bytes[target] : 255);
      EXPECT_EQ(b.reader.Tell(), target + 1);
    }
  }
}

TEST(BlockReader, ABookmarkPastTheEndIsReturnedTo) {
  Bound<PaintBlocks> b(Numbered(10));
  for (int i = 0; i < 15; ++i) b.reader.GetByte();
  const uint32_t mark = b.reader.Tell();
  ASSERT_EQ(mark, 15u);
  ASSERT_EQ(b.reader.Seek(2u), 0);
  EXPECT_EQ(b.reader.GetByte(), b.file.bytes[2]);
  ASSERT_EQ(b.reader.Seek(mark), 0);
  EXPECT_EQ(b.reader.Tell(), 15u);
  EXPECT_EQ(b.reader.GetByte(), -1);
  EXPECT_EQ(b.reader.Tell(), 16u);
  // also from a reader that has read nothing yet
  Bound<TargaBlocks> fresh(Numbered(10));
  ASSERT_EQ(fresh.reader.Seek(5000u), 0);
  EXPECT_EQ(fresh.reader.Tell(), 5000u);
  EXPECT_EQ(fresh.reader.GetByte(), 255);
}

TEST(BlockReader, ManyReadsPastTheEndNeitherWrapNorReadBeyondTheBuffer) {
  Bound<TargaBlocks> b(Numbered(300));
  for (int i = 0; i < 300; ++i) b.reader.GetByte();
  for (int i = 0; i < 40000; ++i) ASSERT_EQ(b.reader.GetByte(), 255) << i;
  EXPECT_EQ(b.reader.Tell(), 40300u);
  EXPECT_EQ(b.file.reads, 1);
}

TEST(BlockReader, AFailedSeekGivesMinusOne) {
  Bound<PaintBlocks> b(Numbered(9000));
  b.file.failSeeks = true;
  EXPECT_EQ(b.reader.Seek(5000u), -1);
  Bound<TargaBlocks> t(Numbered(9000));
  t.file.failSeeks = true;
  EXPECT_EQ(t.reader.Seek(5000u), -1);
  EXPECT_EQ(t.reader.GetByte(), 255);  // a refill that cannot seek ends the data
}

TEST(BlockReader, WordsAndBulkReads) {
  Bound<TargaBlocks> t(std::vector<uint8_t>{0x34, 0x12, 0x78});
  EXPECT_EQ(t.reader.GetWordLittleEndian(), 0x1234);
  EXPECT_EQ(t.reader.GetWordLittleEndian(), 0xFF78);
  EXPECT_EQ(t.reader.GetWordLittleEndian(), 0xFFFF);

  Bound<PaintBlocks> p(std::vector<uint8_t>{0x12, 0x34, 0x00, 0x00, 0x02, 0x40});
  EXPECT_EQ(p.reader.GetWordBigEndian(), 0x1234);
  EXPECT_EQ(p.reader.GetDwordBigEndian(), 0x00000240u);
  EXPECT_EQ(p.reader.GetWordBigEndian(), 0xFEFF);
  EXPECT_EQ(p.reader.GetDwordBigEndian(), 0xFEFEFEFFu);  // four -1s widened and added

  // Read and Skip hand out what GetByte would, across blocks and the end.
  const auto bytes = Numbered(9000);
  Bound<DrawingBlocks> bulk(bytes);
  Bound<DrawingBlocks> single(bytes);
  std::vector<uint8_t> a(9100), c(9100);
  bulk.reader.Read(a.data(), 100);
  bulk.reader.Skip(8000);
  bulk.reader.Read(a.data() + 100, 1000);
  for (int i = 0; i < 100; ++i) c[static_cast<size_t>(i)] = static_cast<uint8_t>(single.reader.GetByte());
  for (int i = 0; i < 8000; ++i) single.reader.GetByte();
  for (int i = 0; i < 1000; ++i) c[100 + static_cast<size_t>(i)] = static_cast<uint8_t>(single.reader.GetByte());
  EXPECT_EQ(a, c);
  EXPECT_EQ(bulk.reader.Tell(), single.reader.Tell());
  EXPECT_EQ(bulk.reader.Tell(), 9100u);
  EXPECT_EQ(bulk.file.reads, 2);
}

// The build of the WordPerfect Graphics plug-ins: a file of exactly two
// blocks read to its end (the refill that finds nothing leaves no bytes in
// the buffer) is still returned to anywhere, and double words run little-
// endian with 255 past the end.
TEST(BlockReader, TheWpgBuildReturnsIntoAFileOfTwoWholeBlocks) {
  Bound<sf::raster::WpgBlocks> b(Numbered(8192));
  for (uint32_t i = 0; i < 8192; ++i) ASSERT_EQ(b.reader.GetByte(), b.file.bytes[i]);
  EXPECT_EQ(b.reader.GetByte(), 255);
  EXPECT_TRUE(b.reader.AtEnd());
  for (uint32_t target : {100u, 4095u, 8191u, 4096u, 8192u, 9000u, 0u}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(b.reader.Seek(target), 0);
    EXPECT_EQ(b.reader.Tell(), target);
    EXPECT_EQ(b.reader.GetByte(), target < 8192 ? b.file.bytes[target] : 255);
  }
  Bound<sf::raster::WpgBlocks> d(std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0xAA});
  EXPECT_EQ(d.reader.GetDwordLittleEndian(), 0x12345678u);
  EXPECT_EQ(d.reader.GetDwordLittleEndian(), 0xFFFFFFAAu);
}

}  // namespace
