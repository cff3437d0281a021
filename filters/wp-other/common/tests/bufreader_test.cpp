// The private buffered reader: one buffer or two halves chosen by a
// boundary, fills of the read size, seeks inside and outside the held
// bytes, and the end of the data.
#include "wpother/bufreader.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "memfile.hpp"

namespace {

using wpother::BufferedReader;
using Whence = BufferedReader::Whence;

struct Fixture {
  sftest::MemFile file{sftest::Pattern(2000)};
  BufferedReader reader;
  Fixture(uint16_t halves, uint16_t size) {
    reader.Reset(halves, size);
    reader.Attach(file.file());
  }
  size_t Reads() const { return file.Count(sftest::Op::Read); }
};

TEST(BufferedReader, SeeksAndReadsInOneOrTwoHalves) {
  struct Case {
    const char* what;
    uint16_t halves;
    uint32_t boundary;
    std::vector<uint32_t> seeks;  // each followed by one byte read
    uint8_t lastHalf;
    size_t reads;  // host reads
  };
  const Case cases[] = {
      {"one buffer: a seek inside the held bytes reads nothing", 1, BufferedReader::kNoBoundary, {10, 200, 11}, 0, 1},
      {"one buffer: below and above the boundary thrash", 1, 1000, {10, 1500, 11, 1501}, 0, 4},
      {"two halves: each keeps its bytes", 2, 1000, {10, 1500, 11, 1501}, 1, 2},
      {"two halves: below the boundary is the first", 2, 1000, {1500, 999}, 0, 2},
      {"two halves: at the boundary the second", 2, 1000, {10, 1000}, 1, 2},
  };
  for (const Case& c : cases) {
    Fixture f(c.halves, c.halves == 2 ? 256 : 512);
    for (uint32_t pos : c.seeks) {
      ASSERT_EQ(f.reader.Seek(static_cast<int32_t>(pos), Whence::Set, c.boundary), 0) << c.what;
      EXPECT_EQ(f.reader.GetByte(), sftest::PatternByte(pos)) << c.what << " at " << pos;
      EXPECT_EQ(f.reader.Tell(), pos + 1) << c.what;
    }
    EXPECT_EQ(f.reader.ActiveHalf(), c.lastHalf) << c.what;
    EXPECT_EQ(f.Reads(), c.reads) << c.what;
  }
}

TEST(BufferedReader, FillsOfTheReadSizeAndTheEnd) {
  Fixture f(2, 256);
  f.reader.SetReadSize(16);
  ASSERT_EQ(f.reader.Seek(100, Whence::Set), 0);
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(f.reader.GetByte(), sftest::PatternByte(100 + i));
  EXPECT_EQ(f.Reads(), 3u);  // 16 bytes a fill
  // A read size above the half is the half.
  f.reader.SetReadSize(4000);
  EXPECT_EQ(f.reader.ReadSize(), 256);
  // From the end; the last bytes, then -1 (and -1 again).
  ASSERT_EQ(f.reader.Seek(-2, Whence::End), 0);
  EXPECT_EQ(f.reader.Tell(), 1998u);
  EXPECT_EQ(f.reader.GetByte(), sftest::PatternByte(1998));
  EXPECT_EQ(f.reader.GetByte(), sftest::PatternByte(1999));
  EXPECT_EQ(f.reader.GetByte(), -1);
  EXPECT_EQ(f.reader.GetByte(), -1);
  // Relative seeks, words, a byte given back.
  ASSERT_EQ(f.reader.Seek(10, Whence::Set), 0);
  ASSERT_EQ(f.reader.Seek(5, Whence::Current), 0);
  EXPECT_EQ(f.reader.GetWordLittleEndian(), sftest::PatternByte(15) | sftest::PatternByte(16) << 8);
  f.reader.PutBack();
  EXPECT_EQ(f.reader.GetByte(), sftest::PatternByte(16));
  EXPECT_EQ(f.reader.GetDwordLittleEndian(), 0x14131211u);
  // Refused: before the start, or a host that refuses the seek.
  EXPECT_EQ(f.reader.Seek(-1, Whence::Set), -1);
  f.file.failSeeks = true;
  EXPECT_EQ(f.reader.Seek(1500, Whence::Set), -1);
  f.file.failSeeks = false;
  // A failed read counts as the end of the data.
  ASSERT_EQ(f.reader.Seek(1700, Whence::Set), 0);
  f.file.failReads = true;
  EXPECT_EQ(f.reader.GetByte(), -1);
  EXPECT_EQ(f.reader.Fill(), -1);
}

}  // namespace
