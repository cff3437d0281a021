// The sheet section: its columns, the walk over the cell positions, the
// finder of the next cell and the reader of one cell.
#include <algorithm>
#include <cstring>

#include "classic.hpp"
#include "sheet/sheet.hpp"

namespace classic {

namespace {

using sheet::ColumnRange;

// Delivers a sheet as a row-by-row walk over its positions, with stored cells where there are any
// and empty ones between. Section comes first for a sheet: it settles extent, name, date base and
// columns, and builds an index if the cells are out of order. Read then has Find look up the next
// stored cell whenever the walk has passed the last one, and ReadCell decode it, until the host
// breaks. The walk's place and the found cell live in the Save, the reader and the index in the
// State. EndSheet sets up the next sheet or reports the end.
constexpr uint16_t kLeft = SO_CELLALIGN_LEFT;
constexpr uint16_t kRight = SO_CELLALIGN_RIGHT;

// Blank records count here as well, so a finder can stop at one and ReadCell consumes it as an
// empty cell.
bool IsReaderCell(uint16_t type) { return type == kBlank || IsCellRecord(type); }

void EmitEmpty(Doc& d) {
  const SoValueCell cell = sheet::EmptyCell();
  d.out.EmitCell(cell);
}

// ---- columns ----

// A cursor over the records that give column widths or titles: it reads
// one record at a time from its own position.
struct Cursor {
  int64_t at = -1;  // -1: no more records
  // The place of the following record is stored before the caller touches the body, so the reader
  // may be moved anywhere between two calls. A failed seek or header ends the cursor for good.
  bool Next(State& s, Header& h) {
    if (at < 0 || !s.Seek(static_cast<uint32_t>(at)) || !s.ReadHeader(h)) {
      at = -1;
      return false;
    }
    at = h.End();
    return true;
  }
};

// The next pending width: (column word, width); false when the widths end.
bool NextWidth(State& s, Cursor& c, int32_t& column, int32_t& width) {
  Header h;
  while (c.Next(s, h)) {
    uint8_t b[4] = {};
    if (s.variant == kQuattroPro) {
      // In Quattro Pro the widths are one unbroken run; the first record of another type ends
      // them.
      if (h.type != kQuattroWidths) break;
      s.ReadBody(h, b, 3);
      column = b[0] | (b[1] << 8);
      width = b[2];
      return true;
    }
    if (h.type == kColumnWidth && h.length == 3) {
      s.ReadBody(h, b, 3);
      column = b[0] | (b[1] << 8);
      width = b[2];
      return true;
    }
    if (h.type == kWidths3d && h.length == 4) {
      s.ReadBody(h, b, 4);
      // Only records whose first byte is 8 hold a width; others of this type are passed over
      // without ending the run.
      if (b[0] != 8) continue;
      column = b[1] | (b[2] << 8);
      width = b[3];
      return true;
    }
    // Hidden-column records may stand between the widths. Any other record, even a width record of
    // the wrong length, ends the run.
    if (h.type == kHiddenColumn) continue;
    break;
  }
  // Ending the cursor here stops the caller's loop, which tests `at` before it asks again.
  c.at = -1;
  return false;
}

// The next pending column name: its start column and up to 16 characters.
bool NextName(State& s, Cursor& c, int32_t& column, char* name) {
  Header h;
  while (c.Next(s, h)) {
    if (h.type != kName) break;
    // A name record of another length is skipped, while a record of another type ends the names.
    if (h.length != 24) continue;
    uint8_t b[24] = {};
    s.ReadBody(h, b, sizeof b);
    // Bytes 0 to 15 are the text and 16 to 17 the start column, so `name` must have room for 17
    // characters with the terminator.
    std::memcpy(name, b, 16);
    name[16] = '\0';
    column = b[16] | (b[17] << 8);
    return true;
  }
  c.at = -1;
  return false;
}

// Merges the columns 0 to lastColumn with the width and name records. A cursor moves on only while
// its last column lies before the wanted one, so both lists are expected in ascending column
// order. The reader is left wherever the cursors took it, and the caller has to put it back.
void DescribeColumns(Doc& d) {
  State& s = d.state;
  const Save& v = d.save;
  Cursor widths;
  widths.at = s.widthPosition;
  Cursor names;
  if ((s.variant & kWorksNaming) && !s.worksDatabase) names.at = s.namePosition;
  int32_t widthColumn = -1;
  int32_t width = 0;
  int32_t nameColumn = -1;
  char name[17] = {};
  // The two cursors read from two places by turns: small fills then.
  const uint16_t readSize = s.buffer.size;
  if (widths.at >= 0 && names.at >= 0) s.buffer.size = kColumnReadSize;
  d.out.BeginColumns();
  for (uint32_t j = 0; j <= v.lastColumn; ++j) {
    const bool byColumn = s.variant == kQuattroPro;
    // Outside Quattro Pro a width record names its column by the whole column word, with the sheet
    // number above the column bits. With a shift of 8, column 3 of sheet 2 is looked up as (2 <<
    // 8) + 3 = 515.
    const int32_t key = byColumn ? static_cast<int32_t>(j)
                                 : static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(v.sheet)) << s.shift) + j);
    while (widths.at >= 0 && widthColumn < key) {
      if (!NextWidth(s, widths, widthColumn, width)) break;
    }
    while (names.at >= 0 && nameColumn < static_cast<int32_t>(j)) {
      if (!NextName(s, names, nameColumn, name)) break;
    }
    SoColumnInfo info{};
    info.size = sizeof(SoColumnInfo);
    // A pending width for a later column stays in widthColumn until the loop reaches it; the
    // columns before it get the default.
    info.width = widthColumn == key ? width : s.defaultWidth;
    if (nameColumn == static_cast<int32_t>(j)) {
      std::memcpy(info.title, name, std::strlen(name));
    } else {
      sheet::ColumnLetters(j, info.title);
    }
    d.out.DefineColumn(info);
  }
  d.out.EndColumns();
  // The cells are read with the former fill size again.
  s.buffer.size = readSize;
}

