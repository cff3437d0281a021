// Lotus 1-2-3 for OS/2 worksheets and chart files: 16-bit little-endian
// records (type, body length, body).
//
// The open checks the protection word of the file header and scans the
// file once for the places it needs later: the workbook record, the chart
// block, the first layout record, the first number-format record and the
// first cell record of every sheet. Cell records lie ordered by sheet, then
// column, then row.
//
// A sheet goes out column by column. Its section (Section) finds where each
// column's records begin (columnStarts) and sends the column list and the
// sheet information; the read then walks the host's rows of each column:
//
//   Read: SOGETCOLUMNRANGE; the cursor moves past the cell sent last
//         (Advance; a new column starts at its columnStarts entry)
//     FindCell from readPosition: records before the cursor are skipped,
//       the cell at the cursor is sent (SendRecord, or one run entry:
//       SendRunEntry), anything after it leaves an empty cell and the
//       reader in place
//     SOBREAK 4 (a stop keeps the cursor and readPosition in the SaveData)
//   past the last column ──> EndSheet: the next sheet (break 3), else the
//       first chart (break 3), else break 2.
//
// A run of cells stays the reading place until its last row is sent, so a
// stop inside a run re-enters it at the next row.
#pragma once

#include <array>
#include <cfenv>
#include <cstdint>

#include <unordered_map>
#include <vector>

#include "chartdesc.hpp"
#include "sf/frame.hpp"

