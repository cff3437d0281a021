// The open, the format state every read sends first, and the dispatcher of
// the document area's codes.
//
// A read:  Read -> (RebuildTable after a return into a table) -> Prologue
//          -> Dispatch, one code at a time, until a break is answered with
//          a stop (0), the data ends (SO_BREAK_EOF, -1) or a function is
//          not closed by its own code (SO_ERROR_BADDATA, -1).
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "macwordperfect2.hpp"
#include "sf/readers.hpp"
#include "sf/replay.hpp"

// Turns the document's bytes into calls on the host's output: characters, specials, breaks and
// formatting. Open checks the head, finds the document area and records the starting format. Each
// read checks the saved format, sends it whole, then takes codes one by one. The fields of Save
// carry what must outlive a stopped read, while the flags in State describe the line or paragraph
// being read. Variable-length functions are gathered in a buffer before being parsed, so a handler
// cannot run past its function in the stream. A seek only sets a flag; the next read acts on it by
// rebuilding a table it lands in.
SF_EXPORT int16_t GIVEROWINFORMATION(uint8_t lastRow, uint16_t inst);

namespace macwp {

// The high word is read in a statement of its own, because the operands of one expression may be
// evaluated in either order. Words 0x0001 and 0x0002 give 0x00010002.
uint32_t GetInstanceDwordBigEndian(sf::FilterStream* s) {
  const uint32_t hi = sf::GetInstanceWordBigEndian(s);
  return hi << 16 | sf::GetInstanceWordBigEndian(s);
}

// Takes a 16.16 number of points to twips: 20 per whole point, and one for each 3276 of the
// fraction, about a twentieth of 65536. So 1.5 (0x0001, 0x8000) gives 20 + 10 = 30. The sum is cut
// to 16 bits and read as signed, which makes a whole part of 0xFFFF come out as -20.
int32_t FixedPointsAsTwips(sf::FilterStream* s) {
  const uint16_t whole = sf::GetInstanceWordBigEndian(s);
  const uint16_t fraction = sf::GetInstanceWordBigEndian(s);
  return static_cast<int16_t>(static_cast<uint16_t>(whole * 20u + fraction / 3276u));
}

namespace {

constexpr uint8_t kClass = FILECLASS_WORDPROCESSOR;
constexpr char kTypeName[] = "Mac WordPerfect 2.0";

// ---- the character sets ----

struct Run {
  // The index that receives the first value; the values after it fill the following indexes.
  uint8_t first;
  std::initializer_list<uint8_t> values;
};

// Spreads sparse runs over a flat table while compiling. N has to be one more than the last index
// filled; a run that went past it would fail to compile, since the tables are constexpr.
template <size_t N>
constexpr std::array<uint8_t, N> Map(std::initializer_list<Run> runs) {
  // Indexes no run covers stay 0, which MapExtended's caller takes as "no character".
  std::array<uint8_t, N> m{};
  for (const Run& r : runs) {
    size_t i = r.first;
    for (uint8_t v : r.values) m[i++] = v;
  }
  return m;
}

// The size follows from the last run: it starts at 166 and holds two values, so index 167 is the
// last and N is 168. A longer last run needs a larger N.
constexpr auto kSet1 = Map<168>({
    {1, {0xE1, 0xF7, 0xF6, 0xD1, 0x2F, 0xAB, 0xAC, 0xF8, 0xD5, 0xD5, 0xD5, 0xE2, 0xD5, 0xA1, 0xFA,
         0xFD, 0xFC, 0xFE, 0xFF, 0xAB, 0xF8, 0xF9, 0xA7}},
    {26, {0xE7, 0x87, 0xE5, 0x89, 0x80, 0x8A, 0xCB, 0x88, 0x81, 0x8C, 0xAE, 0xBE, 0x82, 0x8D, 0x83, 0x8E,
          0xE6, 0x90, 0xE8, 0x91, 0xE9, 0x8F, 0xEA, 0x92, 0xEB, 0x94, 0xEC, 0x95, 0xED, 0x93, 0x84, 0x96,
          0xEE, 0x97, 0xEF, 0x99, 0x85, 0x9A, 0xF1, 0x98, 0xF2, 0x9C, 0xF3, 0x9E, 0x86, 0x9F, 0xF4, 0x9D}},
    {75, {0xD8, 0xCC, 0x8B}},
    {80, {0xAF, 0xBF, 0xCD, 0x9B}},
    {166, {0xCE, 0xCF}},
});
constexpr auto kSet3 = Map<9>({{8, {0xD1}}});
constexpr auto kSet4 = Map<79>({
    {0, {0xA5}},
    {5, {0xA6, 0xA4, 0xBF, 0xC0, 0xC7, 0xC8, 0xA3}},
    {13, {0xB4, 0xC4, 0xBB, 0xBC}},
    {19, {0xA2}},
    {22, {0xA8, 0xA9, 0xDB}},
    {27, {0xD4, 0xD5, 0xD4, 0xD2, 0xD3, 0xD2, 0xD0, 0xD1}},
    {39, {0xA0}},
    {41, {0xAA}},
    {50, {0xD0}},
    {56, {0xC9}},
    {62, {0xE2, 0xE3}},
    {75, {0xE4}},
    {77, {0xD1, 0xF5}},
});
constexpr auto kSet5 = Map<15>({{1, {0xD7}}, {14, {0xC3}}});
constexpr auto kSet6 = Map<100>({
    {0, {0xD0, 0xB1, 0xB2, 0xB3}},
    {6, {0xDA}},
    {8, {0xD6}},
    {18, {0xB7, 0xB0, 0xC2}},
    {33, {0xA1}},
    {37, {0xB5}},
    {40, {0xBA, 0xB8}},
    {44, {0xB6}},
    {72, {0xAF}},
    {77, {0xC7, 0xC8}},
    {99, {0xAD}},
});
constexpr auto kSet8 = Map<51>({{33, {0xB9}}, {50, {0xBD}}});

// Gives 0 for a set without a table, an index past the end of its table and a gap between runs
// alike, so callers have one case to test.
uint8_t MapExtended(uint8_t set, uint8_t index) {
  // The lambda is generic because each table has its own length and therefore its own array type.
  auto look = [index](const auto& table) -> uint8_t { return index < table.size() ? table[index] : 0; };
  switch (set) {
    case 1: return look(kSet1);
    case 3: return look(kSet3);
    case 4: return look(kSet4);
    case 5: return look(kSet5);
    case 6: return look(kSet6);
    case 8: return look(kSet8);
    default: return 0;
  }
}

// A character without a mapping is dropped: nothing is sent in its place.
void EmitExtendedCharacter(Doc& d, uint8_t set, uint8_t index) {
  const uint8_t c = MapExtended(set, index);
  if (c != 0) d.out.EmitChar(c);
}

// ---- the format state ----

constexpr SizePair kDefaultSizes[kSizeAttributes] = {{1, 2}, {10, 15}, {10, 12}, {10, 8}, {10, 6}};

// The format in force before any code is read. Distances are twips, so the margins of 1440 are one
// inch. Fields not set here are zero from the value-initialization, among them sizeNumerator,
// which means that no relative size is on.
void InitialFormat(Save& v) {
  v = Save{};
  v.leftMargin = 1440;
  v.rightMargin = 1440;
  v.lineRule = SO_SPACING_LINES;
  // 120 is the neutral factor: SendSpacing divides by it, so the line stays at the height of 240
  // set next.
  v.spacingFactor = 120;
  v.lineHeight = 240;
  v.alignment = SO_ALIGN_LEFT;
  v.decimalChar = '.';
  // Sizes are kept in half points, so this is 12 points; D1 02 doubles its word for the same
  // reason.
  v.fontSize = 24;
  v.sizeDenominator = 1;
  v.underlineMode = 1;
  std::memcpy(v.sizes, kDefaultSizes, sizeof v.sizes);
}

// Three cases decide the height. Without a numerator the base size stands. A denominator of 0
// marks the numerator as a size of its own in points, doubled to half points. Otherwise the pair
// is a ratio: base 24 with 10/15 gives 240 / 15 = 16.
uint16_t EffectiveSize(const Save& v) {
  if (v.sizeNumerator == 0) return v.fontSize;
  if (v.sizeDenominator == 0) return static_cast<uint16_t>(v.sizeNumerator * 2u);
  return static_cast<uint16_t>(static_cast<uint16_t>(v.fontSize * v.sizeNumerator) / v.sizeDenominator);
}

// Whoever turns the underline off must ask while the old mode is still stored, or the wrong
// attribute is cleared.
uint16_t UnderlineAttr(const Save& v) {
  return v.underlineMode == 1 ? uint16_t{SO_ATTR_UNDERLINE} : uint16_t{SO_ATTR_WORDUNDERLINE};
}

// Scales the line height by the factor in 120ths: factor 180 and height 240 give 43200 / 120 =
// 360. Spacing before and after goes along in the same call, so a change to one of these values
// resends them all.
void SendSpacing(Doc& d) {
  const Save& v = d.save;
  const uint32_t line = static_cast<uint32_t>(v.spacingFactor) * static_cast<uint32_t>(v.lineHeight) / 120u;
  d.out.SetParaSpacing(v.lineRule, static_cast<int32_t>(line), v.spaceBefore, v.spaceAfter);
}

// The right margin is stored as a distance from the right edge but sent as a position from the
// left one, on a width of 12240 twips (8.5 inches): 1440 becomes 10800.
void SendMargins(Doc& d) { d.out.SetMargins(d.save.leftMargin, 12240 - d.save.rightMargin); }

// Sends the indents the current paragraph has gathered so far. SendParagraphIndents, in contrast,
// first sets them back to the lasting values.
void SendIndentsAsTheyAre(Doc& d) {
  d.out.SetParaIndents(d.save.leftIndent, d.save.rightIndent, d.save.firstLine);
}

// A face name wins over the number. D1 01 leaves the name empty when the font is to be chosen by
// number.
void SelectFont(Doc& d) {
  if (d.save.faceName[0] != 0) {
    d.out.SelectFontByName(0, d.save.faceName);
  } else {
    d.out.SelectFont(d.save.fontNumber);
  }
}

// Every attribute in force, then the height and the font.
void ResendCharacterFormat(Doc& d) {
  const Save& v = d.save;
  struct Bit {
    uint8_t mask;
    uint16_t attr;  // 0: the underline of the mode in force
  };
  constexpr Bit kAttributes[] = {{0x01, SO_ATTR_BOLD},   {0x08, SO_ATTR_ITALIC},
                                 {0x20, SO_ATTR_SHADOW}, {0x40, SO_ATTR_OUTLINE},
                                 {0x02, 0},              {0x04, SO_ATTR_DOUBLEUNDERLINE},
                                 {0x80, SO_ATTR_SMALLCAPS}, {0x10, SO_ATTR_STRIKEOUT}};
  for (const Bit& b : kAttributes) {
    // Only attributes that are on are sent; those that are off are not switched off here.
    if ((v.attributes & b.mask) != 0) d.out.SetCharAttr(b.attr != 0 ? b.attr : UnderlineAttr(v), SO_ON);
  }
  if ((v.scripts & 0x01) != 0) d.out.SetCharAttr(SO_ATTR_SUBSCRIPT, SO_ON);
  if ((v.scripts & 0x02) != 0) d.out.SetCharAttr(SO_ATTR_SUPERSCRIPT, SO_ON);
  d.out.SetFontHeight(EffectiveSize(v));
  SelectFont(d);
}

// Undoes what lasted for one paragraph only. The one-time alignment of C1 never reaches
// save.alignment, so sending that value again is enough to end it.
void RestoreParagraphFormat(Doc& d) {
  if (d.state.indentsChanged) SendParagraphIndents(d);
  if (d.state.alignOnce) {
    d.state.alignOnce = false;
    d.out.SetParaAlign(d.save.alignment);
  }
}

// A restored SaveData is used only within its bounds.
void ValidateSave(Save& v) {
  // The count indexes the fixed tab arrays, so it must not exceed them before TabSet or
  // SendTabStops uses it.
  if (v.tabCount > kMaxTabs) v.tabCount = kMaxTabs;
  // The name is passed on as a zero-terminated string, so its last byte is forced to zero whatever
  // was restored.
  v.faceName[sizeof v.faceName - 1] = 0;
  if (v.inTable > 1) v.inTable = 0;
  if (v.tableEndOwed > 1) v.tableEndOwed = 0;
}

// Brings the host to the saved format at the start of a read. The line flags are cleared as well,
// so a read begins as if at the start of a line, with the indents gathered by a paragraph dropped.
void Prologue(Doc& d) {
  Save& v = d.save;
  // The row break at the table's end can stop a read before EndTable is sent. It is sent here
  // instead, ahead of any paragraph formatting, and the mark is cleared so that it goes out once.
  if (v.tableEndOwed != 0) {
    v.tableEndOwed = 0;
    d.out.EndTable();
  }
  d.state.textOnLine = false;
  d.state.alignOnce = false;
  d.state.indentsChanged = false;
  d.out.SetParaAlign(v.alignment);
  SendMargins(d);
  SendParagraphIndents(d);
  SendSpacing(d);
  SendTabStops(d);
  ResendCharacterFormat(d);
}

// ---- codes ----

constexpr int kFixedLength[16] = {3, 6, 5, 2, 1, 5, 8, 5, 2, 3, 4, 4, 5, 7, 5, 2};

// On continues with the next code and Stop makes the read return 0. End and Bad both make it
// return -1; they differ in what was sent before: an end break or an error.
enum class Go { On, Stop, End, Bad };

// The table is closed first so that the end break comes after its end. The break's answer does not
// matter, as the read finishes either way.
Go EndOfData(Doc& d) {
  CloseOpenTable(d);
  d.out.Break(SO_BREAK_EOF, 0);
  return Go::End;
}

Go BadData(Doc& d) {
  CloseOpenTable(d);
  d.out.ReportError(SO_ERROR_BADDATA);
  return Go::Bad;
}

// Handles the on and off of one attribute; bit 0 of flags is the on. Numbers 13 to 17 choose a
// size pair, the other known ones a bit in attributes or scripts, and the rest are ignored.
void Attribute(Doc& d, uint8_t number, uint8_t flags) {
  Save& v = d.save;
  const bool on = (flags & 0x01) != 0;
  if (number >= 13 && number <= 17) {
    const SizePair pair = v.sizes[number - 13];
    if (on) {
      // The first size switched on holds: another one switched on while it is in force changes
      // nothing.
      if (v.sizeNumerator == 0) {
        v.sizeDenominator = pair.denominator;
        v.sizeNumerator = pair.numerator;
      }
    } else if ((flags & 0x80) != 0 && pair.numerator == v.sizeNumerator) {
      // A size ends only when the off carries 0x80 and its numerator equals the one in force. With
      // the first table, 14 on takes 24 to 16, and its off brings back 24.
      v.sizeDenominator = 1;
      v.sizeNumerator = 0;
    }
    d.out.SetFontHeight(EffectiveSize(v));
    return;
  }
  uint8_t* bits = &v.attributes;
  uint8_t mask = 0;
  uint16_t attr = 0;
  switch (number) {
    case 0: mask = 0x01; attr = SO_ATTR_BOLD; break;
    case 1: mask = 0x08; attr = SO_ATTR_ITALIC; break;
    case 2: mask = 0x02; attr = UnderlineAttr(v); break;
    case 3: mask = 0x40; attr = SO_ATTR_OUTLINE; break;
    case 4: mask = 0x20; attr = SO_ATTR_SHADOW; break;
    case 9: mask = 0x10; attr = SO_ATTR_STRIKEOUT; break;
    // Subscript and superscript live in a second byte, so the pointer is moved and the shared code
    // below works on it.
    case 10: bits = &v.scripts; mask = 0x01; attr = SO_ATTR_SUBSCRIPT; break;
    case 11: bits = &v.scripts; mask = 0x02; attr = SO_ATTR_SUPERSCRIPT; break;
    case 12: mask = 0x04; attr = SO_ATTR_DOUBLEUNDERLINE; break;
    case 18: mask = 0x80; attr = SO_ATTR_SMALLCAPS; break;
    default: return;
  }
  // The host hears only of real changes: a second on, or an off for something not on, sends
  // nothing.
  const bool set = (*bits & mask) != 0;
  if (on && !set) {
    *bits = static_cast<uint8_t>(*bits | mask);
    d.out.SetCharAttr(attr, SO_ON);
  } else if (!on && set) {
    *bits = static_cast<uint8_t>(*bits & ~mask);
    d.out.SetCharAttr(attr, SO_OFF);
  }
}

// 0x84 and the tail of 0x85.
void Indent(Doc& d) {
  Save& v = d.save;
  d.state.indentsChanged = true;
  // At the start of a line the first line moves and the left indent follows it, so the whole
  // paragraph shifts: from 0, two codes give 1440 for both. After text the first line is already
  // placed, so only the left indent moves.
  if (!d.state.textOnLine) {
    v.firstLine += 720;
    v.leftIndent = v.firstLine;
    SendIndentsAsTheyAre(d);
  } else {
    v.leftIndent += 720;
    SendIndentsAsTheyAre(d);
    // The tab carries the text on after the indent change. It is classed as generated because the
    // document holds no tab character here.
    d.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_GENERATED);
  }
}

// Returns false when the host stops at the break. The restore is then skipped, because the next
// read's Prologue sends alignment and indents afresh and clears the flags.
bool ParagraphEnd(Doc& d) {
  if (d.out.Break(SO_BREAK_PARAGRAPH, 0)) return false;
  d.state.textOnLine = false;
  RestoreParagraphFormat(d);
  return true;
}

void SingleByte(Doc& d, int c) {
  Save& v = d.save;
  auto special = [&d](uint16_t code) {
    // Anything placed on the line counts as text, and later indent codes then leave the first line
    // alone.
    d.state.textOnLine = true;
    d.out.EmitSpecial(code, SO_CLASS_TEXT);
  };
  switch (c) {
    case 0x2D: special(SO_SPECIAL_HARDHYPHEN); break;
    case 0x81:
      // What follows the page break stands at the start of a line again, so indent codes may move
      // the first line.
      d.state.textOnLine = false;
      d.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
      break;
    case 0x82: special(SO_SPECIAL_TAB); break;
    case 0x83:
      // Moves only the first line back by 720; the left indent stays, so from 0 and 0 the first
      // line hangs at -720. After text the code has no effect.
      if (!d.state.textOnLine) {
        d.state.indentsChanged = true;
        v.firstLine -= 720;
        SendIndentsAsTheyAre(d);
      }
      break;
    case 0x84: Indent(d); break;
    case 0x85:
      d.state.indentsChanged = true;
      // The right side must change before Indent, which sends both sides in one call.
      v.rightIndent += 720;
      Indent(d);
      break;
    case 0x96:
      d.state.textOnLine = true;
      d.out.EmitChar('-');
      break;
    case 0x97: special(SO_SPECIAL_SOFTHYPHEN); break;
    case 0xA0: special(SO_SPECIAL_HARDSPACE); break;
    case 0xA1: special(SO_SPECIAL_PAGENUMBER); break;
    default: break;
  }
}

// The caller has already read the function to its closing code, so p holds just the data bytes.
// The code lies in C0 to CF, which keeps the length lookup within its 16 entries.
void Fixed(Doc& d, uint8_t code, const uint8_t* p) {
  Save& v = d.save;
  Data data(p, static_cast<uint32_t>(kFixedLength[code - 0xC0]));
  switch (code) {
    case 0xC0: {
      d.state.textOnLine = true;
      const uint8_t c = data.Byte();
      const uint8_t index = data.Byte();
      const uint8_t set = data.Byte();
      // A nonzero first byte is the character itself. Only when it is zero do the index and the
      // set, stored in that order, decide.
      if (c != 0) {
        d.out.EmitChar(c);
      } else {
        EmitExtendedCharacter(d, set, index);
      }
      break;
    }
    case 0xC1: {
      const uint8_t kind = data.Byte();
      data.Skip(1);
      const int32_t m = data.Twips();
      if (kind == 0 || kind == 6) {
        d.state.textOnLine = true;
        d.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
      } else if (kind == 1 || kind == 2) {
        // Center and right apply for this paragraph only: save.alignment is left alone, and
        // alignOnce makes ParagraphEnd send it again.
        d.state.alignOnce = true;
        d.out.SetParaAlign(kind == 1 ? SO_ALIGN_CENTER : SO_ALIGN_RIGHT);
      } else if (kind == 3) {
        d.state.indentsChanged = true;
        // The distance is signed and moves the first line only, and only while no text stands on
        // the line.
        if (!d.state.textOnLine) {
          v.firstLine += m;
          SendIndentsAsTheyAre(d);
        }
      }
      break;
    }
    case 0xC2: {
      const uint8_t kind = data.Byte();
      const int32_t m = data.Twips();
      d.state.indentsChanged = true;
      // A zero or negative distance moves nothing. For 720 with kind 1 and all indents at 0, both
      // sides and the first line become 720; with another kind the right side stays 0.
      if (m > 0) {
        if (kind == 1) v.rightIndent += m;
        v.leftIndent += m;
        if (!d.state.textOnLine) {
          v.firstLine = v.leftIndent;
        } else {
          d.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_GENERATED);
        }
        SendIndentsAsTheyAre(d);
      }
      break;
    }
    case 0xC3: {
      const uint8_t number = data.Byte();
      // The number was read in its own statement because function arguments may be evaluated in
      // any order, and it comes before the flags in the data.
      Attribute(d, number, data.Byte());
      break;
    }
    default: break;
  }
}

