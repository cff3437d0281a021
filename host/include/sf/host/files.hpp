// Host files: the objects behind the HostFile records that plug-ins read
// documents through.
//
// Every host file is a HostFileBase. Its first member is a small record
// whose first member is the C HostFile, so the pointer a plug-in holds maps
// back to the object without a cast through a polymorphic type.
//
// Contract of the files made here:
//  - read delivers min(count, bytes remaining) and never more than asked;
//    a read at or past the end delivers 0 and succeeds;
//  - seek past the end succeeds, below 0 fails; positions are 32-bit and
//    stay within 0 to 0x7FFFFFFF;
//  - query(4, 0) answers 0 for a compound file and for a storage inside
//    one, non-zero otherwise (the compound provider decides; the host's own,
//    DefaultCompoundProvider, is installed from the start);
//  - open kinds 1 and 9 open companion files under the policy below; kinds
//    11 and 12 open a stream or storage directly inside a compound file or
//    storage (through the compound provider).
//
// Companion-file policy: a path chosen by a document is never followed
// outside the document's directory.
//  - kind 1: the path (DOS or Unix form) is reduced to its file-name part
//    and looked up in the directory of the document that is being read (the
//    host sets a current-document context around every entry-point call);
//    absolute paths, drive letters and ".." components are refused;
//  - kind 9: the name must not hold a separator ('/', '\\', ':'), must not
//    be "." or "..", and must be terminated within 255 bytes; it is looked
//    up in the directory of the parent file;
//  - the lookup tries the exact name first, then a case-insensitive (ASCII)
//    match, the first in byte order when several match;
//  - only regular files are opened, and a symbolic link whose target lies
//    outside the directory is refused.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sf/hostif.h"

namespace sf::cfb {
class ByteSource;
}

namespace sf::host {

class HostFileBase;

// The record a plug-in sees. Standard layout, HostFile first.
struct HostFileRecord {
  HostFile c;
  HostFileBase* self;
};

class HostFileBase {
 public:
  HostFileBase();
  virtual ~HostFileBase();
  HostFileBase(const HostFileBase&) = delete;
  HostFileBase& operator=(const HostFileBase&) = delete;

  // The pointer to hand to a plug-in.
  HostFile* c() { return &record_.c; }
  // The object behind a pointer a plug-in gave back; null when it is not a
  // live host file.
  static HostFileBase* FromC(HostFile* file);

  // Positioned access to the whole content (used by Read and by readers of
  // structured files). False on an I/O error.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) = 0;
  virtual uint64_t Size() const = 0;
  // The directory companion files are looked up in, if the file has one.
  virtual std::optional<std::filesystem::path> Directory() const { return std::nullopt; }
  // A name for messages.
  virtual std::string Describe() const { return "file"; }
  // The content as a byte source that stays valid after this file is
  // destroyed (streams opened inside a compound file outlive it); null when
  // the file has no content of its own.
  virtual std::shared_ptr<cfb::ByteSource> SharedSource() { return nullptr; }
  // The compound provider's state for this file (the compound file, opened
  // on first use).
  std::shared_ptr<void>& compoundState() { return compoundState_; }

  // The routines of the record; each returns 0 for success.
  virtual int32_t Read(void* buffer, uint32_t count, uint32_t* got);
  virtual int32_t Seek(uint16_t whence, int32_t offset);
  virtual int32_t Tell(uint32_t* position);
  virtual int32_t Query(uint32_t code, uint32_t argument);
  // Kinds 9, 11 and 12 (kind 1 has no parent and is handled by the host).
  virtual std::unique_ptr<HostFileBase> Open(uint32_t kind, const HostOpenSpec& spec);

  int64_t position() const { return position_; }

 private:
  HostFileRecord record_;
  int64_t position_ = 0;
  std::shared_ptr<void> compoundState_;
};

// A document held in memory.
class MemoryFile final : public HostFileBase {
 public:
  explicit MemoryFile(std::vector<uint8_t> bytes,
                      std::optional<std::filesystem::path> directory = std::nullopt);
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) override;
  uint64_t Size() const override { return bytes_->size(); }
  std::optional<std::filesystem::path> Directory() const override { return directory_; }
  std::string Describe() const override { return "memory document"; }
  std::shared_ptr<cfb::ByteSource> SharedSource() override;

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  std::optional<std::filesystem::path> directory_;
};

