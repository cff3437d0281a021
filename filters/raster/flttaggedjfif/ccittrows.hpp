// The row driver of fax-coded TIFF strips (Compression 2, 3 and 4): one
// call decodes one row from the strip in memory, starting where the last
// row ended.
//
//   Compression 2  modified Huffman rows, no end-of-line codes, each row
//                  starting on a byte boundary
//   Compression 3  an end-of-line code before each row; with T4Options
//                  bit 0 the bit after it chooses the row's coding (0 two-
//                  dimensional, 1 one-dimensional)
//   Compression 4  two-dimensional rows against the row above, until the
//                  end-of-facsimile block
//
// The place in the strip (byte offset, bit, end-of-data flag) is all a row
// depends on besides the row above, so a reader that keeps the three and
// the last row decoded can go on from any row exactly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "sf/raster/ccitt.hpp"

namespace taggedjfif {

struct CcittCoding {
  uint32_t compression = 4;
  bool twoDimensionalOption = false;  // T4Options bit 0
  uint32_t width = 0;

  bool UsesReference() const { return compression == 4 || (compression == 3 && twoDimensionalOption); }
};

struct CcittPlace {
  uint32_t offset = 0;
  uint16_t bit = 0;
  bool end = false;
};

inline constexpr int kCcittNoEol = -1;

// Decodes the row at `place` into row (rowBytes, cleared first) against
// reference (the row above, or white); gives 0, kCcittNoEol (a Compression
// 3 strip without a further end-of-line code: the place moves to the end)
// or the decoder's kNoCode / kPastWidth (the row stays as far as it was
// decoded).
inline int DecodeCcittRow(std::span<const uint8_t> strip, const CcittCoding& coding, CcittPlace& place,
                          const uint8_t* reference, uint8_t* row, size_t rowBytes) {
  namespace c = sf::raster::ccitt;
  std::memset(row, 0, rowBytes);
  if (place.end || place.offset >= strip.size()) return c::kRowOk;
  c::Position pos{strip.data(), strip.size(), place.offset, place.bit};
  bool twoD = coding.compression == 4;
  int result = c::kRowOk;
  if (coding.compression == 3) {
    result = c::FindCcittEol(pos) == 0 ? kCcittNoEol : c::kRowOk;
    if (result == kCcittNoEol) {
      place.offset = static_cast<uint32_t>(strip.size());
      place.bit = 0;
      return result;
    }
    if (coding.twoDimensionalOption) {
      twoD = (pos.Peek13() >> 12) == 0;
      pos.Take(1);
    }
  }
  if (pos.BitsLeft() > 0) {
    bool endOfData = false;
    result = twoD ? c::Decode2dRow(pos, reference, row, coding.width, endOfData)
                  : c::DecodeMhRow(pos, row, coding.width);
    place.end = endOfData;
    if (coding.compression == 2 && result == c::kRowOk && pos.bit != 0) {
      ++pos.byte;
      pos.bit = 0;
    }
  }
  place.offset = static_cast<uint32_t>(std::min(pos.byte, strip.size()));
  place.bit = static_cast<uint16_t>(pos.byte >= strip.size() ? 0 : pos.bit);
  return result;
}

}  // namespace taggedjfif
