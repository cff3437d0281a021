// Tables: the row definition words, intbl, cell and row, and the table's
// lazy end (the flags are drawn at the top of richtext.hpp).
#include "keywords.hpp"
#include "reader.hpp"

namespace rtf {
namespace {

// The stored width is multiplied by style, three times for a double border and twice for a thick
// one: a double border of width 15 is sent as 45.
SoBorder Border(const CellBorder& b) {
  SoBorder out{};
  unsigned times = 1;
  if (b.style == SO_BORDER_DOUBLE) times = 3;
  if (b.style == SO_BORDER_THICK) times = 2;
  out.width = static_cast<uint16_t>(b.width * times);
  out.color = 0;
  out.style = b.style;
  return out;
}

}  // namespace

// A row has ended and the paragraph is not in the table: the table ends.
void Reader::TableCheck() {
  if ((save_.flags & kRowEnded) == 0) return;
  save_.flags = static_cast<uint8_t>(save_.flags & ~kRowEnded);
  if ((save_.flags & kInTable) == 0) EndTable();
}

// The kTableOpen test pairs each EndTable sent with one BeginTable, so a call with no table open
// does nothing.
void Reader::EndTable() {
  if ((save_.flags & kTableOpen) == 0) return;
  save_.flags = static_cast<uint8_t>(save_.flags & ~kTableOpen);
  out_.EndTable();
}

void Reader::SetCellIndex(uint8_t i) {
  save_.rowProgress =
      static_cast<uint8_t>((save_.rowProgress & ~kCellIndexMask) | (i & kCellIndexMask));
}

void Reader::SetDefined(bool on) {
  save_.rowProgress = static_cast<uint8_t>(on ? save_.rowProgress | kRowDefined
                                              : save_.rowProgress & ~kRowDefined);
}

void Reader::RowDefinitionWord(int k, int32_t n) {
  const RowWord what = ApplyRowWord(st_.row, k, n);
  if (what == RowWord::None) return;
  if (k == kTrowd) SetCellIndex(0);
  if (what == RowWord::Row) SetDefined(true);
}

void Reader::InTable() {
  // With no cells defined, intbl opens no table and leaves the indents alone.
  if (st_.row.cellCount == 0) return;
  Format& f = Cur();
  f.leftIndent = f.rightIndent = 0;
  if ((save_.flags & kInTable) != 0) return;
  // Clearing kRowEnded makes the next TableCheck return at once, so the open table goes on without
  // a second BeginTable.
  if ((save_.flags & kRowEnded) != 0) {
    save_.flags = static_cast<uint8_t>(save_.flags & ~kRowEnded);
    return;
  }
  if ((save_.flags & kTableOpen) != 0) {  // a new paragraph of a cell of the open table
    save_.flags = static_cast<uint8_t>(save_.flags | kInTable);
    return;
  }
  out_.BeginTable();
  // Makes the first row send its definition even when no row word came since the last one.
  SetDefined(true);
  save_.flags = static_cast<uint8_t>(save_.flags | kInTable | kTableOpen);
}

Flow Reader::Cell() {
  // The index stops at the number of defined cells: with two defined, a third cell word still
  // sends its break but leaves the index at 2.
  if (CellIndex() < st_.row.cellCount) SetCellIndex(static_cast<uint8_t>(CellIndex() + 1));
  if (st_.row.cellCount > 0) {
    Cur().leftIndent = 0;
    Cur().rightIndent = 0;
  }
  SendTabsIfPending();
  return Break(SO_BREAK_CELLEND);
}

// Sends as many cells as have ended, not as many as are defined, so Row calls it before clearing
// the index.
void Reader::SendRowDefinition() {
  const RowDef& row = st_.row;
  const uint8_t cells = CellIndex();
  uint16_t height = 0;
  uint16_t rule = SO_ROWHEIGHT_AUTO;
  if (row.height > 0) {
    height = static_cast<uint16_t>(row.height);
    rule = SO_ROWHEIGHT_ATLEAST;
  } else if (row.height < 0) {
    height = static_cast<uint16_t>(-int32_t{row.height});
    rule = SO_ROWHEIGHT_EXACT;
  }
  out_.DefineRow(row.left, height, rule, row.gap, row.align, cells);
  uint16_t previousFlags = 0;
  for (int i = 0; i < cells && i < kMaxCells; ++i) {
    const CellDef& cell = row.cells[i];
    SoCellFormat format{};
    const uint16_t previousRight = i == 0 ? uint16_t{0} : row.cells[i - 1].right;
    // Cells hold right edges, so edges 1000 and 4000 give widths 1000 and 3000.
    format.width = static_cast<uint16_t>(cell.right - previousRight);
    uint16_t merge = 0;
    if (cell.firstOfRange != 0) {
      merge = SO_MERGE_RIGHT;
    } else if (cell.merged != 0) {
      // A range of three cells gets right, left and right, then left. The middle cell joins onward
      // only if the one before it did and the next is merged too.
      const bool nextMerged = i + 1 < cells && i + 1 < kMaxCells && row.cells[i + 1].merged != 0;
      merge = SO_MERGE_LEFT;
      if (i > 0 && (previousFlags & SO_MERGE_RIGHT) != 0 && nextMerged) merge |= SO_MERGE_RIGHT;
    }
    format.merge = merge;
    previousFlags = merge;
    format.shading = 0;
    format.left = Border(cell.border[0]);
    format.right = Border(cell.border[1]);
    format.top = Border(cell.border[2]);
    format.bottom = Border(cell.border[3]);
    out_.DefineCell(format);
  }
}

Flow Reader::Row() {
  if ((save_.rowProgress & kRowDefined) != 0) {
    SetDefined(false);
    SendRowDefinition();
    ResetRowAfter(st_.row);
  }
  SetCellIndex(0);
  // Set before the break, so that the flag is already in the SaveData if the read stops there and
  // the next TableCheck finds it.
  save_.flags = static_cast<uint8_t>(save_.flags | kRowEnded);
  return Break(SO_BREAK_ROWEND);
}

}  // namespace rtf
