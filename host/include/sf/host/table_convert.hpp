// Single-byte text to UTF-8 through a table of what each byte becomes.
//
// A table entry holds up to three bytes of UTF-8, then their count. Units
// are 16 bits wide; the low byte of each is converted. Where the table
// gives every byte below 0x80 as itself (ASCII-compatible sets), its upper
// half is also kept as planes (first, second and third bytes, and which of
// them there are), so that wide vectors can look up 64 bytes at a time.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace sf::host::convert {

using Utf8 = std::array<char, 4>;  // up to three bytes, then their count
using Table = std::array<Utf8, 256>;

// The entries of bytes 0x80 to 0xFF, a plane a byte position.
struct HighPlanes {
  std::array<uint8_t, 128> first{};
  std::array<uint8_t, 128> second{};
  std::array<uint8_t, 128> third{};
  std::array<uint8_t, 128> present{};  // bit k: the entry has byte k
};

HighPlanes PlanesOf(const Table& table);

// Converts the units through the table into room for three bytes a unit
// and one over; `all` is or'ed with every unit. Where the text ends.
// `planes`, when given, are those of `table`, whose lower half must then
// give each byte as itself.
char* ThroughTable(const Table& table, const HighPlanes* planes, std::span<const uint16_t> units,
                   char* p, unsigned& all);

// Planes are looked up with 512-bit vectors where the processor has them,
// unless not allowed: tests turn them off to check the other path.
void AllowWideVectors(bool allowed);

}  // namespace sf::host::convert
