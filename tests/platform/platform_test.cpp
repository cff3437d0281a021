// Global blocks, string routines, LWrite, the keyboard code page and the
// floating-point step guard.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "sf/platform.h"

// ---- a write() that the test controls, for the descriptor it names ----
//
// The executable's definition comes first in the lookup scope, so the
// platform library's calls to write() land here.
namespace {

// Shared by the replaced write() and the tests. The initial fd is a number no open file has, and
// not -1 either, so that a test writing to -1 still gets the system's own error.
struct WriteScript {
  int fd = -1000;               // the descriptor scripted; others go through
  std::vector<long> answers;    // per call: > 0 bytes taken (at most), 0, or -errno
  size_t next = 0;
  std::vector<uint8_t> taken;   // what the scripted writes accepted
  size_t calls = 0;
};
WriteScript script;

}  // namespace

// Writes to other descriptors go straight to the system call, as calling write() here would lead
// back into this function. For the scripted one the answers are used in order; once they run out,
// up to 1 MiB is accepted per call. Accepted bytes go to script.taken and never reach the
// descriptor.
extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  if (fd != script.fd) return syscall(SYS_write, fd, buffer, count);
  ++script.calls;
  const long answer = script.next < script.answers.size() ? script.answers[script.next++] : 1 << 20;
  if (answer < 0) {
    errno = static_cast<int>(-answer);
    return -1;
  }
  const size_t n = std::min(count, static_cast<size_t>(answer));
  const auto* p = static_cast<const uint8_t*>(buffer);
  script.taken.insert(script.taken.end(), p, p + n);
  return static_cast<ssize_t>(n);
}

namespace {

// Records the live blocks and bytes before each test and expects the same numbers afterwards, so a
// test must free what it allocates. Comparing with a baseline instead of zero allows for blocks
// that were there before.
class PlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    PlatformResetCounts();
    PlatformSetAllocLimit(0);
    blocks_ = PlatformLiveBlocks();
    bytes_ = PlatformLiveBytes();
  }
  // Both controls outlast a test, so they are switched off here, even after a fatal check has left
  // the test early.
  void TearDown() override {
    PlatformSetAllocLimit(0);
    PlatformFailNthAlloc(0);
    EXPECT_EQ(PlatformLiveBlocks(), blocks_) << "a test leaked a block";
    EXPECT_EQ(PlatformLiveBytes(), bytes_);
  }
  uint32_t blocks_ = 0;
  uint64_t bytes_ = 0;
};

bool AllZero(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

// GMEM_FIXED and GMEM_MOVEABLE do not ask for zeroed memory, yet must give it. The block is filled
// with AB before it is freed, so that memory handed out again without clearing would be noticed.
TEST_F(PlatformTest, EveryBlockIsZeroFilledEvenAfterReuse) {
  for (uint16_t flags : {uint16_t{GHND}, uint16_t{GMEM_FIXED}, uint16_t{GMEM_MOVEABLE}}) {
    const HGLOBAL16 h = GlobalAlloc(flags, 300);
    ASSERT_NE(h, 0);
    void* p = GlobalLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, 300));
    std::memset(p, 0xAB, 300);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), 0);
    const HGLOBAL16 again = GlobalAlloc(flags, 300);
    EXPECT_TRUE(AllZero(GlobalLock(again), 300));
    GlobalUnlock(again);
    GlobalFree(again);
  }
}

// A size of 0 is a valid request with a handle of its own. GlobalSize also gives 0 for unknown
// handles, so the size alone does not tell an empty block from a missing one.
TEST_F(PlatformTest, HandlesAreDistinctAndSizesKept) {
  const HGLOBAL16 a = GlobalAlloc(GHND, 10);
  const HGLOBAL16 b = GlobalAlloc(GHND, 0);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(GlobalSize(a), 10u);
  EXPECT_EQ(GlobalSize(b), 0u);
  EXPECT_NE(GlobalLock(b), nullptr);  // even an empty block has an address
  GlobalUnlock(b);
  EXPECT_EQ(GlobalSize(0), 0u);
  EXPECT_EQ(GlobalSize(0xFFFF), 0u);
  GlobalFree(a);
  GlobalFree(b);
}