// A file of the operating system, read with positioned reads.
class OsFile final : public HostFileBase {
 public:
  // Null with a message for a file that cannot be opened, is not a regular
  // file, or is 2 GiB or larger (positions are 32-bit).
  static std::unique_ptr<OsFile> Open(const std::filesystem::path& path, std::string* error);
  ~OsFile() override;
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) override;
  uint64_t Size() const override { return size_; }
  std::optional<std::filesystem::path> Directory() const override { return path_.parent_path(); }
  std::string Describe() const override { return path_.string(); }
  std::shared_ptr<cfb::ByteSource> SharedSource() override;
  const std::filesystem::path& path() const { return path_; }

 private:
  OsFile(int fd, uint64_t size, std::filesystem::path path)
      : fd_(fd), size_(size), path_(std::move(path)) {}
  bool ReadThrough(uint64_t offset, unsigned char* out, size_t count, size_t* got);
  int fd_;
  uint64_t size_;
  std::filesystem::path path_;
  // Short reads are served from blocks read ahead and kept (plug-ins read
  // in pieces of 2 KB, and some walk several places of a file at once, as
  // a sheet stored column by column is read row by row): one system call
  // for many of them, wherever they are.
  static constexpr size_t kBlockSize = size_t{16} << 10;
  static constexpr size_t kBlocks = 64;  // 1 MiB at most
  struct Block {
    uint64_t start = UINT64_MAX;  // a multiple of kBlockSize; UINT64_MAX when empty
    size_t count = 0;             // bytes read (fewer at the end of the file)
    uint64_t used = 0;            // when last read from, for the one to give up
    std::unique_ptr<unsigned char[]> bytes;
  };
  Block* BlockAt(uint64_t start);
  std::array<Block, kBlocks> blocks_;
  Block* last_ = nullptr;
  uint64_t clock_ = 0;
  uint64_t systemReads_ = 0;

 public:
  // System reads made so far (for tests).
  uint64_t systemReads() const { return systemReads_; }
};

inline constexpr uint64_t kMaxDocumentSize = 0x80000000ull;  // 2 GiB: refused

// The companion policy as functions, for the host and for tests.
// The file-name part of a kind-1 path, or nullopt when it is refused.
std::optional<std::string> CompanionNameFromPath(const std::string& path);
// True when a kind-9 name is acceptable.
bool CompanionNameAcceptable(const std::string& name);
// Looks a name up in a directory (exact, then case-insensitive) and opens
// it; null when nothing acceptable is found.
std::unique_ptr<HostFileBase> OpenCompanion(const std::filesystem::path& directory,
                                            const std::string& name);

// Extension point for compound documents: answers query and opens named
// streams and storages (kinds 11 and 12) for every host file.
class CompoundProvider {
 public:
  virtual ~CompoundProvider() = default;
  virtual int32_t Query(HostFileBase& file, uint32_t code, uint32_t argument) = 0;
  virtual std::unique_ptr<HostFileBase> Open(HostFileBase& parent, uint32_t kind,
                                             const std::string& name) = 0;
};
// Not owned; null removes it.
void SetCompoundProvider(CompoundProvider* provider);
CompoundProvider* GetCompoundProvider();
// The host's compound-file support (sf/host/compound.hpp), the provider
// installed from the start.
CompoundProvider* DefaultCompoundProvider();

// Who a file opened by a plug-in belongs to. The host sets the current
// document around each entry-point call; files a plug-in opens are kept
// until it closes them or the document is closed.
class OpenContext {
 public:
  virtual ~OpenContext() = default;
  // The directory of the document (for kind 1).
  virtual std::optional<std::filesystem::path> DocumentDirectory() const = 0;
  // Takes a file the plug-in opened; the plug-in's close gives it back.
  virtual void Adopt(std::unique_ptr<HostFileBase> file) = 0;
  // Releases (destroys) a file the plug-in closes; false when unknown.
  virtual bool Release(HostFileBase* file) = 0;
};

// The context of the entry point being run, or null.
OpenContext* CurrentOpenContext();

class ScopedOpenContext {
 public:
  explicit ScopedOpenContext(OpenContext* context);
  ~ScopedOpenContext();
  ScopedOpenContext(const ScopedOpenContext&) = delete;
  ScopedOpenContext& operator=(const ScopedOpenContext&) = delete;

 private:
  OpenContext* previous_;
};

// A context without a document, keeping files opened outside any document
// (for tools and tests that call the routines directly).
class LooseFiles final : public OpenContext {
 public:
  explicit LooseFiles(std::optional<std::filesystem::path> directory = std::nullopt)
      : directory_(std::move(directory)) {}
  std::optional<std::filesystem::path> DocumentDirectory() const override { return directory_; }
  void Adopt(std::unique_ptr<HostFileBase> file) override;
  bool Release(HostFileBase* file) override;
  size_t count() const { return files_.size(); }

 private:
  std::optional<std::filesystem::path> directory_;
  std::vector<std::unique_ptr<HostFileBase>> files_;
};

}  // namespace sf::host
