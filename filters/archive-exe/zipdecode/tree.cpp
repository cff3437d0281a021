#include "zip/tree.hpp"

#include <algorithm>
#include <array>
#include <new>

namespace zip {

Tree::Tree(std::span<uint8_t> block, size_t maxSymbols, unsigned tableBits)
    : maxSymbols_(maxSymbols), tableBits_(tableBits) {
  auto* words = new (block.data()) uint16_t[BytesFor(maxSymbols, tableBits) / sizeof(uint16_t)];
  nodes_ = words;
  table_ = words + 2 * MaxNodes(maxSymbols);
}

Tree::Built Tree::Check(std::span<const uint8_t> lengths, std::array<uint32_t, kMaxBits + 1>* count) {
  // Codes per length: a set that asks for more codes of a length than the
  // shorter ones leave is over-subscribed; one that leaves some unused is
  // incomplete.
  count->fill(0);
  codes_ = 0;
  if (lengths.size() > maxSymbols_) return Built::TooLong;
  for (uint8_t l : lengths) {
    if (l > kMaxBits) return Built::TooLong;
    if (l != 0) {
      ++(*count)[l];
      ++codes_;
    }
  }
  int64_t left = 1;
  for (unsigned l = 1; l <= kMaxBits; ++l) {
    left = 2 * left - (*count)[l];
    if (left < 0) return Built::OverSubscribed;
  }
  return left == 0 ? Built::Complete : Built::Incomplete;
}

void Tree::Start() {
  nodeCount_ = 1;
  nodes_[0] = nodes_[1] = kNoChild;
}

void Tree::Insert(uint32_t code, unsigned length, uint16_t symbol) {
  uint16_t node = 0;
  for (unsigned i = length; i-- > 0;) {
    const unsigned bit = (code >> i) & 1u;
    uint16_t& child = nodes_[2 * node + bit];
    if (child == kNoChild) {
      // The set is not over-subscribed, so the nodes suffice and no code
      // passes through a leaf.
      const auto made = static_cast<uint16_t>(nodeCount_++);
      child = made;
      if (i == 0) {
        nodes_[2 * made] = 0;
        nodes_[2 * made + 1] = symbol;
      } else {
        nodes_[2 * made] = nodes_[2 * made + 1] = kNoChild;
      }
    }
    node = child;
  }
}

Tree::Built Tree::Make(std::span<const uint8_t> lengths) {
  std::array<uint32_t, kMaxBits + 1> count{};
  const Built built = Check(lengths, &count);
  if (built == Built::OverSubscribed || built == Built::TooLong) return built;
  // The first code of each length, shorter codes first.
  std::array<uint32_t, kMaxBits + 1> next{};
  uint32_t code = 0;
  for (unsigned l = 1; l <= kMaxBits; ++l) {
    code = (code + count[l - 1]) << 1;
    next[l] = code;
  }
  Start();
  for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const unsigned l = lengths[symbol];
    if (l != 0) Insert(next[l]++, l, static_cast<uint16_t>(symbol));
  }
  Fill(0, 0, 0);
  return built;
}

Tree::Built Tree::MakeShannonFano(std::span<const uint8_t> lengths) {
  std::array<uint32_t, kMaxBits + 1> count{};
  const Built built = Check(lengths, &count);
  if (built == Built::OverSubscribed || built == Built::TooLong) return built;
  // In the order (length, symbol), from the last: each code is the one
  // before plus the step of its length, as 16-bit values whose top bits
  // are the code. The first of each length in that order is the last
  // symbol of the length.
  std::array<uint32_t, kMaxBits + 2> first{};  // the code of the last symbol of each length
  uint32_t code = 0;
  uint32_t step = 0;
  for (unsigned l = kMaxBits; l >= 1; --l) {
    if (count[l] == 0) continue;
    code += step;             // the step of the longer length before
    step = 1u << (16 - l);
    first[l] = code;
    code += step * (count[l] - 1);
  }
  Start();
  std::array<uint32_t, kMaxBits + 1> nth{};  // codes given out per length, from the last symbol
  for (size_t symbol = lengths.size(); symbol-- > 0;) {
    const unsigned l = lengths[symbol];
    if (l == 0) continue;
    const uint32_t value = first[l] + (1u << (16 - l)) * nth[l]++;
    Insert((value >> (16 - l)) & ((1u << l) - 1), l, static_cast<uint16_t>(symbol));
  }
  Fill(0, 0, 0);
  return built;
}

void Tree::FillEntries(unsigned depth, uint32_t pattern, uint16_t entry) {
  const uint32_t end = uint32_t{1} << tableBits_;
  for (uint32_t i = pattern; i < end; i += uint32_t{1} << depth) table_[i] = entry;
}

// The table entries of the codes through `node`, reached by the `depth`
// bits of `pattern` (the first bit read lowest).
void Tree::Fill(uint16_t node, unsigned depth, uint32_t pattern) {
  if (depth > 0 && IsLeaf(node)) {
    FillEntries(depth, pattern, static_cast<uint16_t>(kLeafEntry | unsigned{nodes_[2 * node + 1]} << 4 | depth));
    return;
  }
  if (depth == tableBits_) {
    FillEntries(depth, pattern, static_cast<uint16_t>(unsigned{node} << 4 | depth));
    return;
  }
  for (unsigned bit = 0; bit < 2; ++bit) {
    const uint16_t child = nodes_[2 * node + bit];
    const uint32_t p = pattern | bit << depth;
    if (child == kNoChild) {
      FillEntries(depth + 1, p, kNoEntry);
    } else {
      Fill(child, depth + 1, p);
    }
  }
}

int Tree::Walk(BitReader& in, uint16_t node) const {
  for (;;) {
    const uint16_t child = nodes_[2 * node + in.Bits(1)];
    if (child == kNoChild) return -1;
    if (IsLeaf(child)) return nodes_[2 * child + 1];
    node = child;
  }
}

}  // namespace zip
