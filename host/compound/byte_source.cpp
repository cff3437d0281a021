/*
 * Supplies bytes at given offsets from memory, from a window onto another source, or from a
 * regular file. The ReadAt methods share one contract: the count is zeroed first, reading at or
 * past the end succeeds with a short or zero count, and false means that the read itself failed.
 * Sizes of windows and files are fixed at construction and bound every later read.
 */
#include "sf/cfb/byte_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace sf::cfb {

bool MemorySource::ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) {
  *got = 0;
  const std::vector<uint8_t>& bytes = *bytes_;
  if (offset >= bytes.size()) return true;
  const size_t start = static_cast<size_t>(offset);
  const size_t count = std::min(n, bytes.size() - start);
  if (count != 0) std::memcpy(buf, bytes.data() + start, count);
  *got = count;
  return true;
}

// The length is clamped against what remains after the offset, so offset plus length is never
// formed and cannot wrap. On a base of 100 bytes, offset 90 with length 50 gives a window of 10
// bytes, and offset 200 gives an empty one.
RangeSource::RangeSource(std::shared_ptr<ByteSource> base, uint64_t offset, uint64_t length)
    : base_(std::move(base)) {
  const uint64_t total = base_->Size();
  offset_ = std::min(offset, total);
  size_ = std::min(length, total - offset_);
}

bool RangeSource::ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) {
  *got = 0;
  if (offset >= size_) return true;
  return base_->ReadAt(offset_ + offset, buf, static_cast<size_t>(std::min<uint64_t>(n, size_ - offset)), got);
}

namespace {

void SetError(std::string* error, const std::string& what) {
  if (error != nullptr) *error = what + ": " + std::strerror(errno);
}

}  // namespace

std::shared_ptr<FileSource> FileSource::OpenPath(const std::string& path, std::string* error) {
  // Without blocking (a FIFO would wait for a writer); FromFd keeps only a
  // regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    SetError(error, "cannot open " + path);
    return nullptr;
  }
  // FromFd takes over the descriptor and closes it on failure, so it must not be closed here
  // again.
  auto source = FromFd(fd, true, error);
  if (source) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return source;
}

std::shared_ptr<FileSource> FileSource::FromFd(int fd, bool owns_fd, std::string* error) {
  struct stat st {};
  const bool stat_ok = ::fstat(fd, &st) == 0;
  if (!stat_ok || !S_ISREG(st.st_mode) || st.st_size < 0) {
    if (!stat_ok) {
      SetError(error, "cannot examine the file");
    } else if (error != nullptr) {
      *error = "not a regular file";
    }
    if (owns_fd) ::close(fd);
    return nullptr;
  }
  return std::shared_ptr<FileSource>(new FileSource(fd, owns_fd, static_cast<uint64_t>(st.st_size)));
}

FileSource::~FileSource() {
  if (owns_fd_) ::close(fd_);
}

// pread leaves the descriptor's own position alone. Short reads are continued and interrupted ones
// repeated; on an error the count still tells how many bytes arrived before it.
bool FileSource::ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) {
  *got = 0;
  auto* out = static_cast<unsigned char*>(buf);
  constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
  while (*got < n) {
    const uint64_t at = offset + *got;
    if (at >= size_ || at > kMaxOffset) break;
    const ssize_t r = ::pread(fd_, out + *got, n - *got, static_cast<off_t>(at));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The file has become shorter than the size noted at opening.
    if (r == 0) break;
    *got += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace sf::cfb