// The left-margin rule of D0 01.
void LeftMargin(Save& v, uint32_t margin) {
  // leftMargin plus extraLeft equals the requested margin afterwards. The page margin itself only
  // moves down; anything beyond it becomes an indent. From 1440, a request for 2160 gives 1440 +
  // 720, then 720 gives 720 + 0, then 1000 gives 720 + 280.
  const auto page = static_cast<uint32_t>(v.leftMargin);
  if (v.leftMargin == 1440) {
    if (margin <= 1440) {
      v.leftMargin = static_cast<int32_t>(margin);
      v.extraLeft = 0;
    } else {
      v.leftMargin = 1440;
      v.extraLeft = static_cast<int32_t>(margin - 1440);
    }
  } else if (margin > page) {
    v.extraLeft = static_cast<int32_t>(margin - page);
  } else {
    v.leftMargin = static_cast<int32_t>(margin);
    v.extraLeft = 0;
  }
}

void TabSet(Doc& d, Data& data) {
  Save& v = d.save;
  // Passes over a first tab list to reach the one that is used. Each Byte() consumes a byte, so
  // the test itself steps over the flags and the first kind. Entries are a kind and four bytes, up
  // to a kind of 0xFF or the end of the data.
  if (data.Byte() != 0xFF && data.Byte() != 0xFF) {
    do {
      data.Skip(4);
    } while (data.Byte() != 0xFF && data.Read() < data.Size());
  }
  // The new list replaces the old one whole. A flags byte of 0xFF leaves it empty.
  v.tabsFromMargin = 0;
  v.tabCount = 0;
  const uint8_t flags = data.Byte();
  if (flags != 0xFF) {
    while (data.Read() < data.Size()) {
      const uint8_t kind = data.Byte();
      if (kind == 0xFF) break;
      const int32_t p = data.Twips();
      if ((kind & 0x80) != 0) {
        if (v.tabCount == 0) continue;  // nothing to repeat yet
        // The kind doubles as a negative count: 0xFD repeats the last tab three times. With the
        // last at 720 and a step of 720 the new ones stand at 1440, 2160 and 2880, with its kind
        // and alignment character.
        int repeats = 256 - kind;
        while (repeats-- > 0 && v.tabCount < kMaxTabs) {
          const uint16_t last = static_cast<uint16_t>(v.tabCount - 1);
          v.tabPosition[v.tabCount] = static_cast<uint16_t>(v.tabPosition[last] + p);
          v.tabKind[v.tabCount] = v.tabKind[last];
          v.tabAlign[v.tabCount] = v.tabAlign[last];
          ++v.tabCount;
        }
        continue;
      }
      // Entries past the limit are still read, so that the list is followed to its end, but not
      // stored.
      if (v.tabCount >= kMaxTabs) continue;
      int32_t at = p;
      // Positions are stored from the page edge. One counted from the margin gets the margin
      // added, 720 becoming 2160, and SendTabStops takes it off again.
      if ((flags & 0x01) != 0) {
        v.tabsFromMargin = 1;
        at += v.leftMargin;
      }
      v.tabPosition[v.tabCount] = static_cast<uint16_t>(at);
      v.tabKind[v.tabCount] = kind;
      // The decimal character is copied now, so a later change of it does not alter tabs already
      // set.
      v.tabAlign[v.tabCount] = (kind & 3) == 3 ? v.decimalChar : uint8_t{0};
      ++v.tabCount;
    }
  }
  if (v.tabCount > 0) SendTabStops(d);
}

