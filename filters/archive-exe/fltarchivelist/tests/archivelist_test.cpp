// The ZIP listing: the fields of each member, which entries are members,
// how the listing ends, and which archives open, over archives made by the
// tests' writer; the stored fixtures are what the writer makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "sf/host/document.hpp"
#include "sf/host/trace.hpp"
#include "sf/platform.h"
#include "support/trace_text.hpp"

namespace ziptest {
namespace {

using sf::host::StepResult;
using sf::host::TraceResult;

constexpr uint16_t kZip = 1802;
constexpr uint16_t kSelfExtracting = 1803;

TraceResult Trace(const Bytes& bytes, uint16_t fileId = kZip) {
  return sf::host::TraceDocument(ARCHIVE_PLUGIN, bytes, fileId, sf::host::BreakPolicy::Every());
}

std::vector<std::string> Fields(const std::vector<std::string>& lines) {
  return sftest::TraceLinesOf(lines, {"SOEMITARCHIVEFIELD", "SOBREAK", "SOREPORTERROR"});
}

std::string Field(const char* name, int count, const std::string& value) {
  return std::string("SOEMITARCHIVEFIELD field=SO_ARCFIELD_") + name + " count=" + std::to_string(count) +
         " " + value;
}
std::string Text(const std::string& s) { return "text=\"" + s + "\""; }
std::string Value(uint32_t v) { return "value=" + std::to_string(v); }

constexpr const char* kMemberBreak = "SOBREAK code=SO_BREAK_ARCHIVEMEMBER info=0";
constexpr const char* kEndBreak = "SOBREAK code=SO_BREAK_EOF info=0";
constexpr const char* kTruncated = "SOREPORTERROR error=SO_ERROR_TRUNCATED";

// The fields of the only member of a one-member archive.
std::vector<std::string> MemberFields(const Member& m) {
  Archive a;
  a.members = {m};
  const TraceResult r = Trace(Write(a));
  EXPECT_EQ(r.openResult, 0);
  EXPECT_TRUE(r.faults.empty()) << r.faults.front();
  std::vector<std::string> f = Fields(r.lines);
  EXPECT_GE(f.size(), 2u);
  if (f.size() >= 2) f.resize(f.size() - 2);  // the member break and the end
  return f;
}

TEST(ArchiveList, EveryFieldOfAMemberInOrder) {
  const std::vector<std::string> expected = {
      Field("NAME", 15, Text("readme.txt")),
      Field("PATH", 15, Text("docs")),
      Field("COMMENT", 7, Text("a note.")),
      Field("METHOD", 2, Value(0)),
      Field("SIZE", 4, Value(15)),
      Field("VERSION", 2, Value(0x031E)),
      Field("CRC", 11, Text("3383492136")),
      Field("PACKEDSIZE", 3, Text("15")),
      Field("DATE", 2, Value(0x5A21)),
      Field("TIME", 2, Value(0x6000)),
      Field("FLAGS", 4, Text("FFFF")),
  };
  EXPECT_EQ(MemberFields(M("docs/readme.txt", "Read me first.\n").Version(0x031E).Comment("a note.")),
            expected);
}

TEST(ArchiveList, NameAndPathCountTheWholeStoredName) {
  struct Case {
    std::string stored;
    std::vector<std::string> expected;  // the name fields
  };
  const std::string longName = std::string(200, 'p') + "/" + std::string(150, 'n');
  const Case cases[] = {
      {"readme.txt", {Field("NAME", 10, Text("readme.txt"))}},
      {"docs/readme.txt", {Field("NAME", 15, Text("readme.txt")), Field("PATH", 15, Text("docs"))}},
      {"a/b/c.d", {Field("NAME", 7, Text("c.d")), Field("PATH", 7, Text("a/b"))}},
      {"/top", {Field("NAME", 4, Text("top")), Field("PATH", 4, Text(""))}},
      {"..\\up\\x.txt", {Field("NAME", 11, Text("..\\\\up\\\\x.txt"))}},
      // Only 256 bytes of a longer name are read.
      {longName, {Field("NAME", 256, Text(std::string(55, 'n'))), Field("PATH", 256, Text(std::string(200, 'p')))}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> f = MemberFields(M(c.stored, "x"));
    f.erase(std::remove_if(f.begin(), f.end(),
                           [](const std::string& l) {
                             return l.find("_NAME ") == std::string::npos && l.find("_PATH ") == std::string::npos;
                           }),
            f.end());
    EXPECT_EQ(f, c.expected) << c.stored;
  }
}

TEST(ArchiveList, MethodWordsAndStatusLetters) {
  struct Case {
    uint16_t method;
    uint16_t flags;
    uint16_t word;
    const char* letters;
  };
  const Case cases[] = {
      {0, 0, 0, "FFFF"}, {1, 0, 1, "FFFF"}, {2, 0, 2, "FFFF"}, {5, 0, 2, "FFFF"},
      {6, 0, 3, "FFFF"}, {7, 0, 4, "TFTF"}, {8, 0, 5, "FFFF"}, {8, 1, 5, "TFFT"},
      {9, 0, 6, "TTFF"}, {14, 0, 6, "TTFF"}, {99, 1, 6, "TTFT"}, {0, 0xFFFE, 0, "FFFF"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> f = MemberFields(M("m", "d").Method(c.method).Flags(c.flags));
    EXPECT_NE(std::find(f.begin(), f.end(), Field("METHOD", 2, Value(c.word))), f.end()) << c.method;
    EXPECT_NE(std::find(f.begin(), f.end(), Field("FLAGS", 4, Text(c.letters))), f.end()) << c.method;
  }
}

TEST(ArchiveList, DecimalTextCountsItsZero) {
  struct Case {
    uint32_t crc;
    const char* text;
  };
  for (const Case& c : {Case{0, "0"}, Case{7, "7"}, Case{4294967295u, "4294967295"}, Case{1000000, "1000000"}}) {
    const std::vector<std::string> f = MemberFields(M("m", "").Crc(c.crc));
    const int count = static_cast<int>(std::string(c.text).size()) + 1;
    EXPECT_NE(std::find(f.begin(), f.end(), Field("CRC", count, Text(c.text))), f.end()) << c.text;
    EXPECT_NE(std::find(f.begin(), f.end(), Field("PACKEDSIZE", 2, Text("0"))), f.end()) << c.text;
  }
}

// The names of the members listed, in order, with the breaks after them.
std::vector<std::string> Names(const TraceResult& r) {
  std::vector<std::string> out;
  for (const std::string& line : Fields(r.lines)) {
    if (line.find("_NAME ") != std::string::npos) out.push_back(line.substr(line.find("text=")));
    if (line == kMemberBreak) out.emplace_back("break");
  }
  return out;
}

TEST(ArchiveList, FoldersAndEmptyNamesAreNotMembers) {
  Archive a;
  a.members = {M("docs/", ""), M("", "x"), M("one", "1"),
               M("a/b/", ""), M("two", "2")};
  const TraceResult r = Trace(Write(a));
  EXPECT_EQ(Names(r), (std::vector<std::string>{"text=\"one\"", "break", "text=\"two\"", "break"}));
  // A name longer than 256 bytes: its 256th byte decides.
  a.members = {M(std::string(255, 'd') + "/more", ""),
               M(std::string(255, 'd') + "x/", "")};
  EXPECT_EQ(Names(Trace(Write(a))),
            (std::vector<std::string>{"text=\"" + std::string(255, 'd') + "x\"", "break"}));
}

TEST(ArchiveList, HowTheListingEnds) {
  struct Case {
    const char* what;
    std::string comment;
    size_t cut;  // bytes cut off the end
    std::vector<std::string> tail;
  };
  const Case cases[] = {
      {"no archive comment", "", 0, {kMemberBreak, kEndBreak}},
      {"a 20-byte comment: a short read", std::string(20, 'c'), 0, {kMemberBreak, kEndBreak}},
      {"a 24-byte comment: the signature", std::string(24, 'c'), 0, {kMemberBreak, kEndBreak}},
      {"a long comment", std::string(600, 'c'), 0, {kMemberBreak, kEndBreak}},
  };
  for (const Case& c : cases) {
    Archive a;
    a.members = {M("one", "1")};
    a.comment = c.comment;
    const TraceResult r = Trace(Write(a));
    ASSERT_EQ(r.end, StepResult::Ended) << c.what;
    const std::vector<std::string> f = Fields(r.lines);
    EXPECT_EQ(std::vector<std::string>(f.end() - 2, f.end()), c.tail) << c.what;
  }
}

// A file whose end can be moved, as one being cut short under the reader.
class ShrinkingFile final : public sf::host::HostFileBase {
 public:
  explicit ShrinkingFile(Bytes bytes) : bytes_(std::move(bytes)), visible_(bytes_.size()) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) override {
    *got = offset >= visible_ ? 0 : static_cast<size_t>(std::min<uint64_t>(count, visible_ - offset));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(offset, visible_)), *got,
                static_cast<uint8_t*>(buffer));
    return true;
  }
  uint64_t Size() const override { return visible_; }
  void CutTo(size_t n) { visible_ = n; }

