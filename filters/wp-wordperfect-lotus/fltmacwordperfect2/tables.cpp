// Tables (the E2 functions and the cell, row and table ends of DC) and the
// graphics boxes of DA with their pictures, found through the box index of
// the prefix.
//
// Table:  E2 01 (SOBEGINTABLE, the definition) -> cell functions E2 02..0F
//         on the current row's cell of the current column -> DC 16 cell end
//         (next column) -> DC 18/19/1C/1D row end (GiveRowInformation, the
//         row's cells reset from the definition) -> ... -> DC 1A/1B table
//         end (the last row, SOENDTABLE, owed to the next read on a stop).
#include <algorithm>
#include <cstring>

#include "macwordperfect2.hpp"
#include "sf/readers.hpp"

namespace macwp {

namespace {

// Keeps the table being read and reports each of its rows to the host, and finds and embeds the
// pictures of graphics boxes. A table function stores a definition and copies it to the current
// row; cell functions then change that row until its end sends it and restores the copy. The break
// codes move the column and end cells, rows and the table, and their result tells the reader
// whether to stop. For a box, the index is read on first use and searched by number, and the
// stream is put back afterwards, because the reader goes on from there.
constexpr uint32_t kBoxTag = 0x57424F58;  // "WBOX"
constexpr uint32_t kPictTag = 0x50494354;  // "PICT"

void ReadBorderComponents(Border& b, Data& data) {
  for (uint16_t& c : b.component) c = data.Word();
}

// Only the kind decides; the color components are not passed on. A width of 15 twips is three
// quarters of a point, and a kind not listed becomes a single line.
SoBorder BorderKindToSoBorder(const Border& b) {
  SoBorder out{};
  out.color = 0;
  switch (b.kind) {
    case 0: out.width = 0; out.style = SO_BORDER_NONE; break;
    case 1: out.width = 15; out.style = SO_BORDER_HAIRLINE; break;
    case 3: case 4: out.width = 15; out.style = SO_BORDER_THICK; break;
    case 7: out.width = 45; out.style = SO_BORDER_DOUBLE; break;
    case 8: out.width = 45; out.style = SO_BORDER_THICK | SO_BORDER_DOUBLE; break;
    default: out.width = 15; out.style = SO_BORDER_SINGLE; break;
  }
  return out;
}

// The clamp keeps the reference inside the array whatever the column says.
Cell& Current(Table& t) { return t.row[std::min<uint16_t>(t.column, kMaxColumns - 1)]; }

// A table without columns gives 0; subtracting would wrap to a huge column.
uint16_t LastColumn(const Table& t) {
  return t.columns == 0 ? uint16_t{0} : static_cast<uint16_t>(t.columns - 1);
}

// The definition of E2 01; a count past 32 columns has its further column
// entries read and dropped.
void ReadTableDefinition(Table& t, Data& data) {
  t.left = 0;
  t.rowHeight = 240;
  data.Skip(8);
  // The four kinds come before the four sets of components, first for the table and then for the
  // cells, so the loops cannot be merged.
  for (Border& b : t.tableBorder) b.kind = data.Byte();
  for (Border& b : t.tableBorder) ReadBorderComponents(b, data);
  for (Border& b : t.cellBorder) b.kind = data.Byte();
  for (Border& b : t.cellBorder) ReadBorderComponents(b, data);
  data.Skip(7);
  t.rowFlags = data.Byte();
  t.left = data.Dword();
  data.Skip(4);
  const int32_t a = data.Twips();
  data.Skip(4);
  const int32_t b = data.Twips();
  // Half the sum of two distances: 100 and 140 give a gap of 120.
  t.gap = static_cast<uint16_t>(static_cast<uint16_t>(a + b) / 2u);
  data.Skip(3);
  const uint8_t columns = data.Byte();
  t.columns = std::min<uint16_t>(columns, kMaxColumns);
  // Runs over the count in the data, not the clamped one.
  for (uint16_t k = 0; k < columns; ++k) {
    data.Skip(1);
    const uint8_t kind = data.Byte();
    const int32_t width = data.Twips();
    const int32_t width2 = data.Twips();
    if (k >= kMaxColumns) continue;
    Cell& c = t.definition[k];
    c = Cell{};
    c.kind = kind;
    c.width = width;
    c.width2 = width2;
    // Each cell starts with the borders common to all cells; functions for a single cell override
    // them later.
    c.top = t.cellBorder[kTop];
    c.left = t.cellBorder[kLeft];
    c.bottom = t.cellBorder[kBottom];
    c.right = t.cellBorder[kRight];
  }
  // The row starts as a copy, so that changes to its cells leave the definition intact for the
  // rows after it.
  std::copy(std::begin(t.definition), std::end(t.definition), std::begin(t.row));
}

void Span(Table& t, Data& data) {
  const uint8_t n = data.Byte();
  const uint8_t v = data.Byte();
  const uint16_t column = std::min<uint16_t>(t.column, kMaxColumns - 1);
  // A cell already part of a vertical span keeps it, and the whole function is ignored.
  if (t.row[column].verticalSpan != 0) return;
  for (uint16_t k = 0; k < n && column + k < kMaxColumns; ++k) {
    Cell& c = t.row[column + k];
    // Counts down to the right: a span of 3 gives 3, 2, 1. GiveRowInformation joins a cell to the
    // next while its count is above 1.
    c.horizontalSpan = static_cast<uint8_t>(n - k);
    if (v != 0) c.verticalSpan = static_cast<uint8_t>(v + 1);
  }
}

}  // namespace

void ResetTable(Table& t) { t = Table{}; }

void TableFunction(Doc& d, uint8_t sub, Data& data, uint32_t /*dataAt*/) {
  Table& t = d.state.table;
  Save& v = d.save;
  // Refers to the cell in the row, not in the definition, so the changes below last until the row
  // ends.
  Cell& cell = Current(t);
  switch (sub) {
    case 0x01:
      // A table begun inside one the document never ended ends that one.
      CloseOpenTable(d);
      t.firstRowGiven = false;
      t.column = 0;
      d.out.BeginTable();
      // Must be set before the indents are sent, because inside a table they leave out extraLeft.
      v.inTable = 1;
      SendParagraphIndents(d);
      ReadTableDefinition(t, data);
      break;
    case 0x02: Span(t, data); break;
    case 0x03: cell.top.kind = data.Byte(); break;
    case 0x04: cell.left.kind = data.Byte(); break;
    case 0x05: cell.bottom.kind = data.Byte(); break;
    case 0x06: cell.right.kind = data.Byte(); break;
    case 0x07: ReadBorderComponents(cell.top, data); break;
    case 0x08: ReadBorderComponents(cell.left, data); break;
    case 0x09: ReadBorderComponents(cell.bottom, data); break;
    case 0x0A: ReadBorderComponents(cell.right, data); break;
    case 0x0C: cell.attribute = data.Dword(); break;
    case 0x0D: cell.kind = data.Byte(); break;
    case 0x0F:
      // Row flags and height belong to the table and are not restored at a row end, so they hold
      // for later rows until changed.
      t.rowFlags = data.Byte();
      t.rowHeight = data.Twips();
      break;
    default: break;
  }
}

bool TableBreak(Doc& d, uint8_t sub) {
  Table& t = d.state.table;
  Save& v = d.save;
  // Without an open table these codes do nothing and the read goes on.
  if (v.inTable == 0) return true;
  switch (sub) {
    case 0x16:
      // The column moves before the break, so that a read stopped there resumes in the next cell.
      // It never passes the last column.
      if (t.column < LastColumn(t)) ++t.column;
      return !d.out.Break(SO_BREAK_CELLEND, 0);
    case 0x18: case 0x19: case 0x1C: case 0x1D:
      // A row end also ends its last cell. Only the row break that follows can stop the read; the
      // answer to this one is not used.
      d.out.Break(SO_BREAK_CELLEND, 0);
      // Comes before the row break so that the host has the row's description when the break
      // arrives.
      GiveRowInformation(d, false);
      t.column = 0;
      return !d.out.Break(SO_BREAK_ROWEND, 0);
    case 0x1A: case 0x1B:
      d.out.Break(SO_BREAK_CELLEND, 0);
      v.inTable = 0;
      GiveRowInformation(d, true);
      t.column = 0;
      // Marked before the break: if that stops the read, the next Prologue sends the table's end.
      // Otherwise it is cleared and the end sent here.
      v.tableEndOwed = 1;
      if (d.out.Break(SO_BREAK_ROWEND, 0)) return false;
      v.tableEndOwed = 0;
      d.out.EndTable();
      return true;
    default: return true;
  }
}

// Does nothing outside a table, so callers need not check. No row is described for the part that
// was cut off.
void CloseOpenTable(Doc& d) {
  if (d.save.inTable == 0) return;
  d.save.inTable = 0;
  d.out.EndTable();
}

void GiveRowInformation(Doc& d, bool lastRow) {
  Table& t = d.state.table;
  const bool exact = (t.rowFlags & 0x02) != 0;
  d.out.DefineRow(static_cast<int32_t>(t.left & 0xFFFF), static_cast<uint16_t>(t.rowHeight),
                  exact ? SO_ROWHEIGHT_EXACT : SO_ROWHEIGHT_AUTO, t.gap, 1, t.columns);
  uint16_t merge = 0;
  for (uint16_t k = 0; k < t.columns; ++k) {
    const Cell& c = t.row[k];
    // A cell joins to the left exactly when the one before it joined to the right. Spans 3, 2, 1
    // thus give right, left and right, left.
    merge = (merge & SO_MERGE_RIGHT) != 0 ? uint16_t{SO_MERGE_LEFT} : uint16_t{0};
    if (c.horizontalSpan > 1) merge |= SO_MERGE_RIGHT;
    if (c.verticalSpan != 0) {
      merge |= SO_MERGE_ABOVE;
      if (c.verticalSpan > 1) merge |= SO_MERGE_BELOW;
    }
    SoCellFormat f{};
    f.width = static_cast<uint16_t>(c.width);
    f.merge = merge;
    f.shading = 0;
    // Outer edges use the table's borders and inner ones the cell's. The top edge depends on
    // whether a row was already given, the bottom on lastRow.
    f.left = BorderKindToSoBorder(k == 0 ? t.tableBorder[kLeft] : c.left);
    f.right = BorderKindToSoBorder(k + 1 == t.columns ? t.tableBorder[kRight] : c.right);
    f.top = BorderKindToSoBorder(!t.firstRowGiven ? t.tableBorder[kTop] : c.top);
    f.bottom = BorderKindToSoBorder(lastRow ? t.tableBorder[kBottom] : c.bottom);
    d.out.DefineCell(f);
  }
  t.firstRowGiven = true;
  // Spans and changed borders end with the row; the next one starts from the definition again.
  std::copy(std::begin(t.definition), std::end(t.definition), std::begin(t.row));
}

// ---- graphics boxes ----

namespace {

bool SeekDocument(Doc& d, uint32_t offset) {
  // Added in 64 bits so that a large offset cannot wrap, then limited to what the signed seek can
  // take.
  const uint64_t at = uint64_t{offset} + d.state.headerLength;
  if (at > 0x7FFFFFFF) return false;
  return sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(at), HOSTSEEK_SET) == 0;
}

// Four bytes at a document offset; false past the end of the data.
bool DwordAt(Doc& d, uint32_t offset, uint32_t& value) {
  if (!SeekDocument(d, offset)) return false;
  uint32_t v = 0;
  // Bytes are gathered high first, and value is written only when all four were there.
  for (int i = 0; i < 4; ++i) {
    const int b = sf::FilterStreamGetByte(d.fs());
    if (b < 0) return false;
    v = v << 8 | static_cast<uint32_t>(b);
  }
  value = v;
  return true;
}

bool WordAt(Doc& d, uint32_t offset, uint16_t& value) {
  if (!SeekDocument(d, offset)) return false;
  // Two statements fix the order of the reads, high byte first.
  const int hi = sf::FilterStreamGetByte(d.fs());
  const int lo = sf::FilterStreamGetByte(d.fs());
  if (hi < 0 || lo < 0) return false;
  value = static_cast<uint16_t>(hi << 8 | lo);
  return true;
}

void ReadBoxIndex(Doc& d) {
  Boxes& x = d.state.boxes;
  uint32_t data = 0;
  uint32_t index = 0;
  if (!DwordAt(d, 16, data) || !DwordAt(d, 20, index)) return;
  x.dataBase = data + 16;
  x.indexBase = index + 16;
  uint16_t g = 0;
  uint16_t count = 0;
  if (!WordAt(d, x.indexBase + 24, g) || !WordAt(d, x.indexBase + g, count)) return;
  // The stored count is one less than the number of entries.
  x.entryCount = uint32_t{count} + 1;
  x.entriesBase = x.indexBase + 30;
  // Set last, so the entries are searched only if every read before it succeeded.
  x.indexRead = true;
}

// The picture of box `number`: its data position and length pending.
bool FindBoxPicture(Doc& d, uint16_t number) {
  Boxes& x = d.state.boxes;
  if (d.state.version <= 2 || !d.state.prefix) return false;
  const uint32_t back = sf::FilterStreamTell(d.fs());
  // Once the bases are known the index is not read again, even if a later part of it failed.
  if (!x.indexRead && x.dataBase == 0) ReadBoxIndex(d);
  x.pendingAt = 0;
  bool found = false;
  // The whole index is searched under the first tag before the second is tried, so a match there
  // wins wherever it stands.
  for (const uint32_t tag : {kBoxTag, kPictTag}) {
    for (uint32_t i = 0; i < x.entryCount && x.indexRead && !found; ++i) {
      // An entry is eight bytes: the tag, then a value whose low 16 bits locate the record.
      const uint32_t entry = x.entriesBase + 8 * i;
      uint32_t entryTag = 0;
      uint32_t where = 0;
      if (!DwordAt(d, entry, entryTag) || !DwordAt(d, entry + 4, where)) break;  // the end of the data
      if (entryTag != tag) continue;
      const uint32_t record = (where & 0xFFFF) + x.entriesBase - 2;
      uint16_t box = 0;
      uint32_t value = 0;
      // An unreadable record only rules out this entry, whereas an unreadable entry above ends the
      // search for the tag.
      if (!WordAt(d, record, box) || !DwordAt(d, record + 4, value)) continue;
      if (box != number) continue;
      const uint32_t position = x.dataBase + (value & 0xFFFFFF);
      uint32_t length = 0;
      if (!DwordAt(d, position, length)) continue;
      // The length stands in front of the picture, so the picture itself begins four bytes on.
      x.pendingAt = position + 4;
      x.pendingLength = length;
      found = true;
    }
    if (found) break;
  }
  sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(back), HOSTSEEK_SET);
  return found;
}