void DateTime(Doc& d, Data& data) {
  // A counted stretch comes first and is stepped over; its length is its first byte.
  data.Skip(data.Byte());
  const uint8_t count = data.Byte();
  bool date = false;
  bool time = false;
  // Sends at most one date and one time, in the order their first codes appear: codes 1, 4, 10, 11
  // give a date and then a time. The loop also ends with the data if the count claims more.
  for (uint8_t i = 0; i < count && data.Read() < data.Size(); ++i) {
    const uint8_t code = data.Byte();
    if (!date && ((code >= 1 && code <= 7) || code == 9)) {
      date = true;
      d.out.EmitSpecial(SO_SPECIAL_DATE, SO_CLASS_TEXT);
    } else if (!time && (code == 10 || code == 11)) {
      time = true;
      d.out.EmitSpecial(SO_SPECIAL_TIME, SO_CLASS_TEXT);
    }
  }
}

// Handlers read their fields in stream order, and the Skip calls step over bytes not used here. A
// changed value is saved as well as sent, so that the next Prologue repeats it.
void Format(Doc& d, uint8_t sub, Data& data) {
  Save& v = d.save;
  switch (sub) {
    case 0x00: {
      data.Skip(4);
      const int32_t h = data.Twips();
      // Zero asks for automatic height, which is kept as 240 under the lines rule; any other value
      // is an exact height.
      v.lineRule = h != 0 ? SO_SPACING_EXACT : SO_SPACING_LINES;
      v.lineHeight = h != 0 ? h : 240;
      SendSpacing(d);
      break;
    }
    case 0x01: {
      data.Skip(8);
      const int32_t left = data.Twips();
      const int32_t right = data.Twips();
      // This may change both the page margin and extraLeft, so it has to run before either is
      // sent.
      LeftMargin(v, static_cast<uint32_t>(left));
      v.rightMargin = right;
      SendMargins(d);
      // Indents the paragraph had gathered from indent codes are dropped, and the lasting ones are
      // set up from the new extraLeft.
      v.leftIndent = v.extraLeft;
      v.rightIndent = 0;
      v.firstLine = v.firstIndent + v.extraLeft;
      d.out.SetParaIndents(v.leftIndent, 0, v.firstLine);
      break;
    }
    case 0x02:
      data.Skip(4);
      // A reading of 20 gives the neutral 120; 30 gives 180, which SendSpacing turns into one and
      // a half line heights.
      v.spacingFactor = data.Twips() * 6;
      SendSpacing(d);
      break;
    case 0x04: TabSet(d, data); break;
    case 0x06: {
      data.Skip(1);
      switch (data.Byte()) {
        case 1: v.alignment = SO_ALIGN_CENTER; break;
        case 2: v.alignment = SO_ALIGN_RIGHT; break;
        case 3: v.alignment = SO_ALIGN_JUSTIFY; break;
        default: v.alignment = SO_ALIGN_LEFT; break;
      }
      d.out.SetParaAlign(v.alignment);
      break;
    }
    case 0x09: {
      data.Skip(9);
      const uint8_t flag = data.Byte();
      v.spaceBefore = data.Twips();
      v.spaceAfter = data.Twips();
      // The flag switches both distances off, whatever numbers the data holds.
      if (flag == 0) v.spaceBefore = v.spaceAfter = 0;
      SendSpacing(d);
      break;
    }
    case 0x0C:
      data.Skip(4);
      v.firstIndent = data.Twips();
      SendParagraphIndents(d);
      break;
    default: break;
  }
}