namespace lotusos2 {

#pragma pack(push, 1)
struct Save {
  uint32_t readPosition;
  uint32_t columnPositions[256];
  uint8_t sectionType;  // 1 sheet, 6 chart
  uint16_t currentRow;  // 0xFFFF: the section's first read is still to come
  uint16_t currentColumn;
  uint16_t unused[2];
  uint16_t currentSheet;
  uint16_t lastRow;
  uint16_t lastColumn;  // 0xFFFF: the sheet has no column
  uint16_t chartFile;
  uint16_t chartIndex;
  uint16_t chartDone;
  uint16_t lastSeriesDrawn;
  uint16_t lastPointDrawn;
  uint16_t drawStage;
  uint16_t pieAngle;
  int32_t sheetDefaultWidth;
  int32_t sheetDefaultWidth2;
  uint8_t sheetDefaultBytes[2];
};
static_assert(sizeof(Save) == 1067);

#pragma pack(pop)

inline constexpr uint16_t kWorksheet = 1430;
inline constexpr uint16_t kChartFile = 1431;
inline constexpr uint8_t kSheetSection = 1;
inline constexpr uint8_t kChartSection = 6;
inline constexpr uint32_t kNone = 0xFFFFFFFFu;
inline constexpr uint16_t kNoColumn = 0xFFFF;
inline constexpr uint16_t kBeforeFirst = 0xFFFF;
inline constexpr uint32_t kHostLastRow = 32767;

enum : uint16_t {
  kFileHeader = 0x0100,
  kEndOfSheets = 0x0301,
  kCellRun = 0x0304,
  kLabelCell = 0x0305,
  kNumberCell = 0x0308,
  kNumberCell2 = 0x0309,
  kRanges = 0x0307,
  kRangeNames = 0x030A,
  kWorkbookInfo = 0x030B,
  kNumberFormat = 0x030D,
  kNumberFormat2 = 0x030E,
  kSheetLayout = 0x030F,
  kChartTail = 0x0310,
  kStringResult = 0x0317,
  kCustomFormat = 0x031A,
  kFormatsStart = 0x031B,
  kBlankCell = 0x031E,
  kChartsStart = 0x0321,
  kChartsEnd = 0x0322,
  kChartEntry = 0x0323,
  kChartMore = 0x0324,
  kSheetsMark = 0x0326,
  kEndOfCharts = 0x20FF,
};

inline constexpr sf::FileType kFileTypes[] = {
    {kWorksheet, FILECLASS_SPREADSHEET, "Lotus 1-2-3 OS/2 Release 2", CHARSET_PC},
    {kChartFile, FILECLASS_VECTOR, "Lotus 1-2-3 OS/2 Chart", CHARSET_PC},
};

inline bool IsCellRecord(uint16_t type) {
  return type == kCellRun || type == kLabelCell || type == kNumberCell || type == kNumberCell2 ||
         type == kStringResult || type == kBlankCell;
}
inline bool IsNumberFormat(uint16_t type) { return type == kNumberFormat || type == kNumberFormat2; }

struct Header {
  uint32_t start = 0;
  uint16_t type = 0;
  uint16_t length = 0;
  uint32_t Body() const { return start + 4; }
  uint32_t End() const { return start + 4 + length; }
};

// A cell address less one (sheet, column, row counted from 0; 0xFFFF for a
// word of 0 or past the end).
struct Address {
  uint16_t sheet = 0;
  uint16_t column = 0;
  uint16_t row = 0;
};

// One entry of the format cache: the key, the use stamp and the fields of
// the file's format entry.
struct Format {
  bool filled = false;
  uint16_t set = 0;
  uint16_t index = 0;
  uint32_t stamp = 0;
  uint16_t code = 0;
  uint16_t custom = 0;
  uint8_t textAlign = 0;
  uint8_t valueAlign = 0;
  uint8_t style = 0xFF;
};
inline constexpr int kCacheEntries = 31;

// Where the last run entry walked sits, so that the next row of the same
// run goes on from there (valid within one read).
struct RunPlace {
  uint32_t start = kNone;
  uint32_t offset = 0;   // body offset of the next entry
  uint32_t row = 0;      // row of the entry before it (first row - 1 at the start)
  bool first = true;
};

// A 4-byte range name 0x19, chart number, 'G', c of the name records, and
// a range of the range records.
struct RangeName {
  uint8_t chart = 0, c = 0;
  uint16_t id = 0;
};
struct Range {
  uint16_t id = 0;
  Address first, last;
};

// What the chart loader keeps beside the description: the chart's records
// (the chart data stream, gathered from its pieces), the value of every
// point of every series, and the worksheet's range names (read once).
// A 0x0323 record of the chart block: where it is, its first word and
// the word after it (the chart number in its low byte for settings).
struct ChartEntry {
  uint32_t start = 0;
  uint16_t length = 0;
  uint16_t kind = 0;
  uint16_t second = 0;
};

struct ChartWork {
  int32_t chart = -1;          // the chart index these belong to
  bool entriesRead = false;
  std::vector<ChartEntry> entries;
  std::vector<uint8_t> stream;
  std::vector<double> values;  // series x points
  uint16_t points = 0;
  // The first data-label record 0x200A of each series and point (series
  // << 16 | point): its text's offset in the stream and length.
  std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> dataLabels;
  SoLogFont font{};  // the drawing font
  // The description the last load gave and the damage it reported.
  ChartDescription cached{};
  int32_t cachedIndex = -1;
  uint32_t reports = 0, cachedReports = 0;
  bool namesRead = false;
  std::vector<RangeName> names;
  std::vector<Range> ranges;
};

struct State {
  uint16_t fileId = kWorksheet;
  uint32_t dataSize = 0;
  uint32_t p031B = kNone, p0326 = kNone, p0321 = kNone, p0310 = kNone, p030F = kNone, p030B = kNone;
  uint32_t firstCell = kNone, firstNumberFormat = kNone;
  std::array<uint32_t, 256> sheetStarts{};
  std::array<uint32_t, 256> columnStarts{};
  std::array<Format, kCacheEntries> cache{};
  uint32_t useCounter = 0;
  int32_t defaultWidth = 8000;
  int32_t defaultWidth2 = 0;
  uint8_t defaultBytes[2] = {};
  uint16_t lastSheet = 0;
  uint16_t allColumns = 1;  // 0: every sheet is column A only
  uint16_t chartCount = 0;
  // The current sheet's last column (kNoColumn: none), as its section
  // found it: a restored place's SaveData may come from before the section.
  uint16_t lastColumn = kNoColumn;
  RunPlace run;
  ChartWork chart;
  std::array<uint8_t, 65536 + 64> body{};
  std::array<uint8_t, 65536> text{};
};

using Doc = sf::Doc<Save, State, ChartDescription>;

// Record access (open.cpp).
int Byte(Doc& d);
uint16_t Word(Doc& d);
uint32_t Tell(Doc& d);
void Seek(Doc& d, uint32_t position);
// The header at the reader; false at the end of the data, a -1 word or a
// body running past the end of the file.
bool ReadHeader(Doc& d, Header& h);
// The first n bytes of the body (zeros past its end) into the body buffer;
// the reader is then at the record's end.
const uint8_t* ReadBody(Doc& d, const Header& h, uint32_t n);
Address AddressAt(const uint8_t* b);
inline uint16_t WordAt(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }
inline uint32_t LongAt(const uint8_t* b) { return WordAt(b) | (uint32_t{WordAt(b + 2)} << 16); }

// Floating-point handling around the chart work: the emulation attached,
// the environment kept and given back whatever a step left in it.
class FloatingPoint {
 public:
  FloatingPoint();
  ~FloatingPoint();
  FloatingPoint(const FloatingPoint&) = delete;
  FloatingPoint& operator=(const FloatingPoint&) = delete;
  bool Attached() const { return attached_; }

 private:
  bool attached_;
  std::fenv_t env_{};
};

// The drawing's progress words at the start of a chart: a place taken
// before the section's announcement brings them back as they are.
inline void ResetProgress(Save& v) {
  v.chartDone = 0;
  v.lastSeriesDrawn = 0xFFFF;
  v.lastPointDrawn = 0xFFFF;
  v.drawStage = 0;
  v.pieAngle = 0;
}

// From chartIndex on, the first chart that loads (chartIndex moves to it);
// false when none is left (chartIndex is then the chart count).
bool NextLoadableChart(Doc& d);

int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info);
int16_t Section(Doc& d);
int16_t Read(Doc& d);

// Formats (formats.cpp).
const Format* LookUpFormat(Doc& d, uint8_t set, uint8_t index);
// Display, flags, decimals or order of a value cell by its format code.
void ApplyFormat(Doc& d, const Format& f, SoValueCell& cell);
uint16_t TextAlignment(uint8_t code);
uint16_t ValueAlignment(uint8_t code, uint16_t before);
uint16_t StyleAttributes(uint8_t style);

// Cells (cells.cpp): the sheet branch of the read.
int16_t ReadSheet(Doc& d);

}  // namespace lotusos2