// GlobalUnlock returns the locks that remain: two locks give 1, then 0, and a further unlock stays
// at 0 without going below it.
TEST_F(PlatformTest, LocksAreCounted) {
  const HGLOBAL16 h = GlobalAlloc(GHND, 16);
  void* p = GlobalLock(h);
  EXPECT_EQ(GlobalLock(h), p);  // a locked block never moves
  EXPECT_EQ(GlobalUnlock(h), 1);
  EXPECT_EQ(GlobalUnlock(h), 0);
  EXPECT_EQ(GlobalUnlock(h), 0);  // not locked: stays so
  EXPECT_EQ(GlobalLock(0), nullptr);
  EXPECT_EQ(GlobalUnlock(0), 0);
  GlobalFree(h);
}

// GlobalFree returns 0 on success and the handle on failure. For handle 0 the two look alike, and
// only the bad-free counter shows the difference. The three bad frees are the second one of h,
// handle 0 and the unused FFF0.
TEST_F(PlatformTest, DoubleAndUnknownFreesAreDetected) {
  const HGLOBAL16 h = GlobalAlloc(GHND, 16);
  EXPECT_EQ(GlobalFree(h), 0);
  EXPECT_EQ(PlatformBadFrees(), 0u);
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GlobalFree(0), 0);  // the handle itself, which is 0 here
  EXPECT_EQ(GlobalFree(0xFFF0), 0xFFF0);
  EXPECT_EQ(PlatformBadFrees(), 3u);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
}

TEST_F(PlatformTest, GlobalHandleFindsTheBlockOfAnAddress) {
  const HGLOBAL16 h = GlobalAlloc(GHND, 16);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  EXPECT_EQ(GlobalHandle(p), h);
  // Only the start address identifies a block; one inside it does not.
  EXPECT_EQ(GlobalHandle(p + 1), 0u);
  EXPECT_EQ(GlobalHandle(nullptr), 0u);
  GlobalUnlock(h);
  GlobalFree(h);
  int local = 0;
  EXPECT_EQ(GlobalHandle(&local), 0u);
}

TEST_F(PlatformTest, ReAllocOfAnUnlockedBlockKeepsItsContentAndZeroesTheGrowth) {
  const HGLOBAL16 h = GlobalAlloc(GHND, 8);
  std::memset(GlobalLock(h), 0x11, 8);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalReAlloc(h, 4, GHND), h);  // shrink
  EXPECT_EQ(GlobalSize(h), 4u);
  EXPECT_EQ(GlobalReAlloc(h, 100, GHND), h);  // grow
  EXPECT_EQ(GlobalSize(h), 100u);
  // Locked anew after the size changes, since an unlocked block may have moved and an earlier
  // address may be stale.
  const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], 0x11);
  EXPECT_TRUE(AllZero(p + 4, 96));  // also the bytes the shrink cut off
  GlobalUnlock(h);
  EXPECT_EQ(GlobalReAlloc(0xFFF0, 10, GHND), 0);
  GlobalFree(h);
}

// Whether there is room to grow in place is up to the allocator, so both outcomes are accepted.
// What must hold in either case is that p stays valid, since the caller still uses it, and that a
// refusal leaves the size at 64.
TEST_F(PlatformTest, ReAllocOfALockedBlockGrowsInPlaceOrFails) {
  const HGLOBAL16 h = GlobalAlloc(GHND, 64);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  std::memset(p, 0x22, 64);
  const HGLOBAL16 grown = GlobalReAlloc(h, 100000, GHND);
  if (grown == 0) {
    EXPECT_EQ(GlobalSize(h), 64u);
  } else {
    EXPECT_EQ(grown, h);
  }
  // Either way the locked address still holds the block.
  EXPECT_EQ(GlobalLock(h), p);
  GlobalUnlock(h);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0x22);
  // Shrinking a locked block is done in place.
  EXPECT_EQ(GlobalReAlloc(h, 10, GHND), h);
  EXPECT_EQ(GlobalLock(h), p);
  // This undoes the lock of the check just above, and the next one the lock taken at the start.
  GlobalUnlock(h);
  GlobalUnlock(h);
  GlobalFree(h);
}