void Font(Doc& d, uint8_t sub, Data& data) {
  Save& v = d.save;
  switch (sub) {
    case 0x01: {
      data.Skip(8);
      v.fontNumber = data.Word();
      data.Skip(2);
      const uint8_t n = data.Byte();
      // Clearing the whole field keeps the name terminated, since the copy below never writes its
      // last byte.
      std::memset(v.faceName, 0, sizeof v.faceName);
      for (uint8_t i = 0; i < n; ++i) {
        // Every byte of the name is consumed, even those that no longer fit.
        const uint8_t c = data.Byte();
        if (i < sizeof v.faceName - 1) v.faceName[i] = static_cast<char>(c);
      }
      // The number is used when there is no name or it begins with a zero byte. Emptying the name
      // keeps SelectFont in later reads on the same choice.
      if (n > 0 && v.faceName[0] != 0) {
        d.out.SelectFontByName(0, v.faceName);
      } else {
        v.faceName[0] = 0;
        d.out.SelectFont(v.fontNumber);
      }
      break;
    }
    case 0x02:
      data.Skip(2);
      v.fontSize = static_cast<uint16_t>(data.Word() * 2u);
      d.out.SetFontHeight(EffectiveSize(v));
      break;
    case 0x04: {
      data.Skip(11);
      const uint8_t flags = data.Byte();
      // The words are fine, small, large, very large, extra large; the
      // table is kept from extra large (13) to fine (17).
      for (int k = 0; k < kSizeAttributes; ++k) {
        const uint16_t w = data.Word();
        // The order is reversed here: word 0 goes to the last pair, used by attribute 17.
        SizePair& pair = v.sizes[kSizeAttributes - 1 - k];
        pair.numerator = static_cast<uint16_t>(w & 0xFF);
        // The flag bit makes the value a size in points, marked by denominator 0; without it the
        // value is a percentage. 150 at base 24 gives 36, while 18 with the flag gives 36
        // directly. A size already in force keeps its pair.
        pair.denominator = (flags & (1u << k)) != 0 ? uint16_t{0} : uint16_t{100};
      }
      break;
    }
    default: break;
  }
}

