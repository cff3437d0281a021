/*
 * Checks the whole-number arithmetic behind a chart: cell values to integers, the drawing box and
 * plot area, the value axis, and the text of numbers and dates. A shared power of ten runs through
 * it: a value is multiplied by 10 to the exponent and cut to an integer, the axis is chosen from
 * such integers, and the label text applies the same exponent in reverse. AxisOf joins the first
 * two steps by handing FinishAxis a scan that converts each value with RealToInteger. The tests
 * are tables of cases that share no state, so they can run in any order.
 */
#include "chartmath.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace excel::chart;

// RealToInteger takes the eight raw bytes of a real and not a double, so the tests pass the
// value's memory image, in the byte order of the machine.
std::array<uint8_t, 8> Bytes(double v) {
  std::array<uint8_t, 8> b{};
  std::memcpy(b.data(), &v, 8);
  return b;
}

TEST(ChartMath, RealToInteger) {
  struct Case {
    double value;
    int16_t exponent;
    int32_t want;
  };
  // The result is value * 10^exponent, cut towards zero: 0.25 at exponent 1 is 2.5 and gives 2,
  // and -3.5 gives -3. 2147483647 still passes unchanged, but anything beyond 32 bits becomes
  // 100000000 with its sign, so a larger input can give a smaller result. Infinity, NaN and the
  // denormal 5e-320 give 0.
  const Case cases[] = {
      {47.9, 0, 47},          {-3.5, 0, -3},           {0.25, 1, 2},      {0.25, 2, 25},
      {1234.0, -2, 12},       {3e9, 0, 100000000},     {-3e9, 0, -100000000},
      {2147483647.0, 0, 2147483647}, {1.0, 99, 100000000}, {5.0, -99, 0},
      {std::numeric_limits<double>::infinity(), 0, 0}, {std::nan(""), 0, 0}, {5e-320, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RealToInteger(Bytes(c.value).data(), c.exponent), c.want) << c.value;
}

TEST(ChartMath, RkToInteger) {
  struct Case {
    uint32_t rk;
    int16_t exponent;
    int32_t want;
  };
  uint64_t bits = 0;
  const double oneAndHalf = 1.5;
  std::memcpy(&bits, &oneAndHalf, 8);
  // An RK real keeps only the upper half of the double, and its two lowest bits are flags. 1.5 has
  // zeros in those bits and in its lower half, so nothing is lost.
  const auto real = static_cast<uint32_t>(bits >> 32);
  // Bit 1 marks an integer in the upper 30 bits and bit 0 a division by 100. So 1234 with both
  // flags is 12.34 and gives 12, and 1.5 with bit 0 at exponent 2 is 0.015 * 100 = 1.5 and gives
  // 1. The exponent is applied before the cut: 1.5 at exponent 1 is 15, not 10.
  const Case cases[] = {
      {(12u << 2) | 2, 0, 12},   {(12u << 2) | 2, 1, 120}, {(1234u << 2) | 3, 0, 12},
      {static_cast<uint32_t>(-8 * 4) | 2, 0, -8}, {real, 0, 1}, {real, 1, 15}, {real | 1, 2, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(RkToInteger(c.rk, c.exponent), c.want) << c.rk;
}

TEST(ChartMath, DrawingBox) {
  const int32_t none[4] = {};
  const int32_t margins[4] = {1, 2, 3, 4};  // left, right, top, bottom
  struct Case {
    int32_t x, y, dx, dy;
    const int32_t* margins;
    Box want;
  };
  // Margins widen the box on all sides: left 100 - 1, top 1200 + 3, right 2100 + 2, bottom 200 -
  // 4. The wanted Box lists left, top, right, bottom, which is not the order of the margins. One
  // size out of range replaces both, as the last case shows with an ordinary dx of 1000.
  const Case cases[] = {
      {10, 20, 700, 700, none, {10, 6400, 11136, 20}},     // below 768: 11136 by 6400
      {100, 200, 2000, 1000, none, {100, 1200, 2100, 200}},
      {100, 200, 2000, 1000, margins, {99, 1203, 2102, 196}},
      {0, 0, 40000, 1000, none, {0, 3000, 4000, 0}},       // past 16 bits
      {0, 0, 1000, 0x7FFFFFFF, none, {0, 3000, 4000, 0}},
  };
  for (const Case& c : cases) {
    const Box b = DrawingBox(c.x, c.y, c.dx, c.dy, c.margins);
    EXPECT_EQ(b.left, c.want.left) << c.dx;
    EXPECT_EQ(b.top, c.want.top) << c.dx;
    EXPECT_EQ(b.right, c.want.right) << c.dx;
    EXPECT_EQ(b.bottom, c.want.bottom) << c.dx;
  }
}

TEST(ChartMath, PlotArea) {
  // left 0 + 11136/5 = 2227; right 11136 + (2227 - 11136)/7 = 9864;
  // bottom 0 + 6400/7 = 914; top 6400 + (914 - 6400)/7 = 5617.
  const Box p = PlotArea(Box{0, 6400, 11136, 0});
  // The order matters, since right is computed from the new left and top from the new bottom. The
  // divisions cut towards zero: -8909 / 7 is -1272, which gives 9864, where rounding down would
  // give 9863.
  EXPECT_EQ(p.left, 2227);
  EXPECT_EQ(p.right, 9864);
  EXPECT_EQ(p.bottom, 914);
  EXPECT_EQ(p.top, 5617);
}

// One series per list; the scan scales the values by the exponent.
Axis AxisOf(const std::vector<std::vector<double>>& values, uint16_t type) {
  std::vector<SeriesRange> series(values.size());
  // The scan adds to whatever out already holds, so the entries must be cleared before it is run
  // again with another exponent.
  const auto scan = [&](int16_t exponent, SeriesRange* out) {
    for (size_t i = 0; i < values.size(); ++i) {
      for (double v : values[i]) {
        const int32_t n = RealToInteger(Bytes(v).data(), exponent);
        SeriesRange& s = out[i];
        // The first value sets both ends. Starting from 0 instead would give a series of only
        // negative values a largest value of 0.
        if (!s.found) {
          s.largest = s.smallest = n;
          s.found = true;
        } else {
          s.largest = std::max<int64_t>(s.largest, n);
          s.smallest = std::min<int64_t>(s.smallest, n);
        }
        // The sum is of absolute values, and the value is widened to 64 bits before it is negated.
        s.sum += n < 0 ? -int64_t{n} : n;
      }
    }
  };
  return FinishAxis(scan, series.data(), static_cast<uint16_t>(series.size()), type);
}

TEST(ChartMath, ValueAxis) {
  struct Case {
    std::vector<std::vector<double>> values;
    uint16_t type;
    int64_t largest, smallest, step;
    int16_t exponent;
    int64_t labels;
  };
  // The ends move outwards to a multiple of the step, and a value already on one moves a full step
  // further: 20 becomes 30 and -30 becomes -40 with step 10. The label count is (largest -
  // smallest) / step + 1, here 70 / 10 + 1 = 8. In the last case 600000 at exponent -4 stands for
  // 6e9, one step above the 5e9 in the data.
  const Case cases[] = {
      {{{3, 47, 12}}, 0, 50, 0, 5, 0, 11},
      // Small fractions raise the exponent: at 1 the values are 1..9,
      // n = 0 and the largest becomes 9 + 1.
      {{{0.1, 0.5, 0.9}}, 0, 10, 0, 1, 1, 11},
      {{{-30, 20}}, 0, 30, -40, 10, 0, 8},
      // Stacked columns run over the sums of the series' ends: 70 and 30,
      // span 100.
      {{{10, 40}, {20, 30}}, 2, 80, 0, 20, 0, 5},
      // No values at all: the axis is 0..1.
      {{{}}, 0, 1, 0, 1, 0, 2},
      {{}, 4, 1, 0, 1, 0, 2},
      // A step above 100000 lowers the exponent until it fits (5e9 is past
      // the 32 bits: 1e8 at exponent 0).
      {{{0, 5e9}}, 4, 600000, 0, 100000, -4, 7},
  };
  for (const Case& c : cases) {
    const Axis a = AxisOf(c.values, c.type);
    EXPECT_EQ(a.largest, c.largest) << c.values.size() << " " << c.type;
    EXPECT_EQ(a.smallest, c.smallest) << c.largest;
    EXPECT_EQ(a.step, c.step) << c.largest;
    EXPECT_EQ(a.exponent, c.exponent) << c.largest;
    EXPECT_EQ(ValueLabelCount(a), c.labels) << c.largest;
  }
}

TEST(ChartMath, ExponentStopsAtItsBounds) {
  // Values too small for any exponent up to 99: the exponent returns to 0
  // and the axis runs to 10.
  const Axis tiny = AxisOf({{1e-200}}, 0);
  EXPECT_EQ(tiny.exponent, 0);
  EXPECT_EQ(tiny.largest, 10);
  EXPECT_GE(tiny.step, 1);
  // The lowering never goes past -99.
  const Axis huge = AxisOf({{1e300, -1e300}}, 0);
  EXPECT_GE(huge.exponent, kLowestExponent);
  EXPECT_GE(huge.step, 1);
  EXPECT_LE(ValueLabelCount(huge), kMaxValueLabels);
}

}  // namespace

namespace {

TEST(ChartMath, NumberText) {
  using excel::chart::NumberKind;
  using excel::chart::NumberText;
  struct Case {
    int64_t v;
    NumberKind kind;
    int16_t exponent;
    bool currency;
    const char* want;
  };
  // The value shown is v / 10^exponent, with trailing zeros dropped: 10 at exponent 1 is 1. For
  // 120000 at -5 that is 1.2e10, written 12E+9. Currency applies to axis labels but not to cell
  // values, so 999 stays plain.
  const Case cases[] = {
      {50, NumberKind::AxisLabel, 0, false, "50"},
      {-7, NumberKind::CellValue, 0, false, "-7"},
      {0, NumberKind::AxisLabel, 0, false, "0"},
      // Four implied decimals: 5 at exponent 1 is 0.5; 12345 at 2 is 123.45.
      {5, NumberKind::AxisLabel, 1, false, "0.5"},
      {12345, NumberKind::AxisLabel, 2, false, "123.45"},
      {10, NumberKind::AxisLabel, 1, false, "1"},
      {-25, NumberKind::AxisLabel, 3, false, "-0.025"},
      // Past them an exponent part; 0 has none.
      {3, NumberKind::AxisLabel, 9, false, "3E-9"},
      {0, NumberKind::AxisLabel, 9, false, "0"},
      {120000, NumberKind::AxisLabel, -5, false, "12E+9"},
      {12, NumberKind::AxisLabel, -2, false, "1200"},
      // The 64-bit value: 4e9 at exponent -3 is past 32 bits.
      {4000000, NumberKind::CellValue, -3, false, "4000000000"},
      // Currency: cents, thousands, parentheses.
      {1234567, NumberKind::AxisLabel, 0, true, "$1,234,567.00"},
      {-1500, NumberKind::AxisLabel, 0, true, "($1,500.00)"},
      {25, NumberKind::AxisLabel, 1, true, "$2.5"},
      {999, NumberKind::CellValue, 0, true, "999"},
  };
  for (const Case& c : cases) {
    char out[48];
    const size_t n = NumberText(c.v, c.kind, c.exponent, c.currency, nullptr, out);
    // The text is taken by the returned length, so this test doesn't depend on a terminating zero.
    EXPECT_EQ(std::string(out, n), c.want) << c.v << " e=" << c.exponent;
  }
}

TEST(ChartMath, CurrencyDataLabelsTakeTheCellsReal) {
  using excel::chart::NumberKind;
  struct Case {
    double real;
    const char* want;
  };
  const Case cases[] = {{1234.567, "$1,234.57"}, {-2.5, "($2.50)"}, {0.05, "$5.00"},
                        {std::numeric_limits<double>::infinity(), "$0.00"}};
  for (const Case& c : cases) {
    char out[48];
    const auto bytes = Bytes(c.real);
    // The integer argument is 0 in every case, yet amounts come out, so the text is made from the
    // cell's real. That keeps the cents: 1234.567 is rounded to 1,234.57.
    const size_t n = excel::chart::NumberText(0, NumberKind::DataLabel, 0, true, bytes.data(), out);
    EXPECT_EQ(std::string(out, n), c.want) << c.real;
  }
}

TEST(ChartMath, DateText) {
  struct Case {
    int32_t serial;
    const char* want;
  };
  // Serial 60 is 29 February 1900, a day the calendar never had but the serial numbering counts.
  // That makes 1900 a year of 366 days, so 61 is 1 March and 367 is 1 January 1901. The year has
  // two digits, so 1 and 36526 give the same text.
  const Case cases[] = {{1, "01/01/00"},      {60, "02/29/00"},  {61, "03/01/00"},   {366, "12/31/00"},
                        {367, "01/01/01"},    {36526, "01/01/00"}, {36891, "12/31/00"}, {73050, "12/31/99"},
                        {34000, "01/31/93"}};
  for (const Case& c : cases) {
    char out[12];
    ASSERT_GT(excel::chart::DateText(c.serial, out), 0) << c.serial;
    EXPECT_STREQ(out, c.want) << c.serial;
  }
  char out[12];
  // 73050, the last day of 2099, is the highest serial accepted. Zero, negative numbers and
  // anything from 73051 on are expected to give -1.
  for (int32_t bad : {0, -5, 73051}) EXPECT_EQ(excel::chart::DateText(bad, out), -1) << bad;
}

}  // namespace
