// SuperCalc 5 worksheets: "SuperCalc90b" at 0, then records of a type byte
// and a length (one byte below 0x80, else two bytes high first less 0x8000),
// bodies little-endian.
//
//   0x02 dimensions   0x03 sheet options   0x04 global format
//   0x10 column (width, style)   0x11 row (number, style)
//   0x21 sheet directory (32-bit positions)   0x25 end of sheet
//   0x30 cell (column byte, body)   0x32 cell in the next column
//
//   Open ──> signature, dimensions, directory; sheet 0's header loaded
//   Section: the column list ("A" ... "ZZ"), date base 2415080
//   Read: NextCell() finds the next cell the host's columns want; the
//         positions before it give empty cells, the cell itself its value
//         with its style resolved cell, row, column, sheet; SOBREAK 4
//         after each. The end of a sheet: SOBREAK 3 (the next sheet's
//         header loaded) or 2.
//
// The SaveData holds the read position in the plug-in's own buffer, the
// sheet, the cursor, the last row number, the cell found last and the
// column counter; the row style of the last row record is rebuilt by the
// seek (the sheet's records read again from its start to the position).
#pragma once

#include <array>
#include <cstdint>

#include "sf/frame.hpp"
#include "sf/platform.h"
#include "sf/readers.hpp"

namespace supercalc {

#pragma pack(push, 1)
struct Save {
  uint32_t readPosition;
  uint16_t currentSheet;
  uint16_t currentRow;
  uint16_t currentColumn;
  uint16_t lastRowNumber;  // of the last row record (0xFFFF: none)
  uint16_t foundRow;
  uint16_t foundColumn;
  uint16_t counter;  // the column of a next-column cell record
};
#pragma pack(pop)
static_assert(sizeof(Save) == 18);

inline constexpr uint16_t kFileId = 1410;
inline constexpr size_t kMaxSheets = 255;
inline constexpr size_t kStyledColumns = 256;
// The last column with a title of two letters ("ZZ").
inline constexpr uint16_t kMaxColumn = 701;
// The walk covers at most floor + per byte x the file's size positions,
// shared out over the sheets.
inline constexpr uint32_t kCellFloor = 64;
inline constexpr uint32_t kCellsPerByte = 16;

inline constexpr sf::FileType kFileTypes[] = {
    {kFileId, 0x79, "SuperCalc 5"},
};

// A format byte (bits 0-3 kind, 4-6 date or time style, 7 the layout's
// decimals apply) and a layout byte (bits 0-3 decimals, 4-5 text
// alignment, 6-7 value alignment).
struct StylePair {
  uint8_t format = 0;
  uint8_t layout = 0;
};

struct State {
  sf::PrivateBuffer reader;
  std::array<uint8_t, 512> buffer{};
  uint32_t dataSize = 0;
  uint16_t lastSheet = 0;
  uint16_t fileRows = 0;  // maxima: count - 1
  uint16_t fileColumns = 0;
  std::array<uint32_t, kMaxSheets> sheets{};
  int32_t loaded = -1;  // the sheet whose header is loaded
  uint16_t sheetRows = 0;
  uint16_t sheetColumns = 0;
  uint32_t walkRows = 0;  // rows of the loaded sheet the walk covers
  uint8_t defaultWidth = 9;
  std::array<uint8_t, kStyledColumns> widths{};
  uint8_t optionsByte = 0;
  StylePair sheetStyle;
  std::array<StylePair, kStyledColumns> columnStyles{};
  StylePair rowStyle;
  std::array<uint8_t, 256> text{};
};

using Doc = sf::Doc<Save, State>;

int16_t Open(Doc& d, OpenInfo* info);
int16_t Section(Doc& d);
int16_t Read(Doc& d);
int16_t Tell(Doc& d);
int16_t Seek(Doc& d);

}  // namespace supercalc
