// Lotus OS/2 worksheets: a sheet's cells, column by column.
#include <algorithm>
#include <cstring>

#include "lotusos2.hpp"
#include "sheet/sheet.hpp"

namespace lotusos2 {

namespace {

constexpr uint32_t kRunEntriesAt = 12;

enum class Found { Cell, Empty };

SoValueCell ValueCell(uint16_t storage) {
  SoValueCell cell{};
  cell.size = sizeof cell;
  cell.format.storage = storage;
  cell.format.align = SO_CELLALIGN_RIGHT;
  return cell;
}

void FormatValue(Doc& d, SoValueCell& cell, uint8_t set, uint8_t index) {
  if (const Format* f = LookUpFormat(d, set, index)) ApplyFormat(d, *f, cell);
}

void SendText(Doc& d, uint8_t set, uint8_t index, const uint8_t* text, size_t length) {
  SoTextCellInfo info{};
  info.size = sizeof info;
  info.align = SO_CELLALIGN_LEFT;
  if (const Format* f = LookUpFormat(d, set, index)) {
    info.align = TextAlignment(f->textAlign);
    info.attr = StyleAttributes(f->style);
  }
  sheet::EmitCellText(d.out, info, text, length);
}

void SendEmpty(Doc& d) { d.out.EmitCell(sheet::EmptyCell()); }

bool IsStringMarker(const uint8_t* v) { return (v[9] & 0x7F) == 0x7F && v[8] == 0xFF && v[7] == 0; }

// A label; its text is copied out of the body buffer, which a format
// look-up reuses.
void SendLabel(Doc& d, const Header& h) {
  const uint8_t* b = ReadBody(d, h, h.length);
  const uint32_t n = std::min<uint32_t>(WordAt(b + 6), h.length > 12 ? h.length - 12u : 0u);
  if (n == 0) {
    SendEmpty(d);
    return;
  }
  const uint8_t set = b[8], index = b[9];
  uint8_t* text = d.state.text.data();
  std::memcpy(text, b + 12, n);
  SendText(d, set, index, text, n);
}

// A number, or the text of the string-result record after it.
void SendNumber(Doc& d, const Header& h, const Address& at) {
  const uint8_t* b = ReadBody(d, h, 20);
  SoValueCell cell = ValueCell(SO_STORAGE_EXTENDED);
  const uint8_t set = b[8], index = b[9];
  std::memcpy(cell.value, b + 10, 10);
  if (!IsStringMarker(cell.value)) {
    FormatValue(d, cell, set, index);
    d.out.EmitCell(cell);
    return;
  }
  Header next;
  const uint32_t here = Tell(d);
  if (ReadHeader(d, next) && next.type == kStringResult && next.length != 10) {
    const uint8_t* r = ReadBody(d, next, next.length);
    const Address a = AddressAt(r);
    if (a.sheet == at.sheet && a.column == at.column && a.row == at.row) {
      const uint32_t v = std::min<uint32_t>(WordAt(r + 6), next.length > 8 ? next.length - 8u : 0u);
      uint8_t* text = d.state.text.data();
      std::memcpy(text, r + 8, v);
      SendText(d, set, index, text, v);
      return;
    }
  }
  Seek(d, here);
  SendEmpty(d);
}

constexpr uint32_t EntrySize(uint8_t kind) { return kind == 1 ? 6 : kind == 2 ? 2 : kind == 3 ? 14 : 0; }

// One entry of a run, at body offset `at`.
void SendRunEntry(Doc& d, const uint8_t* body, uint32_t at, uint32_t length) {
  const uint8_t kind = body[at] & 3;
  if (kind == 0 || kind == 2 || at + 1 + EntrySize(kind) > length) {
    SendEmpty(d);
    return;
  }
  const uint8_t set = body[at + 1], index = body[at + 2];
  if (kind == 1) {
    SoValueCell cell = ValueCell(SO_STORAGE_LONG);
    const uint16_t w = WordAt(body + at + 5);
    const int16_t signedWord = static_cast<int16_t>(w);
    int32_t value = 0;
    if ((w & 1) == 0) {
      value = signedWord >> 1;
    } else {
      value = signedWord >> 4;
      cell.format.flags = static_cast<uint32_t>((((w >> 1) & 7) + 2) << 4);
    }
    std::memcpy(cell.value, &value, sizeof value);
    // The body buffer is reused by the look-up: the entry is read first.
    FormatValue(d, cell, set, index);
    d.out.EmitCell(cell);
    return;
  }
  SoValueCell cell = ValueCell(SO_STORAGE_EXTENDED);
  std::memcpy(cell.value, body + at + 5, 10);
  FormatValue(d, cell, set, index);
  d.out.EmitCell(cell);
}

// The run's cell of `row` (first <= row <= last): its entry, or an empty
// cell where the run has none. Sequential rows go on from the place of the
// previous walk.
void SendRunRow(Doc& d, const Header& h, uint16_t firstRow, uint32_t row) {
  State& s = d.state;
  RunPlace& p = s.run;
  if (p.start != h.start || p.row >= row) {
    p = RunPlace{};
    p.start = h.start;
    p.offset = kRunEntriesAt;
    p.row = firstRow;
    p.first = true;
  }
  Seek(d, h.Body());
  const uint8_t* body = ReadBody(d, h, h.length);
  // Walk to the first entry at or after the row.
  for (;;) {
    if (p.offset >= h.length) {
      SendEmpty(d);
      return;
    }
    const uint8_t flag = body[p.offset];
    const uint32_t entryRow = (p.first ? p.row : p.row + 1) + (flag >> 3);
    if (entryRow > row) {
      SendEmpty(d);
      return;
    }
    if (entryRow == row) {
      // Copy the entry: the format look-up may reuse the body buffer.
      uint8_t entry[16] = {};
      const uint32_t size = std::min<uint32_t>(1 + EntrySize(flag & 3), h.length - p.offset);
      std::memcpy(entry, body + p.offset, size);
      p.offset += 1 + EntrySize(flag & 3);
      p.row = entryRow;
      p.first = false;
      SendRunEntry(d, entry, 0, size);
      return;
    }
    p.offset += 1 + EntrySize(flag & 3);
    p.row = entryRow;
    p.first = false;
  }
}

// Sends the cell at (column, row) of the current sheet, looking from the
// reader; the reader is left at the first record not yet finished with.
void SendCell(Doc& d, uint16_t column, uint32_t row) {
  const uint16_t sheetIndex = d.save.currentSheet;
  Header h;
  for (;;) {
    const uint32_t at = Tell(d);
    if (!ReadHeader(d, h)) {
      Seek(d, at);
      SendEmpty(d);
      return;
    }
    if (h.type == kEndOfSheets || IsNumberFormat(h.type)) {
      Seek(d, at);
      SendEmpty(d);
      return;
    }
    if (!IsCellRecord(h.type)) {
      ReadBody(d, h, 0);
      continue;
    }
    const uint8_t* b = ReadBody(d, h, 12);
    const Address a = AddressAt(b);
    const bool before = a.sheet < sheetIndex || (a.sheet == sheetIndex && a.column < column);
    const bool after = a.sheet > sheetIndex || (a.sheet == sheetIndex && a.column > column);
    if (before) continue;
    if (after) {
      Seek(d, at);
      SendEmpty(d);
      return;
    }
    if (h.type == kCellRun) {
      const uint16_t lastRow = a.row;
      const uint16_t firstRow = AddressAt(b + 6).row;
      if (lastRow < row) continue;
      if (firstRow > row) {
        Seek(d, at);
        SendEmpty(d);
        return;
      }
      SendRunRow(d, h, firstRow, row);
      // The run stays the reading place until its last row is out.
      Seek(d, row >= lastRow ? h.End() : at);
      return;
    }
    if (a.row < row) continue;
    if (a.row > row) {
      Seek(d, at);
      SendEmpty(d);
      return;
    }
    Seek(d, at);
    ReadHeader(d, h);
    switch (h.type) {
      case kLabelCell: SendLabel(d, h); break;
      case kNumberCell:
      case kNumberCell2: SendNumber(d, h, a); break;
      default:
        ReadBody(d, h, 0);
        SendEmpty(d);
        break;
    }
    return;
  }
}

// The next sheet, the first chart, or the end of the document.
int16_t EndSheet(Doc& d) {
  Save& v = d.save;
  ++v.currentSheet;
  if (v.currentSheet <= d.state.lastSheet) {
    v.currentRow = 0;
    v.currentColumn = 0;
    v.sectionType = kSheetSection;
    d.out.Break(SO_BREAK_SECTION);
  } else if (v.chartIndex < d.state.chartCount && NextLoadableChart(d)) {
    v.sectionType = kChartSection;
    ResetProgress(v);
    d.out.Break(SO_BREAK_SECTION);
  } else {
    d.out.Break(SO_BREAK_EOF);
  }
  return 0;
}

}  // namespace

int16_t ReadSheet(Doc& d) {
  Save& v = d.save;
  State& s = d.state;
  s.run = RunPlace{};
  uint16_t first = 1, hostLast = 0;
  d.out.GetColumnRange(first, hostLast);
  const uint32_t last = std::min<uint32_t>(hostLast, kHostLastRow);
  if (s.lastColumn == kNoColumn || first > last) return EndSheet(d);

  uint32_t row = 0;
  uint32_t column = v.currentColumn;
  uint32_t position = v.readPosition;
  if (v.currentRow == kBeforeFirst || v.currentRow < first) {
    column = 0;
    row = first;
    position = s.columnStarts[0];
  } else {
    row = uint32_t{v.currentRow} + 1;
    if (row > last) {
      ++column;
      row = first;
      if (column <= s.lastColumn) position = s.columnStarts[column];
    }
  }
  for (;;) {
    if (column > s.lastColumn) return EndSheet(d);
    if (position == kNone) position = s.dataSize;
    Seek(d, position);
    SendCell(d, static_cast<uint16_t>(column), row);
    position = Tell(d);
    v.currentColumn = static_cast<uint16_t>(column);
    v.currentRow = static_cast<uint16_t>(row);
    v.readPosition = position;
    v.columnPositions[column] = position;
    if (d.out.Break(SO_BREAK_CELL)) return 0;
    ++row;
    if (row > last) {
      ++column;
      row = first;
      if (column <= s.lastColumn) position = s.columnStarts[column];
    }
  }
}

}  // namespace lotusos2
