// The small shared readers, with their values at the end of the data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "memfile.hpp"
#include "sf/platform.h"
#include "sf/readers.hpp"

namespace sftest {
namespace {

// A stream over the given bytes; `failFirstRead` makes the first host read
// fail, so that the first byte read gives -1 and the next one the first byte.
struct StreamOver {
  explicit StreamOver(std::vector<uint8_t> bytes, bool failFirstRead = false)
      : file(std::move(bytes)) {
    // The failure is set before any host read can happen. Creating a stream reads nothing, as the
    // zero skip in the skip table shows with 0 host reads, so it falls on the first byte asked
    // for.
    if (failFirstRead) file.failNthRead = 1;
    stream = sf::FilterStreamCreate(file.file());
  }
  // The stream works on the file, so it must go first; members are destroyed only after this body
  // has run.
  ~StreamOver() { sf::FilterStreamDestroy(stream); }
  MemFile file;
  sf::FilterStream* stream;
};

// The plain and the instance readers are held to the same two values, one for each byte order.
struct WordCase {
  std::vector<uint8_t> bytes;
  bool failFirstRead;
  uint16_t littleEndian;
  uint16_t bigEndian;
};

// A missing byte enters the sum as the number -1. For {0x34}, low byte first gives 0x34 - 0x100 =
// 0xFF34 and high byte first 0x3400 - 1 = 0x33FF. With both missing, -1 - 0x100 = 0xFEFF in either
// order. A failed first read before 0x12 gives 0x1200 - 1 = 0x11FF and -0x100 + 0x12 = 0xFF12.
const WordCase kWordCases[] = {
    {{0x34, 0x12}, false, 0x1234, 0x3412},
    {{0xFF, 0xFF}, false, 0xFFFF, 0xFFFF},
    {{0x00, 0x80}, false, 0x8000, 0x0080},
    {{0x34}, false, 0xFF34, 0x33FF},  // the second byte missing: -1 enters the sum
    {{}, false, 0xFEFF, 0xFEFF},      // both missing
    {{0x12}, true, 0x11FF, 0xFF12},   // the first missing, the second there
};

TEST(ReadersTest, WordReadersTable) {
  for (const WordCase& c : kWordCases) {
    {
      // Every reader gets a fresh stream, since a read uses up both the bytes and the one failing
      // host read.
      StreamOver s(c.bytes, c.failFirstRead);
      EXPECT_EQ(sf::GetWordLittleEndian(s.stream), c.littleEndian);
    }
    {
      StreamOver s(c.bytes, c.failFirstRead);
      EXPECT_EQ(sf::GetInstanceWordLittleEndian(s.stream), c.littleEndian);
    }
    {
      StreamOver s(c.bytes, c.failFirstRead);
      EXPECT_EQ(sf::GetWordBigEndian(s.stream), c.bigEndian);
    }
    {
      StreamOver s(c.bytes, c.failFirstRead);
      EXPECT_EQ(sf::GetInstanceWordBigEndian(s.stream), c.bigEndian);
    }
  }
}

// Both orders read from one stream in turn, so a reader that took too many or too few bytes would
// spoil the next word as well as the final position.
TEST(ReadersTest, WordReadersMoveOnByTwoBytes) {
  StreamOver s({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(sf::GetWordLittleEndian(s.stream), 0x0201);
  EXPECT_EQ(sf::GetWordBigEndian(s.stream), 0x0304);
  EXPECT_EQ(sf::FilterStreamTell(s.stream), 4u);
}

TEST(ReadersTest, DwordLittleEndian) {
  StreamOver s({0x01, 0x02, 0x03, 0x84, 0x05});
  // The highest byte has its top bit set, so the sum must come out as an unsigned 0x84030201; the
  // fifth byte must stay unread.
  EXPECT_EQ(sf::GetInstanceDwordLittleEndian(s.stream), 0x84030201u);
  EXPECT_EQ(sf::FilterStreamTell(s.stream), 4u);
}

TEST(ReadersTest, GetWordAtReadsLowByteFirst) {
  const uint8_t bytes[] = {0xAA, 0x34, 0x12};
  // The pointer starts at the second byte, so 0xAA must not enter: 0x34 + (0x12 << 8) = 0x1234.
  EXPECT_EQ(sf::GetWordAt(bytes + 1), 0x1234);
}

struct SkipCase {
  size_t fileSize;
  uint16_t skip;
  uint32_t tellAfter;
  int nextByte;
  size_t hostReads;  // refills the skip made
};

// Skipping exactly 10 of 10 bytes takes one refill, because the end is only noticed when a byte
// past it is wanted. Skipping 11 takes a second refill, which finds nothing, yet the position
// still moves to 11.
const SkipCase kSkipCases[] = {
    {10, 0, 0, 0, 0},
    {10, 3, 3, 3, 1},
    {5000, 4000, 4000, PatternByte(4000), 2},
    {10, 10, 10, -1, 1},
    {10, 11, 11, -1, 2},
    // Far past the end: one failed refill, the rest counted without reading.
    {10, 0xFFFF, 0xFFFF, -1, 2},
};

TEST(ReadersTest, SkipsTable) {
  for (const SkipCase& c : kSkipCases) {
    // Both functions must have the same type for this list to compile, and both must pass the same
    // rows.
    for (auto skip : {&sf::FilterStreamSkip, &sf::SkipStreamBytes}) {
      StreamOver s(Pattern(c.fileSize));
      EXPECT_EQ(skip(s.stream, c.skip), 0);
      // Counted before the byte is read below, because that read may refill the buffer and add a
      // host read of its own.
      EXPECT_EQ(s.file.Count(Op::Read), c.hostReads) << "skip " << c.skip;
      EXPECT_EQ(sf::FilterStreamTell(s.stream), c.tellAfter) << "skip " << c.skip;
      EXPECT_EQ(sf::FilterStreamGetByte(s.stream), c.nextByte) << "skip " << c.skip;
    }
  }
}

// The buffer points into storage and at the file's host interface, so it can be used only while
// this object lives, and storage must not be resized after construction.
struct PrivateReader {
  explicit PrivateReader(std::vector<uint8_t> bytes, uint16_t size) : file(std::move(bytes)) {
    storage.resize(size);
    buffer.data = storage.data();
    buffer.size = size;
    buffer.file = file.file();
  }
  MemFile file;
  std::vector<uint8_t> storage;
  sf::PrivateBuffer buffer;
};

TEST(ReadersTest, RefillPrivateBufferMovesOnByWhatItHeld) {
  PrivateReader r(Pattern(10), 4);
  std::vector<int> got;
  for (int i = 0; i < 12; ++i) got.push_back(sf::PrivateBufferGetByte(r.buffer));
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -1}));
  // Each refill sought the host file to the buffer's new position first.
  std::vector<int64_t> seeks;
  for (const HostCall& c : r.file.calls) {
    if (c.op == Op::Seek) seeks.push_back(c.b);
  }
  // The fills hold 4, 4, 2, 0 and 0 bytes, and each seek goes to the sum of what was held before:
  // 0, 4, 8, 10. The second 10 comes from the twelfth read, which tries again at the end.
  EXPECT_EQ(seeks, (std::vector<int64_t>{0, 4, 8, 10, 10}));
  EXPECT_EQ(r.buffer.filePos, 10u);
}

TEST(ReadersTest, RefillPrivateBufferCountsAFailedReadAsNothing) {
  PrivateReader r(Pattern(10), 4);
  r.file.failReads = true;
  EXPECT_EQ(sf::RefillPrivateBuffer(r.buffer), -1);
  // Had the failed read counted as a full buffer, the position would move on by 4 at the next
  // refill and bytes 0 to 3 would be lost.
  EXPECT_EQ(r.buffer.filePos, 0u);
  r.file.failReads = false;
  // A refill also delivers the first byte, so of the four bytes read three are left and the cursor
  // stands one past the start.
  EXPECT_EQ(sf::RefillPrivateBuffer(r.buffer), 0);
  EXPECT_EQ(r.buffer.bytesLeft, 3);
  EXPECT_EQ(r.buffer.cursor, r.storage.data() + 1);
}

TEST(ReadersTest, BufferedWordLittleEndianAcrossARefill) {
  // A buffer of three puts the second word across two fills. In the last word the missing byte
  // counts as -1 in the high half: 0x05 - 0x100 = 0xFF05.
  PrivateReader r({0x01, 0x02, 0x03, 0x04, 0x05}, 3);
  EXPECT_EQ(sf::GetBufferedWordLittleEndian(r.buffer), 0x0201);
  EXPECT_EQ(sf::GetBufferedWordLittleEndian(r.buffer), 0x0403);  // 0x03, then a refill
  EXPECT_EQ(sf::GetBufferedWordLittleEndian(r.buffer), 0xFF05);  // 0x05, then -1
}

// Seeks from a buffer of 4 over the bytes 0..9 that has delivered 0 and 1
// (it holds 0..3): inside the held bytes only the cursor moves; elsewhere
// the buffer is emptied and the host file sought.
TEST(ReadersTest, PrivateBufferSeekTable) {
  struct Case {
    int32_t position;
    bool relative;
    int16_t result;
    uint32_t tell;
    int next;
    // Where the target lies outside the held bytes this is 2: one host seek by the seek itself,
    // one by the refill for the next byte.
    int hostSeeks;  // besides the first fill's
  };
  // Relative targets count from position 2, so 1 leads to 3, still held, and 2 leads to 4, not
  // held. Position 10, the end itself, is accepted and only the next read gives -1. A target
  // before the start is refused: 2 - 3 = -1.
  const Case cases[] = {
      {3, false, 0, 3, 3, 0},  {0, false, 0, 0, 0, 0},  {1, true, 0, 3, 3, 0},   {-2, true, 0, 0, 0, 0},
      {4, false, 0, 4, 4, 2},  {2, true, 0, 4, 4, 2},   {9, false, 0, 9, 9, 2},  {10, false, 0, 10, -1, 2},
      {-3, true, -1, 0, 0, 0}, {-1, false, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    PrivateReader r(Pattern(10), 4);
    ASSERT_EQ(sf::PrivateBufferGetByte(r.buffer), 0);
    ASSERT_EQ(sf::PrivateBufferGetByte(r.buffer), 1);
    EXPECT_EQ(sf::PrivateBufferTell(r.buffer), 2u);
    // Taken after the first fill, so that its host seek stays out of the difference.
    const size_t before = r.file.Count(Op::Seek);
    EXPECT_EQ(sf::PrivateBufferSeek(r.buffer, c.position, c.relative), c.result) << c.position;
    // The tell, next and hostSeeks values of a refused row are not compared.
    if (c.result != 0) {
      // A refused target leaves the buffer empty where it was.
      EXPECT_EQ(r.buffer.bytesLeft, -1);
      continue;
    }
    EXPECT_EQ(sf::PrivateBufferTell(r.buffer), c.tell) << c.position;
    EXPECT_EQ(sf::PrivateBufferGetByte(r.buffer), c.next) << c.position;
    EXPECT_EQ(static_cast<int>(r.file.Count(Op::Seek) - before), c.hostSeeks) << c.position;
  }
}

TEST(ReadersTest, PrivateBufferTellFollowsRefillsAndTheEnd) {
  PrivateReader r(Pattern(6), 4);
  EXPECT_EQ(sf::PrivateBufferTell(r.buffer), 0u);
  std::vector<uint32_t> tells;
  for (int i = 0; i < 8; ++i) {
    sf::PrivateBufferGetByte(r.buffer);
    tells.push_back(sf::PrivateBufferTell(r.buffer));
  }
  // The fifth read crosses into the second fill and the position goes on without a jump; the two
  // reads past the end leave it at 6.
  EXPECT_EQ(tells, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 6, 6}));
}

