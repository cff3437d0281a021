// Formatting: what the keywords and the group levels send of the character
// and paragraph formatting and of the tab stops, through the frame's
// formatting in force (sf/format.hpp) with this format's sending order.
#include "reader.hpp"
#include "sf/tabs.hpp"

namespace rtf {
namespace {

// The attributes in the order their differences (and, at a read's start,
// those that are on) are sent.
constexpr uint16_t kAttrOrder[] = {
    SO_ATTR_BOLD,      SO_ATTR_ITALIC,  SO_ATTR_UNDERLINE, SO_ATTR_WORDUNDERLINE,
    SO_ATTR_DOTTEDUNDERLINE, SO_ATTR_DOUBLEUNDERLINE, SO_ATTR_SMALLCAPS, SO_ATTR_CAPS,
    SO_ATTR_OUTLINE,   SO_ATTR_SHADOW,  SO_ATTR_SUBSCRIPT, SO_ATTR_SUPERSCRIPT,
    SO_ATTR_STRIKEOUT,
};
constexpr uint16_t kUnderlines[] = {SO_ATTR_UNDERLINE, SO_ATTR_WORDUNDERLINE,
                                    SO_ATTR_DOTTEDUNDERLINE, SO_ATTR_DOUBLEUNDERLINE};

using Item = sf::FormatItem;
// What the start of every read sends.
constexpr Item kResend[] = {Item::Margins, Item::Indents, Item::Align, Item::Spacing,
                            Item::Attrs,   Item::Size,    Item::Font};
// What '}' sends: the character formatting where it differs, then the
// paragraph formatting always.
constexpr Item kCharacter[] = {Item::Size, Item::Font, Item::Attrs};
constexpr Item kParagraph[] = {Item::Align, Item::Indents, Item::Spacing};

constexpr sf::FormatOrder kOrder{kAttrOrder, {}, kResend};

int32_t Sum(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// A line spacing of 0 or more is at least that value; a negative one is
// exactly its absolute value.
uint16_t SpacingRule(int32_t line) { return line < 0 ? SO_SPACING_EXACT : SO_SPACING_ATLEAST; }
int32_t SpacingValue(int32_t line) {
  const uint32_t v = line < 0 ? 0u - static_cast<uint32_t>(line) : static_cast<uint32_t>(line);
  return static_cast<int32_t>(v);
}

bool IsOn(const Format& f, uint16_t attr) { return (f.attrs & sf::AttrBit(attr)) != 0; }

bool SameTabs(const Format& a, const Format& b) {
  if (a.tabCount != b.tabCount) return false;
  for (int i = 0; i < a.tabCount && i < kMaxTabs; ++i) {
    if (a.tabPos[i] != b.tabPos[i] || a.tabKind[i] != b.tabKind[i]) return false;
  }
  return true;
}

}  // namespace

const sf::FormatOrder& TheFormatOrder() { return kOrder; }

Format DefaultFormat() {
  Format f{};
  f.lineSpacing = 240;
  f.align = SO_ALIGN_LEFT;
  f.size = 24;
  f.unicodeFallback = 1;
  return f;
}

sf::FormatValues Reader::Values(const Format& f) const {
  sf::FormatValues v;
  v.attrs = f.attrs;
  v.font = f.font;
  v.size = f.size;
  v.align = f.align;
  v.leftIndent = f.leftIndent;
  v.rightIndent = f.rightIndent;
  v.firstIndent = Sum(f.leftIndent, f.firstIndent);
  v.spacingRule = SpacingRule(f.lineSpacing);
  v.lineSpacing = SpacingValue(f.lineSpacing);
  v.spaceBefore = int32_t{f.spaceBefore};
  v.spaceAfter = int32_t{f.spaceAfter};
  v.leftMargin = st_.leftMargin;
  v.rightMargin = st_.rightEdge;
  return v;
}

void Reader::BeginRead() {
  st_.tabKindNext = SO_TAB_LEFT;
  st_.tabLeaderNext = 0;
  st_.tabsPending = true;
  fmt_.BeginRead(out_, Values(Cur()));
}

// '}' gave back the level `now` in place of `left`.
void Reader::SendDifferences(const Format& now, const Format& left, bool resend) {
  // The group's tab stops end with it: the restored ones are sent at the
  // next paragraph end, as after "tx".
  if (!SameTabs(now, left)) st_.tabsPending = true;
  const sf::FormatValues v = Values(now);
  fmt_.Send(out_, v, kCharacter);
  if (resend) {
    fmt_.SendAlways(out_, v, kParagraph);
  } else {
    // A group skipped after formatting words ("{\b\header ...}"): what
    // they sent is taken back; a group skipped from its start sends nothing.
    fmt_.Send(out_, v, kParagraph);
  }
}

void Reader::SendIndents() { fmt_.SendAlways(out_, Values(Cur()), {{Item::Indents}}); }
void Reader::SendSpacing() { fmt_.SendAlways(out_, Values(Cur()), {{Item::Spacing}}); }

// "margl" and "margr": the margins, and the indents as none.
void Reader::SendMargins() {
  fmt_.Forget(Item::Margins);
  fmt_.Margins(out_, st_.leftMargin, st_.rightEdge);
  fmt_.Forget(Item::Indents);
  fmt_.Indents(out_, 0, 0, 0);
}

void Reader::Align(uint8_t align) {
  Cur().align = align;
  fmt_.SendAlways(out_, Values(Cur()), {{Item::Align}});
}

void Reader::Size(uint16_t size) {
  Cur().size = size;
  fmt_.Size(out_, size);
}

void Reader::Font(uint16_t font) {
  Cur().font = font;
  fmt_.Font(out_, font);
}

void Reader::Toggle(uint16_t attr, bool on) {
  Format& f = Cur();
  const uint16_t bit = static_cast<uint16_t>(sf::AttrBit(attr));
  f.attrs = static_cast<uint16_t>(on ? f.attrs | bit : f.attrs & ~bit);
  fmt_.Attr(out_, attr, on);
}

// One kind of underline replaces the others.
void Reader::Underline(uint16_t attr) {
  if (IsOn(Cur(), attr)) return;
  for (const uint16_t u : kUnderlines) {
    if (u != attr) Toggle(u, false);
  }
  Toggle(attr, true);
}

void Reader::NoUnderline() {
  for (const uint16_t u : kUnderlines) Toggle(u, false);
}

// "pard".
void Reader::ResetParagraph() {
  Format& f = Cur();
  if (f.leftIndent != 0 || f.rightIndent != 0 || f.firstIndent != 0) {
    f.leftIndent = f.rightIndent = f.firstIndent = 0;
    fmt_.Indents(out_, 0, 0, 0);
  }
  if (f.lineSpacing != 240 || f.spaceBefore != 0 || f.spaceAfter != 0) {
    f.lineSpacing = 240;
    f.spaceBefore = f.spaceAfter = 0;
    fmt_.Spacing(out_, SO_SPACING_ATLEAST, 240, 0, 0);
  }
  if (f.tabCount != 0) {
    f.tabCount = 0;
    st_.tabsPending = false;
    fmt_.SendTabs(out_, {});
  }
  if (f.align != SO_ALIGN_LEFT) {
    f.align = SO_ALIGN_LEFT;
    fmt_.Align(out_, SO_ALIGN_LEFT);
  }
  save_.flags = static_cast<uint8_t>(save_.flags & ~kInTable);
}

// "plain": every attribute off, font 0, and the size 24 (sent even when it
// already is 24; a size of 0 stays).
void Reader::ResetCharacters() {
  Format& f = Cur();
  f.attrs = 0;
  fmt_.Attrs(out_, 0);
  Font(0);
  if (f.size != 0) {
    f.size = 24;
    fmt_.Forget(Item::Size);
    fmt_.Size(out_, 24);
  }
}

// ---- tab stops ----

// "tx": a stop of the kind and leader the words before it gave.
void Reader::AddTab(int32_t position) {
  Format& f = Cur();
  if (f.tabCount < kMaxTabs) {
    f.tabPos[f.tabCount] = position;
    f.tabKind[f.tabCount] =
        static_cast<uint8_t>((st_.tabKindNext & 0x3F) | (st_.tabLeaderNext << 6));
    ++f.tabCount;
    st_.tabsPending = true;
  }
  st_.tabKindNext = SO_TAB_LEFT;
  st_.tabLeaderNext = 0;
}

// At a paragraph or cell end: the level's stops, when marked to be sent.
void Reader::SendTabsIfPending() {
  if (!st_.tabsPending) return;
  const Format& f = Cur();
  sf::TabStops<kMaxTabs> tabs;
  for (int i = 0; i < f.tabCount && i < kMaxTabs; ++i) {
    const uint16_t kind = static_cast<uint16_t>(f.tabKind[i] & 0x3F);
    tabs.Add(kind, f.tabPos[i], sf::TabLeader(f.tabKind[i] >> 6));
  }
  fmt_.SendTabs(out_, tabs);
  st_.tabsPending = false;
}

}  // namespace rtf
