// The arithmetic of a chart that depends on nothing but its numbers: the
// drawing rectangle from the CHART record, the plot area inside it, values
// as scaled integers, and the value axis over them.
#pragma once

#include <cstdint>
#include <cstring>

#include "sf/hostif.h"

namespace excel::chart {

struct Box {
  int16_t left = 0, top = 0, right = 0, bottom = 0;
};

// The drawing's rectangle (y upwards) from the CHART record's x, y, dx, dy
// and the sheet margins (left, right, top, bottom, whole units). Sizes
// below 768 become 11136 by 6400; a size past 16 bits gives 4000 by 3000.
Box DrawingBox(int32_t x, int32_t y, int32_t dx, int32_t dy, const int32_t margins[4]);
// The plot area: a fifth of the width off the left, sevenths off the
// other sides.
Box PlotArea(const Box& chart);

// An 8-byte real as an integer scaled by 10^exponent: 0 for the special
// values (exponent bits all 0 or all 1); a magnitude past 2147483647 gives
// +-100000000; else truncated.
int32_t RealToInteger(const uint8_t bytes[8], int16_t exponent);
// An RK value the same way (bit 1: an integer in the upper 30 bits; bit 0:
// hundredths).
int32_t RkToInteger(uint32_t rk, int16_t exponent);

// The value range of one series at one decimal exponent.
struct SeriesRange {
  int64_t largest = 0;
  int64_t smallest = 0;
  int64_t sum = 0;  // of the values' magnitudes
  bool found = false;
};

struct Axis {
  int64_t largest = 0;
  int64_t smallest = 0;
  int64_t step = 1;
  int16_t exponent = 0;
  bool found = false;  // any value in a series
};

inline constexpr int16_t kLowestExponent = -99;
inline constexpr int16_t kHighestExponent = 99;
inline constexpr int64_t kLargestStep = 100000;
inline constexpr int64_t kMaxValueLabels = 1000;

// Chart types whose axis runs over the series' sums.
constexpr bool Stacks(uint16_t type) { return type == 8 || type == 2 || type == 3; }

// Steps 2 and 3 of the axis: the span, the step and the rounded ends from
// the series' ranges.
void RoundAxis(Axis& axis, const SeriesRange* series, uint16_t count, uint16_t type);

// The whole axis: `scan(exponent, series)` fills the `count` series'
// ranges at a decimal exponent (the pass over the data cells); the
// exponent is raised while every value is a small fraction and lowered
// while the step is too large.
template <class Scan>
Axis FinishAxis(Scan&& scan, SeriesRange* series, uint16_t count, uint16_t type) {
  Axis axis;
  const auto redo = [&](int16_t exponent) {
    for (uint16_t i = 0; i < count; ++i) series[i] = SeriesRange{};
    scan(exponent, series);
    axis = Axis{};
    axis.exponent = exponent;
    RoundAxis(axis, series, count, type);
  };
  redo(0);
  if (axis.largest < 10 && axis.smallest > -10 && axis.step < 10 && axis.found) {
    do {
      if (axis.smallest <= -10) break;
      if (axis.exponent >= kHighestExponent) {
        redo(0);
        axis.largest = 10;
        break;
      }
      redo(static_cast<int16_t>(axis.exponent + 1));
    } while (axis.largest <= 9);
    if (axis.step <= 0) axis.step = 1;
    axis.largest = (axis.largest + axis.step - 1) / axis.step * axis.step;
  } else {
    if (axis.step == 0) axis.step = 1;
    while (axis.step > kLargestStep && axis.exponent > kLowestExponent) {
      redo(static_cast<int16_t>(axis.exponent - 1));
      if (axis.step == 0) axis.step = 1;
    }
  }
  if (axis.step <= 0) axis.step = 1;
  return axis;
}

// Labels of the value axis, from the smallest to the largest value: at
// most kMaxValueLabels.
inline int64_t ValueLabelCount(const Axis& axis) {
  const int64_t range = axis.largest - axis.smallest;
  const int64_t step = axis.step > 0 ? axis.step : 1;
  const int64_t n = range < 0 ? 1 : range / step + 1;
  return n > kMaxValueLabels ? kMaxValueLabels : n;
}

}  // namespace excel::chart

namespace excel::chart {

// What a number text labels.
enum class NumberKind : uint8_t { AxisLabel = 1, CellValue = 2, DataLabel = 3 };

// The text of a scaled value v (the value times 10^exponent): four implied
// decimals for exponents 1 to 7, an exponent part ("E-9", "E+6") past them,
// currency with cents, thousands separators and parentheses when the
// chart's values are currency. `real` is the cell's own value for a
// currency data label at exponents below 1. `out` holds at least 48
// bytes; the text's length is returned.
size_t NumberText(int64_t v, NumberKind kind, int16_t exponent, bool currency, const uint8_t* real, char* out);

// Month/day/year of a serial date in the 1900 system ("01/01/00" for
// 36526), the year modulo 100; -1 for serials outside 1 to 73050. `out`
// holds at least 12 bytes.
int DateText(int32_t serial, char* out);

}  // namespace excel::chart