// ---- finding cells ----

// Reads on to the first cell at or after the walk's position whose column
// lies in the range; the reader is left at its record. -1 when none is left.
int FindNextCell(Doc& d, ColumnRange range) {
  State& s = d.state;
  Save& v = d.save;
  Header h;
  for (;;) {
    if (!s.ReadHeader(h)) return -1;
    // The end record is put back, so a further call meets it again and still reports the end.
    if ((h.type == kEof && h.length == 0) || ((s.variant & kWorksNaming) && h.type == kWorksCellsEnd)) {
      s.Seek(h.start);
      return -1;
    }
    if (IsReaderCell(h.type)) {
      const CellHeader c = ReadCellHeader(s, h);
      const uint16_t column = s.ColumnOf(c.columnWord);
      // On the walk's own row the column must not lie before the walk, on later rows only not
      // before the range. With the walk at row 4, column 3 and a range of 1 to 5, a cell at row 4,
      // column 2 is passed over, but one at row 5, column 1 is taken.
      if (s.SheetOf(c.columnWord) == v.sheet && column <= range.last &&
          ((c.row == v.row && column >= v.column) || (c.row > v.row && column >= range.first))) {
        // A cell too far out ends the sheet, because every position before it would go out as an
        // empty cell. With lastColumn 255, a cell in row 9999 needs 10000 * 256 = 2560000
        // positions.
        if ((uint32_t{c.row} + 1) * (uint32_t{v.lastColumn} + 1) > s.positionsPerSheet) return -1;
        // Back to the start of the record, since ReadCell reads the header again.
        s.Seek(h.start);
        v.foundRow = c.row;
        v.foundColumn = column;
        return 0;
      }
    }
    if (!s.Seek(h.End())) return -1;
  }
}

