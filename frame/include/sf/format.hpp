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
  // The attributes the plug-in uses, in the order their differences are sent.
  std::span<const uint16_t> attrs;
  // The order in which a read's start sends the attributes on; empty: attrs.
  std::span<const uint16_t> resendAttrs;
  // What a read's start sends, in order (Attrs: the attributes on).
  std::span<const FormatItem> resend;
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

}  // namespace sf
