/*
 * Turns stored Q&A text into display text and decodes a field's kind and format bytes into its
 * type, decimals, grouping and alignment. Numbers and money are trimmed, split into views of the
 * stored text and written digit by digit, so decimals are cut or filled with zeros but not
 * rounded. Dates and times are taken apart at their separators and put together again by format
 * number, falling back to the stored text when the parts do not fit. The functions share no state,
 * and output goes through the caller's bounded TextOut.
 */
#include "values.hpp"

#include <array>

#include "sf/hostif.h"

namespace qanda {

namespace {

constexpr uint8_t kDateCode = 24;
// Bits 0, 3 and 4 must all be set, which holds for the odd codes 25 to 31: 27 (0x1B) passes, 26
// (0x1A) does not.
constexpr uint8_t kTimeBits = 0x19;

constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",
                                                      "May",     "June",     "July",      "August",
                                                      "September", "October", "November", "December"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Digits only, at most four, as a number; -1 otherwise.
int SmallNumber(std::string_view s) {
  // Four digits keep the result at 9999 or less, so the sum below cannot overflow. An empty part
  // gives -1, which makes a date with a missing part fail its check.
  if (s.empty() || s.size() > 4) return -1;
  int v = 0;
  for (char c : s) {
    if (!IsDigit(c)) return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A stored number split at its sign and its '.'.
struct Parts {
  bool negative = false;
  std::string_view integer;
  std::string_view fraction;
};

// The parts are views into the caller's text and must not outlive it. Without a '.', the integer
// is the whole rest and the fraction stays empty.
Parts Split(std::string_view s) {
  Parts p;
  if (!s.empty() && s.front() == '-') {
    p.negative = true;
    s.remove_prefix(1);
  }
  const size_t dot = s.find('.');
  p.integer = s.substr(0, dot);
  if (dot != std::string_view::npos) p.fraction = s.substr(dot + 1);
  return p;
}

void PutInteger(std::string_view digits, bool grouping, TextOut& out) {
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // A comma goes where the digits still to come are a multiple of three: "1234567" gets one
    // before the 2 and one before the 5. The test on i keeps "123456" from starting with a comma.
    if (grouping && n > 3 && i > 0 && (n - i) % 3 == 0) out.Put(',');
    out.Put(digits[i]);
  }
}

// Exactly `count` decimals: the stored ones, then '0's.
void PutDecimals(std::string_view fraction, size_t count, TextOut& out) {
  for (size_t i = 0; i < count; ++i) out.Put(i < fraction.size() ? fraction[i] : '0');
}

// Expects v to be zero or more. Digits come out lowest first and are written backwards; the do
// loop gives 0 its one digit.
void PutNumber(int v, TextOut& out) {
  char digits[8];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0 && n < sizeof digits);
  while (n > 0) out.Put(digits[--n]);
}

std::string_view WithoutLeadingZero(std::string_view s) {
  if (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
  return s;
}

bool InList(uint8_t v, std::initializer_list<uint8_t> list) {
  for (uint8_t x : list) {
    if (x == v) return true;
  }
  return false;
}

}  // namespace

FieldKind KindOf(uint8_t kindByte, uint8_t formatByte, uint8_t moneyDecimals) {
  FieldKind k;
  const uint8_t nibble = kindByte >> 4;
  const uint8_t code = formatByte & 0x1F;
  if (nibble == 1) {
    // Date and time must be tested before the money case, whose range from 23 up would take them
    // too; it is left with 13, 14, 23, 26, 28 and 30.
    if (code == kDateCode) {
      k.type = kDate;
    } else if ((code & kTimeBits) == kTimeBits) {
      k.type = kTime;
    } else if (code == 5) {
      k = {kNumber, kAllDecimals, 0, 0};
    } else if (code == 4) {
      k = {kNumber, 0, 0, 0};
    } else if (code >= 6 && code <= 12) {
      k = {kNumber, static_cast<uint8_t>(code - 5), 0, 0};
    } else if (code == 13 || code == 14 || code >= 23) {
      k = {kMoney, moneyDecimals, static_cast<uint8_t>(code > 14 ? 1 : 0), 0};
    } else if (code >= 15 && code <= 22) {
      k = {kNumber, static_cast<uint8_t>(code - 15), 1, 0};
    } else {
      k.type = kText;  // a format code the table does not name
    }
  } else if (nibble == 2) {
    k.type = kText;
  }
  // Alignment comes last because the assignments of whole values above reset it to 0. With neither
  // bit set, the type decides.
  switch (formatByte & 0x60) {
    case 0x60: k.align = SO_CELLALIGN_CENTER; break;
    case 0x40: k.align = SO_CELLALIGN_RIGHT; break;
    case 0x20: k.align = SO_CELLALIGN_LEFT; break;
    default:
      k.align = k.type == kNumber || k.type == kMoney ? SO_CELLALIGN_RIGHT : SO_CELLALIGN_LEFT;
      break;
  }
  return k;
}

void ExpandBlankPairs(uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] != 0xFF) continue;
    bytes[i] = ' ';
    // The second byte is skipped whatever it holds, so FF FF 41 becomes two blanks and 41. A 0xFF
    // at the very end becomes one blank.
    if (i + 1 < n) bytes[++i] = ' ';
  }
}

