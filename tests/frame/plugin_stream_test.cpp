// The FilterStream as a plug-in uses it, over the test's HostFile: in the
// buffered build (the stream SFLOCALUP makes) and in the direct build (the
// stream the plug-in makes itself in SFSTREAMOPEN).
#include <gtest/gtest.h>

#include <vector>

#include "session.hpp"
#include "sf/platform.h"

namespace sftest {
namespace {

// Checks what a stream returns, where it says it is, and which calls it makes on the host file
// underneath. Most tests build a Session over patterned bytes, make the MemFile fail or move, and
// then compare the bytes read and the recorded host calls. ClearCalls separates the preparing
// reads from the step being checked, so its place in a test matters. The BesideTest group instead
// checks how a companion file is found, opened and closed, through the calls the Opener records.
const Variant kStreamVariants[] = {
    {"probe_buffered", 0, 64, false, false, false},
    {"probe_direct", 1, 64, false, false, false},
};

using StreamTest = ProbeTest;

// Half-open: Range(10, 13) gives the values at 10, 11 and 12. The elements are int so that they
// compare directly with reads, where -1 marks the end.
std::vector<int> Range(size_t from, size_t to) {
  std::vector<int> v;
  for (size_t i = from; i < to; ++i) v.push_back(PatternByte(i));
  return v;
}

TEST_P(StreamTest, ANewStreamReadsFromTheStartWhereverTheHostFileIs) {
  MemFile file(Pattern(300));
  // Moved before localUp, so the stream is created over a file that is already at 100. Reading
  // from there would not give the expected 0 and 1.
  file.pos = 100;
  const uint16_t inst = p().allocProc();
  void* stream = nullptr;
  p().localUp(file.file(), &stream, inst);
  p().setSortN(SO_EMITCHAR, RecorderForId(SO_EMITCHAR), inst);
  ASSERT_EQ(p().streamOpen(stream, probe::kFileIds[0], "x", nullptr, inst), 0);
  probe::ProbeSave s{};
  s.command = probe::kCmdReadBytes;
  s.count = 2;
  p().setData(&s, inst);
  ASSERT_EQ(p().streamRead(stream, inst), 0);
  const auto calls = Recorder::Get().Of(SO_EMITCHAR);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args[0], 0);
  EXPECT_EQ(calls[1].args[0], 1);
  p().streamClose(stream, inst);
  void* back = nullptr;
  p().localDown(stream, &back, inst);
  p().freeProc(inst);
}

TEST_P(StreamTest, ReadsRefillEvery2048Bytes) {
  Session s(p(), Pattern(5000));
  EXPECT_EQ(s.Read(5000), Range(0, 5000));
  // 5000 bytes take 2048 + 2048 + 904. The last refill still asks for the full 2048, so the check
  // on the size holds for it too.
  EXPECT_EQ(s.file().Count(Op::Read), 3u);
  for (const HostCall& c : s.file().calls) {
    if (c.op == Op::Read) {
      EXPECT_EQ(c.a, 2048);
    }
  }
}

TEST_P(StreamTest, SeekingInsideTheBufferMakesNoHostCall) {
  Session s(p(), Pattern(5000));
  s.Read(100);
  s.file().ClearCalls();
  EXPECT_EQ(s.Seek(10), 0);
  EXPECT_EQ(s.Read(3), Range(10, 13));
  // The relative seek counts from the stream's position, 13 after the read above, not from the
  // host's, which is already past the buffered bytes: 13 - 5 = 8.
  EXPECT_EQ(s.Seek(-5, HOSTSEEK_CUR), 0);
  EXPECT_EQ(s.Read(1), Range(8, 9));
  EXPECT_EQ(s.Seek(2047), 0);
  EXPECT_TRUE(s.file().calls.empty());
  // The last byte of the buffer, then a refill from the following position.
  EXPECT_EQ(s.Read(2), Range(2047, 2049));
  EXPECT_EQ(s.file().Count(Op::Read), 1u);
}

TEST_P(StreamTest, SeekingJustPastTheBufferGoesToTheHost) {
  Session s(p(), Pattern(5000));
  s.Read(1);
  s.file().ClearCalls();
  // The buffer holds 0 to 2047, so 2048 is the first position outside it, even though it is
  // exactly where the next refill would start.
  EXPECT_EQ(s.Seek(2048), 0);
  ASSERT_EQ(s.file().Count(Op::Seek), 1u);
  EXPECT_EQ(s.file().calls[0].a, HOSTSEEK_SET);
  EXPECT_EQ(s.file().calls[0].b, 2048);
  EXPECT_EQ(s.Tell(), 2048);
  EXPECT_EQ(s.Read(2), Range(2048, 2050));
}

TEST_P(StreamTest, SeekFromTheEndTakesTheHostPosition) {
  Session s(p(), Pattern(100));
  EXPECT_EQ(s.Seek(-3, HOSTSEEK_END), 0);
  EXPECT_EQ(s.Tell(), 97);
  EXPECT_EQ(s.Read(4), (std::vector<int>{97, 98, 99, -1}));
  s.file().failSeeks = true;
  EXPECT_EQ(s.Seek(-3, HOSTSEEK_END), -1);
  s.file().failSeeks = false;
  // Now the host seek works but the resulting position cannot be learned, and a seek from the end
  // depends on it, so this must fail as well.
  s.file().failTells = true;
  EXPECT_EQ(s.Seek(-3, HOSTSEEK_END), -1);
}

TEST_P(StreamTest, AnyOtherWhenceIsFromTheStart) {
  Session s(p(), Pattern(100));
  s.Read(50);
  // 9 is no known whence. Counted from the current position the result would be 57, so reading 7
  // shows that the start was used.
  EXPECT_EQ(s.Seek(7, 9), 0);
  EXPECT_EQ(s.Read(1), std::vector<int>{7});
}

TEST_P(StreamTest, AFileOf2048BytesEndsAtThe2049thRead) {
  Session s(p(), Pattern(2048));
  // The argument 1 keeps the probe from emitting each byte; result counts the reads that gave -1,
  // and result2 is the position afterwards.
  const probe::ProbeSave r = s.Run(probe::kCmdReadBytes, 1, 2049);
  EXPECT_EQ(r.result, 1);  // only the last read gave -1
  EXPECT_EQ(r.result2, 2049);
}

TEST_P(StreamTest, AnEmptyFileEndsAtTheFirstRead) {
  Session s(p(), {});
  EXPECT_EQ(s.Read(1), std::vector<int>{-1});
  // A read that finds no data still advances the position by one.
  EXPECT_EQ(s.Tell(), 1);
}

TEST_P(StreamTest, ReadsFarPastTheEndNeitherWrapNorReadOutsideTheBuffer) {
  Session s(p(), Pattern(10));
  // 10 bytes of data and 40000 reads past them. The position goes beyond 32767, where a signed
  // 16-bit counter would turn negative.
  const probe::ProbeSave r = s.Run(probe::kCmdReadBytes, 1, 40010);
  EXPECT_EQ(r.result, 40000);
  EXPECT_EQ(r.result2, 40010);
  // Every read past the end asked the host again and got nothing.
  EXPECT_EQ(s.Read(3), (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(s.Tell(), 40013);
  // A seek back makes the data readable again.
  EXPECT_EQ(s.Seek(4), 0);
  EXPECT_EQ(s.Read(2), Range(4, 6));
}

TEST_P(StreamTest, AFailedHostReadEndsTheDataUntilAReadSucceeds) {
  Session s(p(), Pattern(3000));
  s.file().failReads = true;
  EXPECT_EQ(s.Read(2), (std::vector<int>{-1, -1}));
  s.file().failReads = false;
  // The refill starts where the failed one would have: the data is intact.
  EXPECT_EQ(s.Read(2), Range(0, 2));
}

TEST_P(StreamTest, AHostReadClaimingMoreThanAskedEndsTheData) {
  Session s(p(), Pattern(3000));
  // A count above the one asked for would describe bytes the refill never had room for, so it has
  // to be treated like a failed read.
  s.file().overDeliver = 1;
  EXPECT_EQ(s.Read(1), std::vector<int>{-1});
}

TEST_P(StreamTest, AFailedResynchronisationEndsTheDataInsteadOfReadingElsewhere) {
  Session s(p(), Pattern(3000));
  s.file().pos = 500;  // someone else moved the host file
  s.file().failSeeks = true;
  // The stream wants position 0 but cannot move the host away from 500. Returning -1 is required
  // here, because reading on would deliver the byte at 500 as if it were the first.
  EXPECT_EQ(s.Read(1), std::vector<int>{-1});
  s.file().failSeeks = false;
  EXPECT_EQ(s.Read(1), Range(0, 1));
}

TEST_P(StreamTest, EachRefillResynchronisesTheHostFile) {
  Session s(p(), Pattern(5000));
  s.Read(1);
  s.file().pos = 17;  // moved by another reader of the same host file
  // Uses up the rest of the first buffer, 1 to 2047, without noticing the move to 17. Only the
  // next read needs a refill.
  s.Read(2047);
  s.file().ClearCalls();
  EXPECT_EQ(s.Read(1), Range(2048, 2049));
  ASSERT_EQ(s.file().Count(Op::Seek), 1u);
  // Index 1, because the refill asks the host for its position before it seeks.
  EXPECT_EQ(s.file().calls[1].b, 2048);
  // Where the host file already is at the right place, no seek.
  s.Read(2047);
  s.file().ClearCalls();
  s.Read(1);
  EXPECT_EQ(s.file().Count(Op::Seek), 0u);
}

TEST_P(StreamTest, AHostThatCannotTellItsPositionIsSeekedAllTheSame) {
  Session s(p(), Pattern(5000));
  // Without a seek the refill would start at 30, so an unknown position must count as a wrong one.
  s.file().pos = 30;
  s.file().failTells = true;
  EXPECT_EQ(s.Read(2), Range(0, 2));
  ASSERT_EQ(s.file().Count(Op::Seek), 1u);
}

TEST_P(StreamTest, AFailedSeekStillMovesTheStreamSoTheNextReadRetries) {
  Session s(p(), Pattern(5000));
  s.Read(1);
  s.file().failSeeks = true;
  EXPECT_EQ(s.Seek(3000), -1);
  // The position is taken over although the seek reported failure; the refill of the next read
  // then repeats the host seek to 3000.
  EXPECT_EQ(s.Tell(), 3000);
  s.file().failSeeks = false;
  EXPECT_EQ(s.Read(1), Range(3000, 3001));
}

INSTANTIATE_TEST_SUITE_P(Builds, StreamTest, testing::ValuesIn(kStreamVariants), VariantName);

// Companion files, in every stream mode.
using BesideTest = ProbeTest;

TEST_P(BesideTest, TheWholePathFirstThenTheFileNameBesideTheDocument) {
  Session s(p(), Pattern(10), true, "C:\\DIR\\X.STY");
  // Only the second kind of open succeeds, which forces the fallback from the whole path to the
  // bare name.
  Opener::Get().succeedKinds = {HOSTOPEN_BESIDE};
  Opener::Get().companionBytes = {0x99, 0x98};
  // Counted after the Session exists, so the comparison at the end covers just the blocks used by
  // the companion.
  const uint32_t blocks = PlatformLiveBlocks();
  const probe::ProbeSave r = s.Run(probe::kCmdOpenBeside);
  EXPECT_EQ(r.result2, 1);
  EXPECT_EQ(r.result, 0x99);
  const auto& calls = Opener::Get().calls;
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].a, HOSTOPEN_PATH);
  EXPECT_EQ(calls[0].name, "C:\\DIR\\X.STY");
  EXPECT_EQ(calls[0].b, HOSTOPEN_READ);
  EXPECT_EQ(calls[1].a, HOSTOPEN_BESIDE);
  EXPECT_EQ(calls[1].name, "X.STY");
  EXPECT_EQ(calls[1].parent, s.file().file());
  EXPECT_EQ(calls[1].b, HOSTOPEN_READ);
  ASSERT_EQ(Opener::Get().opened.size(), 1u);
  EXPECT_TRUE(Opener::Get().opened[0]->closed);
  EXPECT_EQ(PlatformLiveBlocks(), blocks);
}

TEST_P(BesideTest, NothingOpensNothingStaysOpen) {
  Session s(p(), Pattern(10), true, "C:\\DIR\\X.STY");
  const uint32_t blocks = PlatformLiveBlocks();
  const probe::ProbeSave r = s.Run(probe::kCmdOpenBeside);
  EXPECT_EQ(r.result2, 0);
  EXPECT_EQ(Opener::Get().calls.size(), 2u);
  EXPECT_EQ(PlatformLiveBlocks(), blocks);
}

TEST_P(BesideTest, AnEmptyPathOpensNothing) {
  Session s(p(), Pattern(10), true, "");
  // Both kinds would succeed if tried, so the failure can only come from the path being empty.
  Opener::Get().succeedKinds = {HOSTOPEN_PATH, HOSTOPEN_BESIDE};
  EXPECT_EQ(s.Run(probe::kCmdOpenBeside).result2, 0);
  EXPECT_TRUE(Opener::Get().calls.empty());
}

// Adds the build without stream code, where the probe opens the companion as a plain host file;
// the expectations are the same for all three.
const Variant kBesideVariants[] = {
    {"probe_buffered", 0, 64, false, false, false},
    {"probe_direct", 1, 64, false, false, false},
    {"probe_nostream", 2, 64, false, false, false},
};
INSTANTIATE_TEST_SUITE_P(Builds, BesideTest, testing::ValuesIn(kBesideVariants), VariantName);

}  // namespace
}  // namespace sftest
