// Bilevel fax coding: modified Huffman rows (one-dimensional), READ rows
// (two-dimensional, against the row above; also Group 4) and the search for
// end-of-line codes.
//
// Input is read most significant bit first (data stored the other way
// round is reversed before it gets here); decoded rows hold 1 for black, 8
// pixels a byte from the high bit. Every decoder is given the bytes it may
// read: bits past them read as 0, and a code that would need them is no
// code (kNoCode), so a damaged or cut row never reads past its data.
//
// Codes are found with one look-up of the next 13 bits in a table per
// colour: the entry is the index of the code those bits begin with in the
// colour's list of 104 codes (64 terminating codes for runs 0-63, 27
// make-up codes for 64-1728, the 13 extended make-up codes for 1792-2560
// that both colours share), or 255. The tables are built at compile time.
//
//   DecodeMhRow    runs of alternating colours, white first, each a make-up
//                  code or more and a terminating code, until the width
//   Decode2dRow    modes against the reference row: pass, horizontal (two
//                  runs coded as above), vertical 0, +-1, +-2, +-3, the
//                  extension into uncompressed mode, and end-of-line codes
//                  (the second in a row is the end of the block)
//   FindCcittEol   eleven 0 bits and a 1, after any bits before it
//
// Results: kRowOk, kNoCode (a bit pattern that begins no code) or
// kPastWidth (runs that pass the width, or a vertical mode that would go
// back); what was decoded before stays in the row.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace sf::raster::ccitt {

inline constexpr int kRowOk = 0;
inline constexpr int kNoCode = 34;
inline constexpr int kPastWidth = 35;

inline constexpr unsigned kIndexBits = 13;
inline constexpr size_t kTableSize = size_t{1} << kIndexBits;
inline constexpr size_t kCodes = 104;
inline constexpr uint8_t kNotACode = 255;

// A colour's codes in list order: value and length in bits (every value
// fits in 8 bits, since each longer code begins with zeros).
struct CodeList {
  std::array<uint8_t, kCodes> values;
  std::array<uint8_t, kCodes> lengths;
};

// The run of list index d.
constexpr uint32_t RunOf(unsigned d) { return d < 64 ? d : (d - 63) * 64; }

namespace detail {

struct Code {
  uint8_t value;
  uint8_t length;
};

// Terminating codes 0-63, then make-up codes 64-1728.
inline constexpr Code kWhiteCodes[91] = {
    {0x35, 8}, {0x07, 6}, {0x07, 4}, {0x08, 4}, {0x0B, 4}, {0x0C, 4}, {0x0E, 4}, {0x0F, 4},
    {0x13, 5}, {0x14, 5}, {0x07, 5}, {0x08, 5}, {0x08, 6}, {0x03, 6}, {0x34, 6}, {0x35, 6},
    {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0x0C, 7}, {0x08, 7}, {0x17, 7}, {0x03, 7}, {0x04, 7},
    {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x02, 8}, {0x03, 8}, {0x1A, 8},
    {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x04, 8}, {0x05, 8}, {0x0A, 8},
    {0x0B, 8}, {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8},
    // 64, 128, ... 1728
    {0x1B, 5}, {0x12, 5}, {0x17, 6}, {0x37, 7}, {0x36, 8}, {0x37, 8}, {0x64, 8}, {0x65, 8},
    {0x68, 8}, {0x67, 8}, {0xCC, 9}, {0xCD, 9}, {0xD2, 9}, {0xD3, 9}, {0xD4, 9}, {0xD5, 9},
    {0xD6, 9}, {0xD7, 9}, {0xD8, 9}, {0xD9, 9}, {0xDA, 9}, {0xDB, 9}, {0x98, 9}, {0x99, 9},
    {0x9A, 9}, {0x18, 6}, {0x9B, 9},
};

inline constexpr Code kBlackCodes[91] = {
    {0x37, 10}, {0x02, 3},  {0x03, 2},  {0x02, 2},  {0x03, 3},  {0x03, 4},  {0x02, 4},  {0x03, 5},
    {0x05, 6},  {0x04, 6},  {0x04, 7},  {0x05, 7},  {0x07, 7},  {0x04, 8},  {0x07, 8},  {0x18, 9},
    {0x17, 10}, {0x18, 10}, {0x08, 10}, {0x67, 11}, {0x68, 11}, {0x6C, 11}, {0x37, 11}, {0x28, 11},
    {0x17, 11}, {0x18, 11}, {0xCA, 12}, {0xCB, 12}, {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12},
    {0x6A, 12}, {0x6B, 12}, {0xD2, 12}, {0xD3, 12}, {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12},
    {0x6C, 12}, {0x6D, 12}, {0xDA, 12}, {0xDB, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12},
    {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12},
    {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12}, {0x67, 12},
    // 64, 128, ... 1728
    {0x0F, 10}, {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12}, {0x6C, 13},
    {0x6D, 13}, {0x4A, 13}, {0x4B, 13}, {0x4C, 13}, {0x4D, 13}, {0x72, 13}, {0x73, 13}, {0x74, 13},
    {0x75, 13}, {0x76, 13}, {0x77, 13}, {0x52, 13}, {0x53, 13}, {0x54, 13}, {0x55, 13}, {0x5A, 13},
    {0x5B, 13}, {0x64, 13}, {0x65, 13},
};

// 1792, 1856, ... 2560, shared by both colours.
inline constexpr Code kExtendedCodes[13] = {
    {0x08, 11}, {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12}, {0x14, 12}, {0x15, 12},
    {0x16, 12}, {0x17, 12}, {0x1C, 12}, {0x1D, 12}, {0x1E, 12}, {0x1F, 12},
};

constexpr CodeList MakeList(const Code (&own)[91]) {
  CodeList list{};
  for (size_t i = 0; i < 91; ++i) {
    list.values[i] = own[i].value;
    list.lengths[i] = own[i].length;
  }
  for (size_t i = 0; i < 13; ++i) {
    list.values[91 + i] = kExtendedCodes[i].value;
    list.lengths[91 + i] = kExtendedCodes[i].length;
  }
  return list;
}

}  // namespace detail