TEST(ReadersTest, RecordWordTakesAFailedRefillAsFF) {
  struct Case {
    std::vector<int> bytes;
    uint16_t word;
  };
  // Here a missing byte becomes plain 0xFF and does not borrow from the other half: {-1, 0x12}
  // gives 0x12FF, where GetWordLittleEndian gives 0x11FF.
  const Case cases[] = {{{0x34, 0x12}, 0x1234}, {{0x34, -1}, 0xFF34}, {{-1, -1}, 0xFFFF},
                        {{-1, 0x12}, 0x12FF}};
  for (const Case& c : cases) {
    size_t i = 0;
    EXPECT_EQ(sf::GetRecordWordLittleEndian([&] { return c.bytes[i++]; }), c.word);
    // The source must be called exactly twice, even after a first -1; a third call would run past
    // the list.
    EXPECT_EQ(i, 2u);
  }
}

struct ExponentCase {
  double value;
  int16_t exponent;
};

const ExponentCase kExponentCases[] = {
    {2.0, 0},     {10.0, 1},    {99.0, 1},     {100.0, 2},   {1234.5, 3}, {-250.0, 2},
    {0.5, -1},    {1.0, -1},    {0.2, -1},     {0.11, -1},   {0.1, -2},   {0.05, -2},
    {0.0, 0},     {-0.0, 0},    {-0.5, -1},    {1.5, 0},
    // Not finite: 0 (the loops end for every input).
    {HUGE_VAL, 0}, {-HUGE_VAL, 0}, {std::nan(""), 0},
    // The smallest and largest doubles.
    {5e-324, -324}, {1.7976931348623157e308, 308},
};

