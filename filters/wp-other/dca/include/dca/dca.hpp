// Shared by the readers of IBM's document content architecture (the
// DisplayWrite block container and the revisable and final forms): the
// font names, tab-stop lists, the next tab column and the blanks that wait
// for what follows them (a backspace may turn them into markup).
//
// Each plug-in keeps this state where its own layout wants it and hands
// these routines a small working copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sf/hostif.h"
#include "sf/output.hpp"
#include "sf/tabs.hpp"

namespace dca {

// ---- fonts ----

inline constexpr unsigned kFontCount = 225;

// The face name of a document's font number (lower case; "" for the
// numbers without a name and for numbers past the table).
const char* IbmFontName(unsigned number);

// SOBEGINFONTTABLE, one SODEFINEFONT per number 0 to 224 (empty names
// included), SOENDFONTTABLE.
void SendIbmFontTable(const sf::Output& out);

// The text section with its font table, as every DCA plug-in announces it.
void SendTextSection(const sf::Output& out);

// ---- text units ----

struct SubdocKind {
  uint16_t kind;
  uint16_t detail;
};

// The sub-document a header or footer text unit (class E8, types 0 to 6)
// opens, with its page set.
constexpr SubdocKind SubdocOf(uint8_t type) {
  switch (type) {
    case 2: return {SO_SUBDOC_HEADER, 2};
    case 3: return {SO_SUBDOC_HEADER, 1};
    case 4: return {SO_SUBDOC_FOOTER, 3};
    case 5: return {SO_SUBDOC_FOOTER, 2};
    case 6: return {SO_SUBDOC_FOOTER, 1};
    default: return {SO_SUBDOC_HEADER, 3};
  }
}

// ---- page format units ----

// A page format unit as read: font number, character width (the size in
// half-points is width / 6), text edges, line spacing value and
// multiplier, alignment (SoParaAlign).
struct PageFormat {
  bool valid = false;
  uint16_t font = 0;
  uint16_t width = 0;
  uint16_t left = 0;
  uint16_t right = 0;
  uint16_t spacing = 0;
  uint8_t multiplier = 0;
  uint8_t align = SO_ALIGN_LEFT;
};

// The alignment code of a page format unit: 2 right, 3 centred, 4
// justified, any other left.
constexpr uint8_t PageAlign(int code) {
  switch (code) {
    case 2: return SO_ALIGN_RIGHT;
    case 3: return SO_ALIGN_CENTER;
    case 4: return SO_ALIGN_JUSTIFY;
    default: return SO_ALIGN_LEFT;
  }
}

// Reads a unit through `next`: font, width, 5 bytes passed over, left and
// right edges, spacing, multiplier, `gap` bytes passed over, alignment.
// Not valid when it is cut short.
template <size_t Gap, class NextByte>
PageFormat ReadPageFormat(NextByte&& next) {
  constexpr size_t kBytes = 16 + Gap + 1;
  std::array<int, kBytes> b{};
  PageFormat pf;
  for (int& x : b) {
    x = next();
    if (x < 0) return pf;
  }
  const auto word = [&b](size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); };
  pf.valid = true;
  pf.font = word(0);
  pf.width = word(2);
  pf.left = word(9);
  pf.right = word(11);
  pf.spacing = word(13);
  pf.multiplier = static_cast<uint8_t>(b[15]);
  pf.align = PageAlign(b[kBytes - 1]);
  return pf;
}

// ---- tab stops ----

inline constexpr int kColumn = 144;  // twips in a character column
inline constexpr uint16_t kMaxTabStops = 40;

// Kinds of a list entry: 1 decimal on '.', 2 on ',', 3 centred, 4 right,
// 5 decimal on ':', any other left.
struct TabList {
  uint16_t count = 0;
  std::array<int32_t, kMaxTabStops> position{};  // twips
  std::array<uint8_t, kMaxTabStops> kind{};
  bool operator==(const TabList&) const = default;
};

// An entry's 16-bit position: one less when not 0, in columns unless the
// list's unit byte is 1 (then twips).
constexpr int32_t TabPosition(uint16_t raw, uint8_t unit) {
  const int32_t p = raw != 0 ? int32_t{raw} - 1 : 0;
  return unit == 1 ? p : p * kColumn;
}

// The stop of a list entry: its kind and alignment character, leader a space.
sf::TabEntry TabEntryOf(uint8_t kind, int32_t position);