// The limit covers the sum of the live bytes and may be reached but not passed: with 600 in use
// another 600 is refused, while 400 makes exactly 1000 and succeeds. A refused reallocation leaves
// its block as it was. The last request shows that freed bytes count as available again.
TEST_F(PlatformTest, TheAllocationLimitRefusesWhatWouldPassIt) {
  PlatformSetAllocLimit(bytes_ + 1000);
  const HGLOBAL16 a = GlobalAlloc(GHND, 600);
  ASSERT_NE(a, 0);
  EXPECT_EQ(GlobalAlloc(GHND, 600), 0);
  EXPECT_EQ(GlobalReAlloc(a, 1200, GHND), 0);
  EXPECT_EQ(GlobalSize(a), 600u);
  const HGLOBAL16 b = GlobalAlloc(GHND, 400);
  EXPECT_NE(b, 0);
  GlobalFree(a);
  GlobalFree(b);
  const HGLOBAL16 c = GlobalAlloc(GHND, 1000);
  EXPECT_NE(c, 0);
  GlobalFree(c);
}

TEST_F(PlatformTest, NoBlockIsLargerThanOnThe16BitSystem) {
  const HGLOBAL16 largest = GlobalAlloc(GHND, SF_GLOBAL_MAXBYTES);
  ASSERT_NE(largest, 0);
  EXPECT_EQ(GlobalReAlloc(largest, SF_GLOBAL_MAXBYTES + 1, GHND), 0);
  EXPECT_EQ(GlobalSize(largest), SF_GLOBAL_MAXBYTES);
  GlobalFree(largest);
  EXPECT_EQ(GlobalAlloc(GHND, SF_GLOBAL_MAXBYTES + 1), 0);
  // The largest 32-bit size would wrap round to a small one if anything were added to it in 32
  // bits before the check.
  EXPECT_EQ(GlobalAlloc(GHND, 0xFFFFFFFFu), 0);
}

// The failure happens once: the third request fails and the fourth succeeds. Failed requests are
// counted too, which makes four.
TEST_F(PlatformTest, TheNthAllocationFails) {
  PlatformFailNthAlloc(3);
  const HGLOBAL16 a = GlobalAlloc(GHND, 1);
  const HGLOBAL16 b = GlobalAlloc(GHND, 1);
  const HGLOBAL16 c = GlobalAlloc(GHND, 1);
  const HGLOBAL16 d = GlobalAlloc(GHND, 1);
  EXPECT_NE(a, 0);
  EXPECT_NE(b, 0);
  EXPECT_EQ(c, 0);
  EXPECT_NE(d, 0);
  EXPECT_EQ(PlatformAllocCount(), 4u);
  // Growing counts as an allocation.
  PlatformFailNthAlloc(1);
  EXPECT_EQ(GlobalReAlloc(a, 50, GHND), 0);
  EXPECT_EQ(GlobalSize(a), 1u);
  EXPECT_EQ(GlobalReAlloc(a, 50, GHND), a);
  // c is left out because it is 0, and freeing that would count as a bad free.
  for (HGLOBAL16 h : {a, b, d}) GlobalFree(h);
}

TEST_F(PlatformTest, LiveCountsFollowEveryChange) {
  const HGLOBAL16 a = GlobalAlloc(GHND, 100);
  EXPECT_EQ(PlatformLiveBlocks(), blocks_ + 1);
  EXPECT_EQ(PlatformLiveBytes(), bytes_ + 100);
  GlobalReAlloc(a, 250, GHND);
  EXPECT_EQ(PlatformLiveBytes(), bytes_ + 250);
  GlobalReAlloc(a, 50, GHND);
  EXPECT_EQ(PlatformLiveBytes(), bytes_ + 50);
  GlobalFree(a);
  GlobalFree(a);  // a double free changes no count
  EXPECT_EQ(PlatformLiveBlocks(), blocks_);
  EXPECT_EQ(PlatformLiveBytes(), bytes_);
}

