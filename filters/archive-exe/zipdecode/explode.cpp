// Explode. The trees (literals when there are, lengths, distances) are
// read as bit lengths in runs, then built as Shannon-Fano codes in the
// three work blocks; the window is the dictionary.
//
//   Trees: a count byte + 1, then per byte (bit length - 1, run - 1) in its
//          low and high 4 bits; exactly 256, 64 and 64 lengths
//   Data:  1: a literal (the literal tree, else 8 bits)
//          0: low distance bits (6 or 7), the distance tree above them,
//             the length tree (63: 8 more bits), + the minimum match
//          --> a copy; zeros before the first byte
#include <algorithm>
#include <array>

#include "zip/legacy.hpp"
#include "zip/tree.hpp"

namespace zip {
namespace {

static_assert(Tree::BytesFor(256, 10) <= kLiteralBlock);
static_assert(Tree::BytesFor(64, 8) <= kSmallBlock);

class Exploder {
 public:
  Exploder(BitReader& in, Window& out, uint16_t flags, const InflateBlocks& b)
      : in_(in),
        out_(out),
        bigDictionary_((flags & 2u) != 0),
        literalTree_((flags & 4u) != 0),
        literals_(b.literals, 256, 10),
        lengths_(b.codeLengths, 64, 8),
        distances_(b.distances, 64, 8) {}

  Decoded Run() {
    if (literalTree_) {
      const Decoded d = ReadTree(literals_, 256);
      if (d != Decoded::Complete) return d;
    }
    for (Tree* t : {&lengths_, &distances_}) {
      const Decoded d = ReadTree(*t, 64);
      if (d != Decoded::Complete) return d;
    }
    const unsigned lowBits = bigDictionary_ ? 7 : 6;
    const size_t minimum = literalTree_ ? 3 : 2;
    while (out_.Produced() < out_.Limit()) {
      if (in_.Bits(1) != 0) {
        const int c = literalTree_ ? literals_.Decode(in_) : static_cast<int>(in_.Bits(8));
        if (in_.ended()) return Decoded::InputEnded;
        if (c < 0) return Decoded::Damaged;
        if (!out_.Put(static_cast<uint8_t>(c))) return Refused(out_);
        continue;
      }
      const uint32_t low = in_.Bits(lowBits);
      const int high = distances_.Decode(in_);
      int length = lengths_.Decode(in_);
      if (in_.ended()) return Decoded::InputEnded;
      if (high < 0 || length < 0) return Decoded::Damaged;
      if (length == 63) length += static_cast<int>(in_.Bits(8));
      if (in_.ended()) return Decoded::InputEnded;
      const size_t distance = (static_cast<size_t>(high) << lowBits | low) + 1;
      const uint64_t left = out_.Limit() - out_.Produced();
      const size_t n = static_cast<size_t>(std::min<uint64_t>(static_cast<size_t>(length) + minimum, left));
      if (!out_.Copy(distance, n)) return Refused(out_);
    }
    return Decoded::Complete;
  }

 private:
  Decoded ReadTree(Tree& tree, size_t symbols) {
    std::array<uint8_t, 256> lengths{};
    const uint32_t count = in_.Bits(8) + 1;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t b = in_.Bits(8);
      const size_t run = (b >> 4) + 1;
      if (run > symbols - at) return in_.ended() ? Decoded::InputEnded : Decoded::Damaged;
      std::fill_n(lengths.begin() + static_cast<long>(at), run, static_cast<uint8_t>((b & 15) + 1));
      at += run;
    }
    if (in_.ended()) return Decoded::InputEnded;
    if (at != symbols) return Decoded::Damaged;
    const Tree::Built built = tree.MakeShannonFano(std::span<const uint8_t>(lengths).first(symbols));
    return built == Tree::Built::Complete || built == Tree::Built::Incomplete ? Decoded::Complete : Decoded::Damaged;
  }

  BitReader& in_;
  Window& out_;
  bool bigDictionary_;
  bool literalTree_;
  Tree literals_;
  Tree lengths_;
  Tree distances_;
};

}  // namespace

Decoded Explode(BitReader& in, Window& out, uint16_t flags, const InflateBlocks& blocks) {
  if (out.Size() != kLegacyWindow || blocks.literals.size() < kLiteralBlock ||
      blocks.distances.size() < kSmallBlock || blocks.codeLengths.size() < kSmallBlock) {
    return Decoded::Damaged;
  }
  return Exploder(in, out, flags, blocks).Run();
}

}  // namespace zip
