// Excel worksheets, workbooks and chart documents: records of a 16-bit
// type and a 16-bit body length, little-endian, from the document itself
// (levels 2 to 4 and their charts) or from the "Book" stream of a compound
// file (level 5 workbooks: the globals, then one substream per sheet).
//
// Everything a read resumes from lives in the SaveData (position, current
// cell, pending record, MULRK progress, sheet number, embedded-chart
// counters); the open builds the rest once (XF table, date system,
// reference mode, OLE size) and the sheet stepping keeps the current
// sheet's name, default width and width records for its section.
//
// A worksheet section is a walk over the cell positions, row by row:
//
//   open / StepSheet ──> state 1, reader at the sheet's first cell record
//   Read (ReadSheet):
//     state 1 ──> NextCellRecord: the next cell record in the host's range
//                 (state 2, pending row and column) or the EOF (state 3);
//                 chart substreams met on the way are recorded and passed
//     state 2, pending record at the position ──> DeliverPending (a MULRK
//                 stays pending until its last entry; a text-result
//                 FORMULA reads the STRING after it)
//     state 2, pending record ahead ──> an empty cell
//     state 2, pending record behind the position or outside the range ──>
//                 passed (one MULRK entry at a time)
//     after a delivered cell: Advance, SOBREAK 4 (a stop keeps the next
//                 position)
//     state 3 ──> FinishSheet: the row begun is padded inside the range
//                 (resumable), then EndOfSection: the next embedded chart,
//                 the next sheet (level 5) or the end of the document
//   The host range empty, or the walk over its position budget ──> the
//   records are passed to the EOF (charts still recorded) and EndOfSection
//   runs without padding.
//
// A chart section (a chart document, a level-5 chart sheet, or a chart
// embedded in a worksheet) reads its records into a chart model, draws the
// legend, the chart (one break per item, see chartdraw.cpp) and its text
// boxes, and then ends as a worksheet does (EndOfSection); chart.cpp draws
// its states.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chartmath.hpp"
#include "sf/frame.hpp"
#include "sf/hostif.h"
#include "sf/platform.h"

