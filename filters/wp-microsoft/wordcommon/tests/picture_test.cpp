// The shown extents of a picture reference: (goal - crops) x scale / 1000,
// computed without overflow and narrowed to 32 bits.
#include <gtest/gtest.h>

#include <cstdint>

#include "picture.hpp"

namespace {

TEST(WordPicture, ShownExtents) {
  struct Case {
    int32_t goal, cropA, cropB;
    uint32_t scale;
    int32_t shown;
  };
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  const Case cases[] = {
      {1440, 0, 0, 1000, 1440},
      {2880, 100, 200, 500, 1290},
      {1440, -50, 150, 2000, 2680},
      {10, 20, 30, 1000, -40},          // crops wider than the picture
      {1001, 0, 0, 999, 999},           // 999.999 truncated
      {-1001, 0, 0, 999, -999},         // toward zero
      // (2^31 - 1 + 2^32) x (2^32 - 1) / 1000 = 27670116099826909, narrowed
      {kMax, kMin, kMin, UINT32_MAX, static_cast<int32_t>(static_cast<uint32_t>(27670116099826909ULL))},
      {kMin, kMax, kMax, UINT32_MAX, static_cast<int32_t>(static_cast<uint32_t>(-27670116095531941LL))},
  };
  for (const Case& c : cases) {
    wordcommon::PictureState p;
    p.goalWidth = p.goalHeight = c.goal;
    p.crop[0] = p.crop[1] = c.cropA;
    p.crop[2] = p.crop[3] = c.cropB;
    p.scaleX = p.scaleY = c.scale;
    SoGraphicRef r = wordcommon::BlankGraphicRef();
    wordcommon::FillGraphicExtents(r, p, wordcommon::BorderFlavour::Word6);
    EXPECT_EQ(r.shownWidth, c.shown) << c.goal << " " << c.cropA << " " << c.cropB << " " << c.scale;
    EXPECT_EQ(r.shownHeight, c.shown);
  }
}

}  // namespace