bool FormatNumber(std::string_view stored, uint8_t decimals, bool grouping, char separator, TextOut& out) {
  stored = Trimmed(stored);
  if (stored.empty()) return false;
  const Parts p = Split(stored);
  if (p.negative) out.Put('-');
  PutInteger(p.integer, grouping, out);
  // A value stored without decimals gets no separator: with two decimals "5" stays "5", while
  // "5.1" becomes "5.10" and "1.239" becomes "1.23".
  if (decimals != 0 && !p.fraction.empty()) {
    out.Put(separator);
    if (decimals == kAllDecimals) {
      out.Put(p.fraction);
    } else {
      PutDecimals(p.fraction, decimals, out);
    }
  }
  return true;
}

bool FormatMoney(std::string_view stored, bool grouping, const Settings& s, TextOut& out) {
  stored = Trimmed(stored);
  if (stored.empty()) return false;
  const Parts p = Split(stored);
  // The sign precedes a leading symbol. With grouping and the default settings "-1234.5" gives
  // "-$1,234.50", and "5" gives "$5.00".
  if (p.negative) out.Put('-');
  if (s.symbolPlace == 1) {
    out.Put(static_cast<char>(s.symbol));
    if (s.symbolBlank == 1) out.Put(' ');
  }
  PutInteger(p.integer, grouping, out);
  if (s.moneyDecimals != 0) {
    out.Put(s.decimalSeparator);
    PutDecimals(p.fraction, s.moneyDecimals, out);
  }
  if (s.symbolPlace == 2) {
    if (s.symbolBlank == 1) out.Put(' ');
    out.Put(static_cast<char>(s.symbol));
  }
  return true;
}

void FormatDate(std::string_view stored, uint8_t format, TextOut& out) {
  std::string_view parts[3];
  size_t n = 0;
  size_t start = 0;
  // Running one step past the last character closes the final part, which has no separator after
  // it.
  for (size_t i = 0; i <= stored.size(); ++i) {
    if (i < stored.size() && stored[i] != '/' && stored[i] != '-') continue;
    if (n == 3) {
      // Marks a fourth part, so the check for exactly three fails and the value is written as
      // stored.
      n = 4;
      break;
    }
    parts[n++] = stored.substr(start, i - start);
    start = i + 1;
  }
  const int month = n == 3 ? SmallNumber(parts[1]) : -1;
  if (month < 1 || month > 12 || SmallNumber(parts[0]) < 0 || SmallNumber(parts[2]) < 0) {
    out.Put(stored);
    return;
  }
  std::string_view year = parts[0];
  std::string_view monthText = parts[1];
  const std::string_view day = WithoutLeadingZero(parts[2]);
  if (InList(format, {3, 4, 5, 6, 13, 14})) monthText = WithoutLeadingZero(monthText);
  if (InList(format, {1, 2, 11, 12})) {
    monthText = kMonths[static_cast<size_t>(month - 1)];
    if (format <= 2) monthText = monthText.substr(0, 3);
  }
  // Only years of the 1900s are shortened: 1994 becomes 94, but 2004 keeps four digits so that it
  // stays distinct.
  if (InList(format, {3, 4, 7, 8, 13, 15, 17}) && year.size() == 4 && year.substr(0, 2) == "19") {
    year.remove_prefix(2);
  }
  if (format == 1 || format == 11) {
    out.Put(monthText);
    out.Put(' ');
    out.Put(day);
    out.Put(", ");
    out.Put(year);
    return;
  }
  if (format == 19 || format == 20) {
    const char sep = format == 19 ? '-' : '/';
    out.Put(year);
    out.Put(sep);
    out.Put(monthText);
    out.Put(sep);
    out.Put(day);
    return;
  }
  // For "1994/03/05", format 2 gives "5 Mar 1994", format 13 "3-5-94" and format 17 "5.03.94".
  const bool dayFirst = InList(format, {2, 4, 6, 8, 10, 12, 17, 18});
  char sep = '/';
  if (format == 2 || format == 12) {
    sep = ' ';
  } else if (format > 10) {
    sep = dayFirst ? '.' : '-';
  }
  out.Put(dayFirst ? day : monthText);
  out.Put(sep);
  out.Put(dayFirst ? monthText : day);
  out.Put(sep);
  out.Put(year);
}

void FormatTime(std::string_view stored, uint8_t format, TextOut& out) {
  const size_t colon = stored.find(':');
  if (colon == std::string_view::npos) {
    out.Put(stored);
    return;
  }
  const std::string_view hourText = stored.substr(0, colon);
  const std::string_view rest = stored.substr(colon + 1);
  if (format != 1) {
    out.Put(hourText);
    out.Put(format == 3 ? '.' : ':');
    out.Put(rest);
    return;
  }
  const int hour = SmallNumber(hourText);
  if (hour < 0) {
    out.Put(stored);
    return;
  }
  // Hours 0 and 24 both show as 12, and 13 as 1.
  PutNumber(hour == 0 ? 12 : hour > 12 ? hour - 12 : hour, out);
  out.Put(':');
  out.Put(rest);
  // Exact noon and hour 24 get their own marks, so "12:00" ends in N and "24:00" in M, while
  // "12:30" ends in pm and "0:00" in am.
  if (rest == "00" && hour == 12) {
    out.Put(" N");
  } else if (rest == "00" && hour == 24) {
    out.Put(" M");
  } else {
    out.Put(hour < 12 ? " am" : " pm");
  }
}

}  // namespace qanda