namespace excel {

#pragma pack(push, 1)
struct Save {
  uint32_t position;       // the reader's position (SFSTREAMTELL / SFSTREAMSEEK)
  uint32_t consumed;       // bytes read of the current record's body
  uint8_t chartPhase;      // chart reading phase
  uint16_t chartGroup;     // chart-group marker
  uint16_t row;            // position of the walk
  uint16_t column;
  uint16_t docType;        // document type of the current sheet's BOF (16 worksheet, 32 chart)
  uint16_t sheet;          // current sheet number (level 5, from 1)
  uint16_t lastColumn;     // last column of the walk (DIMENSIONS, inclusive)
  uint16_t pendingRow;     // the cell record waiting to be delivered
  uint16_t pendingColumn;
  uint16_t recordType;     // the current record: type and body length
  uint16_t recordLength;
  uint16_t lastXf;         // XF index of the last cell (level 2: its attribute bits)
  uint16_t attr;           // SoCellAttr of the last cell
  uint16_t align;          // SoCellAlign of the last cell
  uint16_t formatIndex;    // number-format index of the last cell
  uint16_t state;          // kNone, kReadNext, kPending, kEnded
  uint16_t bufferCount;    // the reader, as SFSTREAMTELL found it
  uint16_t bufferIndex;
  uint32_t bufferPosition;
  uint16_t mulrkCount;     // entries of the pending MULRK, and the next one
  uint16_t mulrkNext;
  uint16_t chartsStarted;  // embedded charts shown (or being shown) so far
  uint16_t chartsFound;    // embedded charts recorded so far
  uint16_t showingChart;   // 1 while an embedded chart is shown
  uint32_t firstCell;      // first cell record of the current sheet
  uint16_t drawProgress;   // items of the chart drawn so far (0xFFFF: nothing to draw)
  uint16_t drawSegment;    // segment of the stacked category being drawn
  uint8_t chartFlags;      // kLegendDrawn, kDrawingLines
  uint8_t chartSpare[16];
  uint8_t passNextChart;   // an OBJ asked that the next chart substream be passed by
};
#pragma pack(pop)
static_assert(sizeof(Save) == 83);
static_assert(offsetof(Save, chartPhase) == 8 && offsetof(Save, firstCell) == 57);
static_assert(offsetof(Save, drawProgress) == 61 && offsetof(Save, drawSegment) == 63 &&
              offsetof(Save, chartFlags) == 65 && offsetof(Save, chartSpare) == 66 &&
              offsetof(Save, passNextChart) == 82);
inline constexpr uint8_t kLegendDrawn = 1;
inline constexpr uint8_t kDrawingLines = 2;
inline constexpr uint8_t kChartDrawn = 4;  // the builder has sent its last break

// Record states.
enum : uint16_t { kNone = 0, kReadNext = 1, kPending = 2, kEnded = 3, kEncrypted = 4 };

// Results of SFSTREAMOPEN.
inline constexpr int16_t kBadFile = -2;
inline constexpr int16_t kNothingToShow = -3;
inline constexpr int16_t kEncryptedFile = -4;
inline constexpr int16_t kNoBookStream = -5;
inline constexpr int16_t kNoMemory = -6;

// Record types.
enum : uint16_t {
  kDimensions2 = 0x0000,
  kBlank2 = 0x0001,
  kInteger2 = 0x0002,
  kNumber2 = 0x0003,
  kLabel2 = 0x0004,
  kBoolErr2 = 0x0005,
  kFormula = 0x0006,
  kString2 = 0x0007,
  kBof2 = 0x0009,
  kEof = 0x000A,
  kIndex2 = 0x000B,
  kRefMode = 0x000F,
  kArray2 = 0x0021,
  kDateMode = 0x0022,
  kColWidth = 0x0024,
  kLeftMargin = 0x0026,
  kRightMargin = 0x0027,
  kTopMargin = 0x0028,
  kBottomMargin = 0x0029,
  kFilePass = 0x002F,
  kFont = 0x0031,
  kTable1 = 0x0036,
  kTable2 = 0x0037,
  kContinue = 0x003C,
  kWindow1 = 0x003D,
  kDefColWidth = 0x0055,
  kObj = 0x005D,
  kColInfo = 0x007D,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  kRString = 0x00D6,
  kOleSize = 0x00DE,
  kXf5 = 0x00E0,
  kDimensions = 0x0200,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kFormula3 = 0x0206,
  kString = 0x0207,
  kBof3 = 0x0209,
  kIndex = 0x020B,
  kArray = 0x0221,
  kFont3 = 0x0231,
  kTable3 = 0x0236,
  kXf3 = 0x0243,
  kRk = 0x027E,
  kFormula4 = 0x0406,
  kBof4 = 0x0409,
  kXf4 = 0x0443,
  kSharedFormula = 0x04BC,
  kBof5 = 0x0809,
};

// Document types of a BOF.
inline constexpr uint16_t kWorksheet = 16;
inline constexpr uint16_t kChart = 32;

inline constexpr uint16_t kMaxColumn = 255;  // IV: no level has more columns
inline constexpr size_t kXfEntries = 512;
inline constexpr size_t kFontEntries = 256;
inline constexpr size_t kValueBytes = 256;
inline constexpr uint16_t kChartTableStep = 128;  // entries, at open and at every growth
inline constexpr size_t kReaderBytes = 4096;

// A sheet's walk covers at most max(floor, per byte x document size)
// positions, shared out over the workbook's sheets: a few far-apart cells
// must not turn a small file into millions of empty cells.
inline constexpr uint32_t kPositionFloor = 32768;
inline constexpr uint32_t kPositionsPerByte = 2;

inline constexpr sf::FileType kFileTypes[] = {
    {1405, FILECLASS_SPREADSHEET, "Microsoft Excel"},  {1415, FILECLASS_SPREADSHEET, "Microsoft Excel 3"},
    {1419, FILECLASS_SPREADSHEET, "Microsoft Excel 4"}, {1424, FILECLASS_SPREADSHEET, "Microsoft Excel 5"},
    {1529, FILECLASS_VECTOR, "Excel 2.x Chart"},        {1530, FILECLASS_VECTOR, "Excel 3.0 Chart"},
    {1531, FILECLASS_VECTOR, "Excel 4.0 Chart"},
};

// The level word of a FileId: 2 to 5 for worksheets and workbooks, 0x20,
// 0x30, 0x40 for chart documents; 0 for an id not listed.
constexpr uint16_t LevelOf(uint16_t fileId) {
  switch (fileId) {
    case 1405: return 2;
    case 1415: return 3;
    case 1419: return 4;
    case 1424: return 5;
    case 1529: return 0x20;
    case 1530: return 0x30;
    case 1531: return 0x40;
    default: return 0;
  }
}
constexpr bool IsChartDocument(uint16_t level) { return (level & 0xF0) != 0; }

// The BOF a document of the level begins with.
constexpr uint16_t BofOf(uint16_t level) {
  switch (level) {
    case 2:
    case 0x20: return kBof2;
    case 3:
    case 0x30: return kBof3;
    case 4:
    case 0x40: return kBof4;
    default: return kBof5;
  }
}

constexpr bool IsBof(uint16_t type) {
  return type == kBof2 || type == kBof3 || type == kBof4 || type == kBof5;
}

constexpr bool IsCellRecord(uint16_t type) {
  switch (type) {
    case 0x0001: case 0x0002: case 0x0003: case 0x0004: case 0x0005: case 0x0006:
    case kMulRk: case kRString: case kBlank: case kNumber: case kLabel: case kBoolErr: case kFormula3:
    case kRk: case kFormula4:
      return true;
    default: return false;
  }
}

// The cell records that hold a chart's data.
constexpr bool IsDataCell(uint16_t type) {
  switch (type) {
    case 0x0001: case 0x0003: case 0x0004: case 0x0005: case 0x007E:
    case 0x0201: case 0x0203: case 0x0204: case 0x0205: case 0x027E:
      return true;
    default: return false;
  }
}

// The records that begin the drawing part of a chart.
constexpr bool IsChartStart(uint16_t type) {
  switch (type) {
    case 0x0016: case 0x0017: case 0x0030: case 0x0031: case 0x0032: case 0x0092: case 0x0231:
    case 0x1001: case 0x1002: case 0x1016: case 0x1033:
      return true;
    default: return false;
  }
}

// The plug-in's own buffered reader over the HostFile being read. Its
// place is the buffer's file position and the index in it.
class Reader {
 public:
  void Attach(HostFile* file) { file_ = file; }
  // Empty at the given position; the next byte is read from there.
  int16_t Seek(uint32_t position);
  uint32_t Tell() const { return position_ + index_; }
  int Byte() {
    if (index_ >= count_ && !Refill()) return -1;
    return buffer_[index_++];
  }
  // A word, low byte first; -1 when the data ends.
  int32_t Word() {
    const int low = Byte();
    const int high = Byte();
    return low < 0 || high < 0 ? -1 : low | high << 8;
  }
  // Up to n bytes (fewer at the end of the data); how many.
  size_t Bytes(uint8_t* out, size_t n);
  uint16_t count() const { return count_; }
  uint16_t index() const { return index_; }
  uint32_t position() const { return position_; }

