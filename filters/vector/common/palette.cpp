/*
 * Builds the default palette at compile time and hands out one shared constant table. Sixteen
 * fixed colours come first, then sixteen greys, then nine bands of 24 hues worked out from two
 * small tables, with black in the last eight entries. Four entries of the second band are
 * overwritten afterwards, so that step has to follow the band loop.
 */
#include "wpg/palette.hpp"

namespace wpg {

namespace {

constexpr Rgb kFirstSixteen[16] = {{0, 0, 0},     {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
                                   {170, 0, 0},   {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
                                   {85, 85, 85},  {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
                                   {255, 85, 85}, {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};
constexpr uint8_t kGreys[16] = {0, 21, 32, 47, 58, 69, 80, 96, 112, 128, 144, 160, 181, 202, 224, 255};

// Nine bands of 24 hues, each band from five levels; a hue names the level
// of red, green and blue.
constexpr uint8_t kBandLevels[9][5] = {{0, 64, 127, 191, 255},  {127, 159, 191, 223, 255}, {181, 197, 218, 234, 255},
                                       {0, 31, 58, 85, 112},    {58, 69, 85, 96, 112},     {80, 90, 96, 106, 112},
                                       {0, 16, 32, 48, 64},     {32, 42, 48, 58, 64},      {47, 48, 53, 63, 64}};
constexpr uint8_t kHues[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
                                  {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
                                  {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};

constexpr Palette MakeDefault() {
  Palette p{};
  for (size_t i = 0; i < 16; ++i) p[i] = kFirstSixteen[i];
  for (size_t i = 0; i < 16; ++i) p[16 + i] = {kGreys[i], kGreys[i], kGreys[i]};
  for (size_t band = 0; band < 9; ++band) {
    for (size_t hue = 0; hue < 24; ++hue) {
      const uint8_t* level = kBandLevels[band];
      // Entry 200 is band 7, hue 0, as 32 + 24 * 7 = 200; levels 0, 0 and 4 of that band give {32,
      // 32, 64}.
      p[32 + 24 * band + hue] = {level[kHues[hue][0]], level[kHues[hue][1]], level[kHues[hue][2]]};
    }
  }
  // The second band holds its ninth colour twice, and not its thirteenth.
  p[65] = {255, 127, 127};
  // The loop put this colour at 65; it moves one place up, as do the next two, and {255, 255, 127}
  // at 68 is lost.
  p[66] = {255, 159, 127};
  p[67] = {255, 191, 127};
  p[68] = {255, 223, 127};
  for (size_t i = 248; i < 256; ++i) p[i] = {0, 0, 0};
  return p;
}

constexpr Palette kDefault = MakeDefault();

}  // namespace

const Palette& DefaultPalette() { return kDefault; }

}  // namespace wpg
