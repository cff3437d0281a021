// Damaged compound files: every case must open or fail cleanly, end every loop, and
// deliver only bytes that the file really holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fixture.hpp"

namespace sf::cfb::test {
namespace {

using cfb_writer::Layout;
using cfb_writer::Output;
using cfb_writer::PutLe16;
using cfb_writer::PutLe32;
using Damage = std::function<void(Output&)>;

// The FAT value of an unused sector, which must not occur inside a chain.
constexpr uint32_t kFree = 0xFFFFFFFF;
constexpr const char* kWord = "WordDocument";
constexpr const char* kMeta = "ObjectPool/_000000001/\x03META";

// The first sector of an entry. For streams kept in the mini stream, such as kMeta, it counts mini
// sectors, so it belongs with SetMiniFat and not with SetFat.
uint32_t Start(const Layout& l, const char* path) { return l.entries.at(path).start; }

// An entry of the FAT names the sector that follows the given one, so writing it redirects a chain
// from that sector on.
void SetFat(Output& o, uint32_t sector, uint32_t value) { PutLe32(o.bytes, o.layout.FatEntryOffset(sector), value); }

void SetMiniFat(Output& o, uint32_t sector, uint32_t value) {
  PutLe32(o.bytes, o.layout.MiniFatEntryOffset(sector), value);
}

// Overwrites four bytes at the given offset within a directory entry. The type is a single byte
// and the name length two, so the cases below write those directly, without touching their
// neighbours.
void SetDir(Output& o, const char* path, size_t field, uint32_t value) {
  PutLe32(o.bytes, o.layout.DirEntryOffset(path) + field, value);
}

// The position in the directory, which is also the id the reader gives the entry and the value
// that child and sibling links hold.
uint32_t Index(const Output& o, const char* path) { return o.layout.entries.at(path).index; }

// Everything the reader offers works on whatever it made of the file: the listing
// ends, and each stream delivers no more than declared, exactly its Size().
void ExpectUsable(const CompoundFile& file) {
  const auto list = file.List();
  // A fatal failure leaves only this helper, not the test that called it, which goes on with its
  // next step.
  ASSERT_FALSE(list.empty());
  for (const ListEntry& e : list) {
    if (e.type != EntryType::kStream) continue;
    const auto stream = file.OpenStream(e.id);
    ASSERT_TRUE(stream);
    EXPECT_LE(stream->Size(), stream->DeclaredSize());
    EXPECT_EQ(ReadAll(*stream).size(), stream->Size());
  }
}

// ---- Header damage: the open fails with a message.

struct HeaderCase {
  const char* name;
  Damage damage;
  const char* error;
};

TEST(CompoundCorrupt, BrokenHeadersAreRefused) {
  // Each case damages one thing, so the message shows which check caught it. A sector shift of 10
  // would mean 1024 bytes, where the supported files use 512 or 4096; a mini shift of 7 would mean
  // 128 bytes in place of 64.
  const HeaderCase cases[] = {
      {"signature", [](Output& o) { o.bytes[7] = 0; }, "not a compound file"},
      {"version", [](Output& o) { PutLe16(o.bytes, 0x1A, 5); }, "unsupported compound file version"},
      {"byte order", [](Output& o) { PutLe16(o.bytes, 0x1C, 0xFEFF); }, "bad byte order mark in compound file header"},
      {"sector shift", [](Output& o) { PutLe16(o.bytes, 0x1E, 10); }, "unsupported sector size in compound file header"},
      {"mini shift", [](Output& o) { PutLe16(o.bytes, 0x20, 7); }, "unsupported mini sector size in compound file header"},
      {"directory beyond the file", [](Output& o) { PutLe32(o.bytes, 0x30, 0x00FFFFFF); },
       "compound file directory cannot be read"},
      {"directory at end of chain", [](Output& o) { PutLe32(o.bytes, 0x30, 0xFFFFFFFE); },
       "compound file directory cannot be read"},
      {"root entry is a storage", [](Output& o) { o.bytes[o.layout.DirEntryOffset(0) + cfb_writer::kDirType] = 1; },
       "compound file has no root entry"},
      {"header cut short", [](Output& o) { o.bytes.resize(300); }, "compound file header is truncated"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so no damage carries over to the next.
    Output out = cfb_writer::Write(FixtureTree());
    c.damage(out);
    std::string error;
    EXPECT_FALSE(OpenBytes(out.bytes, &error));
    EXPECT_EQ(error, c.error);
  }
}

// ---- Chain damage: the stream delivers the part of the chain that holds.

struct ChainCase {
  const char* name;
  Damage damage;
  const char* path;
  uint64_t delivered;  // bytes the stream must deliver, the start of the original data
  // The size that the directory entry claims after the damage, whether or not the chain can supply
  // it.
  uint64_t declared;
};

TEST(CompoundCorrupt, BrokenChainsEndWhereTheyGoWrong) {
  // Delivered bytes are whole sectors up to the break. In the FAT cycle the third sector leads
  // back to the first, so 3 * 512 = 1536 bytes remain. 20000 bytes fill 40 sectors, hence 40 * 512
  // when the claimed size is too large; 300 bytes fill five mini sectors, hence 320. The mini size
  // of 4000 stays below 4096 so that the stream is still sought in the mini stream. Without a mini
  // FAT only the first mini sector, named by the directory entry, is known: 64 bytes.
  const ChainCase cases[] = {
      {"fat cycle", [](Output& o) { SetFat(o, Start(o.layout, kWord) + 2, Start(o.layout, kWord)); }, kWord, 1536, 20000},
      {"fat self loop", [](Output& o) { SetFat(o, Start(o.layout, kWord), Start(o.layout, kWord)); }, kWord, 512, 20000},
      {"fat sector beyond the file", [](Output& o) { SetFat(o, Start(o.layout, kWord) + 1, 0x00FFFFFF); }, kWord, 1024,
       20000},
      {"fat free entry inside chain", [](Output& o) { SetFat(o, Start(o.layout, kWord) + 1, kFree); }, kWord, 1024, 20000},
      {"fat points at the header DIFAT marker", [](Output& o) { SetFat(o, Start(o.layout, kWord), 0xFFFFFFFC); }, kWord,
       512, 20000},
      {"start beyond the file", [](Output& o) { SetDir(o, kWord, cfb_writer::kDirStart, 0x7FFFFFFF); }, kWord, 0, 20000},
      {"start is a special value", [](Output& o) { SetDir(o, kWord, cfb_writer::kDirStart, 0xFFFFFFFE); }, kWord, 0,
       20000},
      {"declared size beyond the chain", [](Output& o) { SetDir(o, kWord, cfb_writer::kDirSize, 0x7FFFFFFF); }, kWord,
       40 * 512, 0x7FFFFFFF},
      {"version 3 ignores the high half of the size",
       [](Output& o) { SetDir(o, kWord, cfb_writer::kDirSize + 4, 0x12345678); }, kWord, 20000, 20000},
      {"minifat cycle", [](Output& o) { SetMiniFat(o, Start(o.layout, kMeta) + 1, Start(o.layout, kMeta)); }, kMeta, 128,
       300},
      {"mini sector beyond the mini stream", [](Output& o) { SetMiniFat(o, Start(o.layout, kMeta), 0x0000FFFF); }, kMeta,
       64, 300},
      {"mini start beyond the mini stream", [](Output& o) { SetDir(o, kMeta, cfb_writer::kDirStart, 5000); }, kMeta, 0,
       300},
      {"mini size beyond the chain", [](Output& o) { SetDir(o, kMeta, cfb_writer::kDirSize, 4000); }, kMeta, 320, 4000},
      {"mini stream shorter than its users",
       [](Output& o) { SetDir(o, "", cfb_writer::kDirSize, Start(o.layout, kMeta) * 64 + 100); }, kMeta, 100, 300},
      {"no minifat", [](Output& o) { PutLe32(o.bytes, 0x3C, 0xFFFFFFFE); }, kMeta, 64, 300},
  };
  const Output original = cfb_writer::Write(FixtureTree());
  const auto reference = OpenBytes(original.bytes);
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    Output out = original;
    // The damage changes only the bytes. The layout still describes the undamaged file, so a case
    // can make several changes and look up positions between them.
    c.damage(out);
    const auto file = OpenBytes(out.bytes);
    // A broken chain must not keep the file from opening; it only shortens the stream concerned.
    ASSERT_TRUE(file);
    const auto stream = file->OpenStream(file->FindPath(c.path, '/'));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->DeclaredSize(), c.declared);
    EXPECT_EQ(stream->Size(), c.delivered);
    const std::vector<uint8_t> got = ReadAll(*stream);
    ASSERT_EQ(got.size(), c.delivered);
    std::vector<uint8_t> want(got.size());
    // The undamaged stream can be shorter than what was delivered. With the claimed size beyond
    // the chain, 20480 bytes arrive but the reference has 20000, so the second resize adds 480
    // zeros.
    want.resize(reference->ReadStream(reference->FindPath(c.path, '/'), 0, want.data(), want.size()));
    // Past the original data, a chain's last sector holds only the writer's zero padding.
    want.resize(got.size(), 0);
    EXPECT_TRUE(got == want);
    ExpectUsable(*file);
  }
}

// ---- Directory damage: loops and stray links are dropped, the rest stays reachable.

struct DirCase {
  const char* name;
  Damage damage;
  // Paths that can no longer be found ('/'-separated); a trailing '/' stands for
  // everything below, a plain path for the entry and everything below it.
  std::vector<std::string> gone;
};

TEST(CompoundCorrupt, BrokenDirectoryLinksAreDropped) {
  // A case lists as gone whatever could be reached only through the link or entry it damages. A
  // dropped entry must still pass on its own sibling links: 1Table turns into an unused entry, but
  // Empty, which hangs below it, has to be found. Likewise _000000001 must survive when _000000002
  // becomes a second root. A stream's child link is ignored, so 1Table stays where it was.
  const DirCase cases[] = {
      {"storage is its own child",
       [](Output& o) { SetDir(o, "ObjectPool", cfb_writer::kDirChild, Index(o, "ObjectPool")); },
       {"ObjectPool/_000000001", "ObjectPool/_000000002"}},
      {"child links back to the root",
       [](Output& o) { SetDir(o, "ObjectPool/_000000001", cfb_writer::kDirChild, 0); },
       {"ObjectPool/_000000001/"}},
      // The root's tree: ObjectPool on top, 1Table and Empty to its left,
      // \x05SummaryInformation and WordDocument to its right. Leaves link back up.
      {"sibling links back up the tree",
       [](Output& o) {
         // Both targets lie above Empty in the same tree and have been reached already, so only
         // the new links are dropped and nothing is lost.
         SetDir(o, "Empty", cfb_writer::kDirLeft, Index(o, "ObjectPool"));
         SetDir(o, "Empty", cfb_writer::kDirRight, Index(o, "1Table"));
         SetDir(o, kWord, cfb_writer::kDirLeft, Index(o, "\x05SummaryInformation"));
         SetDir(o, kWord, cfb_writer::kDirRight, Index(o, "ObjectPool"));
       },
       {}},
      {"grandchild links to its grandparent's tree",
       [](Output& o) {
         // This link leaves its own storage and points at an entry two levels up, which must not
         // be listed again below _000000001.
         SetDir(o, "ObjectPool/_000000001/\x01Ole", cfb_writer::kDirLeft, Index(o, "ObjectPool"));
       },
       {}},
      {"links beyond the directory",
       [](Output& o) {
         // ObjectPool is the top of the root's tree, so without its two sibling links the four
         // other entries are cut off, while its own children remain.
         SetDir(o, "ObjectPool", cfb_writer::kDirLeft, 5000);
         SetDir(o, "ObjectPool", cfb_writer::kDirRight, 0x7FFFFFFF);
       },
       {"1Table", "Empty", "WordDocument", "\x05SummaryInformation"}},
      {"entry of an unknown kind",
       [](Output& o) { o.bytes[o.layout.DirEntryOffset("ObjectPool/_000000001/\x03PIC") + cfb_writer::kDirType] = 3; },
       {"ObjectPool/_000000001/\x03PIC"}},
      {"unused entry inside the tree",
       [](Output& o) { o.bytes[o.layout.DirEntryOffset("1Table") + cfb_writer::kDirType] = 0; },
       {"1Table"}},
      {"second root inside the tree",
       [](Output& o) { o.bytes[o.layout.DirEntryOffset("ObjectPool/_000000002") + cfb_writer::kDirType] = 5; },
       {"ObjectPool/_000000002"}},
      {"name length out of range",
       [](Output& o) { PutLe16(o.bytes, o.layout.DirEntryOffset(kWord) + cfb_writer::kDirNameLength, 0xFFFF); },
       {}},
      {"a stream claims children",
       [](Output& o) { SetDir(o, kWord, cfb_writer::kDirChild, Index(o, "1Table")); },
       {}},
  };
  const Output original = cfb_writer::Write(FixtureTree());
  for (const DirCase& c : cases) {
    SCOPED_TRACE(c.name);
    Output out = original;
    c.damage(out);
    const auto file = OpenBytes(out.bytes);
    ASSERT_TRUE(file);
    ExpectUsable(*file);
    const auto list = file->List();
    std::vector<int> seen;
    for (const ListEntry& e : list) seen.push_back(e.id);
    // Sorting brings equal ids together, so adjacent_find reports any entry that was reached by
    // two links.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "an entry listed twice";
    for (const auto& [path, placed] : out.layout.entries) {
      // A plain reference, because a lambda can't capture a structured binding before C++20.
      const std::string& p = path;
      const bool gone = std::any_of(c.gone.begin(), c.gone.end(), [&p](const std::string& g) {
        // rfind with position 0 tests for a prefix. "ObjectPool/_000000001/" matches what lies
        // below the storage but not the storage itself, while "1Table" matches that entry and
        // anything starting with "1Table/".
        return g.back() == '/' ? p.rfind(g, 0) == 0 : p == g || p.rfind(g + "/", 0) == 0;
      });
      const int id = file->FindPath(path, '/');
      if (gone) {
        EXPECT_EQ(id, -1) << path;
      } else {
        // Comparing with the written index shows that the path leads to the original entry, not
        // merely to some entry.
        EXPECT_EQ(id, static_cast<int>(placed.index)) << DisplayName(WidenName(path));
      }
    }
  }
}

// ---- Whole-file damage that has no single expected outcome: the reader stays sound.

TEST(CompoundCorrupt, TruncatedFilesDeliverOnlyWhatIsThere) {
  for (int version : {3, 4}) {
    const Output original = cfb_writer::Write(FixtureTree(), {version});
    const auto reference = OpenBytes(original.bytes);
    const size_t size = original.bytes.size();
    // The cuts lie around borders: 7 and 8 around the signature, 511 to 513 around a 512-byte
    // header, 4096 and 4097 around a 4096-byte sector. The last two take away a little more than
    // 512 bytes, and a single byte.
    for (size_t cut : {size_t{0}, size_t{7}, size_t{8}, size_t{511}, size_t{512}, size_t{513}, size_t{1024},
                       size_t{4096}, size_t{4097}, size / 3, size / 2, size - 513, size - 1}) {
      SCOPED_TRACE(::testing::Message() << "v" << version << " cut at " << cut);
      std::vector<uint8_t> bytes(original.bytes.begin(), original.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      const auto file = OpenBytes(bytes);
      // Refusing a cut file is a valid outcome; only a file that opens has to prove its contents.
      if (!file) continue;
      ExpectUsable(*file);
      for (const ListEntry& e : file->List()) {
        if (e.type != EntryType::kStream) continue;
        const std::vector<uint8_t> got = ReadAll(*file->OpenStream(e.id));
        // Ids are directory positions, so the same id names the same stream in the full file.
        // Whatever the cut file delivers must be the beginning of that stream.
        std::vector<uint8_t> want(got.size());
        reference->ReadStream(e.id, 0, want.data(), want.size());
        EXPECT_TRUE(got == want) << e.path;
      }
    }
  }
}

TEST(CompoundCorrupt, BrokenFatListsStayBounded) {
  const std::vector<std::pair<const char*, Damage>> cases = {
      {"huge FAT count", [](Output& o) { PutLe32(o.bytes, 0x2C, 0xFFFFFFFF); }},
      {"DIFAT sector is itself",
       [](Output& o) {
         // 500 FAT sectors are more than the 109 the header can list, so the reader has to go on
         // to the DIFAT. That is made to start at sector 0, and its claimed length is far too
         // large to end the walk.
         PutLe32(o.bytes, 0x2C, 500);
         PutLe32(o.bytes, 0x44, 0);
         PutLe32(o.bytes, 0x48, 0xFFFFFFFF);
       }},
      {"FAT sector beyond the file", [](Output& o) { PutLe32(o.bytes, 0x4C, 0x00FFFFFF); }},
      {"FAT sector is the directory", [](Output& o) { PutLe32(o.bytes, 0x4C, o.layout.dir_start); }},
      {"no FAT", [](Output& o) { PutLe32(o.bytes, 0x2C, 0); }},
      {"every FAT entry loops to sector 0",
       [](Output& o) {
         // A 512-byte sector has 128 entries, so entries 1 to 127 now lead to sector 0 and their
         // old chains are gone.
         for (uint32_t s = 1; s < o.layout.sector_size / 4; ++s) SetFat(o, s, 0);
       }},
  };
  for (const auto& [name, damage] : cases) {
    SCOPED_TRACE(name);
    Output out = cfb_writer::Write(FixtureTree());
    damage(out);
    const auto file = OpenBytes(out.bytes);
    // Opening and failing are both accepted. The point is that the call returns and that an opened
    // file can be listed and read to the end.
    if (file) ExpectUsable(*file);
  }
}

}  // namespace
}  // namespace sf::cfb::test
