// Random-access byte sources that a compound file is read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sf::cfb {

// A read-only, random-access run of bytes of a fixed size.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Reads up to n bytes at offset into buf and stores the count delivered in *got
  // (fewer than n only at the end of the data; 0 at or past the end). Returns false
  // on an I/O error, with *got holding what was delivered before it.
  virtual bool ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) = 0;

  virtual uint64_t Size() = 0;
};

// Bytes held in memory, possibly shared with their owner.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes)
      : bytes_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}
  explicit MemorySource(std::shared_ptr<const std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}

  bool ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override;
  uint64_t Size() override { return bytes_->size(); }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

// A window of another source: length bytes from offset, both clamped to the data
// (kToEnd reaches to the end). It keeps the underlying source alive.
class RangeSource final : public ByteSource {
 public:
  static constexpr uint64_t kToEnd = UINT64_MAX;

  RangeSource(std::shared_ptr<ByteSource> base, uint64_t offset, uint64_t length);

  bool ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override;
  uint64_t Size() override { return size_; }

 private:
  std::shared_ptr<ByteSource> base_;
  uint64_t offset_;
  uint64_t size_;
};

// A file read through its descriptor with positioned reads, so several readers can
// share it without disturbing one another. The size is taken once, at creation.
class FileSource final : public ByteSource {
 public:
  // Opens path read-only; null (and a message in *error when given) on failure.
  static std::shared_ptr<FileSource> OpenPath(const std::string& path, std::string* error);
  // Wraps an open descriptor. With owns_fd the source closes it when destroyed.
  static std::shared_ptr<FileSource> FromFd(int fd, bool owns_fd, std::string* error);

  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() override;

  bool ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override;
  uint64_t Size() override { return size_; }

 private:
  FileSource(int fd, bool owns_fd, uint64_t size) : fd_(fd), owns_fd_(owns_fd), size_(size) {}

  int fd_;
  bool owns_fd_;
  uint64_t size_;
};

}  // namespace sf::cfb
