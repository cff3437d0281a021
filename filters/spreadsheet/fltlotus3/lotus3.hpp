// Lotus release 3 to 5 worksheets: files of 16-bit little-endian records
// (type, body length, body) holding up to 256 sheets, then the charts.
//
// The open checks the BOF and pre-scans the records before the first cell
// (defaults, widths, dimensions, styles, sheet names, row records, charts).
// Everything it learns stays put; the reading position lives in the
// SaveData. The first sheet section walks the row records once and hands the
// host one index entry per linear row (rows counted over all sheets): the
// position of the row record that gives the row's formats.
//
// Reading a sheet is a walk over the cell positions, row by row:
//
//   Read: SOGETCOLUMNRANGE; the held index block again (LoadIndexBlock),
//         the current row's formats (LoadRowFormats)
//     position in the host's range?
//       found cell behind the position ──> FindNextCell: the first cell at
//            or after the position inside the range (put back); none, a
//            later sheet or the end ──> EndSheet
//       position is the found cell ──> ReadCell ──> SOEMITCELL / text
//       else ──> an empty cell
//     Advance (a new row counts the linear row on and loads its formats),
//     then SOBREAK 4 (a stop keeps the next position)
//   EndSheet: the next sheet (break 3), else the first chart (break 3),
//         else break 2.
//
// The reader keeps two 512-byte buffers over the host file: one for the
// records before the first cell, one for the cells, so that fetching a row
// record while reading cells leaves the buffered cells in place.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "chartkit/chartkit.hpp"
#include "chartmodel.hpp"
#include "sf/frame.hpp"
#include "sf/readers.hpp"
#include "sheet/records.hpp"

namespace lotus3 {

#pragma pack(push, 1)
struct Save {
  uint32_t position;     // the reader's position (tell and seek)
  uint32_t linearRow;    // the current row counted over all sheets
  uint16_t block;        // the index block held, kNoBlock none
  uint8_t kind;          // 1 sheet, 6 chart
  uint16_t row;          // position of the walk
  uint16_t column;
  uint16_t foundRow;     // the cell the finder found (column kNoCell: none)
  uint16_t foundColumn;
  uint16_t sheet;
  uint16_t charts;       // chart records found by the open
  uint16_t nextChart;
  uint16_t chartStep;    // how far a chart's drawing got
};
static_assert(sizeof(Save) == 27);

#pragma pack(pop)

inline constexpr uint16_t kNoCell = 0xFFFF;
inline constexpr uint16_t kNoBlock = 0xFFFF;
inline constexpr uint8_t kSheetKind = 1;
inline constexpr uint8_t kChartKind = 6;
inline constexpr int kSheets = 256;
inline constexpr int kColumns = 256;
inline constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

// The row index covers 256 sheets of 8192 rows (the format's limit) in
// 32768 blocks of 64, numbered by a 16-bit word; rows beyond have none.
inline constexpr uint32_t kIndexRows = 256u * 8192u;

// The walk of one sheet covers at most max(floor, per byte x document size)
// positions, shared out over the sheets: a few cells far apart must not
// turn a small file into millions of empty cells. (A cell record takes 8
// bytes or more, so one position a byte leaves room for a sheet whose
// cells are spread out.)
inline constexpr uint32_t kPositionFloor = 25000;
inline constexpr uint32_t kPositionsPerByte = 1;

// Chart table: positions of the chart records, grown 128 at a time.
inline constexpr uint32_t kChartGrowth = 128;
inline constexpr uint32_t kMostCharts = 0xFFFF;

// Label records are cut to this many bytes of body; a NUL follows.
inline constexpr uint32_t kLabelBytes = 516;

enum : uint16_t {
  kBof = 0x00,
  kEof = 0x01,
  kPassword = 0x02,
  kDefaultWidth = 0x06,
  kWindowRecord = 0x07,
  kChartSettingsA = 0x0A,
  kChart = 0x11,
  kChartSettingsB = 0x12,
  kRowRecord = 0x13,
  kErrorCell = 0x14,
  kNaCell = 0x15,
  kLabel = 0x16,
  kNumber = 0x17,
  kSmallNumber = 0x18,
  kFormula = 0x19,
  kStringResult = 0x1A,
  kExtra = 0x1B,
  kDimensions = 0x1F,
};
enum : uint16_t { kStyleTable = 4070, kAttributeTable = 4080, kSheetName = 14000 };

inline constexpr uint16_t kRelease3 = 1403;
inline constexpr uint16_t kRelease45 = 1421;

inline constexpr sf::FileType kFileTypes[] = {
    {kRelease3, FILECLASS_SPREADSHEET, "Lotus 1-2-3 Release 3"},
    {kRelease45, FILECLASS_SPREADSHEET, "Lotus 1-2-3 Windows Release 4 or 5"},
};
struct Types {
  static constexpr const auto& kFileTypes = lotus3::kFileTypes;
};

using Header = sheet::RecordHeader;

// The two-buffer reader.
class Reader {
 public:
  void Attach(HostFile* file);
  // Positions from here on are served by the second buffer.
  void SetBoundary(uint32_t position) { boundary_ = position; }
  int Byte() { return sf::PrivateBufferGetByte(*use_); }
  uint16_t Word() {
    return sf::GetRecordWordLittleEndian([this] { return Byte(); });
  }
  uint32_t Tell() const { return sf::PrivateBufferTell(*use_); }
  bool Seek(uint32_t position);
  // The next record header; false at the end of the data.
  bool ReadHeader(Header& h) { return sheet::ReadRecordHeader(*this, h); }
  // Up to n bytes of the record's body from the reader's place, zeros past
  // its end; the reader is then at the record's end.
  void ReadBody(const Header& h, uint8_t* out, uint32_t n) { sheet::ReadRecordBody(*this, h, out, n); }

