// Works 2.0 for the Macintosh spreadsheets: the open (base, header, widths),
// the section's column list and the row walk.
#include <algorithm>
#include <cstring>

#include "macworksss.hpp"
#include "sf/openinfo.hpp"
#include "sf/readers.hpp"
#include "sf/stream.hpp"
#include "sheet/sheet.hpp"

namespace macworksss {

namespace {

constexpr uint8_t kRunOfEmptyCells = 254;
constexpr uint8_t kEmptyToRowEnd = 255;
constexpr uint32_t kEmptyRowsFlag = 0x80000000u;
constexpr uint32_t kTrailer = 5;
constexpr uint32_t kExtendedBytes = 10;

uint32_t DataSize(HostFile* file) {
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

bool Seek(sf::FilterStream* fs, uint64_t position) {
  return position <= INT32_MAX && sf::FilterStreamSeek(fs, static_cast<int32_t>(position), HOSTSEEK_SET) == 0;
}

// Bytes of the data from the stream's position on.
uint32_t Available(const State& s, sf::FilterStream* fs) {
  const uint32_t at = sf::FilterStreamTell(fs);
  return at < s.dataSize ? s.dataSize - at : 0;
}

uint32_t Dword(sf::FilterStream* fs) {
  const uint32_t high = sf::GetWordBigEndian(fs);
  return high << 16 | sf::GetWordBigEndian(fs);
}

uint8_t Byte(sf::FilterStream* fs) { return static_cast<uint8_t>(sf::FilterStreamGetByte(fs)); }

uint16_t AlignOf(uint8_t g, bool dateOrTime) {
  switch (g & 0x60) {
    case 0x40: return SO_CELLALIGN_RIGHT;
    case 0x20: return SO_CELLALIGN_CENTER;
    case 0x60: return dateOrTime ? SO_CELLALIGN_LEFT : SO_CELLALIGN_RIGHT;
    default: return SO_CELLALIGN_LEFT;
  }
}

uint16_t AttrOf(uint8_t g) {
  uint16_t attr = 0;
  if (g & 0x10) attr |= SO_CELLATTR_BOLD;
  if (g & 0x08) attr |= SO_CELLATTR_UNDERLINE;
  return attr;
}

uint32_t DataLength(const Entry& e) { return e.length > kTrailer - 1 ? e.length - kTrailer : 0; }
// Byte `back` places before the entry's end (0 when the entry is shorter).
uint8_t FromEnd(const Entry& e, uint32_t back) { return e.length >= back ? e.bytes[e.length - back] : 0; }
uint8_t Style(const Entry& e) { return FromEnd(e, 3); }
uint8_t Format(const Entry& e) { return FromEnd(e, 2); }
uint8_t Flags(const Entry& e) { return FromEnd(e, 1); }

}  // namespace

bool IsText(const Entry& e) { return Format(e) < 64; }

SoTextCellInfo TextInfo(const Entry& e) {
  const uint8_t g = Flags(e);
  SoTextCellInfo info{};
  info.size = 6;
  info.align = (g & 0x60) == 0x40 ? SO_CELLALIGN_RIGHT : (g & 0x60) == 0x20 ? SO_CELLALIGN_CENTER : SO_CELLALIGN_LEFT;
  info.attr = AttrOf(g);
  return info;
}

SoValueCell NumberCell(const Entry& e) {
  const uint8_t s1 = Style(e);
  const uint8_t f = Format(e);
  const uint8_t g = Flags(e);
  SoValueCell cell = sheet::EmptyCell();
  cell.attr = AttrOf(g);
  SoNumberFormat& fmt = cell.format;
  const uint32_t n = DataLength(e);
  // A number needs its ten bytes: a shorter one holds no value.
  if (n >= kExtendedBytes) {
    fmt.storage = SO_STORAGE_EXTENDED;
    for (uint32_t i = 0; i < kExtendedBytes; ++i) cell.value[i] = e.bytes[n - 1 - i];
  }
  fmt.decimals = f & 0x0F;
  if (f & 0x10) fmt.flags |= SO_FMTFLAG_THOUSANDS;
  const bool variant = (s1 & 0x40) != 0;
  bool dateOrTime = false;
  switch (g & 7) {
    case 1: fmt.display = SO_DISPLAY_CURRENCY; break;
    case 2: fmt.display = SO_DISPLAY_PERCENT; break;
    case 4: fmt.display = SO_DISPLAY_SCIENTIFIC; break;
    case 5:
      fmt.display = SO_DISPLAY_DATE;
      fmt.flags |= variant ? 0x00A14100u : 0x00214100u;
      fmt.decimals = variant ? 0x08D1 : 0x0688;
      dateOrTime = true;
      break;
    case 6: {
      fmt.display = SO_DISPLAY_DATE;
      uint32_t flags = (s1 & 0x20) ? 0x0020A800u : 0x00209800u;
      if (variant) flags = (flags & 0x00FFFFFFu) | ((s1 & 0x20) ? 0xA0000000u : 0x60000000u);
      fmt.flags |= flags;
      fmt.decimals = variant ? 0x08D1 : 0x0688;
      dateOrTime = true;
      break;
    }
    case 7:
      fmt.display = SO_DISPLAY_TIME;
      fmt.flags |= 0x000A0000u;
      fmt.decimals = 0x1000;
      dateOrTime = true;
      break;
    default: fmt.display = SO_DISPLAY_FIXED; break;
  }
  fmt.align = AlignOf(g, dateOrTime);
  return cell;
}

// ---- Open ----

int16_t Open(Doc& d, OpenInfo* info) {
  State& s = d.state;
  s = State{};
  d.save = Save{};
  sf::FilterStream* fs = d.fs();
  s.dataSize = DataSize(fs->hostFile);
  if (!Seek(fs, 0)) return SF_OPEN_UNREADABLE;
  bool macBinary = false;
  for (int i = 0; i < 3; ++i) macBinary |= sf::FilterStreamGetByte(fs) > 0;
  s.base = macBinary ? kMacBinaryHeader : 0;
  if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[0], CHARSET_MAC);