 private:
  Bytes bytes_;
  size_t visible_;
};

TEST(ArchiveList, ACutCentralDirectoryIsReportedThenEnds) {
  // The walk at open sees the whole archive; the listing then reads a copy
  // whose directory is cut short, as a file shrinking under it would be.
  Archive a;
  a.members = {M("one", "1"), M("two", "2")};
  const Bytes whole = Write(a);
  const size_t secondHeader = whole.size() - 22 - (46 + 3);
  for (const size_t cut : {secondHeader + 10, secondHeader + 46 + 1}) {
    ShrinkingFile file(whole);
    std::string error;
    auto plugin = sf::host::Plugin::Load(ARCHIVE_PLUGIN, &error);
    ASSERT_TRUE(plugin) << error;
    sf::host::TraceSink trace;  // outlives the document, which sends it the close
    sf::host::Document doc(plugin, file);
    doc.AddSink(&trace);
    ASSERT_TRUE(doc.Open(kZip, "a.zip"));
    file.CutTo(cut);
    EXPECT_EQ(doc.ReadToEnd(), StepResult::Ended);
    const std::vector<std::string> f = Fields(trace.lines());
    ASSERT_GE(f.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(f.end() - 3, f.end()),
              (std::vector<std::string>{kMemberBreak, kTruncated, kEndBreak}))
        << cut;
  }
}

TEST(ArchiveList, WhichArchivesOpen) {
  auto with = [](auto edit) {
    Archive a;
    a.members = {M("a.txt", "alpha"), M("b.txt", "beta")};
    edit(a);
    return Write(a);
  };
  Bytes spannedCut = with([](Archive& a) { a.spanningMarker = true; });
  spannedCut.resize(spannedCut.size() - 30);
  Bytes hugeLength = with([](Archive&) {});
  hugeLength[18] = hugeLength[19] = hugeLength[20] = hugeLength[21] = 0xFF;  // compressed size
  Bytes cutShort = with([](Archive&) {});
  cutShort.resize(100);
  Bytes pastTheEnd = with([](Archive&) {});
  pastTheEnd[18] = 0x40;
  Bytes strayBytes = with([](Archive&) {});
  // Four bytes of no known signature after the first member's data: the
  // walk steps over them with the same lengths again, which lands on
  // nothing it knows here.
  strayBytes.insert(strayBytes.begin() + 30 + 5 + 5, {'x', 'x', 'x', 'x'});
  struct Case {
    const char* what;
    Bytes bytes;
    uint16_t fileId;
    int16_t result;
    size_t members;
  };
  const Case cases[] = {
      {"a plain archive", with([](Archive&) {}), kZip, 0, 2},
      {"read as any other id", with([](Archive&) {}), 4000, 0, 2},
      {"a spanned archive's only disk", with([](Archive& a) { a.spanningMarker = true; }), kZip, 0, 2},
      {"a spanned disk cut short", spannedCut, kZip, -7, 0},
      {"a cut archive", cutShort, kZip, -2, 0},
      {"sizes in data descriptors", with([](Archive& a) { a.members[0].dataDescriptor = true; }), kZip, -2, 0},
      {"a compressed size of 4 GB", hugeLength, kZip, -2, 0},
      {"a compressed size past the end", pastTheEnd, kZip, -2, 0},
      {"stray bytes between members", strayBytes, kZip, -2, 0},
      {"no local header first", with([](Archive& a) { a.prefix = "junk"; }), kZip, -2, 0},
      {"behind a 12784-byte program", with([](Archive& a) { a.prefix = Stub(12784); }), kSelfExtracting, 0, 2},
      {"behind a 15512-byte program", with([](Archive& a) { a.prefix = Stub(15512); }), kSelfExtracting, 0, 2},
      {"behind a 13000-byte program", with([](Archive& a) { a.prefix = Stub(13000); }), kSelfExtracting, -2, 0},
      {"a plain archive as a self-extractor", with([](Archive&) {}), kSelfExtracting, -2, 0},
      {"a self-extractor as a plain archive", with([](Archive& a) { a.prefix = Stub(12784); }), kZip, -2, 0},
      {"nothing", Bytes{}, kZip, -2, 0},
  };
  for (const Case& c : cases) {
    const TraceResult r = Trace(c.bytes, c.fileId);
    EXPECT_EQ(r.openResult, c.result) << c.what;
    const auto members = std::count(r.lines.begin(), r.lines.end(), std::string(kMemberBreak));
    EXPECT_EQ(static_cast<size_t>(members), c.members) << c.what;
    EXPECT_TRUE(r.faults.empty()) << c.what << ": " << (r.faults.empty() ? "" : r.faults.front());
  }
}

TEST(ArchiveList, OpenInformation) {
  Archive one;
  one.members = {M("a", "a")};
  const Bytes archive = Write(one);
  struct Case {
    uint16_t fileId;
    const char* typeName;
  };
  for (const Case& c : {Case{kZip, "PKZip"}, Case{kSelfExtracting, "PKZip"}, Case{4000, "PKZip"}}) {
    const Bytes bytes = c.fileId == kSelfExtracting ? Write(SelfExtracting(12784)) : archive;
    const TraceResult r = Trace(bytes, c.fileId);
    ASSERT_EQ(r.openResult, 0) << c.fileId;
    EXPECT_EQ(r.openInfo.fileClass, FILECLASS_ARCHIVE);
    EXPECT_EQ(r.openInfo.charSet, CHARSET_PC);
    EXPECT_STREQ(r.openInfo.typeName,
                 c.fileId == kSelfExtracting ? "Self-Extracting PKZip File" : c.typeName);
  }
}

TEST(ArchiveList, NoMemoryForTheCommentBlock) {
  const Bytes bytes = Write(Mixed());
  const TraceResult whole = Trace(bytes);
  std::string error;
  auto plugin = sf::host::Plugin::Load(ARCHIVE_PLUGIN, &error);
  ASSERT_TRUE(plugin) << error;
  sf::host::MemoryFile file(bytes);
  sf::host::TraceSink trace;
  sf::host::Document doc(plugin, file);
  doc.AddSink(&trace);
  doc.SetPolicy(sf::host::BreakPolicy::Every());
  ASSERT_TRUE(doc.Open(kZip, "mixed.zip"));
  const uint32_t live = PlatformLiveBlocks();
  PlatformFailNthAlloc(1);
  const StepResult first = doc.Step();
  PlatformFailNthAlloc(0);
  EXPECT_EQ(first, StepResult::Stopped);
  EXPECT_EQ(doc.ReadToEnd(), StepResult::Ended);
  EXPECT_EQ(PlatformLiveBlocks(), live);
  // The section is announced and named, the loss reported once, the pair of
  // archive information left out; every member as without the failure.
  std::vector<std::string> expected = whole.lines;
  const auto info = std::find(expected.begin(), expected.end(), "SOBEGINARCHIVEINFO");
  ASSERT_NE(info, expected.end());
  *info = "SOREPORTERROR error=SO_ERROR_NOMEMORY";
  expected.erase(info + 1);
  EXPECT_EQ(trace.lines(), expected);
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The fixture files the shared checks read are these archives; with
// ARCHIVE_WRITE_FIXTURES set they are written anew.
TEST(ArchiveList, FixtureFilesAreCurrent) {
  const std::filesystem::path dir(ARCHIVE_FIXTURE_DIR);
  const bool write = std::getenv("ARCHIVE_WRITE_FIXTURES") != nullptr;
  for (const auto& [name, bytes] : FixtureFiles()) {
    if (write) {
      std::ofstream out(dir / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(ReadFile(dir / name), bytes) << name;
  }
}

}  // namespace
}  // namespace ziptest
