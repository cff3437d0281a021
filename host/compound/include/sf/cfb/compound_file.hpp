// Read-only access to compound files (structured storage): a FAT file system inside
// one file, with storages (directories) and streams (files), versions 3 and 4.
//
// Everything read from the file is checked: chains that loop or leave the file end
// where they go wrong, directory links that loop or point nowhere are dropped, and a
// stream whose declared size is larger than its chain delivers what the chain holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sf/cfb/byte_source.hpp"

namespace sf::cfb {

enum class EntryType : uint8_t { kEmpty = 0, kStorage = 1, kStream = 2, kRoot = 5 };

// The format's order of names: the shorter name first, names of one length by their
// upper-cased UTF-16 code units. Upper-casing covers ASCII and Latin-1 letters.
int CompareNames(std::u16string_view a, std::u16string_view b);

// An 8-bit name mapped byte for byte to UTF-16 code units ("\x03PIC" stays 4 units).
std::u16string WidenName(std::string_view name);

// UTF-8 for showing a name; code units below 0x20 are written as \xNN.
std::string DisplayName(std::u16string_view name);

struct ListEntry {
  int id = 0;
  int depth = 0;        // 0 for the root storage
  EntryType type = EntryType::kEmpty;
  std::u16string name;  // the root's own name is as stored ("Root Entry")
  std::string path;     // DisplayName of each component below the root, joined by '/'
  uint64_t size = 0;    // declared stream size; 0 for storages
};

// One sector chain resolved to its sector numbers.
struct Chain {
  std::vector<uint32_t> sectors;
  uint32_t unit = 0;      // sector size of the chain: 64 in the mini stream
  bool mini = false;
  uint64_t size = 0;      // bytes the chain delivers: declared size clamped to the chain
  uint64_t declared = 0;  // size as the directory gives it
};

class CompoundFile;

// An open stream. It keeps its compound file (and so the byte source) alive.
class Stream {
 public:
  Stream(std::shared_ptr<const CompoundFile> file, int id, Chain chain)
      : file_(std::move(file)), id_(id), chain_(std::move(chain)) {}

  int Id() const { return id_; }
  // Bytes the stream delivers: the declared size, or less when the chain is shorter.
  uint64_t Size() const { return chain_.size; }
  uint64_t DeclaredSize() const { return chain_.declared; }
  // Copies up to n bytes at offset; returns the count (0 at or past the end).
  size_t Read(uint64_t offset, void* buf, size_t n) const;
  const std::shared_ptr<const CompoundFile>& File() const { return file_; }

 private:
  std::shared_ptr<const CompoundFile> file_;
  int id_;
  Chain chain_;
};

// A stream seen as a byte source, e.g. for a window into it or a file nested in it.
class StreamSource final : public ByteSource {
 public:
  explicit StreamSource(std::shared_ptr<const Stream> stream) : stream_(std::move(stream)) {}

  bool ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = stream_->Read(offset, buf, n);
    return true;
  }
  uint64_t Size() override { return stream_->Size(); }

 private:
  std::shared_ptr<const Stream> stream_;
};

class CompoundFile : public std::enable_shared_from_this<CompoundFile> {
 public:
  static constexpr int kRootId = 0;
  static constexpr size_t kMaxNameUnits = 31;
  // Deepest storage whose children are read; real documents nest a few levels.
  static constexpr int kMaxDepth = 64;

  // Null, with a message in *error when given, for data that is not a compound file
  // or whose header or root directory entry cannot be read.
  static std::shared_ptr<CompoundFile> Open(std::shared_ptr<ByteSource> source,
                                            std::string* error);

  CompoundFile(const CompoundFile&) = delete;
  CompoundFile& operator=(const CompoundFile&) = delete;
  ~CompoundFile();

  int Version() const { return version_; }
  uint32_t SectorSize() const { return sector_size_; }

  // Ids are directory entry numbers; only entries reachable from the root count.
  bool IsStorage(int id) const;  // the root or a storage
  bool IsStream(int id) const;
  EntryType Type(int id) const;  // kEmpty for an unknown id
  int Parent(int id) const;      // -1 for the root and unknown ids
  std::u16string_view Name(int id) const;
  // Children of a storage in the format's name order; empty for other ids.
  const std::vector<int>& Children(int storage_id) const;

  // The child of storage_id with the given name, compared case-insensitively as the
  // format does; -1 when storage_id is not a storage or holds no such entry.
  int FindChild(int storage_id, std::u16string_view name) const;
  int FindChild(int storage_id, std::string_view name) const;
  // Entry at a path of 8-bit names below the root, e.g. "ObjectPool\\_000000001\\\x03PIC";
  // empty components are skipped, so the empty path is the root. -1 when missing.
  int FindPath(std::string_view path, char separator = '\\') const;

  uint64_t StreamSize(int id) const;  // declared size; 0 for other ids
  std::shared_ptr<Stream> OpenStream(int id) const;  // null for other ids
  // One-off read of a stream; for repeated reads keep an OpenStream.
  size_t ReadStream(int id, uint64_t offset, void* buf, size_t n) const;

  // The whole tree, depth first, each storage's children in the format's order.
  std::vector<ListEntry> List() const;

 private:
  struct Entry;
  friend class Stream;

  explicit CompoundFile(std::shared_ptr<ByteSource> source);
  bool Load(std::string* error);
  void LoadFat();
  void LoadMiniFat();
  bool LoadDirectory(std::string* error);
  void BuildTree();
  bool ValidId(int id) const;

  uint64_t SectorOffset(uint32_t sector) const {
    return (static_cast<uint64_t>(sector) + 1) * sector_size_;
  }
  Chain ResolveFat(uint32_t start, uint64_t declared) const;
  Chain ResolveMini(uint32_t start, uint64_t declared) const;
  size_t ReadChain(const Chain& chain, uint64_t offset, void* buf, size_t n) const;
  std::vector<uint32_t> ReadTable(const Chain& chain) const;

  std::shared_ptr<ByteSource> source_;
  uint64_t file_size_ = 0;
  int version_ = 0;
  uint32_t sector_size_ = 0;
  uint32_t sector_count_ = 0;  // sectors that start inside the file
  std::vector<uint8_t> header_;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> minifat_;
  Chain mini_stream_;
  std::vector<Entry> entries_;
};

}  // namespace sf::cfb
