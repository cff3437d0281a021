// Opening: the "Book" stream of a compound file, the pre-scans that find
// the first cell (or the first chart record), the sheet stepping of
// workbooks and the table of embedded charts.
#include <algorithm>
#include <cstring>

#include "excel.hpp"
#include "sf/openinfo.hpp"
#include "sf/readers.hpp"

namespace excel {

namespace {

struct Types {
  static constexpr const auto& kFileTypes = excel::kFileTypes;
};

// DIMENSIONS: first row, last row + 1, first column, last column + 1. The
// kept last row and column are inclusive; no sheet has more than 256
// columns. False when the sheet has no rows or no columns.
bool ReadDimensions(Doc& d) {
  State& s = d.state;
  s.firstRow = BodyWord(d);
  const uint16_t rowsEnd = BodyWord(d);
  s.firstColumn = BodyWord(d);
  const uint16_t columnsEnd = BodyWord(d);
  s.lastRow = rowsEnd == 0 ? 0 : static_cast<uint16_t>(rowsEnd - 1);
  d.save.lastColumn = columnsEnd == 0 ? 0 : std::min<uint16_t>(static_cast<uint16_t>(columnsEnd - 1), kMaxColumn);
  return rowsEnd != 0 && columnsEnd != 0;
}

// The records every sheet may carry before its cells.
bool SheetValue(Doc& d, uint16_t type) {
  State& s = d.state;
  switch (type) {
    case kRefMode: s.refMode = BodyWord(d); return true;
    case kDateMode: s.date1904 = BodyWord(d) != 0; return true;
    case kColWidth:
    case kColInfo:
      if (s.firstWidthRecord == 0) s.firstWidthRecord = RecordStart(d);
      return true;
    case kDefColWidth: s.defaultWidth = BodyWord(d); return true;
    default: return false;
  }
}

// The first cell: state 1, the reader back at its header.
void FoundFirstCell(Doc& d) {
  d.save.firstCell = RecordStart(d);
  BackToRecordStart(d);
  d.save.state = kReadNext;
}

// Some writers give a DIMENSIONS narrower than the cells they write: the
// last column grows to the rightmost cell of the sheet, so that no cell is
// lost. The reader goes back to the first cell afterwards.
void WidenToCells(Doc& d) {
  Reader& r = d.state.reader;
  const uint32_t first = r.Tell();
  uint32_t widest = d.save.lastColumn;
  for (;;) {
    const int32_t type = ReadHeader(d);
    if (type < 0 || type == kEof) break;
    const uint16_t t = static_cast<uint16_t>(type);
    if (IsCellRecord(t)) {
      BodyWord(d);
      uint32_t column = BodyWord(d);
      if (t == kMulRk) column += d.save.recordLength >= 12 ? (d.save.recordLength - 6u) / 6u - 1u : 0u;
      widest = std::max(widest, column);
    } else if (IsBof(t)) {
      BodySkip(d, 2);
      if (BodyWord(d) == kChart) {
        SkipRecord(d);
        PassToEof(d);
        continue;
      }
    }
    SkipRecord(d);
  }
  d.save.lastColumn = static_cast<uint16_t>(std::min<uint32_t>(widest, kMaxColumn));
  r.Seek(first);
  d.save.consumed = 0;
  d.save.recordLength = 0;
}

void ReadFont(Doc& d) {
  State& s = d.state;
  if (s.level == 5) {
    if (s.firstFont == 0) s.firstFont = RecordStart(d);
    ++s.fontRecords;
    return;
  }
  BodySkip(d, 2);
  const uint8_t styles = BodyWord(d) & 0x0F;
  if (s.level == 2) {
    if (s.xfCount < kXfEntries) s.xf[s.xfCount++] = styles;
  } else if (s.fontCount < kFontEntries) {
    s.fontStyles[s.fontCount++] = styles;
  }
}

void ReadXf(Doc& d) {
  State& s = d.state;
  uint16_t font = 0;
  uint16_t format = 0;
  if (s.level == 5) {
    font = BodyWord(d);
    format = BodyWord(d);
  } else {
    font = BodyByte(d);
    format = BodyByte(d);
  }
  if (font >= 4) --font;  // there is no font 4
  BodySkip(d, 2);
  const uint16_t align = BodyWord(d) & 0x07;
  const uint16_t styles = font < s.fontCount ? s.fontStyles[font] : 0;
  if (s.xfCount < kXfEntries) {
    s.xf[s.xfCount++] = static_cast<uint16_t>((format & 0xFF) << 8 | align << 4 | styles);
  }
}

int16_t WorksheetPreScan(Doc& d) {
  State& s = d.state;
  bool first = true;
  bool sawBof = false;
  while (d.save.state == kNone) {
    const int32_t type = ReadHeader(d);
    if (type < 0) return kBadFile;
    if (first && type != BofOf(s.level)) return kBadFile;
    first = false;
    const uint32_t start = RecordStart(d);
    if (IsCellRecord(static_cast<uint16_t>(type))) {
      FoundFirstCell(d);
      WidenToCells(d);
      break;
    }
    switch (type) {
      case kDimensions2:
      case kDimensions:
        if (!ReadDimensions(d)) return kNothingToShow;
        break;
      case kBof2:
      case kBof3:
      case kBof4:
      case kBof5: {
        BodySkip(d, 2);
        const uint16_t docType = BodyWord(d);
        if (!sawBof) {
          if (s.level != 5 && docType != kWorksheet) return kBadFile;
          d.save.docType = docType;
          sawBof = true;
        } else if (docType == kChart) {
          InnerChart(d, start);
          continue;
        }
        break;
      }
      case kEof:
        if (s.level != 5) return kNothingToShow;
        SkipRecord(d);
        if (!StepSheet(d)) return kNothingToShow;
        continue;
      case kFilePass: d.save.state = kEncrypted; return kEncryptedFile;
      case kFont:
      case kFont3: ReadFont(d); break;
      case kWindow1:
        if (s.oleSize) {
          BodySkip(d, 10);
          s.activeSheet = static_cast<uint16_t>(BodyWord(d) + 1);
        }
        break;
      case kBoundSheet:
        if (s.firstBoundSheet == 0) s.firstBoundSheet = start;
        if (s.boundSheetCount < UINT16_MAX) ++s.boundSheetCount;
        break;
      case kOleSize:
        s.oleSize = true;
        BodySkip(d, 2);
        s.oleFirstRow = BodyWord(d);
        s.oleLastRow = BodyWord(d);
        s.oleFirstColumn = BodyByte(d);
        s.oleLastColumn = BodyByte(d);
        break;
      case kXf5:
      case kXf3:
      case kXf4: ReadXf(d); break;
      default: SheetValue(d, static_cast<uint16_t>(type)); break;
    }
    SkipRecord(d);
  }
  return 0;
}

// An OLE size shows only the active sheet, restricted to its rows and
// columns; its end is the document's end.
int16_t FindActiveSheet(Doc& d) {
  State& s = d.state;
  if (s.level == 5) {
    while (d.save.sheet != s.activeSheet || d.save.showingChart != 0) {
      // The charts of other sheets are never shown.
      d.save.chartsStarted = d.save.chartsFound = 0;
      d.save.showingChart = 0;
      if (!StepSheet(d)) return kNothingToShow;
    }
    d.save.chartsStarted = d.save.chartsFound = 0;
  }
  s.rangeActive = true;
  s.oleLastColumn = std::min<uint8_t>(std::max(s.oleFirstColumn, s.oleLastColumn), kMaxColumn);
  d.save.lastColumn = s.oleLastColumn;
  d.save.row = s.oleFirstRow;
  return 0;
}

// Conversion of a margin (an 8-byte real) to a whole number.
int32_t WholeNumber(const uint8_t* bytes) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[i];
  const uint64_t exponent = bits >> 52 & 0x7FF;
  if (exponent == 0 || exponent == 0x7FF) return 0;
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  if (value > 4200000000.0) return 100000000;
  if (value < -2147483648.0) return INT32_MIN;
  if (value > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(value);
}

int16_t ChartPreScan(Doc& d) {
  State& s = d.state;
  bool first = true;
  for (;;) {
    const int32_t type = ReadHeader(d);
    if (type < 0) return kBadFile;
    if (first && type != BofOf(s.level)) return kBadFile;
    first = false;
    if (IsChartStart(static_cast<uint16_t>(type))) {
      d.save.firstCell = RecordStart(d);
      BackToRecordStart(d);
      d.save.state = kReadNext;
      return 0;
    }
    if (type == kFilePass) return kEncryptedFile;
    if (type >= kLeftMargin && type <= kBottomMargin) {
      uint8_t bytes[8];
      BodyBytes(d, bytes, sizeof bytes);
      s.margins[type - kLeftMargin] = WholeNumber(bytes);
    }
    SkipRecord(d);
  }
}

uint32_t DataSize(HostFile* file) {
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

}  // namespace

// A chart substream after the sheet's own BOF: recorded (unless an OBJ
// asked that it be passed by) and passed to its EOF. A BOF of another type
// is read on as the sheet's records.
void InnerChart(Doc& d, uint32_t start) {
  if (d.save.passNextChart == 0) AppendChart(d, start);
  d.save.passNextChart = 0;
  SkipRecord(d);
  PassToEof(d);
}

int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info) {
  State& s = d.state;
  s = State{};
  d.save = Save{};
  s.document = d.file();
  HostFile* in = s.document;
  if (in->query(in, HOSTQUERY_COMPOUND, 0) == 0) {
    HostOpenSpec spec{};
    spec.parent = in;
    std::memcpy(spec.name, "Book", 5);
    HostFile* stream = nullptr;
    if (in->open(&stream, HOSTOPEN_STREAM, &spec, HOSTOPEN_READ) != 0 || stream == nullptr) return kNoBookStream;
    s.book = stream;
    in = stream;
  }
  if (info != nullptr) {
    sf::FillOpenInfo(info, sf::FileTypeRow<Types>(fileId), CHARSET_ANSI);
    info->fileClass = FILECLASS_VECTOR;
  }
  s.level = LevelOf(fileId);
  if (s.level == 0) {
    Close(d);
    return kBadFile;
  }
  s.dataSize = DataSize(in);
  s.reader.Attach(in);
  s.reader.Seek(0);

  s.chartHandle = GlobalAlloc(GMEM_MOVEABLE, kChartTableStep * sizeof(uint32_t));
  s.charts = s.chartHandle == 0 ? nullptr : static_cast<uint32_t*>(GlobalLock(s.chartHandle));
  if (s.charts == nullptr) {
    Close(d);
    return kNoMemory;
  }
  s.chartCapacity = kChartTableStep;

  int16_t result = 0;
  if (IsChartDocument(s.level)) {
    result = ChartPreScan(d);
  } else {
    result = WorksheetPreScan(d);
    if (result == 0 && s.oleSize) result = FindActiveSheet(d);
  }
  if (result != 0) {
    Close(d);
    return result;
  }
  return 0;
}

void Close(Doc& d) {
  State& s = d.state;
  if (s.chartHandle != 0) {
    GlobalUnlock(s.chartHandle);
    GlobalFree(s.chartHandle);
  }
  s.chartHandle = 0;
  s.charts = nullptr;
  s.chartCapacity = 0;
  if (s.book != nullptr) sf::HostFileClose(s.book);
  s.book = nullptr;
  s.reader.Attach(nullptr);
}

// ---- embedded charts ----

namespace {

// One more step of entries. A locked block cannot move, so it is unlocked
// first; when the block cannot grow the old one is locked again as it was.
bool GrowChartTable(State& s) {
  if (s.chartHandle == 0 || s.chartCapacity + kChartTableStep > UINT16_MAX) return false;
  GlobalUnlock(s.chartHandle);
  const HGLOBAL16 grown =
      GlobalReAlloc(s.chartHandle, (s.chartCapacity + kChartTableStep) * sizeof(uint32_t), GMEM_MOVEABLE);
  if (grown != 0) s.chartHandle = grown;
  s.charts = static_cast<uint32_t*>(GlobalLock(s.chartHandle));
  if (s.charts == nullptr) {
    GlobalFree(s.chartHandle);
    s.chartHandle = 0;
    s.chartCapacity = 0;
    return false;
  }
  if (grown == 0) return false;
  s.chartCapacity += kChartTableStep;
  return true;
}

}  // namespace

// The chart goes to the slot of the found count, so a sheet read again
// after a return to a place writes the same slots.
void AppendChart(Doc& d, uint32_t position) {
  State& s = d.state;
  const uint16_t slot = d.save.chartsFound;
  if (slot == UINT16_MAX) return;
  if (slot >= s.chartCapacity && (s.chartTableFull || !GrowChartTable(s))) {
    // Once the table could not grow, no later chart is recorded either.
    s.chartTableFull = true;
    return;
  }
  if (s.charts == nullptr) return;
  s.charts[slot] = position;
  d.save.chartsFound = static_cast<uint16_t>(slot + 1);
  const uint16_t found = d.save.chartsFound;
  s.chartsFilled = std::max(s.chartsFilled, found);
}

bool ChartsWaiting(const Doc& d) {
  return d.save.chartsStarted < d.save.chartsFound && d.save.chartsStarted < d.state.chartsFilled &&
         d.state.charts != nullptr;
}

void StartNextChart(Doc& d) {
  const uint32_t position = d.state.charts[d.save.chartsStarted];
  ++d.save.chartsStarted;
  d.save.showingChart = 1;
  d.save.state = kReadNext;
  d.save.chartPhase = 0;
  d.save.drawProgress = 0;
  d.save.drawSegment = 0;
  d.save.chartFlags = 0;
  d.state.reader.Seek(position);
  d.save.consumed = 0;
  d.save.recordLength = 0;
}

bool ChartSectionDue(const Doc& d) {
  return IsChartDocument(d.state.level) || (d.state.level == 5 && d.save.docType == kChart) ||
         d.save.showingChart != 0;
}

int16_t EndOfSection(Doc& d) {
  if (!d.state.rangeActive) {
    if (ChartsWaiting(d)) {
      StartNextChart(d);
      d.out.Break(SO_BREAK_SECTION);
      return -1;
    }
    d.save.showingChart = 0;
    if (d.state.level == 5 && StepSheet(d)) {
      d.out.Break(SO_BREAK_SECTION);
      return -1;
    }
  }
  d.save.state = kEnded;
  d.out.Break(SO_BREAK_EOF);
  return -1;
}

// ---- sheet stepping ----

namespace {

// The BOUNDSHEET of the current sheet number: its BOF position and name.
// A sheet that is neither a worksheet nor a chart sheet moves the number
// on to the next. False when none is left.
bool FindBoundSheet(Doc& d, uint32_t& position) {
  State& s = d.state;
  uint16_t ordinal = 0;
  if (s.cachedOrdinal != 0 && s.cachedOrdinal < d.save.sheet) {
    ordinal = s.cachedOrdinal;
    s.reader.Seek(s.cachedNext);
  } else {
    s.reader.Seek(s.firstBoundSheet);
  }
  for (;;) {
    const int32_t type = ReadHeader(d);
    if (type < 0 || type == kEof) return false;
    if (type != kBoundSheet) {
      SkipRecord(d);
      continue;
    }
    ++ordinal;
    if (ordinal != d.save.sheet) {
      SkipRecord(d);
      continue;
    }
    position = BodyDword(d);
    const uint16_t options = BodyWord(d);
    const uint16_t kind = options >> 8 & 0x0F;
    if (kind != 0 && kind != 2) {
      if (d.save.sheet == UINT16_MAX) return false;
      ++d.save.sheet;
      if (d.save.sheet > s.boundSheetCount) return false;
      SkipRecord(d);
      continue;
    }
    const uint8_t length = std::min<uint8_t>(BodyByte(d), sizeof s.name - 1);
    BodyBytes(d, reinterpret_cast<uint8_t*>(s.name), length);
    s.name[length] = '\0';
    SkipRecord(d);
    s.cachedOrdinal = ordinal;
    s.cachedNext = s.reader.Tell();
    return true;
  }
}

// The sheet's records before its first cell. The most recent INDEX's row
// count (1 before any).
int32_t ScanSheet(Doc& d, uint32_t position) {
  State& s = d.state;
  s.reader.Seek(position);
  d.save.state = kNone;
  d.save.docType = 0;
  int32_t rows = 1;
  bool sawBof = false;
  while (d.save.state == kNone) {
    const int32_t type = ReadHeader(d);
    if (type < 0 || type == kEof) {
      d.save.state = kEnded;
      break;
    }
    const uint32_t start = RecordStart(d);
    if (IsCellRecord(static_cast<uint16_t>(type)) ||
        (d.save.docType == kChart && IsChartStart(static_cast<uint16_t>(type)))) {
      FoundFirstCell(d);
      if (d.save.docType != kChart) WidenToCells(d);
      break;
    }
    switch (type) {
      case kDimensions2:
      case kDimensions: ReadDimensions(d); break;
      case kBof2:
      case kBof3:
      case kBof4:
      case kBof5: {
        BodySkip(d, 2);
        const uint16_t docType = BodyWord(d);
        if (!sawBof) {
          d.save.docType = docType;
          sawBof = true;
        } else if (docType == kChart) {
          InnerChart(d, start);
          continue;
        }
        break;
      }
      case kIndex2:
      case kIndex: {
        BodySkip(d, 4);
        const int32_t firstRow = BodyWord(d);
        rows = BodyWord(d) - firstRow;
        break;
      }
      default: SheetValue(d, static_cast<uint16_t>(type)); break;
    }
    SkipRecord(d);
  }
  return rows;
}

}  // namespace

bool StepSheet(Doc& d) {
  State& s = d.state;
  d.save.lastColumn = 0;
  s.lastRow = 0;
  d.save.row = 0;
  d.save.column = 0;
  d.save.recordLength = 0;
  d.save.consumed = 0;
  d.save.passNextChart = 0;
  // A chart sheet stepped to is read from its beginning.
  d.save.chartPhase = 0;
  d.save.drawProgress = 0;
  d.save.drawSegment = 0;
  d.save.chartFlags = 0;
  s.defaultWidth = 9;
  s.firstWidthRecord = 0;
  if (s.boundSheetCount == 0) return false;
  for (;;) {
    if (d.save.sheet >= s.boundSheetCount) return false;
    ++d.save.sheet;
    uint32_t position = 0;
    if (!FindBoundSheet(d, position)) return false;
    const int32_t rows = ScanSheet(d, position);
    if (rows > 0 && (d.save.docType == kWorksheet || d.save.docType == kChart) && d.save.state == kReadNext) {
      return true;
    }
    if (ChartsWaiting(d)) {
      StartNextChart(d);
      return true;
    }
    // The next sheet starts from the defaults again.
    d.save.lastColumn = 0;
    s.defaultWidth = 9;
    s.firstWidthRecord = 0;
  }
}

}  // namespace excel