inline constexpr CodeList kWhiteList = detail::MakeList(detail::kWhiteCodes);
inline constexpr CodeList kBlackList = detail::MakeList(detail::kBlackCodes);

// Fills the table with 255, then writes each index i into the
// 2^(bits - length) entries that begin with its code.
constexpr void CcittDecodeTable(size_t count, const uint8_t* values, const uint8_t* lengths, unsigned bits,
                                uint8_t* table) {
  const size_t size = size_t{1} << bits;
  for (size_t e = 0; e < size; ++e) table[e] = kNotACode;
  for (size_t i = 0; i < count; ++i) {
    if (lengths[i] == 0 || lengths[i] > bits) continue;
    const unsigned spare = bits - lengths[i];
    const size_t first = size_t{values[i]} << spare;
    for (size_t e = 0; e < (size_t{1} << spare); ++e) table[first + e] = static_cast<uint8_t>(i);
  }
}

using DecodeTable = std::array<uint8_t, kTableSize>;

constexpr DecodeTable MakeTable(const CodeList& list) {
  DecodeTable table{};
  CcittDecodeTable(kCodes, list.values.data(), list.lengths.data(), kIndexBits, table.data());
  return table;
}

inline constexpr DecodeTable kWhiteTable = MakeTable(kWhiteList);
inline constexpr DecodeTable kBlackTable = MakeTable(kBlackList);

// Where the decoder is: a byte of the data and a bit in it (0 is the most
// significant), with the number of bytes that may be read.
struct Position {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t byte = 0;
  unsigned bit = 0;

  uint64_t BitsLeft() const { return byte >= size ? 0 : uint64_t{size - byte} * 8 - bit; }
  uint8_t At(size_t i) const { return i < size ? data[i] : 0; }
  // The next 13 bits, zeros past the data.
  uint32_t Peek13() const {
    const uint32_t window = uint32_t{At(byte)} << 16 | uint32_t{At(byte + 1)} << 8 | At(byte + 2);
    return (window >> (11 - bit)) & 0x1FFFu;
  }
  void Skip(uint64_t bits) {
    const uint64_t at = uint64_t{bit} + bits;
    byte += static_cast<size_t>(at >> 3);
    bit = static_cast<unsigned>(at & 7);
  }
  // Takes n bits (n <= 13) when the data has them.
  bool Take(unsigned n) {
    if (n > BitsLeft()) return false;
    Skip(n);
    return true;
  }
};

