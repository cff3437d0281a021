// First Choice spreadsheets. Little-endian words; a marker t is the byte t
// and then 0xFA.
//
//   8     0C 'J' 'E' 'D'
//   22    column records, 24 last column, 26 last row, 28 text entries - 1
//   30    version (above 6: cell entries of 14 bytes, else 12)
//   292   last column and last row again (the larger counts)
//   296   default column width
//   512   marker 0, then the column table (10 bytes per column: width,
//         a byte, the heading's length, 6 bytes)
//   marker 2 the column headings; marker 1 the row table (6 bytes per row:
//         2 bytes, the heading's length, 2 bytes); marker 2 the row headings
//   marker 3 column records: column, group count n, then n groups of
//         10 bytes and 16 cell entries, the flagged entries' extra data
//   marker 5 text entries (8 bytes: column, row, record length, 2 bytes)
//   marker 6 text records (length word, characters)
//
//   Open ──> header checked (-2), sizes; nothing scanned yet
//   Section: Scan() once per open: widths, the areas, and one index entry
//            per column and group of 16 rows stored in blocks of 64
//            (SOSTOREINDEXBLOCK); the column list
//   Read: row by row; LocateCell() finds a position's heading, number
//         entry (its group fetched through SOLOADINDEXBLOCK) or text
//         record; SOBREAK 4 after each cell, SOBREAK 2 after the last row.
//
// The SaveData is the whole place of the walk (row, column, the text and
// row-heading cursors): tell and seek keep nothing.
#pragma once

#include <array>
#include <cstdint>

#include "sf/frame.hpp"
#include "sf/readers.hpp"

namespace firstchoice {

#pragma pack(push, 1)
struct Save {
  uint16_t row;
  uint16_t column;
  uint16_t textIndex;      // the text cursor's entry; kNoCursor before the scan set it
  uint32_t textPosition;   // its text record
  uint16_t textRow;        // row and column of that entry
  uint16_t textColumn;
  uint16_t rowHeading;     // the next row heading's index; kNoCursor: not known
  uint32_t rowHeadingPosition;
};
#pragma pack(pop)
static_assert(sizeof(Save) == 20);

inline constexpr uint16_t kFileId = 1414;
inline constexpr uint16_t kNoCursor = 0xFFFF;
inline constexpr uint16_t kLastColumnCap = 768;  // widths of columns 0 to 768
inline constexpr uint16_t kWidthMin = 6;
inline constexpr uint16_t kWidthMax = 20;
inline constexpr uint32_t kColumnTable = 514;
inline constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
inline constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
inline constexpr size_t kTextMax = 240;
inline constexpr size_t kHeadingParts = 5;
inline constexpr size_t kHeadingPartMax = 20;
// The walk covers at most max(floor, per byte x the file's size) positions
// (rows cut to that), so that a header cannot turn a small file into
// millions of empty cells.
inline constexpr uint32_t kPositionFloor = 25000;
inline constexpr uint32_t kPositionsPerByte = 16;

inline constexpr sf::FileType kFileTypes[] = {
    {kFileId, FILECLASS_SPREADSHEET, "First Choice (Spreadsheet)"},
};

// The plug-in's reads through a private buffer over the stream's host file;
// the read size is set for each kind of access.
enum class Access : uint16_t { Scan = 512, Text = 64, Entry = 16, Table = 4 };

class Reader {
 public:
  void Attach(HostFile* file, uint32_t dataSize);
  void Use(Access a) { buffer_.size = static_cast<uint16_t>(a); }
  int Byte() { return sf::PrivateBufferGetByte(buffer_); }
  uint16_t Word() { return sf::GetBufferedWordLittleEndian(buffer_); }
  uint32_t Tell() const { return sf::PrivateBufferTell(buffer_); }
  bool Seek(uint64_t position);
  bool Skip(uint64_t count) { return Seek(uint64_t{Tell()} + count); }
  bool AtEnd() const { return Tell() >= dataSize_; }
  uint32_t dataSize() const { return dataSize_; }
  // The marker t (t, 0xFA) at the reader's place.
  bool Marker(uint8_t t);

 private:
  sf::PrivateBuffer buffer_;
  uint32_t dataSize_ = 0;
  std::array<uint8_t, 512> bytes_{};
};

struct State {
  Reader reader;
  bool scanned = false;
  uint16_t lastColumn = 0;    // capped at kLastColumnCap
  uint16_t lastRow = 0;       // of the file's layout
  uint16_t walkLastRow = 0;   // the rows the walk covers
  int32_t groups = 1;         // G: groups of 16 rows per column
  uint32_t entrySize = 12;
  uint8_t defaultWidth = kWidthMin;
  int32_t textEntries = 0;    // 0: none
  std::array<uint8_t, kLastColumnCap + 1> widths{};
  // Where the column heading of column c starts, from the start of the
  // column headings (columns 0 to lastColumn + 1).
  std::array<uint32_t, kLastColumnCap + 2> columnHeadingAt{};
  // Areas, 0 when the scan did not reach them.
  uint32_t columnHeadings = 0;
  uint32_t rowTable = 0;
  uint32_t rowHeadings = 0;
  uint32_t textEntryTable = 0;
  uint32_t textRecords = 0;
  // The index block loaded.
  uint32_t blockNumber = kNoBlock;
  SoIndexBlock block{};
  uint8_t text[kTextMax] = {};
};

using Doc = sf::Doc<Save, State>;

int16_t Open(Doc& d, OpenInfo* info);
int16_t Section(Doc& d);
int16_t Read(Doc& d);

// The number style byte of a cell entry's first bytes: flag, decimals and,
// in 14-byte entries, the date/time byte (0 in 12-byte ones).
uint8_t StyleByte(uint8_t flag, uint8_t decimals, uint8_t dateTime, bool longEntry);
// The number format of a style byte (numbers are right aligned).
SoNumberFormat FormatOf(uint8_t style);

}  // namespace firstchoice
