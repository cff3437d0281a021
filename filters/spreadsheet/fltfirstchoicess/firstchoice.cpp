// First Choice spreadsheets: the reader, the open, the scan that indexes
// the column records, the section and the row walk.
#include "firstchoice.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sf/openinfo.hpp"
#include "sheet/sheet.hpp"

namespace firstchoice {

// ---- Reader ----

void Reader::Attach(HostFile* file, uint32_t dataSize) {
  buffer_ = sf::PrivateBuffer{};
  // The buffer borrows the storage of bytes_, so Attach must run again whenever the Reader is
  // replaced, as Open does after it resets the State.
  buffer_.data = bytes_.data();
  buffer_.size = static_cast<uint16_t>(Access::Scan);
  buffer_.file = file;
  dataSize_ = dataSize;
}

bool Reader::Seek(uint64_t position) {
  // Positions come in as 64-bit sums of values from the file; one above INT32_MAX is refused
  // before the cast could make it negative.
  if (position <= INT32_MAX && sf::PrivateBufferSeek(buffer_, static_cast<int32_t>(position), false) == 0) {
    return true;
  }
  // Nothing is read after a failed seek: the buffer stands past any data.
  buffer_.bytesLeft = -1;
  buffer_.lastCount = 0;
  buffer_.filePos = INT32_MAX;
  return false;
}

bool Reader::Marker(uint8_t t) {
  // Both bytes are consumed whether they match or not, so a caller that wants to try another
  // marker has to seek back. Past the end Byte gives a negative number, which matches nothing.
  const int a = Byte();
  const int b = Byte();
  return a == t && b == 0xFA;
}

namespace {

constexpr uint8_t kSignature[4] = {0x0C, 'J', 'E', 'D'};
constexpr uint8_t kHasValue = 0x10;
constexpr uint8_t kExtraData = 0x80;

// Low byte first: 2C 01 is 300.
uint16_t WordAt(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t DataSize(HostFile* file) {
  // Leaves the file at its end, so the caller must seek before it reads. A failure counts as size
  // 0.
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

uint8_t Width(int byte, uint8_t fallback) {
  if (byte < 0) return fallback;
  return static_cast<uint8_t>(std::clamp<int>(byte, kWidthMin, kWidthMax));
}

// Index entries are stored 64 to a block as the scan makes them.
class BlockWriter {
 public:
  explicit BlockWriter(const sf::Output& out) : out_(out) { block_.entries[0] = kNoEntry; }
  void Put(uint32_t entry) {
    // Put flushes as soon as the block is full, so filled_ stays below the block's size here.
    block_.entries[filled_++] = entry;
    ++count_;
    if (filled_ == SO_INDEXBLOCK_ENTRIES) Flush();
  }
  // The last, partly filled block (its other entries have none).
  void Flush() {
    // Nothing is stored when the entries ended exactly at a block's edge. 130 entries make two
    // full blocks and a third with 2 entries and 62 of kNoEntry.
    if (filled_ == 0) return;
    std::fill(block_.entries + filled_, block_.entries + SO_INDEXBLOCK_ENTRIES, kNoEntry);
    out_.StoreIndexBlock(block_);
    filled_ = 0;
  }
  // Counts the entries of all blocks and is not reset by Flush, so it is also the index the next
  // entry will get.
  uint32_t count() const { return count_; }

 private:
  const sf::Output& out_;
  SoIndexBlock block_{};
  size_t filled_ = 0;
  uint32_t count_ = 0;
};

// Skips the extra data of a flagged cell entry: two counted runs of bytes,
// two runs counted by words, one byte.
void SkipExtraData(Reader& r) {
  // Past the end Byte is negative; the max turns that into a skip of nothing instead of a huge
  // unsigned one.
  for (int i = 0; i < 2; ++i) r.Skip(static_cast<uint32_t>(std::max(r.Byte(), 0)));
  for (int i = 0; i < 2; ++i) r.Skip(r.Word());
  r.Skip(1);
}

// Steps 1 and 2: the column table (widths, where each heading starts), the
// column headings, the row table and the row headings. False when a marker
// does not match.
bool ScanTables(State& s) {
  Reader& r = s.reader;
  r.Seek(kColumnTable);
  uint32_t at = 0;
  for (uint32_t c = 0; c <= s.lastColumn; ++c) {
    s.widths[c] = Width(r.Byte(), s.defaultWidth);
    r.Skip(1);
    // Headings have no stored position, only lengths: 10, 0 and 12 put them at 0, 10 and 10 from
    // the start of the area.
    s.columnHeadingAt[c] = at;
    at += r.Word();
    r.Skip(6);
  }
  // The end of the last heading, so that EmitColumnHeading can get each length as the difference
  // of two neighbours.
  s.columnHeadingAt[s.lastColumn + 1u] = at;
  for (uint32_t c = s.lastColumn + 1u; c <= kLastColumnCap; ++c) s.widths[c] = s.defaultWidth;
  // On a mismatch columnHeadings stays 0, and rowHeadings likewise below; the emitting methods
  // take 0 as no headings.
  if (!r.Marker(2)) return false;
  s.columnHeadings = r.Tell();
  if (!r.Skip(at) || !r.Marker(1)) return false;
  s.rowTable = r.Tell();
  uint64_t rowText = 0;
  for (uint32_t row = 0; row <= s.lastRow; ++row) {
    r.Skip(2);
    rowText += r.Word();
    r.Skip(2);
    // The last row comes from the file's header and may be far larger than the table; the loop
    // ends with the data.
    if (r.AtEnd()) return false;
  }
  if (!r.Marker(2)) return false;
  s.rowHeadings = r.Tell();
  return r.Skip(rowText);
}

// Step 3: the column records. Index entry (c - 1) x G + g is the position
// of group g of sheet column c, or none. False when the scan stopped.
bool ScanColumnRecords(State& s, BlockWriter& blocks) {
  Reader& r = s.reader;
  const uint32_t groups = static_cast<uint32_t>(s.groups);
  uint32_t previous = 0;
  for (;;) {
    // Marker consumes two bytes, so the start is kept: when no column record follows, ScanTexts
    // must find its own marker at this place.
    const uint32_t start = r.Tell();
    if (!r.Marker(3)) {
      r.Seek(start);
      break;
    }
    const uint32_t column = r.Word();
    const uint32_t count = r.Word();
    // Columns must rise from record to record, since entries can only be appended to the index.
    // previous starts at 0, so column 0, the row headings, is refused as well.
    if (column >= kLastColumnCap || column <= previous || column > s.lastColumn) return false;
    // The rest of the record before and the columns between have none.
    while (blocks.count() < (column - 1) * groups) blocks.Put(kNoEntry);
    // Each group is 10 bytes, 16 entries and then the extra data of the flagged ones. The position
    // stored is that of the first entry. Groups beyond the sheet's last row are still read
    // through, to reach the next record, but not indexed.
    for (uint32_t g = 0; g < count; ++g) {
      r.Skip(10);
      if (r.AtEnd()) return false;
      if (g < groups) blocks.Put(r.Tell());
      uint32_t flagged = 0;
      for (int e = 0; e < 16; ++e) {
        const int flag = r.Byte();
        if (flag >= 0 && (flag & kExtraData)) ++flagged;
        r.Skip(s.entrySize - 1);
      }
      for (uint32_t i = 0; i < flagged && !r.AtEnd(); ++i) SkipExtraData(r);
    }
    previous = column;
  }
  // Step 4: the columns after the last record.
  while (blocks.count() < uint32_t{s.lastColumn} * groups) blocks.Put(kNoEntry);
  return true;
}

// Step 5: the text entries and their records.
void ScanTexts(State& s) {
  Reader& r = s.reader;
  // Without texts the marker is not even read. Setting the count to 0 is what makes FindText give
  // up at once.
  if (s.textEntries <= 0 || !r.Marker(5)) {
    s.textEntries = 0;
    return;
  }
  s.textEntryTable = r.Tell();
  if (!r.Skip(uint64_t{8} * static_cast<uint32_t>(s.textEntries)) || !r.Marker(6)) {
    s.textEntries = 0;
    return;
  }
  s.textRecords = r.Tell();
}

struct TextEntry {
  uint16_t column = 0;
  uint16_t row = 0;
  uint16_t length = 0;  // of its text record
  bool ok = false;
};

TextEntry ReadTextEntry(State& s, uint32_t index) {
  Reader& r = s.reader;
  TextEntry e;
  const uint64_t at = s.textEntryTable + uint64_t{8} * index;
  // An entry takes 8 bytes, of which the first 6 are used. Reading one moves the reader and
  // changes its access, so a caller must seek again before it reads anything else.
  if (at + 6 > r.dataSize()) return e;
  r.Use(Access::Table);
  r.Seek(at);
  e.column = r.Word();
  e.row = r.Word();
  e.length = r.Word();
  e.ok = true;
  return e;
}

void SetTextCursor(Doc& d, uint16_t index, uint32_t position) {
  State& s = d.state;
  Save& v = d.save;
  v.textIndex = index;
  v.textPosition = position;
  const TextEntry e = ReadTextEntry(s, index);
  // When the entry cannot be read, the row and column of the entry before stay in place.
  if (e.ok) {
    v.textRow = e.row;
    v.textColumn = e.column;
  }
}

void Scan(Doc& d) {
  State& s = d.state;
  Reader& r = s.reader;
  r.Use(Access::Scan);
  BlockWriter blocks(d.out);
  // A scan that stops early keeps the index entries made so far but gives up the texts, whose
  // place is then unknown.
  if (ScanTables(s) && ScanColumnRecords(s, blocks)) ScanTexts(s);
  else s.textEntries = 0;
  if (s.textEntries > 0) SetTextCursor(d, 0, s.textRecords);
  blocks.Flush();
  // Set after a failed scan too, so that it is not tried again for the next section.
  s.scanned = true;
}

}  // namespace

// ---- Number formats ----

uint8_t StyleByte(uint8_t flag, uint8_t decimals, uint8_t dateTime, bool longEntry) {
  // Bit 0 tells FormatOf which layout the byte has. Flag 0x1C with 2 decimals gives 0x2C: bit 0
  // clear, a currency with thousands and 2 decimals. A date byte of 0x08 in a long entry gives
  // 0x09, a date.
  if (longEntry && (dateTime & 0x88)) return static_cast<uint8_t>(dateTime | 1);
  return static_cast<uint8_t>((flag & 0x0E) | ((decimals & 0x0F) << 4));
}

SoNumberFormat FormatOf(uint8_t f) {
  SoNumberFormat fmt{};
  fmt.storage = SO_STORAGE_DOUBLE;
  fmt.align = SO_CELLALIGN_RIGHT;
  if (!(f & 1)) {
    // The order decides when several bits are set: percent goes before currency, and below, date
    // before time.
    fmt.display = (f & 2) ? SO_DISPLAY_PERCENT : (f & 8) ? SO_DISPLAY_CURRENCY : SO_DISPLAY_FIXED;
    fmt.flags = (f & 4) ? SO_FMTFLAG_THOUSANDS : 0;
    fmt.decimals = static_cast<uint16_t>(f >> 4);
  } else if (f & 8) {
    fmt.display = SO_DISPLAY_DATE;
    fmt.flags = 0x0020C100u;
    fmt.decimals = 0x688;
  } else if (f & 0x80) {
    fmt.display = SO_DISPLAY_TIME;
    fmt.flags = 0x00040000u;
    fmt.decimals = 0x1000;
  } else {
    fmt.display = SO_DISPLAY_GENERAL;
  }
  return fmt;
}

// ---- Open ----

int16_t Open(Doc& d, OpenInfo* info) {
  State& s = d.state;
  Save& v = d.save;
  s = State{};
  v = Save{};
  // Neither cursor is set yet, so the first heading and the first text are looked up from the
  // beginning.
  v.textIndex = kNoCursor;
  v.rowHeading = kNoCursor;
  if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
  HostFile* file = d.fs()->hostFile;
  const uint32_t size = DataSize(file);
  Reader& r = s.reader;
  r.Attach(file, size);
  r.Seek(0);
  uint8_t head[298] = {};
  // Bytes past the end of a short file become 0, so the signature test below refuses it without a
  // check of its own.
  for (uint8_t& b : head) b = static_cast<uint8_t>(std::max(r.Byte(), 0));
  if (std::memcmp(head + 8, kSignature, sizeof kSignature) != 0) return SF_OPEN_BADSTRUCTURE;
  r.Seek(512);
  if (!r.Marker(0)) return SF_OPEN_BADSTRUCTURE;
  // The header holds the last column and the last row twice; the larger of each pair is used, so
  // that no cells are cut off.
  const uint16_t lastColumn = std::max(WordAt(head + 24), WordAt(head + 292));
  s.lastColumn = std::min(lastColumn, kLastColumnCap);
  s.lastRow = std::max(WordAt(head + 26), WordAt(head + 294));
  // Sixteen rows to a group, row 0 being the headings: last row 16 gives 1 group, 17 gives 2. The
  // sum is signed so that last row 0 gives -1 / 16 + 1, which is 1.
  s.groups = (int32_t{s.lastRow} - 1) / 16 + 1;
  s.entrySize = head[30] > 6 ? 14 : 12;
  s.defaultWidth = Width(head[296], kWidthMin);
  // The header holds the last entry's number, so the count is one more. 0xFFFF read as signed is
  // -1 and means no texts.
  s.textEntries = int32_t{static_cast<int16_t>(WordAt(head + 28))} + 1;
  // The walk's rows: within the position budget, and below the last row
  // number the SaveData can step past.
  const uint64_t budget = std::max<uint64_t>(kPositionFloor, uint64_t{kPositionsPerByte} * size);
  const uint64_t rows = std::max<uint64_t>(1, budget / (uint64_t{s.lastColumn} + 1));
  // rows is at least 1, so rows - 1 cannot wrap and the heading row is walked in any case.
  s.walkLastRow = static_cast<uint16_t>(std::min<uint64_t>({s.lastRow, rows - 1, 0xFFFE}));
  return SF_OPEN_OK;
}

// ---- Section ----

int16_t Section(Doc& d) {
  State& s = d.state;
  d.out.SetSectionType(SO_SECTION_SHEET);
  // Before the columns are defined, since the scan fills their widths.
  if (!s.scanned) Scan(d);
  d.out.SetDateBase(2415020, 1);
  d.out.BeginColumns();
  for (uint32_t c = 0; c <= s.lastColumn; ++c) {
    SoColumnInfo info{};
    info.size = 46;
    info.width = s.widths[c];
    // Titles count from C0, the column of the row headings.
    std::snprintf(info.title, sizeof info.title, "C%u", static_cast<unsigned>(c));
    d.out.DefineColumn(info);
  }
  d.out.EndColumns();
  return 0;
}

// ---- Read ----

namespace {

// Entry e of the index: the block that holds it is loaded when it is not
// the one in hand. kNoEntry when the host has no such block.
uint32_t FetchEntry(Doc& d, uint32_t e) {
  State& s = d.state;
  const uint32_t number = e / SO_INDEXBLOCK_ENTRIES;
  if (number != s.blockNumber) {
    // Cleared before the load, so a failed one leaves no block in hand. EmitCell relies on this to
    // tell a missing block from an entry that is kNoEntry.
    s.blockNumber = kNoBlock;
    if (number > UINT16_MAX || d.out.LoadIndexBlock(static_cast<uint16_t>(number), s.block) != 0) return kNoEntry;
    s.blockNumber = number;
  }
  // Entry 130 is slot 2 of block 2.
  return s.block.entries[e % SO_INDEXBLOCK_ENTRIES];
}

// A heading: total length word, part count word, then per part a length
// word and the characters. The total counts the heading's own words; no
// part is read beyond it nor beyond the heading's room in its area. At
// most 5 parts of at most 20 characters each, the non-empty ones joined by
// one space.
size_t ReadHeading(State& s, uint32_t position, uint32_t room) {
  Reader& r = s.reader;
  r.Use(Access::Text);
  if (room < 4 || !r.Seek(position)) return 0;
  const uint32_t total = r.Word();
  const uint32_t parts = std::min<uint32_t>(r.Word(), kHeadingParts);
  const uint32_t limit = std::min(total, room);
  // The two words just read count as used. With a total of 12, the parts "Net" and "x" take 2 + 3
  // and 2 + 1 more, which is all of it, and give "Net x".
  uint32_t used = 4;
  size_t n = 0;
  for (uint32_t p = 0; p < parts && used + 2 <= limit; ++p) {
    const uint32_t length = r.Word();
    used += 2;
    const uint32_t take = std::min({length, uint32_t{kHeadingPartMax}, limit - used});
    if (take > 0 && n > 0) s.text[n++] = ' ';
    for (uint32_t i = 0; i < take; ++i) {
      const int c = r.Byte();
      s.text[n++] = static_cast<uint8_t>(c < 0 ? 0 : c);
    }
    // A part that claims more than is left has been cut to the room and is the last one.
    if (length > limit - used) break;
    used += length;
    r.Skip(length - take);
  }
  return n;
}

void EmitText(const Doc& d, size_t n, uint16_t align) {
  // A text of no characters goes out as an empty cell, not as an empty text.
  if (n == 0) {
    d.out.EmitCell(sheet::EmptyCell());
    return;
  }
  SoTextCellInfo info{};
  info.size = 6;
  info.align = align;
  sheet::EmitCellText(d.out, info, d.state.text, n);
}

void EmitColumnHeading(Doc& d, uint16_t c) {
  State& s = d.state;
  const uint32_t at = s.columnHeadingAt[c];
  const uint32_t length = s.columnHeadingAt[c + 1u] - at;
  const size_t n = s.columnHeadings == 0 || length == 0 ? 0 : ReadHeading(s, s.columnHeadings + at, length);
  EmitText(d, n, SO_CELLALIGN_CENTER);
}

uint16_t RowHeadingLength(State& s, uint32_t row) {
  Reader& r = s.reader;
  r.Use(Access::Table);
  // A row takes 6 bytes in the table, as ScanTables steps through it, with the length of its
  // heading in the second word.
  if (!r.Seek(s.rowTable + uint64_t{6} * row + 2)) return 0;
  return r.Word();
}

void EmitRowHeading(Doc& d, uint16_t row) {
  State& s = d.state;
  Save& v = d.save;
  if (s.rowHeadings == 0) {
    EmitText(d, 0, SO_CELLALIGN_LEFT);
    return;
  }
  // A heading's position is the sum of the lengths before it, so the cursor can only go forward;
  // for an earlier row it starts again from the first.
  if (v.rowHeading == kNoCursor || v.rowHeading > row || v.rowHeadingPosition < s.rowHeadings) {
    v.rowHeading = 0;
    v.rowHeadingPosition = s.rowHeadings;
  }
  while (v.rowHeading < row) {
    v.rowHeadingPosition += RowHeadingLength(s, v.rowHeading);
    ++v.rowHeading;
  }
  const uint32_t position = v.rowHeadingPosition;
  const uint16_t length = RowHeadingLength(s, row);
  // The cursor moves past this heading, so the next row in the walk needs no further steps.
  v.rowHeading = static_cast<uint16_t>(row + 1);
  v.rowHeadingPosition = position + length;
  EmitText(d, length == 0 ? 0 : ReadHeading(s, position, length), SO_CELLALIGN_LEFT);
}

// The text record of (row, column), through the text cursor: its position
// and length, or false.
bool FindText(Doc& d, uint16_t row, uint16_t column, uint32_t& position, uint16_t& length) {
  State& s = d.state;
  Save& v = d.save;
  if (s.textEntries <= 0) return false;
  const uint32_t count = static_cast<uint32_t>(s.textEntries);
  // The search relies on the entries being sorted by row, then column, the order in which Read
  // walks the cells.
  auto after = [&](uint16_t r, uint16_t c) { return r > row || (r == row && c > column); };
  if (v.textIndex == kNoCursor || v.textIndex > count || v.textPosition < s.textRecords ||
      after(v.textRow, v.textColumn)) {
    SetTextCursor(d, 0, s.textRecords);
  }
  while (v.textIndex < count) {
    const TextEntry e = ReadTextEntry(s, v.textIndex);
    if (!e.ok) break;
    if (e.row == row && e.column == column) {
      position = v.textPosition;
      length = e.length;
      // The cursor stays on the entry it found. A text of length 0 counts as none.
      return e.length > 0;
    }
    // The next text belongs to a later cell. The cursor waits there: with texts at (1, 2) and (3,
    // 1), the search for (2, 1) passes the first and stops at the second, which (3, 1) then finds
    // at once.
    if (after(e.row, e.column)) return false;
    const uint64_t next = uint64_t{v.textPosition} + e.length;
    if (next >= s.reader.dataSize()) break;
    // Passed: the cursor keeps the last entry's place once all are.
    v.textRow = e.row;
    v.textColumn = e.column;
    v.textPosition = static_cast<uint32_t>(next);
    if (++v.textIndex < count) SetTextCursor(d, v.textIndex, v.textPosition);
  }
  // All entries are passed, or the table cannot be read on: later cells then fail without a
  // search. The limit keeps the index from looking like kNoCursor.
  v.textIndex = static_cast<uint16_t>(std::min<uint32_t>(count, kNoCursor - 1));
  return false;
}

void EmitTextRecord(Doc& d, uint32_t position, uint16_t entryLength) {
  State& s = d.state;
  Reader& r = s.reader;
  r.Use(Access::Text);
  size_t n = 0;
  if (r.Seek(position)) {
    // The entry's length counts the record's own length word too, so 7 leaves 5 characters.
    const uint32_t room = entryLength > 2 ? entryLength - 2u : 0u;
    const uint32_t length = std::min<uint32_t>({r.Word(), uint32_t{kTextMax}, room});
    for (; n < length; ++n) {
      const int c = r.Byte();
      if (c < 0) break;
      s.text[n] = static_cast<uint8_t>(c);
    }
  }
  EmitText(d, n, SO_CELLALIGN_LEFT);
}

void EmitNumber(const Doc& d, const uint8_t* entry) {
  const State& s = d.state;
  const bool longEntry = s.entrySize == 14;
  // The number is the last 8 bytes of either kind of entry, at offset 4 of 12 or 6 of 14.
  const uint8_t* value = entry + s.entrySize - 8;
  SoValueCell cell = sheet::EmptyCell();
  // An exponent with all bits set, an infinity or a NaN, is shown as an error.
  if ((value[7] & 0x7F) == 0x7F && value[6] >= 0xF0) {
    cell.format.storage = SO_STORAGE_ERROR;
    cell.format.align = SO_CELLALIGN_RIGHT;
  } else {
    cell.format = FormatOf(StyleByte(entry[0], entry[1], longEntry ? entry[2] : 0, longEntry));
    std::memcpy(cell.value, value, 8);
    if (cell.format.display == SO_DISPLAY_TIME) {
      double v = 0;
      std::memcpy(&v, value, sizeof v);
      // A time without a fraction is midnight, so its whole days are dropped: 2.0 becomes 0, while
      // 2.5 goes out as it is.
      if (std::isfinite(v) && v == std::trunc(v)) std::memset(cell.value, 0, 8);
    }
  }
  d.out.EmitCell(cell);
}

void EmitCell(Doc& d, uint16_t row, uint16_t column) {
  State& s = d.state;
  if (row == 0) {
    if (column == 0) d.out.EmitCell(sheet::EmptyCell());
    else EmitColumnHeading(d, column);
    return;
  }
  if (column == 0) {
    EmitRowHeading(d, row);
    return;
  }
  // Rows count from 1 here. With 3 groups to a column, row 20 of column 2 is entry 1 * 3 + 19 /
  // 16, or 4, and within the group it is cell entry 19 % 16, or 3.
  const uint32_t group = FetchEntry(d, (uint32_t{column} - 1) * static_cast<uint32_t>(s.groups) + (row - 1u) / 16);
  // The block could not be had, so the cell goes out empty without a search for text.
  if (group == kNoEntry && s.blockNumber == kNoBlock) {
    d.out.EmitCell(sheet::EmptyCell());
    return;
  }
  if (group != kNoEntry) {
    uint8_t entry[14] = {};
    Reader& r = s.reader;
    r.Use(Access::Entry);
    bool whole = r.Seek(uint64_t{group} + uint64_t{(row - 1u) % 16} * s.entrySize);
    for (uint32_t i = 0; i < s.entrySize && whole; ++i) {
      const int c = r.Byte();
      whole = c >= 0;
      entry[i] = static_cast<uint8_t>(c);
    }
    const uint8_t flag = entry[0];
    // Such a value marks a text cell, so it goes on to FindText, as do cells without a value and
    // those whose group has no entry.
    const bool textMark = (flag & kExtraData) && entry[s.entrySize - 2] > 0xF0 && entry[s.entrySize - 1] == 0x7F;
    if (whole && (flag & kHasValue) && !textMark) {
      EmitNumber(d, entry);
      return;
    }
  }
  uint32_t position = 0;
  uint16_t length = 0;
  if (FindText(d, row, column, position, length)) {
    EmitTextRecord(d, position, length);
  } else {
    d.out.EmitCell(sheet::EmptyCell());
  }
}

}  // namespace

int16_t Read(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  uint16_t first = 0, last = 0;
  d.out.GetColumnRange(first, last);
  const std::optional<sheet::ColumnRange> range = sheet::ClampHostRange(first, last, s.lastColumn);
  if (!range) {
    // The host's range and the sheet have no column in common: the section ends at once.
    d.out.Break(SO_BREAK_EOF);
    return 0;
  }
  for (;;) {
    if (v.row > s.walkLastRow || v.column > s.lastColumn) {
      d.out.Break(SO_BREAK_EOF);
      return 0;
    }
    const uint16_t row = v.row;
    const uint16_t column = v.column;
    // The position moves on before the cell goes out. When the break below ends this call, the
    // next one then starts with the cell after it and repeats none.
    if (column >= s.lastColumn) {
      v.column = 0;
      ++v.row;
    } else {
      ++v.column;
    }
    // Columns outside the range are stepped over without a cell or a break.
    if (column < range->first || column > range->last) continue;
    EmitCell(d, row, column);
    // A result other than 0 asks to stop here; the place is already kept in the SaveData.
    if (d.out.Break(SO_BREAK_CELL)) return 0;
  }
}

}  // namespace firstchoice
