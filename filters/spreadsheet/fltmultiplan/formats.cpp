// Multiplan 4 number formats: a format record's token string compiled into
// a display, its flags and its decimals or date/time order.
//
// Token codes (a byte each, with the operands named): 2 and a character (a
// separator or a time letter, a literal otherwise), 7 currency, 8 and two
// bytes (decimals, number style bits), 10 fixed, 12 thousands, 13/14 day,
// 15/16 weekday (abbreviated, full), 17/18 numeric month, 19 abbreviated
// month, 20 full month, 21/22 hour, 23/24 minute, 32/33 second, 25/26 a
// 12-hour clock, 27/28 year (two, four digits), 30/31 scientific, 34 AM/PM;
// 0 ends the positive numbers' string. The flag bits are those the host
// renders for the other sheet formats: month 0x4000 numeric, 0x2000
// abbreviated, 0x1000 full; separators '/' 0x100, '-' 0x200, '.' 0x400,
// ' ' 0x800; four-digit year 0x8000; two-digit year 0x10000, day 0x200000,
// weekday 0x800000 abbreviated or 0x400000 full; time 0x20000 hours and
// minutes, 0x40000 with seconds, 0x80000 a 12-hour clock.
#include "multiplan.hpp"

namespace multiplan {

namespace {

enum Kind { kWeekday = 0, kMonth = 1, kDay = 2, kYear = 3, kTime = 4 };

struct Compiler {
  Format f;
  uint8_t number = 0;  // flags byte 0
  uint8_t byte1 = 0;    // byte 1: month, separators, long year
  uint8_t byte2 = 0;    // byte 2: day, weekday, short year, time
  int position = 0;
  bool dated = false;
  bool timed = false;
  bool displaySet = false;

  void Element(int kind) {
    if (kind == kTime) {
      if (timed) return;  // hours, minutes and seconds are one element
      timed = true;
    } else {
      dated = true;
    }
    f.decimalsOrOrder = static_cast<uint16_t>(f.decimalsOrOrder | ((position + 1) << (3 * kind)));
    if (position < 4) ++position;
  }
  void HoursMinutes() {
    if ((byte2 & 0x04) == 0) byte2 |= 0x02;
    Element(kTime);
  }
  void Seconds() {
    byte2 = static_cast<uint8_t>((byte2 & ~0x02) | 0x04);
    Element(kTime);
  }
  void Display(uint16_t display) {
    f.display = display;
    displaySet = true;
  }
  void Literal(int c) {
    switch (c) {
      case '/': byte1 |= 0x01; break;
      case '-': byte1 |= 0x02; break;
      case '.': byte1 |= 0x04; break;
      case ' ': byte1 |= 0x08; break;
      case 'h': case 'H': case 'm': case 'M': HoursMinutes(); break;
      case 's': case 'S': Seconds(); break;
      default: break;
    }
  }
  void Token(int code, const uint8_t* operands) {
    switch (code) {
      case 2: Literal(operands[0]); break;
      case 7: Display(SO_DISPLAY_CURRENCY); break;
      case 8:
        f.decimalsOrOrder = operands[0];
        number = static_cast<uint8_t>(number | (operands[1] & 0x0F));
        break;
      case 10:
        if (!displaySet) Display(SO_DISPLAY_FIXED);
        break;
      case 12: number |= SO_FMTFLAG_THOUSANDS; break;
      case 13: case 14: byte2 |= 0x20; Element(kDay); break;
      case 15: byte2 |= 0x80; Element(kWeekday); break;
      case 16: byte2 |= 0x40; Element(kWeekday); break;
      case 17: case 18: byte1 |= 0x40; Element(kMonth); break;
      case 19: byte1 |= 0x20; Element(kMonth); break;
      case 20: byte1 |= 0x10; Element(kMonth); break;
      case 21: case 22: case 23: case 24: HoursMinutes(); break;
      case 32: case 33: Seconds(); break;
      case 25: case 26: case 34: byte2 |= 0x08; break;
      case 27: byte2 |= 0x01; Element(kYear); break;
      case 28: byte1 |= 0x80; Element(kYear); break;
      case 30: case 31: Display(SO_DISPLAY_SCIENTIFIC); break;
      default: break;
    }
  }
};

constexpr int OperandCount(int code) { return code == 2 ? 1 : code == 8 ? 2 : 0; }

}  // namespace

Format CompileFormat(const uint8_t* tokens, size_t length) {
  Compiler c;
  size_t i = 0;
  for (; i < length && tokens[i] != 0; ++i) {
    const int code = tokens[i];
    uint8_t operands[2] = {0, 0};
    const int n = OperandCount(code);
    for (int k = 0; k < n && i + 1 < length; ++k) operands[k] = tokens[++i];
    c.Token(code, operands);
  }
  // The negative numbers' string: only its parentheses count.
  for (++i; i < length; ++i) {
    const int code = tokens[i];
    if (code == 0) break;
    if (code == 2 && i + 1 < length && tokens[++i] == '(') c.number |= SO_FMTFLAG_NEGPARENS;
    else if (OperandCount(code) == 2) i += 2;
  }
  if (c.dated || c.timed) {
    c.f.display = c.dated && c.timed ? SO_DISPLAY_DATETIME : c.dated ? SO_DISPLAY_DATE : SO_DISPLAY_TIME;
    c.number = 0;
  } else {
    c.byte1 = 0;
    c.byte2 = 0;
  }
  c.f.flags = uint32_t{c.number} | (uint32_t{c.byte1} << 8) | (uint32_t{c.byte2} << 16);
  return c.f;
}

}  // namespace multiplan