 private:
  bool Refill();
  HostFile* file_ = nullptr;
  std::array<uint8_t, kReaderBytes> buffer_{};
  uint16_t count_ = 0;
  uint16_t index_ = 0;
  uint32_t position_ = 0;
  bool failed_ = false;  // the last seek failed: nothing is read until the next
};

// One series of a chart.
struct ChartSeries {
  uint32_t fill = 0;
  uint16_t firstCategory = 0;
  uint16_t categories = 0;
  uint16_t penStyle = 0;
  int64_t sum = 0;  // of the values' magnitudes, at the axis's exponent
  char name[16] = {};
};

inline constexpr uint16_t kNoOrigin = 0x100;  // a data origin's column not set
inline constexpr uint16_t kMaxAreaCategories = 16383;  // 2n points fit a polygon's count
inline constexpr size_t kMaxLabelCache = 1u << 20;     // bytes of the data cells' texts kept

// A cell among a chart's data.
struct DataCell {
  uint16_t row = 0, column = 0;
  int32_t value = 0;       // scaled by the chart's decimal exponent
  uint8_t real[8] = {};    // the cell's value as an 8-byte real
};

inline constexpr uint16_t kMaxSeries = 255;
inline constexpr uint16_t kMaxBeginDepth = 32;

// The chart of a chart section, rebuilt by the set-up and the record pass.
struct ChartModel {
  SoVectorHeader header{};
  int16_t plot[4] = {};           // plot area: left, top, right, bottom
  uint16_t paletteSize = 16;
  uint32_t paletteRecord = 0;     // the PALETTE's entries (0: the default palette)
  uint16_t paletteCount = 0;
  uint32_t chartRecord = 0;       // the CHART record (the text boxes are read from there)
  uint8_t dataLink = 1;