TEST(ReadersTest, DecimalExponentTable) {
  for (const ExponentCase& c : kExponentCases) {
    EXPECT_EQ(sf::DecimalExponent(c.value), c.exponent) << c.value;
  }
}

struct ExtendedCase {
  const char* what;
  uint8_t bytes[10];  // significand low byte first, then sign and exponent
  double value;       // a not-a-number stands for any not-a-number
  bool finite;
};

// The exponent is biased by 0x3FFF and the significand has its leading one written out. For 1000
// the exponent is 0x4008 - 0x3FFF = 9 and the significand 0xFA / 0x80 = 1.953125, and 1.953125 *
// 512 = 1000. Too large a value (2 to the 1024th) becomes an infinity and counts as not finite;
// too small a one becomes zero and still counts as finite.
const ExtendedCase kExtendedCases[] = {
    {"one", {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}, 1.0, true},
    {"minus two", {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}, -2.0, true},
    {"one and a half", {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}, 1.5, true},
    {"1000", {0, 0, 0, 0, 0, 0, 0, 0xFA, 0x08, 0x40}, 1000.0, true},
    {"a tenth", {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}, 0.1, true},
    {"zero", {0}, 0.0, true},
    {"minus zero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}, -0.0, true},
    {"the smallest denormal", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0, true},
    {"beyond a double", {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x43}, HUGE_VAL, false},
    {"beyond a double, negative", {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xC3}, -HUGE_VAL, false},
    {"below a double", {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x3B}, 0.0, true},
    {"infinity", {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}, HUGE_VAL, false},
    {"minus infinity", {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF}, -HUGE_VAL, false},
    {"not a number", {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}, std::nan(""), false},
    {"an error marker", {0, 0, 0, 0, 0, 0, 0xE0, 0, 0xFF, 0xFF}, std::nan(""), false},
};

TEST(ReadersTest, ExtendedToDoubleTable) {
  for (const ExtendedCase& c : kExtendedCases) {
    // Starts as the opposite of what is expected, so a flag the function never wrote fails the
    // test.
    bool finite = !c.finite;
    const double v = sf::ExtendedToDouble(c.bytes, &finite);
    EXPECT_EQ(finite, c.finite) << c.what;
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(v)) << c.what;
    } else {
      EXPECT_EQ(v, c.value) << c.what;
      // Checked apart from the value, since 0.0 and -0.0 compare equal.
      EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.what;
    }
    // The call without the flag must give the same value. A not-a-number is unequal even to
    // itself, so there the comparison has to be false.
    EXPECT_EQ(sf::ExtendedToDouble(c.bytes) == v, !std::isnan(v)) << c.what;
  }
}

