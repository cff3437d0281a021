// Shared by the plug-ins of the other word processors.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sf/format.hpp"
#include "sf/hostif.h"
#include "sf/output.hpp"
#include "sf/stream.hpp"

namespace wpother {

// The attribute flags of one byte, as these formats keep them.
enum : uint8_t {
  kFlagBold = 0x01,
  kFlagUnderline = 0x02,
  kFlagItalic = 0x04,
  kFlagSuperscript = 0x08,
  kFlagSubscript = 0x10,
  kFlagMask = 0x1F,
};

// The attributes in the order EmitCharAttributes sends them, with their flag.
struct FlagAttr {
  uint8_t flag;
  uint16_t attr;
};
inline constexpr FlagAttr kFlagAttrs[] = {{kFlagBold, SO_ATTR_BOLD},
                                          {kFlagItalic, SO_ATTR_ITALIC},
                                          {kFlagUnderline, SO_ATTR_UNDERLINE},
                                          {kFlagSuperscript, SO_ATTR_SUPERSCRIPT},
                                          {kFlagSubscript, SO_ATTR_SUBSCRIPT}};
inline constexpr uint16_t kFlagAttrOrder[] = {SO_ATTR_BOLD, SO_ATTR_ITALIC, SO_ATTR_UNDERLINE,
                                              SO_ATTR_SUPERSCRIPT, SO_ATTR_SUBSCRIPT};

// The sf::AttrBit set of a flags byte.
constexpr uint32_t AttrBitsOf(uint8_t flags) {
  uint32_t bits = 0;
  for (const FlagAttr& f : kFlagAttrs) {
    if ((flags & f.flag) != 0) bits |= sf::AttrBit(f.attr);
  }
  return bits;
}

// All five attributes, each on or off as the flags say, whatever the host
// was sent before (bold, italic, underline, superscript, subscript).
void EmitCharAttributes(const sf::Output& out, sf::Formatting& fmt, uint8_t flags);

// An unsigned decimal number in a line of cells: blanks skipped, then the
// digits up to the first cell that is none (0 when no digit follows), in
// 16-bit arithmetic.
uint16_t ParseWordDigits(std::span<const uint16_t> cells);

// The six attributes of the line formats, a byte each in their SaveData,
// in this order.
enum SixAttr : uint8_t { kSixBold, kSixStrike, kSixUnderline, kSixSuper, kSixSub, kSixShadow };
inline constexpr uint16_t kSixAttrs[] = {SO_ATTR_BOLD, SO_ATTR_STRIKEOUT, SO_ATTR_UNDERLINE,
                                         SO_ATTR_SUPERSCRIPT, SO_ATTR_SUBSCRIPT, SO_ATTR_SHADOW};
using SixFlags = std::array<uint8_t, 6>;

// Their control bytes: each sets its flag and sends the attribute.
class SixAttrs {
 public:
  SixAttrs(SixFlags& flags, const sf::Output& out) : flags_(flags), out_(out) {}
  bool On(SixAttr a) const { return flags_[a] != 0; }
  void Set(SixAttr a, bool on) const;
  void Toggle(SixAttr a) const { Set(a, !On(a)); }
  // Raise: a subscript ends, else the superscript toggles; Lower the other
  // way round.
  void Raise() const;
  void Lower() const;
  // SO_ON for each that is on (a read's start).
  void SendOn() const;

 private:
  SixFlags& flags_;
  const sf::Output& out_;
};

// Gives the last byte read back to the stream (nothing at its start).
void GiveBack(sf::FilterStream* s);

// A command line that begins with two dots, read from after the dots: the
// dots and the command are echoed as command text (class 6), bytes below
// 0x20 never.
//   "..."                   header or footer line; with `echoEightAfterDot`
//                           the 8 characters after the third dot too
//   "..FOOT" / "..HEAD"     any case, then digits and one character; after
//                           'O' or 'E' (odd or even pages) one of L, R, C,
//                           A, M is taken, any other given back; the
//                           alignment goes out (R right, C centred, else
//                           left); header or footer line
//   "..PAGE"                any case: a page break
//   anything else           the rest of the line is command text
// A character that breaks a keyword is taken without its echo. Sets
// `headerFooter` for the header and footer lines, and `*alignSet` (when
// given) to the alignment such a line sent; true when the rest of the
// line is command text.
bool ReadDotLine(sf::FilterStream* s, const sf::Output& out, bool echoEightAfterDot, uint8_t& headerFooter,
                 uint8_t* alignSet = nullptr);

}  // namespace wpother