void Decimal(Doc& d, uint8_t sub, Data& data) {
  Save& v = d.save;
  if (sub == 0x00) {
    data.Skip(8);
    const uint16_t upper = data.Word();
    // Only a value that fits in one byte replaces the decimal character; others leave it as it
    // was.
    if (upper < 256) v.decimalChar = static_cast<uint8_t>(upper & 0xFF);
  } else if (sub == 0x01) {
    data.Skip(1);
    const uint8_t mode = data.Byte() & 0x01;
    if (mode != v.underlineMode) {
      if ((v.attributes & 0x02) != 0) {
        // The underline in force is ended under the old mode and begun again under the new one.
        // Storing the mode between the two calls is what makes UnderlineAttr give a different
        // attribute each time.
        d.out.SetCharAttr(UnderlineAttr(v), SO_OFF);
        v.underlineMode = mode;
        d.out.SetCharAttr(UnderlineAttr(v), SO_ON);
      }
      v.underlineMode = mode;
    }
  }
}

// DC: soft returns, paragraph and page ends, hyphens, table ends. False
// when the read stops.
bool Break(Doc& d, uint8_t sub) {
  // Each of these codes ends a line, so indent codes after it act as at a line start.
  auto line = [&d]() { d.state.textOnLine = false; };
  switch (sub) {
    // A soft return goes out as a space, which keeps the words on either side apart when the host
    // wraps the text anew.
    case 0x00: case 0x01: line(); d.out.EmitChar(' '); return true;
    case 0x02: case 0x03: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x14: case 0x15:
      return ParagraphEnd(d);
    case 0x07: line(); d.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT); return true;
    case 0x0C: line(); d.out.EmitChar('-'); return true;
    case 0x0D:
      line();
      d.out.EmitChar('-');
      d.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
      return true;
    case 0x0E: line(); d.out.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT); return true;
    case 0x0F:
      line();
      d.out.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, SO_CLASS_TEXT);
      d.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
      return true;
    default: return TableBreak(d, sub);
  }
}

