// Formatting in force: what the host has been sent of the character
// attributes, font, size, paragraph alignment, indents, spacing, margins
// and tab stops, so that a plug-in sends only differences and re-sends at
// the start of a read what must be re-sent.
//
// Each plug-in keeps its own sending order, given as constexpr tables, so
// that its output stays exactly as it was:
//
//   constexpr uint16_t kAttrs[] = {SO_ATTR_BOLD, SO_ATTR_ITALIC, SO_ATTR_UNDERLINE};
//   constexpr sf::FormatItem kResend[] = {sf::FormatItem::Margins, sf::FormatItem::Indents,
//                                         sf::FormatItem::Attrs, sf::FormatItem::Size};
//   constexpr sf::FormatOrder kOrder{kAttrs, {}, kResend};
//   constexpr sf::FormatItem kCharacter[] = {sf::FormatItem::Attrs, sf::FormatItem::Size,
//                                            sf::FormatItem::Font};
//
//   struct State { sf::Formatting fmt{kOrder}; ... };
//   // at the start of every read, with the values the SaveData holds:
//   d.state.fmt.BeginRead(d.out, inForce);
//   // at a format change:
//   d.state.fmt.Send(d.out, wanted, kCharacter);
//
// The read's start (the host's text model): the character attributes count
// as all off, so the attributes on are sent (in the resend attribute order);
// the other items of the resend list are sent whatever their value; items
// not listed are taken as still held by the host from earlier reads; the
// tab stops count as unknown (the next Tabs call sends its list).
//
// A plug-in that sends something itself (a page text's own alignment, a
// forced repeat) calls Forget for that item: the next call for it sends.
//
// Where changes come every few bytes, the setters called in the plug-in's
// order (fmt.Attrs, fmt.Size, fmt.Font) cost less than Send over a list,
// which copies the values and goes through the list item by item.
#pragma once

#include <cstdint>
#include <span>

#include "sf/hostif.h"
#include "sf/output.hpp"

namespace sf {

enum class FormatItem : uint8_t { Margins, Indents, Spacing, Align, Attrs, Font, Size, Tabs };

// The bit of an attribute (SO_ATTR_*) in FormatValues::attrs.
constexpr uint32_t AttrBit(uint16_t attr) { return attr < 32 ? uint32_t{1} << attr : 0u; }

// Formatting as the output routines take it.
struct FormatValues {
  uint32_t attrs = 0;  // AttrBit of every attribute on
  uint32_t font = 0;   // SOSELECTFONT's number
  uint16_t size = 24;  // half-points
  uint16_t align = SO_ALIGN_LEFT;
  int32_t leftIndent = 0;  // SOSETPARAINDENTS's three values, as sent
  int32_t rightIndent = 0;
  int32_t firstIndent = 0;
  uint16_t spacingRule = SO_SPACING_ATLEAST;  // SOSETPARASPACING's four values
  int32_t lineSpacing = 240;
  int32_t spaceBefore = 0;
  int32_t spaceAfter = 0;
  int32_t leftMargin = 0;  // SOSETMARGINS's two values
  int32_t rightMargin = 0;

  bool operator==(const FormatValues&) const = default;
};

struct FormatOrder {
  constexpr FormatOrder(std::span<const uint16_t> attrOrder,
                        std::span<const uint16_t> resendAttrOrder,
                        std::span<const FormatItem> resendItems)
      : attrs(attrOrder), resendAttrs(resendAttrOrder), resend(resendItems) {
    for (const uint16_t attr : attrs) mask |= AttrBit(attr);
  }
  // The attributes the plug-in uses, in the order their differences are sent.
  std::span<const uint16_t> attrs;
  // The order in which a read's start sends the attributes on; empty: attrs.
  std::span<const uint16_t> resendAttrs;
  // What a read's start sends, in order (Attrs: the attributes on).
  std::span<const FormatItem> resend;
  uint32_t mask = 0;  // AttrBit of each of attrs
};

class Formatting {
 public:
  Formatting() = default;
  explicit constexpr Formatting(const FormatOrder& order) : order_(&order) {}

