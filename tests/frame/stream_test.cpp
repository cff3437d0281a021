// The frame's stream and host-file helpers, called directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "memfile.hpp"
#include "sf/platform.h"
#include "sf/stream.hpp"

namespace sftest {
namespace {

class HelperTest : public testing::Test {
 protected:
  // The Opener is one shared object that records open calls and decides which kinds succeed.
  // Without the reset, calls and settings from an earlier test would leak into the call counts
  // checked here.
  void SetUp() override { Opener::Get().Reset(); }
};

// The live-block count is taken after the MemFile exists, so the difference of one is the stream's
// own block. Destroying the stream hands the host file back instead of closing it, and the empty
// call log shows that neither creating nor destroying touches the host. A null stream is accepted
// and gives null.
TEST_F(HelperTest, CreateAndDestroyUseOneGlobalBlock) {
  MemFile file(Pattern(10));
  const uint32_t blocks = PlatformLiveBlocks();
  sf::FilterStream* s = sf::FilterStreamCreate(file.file());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(PlatformLiveBlocks(), blocks + 1);
  EXPECT_EQ(GlobalSize(s->memHandle), sizeof(sf::FilterStream));
  EXPECT_EQ(GlobalHandle(s), s->memHandle);
  EXPECT_EQ(s->bytesLeft, 0);
  EXPECT_EQ(s->bufferCount, 0u);
  EXPECT_EQ(s->bufferPos, 0u);
  EXPECT_EQ(s->hostFile, file.file());
  EXPECT_EQ(sf::FilterStreamDestroy(s), file.file());
  EXPECT_EQ(PlatformLiveBlocks(), blocks);
  EXPECT_TRUE(file.calls.empty());
  EXPECT_EQ(sf::FilterStreamDestroy(nullptr), nullptr);
}

TEST_F(HelperTest, CreateWithoutMemoryGivesNull) {
  MemFile file(Pattern(10));
  // Makes the next allocation fail. The call with 0 afterwards disarms it, so that no later
  // allocation is hit.
  PlatformFailNthAlloc(1);
  EXPECT_EQ(sf::FilterStreamCreate(file.file()), nullptr);
  PlatformFailNthAlloc(0);
}

// The position follows from the counts as bufferPos + bufferCount - bytesLeft. After ten bytes
// that is 0 + 2048 - 2038 = 10, and after the refill 2048 + 952 - 951 = 2049. Code that changes
// one of these fields must keep the others in step, or the tell goes wrong.
TEST_F(HelperTest, TheCountsFollowTheInvariant) {
  MemFile file(Pattern(3000));
  sf::FilterStream* s = sf::FilterStreamCreate(file.file());
  for (int i = 0; i < 10; ++i) sf::FilterStreamGetByte(s);
  EXPECT_EQ(s->bufferCount, 2048u);
  EXPECT_EQ(s->bytesLeft, 2038);
  EXPECT_EQ(s->cursor, s->buffer + 10);
  EXPECT_EQ(sf::FilterStreamTell(s), 10u);
  // The fill is called with 2038 bytes still unread. They are passed over, because a fill reads on
  // from the end of the buffer and not from the cursor. It also delivers the first new byte
  // itself, which is why 951 of the 952 bytes are left.
  EXPECT_EQ(sf::FilterStreamFill(s), PatternByte(2048));  // a refill moves on
  EXPECT_EQ(s->bufferPos, 2048u);
  EXPECT_EQ(s->bufferCount, 952u);
  EXPECT_EQ(s->bytesLeft, 951);
  EXPECT_EQ(sf::FilterStreamTell(s), 2049u);
  sf::FilterStreamDestroy(s);
}

// Taking bytes several at a time leaves the stream as reading them one by
// one does: the same bytes, positions, refills and reads past the end.
TEST_F(HelperTest, BufferedBytesTakenInRunsReadAsByteByByte) {
  // The sizes cover an empty file, a part of one buffer, exactly one buffer, and two full buffers
  // with 904 bytes after them. A full buffer is no multiple of 7, so runs of 7 end in a shorter
  // one: 292 runs take 2044 bytes and the last takes 4.
  for (const size_t size : {size_t{0}, size_t{5}, size_t{2048}, size_t{5000}}) {
    for (const size_t run : {size_t{1}, size_t{7}, size_t{2048}}) {
      MemFile a(Pattern(size));
      MemFile b(Pattern(size));
      sf::FilterStream* bytewise = sf::FilterStreamCreate(a.file());
      sf::FilterStream* runs = sf::FilterStreamCreate(b.file());
      std::vector<int> one, many;
      // Reads one byte more than the file has, so the last entry is the -1 of the end. The other
      // loop adds its own -1 when the span comes back empty, which makes the two lists comparable.
      for (size_t i = 0; i <= size; ++i) one.push_back(sf::FilterStreamGetByte(bytewise));
      for (;;) {
        // An empty span means the end of the data, not just a used-up buffer: once the buffer is
        // spent, this call has to fetch the next one, or the loop would stop after 2048 bytes.
        const std::span<const uint8_t> bytes = sf::FilterStreamBuffered(runs);
        if (bytes.empty()) {
          many.push_back(-1);
          break;
        }
        // A run may not go past the span, since the bytes are copied straight out of it. They are
        // copied before the skip, which moves the stream on.
        const size_t n = std::min(run, bytes.size());
        many.insert(many.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        sf::FilterStreamSkip(runs, n);
        EXPECT_EQ(sf::FilterStreamTell(runs), many.size()) << size << " " << run;
      }
      EXPECT_EQ(many, one) << size << " " << run;
      EXPECT_EQ(sf::FilterStreamTell(runs), sf::FilterStreamTell(bytewise)) << size << " " << run;
      EXPECT_EQ(runs->bytesLeft, bytewise->bytesLeft);
      ASSERT_EQ(b.calls.size(), a.calls.size()) << size << " " << run;  // the same refills
      for (size_t i = 0; i < a.calls.size(); ++i) {
        EXPECT_EQ(b.calls[i].op, a.calls[i].op);
        EXPECT_EQ(b.calls[i].a, a.calls[i].a);
        EXPECT_EQ(b.calls[i].b, a.calls[i].b);
      }
      sf::FilterStreamDestroy(bytewise);
      sf::FilterStreamDestroy(runs);
    }
  }
}

// A skip past what the buffer holds moves on to that byte, and past the
// end of the data to its end.
TEST_F(HelperTest, ASkipPastTheBufferReadsOnWhereItEnds) {
  // The positions add up as follows: one byte read and 3000 skipped gives 3001, though the buffer
  // held only 2047 more. Reading that byte and skipping 10 gives 3012. The skip of 9000 from 3013
  // would pass the end at 5000, so the next read gives -1.
  MemFile file(Pattern(5000));
  sf::FilterStream* s = sf::FilterStreamCreate(file.file());
  EXPECT_EQ(sf::FilterStreamGetByte(s), PatternByte(0));
  ASSERT_EQ(sf::FilterStreamBuffered(s).size(), 2047u);
  sf::FilterStreamSkip(s, 3000);
  EXPECT_EQ(sf::FilterStreamTell(s), 3001u);
  EXPECT_EQ(sf::FilterStreamGetByte(s), PatternByte(3001));
  sf::FilterStreamSkip(s, 10);
  EXPECT_EQ(sf::FilterStreamGetByte(s), PatternByte(3012));
  sf::FilterStreamSkip(s, 9000);
  EXPECT_EQ(sf::FilterStreamGetByte(s), -1);
  sf::FilterStreamDestroy(s);
}

// A read elsewhere between two bytes of a read (a direct record read) puts
// the buffer back: the interrupted read goes on with no host read of its
// own, and its next fill reads on from where the buffer ends.
TEST_F(HelperTest, AKeptBufferComesBackAfterAReadElsewhere) {
  MemFile file(Pattern(6000));
  sf::FilterStream* s = sf::FilterStreamCreate(file.file());
  for (int i = 0; i < 100; ++i) sf::FilterStreamGetByte(s);
  {
    const sf::KeptStreamBuffer kept(s);
    ASSERT_EQ(sf::FilterStreamSeek(s, 5000, HOSTSEEK_SET), 0);
    EXPECT_EQ(sf::FilterStreamGetByte(s), PatternByte(5000));
    kept.Restore();
  }
  // Counted after the restore, so the seek and read at 5000 are not included. Bytes 100 to 2047
  // must then come from the restored buffer and leave this count as it is.
  const size_t calls = file.calls.size();
  EXPECT_EQ(sf::FilterStreamTell(s), 100u);
  for (int i = 100; i < 2048; ++i) ASSERT_EQ(sf::FilterStreamGetByte(s), PatternByte(static_cast<size_t>(i)));
  EXPECT_EQ(file.calls.size(), calls);
  // The first byte that needs the host again. The read at 5000 left the host file at another
  // place, so the fill has to go by the stream's own position and cannot rely on the host's.
  EXPECT_EQ(sf::FilterStreamGetByte(s), PatternByte(2048));
  EXPECT_EQ(sf::FilterStreamTell(s), 2049u);
  sf::FilterStreamDestroy(s);
}

// Both streams share the one position of the host file, so each fill must first go to its own
// stream's place. The loops use up the first buffer of a and the last 2000 bytes of the file
// through b. The next fill of a then has to find 2048 although b moved the host position in
// between.
TEST_F(HelperTest, TwoStreamsOverOneHostFileEachReadTheirOwnPlace) {
  MemFile file(Pattern(6000));
  sf::FilterStream* a = sf::FilterStreamCreate(file.file());
  sf::FilterStream* b = sf::FilterStreamCreate(file.file());
  ASSERT_EQ(sf::FilterStreamSeek(b, 4000, HOSTSEEK_SET), 0);
  EXPECT_EQ(sf::FilterStreamGetByte(b), PatternByte(4000));
  EXPECT_EQ(sf::FilterStreamGetByte(a), PatternByte(0));
  for (int i = 1; i < 2048; ++i) sf::FilterStreamGetByte(a);
  for (int i = 4001; i < 6000; ++i) sf::FilterStreamGetByte(b);
  EXPECT_EQ(sf::FilterStreamGetByte(a), PatternByte(2048));
  EXPECT_EQ(sf::FilterStreamGetByte(b), -1);
  sf::FilterStreamDestroy(a);
  sf::FilterStreamDestroy(b);
}

// The count is 16 bits wide here and wider at the host. 0xFFFF must arrive as 65535, not
// sign-extended to -1. The result starts at 1 so that a count that was never written would show.
TEST_F(HelperTest, HostFileReadWidensTheCountAndGivesTheLow16BitsBack) {
  MemFile file(Pattern(70000));
  std::vector<uint8_t> buffer(0x10000);
  uint16_t got = 1;
  EXPECT_EQ(sf::HostFileRead(file.file(), buffer.data(), 0xFFFF, &got), 0);
  EXPECT_EQ(got, 0xFFFF);
  EXPECT_EQ(file.calls.back().a, 0xFFFF);
  // At the end: success with 0 bytes.
  file.pos = 70000;
  EXPECT_EQ(sf::HostFileRead(file.file(), buffer.data(), 10, &got), 0);
  EXPECT_EQ(got, 0);
  // Failure: -1, and the low 16 bits of what the host claimed.
  file.failReads = true;
  EXPECT_EQ(sf::HostFileRead(file.file(), buffer.data(), 10, &got), -1);
  EXPECT_EQ(got, 0x2345);
  file.failReads = false;
  // A host claiming more than was asked for has failed.
  file.pos = 0;
  file.overDeliver = 5;
  EXPECT_EQ(sf::HostFileRead(file.file(), buffer.data(), 10, &got), -1);
}

// The seeks go to 40, back by 10 to 30, and to one before the end, 99. A failed seek gives -1 and
// a failed tell gives 0xFFFFFFFF, so a caller must check for that value before using it as a
// position. Closing reports 0 even though the host answers 5.
TEST_F(HelperTest, HostFileSeekTellAndClose) {
  MemFile file(Pattern(100));
  EXPECT_EQ(sf::HostFileSeek(file.file(), 40, HOSTSEEK_SET), 0);
  EXPECT_EQ(sf::HostFileSeek(file.file(), -10, HOSTSEEK_CUR), 0);
  EXPECT_EQ(sf::HostFileTell(file.file()), 30u);
  EXPECT_EQ(sf::HostFileSeek(file.file(), -1, HOSTSEEK_END), 0);
  EXPECT_EQ(sf::HostFileTell(file.file()), 99u);
  EXPECT_EQ(file.calls[0].a, HOSTSEEK_SET);  // whence before offset
  EXPECT_EQ(file.calls[0].b, 40);
  EXPECT_EQ(file.calls[1].a, HOSTSEEK_CUR);
  EXPECT_EQ(file.calls[1].b, -10);
  file.failSeeks = true;
  EXPECT_EQ(sf::HostFileSeek(file.file(), 0, HOSTSEEK_SET), -1);
  file.failTells = true;
  EXPECT_EQ(sf::HostFileTell(file.file()), 0xFFFFFFFFu);
  file.closeAnswer = 5;  // whatever the host answers
  EXPECT_EQ(sf::HostFileClose(file.file()), 0);
  EXPECT_TRUE(file.closed);
}

struct BesideCase {
  const char* path;
  const char* besideName;  // null: kind 9 is not tried
};

// The file name begins after the last backslash, slash or colon, whichever comes latest:
// "a\\b/c:d" gives "d". A path that ends in a separator leaves no name, so only the full path is
// tried.
const BesideCase kBesideCases[] = {
    {"C:\\DIR\\X.STY", "X.STY"},
    {"X.STY", "X.STY"},
    {"C:X.STY", "X.STY"},
    {"/home/doc/normal.sty", "normal.sty"},
    {"a\\b/c:d", "d"},
    {"D:\\DIR\\", nullptr},  // no file-name part
};

TEST_F(HelperTest, OpenBesideTriesThePathThenTheFileNameBesideTheParent) {
  MemFile parent(Pattern(10));
  for (const BesideCase& c : kBesideCases) {
    // No kind is set to succeed after a reset, so both attempts fail and are recorded. Resetting
    // for each case also makes its calls start at index 0.
    Opener::Get().Reset();
    EXPECT_EQ(sf::HostFileOpenBeside(parent.file(), c.path), nullptr) << c.path;
    const auto& calls = Opener::Get().calls;
    ASSERT_GE(calls.size(), 1u) << c.path;
    EXPECT_EQ(calls[0].a, HOSTOPEN_PATH);
    EXPECT_EQ(calls[0].name, c.path);
    EXPECT_EQ(calls[0].b, HOSTOPEN_READ);
    if (c.besideName == nullptr) {
      EXPECT_EQ(calls.size(), 1u) << c.path;
      continue;
    }
    ASSERT_EQ(calls.size(), 2u) << c.path;
    EXPECT_EQ(calls[1].a, HOSTOPEN_BESIDE);
    EXPECT_EQ(calls[1].name, c.besideName);
    EXPECT_EQ(calls[1].parent, parent.file());
    EXPECT_EQ(calls[1].b, HOSTOPEN_READ);
    EXPECT_TRUE(calls[1].specTailZero) << "no stray bytes reach the host";
  }
}

// In the first half both kinds would succeed, so the single recorded call shows that the second is
// not tried needlessly. In the second half only the open beside the parent succeeds, which takes
// both calls.
TEST_F(HelperTest, OpenBesideStopsAtTheFirstSuccess) {
  MemFile parent(Pattern(10));
  Opener::Get().succeedKinds = {HOSTOPEN_PATH, HOSTOPEN_BESIDE};
  HostFile* f = sf::HostFileOpenBeside(parent.file(), "C:\\DIR\\X.STY");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f, Opener::Get().opened[0]->file());
  EXPECT_EQ(Opener::Get().calls.size(), 1u);
  Opener::Get().Reset();
  Opener::Get().succeedKinds = {HOSTOPEN_BESIDE};
  EXPECT_NE(sf::HostFileOpenBeside(parent.file(), "C:\\DIR\\X.STY"), nullptr);
  EXPECT_EQ(Opener::Get().calls.size(), 2u);
}

// A name of 255 characters is passed on whole. One of 256 is not tried beside the parent at all,
// because a shortened name could open a different file.
TEST_F(HelperTest, OpenBesideNeverShortensALongName) {
  MemFile parent(Pattern(10));
  const std::string longest(255, 'n');
  sf::HostFileOpenBeside(parent.file(), ("C:\\" + longest).c_str());
  ASSERT_EQ(Opener::Get().calls.size(), 2u);
  EXPECT_EQ(Opener::Get().calls[1].name, longest);
  Opener::Get().Reset();
  EXPECT_EQ(sf::HostFileOpenBeside(parent.file(), ("C:\\" + longest + "x").c_str()), nullptr);
  EXPECT_EQ(Opener::Get().calls.size(), 1u);  // kind 1 only
}

TEST_F(HelperTest, OpenBesideOfAnEmptyPathOpensNothing) {
  MemFile parent(Pattern(10));
  // Both kinds are set to succeed, so the null result can only come from the empty path being
  // turned away before the host is asked.
  Opener::Get().succeedKinds = {HOSTOPEN_PATH, HOSTOPEN_BESIDE};
  EXPECT_EQ(sf::HostFileOpenBeside(parent.file(), ""), nullptr);
  EXPECT_TRUE(Opener::Get().calls.empty());
}

TEST_F(HelperTest, StreamOpenBesideWrapsTheCompanionAndCloseFileClosesIt) {
  MemFile parent(Pattern(10));
  sf::FilterStream* doc = sf::FilterStreamCreate(parent.file());
  Opener::Get().succeedKinds = {HOSTOPEN_BESIDE};
  Opener::Get().companionBytes = {7, 8, 9};
  const uint32_t blocks = PlatformLiveBlocks();
  sf::FilterStream* companion = sf::FilterStreamOpenBeside(doc, "X.STY");
  ASSERT_NE(companion, nullptr);
  EXPECT_EQ(sf::FilterStreamGetByte(companion), 7);
  // The Opener keeps the MemFile after the host file is closed, so its closed flag can still be
  // read below.
  MemFile& opened = *Opener::Get().opened[0];
  EXPECT_EQ(sf::FilterStreamCloseFile(companion), 0);
  EXPECT_TRUE(opened.closed);
  EXPECT_EQ(PlatformLiveBlocks(), blocks);
  EXPECT_FALSE(parent.closed);
  sf::FilterStreamDestroy(doc);
}

// The host file is opened before the stream's block is allocated. When that allocation fails, no
// stream is left to own the file, so the function must close it or it would stay open.
TEST_F(HelperTest, StreamOpenBesideWithoutMemoryClosesTheCompanionAgain) {
  MemFile parent(Pattern(10));
  sf::FilterStream* doc = sf::FilterStreamCreate(parent.file());
  Opener::Get().succeedKinds = {HOSTOPEN_PATH};
  PlatformFailNthAlloc(1);
  EXPECT_EQ(sf::FilterStreamOpenBeside(doc, "X.STY"), nullptr);
  PlatformFailNthAlloc(0);
  ASSERT_EQ(Opener::Get().opened.size(), 1u);
  EXPECT_TRUE(Opener::Get().opened[0]->closed);
  // Neither kind opens: null, nothing opened.
  Opener::Get().Reset();
  EXPECT_EQ(sf::FilterStreamOpenBeside(doc, "X.STY"), nullptr);
  EXPECT_TRUE(Opener::Get().opened.empty());
  sf::FilterStreamDestroy(doc);
}

struct IntCase {
  const char* text;
  int16_t asInt;
  int32_t asLong;
};

// Leading white space is skipped, one sign is taken, and digits are read up to the first other
// character. The 16-bit result is the low half of the 32-bit one: 65537 is 0x10001 and gives 1.
// Leading spaces and zeros count towards the 19 characters, so a digit after 19 spaces is not
// reached.
const IntCase kIntCases[] = {
    {" 12a", 12, 12},
    {"", 0, 0},
    {"abc", 0, 0},
    {"-5", -5, -5},
    {"+7", 7, 7},
    {" \t\n-0012x", -12, -12},
    {"- 5", 0, 0},
    {"32767", 32767, 32767},
    {"32768", -32768, 32768},
    {"65537", 1, 65537},
    {"-32769", 32767, -32769},
    {"2147483647", -1, 2147483647},
    {"2147483648", 0, -2147483647 - 1},
    {"-2147483648", 0, -2147483647 - 1},
    {"4294967297", 1, 1},
    {"0000000000000000001", 1, 1},   // 19 characters: all read
    {"00000000000000000012", 1, 1},  // the 20th is not looked at
    {"                   5", 0, 0},
    {"99999999999999999999999", -1, -1981284353},  // 19 nines, wrapped
};

TEST_F(HelperTest, StringToIntAndLongReadDecimalTextWithDefinedWrapping) {
  for (const IntCase& c : kIntCases) {
    EXPECT_EQ(sf::StringToInt(c.text), c.asInt) << '"' << c.text << '"';
    EXPECT_EQ(sf::StringToLong(c.text), c.asLong) << '"' << c.text << '"';
  }
  EXPECT_EQ(sf::StringToInt(nullptr), 0);
}

TEST_F(HelperTest, StringToIntLooksAtNoMoreThan19Characters) {
  // Nineteen digits and no terminator: nothing past them is read.
  const std::vector<char> digits(19, '1');
  EXPECT_EQ(sf::StringToInt(digits.data()), 29127);
  EXPECT_EQ(sf::StringToLong(digits.data()), 734294471);
}

}  // namespace
}  // namespace sftest
