/*
 * Checks tables of 256 character codes against their reverse lookups in both directions. Each set
 * goes from byte to code to byte through all its rows, while hand-picked codes pin exact bytes,
 * misses and the lookup by code page number.
 */
#include "sf/charsets.hpp"

#include <gtest/gtest.h>

namespace {

using namespace sf::charsets;

struct Set {
  const char* name;
  const std::array<uint16_t, 256>& codes;
  const ReverseTable& reverse;
};

const Set kSets[] = {
    {"CP437", kCp437, kCp437Reverse},
    {"MACINTOSH", kMacRoman, kMacRomanReverse},
    {"CP1252", kWindows1252, kWindows1252Reverse},
    {"IBM037", kEbcdic037, kEbcdic037Reverse},
};

// Every character of a set leads back to a byte that gives it.
TEST(Charsets, EveryCharacterLeadsBackToItsByte) {
  for (const Set& set : kSets) {
    for (unsigned b = 0; b < 256; ++b) {
      const uint16_t code = set.codes[b];
      // 0xFFFD marks a byte without a character. It has no way back: the case table below expects
      // -1 for it in CP1252.
      if (code == 0xFFFD) continue;
      const int back = set.reverse.ByteOf(code);
      ASSERT_GE(back, 0) << set.name << " byte " << b;
      // Compares codes, not bytes: if two bytes share a code, either one is a correct answer.
      EXPECT_EQ(set.codes[static_cast<unsigned>(back)], code) << set.name << " byte " << b;
    }
  }
}

TEST(Charsets, CharactersASetLacksHaveNoByte) {
  struct Case {
    const ReverseTable& table;
    uint32_t code;
    int byte;
  };
  // 0x10000 has its own row because, cut to 16 bits, it would become 0 and wrongly match byte 0.
  const Case cases[] = {
      {kWindows1252Reverse, 0x00E9, 0xE9}, {kWindows1252Reverse, 0x20AC, 0x80},
      {kWindows1252Reverse, 0x2013, 0x96}, {kWindows1252Reverse, 0x0151, -1},
      {kWindows1252Reverse, 0xFFFD, -1},   {kWindows1252Reverse, 0x10000, -1},
      {kMacRomanReverse, 0x00E9, 0x8E},    {kMacRomanReverse, 0x00DF, 0xA7},
      {kCp437Reverse, 0x00E9, 0x82},       {kCp437Reverse, 0x20AC, -1},
      {kEbcdic037Reverse, 'A', 0xC1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.table.ByteOf(c.code), c.byte) << std::hex << c.code;
}

TEST(Charsets, CodePagesWithATable) {
  EXPECT_EQ(ReverseOfCodePage(1252), &kWindows1252Reverse);
  EXPECT_EQ(ReverseOfCodePage(437), &kCp437Reverse);
  EXPECT_EQ(ReverseOfCodePage(10000), &kMacRomanReverse);
  EXPECT_EQ(ReverseOfCodePage(1250), nullptr);
}

// Compiles only while ByteOf can run at compile time.
static_assert(kWindows1252Reverse.ByteOf(0x201C) == 0x93);

}  // namespace
