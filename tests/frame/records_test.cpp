// Bounded records at their edges: the record's end, the data's end, records
// inside records, and where the stream is left.
#include <gtest/gtest.h>

#include <vector>

#include "memfile.hpp"
#include "sf/records.hpp"
#include "sf/stream.hpp"

namespace sftest {
namespace {

struct Over {
  explicit Over(std::vector<uint8_t> bytes) : file(std::move(bytes)) {
    stream = sf::FilterStreamCreate(file.file());
  }
  ~Over() { sf::FilterStreamDestroy(stream); }
  MemFile file;
  sf::FilterStream* stream;
};

TEST(Records, ReadsInsideARecordAreTheDataAndReadsPastItZerosAndAFlag) {
  Over o(Pattern(32));
  sf::RecordReader r(o.stream, 5);
  EXPECT_EQ(r.WordBE(), 0x0001);
  EXPECT_EQ(r.WordLE(), 0x0302);
  EXPECT_EQ(r.Left(), 1u);
  EXPECT_FALSE(r.Overran());
  // One byte left: the word takes it and a zero, and the record is overrun.
  EXPECT_EQ(r.WordBE(), 0x0400);
  EXPECT_TRUE(r.Overran());
  EXPECT_EQ(r.Next(), -1);
  EXPECT_EQ(r.DwordLE(), 0u);
  EXPECT_FALSE(r.Truncated());
  EXPECT_EQ(r.DamageCode(), SO_ERROR_BADDATA);
  // Nothing past the record was taken from the stream.
  EXPECT_EQ(sf::FilterStreamTell(o.stream), 5u);
  EXPECT_EQ(sf::FilterStreamGetByte(o.stream), 5);
}

TEST(Records, ReadingExactlyToTheEndIsNoDamage) {
  Over o(Pattern(8));
  sf::RecordReader r(o.stream, 8);
  EXPECT_EQ(r.DwordBE(), 0x00010203u);
  EXPECT_EQ(r.DwordLE(), 0x07060504u);
  EXPECT_EQ(r.Left(), 0u);
  EXPECT_FALSE(r.Damaged());
  EXPECT_TRUE(r.Pop());  // the outermost record is never left
}

TEST(Records, TheDataEndingInsideARecordIsTruncation) {
  Over o(Pattern(3));
  sf::RecordReader r(o.stream, 10);
  uint8_t bytes[6];
  std::memset(bytes, 0xEE, sizeof bytes);
  EXPECT_EQ(r.Read(bytes, sizeof bytes), 3u);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), (std::vector<uint8_t>{0, 1, 2, 0, 0, 0}));
  EXPECT_TRUE(r.Truncated());
  EXPECT_FALSE(r.Overran());
  EXPECT_EQ(r.DamageCode(), SO_ERROR_TRUNCATED);
  EXPECT_EQ(r.Left(), 4u);  // the reads still count against the record
  r.SkipRest();
  EXPECT_EQ(r.Left(), 0u);
  EXPECT_FALSE(r.Overran());
}

TEST(Records, RecordsInsideRecordsKeepTheirOwnEndsAndPopSkipsTheRest) {
  Over o(Pattern(64));
  sf::RecordReader r(o.stream, 20);
  r.Skip(2);
  ASSERT_TRUE(r.Push(4));
  EXPECT_EQ(r.Depth(), 1);
  EXPECT_EQ(r.Byte(), 2);
  ASSERT_TRUE(r.Push(2));
  EXPECT_EQ(r.WordBE(), 0x0304);
  EXPECT_EQ(r.Byte(), 0);  // past the inner record
  EXPECT_TRUE(r.Overran());
  EXPECT_FALSE(r.Pop());    // it was overrun
  EXPECT_FALSE(r.Overran());  // the middle one was not
  EXPECT_EQ(r.Offset(), 3u);
  EXPECT_TRUE(r.Pop());  // skips its last byte
  EXPECT_EQ(r.Offset(), 6u);
  EXPECT_EQ(r.Byte(), 6);
  // A record claiming more than is left of the one it is in is cut to it.
  EXPECT_FALSE(r.Push(100));
  EXPECT_EQ(r.Left(), 13u);
  EXPECT_TRUE(r.Damaged());
  r.Pop();
  EXPECT_EQ(r.Left(), 0u);
  EXPECT_EQ(sf::FilterStreamTell(o.stream), 20u);
  // SkipTo goes forward only, from the innermost record's start.
  sf::RecordReader next(o.stream, 10);
  next.SkipTo(4);
  next.SkipTo(2);
  EXPECT_EQ(next.Byte(), 24);
  next.Skip(100);
  EXPECT_TRUE(next.Overran());
  EXPECT_EQ(sf::FilterStreamTell(o.stream), 30u);
}

TEST(Records, NestingDeeperThanTheLimitSharesTheEndInForce) {
  Over o(Pattern(64));
  sf::RecordReader r(o.stream, 64);
  for (uint64_t i = 1; i < sf::RecordReader::kMaxDepth; ++i) ASSERT_TRUE(r.Push(64 - i)) << i;
  EXPECT_FALSE(r.Push(1));
  EXPECT_FALSE(r.Push(1));
  const uint64_t left = r.Left();
  EXPECT_EQ(left, 64u - (sf::RecordReader::kMaxDepth - 1));
  EXPECT_FALSE(r.Pop());
  EXPECT_FALSE(r.Pop());
  EXPECT_EQ(r.Left(), left);  // nothing skipped for the levels not kept
  while (r.Depth() > 0) r.Pop();
  EXPECT_EQ(r.Left(), 1u);  // the first record ended a byte before the outermost
}

}  // namespace
}  // namespace sftest
