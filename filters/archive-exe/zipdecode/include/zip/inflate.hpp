// Deflated members (method 8): the blocks of RFC 1951 into a 32 KiB window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zip/decode.hpp"

namespace zip {

// The work blocks inflate builds its trees in.
struct InflateBlocks {
  std::span<uint8_t> literals;     // literal/length tree: at least kLiteralBlock bytes
  std::span<uint8_t> distances;    // distance tree: at least kSmallBlock bytes
  std::span<uint8_t> codeLengths;  // code-length tree: at least kSmallBlock bytes
};

inline constexpr size_t kLiteralBlock = 16386;
inline constexpr size_t kSmallBlock = 8193;
inline constexpr size_t kInflateWindow = 32768;

// Decodes blocks until the final one has ended (Complete). Every count and
// code is checked: Damaged for a block of type 3, stored length words that
// fail their test, more than 286 literal/length or 30 distance codes, a
// repeat with no length before it or past the end of the lengths, a set of
// lengths that is over-subscribed or incomplete (but for a distance set of
// one code or none), the length symbols 286 and 287 and the distance
// symbols 30 and 31, a code that names nothing, a distance reaching before
// the first byte. `out` must be a window of kInflateWindow bytes.
Decoded Inflate(BitReader& in, Window& out, const InflateBlocks& blocks);

}  // namespace zip
