// Classic WKS worksheets: Lotus-style files of 16-bit little-endian records
// (type, body length, body), from the Works, Quattro and 1-2-3 families.
//
// The reading position lives in the SaveData; everything else the open
// builds once (variant, flags, layout of the column word, position tables,
// format tables) and never changes while the document is read, but for the
// per-column tables of the column-major variants, which belong to one
// sheet and are built again for another (BuildSheetTables).
//
// A sheet section is read as a walk over the cell positions, row by row:
//
//   open ──> (row, column) = (0, 0), found = none, reader at the sheet's
//            first cell record (Open, PreScan, ScanCells)
//   Read: position in the host's range?
//     found cell behind the position ──> FindNextCell: reads on to the first
//            cell at or after the position inside the range; none left ──>
//            EndSheet (column-major variants: FindColumnCell, bycolumn.cpp)
//     position is the found cell ──> ReadCell (a formula whose value is
//            text answers 1 and the string record after it is read for the
//            same cell) ──> SOEMITCELL / SOEMITCELLTEXT
//     else ──> an empty cell
//   after a delivered cell: Advance, then SOBREAK 4 (a stop keeps the next
//            position and the reader where the finder left it)
//   EndSheet: the next sheet, its slot's first cell record (or the end of
//            the cells when its slot has none), SOBREAK 3; after the
//            highest sheet holding cells SOBREAK 2. The column-major
//            variants go to the next sheet holding cells, whose tables the
//            section builds.
#pragma once

#include <array>
#include <cstdint>

#include "sf/frame.hpp"
#include "sf/readers.hpp"
#include "sheet/records.hpp"
#include "sheet/sheet.hpp"

namespace classic {

#pragma pack(push, 1)
struct Save {
  uint32_t position;     // the reader's position (tell and seek)
  int16_t sheet;         // current sheet
  int16_t nextSheet;     // next sheet holding cells, -1 none
  uint16_t row;          // position of the walk
  uint16_t column;
  uint16_t foundRow;     // the cell the finder found (column kNoCell: none)
  uint16_t foundColumn;
  uint16_t lastRow;      // extent of the current sheet's cells
  uint16_t lastColumn;
  uint32_t firstCell;    // the current sheet's first cell record
};
#pragma pack(pop)
static_assert(sizeof(Save) == 24);

inline constexpr uint16_t kNoCell = 0xFFFF;

enum Variant : uint16_t {
  kPlain = 1,
  kWindow = 2,
  kExtended = 4,
  k3d = 8,
  kQuattro = 16,
  kQuattroPro = 32,
  kWorksWin = 0x84,
  kWorks3 = 1426,
};
inline constexpr uint16_t kWorksRecords = 0x04;  // 0x54xx records (4, 0x84)
inline constexpr uint16_t kWorksNaming = 0x80;   // column titles from names (0x84, 1426)

inline bool ColumnMajor(uint16_t variant) { return variant == kQuattro || variant == kQuattroPro; }
inline bool WideCellHeader(uint16_t variant) { return variant == kWorks3 || variant == kQuattroPro; }

// Record types.
enum : uint16_t {
  kBof = 0x00,
  kEof = 0x01,
  kRange = 0x06,
  kWindowRecord = 0x07,
  kColumnWidth = 0x08,
  kHiddenColumn = 0x0A,
  kName = 0x0B,
  kBlank = 0x0C,
  kInteger = 0x0D,
  kNumber = 0x0E,
  kLabel = 0x0F,
  kFormula = 0x10,
  kWindow1 = 0x32,
  kString = 0x33,
  kSheetLayout = 0x5F,
  kWidths3d = 0x60,
  kQuattroFormatList = 0xC9,
  kQuattroStyle = 0xD8,
  kQuattroNameEnd = 0xDD,
  kQuattroSheetName = 0xDE,
  kQuattroWidths = 0xE2,
  kQuattroFormatEnd = 0xE8,
  kSheetFlag = 0xF3,
  kWorksExtendedFormat = 0x5402,
  kWorksVersion = 0x5405,
  kWorksCellsEnd = 0x5417,
  kWorksWinBof = 0x5420,
  kWorksHighCharacters = 0x5425,
  kWorksFont = 0x5456,
  kWorksFormat = 0x545A,
  kWorksValue = 0x545B,
  kWorksSkipBlock = 0x5464,
  kWorks3Bof = 0x54FF,
  kWorks3DbBof = 0xFF,
};

inline constexpr int kSlots = 256;
inline constexpr uint16_t kColumnReadSize = 32;  // bytes a fill once a column-major file is open
inline constexpr int32_t kRowBefore = -1;
inline constexpr int32_t kRowNone = INT32_MAX;

// The walk of one sheet covers at most max(floor, per byte x document size)
// positions, shared out over the sheets.
inline constexpr uint32_t kPositionFloor = 25000;
inline constexpr uint32_t kPositionsPerByte = 2;

// The file types, in the order the host is told them.
inline constexpr sf::FileType kFileTypes[] = {
    {1401, FILECLASS_SPREADSHEET, "Lotus 1-2-3 Release 1"},
    {1402, FILECLASS_SPREADSHEET, "Lotus 1-2-3 Release 2"},
    {1400, FILECLASS_SPREADSHEET, "Symphony 1.0"},
    {1407, FILECLASS_SPREADSHEET, "MS Works Spreadsheet"},
    {1204, FILECLASS_DATABASE, "MS Works Database"},
    {1408, FILECLASS_SPREADSHEET, "VP-Planner"},
    {1409, FILECLASS_SPREADSHEET, "Mosaic Twin"},
    {1412, FILECLASS_SPREADSHEET, "Quattro"},
    {1411, FILECLASS_SPREADSHEET, "Quattro Pro"},
    {1416, FILECLASS_SPREADSHEET, "Generic WKS format"},
    {1418, FILECLASS_SPREADSHEET, "MS Works/Win Spreadsheet"},
    {1216, FILECLASS_SPREADSHEET, "MS Works/Win Database"},
    {1426, FILECLASS_SPREADSHEET, "MS Works/Win SS 3"},
    {1220, FILECLASS_SPREADSHEET, "MS Works/Win DB 3"},
    {1428, FILECLASS_SPREADSHEET, "Quattro Pro 5.0"},
};
// The row an unknown FileId takes.
inline constexpr size_t kGenericRow = 9;
struct Types {
  static constexpr const auto& kFileTypes = classic::kFileTypes;
};

// One entry of the Works 3 format table.
struct Works3Format {
  uint8_t style;
  uint8_t align;
  uint8_t formatClass;
  uint8_t detail;
};

using Header = sheet::RecordHeader;

// A cell of a sheet whose cells are not stored row by row: where it is
// and where its record starts.
struct IndexEntry {
  uint16_t row;
  uint16_t column;
  uint32_t position;
};

struct State {
  sf::PrivateBuffer buffer;
  std::array<uint8_t, 512> bytes{};
  sf::FilterStream* fs = nullptr;
  HostFile* mn0 = nullptr;
  uint32_t dataSize = 0;

