// PackBits rows: a count byte n below 128 is followed by n + 1 literal
// bytes, n from 129 to 255 by one byte repeated 257 - n times, and 128 is
// skipped. A run or copy that goes past the row is consumed to its end and
// what lies beyond the row dropped, so the next row starts at a count byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace sf::raster {

// Bytes held in memory, read up to their end.
class SpanSource {
 public:
  explicit SpanSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Ended() const { return at_ >= bytes_.size(); }
  int GetByte() { return Ended() ? -1 : bytes_[at_++]; }
  // Up to n bytes into out; how many there were.
  size_t Read(uint8_t* out, size_t n) {
    const size_t k = std::min(n, bytes_.size() - at_);
    std::memcpy(out, bytes_.data() + at_, k);
    at_ += k;
    return k;
  }
  void Skip(size_t n) { at_ += std::min(n, bytes_.size() - at_); }
  size_t offset() const { return at_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

namespace detail {
template <class Source>
constexpr bool kEnds = requires(Source& s) { s.Ended(); };
}  // namespace detail

// One row of `width` bytes from source. A block reader never ends (its end
// value is data); a SpanSource's end stops the row, the rest of which is
// then 0. Gives the bytes that came from the source.
template <class Source>
size_t UnpackBitsRow(Source& source, uint8_t* row, size_t width) {
  size_t done = 0;
  while (done < width) {
    if constexpr (detail::kEnds<Source>) {
      if (source.Ended()) break;
    }
    const int n = source.GetByte() & 0xFF;
    if (n < 128) {
      const size_t literal = static_cast<size_t>(n) + 1;
      const size_t kept = std::min(literal, width - done);
      if constexpr (detail::kEnds<Source>) {
        const size_t got = source.Read(row + done, kept);
        done += got;
        if (got < kept) break;
      } else {
        source.Read(row + done, static_cast<uint32_t>(kept));
        done += kept;
      }
      source.Skip(static_cast<uint32_t>(literal - kept));
    } else if (n > 128) {
      const size_t run = 257 - static_cast<size_t>(n);
      if constexpr (detail::kEnds<Source>) {
        if (source.Ended()) break;
      }
      const int value = source.GetByte() & 0xFF;
      const size_t kept = std::min(run, width - done);
      std::memset(row + done, value, kept);
      done += kept;
    }
  }
  if (done < width) std::memset(row + done, 0, width - done);
  return done;
}

}  // namespace sf::raster