  uint32_t length = 0;
  if (s.dataSize >= s.base + 16 && Seek(fs, s.base + 12)) length = Dword(fs);
  if (s.dataSize >= s.base + 38 && Seek(fs, s.base + 34)) {
    s.columns = std::min(sf::GetWordBigEndian(fs), kMaxColumns);
    s.rows = sf::GetWordBigEndian(fs);
  }
  // Boundaries past the data's end repeat the last one read.
  int32_t previous = 0;
  for (uint32_t i = 0; i <= s.columns; ++i) {
    const uint64_t at = uint64_t{s.base} + 77 + 4 * i;
    int32_t boundary = previous;
    if (at + 4 <= s.dataSize && Seek(fs, at + 1)) boundary = sf::GetWordBigEndian(fs);
    if (i > 0) {
      const int32_t span = boundary - previous;
      // Rounded up; a boundary left of the one before still gives a column
      // of width 1.
      s.widths[i - 1] = span >= 0 ? (span * 20 + 143) / 144 : 1;
    }
    previous = boundary;
  }
  const uint64_t positions = kCellFloor + uint64_t{kCellsPerByte} * s.dataSize;
  s.walkRows = s.columns == 0 ? 0 : static_cast<uint16_t>(std::min<uint64_t>(s.rows, positions / s.columns));

