// Reading the archive straight from the HostFile (the FilterStream only
// holds it): positioned reads that seek only when the place differs from
// where the last read ended, and the file's size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "sf/hostif.h"
#include "sf/stream.hpp"

namespace zip {

// Positions from 2^31 on cannot be sought (the host's offsets are 32-bit,
// signed).
inline constexpr uint64_t kPositionLimit = uint64_t{1} << 31;

// Positioned reads on the HostFile through a window of the bytes last read:
// a read inside the window takes no host call, any other read seeks the host
// file there and fills the window from that place. The headers of an archive
// follow each other closely, so most reads of a walk or a listing fall into
// the window the read before them filled.
class Input {
 public:
  static constexpr size_t kWindow = 4096;

  explicit Input(HostFile* file) : file_(file) {}

  // The bytes at `at`, as many as the file gives up to `count` (0 when it
  // cannot seek there).
  size_t ReadAt(uint64_t at, void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    if (count > kWindow) return ReadDirect(at, out, count);
    if (at < start_ || at + count > start_ + filled_) {
      // At the end of the data the window holds the rest: nothing to read
      // again when a read only asks for more than there is.
      if (!(endInWindow_ && at >= start_ && at <= start_ + filled_)) {
        filled_ = ReadDirect(at, window_, kWindow);
        start_ = at;
        endInWindow_ = filled_ < kWindow;
      }
    }
    const size_t from = static_cast<size_t>(at - start_);
    const size_t n = std::min(count, filled_ - from);
    std::copy_n(window_ + from, n, out);
    return n;
  }

  // The file's size; false when the host cannot tell it.
  bool Size(uint64_t* size) {
    filled_ = 0;
    endInWindow_ = false;
    if (sf::HostFileSeek(file_, 0, HOSTSEEK_END) != 0) return false;
    const uint32_t end = sf::HostFileTell(file_);
    if (end == sf::kHostFileTellFailed) return false;
    *size = end;
    return true;
  }

 private:
  size_t ReadDirect(uint64_t at, uint8_t* out, size_t count) {
    if (at >= kPositionLimit || sf::HostFileSeek(file_, static_cast<int32_t>(at), HOSTSEEK_SET) != 0) {
      return 0;
    }
    size_t total = 0;
    while (total < count) {
      const auto ask = static_cast<uint16_t>(std::min<size_t>(count - total, 0xFFFF));
      uint16_t got = 0;
      const int16_t result = sf::HostFileRead(file_, out + total, ask, &got);
      total += std::min<size_t>(got, ask);
      if (result != 0 || got < ask) break;
    }
    return total;
  }

  HostFile* file_;
  uint64_t start_ = 0;   // file position of the window's first byte
  size_t filled_ = 0;    // bytes the window holds
  bool endInWindow_ = false;  // its read met the end of the data
  uint8_t window_[kWindow];
};

}  // namespace zip
