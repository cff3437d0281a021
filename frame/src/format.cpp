#include "sf/format.hpp"

#include <cstring>

#include "sf/tabs.hpp"

namespace sf {

uint64_t TabStopsKey(std::span<const SoTabStop> stops) {
  // FNV-1a over the count and the stops' fields.
  uint64_t h = 0xCBF29CE484222325ull;
  auto mix = [&h](uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      h ^= (v >> (8 * i)) & 0xFFu;
      h *= 0x100000001B3ull;
    }
  };
  mix(static_cast<uint32_t>(stops.size()));
  for (const SoTabStop& s : stops) {
    const SoTabStop copy = s;  // packed: fields are copied out
    mix(copy.type);
    mix(copy.alignChar);
    mix(copy.leaderChar);
    mix(static_cast<uint32_t>(copy.position));
  }
  return h;
}

std::span<const uint16_t> Formatting::ResendAttrs() const {
  if (order_ == nullptr) return {};
  return order_->resendAttrs.empty() ? order_->attrs : order_->resendAttrs;
}

void Formatting::BeginRead(const Output& out, const FormatValues& inForce) {
  sent_ = inForce;
  sent_.attrs = 0;
  attrsKnown_ = ~uint32_t{0};
  known_ = static_cast<uint16_t>(~Bit(FormatItem::Tabs));
  tabsHeld_ = false;
  if (order_ == nullptr) return;
  for (const FormatItem item : order_->resend) {
    if (item == FormatItem::Attrs) {
      for (const uint16_t attr : ResendAttrs()) {
        if ((inForce.attrs & AttrBit(attr)) != 0) Attr(out, attr, true);
      }
    } else if (item != FormatItem::Tabs) {
      Forget(item);
      SendItem(out, inForce, item);
    }
  }
}

void Formatting::Send(const Output& out, const FormatValues& wanted,
                      std::span<const FormatItem> items) {
  for (const FormatItem item : items) SendItem(out, wanted, item);
}

void Formatting::SendAlways(const Output& out, const FormatValues& wanted,
                            std::span<const FormatItem> items) {
  for (const FormatItem item : items) {
    Forget(item);
    SendItem(out, wanted, item);
  }
}

void Formatting::SendItem(const Output& out, const FormatValues& w, FormatItem item) {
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

void Formatting::Attr(const Output& out, uint16_t attr, bool on) {
  const uint32_t bit = AttrBit(attr);
  const bool known = (attrsKnown_ & bit) != 0 && bit != 0;
  if (known && ((sent_.attrs & bit) != 0) == on) return;
  out.SetCharAttr(attr, on ? SO_ON : SO_OFF);
  attrsKnown_ |= bit;
  sent_.attrs = on ? sent_.attrs | bit : sent_.attrs & ~bit;
  Note(FormatItem::Attrs);
}

void Formatting::Attrs(const Output& out, uint32_t bits) {
  if (order_ == nullptr) return;
  for (const uint16_t attr : order_->attrs) Attr(out, attr, (bits & AttrBit(attr)) != 0);
}

void Formatting::Font(const Output& out, uint32_t font) {
  if (!Needs(FormatItem::Font) && sent_.font == font) return;
  out.SelectFont(font);
  sent_.font = font;
  Note(FormatItem::Font);
}

void Formatting::Size(const Output& out, uint16_t halfPoints) {
  if (!Needs(FormatItem::Size) && sent_.size == halfPoints) return;
  out.SetFontHeight(halfPoints);
  sent_.size = halfPoints;
  Note(FormatItem::Size);
}

void Formatting::Align(const Output& out, uint16_t align) {
  if (!Needs(FormatItem::Align) && sent_.align == align) return;
  out.SetParaAlign(align);
  sent_.align = align;
  Note(FormatItem::Align);
}

void Formatting::Indents(const Output& out, int32_t left, int32_t right, int32_t first) {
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

void Formatting::Spacing(const Output& out, uint16_t rule, int32_t line, int32_t before,
                         int32_t after) {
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

void Formatting::Margins(const Output& out, int32_t left, int32_t right) {
  if (!Needs(FormatItem::Margins) && sent_.leftMargin == left && sent_.rightMargin == right) {
    return;
  }
  out.SetMargins(left, right);
  sent_.leftMargin = left;
  sent_.rightMargin = right;
  Note(FormatItem::Margins);
}

void Formatting::Tabs(const Output& out, std::span<const SoTabStop> stops) {
  const uint64_t key = TabStopsKey(stops);
  if (!Needs(FormatItem::Tabs) && key == tabsKey_) return;
  SendTabStops(out, stops);
  tabsKey_ = key;
  tabsHeld_ = !stops.empty();
  Note(FormatItem::Tabs);
}

void Formatting::SendTabs(const Output& out, std::span<const SoTabStop> stops) {
  Forget(FormatItem::Tabs);
  Tabs(out, stops);
}

void Formatting::Forget(FormatItem item) {
  known_ = static_cast<uint16_t>(known_ & ~Bit(item));
  if (item == FormatItem::Attrs) attrsKnown_ = 0;
}

void Formatting::ForgetAll() {
  known_ = 0;
  attrsKnown_ = 0;
}

bool Formatting::Known(FormatItem item) const { return !Needs(item); }

}  // namespace sf
