// Lotus release 3 to 5 charts: the chart data cells, the value scale and
// the texts of numbers and dates.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chart.hpp"
#include "chartkit/chartkit.hpp"
#include "sheet/sheet.hpp"

namespace lotus3 {

namespace {

// Every scaling loop ends after this many steps (a power of ten beyond
// them is infinite or zero in a double anyway).
constexpr int kMostPowers = 400;

// ReadChartCell puts this in chart.x before it looks at a record, so the value of an earlier cell
// can't linger when the next record holds no number.
constexpr double kNotRead = 0;

// Sign and exponent bits all set mark a real that holds no ordinary number; the callers here store
// 0 for it instead of decoding it.
bool IsSpecial(const uint8_t* real) { return real[8] == 0xFF && real[9] == 0xFF; }

// The value of a 10-byte real with its exponent clamped as the chart sees
// it: beyond +-308 the exponent counts as 0.
double ChartValue(const uint8_t* real) {
  // The bytes are little-endian and the top bit of the significand is its whole part, hence the 63
  // taken off the exponent. For 1.0 the significand is 2^63 and the exponent word 16383, so e is 0
  // and the result 2^63 * 2^-63 = 1.
  uint64_t significand = 0;
  for (int i = 7; i >= 0; --i) significand = (significand << 8) | real[i];
  int e = (WordAt(real + 8) & 0x7FFF) - 16383;
  // The limit applies to the binary exponent, not to a decimal one. A value outside it keeps its
  // significand and sign, so a normalized one ends up between 1 and 2 in size.
  if (e < -308 || e > 308) e = 0;
  const double magnitude = std::ldexp(static_cast<double>(significand), e - 63);
  return (real[9] & 0x80) != 0 ? -magnitude : magnitude;
}

// x times 10^p (divided by 10^-p for a negative p).
double Scaled(double x, int32_t p) { return p >= 0 ? x * PowerOfTen(p) : x / PowerOfTen(-p); }

// Cuts toward zero, so -2.7 gives -2, whereas the floor in ScaledCellValue would give -3.
int32_t Trunc32(double v) { return sheet::SaturateToInt32(std::trunc(v)); }

// The negation is done in unsigned arithmetic, so the lowest int32_t gives 2147483648 without
// signed overflow.
uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// The decimal digits of a magnitude; gives their count.
int Digits(uint32_t m, char* out) {
  // A 32-bit magnitude has at most ten digits. The loop runs once even for 0, which gives "0", and
  // no ending zero is written, so callers must end the text themselves.
  char d[12];
  int n = 0;
  do {
    d[n++] = static_cast<char>('0' + m % 10u);
    m /= 10u;
  } while (m != 0);
  for (int i = 0; i < n; ++i) out[i] = d[n - 1 - i];
  return n;
}

}  // namespace

double PowerOfTen(int32_t n) {
  // The limit is applied before the sign is turned, so even the lowest int32_t can be negated.
  // Negative powers multiply by 0.1, which is inexact; Scaled divides by a positive power instead
  // to avoid that error.
  const int32_t count = std::min<int32_t>(n < 0 ? -std::max(n, -kMostPowers) : n, kMostPowers);
  const double factor = n < 0 ? 0.1 : 10.0;
  double v = 1;
  for (int32_t i = 0; i < count; ++i) v *= factor;
  return v;
}

// Leaves the unscaled value in chart.x as a side effect, and ChartNumberText reads it from there,
// so the two are called in this order.
int32_t ScaleExtendedReal(Doc& d, const uint8_t* real) {
  const double x = ChartValue(real);
  d.state.chart.x = x;
  if (x == 0) return 0;
  const double product = std::trunc(Scaled(x, d.section.power));
  // The negated comparison also catches an infinite product or one that is no number, which a
  // plain "greater than" would partly miss. The conversion below is then always in range.
  if (!(std::fabs(product) <= 2147483647.0)) return x < 0 ? -100000000 : 100000000;
  return static_cast<int32_t>(product);
}

// Both ends of the rows and columns belong to the range, and the cell must lie on the range's
// first sheet.
bool InRange(const ChartRange& r, const ChartCell& c) {
  return c.row >= r.firstRow && c.row <= r.lastRow && c.column >= r.firstColumn && c.column <= r.lastColumn &&
         c.sheet == r.firstSheet;
}

// Counts down each column before going to the next, from 0. With rows 2 to 4 and columns 1 to 2,
// the cell in row 3, column 2 gives 1 * 3 + 1 = 4. The cell must already have passed InRange, or
// the index can be negative or too large.
int32_t CategoryIndex(const ChartRange& r, const ChartCell& c) {
  return (int32_t{c.column} - r.firstColumn) * (int32_t{r.lastRow} - r.firstRow + 1) + (int32_t{c.row} - r.firstRow);
}

int32_t ScaledCellValue(const ChartModel& m, uint8_t type, double x) {
  // Small numbers skip the ceiling of 1000000 that applies to the other types below. Both paths
  // round down, so -2.5 becomes -3.
  if (type == kSmallNumber) return sheet::SaturateToInt32(std::floor(Scaled(x, m.power)));
  const double scaled = x == 0 ? 0.0 : Scaled(x, m.power);
  return scaled > 1000000 ? 1000000 : sheet::SaturateToInt32(std::floor(scaled));
}

// Stores every cell record with an address, texts included, because FindCell looks up label
// positions in the same list. The reader is put back where it was.
void GatherChartCells(Doc& d) {
  State& s = d.state;
  auto& cells = s.chart.cells;
  cells.clear();
  s.chart.cellsComplete = false;
  Reader& r = s.reader;
  const uint32_t here = r.Tell();
  r.Seek(s.firstCell);
  Header h;
  // Complete unless the cap stops the gathering: a file that ends without
  // its end record (or in a damaged header) has no cells beyond, and a walk
  // of the file for every category would read it again and again.
  bool complete = true;
  while (r.ReadHeader(h)) {
    if (h.type == kEof) break;
    if (IsCellRecord(h.type) && h.length >= 4) {
      if (cells.size() >= kMostCachedCells) {
        complete = false;
        break;
      }
      // Four address bytes and a 10-byte real fill this buffer. The bytes a short record lacks
      // stay zero.
      uint8_t body[14] = {};
      const uint32_t n = std::min<uint32_t>(h.length, sizeof body);
      for (uint32_t i = 0; i < n; ++i) body[i] = static_cast<uint8_t>(r.Byte());
      State::Chart::CachedCell c{h.start, WordAt(body), body[2], body[3], static_cast<uint8_t>(h.type), false, 0.0};
      if (h.type == kSmallNumber) {
        const uint16_t w = WordAt(body + 4);
        // An even word holds twice the number, an odd one holds it above its low four bits: 14
        // gives 7, and 81 (0x51) gives 5. The signed casts keep negative numbers negative.
        c.x = (w & 1) == 0 ? static_cast<int16_t>(w) / 2 : static_cast<int16_t>(w) >> 4;
      } else if (h.type == kNumber || h.type == kFormula) {
        c.special = IsSpecial(body + 4);
        c.x = c.special ? 0.0 : ChartValue(body + 4);
      }
      cells.push_back(c);
    }
    if (!r.Seek(h.End())) break;  // the end of the data
  }
  if (complete) {
    s.chart.cellsComplete = true;
  } else {
    // A partial list would hide the cells after the cap, so it is dropped whole. cellsComplete
    // stays false, and CellWalk and FindCell read the records instead.
    cells.clear();
    cells.shrink_to_fit();
  }
  r.Seek(here);
}

CellWalk::CellWalk(Doc& d) : d_(d), cached_(d.state.chart.cellsComplete) {
  // Without the cache the walk runs on the shared reader, so code that seeks between two calls of
  // Next must restore the position. The walk itself doesn't restore it at the end.
  if (!cached_) d.state.reader.Seek(d.state.firstCell);
}

bool CellWalk::Next(ChartCell& cell) {
  State& s = d_.state;
  if (!cached_) {
    for (CellRead got; (got = ReadChartCell(d_, cell)) != CellRead::End;) {
      if (got == CellRead::Value) return true;
    }
    return false;
  }
  const auto& cells = s.chart.cells;
  while (at_ < cells.size()) {
    const State::Chart::CachedCell& c = cells[at_++];
    if (c.type != kNumber && c.type != kFormula && c.type != kSmallNumber) continue;
    cell = ChartCell{c.row, c.sheet, c.column};
    s.chart.x = c.x;
    // The cache keeps only the unscaled value. The scaled one is worked out here, so each walk
    // uses the power of ten in force at that time.
    s.chart.v = c.special ? 0 : ScaledCellValue(d_.section, c.type, c.x);
    return true;
  }
  return false;
}

// Only a Value result fills the cell; for Other and End it is left as it was. A special real still
// counts as a Value, with both numbers 0.
CellRead ReadChartCell(Doc& d, ChartCell& cell) {
  State& s = d.state;
  Reader& r = s.reader;
  s.chart.x = kNotRead;
  s.chart.v = 0;
  Header h;
  if (!r.ReadHeader(h) || h.type == kEof) return CellRead::End;
  uint8_t body[16] = {};
  CellRead result = CellRead::Other;
  if ((h.type == kNumber || h.type == kFormula || h.type == kSmallNumber) && h.length >= 4) {
    const uint32_t n = std::min<uint32_t>(h.length, sizeof body);
    for (uint32_t i = 0; i < n; ++i) body[i] = static_cast<uint8_t>(r.Byte());
    cell = ChartCell{WordAt(body), body[2], body[3]};
    result = CellRead::Value;
    if (h.type == kSmallNumber) {
      const uint16_t w = WordAt(body + 4);
      s.chart.x = (w & 1) == 0 ? static_cast<int16_t>(w) / 2 : static_cast<int16_t>(w) >> 4;
      s.chart.v = ScaledCellValue(d.section, kSmallNumber, s.chart.x);
    } else if (!IsSpecial(body + 4)) {
      s.chart.x = ChartValue(body + 4);
      s.chart.v = ScaledCellValue(d.section, static_cast<uint8_t>(h.type), s.chart.x);
    }
  }
  r.Seek(h.End());
  return result;
}

void ComputeValueScale(Doc& d) {
  State& s = d.state;
  ChartModel& m = d.section;
  const int count = std::min<int>(m.seriesCount, kChartSeries);
  for (int k = 0; k < count; ++k) {
    ChartSeries& series = m.series[k];
    series.scaledMaximum = -32000;
    series.scaledMinimum = 32000;
    series.maximum = 0;
    series.minimum = 0;
    series.sum = 0;
    series.scaledSum = 0;
  }
  // Both extremes start at 0, so the scale always takes in zero: data from 20 to 37 still gives a
  // minimum of 0.
  double maximum = 0;
  double minimum = 0;
  ChartCell c;
  for (CellWalk walk(d); walk.Next(c);) {
    // The box encloses the ranges of all series. Any number inside it widens the overall extremes,
    // even one that lies between two ranges; the loop below sorts out which series it belongs to.
    if (c.row < m.smallestRow || c.row > m.largestRow || c.column < m.smallestColumn || c.column > m.largestColumn ||
        c.sheet != m.smallestSheet) {
      continue;
    }
    const double x = s.chart.x;
    maximum = std::max(maximum, x);
    minimum = std::min(minimum, x);
    for (int k = 0; k < count; ++k) {
      ChartSeries& series = m.series[k];
      if (!IsNamed(m, k) || !InRange(series.range, c)) continue;
      if (m.type == kPie && !(x > 0)) continue;
      // Sums add sizes without signs, so -3 and 5 make 8.
      series.sum = series.sum + std::fabs(x);
      series.scaledSum = sheet::SaturateToInt32(int64_t{series.scaledSum} + Magnitude(s.chart.v));
      series.maximum = Larger(double{series.maximum}, x);
      series.minimum = Smaller(double{series.minimum}, x);
    }
  }
  // Stacked values pile up, so the scale must reach the total of the series' own extremes: maxima
  // of 5 and 7 need 12.
  if (m.type == kStacked || m.type == kStackedToo || m.type == kAreas) {
    maximum = 0;
    minimum = 0;
    for (int k = 0; k < count; ++k) {
      if (!IsNamed(m, k)) continue;
      maximum += m.series[k].maximum;
      minimum += m.series[k].minimum;
    }
    if (minimum > 0) minimum = 0;
    if (maximum == 0 && minimum == 0) maximum = 1;
  } else if (maximum == minimum) {
    maximum = 1;
  }

  // The larger exponent serves both ends, so they are rounded to multiples of one unit and their
  // unit counts can be added.
  const int16_t e = std::max(sf::DecimalExponent(maximum), sf::DecimalExponent(minimum));
  const double unit = PowerOfTen(e);
  int64_t n = 4;
  if (maximum != 0) {
    // Rounds away from zero to a whole unit. With a unit of 10, 37 becomes trunc(3.7 + 0.999) = 4
    // units, or 40, while an exact 40 stays 40.
    maximum = std::trunc(maximum / unit + (maximum < 0 ? -0.999 : 0.999)) * unit;
    n = WholeMagnitude(maximum / unit, 1e9);
  }
  if (minimum != 0) {
    minimum = std::trunc(minimum / unit - (minimum > 0 ? -0.999 : 0.999)) * unit;
    n += WholeMagnitude(minimum / unit, 1e9);
  }
  // The doubling below keeps the steps even parts of the units: 3 units become 6 steps of half a
  // unit.
  if (n < 1) n = 4;  // a unit too small for a double: four divisions
  while (n < 4) n *= 2;

  const double range = maximum - minimum;
  const double step = range / static_cast<double>(n);
  // Looks for a power that makes the step at least 1 and the range at least 2 as integers, with
  // neither above 1000000. A range of 0.5 in 5 steps gives p = 1; a range of 40000000 in 4 steps
  // gives p = -2.
  int32_t p = 0;
  while ((PowerOfTen(p) * range < 2 || PowerOfTen(p) * std::fabs(step) < 1) && p < kMostPowers) ++p;
  while ((PowerOfTen(p) * range > 1000000 || PowerOfTen(p) * std::fabs(step) > 1000000) && p > -kMostPowers) --p;

  m.maximum = maximum;
  m.minimum = minimum;
  m.power = static_cast<int16_t>(p);
  m.scaledMaximum = Trunc32(PowerOfTen(p) * maximum);
  m.scaledMinimum = Trunc32(PowerOfTen(p) * minimum);
  m.scaledStep = Trunc32(PowerOfTen(p) * step + 0.5);
  m.scaledRange = sheet::SaturateToInt32(int64_t{m.scaledMaximum} - m.scaledMinimum);
}

// Negative numbers stand in parentheses, -45 as "(45)". The count returned leaves out the ending
// zero.
int SignedLongText(int32_t v, char* out) {
  int n = 0;
  if (v < 0) out[n++] = '(';
  n += Digits(Magnitude(v), out + n);
  if (v < 0) out[n++] = ')';
  out[n] = 0;
  return n;
}

// Here v stands for v / 10^p. With p = 1, 1050 is written "1.050e2"; with p = 4, 25 is written
// "2.5e(3)", as the exponent goes through SignedLongText.
int AxisNumberText(int32_t v, char* out, int16_t p) {
  if (p == 0) return SignedLongText(v, out);
  int n = 0;
  if (v < 0) out[n++] = '-';
  const uint32_t m = Magnitude(v);
  char digits[12];
  const int k = Digits(m, digits) - 1;
  const uint32_t d = static_cast<uint32_t>(digits[0] - '0');
  uint64_t power = 1;
  for (int i = 0; i < k; ++i) power *= 10;
  uint64_t rest = m - d * power;
  while (rest >= 1000) rest /= 10;
  out[n++] = static_cast<char>('0' + d);
  out[n++] = '.';
  const int z = std::min(k, 3);
  for (int j = z; j >= 1; --j) {
    uint64_t below = 1;
    for (int i = 1; i < j; ++i) below *= 10;
    if (rest >= below) break;
    out[n++] = '0';
  }
  n += Digits(static_cast<uint32_t>(rest), out + n);
  const int32_t exponent = k - p;
  if (exponent != 0) {
    out[n++] = 'e';
    n += SignedLongText(exponent, out + n);
  }
  out[n] = 0;
  return n;
}

int ChartDateText(int32_t serial, char* out) { return chartkit::DateText(serial, out); }

// The caller must have set chart.x to the cell's unscaled value, and out needs room for at least
// the 16 bytes cleared here.
int ChartNumberText(Doc& d, uint16_t row, uint8_t column, int32_t v, char* out) {
  State& s = d.state;
  Save& save = d.save;
  std::memset(out, 0, 16);
  // The row's formats: the cell's row serves as the linear row.
  if (s.chart.formatRow != row) {
    // Remembering the row spares a reload for further cells of the same row. The three places in
    // save are only borrowed for LoadRowFormats and are put back afterwards.
    s.chart.formatRow = row;
    const uint32_t kept = save.linearRow;
    const uint16_t keptRow = save.row;
    const uint16_t keptSheet = save.sheet;
    save.linearRow = row;
    save.row = row;
    save.sheet = 0;
    LoadRowFormats(d);
    save.linearRow = kept;
    save.row = keptRow;
    save.sheet = keptSheet;
  }
  int special = -1;
  const SoNumberFormat format = CellNumberFormat(s.rowFormats[column], s.DefaultFormatOf(0), &special);
  const double x = s.chart.x;
  if (format.display == SO_DISPLAY_DATE) {
    // The serial is the cell's value, not its scaled value: a chart whose
    // power of ten is not 0 would label its dates with other days.
    const int n = ChartDateText(sheet::SaturateToInt32(std::trunc(x)), out);
    if (n != -1) return n;
  }
  int32_t p = d.section.power;
  if (p > 7) {
    // Raises the power until two digits show. For 1.25e-8 with p = 8, v goes from 1 to 12 at p =
    // 9, and the text is "12E-9".
    for (int i = 0; std::abs(int64_t{v}) < 10 && x != 0 && i < kMostPowers; ++i) {
      ++p;
      v = Trunc32(Scaled(x, p));
    }
  } else if (p < -7) {
    for (int i = 0; std::abs(int64_t{v}) < 10 && x != 0 && i < kMostPowers; ++i) {
      ++p;
      v = Trunc32(Scaled(x, p));
    }
    // Brings large values down to 100 or less: 4.56e12 with p = -8 goes from 45600 to 45 at p =
    // -11, written "45E11".
    for (int i = 0; std::abs(int64_t{v}) > 100 && x != 0 && i < kMostPowers; ++i) {
      --p;
      v = Trunc32(Scaled(x, p));
    }
  }
  int32_t exponent = 0;
  if (p > 7 || p < -7) {
    exponent = -p;
  } else {
    // With a moderate power no exponent is shown, so the scaled value is dropped and the cell's
    // own value is rounded to a whole number.
    v = sheet::SaturateToInt32(std::round(x));
  }
  if (v == 0) exponent = 0;
  const bool decimals = format.decimals != 0 && (format.display == SO_DISPLAY_FIXED ||
                                                 format.display == SO_DISPLAY_SCIENTIFIC ||
                                                 format.display == SO_DISPLAY_CURRENCY ||
                                                 format.display == SO_DISPLAY_PERCENT);
  int64_t value = v;
  // Makes room for two digits that are split off again below: 1234 becomes 123400, then "1,234"
  // and "00". A zero has a single digit, stays whole and keeps the preset cents.
  if (decimals && p <= 0) value *= 100;
  const uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
  char digits[24];
  int count = 0;
  {
    char reversed[24];
    uint64_t m = magnitude;
    do {
      reversed[count++] = static_cast<char>('0' + m % 10u);
      m /= 10u;
    } while (m != 0);
    for (int i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
  }
  char cents[2] = {'0', '0'};
  if (decimals && p <= 0 && count > 2) {
    cents[0] = digits[count - 2];
    cents[1] = digits[count - 1];
    count -= 2;
  }
  int n = 0;
  if (value < 0) out[n++] = '(';
  if (format.display == SO_DISPLAY_CURRENCY) out[n++] = '$';
  for (int i = 0; i < count; ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three, so 1234567 gets
    // one before the 2 and one before the 5.
    if (i != 0 && (count - i) % 3 == 0) out[n++] = ',';
    out[n++] = digits[i];
  }
  if (decimals && std::abs(p) < 7) {
    out[n++] = '.';
    out[n++] = cents[0];
    out[n++] = cents[1];
  }
  if (exponent != 0) {
    out[n++] = 'E';
    // Only the exponent's size is written by Digits, so its minus sign comes from p, whose sign is
    // the opposite.
    if (p > 7) out[n++] = '-';
    n += Digits(Magnitude(exponent), out + n);
  }
  if (value < 0) out[n++] = ')';
  out[n] = 0;
  return n;
}

}  // namespace lotus3
