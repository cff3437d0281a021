// Fax rows for tests and benchmarks: bits written most significant first,
// runs as their make-up and terminating codes, end-of-line codes, and whole
// one-dimensional pages as a fax file stores them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sf/raster/ccitt.hpp"

namespace ccitttest {

using Bytes = std::vector<uint8_t>;

// Bits written most significant first.
class Bits {
 public:
  Bits& Put(uint32_t value, unsigned length) {
    for (unsigned i = length; i-- > 0;) PutBit((value >> i) & 1);
    return *this;
  }
  // "0101...": a string of bits.
  Bits& Put(const std::string& bits) {
    for (char c : bits) PutBit(c == '1');
    return *this;
  }
  // The codes of a run: make-up codes, then the terminating code.
  Bits& Run(bool black, uint32_t run) {
    const sf::raster::ccitt::CodeList& list = black ? sf::raster::ccitt::kBlackList : sf::raster::ccitt::kWhiteList;
    while (run >= 2560) {
      Code(list, 103);
      run -= 2560;
    }
    if (run >= 64) {
      const unsigned d = run / 64 + 63;
      Code(list, d);
      run -= sf::raster::ccitt::RunOf(d);
    }
    return Code(list, run);
  }
  Bits& Eol() { return Put(1, 12); }
  Bytes bytes() const { return out_; }
  size_t bits() const { return count_; }

 private:
  Bits& Code(const sf::raster::ccitt::CodeList& list, unsigned d) { return Put(list.values[d], list.lengths[d]); }
  void PutBit(bool one) {
    if (count_ % 8 == 0) out_.push_back(0);
    if (one) out_.back() |= static_cast<uint8_t>(0x80u >> (count_ % 8));
    ++count_;
  }
  Bytes out_;
  size_t count_ = 0;
};


// A page of rows given as runs (white first), each after an end-of-line
// code, and the six codes that end the page; with `lsbFirst` the bits of
// each byte reversed, as fax files store them.
inline Bytes FaxPage(const std::vector<std::vector<uint32_t>>& rows, bool lsbFirst) {
  Bits bits;
  for (const auto& runs : rows) {
    bits.Eol();
    bool black = false;
    for (uint32_t run : runs) {
      bits.Run(black, run);
      black = !black;
    }
  }
  for (int i = 0; i < 6; ++i) bits.Eol();
  Bytes out = bits.bytes();
  if (lsbFirst) {
    for (uint8_t& b : out) {
      uint8_t r = 0;
      for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
      b = r;
    }
  }
  return out;
}

}  // namespace ccitttest
