// The row buffers of a WordPerfect Graphics bitmap: global blocks of 8192
// bytes taken when the document is opened, made as long as a wider row
// (up to 1 MiB) when the bitmap's header comes, and freed at close.
#pragma once

#include <cstdint>
#include <cstring>

#include "sf/raster/locked_block.hpp"

namespace wpg {

inline constexpr uint32_t kRowBufferBytes = 8192;
inline constexpr uint32_t kMaxRowBytes = 1u << 20;

// Bytes of a row of `width` pixels of `bits` each.
constexpr uint32_t RowBytes(uint32_t width, uint32_t bits) { return (width * bits + 7) / 8; }

class RowBuffer {
 public:
  // The block of the open; false when it cannot be had.
  bool Take() { return block_.Allocate(kRowBufferBytes); }
  // Room for rows of `bytes`; false when they are wider than a row may be
  // or the memory cannot be had (the buffer stays as it was).
  bool Fit(uint32_t bytes);
  void Clear() {
    if (block_.held()) std::memset(block_.data(), 0, block_.size());
  }
  void Free() { block_.Free(); }
  bool held() const { return block_.held(); }
  uint8_t* data() const { return block_.data(); }
  uint32_t size() const { return block_.size(); }

 private:
  sf::raster::LockedBlock block_;
};

}  // namespace wpg
