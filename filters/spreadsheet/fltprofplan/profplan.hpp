// Professional Plan worksheets: records of a 16-bit type and body length
// (little-endian), the first of type 6 and length 12.
//
//   header area   2 settings, 10 row titles, 14/15 column descriptions,
//                 23 checks, 24 the sheet title, 25 defaults; ended by
//                 type 1 or 3 or the first cell record
//   cell records  17, 19, 20 numbers, 18 cell formats, 21 texts: row,
//                 column byte, section byte; stored section by section,
//                 column by column, rows rising
//
//   Open ──> header area (widths, formats, titles, extents), the cell
//            records' extent and section 0's first cells, the settings
//   Section: LoadSection() for the current section number (its widths,
//            formats, column descriptions, each column's first cell
//            record and its last row); the column list C0, C1 ...
//   Read: positions row by row up to the section's last cell in the host's
//         range; each position's cell from its column's chain of records
//         (Cursor), the row title in column 0 of section 0, the column
//         titles in row 0; SOBREAK 4 after each; at the end break 3 (the
//         next section number, made current first) or 2.
//
// Each column keeps a cursor into its chain: the first record at or after
// some row and the row of the record before it. A cursor serves a position
// whose row is past that row; any other (the host went back) restarts the
// chain at the column's first record. So the SaveData's row, column and
// section are the whole place.
#pragma once

#include <array>
#include <cstdint>

#include "sf/frame.hpp"
#include "sf/readers.hpp"
#include "sheet/records.hpp"

namespace profplan {

#pragma pack(push, 1)
struct Save {
  uint32_t position;   // the reader's position (tell and seek)
  uint16_t row;        // the walk's next position
  uint16_t column;
  uint16_t section;
  uint8_t nextColumn;  // the last cell delivered
  uint16_t nextRow;
};
#pragma pack(pop)
static_assert(sizeof(Save) == 13);

inline constexpr uint16_t kFileId = 1413;
inline constexpr int kColumns = 256;
inline constexpr uint32_t kNone = 0xFFFFFFFFu;
inline constexpr int32_t kEndRow = 0x7FFFFFFF;
inline constexpr size_t kRowTitleMax = 36;
inline constexpr size_t kColumnTitleMax = 101;
inline constexpr size_t kTextMax = 251;
inline constexpr size_t kSheetTitleMax = 35;
// The walk covers at most max(floor, per byte x the file's size) positions
// over all sections, shared out evenly.
inline constexpr uint32_t kPositionFloor = 25000;
inline constexpr uint32_t kPositionsPerByte = 16;

enum : uint16_t {
  kEndHeader1 = 1,
  kSettings = 2,
  kEndHeader3 = 3,
  kFirst = 6,
  kRowTitle = 10,
  kColumnRecord = 14,
  kColumnRecord2 = 15,
  kNumber17 = 17,
  kCellFormat = 18,
  kNumber19 = 19,
  kNumber20 = 20,
  kText = 21,
  kCheck = 23,
  kSheetTitle = 24,
  kDefaults = 25,
};

constexpr bool IsCellRecord(uint16_t t) { return t >= kNumber17 && t <= kText; }
constexpr bool IsNumber(uint16_t t) { return t == kNumber17 || t == kNumber19 || t == kNumber20; }

inline constexpr sf::FileType kFileTypes[] = {
    {kFileId, FILECLASS_SPREADSHEET, "PFS:Professional Plan"},
};

using Header = sheet::RecordHeader;

// The private record reader over the host file (read sizes 512 while the
// header area is scanned, 64 for a column title, 32 otherwise).
class Reader {
 public:
  void Attach(HostFile* file, uint32_t dataSize);
  void Use(uint16_t readSize) { buffer_.size = readSize; }
  int Byte() { return sf::PrivateBufferGetByte(buffer_); }
  uint16_t Word() { return sf::GetBufferedWordLittleEndian(buffer_); }
  uint32_t Tell() const { return sf::PrivateBufferTell(buffer_); }
  bool Seek(uint32_t position);
  uint32_t dataSize() const { return dataSize_; }
  // The header at `position`; false past the data.
  bool HeaderAt(uint32_t position, Header& h);
  // Up to n bytes of the record's body, zeros past it; the number it holds.
  uint32_t Body(const Header& h, uint8_t* out, uint32_t n);

 private:
  sf::PrivateBuffer buffer_;
  uint32_t dataSize_ = 0;
  std::array<uint8_t, 512> bytes_{};
};

// The chain of one column's records: the record at `position` (of row
// `row`, kEndRow at the chain's end) is the first not yet passed; `before`
// is the row of the last record passed (-1 at the chain's start).
struct Cursor {
  uint32_t position = kNone;
  int32_t row = kEndRow;
  int32_t before = -1;
};

struct Styles {
  uint32_t dayPart = 0x00000100;
  uint32_t datePart = 0x00214000;
  uint16_t dateOrder = 0x688;
  uint16_t timeOrder = 0x4000;
  uint32_t timePart = 0x00020000;
};

struct Tables {
  int32_t section = -1;  // the section they are for
  std::array<uint8_t, kColumns> widths{};
  std::array<uint16_t, kColumns> formats{};
  std::array<uint32_t, kColumns> columnRecord{};  // its first description, or kNone
  std::array<uint32_t, kColumns> firstCell{};     // its first cell record, or kNone
  std::array<int32_t, kColumns> lastRow{};        // its last row with a cell, or -1
  std::array<Cursor, kColumns> cursors{};
};

struct State {
  Reader reader;
  Styles styles;
  uint16_t defaultFormat = 64;
  uint8_t defaultWidth = 6;
  uint8_t rowTitleWidth = 6;
  uint16_t highestRow = 0;
  uint16_t highestColumn = 0;
  uint16_t highestSection = 0;
  uint16_t walkLastRow = 0;  // the rows each section's walk covers
  uint32_t firstRowTitle = kNone;
  uint32_t firstColumnRecord = kNone;
  uint32_t firstCellRecord = kNone;  // where the header area ended
  std::array<uint8_t, 256> section0Widths{};
  std::array<uint16_t, 256> section0Formats{};
  Tables tables;
  Cursor titleCursor;  // the row titles, for the cells' formats outside section 0
  uint8_t sheetTitle[kSheetTitleMax + 1] = {};
  size_t sheetTitleLength = 0;
  uint8_t text[256] = {};
};

using Doc = sf::Doc<Save, State>;

int16_t Open(Doc& d, OpenInfo* info);
int16_t Section(Doc& d);
int16_t Read(Doc& d);
int16_t Tell(Doc& d);
int16_t Seek(Doc& d);

// What a format word asks for.
struct Format {
  bool fill = false;
  uint8_t fillChar = '-';
  uint16_t align = SO_CELLALIGN_LEFT;  // of texts
  SoNumberFormat number{};             // of numbers
};
Format FormatOf(uint16_t word, const Styles& styles);

}  // namespace profplan