// Made afresh for each read and owns nothing: the stream and the buffer are borrowed. What must
// last is kept in Doc, so a stop can happen between any two codes.
struct Reader {
  Doc& d;
  sf::FilterStream* s;
  uint8_t* buffer;  // a function's data, at most 65531 bytes

  int Byte() { return sf::FilterStreamGetByte(s); }

  // Bytes up to the closing code of a fixed-length function.
  Go ReadFixed(uint8_t code, uint8_t* data) {
    const int n = kFixedLength[code - 0xC0];
    for (int i = 0; i < n; ++i) {
      const int b = Byte();
      // Missing bytes count as 0. The end of the data is then caught by the closing code, which
      // cannot match a negative result.
      data[i] = static_cast<uint8_t>(b < 0 ? 0 : b);
    }
    return Byte() == code ? Go::On : BadData(d);
  }

  // A hidden stretch, up to and with the CD function that ends it.
  Go Hidden() {
    // Text and single-byte codes fall through and are dropped. Functions are still taken whole, so
    // that a byte in their data is not mistaken for a code.
    for (;;) {
      const int c = Byte();
      if (c < 0) return EndOfData(d);
      if (c >= 0xC0 && c <= 0xCF) {
        uint8_t data[8];
        if (ReadFixed(static_cast<uint8_t>(c), data) != Go::On) return Go::Bad;
        if (c == 0xCD && data[0] != 0) return Go::On;
      } else if (c >= 0xD0) {
        Byte();
        const uint16_t length = sf::GetInstanceWordBigEndian(s);
        if (length == 0) return Go::On;
        // The length includes the four closing bytes, so less than 4 cannot be right. Skipping the
        // full length lands just behind the closing code.
        if (length < 4) return BadData(d);
        sf::SkipStreamBytes(s, length);
      }
    }
  }

