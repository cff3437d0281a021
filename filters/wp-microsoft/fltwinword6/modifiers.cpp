// The property-modifier codes: character, paragraph, section, table and
// picture codes, each with its operand size so that a list is walked code
// by code; the piece modifiers; what goes to the host when the formatting
// changes (only what differs from what it was sent).
#include <algorithm>
#include <array>

#include "listreader.hpp"
#include "winword6.hpp"

namespace winword6 {

namespace {

// Operand sizes of the fixed-size codes; kVariable marks those whose size
// is read from the operand itself.
constexpr uint8_t kVariable = 0xFF;

// A code in none of these lists keeps size 0, so the walk passes its code byte alone and goes on;
// 82 and 83, which ApplyCodes handles, are such codes. A code missing here that does have an
// operand would put the walk out of step for the rest of its list.
constexpr std::array<uint8_t, 256> MakeSizes() {
  std::array<uint8_t, 256> t{};
  auto set = [&t](std::initializer_list<int> codes, uint8_t size) {
    for (int c : codes) t[static_cast<size_t>(c)] = size;
  };
  // Both ends are included: range(26, 28, 2) covers 26, 27 and 28.
  auto range = [&t](int from, int to, uint8_t size) {
    for (int c = from; c <= to; ++c) t[static_cast<size_t>(c)] = size;
  };
  set({3, 12, 15, 23, 81, 103, 108, 133, 188, 190, 191}, kVariable);
  set({2, 16, 17, 18, 19, 21, 22, 38, 39, 40, 41, 80, 93, 97, 99, 101, 102, 121, 122, 123, 124, 164, 166,
       167, 182, 183, 184, 189, 195, 197, 198},
      2);
  set({4, 5, 24, 25, 71, 75, 85, 86, 87, 88, 89, 90, 91, 92, 94, 98, 104, 117, 118, 119}, 1);
  set({20, 74, 84, 95, 105, 106, 194, 196, 200, 70, 192}, 4);
  set({68, 193, 199}, 5);
  set({73, 136, 137}, 3);
  set({187}, 12);
  set({120}, 13);
  range(26, 28, 2);
  range(30, 36, 2);
  set({42, 43, 69, 72, 96, 107, 109, 110, 140, 141, 144, 145, 148, 149, 160, 161, 165}, 2);
  range(45, 49, 2);
  range(154, 157, 2);
  range(168, 171, 2);
  range(6, 11, 1);
  set({13, 14, 29, 37, 44, 50, 51, 100, 131, 132, 138, 139, 142, 143, 146, 147, 158, 159, 162, 185, 186}, 1);
  range(65, 67, 1);
  range(150, 153, 1);
  return t;
}

// Built at compile time, so a code above 255 in the lists stops the build.
constexpr std::array<uint8_t, 256> kSizes = MakeSizes();

// Low byte first: the bytes 34 12 give 0x1234.
uint16_t WordAt(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// The size counts the bytes after the code. When too little is left to read a count, the result is
// larger than left, so a caller that compares the two sees that the operand does not fit.
uint32_t OperandSize(uint8_t code, const uint8_t* operand, uint32_t left) {
  const uint8_t fixed = kSizes[code];
  if (fixed != kVariable) return fixed;
  switch (code) {
    case 3:
    case 81: {
      // A byte and a word not read, first f and limit l, then l - f words.
      if (left < 7) return 7;
      // With f = 10 and l = 13 the size is 7 + 2 * 3 = 13; a limit at or below the first leaves
      // the 7 leading bytes.
      const uint16_t f = WordAt(operand + 3), l = WordAt(operand + 5);
      return 7u + (l > f ? 2u * (l - f) : 0u);
    }
    case 15:
    case 23: {
      // A length byte, d deletions (code 23: each with its close
      // distance), a additions and their descriptors.
      if (left < 2) return 2;
      // Code 15 with two deletions has its additions count at offset 6; one addition then gives 6
      // + 1 + 3 = 10 bytes. Code 23 with two deletions has the count at offset 10.
      const uint32_t d = operand[1];
      const uint32_t at = 2 + d * (code == 23 ? 4u : 2u);
      if (left <= at) return at + 1;
      const uint32_t a = operand[at];
      return at + 1 + 3 * a;
    }
    case 188:
    case 190:
      if (left < 2) return 2;
      // The length word does not count itself: a length of 20 takes 22 bytes.
      return 2u + WordAt(operand);
    default:  // a count byte and that many bytes
      if (left < 1) return 1;
      return 1u + operand[0];
  }
}

namespace {

using wordcommon::Dialect;
using wordcommon::ListReader;

// ---- character attributes ----

constexpr uint8_t kBold = 0x01, kCaps = 0x02, kItalic = 0x04, kHidden = 0x08, kStrike = 0x10, kShadow = 0x20,
                  kSpecial = 0x40, kOutline = 0x80;
// These masks belong to the extra byte and repeat values used in attr (0x01 is bold there), so a
// mask has a meaning only together with its byte.
constexpr uint8_t kSmallCaps = 0x01, kLowered = 0x02, kRaised = 0x04;

// An attribute bit: in attr (byte 0) or extra (byte 1).
struct AttrBit {
  uint8_t byte;
  uint8_t mask;
};

// The toggles 85 to 92: bold, italic, strike-through, outline, shadow,
// small capitals, all capitals, hidden.
constexpr AttrBit kToggles[] = {
    {0, kBold}, {0, kItalic}, {0, kStrike}, {0, kOutline}, {0, kShadow}, {1, kSmallCaps}, {0, kCaps}, {0, kHidden},
};

uint8_t& Bits(CharState& c, uint8_t which) { return which == 0 ? c.attr : c.extra; }
bool On(const CharState& c, const AttrBit& a) { return ((a.byte == 0 ? c.attr : c.extra) & a.mask) != 0; }
void Set(CharState& c, const AttrBit& a, bool on) {
  uint8_t& b = Bits(c, a.byte);
  b = static_cast<uint8_t>(on ? b | a.mask : b & ~a.mask);
}

// Toggle values: bit 7 clear gives bit 0; set, the style's value
// exclusive-or bit 0 (128 as the style, 129 the opposite).
void Toggle(CharState& c, const CharState& style, const AttrBit& a, uint8_t v) {
  // With a bold style, 128 compares true with false and gives bold; 129 compares true with true
  // and gives not bold. Without bold in the style the two results change places.
  const bool on = (v & 0x80) == 0 ? (v & 1) != 0 : On(style, a) != ((v & 1) != 0);
  Set(c, a, on);
}

// The position codes: raised for 1 to 127, lowered for 128 and above.
void Position(CharState& c, uint16_t v) {
  // Both bits go first, so 0 leaves neither and a raised run that is lowered does not keep the old
  // bit. The word is unsigned here: a negative distance such as 0xFFFA is above 127 and counts as
  // lowered.
  c.extra = static_cast<uint8_t>(c.extra & ~(kRaised | kLowered));
  if (v >= 1 && v <= 127) c.extra |= kRaised;
  if (v >= 128) c.extra |= kLowered;
}

// The kind byte is shared: bits 0-1 hold the script kind, bits 2-4 the underline kind, and 0x20,
// 0x40 and 0x80 are single flags set through here. Only bit 0 of v counts, and the other fields
// must survive the change.
void SetKindBit(CharState& c, uint8_t mask, uint8_t v) {
  c.kind = static_cast<uint8_t>((v & 1) != 0 ? c.kind | mask : c.kind & ~mask);
}

// Every attribute in which c equals the scratch state goes back to the
// style's value.
void ResetWhereEqual(CharState& c, const CharState& scratch, const CharState& style) {
  // The scratch state starts from the defaults, so an attribute its list does not mention still
  // takes part: where c has the default as well, it too goes back to the style's value.
  for (const AttrBit& a : kToggles) {
    if (a.mask == kHidden && a.byte == 0) continue;  // hidden is not among them
    if (On(c, a) == On(scratch, a)) Set(c, a, On(style, a));
  }
  // Raised and lowered have no toggle code and so are not in kToggles; they need their own pass.
  for (const AttrBit& a : {AttrBit{1, kRaised}, AttrBit{1, kLowered}}) {
    if (On(c, a) == On(scratch, a)) Set(c, a, On(style, a));
  }
  // With size 24 in both c and scratch and 20 in the style, c becomes 20; a c of 28 would keep its
  // 28.
  if (c.font == scratch.font) c.font = style.font;
  if (c.size == scratch.size) c.size = style.size;
  if (c.Script() == scratch.Script()) c.kind = static_cast<uint8_t>((c.kind & ~3) | style.Script());
  if (c.Underline() == scratch.Underline()) c.kind = static_cast<uint8_t>((c.kind & ~0x1C) | (style.kind & 0x1C));
}

uint16_t WordOf(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void ApplyCodes(Doc& d, ListReader& r, Target& t);

// A tab change (codes 15 and 23: with 23 each deletion is followed by its
// close distance); false when its operand does not fit.
bool TabChange(Doc& d, ListReader& r, ParaState& para, bool closes) {
  State& s = d.state;
  if (r.Left() < 2) return false;
  r.Skip(1);  // its length
  const uint8_t deletions = r.Byte();
  // The extra byte is the additions count that follows: code 23 with three deletions needs 4 * 3 +
  // 1 = 13 bytes. Checking the whole block here means nothing is read past the operand's end.
  if (r.Left() < (closes ? 4u : 2u) * deletions + 1u) return false;
  for (int i = 0; i < deletions; ++i) {
    s.tabScratch.del[i] = static_cast<int16_t>(r.Word());
    s.tabScratch.close[i] = closes ? static_cast<int16_t>(r.Word()) : 0;
  }
  const uint8_t additions = r.Byte();
  if (r.Left() < 3u * additions) return false;
  // All positions come before all descriptors, hence two loops: two additions are four bytes of
  // positions, then two of descriptors.
  for (int i = 0; i < additions; ++i) s.tabScratch.add[i] = static_cast<int16_t>(r.Word());
  for (int i = 0; i < additions; ++i) s.tabScratch.desc[i] = r.Byte();
  // The change only points into the state's scratch arrays, so they must stay as they are until
  // ApplyTabChange returns.
  wordcommon::TabChange change;
  change.deletions = s.tabScratch.del;
  change.closes = s.tabScratch.close;
  change.deletionCount = deletions;
  change.additions = s.tabScratch.add;
  change.descriptors = s.tabScratch.desc;
  change.additionCount = additions;
  wordcommon::ApplyTabChange(para, change, Dialect::Word6, false);
  return true;
}

// A row definition (codes 188 and 190): a 16-bit length and the row;
// false when it does not fit.
bool RowDefinition(Doc& d, ListReader& r, bool apply) {
  if (r.Left() < 2) return false;
  const uint16_t length = r.Word();
  if (length > r.Left()) return false;
  // The row is passed over even when it is not wanted, so that the reader stands at the next code.
  if (!apply) {
    r.Skip(length);
    return true;
  }
  // Room for 1 + 512 + 2550 = 3063 bytes. A longer row is cut to that, and the rest is skipped to
  // keep the walk in step.
  uint8_t op[1 + 2 * 256 + 10 * 255];
  const uint32_t kept = std::min<uint32_t>(length, sizeof op);
  r.Read(op, kept);
  r.Skip(length - kept);
  wordcommon::ParseRowDefinition(d.state.tableRow, op, kept, false, Dialect::Word6);
  return true;
}

// Codes 3 and 81: a byte and a word not read, first f and limit l, then
// l - f style numbers; the style number f + i becomes value i.
bool Permutation(Doc& d, ListReader& r, uint16_t& style) {
  if (r.Left() < 7) return false;
  r.Skip(3);
  const uint16_t f = r.Word(), l = r.Word();
  const uint32_t n = l > f ? uint32_t{l} - f : 0u;
  if (r.Left() < 2 * n) return false;
  // All n words are read even after the match, which leaves the reader at the next code. With f =
  // 10, l = 13 and style 11, the second word is the new number.
  uint16_t to = style;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t v = r.Word();
    if (style == f + i) to = v;
  }
  // A number the style sheet cannot resolve is ignored. Only the number changes here; the
  // formatting in force is left alone.
  if (to != style && ResolveStyle(d, to) != nullptr) style = to;
  return true;
}

// Code 2 (a paragraph style, outside a style's own definition).
void SetStyle(Doc& d, uint16_t v, Target& t) {
  // An unknown style changes nothing. A known one replaces both states whole, so what earlier
  // codes of the same list had set is lost and only the codes after this one add to the style.
  const ResolvedStyle* style = ResolveStyle(d, v);
  if (style == nullptr) return;
  t.chr = style->chr;
  t.para = style->para;
  t.chr.style = t.para.style = v;
  if (!t.building) {
    // The new style becomes the base for what follows: toggles 128 and 129 later in this list, and
    // the character runs that ApplyRuns starts from styleChar.
    d.state.styleChar = style->chr;
    t.style = &d.state.styleChar;
  }
}

// The walk ends at the first operand that does not fit; changes made by the codes before it stay.
// The variable-size codes are dealt with in the first switch and go round with continue, the
// fixed-size ones share the buffer read below it.
void ApplyCodes(Doc& d, ListReader& r, Target& t) {
  State& s = d.state;
  wordcommon::TableRow& row = s.tableRow;
  const CharState none;
  while (r.Left() > 0) {
    const uint8_t code = r.Byte();
    // Looked up again for each code, since code 2 can point t.style at another style.
    const CharState& style = t.style != nullptr ? *t.style : none;
    const bool rows = !t.building;  // a style's definition leaves the row, the picture and the margins alone
    // Also worked out per code: a code 25 earlier in the list sets rowEnd and so opens the way for
    // the cell codes after it.
    const bool cells = rows && t.para.rowEnd != 0;
    switch (code) {
      case 3:
        if (!Permutation(d, r, t.para.style)) return;
        continue;
      case 81:
        if (!Permutation(d, r, t.chr.style)) return;
        continue;
      case 12:
      case 103:
      case 108:
      case 133: {
        if (r.Left() < 1) return;
        const uint8_t n = r.Byte();
        if (r.Left() < n) return;
        if (code == 12 || code == 133) {
          r.Skip(n);
          continue;
        }
        // A count byte cannot exceed 255, so the whole list fits.
        uint8_t list[255];
        r.Read(list, n);
        CharState scratch;
        ParaState unused;
        Target inner{scratch, unused, &none};
        // Building mode keeps the inner list away from the row, the picture and the styles of
        // codes 2 and 80; its paragraph changes go to a state that is dropped. An inner list may
        // hold another, but each is at least two bytes shorter than the one around it, so the
        // recursion ends.
        inner.building = true;
        ListReader lr(list, n, false);
        ApplyCodes(d, lr, inner);
        ResetWhereEqual(t.chr, scratch, style);
        continue;
      }
      case 15:
      case 23:
        if (!TabChange(d, r, t.para, code == 23)) return;
        continue;
      case 188:
      case 190:
        if (!RowDefinition(d, r, rows)) return;
        continue;
      case 191: {
        if (r.Left() < 1) return;
        const uint8_t n = r.Byte();
        if (r.Left() < n) return;
        // Words for cells past the limit, or outside a row end, are still read. With n = 5 there
        // are two words, and the odd byte is skipped below.
        for (int i = 0; i < n / 2; ++i) {
          const uint16_t v = r.Word();
          if (cells && i < wordcommon::kMaxCells) row.cell[i].shading = v;
        }
        r.Skip(n & 1u);
        continue;
      }
      default:
        break;
    }
    // Every code of variable size has left the loop body by now, so the null operand is not read
    // and the size comes straight from the table.
    const uint32_t size = OperandSize(code, nullptr, 0);
    if (size > r.Left()) return;  // an operand that does not fit ends the list
    // Zeroed so that short operands read cleanly: after a one-byte operand w equals v. The largest
    // fixed size is 13, so 16 bytes hold any of them.
    uint8_t op[16] = {};
    r.Read(op, std::min<uint32_t>(size, sizeof op));
    if (size > sizeof op) r.Skip(size - static_cast<uint32_t>(sizeof op));
    const uint8_t v = op[0];
    const uint16_t w = WordOf(op);
    switch (code) {
      case 2:
        if (!t.building) SetStyle(d, w, t);
        break;
      case 4:
        // Style 19 with a value of 2 becomes 21, if the sheet has it. Paragraph and character take
        // the same number, and their formatting stays.
        if (t.para.style >= 19 && t.para.style <= 27) {
          const auto to = static_cast<uint16_t>(t.para.style + v);
          if (ResolveStyle(d, to) != nullptr) t.para.style = t.chr.style = to;
        }
        break;
      case 5: t.para.align = v & 3; break;
      case 16: t.para.right = static_cast<int16_t>(w); break;
      case 17: t.para.left = static_cast<int16_t>(w); break;
      // Relative to the indent so far: 720 with 0xFE98 (-360) gives 360. The order of codes 17 and
      // 18 in a list therefore matters.
      case 18: t.para.left = static_cast<int16_t>(t.para.left + static_cast<int16_t>(w)); break;
      case 19: t.para.first = static_cast<int16_t>(w); break;
      case 20:
        t.para.line = static_cast<int16_t>(w);
        t.para.lineMultiple = WordOf(op + 2) != 0;
        break;
      case 21: t.para.before = w; break;
      case 22: t.para.after = w; break;
      case 24: t.para.inTable = v; break;
      case 25: t.para.rowEnd = v; break;
      case 38: case 39: case 40: case 41: t.para.border[code - 38] = w; break;
      case 68: {
        // The position follows an unread first byte, low word first. A position of 0 is stored but
        // leaves the special bit as it was.
        const uint32_t pos = WordOf(op + 1) | (static_cast<uint32_t>(WordOf(op + 3)) << 16);
        t.chr.picture = pos;
        if (pos != 0) t.chr.attr |= kSpecial;
        break;
      }
      case 71: SetKindBit(t.chr, 0x80, v); break;
      case 74:
      case 84:
        t.chr.attr |= kSpecial;
        t.chr.symbolFont = WordOf(op + 1);
        t.chr.symbolChar = op[3];
        break;
      case 75: SetKindBit(t.chr, 0x40, v); break;
      case 80:
        if (!t.building) BuildCharacterStyle(d, w, t.chr);
        break;
      case 82: t.chr = CharState{}; break;
      case 83: {
        // The special bit describes the text rather than its look, so it is carried over the
        // return to the style.
        const bool special = t.chr.Special();
        t.chr = style;
        t.chr.attr = static_cast<uint8_t>(special ? t.chr.attr | kSpecial : t.chr.attr & ~kSpecial);
        t.chr.style = t.para.style;
        break;
      }
      case 85: case 86: case 87: case 88: case 89: case 90: case 91: case 92:
        // Codes and table run in the same order: 85 takes entry 0 (bold), 92 entry 7 (hidden).
        Toggle(t.chr, style, kToggles[code - 85], v);
        break;
      case 93: t.chr.font = w; break;
      case 94: t.chr.kind = static_cast<uint8_t>((t.chr.kind & ~0x1C) | ((v & 7) << 2)); break;
      case 95:
        // A size byte of 0 means no change of size; the position word applies either way.
        if (v != 0) t.chr.size = v;
        Position(t.chr, WordOf(op + 2));
        break;
      case 97: t.chr.language = w; break;
      case 98: t.chr.colour = v; break;
      case 99: t.chr.size = w; break;
      case 101:
      case 102: Position(t.chr, w); break;
      case 104: t.chr.kind = static_cast<uint8_t>((t.chr.kind & ~3) | (v & 3)); break;
      case 105: t.chr.size = WordOf(op + 2); break;
      case 106: {
        // Reckoned in 32 bits, so a large sum cannot wrap before the clamp. Size 20 with -20 gives
        // 4, which is raised to 8.
        const int32_t grown = t.chr.size + static_cast<int16_t>(WordOf(op + 2)) + 4;
        t.chr.size = static_cast<uint16_t>(std::clamp<int32_t>(grown, 8, 32766));
        break;
      }
      case 117: t.chr.attr = static_cast<uint8_t>((v & 1) != 0 ? t.chr.attr | kSpecial : t.chr.attr & ~kSpecial); break;
      case 118: SetKindBit(t.chr, 0x20, v); break;
      case 119:
        if (rows) s.picture.frame = v;
        break;
      case 120:
        if (!rows) break;
        s.picture.scaleX = WordOf(op + 1);
        s.picture.scaleY = WordOf(op + 3);
        // The four crop words begin at offset 5 and end with byte 12, the last of the 13.
        for (int i = 0; i < 4; ++i) s.picture.crop[i] = static_cast<int16_t>(WordOf(op + 5 + 2 * i));
        break;
      case 121: case 122: case 123: case 124:
        if (rows) s.picture.border[code - 121] = w;
        break;
      case 164:
      case 166:
      case 167:
        // Page width and margins are taken from section lists alone; EmitParaChanges computes the
        // text width from them.
        if (!t.section) break;
        (code == 164 ? s.pageWidth : code == 166 ? s.leftMargin : s.rightMargin) = static_cast<int16_t>(w);
        break;
      default:
        break;
    }
    // No code has a case in both switches, so what follows is for the table codes only, and a
    // style's definition skips it.
    if (!rows) continue;
    switch (code) {
      case 182: {
        // Masking with 3 keeps the index inside the four entries.
        constexpr uint16_t kRowAlign[] = {SO_ALIGN_LEFT, SO_ALIGN_CENTER, SO_ALIGN_RIGHT, SO_ALIGN_JUSTIFY};
        row.align = kRowAlign[w & 3];
        break;
      }
      case 183: row.left = static_cast<int16_t>(w); break;
      case 184: row.gap = w; break;
      case 187:
        for (int i = 0; i < 6; ++i) row.tableBorder[i] = WordOf(op + 2 * i);
        break;
      case 189: row.height = static_cast<int16_t>(w); break;
      case 193: case 194: case 195: case 196: case 197: case 198: case 199: case 200: {
        if (!cells) break;
        // The word after the two cell bytes. Codes 195, 197 and 198 have two-byte operands and do
        // not use it.
        const uint16_t word = WordOf(op + 2);
        switch (code) {
          case 193:
          case 199: wordcommon::SetCellBorders(row, op[0], op[1], op[2], WordOf(op + 3)); break;
          case 194: wordcommon::InsertCells(row, op[0], op[1], static_cast<int16_t>(word), Dialect::Word6); break;
          case 195: wordcommon::DeleteCells(row, op[0], op[1]); break;
          case 196: wordcommon::SetCellWidths(row, op[0], op[1], static_cast<int16_t>(word)); break;
          case 197: wordcommon::MergeCells(row, op[0], op[1]); break;
          case 198: wordcommon::SplitCells(row, op[0], op[1]); break;
          default: wordcommon::ShadeCells(row, op[0], op[1], word); break;
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

void ApplyList(Doc& d, const uint8_t* list, uint32_t length, Target& t) {
  ListReader r(list, length, false);
  ApplyCodes(d, r, t);
}

// Reads from where the source stands, so the caller must seek to the list's first code beforehand.
void ApplyStreamList(Doc& d, uint32_t n, Target& t) {
  ListReader r(d.state.src, n);
  ApplyCodes(d, r, t);
}

// Bit 0 set: list number m / 2 of the piece area; else the code in bits
// 1-7 with the value in bits 8-15.
void ApplyPieceModifier(Doc& d, uint16_t m, Target& t) {
  State& s = d.state;
  if ((m & 1) != 0) {
    const auto k = static_cast<uint16_t>(m / 2);
    if (k >= s.pieces.lists) return;
    // Makes the next ApplyRuns that looks at the paragraph build it again, even when its property
    // entry has not changed. ApplyRuns clears the mark before building, so one set during that
    // build lasts until the next call.
    s.paraRuns.reload = 255;
    if (s.area != nullptr) {
      // From the noted list before it, past the lists between.
      const wordcommon::PieceTable& table = s.pieces;
      // Only every stride-th list has its position noted. With a stride of 8, list 19 starts from
      // entry 2 (list 16) and passes three lists.
      if (table.stride == 0 || k / table.stride >= table.noted) return;
      uint64_t at = table.listAt[k / table.stride] - s.h.piecePos;
      for (uint16_t i = 0; i <= k % table.stride; ++i) {
        // The area in memory can be shorter than the table says, so each length word is checked
        // before it is read.
        if (at + 2 > s.areaLength) return;
        const uint32_t length = WordOf(s.area + at);
        if (i == k % table.stride) {
          ApplyList(d, s.area + at + 2, static_cast<uint32_t>(std::min<uint64_t>(length, s.areaLength - at - 2)), t);
          return;
        }
        // A list takes its length word, its bytes and one byte more before the next: a length of 5
        // moves 8 bytes on.
        at += 2u + length + 1u;
      }
      return;
    }
    // Without the area in memory the list is found and read in the document itself.
    if (!wordcommon::SeekModifierList(s.src, s.pieces, k)) return;
    const uint16_t length = s.src.Word();
    ApplyStreamList(d, length, t);
    return;
  }
  // 0x01AA gives code 85 with value 1: bold on. Only one operand byte exists, so a code that needs
  // two does not fit and has no effect.
  const uint8_t pair[2] = {static_cast<uint8_t>((m >> 1) & 0x7F), static_cast<uint8_t>(m >> 8)};
  if (pair[0] == 0) return;
  ApplyList(d, pair, 2, t);
}

void EmitCharChanges(Doc& d, const CharState& next) {
  State& s = d.state;
  // A reference to the state the host was last sent. It must hold the old values until all
  // comparisons are done, so s.chr is assigned last; assigning it earlier would hide the remaining
  // changes.
  const CharState& sent = s.chr;
  const sf::Output& out = d.out;
  auto bit = [&](uint8_t which, uint8_t mask, uint16_t attr) {
    const bool was = ((which == 0 ? sent.attr : sent.extra) & mask) != 0;
    const bool now = ((which == 0 ? next.attr : next.extra) & mask) != 0;
    if (was != now) out.SetCharAttr(attr, now ? SO_ON : SO_OFF);
  };
  bit(0, kHidden, SO_ATTR_HIDDEN);
  bit(0, kBold, SO_ATTR_BOLD);
  bit(0, kItalic, SO_ATTR_ITALIC);
  bit(0, kStrike, SO_ATTR_STRIKEOUT);
  if (sent.Underline() != next.Underline()) {
    // Kinds 5 to 7 have no attribute of their own.
    constexpr uint16_t kUnderlines[] = {0, SO_ATTR_UNDERLINE, SO_ATTR_WORDUNDERLINE, SO_ATTR_DOUBLEUNDERLINE,
                                        SO_ATTR_DOTTEDUNDERLINE};
    // The old kind goes off before the new one comes on: from 1 to 3 sends underline off, then
    // double underline on. From 6 to 0 sends nothing.
    if (sent.Underline() >= 1 && sent.Underline() <= 4) out.SetCharAttr(kUnderlines[sent.Underline()], SO_OFF);
    if (next.Underline() >= 1 && next.Underline() <= 4) out.SetCharAttr(kUnderlines[next.Underline()], SO_ON);
  }
  bit(0, kCaps, SO_ATTR_CAPS);
  bit(0, kShadow, SO_ATTR_SHADOW);
  bit(0, kOutline, SO_ATTR_OUTLINE);
  bit(1, kSmallCaps, SO_ATTR_SMALLCAPS);
  // Lowered and raised by position share their attributes with the
  // script kind: each is switched off only when the kind does not hold it.
  const bool wasLowered = (sent.extra & kLowered) != 0, lowered = (next.extra & kLowered) != 0;
  // A run that stops being lowered but has script kind 2 sends no switch-off here, as the
  // subscript is still wanted.
  if (wasLowered != lowered && (lowered || next.Script() != 2)) out.SetCharAttr(SO_ATTR_SUBSCRIPT, lowered ? SO_ON : SO_OFF);
  const bool wasRaised = (sent.extra & kRaised) != 0, raised = (next.extra & kRaised) != 0;
  if (wasRaised != raised && (raised || next.Script() != 1)) out.SetCharAttr(SO_ATTR_SUPERSCRIPT, raised ? SO_ON : SO_OFF);
  if (sent.Script() != next.Script()) {
    // The same rule from the other side: a script kind that ends leaves its attribute on while the
    // position still holds it. The switch-offs come before the switch-ons, so going from kind 1 to
    // 2 ends superscript first.
    if (sent.Script() == 1 && !raised) out.SetCharAttr(SO_ATTR_SUPERSCRIPT, SO_OFF);
    if (sent.Script() == 2 && !lowered) out.SetCharAttr(SO_ATTR_SUBSCRIPT, SO_OFF);
    if (next.Script() == 1) out.SetCharAttr(SO_ATTR_SUPERSCRIPT, SO_ON);
    if (next.Script() == 2) out.SetCharAttr(SO_ATTR_SUBSCRIPT, SO_ON);
  }
  if (next.size != sent.size) out.SetFontHeight(next.size);
  if (next.font != sent.font) out.SelectFont(next.font);
  s.chr = next;
}

void EmitParaChanges(Doc& d, const ParaState& next) {
  State& s = d.state;
  Save& v = d.save;
  wordcommon::ParaEmit e;
  e.dialect = Dialect::Word6;
  e.force = s.force;
  e.defaultStops = true;
  e.defaultTab = s.defaultTab;
  // The section lists may have changed these three since the last paragraph, so the width is
  // worked out anew each time.
  e.textWidth = s.pageWidth - s.leftMargin - s.rightMargin;
  const bool wasOpen = (v.tableState & kTableOpen) != 0;
  // Goes in as the state before this paragraph and is read back after the call, where a difference
  // means that a table began or ended.
  e.tableOpen = wasOpen;
  wordcommon::EmitParaChanges(d.out, s.para, next, e);
  if (e.tableOpen && !wasOpen) {
    // A table begins: its first row.
    s.tableRow.firstRow = true;
    v.tableState = static_cast<uint8_t>(v.tableState | kTableOpen | kFirstRow);
  } else if (!e.tableOpen && wasOpen) {
    // Cleared so that the next table does not start with this one's borders.
    for (uint16_t& b : s.tableRow.tableBorder) b = 0;
    v.tableState = static_cast<uint8_t>(v.tableState & ~(kTableOpen | kFirstRow));
  }
}
}  // namespace winword6
