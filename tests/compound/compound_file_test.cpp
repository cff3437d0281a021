/*
 * Writes compound files in memory with cfb_writer, opens them again and compares what the reader
 * reports with what went in. The parameterised tests share one fixture tree, written and opened
 * afresh for each test in format versions 3 and 4, and take their expected bytes from generated
 * patterns. The remaining tests build special trees for name order, lookup, nesting depth and a
 * long sector list, or check the writer, refused input and reading from disk.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.hpp"

namespace sf::cfb::test {
namespace {

using cfb_writer::Node;

// Byte-for-byte content of every stream of the fixture, by path.
struct Expected {
  const char* path;
  std::vector<uint8_t> data;
};

std::vector<Expected> FixtureStreams() {
  // Must agree with FixtureTree() in names, sizes and pattern seeds. The sizes 4096 and 4095 lie
  // on either side of the limit below which a stream goes into the mini stream. The literal before
  // CompObj is split because C is a hex digit and would otherwise become part of the \x01 escape.
  return {
      {"WordDocument", Pattern(20000, 1)},
      {"1Table", Pattern(4096, 2)},
      {"\x05SummaryInformation", Pattern(4095, 3)},
      {"Empty", {}},
      {"ObjectPool\\_000000001\\\x03PIC", Pattern(76, 4)},
      {"ObjectPool\\_000000001\\\x03META", Pattern(300, 5)},
      {"ObjectPool\\_000000001\\\x01Ole", Pattern(20, 6)},
      {"ObjectPool\\_000000001\\\x01" "CompObj", Pattern(100, 7)},
  };
}

class CompoundFixture : public ::testing::TestWithParam<int> {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can use file_ without
  // checking it again.
  void SetUp() override {
    written_ = cfb_writer::Write(FixtureTree(), {GetParam()});
    std::string error;
    file_ = OpenBytes(written_.bytes, &error);
    ASSERT_TRUE(file_) << error;
  }

  // Kept beside the open file because its layout records where the writer put each entry.
  cfb_writer::Output written_;
  std::shared_ptr<CompoundFile> file_;
};

// The generator names the instances v3 and v4 after the version number instead of their position
// in the list.
INSTANTIATE_TEST_SUITE_P(Versions, CompoundFixture, ::testing::Values(3, 4),
                         [](const ::testing::TestParamInfo<int>& p) { return "v" + std::to_string(p.param); });

TEST_P(CompoundFixture, ReportsVersionAndSectorSize) {
  EXPECT_EQ(file_->Version(), GetParam());
  EXPECT_EQ(file_->SectorSize(), GetParam() == 4 ? 4096u : 512u);
  EXPECT_TRUE(file_->IsStorage(CompoundFile::kRootId));
  EXPECT_EQ(file_->Type(CompoundFile::kRootId), EntryType::kRoot);
}

TEST_P(CompoundFixture, EveryStreamReadsBackByteIdentical) {
  for (const Expected& e : FixtureStreams()) {
    SCOPED_TRACE(DisplayName(WidenName(e.path)));
    const int id = file_->FindPath(e.path);
    ASSERT_TRUE(file_->IsStream(id));
    EXPECT_EQ(file_->StreamSize(id), e.data.size());
    const auto stream = file_->OpenStream(id);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Size(), e.data.size());
    EXPECT_EQ(ReadAll(*stream), e.data);
    // The buffer is ten bytes too long on purpose: the returned count must be the size of the
    // stream, not of the request. For Empty that means asking for 10 bytes and getting 0.
    std::vector<uint8_t> once(e.data.size() + 10);
    EXPECT_EQ(file_->ReadStream(id, 0, once.data(), once.size()), e.data.size());
    once.resize(e.data.size());
    EXPECT_EQ(once, e.data);
  }
}

TEST_P(CompoundFixture, WordDocumentSpansSeveralFatSectors) {
  const auto& placed = written_.layout.entries.at("WordDocument");
  EXPECT_FALSE(placed.mini);
  // 20000 / 512 is 39 and 20000 / 4096 is 4, so in both versions a read has to follow a chain of
  // sectors.
  EXPECT_GE(20000u / file_->SectorSize(), 4u);
  // Keys of the layout map are separated by '/', while FindPath splits at '\\' unless told
  // otherwise.
  EXPECT_TRUE(written_.layout.entries.at("ObjectPool/_000000001/\x03META").mini);
  EXPECT_TRUE(written_.layout.entries.at("\x05SummaryInformation").mini);
  EXPECT_FALSE(written_.layout.entries.at("1Table").mini);
}

struct Slice {
  const char* path;
  uint64_t offset;
  size_t n;
};

TEST_P(CompoundFixture, ReadsAtAnyOffset) {
  // The slices aim at borders: 511+2 crosses a 512-byte sector, 4095+4098 touches three 4096-byte
  // sectors, and 63+2 crosses a 64-byte mini sector. Others run past the end or start at or beyond
  // it, and the offset 2^40 would become 0 if it were cut to 32 bits.
  const Slice slices[] = {
      {"WordDocument", 0, 1},        {"WordDocument", 511, 2},      {"WordDocument", 500, 4000},
      {"WordDocument", 4095, 4098},  {"WordDocument", 19990, 100},  {"WordDocument", 20000, 5},
      {"WordDocument", uint64_t{1} << 40, 5}, {"ObjectPool\\_000000001\\\x03META", 63, 2},
      {"ObjectPool\\_000000001\\\x03META", 10, 290}, {"ObjectPool\\_000000001\\\x03META", 299, 50},
      {"\x05SummaryInformation", 4000, 200},
  };
  for (const Slice& s : slices) {
    SCOPED_TRACE(std::string(s.path) + " @" + std::to_string(s.offset) + "+" + std::to_string(s.n));
    std::vector<uint8_t> data;
    for (const Expected& e : FixtureStreams()) {
      if (std::string(e.path) == s.path) data = e.data;
    }
    const auto stream = file_->OpenStream(file_->FindPath(s.path));
    ASSERT_TRUE(stream);
    std::vector<uint8_t> got(s.n);
    // Shrinks the buffer to the count that Read returned, so a short or long read shows up as a
    // size difference below.
    got.resize(stream->Read(s.offset, got.data(), got.size()));
    // The expected range is clamped in 64 bits before it is narrowed. For 19990+100 it is 19990 to
    // 20000, ten bytes; for offset 2^40 both ends are 20000 and the range is empty.
    const size_t from = static_cast<size_t>(std::min<uint64_t>(s.offset, data.size()));
    const size_t to = std::min(data.size(), from + s.n);
    EXPECT_EQ(got, std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(from),
                                        data.begin() + static_cast<std::ptrdiff_t>(to)));
  }
}

TEST_P(CompoundFixture, ObjectPoolChainOpensStepByStep) {
  const int pool = file_->FindChild(CompoundFile::kRootId, "ObjectPool");
  ASSERT_TRUE(file_->IsStorage(pool));
  const int object = file_->FindChild(pool, "_000000001");
  ASSERT_TRUE(file_->IsStorage(object));
  EXPECT_EQ(file_->Parent(object), pool);
  const int pic = file_->FindChild(object, "\x03PIC");
  ASSERT_TRUE(file_->IsStream(pic));
  EXPECT_EQ(file_->Parent(pic), object);
  EXPECT_EQ(file_->Name(pic), u"\x03PIC");
  // A leading separator changes nothing: the path still starts at the root.
  EXPECT_EQ(file_->FindPath("\\ObjectPool\\_000000001\\\x03PIC"), pic);
  EXPECT_EQ(file_->FindPath("ObjectPool/_000000001/\x03PIC", '/'), pic);
  EXPECT_EQ(file_->Children(object).size(), 4u);
  EXPECT_TRUE(file_->Children(file_->FindChild(pool, "_000000002")).empty());
}

struct Lookup {
  const char* path;  // '\\'-separated below the root
  const char* found;  // the path of the entry expected, or null when missing
};

TEST_P(CompoundFixture, LooksUpNamesCaseInsensitivelyAndMissesCleanly) {
  // Covers both directions of a near miss, one letter short and one too many, and a name without
  // its leading control character, which counts as part of the name. An empty path means the root,
  // but the root's own name is not a path. The last name is longer than the 31 characters the
  // writer accepts.
  const Lookup cases[] = {
      {"worddocument", "WordDocument"},
      {"WORDDOCUMENT", "WordDocument"},
      {"objectpool\\_000000001\\\x03meta", "ObjectPool\\_000000001\\\x03META"},
      {"OBJECTPOOL\\_000000001\\\x01ole", "ObjectPool\\_000000001\\\x01Ole"},
      {"1table", "1Table"},
      {"", ""},
      {"WordDocumen", nullptr},
      {"WordDocument2", nullptr},
      {"WordDocument\\x", nullptr},  // a stream holds nothing
      {"ObjectPool\\_000000003", nullptr},
      {"ObjectPool\\_000000001\\META", nullptr},
      {"ObjectPool\\_000000001\\\x03META\\\x03PIC", nullptr},
      {"Root Entry", nullptr},
      {"AVeryLongNameThatCannotBeInTheFileAtAll", nullptr},
  };
  for (const Lookup& c : cases) {
    SCOPED_TRACE(c.path);
    const int id = file_->FindPath(c.path);
    if (c.found == nullptr) {
      EXPECT_EQ(id, -1);
    } else {
      // Needed beside the comparison, since two failed lookups would both give -1 and look equal.
      EXPECT_GE(id, 0);
      EXPECT_EQ(id, file_->FindPath(c.found));
    }
  }
}

TEST_P(CompoundFixture, UnknownIdsAreRefused) {
  // -1 is what a failed lookup returns, so its result can be passed straight on to these calls.
  // 1000 and 1 << 30 lie beyond the fixture's directory, which has 12 entries.
  for (int id : {-1, 1000, 1 << 30}) {
    EXPECT_FALSE(file_->IsStorage(id));
    EXPECT_FALSE(file_->IsStream(id));
    EXPECT_EQ(file_->Parent(id), -1);
    EXPECT_EQ(file_->StreamSize(id), 0u);
    EXPECT_EQ(file_->OpenStream(id), nullptr);
    EXPECT_EQ(file_->FindChild(id, "WordDocument"), -1);
    EXPECT_TRUE(file_->Children(id).empty());
    uint8_t b = 0;
    EXPECT_EQ(file_->ReadStream(id, 0, &b, 1), 0u);
  }
  // From here on the ids exist but are of the wrong kind: a stream has no children, and a storage
  // can't be opened as a stream.
  const int stream = file_->FindPath("WordDocument");
  EXPECT_FALSE(file_->IsStorage(stream));
  EXPECT_EQ(file_->FindChild(stream, "x"), -1);
  EXPECT_EQ(file_->OpenStream(file_->FindPath("ObjectPool")), nullptr);
}

TEST_P(CompoundFixture, ListsTheTreeWithPathsAndSizes) {
  struct Row {
    const char* path;
    int depth;
    EntryType type;
    uint64_t size;
  };
  // Each storage is followed by its contents, and siblings come in directory order, shorter names
  // first: Empty (5), 1Table (6), ObjectPool (10), WordDocument (12). The doubled backslashes are
  // meant literally, because the listed path spells a control character out as text such as \x05.
  const Row expected[] = {
      {"", 0, EntryType::kRoot, 0},
      {"Empty", 1, EntryType::kStream, 0},
      {"1Table", 1, EntryType::kStream, 4096},
      {"ObjectPool", 1, EntryType::kStorage, 0},
      {"ObjectPool/_000000001", 2, EntryType::kStorage, 0},
      {"ObjectPool/_000000001/\\x01Ole", 3, EntryType::kStream, 20},
      {"ObjectPool/_000000001/\\x03PIC", 3, EntryType::kStream, 76},
      {"ObjectPool/_000000001/\\x03META", 3, EntryType::kStream, 300},
      {"ObjectPool/_000000001/\\x01CompObj", 3, EntryType::kStream, 100},
      {"ObjectPool/_000000002", 2, EntryType::kStorage, 0},
      {"WordDocument", 1, EntryType::kStream, 20000},
      {"\\x05SummaryInformation", 1, EntryType::kStream, 4095},
  };
  const std::vector<ListEntry> list = file_->List();
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].path, expected[i].path);
    EXPECT_EQ(list[i].depth, expected[i].depth);
    EXPECT_EQ(list[i].type, expected[i].type);
    EXPECT_EQ(list[i].size, expected[i].size);
  }
  EXPECT_EQ(list[0].name, u"Root Entry");
}

TEST_P(CompoundFixture, StreamOutlivesItsFileAndSource) {
  const auto stream = file_->OpenStream(file_->FindPath("WordDocument"));
  ASSERT_TRUE(stream);
  // Drops the test's own handle to the file. The stream must keep the file and its data alive by
  // itself, which the call to File() below relies on.
  file_.reset();
  written_.bytes.clear();
  EXPECT_EQ(ReadAll(*stream), Pattern(20000, 1));
  EXPECT_EQ(stream->File()->Version(), GetParam());
}

// A window into a stream, as a picture reference names one: offset and length are
// clamped to the stream, and kToEnd reaches its end.
TEST_P(CompoundFixture, WindowsIntoStreamsAreClampedToTheData) {
  struct Window {
    uint64_t offset;
    uint64_t length;
    size_t from, to;  // the part of \x03META expected
  };
  // {290, 50} would end at 340 and is cut to 290 to 300, ten bytes. An offset of 5000 is pulled
  // back to 300, which leaves an empty window, not an error.
  const Window windows[] = {
      {8, RangeSource::kToEnd, 8, 300}, {8, 100, 8, 108}, {0, 0, 0, 0},
      {290, 50, 290, 300},              {300, 10, 300, 300}, {5000, RangeSource::kToEnd, 300, 300},
  };
  const std::vector<uint8_t> meta = Pattern(300, 5);
  const auto stream = file_->OpenStream(file_->FindPath("ObjectPool\\_000000001\\\x03META"));
  ASSERT_TRUE(stream);
  for (const Window& w : windows) {
    SCOPED_TRACE(std::to_string(w.offset) + "+" + std::to_string(w.length));
    RangeSource range(std::make_shared<StreamSource>(stream), w.offset, w.length);
    ASSERT_EQ(range.Size(), w.to - w.from);
    // Larger than the whole stream, so the count shows where the window stops.
    std::vector<uint8_t> got(400);
    size_t n = 0;
    ASSERT_TRUE(range.ReadAt(0, got.data(), got.size(), &n));
    got.resize(n);
    EXPECT_EQ(got, std::vector<uint8_t>(meta.begin() + static_cast<std::ptrdiff_t>(w.from),
                                        meta.begin() + static_cast<std::ptrdiff_t>(w.to)));
    // Reading at the very end succeeds with zero bytes; callers must look at the count to notice
    // the end.
    ASSERT_TRUE(range.ReadAt(range.Size(), got.data(), 1, &n));
    EXPECT_EQ(n, 0u);
  }
}

TEST(CompoundNames, CompareShorterFirstThenUpperCase) {
  // Length decides before any letter does: two characters sort before three, although Z comes
  // after A.
  EXPECT_LT(CompareNames(u"Zz", u"aaa"), 0);
  EXPECT_EQ(CompareNames(u"abc", u"ABC"), 0);
  EXPECT_LT(CompareNames(u"abc", u"ABD"), 0);
  // Shows that folding goes to upper case: '_' is 0x5F, above 'A' (0x41) but below 'a' (0x61), so
  // folding to lower case would turn the order round.
  EXPECT_GT(CompareNames(u"_a", u"AA"), 0);  // '_' sorts after 'A'
  EXPECT_EQ(CompareNames(u"\u00e9t\u00e9", u"\u00c9T\u00c9"), 0);
  // The two signs are 0x20 apart, just like a small and a capital accented letter, so a plain
  // subtraction over that range would wrongly make them equal.
  EXPECT_NE(CompareNames(u"\u00f7", u"\u00d7"), 0);  // division and multiplication signs
  EXPECT_EQ(WidenName("\x03PIC\xE9"), std::u16string(u"\x03PIC\u00e9"));
  // The code point above 0xFFFF is a surrogate pair in UTF-16 and must come out as one four-byte
  // UTF-8 sequence.
  EXPECT_EQ(DisplayName(u"\x05Sum\u00e9\U0001F600"), "\\x05Sum\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(CompoundLookup, ManyChildrenAndLatinOneNamesAreFound) {
  std::vector<Node> kids;
  for (int i = 0; i < 100; ++i) {
    // 7919 shares no factor with 1000, so the 100 numbers are all different but arrive out of
    // order: 0, 919, 838, 757. The prefix changes case from one to the next, so an order that
    // respected case would separate them.
    std::string name = (i % 2 ? "stream" : "STREAM") + std::to_string(i * 7919 % 1000);
    kids.push_back(Node::Text(name, name));
  }
  kids.push_back(Node::Text("\xE9t\xE9", "summer"));
  const auto file = OpenBytes(cfb_writer::Write(Node::Storage("", std::move(kids))).bytes);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Children(0).size(), 101u);
  for (int i = 0; i < 100; ++i) {
    const std::string name = "Stream" + std::to_string(i * 7919 % 1000);
    SCOPED_TRACE(name);
    const int id = file->FindChild(0, name);
    ASSERT_GE(id, 0);
    EXPECT_EQ(file->StreamSize(id), name.size());
  }
  EXPECT_GE(file->FindChild(0, "\xC9T\xC9"), 0);
  // The number 1 would first appear at i = 679, so this name is surely absent.
  EXPECT_EQ(file->FindChild(0, "Stream1"), -1);
  const auto list = file->List();
  // Starts at 2 because entry 0 is the root, which has no sibling to be compared with.
  for (size_t i = 2; i < list.size(); ++i) {
    EXPECT_LT(CompareNames(list[i - 1].name, list[i].name), 0) << i;
  }
}

TEST(CompoundLookup, StoragesNestedTooDeeplyKeepNoChildren) {
  // Puts a leaf inside the given number of storages below the root, so the leaf lies at depth
  // levels + 1.
  const auto nest = [](int levels) {
    Node n = Node::Text("leaf", "x");
    for (int i = 0; i < levels; ++i) n = Node::Storage("s", {std::move(n)});
    return Node::Storage("", {std::move(n)});
  };
  std::string path;
  for (int i = 0; i < CompoundFile::kMaxDepth - 1; ++i) path += "s\\";
  // With kMaxDepth - 1 storages the leaf lies exactly at kMaxDepth, the deepest level still
  // listed.
  const auto fits = OpenBytes(cfb_writer::Write(nest(CompoundFile::kMaxDepth - 1)).bytes);
  ASSERT_TRUE(fits);
  EXPECT_TRUE(fits->IsStream(fits->FindPath(path + "leaf")));
  EXPECT_EQ(fits->List().back().depth, CompoundFile::kMaxDepth);

  const auto deep = OpenBytes(cfb_writer::Write(nest(CompoundFile::kMaxDepth + 40)).bytes);
  ASSERT_TRUE(deep);
  const auto list = deep->List();
  // The root plus one storage on each level from 1 to kMaxDepth. The storage at the limit is still
  // found, but it appears empty.
  EXPECT_EQ(list.size(), size_t{CompoundFile::kMaxDepth} + 1);
  EXPECT_EQ(list.back().depth, CompoundFile::kMaxDepth);
  EXPECT_TRUE(deep->IsStorage(deep->FindPath(path + "s")));
  EXPECT_EQ(deep->FindPath(path + "s\\s"), -1);
}

// More than 109 FAT sectors: the FAT is listed partly in a DIFAT sector.
TEST(CompoundDifat, FatBeyondTheHeaderListIsFollowed) {
  // A 512-byte FAT sector has 128 entries, one per sector, so this stream alone needs 110 FAT
  // sectors, one more than the header can list.
  const std::vector<uint8_t> big = Pattern(110u * 128 * 512, 9);
  const auto out = cfb_writer::Write(Node::Storage("", {Node::Stream("Big", big), Node::Text("small", "x")}));
  ASSERT_GE(out.layout.fat_count, 110u);
  ASSERT_GE(out.layout.difat_count, 1u);
  const auto file = OpenBytes(out.bytes);
  ASSERT_TRUE(file);
  const auto stream = file->OpenStream(file->FindChild(0, "Big"));
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Size(), big.size());
  EXPECT_TRUE(ReadAll(*stream) == big);
}

TEST(CompoundWriter, OutputIsDeterministic) {
  const auto a = cfb_writer::Write(FixtureTree());
  const auto b = cfb_writer::Write(FixtureTree());
  EXPECT_TRUE(a.bytes == b.bytes);
  EXPECT_EQ(a.bytes.size() % 512, 0u);
  const auto v4 = cfb_writer::Write(FixtureTree(), {4});
  EXPECT_EQ(v4.bytes.size() % 4096, 0u);
  // A directory entry has room for 31 characters and a terminator, so 32 must be refused. The next
  // case fails because names that differ only in case count as duplicates.
  EXPECT_THROW(cfb_writer::Write(Node::Storage("", {Node::Text(std::string(32, 'x'), "")})), std::invalid_argument);
  EXPECT_THROW(cfb_writer::Write(Node::Storage("", {Node::Text("a", ""), Node::Text("A", "")})),
               std::invalid_argument);
}

TEST(CompoundOpen, RejectsDataThatIsNotACompoundFile) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {}, {0xD0, 0xCF, 0x11, 0xE0}, std::vector<uint8_t>(4096, 0), Pattern(4096, 1)};
  for (const auto& in : inputs) {
    std::string error;
    EXPECT_FALSE(OpenBytes(in, &error));
    EXPECT_EQ(error, "not a compound file");
  }
  std::string error;
  // A null source must end in a message like any other failure.
  EXPECT_FALSE(CompoundFile::Open(nullptr, &error));
  EXPECT_FALSE(error.empty());
}

TEST(CompoundFileSource, ReadsFromAPathAndReportsMissingFiles) {
  // A writable array, because mkstemp puts the real file name in place of the X's.
  char name[] = "/tmp/cfb_test_XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  const auto bytes = cfb_writer::Write(FixtureTree()).bytes;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);

  std::string error;
  auto source = FileSource::OpenPath(name, &error);
  // Removed as soon as the source is open, so a later failed assertion leaves nothing behind. The
  // source must then manage without the path.
  std::remove(name);
  ASSERT_TRUE(source) << error;
  EXPECT_EQ(source->Size(), bytes.size());
  const auto file = CompoundFile::Open(source, &error);
  ASSERT_TRUE(file) << error;
  const auto stream = file->OpenStream(file->FindPath("WordDocument"));
  source.reset();
  ASSERT_TRUE(stream);
  EXPECT_EQ(ReadAll(*stream), Pattern(20000, 1));

  EXPECT_FALSE(FileSource::OpenPath("/nonexistent/dir/file.doc", &error));
  EXPECT_NE(error.find("/nonexistent/dir/file.doc"), std::string::npos);
  // A directory exists and can be opened on POSIX systems, yet it must be refused as a source.
  EXPECT_FALSE(FileSource::OpenPath("/tmp", &error));
}

}  // namespace
}  // namespace sf::cfb::test
