// Unshrink. The table: 8193 prefix codes (0xFFFF a free entry) in the large
// work block, 8193 suffix bytes in the first small one; strings are built
// backwards in the second, from index 8192 down.
//
//   First: a code below 256, written out --> Codes
//   Codes: 256 --> Control; a literal, a used entry, or the next free entry
//          (the previous string and its own first byte) --> written out,
//          the entry (previous code, first byte) made at the next free
//          code --> Codes
//   Control: 1 one bit wider (at most 13) | 2 PartialClear --> Codes
//   the end of the input anywhere --> Complete
#include <algorithm>
#include <new>

#include "zip/legacy.hpp"

namespace zip {
namespace {

constexpr uint16_t kFree = 0xFFFF;
constexpr unsigned kFirstFree = 257;
constexpr unsigned kCodes = 8192;     // codes 0 to 8191
constexpr size_t kStack = 8193;
constexpr unsigned kMaxWidth = 13;

class Unshrinker {
 public:
  Unshrinker(BitReader& in, Window& out, const InflateBlocks& b)
      : in_(in),
        out_(out),
        prefix_(new (b.literals.data()) uint16_t[kStack]),
        suffix_(b.distances.data()),
        stack_(b.codeLengths.data()) {
    std::fill(prefix_, prefix_ + kStack, kFree);
  }

  Decoded Run() {
    const uint32_t first = in_.Bits(width_);
    if (in_.ended()) return Decoded::Complete;
    if (first > 255) return Decoded::Damaged;
    if (!out_.Put(static_cast<uint8_t>(first))) return Refused(out_);
    uint32_t prev = first;
    uint8_t prevFirst = static_cast<uint8_t>(first);
    for (;;) {
      const uint32_t code = in_.Bits(width_);
      if (in_.ended()) return Decoded::Complete;
      if (code == 256) {
        const uint32_t control = in_.Bits(width_);
        if (in_.ended()) return Decoded::Complete;
        if (control == 1) {
          if (width_ == kMaxWidth) return Decoded::Damaged;
          ++width_;
        } else if (control == 2) {
          PartialClear();
        } else {
          return Decoded::Damaged;
        }
        continue;
      }
      size_t top = kStack;
      if (code >= kFirstFree && prefix_[code] == kFree) {
        // Not yet made: the previous string and its first byte, which is
        // the entry this code is about to be.
        if (code != free_) return Decoded::Damaged;
        stack_[--top] = prevFirst;
        if (!Spell(prev, &top)) return Decoded::Damaged;
      } else if (!Spell(code, &top)) {
        return Decoded::Damaged;
      }
      const uint8_t firstByte = stack_[top];
      if (!out_.PutBytes(std::span<const uint8_t>(stack_ + top, kStack - top))) return Refused(out_);
      if (free_ < kCodes) {
        prefix_[free_] = static_cast<uint16_t>(prev);
        suffix_[free_] = firstByte;
        NextFree(free_ + 1);
      }
      prev = code;
      prevFirst = firstByte;
    }
  }

 private:
  // The string of `code` into the stack below *top; false when it does not
  // fit (a chain that loops, or names a free entry or the control code).
  bool Spell(uint32_t code, size_t* top) {
    while (code >= kFirstFree) {
      if (code >= kCodes || prefix_[code] == kFree || *top == 0) return false;
      stack_[--*top] = suffix_[code];
      code = prefix_[code];
    }
    if (code == 256 || *top == 0) return false;
    stack_[--*top] = static_cast<uint8_t>(code);
    return true;
  }

  void NextFree(unsigned from) {
    free_ = from;
    while (free_ < kCodes && prefix_[free_] != kFree) ++free_;
  }

  // Frees every entry from 257 up that no other entry has as its prefix
  // (the stack block holds the marks meanwhile).
  void PartialClear() {
    std::fill(stack_, stack_ + kStack, uint8_t{0});
    for (unsigned i = kFirstFree; i < kCodes; ++i) {
      const uint16_t p = prefix_[i];
      if (p != kFree && p >= kFirstFree && p < kCodes) stack_[p] = 1;
    }
    for (unsigned i = kFirstFree; i < kCodes; ++i) {
      if (stack_[i] == 0) prefix_[i] = kFree;
    }
    NextFree(kFirstFree);
  }

  BitReader& in_;
  Window& out_;
  uint16_t* prefix_;
  uint8_t* suffix_;
  uint8_t* stack_;
  unsigned width_ = 9;
  unsigned free_ = kFirstFree;
};

}  // namespace

Decoded Unshrink(BitReader& in, Window& out, const InflateBlocks& blocks) {
  if (blocks.literals.size() < 2 * kStack || blocks.distances.size() < kStack ||
      blocks.codeLengths.size() < kStack) {
    return Decoded::Damaged;
  }
  return Unshrinker(in, out, blocks).Run();
}

}  // namespace zip
