// Tables: the definition and its columns, the format a cell or row
// function gives its cell, and the row information sent at each row end.
//
// Every column of the current row has a record of 27 bytes in the SaveData
// (at most 64). No index taken from the document or from a restored
// SaveData reaches past them: columns beyond the 64th are read and
// ignored, spans are clipped at the last record, the current cell stops
// there.
#include <algorithm>
#include <cstring>

#include "internal.hpp"

namespace wp6 {

namespace {

// A record holds the style code in bytes 0-1, the width in 2-3 and the colour in 4-6. LineBorder
// reads it at those offsets, so the size and the offsets must change together.
constexpr uint32_t kLineStyleSize = 7;
// Four packet words in bytes 0-7, a byte at 8 that tells whether a colour is given, and the colour
// in 9-11.
constexpr uint32_t kBorderSetSize = 12;

// Negative values become 0 and values over 65535 become 65535, where a plain cast would wrap them.
uint16_t Clamp16(int32_t v) { return static_cast<uint16_t>(std::clamp<int32_t>(v, 0, 0xFFFF)); }

}  // namespace

// Looks the packet up in the index and multiplies its record number by the record size. The result
// points into the table held by the State and must not outlive it; null means no such packet,
// another packet type or a record number past the table.
const uint8_t* LineStyle(const State& s, uint16_t packet) {
  const IndexEntry* e = Packet(s, packet);
  if (e == nullptr || e->type != 0x42 || e->a >= s.lineStyles.count || s.lineStyles.address == nullptr) {
    return nullptr;
  }
  return static_cast<const uint8_t*>(s.lineStyles.address) + kLineStyleSize * e->a;
}

const uint8_t* BorderSet(const State& s, uint16_t packet) {
  const IndexEntry* e = Packet(s, packet);
  if (e == nullptr || e->type != 0x44 || e->a >= s.borderSets.count || s.borderSets.address == nullptr) {
    return nullptr;
  }
  return static_cast<const uint8_t*>(s.borderSets.address) + kBorderSetSize * e->a;
}

uint32_t Colour(const uint8_t* rgb) {
  return static_cast<uint32_t>(rgb[0]) | (static_cast<uint32_t>(rgb[1]) << 8) |
         (static_cast<uint32_t>(rgb[2]) << 16);
}

// A packet without a line style still gives a border, of width 0 and style none, that carries the
// caller's flags. A given colour replaces the one in the style record.
SoBorder LineBorder(const State& s, uint16_t packet, uint16_t flags, const uint8_t* colour) {
  SoBorder b{};
  const uint8_t* style = LineStyle(s, packet);
  if (style == nullptr) {
    b.width = 0;
    b.color = 0;
    b.style = static_cast<uint16_t>(SO_BORDER_NONE | flags);
    return b;
  }
  const auto code = static_cast<int16_t>(Le16(style));
  const uint16_t width = Le16(style + 2);
  b.width = width;
  b.color = Colour(colour != nullptr ? colour : style + 4);
  uint16_t kind = SO_BORDER_SINGLE;
  switch (code) {
    case -9:
    case -5:
    case -4: kind = width >= 60 ? SO_BORDER_THICK : SO_BORDER_SINGLE; break;
    case -7:
    case -6:
    case -1: kind = SO_BORDER_DOUBLE; break;
    case -3: kind = SO_BORDER_DOTTED; break;
    default: break;
  }
  b.style = static_cast<uint16_t>(kind | flags);
  return b;
}

void TableDefinition(Doc& d, const Group& g) {
  Fields& f = d.save.f;
  const State& s = d.state;
  for (uint16_t k = 0; k < g.packets; ++k) {
    const uint16_t number = g.PacketNumber(k);
    const IndexEntry* e = Packet(s, number);
    if (e == nullptr) continue;
    if (e->type == 0x42) f.tableLine = number;
    if (e->type == 0x44) f.tableBorders = number;
  }
  f.rows = 0;
  f.cell = 0;
  f.columns = 0;
  f.tableLeft = 0;
  f.tableFlags = g.Byte(0);
  f.tableColourGiven = 0;
  std::memset(f.tableColour, 0, sizeof f.tableColour);
  if (const uint8_t* set = BorderSet(s, f.tableBorders);
      set != nullptr && (f.tableFlags & 1) == 0 && set[8] != 0) {
    f.tableColourGiven = 1;
    std::memcpy(f.tableColour, set + 9, 3);
  }
  switch (g.Byte(1) & 7) {
    case 1: f.tableAlign = SO_ALIGN_RIGHT; break;
    case 2: f.tableAlign = SO_ALIGN_CENTER; break;
    case 4: {
      f.tableAlign = SO_ALIGN_LEFT;
      const int32_t left = Twips(g.Word(2)) - f.leftMargin;
      f.tableLeft = static_cast<int16_t>(std::clamp<int32_t>(left, -0x8000, 0x7FFF));
      break;
    }
    default: f.tableAlign = SO_ALIGN_LEFT; break;
  }
  // Optional fields, each only when the function holds it.
  if ((g.Word(10) & 0x8000) == 0 || g.Word(8) <= 7 || !g.Has(27, 1)) return;
  const uint8_t which = g.Byte(27);
  // Bits 7 to 2 tell which fields stand before the colour, so their sizes add up to its place.
  // With 0xC2 the two top bits add 2 each, and the colour is read from bytes 16 to 18.
  uint32_t at = 12;
  if ((which & 0x80) != 0) at += 2;
  if ((which & 0x40) != 0) at += 2;
  if ((which & 0x20) != 0) at += 2;
  if ((which & 0x10) != 0) at += 8;
  if ((which & 0x08) != 0) at += 8;
  if ((which & 0x04) != 0) at += 7;
  if ((which & 0x02) != 0 && g.Has(at, 4)) {
    f.tableColourGiven = 1;
    for (uint32_t i = 0; i < 3; ++i) f.tableColour[i] = g.Byte(at + i);
  }
}

void TableColumn(Doc& d, const Group& g) {
  Fields& f = d.save.f;
  if (f.columns >= kMaxColumns) return;  // read and ignored
  Column& c = d.save.columns[f.columns];
  c = Column{};
  c.width = Clamp16(Twips(g.Word(1)));
  // The first column sets the gap for the whole row, half of its two margins together: 50 and 50
  // units are 120 twips and give 60.
  if (f.columns == 0) {
    f.cellGap = Clamp16(Twips(static_cast<uint32_t>(g.Word(3)) + g.Word(5)) / 2);
  }
  c.defaultAttrs = g.Word(7);
  c.defaultJustification = g.Byte(11);
  c.rowSpan = 0;
  c.columnSpan = 1;
  ++f.columns;
}

// Starts the cell from its column's defaults, then lets the sub-records override them. The spans
// are not reset here, because a join begun in a row above has to last until RowInformation has
// counted it down.
void CellFormat(Doc& d, const Group* g) {
  Fields& f = d.save.f;
  const uint8_t cell = CellIndex(f);
  Column& c = d.save.columns[cell];
  c.justification = c.defaultJustification;
  c.attrs = c.defaultAttrs;
  c.sides = 0;
  c.colourGiven = 0;
  for (uint16_t k = 0; k < 4; ++k) c.borders[k] = g != nullptr ? g->PacketNumber(k) : 0;
  if (g == nullptr) return;
  // The sub-records follow a block of fixed data (a word n and n bytes);
  // each is a code, its data and the code again.
  const uint32_t end = g->DataSize();
  uint32_t at = 2u + g->Word(0);
  while (at < end) {
    const uint8_t code = g->Byte(at);
    uint32_t size = 2;
    switch (code) {
      case 0x80: size = 5; break;
      case 0x82:
      case 0x83:
      case 0x85:
      case 0x88: size = 4; break;
      case 0x84: size = 9; break;
      case 0x86:
      case 0x89: size = 10; break;
      case 0x87: size = 6; break;
      case 0x8B:
      case 0x8C:
      case 0x8D: size = 3; break;
      case 0x81:
      case 0x8A:
        size = g->Word(at + 1);
        // The size counts both codes and itself, so 4 is the least. A size of 0 would keep the
        // loop at the same place for ever.
        if (size < 4) return;
        break;
      default: break;
    }
    // A sub-record that runs past the data or lacks its closing code ends the walk; what earlier
    // ones set stays.
    if (!g->Has(at, size) || g->Byte(at + size - 1) != code) return;
    switch (code) {
      case 0x80:
        f.rowHeight = Clamp16(Twips(g->Word(at + 2)));
        f.rowRule = (g->Byte(at + 1) & 2) != 0 ? SO_ROWHEIGHT_ATLEAST : SO_ROWHEIGHT_AUTO;
        break;
      case 0x84: {
        const uint8_t flags = g->Byte(at + 1);
        if (flags != 0) c.attrs = g->Word(at + 4);
        if ((flags & 2) != 0) c.justification = g->Byte(at + 2);
        break;
      }
      case 0x85: {
        // A column still covered by a join from above keeps that join.
        if (c.rowSpan != 0) break;
        const uint32_t room = kMaxColumns - cell;
        const auto n = static_cast<uint8_t>(std::min<uint32_t>(g->Byte(at + 1) & 0x7F, room));
        const uint8_t rows = g->Byte(at + 2) & 0x7F;
        for (uint8_t k = 0; k < n; ++k) {
          Column& covered = d.save.columns[cell + k];
          // Each column stores how many columns of the join are left from it on: 3, 2, 1 for a
          // join of three. The top bit of rowSpan marks the join's first row and makes the value
          // negative, which RowInformation tests.
          covered.columnSpan = static_cast<uint8_t>(n - k);
          if (rows >= 2) covered.rowSpan = static_cast<int16_t>(static_cast<uint16_t>(0x8000u + rows));
        }
        break;
      }
      case 0x87:
        c.colourGiven = 1;
        for (uint32_t i = 0; i < 3; ++i) c.colour[i] = g->Byte(at + 1 + i);
        break;
      case 0x8B: c.sides = g->Byte(at + 1); break;
      default: break;
    }
    at += size;
  }
}

// Must run once per row: it uses up one row of each open span as it goes, and takes f.rows == 1 as
// the first row, so the row has to be counted beforehand.
void RowInformation(Doc& d, bool lastRow) {
  Fields& f = d.save.f;
  const State& s = d.state;
  const uint8_t columns = std::min<uint8_t>(f.columns, kMaxColumns);
  d.out.DefineRow(static_cast<int16_t>(f.tableLeft), f.rowHeight, f.rowRule, f.cellGap, f.tableAlign,
                  columns);
  const uint8_t* set = BorderSet(s, f.tableBorders);
  const uint32_t count = s.index.count;
  const uint8_t* tableColour = f.tableColourGiven != 0 ? f.tableColour : nullptr;
  uint16_t merge = 0;
  for (uint8_t k = 0; k < columns; ++k) {
    Column& c = d.save.columns[k];
    SoCellFormat cell{};
    cell.width = c.width;
    cell.shading = static_cast<uint16_t>(c.shading * 255u / 100u);
    // A cell merged to the right makes the next one merged to the left, and the right flag carries
    // on until a column span of 1 clears it. For a join of two by two the first row gives right
    // and below, then left and below; the second gives right and above, then left and above.
    merge = static_cast<uint16_t>((merge & SO_MERGE_RIGHT) != 0 ? SO_MERGE_LEFT : 0) |
            static_cast<uint16_t>(merge & SO_MERGE_RIGHT);
    if (c.columnSpan >= 2) merge |= SO_MERGE_RIGHT;
    if (c.columnSpan == 1) merge &= static_cast<uint16_t>(~SO_MERGE_RIGHT);
    if (c.rowSpan != 0) {
      if (c.rowSpan < 0) {
        c.rowSpan = static_cast<int16_t>(c.rowSpan & 0x7FFF);
      } else {
        merge |= SO_MERGE_ABOVE;
      }
      if (c.rowSpan > 1) {
        merge |= SO_MERGE_BELOW;
      } else {
        c.columnSpan = 1;
      }
      c.rowSpan = static_cast<int16_t>(c.rowSpan - 1);
    } else {
      c.columnSpan = 1;
    }
    cell.merge = merge;
    // Sides in the order left, top, right, bottom: the border set's word
    // for each (its words stand left, right, top, bottom), the column's
    // own word, and the side flag the cell gives for it.
    static constexpr int kSetWord[4] = {0, 2, 1, 3};
    static constexpr uint8_t kSideFlag[4] = {0x01, 0x04, 0x02, 0x08};
    const bool outer[4] = {k == 0, f.rows == 1, k + 1 == columns, lastRow};
    SoBorder sides[4];
    for (int side = 0; side < 4; ++side) {
      SoBorder b{};
      const uint16_t setWord = set != nullptr ? Le16(set + 2 * kSetWord[side]) : 0;
      // An outer side takes the table's border set when its word is below the index count;
      // otherwise it is treated like an inner side.
      if (outer[side] && set != nullptr && setWord < count) {
        b = LineBorder(s, setWord, 0, tableColour);
      } else {
        uint16_t flags = SO_BORDER_OWNSIDE;
        // With neither a packet nor a flag of its own, the side falls back to the table's line
        // style and loses the own-side mark.
        if (c.borders[side] == 0 && (c.sides & kSideFlag[side]) == 0) {
          c.borders[side] = f.tableLine;
          flags = 0;
        }
        b = LineBorder(s, c.borders[side], flags, c.colourGiven != 0 ? c.colour : nullptr);
      }
      sides[side] = b;
    }
    cell.left = sides[0];
    cell.top = sides[1];
    cell.right = sides[2];
    cell.bottom = sides[3];
    d.out.DefineCell(cell);
  }
}

}  // namespace wp6