// Reads a list of `bytes` bytes of 3-byte entries (kind, big-endian
// position) from `next` (a callable giving the next byte, or -1): the list
// becomes empty; entries are read while the count left is above 0 and a
// multiple of 3 and fewer than 40 are kept; a stop whose position is not 0
// is kept. Gives the bytes left unread (a count that is no multiple of 3
// reads nothing).
template <class NextByte>
int32_t ReadTabStops(TabList& tabs, int32_t bytes, uint8_t unit, NextByte&& next) {
  tabs.count = 0;
  while (bytes > 0 && bytes % 3 == 0 && tabs.count < kMaxTabStops) {
    const int kind = next();
    const int high = next();
    const int low = next();
    bytes -= 3;
    if (kind < 0 || high < 0 || low < 0) break;
    const int32_t position = TabPosition(static_cast<uint16_t>((high << 8) | low), unit);
    if (position == 0) continue;
    tabs.position[tabs.count] = position;
    tabs.kind[tabs.count] = static_cast<uint8_t>(kind);
    ++tabs.count;
  }
  return bytes > 0 ? bytes : 0;
}

// SOBEGINTABSTOPS, one SODEFINETABSTOP per kept stop, SOENDTABSTOPS.
void SendTabStops(const sf::Output& out, const TabList& tabs);

// The column the next tab reaches from `column`: the first kept stop past
// it (position / 144), else the next multiple of 5.
uint16_t NextTabColumn(const TabList& tabs, uint16_t column);

// The position of the stop numbered `index` from 0; 0 past the kept stops.
constexpr int32_t StopPosition(const TabList& tabs, uint16_t index) {
  return index < tabs.count && index < kMaxTabStops ? tabs.position[index] : 0;
}

// ---- pending blanks ----

// A blank waiting for what follows it: a space, or a tab with the column
// it reaches.
struct Blank {
  bool tab = false;
  uint16_t column = 0;
};

// How many of the blanks stay document text once `backspaces` backspaces
// are taken from the end: walking back, a space takes one backspace, a tab
// whose column is below what is left takes that many, else all; then one
// more blank stays text than the walk left. What is left of the
// backspaces is given back in `backspaces`.
uint16_t BlanksKeptAsText(std::span<const Blank> blanks, uint16_t& backspaces);

// Blanks waiting to be sent, at most N.
template <uint16_t N>
class PendingBlanks {
 public:
  static constexpr uint16_t kCapacity = N;

  bool empty() const { return count_ == 0; }
  bool full() const { return count_ >= N; }
  uint16_t size() const { return count_; }
  uint16_t backspaces() const { return backspaces_; }
  void SetBackspaces(uint16_t b) { backspaces_ = b; }
  std::span<const Blank> blanks() const { return {blanks_.data(), count_}; }

  // False when full (flush first).
  bool Add(Blank b) {
    if (full()) return false;
    blanks_[count_++] = b;
    return true;
  }
  // A backspace counts only while blanks wait.
  void Backspace() {
    if (count_ != 0 && backspaces_ < UINT16_MAX) ++backspaces_;
  }
  // The backspace walk: how many go out as text (the rest as markup).
  uint16_t TakeForFlush() { return BlanksKeptAsText(blanks(), backspaces_); }
  void Clear() { count_ = 0; }
  void Reset() { count_ = 0; backspaces_ = 0; }

 private:
  std::array<Blank, N> blanks_{};
  uint16_t count_ = 0;
  uint16_t backspaces_ = 0;
};

// The classes blanks go out with: a space kept as text as SOEMITCHAR 0x40
// when `textSpace` is 0 (else SOEMITCLASSCHAR with it), a tab kept as text
// as SO_SPECIAL_TAB of `textTab`; a tab turned to markup of `markupTab`
// (a space turned to markup is always SO_CLASS_MARKUP).
struct BlankClasses {
  uint16_t textSpace = 0;
  uint16_t textTab = SO_CLASS_TEXT;
  uint16_t markupTab = SO_CLASS_MARKUP;
};

// The blanks as text up to `asText`, the rest as markup.
void SendBlanks(const sf::Output& out, std::span<const Blank> blanks, uint16_t asText, BlankClasses classes = {});

// The usual flush: the walk, then SendBlanks; the list is emptied.
template <uint16_t N>
void FlushPendingBlanks(const sf::Output& out, PendingBlanks<N>& pending) {
  if (pending.empty()) return;
  const uint16_t asText = pending.TakeForFlush();
  SendBlanks(out, pending.blanks(), asText);
  pending.Clear();
}

}  // namespace dca
