/*
 * Sends formatting to the host and records what the host then holds, so that an unchanged tab list
 * is not sent twice. BeginRead sets up that record for a read and resends the items the order
 * names. Tabs later compares a 64-bit key of each list with the key of the last one sent, and
 * SendTabs drops the record first so that its list goes out regardless.
 */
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
  // Hashing the count first gives an empty list a key of its own, made from four zero bytes.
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
  // Everything is taken as held, the attributes as off; then the resend
  // list goes out as it stands.
  sent_ = inForce;
  sent_.attrs = 0;
  attrsKnown_ = ~uint32_t{0};
  // tabsKey_ keeps its value from before, so leaving out the Tabs bit is what stops an old key
  // from suppressing the first list.
  known_ = static_cast<uint16_t>(~Bit(FormatItem::Tabs));
  tabsHeld_ = false;
  if (order_ == nullptr) return;
  const FormatValues& v = inForce;
  for (const FormatItem item : order_->resend) {
    switch (item) {
      case FormatItem::Margins: out.SetMargins(v.leftMargin, v.rightMargin); break;
      case FormatItem::Indents:
        out.SetParaIndents(v.leftIndent, v.rightIndent, v.firstIndent);
        break;
      case FormatItem::Spacing:
        out.SetParaSpacing(v.spacingRule, v.lineSpacing, v.spaceBefore, v.spaceAfter);
        break;
      case FormatItem::Align: out.SetParaAlign(v.align); break;
      case FormatItem::Font: out.SelectFont(v.font); break;
      case FormatItem::Size: out.SetFontHeight(v.size); break;
      case FormatItem::Tabs: break;  // unknown: the next Tabs call sends
      case FormatItem::Attrs:
        if (v.attrs == 0) break;
        for (const uint16_t attr : ResendAttrs()) {
          const uint32_t bit = AttrBit(attr);
          // An attribute in force but absent from the list stays recorded as off in sent_.attrs,
          // because only bits really sent are added.
          if ((v.attrs & bit) == 0) continue;
          out.SetCharAttr(attr, SO_ON);
          sent_.attrs |= bit;
        }
        break;
    }
  }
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

}  // namespace sf
