// Lotus release 3 to 5 worksheets: number formats, the translation of
// text, and the cell records.
#include <algorithm>
#include <cstring>

#include "lotus3.hpp"
#include "sheet/sheet.hpp"

namespace lotus3 {

namespace {

// Bytes 0x80 to 0xFF in the Windows character set; 0x5F ('_') where there
// is no equivalent.
constexpr uint8_t kTable1[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,  // 8
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x5F,  // 9
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,  // A
    0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0xC1, 0xC2, 0xC0, 0xA9, 0x5F, 0x5F, 0x5F, 0x5F, 0xA2, 0xA5, 0x5F,  // B
    0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0xE3, 0xC3, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0xA4,  // C
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x5F, 0xCD, 0xCE, 0xCF, 0x5F, 0x5F, 0x5F, 0x5F, 0xA6, 0xCC, 0x5F,  // D
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xDE, 0xFE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,  // E
    0xAD, 0xB1, 0x5F, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0x5F, 0x5F,  // F
};

// Read through Table2 by byte - 0x80, so all 128 entries must be present: one left out would read
// as 0 and put a NUL into the text instead of 0x5F.
constexpr uint8_t kTable2[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0x5F, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0x5F, 0xC4, 0x5F,  // 8
    0x5F, 0x5F, 0x5F, 0xF4, 0xF6, 0x5F, 0xFB, 0xF9, 0x5F, 0xD6, 0xDC, 0x5F, 0xA3, 0x5F, 0x5F, 0x5F,  // 9
    0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0xAC, 0xBD, 0x5F, 0x5F, 0xAB, 0xBB,  // A
    0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F,  // B
    0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0xC3, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F,  // C
    0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F,  // D
    0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0xB5, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F,  // E
    0xAD, 0xB1, 0x5F, 0x5F, 0x5F, 0xA7, 0x5F, 0xB8, 0xB0, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F,  // F
};

// Date and time formats of the special codes: flags, order word, display.
struct Special {
  uint32_t flags;
  // Goes into the format's decimals field, which carries this word in place of a digit count for
  // dates and times.
  uint16_t order;
  // 0 marks a code that has no date or time format; CellNumberFormat then falls back to the
  // general display.
  uint16_t display;
};
// Indexed by the low four bits of a format byte whose bits 4 to 6 are 7. Those bits reach 15 at
// most, so 16 entries cover every code, the unused ones included.
constexpr Special kDateTime[16] = {
    {},
    {},
    {0x00212200, 0x650, SO_DISPLAY_DATE},
    {0x00202200, 0x050, SO_DISPLAY_DATE},
    {0x00012200, 0x408, SO_DISPLAY_DATE},
    {},
    {},
    {0x000C0000, 0x1000, SO_DISPLAY_TIME},
    {0x000A0000, 0x1000, SO_DISPLAY_TIME},
    {0x00214100, 0x688, SO_DISPLAY_DATE},
    {0x00204100, 0x088, SO_DISPLAY_DATE},
    {0x00040000, 0x1000, SO_DISPLAY_TIME},
    {0x00020000, 0x1000, SO_DISPLAY_TIME},
    {},
    {},
    {},
};

// These are the codes with SO_DISPLAY_TIME in kDateTime; a change to that table has to be repeated
// here.
bool IsTimeCode(int special) { return special == 7 || special == 8 || special == 11 || special == 12; }
// CellNumberFormat gives -1 for ordinary formats, which matches none of these, so such values stay
// right-aligned.
bool IsLeftCode(int special) { return special == 0 || special == 5 || special == 13; }

// A 10-byte real with byte 8 0xFF and byte 9 0xFF marks a value that is
// not a number.
enum class Real { Value, StringResult, Error, Empty };
// The 0xE0 test must come before the loop, which would take that nonzero byte for an error. Empty
// needs bytes 0 to 7 all zero behind the 0xFF pair.
Real ClassifyReal(const uint8_t* r) {
  if (r[8] != 0xFF || r[9] != 0xFF) return Real::Value;
  if (r[7] == 0xE0) return Real::StringResult;
  for (int i = 0; i < 8; ++i) {
    if (r[i] != 0) return Real::Error;
  }
  return Real::Empty;
}

// A first byte that is not listed also gives left, and ReadCell drops it from the text all the
// same.
uint16_t PrefixAlign(int prefix) {
  switch (prefix) {
    case '"': return SO_CELLALIGN_RIGHT;
    case '^': return SO_CELLALIGN_CENTER;
    case '\\': return SO_CELLALIGN_FILL;
    default: return SO_CELLALIGN_LEFT;
  }
}

void EmitEmpty(Doc& d) {
  const SoValueCell cell = sheet::EmptyCell();
  d.out.EmitCell(cell);
}

// The text at [from, length) of the cell buffer, up to its NUL, translated.
void EmitText(Doc& d, size_t from, size_t length, uint16_t align, uint16_t attr) {
  State& s = d.state;
  size_t end = from;
  while (end < length && s.text[end] != 0) ++end;
  // The translation overwrites the cell buffer. When nothing follows `from`, n is 0 and an empty
  // text cell is still sent, which keeps ReadCell's promise of one cell.
  const size_t n = from < end ? TranslateText(s.text + from, end - from, s.charSet) : 0;
  const SoTextCellInfo info{sizeof(SoTextCellInfo), align, attr};
  sheet::EmitCellText(d.out, info, s.text + from, n);
}

}  // namespace

// Below 0x80 only 0x3A has an equivalent. TranslateText gets here with such bytes after a 0x01
// lead byte.
uint8_t Table1(uint8_t byte) {
  if (byte >= 0x80) return kTable1[byte - 0x80];
  return byte == 0x3A ? uint8_t{0xAD} : uint8_t{0x5F};
}
uint8_t Table2(uint8_t byte) { return byte >= 0x80 ? kTable2[byte - 0x80] : uint8_t{0x5F}; }

// Works in place and returns the new length. Each round consumes at least one byte and writes at
// most one, so `out` never overtakes `i`. No NUL is added, and old bytes remain after the returned
// length.
size_t TranslateText(uint8_t* text, size_t length, uint8_t charSet) {
  size_t out = 0;
  size_t i = 0;
  // Stops at the end, so a control code cut off by the end of the text cannot carry `i` past it.
  auto skip = [&](size_t n) { i = std::min(length, i + n); };
  while (i < length) {
    const uint8_t c = text[i++];
    if (c >= 0x80) {
      // With a character set other than 1 or 2, a plain high byte is dropped, not replaced.
      if (charSet == 1) {
        text[out++] = Table1(c);
      } else if (charSet == 2) {
        text[out++] = Table2(c);
      }
    } else if (c == 0x01) {
      if (i >= length) break;
      const uint8_t v = text[i++];
      // 0x1E takes two more bytes with it and 0x1F yields nothing: 01 1E 41 42 43 leaves just 43.
      if (v == 0x1E) {
        skip(2);
      } else if (v != 0x1F) {
        text[out++] = Table1(v);
      }
    } else if (c == 0x02) {
      if (i >= length) break;
      const uint8_t v = text[i++];
      if (v >= 0x80) text[out++] = Table2(v);
    } else if (c >= 0x10 && c <= 0x17) {
      // This range takes two bytes with it and must be tested before the general control test
      // below, which takes only one.
      skip(2);
    } else if (c < 0x20) {
      skip(1);
    } else {
      text[out++] = c;
    }
  }
  return out;
}

// Bit 7 asks for parentheses, bits 4 to 6 choose the kind, and the low four bits are the decimals
// or, for kind 7, the special code. So 0x82 without colour is fixed with two decimals and
// SO_FMTFLAG_NEGPARENS. `special` is -1 unless the kind is 7.
SoNumberFormat CellNumberFormat(const RowFormat& entry, uint8_t defaultFormat, int* special) {
  uint8_t f = entry.format;
  // Replaced once only: a default that is itself 0x7F ends as special code 15, which displays as
  // general.
  if (f == 0x7F || f == 0xFF) f = defaultFormat;
  const bool colour = entry.colour != 0;
  const bool paren = (f & 0x80) != 0;
  uint32_t style = 0;
  if (colour) {
    style = paren ? uint32_t{SO_FMTFLAG_NEGRED} : uint32_t{SO_FMTFLAG_NEGREDNOPARENS};
  } else if (paren) {
    style = SO_FMTFLAG_NEGPARENS;
  }
  // Currency and comma formats take their flags from this pair alone, so the parenthesis bit has
  // no effect on them.
  const uint32_t comma = colour ? 0x0Cu : 0x09u;
  const uint16_t decimals = f & 0x0F;
  SoNumberFormat n{};
  *special = -1;
  switch ((f >> 4) & 7) {
    case 0: n.display = SO_DISPLAY_FIXED; n.flags = style; n.decimals = decimals; break;
    case 1: n.display = SO_DISPLAY_SCIENTIFIC; n.flags = style; n.decimals = decimals; break;
    case 2: n.display = SO_DISPLAY_CURRENCY; n.flags = comma; n.decimals = decimals; break;
    case 3: n.display = SO_DISPLAY_PERCENT; n.flags = style; n.decimals = decimals; break;
    case 4: n.display = SO_DISPLAY_FIXED; n.flags = comma; n.decimals = decimals; break;
    case 5:
    case 6: n.display = SO_DISPLAY_GENERAL; n.flags = style; break;
    default: {
      *special = decimals;
      const Special& t = kDateTime[decimals];
      if (t.display != 0) {
        n.display = t.display;
        n.flags = t.flags;
        n.decimals = t.order;
      } else {
        n.display = SO_DISPLAY_GENERAL;
        if (!IsLeftCode(decimals)) n.flags = style;
      }
      break;
    }
  }
  return n;
}

// The reader stands on the cell record the finder found at the current
// position. Exactly one cell is delivered.
void ReadCell(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  Reader& r = s.reader;
  const RowFormat& entry = s.rowFormats[v.column < kColumns ? v.column : 0];
  const bool release45 = s.fileId == kRelease45;
  // Goes round again only for a formula whose result is a string; the next record must then pass
  // the same tests.
  for (;;) {
    Header h;
    if (!r.ReadHeader(h)) return EmitEmpty(d);
    if (!IsCellRecord(h.type)) {
      r.Seek(h.start);
      return EmitEmpty(d);
    }
    const uint32_t length = std::min<uint32_t>(h.length, kLabelBytes);
    r.ReadBody(h, s.text, length);
    s.text[length] = 0;
    // The length test comes first because the key fills the first four bytes. A record of another
    // cell is given back by seeking to its start, so that it can still be read for its own cell.
    if (length < 4 || WordAt(s.text) != v.row || s.text[2] != v.sheet || s.text[3] != v.column) {
      r.Seek(h.start);
      return EmitEmpty(d);
    }
    if (h.type == kLabel || h.type == kStringResult) {
      uint16_t align = SO_CELLALIGN_LEFT;
      size_t from = 4;
      if (h.type == kLabel && length > 4) {
        align = PrefixAlign(s.text[4]);
        from = 5;
        if (from < length && s.text[from] == '|') ++from;
      }
      uint16_t attr = 0;
      if (release45) {
        // The row format overrides the prefix here, and 4 means left even after a '^'. The prefix
        // byte has been skipped by then in either case.
        align = entry.align == 4 ? uint16_t{SO_CELLALIGN_LEFT} : entry.align;
        attr = entry.style;
      }
      return EmitText(d, from, length, align, attr);
    }

    SoValueCell cell{};
    cell.size = sizeof cell;
    int special = -1;
    cell.format = CellNumberFormat(entry, s.DefaultFormatOf(v.sheet), &special);
    uint16_t align = IsLeftCode(special) ? uint16_t{SO_CELLALIGN_LEFT} : uint16_t{SO_CELLALIGN_RIGHT};
    if (release45) {
      // For values, 4 keeps the side chosen from the special code.
      if (entry.align != 4) align = entry.align;
      cell.attr = entry.style;
    }
    cell.format.align = align;
    switch (h.type) {
      case kNumber:
      case kFormula: {
        const uint8_t* real = s.text + 4;
        switch (ClassifyReal(real)) {
          case Real::StringResult:
            // `continue` goes to the outer loop, past both switches. A number record has no string
            // to follow, so the same mark is an error there.
            if (h.type == kFormula) continue;  // the string record follows
            cell.format.storage = SO_STORAGE_ERROR;
            break;
          case Real::Error: cell.format.storage = SO_STORAGE_ERROR; break;
          case Real::Empty: cell.format.storage = SO_STORAGE_EMPTY; break;
          case Real::Value:
            cell.format.storage = SO_STORAGE_EXTENDED;
            std::memcpy(cell.value, real, 10);
            break;
        }
        break;
      }
      case kSmallNumber: {
        const uint16_t w = WordAt(s.text + 4);
        int32_t value = 0;
        // An even word is twice a whole number: 0x000A is 5 and 0xFFFE is -1, both exact. Under a
        // time code it counts as 0.
        if ((w & 1) == 0) {
          value = static_cast<int16_t>(w) / 2;
          if (IsTimeCode(special)) value = 0;
        } else {
          // An odd word holds a signed 12-bit number above a 3-bit code that is added to the
          // flags. 0x0035 gives value 3 and code 2, so flags 0x40; 0xFFF1 gives -1 and 0x20.
          value = static_cast<int16_t>(w) >> 4;
          cell.format.flags |= (2u + ((w >> 1) & 7u)) << 4;
        }
        cell.format.storage = SO_STORAGE_LONG;
        std::memcpy(cell.value, &value, sizeof value);
        break;
      }
      default:  // 0x14, 0x15
        cell.format.storage = SO_STORAGE_ERROR;
        // Set after the row format was applied, so these records are right-aligned whatever it
        // says.
        cell.format.align = SO_CELLALIGN_RIGHT;
        break;
    }
    d.out.EmitCell(cell);
    return;
  }
}

}  // namespace lotus3
