// Decoding trees of prefix codes, built in a work block: an array of
// two-word nodes (a leaf holds 0 and its symbol, an inner node the indexes
// of its two children, 0xFFFF for a child that no code reaches) and, in
// front of the bit-by-bit walk, a table of the first few bits that leads
// straight to a leaf or to the node where the walk goes on.
//
// The codes come from the bit lengths of the symbols, taken in the order of
// (bit length, symbol). The canonical order of deflate gives the shorter
// codes the lower values (Tree::Make), the Shannon-Fano order of implode
// the longer ones (Tree::MakeShannonFano); both read the first bit of a code
// as its highest.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zip/decode.hpp"

namespace zip {

class Tree {
 public:
  static constexpr uint16_t kNoChild = 0xFFFF;
  static constexpr unsigned kMaxBits = 16;

  // The most nodes a set of `maxSymbols` codes of up to kMaxBits bits can
  // need, complete or not: at each depth no more than the codes that pass
  // it, and no more than the depth allows.
  static constexpr size_t MaxNodes(size_t maxSymbols) {
    size_t nodes = 0;
    for (unsigned d = 0; d <= kMaxBits; ++d) nodes += std::min(size_t{1} << d, maxSymbols);
    return nodes;
  }
  // The bytes a tree for `maxSymbols` symbols with a table of `tableBits`
  // bits takes in its work block.
  static constexpr size_t BytesFor(size_t maxSymbols, unsigned tableBits) {
    return (2 * MaxNodes(maxSymbols) + (size_t{1} << tableBits)) * sizeof(uint16_t);
  }

  // `block` holds at least BytesFor(maxSymbols, tableBits) bytes, aligned
  // for 16-bit words; tableBits is 1 to 11.
  Tree(std::span<uint8_t> block, size_t maxSymbols, unsigned tableBits);

  enum class Built { Complete, Incomplete, OverSubscribed, TooLong };
  // Builds the canonical code of `lengths` (one per symbol, no more than
  // the tree's maxSymbols; 0 for a symbol without a code, at most
  // kMaxBits); an incomplete set is built as far as it goes, its missing
  // codes leading nowhere. A set without any code is Incomplete. Nothing is
  // built when the set is over-subscribed or too long.
  Built Make(std::span<const uint8_t> lengths);

  // Builds the Shannon-Fano code of `lengths` as imploded data stores it:
  // the codes are given out from the longest to the shortest (the longest
  // get the lowest values), each read first bit highest. Over-subscribed
  // and too long as for Make; an incomplete set is built as far as it goes.
  Built MakeShannonFano(std::span<const uint8_t> lengths);

  // The next symbol, or -1 for bits that no code begins with.
  int Decode(BitReader& in) const {
    const uint16_t e = table_[in.Peek(tableBits_)];
    if ((e & kLeafEntry) != 0) {
      in.Drop(e & 0xFu);
      return (e >> 4) & 0x7FF;
    }
    if (e == kNoEntry) return -1;
    in.Drop(tableBits_);
    return Walk(in, static_cast<uint16_t>(e >> 4));
  }

  // The number of symbols with a code in the last Make.
  size_t codes() const { return codes_; }

 private:
  static constexpr uint16_t kLeafEntry = 0x8000;
  static constexpr uint16_t kNoEntry = 0x7FFF;

  int Walk(BitReader& in, uint16_t node) const;
  Built Check(std::span<const uint8_t> lengths, std::array<uint32_t, kMaxBits + 1>* count);
  void Start();
  // A code of `length` bits (its first bit in bit length - 1) for `symbol`.
  void Insert(uint32_t code, unsigned length, uint16_t symbol);
  bool IsLeaf(uint16_t node) const { return nodes_[2 * node] == 0; }
  void Fill(uint16_t node, unsigned depth, uint32_t pattern);
  void FillEntries(unsigned depth, uint32_t pattern, uint16_t entry);

  uint16_t* nodes_;   // 2 words a node; node 0 is the root
  uint16_t* table_;   // 1 << tableBits entries
  size_t maxSymbols_;
  unsigned tableBits_;
  size_t nodeCount_ = 0;
  size_t codes_ = 0;
};

}  // namespace zip
