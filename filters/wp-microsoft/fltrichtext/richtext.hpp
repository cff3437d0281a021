// Rich Text Format reader: the per-document data and the pieces shared by
// the parts of the reader (lexer.cpp tokens, reader.cpp the read loop,
// format.cpp formatting and tab stops, tables.cpp, pictures.cpp, fonts.cpp
// the font table, places.cpp returns to a place, filter.cpp opening).
//
// What one read leaves for the next is all in the SaveData (Save): the
// stream position, the formatting of each group level, and the flags below.
// A read starts from them alone (it re-sends the formatting of the current
// level); only a return to a place needs more (places.cpp).
//
// Table flags (Save::flags), set and cleared by tables.cpp and the read loop:
//
//                      intbl (Reader::InTable): SOBEGINTABLE
//     +----------+  ---------------------------------------->  +------------+
//     | no table |                                             | in a row   |
//     +----------+  <---+                                      +------------+
//                       |                                        |   ^
//   table check at the  |               row (Reader::Row): the   |   | intbl: the same
//   next text, break or |               row's definition, then   |   | table goes on
//   the end, with no    |               SO_BREAK_ROWEND          v   | (InTable)
//   kInTable:           |                                      +------------+
//   SOENDTABLE          +------------------------------------- | row ended  |
//   (Reader::TableCheck)                                       +------------+
//
//   kTableOpen  SOBEGINTABLE sent and SOENDTABLE not yet: "in a row" and
//               "row ended"; cleared by EndTable only.
//   kInTable    the current paragraph belongs to the table: set by intbl,
//               cleared by pard (ResetParagraph). While it is set, a table
//               check after a row only clears kRowEnded.
//   kRowEnded   "row ended": set by Row, cleared by the table check and by
//               intbl.
//
// Within a row, rowProgress counts the cells ended (Cell adds one, Row and
// trowd clear it) and kRowDefined says a row setting or cell was given
// since the last row (set by the row words and by intbl's SOBEGINTABLE,
// cleared when Row sends the definition).
//
// Picture flag: kPicture is set by pict and object (StartPicture), with
// the depth at which their group closes in pictureLevel; the '}' at that
// depth clears it and sends the picture reference (CloseGroup).
//
// Unicode fallback: \uN found in the character set sets fallbackLeft to
// the level's unicodeFallback ("uc"); each fallback character passed over
// takes one (Reader::Byte); a brace clears it (OpenGroup, CloseGroup).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sf/charsets.hpp"
#include "sf/frame.hpp"