// The index of the current sheet's cells, for a slot whose cells are not
// in row order; the reader's place is kept.
void BuildIndex(Doc& d) {
  State& s = d.state;
  const Save& v = d.save;
  // This also resets indexSheet and indexFailed, so it has to come before the sheet is set.
  FreeIndex(s);
  s.indexSheet = v.sheet;
  const uint32_t back = s.Tell();
  // Runs twice over the same records, first to count the entries and then to fill a block of
  // exactly that size.
  auto walk = [&](auto&& take) {
    Header h;
    s.Seek(v.firstCell);
    while (s.ReadHeader(h) && h.start < s.endOfCells) {
      // String records stay out of the index: they hold the text of the formula before them, and
      // ReadCell reaches them by reading on.
      if (IsReaderCell(h.type) && h.type != kString) {
        const CellHeader c = ReadCellHeader(s, h);
        if (s.SheetOf(c.columnWord) == v.sheet) take(IndexEntry{c.row, s.ColumnOf(c.columnWord), h.start});
      }
      if (!s.Seek(h.End())) break;
    }
  };
  uint32_t count = 0;
  walk([&](const IndexEntry&) { ++count; });
  void* block = nullptr;
  // A sheet without cells needs no block; its index stays empty and the lookup finds nothing.
  if (count > 0 && (uint64_t{count} * sizeof(IndexEntry) > SF_GLOBAL_MAXBYTES ||
                    sf::AllocLockedBlock(count * uint32_t{sizeof(IndexEntry)}, &s.indexHandle, &block, nullptr) != 0)) {
    // Section still succeeds. As indexSheet is already set, Read sees the flag and reports the
    // error.
    s.indexFailed = true;
    s.Seek(back);
    return;
  }
  s.index = static_cast<IndexEntry*>(block);
  walk([&](const IndexEntry& e) {
    if (s.indexCount < count) s.index[s.indexCount++] = e;
  });
  // The file's order decides between two cells of one place.
  std::sort(s.index, s.index + s.indexCount, [](const IndexEntry& a, const IndexEntry& b) {
    if (a.row != b.row) return a.row < b.row;
    if (a.column != b.column) return a.column < b.column;
    // std::sort does not keep the order of equal elements, so the file position has to be compared
    // too.
    return a.position < b.position;
  });
  s.Seek(back);
}

// FindNextCell through the index.
int FindIndexedCell(Doc& d, ColumnRange range) {
  State& s = d.state;
  Save& v = d.save;
  const IndexEntry* end = s.index + s.indexCount;
  // The search compares row and column only, so of several cells at one place it stops at the
  // first in the file.
  const IndexEntry at{v.row, v.column, 0};
  const IndexEntry* e = std::lower_bound(static_cast<const IndexEntry*>(s.index), end, at,
                                         [](const IndexEntry& a, const IndexEntry& b) {
                                           return a.row != b.row ? a.row < b.row : a.column < b.column;
                                         });
  for (; e != end; ++e) {
    // Entries outside the range are stepped over. On the walk's own row the lower bound has
    // already ruled out columns before the walk.
    if (e->column > range.last) continue;
    if (e->row == v.row || e->column >= range.first) break;
  }
  if (e == end || (uint32_t{e->row} + 1) * (uint32_t{v.lastColumn} + 1) > s.positionsPerSheet) return -1;
  s.Seek(e->position);
  v.foundRow = e->row;
  v.foundColumn = e->column;
  return 0;
}

// ---- one cell ----

struct Extended {
  uint16_t attr = 0;
  // -1 in special or formatByte means that the record gave none, and ReadCell falls back to the
  // cell's own format byte.
  int special = -1;
  int formatByte = -1;
};