// Handle 0 means failure, so 65535 handles remain, less those already in use when the test began.
// The check inside the loop ends it should the handles never run out.
TEST_F(PlatformTest, TheHandleSpaceIsSixteenBits) {
  std::vector<HGLOBAL16> handles;
  for (;;) {
    const HGLOBAL16 h = GlobalAlloc(GHND, 1);
    if (h == 0) break;
    handles.push_back(h);
    ASSERT_LE(handles.size(), 0xFFFFu);
  }
  EXPECT_EQ(handles.size() + blocks_, 0xFFFFu);
  GlobalFree(handles.back());
  // With all other handles taken, the new block can only get the number just freed. That number is
  // still the last entry of the vector, so the loop below frees this block as well.
  EXPECT_NE(GlobalAlloc(GHND, 1), 0);  // a freed handle is reused
  for (HGLOBAL16 h : handles) GlobalFree(h);
}

TEST(StringsTest, CopyCatLengthCompare) {
  char buffer[32] = "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz";
  EXPECT_EQ(lstrcpy(buffer, "abc"), buffer);
  EXPECT_STREQ(buffer, "abc");
  // Copying "abc" writes four bytes, the terminator at index 3 included, and must leave the rest
  // of the buffer alone.
  EXPECT_EQ(buffer[4], 'z');
  EXPECT_EQ(lstrcat(buffer, "de"), buffer);
  EXPECT_STREQ(buffer, "abcde");
  EXPECT_EQ(lstrlen(buffer), 5);
  EXPECT_EQ(lstrlen(""), 0);
  EXPECT_EQ(lstrlen(nullptr), 0);

  struct Case {
    const char* a;
    const char* b;
    int16_t sign;
  };
  // The result is exactly -1, 0 or 1. Bytes compare as unsigned values, so 80 sorts after 'a', and
  // case matters.
  const Case cases[] = {{"abc", "abc", 0},  {"abc", "abd", -1}, {"abd", "abc", 1},
                        {"ab", "abc", -1},  {"abc", "ab", 1},   {"", "", 0},
                        {"A", "a", -1},     {"\x80", "a", 1},   {"a", "\xff", -1}};
  for (const Case& c : cases) EXPECT_EQ(lstrcmp(c.a, c.b), c.sign) << c.a << " / " << c.b;
}

class LWriteTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    script = WriteScript{};
  }
  // The script is reset before the pipe is closed, because the system gives descriptor numbers out
  // again and a script left behind would catch an unrelated file.
  void TearDown() override {
    script = WriteScript{};
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  // Reads until n bytes have come or the pipe gives no more. While the write end is open, asking
  // for more than was written would block.
  std::vector<uint8_t> Drain(size_t n) {
    std::vector<uint8_t> got(n);
    size_t done = 0;
    while (done < n) {
      const ssize_t r = read(fds_[0], got.data() + done, n - done);
      if (r <= 0) break;
      done += static_cast<size_t>(r);
    }
    got.resize(done);
    return got;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(LWriteTest, WritesEverythingToAPipe) {
  const char text[] = "hello";
  EXPECT_EQ(LWrite(fds_[1], text, 5), 5);
  EXPECT_EQ(Drain(5), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(LWrite(fds_[1], text, 0), 0);
}

// The answers take 7, 1, 300 and 2 bytes, 310 in all, with three interruptions that must simply be
// retried. The eighth call finds no answer left and takes the remaining 690. A piece skipped or
// sent twice would shift the byte pattern and show in script.taken.
TEST_F(LWriteTest, LoopsOverPartialAndInterruptedWrites) {
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  script.fd = fds_[1];
  script.answers = {7, -EINTR, 1, 300, -EINTR, -EINTR, 2};
  EXPECT_EQ(LWrite(fds_[1], data.data(), 1000), 1000);
  EXPECT_EQ(script.taken, data);
  EXPECT_EQ(script.calls, 8u);
}

TEST_F(LWriteTest, FailureGivesFFFF) {
  const char text[] = "abcdef";
  script.fd = fds_[1];
  // Two bytes are accepted before the error, yet the result is FFFF and not 2: a partial write
  // counts as a failure.
  script.answers = {2, -EIO};
  EXPECT_EQ(LWrite(fds_[1], text, 6), 0xFFFF);
  script = WriteScript{};
  script.fd = fds_[1];
  // A write that takes nothing has to end the loop, or it would run for ever.
  script.answers = {0};  // no progress at all
  EXPECT_EQ(LWrite(fds_[1], text, 6), 0xFFFF);
  script = WriteScript{};
  EXPECT_EQ(LWrite(-1, text, 6), 0xFFFF);
  // A pipe nobody reads any more.
  signal(SIGPIPE, SIG_IGN);
  close(fds_[0]);
  fds_[0] = -1;
  EXPECT_EQ(LWrite(fds_[1], text, 6), 0xFFFF);
}

TEST(CodePageTest, DefaultIs1252AndTheHostCanSetIt) {
  EXPECT_EQ(GetKBCodePage(), 1252);
  PlatformSetKBCodePage(437);
  EXPECT_EQ(GetKBCodePage(), 437);
  // The code page outlasts the test, so the default is put back for whatever runs next.
  PlatformSetKBCodePage(1252);
}

// The quotient is stored, so that the division happens before the test of
// the flags in an optimised build too.
volatile double sink = 0;
// The volatile operands keep the compiler from working out the quotient of constants in advance,
// which would raise no flag at run time.
void Divide(double a, double b) {
  volatile double x = a;
  volatile double y = b;
  sink = x / y;
}

TEST(FloatingPointTest, AttachAndReleaseSucceed) {
  EXPECT_EQ(FpAttach(), 0);
  FpRelease();
}

// The second attach fails and the third succeeds again. A failed attach is not followed by a
// release. Setting the control to 0 cancels a failure that is still pending.
TEST(FloatingPointTest, TheTestControlFailsTheNthAttachOnce) {
  PlatformFailFpAttach(2);
  EXPECT_EQ(FpAttach(), 0);
  FpRelease();
  EXPECT_EQ(FpAttach(), -1);
  EXPECT_EQ(FpAttach(), 0);
  FpRelease();
  PlatformFailFpAttach(1);
  PlatformFailFpAttach(0);
  EXPECT_EQ(FpAttach(), 0);
  FpRelease();
}

// Floating-point flags stay set until they are cleared, so FpStepBegin has to come before each
// calculation. 1e308 / 1e-308 is far beyond the largest double and fails; 1e-308 / 1e10 is about
// 1e-318, which is merely tiny and inexact, and passes.
TEST(FloatingPointTest, AStepFailsOnInvalidDivisionByZeroOrOverflow) {
  struct Case {
    double a, b;
    bool fails;
  };
  const Case cases[] = {{1.0, 3.0, false},      // inexact only
                        {1.0, 0.0, true},       // division by zero
                        {0.0, 0.0, true},       // invalid
                        {1e308, 1e-308, true},  // overflow
                        {1e-308, 1e10, false}}; // underflow only
  for (const Case& c : cases) {
    FpStepBegin();
    EXPECT_EQ(FpStepFailed(), 0);
    Divide(c.a, c.b);
    EXPECT_EQ(FpStepFailed(), c.fails ? 1 : 0) << c.a << " / " << c.b;
  }
  FpStepBegin();
  volatile double minus = -1.0;
  // An invalid operation from the maths library must be caught as well, not just one from a
  // division.
  sink = std::sqrt(minus);
  EXPECT_EQ(FpStepFailed(), 1);
  FpStepBegin();
  EXPECT_EQ(FpStepFailed(), 0);  // each step starts clean
}

}  // namespace
