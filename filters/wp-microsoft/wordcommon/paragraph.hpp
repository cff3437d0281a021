// The paragraph formatting of the binary Word formats (Macintosh 4 and 5,
// Windows 1, 2 and 6): the record a paragraph's style and modifier lists
// build, the tab-change merge, and the emitter that sends the host what
// differs from what it was sent last.
//
// The plug-ins differ in a few rules, given by `Dialect`; everything else
// is one algorithm.
#pragma once

#include <cstdint>

#include "sf/output.hpp"

namespace wordcommon {

enum class Dialect : uint8_t {
  MacWin12,  // Word for Macintosh 4 and 5, Word for Windows 1 and 2
  Word6,     // Word for Windows 6
};

inline constexpr int kMaxTabs = 51;  // the stops a paragraph keeps

struct TabStop {
  int32_t pos = 0;         // twips
  uint8_t descriptor = 0;  // alignment and leader
};

struct ParaState {
  uint16_t style = 0;
  int16_t line = 240;  // 0 at least, > 0 lines, < 0 exactly
  bool lineMultiple = false;
  uint16_t before = 0, after = 0;
  int16_t left = 0, first = 0, right = 0;  // first is relative to left
  uint16_t border[4] = {};                 // top, left, bottom, right (kept)
  uint8_t align = 0;                       // 0 left, 1 centre, 2 right, 3 justified
  uint8_t inTable = 0, rowEnd = 0;
  uint8_t tabCount = 0;
  TabStop tabs[kMaxTabs];
};

// A tab descriptor's alignment (0 left, 1 centre, 2 right, 3 decimal,
// 4 bar) and leader (0 none, 1 dots, 2 hyphens, 3 underline).
inline uint8_t TabAlignment(uint8_t descriptor, bool macintosh) {
  return static_cast<uint8_t>(macintosh ? descriptor >> 5 : descriptor & 7);
}
inline uint8_t TabLeaderCode(uint8_t descriptor) { return static_cast<uint8_t>((descriptor >> 3) & 7); }
inline constexpr uint8_t kBarTab = 4;
inline constexpr uint8_t kDecimalTab = 3;

// A tab change: the stops at the deletion positions go (with close
// distances, every stop within half of one around its position), the
// additions are merged in by position. At most kMaxTabs stops are kept:
// the lowest.
struct TabChange {
  const int32_t* deletions = nullptr;
  const int32_t* closes = nullptr;  // null: exact positions only
  uint16_t deletionCount = 0;
  const int32_t* additions = nullptr;
  const uint8_t* descriptors = nullptr;
  uint16_t additionCount = 0;
};
void ApplyTabChange(ParaState& p, const TabChange& change, Dialect dialect, bool macintosh);

// Room for the operands of one tab change.
struct TabScratch {
  int32_t del[255], close[255], add[255];
  uint8_t desc[255];
};

// The paragraph run last applied: its page, property offset and piece
// modifier (the same entry needs nothing again).
struct ParaKey {
  bool found = false;
  uint16_t page = 0;
  uint8_t offset = 0;
  uint16_t modifier = 0;
  bool operator==(const ParaKey&) const = default;
};

// What the emitter needs besides the two records.
struct ParaEmit {
  Dialect dialect = Dialect::MacWin12;
  bool macintosh = false;     // tab alignments in bits 5-7
  bool force = false;         // a read's first paragraph: send everything
  bool defaultStops = false;  // the format sends default stops after the list
  int32_t defaultTab = 720;
  int32_t textWidth = 0;      // page width less both margins
  bool tableOpen = false;     // SOBEGINTABLE sent and no SOENDTABLE since (updated)
};

// Sends what differs between sent and next, then copies next into sent,
// its stops included.
void EmitParaChanges(const sf::Output& out, ParaState& sent, const ParaState& next, ParaEmit& e);

}  // namespace wordcommon