TEST(ReadersTest, LongToDecimalTextTable) {
  struct Case {
    int32_t value;
    const char* text;
  };
  const Case cases[] = {{0, "0"},
                        {7, "7"},
                        {-1, "-1"},
                        {1000, "1000"},
                        {2147483647, "2147483647"},
                        {-2147483647 - 1, "-2147483648"}};
  for (const Case& c : cases) {
    char buffer[16];
    // The filler shows any write beyond the terminating null; the longest text takes 12 of the 16
    // bytes.
    std::memset(buffer, 'Z', sizeof buffer);
    sf::LongToDecimalText(c.value, buffer);
    EXPECT_STREQ(buffer, c.text);
    for (size_t i = std::strlen(c.text) + 1; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'Z');
  }
}

TEST(ReadersTest, AllocLockedBlockGivesALockedZeroedBlock) {
  HGLOBAL16 handle = 0;
  void* address = nullptr;
  int16_t exists = 0;
  // A fatal check, because the address is read through below.
  ASSERT_EQ(sf::AllocLockedBlock(100, &handle, &address, &exists), 0);
  EXPECT_EQ(exists, 1);
  EXPECT_NE(handle, 0);
  EXPECT_EQ(GlobalSize(handle), 100u);
  const auto* bytes = static_cast<const uint8_t*>(address);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(bytes[i], 0);
  // This second lock raises the count to two, so two unlocks are needed before the block is freed.
  EXPECT_EQ(GlobalLock(handle), address);
  EXPECT_EQ(GlobalUnlock(handle), 1);  // still locked once: by AllocLockedBlock
  EXPECT_EQ(GlobalUnlock(handle), 0);
  EXPECT_EQ(GlobalFree(handle), 0);
}

TEST(ReadersTest, AllocLockedBlockFailureLeavesTheFlagAndNothingLive) {
  HGLOBAL16 handle = 0;
  void* address = nullptr;
  int16_t exists = 0;
  // Compared with the count beforehand rather than with zero, as other blocks may be live.
  const uint32_t blocks = PlatformLiveBlocks();
  PlatformFailNthAlloc(1);
  EXPECT_EQ(sf::AllocLockedBlock(100, &handle, &address, &exists), 1);
  // Set back before the checks, so that the setting does not reach later allocations.
  PlatformFailNthAlloc(0);
  EXPECT_EQ(exists, 0);
  EXPECT_EQ(PlatformLiveBlocks(), blocks);
}

}  // namespace
}  // namespace sftest