namespace detail {

// Pixels [from, to) of a row set to black.
inline void SetBlack(uint8_t* row, uint32_t from, uint32_t to) {
  if (from >= to) return;
  uint32_t first = from >> 3;
  const uint32_t last = (to - 1) >> 3;
  const auto head = static_cast<uint8_t>(0xFFu >> (from & 7));
  const auto tail = static_cast<uint8_t>(0xFFu << (7 - ((to - 1) & 7)));
  if (first == last) {
    row[first] |= static_cast<uint8_t>(head & tail);
    return;
  }
  row[first++] |= head;
  for (; first < last; ++first) row[first] = 0xFF;
  row[last] |= tail;
}

inline void Fill(uint8_t* row, uint32_t from, uint32_t to, bool black) {
  if (black) SetBlack(row, from, to);
}

inline bool PixelAt(const uint8_t* row, int64_t x) {
  return x >= 0 && ((row[static_cast<size_t>(x) >> 3] >> (7 - (x & 7))) & 1) != 0;
}

// One run of a colour: make-up codes, then a terminating code. The run may
// not pass `room` (kPastWidth at the code that would pass it).
inline int ReadRun(Position& pos, bool black, uint32_t room, uint32_t& run) {
  const DecodeTable& table = black ? kBlackTable : kWhiteTable;
  const CodeList& list = black ? kBlackList : kWhiteList;
  uint32_t total = 0;
  for (;;) {
    const uint8_t d = table[pos.Peek13()];
    if (d == kNotACode || !pos.Take(list.lengths[d])) return kNoCode;
    total += RunOf(d);
    if (total > room) return kPastWidth;
    if (d < 64) break;
  }
  run = total;
  return kRowOk;
}

// Leading zeros of a 13-bit window (13 when it is 0).
constexpr unsigned LeadingZeros13(uint32_t window) {
  unsigned n = 0;
  for (uint32_t bit = 1u << 12; bit != 0 && (window & bit) == 0; bit >>= 1) ++n;
  return n;
}

// The first pixel at or after `from` (>= 0) whose colour differs from the
// pixel before it (white before the row), or the width. Whole bytes of the
// colour in force are passed at once.
inline uint32_t NextChange(const uint8_t* row, uint32_t width, int64_t from) {
  if (from >= int64_t{width}) return width;
  const auto x = static_cast<uint32_t>(from);
  const uint8_t fill = PixelAt(row, from - 1) ? 0xFF : 0x00;
  size_t byte = x >> 3;
  auto diff = static_cast<uint8_t>((row[byte] ^ fill) & (0xFFu >> (x & 7)));
  while (diff == 0) {
    if (++byte * 8 >= width) return width;
    diff = static_cast<uint8_t>(row[byte] ^ fill);
  }
  unsigned lead = 0;
  while ((diff & (0x80u >> lead)) == 0) ++lead;
  return std::min<uint32_t>(static_cast<uint32_t>(byte * 8 + lead), width);
}

// The first changing element of the reference row right of a0 whose
// colour is not `black`, and the one after it (the width when none).
inline void ChangingElements(const uint8_t* reference, uint32_t width, int64_t a0, bool black, uint32_t& b1,
                             uint32_t& b2) {
  uint32_t x = NextChange(reference, width, a0 + 1);
  if (x < width && PixelAt(reference, x) == black) x = NextChange(reference, width, int64_t{x} + 1);
  b1 = x;
  b2 = NextChange(reference, width, int64_t{b1} + 1);
}

// Uncompressed mode from `at`: k 0 bits and a 1 (k < 5) give k white pixels
// and a black one; five 0 bits and a 1 give five white ones; six or more
// and a 1 give the zeros beyond six in white and leave the mode, the next
// bit telling the colour that follows.
inline int Uncompressed(Position& pos, uint8_t* row, uint32_t width, uint32_t& at, bool& black) {
  for (;;) {
    const unsigned zeros = LeadingZeros13(pos.Peek13());
    if (zeros > 10 || !pos.Take(zeros + 1)) return kNoCode;
    if (zeros < 5) {
      if (at + zeros + 1 > width) return kPastWidth;
      SetBlack(row, at + zeros, at + zeros + 1);
      at += zeros + 1;
    } else if (zeros == 5) {
      if (at + 5 > width) return kPastWidth;
      at += 5;
    } else {
      if (at + (zeros - 6) > width) return kPastWidth;
      at += zeros - 6;
      const bool next = (pos.Peek13() >> 12) != 0;
      if (!pos.Take(1)) return kNoCode;
      black = next;
      return kRowOk;
    }
  }
}

}  // namespace detail

