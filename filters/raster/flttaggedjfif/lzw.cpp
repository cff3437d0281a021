#include "lzw.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace taggedjfif {

namespace {

constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;
constexpr uint32_t kFirstFree = 258;
constexpr uint32_t kTableSize = 4096;

// Codes of the current width from the strip; the strip is read as if
// rounded up to an even length (the spare byte is 0).
class CodeReader {
 public:
  explicit CodeReader(std::span<const uint8_t> in) : in_(in), end_(in.size() + (in.size() & 1)) {}

  bool Next(unsigned width, uint32_t& code) {
    if (held_ < width) {
      // as many bytes as the accumulator takes
      while (held_ <= 56 && at_ < end_) {
        bits_ = bits_ << 8 | (at_ < in_.size() ? in_[at_] : 0u);
        ++at_;
        held_ += 8;
      }
      if (held_ < width) return false;
    }
    held_ -= width;
    code = static_cast<uint32_t>(bits_ >> held_) & ((1u << width) - 1);
    return true;
  }

 private:
  std::span<const uint8_t> in_;
  size_t end_;
  size_t at_ = 0;
  uint64_t bits_ = 0;
  unsigned held_ = 0;
};

}  // namespace

// Every string of the table was written out before: a string code is
// the previous code's string and the first byte of the one after it, which
// lie together in the output. So an entry is an offset in the output and a
// length (16 bits: the strings of blank areas grow past 255 bytes), and a
// code is copied from there.
int DecodeLzwStrip(std::span<const uint8_t> in, size_t expected, std::vector<uint8_t>& out) {
  // No strip yields more than 4096 bytes a code.
  const uint64_t most = (uint64_t{in.size()} * 8 / 9 + 1) * kTableSize;
  out.resize(static_cast<size_t>(std::min<uint64_t>(expected, most)));
  const size_t room = out.size();
  uint8_t* const o = out.data();
  std::array<uint32_t, kTableSize> offset{};
  std::array<uint16_t, kTableSize> length{};

  CodeReader reader(in);
  unsigned width = 9;
  uint32_t counter = kFirstFree;
  uint32_t limit = 512;
  uint32_t next = kFirstFree;
  size_t previousAt = 0;
  size_t previousLength = 0;
  bool cleared = false;  // a clear code was met
  bool afterClear = false;
  size_t done = 0;
  int result = 0;

  uint32_t code = 0;
  while (reader.Next(width, code)) {
    if (code == kClear) {
      width = 9;
      counter = kFirstFree;
      limit = 512;
      next = kFirstFree;
      cleared = afterClear = true;
      continue;
    }
    if (code == kEnd) break;
    if (!cleared) {
      result = kLzwNoClear;
      break;
    }
    if (++counter == limit) {
      if (width == 12) {
        result = kLzwBadData;
        break;
      }
      ++width;
      limit <<= 1;
    }
    if (afterClear) {
      afterClear = false;
      if (code > 255) {
        result = kLzwBadData;
        break;
      }
    } else {
      if (code > next || next >= kTableSize) {
        result = kLzwBadData;
        break;
      }
      offset[next] = static_cast<uint32_t>(previousAt);
      length[next] = static_cast<uint16_t>(previousLength + 1);
      ++next;
    }
    if (done == room) break;  // a strip holding more than its rows
    previousAt = done;
    if (code < 256) {
      o[done++] = static_cast<uint8_t>(code);
      previousLength = 1;
      continue;
    }
    const size_t n = std::min<size_t>(length[code], room - done);
    const uint8_t* from = o + offset[code];
    if (from + n > o + done) {
      // the code just added: its last byte is the first one written here
      for (size_t i = 0; i < n; ++i) o[done + i] = from[i];
    } else if (n <= 16) {
      for (size_t i = 0; i < n; ++i) o[done + i] = from[i];
    } else {
      std::memcpy(o + done, from, n);
    }
    done += n;
    previousLength = length[code];
  }
  out.resize(done);
  return result;
}

}  // namespace taggedjfif
