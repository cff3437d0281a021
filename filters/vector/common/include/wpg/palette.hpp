// The colour table of a WordPerfect Graphics document: 256 entries of red,
// green and blue, set from the default palette when the document is opened
// and changed by its palette records. Each document has its own, so one
// document's palette never colours another's bitmap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace wpg {

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

using Palette = std::array<Rgb, 256>;

// The palette a document starts from.
const Palette& DefaultPalette();

class ColourTable {
 public:
  ColourTable() { Reset(); }
  void Reset() { entries_ = DefaultPalette(); }
  const Rgb& operator[](size_t i) const { return entries_[i & 0xFF]; }
  // Entry i (0 to 255; others are ignored).
  void Set(uint32_t i, Rgb colour) {
    if (i < entries_.size()) entries_[i] = colour;
  }

 private:
  Palette entries_;
};

}  // namespace wpg
