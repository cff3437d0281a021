#include "chartmath.hpp"

#include <cmath>

#include "sheet/sheet.hpp"

namespace excel::chart {

namespace {

int16_t N(int64_t v) { return sheet::SaturateToInt16(v); }

double Scaled(double value, int16_t exponent) {
  if (exponent > 0) return value * std::pow(10.0, exponent);
  if (exponent < 0) return value / std::pow(10.0, -exponent);
  return value;
}

int32_t ToInteger(double value) {
  if (std::isnan(value)) return 0;
  if (value > 2147483647.0) return 100000000;
  if (value < -2147483647.0) return -100000000;
  return static_cast<int32_t>(value);
}

}  // namespace

Box DrawingBox(int32_t x, int32_t y, int32_t dx, int32_t dy, const int32_t margins[4]) {
  int64_t w = int64_t{x} + dx;
  int64_t h = int64_t{y} + dy;
  if (w < 768) w = 11136;
  if (h < 768) h = 6400;
  if (w > INT16_MAX || h > INT16_MAX) return Box{0, 3000, 4000, 0};
  return Box{N(int64_t{x} - margins[0]), N(h + margins[2]), N(w + margins[1]), N(int64_t{y} - margins[3])};
}

Box PlotArea(const Box& c) {
  Box p = c;
  p.left = N(p.left + (int32_t{p.right} - p.left) / 5);
  p.right = N(p.right + (int32_t{p.left} - p.right) / 7);
  p.bottom = N(p.bottom + (int32_t{p.top} - p.bottom) / 7);
  p.top = N(p.top + (int32_t{p.bottom} - p.top) / 7);
  return p;
}

int32_t RealToInteger(const uint8_t bytes[8], int16_t exponent) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[i];
  const uint64_t e = bits >> 52 & 0x7FF;
  if (e == 0 || e == 0x7FF) return 0;
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return ToInteger(Scaled(value, exponent));
}

int32_t RkToInteger(uint32_t rk, int16_t exponent) {
  if ((rk & 2) != 0) {
    const int32_t whole = static_cast<int32_t>(rk) >> 2;
    double value = Scaled(static_cast<double>(whole), exponent);
    if ((rk & 1) != 0) value /= 100.0;
    return ToInteger(value);
  }
  const uint64_t bits = uint64_t{rk & 0xFFFFFFFCu} << 32;
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  const int32_t v = RealToInteger(bytes, exponent);
  return (rk & 1) != 0 ? v / 100 : v;
}

void RoundAxis(Axis& axis, const SeriesRange* series, uint16_t count, uint16_t type) {
  int64_t largest = 0;
  int64_t smallest = 0;
  bool found = false;
  for (uint16_t i = 0; i < count; ++i) {
    const SeriesRange& s = series[i];
    if (!s.found) continue;
    if (Stacks(type)) {
      largest = found ? largest + s.largest : s.largest;
      smallest = found ? smallest + s.smallest : s.smallest;
    } else if (!found) {
      largest = s.largest;
      smallest = s.smallest < 0 ? s.smallest : 0;
    } else {
      if (s.largest > largest) largest = s.largest;
      if (s.smallest < smallest) smallest = s.smallest;
    }
    found = true;
  }
  axis.found = found;
  const int64_t span = Stacks(type) ? largest + (smallest < 0 ? -smallest : smallest) : largest - smallest;
  int n = 0;
  for (int64_t q = span / 10; q != 0; q /= 10) ++n;
  int64_t step = 1;
  if (n > 0) {
    for (int i = 0; i < n; ++i) step *= 10;
    const int64_t q = largest / step;
    if (q < 2) {
      step /= 5;
    } else if (q < 5) {
      step /= 2;
    }
    if (step == 0) step = 1;
    const int64_t top = largest;
    const int64_t bottom = smallest;
    const auto round = [&] {
      largest = top != 0 ? (top / step + 1) * step : 0;
      smallest = bottom != 0 ? (bottom / step - 1) * step : 0;
    };
    round();
    if ((largest - smallest) / step > 10) {
      step *= 2;
      round();
    }
  } else {
    largest = span <= 1 ? 1 : largest + 1;
  }
  axis.largest = largest;
  axis.smallest = smallest;
  axis.step = step;
}

}  // namespace excel::chart
