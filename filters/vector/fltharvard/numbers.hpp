// Chart numbers and colours.
#pragma once

#include <cstdint>

namespace harvard {

// An IEEE single (its bits, the first byte the least significant) times
// 2^scale, truncated toward zero to 32 bits by integer steps: exponents 0
// and 255 give 0, a value below 1 gives 0, one of 2^31 or more 0x7FFFFFFF
// (whatever its sign: the 32 bits cannot hold it).
constexpr int32_t ChartFloat(uint32_t bits, int scale) {
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  if (biased == 0 || biased == 255) return 0;
  const int exponent = biased - 127 + scale;
  if (exponent > 30) return 0x7FFFFFFF;
  if (exponent < 0) return 0;
  const uint32_t mantissa = (bits & 0x7FFFFF) | 0x800000;
  const uint32_t magnitude = exponent >= 23 ? mantissa << (exponent - 23) : mantissa >> (23 - exponent);
  const uint32_t value = (bits & 0x80000000u) != 0 ? 0u - magnitude : magnitude;
  return static_cast<int32_t>(value);
}

// A chart colour (index, red, green, blue) as a host colour: index 0 is
// black and 255 the colour given, both as palette-relative RGB; any other
// index is an entry of the section's palette (0 entries count as 64).
constexpr uint32_t ChartColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue,
                              uint16_t paletteEntries) {
  if (index == 0) return 0x02000000u;
  if (index == 255) {
    return 0x02000000u + red + (static_cast<uint32_t>(green) << 8) + (static_cast<uint32_t>(blue) << 16);
  }
  const uint16_t entries = paletteEntries == 0 ? 64 : paletteEntries;
  return 0x01000000u + static_cast<uint32_t>((index - 1) % entries);
}

}  // namespace harvard
