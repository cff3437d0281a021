// CEO Spreadsheet. All words are big-endian.
//
//   6   rows (16-bit)          8   columns (16-bit)
//   34  two currency characters
//   36  title length n and n characters (the first two are kept)
//   56  one width byte per column (0: 10), up to 2188
//   2188  cell records, by column, then row:
//         {row from 1, column from 1 (0 ends the data), length L in words
//          counting itself and what follows, kind K, L x 2 - 3 bytes}
//   K 16-47 text, 48-79 number (8 bytes of base-16 floating point), others
//   empty.
//
//   Open ──> header; Section: columns "1", "2" ..., the row count
//   (SOSETSHEETINFO: cells go out column by column), the first record's
//   address held; Read: for each column, the host's rows first..last: the
//   held record when it lies at the position (then the next address is
//   read when needed), else an empty cell; SOBREAK 4 after each; after the
//   last column SOBREAK 2.
//
// The SaveData holds the whole place: the stream position (the frame's
// tell and seek; behind the held address when one is held), the cursor
// and the held address.
#pragma once

#include <array>
#include <cstdint>

#include "sf/frame.hpp"
#include "sf/platform.h"

namespace dgspreadsheet {

#pragma pack(push, 1)
struct Save {
  uint32_t position;     // the frame's tell and seek
  uint16_t row;          // the cursor: row (inner) and column (outer), from 0
  uint16_t column;
  uint16_t heldColumn;   // the address read ahead, from 0
  uint16_t heldRow;
  uint16_t held;         // kNone, kHeld or kEnded
};
#pragma pack(pop)
static_assert(sizeof(Save) == 14);

inline constexpr uint16_t kNone = 0;
inline constexpr uint16_t kHeld = 1;
inline constexpr uint16_t kEnded = 2;  // no record follows

inline constexpr uint16_t kFileId = 1423;
inline constexpr uint32_t kCells = 2188;
inline constexpr uint32_t kWidths = 56;
// The host's last row is taken at most this far.
inline constexpr uint32_t kLastHostRow = 32767;
// The walk covers at most floor + per byte x the size of the cell records
// (the file from 2188 on) positions, so that a header of many rows and
// columns cannot turn a small file into millions of empty cells; the
// columns defined are bounded the same way.
inline constexpr uint32_t kCellFloor = 64;
inline constexpr uint32_t kCellsPerByte = 16;

inline constexpr sf::FileType kFileTypes[] = {
    {kFileId, 0x79, "CEO Spreadsheet"},
};

struct State {
  uint32_t dataSize = 0;
  int32_t lastRow = -1;     // row count - 1
  int32_t lastColumn = -1;  // column count - 1, bounded as above
  uint8_t currency[2] = {};
  uint8_t title[2] = {};
  std::array<uint8_t, 65536> text{};
};

using Doc = sf::Doc<Save, State>;

int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info);
int16_t Section(Doc& d);
int16_t Read(Doc& d);

}  // namespace dgspreadsheet
