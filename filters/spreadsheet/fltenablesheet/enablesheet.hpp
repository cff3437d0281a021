// Enable spreadsheets. All words are little-endian.
//
//   3   the header's length h        5   the version byte: '0' '1' '2' 'P' 0xB2
//   29  a word   31  the columns (low 11 bits)   33  a word
//   h   records {16-bit type, 16-bit body length, body}
//
// Cell records (types 1 to 5 and 8) begin with a column word (low 11 bits
// the column from 1, high 5 bits the page from 0) and a row word (from 1):
//   1 blank; 2 text; 3 number (8 bytes of packed decimal); 4, 5, 8 formula
//   (its result a number or a text). Others: 9 column widths, 10 the
//   defaults (all widths, format, alignment), 14 the end, 18 several pages.
//
//   Open ──> header, widths (records up to type 14); stream at the first record
//   Section: the column list ("A" ... "Z", "AA" ... "ZZ", "AAA" ...),
//            date base 2415021
//   Read: CellStep() gives the cell of the next position: the next record
//         when it lies there, an empty cell when it lies further on (it is
//         read again later); a cell in the host's range goes out with
//         SOBREAK 4. A record of a later page at a row's start ends the
//         section (SOBREAK 3); the end record or the data's end at a row's
//         start ends the sheet (SOBREAK 2), elsewhere it pads the row.
//
// The SaveData holds the whole place: the next record (the frame's tell and
// seek keep it), the row, the column and page, and the defaults byte set by
// the last type-10 record read (in the version word's high byte), so a
// return to a place before a later type-10 record formats as it did there.
#pragma once

#include <array>
#include <cstdint>

#include "sf/frame.hpp"
#include "sf/platform.h"

namespace enablesheet {

#pragma pack(push, 1)
struct Save {
  uint32_t position;  // the frame's tell and seek: the next record
  uint16_t version;   // the version byte; the high byte the defaults in force
  uint16_t multiPage; // set by a type-18 record, cleared at a new page
  uint16_t word29;
  uint16_t word33;
  uint16_t row;     // from 1
  uint16_t column;  // from 1; 0 before a row's first cell
  uint16_t page;    // from 0
};
#pragma pack(pop)
static_assert(sizeof(Save) == 18);

inline constexpr uint16_t kFileId = 1406;
inline constexpr uint16_t kMaxColumns = 1020;
// The walk covers at most floor + per byte x the file's size positions over
// all pages (rows beyond are not read), so that a few far-apart cells cannot
// turn a small file into millions of empty cells.
inline constexpr uint32_t kCellFloor = 64;
inline constexpr uint32_t kCellsPerByte = 16;
// The last row the walk reaches; the row after it ends the sheet.
inline constexpr uint16_t kLastRow = 65534;

inline constexpr sf::FileType kFileTypes[] = {
    {kFileId, 0x79, "Enable SpreadSheet"},
};

struct State {
  uint32_t dataSize = 0;
  uint32_t firstRecord = 0;
  uint16_t columns = 0;
  uint16_t lastRow = 0;  // rows beyond are not read
  std::array<uint8_t, kMaxColumns> widths{};
};

using Doc = sf::Doc<Save, State>;

int16_t Open(Doc& d, OpenInfo* info);
int16_t Section(Doc& d);
int16_t Read(Doc& d);

// The title of column `column` (from 1): "A" for 1, "AA" for 27, "AAA" for
// 703. `out` holds at least 4 bytes.
void ColumnTitle(uint16_t column, char* out);

// The number format of format bytes f (its low nibble v already resolved,
// 1 to 26) and k.
SoNumberFormat NumberFormat(uint8_t v, uint8_t k);
// The alignment of an alignment class.
uint16_t AlignOfClass(uint8_t cls);

}  // namespace enablesheet
