// Unreduce. The follower sets (a count and up to 63 bytes each, 64 bytes a
// set) fill the large work block; the window is the history.
//
//   Sets: from set 255 down to 0, a 6-bit count and that many bytes
//   Byte: after byte L, with L's set empty 8 bits, else a 1 bit and 8 bits
//         or a 0 bit and an index into the set (as many bits as the set's
//         size needs) --> Expand
//   Expand: a byte other than 144 is written; 144 then 0 writes 144; 144
//           then V: length V & mask (the mask's own value: one more byte is
//           added), then a byte for the distance --> a copy of length + 3
#include <algorithm>

#include "zip/legacy.hpp"

namespace zip {
namespace {

constexpr size_t kSetBytes = 64;
constexpr uint8_t kEscape = 144;

// The bits of an index into a set of n followers (n from 1 to 63).
constexpr unsigned IndexBits(unsigned n) {
  unsigned bits = 1;
  while ((1u << bits) < n) ++bits;
  return bits;
}

class Unreducer {
 public:
  Unreducer(BitReader& in, Window& out, unsigned factor, const InflateBlocks& b)
      : in_(in), out_(out), factor_(factor), sets_(b.literals.data()) {
    std::fill(sets_, sets_ + 256 * kSetBytes, uint8_t{0});
  }

  Decoded Run() {
    for (unsigned set = 256; set-- > 0;) {
      uint8_t* s = sets_ + set * kSetBytes;
      s[0] = static_cast<uint8_t>(in_.Bits(6));
      for (unsigned i = 0; i < s[0]; ++i) s[1 + i] = static_cast<uint8_t>(in_.Bits(8));
    }
    if (in_.ended()) return Decoded::InputEnded;
    const uint32_t lengthMask = 0x7Fu >> (factor_ - 1);
    uint8_t last = 0;
    int state = 0;
    uint32_t v = 0;
    size_t length = 0;
    while (out_.Produced() < out_.Limit()) {
      const uint8_t* s = sets_ + last * kSetBytes;
      uint32_t c = 0;
      if (s[0] == 0 || in_.Bits(1) != 0) {
        c = in_.Bits(8);
      } else {
        const uint32_t index = in_.Bits(IndexBits(s[0]));
        if (index >= s[0]) return Decoded::Damaged;
        c = s[1 + index];
      }
      if (in_.ended()) return Decoded::InputEnded;
      last = static_cast<uint8_t>(c);
      switch (state) {
        case 0:
          if (c != kEscape) {
            if (!out_.Put(last)) return Refused(out_);
          } else {
            state = 1;
          }
          break;
        case 1:
          if (c == 0) {
            if (!out_.Put(kEscape)) return Refused(out_);
            state = 0;
          } else {
            v = c;
            length = c & lengthMask;
            state = length == lengthMask ? 2 : 3;
          }
          break;
        case 2:
          length += c;
          state = 3;
          break;
        default: {
          const size_t distance = ((v >> (8 - factor_)) << 8) + c + 1;
          const uint64_t left = out_.Limit() - out_.Produced();
          if (!out_.Copy(distance, static_cast<size_t>(std::min<uint64_t>(length + 3, left)))) return Refused(out_);
          state = 0;
          break;
        }
      }
    }
    return Decoded::Complete;
  }

 private:
  BitReader& in_;
  Window& out_;
  unsigned factor_;
  uint8_t* sets_;
};

}  // namespace

Decoded Unreduce(BitReader& in, Window& out, unsigned factor, const InflateBlocks& blocks) {
  if (factor < 1 || factor > 4 || blocks.literals.size() < 256 * kSetBytes || out.Size() != kLegacyWindow) {
    return Decoded::Damaged;
  }
  return Unreducer(in, out, factor, blocks).Run();
}

}  // namespace zip