  // The start of a read; see the comment at the top.
  void BeginRead(const Output& out, const FormatValues& inForce);

  // The items listed, in that order, each where it differs from what the
  // host has or where the host's value is not known.
  void Send(const Output& out, const FormatValues& wanted, std::span<const FormatItem> items);
  // The same, each sent whatever the host has.
  void SendAlways(const Output& out, const FormatValues& wanted,
                  std::span<const FormatItem> items);

  // One item each, sent only as a difference. Attrs goes through the order's
  // attributes; Attr takes any attribute.
  void Attr(const Output& out, uint16_t attr, bool on);
  void Attrs(const Output& out, uint32_t bits);
  void Font(const Output& out, uint32_t font);
  void Size(const Output& out, uint16_t halfPoints);
  void Align(const Output& out, uint16_t align);
  void Indents(const Output& out, int32_t left, int32_t right, int32_t first);
  void Spacing(const Output& out, uint16_t rule, int32_t line, int32_t before, int32_t after);
  void Margins(const Output& out, int32_t left, int32_t right);
  // The list when it differs from the one sent last (an empty list clears
  // one the host holds); SendTabs sends it whatever the host has.
  void Tabs(const Output& out, std::span<const SoTabStop> stops);
  void SendTabs(const Output& out, std::span<const SoTabStop> stops);

  // The host's value of an item is no longer known.
  void Forget(FormatItem item);
  void ForgetAll();

  bool Known(FormatItem item) const;
  // What the host has been sent (meaningful for the items Known).
  const FormatValues& sent() const { return sent_; }
  // True when the host holds a non-empty tab-stop list sent through Tabs.
  bool HoldsTabs() const { return tabsHeld_; }

 private:
  static constexpr uint16_t Bit(FormatItem item) {
    return static_cast<uint16_t>(1u << static_cast<unsigned>(item));
  }
  bool Needs(FormatItem item) const { return (known_ & Bit(item)) == 0; }
  void Note(FormatItem item) { known_ = static_cast<uint16_t>(known_ | Bit(item)); }
  void SendItem(const Output& out, const FormatValues& wanted, FormatItem item);
  std::span<const uint16_t> ResendAttrs() const;

