// Number formats of the worksheet family and the translation of label bytes.
#include <array>

#include "classic.hpp"

namespace classic {

namespace {

// What a special code turns into. For dates and times, order travels in the decimals field of
// SoNumberFormat, so that field is not a digit count there.
struct Special {
  uint16_t display;
  uint32_t flags;
  uint16_t order;
};

// Also stands in for codes outside the table.
constexpr Special kGeneral{SO_DISPLAY_GENERAL, 0, 0};

// Special codes 0 to 31 of the Lotus format byte and of the Works formats.
constexpr std::array<Special, 32> kSpecials = [] {
  std::array<Special, 32> t{};
  // Codes without a line below (0, 1, 5, 6, 13 to 15, 29 and 31) stay general. Codes from 16 on do
  // not fit the low four bits of a format byte; they come from k3dSpecials or ExtendedSpecial.
  t.fill(kGeneral);
  t[2] = {SO_DISPLAY_DATE, 0x00212200, 0x650};
  t[3] = {SO_DISPLAY_DATE, 0x00202200, 0x050};
  t[4] = {SO_DISPLAY_DATE, 0x00012200, 0x408};
  t[7] = {SO_DISPLAY_TIME, 0x000C0000, 0x1000};
  t[8] = {SO_DISPLAY_TIME, 0x000A0000, 0x1000};
  t[9] = {SO_DISPLAY_DATE, 0x00214100, 0x688};
  t[10] = {SO_DISPLAY_DATE, 0x00204100, 0x088};
  t[11] = {SO_DISPLAY_TIME, 0x00040000, 0x1000};
  t[12] = {SO_DISPLAY_TIME, 0x00020000, 0x1000};
  t[16] = {SO_DISPLAY_DATE, 0x00014100, 0x408};
  t[17] = {SO_DISPLAY_DATE, 0x00214100, 0x650};
  t[18] = {SO_DISPLAY_DATE, 0x00214800, 0x2D0};
  t[19] = {SO_DISPLAY_DATE, 0x00002000, 0x008};
  t[20] = {SO_DISPLAY_DATE, 0x00202800, 0x088};
  t[21] = {SO_DISPLAY_DATE, 0x0000A800, 0x408};
  t[22] = {SO_DISPLAY_DATE, 0x0020A800, 0x688};
  t[23] = {SO_DISPLAY_DATE, 0x00400000, 0x001};
  t[24] = {SO_DISPLAY_DATE, 0x00001000, 0x008};
  t[25] = {SO_DISPLAY_DATE, 0x00800000, 0x001};
  t[26] = {SO_DISPLAY_DATE, 0x00008000, 0x200};
  t[27] = {SO_DISPLAY_DATE, 0x00010000, 0x200};
  t[28] = {SO_DISPLAY_DATE, 0x00209800, 0x688};
  t[30] = {SO_DISPLAY_BOOLEAN, 0, 0};
  return t;
}();

// Variant 8 numbers some special codes apart: 7 to 13.
constexpr uint8_t k3dSpecials[] = {9, 17, 18, 24, 12, 8, 23};

// Indexed by the byte less 0x80, 16 entries a row, the row's comment being the high digit: byte
// 0xE1 is entry 97, the second of row E. The order must not change.
constexpr uint8_t kTranslation[128] = {
    0x60, 0x27, 0x5E, 0x22, 0x7E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // 8
    0x60, 0x27, 0x5E, 0x22, 0x7E, 0x40, 0x5F, 0x1E, 0x1F, 0xFF, 0xF9, 0x1B, 0xFF, 0xFF, 0xFF, 0xFF,  // 9
    0x9F, 0xAD, 0x9B, 0x9C, 0x22, 0x9D, 0x9E, 0x15, 0x40, 0x40, 0xA6, 0xAE, 0x7F, 0xE3, 0xF2, 0xF6,  // A
    0xF8, 0xF1, 0xFD, 0x40, 0x22, 0xE6, 0x14, 0xF9, 0x40, 0x40, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,  // B
    0x40, 0x40, 0x40, 0x40, 0x8E, 0x8F, 0x92, 0x80, 0x40, 0x90, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,  // C
    0x40, 0xA5, 0x40, 0x40, 0x40, 0x40, 0x99, 0x40, 0x40, 0x40, 0x40, 0x40, 0x9A, 0x40, 0x40, 0xE1,  // D
    0x85, 0xA0, 0x83, 0x40, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,  // E
    0x40, 0xA4, 0x95, 0xA2, 0x93, 0x40, 0x94, 0x40, 0x40, 0x97, 0xA3, 0x96, 0x81, 0x98, 0x40, 0xFF,  // F
};

// Accepts any code: a negative one, or one past 31, gives the general format, so callers need no
// range check.
SoNumberFormat FromSpecial(int code) {
  SoNumberFormat f{};
  const Special& s = code >= 0 && code < static_cast<int>(kSpecials.size()) ? kSpecials[static_cast<size_t>(code)]
                                                                             : kGeneral;
  f.display = s.display;
  f.flags = s.flags;
  f.decimals = s.order;
  // Alignment hangs on the code, not on the table entry: 0 and 5 share the general entry with 1
  // and 6, yet only they go left.
  f.align = code == 0 || code == 5 ? SO_CELLALIGN_LEFT : SO_CELLALIGN_RIGHT;
  return f;
}

// Also builds dates and times, whose callers pass the order value as decimals. Fields not set here
// stay zero.
SoNumberFormat Numeric(uint16_t display, uint32_t flags, uint16_t decimals) {
  SoNumberFormat f{};
  f.display = display;
  f.flags = flags;
  f.decimals = decimals;
  f.align = SO_CELLALIGN_RIGHT;
  return f;
}

}  // namespace

// Bytes below 0x80 pass unchanged, which also keeps the index from going negative. A result of
// 0xFF means the caller drops the byte.
uint8_t TranslateHigh(uint8_t byte) { return byte < 0x80 ? byte : kTranslation[byte - 0x80]; }

int SpecialCode(uint8_t formatByte, uint8_t defaultFormat, uint16_t variant) {
  // Replaced once only: a default that is itself 0x7F or 0xFF goes on as class 7, code 15, which
  // is general.
  if (formatByte == 0x7F || formatByte == 0xFF) formatByte = defaultFormat;
  // The top bit is ignored, so 0x72 and 0xF2 give the same code.
  if ((formatByte & 0x70) != 0x70) return -1;
  int code = formatByte & 0x0F;
  // The bounds match the seven entries of k3dSpecials. Byte 0x79 has code 9, takes entry 2 and
  // becomes 18.
  if (variant == k3d && code >= 7 && code <= 13) code = k3dSpecials[code - 7];
  return code;
}

// A special code given by the caller wins over the format byte; with -1 the byte decides, first as
// a special code and then as class and decimals. Byte 0x22 is class 2 with 2 decimals: currency.
SoNumberFormat LotusFormat(uint8_t formatByte, uint8_t defaultFormat, uint16_t variant, int special) {
  if (special < 0) special = SpecialCode(formatByte, defaultFormat, variant);
  if (special >= 0) return FromSpecial(special);
  // SpecialCode replaced only its own copy, so the default has to be put in again. With default
  // 0x02, byte 0x7F ends as fixed with 2 decimals.
  if (formatByte == 0x7F || formatByte == 0xFF) formatByte = defaultFormat;
  const uint16_t decimals = formatByte & 0x0F;
  // Class 7 has already returned as a special code, so only 0 to 6 arrive here; 5 and 6 are
  // general and drop their decimals.
  switch ((formatByte >> 4) & 7) {
    case 0: return Numeric(SO_DISPLAY_FIXED, 0, decimals);
    case 1: return Numeric(SO_DISPLAY_SCIENTIFIC, 0, decimals);
    case 2: return Numeric(SO_DISPLAY_CURRENCY, 0x09, decimals);
    case 3: return Numeric(SO_DISPLAY_PERCENT, 0, decimals);
    case 4: return Numeric(SO_DISPLAY_FIXED, 0x09, decimals);
    case 5:
    default: return Numeric(SO_DISPLAY_GENERAL, 0, 0);
  }
}

// Bits 5 to 7 hold the class and bits 10 to 12 the detail. Word 0x0C40 has class 2 and detail 3,
// so formatByte becomes 0x23 and the result is -1. In classes 5 to 7 a detail without a code
// leaves both at -1.
int ExtendedSpecial(uint16_t word, int* formatByte) {
  const int cls = (word >> 5) & 7;
  const int detail = (word >> 10) & 7;
  *formatByte = -1;
  static constexpr int kClass5[8] = {-1, 30, 8, 7, 12, 11, -1, -1};
  static constexpr int kClass6[8] = {9, 22, 16, 21, 10, 20, 19, 24};
  static constexpr int kClass7[8] = {27, 26, 25, 23, -1, -1, -1, -1};
  switch (cls) {
    case 5: return kClass5[detail];
    case 6: return kClass6[detail];
    case 7: return kClass7[detail];
    // At most 0x47, so the byte can never be taken for 0x7F, the mark for the default format.
    default: *formatByte = cls * 16 + detail; return -1;
  }
}

// Detail is a whole byte whose meaning depends on the class: decimals in classes 0 to 4, 13 and
// 14, a choice of format in 5 to 7. It is not limited beforehand, so each table lookup checks it
// first.
SoNumberFormat Works3NumberFormat(const Works3Format& e, bool percentScaled) {
  SoNumberFormat f{};
  const uint16_t detail = e.detail;
  switch (e.formatClass) {
    case 0: f = Numeric(SO_DISPLAY_FIXED, 0, detail); break;
    case 1: f = Numeric(SO_DISPLAY_SCIENTIFIC, 0, detail); break;
    case 2: f = Numeric(SO_DISPLAY_CURRENCY, 0x09, detail); break;
    case 3: f = Numeric(SO_DISPLAY_PERCENT, 0, detail); break;
    case 4: f = Numeric(SO_DISPLAY_FIXED, 0x09, detail); break;
    case 5: {
      // Details 2 to 5 pick from this table, less 2. The flags equal those of special codes 8, 7,
      // 12 and 11, in the order ExtendedSpecial lists them for its class 5.
      static constexpr uint32_t kTimes[4] = {0x000A0000, 0x000C0000, 0x00020000, 0x00040000};
      if (detail == 0) {
        // The one place percentScaled counts: a general number then shows two fixed decimals.
        f = percentScaled ? Numeric(SO_DISPLAY_FIXED, 0, 2) : Numeric(SO_DISPLAY_GENERAL, 0, 0);
      } else if (detail == 1) {
        f = Numeric(SO_DISPLAY_BOOLEAN, 0, 0);
      } else if (detail <= 5) {
        f = Numeric(SO_DISPLAY_TIME, kTimes[detail - 2], 0x1000);
      } else if (detail == 6) {
        f = Numeric(SO_DISPLAY_GENERAL, 0, 0);
      } else {
        f = Numeric(SO_DISPLAY_TIME, 0, 0);
      }
      break;
    }
    case 6: {
      static constexpr uint32_t kFlags[8] = {0x00214100, 0x00209800, 0x00014100, 0x00009800,
                                             0x00204100, 0x00201800, 0x00004100, 0x00001800};
      static constexpr uint16_t kOrders[8] = {0x688, 0x688, 0x408, 0x408, 0x088, 0x088, 0x008, 0x008};
      // A detail past the tables still gives a date, with flags and order 0.
      f = detail < 8 ? Numeric(SO_DISPLAY_DATE, kFlags[detail], kOrders[detail]) : Numeric(SO_DISPLAY_DATE, 0, 0);
      break;
    }
    case 7: {
      static constexpr uint32_t kFlags[4] = {0x00200100, 0x00200800, 0x00010100, 0x00008800};
      static constexpr uint16_t kOrders[4] = {0x040, 0x040, 0x200, 0x200};
      f = detail < 4 ? Numeric(SO_DISPLAY_DATE, kFlags[detail], kOrders[detail]) : Numeric(SO_DISPLAY_DATE, 0, 0);
      break;
    }
    case 10:
    case 11:
    case 12: f = Numeric(SO_DISPLAY_GENERAL, 0, 0); break;
    // Classes 13 and 14 repeat the displays of 2 and 4 with other flags.
    case 13: f = Numeric(SO_DISPLAY_CURRENCY, 0x04, detail); break;
    case 14: f = Numeric(SO_DISPLAY_FIXED, 0x0C, detail); break;
    // Reached by classes 8, 9 and 15 upwards.
    default: f = Numeric(SO_DISPLAY_GENERAL, 0, 0); f.display = 0; break;  // all zero but the alignment
  }
  return f;
}

}  // namespace classic
