/*
 * Turns raw cell values and chart geometry into the integers and texts a chart is drawn with,
 * keeping no state between calls. Reals and RK values become integers scaled by a decimal
 * exponent, and their ranges per series go into RoundAxis, which sets the axis ends and step but
 * leaves the exponent to its caller. NumberText turns a scaled value back into text, so it must
 * get the exponent the value was scaled with. Its output buffers, like DateText's, are not
 * bounds-checked here.
 */
#include "chartmath.hpp"

#include <algorithm>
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
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  if (value > 2147483647.0) return 100000000;
  if (value < -2147483647.0) return -100000000;
  return static_cast<int32_t>(value);
}

}  // namespace

Box DrawingBox(int32_t x, int32_t y, int32_t dx, int32_t dy, const int32_t margins[4]) {
  // These are the far edges, x + dx and y + dy, so the 768 minimum applies to the sum and not to
  // dx or dy alone. The 64-bit sum cannot overflow.
  int64_t w = int64_t{x} + dx;
  int64_t h = int64_t{y} + dy;
  if (w < 768) w = 11136;
  if (h < 768) h = 6400;
  if (w > INT16_MAX || h > INT16_MAX) return Box{0, 3000, 4000, 0};
  return Box{N(int64_t{x} - margins[0]), N(h + margins[2]), N(w + margins[1]), N(int64_t{y} - margins[3])};
}

Box PlotArea(const Box& c) {
  Box p = c;
  // The order matters: each side is measured from the one already moved. For left 0 and right
  // 3500, left becomes 700, then right gives up a seventh of the remaining 2800 and becomes 3100.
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
  // An exponent of 0 covers zero and denormals, 0x7FF infinities and NaN.
  if (e == 0 || e == 0x7FF) return 0;
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return ToInteger(Scaled(value, exponent));
}

int32_t RkToInteger(uint32_t rk, int16_t exponent) {
  if ((rk & 2) != 0) {
    // The signed shift drops the two flag bits and keeps the sign of the 30-bit integer.
    const int32_t whole = static_cast<int32_t>(rk) >> 2;
    double value = Scaled(static_cast<double>(whole), exponent);
    if ((rk & 1) != 0) value /= 100.0;
    return ToInteger(value);
  }
  // The upper 30 bits are the top of a double whose other 34 bits are zero, so the value can go
  // through RealToInteger.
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
    // Stacked types add up the ends of the series; the others take the extremes, with the smallest
    // held at 0 or below so that the axis reaches down to zero.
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
  // n is one less than the number of digits in the span, which makes the first step the span's
  // leading power of ten: 437 gives n = 2 and step 100.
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
    // Kept unrounded, because a second rounding with the doubled step must start from the data's
    // ends.
    const int64_t top = largest;
    const int64_t bottom = smallest;
    const auto round = [&] {
      // A nonzero end moves outwards even when it is already a multiple: 400 at step 50 becomes
      // 450. Zero stays zero.
      largest = top != 0 ? (top / step + 1) * step : 0;
      smallest = bottom != 0 ? (bottom / step - 1) * step : 0;
    };
    round();
    // Holds the axis to about ten steps. Ends 437 and -100 start with step 50 and round to 450 and
    // -150, which is 12 steps; step 100 then gives 500 and -200.
    if ((largest - smallest) / step > 10) {
      step *= 2;
      round();
    }
  } else {
    // Spans below 10 keep step 1 and an unrounded smallest end. With no values at all the axis
    // runs from 0 to 1.
    largest = span <= 1 ? 1 : largest + 1;
  }
  axis.largest = largest;
  axis.smallest = smallest;
  axis.step = step;
}

}  // namespace excel::chart