  uint16_t variant = 0;
  bool translate = true;
  bool lengthPrefixed = false;
  bool worksDatabase = false;  // first record 0xFF
  bool widthsFromRecords = true;
  uint16_t defaultWidth = 9;
  uint8_t defaultFormat = 0x71;  // general
  int16_t highestSheet = 0;
  uint16_t sheetMask = 127;
  uint16_t columnMask = 255;
  uint16_t shift = 8;
  uint16_t sheetsPerSlot = 1;
  int32_t widthPosition = -1;
  int32_t namePosition = -1;
  int32_t formatListPosition = -1;
  uint16_t nameCount = 0;
  uint32_t endOfCells = 0;  // where the scan of the cells stopped
  std::array<int32_t, kSlots> slotFirst{};
  std::array<uint16_t, kSlots> slotLastRow{};
  std::array<uint16_t, kSlots> slotLastColumn{};
  // Slots whose cells are not all in row order: their sheets are read
  // through an index of their cells, sorted by row and column.
  std::array<bool, kSlots> slotUnordered{};
  HGLOBAL16 indexHandle = 0;
  IndexEntry* index = nullptr;
  uint32_t indexCount = 0;
  int16_t indexSheet = -1;    // the sheet the index holds
  bool indexFailed = false;   // it could not be allocated
  // Column-major variants: per column the next cell's position and rows
  // (kRowBefore: not read yet; kRowNone: no cell left), and the sheet the
  // per-column tables are built for, with the extent and first cell found.
  std::array<int32_t, kSlots> nextCell{};
  std::array<int32_t, kSlots> nextRow{};
  std::array<int32_t, kSlots> previousRow{};
  int16_t tablesSheet = -1;
  Save tablesSave{};
  // What the records before the first cell give the first sheet: its name
  // and its first width record (Quattro Pro).
  char firstSheetName[24] = {};
  int32_t firstWidthPosition = -1;
  char sheetName[24] = {};
  uint8_t label[261] = {};
  uint32_t positionsPerSheet = 0;  // cap on the positions a sheet's walk covers

