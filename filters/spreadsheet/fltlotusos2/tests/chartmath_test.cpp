// The chart arithmetic: colours and pen styles of the chart records, the
// axis scaling and the number texts.
#include "chartmath.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using lotusos2::chart::AxisScale;
using lotusos2::chart::ColourFromIndex;
using lotusos2::chart::NumberText;
using lotusos2::chart::PenStyleOf;
using lotusos2::chart::ScaleAxis;
using lotusos2::chart::ZeroLine;

std::string Text(double v, int16_t e) {
  char out[64];
  const int n = NumberText(v, e, out);
  EXPECT_EQ(static_cast<size_t>(n), std::string(out).size());
  return out;
}

TEST(LotusOs2ChartMath, NumberTexts) {
  struct Case {
    double value;
    int16_t exponent;
    const char* text;
  };
  const Case cases[] = {
      {12, 0, "12.00"},          {123, 0, "123"},          {-12, 0, "-12"},        {0.5, 0, "0.50"},
      {0, 4, "0"},               {25, 2, "25.00"},         {7.125, -2, "7.12"},    {1234567, 7, "1234567"},
      {1234567890, 9, "1.23e9"}, {5, 8, "5.00e0"},         {-250, 9, "-2.50e2"},   {0.0123, -3, "1.23e-2"},
      {-0.5, -5, "-5.00e-1"},    {3, -3, "3.00e-0"},   {0.29, 0, "0.29"},
      // 10 or more with a very small step: the large form.
      {25, -3, "2.50e1"},
      // Not finite: 0.
      {std::numeric_limits<double>::infinity(), 0, "0"},
      {std::numeric_limits<double>::quiet_NaN(), 9, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.value, c.exponent), c.text) << c.value << " e=" << c.exponent;
  // Very large and very small magnitudes end.
  EXPECT_EQ(Text(1.5e300, 9), "1.50e300");
  EXPECT_EQ(Text(1.5e-300, -3), "1.50e-300");
}

TEST(LotusOs2ChartMath, AxisScaling) {
  struct Case {
    double maximum, minimum;
    double axisMaximum, axisMinimum;
    int16_t exponent, ticks;
  };
  const Case cases[] = {
      {870, 0, 900, 0, 2, 9},        // values 0.2 to 870 (the minimum starts at 0)
      {0, 0, 1, 0, 0, 2},            // nothing: the maximum is 1, one step doubled
      {5, 5, 5, 0, 0, 5},            // equal ends: the minimum becomes 0
      {0, -35, 0, -40, 1, 4},        // negative values
      {1500, -1300, 2000, -2000, 3, 4},
      {95, 0, 100, 0, 1, 10},
      {15, -95, 20, -100, 1, 6},     // 12 ticks: halved (both ends even multiples)
      {25, -95, 40, -100, 1, 7},     // 13 ticks: the odd end widened, then halved
  };
  for (const Case& c : cases) {
    const AxisScale a = ScaleAxis(c.maximum, c.minimum);
    EXPECT_DOUBLE_EQ(a.maximum, c.axisMaximum) << c.maximum << " " << c.minimum;
    EXPECT_DOUBLE_EQ(a.minimum, c.axisMinimum) << c.maximum << " " << c.minimum;
    EXPECT_EQ(a.exponent, c.exponent) << c.maximum << " " << c.minimum;
    EXPECT_EQ(a.ticks, c.ticks) << c.maximum << " " << c.minimum;
    EXPECT_NE(a.range, 0);
  }
  const AxisScale odd = ScaleAxis(std::numeric_limits<double>::infinity(), std::nan(""));
  EXPECT_DOUBLE_EQ(odd.maximum, 1);
  EXPECT_GE(odd.ticks, 1);
  EXPECT_LE(odd.ticks, 100);
}

TEST(LotusOs2ChartMath, ZeroLine) {
  EXPECT_EQ(ZeroLine(ScaleAxis(870, 0), 621, 1379), 621);
  EXPECT_EQ(ZeroLine(ScaleAxis(40, -20), 0, 600), 200);
}

TEST(LotusOs2ChartMath, ColoursAndPenStyles) {
  struct Colour {
    int32_t value;
    uint32_t colour;
  };
  const Colour colours[] = {{0, 0x000000},       {-1, 0},         {-65538, 0},     {1, 0xFF0000},
                            {2, 0x0000FF},       {6, 0x00FFFF},   {8, 0x202020},   {15, 0xCCCCCC},
                            {-2, 0xFFFFFF},      {-4, 0xFFFFFF},  {0x123456, 0x563412},
                            {static_cast<int32_t>(0xFF102030u), 0x302010}};
  for (const Colour& c : colours) EXPECT_EQ(ColourFromIndex(c.value), c.colour) << c.value;
  const uint8_t bytes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 200, 255};
  const uint16_t styles[] = {0, 2, 1, 3, 4, 1, 4, 0, 5, 0, 10, 200, 0};
  for (size_t i = 0; i < sizeof bytes; ++i) EXPECT_EQ(PenStyleOf(bytes[i]), styles[i]) << int{bytes[i]};
}

}  // namespace
