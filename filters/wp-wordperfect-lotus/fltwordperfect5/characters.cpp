// Extended characters (function 0xC0: an index and a character set) and
// the attributes switched by 0xC3 and 0xC4.
#include <cstdint>
#include <span>

#include "wordperfect5.hpp"

namespace wp5 {
namespace {

// Windows character per index; 0x20 means no character.
constexpr uint8_t kSet1[240] = {
    0x20, 0x20, 0x20, 0xC4, 0xAF, 0x2F, 0xB4, 0xA8, 0x2D, 0x20, 0x20, 0x20, 0x2C, 0x2C, 0xB0, 0xB7,
    0x22, 0xB8, 0x20, 0x20, 0x20, 0xAF, 0x20, 0xDF, 0x20, 0x20, 0xC1, 0xE1, 0xC2, 0xE2, 0xC4, 0xE4,
    0xC0, 0xE0, 0xC5, 0xE5, 0xC6, 0xE6, 0xC7, 0xE7, 0xC9, 0xE9, 0xCA, 0xEA, 0xCB, 0xEB, 0xC8, 0xE8,
    0xCD, 0xED, 0xCE, 0xEE, 0xCF, 0xEF, 0xCC, 0xEC, 0xD1, 0xF1, 0xD3, 0xF3, 0xD4, 0xF4, 0xD6, 0xF6,
    0xD2, 0xF2, 0xDA, 0xFA, 0xDB, 0xFB, 0xDC, 0xFC, 0xD9, 0xF9, 0x9F, 0xFF, 0xC3, 0xE3, 0xD0, 0xF0,
    0xD8, 0xF8, 0xD5, 0xF5, 0xDD, 0xFD, 0xD0, 0xF0, 0xDE, 0xFE, 0x20, 0xE3, 0xC3, 0x20, 0xA5, 0xB9,
    0xC6, 0xE6, 0xC8, 0xE8, 0x20, 0x20, 0x20, 0x20, 0xCF, 0xEF, 0xCC, 0xEC, 0x20, 0x20, 0x20, 0x20,
    0xCA, 0xEA, 0x20, 0x20, 0xD0, 0xF0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0xDD, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0xC5, 0xE5, 0xBC, 0xBE, 0x20, 0x20, 0x20, 0x20, 0xA3, 0xB3, 0xD1, 0xF1, 0x20, 0x20, 0xD2, 0xF2,
    0x20, 0x20, 0xD5, 0xF5, 0x20, 0x20, 0x8C, 0x9C, 0xC0, 0xE0, 0x20, 0xF8, 0x20, 0x20, 0x8C, 0x9C,
    0x8A, 0x9A, 0xAA, 0xBA, 0x20, 0x20, 0x8D, 0x9D, 0xDE, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xFB,
    0x20, 0x20, 0x20, 0x20, 0xD9, 0xF9, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x8F, 0x9F, 0x8E, 0x9E,
    0xAF, 0xBF, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xFD,
};

constexpr uint8_t kSet3[5] = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F};

constexpr uint8_t kSet4[79] = {
    0x95, 0xB0, 0x20, 0xB7, 0x20, 0xB6, 0xA7, 0xA1, 0xBF, 0xAB, 0xBB, 0xA3, 0xA5, 0x20, 0x83, 0xAA,
    0xBA, 0xBD, 0xBC, 0xA2, 0xB2, 0x20, 0xAE, 0xA9, 0xA4, 0xBE, 0xB3, 0x91, 0x92, 0x91, 0x93, 0x94,
    0x93, 0x96, 0x97, 0x8B, 0x9B, 0x20, 0x20, 0x86, 0x87, 0x99, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x85, 0x20, 0x20, 0x20, 0x20, 0x20, 0x82, 0x84,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x89, 0x20, 0x96, 0xB9,
};

constexpr uint8_t kSet6[40] = {
    0xAD, 0xB1, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xF7, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xAC, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xB5, 0x20, 0xD7,
};

constexpr uint8_t kSet8[70] = {
    0xC1, 0xE1, 0xC2, 0xE2, 0x20, 0x20, 0xC3, 0xE3, 0xC4, 0xE4, 0xC5, 0xE5, 0xC6, 0xE6,
    0xC7, 0xE7, 0xC8, 0xE8, 0xC9, 0xE9, 0xCA, 0xEA, 0xCB, 0xEB, 0xCC, 0xB5, 0xCD, 0xED,
    0xCE, 0xEE, 0xCF, 0xEF, 0xD0, 0xF0, 0xD1, 0xF1, 0x20, 0xF3, 0xD3, 0xF2, 0xD4, 0xF4,
    0xD5, 0xF5, 0xD6, 0xF6, 0xD7, 0xF7, 0xD8, 0xF8, 0xD9, 0xF9, 0xA2, 0xDC, 0xB8, 0xDD,
    0xB9, 0xDE, 0xBA, 0xDF, 0xDA, 0xFA, 0xBC, 0xFC, 0xBE, 0xFD, 0xDB, 0xFB, 0xBF, 0xFE,
};

constexpr uint8_t kSet10[66] = {
    0xC0, 0xE0, 0xC1, 0xE1, 0xC2, 0xE2, 0xC3, 0xE3, 0xC4, 0xE4, 0xC5, 0xE5, 0x20, 0x20,
    0xC6, 0xE6, 0xC7, 0xE7, 0xC8, 0xE8, 0xC9, 0xE9, 0xCA, 0xEA, 0xCB, 0xEB, 0xCC, 0xEC,
    0xCD, 0xED, 0xCE, 0xEE, 0xCF, 0xEF, 0xD0, 0xF0, 0xD1, 0xF1, 0xD2, 0xF2, 0xD3, 0xF3,
    0xD4, 0xF4, 0xD5, 0xF5, 0xD6, 0xF6, 0xD7, 0xF7, 0xD8, 0xF8, 0xD9, 0xF9, 0xDA, 0xFA,
    0xDB, 0xFB, 0xDC, 0xFC, 0xDD, 0xFD, 0xDE, 0xFE, 0xDF, 0xFF,
};

// A 0x20 found in a map is not sent as a space: EmitExtendedChar turns it into the
// unknown-character special. Entry returns the same value for an index past the end of a map, so
// both cases end alike.
constexpr uint8_t kNoCharacter = 0x20;

// The map of a set that has one; empty for the others.
constexpr std::span<const uint8_t> MapOf(int set) {
  switch (set) {
    case 1: return kSet1;
    case 3: return kSet3;
    case 4: return kSet4;
    case 6: return kSet6;
    case 8: return kSet8;
    case 10: return kSet10;
    default: return {};
  }
}

// Has to name the same sets as the cases of MapOf. EmitExtendedChar asks this first, so a set
// added only to MapOf would not reach its table, and one added only here would give the unknown
// character for each index.
constexpr bool IsMappedSet(int set) {
  return set == 1 || set == 3 || set == 4 || set == 6 || set == 8 || set == 10;
}

// Three entries depend on the code page and come from the state that AdaptToCodePage fills, so
// they are tested before the constant maps are used.
uint8_t Entry(const State& state, int set, int index) {
  if (set == 1 && index == 178) return state.set1At178;
  if (set == 1 && index == 179) return state.set1At179;
  if (set == 8 && index == 25) return state.set8At25;
  const std::span<const uint8_t> map = MapOf(set);
  // The cast turns a negative index into a very large one, so a single comparison covers both
  // ends. Set 3 has five entries: index 4 is read, index 5 gives kNoCharacter.
  return static_cast<unsigned>(index) < map.size() ? map[static_cast<size_t>(index)]
                                                    : kNoCharacter;
}

constexpr int kSetHalfWidth = 11;
constexpr int kHalfWidthCount = 63;  // 0xA1 to 0xDF
constexpr int kFirstKanjiSet = 36;
constexpr int kLastKanjiSet = 82;
constexpr int kFirstExtendedKanjiSet = 43;
constexpr int kLastExtendedKanjiSet = 81;
constexpr int kKanjiIndexLimit = 188;

// Attributes: the bit of each number in its byte, and which byte.
enum class Byte : uint8_t { None, Size, Font, Code };
// SetAttribute flips bit in the Save byte that byte selects, then sends attr. The sizes have attr
// 0 because they go out as a font height instead.
struct AttributeRow {
  Byte byte;
  uint8_t bit;
  uint16_t attr;
  uint8_t unlessFont;  // font bit that makes the call unnecessary
};
// The index is the attribute number, so the order of the rows is fixed: SetAttribute takes 0 to 4
// as sizes, kUnderline is 14, and the cell tables and the bits of cellAttrs use the same numbers.
// The unlessFont values are the fontBit values of kFontFlags.
constexpr AttributeRow kAttributes[16] = {
    {Byte::Size, 0x10, 0, 0},                        // extra large
    {Byte::Size, 0x08, 0, 0},                        // very large
    {Byte::Size, 0x04, 0, 0},                        // large
    {Byte::Size, 0x02, 0, 0},                        // small
    {Byte::Size, 0x01, 0, 0},                        // fine
    {Byte::Font, 0x02, SO_ATTR_SUPERSCRIPT, 0},      // superscript
    {Byte::Code, 0x80, SO_ATTR_SUBSCRIPT, 0},        // subscript
    {Byte::Code, 0x40, SO_ATTR_OUTLINE, 0x20},       // outline
    {Byte::Code, 0x08, SO_ATTR_ITALIC, 0x08},        // italic
    {Byte::Code, 0x20, SO_ATTR_SHADOW, 0x10},        // shadow
    {Byte::None, 0, 0, 0},                           // redline: nothing
    {Byte::Code, 0x04, SO_ATTR_DOUBLEUNDERLINE, 0},  // double underline
    {Byte::Code, 0x01, SO_ATTR_BOLD, 0x04},          // bold
    {Byte::Code, 0x10, SO_ATTR_STRIKEOUT, 0},        // strike-through
    {Byte::Code, 0x02, SO_ATTR_UNDERLINE, 0},        // underline (or words only)
    {Byte::Font, 0x01, SO_ATTR_SMALLCAPS, 0x40},     // small capitals
};
constexpr int kUnderline = 14;

// Size bits in the order they scale the base size.
struct SizeScale {
  uint8_t bit;
  uint16_t numerator;
  uint16_t denominator;
};
// Largest first, because SendFontHeight stops at the first bit that is on. A base of 24 gives 48,
// 36, 28, 19 and 14, with fractions dropped.
constexpr SizeScale kSizeScales[] = {
    {0x10, 2, 1}, {0x08, 15, 10}, {0x04, 12, 10}, {0x02, 8, 10}, {0x01, 6, 10},
};

constexpr uint8_t kDefaultBaseSize = 24;

// The result depends on the mode in the Save passed in. An underline must be switched off under
// the mode it was switched on with, which is why Settings swaps the attribute when the mode
// changes.
uint16_t UnderlineAttr(const Save& v) {
  return v.underlineMode == 1 ? uint16_t{SO_ATTR_UNDERLINE} : uint16_t{SO_ATTR_WORDUNDERLINE};
}

}  // namespace