// One one-dimensional row of `width` pixels into `row` (cleared by the
// caller).
inline int DecodeMhRow(Position& pos, uint8_t* row, uint32_t width) {
  bool black = false;
  uint32_t total = 0;
  while (total < width) {
    uint32_t run = 0;
    if (const int r = detail::ReadRun(pos, black, width - total, run); r != kRowOk) return r;
    if (black) detail::SetBlack(row, total, total + run);
    total += run;
    black = !black;
  }
  return kRowOk;
}

// One two-dimensional row against `reference` (the row above, or white);
// `endOfData` is set at the second end-of-line code of the row.
inline int Decode2dRow(Position& pos, const uint8_t* reference, uint8_t* row, uint32_t width, bool& endOfData) {
  int64_t a0 = -1;
  bool black = false;
  unsigned eols = 0;
  while (a0 < int64_t{width}) {
    const uint32_t start = a0 < 0 ? 0 : static_cast<uint32_t>(a0);
    const uint32_t window = pos.Peek13();
    const unsigned zeros = detail::LeadingZeros13(window);
    uint32_t b1 = 0;
    uint32_t b2 = 0;
    int offset = 0;
    switch (zeros) {
      case 0:  // 1: vertical 0
        if (!pos.Take(1)) return kNoCode;
        break;
      case 1:  // 01x: vertical 1
        if (!pos.Take(3)) return kNoCode;
        offset = (window >> 10) & 1 ? 1 : -1;
        break;
      case 2: {  // 001: horizontal
        if (!pos.Take(3)) return kNoCode;
        uint32_t first = 0;
        uint32_t second = 0;
        if (const int r = detail::ReadRun(pos, black, width - start, first); r != kRowOk) return r;
        if (const int r = detail::ReadRun(pos, !black, width - start - first, second); r != kRowOk) return r;
        detail::Fill(row, start, start + first, black);
        detail::Fill(row, start + first, start + first + second, !black);
        a0 = int64_t{start} + first + second;
        continue;
      }
      case 3:  // 0001: pass
        if (!pos.Take(4)) return kNoCode;
        detail::ChangingElements(reference, width, a0, black, b1, b2);
        detail::Fill(row, start, b2, black);
        a0 = b2;
        continue;
      case 4:  // 00001x: vertical 2
        if (!pos.Take(6)) return kNoCode;
        offset = (window >> 7) & 1 ? 2 : -2;
        break;
      case 5:  // 000001x: vertical 3
        if (!pos.Take(7)) return kNoCode;
        offset = (window >> 6) & 1 ? 3 : -3;
        break;
      case 6:
      case 7: {  // the extension code: uncompressed mode
        if (!pos.Take(zeros + 4)) return kNoCode;
        uint32_t at = start;
        if (const int r = detail::Uncompressed(pos, row, width, at, black); r != kRowOk) return r;
        a0 = at;
        continue;
      }
      case 11:  // an end-of-line code; the second ends the block
        if (!pos.Take(12)) return kNoCode;
        if (++eols == 2) {
          endOfData = true;
          return kRowOk;
        }
        continue;
      default: return kNoCode;
    }
    detail::ChangingElements(reference, width, a0, black, b1, b2);
    const int64_t a1 = int64_t{b1} + offset;
    if (a1 < int64_t{start} || a1 > int64_t{width}) return kPastWidth;
    detail::Fill(row, start, static_cast<uint32_t>(a1), black);
    a0 = a1;
    black = !black;
  }
  return kRowOk;
}

// Looks for an end-of-line code from the position: 0 when none begins
// within the data (the position stays), 1 when it begins right there, 2
// when bits were passed to reach it; with 1 or 2 the position is moved past
// the code. `passedData` tells whether any bit passed was a 1 (fill bits
// before a code are all 0).
inline int FindCcittEol(Position& pos, bool* passedData = nullptr) {
  Position at = pos;
  bool ones = false;
  for (;;) {
    if (at.BitsLeft() < 12) return 0;
    const uint32_t window = at.Peek13();
    if ((window >> 1) == 1) break;
    // A 1 among the first eleven bits: no code begins at or before it.
    const uint32_t top = window >> 2;
    const unsigned skip = top == 0 ? 1 : detail::LeadingZeros13(top << 2) + 1;
    ones = ones || top != 0;
    at.Skip(skip);
  }
  const bool passed = at.byte != pos.byte || at.bit != pos.bit;
  at.Skip(12);
  pos = at;
  if (passedData != nullptr) *passedData = ones;
  return passed ? 2 : 1;
}

}  // namespace sf::raster::ccitt