  // The record pass.
  uint16_t type = 18;  // chart type, 18: none
  uint16_t categories = 0;
  uint16_t lastType = 0;
  uint16_t stack[kMaxBeginDepth] = {};
  uint16_t depth = 0;
  std::array<ChartSeries, kMaxSeries> series{};
  uint16_t seriesCount = 0;
  uint32_t fill = 0;
  uint16_t barOverlap = 0, barGap = 50;
  uint16_t dataLabels = 0;
  uint16_t markerKind = 4;
  uint16_t legendWidth = 6;
  bool legend = false;
  uint8_t legendType = 0;
  bool legendAtRight = false;
  int16_t legendBox[4] = {};  // left, top, right, bottom
  uint32_t legendColor = 0x02000000u;
  uint32_t axisColor = 0x02000000u;
  uint32_t axisColors[2] = {0x02000000u, 0x02000000u};
  uint16_t axisType = 0;
  uint32_t tickFlags = 0x02030203u;
  bool threeD = false;
  bool nameCells = false;
  bool categoryCells = false;
  uint32_t firstDataCell = 0;
  uint16_t originRow = 0, originColumn = 0;  // of the values, in use
  uint16_t valueRow = 0, valueColumn = kNoOrigin;        // the value range's origin
  uint16_t categoryRow = 0, categoryColumn = kNoOrigin;  // the category range's origin
  uint8_t orientation = 0;                   // 0: a series is a row, its categories across columns
  bool dateCategories = false;
  bool currency = false;
  chart::Axis axis;
  uint16_t fontNumber = 0;
  uint16_t axisFonts[2] = {};     // category, value
  bool gridlines[2] = {};         // category, value
  uint16_t rangeFlags[2] = {};    // VALUERANGE flag words
  uint16_t labelFrequency = 0, tickFrequency = 0;
  uint16_t columnSeries = 0;      // series drawn as columns in a combination chart
  bool legendAtBottom = false;
  uint32_t firstFont = 0;         // the FONT records the font choice walks
  uint16_t fontCount = 0;
  uint32_t eofPosition = 0;       // behind the chart's EOF
  bool valueCellSeen = false, labelCellSeen = false;
  uint32_t lastCategory = 0;      // one past the last category with a value
  int32_t columnDrop = 0;         // 3-D columns: how far the plot's top went down

  // Drawing attributes in force.
  uint16_t penStyle = 0;
  int32_t penWidth = 10;
  uint32_t penColor = 0x00FFFFFFu;
  uint16_t brushStyle = 0;
  uint32_t brushColor = 0;
  uint16_t hatch = 0;
  SoLogFont font{};

  // The text box of a TEXT block.
  int16_t box[4] = {};  // left, top, right, bottom
  uint32_t textColor = 0;
  uint16_t rotation = 0;
  uint16_t linkKind = 0;
  bool frame = false;
  uint16_t textLength = 0;
  char text[256] = {};
  bool kind2Done = false, kind3Done = false;
  int32_t line[4] = {};
};

struct State {
  HostFile* document = nullptr;  // the host's
  HostFile* book = nullptr;      // the "Book" stream, opened here
  uint16_t level = 0;
  Reader reader;
  uint32_t dataSize = 0;

  // Workbook values (open).
  std::array<uint16_t, kXfEntries> xf{};  // format << 8 | align << 4 | style bits (level 2: font styles)
  uint16_t xfCount = 0;
  std::array<uint8_t, kFontEntries> fontStyles{};
  uint16_t fontCount = 0;
  bool date1904 = false;
  uint16_t refMode = 1;
  uint32_t firstBoundSheet = 0;
  uint16_t boundSheetCount = 0;
  uint32_t firstFont = 0;
  uint16_t fontRecords = 0;
  bool oleSize = false;
  uint16_t oleFirstRow = 0, oleLastRow = 0;
  uint8_t oleFirstColumn = 0, oleLastColumn = 0;
  uint16_t activeSheet = 0;
  bool rangeActive = false;
  int32_t margins[4] = {};  // chart documents: left, right, top, bottom
  ChartModel chart;         // the chart being shown (set-up and records)
  // Returning into a chart: the SaveData its section began with, and
  // whether the next read must first replay the section up to the place.
  Save chartBegin{};
  bool chartReplayDue = false;
  // The chart builder's working values (rebuilt by the replay).
  struct Drawing {
    uint16_t mulrkLeft = 0, mulrkRow = 0, mulrkColumn = 0;  // the data cell iterator inside a MULRK
    bool labelKept = false;  // a column's label waits for the next bar
    int32_t labelX = 0, labelY = 0;
    uint16_t labelAlign = 0, labelLength = 0;
    char label[256] = {};
    uint32_t areaSeries = 0;       // series stacked into areaTops
    std::vector<int32_t> areaTops;  // their top edge by category
    // The texts of the data cells by row and column, built at the first
    // label looked up (not kept when they pass kMaxLabelCache bytes).
    struct CellLabel {
      uint32_t key;  // row << 16 | column
      uint32_t offset;
      uint16_t length;
    };
    bool labelsBuilt = false;
    bool labelsKept = false;
    std::vector<CellLabel> labels;
    std::string labelText;
  } drawing;