// The record after a cell in the Works variants: a 0x5402 of two bytes
// gives the cell's style and format; any other record is left.
Extended ReadExtendedFormat(State& s) {
  Extended e;
  if (!(s.variant & kWorksRecords)) return e;
  Header h;
  if (!s.ReadHeader(h)) return e;
  if (h.type != kWorksExtendedFormat || h.length != 2) {
    // The record belongs to whatever follows the cell, so it is put back for the next search.
    s.Seek(h.start);
    return e;
  }
  const uint16_t word = s.Word();
  if (word & 0x10) e.attr |= SO_CELLATTR_ITALIC;
  if (word & 0x2000) e.attr |= SO_CELLATTR_BOLD;
  if (word & 0x4000) e.attr |= SO_CELLATTR_UNDERLINE;
  e.special = ExtendedSpecial(word, &e.formatByte);
  s.Seek(h.End());
  return e;
}

// Alignment, style and number format a cell's format index gives in the
// variants with format tables; `number` false for a text.
struct TableFormat {
  SoNumberFormat number{};
  uint16_t align = SO_CELLALIGN_LEFT;
  uint16_t attr = 0;
  int special = -1;
};

// Works 3 uses the index directly as an entry number. Quattro Pro has two tables and the low byte
// of the index chooses between them. An index that neither holds gives the general format, aligned
// right for numbers and left for texts.
TableFormat FormatFromTables(const State& s, uint16_t index, bool number, bool percentScaled) {
  TableFormat t;
  if (s.variant == kWorks3) {
    if (index < s.works3Count) {
      const Works3Format& e = s.works3[index];
      t.number = Works3NumberFormat(e, percentScaled);
      // Alignment code 5 leaves the side to the content: numbers go right, texts left.
      t.align = e.align == 5 ? uint16_t{number ? kRight : kLeft} : uint16_t{e.align};
      t.attr = e.style;
    } else {
      t.number.align = SO_CELLALIGN_RIGHT;
      t.align = number ? SO_CELLALIGN_RIGHT : SO_CELLALIGN_LEFT;
    }
    return t;
  }
  // Quattro Pro: a formats entry by the whole index, else a styles entry by
  // its high byte.
  auto styleBits = [](uint8_t b) {
    return static_cast<uint16_t>(((b & 0x01) ? SO_CELLATTR_BOLD : 0) | ((b & 0x02) ? SO_CELLATTR_ITALIC : 0) |
                                 ((b & 0x08) ? SO_CELLATTR_UNDERLINE : 0));
  };
  uint8_t formatByte = s.defaultFormat;
  bool general = false;
  bool found = false;
  // A low byte of 8 means an entry of the formats table whose first two bytes equal the whole
  // index, so 0x0308 is sought as the bytes 08 03. Otherwise the high byte is the entry number in
  // the styles table: 0x0300 is entry 3, at byte 12.
  if ((index & 0xFF) == 8) {
    for (uint16_t i = 0; i < s.formatCount; ++i) {
      const uint8_t* e = s.formats + 5u * i;
      if ((e[0] | (e[1] << 8)) != index) continue;
      t.attr = styleBits(e[2]);
      t.align = e[3] == 5 ? kRight : uint16_t{e[3]};
      formatByte = e[4];
      // 0x77 is also what the table builder stores for entry 1800 when its format byte is 127.
      if (formatByte == 0x77) t.special = 28;
      found = true;
      break;
    }
  } else if ((index >> 8) == 0xFF) {
    // Tested before the styles table, so a high byte of 0xFF never reaches style 255.
    general = true;
    t.align = SO_CELLALIGN_RIGHT;
    found = true;
  } else if ((index >> 8) < s.styleCount) {
    const uint8_t* e = s.styles + 4u * (index >> 8);
    t.attr = styleBits(e[0]);
    t.align = e[1] == 5 ? kRight : uint16_t{e[1]};
    formatByte = e[2];
    general = formatByte == 0x7F || formatByte == 0xFF;
    found = true;
  }
  if (!found) {
    // An index the tables do not hold: the general format.
    general = true;
    t.align = number ? SO_CELLALIGN_RIGHT : SO_CELLALIGN_LEFT;
  }
  t.number = general ? LotusFormat(0x71, 0x71, s.variant, -1) : LotusFormat(formatByte, s.defaultFormat, s.variant, t.special);
  return t;
}