namespace excel::chart {

namespace {

// Writes no terminator; callers append at the returned length. Zero still yields one digit.
size_t Digits(uint64_t v, char* out) {
  char tmp[24];
  size_t n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

int64_t Power10(int e) {
  // Stops at 10^18, the largest power of ten an int64_t holds.
  int64_t p = 1;
  for (int i = 0; i < e && i < 18; ++i) p *= 10;
  return p;
}

}  // namespace

size_t NumberText(int64_t v, NumberKind kind, int16_t exponent, bool currency, const uint8_t* real, char* out) {
  const int e = exponent;
  bool implied = false;
  char expSign = 0;
  int expValue = 0;
  if (e > 0 && e < 8) {
    // Rescales to exactly four decimals: 12345 at exponent 2 becomes 1234500, printed as 123.45
    // once trailing zeros are cut. Digits past the fourth decimal are lost.
    v = v * 10000 / Power10(e);
    implied = true;
  } else if (e >= 8) {
    expSign = '-';
    expValue = e;
  } else if (e < -3) {
    // Four digits move into the exponent: 50000 at exponent -5 becomes 5E+9.
    v /= 10000;
    expSign = '+';
    expValue = 4 - e;
  } else if (e < 0) {
    v *= Power10(-e);
  }
  if (v == 0) expSign = 0;
  const bool fromReal = currency && kind == NumberKind::DataLabel && e < 1 && real != nullptr;
  if (fromReal) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | real[i];
    const uint64_t x = bits >> 52 & 0x7FF;
    double value = 0;
    if (x != 0 && x != 0x7FF) std::memcpy(&value, &bits, sizeof value);
    // Half a cent away from zero, so that the truncating cast below rounds to the nearest cent.
    value = (value + (value < 0 ? -0.005 : 0.005)) * 100.0;
    value = std::clamp(value, -9e15, 9e15);
    v = static_cast<int64_t>(value);
  }
  const bool negative = v < 0;
  // Negating as unsigned keeps the lowest int64_t value defined.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char digits[24];
  size_t n = Digits(magnitude, digits);
  // The number without its sign: integer part and fraction.
  char integer[32];
  size_t ni = 0;
  char fraction[8];
  size_t nf = 0;
  if (implied) {
    char padded[32];
    // At least five digits leave one before the decimals: 5 at exponent 3 is 50 here, padded to
    // 00050 and printed as 0.005.
    const size_t pad = n < 5 ? 5 - n : 0;
    for (size_t i = 0; i < pad; ++i) padded[i] = '0';
    std::memcpy(padded + pad, digits, n);
    n += pad;
    ni = n - 4;
    std::memcpy(integer, padded, ni);
    nf = 4;
    std::memcpy(fraction, padded + ni, 4);
    while (nf > 0 && fraction[nf - 1] == '0') --nf;
  } else {
    ni = n;
    std::memcpy(integer, digits, n);
  }
  size_t len = 0;
  const bool money = currency && (kind == NumberKind::AxisLabel || kind == NumberKind::DataLabel);
  if (!money) {
    if (negative) out[len++] = '-';
    std::memcpy(out + len, integer, ni);
    len += ni;
    if (nf > 0) {
      out[len++] = '.';
      std::memcpy(out + len, fraction, nf);
      len += nf;
    }
  } else {
    char cents[2] = {'0', '0'};
    if (fromReal && !implied && ni >= 3) {
      cents[0] = integer[ni - 2];
      cents[1] = integer[ni - 1];
      ni -= 2;
    }
    if (negative) out[len++] = '(';
    out[len++] = '$';
    for (size_t i = 0; i < ni; ++i) {
      // Counts the digits still to come, so groups line up from the right: 1234567 gives
      // 1,234,567.
      if (i != 0 && (ni - i) % 3 == 0) out[len++] = ',';
      out[len++] = integer[i];
    }
    out[len++] = '.';
    if (nf > 0) {
      std::memcpy(out + len, fraction, nf);
      len += nf;
    } else {
      out[len++] = cents[0];
      out[len++] = cents[1];
    }
    if (negative) out[len++] = ')';
  }
  if (expSign != 0) {
    out[len++] = 'E';
    out[len++] = expSign;
    len += Digits(static_cast<uint64_t>(expValue), out + len);
  }
  out[len] = 0;
  return len;
}

int DateText(int32_t serial, char* out) {
  // 73050 is 12/31/99 of 2099; the plain every-fourth-year leap rule used below does not hold for
  // 2100.
  if (serial < 1 || serial >= 73051) return -1;
  int32_t y = serial / 365;
  // Leap days push a year's start past a multiple of 365, so the first days after that multiple
  // still belong to the year before: 366 divides to year 1 but is 12/31/00.
  if ((y + 3) / 4 >= serial % 365) --y;
  // Zero-based day of the year, after taking off one day for each leap year before y. Year 0
  // counts as leap, so serial 60 is 02/29/00.
  int32_t day = serial - 365 * y - (y > 0 ? (y - 1) / 4 + 1 : 0) - 1;
  static constexpr int32_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  for (; month < 11; ++month) {
    const int32_t length = kLengths[month] + (month == 1 && y % 4 == 0 ? 1 : 0);
    if (day < length) break;
    day -= length;
  }
  const int32_t parts[3] = {month + 1, day + 1, y % 100};
  size_t len = 0;
  for (int i = 0; i < 3; ++i) {
    if (i != 0) out[len++] = '/';
    if (parts[i] < 10) out[len++] = '0';
    len += Digits(static_cast<uint64_t>(parts[i] < 0 ? 0 : parts[i]), out + len);
  }
  out[len] = 0;
  return static_cast<int>(len);
}

}  // namespace excel::chart
