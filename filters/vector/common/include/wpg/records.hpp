// Reading WordPerfect Graphics records through the WPG build of the block
// reader: the variable-length numbers of record headers, a record's body
// bounded by its length, and points sent in blocks of 128.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "sf/hostif.h"
#include "sf/output.hpp"
#include "sf/raster/wpg_blocks.hpp"
#include "wpg/palette.hpp"

namespace wpg {

inline constexpr uint16_t kPointsPerCall = 128;

// A byte, or behind 0xFF a word, or behind a word with bit 15 a second word.
inline uint32_t VariableLength(sf::raster::WpgBlockReader& r) {
  const int b = r.GetByte() & 0xFF;
  if (b != 0xFF) return static_cast<uint32_t>(b);
  const uint16_t w = r.GetWordLittleEndian();
  if ((w & 0x8000) == 0) return w;
  return (uint32_t{w & 0x7FFFu} << 16) + r.GetWordLittleEndian();
}

// The body of one record: reads past its length give 0 and take nothing.
// A body that claims more than the data holds ends with the data (the read
// that passed the end gives the end value).
class Body {
 public:
  Body(sf::raster::WpgBlockReader& r, uint32_t length) : r_(r), left_(length) {}
  uint32_t left() const { return left_; }
  bool overrun() const { return overrun_; }
  uint8_t Byte() {
    if (left_ == 0) {
      overrun_ = true;
      return 0;
    }
    --left_;
    const int value = r_.GetByte();
    if (r_.AtEnd()) left_ = 0;
    return static_cast<uint8_t>(value);
  }
  uint16_t Word() {
    const uint8_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  int16_t SWord() { return static_cast<int16_t>(Word()); }
  uint32_t Dword() {
    const uint32_t low = Word();
    return low | (uint32_t{Word()} << 16);
  }
  void Skip(uint32_t n) {
    const uint32_t k = std::min(n, left_);
    r_.Skip(k);
    left_ = r_.AtEnd() ? 0 : left_ - k;
    if (k < n) overrun_ = true;
  }
  // Nothing more of the body is taken (the reader stands where it goes on).
  void Forget() { left_ = 0; }
  // On past the rest of the body, by a seek.
  void SkipRest() {
    if (left_ == 0) return;
    r_.Seek(static_cast<int32_t>(std::min<uint32_t>(left_, 0x7FFFFFFF)), HOSTSEEK_CUR);
    left_ = 0;
  }

 private:
  sf::raster::WpgBlockReader& r_;
  uint32_t left_;
  bool overrun_ = false;
};

// Points gathered and sent in calls of at most 128.
class PointSender {
 public:
  PointSender(const sf::Output& out, uint16_t kind, uint16_t count) : out_(out) {
    const SoPolyStart start{kind, count};
    out.DrawObject(SO_OBJ_POLYSTART, sizeof start, &start);
  }
  void Add(SoPoint p) {
    points_[n_++] = p;
    if (n_ == kPointsPerCall) Flush();
  }
  ~PointSender() {
    Flush();
    out_.DrawObject(SO_OBJ_POLYDONE, 0, nullptr);
  }
  PointSender(const PointSender&) = delete;
  PointSender& operator=(const PointSender&) = delete;

 private:
  void Flush() {
    if (n_ == 0) return;
    out_.DrawObject(SO_OBJ_POINTS, static_cast<uint16_t>(n_ * sizeof(SoPoint)), points_.data());
    n_ = 0;
  }
  const sf::Output& out_;
  std::array<SoPoint, kPointsPerCall> points_{};
  uint16_t n_ = 0;
};

// The first `entries` colours of the table as the section's palette.
inline void SendPalette(const sf::Output& out, const ColourTable& colours, uint16_t entries) {
  out.BeginPalette();
  for (uint16_t i = 0; i < entries; ++i) {
    const Rgb& c = colours[i];
    out.DefinePaletteEntry(c.red, c.green, c.blue);
  }
  out.EndPalette();
}

}  // namespace wpg
