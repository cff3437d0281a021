/*
 * Turns the raw numbers of a chart into direct colours, pen styles, a rounded value axis, the
 * place of its zero line and short number texts. ScaleAxis comes first: it rounds both ends to
 * whole steps and leaves a range that is never 0, which ZeroLine divides by. NumberText picks its
 * form from a step exponent such as the one ScaleAxis returns. No state is kept between calls.
 */
#include "chartmath.hpp"

#include <algorithm>
#include <cmath>

#include "sf/hostif.h"
#include "sf/readers.hpp"
#include "sheet/sheet.hpp"

namespace lotusos2::chart {

namespace {

// Digits are cut, not rounded; a value one binary place below its decimal
// (0.29 held as 0.28999…, 1.23 reached by scaling) keeps its digit.
constexpr double kNudge = 1e-9;

double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

double PowerOfTen(int n) {
  double v = 1;
  for (int i = 0; i < (n < 0 ? -n : n); ++i) v = n < 0 ? v / 10 : v * 10;
  return v;
}

// Appends the decimal digits of a whole magnitude (below 10^18).
int Digits(uint64_t m, char* out) {
  char d[24];
  int n = 0;
  // The body runs once even for 0, which gives one digit. Digits come out lowest first, so they
  // are reversed below; no closing zero is written.
  do {
    d[n++] = static_cast<char>('0' + m % 10u);
    m /= 10u;
  } while (m != 0);
  for (int i = 0; i < n; ++i) out[i] = d[n - 1 - i];
  return n;
}

// Converting a double too large for the integer type is undefined, so 10^18 and above become
// eighteen nines. Anything below 1, and NaN, gives 0.
uint64_t Whole(double v) { return v >= 1e18 ? uint64_t{999999999999999999u} : v >= 1 ? static_cast<uint64_t>(v) : 0u; }

// d.dd and the exponent mark: the first three truncated digits of m, a
// value from 1 up to 10.
int ThreeDigits(double m, char* out) {
  // The nudge can lift 9.999999999999 to 1000 hundredths; the cap keeps it at 9.99 instead of
  // 0.00.
  const uint64_t hundreds = std::min<uint64_t>(Whole(m * 100 * (1 + kNudge)), 999);
  out[0] = static_cast<char>('0' + hundreds / 100 % 10);
  out[1] = '.';
  out[2] = static_cast<char>('0' + hundreds / 10 % 10);
  out[3] = static_cast<char>('0' + hundreds % 10);
  return 4;
}

}  // namespace

uint32_t ColourFromIndex(int32_t value) {
  switch (value) {
    case 0: case -1: case -5: case -255: case -65537: case -65538: return 0x00000000u;
    case 1: return 0x00FF0000u;
    case 2: return 0x000000FFu;
    case 3: return 0x00FF00FFu;
    case 4: return 0x0000FF00u;
    case 5: return 0x00FFFF00u;
    case 6: return 0x0000FFFFu;
    case 7: return 0x00808080u;
    case 8: return 0x00202020u;
    case 9: return 0x00800000u;
    case 10: return 0x00000080u;
    case 11: return 0x00800080u;
    case 12: return 0x00008000u;
    case 13: return 0x00808000u;
    case 14: return 0x00008080u;
    case 15: return 0x00CCCCCCu;
    case -4: case -3: case -2: return 0x00FFFFFFu;
    // Any other value is 0x00RRGGBB and has its outer bytes swapped: 0x00123456 becomes
    // 0x00563412. The top byte is dropped.
    default: {
      const uint32_t v = static_cast<uint32_t>(value);
      return ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
    }
  }
}

uint16_t PenStyleOf(uint8_t style) {
  switch (style) {
    case 1: return SO_PEN_DOT;
    case 2: case 5: return SO_PEN_DASH;
    case 3: return SO_PEN_DASHDOT;
    case 4: case 6: return SO_PEN_DASHDOTDOT;
    case 8: return SO_PEN_NONE;
    case 0: case 7: case 9: case 255: return SO_PEN_SOLID;
    default: return style;
  }
}

AxisScale ScaleAxis(double maximum, double minimum) {
  maximum = Finite(maximum);
  minimum = Finite(minimum);
  if (maximum == 0 && minimum == 0) maximum = 1;
  AxisScale axis;
  axis.exponent = std::max(sf::DecimalExponent(maximum), sf::DecimalExponent(minimum));
  const double a = PowerOfTen(axis.exponent);
  auto end = [a](double v) {
    // Rounds the magnitude up, so both ends move away from 0: with a = 10, 47 becomes 50 and -12
    // becomes -20.
    const double q = std::ceil(std::fabs(v) / a);
    return Finite(v < 0 ? -a * q : a * q);
  };
  axis.maximum = end(maximum);
  axis.minimum = end(minimum);
  if (axis.maximum == axis.minimum) {
    if (axis.maximum > 0) {
      axis.minimum = 0;
    } else if (axis.maximum == 0) {
      axis.maximum = 1;
    } else {
      axis.maximum = 0;
    }
  }
  double t = (axis.maximum - axis.minimum) / a;
  // A zero or negative t would keep the doubling loop below from ending.
  if (!(t > 0) || !std::isfinite(t)) t = 4;
  while (t < 2) t *= 2;
  // Above ten steps a tick spans two, so odd ends move out to even multiples. With a = 10, 90 and
  // -50 become 100 and -60, giving 160 / 10 / 2 = 8 ticks.
  if (t > 10) {
    if (std::fmod(std::fabs(std::round(axis.maximum / a)), 2.0) == 1.0) axis.maximum += a;
    if (std::fmod(std::fabs(std::round(axis.minimum / a)), 2.0) == 1.0) axis.minimum -= a;
    t = (axis.maximum - axis.minimum) / a / 2;
  }
  if (!(t >= 1)) t = 1;
  if (t > 100) t = 100;
  axis.ticks = static_cast<int16_t>(t);
  axis.range = axis.maximum - axis.minimum;
  if (axis.range == 0 || !std::isfinite(axis.range)) axis.range = 1;
  return axis;
}

int16_t ZeroLine(const AxisScale& axis, int16_t lower, int16_t upper) {
  // With minimum -50, range 150, lower 300 and upper 0, this is 300 - 100 = 200.
  const double y = lower - axis.minimum * (static_cast<double>(upper) - lower) / axis.range;
  return sheet::SaturateToInt16(std::trunc(y));
}

int NumberText(double value, int16_t exponent, char* out) {
  double v = Finite(value);
  int n = 0;
  if (v == 0) {
    out[n++] = '0';
    out[n] = 0;
    return n;
  }
  if (v < 0) {
    out[n++] = '-';
    v = -v;
  }
  // Values of 10 or more with a very small step take the large form.
  if (exponent >= 8 || (exponent < -2 && v >= 10)) {
    int x = 0;
    // A finite double needs fewer than 400 steps, here and in the loop for small values.
    while (v >= 10 && x < 400) {
      v /= 10;
      ++x;
    }
    n += ThreeDigits(v, out + n);
    out[n++] = 'e';
    n += Digits(static_cast<uint64_t>(x), out + n);
  } else if (exponent >= -2) {
    n += Digits(Whole(v), out + n);
    // n counts the minus sign too: 12.5 gives 12.50, while 123.4 gives 123.
    if (n < 3) {
      // Capped at 99, as the whole part is already written and cannot take a carry.
      const uint64_t hundredths = std::min<uint64_t>(Whole(100 * (v - std::floor(v)) * (1 + kNudge)), 99);
      out[n++] = '.';
      out[n++] = static_cast<char>('0' + hundredths / 10 % 10);
      out[n++] = static_cast<char>('0' + hundredths % 10);
    }
  } else {
    // Scales up and counts the steps: 0.00123 takes three and gives 1.23e-3.
    int x = 0;
    while (!(v > 1) && x < 400) {
      v *= 10;
      ++x;
    }
    n += ThreeDigits(v, out + n);
    out[n++] = 'e';
    out[n++] = '-';
    n += Digits(static_cast<uint64_t>(x), out + n);
  }
  out[n] = 0;
  return n;
}

}  // namespace lotusos2::chart
