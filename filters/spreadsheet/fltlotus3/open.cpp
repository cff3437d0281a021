// Lotus release 3 to 5 worksheets: the two-buffer reader, the open and its
// pre-scan, the chart table and the close.
#include <algorithm>
#include <cstring>

#include "lotus3.hpp"
#include "sf/openinfo.hpp"
#include "sheet/sheet.hpp"

namespace lotus3 {

// ---- Reader ----

void Reader::Prepare(sf::PrivateBuffer& b, uint8_t* bytes, HostFile* file) {
  b = sf::PrivateBuffer{};
  b.data = bytes;
  b.size = 512;
  b.file = file;
}

void Reader::Attach(HostFile* file) {
  Prepare(head_, headBytes_.data(), file);
  Prepare(cells_, cellBytes_.data(), file);
  use_ = &head_;
  boundary_ = UINT32_MAX;
}

bool Reader::Seek(uint32_t position) {
  use_ = position < boundary_ ? &head_ : &cells_;
  if (position <= INT32_MAX && sf::PrivateBufferSeek(*use_, static_cast<int32_t>(position), false) == 0) {
    return true;
  }
  // Nothing is read after a failed seek: the buffer stands past any data.
  use_->bytesLeft = -1;
  use_->lastCount = 0;
  use_->filePos = INT32_MAX;
  return false;
}

namespace {

uint32_t DataSize(HostFile* file) {
  const uint32_t here = sf::HostFileTell(file);
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  sf::HostFileSeek(file, static_cast<int32_t>(here), HOSTSEEK_SET);
  return size;
}

// Appends a chart record's position to the chart table, allocated at the
// first one and grown by 128 entries; false when the block cannot be had.
bool AddChart(State& s, Save& v, uint32_t position) {
  if (v.charts >= kMostCharts) return true;  // the count is a 16-bit word: later charts are passed
  if (v.charts == s.chartCapacity) {
    const uint32_t bytes = (s.chartCapacity + kChartGrowth) * 4;
    if (s.chartHandle == 0) {
      s.chartHandle = GlobalAlloc(GHND, bytes);
      if (s.chartHandle == 0) return false;
    } else {
      const HGLOBAL16 grown = GlobalReAlloc(s.chartHandle, bytes, GHND);
      if (grown == 0) return false;
      s.chartHandle = grown;
    }
    s.chartCapacity += kChartGrowth;
  }
  auto* table = static_cast<uint32_t*>(GlobalLock(s.chartHandle));
  if (table == nullptr) return false;
  table[v.charts] = position;
  GlobalUnlock(s.chartHandle);
  ++v.charts;
  return true;
}

// Record 0x1B subtype 4070: after 10 bytes, entries of 15 bytes: the style
// number, the attribute word (bits 3 and 4 bold and italic, bits 5 and 6
// of its high byte underline), the attribute byte whose bits 2 and 3 give
// the alignment. Subtype 4080: a style number and its attribute byte.
void ReadStyles(State& s, const uint8_t* body, uint32_t length) {
  const uint16_t subtype = WordAt(body);
  if (subtype == kAttributeTable) {
    if (length >= 4) s.attributes[body[2]] = body[3];
    return;
  }
  for (uint32_t at = 10; at + 15 <= length; at += 15) {
    const uint8_t number = body[at];
    if (number <= 16) continue;
    const uint16_t word = WordAt(body + at + 1);
    const uint8_t attribute = body[at + 3];
    uint8_t attr = 0;
    uint8_t bits = static_cast<uint8_t>(word & 0xFF);
    if (bits >= 25) bits = s.attributes[bits];
    if ((bits & 0x08) != 0) attr |= SO_CELLATTR_BOLD;
    if ((bits & 0x10) != 0) attr |= SO_CELLATTR_ITALIC;
    if (((word >> 8) & 0x60) != 0) attr |= SO_CELLATTR_UNDERLINE;
    static constexpr uint8_t kAlign[] = {4, 0, 1, 2};
    s.styles[number] = Style{kAlign[(attribute >> 2) & 3], attr};
  }
}

// Record 0x1F: sheet, last column, count n, a spare byte, then n word
// pairs; taken only when (n + 1) x 4 is the length.
void ReadDimensions(State& s, const uint8_t* body, uint32_t length) {
  const uint8_t sheet = body[0];
  const uint32_t n = body[2];
  if ((n + 1) * 4 != length || n == 0) return;
  s.sheetLastColumn[sheet] = std::max<uint16_t>(s.sheetLastColumn[sheet], body[1]);
  const uint16_t lastRow = WordAt(body + 4 + (n - 1) * 4 + 2);
  s.sheetLastRow[sheet] = std::max(s.sheetLastRow[sheet], lastRow);
  s.dimensionsPresent = true;
}

// The records before the first cell. 0 (the reader then stands on the
// first cell record, or at the end), -4 for a password, -6 when the chart
// table cannot be had.
int16_t PreScan(Doc& d, bool& reachedCells) {
  State& s = d.state;
  Reader& r = s.reader;
  Header h;
  uint8_t body[132];
  reachedCells = false;
  while (r.ReadHeader(h)) {
    if (h.type == kEof) break;
    if (IsCellRecord(h.type) && h.type != kStringResult) {
      reachedCells = true;
      r.Seek(h.start);
      return 0;
    }
    switch (h.type) {
      case kPassword: return SF_OPEN_PASSWORD;
      case kDefaultWidth:
        if (h.length >= 5) {
          r.ReadBody(h, body, 5);
          s.defaultWidth[body[0]] = body[4] == 0 ? uint8_t{1} : body[4];
        }
        break;
      case kWindowRecord:
        if (h.length >= 6 && h.length <= 516 && s.firstWindow < 0) s.firstWindow = static_cast<int32_t>(h.start);
        break;
      case kChartSettingsA:
      case kChartSettingsB:
        if (s.firstChartSettings < 0) s.firstChartSettings = static_cast<int32_t>(h.start);
        break;
      case kChart:
        if (h.length >= 1) {
          r.ReadBody(h, body, 1);
          if (body[0] > 1 && !AddChart(s, d.save, h.start)) return SF_OPEN_NOMEMORY;
        }
        break;
      case kRowRecord:
        if (h.length > 3 && s.firstRowRecord < 0) s.firstRowRecord = static_cast<int32_t>(h.start);
        break;
      case kExtra: {
        if (s.firstChartSettings < 0) s.firstChartSettings = static_cast<int32_t>(h.start);
        if (h.length < 2) break;
        const uint32_t n = std::min<uint32_t>(h.length, 10 + 15 * 256);
        uint8_t extra[10 + 15 * 256];
        r.ReadBody(h, extra, n);
        const uint16_t subtype = WordAt(extra);
        if (subtype == kStyleTable || subtype == kAttributeTable) {
          ReadStyles(s, extra, n);
        } else if (subtype == kSheetName && n >= 4) {
          const uint16_t sheet = WordAt(extra + 2);
          if (sheet < kSheets && s.namePosition[sheet] < 0) s.namePosition[sheet] = static_cast<int32_t>(h.start);
        }
        break;
      }
      case kDimensions:
        if (h.length >= 8 && h.length <= 132) {
          r.ReadBody(h, body, h.length);
          ReadDimensions(s, body, h.length);
        }
        break;
      default: break;
    }
    r.Seek(h.End());
  }
  return 0;
}

}  // namespace

uint32_t ChartPosition(const State& s, uint16_t chart) {
  if (s.chartHandle == 0 || chart >= s.chartCapacity) return UINT32_MAX;
  const auto* table = static_cast<const uint32_t*>(GlobalLock(s.chartHandle));
  if (table == nullptr) return UINT32_MAX;
  const uint32_t position = table[chart];
  GlobalUnlock(s.chartHandle);
  return position;
}

int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info) {
  State& s = d.state;
  Save& v = d.save;
  s = State{};
  v = Save{};
  std::memset(&d.section, 0, sizeof d.section);
  s.fileId = fileId == kRelease45 ? kRelease45 : kRelease3;
  if (info != nullptr) {
    sf::FillOpenInfo(info, s.fileId == kRelease45 ? kFileTypes[1] : kFileTypes[0], CHARSET_ANSI);
  }
  s.defaultFormat.fill(0x7F);
  s.defaultWidth.fill(9);
  s.namePosition.fill(-1);
  HostFile* file = d.fs()->hostFile;
  s.dataSize = DataSize(file);
  s.reader.Attach(file);
  Reader& r = s.reader;
  r.Seek(0);

  Header h;
  uint8_t bof[26];
  if (!r.ReadHeader(h) || h.type != kBof || h.length != 26) return SF_OPEN_BADSTRUCTURE;
  r.ReadBody(h, bof, sizeof bof);
  const uint16_t version = WordAt(bof);
  if (version != 0x1000 && version != 0x1002) return SF_OPEN_BADSTRUCTURE;
  s.lastRow = WordAt(bof + 8);
  s.lastSheet = bof[10];
  s.lastColumn = bof[11];
  s.charSet = bof[16];
  s.flags = bof[17];

  bool reachedCells = false;
  const int16_t result = PreScan(d, reachedCells);
  if (result != 0) {
    Close(d);
    return result;
  }
  s.firstCell = r.Tell();
  if (!reachedCells) {
    // Nothing to read: the first read finds no cell.
    s.lastSheet = 0;
    s.lastColumn = 0;
    s.dimensionsPresent = false;
    v.row = 1;
  }
  r.SetBoundary(s.firstCell);
  v.position = s.firstCell;
  v.kind = kSheetKind;
  v.block = kNoBlock;
  v.foundColumn = kNoCell;
  s.windowCursor = s.firstWindow;

  // Linear rows: each sheet's rows follow those of the sheets before it.
  uint32_t start = 0;
  for (uint16_t sheet = 0; sheet <= kSheets; ++sheet) {
    s.sheetStart[sheet] = start;
    if (sheet < kSheets) start += s.RowsOf(sheet);
  }
  v.linearRow = s.sheetStart[0] + v.row;
  const uint32_t sheets = uint32_t{s.lastSheet} + 1;
  s.positionsPerSheet = std::max(kPositionFloor, kPositionsPerByte * s.dataSize) / sheets;
  r.Seek(v.position);
  return 0;
}

void Close(Doc& d) {
  State& s = d.state;
  if (s.chartHandle != 0) {
    GlobalFree(s.chartHandle);
    s.chartHandle = 0;
    s.chartCapacity = 0;
  }
}

}  // namespace lotus3