namespace rtf {

inline constexpr int kLevels = 5;     // group levels with a state of their own
inline constexpr int kMaxTabs = 10;   // tab stops per paragraph
inline constexpr int kMaxCells = 50;  // cells per row definition
inline constexpr int kNameSize = 50;  // font-table name buffer

#pragma pack(push, 1)

// The formatting of one group level.
struct Format {
  int32_t leftIndent;
  int32_t rightIndent;
  int32_t firstIndent;  // relative to the left indent
  int32_t lineSpacing;  // negative: exactly its absolute value
  uint16_t spaceBefore;
  uint16_t spaceAfter;
  int32_t tabPos[kMaxTabs];
  uint8_t tabKind[kMaxTabs];  // bits 0-5 tab type, bits 6-7 leader
  uint8_t tabCount;
  uint8_t align;
  uint16_t font;
  uint16_t size;  // half points
  // Characters of the fallback that follows a \uN ("uc", 1 by default);
  // the colour the format keeps here is never used, so this takes its place.
  uint8_t unicodeFallback;
  uint8_t spare;
  uint16_t attrs;  // sf::AttrBit of every character attribute on
};

struct Save {
  uint32_t position;
  Format levels[kLevels];
  uint16_t level;
  uint8_t overflow;      // groups opened beyond the last level; 255 sticks
  uint8_t pictureLevel;  // depth at which the picture or object group ends
  uint8_t flags;
  // Fallback characters of the last \uN still to be passed over (the column
  // count that used to stand here was never read).
  uint8_t fallbackLeft;
  uint8_t spare[5];
  uint8_t rowProgress;  // bits 0-5 cells ended, bit 7 defined
};

#pragma pack(pop)

static_assert(sizeof(Format) == 80);
static_assert(offsetof(Format, spaceBefore) == 16);
static_assert(offsetof(Format, tabPos) == 20);
static_assert(offsetof(Format, tabKind) == 60);
static_assert(offsetof(Format, tabCount) == 70);
static_assert(offsetof(Format, align) == 71);
static_assert(offsetof(Format, font) == 72);
static_assert(offsetof(Format, size) == 74);
static_assert(offsetof(Format, unicodeFallback) == 76);
static_assert(offsetof(Format, attrs) == 78);
static_assert(sizeof(Save) == 416);
static_assert(offsetof(Save, levels) == 4);
static_assert(offsetof(Save, level) == 404);
static_assert(offsetof(Save, overflow) == 406);
static_assert(offsetof(Save, pictureLevel) == 407);
static_assert(offsetof(Save, flags) == 408);
static_assert(offsetof(Save, fallbackLeft) == 409);
static_assert(offsetof(Save, rowProgress) == 415);

// Flags of Save::flags (0x01 to 0x08 are not used); see the top.
inline constexpr uint8_t kInTable = 0x10;    // the current paragraph belongs to a table
inline constexpr uint8_t kRowEnded = 0x20;   // a row has ended, the table is still open
inline constexpr uint8_t kPicture = 0x40;    // a picture or object group is being read
inline constexpr uint8_t kTableOpen = 0x80;  // SOBEGINTABLE sent, SOENDTABLE not yet

// Save::rowProgress.
inline constexpr uint8_t kCellIndexMask = 0x3F;
inline constexpr uint8_t kRowDefined = 0x80;

struct CellBorder {
  uint8_t style;
  uint8_t width;
};

struct CellDef {
  uint16_t right;
  uint8_t firstOfRange;
  uint8_t merged;
  CellBorder border[4];  // left, right, top, bottom
};

struct RowDef {
  uint8_t align;
  int32_t left;
  uint16_t gap;
  int16_t height;
  uint8_t side;
  uint8_t cellCount;
  CellDef cells[kMaxCells];
};

// What a read goes on with that the SaveData does not hold: a return to a
// place rebuilds it (places.cpp).
struct Kept {
  int32_t leftMargin;
  int32_t rightEdge;
  uint16_t picWidth;
  uint16_t picHeight;
  uint16_t goalWidth;
  uint16_t goalHeight;
  RowDef row;
};

struct State : Kept {
  uint8_t macCharSet;
  // The document's character set, for \uN; null: every \uN reads its fallback.
  const sf::charsets::ReverseTable* charset;
  char name[kNameSize];
  uint8_t tabKindNext;
  uint8_t tabLeaderNext;
  bool tabsPending;
  uint32_t bodyStart;  // the position after the opening words
};

// The state at a place where a read stopped, from which a return to a later
// place reads on (in place of reading from the body's start).
struct Checkpoint {
  uint32_t position;
  Save save;
  Kept kept;
};
inline constexpr int kCheckpoints = 32;
inline constexpr uint32_t kFirstSpacing = 64 * 1024;  // bytes between checkpoints

// Checkpoints by position, at least `spacing` bytes apart; when full, every
// other one is dropped and the spacing doubles.
struct Checkpoints {
  Checkpoint at[kCheckpoints];
  uint8_t count;
  uint32_t spacing;
};

struct DocState : State {
  Checkpoints checkpoints;
};

using Doc = sf::Doc<Save, DocState>;

inline constexpr uint16_t kFileId = 1028;
inline constexpr int32_t kDefaultLeftMargin = 1800;
inline constexpr int32_t kDefaultRightEdge = 10440;

// The formatting of level 0 at the start.
Format DefaultFormat();

// ---- places (places.cpp) ----

// Notes the state at a place where a read stopped, at position `at`.
void NoteCheckpoint(Checkpoints& marks, const Save& save, const State& st, uint32_t at);
// Rebuilds the state kept outside the SaveData for the place the SaveData
// holds.
void RebuildState(Doc& d);

// ---- lexer ----

// Steps back over the byte just read (c), also at the end of the data.
inline void StepBack(sf::FilterStream* s, int c) {
  if (c >= 0) {
    ++s->bytesLeft;
    --s->cursor;
  } else if (s->bytesLeft < 0) {
    ++s->bytesLeft;
  }
}

// Decimal digits as an unsigned 16-bit value; the first other byte is
// stepped back over.
uint16_t GetNum(sf::FilterStream* s);

enum class Code : uint8_t {
  None,
  Hex,         // value: a byte from \'hh
  Literal,     // value: '{', '}' or '\\' written as a control symbol
  HardSpace,   // \~
  HardHyphen,  // \_
  CloseGroup   // a destination's group was skipped up to its '}'
};

struct Token {
  char word[11];
  bool hasNumber;
  int32_t param;  // the number as a signed 16-bit value, widened
  uint32_t wide;  // the digits as an unsigned value, saturating
  Code code;
  uint8_t value;
};

// Reads the rest of a control word after its backslash. With destinations
// allowed (the backslash opens its group), "\*" skips the group and gives
// Code::CloseGroup; elsewhere the '*' ends the token and is dropped, so the
// word after it is read as usual.
void ReadToken(sf::FilterStream* s, Token& t, bool destinations);

// Skips the rest of the current group, b being the first byte of it still
// to look at. True when the group's '}' was consumed, false at the end of
// the data (which is left to be read again).
bool SkipGroupFrom(sf::FilterStream* s, int b);

// Passes over count bytes, or up to the end of the data.
void SkipRaw(sf::FilterStream* s, uint32_t count);

// "objdata" and "picbpp": passes over the data up to the group's '}'.
// True when that '}' was consumed.
bool SkipToCloseBrace(sf::FilterStream* s);

}  // namespace rtf