// Each call writes all three entries, so moving from 1254 or 1253 to another page puts the table
// values back. Under 1254, set 1 index 178 gives 0xDE instead of 0xAA; under 1253, set 8 index 25
// gives 0xEC, the mu of that page, instead of 0xB5.
void AdaptToCodePage(State& state, uint16_t codePage) {
  state.set1At178 = codePage == 1254 ? 0xDE : kSet1[178];
  state.set1At179 = codePage == 1254 ? 0xFE : kSet1[179];
  state.set8At25 = codePage == 1253 ? 0xEC : kSet8[25];
}

// Computes a Shift-JIS code from set and index without a table. code is written only when the
// result is Code. Unknown means a Japanese set without a code at this index; Nothing means the set
// lies outside the Japanese ranges.
JapaneseResult JapaneseCode(int set, int index, uint16_t& code) {
  if (set == kSetHalfWidth) {
    if (index >= kHalfWidthCount) return JapaneseResult::Unknown;
    code = static_cast<uint16_t>(index + 0xA1);
    return JapaneseResult::Code;
  }
  if (set >= kFirstKanjiSet && set <= kLastKanjiSet && index < kKanjiIndexLimit) {
    int trail = index + 0x40;
    // 0x7F is not a Shift-JIS trail byte, so the trail moves up by one from there: index 62 gives
    // 0x7E, 63 gives 0x80 and 187 gives 0xFC.
    if (trail >= 0x7F) ++trail;
    int lead = set + 0x5D;
    // Jumps over 0xA0 to 0xDF, where the single-byte half-width characters lie: set 66 gives lead
    // 0x9F, set 67 gives 0xE0 and set 82 gives 0xEF.
    if (lead >= 0xA0) lead += 0x40;
    code = static_cast<uint16_t>(lead << 8 | trail);
    return JapaneseResult::Code;
  }
  // The block above has already returned for indexes below 188, so index - kKanjiIndexLimit cannot
  // be negative here. The order of the two blocks matters.
  if (set >= kFirstExtendedKanjiSet && set <= kLastExtendedKanjiSet) {
    // The sets are laid end to end, 64 codes apart, and the running number is cut into rows of 188
    // starting at lead 0xF0. Set 46 with index 188 gives v = 192, so lead 0xF1 and trail 0x44.
    const int v = (set - kFirstExtendedKanjiSet) * 64 + (index - kKanjiIndexLimit);
    const int lead = v / 188 + 0xF0;
    int trail = v % 188 + 0x40;
    if (trail >= 0x7F) ++trail;
    code = static_cast<uint16_t>(lead << 8 | trail);
    return JapaneseResult::Code;
  }
  // Sets 36 to 42 and 82 have no codes past index 187.
  if (set >= kFirstKanjiSet && set <= kLastKanjiSet) return JapaneseResult::Unknown;
  return JapaneseResult::Nothing;
}