  // The current sheet (sheet stepping).
  uint32_t defaultWidth = 9;
  uint32_t firstWidthRecord = 0;
  uint16_t firstRow = 0, lastRow = 0, firstColumn = 0;
  char name[32] = {};
  // The BOUNDSHEET walk's last stop: the ordinal and the record after it.
  uint16_t cachedOrdinal = 0;
  uint32_t cachedNext = 0;

  // The current cell's text or number.
  std::array<uint8_t, kValueBytes> value{};
  uint16_t valueLength = 0;
  int32_t rk = 0;

  // Embedded charts: positions of their BOFs.
  HGLOBAL16 chartHandle = 0;
  uint32_t* charts = nullptr;
  uint32_t chartCapacity = 0;
  uint16_t chartsFilled = 0;  // entries written in this open
  bool chartTableFull = false;  // the table could not grow
};

using Doc = sf::Doc<Save, State>;

// Reading records (records.cpp). A record's body reads stop at its end
// (zeros past it) and count into Save::consumed; SkipRecord goes to the end
// its header gives, whatever was read of it.
int32_t ReadHeader(Doc& d);  // the type, or -1 at the end of the data
uint32_t RecordStart(const Doc& d);
void SkipRecord(Doc& d);
void BackToRecordStart(Doc& d);
uint8_t BodyByte(Doc& d);
uint16_t BodyWord(Doc& d);
uint32_t BodyDword(Doc& d);
size_t BodyBytes(Doc& d, uint8_t* out, size_t n);
void BodySkip(Doc& d, uint32_t n);
// Records up to and including the next EOF (false: the data ended first).
bool PassToEof(Doc& d);
// A chart substream inside a sheet, its BOF just read: recorded unless an
// OBJ asked that it be passed by, then passed to its EOF.
void InnerChart(Doc& d, uint32_t start);

// Open, pre-scans and sheet stepping (open.cpp).
int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info);
void Close(Doc& d);
bool StepSheet(Doc& d);
void AppendChart(Doc& d, uint32_t position);
bool ChartsWaiting(const Doc& d);
void StartNextChart(Doc& d);
// The section's end: the next embedded chart, the next sheet or the end
// of the document; the break, then -1.
int16_t EndOfSection(Doc& d);
bool ChartSectionDue(const Doc& d);

// Worksheet sections (sheet.cpp).
int16_t SheetSection(Doc& d);
int16_t ReadSheet(Doc& d);
void GetSoFormat(int16_t index, SoValueCell& cell, uint16_t level);

// Chart sections (chart.cpp).
int16_t ChartSection(Doc& d);
int16_t ReadChart(Doc& d);
// SFSTREAMSEEK into a chart section: a place past its beginning is rebuilt
// by replaying the section silently at the next read.
void SeekChart(Doc& d);

// The chart builder (chartdraw.cpp, chartcells.cpp): SOCHARTDONE.
int16_t ChartDone(Doc& d);
// The font numbered n among the FONT records as the current font, sent;
// false when there is none (the font stays).
bool ChooseFont(Doc& d, uint16_t n);
// The next data cell: 0 a value cell (filled), 2 another cell record, 1
// the first record that is no cell (the reader behind it).
int NextDataCell(Doc& d, DataCell& cell);
// The reader at the first data cell (false: the chart has none).
bool ToFirstDataCell(Doc& d);
// The text labelling category i (or, for a series name, its cell): empty
// when no cell gives one. `out` holds 256 bytes; the length is returned.
size_t CategoryLabel(Doc& d, uint16_t category, char* out);
size_t SeriesLabel(Doc& d, uint16_t series, char* out);
// The legend, drawn after the value axis.
void DrawLegend(Doc& d);
// A data value's series and category, by the origin in use and the
// orientation; false when it lies before the origin.
bool CellPlace(const ChartModel& c, const DataCell& cell, uint32_t& series, uint32_t& category);

}  // namespace excel
