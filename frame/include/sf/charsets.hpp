// The single-byte document character sets both ways: the code point of each
// byte (the generated tables of sf/charset_tables.hpp, shared with the host's
// rendering) and, for a plug-in that reads Unicode characters, the byte of a
// set that gives a code point.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "sf/charset_tables.hpp"

namespace sf::charsets {

// The way back from a code point to the byte of one set, built at compile
// time from that set's table. Bytes with no character (U+FFFD) are left out;
// where two bytes give one code point the lower byte answers.
class ReverseTable {
 public:
  constexpr explicit ReverseTable(const std::array<uint16_t, 256>& codes) {
    for (unsigned b = 0; b < 256; ++b) {
      if (codes[b] != 0xFFFD) keys_[count_++] = (uint32_t{codes[b]} << 8) | b;
    }
    std::sort(keys_.begin(), keys_.begin() + count_);
  }

  // The byte that gives `code`, or -1 when the set has no such character.
  constexpr int ByteOf(uint32_t code) const {
    if (code > 0xFFFF) return -1;
    const uint32_t key = code << 8;
    const uint32_t* end = keys_.data() + count_;
    const uint32_t* at = std::lower_bound(keys_.data(), end, key);
    if (at == end || (*at >> 8) != code) return -1;
    return static_cast<int>(*at & 0xFF);
  }

 private:
  std::array<uint32_t, 256> keys_{};  // code point << 8 | byte, ascending
  unsigned count_ = 0;
};

inline constexpr ReverseTable kCp437Reverse{kCp437};
inline constexpr ReverseTable kMacRomanReverse{kMacRoman};
inline constexpr ReverseTable kWindows1252Reverse{kWindows1252};
inline constexpr ReverseTable kEbcdic037Reverse{kEbcdic037};

// The table of a Windows code page number (what GetKBCodePage reports), or
// null for a code page without one.
constexpr const ReverseTable* ReverseOfCodePage(uint16_t codePage) {
  switch (codePage) {
    case 437: return &kCp437Reverse;
    case 1252: return &kWindows1252Reverse;
    case 10000: return &kMacRomanReverse;
    case 37: return &kEbcdic037Reverse;
    default: return nullptr;
  }
}

}  // namespace sf::charsets
