// Writing members out through SFDOSPECIAL: what is written and in which
// pieces, the progress calls, and the result word for every refusal and
// fault, over archives of the tests' writer (deflated data from zlib).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/platform.h"
#include "encoders.hpp"
#include "zipwriter.hpp"

namespace ziptest {
namespace {

using sf::host::Document;
using sf::host::MemoryFile;
using sf::host::Plugin;

constexpr uint16_t kZip = 1802;

// Packs in one call to raw deflate data: the negative window bits leave out zlib's header and
// trailer, the form a zip member holds. Level 0 gives stored blocks and Z_FIXED the fixed trees,
// which is how the tests choose the block type.
std::string Deflate(const std::string& data, int level = 6, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
  // Sized from the bound so that the single Z_FINISH call below can end the stream; with too
  // little room it would return Z_OK and the data would be cut.
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A member holding `data` deflated.
Member Deflated(std::string name, const std::string& data, int level = 6, int strategy = Z_DEFAULT_STRATEGY) {
  // M takes the packed bytes as the member's data, so the size and CRC have to be set again from
  // the unpacked original, which is what the extraction is checked against.
  Member m = M(std::move(name), Deflate(data, level, strategy));
  m.Method(8).Size(static_cast<uint32_t>(data.size())).Crc(Crc32(data));
  return m;
}

// Makes exactly n bytes that depend only on n and the seed, so a test can compare against them on
// every run. Words repeat enough to compress, and about one step in sixteen adds an odd byte that
// need not be text.
std::string Sample(size_t n, unsigned seed) {
  static const char* const kWords[] = {"archive ", "member ", "stored ", "deflated\n", "window ", "tree, "};
  std::string out;
  uint32_t x = seed * 2654435761u + 1;
  while (out.size() < n) {
    // The unsigned arithmetic wraps by definition; the choices below use the upper bits, because
    // the low bits of such a generator repeat after short periods.
    x = x * 1103515245u + 12345u;
    if ((x >> 28) == 0) out.push_back(static_cast<char>(x >> 16));
    else out += kWords[(x >> 16) % 6];
  }
  // The last word may run past n and is cut here.
  out.resize(n);
  return out;
}

// What one request did.
struct Extracted {
  bool called = false;
  // Preset so that a call that leaves the result word alone shows up as 0xFFFF.
  uint16_t result = 0xFFFF;
  std::string bytes;
  // (percent, bytes in the file when the progress routine was called)
  std::vector<std::pair<uint32_t, size_t>> progress;
};

// The progress routine's record (the routine takes no context of its own).
struct ProgressLog {
  // With -1 the file's size isn't measured and each call is recorded with 0.
  int fd = -1;
  uint32_t cancelAt = 0;  // answer 1 at this call (from 1; 0: never)
  std::vector<std::pair<uint32_t, size_t>> calls;
  uint32_t value = 0;
};
// Points at the log of the running request and is null between requests. Progress uses it without
// a check, so it must be set before DoSpecial is called.
ProgressLog* gLog = nullptr;

// Records the percentage with the file's size at that moment, which shows whether a piece was
// written before or after the call.
int16_t Progress(uint32_t value, uint32_t percent) {
  struct stat st {};
  size_t size = 0;
  if (gLog->fd >= 0 && fstat(gLog->fd, &st) == 0) size = static_cast<size_t>(st.st_size);
  gLog->value = value;
  gLog->calls.emplace_back(percent, size);
  // The call is already in the list here, so the count starts from 1, and only the call numbered
  // cancelAt is answered with 1.
  return gLog->cancelAt != 0 && gLog->calls.size() == gLog->cancelAt ? 1 : 0;
}

// Builds the request block: the handle in bytes 0 and 1, the member number in bytes 12 and 13,
// both low byte first. GHND zeroes the rest. Both are cut to 16 bits, so -1 goes in as 0xFFFF. The
// caller frees the block.
HGLOBAL16 Request(int handle, int member) {
  const HGLOBAL16 block = GlobalAlloc(GHND, SF_EXTRACT_REQUEST_SIZE);
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  const auto h = static_cast<uint16_t>(handle);
  const auto m = static_cast<uint16_t>(member);
  p[0] = static_cast<uint8_t>(h);
  p[1] = static_cast<uint8_t>(h >> 8);
  p[12] = static_cast<uint8_t>(m);
  p[13] = static_cast<uint8_t>(m >> 8);
  GlobalUnlock(block);
  return block;
}

// Rewinds first, because writing through the same descriptor left the offset at the end. A read
// error ends the loop just as the end of the file does.
std::string ReadAll(int fd) {
  std::string out;
  lseek(fd, 0, SEEK_SET);
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

// The defaults ask for member 0, written to a memfd, with no cancel and no failing allocation.
// Designated initializers must name the fields in this order.
struct Options {
  int member = 0;
  uint32_t cancelAt = 0;
  const char* path = nullptr;  // a file to write to in place of a memfd
  bool noDescriptor = false;   // -1
  uint32_t failAlloc = 0;      // the allocation of the plug-in's to fail (from 1)
};

// Keeps one document open over an archive in memory, so that a test can make several requests of
// it or mix them with the listing. The members' order matters: the document is declared last and
// so is destroyed before the plug-in and the file it was made from.
class Opened {
 public:
  explicit Opened(const Bytes& archive) : file_(archive) {
    std::string error;
    plugin_ = Plugin::Load(ARCHIVE_PLUGIN, &error);
    // EXPECT rather than ASSERT, since the fatal macros return from the function and can't be used
    // in a constructor.
    EXPECT_TRUE(plugin_) << error;
    doc_ = std::make_unique<Document>(plugin_, file_);
    EXPECT_TRUE(doc_->Open(kZip, "test.zip")) << doc_->message();
  }
  Document& doc() { return *doc_; }

  // Runs one request and gathers what can be seen of it: the return value, the result word, the
  // bytes written and the progress calls.
  Extracted Extract(const Options& o) {
    Extracted e;
    int fd = -1;
    if (o.path != nullptr) fd = open(o.path, O_WRONLY);
    else if (!o.noDescriptor) fd = memfd_create("member", 0);
    ProgressLog log;
    // A file given by path is opened for writing only and is neither measured nor read back, so
    // bytes stays empty and the recorded sizes are 0.
    log.fd = o.path != nullptr ? -1 : fd;
    log.cancelAt = o.cancelAt;
    gLog = &log;
    const HGLOBAL16 block = Request(o.noDescriptor ? -1 : fd, o.member);
    // Armed after Request has allocated its block, so that allocation isn't counted, and disarmed
    // as soon as the call returns. A count of 0 means no failure.
    PlatformFailNthAlloc(o.failAlloc);
    e.called = doc_->DoSpecial(block, &Progress, 0xC0FFEE, &e.result);
    PlatformFailNthAlloc(0);
    GlobalFree(block);
    gLog = nullptr;
    if (fd >= 0) {
      if (o.path == nullptr) e.bytes = ReadAll(fd);
      close(fd);
    }
    e.progress = log.calls;
    // The caller's value must reach the progress routine unchanged; without a call there is
    // nothing to compare.
    if (!log.calls.empty()) {
      EXPECT_EQ(log.value, 0xC0FFEEu);
    }
    return e;
  }

 private:
  MemoryFile file_;
  std::shared_ptr<Plugin> plugin_;
  std::unique_ptr<Document> doc_;
};

// Opens a fresh document for each request, so nothing carries over from one to the next. The
// result holds its own copies and outlives the document.
Extracted ExtractOne(const std::vector<Member>& members, const Options& o = {}) {
  Archive a;
  a.members = members;
  Opened opened(Write(a));
  return opened.Extract(o);
}

TEST(ArchiveExtract, StoredMemberInWholeWindowsWithTheFinalCallBeforeTheLastWrite) {
  const std::string data = Sample(10000, 1);
  const Extracted e = ExtractOne({M("ten.txt", data)});
  ASSERT_TRUE(e.called);
  EXPECT_EQ(e.result, SF_EXTRACT_DONE);
  EXPECT_EQ(e.bytes, data);
  // 8192 of 10000 bytes is 81.92 percent, cut to 81. The remaining 1808 bytes are written after
  // the call with 100, so the size is still 8192 there.
  const std::vector<std::pair<uint32_t, size_t>> expected = {{81, 8192}, {100, 8192}};
  EXPECT_EQ(e.progress, expected);
}

TEST(ArchiveExtract, DeflatedMembersGiveBackTheirOriginals) {
  const std::string text = Sample(200000, 2);
  struct Case {
    const char* what;
    Member member;
    std::string original;
  } cases[] = {
      {"dynamic blocks", Deflated("d.txt", text, 9), text},
      {"fixed blocks", Deflated("f.txt", text, 6, Z_FIXED), text},
      {"stored blocks", Deflated("s.txt", text, 0), text},
      {"empty", Deflated("e.txt", ""), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Extracted e = ExtractOne({c.member});
    EXPECT_EQ(e.result, SF_EXTRACT_DONE);
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print 200000 bytes.
    EXPECT_TRUE(e.bytes == c.original);
    ASSERT_FALSE(e.progress.empty());
    // Holds for the empty member as well: it has no window to write but still gets the final call.
    EXPECT_EQ(e.progress.back().first, 100u);
    // Windows of 32 KiB go out whole.
    for (size_t i = 0; i + 1 < e.progress.size(); ++i) EXPECT_EQ(e.progress[i].second, 32768 * (i + 1));
  }
}

TEST(ArchiveExtract, MemberNumbersCountFilesOnly) {
  // The folder and the nameless entry take no number, so 0 is dir/a.txt and 1 is b.txt.
  const std::vector<Member> members = {M("dir/", ""), M("dir/a.txt", "first"), M("", "nameless"),
                                       M("b.txt", "second")};
  EXPECT_EQ(ExtractOne(members, {.member = 0}).bytes, "first");
  EXPECT_EQ(ExtractOne(members, {.member = 1}).bytes, "second");
  // 2 is the first number past the end; -1 reaches the plug-in as 65535.
  for (int missing : {2, 99, -1}) {
    const Extracted e = ExtractOne(members, {.member = missing});
    EXPECT_EQ(e.result, SF_EXTRACT_NOMEMBER) << missing;
    EXPECT_TRUE(e.bytes.empty());
    EXPECT_TRUE(e.progress.empty());
  }
}

// The bytes of an archive with the local header's method word changed.
Bytes WithLocalMethod(Bytes archive, uint16_t method) {
  // The method word is at offset 8 of a local header. Indexing from the start of the archive works
  // only while the first local header is at offset 0, with no prefix or spanning marker before it.
  archive[8] = static_cast<uint8_t>(method);
  archive[9] = static_cast<uint8_t>(method >> 8);
  return archive;
}

// A refusal comes before any output: the file stays empty and the progress routine isn't called,
// not even with 100.
TEST(ArchiveExtract, RefusedMembersWriteNothing) {
  const std::string data = Sample(3000, 3);
  struct Case {
    const char* what;
    Member member;
    uint16_t expected;
  } cases[] = {
      {"tokenized", M("t.dat", data).Method(7), SF_EXTRACT_METHOD},
      {"method 9", M("n.dat", data).Method(9), SF_EXTRACT_METHOD},
      {"method 14", M("l.dat", data).Method(14), SF_EXTRACT_METHOD},
      {"encrypted", M("e.dat", data).Flags(1), SF_EXTRACT_ENCRYPTED},
      {"encrypted and deflated", Deflated("ed.dat", data).Flags(1), SF_EXTRACT_ENCRYPTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Extracted e = ExtractOne({c.member});
    EXPECT_EQ(e.result, c.expected);
    EXPECT_TRUE(e.bytes.empty());
    EXPECT_TRUE(e.progress.empty());
  }
  // A local header that names another method than the central one.
  Archive a;
  a.members = {Deflated("m.dat", data)};
  // The central header still says 8 while the local one now says 0.
  Opened opened(WithLocalMethod(Write(a), 0));
  const Extracted e = opened.Extract({});
  EXPECT_EQ(e.result, SF_EXTRACT_DAMAGED);
  EXPECT_TRUE(e.bytes.empty());
  // And no local header where the central one says.
  Bytes moved = Write(a);
  const uint8_t central[] = {'P', 'K', 1, 2};
  const auto at = std::search(moved.begin(), moved.end(), std::begin(central), std::end(central));
  ASSERT_NE(at, moved.end());
  // Offset 42 of a central header is where its local header's position starts. Position 1 is one
  // byte into the first local header, so no signature is found there.
  at[42] = 1;
  Opened noHeader(moved);
  EXPECT_EQ(noHeader.Extract({}).result, SF_EXTRACT_DAMAGED);
}

TEST(ArchiveExtract, DamagedDataGivesTwoAndNeverMoreThanTheDeclaredSize) {
  const std::string data = Sample(50000, 4);
  {
    // The CRC can be judged only when all the data has been through, so the whole member is in the
    // file by then.
    const Extracted e = ExtractOne({Deflated("c.txt", data).Crc(Crc32(data) ^ 1)});
    EXPECT_EQ(e.result, SF_EXTRACT_DAMAGED);
    EXPECT_EQ(e.bytes, data);  // written, and the host drops it
  }
  // Nothing, part of a window, exactly one 32 KiB window, and a window plus 7232 bytes.
  for (uint32_t size : {0u, 100u, 32768u, 40000u}) {
    SCOPED_TRACE(size);
    const Extracted deflated = ExtractOne({Deflated("s.txt", data).Size(size)});
    EXPECT_EQ(deflated.result, SF_EXTRACT_DAMAGED);
    EXPECT_EQ(deflated.bytes, data.substr(0, size));
    // The CRC here fits the shortened data, so the refusal comes from the sizes disagreeing and
    // not from the checksum.
    const Extracted stored = ExtractOne({M("s.txt", data).Size(size).Crc(Crc32(data.substr(0, size)))});
    EXPECT_EQ(stored.result, SF_EXTRACT_DAMAGED);
    EXPECT_EQ(stored.bytes, data.substr(0, size));
  }
  {
    // Declared longer than the data: short.
    const Extracted e = ExtractOne({Deflated("l.txt", data).Size(60000)});
    // The CRC matches the data that did come out; the missing 10000 bytes alone make it damaged.
    EXPECT_EQ(e.result, SF_EXTRACT_DAMAGED);
    EXPECT_EQ(e.bytes, data);
  }
  {
    // A block of type 3.
    const Extracted e = ExtractOne({M("3.bin", std::string("\x07", 1)).Method(8).Size(10)});
    // 0x07 is 111 in binary: the last-block bit is set and the two type bits give 3, which deflate
    // doesn't define, so decoding stops before any output.
    EXPECT_EQ(e.result, SF_EXTRACT_DAMAGED);
    EXPECT_TRUE(e.bytes.empty());
  }
  {
    // Cut short: the packed size is the central one.
    std::string packed = Deflate(data);
    packed.resize(packed.size() / 2);
    Member m = M("cut.txt", packed);
    m.Method(8).Size(static_cast<uint32_t>(data.size())).Crc(Crc32(data));
    const Extracted e = ExtractOne({m});
    EXPECT_EQ(e.result, SF_EXTRACT_DAMAGED);
    // How far decoding gets depends on where the cut falls, so the test asks only that what came
    // out is a true beginning of the data.
    EXPECT_EQ(e.bytes, data.substr(0, e.bytes.size()));
  }
}

TEST(ArchiveExtract, DataDescriptorMemberExtractsWhole) {
  // The local header's sizes are 0: the walk of the open steps over the
  // data in strides of name + 4 bytes, so the data is padded to reach the
  // descriptor (and the directory after it) on a stride.
  const std::string data = Sample(20000, 5);
  std::string packed = Deflate(data);
  const std::string name = "dd.txt";
  // Here 6 + 4 = 10. Packed data of 5001 bytes, for example, would get three zero bytes, as 5004 +
  // 16 is a multiple of 10. The zeros follow the final deflate block, so they don't change what is
  // unpacked.
  const size_t stride = name.size() + 4;
  while ((packed.size() + 16) % stride != 0) packed.push_back('\0');
  Member m = M(name, packed);
  m.Method(8).Size(static_cast<uint32_t>(data.size())).Crc(Crc32(data)).Descriptor();
  const Extracted e = ExtractOne({m});
  EXPECT_EQ(e.result, SF_EXTRACT_DONE);
  EXPECT_TRUE(e.bytes == data);
}

TEST(ArchiveExtract, AShortWriteGivesOneAndItStays) {
  const std::string data = Sample(100000, 6);
  for (const Member& m : {M("s.txt", data), Deflated("d.txt", data)}) {
    // Writes to /dev/full fail with no space left. Going on would have meant 13 calls for the
    // stored member (12 windows of 8192 and the final one) and 4 for the deflated one.
    const Extracted e = ExtractOne({m}, {.path = "/dev/full"});
    EXPECT_EQ(e.result, SF_EXTRACT_SHORTWRITE);
    // Decoding stopped at the first write; the final call still came.
    ASSERT_EQ(e.progress.size(), 2u);
    EXPECT_EQ(e.progress.back().first, 100u);
  }
}

TEST(ArchiveExtract, ACancelStopsAfterTheFlushThatAskedIt) {
  const std::string data = Sample(100000, 7);
  {
    const Extracted e = ExtractOne({M("s.txt", data)}, {.cancelAt = 1});
    EXPECT_EQ(e.result, SF_EXTRACT_CANCELLED);
    EXPECT_EQ(e.bytes, data.substr(0, 8192));
    // 8192 of 100000 bytes is 8.19 percent, cut to 8. The final call comes even after a cancel,
    // with nothing more written.
    const std::vector<std::pair<uint32_t, size_t>> expected = {{8, 8192}, {100, 8192}};
    EXPECT_EQ(e.progress, expected);
  }
  {
    const Extracted e = ExtractOne({Deflated("d.txt", data)}, {.cancelAt = 2});
    EXPECT_EQ(e.result, SF_EXTRACT_CANCELLED);
    // Two windows of 32768 bytes, the second being the one whose call was answered with 1. The
    // third window isn't written, and the third call is the final one.
    EXPECT_EQ(e.bytes, data.substr(0, 65536));
    ASSERT_EQ(e.progress.size(), 3u);
    EXPECT_EQ(e.progress.back().first, 100u);
  }
}

// A handle of -1 counts as success, not as a write fault, and the progress routine isn't called.
TEST(ArchiveExtract, NoDescriptorWritesNothingAndGivesZero) {
  const Extracted e = ExtractOne({M("s.txt", Sample(10000, 8))}, {.noDescriptor = true});
  EXPECT_EQ(e.result, SF_EXTRACT_DONE);
  EXPECT_TRUE(e.progress.empty());
}

TEST(ArchiveExtract, NoMemoryGivesSixAndWritesNothing) {
  Archive a;
  a.members = {M("s.txt", Sample(10000, 9))};
  // Each of the first five allocations fails in turn, and none may leave output behind, so all
  // five have to come before the first write. A new document each round keeps the counting the
  // same.
  for (uint32_t nth = 1; nth <= 5; ++nth) {
    SCOPED_TRACE(nth);
    Opened opened(Write(a));
    const Extracted e = opened.Extract({.failAlloc = nth});
    EXPECT_EQ(e.result, SF_EXTRACT_NOMEMORY);
    EXPECT_TRUE(e.bytes.empty());
  }
}

// Counts the members the listing sends (their NAME fields).
class Names final : public sf::host::OutputSink {
 public:
  void OnCall(const sf::host::Call& call) override {
    if (call.id == SO_EMITARCHIVEFIELD && call.arg(0) == SO_ARCFIELD_NAME) {
      // The text is cut at its first NUL; without one, find gives npos and the whole text is kept.
      names.emplace_back(call.Text().substr(0, call.Text().find('\0')));
    }
  }
  std::vector<std::string> names;
};

// Extracting between two steps of the listing must not disturb its place in the archive: the names
// still come once each and in order. The 70000 bytes of b.txt take more than two windows, so the
// request in between does real work.
TEST(ArchiveExtract, TheListingGoesOnWhereItStopped) {
  Archive a;
  a.members = {M("a.txt", "aaa"), Deflated("b.txt", Sample(70000, 10)), M("c.txt", "ccc")};
  Names names;  // outlives the document, which calls it to the end
  Opened opened(Write(a));
  opened.doc().AddSink(&names);
  opened.doc().SetPolicy(sf::host::BreakPolicy::Every());
  EXPECT_EQ(opened.doc().Step(), sf::host::StepResult::Stopped);  // after a.txt
  EXPECT_EQ(opened.Extract({.member = 1}).result, SF_EXTRACT_DONE);
  EXPECT_EQ(opened.Extract({.member = 2}).bytes, "ccc");
  EXPECT_EQ(opened.doc().ReadToEnd(), sf::host::StepResult::Ended);
  const std::vector<std::string> expected = {"a.txt", "b.txt", "c.txt"};
  EXPECT_EQ(names.names, expected);
  // After the end, too.
  EXPECT_EQ(opened.Extract({.member = 0}).bytes, "aaa");
}

// The shrunk and reduced members of real archives: TECT.TXT shrunk, TEST.EXE
// and TEST.JPG reduced with factor 1 (Zip.reduce1) and 4 (Zip.reduce4).
// TEST.EXE is the corpus's test.exe; the others are checked by their CRC.
TEST(ArchiveExtract, LegacyMembersOfRealArchives) {
  const std::filesystem::path corpus = SF_CORPUS_DIR;
  // Without the corpus the test is skipped, not failed.
  if (!std::filesystem::exists(corpus / "archive" / "Zip.reduce1.zip")) GTEST_SKIP() << "no corpus";
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string exe = read(corpus / "executable" / "test.exe");
  for (const char* name : {"Zip.reduce1.zip", "Zip.reduce4.zip"}) {
    SCOPED_TRACE(name);
    const std::string bytes = read(corpus / "archive" / name);
    Opened opened(Bytes(bytes.begin(), bytes.end()));
    const Extracted text = opened.Extract({.member = 0});
    EXPECT_EQ(text.result, SF_EXTRACT_DONE);
    // A result of DONE already means that the CRC agreed; the size is checked on top of it.
    EXPECT_EQ(text.bytes.size(), 15498u);
    const Extracted program = opened.Extract({.member = 1});
    EXPECT_EQ(program.result, SF_EXTRACT_DONE);
    EXPECT_TRUE(program.bytes == exe);
    const Extracted picture = opened.Extract({.member = 2});
    EXPECT_EQ(picture.result, SF_EXTRACT_DONE);
    EXPECT_EQ(picture.bytes.size(), 40372u);
  }
}

// Members the test encoders make, whole and with one byte changed.
TEST(ArchiveExtract, LegacyMembersOfTheTestEncoders) {
  const std::string text = Sample(60000, 11);
  const Bytes data(text.begin(), text.end());
  struct Case {
    const char* what;
    // Reducing with factor n is method n + 1, from 2 to 5.
    uint16_t method;
    // For imploded data, bits 1 and 2 tell the decoder of the 8K dictionary and the literal tree.
    // The 6 sets both and must agree with the options given to Implode.
    uint16_t flags;
    Bytes packed;
  } cases[] = {
      {"shrunk", 1, 0, Shrink(data)},
      {"reduced 1", 2, 0, Reduce(data, 1)},
      {"reduced 2", 3, 0, Reduce(data, 2)},
      {"reduced 3", 4, 0, Reduce(data, 3)},
      {"reduced 4", 5, 0, Reduce(data, 4)},
      {"imploded 4K", 6, 0, Implode(data, {})},
      {"imploded 8K, literal tree", 6, 6, Implode(data, {.bigDictionary = true, .literalTree = true})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Keeps the size and CRC of the original text whatever packed bytes it gets, so changed data
    // is still judged against the original.
    auto member = [&](const Bytes& packed) {
      Member m = M("m.txt", std::string(packed.begin(), packed.end()));
      m.Method(c.method).Flags(c.flags).Size(static_cast<uint32_t>(text.size())).Crc(Crc32(text));
      return m;
    };
    const Extracted whole = ExtractOne({member(c.packed)});
    EXPECT_EQ(whole.result, SF_EXTRACT_DONE);
    EXPECT_TRUE(whole.bytes == text);
    // Tries at most seven places spread over the data: 7000 packed bytes give steps of 1001, from
    // 0 to 6006. The + 1 keeps the step above zero for very short data.
    for (size_t at = 0; at < c.packed.size(); at += c.packed.size() / 7 + 1) {
      Bytes changed = c.packed;
      // XOR with a value other than zero is certain to change the byte.
      changed[at] = static_cast<uint8_t>(changed[at] ^ 0x21);
      const Extracted e = ExtractOne({member(changed)});
      EXPECT_LE(e.bytes.size(), text.size());
      // A changed byte may happen not to matter to the decoder. DONE is then accepted, but only
      // with the exact text; any other outcome has to be DAMAGED.
      if (e.result == SF_EXTRACT_DONE) {
        EXPECT_TRUE(e.bytes == text) << at;
      } else {
        EXPECT_EQ(e.result, SF_EXTRACT_DAMAGED) << at;
      }
    }
  }
}

}  // namespace
}  // namespace ziptest
