// Worksheet sections: the column list, the walk over the cell positions,
// the cells and their number formats.
#include <algorithm>
#include <cstring>
#include <optional>

#include "excel.hpp"
#include "sf/readers.hpp"
#include "sheet/sheet.hpp"

namespace excel {

namespace {

// ---- number formats ----

struct FormatRow {
  uint8_t display;
  uint16_t decimals;  // or the date/time order word
  uint32_t flags;
  bool currency;      // the display is that of the currency rows
  bool level5Only;    // other levels leave the format as it is
};

// Bits 8-15 and 16-23, clear of the low byte that the number rows use: (0x41, 0x21) gives
// 0x214100.
constexpr uint32_t DateTimeFlags(uint8_t byte1, uint8_t byte2) {
  return static_cast<uint32_t>(byte1) << 8 | static_cast<uint32_t>(byte2) << 16;
}

// Indexed by the format number once XfFormatIndex and the level 4 shift in GetSoFormat have been
// applied. The row count goes with the bound of 48 checked there.
constexpr FormatRow kFormats[49] = {
    {SO_DISPLAY_GENERAL, 2, 0, false, false},                          // 0
    {SO_DISPLAY_FIXED, 0, 0, false, false},                            // 1
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 2
    {SO_DISPLAY_FIXED, 0, 0x08, false, false},                         // 3
    {SO_DISPLAY_FIXED, 2, 0x08, false, false},                         // 4
    {SO_DISPLAY_CURRENCY, 0, 0x09, true, false},                       // 5
    {SO_DISPLAY_CURRENCY, 0, 0x0C, true, false},                       // 6
    {SO_DISPLAY_CURRENCY, 2, 0x09, true, false},                       // 7
    {SO_DISPLAY_CURRENCY, 2, 0x0C, true, false},                       // 8
    {SO_DISPLAY_PERCENT, 0, 0, false, false},                          // 9
    {SO_DISPLAY_PERCENT, 2, 0, false, false},                          // 10
    {SO_DISPLAY_SCIENTIFIC, 2, 0, false, false},                       // 11
    {SO_DISPLAY_DATE, 0x688, DateTimeFlags(0x41, 0x21), false, false},  // 12
    {SO_DISPLAY_DATE, 0x650, DateTimeFlags(0x22, 0x21), false, false},  // 13
    {SO_DISPLAY_DATE, 0x050, DateTimeFlags(0x22, 0x20), false, false},  // 14
    {SO_DISPLAY_DATE, 0x408, DateTimeFlags(0x22, 0x21), false, false},  // 15
    {SO_DISPLAY_TIME, 0x1000, DateTimeFlags(0, 0x0A), false, false},    // 16
    {SO_DISPLAY_TIME, 0x1000, DateTimeFlags(0, 0x0C), false, false},    // 17
    {SO_DISPLAY_TIME, 0x1000, DateTimeFlags(0, 0x02), false, false},    // 18
    {SO_DISPLAY_TIME, 0x1000, DateTimeFlags(0, 0x04), false, false},    // 19
    {SO_DISPLAY_DATETIME, 0x4688, DateTimeFlags(0x41, 0x23), false, false},  // 20
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 21
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 22
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 23
    {SO_DISPLAY_FIXED, 0, 0x09, false, false},                         // 24
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 25
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 26
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 27
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 28
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 29
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 30
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 31
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 32
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 33
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 34
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 35
    {SO_DISPLAY_FIXED, 2, 0, false, false},                            // 36
    {SO_DISPLAY_FIXED, 0, 0x09, false, false},                         // 37
    {SO_DISPLAY_FIXED, 0, 0x0C, false, false},                         // 38
    {SO_DISPLAY_FIXED, 2, 0x09, false, false},                         // 39
    {SO_DISPLAY_FIXED, 2, 0x0C, false, false},                         // 40
    {SO_DISPLAY_FIXED, 0, 0x09, false, true},                          // 41
    {SO_DISPLAY_CURRENCY, 0, 0x09, true, true},                        // 42
    {SO_DISPLAY_FIXED, 2, 0x09, false, true},                          // 43
    {SO_DISPLAY_CURRENCY, 2, 0x09, true, true},                        // 44
    {SO_DISPLAY_TIME, 0x1000, DateTimeFlags(0, 0x04), false, true},     // 45
    {SO_DISPLAY_TIME, 0x1000, DateTimeFlags(0, 0x04), false, true},     // 46
    {SO_DISPLAY_TIME, 0x1000, DateTimeFlags(0, 0x04), false, true},     // 47
    {SO_DISPLAY_SCIENTIFIC, 1, 0, false, false},                       // 48
};

// The format index of an XF entry: the built-in dates and times of the
// levels move down by 2, the two before them become -1 (fixed, 2 decimals).
int16_t XfFormatIndex(uint16_t entry, uint16_t level) {
  // The high byte is the format number as ReadXf packed it, above the alignment and the style
  // bits, so it is 0 to 255 here and -1 can come from the mapping below alone.
  const int16_t index = static_cast<int16_t>(entry >> 8);
  // Both bases lead to the same rows: format 14 of level 5 becomes 12, while format 18 of level 4
  // becomes 16 and GetSoFormat takes off another 4, which is row 12 again.
  const int16_t base = level == 4 ? 16 : 12;
  if (index >= base + 2 && index <= base + 10) return static_cast<int16_t>(index - 2);
  if (index == base || index == base + 1) return -1;
  return index;
}

// SoCellAlign of a record: the XF's (or the level-2 attribute's) horizontal
// alignment, else the record's own.
uint16_t CellAlign(uint16_t type, uint16_t align, uint16_t level) {
  // Codes without a case, and 4 outside level 2, fall through to the default of the record type:
  // left for text, right for the rest.
  switch (align) {
    case 1: return SO_CELLALIGN_LEFT;
    case 2: return SO_CELLALIGN_CENTER;
    case 3: return SO_CELLALIGN_RIGHT;
    case 4:
      if (level == 2) return SO_CELLALIGN_FILL;
      break;
    default: break;
  }
  const bool text = level == 2 ? type == kLabel2 || type == kString2
                               : type == kRString || type == kBlank || type == kLabel || type == kString;
  return text ? SO_CELLALIGN_LEFT : SO_CELLALIGN_RIGHT;
}

// ---- the host's range and the walk ----

struct Range {
  // Both ends are inclusive and are columns of the sheet, not of the host.
  uint16_t first;
  uint16_t last;
};

// The host's columns, moved by an active OLE size's first column and
// clamped to the section's columns; nothing when none remains.
std::optional<Range> HostRange(Doc& d) {
  const State& s = d.state;
  uint16_t first = 0;
  uint16_t last = 0;
  d.out.GetColumnRange(first, last);
  if (last < first) return std::nullopt;
  uint16_t lowest = 0;
  if (s.rangeActive) {
    lowest = s.oleFirstColumn;
    // Added in 32 bits and capped: a host column of 65535 moved by 3 would otherwise wrap round to
    // 2 and turn the range upside down.
    first = static_cast<uint16_t>(std::min<uint32_t>(first + lowest, UINT16_MAX));
    last = static_cast<uint16_t>(std::min<uint32_t>(last + lowest, UINT16_MAX));
  }
  const auto clamped = sheet::ClampHostRange(first, last, d.save.lastColumn);
  if (!clamped) return std::nullopt;
  return Range{std::max(clamped->first, lowest), clamped->last};
}

// Rows the walk of one sheet may cover before the rest of its records are
// passed by.
uint32_t RowBudget(const Doc& d) {
  // The walk emits an empty cell for each gap, so one cell in a far row could cost a huge number
  // of positions. The allowance grows with the size of the data, is shared evenly among the sheets
  // and is divided by the sheet's width: a share of 65536 positions gives 256 rows at 256 columns.
  // At least one row is left.
  const State& s = d.state;
  const uint32_t sheets = std::max<uint32_t>(s.boundSheetCount, 1);
  const uint32_t positions =
      std::max<uint32_t>(kPositionFloor, static_cast<uint32_t>(std::min<uint64_t>(UINT32_MAX, uint64_t{kPositionsPerByte} * s.dataSize))) /
      sheets;
  return std::max<uint32_t>(positions / (uint32_t{d.save.lastColumn} + 1), 1);
}

bool OverBudget(const Doc& d) {
  const uint32_t start = d.state.rangeActive ? d.state.oleFirstRow : 0;
  // Rows count from where the walk began. The first test keeps the subtraction from wrapping below
  // zero, and the last stops before Advance could wrap the row number to 0.
  return d.save.row < start || d.save.row - start >= RowBudget(d) || d.save.row == UINT16_MAX;
}

void Advance(Doc& d) {
  // The row ends at the sheet's last column, not the host's, so the walk also steps over columns
  // outside the host's range; ReadSheet emits nothing for those.
  if (d.save.column >= d.save.lastColumn) {
    d.save.column = 0;
    ++d.save.row;
  } else {
    ++d.save.column;
  }
}

// The MULRK's trailing word once its last entry is gone; the next record.
void EndPendingRecord(Doc& d) {
  // This clears the record's length, after which body reads give zeros: whatever is needed from
  // the record must be read before.
  SkipRecord(d);
  d.save.state = kReadNext;
}

// One unit of the pending record passed by: a MULRK entry (XF word, RK),
// or the whole record.
void PassPending(Doc& d) {
  if (d.save.recordType != kMulRk) {
    EndPendingRecord(d);
    return;
  }
  BodySkip(d, 6);
  // The two counters move together, so that pendingColumn is the column of the next unread entry.
  ++d.save.mulrkNext;
  ++d.save.pendingColumn;
  if (d.save.mulrkNext >= d.save.mulrkCount) EndPendingRecord(d);
}

// End comes with state kEnded, and Failed comes after the error has been reported to the host.
enum class Next { Cell, End, Failed };

// Records up to the next cell record in the host's range (state 2) or the
// sheet's EOF (state 3). With no range every cell record is passed by.
Next NextCellRecord(Doc& d, const std::optional<Range>& range) {
  State& s = d.state;
  for (;;) {
    const int32_t type = ReadHeader(d);
    if (type < 0) {
      d.out.ReportError(SO_ERROR_TRUNCATED);
      return Next::Failed;
    }
    const uint16_t t = static_cast<uint16_t>(type);
    if (IsCellRecord(t)) {
      const uint16_t row = BodyWord(d);
      const uint16_t column = BodyWord(d);
      uint32_t count = 1;
      // A MULRK body is the row, the first column, six bytes an entry and a closing word: 24 bytes
      // make (24 - 6) / 6 = 3 entries.
      if (t == kMulRk) count = d.save.recordLength >= 6 ? (d.save.recordLength - 6u) / 6u : 0;
      const uint32_t lastColumn = column + count - 1;
      // The walk cannot go back, so a cell before its place is dropped. A MULRK is judged by its
      // last column, since it may begin behind the walk and still reach it; ReadSheet then passes
      // its early entries by one at a time.
      const bool behind = row < d.save.row || (row == d.save.row && lastColumn < d.save.column);
      if (!range || count == 0 || behind || lastColumn < range->first || column > range->last) {
        SkipRecord(d);
        continue;
      }
      if (s.rangeActive) {
        if (row < s.oleFirstRow) {
          SkipRecord(d);
          continue;
        }
        // The first wanted record below the OLE rows ends the sheet at once, without reading on to
        // its EOF.
        if (row > s.oleLastRow) {
          d.save.state = kEnded;
          return Next::End;
        }
      }
      // The reader now stands four body bytes in, at the XF word or the level 2 attributes, where
      // DeliverPending goes on. The place is kept in the saved data, so the record can stay
      // pending over several host calls.
      d.save.pendingRow = row;
      d.save.pendingColumn = column;
      d.save.mulrkCount = static_cast<uint16_t>(t == kMulRk ? count : 0);
      d.save.mulrkNext = 0;
      d.save.state = kPending;
      return Next::Cell;
    }
    switch (t) {
      case kBof2:
      case kBof3:
      case kBof4:
      case kBof5: {
        const uint32_t start = RecordStart(d);
        BodySkip(d, 2);
        if (BodyWord(d) == kChart) {
          // Passes the chart together with its own EOF, which would otherwise be taken for the end
          // of the sheet. No record is in hand afterwards, hence the continue.
          InnerChart(d, start);
          continue;
        }
        break;
      }
      case kEof:
        SkipRecord(d);
        d.save.state = kEnded;
        return Next::End;
      case kObj: {
        // The kind is at body bytes 4-5 and the options at 8-9. Each OBJ sets the mark afresh, so
        // the last one before a chart decides whether InnerChart records it.
        BodySkip(d, 4);
        const uint16_t kind = BodyWord(d);
        BodySkip(d, 2);
        const uint16_t options = BodyWord(d);
        d.save.passNextChart = kind == 5 && (options & 0x0100) != 0 ? 1 : 0;
        break;
      }
      default: break;
    }
    SkipRecord(d);
  }
}

// ---- cells ----

struct CellFormat {
  // May be -1, which GetSoFormat turns into fixed with two decimals.
  int16_t index = 0;
  uint16_t attr = 0;
  uint16_t rawAlign = 0;  // 0: the record's own
};

CellFormat ReadCellFormat(Doc& d) {
  const State& s = d.state;
  CellFormat f;
  if (s.level == 2) {
    // Level 2 cells carry three attribute bytes instead of an XF number; the first is not used. In
    // the word m the low six bits are the format, the next two the font and the low three bits of
    // the high byte the alignment: 0x0245 is format 5, font 1, alignment 2. At this level xf holds
    // the style bits of the fonts, as ReadFont stored them.
    BodyByte(d);
    const uint16_t m = BodyWord(d);
    f.index = static_cast<int16_t>(m & 0x3F);
    const uint16_t font = m >> 6 & 3;
    f.attr = font < s.xfCount ? s.xf[font] & 0x0F : 0;
    f.rawAlign = m >> 8 & 7;
    d.save.lastXf = m;
  } else {
    const uint16_t xf = BodyWord(d);
    d.save.lastXf = xf;
    // A number beyond the table keeps the defaults: format 0, no styles, the record's own
    // alignment. An entry of 0x0E23 at level 5 gives format 14, so index 12, alignment 2 and
    // styles 3.
    if (xf < s.xfCount) {
      const uint16_t entry = s.xf[xf];
      f.index = XfFormatIndex(entry, s.level);
      f.attr = entry & 0x0F;
      f.rawAlign = entry >> 4 & 0x0F;
    }
  }
  return f;
}

// Leaves the value and the display zero; callers fill them in before emitting. The attributes,
// alignment and format index are also noted in the saved data, where an index of -1 is kept as
// 0xFFFF.
SoValueCell ValueCell(Doc& d, uint16_t type, const CellFormat& f, uint16_t storage) {
  SoValueCell cell{};
  cell.size = sizeof(SoValueCell);
  cell.format.storage = storage;
  cell.format.align = CellAlign(type, f.rawAlign, d.state.level);
  cell.attr = f.attr;
  d.save.attr = cell.attr;
  d.save.align = cell.format.align;
  d.save.formatIndex = static_cast<uint16_t>(f.index);
  return cell;
}

void SetLong(SoValueCell& cell, int32_t value) { std::memcpy(cell.value, &value, sizeof value); }

void EmitText(Doc& d, uint16_t align, uint16_t attr) {
  const SoTextCellInfo info{sizeof(SoTextCellInfo), align, attr};
  sheet::EmitCellText(d.out, info, d.state.value.data(), d.state.valueLength, 80);
}

// A text of a length byte or word, cut to the value buffer.
void ReadText(Doc& d, bool wordLength) {
  State& s = d.state;
  const size_t length = wordLength ? BodyWord(d) : BodyByte(d);
  // The length is what was really read, so a record shorter than its stated length gives a shorter
  // text without the zero fill. What exceeds the buffer stays in the record and goes with it when
  // it is skipped.
  s.valueLength = static_cast<uint16_t>(BodyBytes(d, s.value.data(), std::min(length, s.value.size())));
}

// Stop arises when the data ends while FormulaText looks for its text; the error is reported by
// then and ReadSheet answers -1.
enum class Delivered { Cell, Stop };

// The text after a FORMULA whose result is text: its STRING record,
// behind the shared formula, array and table records that may come first.
// Another record is put back and read on its own after an empty cell.
Delivered FormulaText(Doc& d, SoValueCell& cell, const CellFormat& f) {
  // From here on the saved record type and length are those of later records, so the FORMULA's
  // format and cell are passed in.
  SkipRecord(d);
  for (;;) {
    const int32_t type = ReadHeader(d);
    if (type < 0) {
      d.out.ReportError(SO_ERROR_TRUNCATED);
      return Delivered::Stop;
    }
    switch (type) {
      case kSharedFormula:
      case kContinue:
      case kArray2:
      case kArray:
      case kTable1:
      case kTable2:
      case kTable3: SkipRecord(d); continue;
      // This record is used up, and its empty cell keeps the formula's alignment and attributes,
      // unlike the plain empty cell of the default case.
      case 0x0091:
        SkipRecord(d);
        cell.format.storage = SO_STORAGE_EMPTY;
        d.out.EmitCell(cell);
        d.save.state = kReadNext;
        return Delivered::Cell;
      case kString2:
      case kString: {
        ReadText(d, type == kString);
        SkipRecord(d);
        // The formula types count as numbers in CellAlign, so without an alignment of its own the
        // text would stand at the right.
        const uint16_t align = f.rawAlign == 0 ? uint16_t{SO_CELLALIGN_LEFT} : cell.format.align;
        EmitText(d, align, cell.attr);
        d.save.state = kReadNext;
        return Delivered::Cell;
      }
      default:
        d.out.ReportError(SO_ERROR_NOMEMORY);
        BackToRecordStart(d);
        d.out.EmitCell(sheet::EmptyCell());
        d.save.state = kReadNext;
        return Delivered::Cell;
    }
  }
}

// An 8-byte real: a number, or (top word 0xFFFF) a formula's boolean,
// error or text result.
Delivered RealValue(Doc& d, uint16_t type, const CellFormat& f, const uint8_t* bytes) {
  const bool formula = type == kFormula || type == kFormula3 || type == kFormula4;
  SoValueCell cell = ValueCell(d, type, f, SO_STORAGE_DOUBLE);
  // The bytes are lowest first, so these two are the sign, the exponent and the top of the
  // fraction. All ones there is not a number, so no ordinary value is lost to the special results.
  if (bytes[6] != 0xFF || bytes[7] != 0xFF) {
    std::memcpy(cell.value, bytes, 8);
    GetSoFormat(f.index, cell, d.state.level);
  } else if (formula && bytes[0] == 0) {
    // For a formula, first byte 1 means a boolean held in byte 2: 01 00 01 00 00 00 FF FF is true.
    // First byte 0 comes here from plain number records alone, since a formula's went to its text
    // above.
    return FormulaText(d, cell, f);
  } else if (bytes[0] <= 1) {
    cell.format.storage = SO_STORAGE_LONG1;
    cell.format.display = SO_DISPLAY_BOOLEAN;
    SetLong(cell, bytes[2]);
  } else {
    cell.format.storage = SO_STORAGE_ERROR;
  }
  d.out.EmitCell(cell);
  return Delivered::Cell;
}

Delivered RkValue(Doc& d, uint16_t type, const CellFormat& f, uint32_t rk) {
  d.state.rk = static_cast<int32_t>(rk);
  // Bit 1 marks a whole number in the upper 30 bits, and bit 0 a value stored times 100. The
  // number goes out undivided, with a flag: 0x0000C0E7 is 12345 with the flag, standing for
  // 123.45.
  if ((rk & 2) != 0) {
    SoValueCell cell = ValueCell(d, type, f, SO_STORAGE_LONG);
    // The shift is made on the signed value to keep the sign: 0xFFFFFFFE becomes -1.
    SetLong(cell, static_cast<int32_t>(rk) >> 2);
    GetSoFormat(f.index, cell, d.state.level);
    if ((rk & 1) != 0) cell.format.flags |= SO_FMTFLAG_PERCENTSCALED;
    d.out.EmitCell(cell);
    return Delivered::Cell;
  }
  // Otherwise the upper 30 bits are the top of a real whose other 34 bits are zero: 0x3FF00000
  // becomes 0x3FF0000000000000, which is 1.0.
  const uint64_t bits = static_cast<uint64_t>(rk & ~3u) << 32;
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  SoValueCell cell = ValueCell(d, type, f, SO_STORAGE_DOUBLE);
  if (bytes[6] == 0xFF && bytes[7] == 0xFF) {
    cell.format.storage = SO_STORAGE_ERROR;
  } else {
    std::memcpy(cell.value, bytes, 8);
    GetSoFormat(f.index, cell, d.state.level);
    if ((rk & 1) != 0) cell.format.flags |= SO_FMTFLAG_PERCENTSCALED;
  }
  d.out.EmitCell(cell);
  return Delivered::Cell;
}

// The pending record's cell at the current position.
Delivered DeliverPending(Doc& d) {
  State& s = d.state;
  const uint16_t type = d.save.recordType;
  if (type == kMulRk) {
    const CellFormat f = ReadCellFormat(d);
    const uint32_t rk = BodyDword(d);
    // Both parts of the entry have been read by now, because ending the record clears its length.
    // While entries remain the state stays kPending and the next call goes on at the next XF word.
    ++d.save.mulrkNext;
    ++d.save.pendingColumn;
    if (d.save.mulrkNext >= d.save.mulrkCount) EndPendingRecord(d);
    return RkValue(d, type, f, rk);
  }
  const CellFormat f = ReadCellFormat(d);
  switch (type) {
    case kBlank2:
    case kBlank: d.out.EmitCell(ValueCell(d, type, f, SO_STORAGE_EMPTY)); break;
    case kInteger2: {
      SoValueCell cell = ValueCell(d, type, f, SO_STORAGE_LONG);
      // The word is unsigned: 0xFFFF is delivered as 65535.
      SetLong(cell, BodyWord(d));
      GetSoFormat(f.index, cell, s.level);
      d.out.EmitCell(cell);
      break;
    }
    case kNumber2:
    case kNumber:
    case kFormula:
    case kFormula3:
    case kFormula4: {
      uint8_t bytes[8];
      BodyBytes(d, bytes, sizeof bytes);
      const Delivered r = RealValue(d, type, f, bytes);
      // When FormulaText has delivered, it has set kReadNext and left the reader at the next
      // unread record, so there is nothing more to end here.
      if (d.save.state == kPending) EndPendingRecord(d);
      return r;
    }
    case kLabel2:
    case kLabel:
    case kRString: {
      ReadText(d, type != kLabel2);
      // Made for its alignment and attributes, and for the copies it saves; the text itself is
      // what goes to the host.
      const SoValueCell cell = ValueCell(d, type, f, SO_STORAGE_EMPTY);
      EmitText(d, cell.format.align, cell.attr);
      break;
    }
    case kBoolErr2:
    case kBoolErr: {
      const uint8_t value = BodyByte(d);
      const uint8_t error = BodyByte(d);
      SoValueCell cell = ValueCell(d, type, f, error != 0 ? SO_STORAGE_ERROR : SO_STORAGE_LONG1);
      if (error == 0) {
        cell.format.display = SO_DISPLAY_BOOLEAN;
        SetLong(cell, value);
      }
      d.out.EmitCell(cell);
      break;
    }
    case kRk: {
      const uint32_t rk = BodyDword(d);
      EndPendingRecord(d);
      return RkValue(d, type, f, rk);
    }
    default: d.out.EmitCell(sheet::EmptyCell()); break;
  }
  EndPendingRecord(d);
  return Delivered::Cell;
}

// The rest of the row begun, inside the host's range, then the section's
// end. A stop keeps the padding's place.
int16_t FinishSheet(Doc& d, const std::optional<Range>& range) {
  // A column beyond the range's first means the row has begun. When the host stops the padding,
  // the state is still kEnded, so the next ReadSheet comes back here and goes on from the saved
  // column; after the last column the loop is passed over and the section ends.
  if (range && d.save.column > range->first) {
    while (d.save.column <= range->last) {
      d.out.EmitCell(sheet::EmptyCell());
      ++d.save.column;
      if (d.out.Break(SO_BREAK_CELL)) return 0;
    }
  }
  return EndOfSection(d);
}

// Records to the sheet's EOF, cells passed by; the section's end without
// padding.
int16_t PassRestOfSheet(Doc& d) {
  if (d.save.state == kPending) EndPendingRecord(d);
  // Without a range no cell record can be returned, so this runs to the EOF. Charts on the way are
  // still recorded, and EndOfSection may show them next.
  if (d.save.state != kEnded && NextCellRecord(d, std::nullopt) == Next::Failed) return -1;
  return EndOfSection(d);
}

bool Inside(const Range& range, uint16_t column) { return column >= range.first && column <= range.last; }

}  // namespace

// ---- GETSOFORMAT ----

void GetSoFormat(int16_t index, SoValueCell& cell, uint16_t level) {
  // These defaults stand for -1, for numbers above 48 and, outside level 5, for the rows marked as
  // level 5 only.
  cell.format.display = SO_DISPLAY_FIXED;
  cell.format.decimals = 2;
  uint16_t currency = SO_DISPLAY_CURRENCY;
  int32_t i = index;
  // Level 4 has four more formats before the percent rows. Its 5 to 8 use rows 5 to 8 but display
  // as fixed, while 9 to 12 move down to the same rows and display as currency: 9 becomes row 5,
  // and 13 becomes row 9, a percentage.
  if (level == 4) {
    if (i >= 5 && i <= 8) {
      currency = SO_DISPLAY_FIXED;
    } else if (i > 8) {
      i -= 4;
    }
  }
  if (i < 0 || i > 48) return;
  const FormatRow& row = kFormats[i];
  if (row.level5Only && level != 5) return;
  cell.format.display = row.currency ? currency : row.display;
  cell.format.decimals = row.decimals;
  // Added to the flags already in the cell, whereas display and decimals are replaced.
  cell.format.flags |= row.flags;
}

// ---- the section ----

int16_t SheetSection(Doc& d) {
  State& s = d.state;
  d.out.SetSectionType(SO_SECTION_SHEET);
  if (s.level == 5) d.out.SetSectionName(s.name);
  d.out.SetDateBase(s.date1904 ? 2416480u : 2415020u, 1);
  d.out.BeginColumns();

  // Columns are defined from the OLE size's first one, which the host then counts as its column 0;
  // HostRange adds the same offset back.
  const uint16_t first = s.rangeActive ? s.oleFirstColumn : 0;
  const uint16_t lastColumn = d.save.lastColumn;
  const uint16_t last = std::min(lastColumn, kMaxColumn);
  std::array<uint32_t, kMaxColumn + 1> widths;
  // Columns that no width record names keep the default.
  widths.fill(s.defaultWidth);
  if (s.firstWidthRecord != 0) {
    // The width records, read where the sheet stepping found them; the
    // reader and the record in hand are put back afterwards.
    const Save kept = d.save;
    const uint32_t position = s.reader.Tell();
    s.reader.Seek(s.firstWidthRecord);
    for (bool firstRecord = true;; firstRecord = false) {
      const int32_t type = ReadHeader(d);
      if (type < 0) break;
      // The width records must follow one another: the first record of another type ends the run.
      // Above level 2 a COLWIDTH is taken as the first record alone, and what follows must be
      // COLINFO.
      const bool more = s.level == 2 ? type == kColWidth : (firstRecord ? type == kColWidth || type == kColInfo
                                                                          : type == kColInfo);
      if (!more) break;
      uint16_t from = 0;
      uint16_t to = 0;
      if (s.level == 2) {
        from = BodyByte(d);
        to = BodyByte(d);
      } else {
        from = BodyWord(d);
        to = BodyWord(d);
      }
      const uint16_t raw = BodyWord(d);
      uint16_t options = 0;
      if (type == kColInfo) {
        BodyWord(d);
        options = BodyWord(d);
      }
      // Widths are in 1/256 of a character and are rounded, with exactly half going down: 2219 is
      // 8 and 171/256, so 9, while 2176 is 8 and 128/256, so 8.
      uint32_t width = raw / 256u + ((raw & 0xFF) > 128 ? 1u : 0u);
      // A zero width stays zero unless the record's lowest option bit is set.
      if ((options & 1) != 0 && width == 0) width = s.defaultWidth;
      // The end is limited first and the start against it, so from <= to <= last holds and the
      // loop stays inside the 256 widths.
      to = std::min(to, last);
      from = std::min(from, to);
      for (uint32_t c = from; c <= to; ++c) widths[c] = width;
      SkipRecord(d);
    }
    s.reader.Seek(position);
    d.save = kept;
  }
  for (uint32_t c = first; c <= last; ++c) {
    SoColumnInfo column{};
    column.size = sizeof(SoColumnInfo);
    column.width = static_cast<int32_t>(widths[c]);
    if (s.refMode != 0) {
      sheet::ColumnLetters(c, column.title);
    } else {
      sf::LongToDecimalText(static_cast<int32_t>(c + 1), column.title);
    }
    d.out.DefineColumn(column);
  }
  d.out.EndColumns();
  return 0;
}

// ---- the cell reader ----

int16_t ReadSheet(Doc& d) {
  const std::optional<Range> range = HostRange(d);
  for (;;) {
    // Each turn of the loop takes one step: end the sheet, move the walk, fetch a record, drop a
    // cell or emit one. All it depends on is in the saved data, so a call may resume at any step.
    if (d.save.state == kEnded) return FinishSheet(d, range);
    if (!range || OverBudget(d)) return PassRestOfSheet(d);
    // Nothing is emitted for a column the host did not ask for, so no break is offered either.
    if (!Inside(*range, d.save.column)) {
      Advance(d);
      continue;
    }
    if (d.save.state != kPending) {
      // The loop starts again because the answer may be a pending cell or the end of the sheet,
      // and both are told by the state.
      if (NextCellRecord(d, range) == Next::Failed) return -1;
      continue;
    }
    const bool behind = d.save.pendingRow < d.save.row ||
                        (d.save.pendingRow == d.save.row && d.save.pendingColumn < d.save.column);
    // Single cells were checked when fetched; this mostly concerns the entries of a MULRK that
    // reaches over either end of the range or starts behind the walk.
    if (behind || !Inside(*range, d.save.pendingColumn)) {
      PassPending(d);
      continue;
    }
    if (d.save.pendingRow == d.save.row && d.save.pendingColumn == d.save.column) {
      if (DeliverPending(d) == Delivered::Stop) return -1;
    } else {
      // A gap before the pending cell: with the walk at column 0 and the cell at column 2 of the
      // same row, two empty cells go out and the record stays pending until the walk arrives.
      d.out.EmitCell(sheet::EmptyCell());
    }
    // Moves on before the break is offered, so that a stopped read resumes at the next position
    // and does not deliver this cell twice.
    Advance(d);
    if (d.out.Break(SO_BREAK_CELL)) return 0;
  }
}

}  // namespace excel
