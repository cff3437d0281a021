/*
 * Builds a table row from its definition and later cell edits, then sends it to the host.
 * ParseRowDefinition clears the cell entries and widths before filling them, so edits have to
 * follow it. The edits work on cells from first up to but not including limit, held to the cells
 * the row has. SendRow turns the stored border and shading words into host values and resets the
 * row for the next one.
 */
#include "table.hpp"

#include <algorithm>
#include <cstdlib>

namespace wordcommon {

namespace {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// A 16-bit value of which only the bytes before end count.
uint16_t ValueAt(const uint8_t* p, const uint8_t* end, bool big) {
  if (p >= end) return 0;
  if (p + 1 >= end) return big ? static_cast<uint16_t>(p[0]) : p[0];
  return big ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// first and limit held to the cells there are; false when nothing is left.
bool Hold(const TableRow& row, uint8_t& first, uint8_t& limit) {
  // With 5 cells, 2 to 9 becomes 2 to 5, while 7 to 9 becomes 5 to 5 and gives false. The callers'
  // own copies are changed, so they can index without further checks.
  const uint8_t most = static_cast<uint8_t>(std::min<int>(row.cells, kMaxCells));
  first = std::min(first, most);
  limit = std::min(limit, most);
  return limit > first;
}

// An edge takes the table's border when the cell had no descriptor or its word is 0 or 0xFFFF.
// This reads firstRow and tableBorder, so both must be set before the row definition is parsed.
void Word6Borders(TableRow& row, const bool* described) {
  for (int i = 0; i < row.cells && i < kMaxCells; ++i) {
    CellEntry& c = row.cell[i];
    auto fill = [&](uint16_t& word, uint16_t table) {
      if (!described[i] || word == 0 || word == 0xFFFF) word = table;
    };
    fill(c.top, row.tableBorder[row.firstRow ? kTableTop : kInsideH]);
    fill(c.left, row.tableBorder[i == 0 ? kTableLeft : kInsideV]);
    fill(c.bottom, row.tableBorder[kTableBottom]);
    fill(c.right, row.tableBorder[i + 1 == row.cells ? kTableRight : kInsideV]);
  }
}

}  // namespace

const uint32_t kWordColours[16] = {
    Rgb(0, 0, 0),       Rgb(0, 0, 0),     Rgb(0, 0, 255),     Rgb(0, 255, 255),
    Rgb(0, 255, 0),     Rgb(255, 0, 255), Rgb(255, 0, 0),     Rgb(255, 255, 0),
    Rgb(255, 255, 255), Rgb(0, 0, 127),   Rgb(0, 127, 127),   Rgb(0, 127, 0),
    Rgb(127, 0, 127),   Rgb(127, 0, 0),   Rgb(127, 127, 0),   Rgb(64, 64, 64),
};

// The cell entries, widths, table borders and merge state are left alone and carry over to the
// next row.
void TableRow::Reset() {
  align = 1;
  cells = 0;
  left = 0;
  gap = 0;
  height = 0;
  firstRow = false;
}

SoBorder BorderToSoBorder(uint16_t b, BorderFlavour flavour) {
  SoBorder out{};
  uint32_t width = 0;
  uint16_t style = SO_BORDER_SINGLE;
  uint32_t colour = 0;
  if (flavour == BorderFlavour::Windows1) {
    // Bits 6 to 8 choose width and style: 2 gives a single line of width 30. If the low three bits
    // are not all 0 as well, it becomes a double line of width 90.
    const unsigned k = (b >> 6) & 7;
    width = k == 0 ? 0 : k >= 5 ? 15 : k * 15;
    style = k == 0 ? SO_BORDER_NONE : k == 6 ? SO_BORDER_DOTTED : k == 7 ? SO_BORDER_HAIRLINE : SO_BORDER_SINGLE;
    if ((b & 7) != 0) {
      style = SO_BORDER_DOUBLE;
      width *= 3;
    }
    if ((b & 0x4000) != 0) style = static_cast<uint16_t>(style + SO_BORDER_SHADOW);
  } else {
    // For 0x019A the low bits give 2 x 15 = 30, bits 3 and 4 make it double and so 90, and colour
    // index 6 is red.
    width = (b & 7u) * 15;
    // This comes before the style switch, so a Word 6 thick line with width code 6 ends at 30.
    if (flavour == BorderFlavour::Word6 && (b & 7) > 5) width = 15;
    switch ((b >> 3) & 3) {
      case 0: style = SO_BORDER_NONE; break;
      case 1: style = SO_BORDER_SINGLE; break;
      case 2:
        style = SO_BORDER_THICK;
        width *= 2;
        break;
      default:
        style = SO_BORDER_DOUBLE;
        width *= 3;
        break;
    }
    if ((b & 0x20) != 0) style = static_cast<uint16_t>(style + SO_BORDER_SHADOW);
    const unsigned index = (b >> 6) & 0x1F;
    colour = index < 16 ? kWordColours[index] : kWordColours[0];
  }
  out.width = static_cast<uint16_t>(width);
  out.color = colour;
  out.style = style;
  return out;
}

uint16_t ShadingToGrey(uint16_t s) {
  constexpr uint8_t kPercent[25] = {80, 5,  10, 20, 25, 30, 40, 50, 60, 70, 75, 80, 80,
                                    25, 25, 35, 35, 50, 70, 10, 10, 20, 20, 35, 45};
  // Only multiples of 4 from 4 to 100 select an entry; the lowest bit of the high byte is dropped
  // first. 0x0C00 gives 12, entry 2, 10 percent and so grey 25; values outside the pattern give 0.
  const int p = (s >> 8) & 0xFE;
  const int k = p - 4;
  if (k < 0 || k % 4 != 0 || k / 4 > 24) return 0;
  return static_cast<uint16_t>(kPercent[k / 4] * 255 / 100);
}

// The operand is a cell count k, k + 1 boundary words, then k descriptors of 10 bytes. It may end
// early: widths not reached stay 0 and entries not reached stay at their defaults.
void ParseRowDefinition(TableRow& row, const uint8_t* op, uint32_t length, bool big, Dialect dialect) {
  if (length == 0) return;
  const uint8_t* end = op + length;
  const uint8_t k = op[0];
  // Outside Word 6 a count of 0 keeps the row's present cell count.
  if (k != 0 || dialect == Dialect::Word6) row.cells = std::min<uint8_t>(k, kMaxCells);
  for (CellEntry& c : row.cell) c = CellEntry{};
  for (int16_t& w : row.width) w = 0;
  const uint8_t* bounds = op + 1;
  const int described = std::min<int>(k, kMaxCells);
  int16_t previous = static_cast<int16_t>(ValueAt(bounds, end, big));
  if (bounds < end) row.left = previous;
  for (int i = 1; i <= described; ++i) {
    const uint8_t* at = bounds + 2 * i;
    if (at >= end) break;
    const auto boundary = static_cast<int16_t>(ValueAt(at, end, big));
    // Widths are differences of neighbouring boundaries: -108, 2000, 5000 gives left -108 and
    // widths 2108 and 3000.
    row.width[i - 1] = static_cast<int16_t>(boundary - previous);
    previous = boundary;
  }
  bool seen[kMaxCells] = {};
  // The offset uses k itself, not the clamped count, because the boundaries of cells beyond
  // kMaxCells still stand before the descriptors.
  const uint8_t* descriptors = bounds + 2 * (k + 1);
  for (int i = 0; i < described; ++i) {
    const uint8_t* d = descriptors + 10 * i;
    if (d >= end) break;
    CellEntry& c = row.cell[i];
    const uint16_t flags = ValueAt(d, end, big);
    c.firstMerged = flags & 1;
    c.merged = (flags >> 1) & 1;
    c.top = ValueAt(d + 2, end, big);
    c.left = ValueAt(d + 4, end, big);
    c.bottom = ValueAt(d + 6, end, big);
    c.right = ValueAt(d + 8, end, big);
    seen[i] = true;
  }
  if (dialect == Dialect::Word6) Word6Borders(row, seen);
}

void SetCellBorders(TableRow& row, uint8_t first, uint8_t limit, uint8_t mask, uint16_t border) {
  if (!Hold(row, first, limit)) return;
  for (int i = first; i < limit; ++i) {
    CellEntry& c = row.cell[i];
    // Mask bits 1, 2, 4 and 8 stand for top, left, bottom and right, so 5 sets top and bottom.
    if ((mask & 1) != 0) c.top = border;
    if ((mask & 2) != 0) c.left = border;
    if ((mask & 4) != 0) c.bottom = border;
    if ((mask & 8) != 0) c.right = border;
  }
}

void InsertCells(TableRow& row, uint8_t at, uint8_t count, int16_t width, Dialect dialect) {
  const int cells = std::min<int>(row.cells, kMaxCells);
  if (dialect == Dialect::Word6) {
    // Cells from at move up by count and the count cells from at take the
    // width, whatever at is; only the slots below 32 are written.
    for (int i = cells - 1; i >= at; --i) {
      if (i + count >= kMaxCells) continue;
      row.cell[i + count] = row.cell[i];
      row.width[i + count] = row.width[i];
    }
    for (int i = at; i < at + count && i < kMaxCells; ++i) row.width[i] = width;
    row.cells = static_cast<uint16_t>(std::min(cells + count, kMaxCells));
    return;
  }
  if (at > cells) return;
  // Only as many cells as there is room for are inserted, so no existing cell is pushed out. at
  // equal to the cell count appends.
  const int k = std::min<int>(count, kMaxCells - cells);
  if (k <= 0) return;
  std::copy_backward(row.cell + at, row.cell + cells, row.cell + cells + k);
  std::copy_backward(row.width + at, row.width + cells, row.width + cells + k);
  for (int i = at; i < at + k; ++i) {
    row.width[i] = width;
    if (dialect == Dialect::MacWin12) {
      CellEntry& c = row.cell[i];
      c.firstMerged = c.merged = 0;
      c.top = c.left = c.right = c.bottom = 0;
    }
  }
  row.cells = static_cast<uint16_t>(cells + k);
}

void DeleteCells(TableRow& row, uint8_t first, uint8_t limit) {
  if (!Hold(row, first, limit)) return;
  const int cells = std::min<int>(row.cells, kMaxCells);
  // Deleting 1 to 3 of 6 cells moves cells 3, 4 and 5 down to 1, 2 and 3 and leaves a count of 4.
  std::copy(row.cell + limit, row.cell + cells, row.cell + first);
  std::copy(row.width + limit, row.width + cells, row.width + first);
  row.cells = static_cast<uint16_t>(cells - (limit - first));
}

void SetCellWidths(TableRow& row, uint8_t first, uint8_t limit, int16_t width) {
  if (!Hold(row, first, limit)) return;
  for (int i = first; i < limit; ++i) row.width[i] = width;
}

void MergeCells(TableRow& row, uint8_t first, uint8_t limit) {
  if (!Hold(row, first, limit)) return;
  // Only the first cell gets this flag and the rest get merged; SendRow works out the host's merge
  // values from the pair.
  row.cell[first].firstMerged = 1;
  for (int i = first + 1; i < limit; ++i) row.cell[i].merged = 1;
}

void SplitCells(TableRow& row, uint8_t first, uint8_t limit) {
  if (!Hold(row, first, limit)) return;
  for (int i = first; i < limit; ++i) row.cell[i].firstMerged = row.cell[i].merged = 0;
}

void ShadeCells(TableRow& row, uint8_t first, uint8_t limit, uint16_t shading) {
  if (!Hold(row, first, limit)) return;
  for (int i = first; i < limit; ++i) row.cell[i].shading = shading;
}

bool SendRow(const sf::Output& out, TableRow& row, Dialect dialect, BorderFlavour flavour) {
  const uint16_t rule = row.height == 0  ? SO_ROWHEIGHT_AUTO
                        : row.height > 0 ? SO_ROWHEIGHT_ATLEAST
                                         : SO_ROWHEIGHT_EXACT;
  const int cells = std::min<int>(row.cells, kMaxCells);
  // The height is widened before abs because -32768 has no positive 16-bit counterpart.
  out.DefineRow(row.left, static_cast<uint16_t>(std::abs(static_cast<int32_t>(row.height))), rule, row.gap,
                row.align, static_cast<uint16_t>(cells));
  bool force = false;
  for (int i = 0; i < cells; ++i) {
    const CellEntry& c = row.cell[i];
    const bool nextMerged = i + 1 < cells && row.cell[i + 1].merged != 0;
    // The merge value depends on the cell before: a first cell, two merged cells and a plain one
    // send 2, 3, 1, 0. Outside Word 6 a first cell counts only if the next cell is merged.
    if (c.firstMerged != 0 && (dialect == Dialect::Word6 || nextMerged)) {
      row.merge = 2;
      force = true;
    } else if (c.merged != 0) {
      row.merge = static_cast<uint16_t>(row.merge | 1);
      if (!nextMerged) row.merge = static_cast<uint16_t>(row.merge & ~2u);
    } else {
      row.merge = 0;
    }
    SoCellFormat f{};
    f.width = static_cast<uint16_t>(row.width[i]);
    f.merge = row.merge;
    f.shading = dialect == Dialect::Word6 ? ShadingToGrey(c.shading) : uint16_t{0};
    f.left = BorderToSoBorder(c.left, flavour);
    f.right = BorderToSoBorder(c.right, flavour);
    SoBorder top = BorderToSoBorder(c.top, flavour);
    SoBorder bottom = BorderToSoBorder(c.bottom, flavour);
    if (dialect == Dialect::Word6) {
      if (!row.firstRow) top.style = static_cast<uint16_t>(top.style + SO_BORDER_OWNSIDE);
      // The raw words are compared, so a bottom edge that Word6Borders filled from the table's
      // border does not get the flag unless changed since.
      if (c.bottom != row.tableBorder[kTableBottom]) {
        bottom.style = static_cast<uint16_t>(bottom.style + SO_BORDER_OWNSIDE);
      }
    }
    f.top = top;
    f.bottom = bottom;
    out.DefineCell(f);
  }
  // This must come after the loop, which still needs firstRow.
  row.Reset();
  return force;
}

}  // namespace wordcommon