  // Format tables, freed at close.
  HGLOBAL16 works3Handle = 0;
  Works3Format* works3 = nullptr;
  uint16_t works3Count = 0;
  HGLOBAL16 styleHandle = 0;
  uint8_t* styles = nullptr;  // 4 bytes per 0xD8 record
  uint16_t styleCount = 0;
  HGLOBAL16 formatHandle = 0;
  uint8_t* formats = nullptr;  // 5 bytes per 0xC9 record
  uint16_t formatCount = 0;

  // The private reader.
  int Byte() { return sf::PrivateBufferGetByte(buffer); }
  uint16_t Word() { return sf::GetBufferedWordLittleEndian(buffer); }
  uint32_t Tell() const { return sf::PrivateBufferTell(buffer); }
  bool Seek(uint32_t position);
  // The next record header; false at the end of the data.
  bool ReadHeader(Header& h);
  // Up to n bytes of the record's body from the reader's place, zeros past
  // its end; the reader is then at the record's end.
  void ReadBody(const Header& h, uint8_t* out, uint32_t n);

  uint16_t Slot(uint16_t columnWord) const {
    return ColumnMajor(variant) ? static_cast<uint16_t>(columnWord & columnMask)
                                : static_cast<uint16_t>(columnWord >> 8);
  }
  uint16_t SlotOfSheet(int16_t sheet) const {
    return static_cast<uint16_t>(((static_cast<uint32_t>(static_cast<uint16_t>(sheet)) << shift) >> 8) & 0xFF);
  }
  int16_t SheetOf(uint16_t columnWord) const {
    return static_cast<int16_t>((columnWord >> shift) & sheetMask);
  }
  uint16_t ColumnOf(uint16_t columnWord) const { return static_cast<uint16_t>(columnWord & columnMask); }
};

using Doc = sf::Doc<Save, State>;

// The cell header: where the cell is and its format.
struct CellHeader {
  uint16_t columnWord = 0;
  uint16_t row = 0;
  uint16_t format = 0;  // format byte, or format index word
  uint8_t size = 5;
};

// Little-endian words and dwords of a body read into bytes.
inline uint16_t WordAt(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }
inline uint32_t DwordAt(const uint8_t* b) { return WordAt(b) | (uint32_t{WordAt(b + 2)} << 16); }

inline bool IsCellRecord(uint16_t type) {
  return (type >= kInteger && type <= kFormula) || type == kString || type == kWorksValue;
}
// Reads a cell header from the record's body (bounded by it).
CellHeader ReadCellHeader(State& s, const Header& h);

int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info);
// Column-major variants: the per-column tables, extent, first cell, next
// sheet (and in Quattro Pro the name and widths) of the current sheet, from
// a scan that starts at the SaveData's first cell. The reader's place is
// kept.
void BuildSheetTables(Doc& d);
// SFSTREAMSEEK: the tables of the restored sheet, then the reader at the
// SaveData's position.
bool SeekTo(Doc& d);
// The next-cell finder of the column-major variants: the first cell at or
// after the walk's position whose column lies in the range, the reader at
// its record; -1 when none is left.
int FindColumnCell(Doc& d, sheet::ColumnRange range);
void FreeIndex(State& s);
int16_t Section(Doc& d);
int16_t Read(Doc& d);
void Close(Doc& d);

// The format of a cell: number format, attributes.
struct CellFormat {
  SoNumberFormat number{};
  uint16_t attr = 0;
  bool hasSpecial = false;
};
// The special code of a Lotus format byte of class 7 (0x7F and 0xFF: the
// default format's), or -1.
int SpecialCode(uint8_t formatByte, uint8_t defaultFormat, uint16_t variant);
// The number format of a Lotus format byte (0x7F and 0xFF: the default), or
// of a special code when one is given (not -1).
SoNumberFormat LotusFormat(uint8_t formatByte, uint8_t defaultFormat, uint16_t variant, int special);
// The special code a Works extended-format word gives, or -1; classes 0 to
// 4 give a format byte in `formatByte` instead.
int ExtendedSpecial(uint16_t word, int* formatByte);
// The number format of a Works 3 format table entry.
SoNumberFormat Works3NumberFormat(const Works3Format& entry, bool percentScaled);
// Label bytes 0x80 to 0xFF in the PC character set (0xFF: dropped).
uint8_t TranslateHigh(uint8_t byte);

}  // namespace classic
