// Tables: rows and cells as the paragraphs of a table define them; a row
// is sent when the next row's first paragraph or the table's end shows it
// complete.
#include <algorithm>
#include <array>
#include <cstring>

#include "text.hpp"

namespace worddos {

namespace {

constexpr uint32_t kBorderColours[8] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                                        0x800080, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// The arguments arrive shifted but not masked, so only their low two and three bits count. Widths
// 0 to 3 give 15, 30, 45 and 60, and 45 alone is drawn as a double line.
SoBorder CellBorder(bool set, unsigned width2, unsigned colour3) {
  SoBorder b{};
  b.color = kBorderColours[colour3 & 7];
  if (set) {
    b.width = static_cast<uint16_t>(((width2 & 3) + 1) * 15);
    b.style = b.width == 45 ? SO_BORDER_DOUBLE : SO_BORDER_SINGLE;
  } else {
    b.width = 0;
    b.style = SO_BORDER_NONE;
  }
  return b;
}

void DefineRowAndCells(Doc& d) {
  const State& s = d.state;
  const Row& row = s.row;
  // TableStep stores a new paragraph's height only after the row is sent, so this is still the
  // height from the finished row's last paragraph. 300 means at least 300, -300 exactly 300; 0 and
  // -80 leave it automatic.
  const int16_t h = s.para.rowHeight;
  uint16_t rule = SO_ROWHEIGHT_AUTO;
  uint16_t height = 0;
  if (h > 0) {
    rule = SO_ROWHEIGHT_ATLEAST;
    height = static_cast<uint16_t>(h);
  } else if (h < 0 && h != -80) {
    rule = SO_ROWHEIGHT_EXACT;
    height = static_cast<uint16_t>(-h);
  }
  d.out.DefineRow(row.left, height, rule, static_cast<uint16_t>(row.gap / 2u), row.align,
                  row.cells);
  for (int i = 0; i < row.cells && i < kMaxCells; ++i) {
    SoCellFormat c{};
    c.width = row.width[i];
    const uint8_t f = row.flags[i];
    const uint8_t w = row.widths[i];
    const uint16_t k = row.colours[i];
    // The sides share one byte of widths and one word of colours. With w = 0x90 the left border
    // gets 9 & 3 = 1, a width of 30, and the right gets 2, a width of 45 and so double.
    c.left = CellBorder(f & 1, w >> 4, k >> 8);
    c.right = CellBorder(f & 2, w >> 6, k >> 11);
    c.top = CellBorder(f & 4, w, k);
    c.bottom = CellBorder(f & 8, w >> 2, k >> 3);
    d.out.DefineCell(c);
  }
}

bool RowBreak(Doc& d) { return d.out.Break(SO_BREAK_ROWEND, 0); }

// The row that a new row's first paragraph completes. True: stopped.
bool SendRowInline(Doc& d) {
  Row& row = d.state.row;
  DefineRowAndCells(d);
  row.align = SO_ALIGN_LEFT;
  row.cells = 0;
  d.save.rowPending = 1;
  if (RowBreak(d)) return true;
  d.save.rowPending = 0;
  return false;
}

}  // namespace

// The last row, with the table's end. True: stopped before the end.
bool SendRowClosing(Doc& d) {
  State& s = d.state;
  Row& row = s.row;
  // A cell is otherwise counted when the next table paragraph arrives, and here there is none.
  if (s.para.cellEnd && row.cells < kMaxCells) ++row.cells;
  DefineRowAndCells(d);
  d.save.rowPending = 1;
  if (RowBreak(d)) return true;
  d.save.rowPending = 0;
  d.out.EndTable();
  row.align = SO_ALIGN_LEFT;
  row.cells = 0;
  return false;
}

namespace {

struct CellValues {
  int16_t height = 0;
  uint16_t place = 0, width = 0, colours = 0;
  uint8_t byte18 = 0, flags = 0, widths = 0;
};

CellValues ReadTableFields(const State& s, const Property& p, Row& row) {
  CellValues v;
  if (p.len > 90) {
    row.left = static_cast<int16_t>(Value16(p, 88, 0));
    v.height = static_cast<int16_t>(Value16(p, 90, 0));
  }
  if (p.len > 98 && row.cells == 0) row.gap = Unsigned16(p, 98);
  if (p.len > 101) {
    if (p.b[101] & 1) {
      row.align = SO_ALIGN_CENTER;
    } else if (p.b[101] & 2) {
      row.align = SO_ALIGN_RIGHT;
    }
  }
  if (p.len > 92) v.colours = Unsigned16(p, 92);
  if (p.len > 94) v.width = Unsigned16(p, 94);
  if (p.len > 96) v.place = Unsigned16(p, 96);
  if (p.len > 100) v.widths = p.b[100];
  if (p.len > 18) v.byte18 = p.b[18];
  // With no flag set CellBorder gives no border, so cells of other variants have none, whatever
  // their widths and colours say.
  if (s.variant == Variant::Word6 && p.len > 17 && p.b[16] == 32) v.flags = p.b[17] & 0x0F;
  return v;
}

}  // namespace

// True: the host stopped at a row break.

bool TableStep(Doc& d, const Property& p, bool inTable, bool cellEnd) {
  State& s = d.state;
  ParaState& ps = s.para;
  Row& row = s.row;
  CellValues v;
  if (inTable) {
    v = ReadTableFields(s, p, row);
    if (!ps.inTable) {
      d.out.BeginTable();
      row.cells = 0;
    } else {
      if (ps.cellEnd && row.cells < kMaxCells - 1) ++row.cells;
      // A smaller place starts a new row. With one column the place stays 0, so there a finished
      // cell starts it. Places 0, 1, 2, 0, each ending its cell, send three cells at the second 0,
      // the third having just been counted above.
      if (v.place < ps.place || (v.place == 0 && ps.place == 0 && ps.cellEnd)) {
        if (SendRowInline(d)) return true;
      }
    }
  } else if (ps.inTable) {
    if (SendRowClosing(d)) return true;
  }
  if (inTable && row.cells < kMaxCells) {
    // The index stays until a paragraph ends the cell, so a later paragraph of the same cell
    // replaces the values of an earlier one.
    const int i = row.cells;
    row.width[i] = v.width;
    row.byte18[i] = v.byte18;
    row.colours[i] = v.colours;
    row.flags[i] = v.flags;
    row.widths[i] = v.widths;
  }
  // These must follow the sends above, which still need the previous paragraph's values.
  ps.rowHeight = v.height;
  ps.place = v.place;
  ps.inTable = inTable;
  ps.cellEnd = cellEnd;
  return false;
}

}  // namespace worddos
