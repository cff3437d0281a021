// Named streams and storages through the routines of HostFile, as the
// plug-ins call them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cfb_writer.hpp"
#include "fixture.hpp"
#include "sf/host/compound.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"

namespace fs = std::filesystem;
using namespace sf::host;
using sf::cfb::test::FixtureTree;
using sf::cfb::test::Pattern;

namespace {

std::vector<uint8_t> FixtureBytes() { return sf::cfb_writer::Write(FixtureTree()).bytes; }

// Opens a child through the parent's own open routine; null on failure.
HostFile* OpenChild(HostFile* parent, uint32_t kind, const std::string& name) {
  HostOpenSpec spec{};
  spec.parent = parent;
  std::strncpy(spec.name, name.c_str(), sizeof spec.name - 1);
  HostFile* result = reinterpret_cast<HostFile*>(&spec);  // must be overwritten
  const int32_t rc = parent->open(&result, kind, &spec, HOSTOPEN_READ);
  EXPECT_EQ(rc == 0, result != nullptr) << name;
  return rc == 0 ? result : nullptr;
}

std::vector<uint8_t> ReadToEnd(HostFile* file) {
  std::vector<uint8_t> out;
  uint8_t buffer[777];
  uint32_t got = 0;
  while (file->read(file, buffer, sizeof buffer, &got) == 0 && got > 0) out.insert(out.end(), buffer, buffer + got);
  return out;
}

bool IsCompound(HostFile* file) { return file->query(file, HOSTQUERY_COMPOUND, 0) == 0; }

class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t>& bytes) {
    char pattern[] = "/tmp/sfcfbhost-XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ / "doc.doc";
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() { fs::remove_all(dir_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path dir_;
  fs::path path_;
};

TEST(CompoundHost, QueryAnswersZeroForACompoundFileOnly) {
  MemoryFile compound(FixtureBytes());
  MemoryFile plain(std::vector<uint8_t>(4096, 'x'));
  MemoryFile empty({});
  EXPECT_TRUE(IsCompound(compound.c()));
  EXPECT_FALSE(IsCompound(plain.c()));
  EXPECT_FALSE(IsCompound(empty.c()));
  // Other codes and arguments are not the compound question.
  EXPECT_NE(compound.c()->query(compound.c(), HOSTQUERY_COMPOUND, 1), 0);
  EXPECT_NE(compound.c()->query(compound.c(), 3, 0), 0);

  TempFile onDisk(FixtureBytes());
  std::string error;
  auto os = OsFile::Open(onDisk.path(), &error);
  ASSERT_TRUE(os) << error;
  EXPECT_TRUE(IsCompound(os->c()));
}

TEST(CompoundHost, WordDocumentReadsByteIdentical) {
  LooseFiles files;
  ScopedOpenContext context(&files);
  MemoryFile doc(FixtureBytes());
  HostFile* stream = OpenChild(doc.c(), HOSTOPEN_STREAM, "WordDocument");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadToEnd(stream), Pattern(20000, 1));
  // A stream is a file like any other: seek, tell, read; not a compound file.
  ASSERT_EQ(stream->seek(stream, HOSTSEEK_END, -4), 0);
  uint32_t where = 0;
  ASSERT_EQ(stream->tell(stream, &where), 0);
  EXPECT_EQ(where, 19996u);
  uint8_t last[8] = {};
  uint32_t got = 0;
  ASSERT_EQ(stream->read(stream, last, sizeof last, &got), 0);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(last[3], Pattern(20000, 1)[19999]);
  EXPECT_FALSE(IsCompound(stream));
  EXPECT_EQ(OpenChild(stream, HOSTOPEN_STREAM, "WordDocument"), nullptr);
  EXPECT_EQ(files.count(), 1u);
  EXPECT_EQ(stream->close(stream), 0);
  EXPECT_EQ(files.count(), 0u);
}

TEST(CompoundHost, ChainOfStoragesOpensThroughTheParentsRoutines) {
  LooseFiles files;
  ScopedOpenContext context(&files);
  MemoryFile doc(FixtureBytes());
  HostFile* pool = OpenChild(doc.c(), HOSTOPEN_STORAGE, "ObjectPool");
  ASSERT_NE(pool, nullptr);
  EXPECT_TRUE(IsCompound(pool));
  // A storage has no bytes of its own.
  uint8_t b = 0;
  uint32_t got = 5, where = 0;
  EXPECT_NE(pool->read(pool, &b, 1, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_NE(pool->seek(pool, HOSTSEEK_SET, 0), 0);
  EXPECT_NE(pool->tell(pool, &where), 0);

  HostFile* object = OpenChild(pool, HOSTOPEN_STORAGE, "_000000001");
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(IsCompound(object));
  HostFile* pic = OpenChild(object, HOSTOPEN_STREAM, "\x03PIC");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(ReadToEnd(pic), Pattern(76, 4));
  // Names compare as the format does, without regard to case.
  HostFile* meta = OpenChild(object, HOSTOPEN_STREAM, "\x03meta");
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(ReadToEnd(meta), Pattern(300, 5));
  EXPECT_EQ(files.count(), 4u);
  for (HostFile* f : {meta, pic, object, pool}) EXPECT_EQ(f->close(f), 0);
  EXPECT_EQ(files.count(), 0u);
}

TEST(CompoundHost, FailedOpensLeaveNothingOpen) {
  LooseFiles files;
  ScopedOpenContext context(&files);
  MemoryFile doc(FixtureBytes());
  MemoryFile plain(std::vector<uint8_t>(600, 0));
  struct Case {
    HostFile* parent;
    uint32_t kind;
    const char* name;
  } const cases[] = {
      {doc.c(), HOSTOPEN_STREAM, "NoSuchStream"},
      {doc.c(), HOSTOPEN_STREAM, "ObjectPool"},    // a storage, not a stream
      {doc.c(), HOSTOPEN_STORAGE, "WordDocument"}, // a stream, not a storage
      {doc.c(), HOSTOPEN_STREAM, ""},
      {doc.c(), HOSTOPEN_STREAM, "ObjectPool\\_000000001\\\x03PIC"},  // only direct children
      {doc.c(), HOSTOPEN_STORAGE, "_000000001"},  // not at the root
      {plain.c(), HOSTOPEN_STREAM, "WordDocument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenChild(c.parent, c.kind, c.name), nullptr);
  }
  // A name of 256 bytes without its zero is refused too.
  HostOpenSpec spec{};
  spec.parent = doc.c();
  std::memset(spec.name, 'A', sizeof spec.name);
  HostFile* result = nullptr;
  EXPECT_NE(doc.c()->open(&result, HOSTOPEN_STREAM, &spec, HOSTOPEN_READ), 0);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(files.count(), 0u);
}

TEST(CompoundHost, ChildrenStayValidWhenTheirParentsCloseFirst) {
  LooseFiles files;
  ScopedOpenContext context(&files);
  TempFile onDisk(FixtureBytes());
  for (const bool fromDisk : {false, true}) {
    SCOPED_TRACE(fromDisk ? "OS file" : "memory file");
    std::unique_ptr<HostFileBase> doc;
    if (fromDisk) {
      doc = OsFile::Open(onDisk.path(), nullptr);
    } else {
      doc = std::make_unique<MemoryFile>(FixtureBytes());
    }
    ASSERT_TRUE(doc);
    HostFile* pool = OpenChild(doc->c(), HOSTOPEN_STORAGE, "ObjectPool");
    ASSERT_NE(pool, nullptr);
    HostFile* object = OpenChild(pool, HOSTOPEN_STORAGE, "_000000001");
    ASSERT_NE(object, nullptr);
    HostFile* word = OpenChild(doc->c(), HOSTOPEN_STREAM, "WordDocument");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(pool->close(pool), 0);
    doc.reset();  // the document itself goes first
    HostFile* pic = OpenChild(object, HOSTOPEN_STREAM, "\x03PIC");
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(object->close(object), 0);
    EXPECT_EQ(ReadToEnd(pic), Pattern(76, 4));
    EXPECT_EQ(ReadToEnd(word), Pattern(20000, 1));
    EXPECT_EQ(pic->close(pic), 0);
    EXPECT_EQ(word->close(word), 0);
    EXPECT_EQ(files.count(), 0u);
  }
}

TEST(CompoundHost, StreamsLeftOpenAreCountedWhenTheDocumentCloses) {
  std::string error;
  auto plugin = Plugin::Load(std::string(SF_TEST_PLUGIN_DIR) + "/fltscript.so", &error);
  ASSERT_TRUE(plugin) << error;
  // The script is the document; the streams come from a second, compound
  // file, opened as a plug-in would while the document is current.
  const std::string text = "section\nSOSETSECTIONTYPE 0\nread\nSOBREAK 2 0\n";
  MemoryFile script(std::vector<uint8_t>(text.begin(), text.end()));
  MemoryFile compound(FixtureBytes());
  Document doc(plugin, script);
  ASSERT_TRUE(doc.Open(4999, "")) << doc.message();
  {
    ScopedOpenContext context(&doc);
    HostFile* pool = OpenChild(compound.c(), HOSTOPEN_STORAGE, "ObjectPool");
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(OpenChild(pool, HOSTOPEN_STORAGE, "_000000001"), nullptr);
    HostFile* word = OpenChild(compound.c(), HOSTOPEN_STREAM, "WordDocument");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->close(word), 0);
  }
  doc.Close();
  ASSERT_EQ(doc.hostNotes().size(), 1u);
  EXPECT_NE(doc.hostNotes()[0].find("2 file(s) the plug-in opened were left open"), std::string::npos)
      << doc.hostNotes()[0];
}

TEST(CompoundHost, AStreamInsideAStreamIsACompoundFileWhenItHoldsOne) {
  // An embedded compound document kept as a stream of another.
  using sf::cfb_writer::Node;
  const std::vector<uint8_t> inner = FixtureBytes();
  const std::vector<uint8_t> outer =
      sf::cfb_writer::Write(Node::Storage("", {Node::Stream("Package", inner)})).bytes;
  LooseFiles files;
  ScopedOpenContext context(&files);
  MemoryFile doc(outer);
  HostFile* package = OpenChild(doc.c(), HOSTOPEN_STREAM, "Package");
  ASSERT_NE(package, nullptr);
  EXPECT_TRUE(IsCompound(package));
  HostFile* word = OpenChild(package, HOSTOPEN_STREAM, "WordDocument");
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(ReadToEnd(word), Pattern(20000, 1));
}

// A version-4 compound file made up as it is read, whose only stream "Big"
// is `size` bytes of zeros in one chain: big files without the memory.
class VirtualCompound final : public sf::cfb::ByteSource {
 public:
  static constexpr uint32_t kSector = 4096;
  static constexpr uint32_t kFatSectors = 513;  // room for 525312 sectors
  static constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kNone = 0xFFFFFFFF;

  explicit VirtualCompound(uint64_t size)
      : size_(size), dataSectors_(static_cast<uint32_t>((size + kSector - 1) / kSector)) {}

  bool ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    auto* out = static_cast<uint8_t*>(buf);
    *got = 0;
    while (*got < n && offset + *got < Size()) {
      const uint64_t at = offset + *got;
      const uint64_t index = at / kSector;  // 0 is the header
      const size_t inside = static_cast<size_t>(at % kSector);
      const size_t count = std::min<size_t>(n - *got, kSector - inside);
      if (index < 3 + kFatSectors) {
        const std::vector<uint8_t> sector = Sector(index);
        std::memcpy(out + *got, sector.data() + inside, count);
      } else {
        std::memset(out + *got, 0, count);  // the stream's data
      }
      *got += count;
    }
    return true;
  }
  uint64_t Size() override { return (uint64_t{1} + kFatSectors + 2 + dataSectors_) * kSector; }

 private:
  static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  static void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  static void Name(std::vector<uint8_t>& b, size_t entry, const std::string& name) {
    for (size_t i = 0; i < name.size(); ++i) Put16(b, entry + 2 * i, static_cast<uint8_t>(name[i]));
    Put16(b, entry + 0x40, static_cast<uint16_t>(2 * (name.size() + 1)));
  }
  // Sectors: FAT 0 .. 512, the DIFAT 513, the directory 514, data from 515.
  std::vector<uint8_t> Sector(uint64_t index) const {
    std::vector<uint8_t> b(kSector, 0);
    const uint32_t difat = kFatSectors, dir = kFatSectors + 1, data = kFatSectors + 2;
    if (index == 0) {
      const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
      std::memcpy(b.data(), signature, sizeof signature);
      Put16(b, 0x18, 0x3E);
      Put16(b, 0x1A, 4);
      Put16(b, 0x1C, 0xFFFE);
      Put16(b, 0x1E, 12);
      Put16(b, 0x20, 6);
      Put32(b, 0x28, 1);
      Put32(b, 0x2C, kFatSectors);
      Put32(b, 0x30, dir);
      Put32(b, 0x38, 4096);
      Put32(b, 0x3C, kEnd);
      Put32(b, 0x44, difat);
      Put32(b, 0x48, 1);
      for (uint32_t i = 0; i < 109; ++i) Put32(b, 0x4C + 4 * i, i);
      return b;
    }
    const uint64_t sector = index - 1;
    if (sector < kFatSectors) {
      const uint32_t last = data + dataSectors_ - 1;
      for (uint32_t i = 0; i < kSector / 4; ++i) {
        const uint64_t entry = sector * (kSector / 4) + i;
        uint32_t v = kFree;
        if (entry < kFatSectors) v = 0xFFFFFFFD;
        else if (entry == difat) v = 0xFFFFFFFC;
        else if (entry == dir || entry == last) v = kEnd;
        else if (entry >= data && entry < last) v = static_cast<uint32_t>(entry + 1);
        Put32(b, 4 * i, v);
      }
    } else if (sector == difat) {
      for (uint32_t i = 0; i < kSector / 4; ++i) Put32(b, 4 * i, kFree);
      for (uint32_t i = 109; i < kFatSectors; ++i) Put32(b, 4 * (i - 109), i);
      Put32(b, kSector - 4, kEnd);
    } else if (sector == dir) {
      Name(b, 0, "Root Entry");
      b[0x42] = 5;
      Put32(b, 0x44, kNone);
      Put32(b, 0x48, kNone);
      Put32(b, 0x4C, 1);
      Put32(b, 0x74, kEnd);
      Name(b, 128, "Big");
      b[128 + 0x42] = 2;
      Put32(b, 128 + 0x44, kNone);
      Put32(b, 128 + 0x48, kNone);
      Put32(b, 128 + 0x4C, kNone);
      Put32(b, 128 + 0x74, data);
      Put32(b, 128 + 0x78, static_cast<uint32_t>(size_));
      Put32(b, 128 + 0x7C, static_cast<uint32_t>(size_ >> 32));
    }
    return b;
  }

  uint64_t size_;
  uint32_t dataSectors_;
};

TEST(CompoundHost, StreamsOf2GiBOrMoreAreRefused) {
  LooseFiles files;
  ScopedOpenContext context(&files);
  {
    SourceFile doc(std::make_shared<VirtualCompound>(0x80000000ull), "virtual");
    ASSERT_TRUE(IsCompound(doc.c()));
    EXPECT_EQ(OpenChild(doc.c(), HOSTOPEN_STREAM, "Big"), nullptr);
    EXPECT_EQ(files.count(), 0u);
  }
  SourceFile doc(std::make_shared<VirtualCompound>(0x7FFFF000ull), "virtual");
  HostFile* big = OpenChild(doc.c(), HOSTOPEN_STREAM, "Big");
  ASSERT_NE(big, nullptr);
  ASSERT_EQ(big->seek(big, HOSTSEEK_END, -2), 0);
  uint32_t where = 0;
  ASSERT_EQ(big->tell(big, &where), 0);
  EXPECT_EQ(where, 0x7FFFEFFEu);
  uint8_t tail[4] = {1, 1, 1, 1};
  uint32_t got = 0;
  ASSERT_EQ(big->read(big, tail, sizeof tail, &got), 0);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(tail[0], 0);
  EXPECT_EQ(big->close(big), 0);
}

TEST(CompoundHost, WindowsAreClampedToTheData) {
  MemoryFile doc(Pattern(1000, 9));
  struct Case {
    uint64_t offset, length, size;
  } const cases[] = {{0, kToEnd, 1000}, {10, 20, 20}, {990, 100, 10}, {1000, 5, 0}, {5000, kToEnd, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    auto window = OpenWindow(doc, c.offset, c.length, "window");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Size(), c.size);
    std::vector<uint8_t> got(static_cast<size_t>(c.size));
    size_t n = 0;
    ASSERT_TRUE(window->ReadAt(0, got.data(), got.size(), &n));
    EXPECT_EQ(n, c.size);
    const auto all = Pattern(1000, 9);
    if (c.size > 0) {
      EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + static_cast<ptrdiff_t>(c.offset)));
    }
  }
}

}  // namespace
