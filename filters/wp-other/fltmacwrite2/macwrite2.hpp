// MacWrite II documents: a chain of 256-byte blocks (big-endian numbers)
// holding the formatting tables, the text in blocks listed by a text-block
// table, three run tables (text blocks, format runs, paragraph runs) and
// two description tables (character formats, paragraph styles).
//
// Open (open.cpp): the MacBinary test, the header, the chained tables in
// their order (ChainReader), the text-table block; every table is kept
// whole, its entry count bounded by the data the chain holds. Then the
// first runs are made current without output and the first text block is
// entered.
// Read (text.cpp): the prologue, then byte by byte through the text
// blocks, the runs counted down beside it; a paragraph run's end is a
// paragraph break, where a read may stop.
// Seek: the run indices and counters of the SaveData (checked against the
// tables) name the current entries again; the stream goes back to the
// position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sf/frame.hpp"
#include "sf/hostif.h"

namespace macwrite2 {

inline constexpr int32_t kColumn = 144;  // twips in a column
inline constexpr int kTabs = 20;

#pragma pack(push, 1)
struct Tab {
  uint8_t kind;     // 1 centre, 2 right, 3 decimal, 0 left
  uint8_t leader;
  int16_t column;
  uint8_t decimal;
};

struct Save {
  int32_t position;        // kept by the frame's tell
  int32_t textLeft;        // text characters still to read; -1 after the last
  int32_t formatRunLeft;   // characters left in the current format run
  int16_t blockCounter;    // bytes left in the current text block
  int16_t unused14;
  int32_t paraRunLeft;     // characters left in the current paragraph run
  int16_t textBlockIndex;
  int16_t paraRunIndex;
  int16_t formatRunIndex;
  int16_t runBlocksLeft;
  int16_t tabCount;
  uint8_t indentsChanged;
  uint8_t spacingChanged;
  uint8_t alignChanged;
  Tab tabs[kTabs];
};
#pragma pack(pop)
static_assert(sizeof(Tab) == 5 && sizeof(Save) == 133);
static_assert(offsetof(Save, blockCounter) == 12 && offsetof(Save, paraRunLeft) == 16 &&
              offsetof(Save, textBlockIndex) == 20 && offsetof(Save, tabCount) == 28 &&
              offsetof(Save, indentsChanged) == 30 && offsetof(Save, tabs) == 33);

struct CharFormat {
  uint16_t font = 0;
  uint16_t size = 0;
  uint16_t style = 0;
};

struct ParaStyle {
  uint16_t align = 0;
  int32_t left = 0, first = 0, right = 0;  // 16.16, layout units
  int32_t line = 0, before = 0, after = 0;
  int32_t lineUnit = 0, beforeUnit = 0, afterUnit = 0;
  struct StyleTab {
    uint8_t kind = 0, leader = 0, decimal = 0;
    int32_t position = -1;
  } tabs[kTabs];
};

struct Run {
  uint16_t index = 0;  // format or style index; block number for a text block
  int32_t count = 0;   // characters; bytes for a text block
};

// What the host was last sent, and what the current entries give.
struct Current {
  uint16_t font = 0, size = 0, style = 0;
  int formatIndex = -1, styleIndex = -1;
  int leftIndentColumn = 0, firstLineColumn = 0, rightIndentColumns = 0;
  int32_t line = 240, before = 0, after = 0;
  uint16_t align = 0;
};

struct State {
  uint32_t base = 0;  // 128 behind a MacBinary header
  int twipsPerUnit = 20;
  int columns = 1;
  int leftMarginColumn = 0, rightMarginColumn = 0, columnWidth = 0;
  std::vector<CharFormat> formats;
  std::vector<ParaStyle> styles;
  std::vector<Run> textBlocks, formatRuns, paraRuns;
  Current now;
  // The text loop's column count: set at a paragraph's start and at tabs,
  // advanced by characters outside an aligned-tab field.
  int column = 0;
  bool alignedField = false;
};

using Doc = sf::Doc<Save, State>;

// SFSTREAMOPEN's work after the open information: 0, or 1 for a document
// refused.
int16_t OpenDocument(Doc& d);

// The entries of the SaveData's indices made current again (without
// output); -1 when an index names no entry.
int16_t Restore(Doc& d);

// One SFSTREAMREAD.
int16_t Read(Doc& d);

// Makes format run `index`'s format and paragraph run's style current.
// `send`: the changes go out; `opening`: the style's missing tabs become
// default ones.
void TakeFormat(Doc& d, const sf::Output* send);
void TakeStyle(Doc& d, bool opening, bool keepTabs);

// The columns of a 16.16 measure in layout units.
inline int ColumnsOf(const State& st, int32_t fixed) {
  return static_cast<int>((int64_t{fixed >> 16} * st.twipsPerUnit) / kColumn);
}

}  // namespace macwrite2