  const uint64_t first = uint64_t{s.base} + length + 32;
  if (first > s.dataSize || !Seek(fs, first)) {
    // No rows in the data: the sheet ends at once.
    s.walkRows = 0;
    Seek(fs, s.dataSize);
  }
  d.save.position = sf::FilterStreamTell(fs);
  return 0;
}

// ---- Section ----

int16_t Section(Doc& d) {
  const State& s = d.state;
  d.out.SetSectionType(SO_SECTION_SHEET);
  d.out.BeginColumns();
  for (uint16_t i = 0; i < s.columns; ++i) {
    SoColumnInfo info{};
    info.size = 46;
    info.width = s.widths[i];
    sheet::ColumnLetters(i, info.title);
    d.out.DefineColumn(info);
  }
  d.out.EndColumns();
  d.out.SetDateBase(2416481, 0);
  return 0;
}

// ---- Read ----

namespace {

enum class Step { Cell, End };

// The walk after the position it gave: the next column, or the next row
// at the row's end (the rest of its entries skipped). Inside a row the
// walk never rests with no bytes and no empty cells left: the rest of such
// a row is a run of empty cells.
void Advance(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  if (++v.column < s.columns) {
    if (v.emptyRows == 0 && v.emptyCells == 0 && v.rowLeft == 0) {
      v.emptyCells = static_cast<uint16_t>(s.columns - v.column);
    }
    return;
  }
  if (v.emptyRows > 0) {
    --v.emptyRows;
  } else {
    sf::FilterStream* fs = d.fs();
    const uint32_t skip = std::min(v.rowLeft, Available(s, fs));
    Seek(fs, uint64_t{sf::FilterStreamTell(fs)} + skip);
    v.rowLeft = 0;
    v.emptyCells = 0;
  }
  ++v.row;
  v.column = 0;
}

// The row bytes read up to the cell of the walk's position: Cell with
// `entry` (length 0 for an empty cell), or End at the last row or the
// data's end.
Step NextPosition(Doc& d, uint8_t* bytes, Entry& entry) {
  State& s = d.state;
  Save& v = d.save;
  sf::FilterStream* fs = d.fs();
  entry = Entry{bytes, 0};
  for (;;) {
    if (v.row >= s.walkRows) return Step::End;
    if (v.emptyRows > 0) return Step::Cell;
    if (v.emptyCells > 0) {
      --v.emptyCells;
      return Step::Cell;
    }
    const uint16_t rest = static_cast<uint16_t>(s.columns - v.column);
    if (v.rowLeft == 0) {  // at a row's start (see Advance)
      if (Available(s, fs) < 4) return Step::End;
      const uint32_t r = Dword(fs);
      if (r & kEmptyRowsFlag) {
        v.emptyRows = static_cast<uint16_t>(std::min<uint32_t>(r & 0x7FFF, s.walkRows - v.row));
      } else {
        v.rowLeft = r;
        if (r == 0) v.emptyCells = rest;
      }
      continue;
    }
    if (Available(s, fs) < 1) return Step::End;
    const uint8_t n = Byte(fs);
    --v.rowLeft;
    if (n == kRunOfEmptyCells || n == kEmptyToRowEnd) {
      uint32_t count = rest;
      if (n == kRunOfEmptyCells && v.rowLeft > 0) {
        if (Available(s, fs) < 1) return Step::End;
        count = std::min<uint32_t>(Byte(fs), rest);
        --v.rowLeft;
      }
      v.emptyCells = static_cast<uint16_t>(count);
      if (v.emptyCells == 0 && v.rowLeft == 0) v.emptyCells = rest;
      continue;
    }
    if (n > v.rowLeft) {
      // An entry longer than the row ends the row there.
      if (Available(s, fs) < v.rowLeft) return Step::End;
      Seek(fs, uint64_t{sf::FilterStreamTell(fs)} + v.rowLeft);
      v.rowLeft = 0;
      v.emptyCells = rest;
      continue;
    }
    if (Available(s, fs) < n) return Step::End;
    for (uint32_t i = 0; i < n; ++i) bytes[i] = Byte(fs);
    v.rowLeft -= n;
    entry.length = n;
    return Step::Cell;
  }
}

void EmitEntry(const Doc& d, const Entry& e) {
  if (e.length == 0) {
    const SoValueCell cell = sheet::EmptyCell();
    d.out.EmitCell(cell);
  } else if (IsText(e)) {
    sheet::EmitCellText(d.out, TextInfo(e), e.bytes, DataLength(e));
  } else {
    const SoValueCell cell = NumberCell(e);
    d.out.EmitCell(cell);
  }
}

int16_t End(Doc& d) {
  d.save.row = d.state.walkRows;
  d.out.Break(SO_BREAK_EOF);
  return 1;
}

}  // namespace

int16_t Read(Doc& d) {
  const State& s = d.state;
  Save& v = d.save;
  uint16_t first = 0;
  uint16_t last = 0;
  d.out.GetColumnRange(first, last);
  if (s.columns == 0) return End(d);
  const std::optional<sheet::ColumnRange> range = sheet::ClampHostRange(first, last, static_cast<uint16_t>(s.columns - 1));
  if (!range) return End(d);
  uint8_t bytes[256];
  for (;;) {
    Entry entry{};
    if (NextPosition(d, bytes, entry) == Step::End) return End(d);
    const bool delivered = v.column >= range->first && v.column <= range->last;
    if (delivered) EmitEntry(d, entry);
    Advance(d);
    if (delivered && d.out.Break(SO_BREAK_CELL)) return 0;
  }
}

}  // namespace macworksss