 private:
  void Prepare(sf::PrivateBuffer& b, uint8_t* bytes, HostFile* file);
  sf::PrivateBuffer head_;
  sf::PrivateBuffer cells_;
  sf::PrivateBuffer* use_ = &head_;
  uint32_t boundary_ = UINT32_MAX;
  std::array<uint8_t, 512> headBytes_{};
  std::array<uint8_t, 512> cellBytes_{};
};

// One entry of the row format table.
struct RowFormat {
  uint8_t format = 0x7F;  // format byte; 0x7F and 0xFF: the default format
  uint8_t align = 4;      // 0 left, 1 right, 2 center, 4 general
  uint8_t colour = 0;     // negative numbers in colour
  uint8_t style = 0;      // SoCellAttr bits
};

struct Style {
  uint8_t align = 4;
  uint8_t attr = 0;
};

struct State {
  Reader reader;
  uint16_t fileId = kRelease3;
  uint32_t dataSize = 0;

  // From the BOF.
  uint16_t lastRow = 0;
  uint16_t lastSheet = 0;
  uint16_t lastColumn = 0;
  uint8_t charSet = 0;
  uint8_t flags = 0;  // 0x04: every sheet's widths from the first window record, sheet 0's default format

  bool dimensionsPresent = false;
  std::array<uint8_t, kSheets> defaultWidth{};
  std::array<uint8_t, kSheets> defaultFormat{};
  std::array<uint16_t, kSheets> sheetLastColumn{};
  std::array<uint16_t, kSheets> sheetLastRow{};
  std::array<int32_t, kSheets> namePosition{};  // first 0x1B 14000 record per sheet
  std::array<uint32_t, kSheets + 1> sheetStart{};  // first linear row of each sheet

  uint32_t firstCell = 0;
  int32_t firstWindow = -1;
  int32_t windowCursor = -1;  // where the next sheet looks for its window record
  int32_t firstRowRecord = -1;
  int32_t firstChartSettings = -1;

  // Chart table, freed at close.
  HGLOBAL16 chartHandle = 0;
  uint32_t chartCapacity = 0;

  // Row index.
  bool indexBuilt = false;  // the first sheet section walked the row records
  bool indexExists = false; // and stored at least one block
  SoIndexBlock block{};
  std::array<RowFormat, kColumns> rowFormats{};

  std::array<Style, 256> styles{};
  std::array<uint8_t, 256> attributes{};

  uint32_t positionsPerSheet = 0;
  uint8_t text[kLabelBytes + 1] = {};

  // Drawing records of a chart, set again before each use.
  struct Chart {
    SoLogFont font{};
    chartkit::Pen pen;
    chartkit::Brush brush;
    double x = 0;   // the value of the last cell read
    int32_t v = 0;  // and its scaled value
    uint32_t sliceMask = 0;
    uint32_t formatRow = UINT32_MAX;  // the linear row whose formats are loaded
    std::array<chartkit::Point32, 256> points{};
    // The cell records of the file, gathered once per chart section (at
    // most kMostCachedCells); the walks over the cells use them in place
    // of the file. Not complete: the walks read the file.
    struct CachedCell {
      uint32_t position;
      uint16_t row;
      uint8_t sheet;
      uint8_t column;
      uint8_t type;
      bool special;  // a 10-byte real that is not a number
      double x;
    };
    std::vector<CachedCell> cells;
    bool cellsComplete = false;
  } chart;

  // Column count and last column of a sheet.
  uint16_t LastColumnOf(uint16_t sheet) const {
    return dimensionsPresent && sheet < kSheets ? sheetLastColumn[sheet] : lastColumn;
  }
  uint32_t RowsOf(uint16_t sheet) const {
    return (dimensionsPresent && sheet < kSheets ? uint32_t{sheetLastRow[sheet]} : uint32_t{lastRow}) + 1;
  }
  uint8_t DefaultFormatOf(uint16_t sheet) const {
    return (flags & 0x04) != 0 || sheet >= kSheets ? defaultFormat[0] : defaultFormat[sheet];
  }
};

using Doc = sf::Doc<Save, State, ChartModel>;

// Little-endian words of a body read into bytes.
inline uint16_t WordAt(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

inline bool IsCellRecord(uint16_t type) { return type >= kErrorCell && type <= kStringResult; }

int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info);
void Close(Doc& d);
int16_t Section(Doc& d);
int16_t Read(Doc& d);

// Chart table access (positions of chart records in file order).
uint32_t ChartPosition(const State& s, uint16_t chart);

// Row index (rows.cpp).
void BuildRowIndex(Doc& d);
void LoadRowFormats(Doc& d);
// Parses a kind-0 row record's column entries into the row format table.
void ParseRowEntries(State& s, const uint8_t* body, uint32_t length);

// Cells (cells.cpp).
// The number format of a row format entry (the default format in place of
// 0x7F and 0xFF); `special` gets the special code of class 7, or -1.
SoNumberFormat CellNumberFormat(const RowFormat& entry, uint8_t defaultFormat, int* special);
// Translates label text in place: [begin, end) of the record's bytes;
// gives the length of the result.
size_t TranslateText(uint8_t* text, size_t length, uint8_t charSet);
uint8_t Table1(uint8_t byte);
uint8_t Table2(uint8_t byte);
// Reads the cell at the reader (a record the finder found); 0 delivered.
void ReadCell(Doc& d);

}  // namespace lotus3
