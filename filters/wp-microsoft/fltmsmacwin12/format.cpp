// Character and paragraph formatting: the character image of a run, the
// styles (resolved once, on demand), the property-modifier codes of
// paragraph runs, style definitions, sections and pieces, and what goes to
// the host when a run begins (only what differs from what it was sent).
#include <algorithm>
#include <array>
#include <cstring>

#include "listreader.hpp"
#include "macwin12.hpp"

namespace macwin12 {

namespace {

using wordcommon::Dialect;

// ---- character attributes ----

// The attribute bits of CharState, in the order their changes are sent.
struct AttrBit {
  uint8_t byte;  // 1 or 2
  uint8_t mask;
  // The host's code for the attribute; 0 in kToggles, whose entries are used only to find the bit.
  uint16_t attr;
};
// EmitCharChanges walks this table from top to bottom, so the order is what the host sees. A
// change from underline 0x08 to word underline 0x10 sends word underline on first, then underline
// off.
constexpr AttrBit kSentAttrs[] = {
    {2, 0x01, SO_ATTR_HIDDEN},      {1, 0x02, SO_ATTR_BOLD},          {1, 0x80, SO_ATTR_ITALIC},
    {2, 0x02, SO_ATTR_STRIKEOUT},   {1, 0x10, SO_ATTR_WORDUNDERLINE}, {1, 0x40, SO_ATTR_DOUBLEUNDERLINE},
    {1, 0x20, SO_ATTR_DOTTEDUNDERLINE}, {1, 0x08, SO_ATTR_UNDERLINE}, {1, 0x04, SO_ATTR_CAPS},
    {2, 0x04, SO_ATTR_SHADOW},      {2, 0x10, SO_ATTR_OUTLINE},       {2, 0x20, SO_ATTR_SMALLCAPS},
    {2, 0x40, SO_ATTR_SUBSCRIPT},   {2, 0x80, SO_ATTR_SUPERSCRIPT},
};

// These bits belong to attr1, while kScripts and kSpecial below belong to attr2. kSpecial is in
// neither attribute table, so it is never sent to the host.
constexpr uint8_t kUnderlines = 0x08 | 0x10 | 0x20 | 0x40;
constexpr uint8_t kScripts = 0x40 | 0x80;
constexpr uint8_t kSpecial = 0x08;

// The attributes the toggle codes 60 to 67 and the image's first byte
// name, in code order: bold, italic, strike-through, outline, shadow,
// small capitals, all capitals, hidden.
constexpr AttrBit kToggles[] = {
    {1, 0x02, 0}, {1, 0x80, 0}, {2, 0x02, 0}, {2, 0x10, 0},
    {2, 0x04, 0}, {2, 0x20, 0}, {1, 0x04, 0}, {2, 0x01, 0},
};

uint8_t& Byte(CharState& c, uint8_t which) { return which == 1 ? c.attr1 : c.attr2; }
uint8_t Byte(const CharState& c, uint8_t which) { return which == 1 ? c.attr1 : c.attr2; }

// Exclusive or makes an image's bit relative to what c already holds: a bold bit on top of a bold
// style gives text that is not bold.
void Flip(CharState& c, const AttrBit& a) { Byte(c, a.byte) ^= a.mask; }
void Set(CharState& c, const AttrBit& a, bool on) {
  if (on) {
    Byte(c, a.byte) |= a.mask;
  } else {
    Byte(c, a.byte) &= static_cast<uint8_t>(~a.mask);
  }
}

// Underline kinds 1 to 4 of an image: underline, word, double, dotted.
uint8_t UnderlineBit(unsigned kind) {
  constexpr uint8_t kBits[] = {0, 0x08, 0x10, 0x40, 0x20};
  // The three-bit fields this is fed from can also hold 5 to 7, which give no underline.
  return kind < 5 ? kBits[kind] : uint8_t{0};
}

// Only the sign counts. Both bits are cleared first, so superscript and subscript are never set
// together and 0 removes either.
void SetScript(CharState& c, int8_t v) {
  c.attr2 &= static_cast<uint8_t>(~kScripts);
  if (v > 0) c.attr2 |= 0x80;
  if (v < 0) c.attr2 |= 0x40;
}

// The picture position given by an image: the bytes present, in the
// document's byte order.
uint32_t PicturePosition(const uint8_t* p, uint32_t n, bool big) {
  // Bytes the image lacks stay 0. The two bytes 01 02 give 0x01020000 in a Macintosh document and
  // 0x00000201 in a Windows one.
  uint8_t b[4] = {};
  std::memcpy(b, p, std::min<uint32_t>(n, 4));
  return big ? (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]
             : b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

// A character image: p[0 .. n-1]. The toggles of its first byte flip what
// c holds (the style's value); allGiven makes every value given. True when
// it set a picture position.
bool ApplyImage(const State& s, CharState& c, const uint8_t* p, uint32_t n, bool allGiven) {
  if (n == 0) return false;
  const bool mac = !s.windows;
  for (int i = 0; i < 8; ++i) {
    // The eight toggles run from the top bit down on the Macintosh and from the bottom bit up on
    // Windows, so bold, the first, is 0x80 in one and 0x01 in the other.
    const int bit = mac ? 7 - i : i;
    if ((p[0] >> bit & 1) == 0) continue;
    if (i == 2 && s.variant == kWin2) continue;  // strike-through has its own bit
    Flip(c, kToggles[i]);
  }
  if (n < 2) return false;
  // Reads past the end of a short image give 0; tests on n below decide where a missing value must
  // instead leave c alone.
  auto at = [&](uint32_t i) -> uint8_t { return i < n ? p[i] : uint8_t{0}; };
  if ((p[1] >> (mac ? 6 : 1) & 1) != 0) c.attr2 ^= kSpecial;
  if (s.variant == kWin2) {
    if ((p[1] & 0x04) != 0) c.attr2 ^= 0x02;
    if ((p[1] & 0x08) != 0) c.attr1 ^= 0x01;
    // The third byte says which values are given. If the image ends before it, none are, and the
    // style's values stay.
    const uint8_t given = allGiven ? uint8_t{0xFF} : at(2);
    // A font marked as given but cut off becomes font 0, whereas a cut-off size on the next line
    // leaves the old size in place.
    if ((given & 0x02) != 0) c.font = n < 5 ? uint16_t{0} : static_cast<uint16_t>(at(4) | (at(5) << 8));
    if ((given & 0x04) != 0 && n >= 7) c.size = static_cast<uint16_t>(at(6) | (at(7) << 8));
    if ((given & 0x08) != 0) {
      // The old underline goes even if the byte with the new kind is missing. Byte 9 holds both
      // kind and colour: 0x62 gives kind 3, double underline, and colour 2.
      c.attr1 &= static_cast<uint8_t>(~kUnderlines);
      if (n >= 10) c.attr1 |= UnderlineBit(at(9) >> 5);
    }
    if ((given & 0x01) != 0 && n >= 10) c.colour = at(9) & 0x1F;
    if ((given & 0x10) != 0 && n >= 11) SetScript(c, static_cast<int8_t>(at(10)));
    // Tested after the toggles above, because the bytes from 14 on are a picture position only if
    // the run ends up special.
    if (n < 15 || !c.Special()) return false;
    c.picture = PicturePosition(p + 14, n - 14, false);
    return true;
  }
  // Windows 1 and Macintosh: the second byte says which values are given.
  auto given = [&](int winBit, int macBit) { return allGiven || (p[1] >> (mac ? macBit : winBit) & 1) != 0; };
  // The two numbers are the bit's place in the second byte on Windows and on the Macintosh, which
  // lie in mirrored order.
  if (given(3, 4)) {
    if (n < 3) {
      c.font = 0;
    } else {
      const uint8_t hi = mac ? at(2) : at(3), lo = mac ? at(3) : at(2);
      c.font = static_cast<uint16_t>(lo | (hi << 8));  // a missing byte counts as 0
    }
  }
  if (given(4, 3) && n >= 5) c.size = at(4);
  if (given(6, 1) && n >= 6) SetScript(c, static_cast<int8_t>(at(5)));
  // Cleared before the length test, so an image that gives an underline but ends before byte 7
  // removes the style's underline.
  if (given(5, 2)) c.attr1 &= static_cast<uint8_t>(~kUnderlines);
  if (n >= 8) {
    // The low four bits are held one higher, 0 to 15 as 1 to 16, while the Windows 2 branch above
    // keeps its five bits as they are.
    if (given(2, 5)) c.colour = static_cast<uint8_t>((at(7) & 0x0F) + 1);
    if (given(5, 2)) c.attr1 |= UnderlineBit(mac ? (at(7) >> 1) & 7 : (at(7) >> 4) & 7);
  }
  if (n < 9 || !c.Special()) return false;
  // The position starts at byte 8 here, not 14, and the test above makes sure that at least one
  // byte of it is present.
  c.picture = PicturePosition(p + 8, n - 8, mac);
  return true;
}

// Every attribute in which c equals the scratch state goes back to the
// style's value.
void ResetWhereEqual(CharState& c, const CharState& scratch, const CharState& style) {
  // Each bit is compared by itself. If the run and the scratch state are both bold and the style
  // is not, the run loses bold; a bit in which they differ is left alone.
  for (const AttrBit& a : kToggles) {
    if ((Byte(c, a.byte) & a.mask) == (Byte(scratch, a.byte) & a.mask)) Set(c, a, (Byte(style, a.byte) & a.mask) != 0);
  }
  for (const AttrBit& a : {AttrBit{2, kSpecial, 0}, AttrBit{2, 0x80, 0}, AttrBit{2, 0x40, 0}, AttrBit{1, 0x08, 0},
                           AttrBit{1, 0x10, 0}, AttrBit{1, 0x20, 0}, AttrBit{1, 0x40, 0}}) {
    if ((Byte(c, a.byte) & a.mask) == (Byte(scratch, a.byte) & a.mask)) Set(c, a, (Byte(style, a.byte) & a.mask) != 0);
  }
  if (c.font == scratch.font) c.font = style.font;
  if (c.size == scratch.size) c.size = style.size;
  if (c.colour == scratch.colour) c.colour = style.colour;
}

// Toggle values: bit 7 clear gives bit 0; set, the style's value or'ed
// with bit 0 (128 as the style, 129 the opposite).
void Toggle(CharState& c, const CharState& style, const AttrBit& a, uint8_t v) {
  // With a bold style, 128 gives bold and 129 not bold; 1 and 0 give bold and not bold whatever
  // the style is.
  const bool styleOn = (Byte(style, a.byte) & a.mask) != 0;
  const bool on = (v & 0x80) == 0 ? (v & 1) != 0 : styleOn != ((v & 1) != 0);
  Set(c, a, on);
}

// The codes a piece modifier may name alone, and the list codes.
void Underline(CharState& c, uint8_t v) {
  // Only 0 clears bits; the other kinds add theirs to what is set. 1 and everything above 4 give
  // the plain underline.
  switch (v) {
    case 0: c.attr1 &= static_cast<uint8_t>(~kUnderlines); break;
    case 2: c.attr1 |= 0x10; break;
    case 3: c.attr1 |= 0x40; break;
    case 4: c.attr1 |= 0x20; break;
    default: c.attr1 |= 0x08; break;
  }
}

void Script(CharState& c, uint8_t v) {
  c.attr2 &= static_cast<uint8_t>(~kScripts);
  // The operand is unsigned here: 1 to 127 raise and 128 to 255 lower, the same split SetScript
  // makes by sign.
  if (v >= 1 && v <= 127) c.attr2 |= 0x80;
  if (v >= 128) c.attr2 |= 0x40;
}

void ToStyleKeepingSpecial(CharState& c, const CharState& style) {
  // Taken before the copy, which overwrites all of c. The mark decides whether a picture position
  // is read, so it belongs to the run and must not come from the style.
  const uint8_t special = c.attr2 & kSpecial;
  c = style;
  c.attr2 = static_cast<uint8_t>((c.attr2 & ~kSpecial) | special);
}

// ---- modifier lists ----

using wordcommon::ListReader;

// The paragraph level is that of paragraph runs, style definitions and the
// piece lists of paragraph runs; the margins belong to sections only.
enum class Level : uint8_t { Paragraph, Character, Section };

// What a list changes. style is the character formatting of the
// paragraph's style, which toggles refer to; building is set while a
// style's own definition is applied.
struct Target {
  // References, so a list changes the caller's states directly and codes before an early return
  // keep their effect.
  CharState& chr;
  ParaState& para;
  // May be null, as for sections; toggles then refer to a default CharState.
  const CharState* style;
  Level level;
  bool building;
};

// Operand sizes of the codes with a fixed operand (0: none, or read by
// the code itself).
constexpr std::array<uint8_t, 166> MakeOperandSizes() {
  // Indexed by code. Codes that carry their own length or count stay 0 and check the remaining
  // bytes themselves in ApplyModifiers.
  std::array<uint8_t, 166> t{};
  for (int c : {2, 5, 24, 25, 58, 60, 61, 62, 63, 64, 65, 66, 67, 69, 73, 74, 76, 94,
                4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 29, 75, 77, 117, 118, 121, 122, 125, 126, 127, 128,
                133, 134, 137, 138}) {
    t[static_cast<size_t>(c)] = 1;
  }
  for (int c : {16, 17, 18, 19, 20, 21, 22, 28, 30, 31, 32, 33, 38, 39, 40, 41, 68, 96, 97, 98, 99,
                139, 141, 142, 146, 147, 148, 153, 159, 161, 162,
                26, 27, 34, 35, 36, 42, 43, 45, 47, 48, 49, 52, 53, 54, 55, 71, 72, 115, 116, 119, 120,
                123, 124, 129, 130, 131, 132, 135, 136, 140, 143, 144, 145}) {
    t[static_cast<size_t>(c)] = 2;
  }
  for (int c : {70, 79, 80}) t[static_cast<size_t>(c)] = 3;
  for (int c : {158, 160, 164, 165}) t[static_cast<size_t>(c)] = 4;
  for (int c : {157, 163}) t[static_cast<size_t>(c)] = 5;
  // One byte to skip, two scale words, 8 bytes of crop values and a last byte to skip.
  t[95] = 14;
  return t;
}
constexpr std::array<uint8_t, 166> kOperandSizes = MakeOperandSizes();

// Declared early because the two call each other: code 2 in a list resolves a style, and resolving
// a style applies the list in its definition. The building flag makes code 2 do nothing there, so
// this does not nest further.
const StyleEntry* StyleOfCode(Doc& d, uint8_t code);
void Emit(Doc& d);

// A tab change (codes 15 and 23); false when its operand does not fit.
bool TabChange(Doc& d, ListReader& r, ParaState& para, bool closes) {
  State& s = d.state;
  if (r.Left() < 2) return false;
  r.Skip(1);  // its length
  const uint8_t deletions = r.Byte();
  // Checked before anything is read. With 3 deletions and close distances this asks for 13 bytes:
  // 3 positions, 3 distances and the count of additions.
  if (r.Left() < (closes ? 4u : 2u) * deletions + 1u) return false;
  // The counts are single bytes, so every scratch array has to hold 255 entries.
  for (int i = 0; i < deletions; ++i) s.tabScratch.del[i] = static_cast<int16_t>(r.Word());
  if (closes) {
    for (int i = 0; i < deletions; ++i) s.tabScratch.close[i] = static_cast<int16_t>(r.Word());
  }
  const uint8_t additions = r.Byte();
  // Each addition takes 3 bytes, but not side by side: all the positions come first, then all the
  // descriptor bytes.
  if (r.Left() < 3u * additions) return false;
  for (int i = 0; i < additions; ++i) s.tabScratch.add[i] = static_cast<int16_t>(r.Word());
  for (int i = 0; i < additions; ++i) s.tabScratch.desc[i] = r.Byte();
  wordcommon::TabChange change;
  change.deletions = s.tabScratch.del;
  // A null pointer tells ApplyTabChange that code 15 brought no close distances.
  change.closes = closes ? s.tabScratch.close : nullptr;
  change.deletionCount = deletions;
  change.additions = s.tabScratch.add;
  change.descriptors = s.tabScratch.desc;
  change.additionCount = additions;
  wordcommon::ApplyTabChange(para, change, Dialect::MacWin12, !s.windows);
  return true;
}

// A row definition (codes 152 and 154); false when it does not fit.
bool RowDefinition(Doc& d, ListReader& r) {
  State& s = d.state;
  if (r.Left() < 2) return false;
  const uint16_t length = r.Word();
  if (length > r.Left()) return false;
  // Room for a count byte, 256 positions of 2 bytes and 255 descriptors of 10: 3063 bytes.
  uint8_t op[1 + 2 * 256 + 10 * 255];
  const uint32_t kept = std::min<uint32_t>(length, sizeof op);
  r.Read(op, kept);
  // What did not fit the buffer is still passed over, so the next code is read from the right
  // place.
  r.Skip(length - kept);
  wordcommon::ParseRowDefinition(s.tableRow, op, kept, !s.windows, Dialect::MacWin12);
  return true;
}

// Applies the codes in order, later ones over earlier ones. Nothing separates codes, so an operand
// must be consumed even when its code has no effect here, and a list is abandoned once an operand
// does not fit.
void ApplyModifiers(Doc& d, ListReader& r, Target& t) {
  State& s = d.state;
  wordcommon::TableRow& row = s.tableRow;
  bool first = true;
  while (r.Left() > 0) {
    const uint8_t code = r.Byte();
    const bool isFirst = first;
    first = false;
    const uint8_t size = code < kOperandSizes.size() ? kOperandSizes[code] : uint8_t{0};
    if (r.Left() < size) return;  // an operand that does not fit ends the list
    // Worked out anew for each code, so the code 25 that marks a row end must come before the cell
    // codes it is to enable.
    const bool cells = t.level == Level::Paragraph && t.para.rowEnd != 0;
    switch (code) {
      case 2: {
        // Read before the test so the reader moves on either way. The style change itself counts
        // only as the first code of a list and never inside a style's own definition.
        const uint8_t v = r.Byte();
        if (!isFirst || t.building) break;
        const StyleEntry* e = StyleOfCode(d, v);
        t.chr = e != nullptr ? e->chr : CharState{};
        if (t.level != Level::Paragraph) break;
        t.para = e != nullptr ? e->para : ParaState{};
        t.para.style = v;
        // Toggles later in the same list have to refer to the new style, so the target is pointed
        // at it.
        s.styleChar = t.chr;
        t.style = &s.styleChar;
        // Sends the new style's own paragraph formatting before the rest of the list changes it.
        Emit(d);
        break;
      }
      case 3: {
        if (r.Left() < 1) return;
        const uint8_t n = r.Byte();
        if (r.Left() < n) return;
        StyleSheet& sheet = s.styles;
        if (sheet.perm != nullptr) {
          // At most one byte per style is kept and the surplus is skipped. ApplyParagraphRun uses
          // the result to translate the style codes of later runs.
          const uint16_t m = std::min<uint16_t>(n, sheet.count);
          r.Read(sheet.perm, m);
          sheet.permLength = m;
          r.Skip(n - m);
        } else {
          r.Skip(n);
        }
        break;
      }
      case 5: t.para.align = r.Byte(); break;
      case 15:
      case 23:
        // The size of a tab change that does not fit is unknown, so no later code can be found and
        // the list ends.
        if (!TabChange(d, r, t.para, code == 23)) return;
        break;
      case 16: t.para.right = static_cast<int16_t>(r.Word()); break;
      case 17: t.para.left = static_cast<int16_t>(r.Word()); break;
      case 18: {
        // The operand is signed and added in 32 bits, then held to 0 or above: a left indent of
        // 360 with -720 gives 0, not -360.
        const int32_t left = t.para.left + static_cast<int16_t>(r.Word());
        t.para.left = static_cast<int16_t>(std::clamp<int32_t>(left, 0, INT16_MAX));
        break;
      }
      case 19: t.para.first = static_cast<int16_t>(r.Word()); break;
      case 20: t.para.line = static_cast<int16_t>(r.Word()); break;
      case 21: t.para.before = r.Word(); break;
      case 22: t.para.after = r.Word(); break;
      case 24: t.para.inTable = r.Byte(); break;
      case 25: t.para.rowEnd = r.Byte(); break;
      case 30: case 38: t.para.border[0] = r.Word(); break;
      case 31: case 39: t.para.border[1] = r.Word(); break;
      case 32: case 40: t.para.border[2] = r.Word(); break;
      case 33: case 41: t.para.border[3] = r.Word(); break;
      case 56:
      case 78:
      case 83: {
        if (r.Left() < 1) return;
        const uint8_t n = r.Byte();
        if (r.Left() < n) return;
        if (code == 56) {
          r.Skip(n);
          break;
        }
        uint8_t image[255];
        r.Read(image, n);
        // The image is applied to a default state with all values given, which yields the
        // formatting that the run is compared with.
        CharState scratch;
        ApplyImage(s, scratch, image, n, true);
        ResetWhereEqual(t.chr, scratch, t.style != nullptr ? *t.style : CharState{});
        break;
      }
      // Goes to the defaults, not to the style's formatting; that is what code 58 does.
      case 57: t.chr = CharState{}; break;
      case 58:
        r.Skip(1);
        // Counts only in a list read from the stream, as ApplyPieceModifier sets one up. In
        // paragraph runs and style definitions, which are read from memory, just the operand is
        // skipped.
        if (r.FromStream()) ToStyleKeepingSpecial(t.chr, t.style != nullptr ? *t.style : CharState{});
        break;
      case 60: case 61: case 62: case 63: case 64: case 65: case 66: case 67:
        Toggle(t.chr, t.style != nullptr ? *t.style : CharState{}, kToggles[code - 60], r.Byte());
        break;
      case 68: t.chr.font = r.Word(); break;
      case 69: Underline(t.chr, r.Byte()); break;
      // Windows 1 colours are stored one lower than CharState holds them, as in ApplyImage.
      case 73: t.chr.colour = static_cast<uint8_t>(r.Byte() + (s.variant == kWin1 ? 1 : 0)); break;
      case 74: t.chr.size = r.Byte(); break;
      case 76: Script(t.chr, r.Byte()); break;
      case 79: r.Skip(1); t.chr.size = r.Word(); break;
      // The sum wraps at 16 bits, which lets the operand lower the size: 24 plus 0xFFFC gives 20.
      case 80: r.Skip(1); t.chr.size = static_cast<uint16_t>(t.chr.size + r.Word()); break;
      case 94: s.picture.frame = r.Byte(); break;
      case 95:
        r.Skip(1);
        s.picture.scaleX = r.Word();
        s.picture.scaleY = r.Word();
        for (int32_t& crop : s.picture.crop) crop = static_cast<int16_t>(r.Word());
        r.Skip(1);
        break;
      case 96: case 97: case 98: case 99: s.picture.border[code - 96] = r.Word(); break;
      case 139:
      case 141:
      case 142: {
        const auto v = static_cast<int16_t>(r.Word());
        // Page width and margins change only in a section's list; elsewhere the word is read and
        // dropped.
        if (t.level != Level::Section) break;
        (code == 139 ? s.pageWidth : code == 141 ? s.leftMargin : s.rightMargin) = v;
        break;
      }
      case 146: {
        const uint16_t v = r.Word();
        row.align = v == 1 ? uint16_t{SO_ALIGN_CENTER} : v == 2 ? uint16_t{SO_ALIGN_RIGHT} : uint16_t{SO_ALIGN_LEFT};
        break;
      }
      case 147: row.left = static_cast<int16_t>(r.Word()); break;
      case 148: row.gap = r.Word(); break;
      case 153: row.height = static_cast<int16_t>(r.Word()); break;
      case 152:
      case 154:
        // Windows documents, and code 152 at paragraph level on the Macintosh, have a 16-bit
        // length here. In the remaining cases a length byte that counts itself is skipped with
        // what follows: 5 means 4 more bytes.
        if (s.windows || (code == 152 && t.level == Level::Paragraph)) {
          if (!RowDefinition(d, r)) return;
        } else {
          if (r.Left() < 1) return;
          const uint8_t n = r.Byte();
          if (n > 0 && r.Left() < n - 1u) return;
          r.Skip(n > 0 ? n - 1u : 0u);
        }
        break;
      case 155: {
        if (r.Left() < 2) return;
        const uint16_t length = r.Word();
        // Half the length is the number of cells, so this also keeps the index into row.cell
        // within bounds.
        if (length / 2 > wordcommon::kMaxCells || r.Left() < length) return;
        if (cells) {
          for (int i = 0; i < length / 2; ++i) row.cell[i].shading = r.Word();
          r.Skip(length & 1u);
        } else {
          r.Skip(length);
        }
        break;
      }
      case 157: case 158: case 159: case 160: case 161: case 162: case 163: case 164: {
        // Five bytes is the largest operand in this group. It is taken out of the list before the
        // test for a row end, so the reader stays in step in ordinary paragraphs too.
        uint8_t op[5] = {};
        r.Read(op, size);
        if (!cells) break;
        const auto word = [&](int at) { return s.src.WordAt(op + at); };
        switch (code) {
          case 157:
          case 163: wordcommon::SetCellBorders(row, op[0], op[1], op[2], word(3)); break;
          case 158: wordcommon::InsertCells(row, op[0], op[1], static_cast<int16_t>(word(2)), Dialect::MacWin12); break;
          case 159: wordcommon::DeleteCells(row, op[0], op[1]); break;
          case 160: wordcommon::SetCellWidths(row, op[0], op[1], static_cast<int16_t>(word(2))); break;
          case 161: wordcommon::MergeCells(row, op[0], op[1]); break;
          case 162: wordcommon::SplitCells(row, op[0], op[1]); break;
          default: wordcommon::ShadeCells(row, op[0], op[1], word(2)); break;
        }
        break;
      }
      // Codes with no case are stepped over by their size in the table; those from 166 up count as
      // having no operand.
      default: r.Skip(size); break;
    }
  }
}

// ---- styles ----

void BuiltInStyleDefaults(StyleEntry& e, uint8_t code) {
  CharState& c = e.chr;
  ParaState& p = e.para;
  auto stops = [&](std::initializer_list<wordcommon::TabStop> list) {
    // Stops inherited from the style this one is based on are replaced, not added to.
    p.tabCount = 0;
    for (const wordcommon::TabStop& t : list) p.tabs[p.tabCount++] = t;
  };
  if (code == 222 || code == 240 || code == 241) {
    c.font = 2;
    c.size = 24;
  } else if (code == 224) {
    c.attr2 |= 0x01;
    c.attr1 |= 0x02;
    c.size = 20;
  } else if (code >= 225 && code <= 232) {
    // Each lower code indents by another 720: 232 gives 720 and 225 gives 5760. The group 233 to
    // 239 below does the same in steps of 360.
    p.left = static_cast<int16_t>((233 - code) * 720);
    p.right = 720;
    stops({{8280, 0x80}, {8640, 2}});
  } else if (code >= 233 && code <= 239) {
    p.left = static_cast<int16_t>((240 - code) * 360);
  } else if (code == 242 || code == 243) {
    stops({{4320, 1}, {8640, 2}});
  } else if (code == 244) {
    c.size = 18;
    c.attr2 |= 0x80;
  } else if (code == 245) {
    c.size = 20;
  } else if (code >= 246 && code <= 248) {
    p.left = 720;
    c.attr1 |= 0x80;
    c.size = 20;
  } else if (code == 249 || code == 250) {
    p.left = 720;
    c.attr1 |= code == 249 ? 0x08 : 0x02;
    c.size = 20;
  } else if (code == 251 || code == 252) {
    p.left = 360;
    c.attr1 |= code == 251 ? 0x08 : 0x02;
    c.size = 24;
  } else if (code == 253) {
    p.before = 120;
    c.attr1 |= 0x02;
    c.font = 2;
    c.size = 24;
  } else if (code == 254) {
    p.before = 240;
    c.attr1 |= 0x02 | 0x08;
    c.font = 2;
    c.size = 24;
  } else if (code == 255) {
    p.left = 720;
  }
}

// A definition's bytes: its length byte at pos, at most max of them.
uint32_t ReadDefinition(wordcommon::Source& src, uint32_t pos, uint8_t* out, uint32_t max) {
  // Moves the source and does not put it back; BuildStyle restores the position. A definition
  // longer than max is cut there.
  src.Seek(pos);
  const uint32_t n = std::min<uint32_t>(src.Byte(), max);
  for (uint32_t i = 0; i < n; ++i) out[i] = src.Byte();
  return n;
}

// The style it is based on must be resolved already, since its formatting is copied as the
// starting point. ResolveIndex sees to that order.
void BuildStyle(Doc& d, uint16_t i) {
  State& s = d.state;
  StyleSheet& sheet = s.styles;
  StyleEntry& e = sheet.entries[i];
  const StyleEntry* base = e.basedOn != kBasedOnNothing ? &sheet.entries[e.basedOn] : nullptr;
  // Built-in styles come first in the sheet and take the top codes. With 34 of them, index 0 is
  // code 222, index 33 is 255 and index 34, the normal style, is 0.
  const auto code = static_cast<uint8_t>((i - sheet.builtIns) & 0xFF);
  e.chr = base != nullptr ? base->chr : CharState{};
  e.para = base != nullptr ? base->para : ParaState{};
  e.para.style = code;
  // The built-in defaults serve only a built-in style for which the document defines neither
  // characters nor paragraph.
  if (i >= sheet.builtIns || e.charDef != kNoDefinition || e.paraDef != kNoDefinition) {
    wordcommon::Source& src = s.src;
    // A style can be resolved while a piece's list is being read from this same source, so its
    // position has to survive.
    const uint32_t at = src.Tell();
    uint8_t bytes[255];
    if (e.charDef != kNoDefinition) ApplyImage(s, e.chr, bytes, ReadDefinition(src, e.charDef, bytes, 21), false);
    if (e.paraDef != kNoDefinition) {
      const uint32_t n = ReadDefinition(src, e.paraDef, bytes, 255);
      // Seven bytes come before the modifier list, so anything shorter than 8 has no list to
      // apply.
      if (n >= 8) {
        // Toggles in the list refer to the style underneath, not to e.chr, which the character
        // definition may already have changed.
        const CharState toggleBase = base != nullptr ? base->chr : CharState{};
        Target t{e.chr, e.para, &toggleBase, Level::Paragraph, true};
        ListReader r(bytes + 7, n - 7, src.bigEndian);
        ApplyModifiers(d, r, t);
      }
    }
    src.Seek(at);
  } else {
    BuiltInStyleDefaults(e, code);
  }
}

// Resolves the style at index i and the styles it is based on, each once
// per document, the bottom of the chain first.
const StyleEntry* ResolveIndex(Doc& d, uint16_t i) {
  StyleSheet& sheet = d.state.styles;
  if (i >= sheet.count) return nullptr;
  uint16_t chain[256];
  int n = 0;
  for (uint16_t k = i; k < sheet.count && sheet.entries[k].resolved == 0 && n < 256;) {
    // Marked when collected, not when built, so styles based on each other in a circle end the
    // walk. A style 5 based on 3 based on 0 is collected as 5, 3, 0 and built as 0, 3, 5.
    sheet.entries[k].resolved = 1;
    chain[n++] = k;
    if (sheet.entries[k].basedOn == kBasedOnNothing) break;
    k = sheet.entries[k].basedOn;
  }
  while (n > 0) BuildStyle(d, chain[--n]);
  return &sheet.entries[i];
}

const StyleEntry* StyleOfCode(Doc& d, uint8_t code) {
  StyleSheet& sheet = d.state.styles;
  uint16_t i = static_cast<uint16_t>((code + sheet.builtIns) % 256u);
  // A code the sheet does not hold, or a style marked unused, is the normal style.
  if (i >= sheet.count || sheet.entries[i].unused) i = sheet.builtIns;
  return ResolveIndex(d, i);
}

// ---- pieces ----

void ApplyPieceModifier(Doc& d, uint16_t m, Target& t) {
  State& s = d.state;
  // The list flag is the lowest bit on Windows and the highest on the Macintosh, so 0x0007 and
  // 0x8003 both name list 3.
  const bool list = s.windows ? (m & 1) != 0 : (m & 0x8000) != 0;
  if (list) {
    const uint16_t k = s.windows ? static_cast<uint16_t>(m / 2) : static_cast<uint16_t>(m & 0x7FFF);
    if (s.pieces.lists == 0 || k >= s.pieces.lists) return;
    // A list may change the paragraph as well, so the next ApplyParagraphRun must not take its
    // shortcut for an unchanged run.
    s.paraRuns.reload = 255;
    if (!wordcommon::SeekModifierList(s.src, s.pieces, k)) return;
    const uint16_t length = s.src.Word();
    ListReader r(s.src, length);
    ApplyModifiers(d, r, t);
    return;
  }
  // Without the list flag the word holds one code and its value. 0x0178 on Windows and 0x3C01 on
  // the Macintosh both give code 60 with value 1, bold on.
  const uint8_t code = s.windows ? static_cast<uint8_t>((m >> 1) & 0x7F) : static_cast<uint8_t>((m >> 8) & 0x7F);
  const uint8_t v = s.windows ? static_cast<uint8_t>(m >> 8) : static_cast<uint8_t>(m & 0x7F);
  const CharState style = t.style != nullptr ? *t.style : CharState{};
  switch (code) {
    case 5:
      t.para.align = v;
      s.paraRuns.reload = 255;
      break;
    case 57: t.chr = CharState{}; break;
    case 58: ToStyleKeepingSpecial(t.chr, style); break;
    case 60: case 61: case 62: case 63: case 64: case 65: case 66: case 67:
      Toggle(t.chr, style, kToggles[code - 60], v);
      break;
    case 69: Underline(t.chr, v); break;
    case 73: t.chr.colour = v; break;
    case 74:
      // A size of 0 leaves the current one.
      if (v != 0) t.chr.size = v;
      break;
    case 76: Script(t.chr, v); break;
    default: break;
  }
}

// ---- sending ----

void Emit(Doc& d) {
  State& s = d.state;
  wordcommon::ParaEmit e;
  e.macintosh = !s.windows;
  e.force = s.force;
  e.defaultStops = s.variant == kWin2;
  e.defaultTab = s.defaultTab;
  e.textWidth = s.pageWidth - s.leftMargin - s.rightMargin;
  // The flag lives in the save so that an open table outlasts a single read. EmitParaChanges may
  // change it, so it is written back afterwards with the other bits untouched.
  e.tableOpen = (d.save.readState & kTableOpen) != 0;
  wordcommon::EmitParaChanges(d.out, s.sentPara, s.newPara, e);
  d.save.readState = static_cast<uint8_t>((d.save.readState & ~kTableOpen) | (e.tableOpen ? kTableOpen : 0));
}

void EmitCharChanges(Doc& d) {
  State& s = d.state;
  const CharState& sent = s.sentChar;
  const CharState& next = s.newChar;
  for (const AttrBit& a : kSentAttrs) {
    const bool was = (Byte(sent, a.byte) & a.mask) != 0;
    const bool now = (Byte(next, a.byte) & a.mask) != 0;
    if (was != now) d.out.SetCharAttr(a.attr, now ? SO_ON : SO_OFF);
  }
  if (next.size != sent.size) d.out.SetFontHeight(next.size);
  if (next.font != sent.font) d.out.SelectFont(next.font);
  // Must come last: sent is a reference to this very state, and an earlier copy would hide the
  // differences.
  s.sentChar = next;
}

}  // namespace

// Index builtIns is code 0, the style StyleOfCode falls back to. The style sheet must be loaded
// first.
void ResolveNormalStyle(Doc& d) { ResolveIndex(d, d.state.styles.builtIns); }

void ApplySectionList(Doc& d, const uint8_t* list, uint32_t length) {
  State& s = d.state;
  s.pieceList.valid = false;
  // Throwaway targets: character and paragraph codes in a section's list have no lasting effect
  // through them, and only what goes into the state itself remains.
  CharState chr;
  ParaState para;
  Target t{chr, para, nullptr, Level::Section, false};
  ListReader r(list, length, s.src.bigEndian);
  ApplyModifiers(d, r, t);
}

void ApplyParagraphRun(Doc& d) {
  State& s = d.state;
  wordcommon::RunPageCache& runs = s.paraRuns;
  // The same property entry as before gives the same paragraph, unless a
  // page came in or a piece's list asked for it again.
  const uint8_t offset = s.paraFound ? wordcommon::RunPropertyOffset(s.fmt, runs, wordcommon::RunKind::Paragraph) : 0;
  // The piece's modifier is part of the key, because the same property entry gives another
  // paragraph under another modifier.
  ParaKey key{s.paraFound, runs.loaded, offset, s.onePiece ? uint16_t{0} : s.paraModifier};
  if (!s.force && runs.reload != 255 && s.paraKeyValid && key == s.paraKey) return;
  // Reset before the work, since ApplyPieceModifier below may set it to 255 again, and that
  // request has to last until the next run.
  runs.reload = 0;
  s.pieceList.valid = false;
  s.paraKey = key;
  s.paraKeyValid = true;

  // The offset counts words, so 100 means byte 200; 0 means the run has no properties.
  const uint32_t at = 2u * offset;
  if (s.paraFound && at != 0 && at < wordcommon::kRunPageSize - 1) {
    // A word count, then the StyleCode, 6 bytes and the modifier list.
    const uint8_t* p = runs.page + at + 1;
    // The count is in words too and is cut so that the entry stays short of the page's last byte.
    const uint32_t n = std::min<uint32_t>(2u * runs.page[at], wordcommon::kRunPageSize - 1 - at);
    uint8_t code = n > 0 ? p[0] : 0;
    const StyleSheet& sheet = s.styles;
    // Code 3 is looked up at perm[2]. Code 0 and codes not below the table's length stay as they
    // are.
    if (code != 0 && sheet.perm != nullptr && code < sheet.permLength) code = sheet.perm[code - 1];
    const StyleEntry* e = StyleOfCode(d, code);
    s.newPara = e != nullptr ? e->para : ParaState{};
    s.styleChar = e != nullptr ? e->chr : CharState{};
    s.newChar = s.styleChar;
    s.newPara.style = code;
    // The list follows the code and the 6 bytes after it, hence 7.
    if (n > 7) {
      Target t{s.newChar, s.newPara, &s.styleChar, Level::Paragraph, false};
      ListReader r(p + 7, n - 7, s.src.bigEndian);
      ApplyModifiers(d, r, t);
    }
  } else {
    // A run that was not found, or has no properties, gets the plain defaults, not the normal
    // style.
    s.newPara = ParaState{};
    s.styleChar = CharState{};
    s.newChar = CharState{};
  }
  if (!s.onePiece) {
    Target t{s.newChar, s.newPara, &s.styleChar, Level::Paragraph, false};
    // Applied after the run's own list, so the piece has the last word.
    ApplyPieceModifier(d, s.paraModifier, t);
  }
  Emit(d);
  // Cleared only now, because Emit reads it.
  s.force = false;
}

void ApplyCharacterRun(Doc& d) {
  State& s = d.state;
  // Starts from the style that ApplyParagraphRun left behind, so where both kinds of run begin
  // together the paragraph has to be applied first.
  s.newChar = s.styleChar;
  if (s.charFound) {
    uint16_t n = 0;
    const uint8_t* p = wordcommon::RunProperty(s.fmt, s.charRuns, wordcommon::RunKind::Character, n);
    // An image that sets a picture position reads that picture's header.
    if (p != nullptr && ApplyImage(s, s.newChar, p, n, false) && s.newChar.picture != 0) {
      ReadPictureHeader(d, s.newChar.picture);
    }
  }
  if (!s.onePiece) {
    // What the piece gives the paragraph counts from the next paragraph
    // run on, which it makes apply again.
    const uint16_t m = s.window.Current().modifier;
    const bool list = s.windows ? (m & 1) != 0 : (m & 0x8000) != 0;
    PieceListCache& cache = s.pieceList;
    // What a list does to the characters depends on the modifier, the incoming state and the
    // style. If all three match, the stored result saves reading the list again.
    if (list && cache.valid && cache.modifier == m && cache.in == s.newChar && cache.style == s.styleChar) {
      s.newChar = cache.out;
      // The cache holds only the character side, so the paragraph is still asked to apply again,
      // as a real pass over the list would do.
      s.paraRuns.reload = 255;
    } else {
      // Copied because the target changes s.newChar in place and the cache needs the state from
      // before.
      const CharState in = s.newChar;
      Target t{s.newChar, s.newPara, &s.styleChar, Level::Character, false};
      ApplyPieceModifier(d, m, t);
      if (list) cache = PieceListCache{true, m, in, s.styleChar, s.newChar};
    }
  }
  EmitCharChanges(d);
}

}  // namespace macwin12
