// The legacy methods of ZIP members: shrunk (1, dynamic LZW with partial
// clearing), reduced (2 to 5, follower sets with expansion factors 1 to 4)
// and imploded (6, Shannon-Fano trees over a sliding dictionary). Each
// decodes into a window of kLegacyWindow bytes, its tables in the work
// blocks (one of kLiteralBlock bytes, two of kSmallBlock bytes; see
// inflate.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zip/decode.hpp"
#include "zip/inflate.hpp"

namespace zip {

inline constexpr size_t kLegacyWindow = 8192;

// Unshrink: 9-bit codes widened up to 13 by the control sequence 256 1,
// partly cleared by 256 2. Damaged for a first code above 255, a code that
// names a free entry other than the next one to be made, any other control
// code, widening past 13 bits, or a string longer than the decoding stack
// (a chain of prefixes that loops). Ends at the end of the input
// (Complete) or at the declared size.
Decoded Unshrink(BitReader& in, Window& out, const InflateBlocks& blocks);

// Unreduce with `factor` 1 to 4 (method - 1): the follower sets, then bytes
// and the escapes 144 (144 0 for 144 itself; else a length and a
// distance); a distance before the first byte gives zeros. Ends at the
// declared size (Complete) or the end of the input (InputEnded).
Decoded Unreduce(BitReader& in, Window& out, unsigned factor, const InflateBlocks& blocks);

// Explode: `flags` bit 1 an 8 KiB dictionary (7 low distance bits, else 4
// KiB and 6), bit 2 a literal tree and a minimum match of 3 (else literals
// of 8 bits and a minimum of 2). Damaged for tree descriptions that do not
// give exactly 256, 64 and 64 lengths, an over-subscribed set, or bits no
// code begins with. Ends as Unreduce does.
Decoded Explode(BitReader& in, Window& out, uint16_t flags, const InflateBlocks& blocks);

}  // namespace zip
