// Professional Plan worksheets: the record reader, the open, the section
// tables, the column chains and the row walk.
#include "profplan.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sf/openinfo.hpp"
#include "sheet/sheet.hpp"

namespace profplan {

// ---- Reader ----

void Reader::Attach(HostFile* file, uint32_t dataSize) {
  // The buffer points into this Reader's own bytes_, so attach only once the object is in its
  // final place: a copied Reader would still point at the old array. The size of 512 is all that
  // bytes_ holds, and Use() must not go above it.
  buffer_ = sf::PrivateBuffer{};
  buffer_.data = bytes_.data();
  buffer_.size = 512;
  buffer_.file = file;
  dataSize_ = dataSize;
}

bool Reader::Seek(uint32_t position) {
  if (position <= INT32_MAX && sf::PrivateBufferSeek(buffer_, static_cast<int32_t>(position), false) == 0) {
    return true;
  }
  // Nothing is read after a failed seek: the buffer stands past any data.
  buffer_.bytesLeft = -1;
  buffer_.lastCount = 0;
  buffer_.filePos = INT32_MAX;
  return false;
}

bool Reader::HeaderAt(uint32_t position, Header& h) {
  // kNone is the largest 32-bit value, so it is rejected here like any position past the data, and
  // with a data size of 0 no header is found at all.
  if (position >= dataSize_ || !Seek(position)) return false;
  return sheet::ReadRecordHeader(*this, h);
}

uint32_t Reader::Body(const Header& h, uint8_t* out, uint32_t n) {
  // The seek skips the type and length words. Because it is absolute, a body can be read again, or
  // after other reads, without regard to where the reader stands.
  Seek(h.start + 4);
  sheet::ReadRecordBody(*this, h, out, n);
  return std::min<uint32_t>(n, h.length);
}

namespace {

constexpr uint16_t kHeaderReadSize = 512;
constexpr uint16_t kTitleReadSize = 64;
constexpr uint16_t kCellReadSize = 32;
constexpr uint8_t kNoTitle = 2;
constexpr uint8_t kCheckedTitle = 1;
constexpr uint16_t kIndentNoTitle = 35;

uint16_t WordAt(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t DataSize(HostFile* file) {
  // A failed seek or tell counts as size 0; HeaderAt then refuses position 0 and Open reports a
  // bad structure.
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

bool EndsHeaderArea(uint16_t type) { return type == kEndHeader1 || type == kEndHeader3 || IsCellRecord(type); }

// A zero-terminated text of the record from body offset `from`: at most
// `max` characters, 0xFF bytes skipped, nothing read past the record.
size_t RecordText(Reader& r, const Header& h, uint32_t from, uint8_t* out, size_t max) {
  size_t n = 0;
  if (h.length <= from || !r.Seek(h.start + 4 + from)) return 0;
  // `left` counts the bytes read and `n` those kept, so a skipped 0xFF uses up the record but not
  // `max`. With a body of 10 bytes and `from` 6, the bytes A, 0xFF, B, 0 give two characters. A
  // negative result from Byte() ends the text as a zero does.
  for (uint32_t left = h.length - from; left > 0 && n < max; --left) {
    const int c = r.Byte();
    if (c <= 0) break;
    if (c != 0xFF) out[n++] = static_cast<uint8_t>(c);
  }
  return n;
}

struct DateStyle {
  uint32_t datePart;
  uint16_t dateOrder;
  uint16_t timeOrder;
};
constexpr DateStyle kDefaultDateStyle = {0x00214000, 0x688, 0x4000};
constexpr DateStyle kDateStyles[] = {
    /* 2 */ {0x00214000, 0x650, 0x4000}, /* 3 */ {0x00214000, 0x2D0, 0x4000},
    /* 4 */ {0x00204000, 0x088, 0x3000}, /* 5 */ {0x00204000, 0x050, 0x3000},
    /* 6 */ {0x00014000, 0x408, 0x3000}, /* 7 */ {0x0020C000, 0x688, 0x4000},
    /* 8 */ {0x0020C000, 0x650, 0x4000}, /* 9 */ {0x0020C000, 0x2D0, 0x4000},
    /* 10 */ {0x0000C000, 0x408, 0x3000},
};

Styles StylesOf(const uint8_t* body) {
  Styles s;
  const uint8_t style = body[16];
  // Styles 2 to 10 map to entries 0 to 8, so style 4 takes the third entry; any other value, 0 and
  // 1 included, takes the default.
  const DateStyle& d = style >= 2 && style <= 10 ? kDateStyles[style - 2] : kDefaultDateStyle;
  s.datePart = d.datePart;
  s.dateOrder = d.dateOrder;
  s.timeOrder = d.timeOrder;
  s.dayPart = body[18] == 2 ? 0x00000200u : 0x00000100u;
  s.timePart = body[24] == 2 ? 0x00040000u : 0x00020000u;
  // Adds bit 0x00100000 to whichever value body[24] chose, so this test has to come after that
  // line.
  if (body[26] == 2) s.timePart = s.timePart != 0x00020000u ? 0x00140000u : 0x00120000u;
  return s;
}

struct CellKey {
  uint16_t row = 0;
  uint8_t column = 0;
  uint8_t section = 0;
};

CellKey KeyOf(Reader& r, const Header& h) {
  uint8_t b[4];
  r.Body(h, b, 4);
  return {WordAt(b), b[2], b[3]};
}

// The number's exponent bits (the double at body offset 6).
enum class Exponent { Zero, AllOnes, Other };
Exponent ExponentOf(const uint8_t* value) {
  // Joins the low seven bits of the top byte, which drops the sign, with the high half of the
  // next. For 1.0 the bytes are 0x3F and 0xF0, giving 0x3FF: Other. Zero and denormals give 0;
  // infinities and NaNs give 0x7FF.
  const uint16_t e = static_cast<uint16_t>(((value[7] & 0x7F) << 4) | (value[6] >> 4));
  return e == 0 ? Exponent::Zero : e == 0x7FF ? Exponent::AllOnes : Exponent::Other;
}

// ---- The open's scans ----

// The header area: defaults, row titles, column descriptions, checks and
// the sheet title, up to type 1 or 3, the first cell record or the end.
// -2 for a failed check; else 0, with `stop` at the record that ended it.
int16_t ScanHeaderArea(State& s, uint32_t position, uint32_t& stop, bool& atCell) {
  Reader& r = s.reader;
  uint8_t body[40];
  Header h;
  atCell = false;
  for (;; position = h.End()) {
    stop = position;
    if (!r.HeaderAt(position, h)) return 0;
    if (EndsHeaderArea(h.type)) {
      atCell = IsCellRecord(h.type);
      return 0;
    }
    switch (h.type) {
      case kDefaults:
        r.Body(h, body, 6);
        s.defaultFormat = WordAt(body);
        s.defaultWidth = static_cast<uint8_t>(std::clamp<int>(body[2], 3, 100));
        // Resets every width of section 0, so a column record keeps its own width only when it
        // comes after this record.
        s.section0Widths.fill(s.defaultWidth);
        break;
      case kRowTitle: {
        if (s.firstRowTitle == kNone) s.firstRowTitle = h.start;
        r.Body(h, body, 6);
        s.highestRow = std::max(s.highestRow, WordAt(body));
        const uint16_t indent = WordAt(body + 4);
        uint8_t title[kRowTitleMax];
        const size_t length = RecordText(r, h, 6, title, sizeof title);
        // One more than the indented text, at most 35: indent 2 and a title of 5 characters give
        // 8. The sum is made in size_t and capped before the cast, so a huge indent cannot wrap
        // the 8-bit width.
        const size_t width = std::min<size_t>(size_t{indent} + length + 1, kIndentNoTitle);
        s.rowTitleWidth = std::max(s.rowTitleWidth, static_cast<uint8_t>(width));
        break;
      }
      case kColumnRecord: {
        if (s.firstColumnRecord == kNone) s.firstColumnRecord = h.start;
        r.Body(h, body, 17);
        s.highestColumn = std::max<uint16_t>(s.highestColumn, body[0]);
        s.highestSection = std::max<uint16_t>(s.highestSection, body[1]);
        // Only section 0 is kept from this scan; LoadSection reads the other sections'
        // descriptions again when they become current. The width is the largest of two record
        // bytes and the default: 8, 12 and a default of 6 give 12.
        if (body[1] == 0) {
          s.section0Formats[body[0]] = WordAt(body + 2);
          s.section0Widths[body[0]] = std::max({body[12], body[16], s.defaultWidth});
        }
        break;
      }
      case kCheck:
        r.Body(h, body, 6);
        if (h.length != 6 || static_cast<int16_t>(WordAt(body)) < 0 || static_cast<int16_t>(WordAt(body + 2)) < 0) {
          return SF_OPEN_BADSTRUCTURE;
        }
        break;
      case kSheetTitle:
        s.sheetTitleLength = RecordText(r, h, 32, s.sheetTitle, kSheetTitleMax);
        break;
      default: break;
    }
  }
}

// The cell records: the sheet's extent. Ends at a type below 4 or the end;
// gives where it ended.
uint32_t ScanCellRecords(State& s, uint32_t position) {
  Reader& r = s.reader;
  Header h;
  for (;; position = h.End()) {
    // Other types from 4 up are stepped over. The position returned is where ScanSettings goes on,
    // so the settings are looked for behind the cells.
    if (!r.HeaderAt(position, h) || h.type < 4) return position;
    if (!IsCellRecord(h.type)) continue;
    const CellKey k = KeyOf(r, h);
    s.highestRow = std::max(s.highestRow, k.row);
    s.highestColumn = std::max<uint16_t>(s.highestColumn, k.column);
    s.highestSection = std::max<uint16_t>(s.highestSection, k.section);
  }
}

// On to type 1, 3 or the end: a settings record of 28 bytes sets the date
// and time styles.
void ScanSettings(State& s, uint32_t position) {
  Reader& r = s.reader;
  Header h;
  for (;; position = h.End()) {
    // When the header area itself ended at type 1 or 3, the scan stops at its first record and the
    // default styles stand. Among several 28-byte settings records the last one wins.
    if (!r.HeaderAt(position, h) || h.type == kEndHeader1 || h.type == kEndHeader3) return;
    if (h.type == kSettings && h.length == 28) {
      uint8_t body[28];
      r.Body(h, body, 28);
      s.styles = StylesOf(body);
    }
  }
}

// ---- Section tables ----

// Column 0 of section 0 holds the row titles: its chain is theirs.
bool IsTitleChain(const State& s, int column) { return column == 0 && s.tables.section == 0; }

// The first member of a column's chain at or after `position`: a cell
// record of the column in the tables' section (a row title for the title
// chain). The chain ends at a record of a higher column or section, a type
// below 4 (above 11 for the titles) or the end of the data.
Cursor MemberFrom(State& s, int column, uint32_t position, bool titles) {
  Reader& r = s.reader;
  const int section = s.tables.section;
  Header h;
  for (; position != kNone; position = h.End()) {
    if (!r.HeaderAt(position, h)) break;
    if (titles) {
      // The title chain steps over other types up to 11, those below 4 included, because row
      // titles lie in the header area and not among the cells.
      if (h.type > 11) break;
      if (h.type != kRowTitle) continue;
      uint8_t b[2];
      r.Body(h, b, 2);
      return {h.start, WordAt(b), -1};
    }
    if (h.type < 4) break;
    if (!IsCellRecord(h.type)) continue;
    const CellKey k = KeyOf(r, h);
    // Stopping here relies on the records being ordered by section, then column: while looking for
    // column 2, a record of column 3 in the same section ends the chain, and a column 2 record
    // behind it is not found.
    if (k.section > section || (k.section == section && k.column > column)) break;
    if (k.section == section && k.column == column) return {h.start, k.row, -1};
  }
  return {kNone, kEndRow, -1};
}

Cursor MemberFrom(State& s, int column, uint32_t position) {
  return MemberFrom(s, column, position, IsTitleChain(s, column));
}

uint32_t After(Reader& r, uint32_t position) {
  Header h;
  return r.HeaderAt(position, h) ? h.End() : kNone;
}

// Whether a cell record gives a cell: numbers of exponent 0 give none, a
// cell format only when it asks for repeated characters.
bool GivesCell(State& s, const Header& h) {
  Reader& r = s.reader;
  // Has to agree with EmitRecordCell on what gives a cell. LoadSection uses this answer for each
  // column's last row, and with it Read decides where the section ends; a difference would cut off
  // cells or add empty rows.
  if (IsNumber(h.type)) {
    uint8_t b[14];
    r.Body(h, b, 14);
    return ExponentOf(b + 6) != Exponent::Zero;
  }
  if (h.type == kCellFormat) {
    uint8_t b[6];
    r.Body(h, b, 6);
    return FormatOf(WordAt(b + 4), s.styles).fill;
  }
  return true;
}

void LoadSection(Doc& d, int section) {
  State& s = d.state;
  Reader& r = s.reader;
  Tables& t = s.tables;
  // Set before anything else because IsTitleChain and MemberFrom take the section from the tables.
  t.section = section;
  t.columnRecord.fill(kNone);
  t.firstCell.fill(kNone);
  t.lastRow.fill(-1);
  if (section == 0) {
    t.widths = s.section0Widths;
    t.formats = s.section0Formats;
    // Column 0 of section 0 shows the row titles, so their width replaces whatever a description
    // of column 0 asked for.
    t.widths[0] = s.rowTitleWidth;
  } else {
    t.widths.fill(s.defaultWidth);
    t.formats.fill(0);
  }
  r.Use(kHeaderReadSize);
  Header h;
  uint8_t body[17];
  // Rereads the header area for this section's descriptions. The first record of a column is kept
  // for its title, while outside section 0 a later one replaces the format and width. A
  // description alone makes row 0 count, as the column title stands there.
  for (uint32_t p = s.firstColumnRecord; p != kNone && r.HeaderAt(p, h) && !EndsHeaderArea(h.type); p = h.End()) {
    if (h.type != kColumnRecord && h.type != kColumnRecord2) continue;
    r.Body(h, body, 17);
    if (body[1] != section) continue;
    const uint8_t c = body[0];
    if (t.columnRecord[c] == kNone) t.columnRecord[c] = h.start;
    t.lastRow[c] = 0;
    if (section != 0) {
      t.formats[c] = WordAt(body + 2);
      t.widths[c] = std::max({body[12], body[16], s.defaultWidth});
    }
  }
  // Starts at the first cell record for every section, not only the first, and passes over other
  // sections' cells. If the header area ended without a cell record, the start is kNone and no
  // pass is made.
  for (uint32_t p = s.firstCellRecord; p != kNone && r.HeaderAt(p, h) && h.type >= 4; p = h.End()) {
    if (!IsCellRecord(h.type)) continue;
    const CellKey k = KeyOf(r, h);
    if (k.section != section || IsTitleChain(s, k.column)) continue;
    if (t.firstCell[k.column] == kNone) t.firstCell[k.column] = h.start;
    // The row is compared first, so GivesCell reads a body only when the record could raise the
    // last row.
    if (k.row > t.lastRow[k.column] && GivesCell(s, h)) t.lastRow[k.column] = k.row;
  }
  if (section == 0) {
    // The title chain starts in the header area. This must be set before the cursors are placed
    // below, since column 0's cursor starts from it.
    t.firstCell[0] = s.firstRowTitle;
    if (s.sheetTitleLength > 0) t.lastRow[0] = std::max(t.lastRow[0], 0);
    for (Cursor c = MemberFrom(s, 0, s.firstRowTitle, true); c.position != kNone;
         c = MemberFrom(s, 0, After(r, c.position), true)) {
      t.lastRow[0] = std::max(t.lastRow[0], c.row);
    }
  }
  s.titleCursor = MemberFrom(s, 0, s.firstRowTitle, true);
  for (int c = 0; c < kColumns; ++c) t.cursors[static_cast<size_t>(c)] = MemberFrom(s, c, t.firstCell[static_cast<size_t>(c)]);
  // The passes above used 512-byte reads; the cell lookups that follow expect the small size
  // again.
  r.Use(kCellReadSize);
}

// The column's cursor at the first member of row `row` or after: from the
// cursor when it has passed only rows before `row`, else from the start.
void Advance(State& s, Cursor& c, int column, bool titles, uint32_t first, int32_t row) {
  // With records at rows 2, 5 and 9 and the cursor on 5 (`before` 2), row 4 leaves it there, row 7
  // moves it to 9 with `before` 5, and row 2 restarts the chain. The end row is above any 16-bit
  // row, so the loop stops at the chain's end. Several records of one row leave the cursor on the
  // first.
  if (c.before >= row) c = MemberFrom(s, column, first, titles);
  while (c.row < row) {
    const int32_t passed = c.row;
    c = MemberFrom(s, column, After(s.reader, c.position), titles);
    c.before = passed;
  }
}

Cursor& CursorAt(State& s, int column, int32_t row) {
  Cursor& c = s.tables.cursors[static_cast<size_t>(column)];
  Advance(s, c, column, IsTitleChain(s, column), s.tables.firstCell[static_cast<size_t>(column)], row);
  return c;
}

// ---- Cells ----

void EmitFill(const Doc& d, const Format& f) {
  SoTextCellInfo info{};
  info.size = 6;
  info.align = SO_CELLALIGN_FILL;
  const uint8_t one = f.fillChar;
  d.out.EmitCellText(info, 1, &one, 0);
}

void EmitText(const Doc& d, const uint8_t* text, size_t n, const Format& f) {
  // A fill format wins over the text here, while in EmitTitle a non-empty title wins over the
  // fill.
  if (f.fill) {
    EmitFill(d, f);
    return;
  }
  SoTextCellInfo info{};
  info.size = 6;
  info.align = f.align;
  if (n == 0) {
    d.out.EmitCell(sheet::EmptyCell());
    return;
  }
  sheet::EmitCellText(d.out, info, text, n);
}

// A title of row 0 or column 0 with its format: an empty one is an empty
// cell, or a fill cell when its format asks for repeated characters.
void EmitTitle(const Doc& d, const uint8_t* text, size_t n, const Format& f) {
  if (n == 0 && f.fill) {
    EmitFill(d, f);
  } else if (n == 0) {
    d.out.EmitCell(sheet::EmptyCell());
  } else {
    SoTextCellInfo info{};
    info.size = 6;
    info.align = f.align;
    sheet::EmitCellText(d.out, info, text, n);
  }
}

void EmitColumnTitle(Doc& d, int column) {
  State& s = d.state;
  Reader& r = s.reader;
  const uint32_t at = s.tables.columnRecord[static_cast<size_t>(column)];
  Header h;
  if (at == kNone || !r.HeaderAt(at, h)) {
    d.out.EmitCell(sheet::EmptyCell());
    return;
  }
  r.Use(kTitleReadSize);
  uint8_t body[38];
  r.Body(h, body, 38);
  size_t n = 0;
  const uint8_t kind = body[32];
  // Kind 2 has no title. Kind 1 has one only if body[33] repeats the column number, and then its
  // text starts at 37 instead of 33: a 4 there in column 3 gives an empty title. The format at
  // offset 2 applies in each case.
  if (kind != kNoTitle && (kind != kCheckedTitle || body[33] == column)) {
    n = RecordText(r, h, kind == kCheckedTitle ? 37 : 33, s.text, kColumnTitleMax);
  }
  r.Use(kCellReadSize);
  EmitTitle(d, s.text, n, FormatOf(WordAt(body + 2), s.styles));
}

// The row title of `row` (a row-title record), its format word; false when
// the row has none.
bool RowTitle(Doc& d, uint16_t row, Header& h, uint16_t& format) {
  State& s = d.state;
  // Column 0's chain in section 0; a cursor of its own in the others.
  Cursor& c = s.tables.section == 0 ? CursorAt(s, 0, row) : s.titleCursor;
  if (s.tables.section != 0) Advance(s, c, 0, true, s.firstRowTitle, row);
  if (c.row != row || !s.reader.HeaderAt(c.position, h)) return false;
  uint8_t b[4];
  s.reader.Body(h, b, 4);
  format = WordAt(b + 2);
  return true;
}

void EmitRowTitle(Doc& d, uint16_t row) {
  State& s = d.state;
  Header h;
  uint16_t format = 0;
  if (!RowTitle(d, row, h, format)) {
    d.out.EmitCell(sheet::EmptyCell());
    return;
  }
  uint8_t b[6];
  s.reader.Body(h, b, 6);
  const uint16_t indent = WordAt(b + 4);
  size_t n = 0;
  // The indent becomes leading spaces and counts towards the 36 characters: indent 4 leaves 32 for
  // the text. An indent of 35 or more drops the text, and the test also keeps the memset and the
  // subtraction in range.
  if (indent < kIndentNoTitle) {
    n = indent;
    std::memset(s.text, ' ', n);
    n += RecordText(s.reader, h, 6, s.text + n, kRowTitleMax - n);
  }
  EmitTitle(d, s.text, n, FormatOf(format, s.styles));
}

// The format word of a cell: its cell-format record's, else the column's,
// else the row title's, else the default.
uint16_t CellFormat(Doc& d, uint16_t row, int column, int32_t cellFormat) {
  State& s = d.state;
  // A cell-format word of 0 is a real format and wins, which is why -1 marks a missing one. In the
  // column's and the row title's formats 0 means none and the search goes on.
  if (cellFormat >= 0) return static_cast<uint16_t>(cellFormat);
  if (const uint16_t f = s.tables.formats[static_cast<size_t>(column)]; f != 0) return f;
  Header h;
  uint16_t title = 0;
  if (s.tables.section != 0 || column != 0) {
    if (RowTitle(d, row, h, title) && title != 0) return title;
  }
  return s.defaultFormat;
}

// The cell of (row, column) from its column's records; false when none of
// them gives one.
bool EmitRecordCell(Doc& d, uint16_t row, int column) {
  State& s = d.state;
  Reader& r = s.reader;
  // A copy, so the loop runs through the row's records while the column's cursor stays on the
  // first of them and the same position can be delivered again.
  const Cursor c = CursorAt(s, column, row);
  int32_t cellFormat = -1;
  Header h;
  for (uint32_t p = c.position; p != kNone;) {
    if (!r.HeaderAt(p, h)) break;
    const CellKey k = KeyOf(r, h);
    if (k.row != row) break;
    // The format is only remembered and applies to a number or text behind it in the same row; a
    // later format record replaces it. The first number or text that gives a cell ends the search.
    if (h.type == kCellFormat) {
      uint8_t b[6];
      r.Body(h, b, 6);
      cellFormat = WordAt(b + 4);
    } else if (IsNumber(h.type)) {
      uint8_t b[14];
      r.Body(h, b, 14);
      const Exponent e = ExponentOf(b + 6);
      // A number with exponent 0 gives nothing and the search goes on to the row's next record.
      // With all exponent bits set an error cell goes out and the value bytes are left out;
      // otherwise the eight bytes are copied as stored.
      if (e != Exponent::Zero) {
        const Format f = FormatOf(CellFormat(d, row, column, cellFormat), s.styles);
        if (f.fill) {
          EmitFill(d, f);
          return true;
        }
        SoValueCell cell = sheet::EmptyCell();
        if (e == Exponent::AllOnes) {
          cell.format.storage = SO_STORAGE_ERROR;
          cell.format.align = SO_CELLALIGN_RIGHT;
        } else {
          cell.format = f.number;
          std::memcpy(cell.value, b + 6, 8);
        }
        d.out.EmitCell(cell);
        return true;
      }
    } else {
      // The text is already in s.text when CellFormat runs. That call may move the reader to a row
      // title but does not write s.text; it must stay so, or the cell's text would be lost.
      const size_t n = RecordText(r, h, 6, s.text, kTextMax);
      EmitText(d, s.text, n, FormatOf(CellFormat(d, row, column, cellFormat), s.styles));
      return true;
    }
    p = MemberFrom(s, column, h.End()).position;
  }
  // Reached when the row had no usable number or text: a format record can still give a cell by
  // itself if it asks for a fill.
  if (cellFormat >= 0) {
    const Format f = FormatOf(static_cast<uint16_t>(cellFormat), s.styles);
    if (f.fill) {
      EmitFill(d, f);
      return true;
    }
  }
  return false;
}

void EmitAt(Doc& d, uint16_t row, int column) {
  State& s = d.state;
  const int section = s.tables.section;
  if (row == 0) {
    if (column == 0 && section == 0) {
      EmitTitle(d, s.sheetTitle, s.sheetTitleLength, Format{});
    } else {
      EmitColumnTitle(d, column);
    }
    return;
  }
  if (column == 0 && section == 0) {
    EmitRowTitle(d, row);
    return;
  }
  if (!EmitRecordCell(d, row, column)) d.out.EmitCell(sheet::EmptyCell());
}

// The end of a section: the next section number becomes current (break 3)
// or the document ends (break 2).
int16_t EndSection(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  // The place is moved before the break is reported, so the next Section and Read calls find the
  // new section at row 0, column 0. In the last section it stays put, and a repeated Read ends the
  // document again.
  if (v.section < s.highestSection) {
    ++v.section;
    v.row = 0;
    v.column = 0;
    d.out.Break(SO_BREAK_SECTION);
  } else {
    d.out.Break(SO_BREAK_EOF);
  }
  return 0;
}

}  // namespace

// ---- Formats ----

Format FormatOf(uint16_t word, const Styles& styles) {
  const uint8_t low = static_cast<uint8_t>(word);
  const uint8_t high = static_cast<uint8_t>(word >> 8);
  Format f;
  switch ((word >> 10) & 3) {
    case 2: f.align = SO_CELLALIGN_CENTER; break;
    case 3: f.align = SO_CELLALIGN_RIGHT; break;
    default: f.align = SO_CELLALIGN_LEFT; break;
  }
  SoNumberFormat& n = f.number;
  n.storage = SO_STORAGE_DOUBLE;
  n.align = SO_CELLALIGN_RIGHT;
  n.decimals = low & 0x0F;
  const uint32_t parens = (high & 0x40) ? uint32_t{SO_FMTFLAG_NEGPARENS} : 0u;
  n.flags = parens;
  // The first matching test wins, so the order matters. 0x0142 has the currency bit and gives
  // currency with 2 decimals and thousands, although bit 0x40 is set too; 0x0040, the initial
  // default format, gives fixed with thousands and no decimals.
  if (high & 0x01) {
    n.display = SO_DISPLAY_CURRENCY;
    n.flags |= SO_FMTFLAG_THOUSANDS;
  } else if (low & 0x80) {
    n.display = SO_DISPLAY_PERCENT;
  } else if (high & 0x02) {
    // Assigned, not added: the parentheses flag is dropped for dates, as it is for times.
    // `decimals` carries the date order here instead of a count, and a date with time joins both
    // orders: 0x688 and 0x4000 give 0x4688.
    n.flags = styles.dayPart | styles.datePart;
    n.decimals = styles.dateOrder;
    n.display = SO_DISPLAY_DATE;
    if (high & 0x80) {
      n.display = SO_DISPLAY_DATETIME;
      n.flags |= styles.timePart;
      n.decimals = static_cast<uint16_t>(n.decimals | styles.timeOrder);
    }
  } else if (high & 0x80) {
    n.display = SO_DISPLAY_TIME;
    n.flags = styles.timePart;
    n.decimals = 0x1000;
  } else if (low & 0x20) {
    n.display = SO_DISPLAY_SCIENTIFIC;
  } else if (low & 0x40) {
    n.display = SO_DISPLAY_FIXED;
    n.flags |= SO_FMTFLAG_THOUSANDS;
  } else if (high & 0x30) {
    // At least one of bits 12 and 13 is set here, so the default branch stands for the value 1:
    // 0x1000 fills with '-', 0x2000 with '=' and 0x3000 with '_'.
    f.fill = true;
    switch ((word >> 12) & 3) {
      case 2: f.fillChar = '='; break;
      case 3: f.fillChar = '_'; break;
      default: f.fillChar = '-'; break;
    }
  } else if (low & 0x10) {
    n.display = SO_DISPLAY_GENERAL;
    n.decimals = 0;
  } else {
    n.display = SO_DISPLAY_FIXED;
  }
  return f;
}

// ---- Entry points ----

int16_t Open(Doc& d, OpenInfo* info) {
  State& s = d.state;
  Save& v = d.save;
  // A fresh state has table section -1, which forces the first Section or Read to load its tables.
  // It has to come before Attach, which ties the buffer to the reader inside it.
  s = State{};
  v = Save{};
  if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
  HostFile* file = d.fs()->hostFile;
  const uint32_t size = DataSize(file);
  Reader& r = s.reader;
  r.Attach(file, size);
  r.Use(kHeaderReadSize);
  Header h;
  if (!r.HeaderAt(0, h) || h.type != kFirst || h.length != 12) return SF_OPEN_BADSTRUCTURE;
  // Gives the columns a width for a file without a defaults record; the scan below overrides it.
  s.section0Widths.fill(s.defaultWidth);
  uint32_t stop = 0;
  bool atCell = false;
  if (const int16_t failed = ScanHeaderArea(s, h.End(), stop, atCell); failed != 0) return failed;
  v.position = stop;
  uint32_t settings = stop;
  if (atCell) {
    s.firstCellRecord = stop;
    settings = ScanCellRecords(s, stop);
  }
  ScanSettings(s, settings);
  // Each section's walk within its share of the position budget.
  const uint64_t budget = std::max<uint64_t>(kPositionFloor, uint64_t{kPositionsPerByte} * size);
  const uint64_t share = budget / ((uint64_t{s.highestSection} + 1) * (uint64_t{s.highestColumn} + 1));
  s.walkLastRow = static_cast<uint16_t>(std::min<uint64_t>({s.highestRow, share > 0 ? share - 1 : 0, 0xFFFE}));
  r.Use(kCellReadSize);
  r.Seek(v.position);
  return SF_OPEN_OK;
}

int16_t Section(Doc& d) {
  State& s = d.state;
  d.out.SetSectionType(SO_SECTION_SHEET);
  d.out.SetDateBase(2415020, 1);
  if (s.tables.section != d.save.section) LoadSection(d, d.save.section);
  d.out.BeginColumns();
  for (uint32_t c = 0; c <= s.highestColumn; ++c) {
    SoColumnInfo info{};
    info.size = 46;
    info.width = s.tables.widths[c];
    std::snprintf(info.title, sizeof info.title, "C%u", static_cast<unsigned>(c));
    d.out.DefineColumn(info);
  }
  d.out.EndColumns();
  return 0;
}

int16_t Read(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  if (v.section > s.highestSection) return EndSection(d);
  // Read does not depend on Section having run: the place may have been put back to another
  // section, and the tables have to match it before they are used.
  if (s.tables.section != v.section) LoadSection(d, v.section);
  uint16_t first = 0, last = 0;
  d.out.GetColumnRange(first, last);
  const std::optional<sheet::ColumnRange> range = sheet::ClampHostRange(first, last, s.highestColumn);
  if (!range) return EndSection(d);
  // The last position of the range that gives a cell: the section ends
  // after it.
  int32_t endRow = -1;
  int endColumn = -1;
  for (int c = range->first; c <= range->last; ++c) {
    const int32_t row = std::min<int32_t>(s.tables.lastRow[static_cast<size_t>(c)], s.walkLastRow);
    // With >= the rightmost column wins among equal rows: last rows 4, 7, 7 end the section at row
    // 7, column 2. The second test keeps out columns without a cell, whose -1 would otherwise
    // match the initial endRow.
    if (row >= endRow && s.tables.lastRow[static_cast<size_t>(c)] >= 0) {
      endRow = row;
      endColumn = c;
    }
  }
  for (;;) {
    const uint16_t row = v.row;
    const uint16_t column = v.column;
    if (endRow < 0 || row > endRow || (row == endRow && column > endColumn) || column > s.highestColumn) {
      return EndSection(d);
    }
    // The place moves on before the cell is delivered, so when Break makes Read return, the next
    // call starts at the following position. Positions outside the host's range are stepped over
    // too, and rows always run through all columns.
    if (column >= s.highestColumn) {
      v.column = 0;
      ++v.row;
    } else {
      ++v.column;
    }
    if (column < range->first || column > range->last) continue;
    EmitAt(d, row, column);
    v.nextRow = row;
    v.nextColumn = static_cast<uint8_t>(column);
    if (d.out.Break(SO_BREAK_CELL)) return 0;
  }
}

int16_t Tell(Doc& d) {
  // This position is separate from the walk: records are found by absolute seeks, so restoring it
  // does not change which cell comes next.
  d.save.position = d.state.reader.Tell();
  return 0;
}

int16_t Seek(Doc& d) { return d.state.reader.Seek(d.save.position) ? int16_t{0} : int16_t{-1}; }

}  // namespace profplan