void EmitExtendedChar(Doc& d, int index, int set) {
  if (IsMappedSet(set)) {
    const uint8_t c = Entry(d.state, set, index);
    if (c != kNoCharacter) {
      d.out.EmitChar(c);
    } else {
      d.out.EmitSpecial(SO_SPECIAL_UNKNOWNCHAR, SO_CLASS_TEXT);
    }
    return;
  }
  // Characters of these sets leave a visible mark as unknown, while a set for which JapaneseCode
  // returns Nothing, such as 12 to 35, leaves no output.
  if (set == 2 || set == 5 || set == 7 || set == 9) {
    d.out.EmitSpecial(SO_SPECIAL_UNKNOWNCHAR, SO_CLASS_TEXT);
    return;
  }
  uint16_t code = 0;
  switch (JapaneseCode(set, index, code)) {
    case JapaneseResult::Code: d.out.EmitChar(code); break;
    case JapaneseResult::Unknown: d.out.EmitSpecial(SO_SPECIAL_UNKNOWNCHAR, SO_CLASS_TEXT); break;
    case JapaneseResult::Nothing: break;
  }
}

// Works from baseSize and sizeAttrs each time, not from the last height sent, so rounding does not
// build up. A base of 0 means that no size is known yet, and nothing is sent.
void SendFontHeight(Doc& d) {
  const Save& v = d.save;
  if (v.baseSize == 0) return;
  uint32_t height = v.baseSize;
  for (const SizeScale& scale : kSizeScales) {
    if ((v.sizeAttrs & scale.bit) != 0) {
      height = height * scale.numerator / scale.denominator;
      // One scale applies even when several bits are on. With base 24 and both extra large and
      // fine on, the height is 48; switching extra large off then gives 14.
      break;
    }
  }
  d.out.SetFontHeight(static_cast<uint16_t>(height));
}