uint16_t PictureFileId(Doc& d, uint32_t at) {
  if (!SeekDocument(d, at)) return 0;
  sf::FilterStream* s = d.fs();
  if (sf::FilterStreamGetByte(s) == 0xFF) return 1507;
  // A QuickDraw picture opens with a 2-byte size and an 8-byte frame, so its version opcode is at
  // byte 10: 11 01 for version 1, 00 11 02 for version 2. Anything else gives 0.
  if (!SeekDocument(d, at + 10)) return 0;
  const int a = sf::FilterStreamGetByte(s);
  const int b = sf::FilterStreamGetByte(s);
  const int c = sf::FilterStreamGetByte(s);
  if (a == 0x11 && b == 0x01) return 5004;
  if (a == 0x00 && b == 0x11 && c == 0x02) return 5004;
  return 0;
}

void EmitBoxPicture(Doc& d) {
  Boxes& x = d.state.boxes;
  if (x.pendingAt == 0) return;
  const uint32_t back = sf::FilterStreamTell(d.fs());
  SoGraphicRef r{};
  r.size = SO_GRAPHICREF_SIZE;
  r.flags = SO_GRAPHIC_FIRST;
  r.fileId = PictureFileId(d, x.pendingAt);
  const int32_t* m = x.m;
  r.height = m[1];
  r.width = m[0];
  r.cropTop = m[5];
  r.cropLeft = m[4];
  // The bottom and right crops are the negatives of the top and left, so they cancel out: the
  // picture is shifted, not cut smaller.
  r.cropBottom = -m[5];
  r.cropRight = -m[4];
  r.shownHeight = m[7];
  r.shownWidth = m[6];
  r.borderLeft.width = 15;
  r.borderTop.width = 15;
  r.borderBottom.width = 15;
  r.borderRight.width = 15;
  r.first.kind = SO_GRAPHLOC_DOCUMENT;
  // A place in the file: the MacBinary header counts.
  r.first.offset = static_cast<int32_t>(x.pendingAt + d.state.headerLength);
  r.first.length = static_cast<int32_t>(x.pendingLength);
  r.second.kind = SO_GRAPHLOC_DOCUMENT;
  // Cleared so that the same picture is not sent again for another box.
  x.pendingAt = 0;
  d.out.EmbedGraphic(r);
  sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(back), HOSTSEEK_SET);
}

}  // namespace

void BoxFunction(Doc& d, Data& data) {
  int32_t* m = d.state.boxes.m;
  data.Skip(20);
  for (int i = 0; i < 4; ++i) m[i] = data.Twips();
  data.Skip(2);
  m[4] = data.Twips();
  m[5] = data.Twips();
  data.Skip(4);
  const uint16_t number = data.Word();
  data.Skip(8);
  m[6] = data.Twips();
  m[7] = data.Twips();
  // The function's data is already in the buffer, so the search may move the stream. The measures
  // must be stored before this, as EmitBoxPicture takes them from there.
  if (FindBoxPicture(d, number)) EmitBoxPicture(d);
}

}  // namespace macwp
