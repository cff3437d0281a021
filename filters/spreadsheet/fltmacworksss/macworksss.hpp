// Works 2.0 for the Macintosh spreadsheets. All numbers are big-endian and
// count from the base: 128 behind a MacBinary header (taken to lead the file
// when any of its first three bytes is non-zero), else 0.
//
//   base + 12  32-bit length L
//   base + 34  columns (16-bit), base + 36 rows (16-bit)
//   base + 77  columns + 1 boundary entries {byte, 16-bit position, byte}
//   base + L + 32  the rows
//
// A row is a 32-bit value R: with its top bit set, (R & 0x7FFF) empty rows;
// else R bytes of cell entries, each a length byte n and then
//   n = 254  a count byte c: c empty cells
//   n = 255  empty cells to the end of the row
//   else     n bytes: the cell's data (n - 5 bytes), then a trailer whose
//            last three bytes are the style s1, the format f and the flags g.
//
//   Open ──> base, header, column widths; stream at the first row
//   Section: the column list ("A" ... "ZZ"), date base 2416481
//   Read: NextPosition() walks the row one position at a time and gives
//         its cell (Save holds where the walk is); a cell in the host's
//         range goes out with SOBREAK 4; at the last row or the data's end
//         SOBREAK 2 and 1 returned.
//
// The SaveData holds the whole place of the walk, so a stop at any cell
// (inside a row, inside a run of empty cells or rows) and a return to it
// go on exactly there: the stream position (the frame's tell and seek keep
// it), the row, the column, the row's bytes still unread, and the empty
// cells and rows still to give.
#pragma once

#include <array>
#include <cstdint>

#include "sf/frame.hpp"
#include "sf/platform.h"

namespace macworksss {

#pragma pack(push, 1)
struct Save {
  uint32_t position;    // the frame's tell and seek
  uint16_t row;         // from 0
  uint16_t column;      // from 0, the next position of the row
  uint32_t rowLeft;     // bytes of cell entries of the row not yet read
  uint16_t emptyCells;  // empty cells still to give in this row
  uint16_t emptyRows;   // empty rows still to give, this one included
};
#pragma pack(pop)
static_assert(sizeof(Save) == 16);

inline constexpr uint16_t kFileId = 1417;
inline constexpr uint32_t kMacBinaryHeader = 128;
// The last two-letter column title is "ZZ".
inline constexpr uint16_t kMaxColumns = 702;
// The walk covers at most floor + per byte x the file's size positions, so
// that a header or a run of empty rows cannot turn a small file into
// millions of empty cells.
inline constexpr uint32_t kCellFloor = 64;
inline constexpr uint32_t kCellsPerByte = 16;

inline constexpr sf::FileType kFileTypes[] = {
    {kFileId, 0x7A, "Mac Works 2.0 (SS)"},
};

struct State {
  uint32_t dataSize = 0;
  uint32_t base = 0;
  uint16_t columns = 0;
  uint16_t rows = 0;       // as the header says
  uint16_t walkRows = 0;   // the rows the walk covers
  std::array<int32_t, kMaxColumns> widths{};
};

using Doc = sf::Doc<Save, State>;

int16_t Open(Doc& d, OpenInfo* info);
int16_t Section(Doc& d);
int16_t Read(Doc& d);

// The cell of a data entry (n bytes, trailer included): a text when the
// format byte is below 64, else a number. Shared with the tests.
struct Entry {
  const uint8_t* bytes;
  uint32_t length;
};
bool IsText(const Entry& e);
SoTextCellInfo TextInfo(const Entry& e);
SoValueCell NumberCell(const Entry& e);

}  // namespace macworksss