  const FormatOrder* order_ = nullptr;
  FormatValues sent_{};
  uint16_t known_ = 0;       // Bit(item) when the host's value is sent_'s
  uint32_t attrsKnown_ = 0;  // AttrBit of every attribute whose state is known
  uint64_t tabsKey_ = 0;     // of the list sent last
  bool tabsHeld_ = false;
};

// A key of a tab-stop list: equal lists give equal keys.
uint64_t TabStopsKey(std::span<const SoTabStop> stops);

// ---- the setters, inline: they run at every format change ----

// Inlined, so that a constant list of items unrolls into the calls it names.
[[gnu::always_inline]] inline void Formatting::Send(const Output& out, const FormatValues& wanted,
                      std::span<const FormatItem> items) {
  for (const FormatItem item : items) SendItem(out, wanted, item);
}

inline void Formatting::SendAlways(const Output& out, const FormatValues& wanted,
                            std::span<const FormatItem> items) {
  for (const FormatItem item : items) {
    Forget(item);
    SendItem(out, wanted, item);
  }
}

[[gnu::always_inline]] inline void Formatting::SendItem(const Output& out, const FormatValues& w,
                                 FormatItem item) {
  switch (item) {
    case FormatItem::Margins: Margins(out, w.leftMargin, w.rightMargin); return;
    case FormatItem::Indents: Indents(out, w.leftIndent, w.rightIndent, w.firstIndent); return;
    case FormatItem::Spacing:
      Spacing(out, w.spacingRule, w.lineSpacing, w.spaceBefore, w.spaceAfter);
      return;
    case FormatItem::Align: Align(out, w.align); return;
    case FormatItem::Attrs: Attrs(out, w.attrs); return;
    case FormatItem::Font: Font(out, w.font); return;
    case FormatItem::Size: Size(out, w.size); return;
    case FormatItem::Tabs: return;  // lists go through Tabs
  }
}

inline void Formatting::Attr(const Output& out, uint16_t attr, bool on) {
  const uint32_t bit = AttrBit(attr);
  const bool known = (attrsKnown_ & bit) != 0 && bit != 0;
  if (known && ((sent_.attrs & bit) != 0) == on) return;
  out.SetCharAttr(attr, on ? SO_ON : SO_OFF);
  attrsKnown_ |= bit;
  sent_.attrs = on ? sent_.attrs | bit : sent_.attrs & ~bit;
  Note(FormatItem::Attrs);
}

inline void Formatting::Attrs(const Output& out, uint32_t bits) {
  if (order_ == nullptr) return;
  const uint32_t mask = order_->mask;
  const uint32_t changed = ((bits ^ sent_.attrs) | ~attrsKnown_) & mask;
  if (changed == 0) return;  // most changes leave the attributes as they are
  uint32_t left = changed;
  for (const uint16_t attr : order_->attrs) {
    const uint32_t bit = AttrBit(attr);
    if ((left & bit) == 0) continue;
    out.SetCharAttr(attr, (bits & bit) != 0 ? SO_ON : SO_OFF);
    left &= ~bit;
    if (left == 0) break;
  }
  sent_.attrs = (sent_.attrs & ~mask) | (bits & mask);
  attrsKnown_ |= mask;
  Note(FormatItem::Attrs);
}

inline void Formatting::Font(const Output& out, uint32_t font) {
  if (!Needs(FormatItem::Font) && sent_.font == font) return;
  out.SelectFont(font);
  sent_.font = font;
  Note(FormatItem::Font);
}

inline void Formatting::Size(const Output& out, uint16_t halfPoints) {
  if (!Needs(FormatItem::Size) && sent_.size == halfPoints) return;
  out.SetFontHeight(halfPoints);
  sent_.size = halfPoints;
  Note(FormatItem::Size);
}

inline void Formatting::Align(const Output& out, uint16_t align) {
  if (!Needs(FormatItem::Align) && sent_.align == align) return;
  out.SetParaAlign(align);
  sent_.align = align;
  Note(FormatItem::Align);
}

inline void Formatting::Indents(const Output& out, int32_t left, int32_t right,
                                int32_t first) {
  if (!Needs(FormatItem::Indents) && sent_.leftIndent == left && sent_.rightIndent == right &&
      sent_.firstIndent == first) {
    return;
  }
  out.SetParaIndents(left, right, first);
  sent_.leftIndent = left;
  sent_.rightIndent = right;
  sent_.firstIndent = first;
  Note(FormatItem::Indents);
}

inline void Formatting::Spacing(const Output& out, uint16_t rule, int32_t line,
                                int32_t before, int32_t after) {
  if (!Needs(FormatItem::Spacing) && sent_.spacingRule == rule && sent_.lineSpacing == line &&
      sent_.spaceBefore == before && sent_.spaceAfter == after) {
    return;
  }
  out.SetParaSpacing(rule, line, before, after);
  sent_.spacingRule = rule;
  sent_.lineSpacing = line;
  sent_.spaceBefore = before;
  sent_.spaceAfter = after;
  Note(FormatItem::Spacing);
}

inline void Formatting::Margins(const Output& out, int32_t left, int32_t right) {
  if (!Needs(FormatItem::Margins) && sent_.leftMargin == left && sent_.rightMargin == right) {
    return;
  }
  out.SetMargins(left, right);
  sent_.leftMargin = left;
  sent_.rightMargin = right;
  Note(FormatItem::Margins);
}

inline void Formatting::Forget(FormatItem item) {
  known_ = static_cast<uint16_t>(known_ & ~Bit(item));
  if (item == FormatItem::Attrs) attrsKnown_ = 0;
}

inline void Formatting::ForgetAll() {
  known_ = 0;
  attrsKnown_ = 0;
}

inline bool Formatting::Known(FormatItem item) const { return !Needs(item); }


}  // namespace sf
