// Character and paragraph formatting: what a run's or paragraph's property,
// merged with its style, gives, and sending only what changed.
#include <algorithm>
#include <array>
#include <cstring>

#include "sf/tabs.hpp"
#include "text.hpp"

namespace worddos {

namespace {

// ---- character formatting ----

CharState DecodeCharProperty(const State& s, const Property& p, bool special) {
  CharState n;
  n.font = 0;
  n.size = 24;
  n.special = special;
  if (p.len >= 2) {
    n.font = static_cast<uint16_t>(p.b[1] >> 2);
    if (p.b[1] & 1) n.attrs |= sf::AttrBit(SO_ATTR_BOLD);
    if (p.b[1] & 2) n.attrs |= sf::AttrBit(SO_ATTR_ITALIC);
  }
  if (p.len >= 3) n.size = p.b[2];
  if (p.len >= 4) {
    const uint8_t b3 = p.b[3];
    if (b3 & 1) n.attrs |= sf::AttrBit(SO_ATTR_UNDERLINE);
    if (b3 & 2) n.attrs |= sf::AttrBit(SO_ATTR_STRIKEOUT);
    if (b3 & 4) n.attrs |= sf::AttrBit(SO_ATTR_DOUBLEUNDERLINE);
    const int caps = (b3 >> 4) & 3;
    if (caps == 1) n.attrs |= sf::AttrBit(SO_ATTR_CAPS);
    if (caps == 3) n.attrs |= sf::AttrBit(SO_ATTR_SMALLCAPS);
    if (b3 & 0x80) n.attrs |= kHidden;
  }
  if (p.len >= 5 && s.variant == Variant::Word6 && special) n.font = p.b[4] & 0x3F;
  if (p.len >= 6) {
    const uint8_t b5 = p.b[5];
    if (b5 >= 0x80) {
      n.attrs |= sf::AttrBit(SO_ATTR_SUBSCRIPT);
    } else if (b5 != 0) {
      n.attrs |= sf::AttrBit(SO_ATTR_SUPERSCRIPT);
    }
  }
  return n;
}

}  // namespace

void DecodeCharRun(Doc& d) {
  State& s = d.state;
  Property p;
  bool special = false;
  if (OwnProperty(s.charRuns, p)) {
    // The special bit is the run's own: a style reaching byte 3 does not give it.
    special = p.len >= 4 && (p.b[3] & 0x40) != 0;
    if (p.b[0] & 1) MergeStyle(d, p, p.b[0] >> 1u, kCharProp);
  } else {
    int length = 0;
    const uint8_t* style = nullptr;
    if (s.para.style != 0) style = StyleProperty(d, s.para.style, kCharProp, length);
    if (style == nullptr) style = StyleProperty(d, kDefaultStyle, kCharProp, length);
    if (style != nullptr) {
      p.len = length;
      std::memcpy(p.b, style, static_cast<size_t>(length));
    }
    special = p.len >= 4 && (p.b[3] & 0x40) != 0;
  }
  const CharState n = DecodeCharProperty(s, p, special);
  constexpr sf::FormatItem kCharacter[] = {sf::FormatItem::Attrs, sf::FormatItem::Size,
                                           sf::FormatItem::Font};
  sf::FormatValues wanted = s.fmt.sent();
  wanted.attrs = n.attrs;
  wanted.size = n.size;
  wanted.font = n.font;
  s.fmt.Send(d.out, wanted, kCharacter);
  s.chr = n;
  // Hidden text recognised as a picture reference keeps the hidden bit on:
  // it is taken as sent (nothing goes to the host), so a later hidden run
  // sends nothing for it and a visible one turns it off.
  if (Recognised(s)) {
    s.chr.attrs |= kHidden;
    s.fmt.Attr(sf::Output{}, SO_ATTR_HIDDEN, true);
  }
}

void BeginFormatting(Doc& d) {
  State& s = d.state;
  // What a read's first paragraph compares with when it sends nothing; font
  // and size no document uses, so that the first run sends both.
  sf::FormatValues start;
  start.font = 128;
  start.size = 0;
  start.leftIndent = start.rightIndent = start.firstIndent = 0;
  start.spacingRule = SO_SPACING_ATLEAST;
  start.lineSpacing = 0;
  start.align = SO_ALIGN_LEFT;
  s.fmt.BeginRead(d.out, start);
}

// ---- paragraph formatting ----

bool SendTabs(Doc& d, const Property& p, bool inTable) {
  if (p.len <= 22) return false;
  const int end = inTable ? std::min(p.len, 22 + 64) : p.len;
  sf::TabStops<(kPageSize - 22) / 4> tabs;
  for (int i = 22; i + 3 <= end; i += 4) {
    const uint16_t position = Word(p.b + i);
    if (position == 0) break;
    const uint8_t type = p.b[i + 2];
    const int kind = type & 7;
    // A bar tab is kept only as the last of the list.
    if (kind == 4 && i + 7 <= end && Word(p.b + i + 4) != 0) continue;
    constexpr uint16_t kKinds[] = {SO_TAB_LEFT, SO_TAB_CENTER, SO_TAB_RIGHT, SO_TAB_DECIMAL};
    const uint16_t tabKind = kind < 4 ? kKinds[kind] : uint16_t{SO_TAB_LEFT};
    tabs.Add(tabKind, position, sf::TabLeader((type >> 3) & 7u));
  }
  if (tabs.empty()) return false;
  d.state.fmt.SendTabs(d.out, tabs);
  return true;
}

void SendParagraphFormat(Doc& d, const Property& p, bool hasTabs) {
  State& s = d.state;
  ParaState& ps = s.para;
  const int32_t right = Value16(p, 4, 0);
  const int32_t left = Value16(p, 6, 0);
  const int32_t first = Value16(p, 8, 0);
  const int32_t line = Value16(p, 10, -80);
  constexpr uint16_t kAlign[] = {SO_ALIGN_LEFT, SO_ALIGN_CENTER, SO_ALIGN_RIGHT, SO_ALIGN_JUSTIFY};
  sf::FormatValues wanted = s.fmt.sent();
  wanted.leftIndent = left;
  wanted.rightIndent = right;
  wanted.firstIndent = std::max<int32_t>(0, left + first);
  wanted.spacingRule = line > 0 ? SO_SPACING_EXACT : SO_SPACING_ATLEAST;
  wanted.lineSpacing = line > 0 ? line : -line;
  wanted.spaceBefore = Value16(p, 12, 0);
  wanted.spaceAfter = Value16(p, 14, 0);
  wanted.align = kAlign[p.len >= 2 ? p.b[1] & 3 : 0];
  constexpr sf::FormatItem kParagraph[] = {sf::FormatItem::Indents, sf::FormatItem::Spacing,
                                           sf::FormatItem::Align};
  // The first paragraph of a read sends its format whole.
  if (s.force) {
    s.fmt.SendAlways(d.out, wanted, kParagraph);
  } else {
    s.fmt.Send(d.out, wanted, kParagraph);
  }
  // ... and clears a list the host may still hold.
  if ((ps.hadTabs || s.force) && !hasTabs) s.fmt.SendTabs(d.out, {});
  ps.hadTabs = hasTabs;
}

}  // namespace worddos