// The label text of a record 0x0F or 0x33 into the label buffer, filtered;
// gives its length.
size_t ReadLabel(State& s, const Header& h, const CellHeader& c, int* prefix) {
  // Counts the bytes taken from the record's body, beginning after the cell header, so it can be
  // compared with h.length.
  uint32_t count = c.size;
  auto byte = [&]() -> int {
    // Past the record's end this gives 0 and reads nothing, so the next record is not touched.
    if (count >= h.length) return 0;
    ++count;
    const int b = s.Byte();
    return b < 0 ? 0 : b;
  };
  const bool label = h.type == kLabel;
  *prefix = label && s.variant != kWorks3 ? byte() : -1;
  int lengthByte = -1;
  if (s.lengthPrefixed) lengthByte = byte();
  uint32_t limit;
  if (label) {
    // `limit` is a place in the record, not a number of characters. After a six-byte header, a
    // prefix and a length byte, count is 8, so a length of 10 gives 18 and room for ten
    // characters.
    limit = lengthByte >= 0 ? std::min<uint32_t>(261, static_cast<uint32_t>(lengthByte) + count) : 260;
  } else {
    limit = lengthByte >= 0 ? std::min<uint32_t>(260, static_cast<uint32_t>(lengthByte) + 6) : 259;
  }
  // A length byte that claims more than the record holds is cut here.
  limit = std::min<uint32_t>(limit, h.length);
  size_t n = 0;
  while (count < limit && n < sizeof s.label - 1) {
    ++count;
    const int b = s.Byte();
    // A zero byte or the end of the data ends the text before the limit.
    if (b <= 0) break;
    s.label[n++] = static_cast<uint8_t>(b);
  }
  // Filter in place.
  const bool works3 = s.variant == kWorks3;
  const bool translate = s.translate && !works3;
  size_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = s.label[i];
    // Only labels of the window variant have these codes: 0x19 and 0x9D become spaces, 0x14 and
    // 0x98 vanish, and 0x97 vanishes together with the byte after it, so the bytes 41 97 05 42
    // leave "AB".
    if (label && s.variant == kWindow && (b < 0x20 || b >= 0x80)) {
      if (b == 0x19 || b == 0x9D) {
        b = ' ';
      } else if (b == 0x14 || b == 0x98) {
        continue;
      } else if (b == 0x97) {
        ++i;
        continue;
      }
    }
    if (label && works3 && b == 0x19) b = 0xB6;
    if (translate && b >= 0x80) b = TranslateHigh(b);
    // Tested after the translation, so a byte translated to 0xFF is dropped as well. Labels of
    // Works 3 keep it.
    if (b == 0xFF && (!label || !works3)) continue;
    // `out` never runs ahead of `i`, so no byte is overwritten before it has been read.
    s.label[out++] = b;
  }
  s.label[out] = 0;
  return out;
}

// Any other prefix, including the 0 that ReadLabel gives for an exhausted record, means left.
uint16_t PrefixAlign(int prefix) {
  switch (prefix) {
    case '"':
    case '`': return SO_CELLALIGN_RIGHT;
    case '^': return SO_CELLALIGN_CENTER;
    case '\\': return SO_CELLALIGN_FILL;
    default: return SO_CELLALIGN_LEFT;
  }
}

bool IsTimeCode(int special) { return special == 7 || special == 8 || special == 11 || special == 12; }

