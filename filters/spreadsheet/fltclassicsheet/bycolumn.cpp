// Quattro and Quattro Pro files store their cells column by column; they are
// delivered row by row all the same. Each column of the current sheet keeps
// a read position and two rows:
//
//   previousRow   the last cell of the column read past
//   nextRow       the column's next cell, at nextCell (kRowBefore: not read
//                 yet, kRowNone: none left)
//
// so that the column has no cell between the two. FindColumnCell brings
// every column of the range up to the walk's position and takes the
// column whose next cell comes first in row order:
//
//   previous cell at or after the position (a return to an earlier place)
//       ──> the column starts again at its first cell
//   next cell before the position ──> ReadColumn reads on to the first cell
//       at or after it; a record of another column or sheet, or the end,
//       leaves the column with no cell
//
// The tables belong to one sheet; BuildSheetTables makes them for the
// current sheet (at open, at each new section, and when a return to a
// place lands in another sheet).
#include <algorithm>
#include <cstring>

#include "classic.hpp"
#include "sheet/sheet.hpp"

namespace classic {

namespace {

// A place of the walk at or after the walk's position.
bool AtOrAfter(const Save& v, int32_t row, uint16_t column) {
  return row > v.row || (row == v.row && column >= v.column);
}

// Reads column c on from its position to its first cell at or after the
// walk's position.
void ReadColumn(Doc& d, uint16_t c) {
  State& s = d.state;
  const Save& v = d.save;
  Header h;
  if (!s.Seek(static_cast<uint32_t>(s.nextCell[c]))) {
    s.nextCell[c] = -1;
    s.nextRow[c] = kRowNone;
    return;
  }
  for (;;) {
    if (!s.ReadHeader(h) || h.type == kEof) break;
    if (h.type == kBlank || IsCellRecord(h.type)) {
      const CellHeader cell = ReadCellHeader(s, h);
      if (s.SheetOf(cell.columnWord) != v.sheet || s.ColumnOf(cell.columnWord) != c) break;
      if (AtOrAfter(v, cell.row, c)) {
        s.nextCell[c] = static_cast<int32_t>(h.start);
        s.nextRow[c] = cell.row;
        return;
      }
      s.previousRow[c] = cell.row;
    }
    if (!s.Seek(h.End())) break;
  }
  s.nextCell[c] = -1;
  s.nextRow[c] = kRowNone;
}

// Brings column c's next cell up to the walk's position.
void UpdateColumn(Doc& d, uint16_t c) {
  State& s = d.state;
  const Save& v = d.save;
  if (s.previousRow[c] != kRowBefore && AtOrAfter(v, s.previousRow[c], c)) {
    s.nextCell[c] = s.slotFirst[c];
    s.nextRow[c] = kRowBefore;
    s.previousRow[c] = kRowBefore;
  }
  if (s.nextRow[c] != kRowNone && !AtOrAfter(v, s.nextRow[c], c)) {
    if (s.nextCell[c] >= 0) {
      ReadColumn(d, c);
    } else {
      s.nextRow[c] = kRowNone;
    }
  }
}

}  // namespace

// A column whose next cell is in the walk's row, at or after its column,
// is the answer at once (the columns are looked at from the walk's column
// on): in a filled sheet the first column looked at. Otherwise every column
// of the range is brought up and the first in row order wins. The columns
// not looked at keep their tables as they are; they are brought up when
// looked at.
int FindColumnCell(Doc& d, sheet::ColumnRange range) {
  State& s = d.state;
  Save& v = d.save;
  const uint32_t last = std::min<uint32_t>(range.last, kSlots - 1);
  int32_t bestRow = kRowNone;
  uint32_t best = 0;
  auto consider = [&](uint32_t c) {
    UpdateColumn(d, static_cast<uint16_t>(c));
    const int32_t row = s.nextRow[c];
    if (row < bestRow || (row == bestRow && row != kRowNone && c < best)) {
      bestRow = row;
      best = c;
    }
    return row == v.row && c >= v.column;
  };
  bool atOnce = false;
  for (uint32_t c = std::max<uint32_t>(range.first, v.column); c <= last && !atOnce; ++c) atOnce = consider(c);
  for (uint32_t c = range.first; c <= last && c < v.column && !atOnce; ++c) consider(c);
  if (bestRow == kRowNone) return -1;
  if ((static_cast<uint32_t>(bestRow) + 1) * (uint32_t{v.lastColumn} + 1) > s.positionsPerSheet) return -1;
  v.foundRow = static_cast<uint16_t>(bestRow);
  v.foundColumn = static_cast<uint16_t>(best);
  s.Seek(static_cast<uint32_t>(s.nextCell[best]));
  return 0;
}

void BuildSheetTables(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  const bool pro = s.variant == kQuattroPro;
  const uint32_t back = s.Tell();
  s.tablesSheet = v.sheet;
  v.lastRow = 0;
  v.lastColumn = 0;
  v.nextSheet = -1;
  s.slotFirst.fill(-1);
  s.nextRow.fill(kRowBefore);
  s.previousRow.fill(kRowBefore);
  // The first sheet's name and widths stand before the first cell, where
  // the scan does not go: the open found them.
  const bool first = v.sheet == 0;
  std::memcpy(s.sheetName, first ? s.firstSheetName : "", first ? sizeof s.sheetName : 1);
  int32_t keptWidths = first ? s.firstWidthPosition : -1;
  if (pro) s.widthPosition = keptWidths;
  bool lastInSheet = false;
  bool seen = false;
  Header h;
  s.Seek(v.firstCell);
  while (s.ReadHeader(h) && h.type != kEof) {
    if (IsCellRecord(h.type) && h.type != kString) {
      const CellHeader c = ReadCellHeader(s, h);
      const int16_t sheetNo = s.SheetOf(c.columnWord);
      if (sheetNo > v.sheet) {
        v.nextSheet = sheetNo;
        break;
      }
      lastInSheet = sheetNo == v.sheet;
      if (lastInSheet) {
        const uint16_t column = s.ColumnOf(c.columnWord);
        seen = true;
        v.lastRow = std::max(v.lastRow, c.row);
        v.lastColumn = std::max(v.lastColumn, column);
        if (s.slotFirst[column] < 0) s.slotFirst[column] = static_cast<int32_t>(h.start);
      }
    } else if (pro && h.type == kQuattroSheetName && !seen) {
      uint8_t b[24] = {};
      s.ReadBody(h, b, sizeof b);
      const size_t n = std::min<size_t>(b[0], 23);
      std::memcpy(s.sheetName, b + 1, n);
      s.sheetName[n] = '\0';
    } else if (pro && h.type == kQuattroNameEnd) {
      if (lastInSheet) {
        s.widthPosition = keptWidths;
      } else {
        keptWidths = -1;
      }
    } else if (pro && h.type == kQuattroWidths && keptWidths < 0) {
      keptWidths = static_cast<int32_t>(h.start);
    }
    if (!s.Seek(h.End())) break;
  }
  for (const int32_t at : s.slotFirst) {
    if (at >= 0) {
      v.firstCell = static_cast<uint32_t>(at);
      break;
    }
  }
  s.nextCell = s.slotFirst;
  s.highestSheet = std::max(s.highestSheet, v.sheet);
  s.tablesSave = v;
  s.Seek(back);
}

bool SeekTo(Doc& d) {
  State& s = d.state;
  if (ColumnMajor(s.variant) && d.save.sheet != s.tablesSheet) BuildSheetTables(d);
  return s.Seek(d.save.position);
}

}  // namespace classic
