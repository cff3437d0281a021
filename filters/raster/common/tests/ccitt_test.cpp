// Fax rows: the code tables, one-dimensional rows and their width rules,
// each two-dimensional mode against hand-made reference rows, uncompressed
// mode, end-of-line codes, and input cut at every byte.
#include "sf/raster/ccitt.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ccitt_writer.hpp"

namespace {

using namespace sf::raster::ccitt;
using Bytes = std::vector<uint8_t>;
using ccitttest::Bits;

Position At(const Bytes& data) { return Position{data.data(), data.size(), 0, 0}; }

// A row of `width` pixels from "0011..." (1 black).
Bytes RowOf(const std::string& pixels) {
  Bytes row((pixels.size() + 7) / 8, 0);
  for (size_t x = 0; x < pixels.size(); ++x) {
    if (pixels[x] == '1') row[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
  }
  return row;
}

std::string PixelsOf(const Bytes& row, size_t width) {
  std::string s;
  for (size_t x = 0; x < width; ++x) s += (row[x / 8] >> (7 - x % 8)) & 1 ? '1' : '0';
  return s;
}

TEST(CcittTables, EveryCodeFindsItsOwnIndex) {
  for (const auto* pair : {&kWhiteList, &kBlackList}) {
    const DecodeTable& table = pair == &kWhiteList ? kWhiteTable : kBlackTable;
    for (unsigned i = 0; i < kCodes; ++i) {
      const unsigned spare = kIndexBits - pair->lengths[i];
      const uint32_t first = uint32_t{pair->values[i]} << spare;
      EXPECT_EQ(table[first], i) << i;
      EXPECT_EQ(table[first + (1u << spare) - 1], i) << i;
    }
    // The end-of-line code begins no run.
    EXPECT_EQ(table[1u << 1], kNotACode);
    EXPECT_EQ(table[0], kNotACode);
  }
}

TEST(CcittMh, WhiteRowOfMakeUpAndTerminatingCodes) {
  const Bytes data = Bits().Run(false, 1728).bytes();
  Bytes row(216, 0);
  Position pos = At(data);
  EXPECT_EQ(DecodeMhRow(pos, row.data(), 1728), kRowOk);
  EXPECT_EQ(row, Bytes(216, 0));
  EXPECT_EQ(pos.byte * 8 + pos.bit, 17u);  // 9 + 8 bits
}

TEST(CcittMh, RunsOfBothColoursAndTheWidthRules) {
  struct Case {
    const char* what;
    Bits bits;
    uint32_t width;
    int result;
    std::string pixels;  // the row as far as decoded
  };
  const std::vector<Case> cases = {
      {"runs", Bits().Run(false, 3).Run(true, 5).Run(false, 2), 10, kRowOk, "0001111100"},
      {"black to the end", Bits().Run(false, 0).Run(true, 70), 70, kRowOk, std::string(70, '1')},
      {"make-up at the end, then its terminating code", Bits().Run(false, 64), 64, kRowOk, std::string(64, '0')},
      {"make-up at the end without its terminating code", Bits().Put(kWhiteList.values[64], 5), 64, kNoCode,
       std::string(64, '0')},
      {"runs past the width", Bits().Run(false, 5).Run(true, 6), 10, kPastWidth, "0000000000"},
      {"a pending make-up past the width", Bits().Put(kWhiteList.values[65], 5), 100, kPastWidth,
       std::string(100, '0')},
      {"extended make-up", Bits().Run(false, 2600), 2600, kRowOk, std::string(2600, '0')},
      {"extended make-up in black", Bits().Run(false, 0).Run(true, 1800), 1800, kRowOk, std::string(1800, '1')},
      {"a pattern of no code", Bits().Run(false, 4).Put("000000000001"), 10, kNoCode, "0000000000"},
  };
  for (const Case& c : cases) {
    const Bytes data = c.bits.bytes();
    Bytes row((c.width + 7) / 8 + 1, 0);
    Position pos = At(data);
    EXPECT_EQ(DecodeMhRow(pos, row.data(), c.width), c.result) << c.what;
    EXPECT_EQ(PixelsOf(row, c.width), c.pixels) << c.what;
  }
}

// A reference row and, coded against it, the row that should come out.
struct Mode2d {
  const char* what;
  std::string reference;
  Bits bits;
  std::string expected;
  int result = kRowOk;
};

TEST(Ccitt2d, EveryModeAgainstAReferenceRow) {
  const std::string ref = "0001111000001100";  // changes at 3, 7, 12, 14
  const std::vector<Mode2d> cases = {
      // The same row: a vertical 0 for each of its changes, the last at the width.
      {"the reference row again", ref, Bits().Put("1111").Put("1"), ref},
      {"vertical +1, -1", ref, Bits().Put("011").Put("010").Put("1").Put("1").Put("1"), "0000110000001100"},
      {"vertical -2, +2", ref, Bits().Put("000010").Put("000011").Put("1").Put("1").Put("1"), "0111111110001100"},
      {"vertical -3 (an empty run), +3", ref, Bits().Put("0000010").Put("0000011").Put("1").Put("1").Put("1"),
       "1111111111001100"},
      // Pass: white up to b2 (7), then vertical 0 to b1 (12), and so on.
      {"pass", ref, Bits().Put("0001").Put("1").Put("1").Put("1"), "0000000000001100"},
      {"horizontal", ref, Bits().Put("001").Run(false, 2).Run(true, 3).Put("1").Put("1").Put("1"),
       "0011100000001100"},
      {"a white reference row", std::string(16, '0'), Bits().Put("001").Run(false, 16).Run(true, 0),
       std::string(16, '0')},
      {"vertical left of a0", "0100000000000000", Bits().Put("0000010"), std::string(16, '0'), kPastWidth},
      {"vertical past the width", std::string(16, '0'), Bits().Put("0000011"), std::string(16, '0'), kPastWidth},
      {"horizontal past the width", ref, Bits().Put("001").Run(false, 10).Run(true, 7), std::string(16, '0'),
       kPastWidth},
      {"no code", ref, Bits().Put("00000000100000"), std::string(16, '0'), kNoCode},
  };
  for (const Mode2d& c : cases) {
    const Bytes data = c.bits.bytes();
    const Bytes reference = RowOf(c.reference);
    Bytes row(reference.size(), 0);
    Position pos = At(data);
    bool end = false;
    EXPECT_EQ(Decode2dRow(pos, reference.data(), row.data(), 16, end), c.result) << c.what;
    EXPECT_EQ(PixelsOf(row, 16), c.expected) << c.what;
    EXPECT_FALSE(end) << c.what;
  }
}

TEST(Ccitt2d, UncompressedMode) {
  // Extension 0000001 111, then: 1 (black), 01 (white, black), 00001 (four
  // white, black), 000001 (five white), exit 00000001 (one white) and 1
  // (black follows); then vertical 0 to the reference row's end.
  const Bits bits = Bits().Put("0000001111").Put("1").Put("01").Put("00001").Put("000001").Put("00000001").Put("1");
  const std::string ref(16, '0');
  const Bytes data = Bits(bits).Put("1").bytes();
  const Bytes reference = RowOf(ref);
  Bytes row(2, 0);
  Position pos = At(data);
  bool end = false;
  // 1 + 2 + 5 + 5 + 1 = 14 pixels; then a vertical 0: black from 14 to b1
  // (the width).
  EXPECT_EQ(Decode2dRow(pos, reference.data(), row.data(), 16, end), kRowOk);
  EXPECT_EQ(PixelsOf(row, 16), "1010000100000011");
}

TEST(Ccitt2d, TwoEndOfLineCodesEndTheBlock) {
  const std::string ref = "0000111100001111";
  const Bytes data = Bits().Put("1").Eol().Eol().Put("1111").bytes();
  const Bytes reference = RowOf(ref);
  Bytes row(2, 0);
  Position pos = At(data);
  bool end = false;
  EXPECT_EQ(Decode2dRow(pos, reference.data(), row.data(), 16, end), kRowOk);
  EXPECT_TRUE(end);
  EXPECT_EQ(pos.byte * 8 + pos.bit, 25u);
}

TEST(CcittEol, AtOnceAfterFillAfterDataAndNone) {
  struct Case {
    const char* what;
    Bits bits;
    int result;
    bool data;
    size_t after;  // bit position after the code
  };
  const std::vector<Case> cases = {
      {"at once", Bits().Eol().Put("1"), 1, false, 12},
      {"after fill bits", Bits().Put("0000").Eol(), 2, false, 16},
      {"after data", Bits().Put("1011").Eol(), 2, true, 16},
      {"a 1 in the zeros", Bits().Put("0000001000001").Eol(), 2, true, 25},
      {"none", Bits().Put("00000000001").Put("0"), 0, false, 0},
      {"cut", Bits().Put("00000000000"), 0, false, 0},
  };
  for (const Case& c : cases) {
    const Bytes data = c.bits.bytes();
    Position pos = At(data);
    bool passed = true;
    EXPECT_EQ(FindCcittEol(pos, &passed), c.result) << c.what;
    EXPECT_EQ(pos.byte * 8 + pos.bit, c.after) << c.what;
    if (c.result != 0) {
      EXPECT_EQ(passed, c.data) << c.what;
    }
  }
}

// Every decoder stops at the end of what it may read, wherever the data
// is cut (the sanitizer build sees any read past it: the copies are exact).
TEST(CcittBounds, InputCutAtEveryByte) {
  Bits mh;
  for (int r = 0; r < 40; ++r) mh.Run(r % 2 == 1, static_cast<uint32_t>(r * 37 % 300));
  const Bytes whole = mh.bytes();
  const std::string ref = "0001111000001100";
  const Bytes reference = RowOf(ref);
  const Bytes twoD = Bits().Put("011").Put("0001").Put("001").Run(false, 2).Run(true, 1).Put("0000001111").Put("01").bytes();
  for (size_t n = 0; n <= whole.size(); ++n) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
    Bytes row(8000, 0);
    Position a{cut.data(), cut.size(), 0, 0};
    DecodeMhRow(a, row.data(), 6000);
    EXPECT_LE(a.byte, cut.size());
    Position b{cut.data(), cut.size(), 0, 0};
    FindCcittEol(b);
    EXPECT_LE(b.byte, cut.size());
  }
  for (size_t n = 0; n <= twoD.size(); ++n) {
    const Bytes cut(twoD.begin(), twoD.begin() + static_cast<ptrdiff_t>(n));
    Bytes row(2, 0);
    Position pos{cut.data(), cut.size(), 0, 0};
    bool end = false;
    Decode2dRow(pos, reference.data(), row.data(), 16, end);
    EXPECT_LE(pos.byte, cut.size());
  }
}

}  // namespace