// Delivers the cell the reader is at for the walk's position: 0 when a cell
// went out, 1 when the record only led on to the next one.
int ReadCell(Doc& d) {
  State& s = d.state;
  const Save& v = d.save;
  Header h;
  if (!s.ReadHeader(h)) {
    EmitEmpty(d);
    return 0;
  }
  if (!IsReaderCell(h.type)) {
    // The record is put back and the position still gets a cell: each path that returns 0 emits
    // exactly one.
    s.Seek(h.start);
    EmitEmpty(d);
    return 0;
  }
  const CellHeader c = ReadCellHeader(s, h);
  // This matters after a formula with a text result: if the record that follows is for another
  // place, it stays unread and the formula's position goes out empty.
  if (s.SheetOf(c.columnWord) != v.sheet || c.row != v.row || s.ColumnOf(c.columnWord) != v.column) {
    s.Seek(h.start);
    EmitEmpty(d);
    return 0;
  }
  if (h.type == kBlank) {
    s.Seek(h.End());
    EmitEmpty(d);
    return 0;
  }
  SoValueCell cell{};
  cell.size = sizeof(SoValueCell);
  if (h.type == kLabel || h.type == kString) {
    int prefix = -1;
    const size_t length = ReadLabel(s, h, c, &prefix);
    // The text may have ended before the record did, and ReadExtendedFormat expects the reader at
    // the next record.
    s.Seek(h.End());
    SoTextCellInfo info{};
    info.size = sizeof(SoTextCellInfo);
    if (s.variant == kWorks3 || s.variant == kQuattroPro) {
      const TableFormat t = FormatFromTables(s, c.format, false, false);
      info.align = t.align;
      info.attr = t.attr;
    } else {
      info.align = h.type == kLabel ? PrefixAlign(prefix) : kLeft;
      info.attr = ReadExtendedFormat(s).attr;
    }
    sheet::EmitCellText(d.out, info, s.label, length);
    return 0;
  }
  uint8_t body[8] = {};
  s.ReadBody(h, body, h.type == kInteger ? 2 : h.type == kWorksValue ? 4 : 8);
  bool percentScaled = false;
  if (h.type == kInteger) {
    cell.format.storage = SO_STORAGE_LONG;
    // The two bytes are signed: FF FF gives -1.
    const int32_t value = static_cast<int16_t>(body[0] | (body[1] << 8));
    std::memcpy(cell.value, &value, sizeof value);
  } else if (h.type == kWorksValue) {
    // The two low bits are flags: bit 0 marks a percent-scaled value, bit 1 an integer in the
    // upper 30 bits. For example 0xC0E7 has both set and gives the long 12345; the scaling is only
    // passed on as a flag, not worked out here.
    const uint32_t raw = DwordAt(body);
    percentScaled = (raw & 1) != 0;
    if (raw & 2) {
      cell.format.storage = SO_STORAGE_LONG;
      const int32_t value = static_cast<int32_t>(raw) >> 2;
      std::memcpy(cell.value, &value, sizeof value);
    } else {
      cell.format.storage = SO_STORAGE_DOUBLE;
      // The upper 30 bits are the top of a double whose other bits are zero, so 0x3FF00000 gives
      // 1.0.
      const uint64_t bits = static_cast<uint64_t>(raw & ~uint32_t{3}) << 32;
      std::memcpy(cell.value, &bits, sizeof bits);
    }
  } else {
    // True for the exponent bits of an infinity or a NaN, whatever the sign.
    const bool allOnes = (body[7] & 0x7F) == 0x7F && (body[6] & 0xF0) == 0xF0;
    const bool zeroMantissa = (body[6] & 0x0F) == 0 && body[5] == 0 && body[4] == 0 && body[3] == 0 &&
                              body[2] == 0 && body[1] == 0 && body[0] == 0;
    // Six low bytes of 0xFF under an ordinary exponent: an error in a number record, an empty cell
    // in a formula.
    const bool marker = !allOnes && body[0] == 0xFF && body[1] == 0xFF && body[2] == 0xFF && body[3] == 0xFF &&
                        body[4] == 0xFF && body[5] == 0xFF;
    // Emits an error cell without looking at the cell's format or at a format record after it.
    auto errorAtOnce = [&] {
      SoValueCell error{};
      error.size = sizeof(SoValueCell);
      error.format.storage = SO_STORAGE_ERROR;
      error.format.align = SO_CELLALIGN_RIGHT;
      d.out.EmitCell(error);
      return 0;
    };
    if (h.type == kNumber) {
      if (allOnes || marker) return errorAtOnce();
      cell.format.storage = SO_STORAGE_DOUBLE;
      std::memcpy(cell.value, body, 8);
    } else if (body[6] == 0xF0 && body[7] == 0x7F) {
      // Unlike errorAtOnce, this error goes on to the format step and gets the cell's format and
      // style.
      cell.format.storage = SO_STORAGE_ERROR;
    } else if (allOnes && zeroMantissa) {
      // Only negative infinity gets here, as the branch above has taken the positive one.
      return errorAtOnce();
    } else if (marker) {
      SoValueCell empty = sheet::EmptyCell();
      empty.format.align = SO_CELLALIGN_RIGHT;
      d.out.EmitCell(empty);
      return 0;
    } else if (allOnes) {
      // The text follows in a string record.
      if (ColumnMajor(s.variant)) s.nextCell[s.ColumnOf(c.columnWord)] = static_cast<int32_t>(h.End());
      // Nothing has gone out yet. Read calls again for the same position, and the string record
      // then supplies the cell.
      return 1;
    } else {
      cell.format.storage = SO_STORAGE_DOUBLE;
      std::memcpy(cell.value, body, 8);
    }
  }
  // The format.
  const uint16_t storage = cell.format.storage;
  int special = -1;
  if (s.variant == kWorks3 || s.variant == kQuattroPro) {
    const TableFormat t = FormatFromTables(s, c.format, true, percentScaled);
    cell.format = t.number;
    cell.format.align = t.align;
    cell.attr = t.attr;
    special = t.special;
  } else {
    const Extended e = ReadExtendedFormat(s);
    // The format byte of a following 0x5402 record, if it gives one, takes precedence over the
    // cell's own.
    const uint8_t formatByte = e.formatByte >= 0 ? static_cast<uint8_t>(e.formatByte) : static_cast<uint8_t>(c.format);
    special = e.special >= 0 ? e.special : SpecialCode(formatByte, s.defaultFormat, s.variant);
    cell.format = LotusFormat(formatByte, s.defaultFormat, s.variant, special);
    cell.attr = e.attr;
  }
  // Both branches replaced cell.format as a whole, so the storage chosen with the value has to be
  // set again.
  cell.format.storage = storage;
  if (percentScaled) cell.format.flags |= SO_FMTFLAG_PERCENTSCALED;
  // Whole numbers under these codes go out as 0 whatever the record held; doubles keep their
  // value.
  if (storage == SO_STORAGE_LONG && IsTimeCode(special)) std::memset(cell.value, 0, sizeof cell.value);
  d.out.EmitCell(cell);
  return 0;
}

