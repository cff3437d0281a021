// Multiplan 4 worksheets: the open (header, formats, widths, caches), the
// section's column list and the row-by-row cell walk.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "multiplan.hpp"
#include "sf/openinfo.hpp"
#include "sf/readers.hpp"
#include "sf/stream.hpp"
#include "sheet/sheet.hpp"

namespace multiplan {

namespace {

uint16_t WordOf(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Leaves the file at its end, so whoever reads next has to seek first. A size of 0 after a failure
// makes the later limits come out as no rows, no formats and no blocks.
uint32_t DataSize(HostFile* file) {
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

// Positions in the file are unsigned, but the seek takes a signed number; one above INT32_MAX
// would turn negative.
bool Seek(sf::FilterStream* fs, uint32_t position) {
  return position <= INT32_MAX && sf::FilterStreamSeek(fs, static_cast<int32_t>(position), HOSTSEEK_SET) == 0;
}

int Byte(sf::FilterStream* fs) { return sf::FilterStreamGetByte(fs); }
// These reads report no failure of their own. Callers read a group of fields and then look at
// bytesLeft, which is negative once a read went past the data.
uint16_t Word(sf::FilterStream* fs) { return sf::GetInstanceWordLittleEndian(fs); }
uint32_t Dword(sf::FilterStream* fs) { return sf::GetInstanceDwordLittleEndian(fs); }

// The format records from start to end, read whole into a global block of
// their own (freed again); entries 25 to 63 in their order. Nothing when
// the table cannot be had (formatsLost when memory was lacking).
void LoadFormats(State& s, HostFile* file, uint32_t start, uint32_t end) {
  end = std::min(end, s.dataSize);
  // The length has to fit the 16-bit count of a single HostFileRead.
  if (end <= start || end - start > 0xFFF0) return;
  const uint32_t length = end - start;
  HGLOBAL16 h = GlobalAlloc(GHND, length);
  if (h == 0) {
    s.formatsLost = true;
    return;
  }
  auto* bytes = static_cast<uint8_t*>(GlobalLock(h));
  uint16_t got = 0;
  if (bytes != nullptr && sf::HostFileSeek(file, static_cast<int32_t>(start), HOSTSEEK_SET) == 0 &&
      sf::HostFileRead(file, bytes, static_cast<uint16_t>(length), &got) == 0) {
    int number = kFirstCustomFormat;
    // Each record is a length word and its tokens. A length of 3 at position 0 takes bytes 2 to 4
    // and puts the next record at 5; an empty record moves on by 2 and still uses up a number.
    for (uint32_t at = 0; at + 2 <= got && number < kFormats; ++number) {
      // A last record cut short is compiled from the bytes that were read.
      const uint32_t n = std::min<uint32_t>(WordOf(bytes + at), got - at - 2);
      s.formats[static_cast<size_t>(number)] = CompileFormat(bytes + at + 2, n);
      at += 2 + n;
    }
  }
  if (bytes != nullptr) GlobalUnlock(h);
  GlobalFree(h);
}

// The rows the walk covers: those whose row pointer lies in the data (the
// rows behind hold nothing), and no more positions than kCellsPerByte for
// each byte of the file, so that a header cannot turn a small file into
// millions of empty cells.
uint16_t WalkedRows(uint16_t rows, uint16_t columns, uint32_t rowTable, uint32_t dataSize) {
  // Row pointers are 4 bytes each and begin 4 bytes into the table: with 1000 bytes of data and
  // the table at 500, (1000 - 500 - 4) / 4 = 124 rows have one. The 64-bit sums cannot wrap for a
  // table position near the top of the range.
  const uint64_t pointers = dataSize > uint64_t{rowTable} + 4 ? (uint64_t{dataSize} - rowTable - 4) / 4 : 0;
  uint64_t n = std::min<uint64_t>(rows, pointers);
  if (columns > 0) n = std::min<uint64_t>(n, (kCellFloor + kCellsPerByte * uint64_t{dataSize}) / columns);
  // n never exceeds rows, so the cast loses nothing.
  return static_cast<uint16_t>(n);
}

}  // namespace

// ---- Open ----

int16_t Open(Doc& d, OpenInfo* info) {
  State& s = d.state;
  // The caches own global memory, so they are freed before the state that holds their handles is
  // overwritten.
  s.rowCache.Free();
  s.cellCache.Free();
  s = State{};
  d.save = Save{};
  if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
  sf::FilterStream* fs = d.fs();
  HostFile* file = fs->hostFile;
  s.dataSize = DataSize(file);
  if (!Seek(fs, kProtection)) return SF_OPEN_UNREADABLE;
  const uint16_t lock1 = Word(fs);
  const uint16_t lock2 = Word(fs);
  if (lock1 != 0 || lock2 != 0) return SF_OPEN_PASSWORD;
  if (!Seek(fs, kHeaderBlockOffset)) return SF_OPEN_UNREADABLE;
  const uint16_t headerBlock = Word(fs);
  if (!Seek(fs, headerBlock)) return SF_OPEN_UNREADABLE;
  // The cap has to come before the width bytes are read and before anything is indexed by column.
  s.columns = std::min<uint16_t>(Word(fs), kMaxColumns);
  s.rows = Word(fs);
  Word(fs);
  s.rowTable = Dword(fs);
  const uint32_t rowDirectory = Dword(fs);
  const uint32_t cellDirectory = Dword(fs);
  const uint32_t cellDirectoryAgain = Dword(fs);
  const uint32_t further = Dword(fs);
  for (int i = 0; i < 12; ++i) Byte(fs);
  const uint32_t formatStart = Dword(fs);
  const uint32_t formatEnd = Dword(fs);
  // One check covers all the header fields above; none of them is used before it.
  if (fs->bytesLeft < 0) return SF_OPEN_UNREADABLE;  // the header block ran past the data
  s.rows = WalkedRows(s.rows, s.columns, s.rowTable, s.dataSize);
  LoadFormats(s, file, formatStart, formatEnd);

  Seek(fs, kDefaultWidth);
  s.defaultWidth = static_cast<uint8_t>(Byte(fs) & 0xFF);
  Seek(fs, kDefaults);
  s.defaultAlign = static_cast<uint8_t>(Byte(fs) & 0xFF);
  s.defaultFormat = static_cast<uint8_t>(Byte(fs) & 0xFF);
  // Cells with format number 0 take the sheet's default. That may be a custom format, so this has
  // to follow LoadFormats.
  s.formats[0] = s.formats[std::min<size_t>(s.defaultFormat, kFormats - 1)];
  if (s.columns > 0 && sf::HostFileSeek(file, kWidths, HOSTSEEK_SET) == 0) {
    uint16_t got = 0;
    sf::HostFileRead(file, s.widths.data(), s.columns, &got);
  }

  // Each directory is given by its start and end positions. Build fails only for lack of memory; a
  // damaged directory just ends early, and cells in blocks it did not list come out empty. Close
  // also frees a cache that was only partly built.
  if (!s.rowCache.Build(file, rowDirectory, cellDirectory, s.dataSize, kRowBudget) ||
      !s.cellCache.Build(file, cellDirectoryAgain, further, s.dataSize, kCellBudget)) {
    Close(d);
    return SF_OPEN_NOMEMORY;
  }
  return SF_OPEN_OK;
}

// Free resets what it releases, so closing again after a failed open does no harm.
void Close(Doc& d) {
  d.state.rowCache.Free();
  d.state.cellCache.Free();
}

// ---- Section ----

int16_t Section(Doc& d) {
  const State& s = d.state;
  // The cells come without their custom formats: the host hears why.
  if (s.formatsLost) d.out.ReportError(SO_ERROR_NOMEMORY);
  d.out.SetSectionType(SO_SECTION_SHEET);
  d.out.SetDateBase(2415020, 1);
  d.out.BeginColumns();
  for (uint16_t i = 0; i < s.columns; ++i) {
    SoColumnInfo info{};
    info.size = 46;
    const uint8_t w = s.widths[i];
    // A width byte of 255 stands for the sheet's default width.
    info.width = w == 255 ? s.defaultWidth : w;
    // Columns are titled by number from 1, not by letter.
    std::snprintf(info.title, sizeof info.title, "%u", static_cast<unsigned>(i) + 1u);
    d.out.DefineColumn(info);
  }
  d.out.EndColumns();
  return 0;
}

// ---- Cells ----

namespace {

// Locks both caches for one read and unlocks them whatever way it returns.
class CacheLock {
 public:
  // If the first lock fails the second is not tried. The destructor can still unlock both, because
  // Unlock passes over a cache that is not locked.
  explicit CacheLock(State& s) : s_(s) { ok_ = s.rowCache.Lock() && s.cellCache.Lock(); }
  ~CacheLock() {
    s_.rowCache.Unlock();
    s_.cellCache.Unlock();
  }
  // A copy would unlock the caches a second time, while the first object still relies on them.
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;
  bool ok() const { return ok_; }

 private:
  State& s_;
  bool ok_ = false;
};

// The pointer of `row`, reading the 20 rows from it when it lies outside
// those in memory.
RowPointer PointerOf(Doc& d, uint16_t row) {
  State& s = d.state;
  // With windowFirst at 40 and 20 rows held, rows 40 to 59 are answered from memory and row 60
  // loads the next 20.
  if (row < s.windowFirst || row - s.windowFirst >= s.windowRows) {
    s.windowFirst = row;
    s.windowRows = 0;
    s.window = {};
    sf::FilterStream* fs = d.fs();
    const uint64_t at = uint64_t{s.rowTable} + 4 + 4 * uint64_t{row};
    if (at <= INT32_MAX && Seek(fs, static_cast<uint32_t>(at))) {
      for (int i = 0; i < kWindowRows; ++i) {
        const uint16_t offset = Word(fs);
        const uint16_t block = Word(fs);
        // Entries not read stay zero, and an offset of 0 means a row without cells.
        if (fs->bytesLeft < 0) break;
        s.window[static_cast<size_t>(i)] = RowPointer{offset, block};
      }
    }
    // Set even when the seek or a read failed, so that the following rows do not try the same
    // place again.
    s.windowRows = kWindowRows;  // rows past the data have no cells
  }
  return s.window[static_cast<size_t>(row - s.windowFirst)];
}

// Alignment bits in the kind itself win. Without them, kinds with 0x40 set, texts among them,
// follow the sheet's default and the others go right: 0x48 is centred, 0x40 with a default of 0x20
// goes right, and 0 goes right.
uint16_t AlignOf(uint8_t kind, uint8_t defaultAlign) {
  auto of = [](uint8_t bits) -> uint16_t {
    return bits == 8 ? SO_CELLALIGN_CENTER : bits == 32 ? SO_CELLALIGN_RIGHT : SO_CELLALIGN_LEFT;
  };
  const auto bits = static_cast<uint8_t>(kind & 0x38);
  if (bits != 0) return of(bits);
  if ((kind & 0x40) != 0) return of(static_cast<uint8_t>(defaultAlign & 0x38));
  return SO_CELLALIGN_RIGHT;
}

// One cell: its value or text, or an empty cell where the entry or the
// cell lies outside its block.
void EmitCell(Doc& d, const BlockView& rowBlock, uint32_t entryAt) {
  State& s = d.state;
  SoValueCell empty = sheet::EmptyCell();
  // Offsets count from the start of the block's record, whose first 4 bytes are its head, so a
  // smaller one cannot be an entry. An entry is 3 bytes: the cell's offset and its block number.
  if (rowBlock.data == nullptr || entryAt < 4 || entryAt + 3 > rowBlock.size) {
    d.out.EmitCell(empty);
    return;
  }
  const uint16_t offset = WordOf(rowBlock.data + entryAt);
  const uint8_t block = rowBlock.data[entryAt + 2];
  const BlockView cells = offset == 0 ? BlockView{} : s.cellCache.Resident(d.fs()->hostFile, block);
  if (cells.data == nullptr || offset < 4 || offset + 4u > cells.size) {
    d.out.EmitCell(empty);
    return;
  }
  const uint8_t* c = cells.data + offset;
  const uint32_t room = cells.size - offset;  // bytes of the cell's block from the cell on
  // The first byte tells the length of the cell's head, 8 bytes or 4; the text or number follows
  // it. The character attributes are in byte 6, so only the long head has them.
  const uint32_t value = c[0] != 0 ? 8 : 4;
  const uint8_t kind = c[3];
  const uint16_t align = AlignOf(kind, s.defaultAlign);
  uint16_t attr = 0;
  if ((c[1] & 0x02) != 0 && value == 8 && room >= 8 && c[4] == 1) {
    const uint8_t h = c[6];
    attr = static_cast<uint16_t>((h & 0x01 ? SO_CELLATTR_BOLD : 0) | (h & 0x08 ? SO_CELLATTR_ITALIC : 0) |
                                 (h & 0x02 ? SO_CELLATTR_UNDERLINE : 0) | (h & 0x04 ? SO_CELLATTR_STRIKEOUT : 0));
  }
  if (kind >= 64 && kind < 128) {
    // With 20 bytes of room and a head of 8, a stated length of 30 is cut to 12, which keeps the
    // text inside its block.
    const uint32_t length = std::min<uint32_t>(c[2], room > value ? room - value : 0);
    const SoTextCellInfo info{sizeof(SoTextCellInfo), align, attr};
    sheet::EmitCellText(d.out, info, c + value, length);
    return;
  }
  SoValueCell cell = empty;
  cell.format.align = align;
  cell.attr = attr;
  if (kind < 64) {
    if (room < value + 8) {
      d.out.EmitCell(empty);
      return;
    }
    // The format number is in the upper six bits, so it is at most 63; the lower two are flags.
    // 0x66 gives 25, the first custom format, with the attribute flag 0x02 set.
    const Format& f = s.formats[static_cast<size_t>(c[1] >> 2)];
    cell.format.storage = SO_STORAGE_DOUBLE;
    cell.format.display = f.display;
    cell.format.flags = f.flags;
    cell.format.decimals = f.decimalsOrOrder;
    // Copied by bytes, as the number may lie at any address in the block.
    std::memcpy(cell.value, c + value, 8);
  } else if (kind < 192) {
    cell.format.storage = SO_STORAGE_ERROR;
  } else if (c[2] != 0 && room > 8) {
    cell.format.storage = SO_STORAGE_LONG1;
    cell.format.display = SO_DISPLAY_BOOLEAN;
    cell.value[0] = c[8];
  } else {
    // Drops the alignment and attributes set above, so the cell is like any other empty one.
    cell = empty;
  }
  d.out.EmitCell(cell);
}

}  // namespace

int16_t Read(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  // Without the test, 0 columns would wrap to a last column of 65535.
  const uint16_t lastColumn = s.columns > 0 ? static_cast<uint16_t>(s.columns - 1) : 0;
  uint16_t first = 0;
  uint16_t last = 0;
  d.out.GetColumnRange(first, last);
  const std::optional<sheet::ColumnRange> range =
      s.columns > 0 ? sheet::ClampHostRange(first, last, lastColumn) : std::nullopt;
  if (!range) {
    d.out.Break(SO_BREAK_EOF);
    return 1;
  }
  CacheLock lock(s);
  HostFile* file = d.fs()->hostFile;
  while (v.row < s.rows) {
    const RowPointer p = PointerOf(d, v.row);
    // Stays valid for the whole row: the cells' blocks are loaded into the other cache, so they
    // cannot take this block's slot. Without a row block every column still gets an empty cell,
    // which keeps the positions right.
    const BlockView rowBlock =
        lock.ok() && p.offset != 0 ? s.rowCache.Resident(file, p.block) : BlockView{};
    // A new row starts at 0 and is moved up to the host's first column; after a stop inside a row
    // the saved column stands.
    v.column = std::max(v.column, range->first);
    while (v.column <= range->last) {
      // Entries are 3 bytes, one for each column: offset 10 and column 2 give 16.
      EmitCell(d, rowBlock, p.offset + 3u * v.column);
      // The place moves on before the break, so a read that stops there resumes with the next cell
      // instead of repeating this one.
      if (v.column == range->last) {
        v.column = 0;
        ++v.row;
      } else {
        ++v.column;
      }
      if (d.out.Break(SO_BREAK_CELL)) return 0;
      // Column 0 here means that the row was finished. Without leaving the loop, the next row
      // would be read from this row's block.
      if (v.column == 0) break;
    }
  }
  d.out.Break(SO_BREAK_EOF);
  return 1;
}

}  // namespace multiplan
