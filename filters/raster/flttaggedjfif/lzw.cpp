#include "lzw.hpp"

#include <algorithm>
#include <array>

namespace taggedjfif {

namespace {

constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;
constexpr uint32_t kFirstFree = 258;
constexpr uint32_t kTableSize = 4096;

struct String {
  uint16_t prefix;
  uint16_t length;
  uint8_t last;
  uint8_t first;
};

// Codes of the current width from the strip; the strip is read as if
// rounded up to an even length (the spare byte is 0).
class CodeReader {
 public:
  explicit CodeReader(std::span<const uint8_t> in) : in_(in), end_(in.size() + (in.size() & 1)) {}

  bool Next(unsigned width, uint32_t& code) {
    while (held_ < width) {
      if (at_ >= end_) return false;
      bits_ = bits_ << 8 | (at_ < in_.size() ? in_[at_] : 0u);
      ++at_;
      held_ += 8;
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

int DecodeLzwStrip(std::span<const uint8_t> in, size_t expected, std::vector<uint8_t>& out) {
  // No strip yields more than 4096 bytes a code.
  const uint64_t most = (uint64_t{in.size()} * 8 / 9 + 1) * kTableSize;
  out.resize(static_cast<size_t>(std::min<uint64_t>(expected, most)));
  const size_t room = out.size();
  std::array<String, kTableSize> table;
  for (uint32_t c = 0; c < 256; ++c) table[c] = {0, 1, static_cast<uint8_t>(c), static_cast<uint8_t>(c)};

  CodeReader reader(in);
  unsigned width = 9;
  uint32_t counter = kFirstFree;
  uint32_t limit = 512;
  uint32_t next = kFirstFree;
  uint32_t previous = 0;
  bool cleared = false;   // a clear code was met
  bool afterClear = false;
  size_t done = 0;
  int result = 0;

  // Writes the string of code c; false when the strip is full.
  const auto put = [&](uint32_t c) {
    const size_t length = table[c].length;
    const size_t at = done;
    const size_t end = std::min(at + length, room);
    // the string is walked from its end: skip what does not fit
    for (size_t i = at + length; i > end; --i) c = table[c].prefix;
    for (size_t i = end; i > at; --i) {
      out[i - 1] = table[c].last;
      c = table[c].prefix;
    }
    done = end;
    return at + length <= room;
  };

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
      if (code > 255) {
        result = kLzwBadData;
        break;
      }
      afterClear = false;
      previous = code;
      if (!put(code)) break;
      continue;
    }
    if (code > next || next >= kTableSize) {
      result = kLzwBadData;
      break;
    }
    const uint8_t first = code < next ? table[code].first : table[previous].first;
    table[next] = {static_cast<uint16_t>(previous), static_cast<uint16_t>(table[previous].length + 1), first,
                   table[previous].first};
    ++next;
    previous = code;
    if (!put(code)) break;
  }
  out.resize(done);
  return result;
}

}  // namespace taggedjfif