// ---- the walk ----

int Find(Doc& d, ColumnRange range, bool indexed) {
  // The column-major variants do not store their cells row by row, so they have a finder of their
  // own.
  if (ColumnMajor(d.state.variant)) return FindColumnCell(d, range);
  return indexed ? FindIndexedCell(d, range) : FindNextCell(d, range);
}

// The end of the current sheet: the next one, or the end of the document.
int16_t EndSheet(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  // The other variants step through every sheet number up to the highest, including sheets without
  // cells.
  if (v.sheet >= s.highestSheet || (ColumnMajor(s.variant) && v.nextSheet < 0)) {
    d.out.Break(SO_BREAK_EOF);
    return 0;
  }
  // The column-major variants go to the next sheet holding cells, whose
  // tables the section builds.
  v.sheet = ColumnMajor(s.variant) ? v.nextSheet : static_cast<int16_t>(v.sheet + 1);
  v.row = 0;
  v.column = 0;
  v.foundRow = 0;
  // With no found cell, the first Read of the new sheet has to search.
  v.foundColumn = kNoCell;
  if (!ColumnMajor(s.variant)) {
    const uint16_t slot = s.SlotOfSheet(v.sheet);
    const int32_t first = s.slotFirst[slot];
    // A sheet without cells reads from the end of the cells: it has none.
    v.firstCell = first >= 0 ? static_cast<uint32_t>(first) : s.endOfCells;
    v.lastRow = s.slotLastRow[slot];
    v.lastColumn = s.slotLastColumn[slot];
    s.Seek(v.firstCell);
  }
  v.position = s.Tell();
  d.out.Break(SO_BREAK_SECTION);
  return 0;
}

