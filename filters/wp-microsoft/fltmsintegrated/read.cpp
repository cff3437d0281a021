// SFSTREAMREAD: the text in 128-byte blocks up to the nearest run end,
// character and paragraph properties, the Works for Windows 2.0 character
// map and the special bytes.
#include <algorithm>
#include <array>

#include "sf/stop.hpp"
#include "works.hpp"

namespace works {

namespace {

// Works for Windows 2.0: what a byte stands for before it is interpreted.
constexpr uint8_t kHighMap[128] = {
    0xc7, 0xfc, 0xe9, 0xe2, 0xe4, 0xe0, 0xe5, 0xe7, 0xea, 0xeb, 0xe8, 0xef, 0xee, 0xec, 0xc4, 0xc5,
    0xc9, 0xe6, 0xc6, 0xf4, 0xf6, 0xf2, 0xfb, 0xf9, 0xff, 0xd6, 0xdc, 0xa2, 0xa3, 0xa5, 0xd7, 0x83,
    0xe1, 0xed, 0xf3, 0xfa, 0xf1, 0xd1, 0xaa, 0xba, 0xbf, 0xae, 0xac, 0xbd, 0xbc, 0xa1, 0xab, 0xbb,
    0x00, 0x00, 0x82, 0xa6, 0x84, 0xc1, 0xc2, 0xc0, 0xa9, 0x85, 0x86, 0x87, 0x88, 0xd8, 0xf8, 0x89,
    0x8a, 0x8b, 0x8c, 0x00, 0x11, 0x00, 0xe3, 0xc3, 0x00, 0x00, 0x12, 0x91, 0x92, 0x93, 0x94, 0x00,
    0xf0, 0xd0, 0xca, 0xcb, 0xc8, 0x95, 0xcd, 0xce, 0xcf, 0x97, 0x98, 0x99, 0x9a, 0x00, 0xcc, 0x9b,
    0xd3, 0xdf, 0xd4, 0xd2, 0xf5, 0xd5, 0xb5, 0xfe, 0xde, 0xda, 0xdb, 0xd9, 0xfd, 0xdd, 0xaf, 0xb4,
    0xad, 0xb1, 0x9c, 0xbe, 0x00, 0x00, 0xf7, 0xb8, 0xb0, 0xa8, 0xb7, 0xb9, 0xb3, 0xb2, 0x00, 0x9f,
};

constexpr auto kWindows2Map = [] {
  std::array<uint8_t, 256> map{};
  // The lower half maps to itself and the upper half comes from the table. The three control bytes
  // are replaced after the loop, which would otherwise overwrite them; byte 15, for example,
  // becomes 0xA4.
  for (unsigned b = 0; b < 256; ++b) map[b] = b < 0x80 ? static_cast<uint8_t>(b) : kHighMap[b - 0x80];
  map[15] = 0xA4;
  map[20] = 0xB6;
  map[21] = 0xA7;
  return map;
}();

constexpr sf::FormatItem kCharItems[] = {sf::FormatItem::Attrs, sf::FormatItem::Size, sf::FormatItem::Font};
// Kept apart from kSpacing so that DecodeParagraph can send an implicit tab stop between the two
// groups.
constexpr sf::FormatItem kAlignIndents[] = {sf::FormatItem::Align, sf::FormatItem::Indents};
constexpr sf::FormatItem kSpacing[] = {sf::FormatItem::Spacing};
constexpr sf::FormatItem kDefaultPara[] = {sf::FormatItem::Align, sf::FormatItem::Spacing,
                                           sf::FormatItem::Indents};

// ---- properties ----

// Byte i of the property at `offset` of a page whose length byte is `length`;
// 0 past the page's end.
struct Property {
  const uint8_t* page;
  uint8_t offset;
  uint8_t length;
  bool Has(unsigned i) const { return offset + i < kPage; }
  uint8_t At(unsigned i) const { return Has(i) ? page[offset + i] : 0; }
  int16_t Short(unsigned i) const {
    // Low byte first. Each byte is checked against the page on its own, so a value cut by the
    // page's end gets 0 for its high byte.
    return static_cast<int16_t>(At(i) | At(i + 1) << 8);
  }
};

// A property offset beyond the page leaves every field at its default.
Property PropertyOf(const RunPages& pages) {
  const uint8_t length = pages.property < kPage ? pages.bytes[pages.property] : 0;
  return Property{pages.bytes, pages.property, length};
}

CharProps DecodeCharProps(const RunPages& pages) {
  CharProps c;
  // Offset 0 means that the run has no property of its own, not a property at the start of the
  // page.
  if (pages.property == 0) return c;
  const Property p = PropertyOf(pages);
  const uint8_t len = p.length;
  if (len == 0) return c;
  const uint8_t attrs = p.At(1);
  c.bold = attrs & 1;
  c.italic = attrs & 2;
  c.strike = attrs & 4;
  if (len <= 1) return c;
  const uint8_t flags = p.At(2);
  c.special = flags & 0x02;
  if (len > 2) {
    // The length tells how far the property reaches, and the flag bits tell which of its fields
    // count. A field whose flag is clear keeps its default even when its byte is present.
    if (flags & 0x08) c.font = p.At(3);
    if ((flags & 0x20) && (p.At(4) & 0xE0)) c.underline = true;
  }
  if (len > 3 && (flags & 0x10)) c.size = p.At(5);
  if (len > 4 && (flags & 0x40)) {
    const uint8_t position = p.At(6);
    // The byte works as a signed shift: 1 to 0x7F raises the text, 0x80 to 0xFF lowers it and 0
    // leaves it on the line.
    c.superscript = position >= 1 && position <= 0x7F;
    c.subscript = position >= 0x80;
  }
  return c;
}

void PutChar(sf::FormatValues& v, const CharProps& c) {
  // The mask is rebuilt from zero, so attributes of the previous run do not carry over.
  v.attrs = 0;
  if (c.bold) v.attrs |= sf::AttrBit(SO_ATTR_BOLD);
  if (c.italic) v.attrs |= sf::AttrBit(SO_ATTR_ITALIC);
  if (c.strike) v.attrs |= sf::AttrBit(SO_ATTR_STRIKEOUT);
  if (c.underline) v.attrs |= sf::AttrBit(SO_ATTR_UNDERLINE);
  if (c.subscript) v.attrs |= sf::AttrBit(SO_ATTR_SUBSCRIPT);
  if (c.superscript) v.attrs |= sf::AttrBit(SO_ATTR_SUPERSCRIPT);
  v.font = c.font;
  v.size = c.size;
}

constexpr uint16_t kTabKinds[4] = {SO_TAB_LEFT, SO_TAB_CENTER, SO_TAB_RIGHT, SO_TAB_DECIMAL};
constexpr uint16_t kLeaders[5] = {' ', '.', '-', '_', '='};

// Code 15: a byte not used, a flag byte (2 more unused bytes when not 0), a
// count, the positions, the kinds. Gives the offset after it.
unsigned DecodeTabs(const Property& p, unsigned i, unsigned end, ParaProps& out) {
  ++i;  // not used
  if (i > end) return i;
  const uint8_t flag = p.At(i++);
  if (flag != 0) i += 2;
  if (i > end) return i;
  const uint8_t count = p.At(i++);
  // A later tab list replaces an earlier one. An empty list also clears ownTabs, which lets the
  // implicit stop apply again.
  out.tabs.Clear();
  out.ownTabs = count > 0;
  // The kind bytes follow all the 2-byte positions: with 3 stops they start 6 bytes after the
  // first position.
  const unsigned kinds = i + 2u * count;
  uint16_t kind = SO_TAB_LEFT;
  uint16_t leader = ' ';
  for (unsigned t = 0; t < count; ++t) {
    // The cast to unsigned keeps positions from 0x8000 up positive.
    const int32_t position = static_cast<uint16_t>(p.Short(i + 2u * t));
    const uint8_t code = p.At(kinds + t);
    // The low three bits choose the kind and the next three the leader: 0x0A gives a right tab
    // with dots. A value out of range keeps what the stop before it had.
    if ((code & 7) < 4) kind = kTabKinds[code & 7];
    if (((code >> 3) & 7) < 5) leader = kLeaders[(code >> 3) & 7];
    // A stop at 0 is not added, though its kind and leader can still carry over to the next stop.
    if (position != 0) out.tabs.Add(sf::TabEntry{kind, leader, sf::TabAlignChar(kind), position});
  }
  return kinds + count;
}

ParaProps DecodeParaProps(const RunPages& pages) {
  ParaProps para;
  if (pages.property == 0) return para;
  const Property p = PropertyOf(pages);
  const unsigned end = p.length;  // codes run from byte 4 to byte L
  unsigned i = 4;
  // Both limits are needed: the length byte may claim more than the page holds.
  while (i <= end && p.Has(i)) {
    const uint8_t code = p.At(i++);
    // These codes have a one-byte operand. It must be consumed even where the code has no effect,
    // or it would be taken for the next code.
    if (code == 2 || code == 5 || (code >= 7 && code <= 13)) {
      const uint8_t operand = p.At(i++);
      if (code == 2) {
        // Code 2 drops everything gathered so far, tabs included; codes after it start again from
        // the defaults.
        para = ParaProps{};
      } else if (code == 5) {
        constexpr uint16_t kAlign[4] = {SO_ALIGN_LEFT, SO_ALIGN_CENTER, SO_ALIGN_RIGHT, SO_ALIGN_JUSTIFY};
        para.align = operand < 4 ? kAlign[operand] : uint16_t{SO_ALIGN_LEFT};
      }
    } else if (code == 15) {
      i = DecodeTabs(p, i, end, para);
    } else if (code >= 17 && code <= 23) {
      const int16_t value = p.Short(i);
      i += 2;
      switch (code) {
        // Codes 17 to 19 add to the indents, so repeated codes accumulate. Code 20 and the spacing
        // codes overwrite instead.
        case 17: para.right += value; break;
        case 18: para.left += value; break;
        case 19: para.left += value; para.right += value; break;
        case 20: para.firstLine = value; break;
        case 21:
          // The sign selects the rule: 240 gives SO_SPACING_LINES with 240, -240 gives
          // SO_SPACING_EXACT with 240, and 0 gives SO_SPACING_ATLEAST. Negating as 32 bits also
          // holds for -32768.
          para.spacingRule = value == 0 ? SO_SPACING_ATLEAST : value > 0 ? SO_SPACING_LINES : SO_SPACING_EXACT;
          para.line = value < 0 ? -int32_t{value} : value;
          break;
        case 22: para.before = static_cast<uint16_t>(value); break;
        default: para.after = static_cast<uint16_t>(value); break;
      }
    }
  }
  return para;
}

void PutPara(sf::FormatValues& v, const ParaProps& p) {
  v.align = p.align;
  v.leftIndent = p.left;
  v.rightIndent = p.right;
  // The stored first-line value is relative to the left indent: left 720 with first line -360
  // gives 360.
  v.firstIndent = p.left + p.firstLine;
  v.spacingRule = p.spacingRule;
  v.lineSpacing = p.line;
  v.spaceBefore = p.before;
  v.spaceAfter = p.after;
}

// A hanging paragraph without stops of its own has one at its left indent.
bool ImplicitStop(const ParaProps& p) { return !p.ownTabs && p.left > p.firstLine; }

void SendImplicitStop(Doc& d) {
  sf::TabStops<1> one;
  one.Add(SO_TAB_LEFT, d.state.para.left);
  d.state.fmt.SendTabs(d.out, one);
}

// The key that tells paragraph properties apart: the page and the offset.
int32_t ParaKey(const State& s) {
  if (s.paras.count == 0 || s.paras.property == 0) return 0;
  // Page 5 with offset 0x40 gives 0x540. A real property has a non-zero offset, so its key cannot
  // be mistaken for the 0 of the defaults.
  return static_cast<int32_t>(s.live.paraPage) << 8 | s.paras.property;
}

// A paragraph run reached within a read: what changed from the last one.
void DecodeParagraph(Doc& d) {
  State& s = d.state;
  LocateRun(s, s.paras, s.live.paraPage, s.pos);
  const int32_t key = ParaKey(s);
  // Neighbouring runs may share one property, and then nothing is sent. LocateRun has already
  // moved the run's end, so the read loop still advances.
  if (key == s.paraKey) return;
  s.paraKey = key;
  s.para = DecodeParaProps(s.paras);
  PutPara(s.want, s.para);
  if (s.paras.property == 0) {
    // A run without a property sends all the default values and clears the tabs, then skips the
    // steps for decoded properties.
    s.fmt.SendAlways(d.out, s.want, kDefaultPara);
    s.fmt.SendTabs(d.out, {});
    return;
  }
  if (s.para.ownTabs) s.fmt.SendTabs(d.out, s.para.tabs);
  s.fmt.Send(d.out, s.want, kAlignIndents);
  const bool implicit = ImplicitStop(s.para);
  if (implicit) SendImplicitStop(d);
  s.fmt.Send(d.out, s.want, kSpacing);
  if (!s.para.ownTabs && !implicit) s.fmt.Tabs(d.out, {});
}

void DecodeCharacter(Doc& d) {
  State& s = d.state;
  LocateRun(s, s.chars, s.live.charPage, s.pos);
  s.ch = DecodeCharProps(s.chars);
  PutChar(s.want, s.ch);
  s.fmt.Send(d.out, s.want, kCharItems);
  // The size goes into live so that a Place saved at the next stop carries it.
  s.live.size = s.ch.size;
}

// ---- the text ----

void LoadBlock(State& s, uint32_t pos) {
  s.blockPos = pos;
  // At or past the end of the text nothing is wanted, which also keeps the subtraction from
  // wrapping.
  const uint32_t want = pos < s.textEnd ? std::min(kBlock, s.textEnd - pos) : 0;
  const uint32_t got = want == 0 ? 0 : ReadRaw(s, pos, s.block, want);
  // A short read ends the text where the data ends.
  if (got < want) s.textEnd = pos + got;
  s.blockEnd = pos + want;
  if (got < want) s.blockEnd = pos + got;
}

uint8_t ByteAt(State& s, uint32_t pos) {
  if (pos >= s.blockPos && pos < s.blockEnd) return s.block[pos - s.blockPos];
  uint8_t b = 0;
  // A byte outside the block is read on its own, leaving the loaded block in place for the read
  // loop.
  ReadRaw(s, pos, &b, 1);
  return b;
}

// The place after the byte at `pos`: the block's offset, and a resume
// offset below a block.
Place PlaceAfter(const State& s, uint32_t pos) {
  Place after = s.live;
  const uint32_t next = pos + 1;
  // With a 128-byte block at 1000, the byte at 1009 gives textPos 1000 and resume 10; the byte at
  // 1127 gives textPos 1128 and resume 0. BeginRead adds the two again.
  if (next - s.blockPos < kBlock) {
    after.textPos = s.blockPos;
    after.resume = static_cast<uint8_t>(next - s.blockPos);
  } else {
    after.textPos = next;
    after.resume = 0;
  }
  return after;
}

enum class Outcome { Go, Stopped };

// One byte at s.pos (already mapped); moves s.pos on.
Outcome Character(Doc& d, uint8_t c) {
  State& s = d.state;
  const sf::Output& out = d.out;
  // The position moves on before the byte is handled, so s.pos already names the following byte
  // when a case looks ahead or stops.
  const uint32_t at = s.pos++;
  if (c >= 32 && c <= 195) {
    out.EmitChar(c);
    return Outcome::Go;
  }
  switch (c) {
    case 1: case 5: case 6:
      // The same byte has two meanings: in a run marked special it is a field or a blank,
      // elsewhere it is passed on as markup.
      if (s.ch.special) out.EmitChar(' ');
      else out.EmitClassChar(c, SO_CLASS_MARKUP);
      return Outcome::Go;
    case 2: case 3: case 4:
      if (s.ch.special) {
        constexpr uint16_t kField[3] = {SO_SPECIAL_PAGENUMBER, SO_SPECIAL_DATE, SO_SPECIAL_TIME};
        out.EmitSpecial(kField[c - 2], 1);
      } else {
        out.EmitClassChar(c, SO_CLASS_MARKUP);
      }
      return Outcome::Go;
    case 7:
      // Byte 7 is an anchor only from the position the object table gives. EmbedObject then moves
      // nextObject to the following anchor.
      if (at >= s.live.nextObject) EmbedObject(d);
      else out.EmitClassChar(7, SO_CLASS_MARKUP);
      return Outcome::Go;
    case 9:
      if (s.ch.special) out.EmitChar(9);
      else out.EmitSpecial(SO_SPECIAL_TAB, 1);
      return Outcome::Go;
    case 10: {
      const Place after = PlaceAfter(s, at);
      // Live is updated before the stop is offered, so it holds the same position as the saved
      // place even when the read goes on.
      s.live.textPos = after.textPos;
      s.live.resume = after.resume;
      return sf::Stop(d, SO_BREAK_PARAGRAPH, ToSave(after)) ? Outcome::Stopped : Outcome::Go;
    }
    case 11: out.EmitSpecial(SO_SPECIAL_LINEBREAK, 1); return Outcome::Go;
    case 12: out.EmitSpecial(SO_SPECIAL_PAGEBREAK, 1); return Outcome::Go;
    case 13: return Outcome::Go;
    case 17: out.EmitChar('-'); return Outcome::Go;
    case 18:
      if (s.map == CharMap::Windows3) out.EmitSpecial(SO_SPECIAL_HARDSPACE, 1);
      return Outcome::Go;
    case 31:
      // The 17 of a hard hyphen may lie in the next block or the next run.
      if (s.map == CharMap::Windows3 && s.pos < s.textEnd && ByteAt(s, s.pos) == 17) {
        // The second byte is consumed here and would otherwise come out as a hyphen of its own.
        // This can step over a block or run end, which the loop in Read allows for with its >=
        // tests.
        ++s.pos;
        out.EmitSpecial(SO_SPECIAL_HARDHYPHEN, 1);
      } else {
        out.EmitSpecial(SO_SPECIAL_SOFTHYPHEN, 1);
      }
      return Outcome::Go;
    case 196:
    case 202:
      // In the Windows formats these two values are plain characters; in the others they are the
      // hard hyphen and the hard space.
      if (s.windows) out.EmitChar(c);
      else out.EmitSpecial(c == 196 ? SO_SPECIAL_HARDHYPHEN : SO_SPECIAL_HARDSPACE, 1);
      return Outcome::Go;
    case 255: out.EmitClassChar(255, SO_CLASS_TEXT); return Outcome::Go;
    default: out.EmitChar(c); return Outcome::Go;
  }
}

uint32_t Clamp(uint32_t v, uint64_t lo, uint64_t hi) {
  if (v < lo) return static_cast<uint32_t>(lo);
  if (v > hi) return static_cast<uint32_t>(hi);
  return v;
}

// Restored values within what the document has.
void ClampPlace(const State& s, Place& v) {
  if (v.resume >= kBlock) v.resume = 0;
  auto page = [](const RunPages& p, uint16_t n) -> uint16_t {
    // Without a table the number is left alone, as LocateRun returns before using it.
    if (p.count == 0) return n;
    return static_cast<uint16_t>(Clamp(n, p.first, uint64_t{p.first} + p.count - 1u));
  };
  v.charPage = page(s.chars, v.charPage);
  v.paraPage = page(s.paras, v.paraPage);
  if (s.objectCount == 0) {
    v.objectPosCursor = v.objectEntryCursor = 0;
    return;
  }
  // The table lies within 32-bit positions: so do its cursors.
  const uint64_t table = s.objectTable;
  const uint64_t entries = s.objectEntries;
  // The cursor names the position after the current anchor. For three objects it may range from
  // table + 4 to table + 12.
  v.objectPosCursor = Clamp(v.objectPosCursor, std::min<uint64_t>(table + 4u, UINT32_MAX),
                            std::min<uint64_t>(table + 4u * uint64_t{s.objectCount}, UINT32_MAX));
  // The upper bound is one past the last entry, the value left when all objects are used.
  // EmbedObject then finds the index out of range and sets no further anchor.
  v.objectEntryCursor = Clamp(v.objectEntryCursor, entries,
                              std::min<uint64_t>(entries + 36u * uint64_t{s.objectCount}, UINT32_MAX));
}

void BeginRead(Doc& d) {
  State& s = d.state;
  // Each read rebuilds its place from the saved data, so the page numbers and cursors must be
  // clamped before any lookup uses them.
  s.live = ToPlace(d.save);
  ClampPlace(s, s.live);
  s.pos = s.live.textPos + s.live.resume;
  if (s.pos < s.live.textPos) s.pos = s.textEnd;  // wrapped
  if (s.pos < s.textStart) s.pos = s.textStart;
  // The block is loaded from the exact resume point, so the place is rebased there with no offset
  // left over.
  s.live.textPos = s.pos;
  s.live.resume = 0;
  LoadBlock(s, s.pos);

  // A read that begins at the end of the text is in the last byte's runs,
  // as a read that reached the end is.
  const uint32_t at = s.pos >= s.textEnd && s.textEnd > s.textStart ? s.textEnd - 1 : s.pos;
  LocateRun(s, s.chars, s.live.charPage, at);
  s.ch = DecodeCharProps(s.chars);
  s.live.size = s.ch.size;
  LocateRun(s, s.paras, s.live.paraPage, at);
  // Setting the key now keeps DecodeParagraph from sending the same properties again when the next
  // run shares them.
  s.paraKey = ParaKey(s);
  s.para = DecodeParaProps(s.paras);

  s.want.leftMargin = s.leftMargin;
  // The right margin is turned into a position from the left edge: a page width of 12240 and a
  // margin of 1440 give 10800.
  s.want.rightMargin = s.pageWidth - s.rightMargin;
  PutChar(s.want, s.ch);
  PutPara(s.want, s.para);
  s.fmt.BeginRead(d.out, s.want);
  if (s.para.ownTabs) {
    s.fmt.Tabs(d.out, s.para.tabs);
  } else if (ImplicitStop(s.para)) {
    SendImplicitStop(d);
  } else {
    s.fmt.Tabs(d.out, {});
  }
}

}  // namespace

// Sends text until a paragraph break stops the read, which returns 0, or the text ends, which
// sends the end-of-file break and returns -1. Each pass runs to the nearest limit and then renews
// whatever ended there.
int16_t Read(Doc& d) {
  State& s = d.state;
  BeginRead(d);
  const bool mapped = s.map == CharMap::Windows2;
  for (;;) {
    const uint32_t blockLimit = std::min(s.blockEnd, s.blockPos + kBlock);
    // Within this limit the block and both property sets hold for every byte, so the inner loop
    // needs no further checks.
    const uint32_t limit = std::min({blockLimit, s.textEnd, s.chars.end, s.paras.end});
    while (s.pos < limit) {
      uint8_t c = s.block[s.pos - s.blockPos];
      if (mapped) c = kWindows2Map[c];
      // Plain characters are sent directly; only the remaining values need the switch in
      // Character.
      if (c >= 32 && c <= 195) {
        d.out.EmitChar(c);
        ++s.pos;
        continue;
      }
      if (Character(d, c) == Outcome::Stopped) return 0;
    }
    // The end is tested before the run lookups, so none is made for a position past the text.
    if (s.pos >= s.textEnd) {
      d.out.Break(SO_BREAK_EOF, 0);
      return -1;
    }
    // Several limits can fall on one position, so all are tested. Character properties go out
    // before paragraph properties, and both before the text they apply to.
    if (s.pos >= s.chars.end) DecodeCharacter(d);
    if (s.pos >= s.paras.end) DecodeParagraph(d);
    if (s.pos >= blockLimit || s.pos < s.blockPos) LoadBlock(s, s.pos);
  }
}

}  // namespace works
