// TIFF LZW strips: codes of 9 to 12 bits taken most significant bit first,
// 256 clearing the table, 257 ending the strip, and the code width growing
// one code early (after 254 codes that follow a clear code the next is 10
// bits wide), as TIFF writers do.
//
// The string table keeps 16-bit string lengths: strings of blank areas
// grow past 255 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace taggedjfif {

inline constexpr int kLzwBadData = 2001;  // a code beyond the table, or a table past 4095 entries
inline constexpr int kLzwNoClear = 2002;  // the strip does not begin with a clear code

// Decodes the strip into out, at most `expected` bytes (a strip holding
// more stops there); out is resized to the bytes produced. Gives 0 or an
// error above; out then holds what came before the fault.
int DecodeLzwStrip(std::span<const uint8_t> in, size_t expected, std::vector<uint8_t>& out);

}  // namespace taggedjfif