  // Layout after the code: a subfunction byte, a length word, the data, and four closing bytes of
  // which the last repeats the code. A length of 10 thus means 6 data bytes.
  Go Variable(uint8_t code) {
    const uint32_t at = sf::FilterStreamTell(s);
    const int sub = Byte();
    const uint16_t length = sf::GetInstanceWordBigEndian(s);
    if (sub < 0 || length < 4) return BadData(d);
    // The position was taken after the code byte, so the data begins 3 bytes on, past the
    // subfunction and the length.
    const uint32_t dataAt = at + 3;
    const uint32_t want = length - 4u;
    uint32_t got = 0;
    while (got < want) {
      const int b = Byte();
      if (b < 0) break;
      buffer[got++] = static_cast<uint8_t>(b);
    }
    uint8_t trailer[4] = {};
    for (uint8_t& t : trailer) {
      const int b = Byte();
      t = static_cast<uint8_t>(b < 0 ? 0 : b);
    }
    // Both a full data part and the repeated code are needed. Apart from the breaks, a handler
    // still gets the bytes that did arrive, and the error is reported afterwards.
    const bool closed = got == want && trailer[3] == code;
    Data data(buffer, got);
    const auto subfunction = static_cast<uint8_t>(sub);
    switch (code) {
      case 0xD0: Format(d, subfunction, data); break;
      case 0xD1: Font(d, subfunction, data); break;
      case 0xD3: Decimal(d, subfunction, data); break;
      case 0xD8:
        if (subfunction == 0x00) DateTime(d, data);
        break;
      case 0xDA:
        if (subfunction == 0x00 || subfunction == 0x03) BoxFunction(d, data);
        break;
      case 0xDC:
        // The breaks take the place after the whole function.
        if (!closed) return BadData(d);
        // The whole function has been consumed by now, so a read resumed after a stop starts with
        // the next code and does not repeat the break.
        if (!Break(d, subfunction)) return Go::Stop;
        break;
      case 0xE2: TableFunction(d, subfunction, data, dataAt); break;
      default: break;
    }
    return closed ? Go::On : BadData(d);
  }

  // Sorts a code by its range: text, single bytes below C0, fixed-length functions from C0 to CF
  // and variable-length ones from D0. The range alone fixes how many bytes follow, so an unknown
  // code can still be passed over.
  Go One(int c) {
    if (c < 0) return EndOfData(d);
    if (c >= 0x20 && c <= 0x7F && c != 0x2D) {
      d.state.textOnLine = true;
      d.out.EmitChar(static_cast<uint16_t>(c));
      return Go::On;
    }
    if (c == 0x80) return ParagraphEnd(d) ? Go::On : Go::Stop;
    if (c < 0xC0) {
      SingleByte(d, c);
      return Go::On;
    }
    if (c < 0xD0) {
      const auto code = static_cast<uint8_t>(c);
      // Eight bytes hold the longest entry of kFixedLength.
      uint8_t data[8];
      if (ReadFixed(code, data) != Go::On) return Go::Bad;
      if (code == 0xCD && data[0] == 0) return Hidden();
      Fixed(d, code, data);
      return Go::On;
    }
    return Variable(static_cast<uint8_t>(c));
  }

  // Loops until a code reports something other than On. After a 0 the host may read on from the
  // current place; -1 ends the document.
  int16_t Run() {
    for (;;) {
      const int c = Byte();
      // Plain text runs go out without the dispatch.
      if (c >= 0x20 && c <= 0x7F && c != 0x2D) {
        d.state.textOnLine = true;
        d.out.EmitChar(static_cast<uint16_t>(c));
        continue;
      }
      switch (One(c)) {
        case Go::On: break;
        case Go::Stop: return 0;
        case Go::End:
        case Go::Bad: return -1;
      }
    }
  }
};

int16_t Open(Doc& d, OpenInfo* info) {
  sf::FilterStream* s = d.fs();
  d.save = Save{};
  // The state is destroyed and built again in place, so that nothing from an earlier open remains
  // in any member.
  d.state.~State();
  new (&d.state) State();
  if (info != nullptr) {
    info->fileClass = kClass;
    info->charSet = CHARSET_MAC;
    std::memset(info->typeName, 0, SF_TYPENAME_SIZE);
    std::memcpy(info->typeName, kTypeName, sizeof kTypeName);
  }
  InitialFormat(d.save);
  ResetTable(d.state.table);
  sf::FilterStreamSeek(s, 0, HOSTSEEK_SET);
  // Zero bytes at 0 and 74 are taken as the sign of a 128-byte header before the document. Every
  // later document offset is counted from behind it.
  if (sf::FilterStreamGetByte(s) == 0) {
    sf::FilterStreamSeek(s, 74, HOSTSEEK_SET);
    if (sf::FilterStreamGetByte(s) == 0) d.state.headerLength = 128;
  }
  const uint32_t header = d.state.headerLength;
  sf::FilterStreamSeek(s, static_cast<int32_t>(header + 4), HOSTSEEK_SET);
  // This offset is read in little-endian order, unlike the words around it. It counts from the
  // start of the document, so the header is added below.
  const uint32_t area = sf::GetInstanceDwordLittleEndian(s);
  sf::GetInstanceWordBigEndian(s);
  const int version = sf::FilterStreamGetByte(s);
  d.state.version = static_cast<uint8_t>(version < 0 ? 0 : version);
  sf::FilterStreamGetByte(s);
  // Any value but 0 in this word refuses the file, before a position is recorded.
  if (sf::GetInstanceWordBigEndian(s) != 0) return -4;
  // Without a prefix there is no box index, and FindBoxPicture gives up at once.
  d.state.prefix = area != 16;
  d.save.position = header + area;
  sf::FilterStreamSeek(s, static_cast<int32_t>(d.save.position), HOSTSEEK_SET);
  d.save.position = sf::FilterStreamTell(s);
  // A copy of the untouched starting format and position, from which RebuildTable replays. It has
  // to be taken after the position is final.
  d.state.start = d.save;
  return 0;
}

int16_t ReadOn(Doc& d) {
  ValidateSave(d.save);
  Prologue(d);
  // A function's length is a 16-bit word, so 64 KB holds the data of any. The buffer is enlarged
  // once and kept, and its address is taken only after that.
  if (d.state.buffer.size() < 0x10000) d.state.buffer.resize(0x10000);
  Reader reader{d, d.fs(), d.state.buffer.data()};
  return reader.Run();
}