// Steps over all columns of the sheet, not just the host's range. With lastColumn 2, column 2 of
// row 0 is followed by column 0 of row 1.
void Advance(Save& v) {
  if (v.column >= v.lastColumn) {
    v.column = 0;
    ++v.row;
  } else {
    ++v.column;
  }
}

}  // namespace

int16_t Section(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  d.out.SetSectionType(SO_SECTION_SHEET);
  if (ColumnMajor(s.variant)) {
    // The tables in the State belong to one sheet and are rebuilt only when the walk stands on
    // another.
    if (v.sheet != s.tablesSheet) {
      BuildSheetTables(d);
    } else {
      // Called again for the section: what the tables' scan found.
      v.lastRow = s.tablesSave.lastRow;
      v.lastColumn = s.tablesSave.lastColumn;
      v.firstCell = s.tablesSave.firstCell;
      v.nextSheet = s.tablesSave.nextSheet;
    }
  }
  if (s.variant == kQuattroPro) {
    char name[24] = {};
    if (s.sheetName[0] != '\0') {
      std::memcpy(name, s.sheetName, sizeof s.sheetName);
    } else {
      sheet::ColumnLetters(static_cast<uint16_t>(v.sheet), name);
    }
    d.out.SetSectionName(name);
  }
  if (ColumnMajor(s.variant)) {
    d.out.SetDateBase(2415019, 0);
  } else if (s.variant == k3d) {
    d.out.SetDateBase(2415020, 0);
  } else {
    d.out.SetDateBase(2415020, 1);
  }
  const uint32_t back = s.Tell();
  DescribeColumns(d);
  // Describing the columns moved the reader to the width and name records; the search for cells
  // goes on from the old place.
  s.Seek(back);
  // An index left from another sheet is dropped even if this one needs none; Read then searches
  // forward in the file.
  FreeIndex(s);
  // FindNextCell only reads forward, so it would miss cells stored after later rows.
  if (!ColumnMajor(s.variant) && s.slotUnordered[s.SlotOfSheet(v.sheet)]) BuildIndex(d);
  return 0;
}

int16_t Read(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  uint16_t first = 0;
  uint16_t last = 0;
  d.out.GetColumnRange(first, last);
  const std::optional<ColumnRange> range = sheet::ClampHostRange(first, last, v.lastColumn);
  // No column of the sheet lies in the host's range, so the sheet ends without cells.
  if (!range) return EndSheet(d);
  const bool indexed = s.indexSheet == v.sheet;
  if (indexed && s.indexFailed) {
    d.out.ReportError(SO_ERROR_NOMEMORY);
    return -1;
  }
  for (;;) {
    if (v.column >= range->first && v.column <= range->last) {
      // A new search is needed only when the walk has passed the found cell or the host's range no
      // longer holds it. If the walk is at row 4 and the found cell in row 6, the positions
      // between go out empty without any reading.
      const bool behind = v.foundColumn == kNoCell || v.foundColumn < range->first || v.foundColumn > range->last ||
                          v.row > v.foundRow || (v.row == v.foundRow && v.column > v.foundColumn);
      // With no further cell the sheet ends at once; the empty positions after the last cell are
      // not emitted.
      if (behind && Find(d, *range, indexed) < 0) return EndSheet(d);
      if (v.row == v.foundRow && v.column == v.foundColumn) {
        while (ReadCell(d) == 1) {
        }
      } else {
        EmitEmpty(d);
      }
      // The step comes before the break, so that the saved state already points to the next
      // position and no cell goes out twice on resuming.
      Advance(v);
      if (d.out.Break(SO_BREAK_CELL)) {
        v.position = s.Tell();
        return 0;
      }
    } else {
      Advance(v);
    }
  }
}

}  // namespace classic
