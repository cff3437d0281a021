// Opening a worksheet: the document or its stream "MN0", the variant from
// the first records, the pre-scan up to the first cell, the scan of the
// cells (extent and first record of every sheet) and the format tables.
#include <algorithm>
#include <cstring>

#include "classic.hpp"
#include "sf/openinfo.hpp"
#include "sheet/sheet.hpp"

namespace classic {

namespace {

constexpr int16_t kNotOurs = -2;
constexpr int16_t kNoStream = -5;
constexpr int16_t kNoTable = -6;

// The document's size, as far as the host tells it.
uint32_t DataSize(HostFile* file) {
  const uint32_t here = sf::HostFileTell(file);
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  sf::HostFileSeek(file, static_cast<int32_t>(here), HOSTSEEK_SET);
  return size;
}

// A width from a window record: 0 to 255, 0 taken as 1; else refused.
bool TakeWidth(int32_t width, uint16_t& out) {
  if (width < 0 || width > 255) return false;
  out = static_cast<uint16_t>(width == 0 ? 1 : width);
  return true;
}

// The first records: the variant and the translate flag. 0 or -2.
int16_t ChooseVariant(State& s, Header& h) {
  if (!s.ReadHeader(h) || h.length != 2) return kNotOurs;
  const uint16_t word = s.Word();
  if (h.type == kBof) {
    if (word == 0x1001 || word == 0x1002) return kNotOurs;  // notebooks of another family
    s.variant = word == 0x5120 ? kQuattro : word == 0x5121 ? kQuattroPro : kPlain;
    if (word < 0x0404 || word > 0x0406) s.translate = false;
  } else if (h.type == kWorksWinBof) {
    if (word != 0) return kNotOurs;
    s.variant = kWorksWin;
  } else if (h.type == kWorks3Bof || h.type == kWorks3DbBof) {
    s.variant = kWorks3;
    s.worksDatabase = h.type == kWorks3DbBof;
  } else {
    return kNotOurs;
  }
  // The second record may change the variant; then the pre-scan starts
  // after it.
  if (!s.Seek(h.End()) || !s.ReadHeader(h)) return 0;
  if (h.type == kSheetFlag && h.length == 2) {
    const uint16_t flag = s.Word();
    if (flag == 0 || flag == 0xFFFF) {
      s.variant = k3d;
      s.translate = false;
    }
  } else if (h.type == kWorksVersion && h.length == 2) {
    if (s.variant != kWorks3) {
      s.variant = static_cast<uint16_t>((s.variant & kWorksNaming) | kWorksRecords);
      s.translate = false;
    }
  } else {
    s.Seek(h.start);  // the first record of the pre-scan
    return 0;
  }
  s.Seek(h.End());
  return 0;
}

// Record 0x5F: the layout of the column word for n columns a sheet.
void TakeSheetLayout(State& s, uint16_t columns) {
  if (static_cast<int16_t>(columns) < 1) return;
  uint16_t p = 128;
  while (p > columns) p >>= 1;
  s.columnMask = static_cast<uint16_t>(2 * p - 1);
  uint16_t bits = 0;
  for (uint32_t v = 2u * p; v > 1; v >>= 1) ++bits;
  s.shift = bits;
  s.sheetMask = static_cast<uint16_t>(0x8000 / (s.columnMask + 1) - 1);
  s.sheetsPerSlot = static_cast<uint16_t>(256 / (s.columnMask + 1));
}

// The window record 0x32 (128 or 144 bytes): default format and width.
int16_t TakeWindow1(State& s, const Header& h) {
  uint8_t b[144] = {};
  s.ReadBody(h, b, h.length);
  s.defaultFormat = b[20];
  const int32_t width = static_cast<int16_t>(b[22] | (b[23] << 8));
  int32_t chosen = width;
  if (b[79] == 1) {
    const uint16_t first = static_cast<uint16_t>(b[103] | (b[104] << 8));
    const uint16_t second = static_cast<uint16_t>(b[105] | (b[106] << 8));
    chosen = (first == 0xFFFF ? 72 : first) - (second == 0xFFFF ? 0 : second);
    chosen = std::min(chosen, 255);
  }
  return TakeWidth(chosen, s.defaultWidth) ? int16_t{0} : kNotOurs;
}

// The records before the first cell. 0 or -2; `h` is the record that ended
// the scan, `ended` true when it was the end record or the end of the data.
int16_t PreScan(State& s, Header& h, bool& ended) {
  bool window1 = false;
  bool extended = (s.variant & kWorksRecords) != 0;
  for (;;) {
    if (!s.ReadHeader(h)) {
      ended = true;
      return 0;
    }
    if (h.type == kEof) {
      ended = true;
      return 0;
    }
    if (h.type >= kInteger && h.type <= kFormula) return 0;
    if (s.variant == kWorks3 && h.type == kWorksValue) return 0;
    const uint16_t type = h.type < kSheetLayout ? static_cast<uint16_t>(h.type & 0xFF) : h.type;
    uint32_t next = h.End();
    if (type == kRange) {
      if (h.length != (s.variant == kQuattroPro ? 12 : 8)) return kNotOurs;
      const auto first = static_cast<int16_t>(s.Word());
      s.Word();
      const auto third = static_cast<int16_t>(s.Word());
      if (first < 0 || third < 0) return kNotOurs;
    } else if (type == kWindowRecord) {
      if (h.length >= 31) {
        uint8_t b[31] = {};
        s.ReadBody(h, b, sizeof b);
        s.defaultFormat = b[4];
        if (!TakeWidth(static_cast<int16_t>(b[6] | (b[7] << 8)), s.defaultWidth)) return kNotOurs;
      }
    } else if (type == kColumnWidth) {
      if (h.length == 3 && s.widthPosition < 0 && s.widthsFromRecords) {
        s.widthPosition = static_cast<int32_t>(h.start);
      }
    } else if (type == kName) {
      ++s.nameCount;
      if ((s.variant & kWorksNaming) && h.length == 24 && s.namePosition < 0) {
        s.namePosition = static_cast<int32_t>(h.start);
      }
    } else if (type == kWindow1 && (h.length == 128 || h.length == 144)) {
      if (!window1) {
        window1 = true;
        s.variant = kWindow;
        extended = false;
        if (const int16_t r = TakeWindow1(s, h); r != 0) return r;
      } else if (h.length == 144) {
        s.widthsFromRecords = false;
      }
    } else if (type == kSheetLayout && h.length == 21 && s.variant == k3d) {
      if (s.Byte() == 11) TakeSheetLayout(s, s.Word());
    } else if (type == kWidths3d && h.length == 4) {
      if (s.Byte() == 8 && s.widthPosition < 0) s.widthPosition = static_cast<int32_t>(h.start);
    } else if ((type == kQuattroFormatList || type == kQuattroStyle) && s.variant == kQuattroPro) {
      if (s.formatListPosition < 0) s.formatListPosition = static_cast<int32_t>(h.start);
    } else if (type == kQuattroSheetName && s.variant == kQuattroPro) {
      uint8_t b[24] = {};
      s.ReadBody(h, b, sizeof b);
      const size_t n = std::min<size_t>(b[0], 23);
      std::memcpy(s.sheetName, b + 1, n);
      s.sheetName[n] = '\0';
    } else if (type == kQuattroWidths && s.variant == kQuattroPro) {
      if (s.widthPosition < 0) s.widthPosition = static_cast<int32_t>(h.start);
    } else if (type == kWorksHighCharacters && h.length == 0 && extended) {
      s.translate = true;
    } else if (type == kWorksSkipBlock && s.variant == kWorks3) {
      uint8_t b[4] = {};
      s.ReadBody(h, b, sizeof b);
      const uint32_t count = DwordAt(b);
      next = sheet::NextRecordStart(next, 0, count);
    }
    if (!s.Seek(next)) {
      ended = true;
      return 0;
    }
  }
}

// The cells to the end: extent and first cell record of every slot, the
// highest sheet and the next sheet after the first.
void ScanCells(Doc& d) {
  State& s = d.state;
  s.slotFirst.fill(-1);
  s.nextCell.fill(-1);
  s.nextRow.fill(kRowBefore);
  s.previousRow.fill(kRowBefore);
  Header h;
  uint32_t stop = 0;
  std::array<uint64_t, kSlots> lastKey{};
  for (;;) {
    stop = s.Tell();
    if (!s.ReadHeader(h)) break;
    if (h.type == kEof) break;
    if ((s.variant & kWorksNaming) && h.type == kWorksCellsEnd) break;
    if (h.type != kString && IsCellRecord(h.type)) {
      const CellHeader c = ReadCellHeader(s, h);
      const int16_t sheetNo = s.SheetOf(c.columnWord);
      const uint16_t column = s.ColumnOf(c.columnWord);
      const uint16_t slot = s.Slot(c.columnWord);
      if (ColumnMajor(s.variant)) {
        if (sheetNo == 0) {
          d.save.lastRow = std::max(d.save.lastRow, c.row);
          d.save.lastColumn = std::max(d.save.lastColumn, column);
        }
      } else {
        s.slotLastRow[slot] = std::max(s.slotLastRow[slot], c.row);
        s.slotLastColumn[slot] = std::max(s.slotLastColumn[slot], column);
      }
      const uint64_t key = (uint64_t{static_cast<uint16_t>(sheetNo)} << 32) | (uint64_t{c.row} << 16) | column;
      if (key < lastKey[slot]) s.slotUnordered[slot] = true;
      lastKey[slot] = key;
      s.highestSheet = std::max(s.highestSheet, sheetNo);
      if (sheetNo > 0 && d.save.nextSheet < 0) d.save.nextSheet = sheetNo;
      if (s.slotFirst[slot] < 0) s.slotFirst[slot] = static_cast<int32_t>(h.start);
    } else if (h.type == kString) {
      ReadCellHeader(s, h);
    }
    if (!s.Seek(h.End())) {
      stop = h.End();
      break;
    }
  }
  s.endOfCells = stop;
  if (ColumnMajor(s.variant)) s.nextCell = s.slotFirst;
}

// Works 3: one entry per format record. The font records are found by the
// first word 0x5456 from the start of the data; they follow one another,
// all of that record's length, up to the first format record 0x545A. The
// end of the data before either gives -2.
int16_t BuildWorks3Table(State& s) {
  if (!s.Seek(0)) return kNotOurs;
  uint32_t fontsAt = 0;
  for (;; fontsAt += 2) {
    const int low = s.Byte();
    const int high = s.Byte();
    if (high < 0) return kNotOurs;
    if ((low | (high << 8)) == kWorksFont) break;
  }
  Header h;
  if (!s.Seek(fontsAt) || !s.ReadHeader(h)) return kNotOurs;
  const uint32_t step = 4u + h.length;
  uint32_t fonts = 0;
  uint32_t formatsAt = fontsAt;
  for (;;) {
    if (!s.Seek(formatsAt) || !s.ReadHeader(h)) return kNotOurs;
    if (h.type == kWorksFormat) break;
    ++fonts;
    formatsAt = sheet::NextRecordStart(formatsAt, step, 0);
  }
  uint16_t count = 0;
  s.Seek(formatsAt);
  while (s.ReadHeader(h) && h.type == kWorksFormat && count < 0xFFFF) {
    ++count;
    if (!s.Seek(h.End())) break;
  }
  if (count == 0) return 0;
  void* block = nullptr;
  if (sf::AllocLockedBlock(4u * count, &s.works3Handle, &block, nullptr) != 0) return kNoTable;
  s.works3 = static_cast<Works3Format*>(block);
  s.works3Count = count;
  uint32_t at = formatsAt;
  for (uint16_t i = 0; i < count && s.Seek(at) && s.ReadHeader(h); ++i) {
    at = h.End();
    uint8_t b[6] = {};
    s.ReadBody(h, b, sizeof b);
    const uint16_t word = WordAt(b);
    const uint16_t font = WordAt(b + 4);
    static constexpr uint8_t kAlign[8] = {5, 0, 2, 1, 3, 0, 0, 0};
    Works3Format& e = s.works3[i];
    e.style = 0;
    if (font < fonts && s.Seek(fontsAt + uint32_t{font} * step + 4)) e.style = static_cast<uint8_t>(std::max(s.Byte(), 0));
    e.align = kAlign[(word >> 10) & 7];
    e.formatClass = static_cast<uint8_t>(word & 0x1F);
    e.detail = static_cast<uint8_t>((word >> 5) & 0x0F);
  }
  return 0;
}

// Quattro Pro: alignment code of the bits 0x08 and 0x10.
uint8_t QuattroAlign(uint8_t bits, uint8_t neither) {
  const bool left = (bits & 0x08) != 0;
  const bool right = (bits & 0x10) != 0;
  return left && right ? 2 : left ? 0 : right ? 1 : neither;
}

// Quattro Pro: the entries of the styles (0xD8) and formats (0xC9) records.
int16_t BuildQuattroTables(State& s) {
  if (s.formatListPosition < 0) return 0;
  Header h;
  uint16_t styles = 0;
  uint16_t formats = 0;
  s.Seek(static_cast<uint32_t>(s.formatListPosition));
  while (s.ReadHeader(h) && h.type != kQuattroFormatEnd && h.type != kEof) {
    if (h.type == kQuattroStyle && styles < 0xFFFF) ++styles;
    if (h.type == kQuattroFormatList && formats < 0xFFFF) ++formats;
    if (!s.Seek(h.End())) break;
  }
  void* block = nullptr;
  if (styles > 0) {
    if (sf::AllocLockedBlock(4u * styles, &s.styleHandle, &block, nullptr) != 0) return kNoTable;
    s.styles = static_cast<uint8_t*>(block);
    s.styleCount = styles;
  }
  if (formats > 0) {
    if (sf::AllocLockedBlock(5u * formats, &s.formatHandle, &block, nullptr) != 0) return kNoTable;
    s.formats = static_cast<uint8_t*>(block);
    s.formatCount = formats;
  }
  uint16_t si = 0;
  uint16_t fi = 0;
  s.Seek(static_cast<uint32_t>(s.formatListPosition));
  while (s.ReadHeader(h) && h.type != kQuattroFormatEnd && h.type != kEof) {
    uint8_t b[34] = {};
    if (h.type == kQuattroStyle && si < styles) {
      s.ReadBody(h, b, sizeof b);
      uint8_t* e = s.styles + 4u * si++;
      e[0] = b[8];
      e[1] = QuattroAlign(b[17], 5);
      e[2] = b[19];
    } else if (h.type == kQuattroFormatList && fi < formats) {
      s.ReadBody(h, b, sizeof b);
      uint8_t* e = s.formats + 5u * fi++;
      const uint16_t word = static_cast<uint16_t>(b[16] | (b[17] << 8));
      e[0] = static_cast<uint8_t>(word);
      e[1] = static_cast<uint8_t>(word >> 8);
      e[2] = b[22];
      e[3] = QuattroAlign(b[31], b[33] == 127 ? 0 : 1);
      e[4] = b[33];
      if (word == 1800 && b[33] == 127) {
        e[4] = 119;
        e[3] = 1;
      }
    }
    if (!s.Seek(h.End())) break;
  }
  return 0;
}

}  // namespace


bool State::Seek(uint32_t position) {
  if (position <= INT32_MAX && sf::PrivateBufferSeek(buffer, static_cast<int32_t>(position), false) == 0) {
    return true;
  }
  // Nothing is read after a failed seek: the buffer stands past any data.
  buffer.bytesLeft = -1;
  buffer.lastCount = 0;
  buffer.filePos = INT32_MAX;
  return false;
}

bool State::ReadHeader(Header& h) { return sheet::ReadRecordHeader(*this, h); }

void State::ReadBody(const Header& h, uint8_t* out, uint32_t n) { sheet::ReadRecordBody(*this, h, out, n); }

CellHeader ReadCellHeader(State& s, const Header& h) {
  CellHeader c;
  uint8_t b[6] = {};
  if (WideCellHeader(s.variant)) {
    c.size = 6;
    const uint32_t take = std::min<uint32_t>(6, h.length);
    for (uint32_t i = 0; i < take; ++i) b[i] = static_cast<uint8_t>(std::max(s.Byte(), 0));
    c.columnWord = static_cast<uint16_t>(b[0] | (b[1] << 8));
    c.row = static_cast<uint16_t>(b[2] | (b[3] << 8));
    c.format = static_cast<uint16_t>(b[4] | (b[5] << 8));
  } else {
    c.size = 5;
    const uint32_t take = std::min<uint32_t>(5, h.length);
    for (uint32_t i = 0; i < take; ++i) b[i] = static_cast<uint8_t>(std::max(s.Byte(), 0));
    c.format = b[0];
    c.columnWord = static_cast<uint16_t>(b[1] | (b[2] << 8));
    c.row = static_cast<uint16_t>(b[3] | (b[4] << 8));
  }
  return c;
}

int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info) {
  State& s = d.state;
  s = State{};
  d.save = Save{};
  HostFile* file = d.file();
  HostFile* over = file;
  if (file->query(file, HOSTQUERY_COMPOUND, 0) == 0) {
    HostOpenSpec spec{};
    spec.parent = file;
    std::memcpy(spec.name, "MN0", 4);
    HostFile* stream = nullptr;
    if (file->open(&stream, HOSTOPEN_STREAM, &spec, HOSTOPEN_READ) != 0 || stream == nullptr) return kNoStream;
    s.mn0 = stream;
    over = stream;
  }
  s.fs = sf::FilterStreamCreate(over);
  if (s.fs == nullptr) {
    Close(d);
    return SF_OPEN_NOMEMORY;
  }
  s.buffer.data = s.bytes.data();
  s.buffer.size = static_cast<uint16_t>(s.bytes.size());
  s.buffer.file = over;
  s.dataSize = DataSize(over);
  s.Seek(0);
  if (info != nullptr) {
    bool listed = false;
    const sf::FileType* row = &sf::FileTypeRow<Types>(fileId, &listed);
    if (!listed) row = &kFileTypes[kGenericRow];
    sf::FillOpenInfo(info, *row, CHARSET_PC);
  }

  Header h;
  int16_t result = ChooseVariant(s, h);
  if (result == 0) {
    s.defaultWidth = (s.variant & kWorksRecords) || s.variant == kWorks3 ? 10 : 9;
    s.lengthPrefixed = ColumnMajor(s.variant);
    bool ended = false;
    result = PreScan(s, h, ended);
    if (result == 0) {
      d.save.position = h.start;
      d.save.firstCell = h.start;
      d.save.nextSheet = -1;
      d.save.foundColumn = kNoCell;
      if (ended) d.save.row = 1;
      s.Seek(h.start);
      ScanCells(d);
      if (s.variant == kWorks3) result = BuildWorks3Table(s);
      if (s.variant == kQuattroPro && result == 0) result = BuildQuattroTables(s);
    }
  }
  if (result != 0) {
    Close(d);
    return result;
  }
  if (!ColumnMajor(s.variant)) {
    d.save.lastRow = s.slotLastRow[0];
    d.save.lastColumn = s.slotLastColumn[0];
  }
  if (s.variant == kWorks3) {
    if (s.nameCount > 0 && d.save.lastColumn < s.nameCount) d.save.lastColumn = static_cast<uint16_t>(s.nameCount - 1);
    if (info != nullptr) info->charSet = CHARSET_ANSI;
  }
  // The walk of a sheet covers at most this many positions: a sheet of a
  // few cells spread far apart would otherwise be millions of empty cells
  // out of a few bytes.
  const uint32_t sheets = static_cast<uint32_t>(s.highestSheet) + 1;
  s.positionsPerSheet = std::max<uint32_t>(kPositionFloor, kPositionsPerByte * s.dataSize) / sheets;
  if (ColumnMajor(s.variant)) {
    // The first sheet's tables come from the same scan as every later
    // sheet's, so that a return to it finds them as they were.
    std::memcpy(s.firstSheetName, s.sheetName, sizeof s.sheetName);
    s.firstWidthPosition = s.variant == kQuattroPro ? s.widthPosition : -1;
    BuildSheetTables(d);
    // Cells are read from one column's place after another's: small fills.
    s.buffer.size = kColumnReadSize;
  }
  s.Seek(d.save.position);
  return 0;
}

void FreeIndex(State& s) {
  if (s.indexHandle != 0) {
    GlobalUnlock(s.indexHandle);
    GlobalFree(s.indexHandle);
  }
  s.indexHandle = 0;
  s.index = nullptr;
  s.indexCount = 0;
  s.indexSheet = -1;
  s.indexFailed = false;
}

void Close(Doc& d) {
  State& s = d.state;
  FreeIndex(s);
  if (s.works3Handle != 0) {
    GlobalUnlock(s.works3Handle);
    GlobalFree(s.works3Handle);
  }
  if (s.styleHandle != 0) {
    GlobalUnlock(s.styleHandle);
    GlobalFree(s.styleHandle);
  }
  if (s.formatHandle != 0) {
    GlobalUnlock(s.formatHandle);
    GlobalFree(s.formatHandle);
  }
  s.works3Handle = s.styleHandle = s.formatHandle = 0;
  s.works3 = nullptr;
  s.styles = s.formats = nullptr;
  if (s.fs != nullptr) sf::FilterStreamDestroy(s.fs);
  s.fs = nullptr;
  if (s.mn0 != nullptr) sf::HostFileClose(s.mn0);
  s.mn0 = nullptr;
}

}  // namespace classic