void SetAttribute(Doc& d, int number, bool on) {
  Save& v = d.save;
  if (number < 0 || number >= 16) return;
  // A size needs a base to scale. This happens for a switch off as well, so SendFontHeight below
  // has a height to send.
  if (number < 5 && v.baseSize == 0) v.baseSize = kDefaultBaseSize;
  const AttributeRow& row = kAttributes[number];
  switch (row.byte) {
    case Byte::None: return;
    case Byte::Size:
      v.sizeAttrs = static_cast<uint8_t>(on ? v.sizeAttrs | row.bit : v.sizeAttrs & ~row.bit);
      SendFontHeight(d);
      return;
    case Byte::Font:
    case Byte::Code: {
      uint8_t& bits = row.byte == Byte::Font ? v.fontAttrs : v.codeAttrs;
      // A repeated on or off stops here, so the XOR below can only move the bit to the wanted
      // state.
      if (((bits & row.bit) != 0) == on) return;
      bits = static_cast<uint8_t>(bits ^ row.bit);
      // The bit is recorded before this test, so codeAttrs stays right even when no call is made.
      // Switching bold off under a bold font clears 0x01 but leaves the output bold.
      if (row.unlessFont != 0 && (v.fontAttrs & row.unlessFont) != 0) return;
      const uint16_t attr = number == kUnderline ? UnderlineAttr(v) : row.attr;
      d.out.SetCharAttr(attr, on ? SO_ON : SO_OFF);
      return;
    }
  }
}

namespace {

// Each attribute that is on in v, in the order they are re-sent.
template <class Send>
void EachAttributeOn(const Save& v, Send&& send) {
  const uint8_t code = v.codeAttrs;
  const uint8_t font = v.fontAttrs;
  // Attributes that both the codes and the font can give are joined with an or, so each goes out
  // once. send gets every attribute with its state and has to test that state itself.
  send((code & 0x01) != 0 || (font & 0x04) != 0, SO_ATTR_BOLD);
  send((code & 0x02) != 0, UnderlineAttr(v));
  send((code & 0x04) != 0, SO_ATTR_DOUBLEUNDERLINE);
  send((code & 0x08) != 0 || (font & 0x08) != 0, SO_ATTR_ITALIC);
  send((code & 0x10) != 0, SO_ATTR_STRIKEOUT);
  send((code & 0x20) != 0 || (font & 0x10) != 0, SO_ATTR_SHADOW);
  send((code & 0x40) != 0 || (font & 0x20) != 0, SO_ATTR_OUTLINE);
  send((code & 0x80) != 0, SO_ATTR_SUBSCRIPT);
  send((font & 0x01) != 0 || (font & 0x40) != 0, SO_ATTR_SMALLCAPS);
  send((font & 0x02) != 0, SO_ATTR_SUPERSCRIPT);
}

}  // namespace

