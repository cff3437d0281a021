// Table rows of the binary Word formats: the row being described (its
// alignment, edge, gap, height and up to 32 cells), the row definition and
// the cell codes of the modifier lists that change it, and the row's
// output at its end mark (SODEFINEROW, one SODEFINECELL a cell).
//
// Only 32 cells are described; every first and limit a document gives is
// held to the cell count and to 32, so nothing is written outside them.
#pragma once

#include <cstdint>

#include "paragraph.hpp"
#include "sf/output.hpp"

namespace wordcommon {

inline constexpr int kMaxCells = 32;

struct CellEntry {
  uint8_t firstMerged = 0, merged = 0;
  uint16_t shading = 0;
  uint16_t top = 0, left = 0, right = 0, bottom = 0;  // border words
};

// The six table borders of Word 6 (top, left, bottom, right, inside
// horizontal, inside vertical).
enum TableBorder : uint8_t { kTableTop, kTableLeft, kTableBottom, kTableRight, kInsideH, kInsideV };

struct TableRow {
  uint16_t align = 1;  // SO_ALIGN_*
  uint16_t cells = 0;
  int16_t left = 0;
  uint16_t gap = 0;
  int16_t height = 0;  // 0 auto, > 0 at least, < 0 exactly
  uint16_t tableBorder[6] = {};  // Word 6
  bool firstRow = true;          // Word 6
  uint16_t merge = 0;            // the merge word carried from cell to cell
  CellEntry cell[kMaxCells];
  int16_t width[kMaxCells] = {};

  // After a row's end: alignment 1, no cells, edge, gap and height 0.
  void Reset();
};

// The formats' differences in table rows.
enum class BorderFlavour : uint8_t { Windows1, MacWin2, Word6 };

// The 16 colours border words name, 0x00bbggrr.
extern const uint32_t kWordColours[16];
// A border word as the host takes it. Colour indexes past the table give
// entry 0 (black).
SoBorder BorderToSoBorder(uint16_t b, BorderFlavour flavour);
// Word 6: the grey of a cell's shading word.
uint16_t ShadingToGrey(uint16_t s);

// The operand of a row definition after its 16-bit length: the cell count,
// the cell boundaries and one 10-byte descriptor a cell, as far as length
// reaches. More than 32 cells: the first 32 are described.
void ParseRowDefinition(TableRow& row, const uint8_t* op, uint32_t length, bool bigEndian, Dialect dialect);

// The cell codes; first and limit are held to the cell count and to 32,
// and a limit not above first does nothing.
void SetCellBorders(TableRow& row, uint8_t first, uint8_t limit, uint8_t mask, uint16_t border);
// At most as many cells as keep the count at 32 come in. Word 1 and 2
// insert only at a position within the count and clear the new cells'
// merge flags and borders; Word 6 inserts at any position (the cells past
// 32 are dropped) and keeps what the slots held.
void InsertCells(TableRow& row, uint8_t at, uint8_t count, int16_t width, Dialect dialect);
void DeleteCells(TableRow& row, uint8_t first, uint8_t limit);
void SetCellWidths(TableRow& row, uint8_t first, uint8_t limit, int16_t width);
void MergeCells(TableRow& row, uint8_t first, uint8_t limit);
void SplitCells(TableRow& row, uint8_t first, uint8_t limit);
void ShadeCells(TableRow& row, uint8_t first, uint8_t limit, uint16_t shading);

// SODEFINEROW and a SODEFINECELL a cell for the row at its end mark, then
// the row is reset. True when a merged cell asks that the next
// paragraph's formatting be sent whole.
bool SendRow(const sf::Output& out, TableRow& row, Dialect dialect, BorderFlavour flavour);

}  // namespace wordcommon
