// The default palette at the edges of its parts, and tables of two
// documents kept apart.
#include "wpg/palette.hpp"

#include <gtest/gtest.h>

#include "wpg/rows.hpp"

namespace {

using wpg::Rgb;

// The indices sit where one rule of the palette hands over to the next: 15 and 16, 31 and 32, 55
// and 56, 247 and 248. Entries 65 and 68 are the ends of the overwritten run, and 69 is the first
// computed hue after it.
TEST(WpgPalette, DefaultEntries) {
  const wpg::Palette& p = wpg::DefaultPalette();
  const struct {
    size_t index;
    Rgb colour;
  } cases[] = {
      {0, {0, 0, 0}},         {1, {0, 0, 170}},       {6, {170, 85, 0}},       {15, {255, 255, 255}},
      {16, {0, 0, 0}},        {23, {96, 96, 96}},     {31, {255, 255, 255}},   {32, {0, 0, 255}},
      {33, {64, 0, 255}},     {40, {255, 0, 0}},      {48, {0, 255, 0}},       {55, {0, 64, 255}},
      {56, {127, 127, 255}},  {64, {255, 127, 127}},  {65, {255, 127, 127}},   {68, {255, 223, 127}},
      {69, {223, 255, 127}},  {80, {181, 181, 255}},  {104, {0, 0, 112}},      {200, {32, 32, 64}},
      {247, {47, 48, 64}},    {248, {0, 0, 0}},       {255, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(p[c.index], c.colour);
  }
}

TEST(WpgPalette, TablesOfTwoDocumentsAreApart) {
  wpg::ColourTable a;
  wpg::ColourTable b;
  a.Set(3, {1, 2, 3});
  // The default palette ends at 255, so 300 lies past it; entry 3 must keep its colour all the
  // same.
  a.Set(300, {9, 9, 9});
  EXPECT_EQ(a[3], (Rgb{1, 2, 3}));
  EXPECT_EQ(b[3], wpg::DefaultPalette()[3]);
  a.Reset();
  EXPECT_EQ(a[3], wpg::DefaultPalette()[3]);
}

TEST(WpgRows, RowBytesAndWidth) {
  EXPECT_EQ(wpg::RowBytes(5000, 32), 20000u);
  EXPECT_EQ(wpg::RowBytes(10, 1), 2u);
  // 20 bits fill two bytes and a half, so the row takes three.
  EXPECT_EQ(wpg::RowBytes(5, 4), 3u);
  wpg::RowBuffer row;
  EXPECT_FALSE(row.Fit(100));  // nothing taken yet
  ASSERT_TRUE(row.Take());
  EXPECT_EQ(row.size(), wpg::kRowBufferBytes);
  // Wider than the 8192 bytes taken, so the block grows to exactly this size.
  EXPECT_TRUE(row.Fit(20000));
  EXPECT_EQ(row.size(), 20000u);
  EXPECT_FALSE(row.Fit(wpg::kMaxRowBytes + 1));
  row.Free();
}

}  // namespace