// Binds the reader to the filter frame: the frame calls Open, Read and Seek, and Save is the data
// it keeps for a return to an earlier place.
struct MacWpTraits {
  static constexpr uint16_t kSaveDataSize = 396;
  static constexpr uint16_t kPrivateDataSize = 3850;
  static constexpr uint16_t kValue3 = 432;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {
      {kFileId2, kClass, "Mac WordPerfect 2.0", CHARSET_MAC},
      {kFileId3, kClass, "Mac WordPerfect 3.0", CHARSET_MAC},
  };
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:57:26";
  using SaveData = Save;
  using SectionData = sf::NoSectionData;
  using State = macwp::State;

  static int16_t Open(Doc& d, uint16_t /*fileId*/, const char* /*path*/, OpenInfo* info) {
    return macwp::Open(d, info);
  }
  static int16_t Read(Doc& d);
  // The default seek; a read after it that starts inside a table first
  // rebuilds the table as the straight read had it there.
  static int16_t Seek(Doc& d) {
    d.state.returned = true;
    return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(d.save.position), HOSTSEEK_SET);
  }
};

// The table a return lands in: the section read again silently up to the
// place, so that the definition, the spans and borders the row got before
// it and the current column are the straight read's.
void RebuildTable(Doc& d) {
  // Kept aside because the replay overwrites d.save with the starting format, position included.
  const uint32_t position = d.save.position;
  // The flag stops Read from starting another rebuild while the replay runs through it.
  d.state.replaying = true;
  const sf::ReplayEnd end = sf::SilentReplay<MacWpTraits>(d, [](Doc& doc) {
    doc.save = doc.state.start;
    ResetTable(doc.state.table);
    return sf::FilterStreamSeek(doc.fs(), static_cast<int32_t>(doc.save.position), HOSTSEEK_SET) == 0;
  });
  d.state.replaying = false;
  // If the replay did not get to the place, an empty table is used rather than one left at some
  // other row.
  if (end != sf::ReplayEnd::Reached) ResetTable(d.state.table);
  sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(position), HOSTSEEK_SET);
}

int16_t MacWpTraits::Read(Doc& d) {
  if (d.state.returned && !d.state.replaying) {
    d.state.returned = false;
    // Has to come before the test below, which relies on the two table flags being in range.
    ValidateSave(d.save);
    if (d.save.inTable != 0 || d.save.tableEndOwed != 0) RebuildTable(d);
  }
  return ReadOn(d);
}

}  // namespace

void SendParagraphIndents(Doc& d) {
  Save& v = d.save;
  d.state.indentsChanged = false;
  v.leftIndent = 0;
  v.rightIndent = 0;
  v.firstLine = v.firstIndent;
  if (v.inTable == 0) {
    v.leftIndent += v.extraLeft;
    v.firstLine += v.extraLeft;
  }
  d.out.SetParaIndents(v.leftIndent, 0, v.firstLine);
}

void SendTabStops(Doc& d) {
  const Save& v = d.save;
  const Table& t = d.state.table;
  // Tabs measured from the page edge are limited to the current cell; those measured from the
  // margin are all sent.
  const bool cellOnly = v.inTable != 0 && v.tabsFromMargin == 0;
  int32_t cellLeft = 0;
  int32_t cellRight = 0;
  if (cellOnly) {
    const uint16_t column = std::min<uint16_t>(t.column, kMaxColumns - 1);
    // The widths of the cells before the current one give its left edge: with widths 2000 and
    // 3000, column 1 runs from 2000 to 5000.
    for (uint16_t k = 0; k < column; ++k) cellLeft += t.row[k].width;
    cellRight = cellLeft + t.row[column].width;
  }
  d.out.BeginTabStops();
  const uint16_t held = v.tabCount;
  const uint16_t count = held < kMaxTabs ? held : uint16_t{kMaxTabs};
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t kind = v.tabKind[i];
    SoTabStop stop{};
    constexpr uint16_t kTypes[4] = {SO_TAB_LEFT, SO_TAB_CENTER, SO_TAB_RIGHT, SO_TAB_DECIMAL};
    stop.type = kTypes[kind & 3];
    stop.alignChar = (kind & 3) == 3 ? v.tabAlign[i] : uint16_t{0};
    // Bits 4 to 6 of the kind choose the leader and the low two bits the type. A kind of 0x13 is a
    // decimal tab with dots.
    switch ((kind >> 4) & 7) {
      case 1: case 2: stop.leaderChar = '.'; break;
      case 3: stop.leaderChar = '-'; break;
      case 4: stop.leaderChar = '_'; break;
      default: stop.leaderChar = ' '; break;
    }
    // The host counts from the left margin, so that is taken off: 2160 with a margin of 1440 gives
    // 720. Tabs set from the margin also follow extraLeft.
    stop.position = static_cast<int32_t>(v.tabPosition[i]) + (v.tabsFromMargin != 0 ? v.extraLeft : 0) -
                    v.leftMargin;
    // A tab exactly on the cell's left edge is left out, one on its right edge is kept.
    if (cellOnly && !(stop.position > cellLeft && stop.position <= cellRight)) continue;
    d.out.DefineTabStop(stop);
  }
  d.out.EndTabStops();
}

}  // namespace macwp

SF_DEFINE_FILTER(macwp::MacWpTraits)

// The row just ended, for the host: SODEFINEROW and its cells. The read
// calls it at every row end and at the table end.
SF_EXPORT int16_t GIVEROWINFORMATION(uint8_t lastRow, uint16_t inst) {
  // An instance that is not found is ignored, and the result is 0 in both cases.
  auto* instance = sf::Frame<macwp::MacWpTraits>::Lookup(inst);
  if (instance != nullptr) macwp::GiveRowInformation(instance->doc, lastRow != 0);
  return 0;
}
