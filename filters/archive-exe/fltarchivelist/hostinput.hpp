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

// Reads and seeks on the HostFile, knowing where it is so that a read at the
// place the last one ended needs no seek.
class Input {
 public:
  explicit Input(HostFile* file) : file_(file) {}

  // The bytes at `at` (a count of at most 65535), as many as the file gives
  // (0 when it cannot seek there).
  size_t ReadAt(uint64_t at, void* buffer, size_t count) {
    if (!known_ || at != position_) {
      if (at >= kPositionLimit ||
          sf::HostFileSeek(file_, static_cast<int32_t>(at), HOSTSEEK_SET) != 0) {
        known_ = false;
        return 0;
      }
      position_ = at;
      known_ = true;
    }
    uint16_t got = 0;
    const int16_t result = sf::HostFileRead(file_, buffer, static_cast<uint16_t>(count), &got);
    const size_t taken = std::min<size_t>(got, count);
    position_ += taken;
    if (result != 0) known_ = false;
    return taken;
  }

  // The file's size; false when the host cannot tell it.
  bool Size(uint64_t* size) {
    known_ = false;
    if (sf::HostFileSeek(file_, 0, HOSTSEEK_END) != 0) return false;
    const uint32_t end = sf::HostFileTell(file_);
    if (end == sf::kHostFileTellFailed) return false;
    *size = end;
    return true;
  }

 private:
  HostFile* file_;
  uint64_t position_ = 0;
  bool known_ = false;
};

}  // namespace zip