// Sends only what is on in d.save. An attribute left on in the output but off there is not
// corrected; AttributesOff serves for that.
void ResendAttributes(Doc& d) {
  EachAttributeOn(d.save, [&d](bool on, uint16_t attr) {
    if (on) d.out.SetCharAttr(attr, SO_ON);
  });
  SendFontHeight(d);
}

// Bits and underline mode come from v, which need not be d.save, so attributes sent under another
// Save can be closed. v itself is not changed.
void AttributesOff(Doc& d, const Save& v) {
  EachAttributeOn(v, [&d](bool on, uint16_t attr) {
    if (on) d.out.SetCharAttr(attr, SO_OFF);
  });
}

namespace {

// The font attributes a font change gives: its flags bit, the font bit,
// and the bit (of the codes, or of the font for small capitals) that
// makes the call unnecessary.
struct FontFlag {
  uint8_t flag;
  uint8_t fontBit;
  uint16_t attr;
  uint8_t unlessCode;
  uint8_t unlessFont;
};
// unlessCode is the codeAttrs bit of the same attribute in kAttributes. Small capitals keep their
// switched bit in fontAttrs, so that row uses unlessFont instead.
constexpr FontFlag kFontFlags[] = {
    {0x80, 0x04, SO_ATTR_BOLD, 0x01, 0},    {0x08, 0x08, SO_ATTR_ITALIC, 0x08, 0},
    {0x04, 0x20, SO_ATTR_OUTLINE, 0x40, 0}, {0x02, 0x10, SO_ATTR_SHADOW, 0x20, 0},
    {0x01, 0x40, SO_ATTR_SMALLCAPS, 0, 0x01},
};

// The cell attributes in the order a cell sends them.
constexpr int kCellAttributeOrder[] = {12, 14, 11, 8, 9, 15, 13, 7, 5, 6};
// The size attributes in the order a cell sends them: fine to extra large.
constexpr int kCellSizeOrder[] = {4, 3, 2, 1, 0};

}  // namespace

void FontChange(Doc& d, uint8_t flags) {
  Save& v = d.save;
  for (const FontFlag& f : kFontFlags) {
    const bool on = (flags & f.flag) != 0;
    if (((v.fontAttrs & f.fontBit) != 0) == on) continue;
    v.fontAttrs = static_cast<uint8_t>(v.fontAttrs ^ f.fontBit);
    // The font bit is already updated, so a later SetAttribute sees it. If bold was on by code and
    // the new font is bold, no call is made here, and switching the code off later sends none
    // either.
    if ((v.codeAttrs & f.unlessCode) != 0 || (v.fontAttrs & f.unlessFont) != 0) continue;
    d.out.SetCharAttr(f.attr, on ? SO_ON : SO_OFF);
  }
}

void SetCellAttributes(Doc& d, bool on) { SetCellAttributes(d, d.save, on); }

void SetCellAttributes(Doc& d, const Save& v, bool on) {
  for (const int number : kCellAttributeOrder) {
    if ((v.cellAttrs & (1u << number)) == 0) continue;
    const AttributeRow& row = kAttributes[number];
    const uint8_t bits = row.byte == Byte::Font ? v.fontAttrs : v.codeAttrs;
    // An attribute the text has switched on itself is left alone both ways, so ending the cell's
    // attributes does not end the text's own.
    if ((bits & row.bit) != 0) continue;
    d.out.SetCharAttr(number == kUnderline ? uint16_t{SO_ATTR_UNDERLINE} : row.attr, on ? SO_ON : SO_OFF);
  }
}

// Each size is computed from the base alone and the order runs from fine to extra large, so the
// largest is sent last. Base 24 with fine and large sends 14, then 28.
void SetCellSizes(Doc& d) {
  const Save& v = d.save;
  if (v.baseSize == 0) return;
  for (const int number : kCellSizeOrder) {
    const AttributeRow& row = kAttributes[number];
    if ((v.cellAttrs & (1u << number)) == 0 || (v.sizeAttrs & row.bit) != 0) continue;
    for (const SizeScale& scale : kSizeScales) {
      if (scale.bit == row.bit) {
        d.out.SetFontHeight(static_cast<uint16_t>(uint32_t{v.baseSize} * scale.numerator / scale.denominator));
      }
    }
  }
}

}  // namespace wp5
