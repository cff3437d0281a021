// Compound files in the host: the document's named streams and storages as
// host files, and windows of files for reading pictures.
//
// query(4, 0) answers 0 for a storage and for any file whose content is a
// compound file (the document itself, in the first place); open kind 11
// opens a stream, kind 12 a storage, each directly inside such a parent and
// looked up by the format's case-insensitive comparison of the 8-bit name
// mapped byte for byte to UTF-16 ("\x03PIC" works).
//
// A stream or storage file keeps the compound file and the bytes it is read
// from alive, so it stays valid when its parent is closed first. A storage
// file has no content: its read, seek and tell fail; open, query and close
// work. A stream of 2 GiB or more is refused (positions are 32-bit).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sf/cfb/byte_source.hpp"
#include "sf/cfb/compound_file.hpp"
#include "sf/host/files.hpp"

namespace sf::host {

// A file over a byte source: a stream of a compound file, a window of a
// file or stream.
class SourceFile final : public HostFileBase {
 public:
  SourceFile(std::shared_ptr<cfb::ByteSource> source, std::string description);
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) override;
  uint64_t Size() const override { return size_; }
  std::string Describe() const override { return description_; }
  std::shared_ptr<cfb::ByteSource> SharedSource() override { return source_; }

 private:
  std::shared_ptr<cfb::ByteSource> source_;
  uint64_t size_;
  std::string description_;
};

// A storage of a compound file (the root included).
class StorageFile final : public HostFileBase {
 public:
  StorageFile(std::shared_ptr<const cfb::CompoundFile> file, int id, std::string description);
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) override;
  uint64_t Size() const override { return 0; }
  std::string Describe() const override { return description_; }
  int32_t Read(void* buffer, uint32_t count, uint32_t* got) override;
  int32_t Seek(uint16_t whence, int32_t offset) override;
  int32_t Tell(uint32_t* position) override;

  const std::shared_ptr<const cfb::CompoundFile>& compound() const { return file_; }
  int id() const { return id_; }

 private:
  std::shared_ptr<const cfb::CompoundFile> file_;
  int id_;
  std::string description_;
};

// The compound file a host file stands for and the storage inside it;
// file is null when the host file is not a compound file or storage.
struct CompoundView {
  std::shared_ptr<const cfb::CompoundFile> file;
  int storage = cfb::CompoundFile::kRootId;
  explicit operator bool() const { return file != nullptr; }
};
// Opens the compound file on first use and keeps it with the host file.
CompoundView CompoundOf(HostFileBase& file);

// The stream or storage at an entry of a compound file; null for another
// kind of entry and for a stream of 2 GiB or more.
std::unique_ptr<HostFileBase> OpenEntry(const std::shared_ptr<const cfb::CompoundFile>& file, int id,
                                        std::string description);

// Bytes of a file from offset, length of them or (kToEnd) to the end, both
// clamped to the data; null when the file has no shared content or the
// window is 2 GiB or more.
inline constexpr uint64_t kToEnd = cfb::RangeSource::kToEnd;
std::unique_ptr<HostFileBase> OpenWindow(HostFileBase& file, uint64_t offset, uint64_t length,
                                         std::string description);

}  // namespace sf::host
