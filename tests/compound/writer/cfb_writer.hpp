// Deterministic writer of small compound files, for building test fixtures in memory.
//
// Streams under 4096 bytes go into the mini stream, larger ones into FAT sectors.
// The layout is fixed: header, FAT, DIFAT, directory, MiniFAT, mini stream, then the
// large streams in directory order, each run of sectors contiguous. The same tree
// always gives the same bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sf::cfb_writer {

struct Node {
  std::string name;  // 8-bit, mapped byte for byte to UTF-16; at most 31 characters
  bool storage = false;
  std::vector<uint8_t> data;   // a stream's bytes
  std::vector<Node> children;  // a storage's entries, in any order

  static Node Stream(std::string name, std::vector<uint8_t> data);
  static Node Text(std::string name, std::string_view text);
  static Node Storage(std::string name, std::vector<Node> children);
};

struct Options {
  int version = 3;  // 3: 512-byte sectors; 4: 4096-byte sectors
};

struct Placed {
  uint32_t index = 0;  // directory entry number
  uint32_t start = 0;  // first sector (mini sector when mini)
  bool mini = false;
};

// Where the writer put things, so that a test can damage a file on purpose.
struct Layout {
  uint32_t sector_size = 0;
  uint32_t fat_start = 0, fat_count = 0;
  uint32_t difat_start = 0, difat_count = 0;
  uint32_t dir_start = 0, dir_count = 0;
  uint32_t minifat_start = 0, minifat_count = 0;
  uint32_t ministream_start = 0, ministream_count = 0;
  std::map<std::string, Placed> entries;  // by path of names joined by '/'; the root is ""

  uint64_t SectorOffset(uint32_t sector) const;
  uint64_t FatEntryOffset(uint32_t sector) const;
  uint64_t MiniFatEntryOffset(uint32_t mini_sector) const;
  uint64_t DirEntryOffset(uint32_t index) const;
  uint64_t DirEntryOffset(const std::string& path) const { return DirEntryOffset(entries.at(path).index); }
};

struct Output {
  std::vector<uint8_t> bytes;
  Layout layout;
};

// Throws std::invalid_argument for a name that is too long or appears twice in one storage.
Output Write(const Node& root, const Options& options = {});

// Field offsets inside a directory entry, for tests that patch one.
inline constexpr size_t kDirLeft = 0x44;
inline constexpr size_t kDirRight = 0x48;
inline constexpr size_t kDirChild = 0x4C;
inline constexpr size_t kDirType = 0x42;
inline constexpr size_t kDirNameLength = 0x40;
inline constexpr size_t kDirStart = 0x74;
inline constexpr size_t kDirSize = 0x78;

void PutLe16(std::vector<uint8_t>& bytes, uint64_t offset, uint16_t value);
void PutLe32(std::vector<uint8_t>& bytes, uint64_t offset, uint32_t value);

}  // namespace sf::cfb_writer
