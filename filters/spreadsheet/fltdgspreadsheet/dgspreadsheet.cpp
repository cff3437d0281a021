// CEO Spreadsheet: the open (header), the section (numbered columns, the
// row count, the first record) and the column-by-column walk.
#include "dgspreadsheet.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "sf/openinfo.hpp"
#include "sf/readers.hpp"
#include "sf/stream.hpp"
#include "sheet/sheet.hpp"

namespace dgspreadsheet {

namespace {

constexpr uint32_t kAddress = 4;

// The file's characters in Windows ANSI: 0x00 to 0x7F unchanged, the rest
// a blank except the letters and signs listed.
constexpr std::array<uint8_t, 256> MakeCharTable() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = static_cast<uint8_t>(c < 0x80 ? c : 0x20);
  constexpr uint8_t pairs[][2] = {{0xA6, 0xA4}, {0xA7, 0xA2}, {0xA8, 0xA3}, {0xAB, 0xA1}, {0xAC, 0xBF}, {0xBA, 0x60},
                                  {0xBB, 0xA7}, {0xBC, 0xB0}, {0xBD, 0xA8}, {0xBE, 0xB4}, {0xBF, 0x01}};
  for (const auto& p : pairs) t[p[0]] = p[1];
  constexpr uint8_t c0[] = {0xC1, 0xC0, 0xC2, 0xC4, 0xC3, 0xC5, 0xC6, 0xC7,
                            0xC9, 0xC8, 0xCA, 0xCB, 0xCD, 0xCC, 0xCE, 0xCF};
  constexpr uint8_t d0[] = {0xD1, 0xD3, 0xD2, 0xD4, 0xD6, 0xD5, 0xD8, 0x01, 0xDA, 0xD9, 0xDB, 0xDC};
  constexpr uint8_t e0[] = {0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE6, 0xE7,
                            0xE9, 0xE8, 0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF};
  constexpr uint8_t f0[] = {0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xF8, 0x01, 0xFA, 0xF9, 0xFB, 0xFC, 0xDF};
  for (size_t i = 0; i < std::size(c0); ++i) t[0xC0 + i] = c0[i];
  for (size_t i = 0; i < std::size(d0); ++i) t[0xD0 + i] = d0[i];
  for (size_t i = 0; i < std::size(e0); ++i) t[0xE0 + i] = e0[i];
  for (size_t i = 0; i < std::size(f0); ++i) t[0xF0 + i] = f0[i];
  return t;
}
constexpr std::array<uint8_t, 256> kCharTable = MakeCharTable();

uint32_t DataSize(HostFile* file) {
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

void SeekTo(Doc& d, uint64_t position) {
  const uint64_t at = std::min<uint64_t>(position, std::min<uint32_t>(d.state.dataSize, INT32_MAX));
  sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(at), HOSTSEEK_SET);
}

uint32_t Here(Doc& d) { return sf::FilterStreamTell(d.fs()); }
bool Has(Doc& d, uint32_t bytes) { return uint64_t{Here(d)} + bytes <= d.state.dataSize; }
uint8_t Byte(Doc& d) {
  const int c = sf::FilterStreamGetByte(d.fs());
  return static_cast<uint8_t>(c < 0 ? 0 : c);
}
uint16_t Word(Doc& d) { return sf::GetWordBigEndian(d.fs()); }

// The next record's address into the SaveData: held, or the data's end (a
// column word 0, or too few bytes left).
void ReadAddress(Doc& d) {
  Save& v = d.save;
  if (!Has(d, kAddress)) {
    v.held = kEnded;
    return;
  }
  const uint16_t row = Word(d);
  const uint16_t column = Word(d);
  if (column == 0) {
    v.held = kEnded;
    return;
  }
  v.heldRow = static_cast<uint16_t>(row - 1);
  v.heldColumn = static_cast<uint16_t>(column - 1);
  v.held = kHeld;
}

// The held record's length L (in words, from the length word on); its end
// lies 2 L bytes after its address. Below 2 the data ends.
struct Body {
  uint64_t end;
  bool ok;
};
Body ReadLength(Doc& d) {
  const uint32_t start = Here(d);
  if (!Has(d, 2)) return {start, false};
  const uint16_t length = Word(d);
  if (length < 2) return {start, false};
  return {uint64_t{start} + 2u * length, true};
}

// Passes over the held record and holds the next address.
void SkipHeld(Doc& d) {
  const Body body = ReadLength(d);
  if (!body.ok) {
    d.save.held = kEnded;
    return;
  }
  SeekTo(d, body.end);
  ReadAddress(d);
}

enum class At { Cell, NoCell };

// The record at (row, column), held when it lies there.
At Find(Doc& d, uint32_t row, uint16_t column) {
  Save& v = d.save;
  if (v.held == kNone) ReadAddress(d);
  for (;;) {
    if (v.held != kHeld) return At::NoCell;
    if (v.heldColumn < column) {
      SkipHeld(d);
      continue;
    }
    if (v.heldColumn > column || v.heldRow > row) return At::NoCell;
    if (v.heldRow < row) {
      SkipHeld(d);
      continue;
    }
    return At::Cell;
  }
}

uint16_t AlignOfKind(uint8_t k) {
  if (k & 1) return SO_CELLALIGN_LEFT;
  switch (k & 15) {
    case 4:
    case 10: return SO_CELLALIGN_RIGHT;
    case 6:
    case 12: return SO_CELLALIGN_CENTER;
    case 14: return SO_CELLALIGN_FILL;
    default: return SO_CELLALIGN_LEFT;
  }
}

// The value of an 8-byte base-16 number: byte 0 the sign (bit 7) and the
// exponent e (bits 0 to 6), bytes 1 to 7 fourteen hexadecimal digits; the
// value is the digits as a 56-bit integer times 16^(e - 64 - 14). An
// exponent below 0x10 gives 0.
double Base16Value(const uint8_t* b) {
  const int e = b[0] & 0x7F;
  if (e < 0x10) return 0;
  uint64_t digits = 0;
  for (int i = 1; i < 8; ++i) digits = digits << 8 | b[i];
  if (digits == 0) return 0;
  const double value = std::ldexp(static_cast<double>(digits), 4 * (e - 64 - 14));
  return (b[0] & 0x80) ? -value : value;
}

// A number cell from its body after the kind byte.
SoValueCell NumberCell(Doc& d, uint8_t k, uint64_t end) {
  const State& s = d.state;
  SoValueCell cell = sheet::EmptyCell();
  const uint32_t fixed = 3 + ((k & 0xF0) == 0x40 ? 2 : 0);
  if (uint64_t{Here(d)} + fixed + 8 > std::min<uint64_t>(end, s.dataSize)) return cell;
  const uint8_t f1 = Byte(d);
  const uint8_t f2 = Byte(d);
  for (uint32_t i = 2; i < fixed; ++i) Byte(d);
  uint8_t number[8];
  for (uint8_t& b : number) b = Byte(d);
  if (f1 & 0x08) return cell;
  if (f1 & 0x10) {
    cell.format.storage = SO_STORAGE_ERROR;
    return cell;
  }
  SoNumberFormat& f = cell.format;
  f.storage = SO_STORAGE_DOUBLE;
  const auto dollar = [](const uint8_t* two) { return two[0] == '$' || two[1] == '$'; };
  if ((f2 & 0x40) && (dollar(s.currency) || dollar(s.title))) {
    f.display = SO_DISPLAY_CURRENCY;
  } else if (!(f2 & 0x40) && (f2 & 0x80)) {
    f.display = SO_DISPLAY_PERCENT;
  } else {
    f.display = SO_DISPLAY_FIXED;
  }
  f.decimals = (f2 >> 1) & 7;
  if (f2 & 0x10) f.flags |= SO_FMTFLAG_NEGPARENS;
  if (f2 & 0x01) f.flags |= SO_FMTFLAG_THOUSANDS;
  f.align = (f1 & 0x40) ? AlignOfKind(k) : uint16_t{SO_CELLALIGN_RIGHT};
  const double value = Base16Value(number);
  std::memcpy(cell.value, &value, sizeof value);
  return cell;
}

// A text cell from its body after the kind byte: empty when its flags say
// so or it holds no characters; a leading '"' or "'" is a prefix.
void TextCell(Doc& d, uint8_t k, uint64_t end) {
  State& s = d.state;
  const uint64_t stop = std::min<uint64_t>(end, s.dataSize);
  const uint32_t fixed = 3 + ((k & 0xF0) == 0x20 ? 2 : 0);
  if (uint64_t{Here(d)} + fixed + 2 > stop) {
    d.out.EmitCell(sheet::EmptyCell());
    return;
  }
  const uint8_t flags = Byte(d);
  for (uint32_t i = 1; i < fixed; ++i) Byte(d);
  const uint16_t length = Word(d);
  const uint32_t have = static_cast<uint32_t>(std::min<uint64_t>(length, stop - Here(d)));
  if ((flags & 0x08) || have == 0) {
    d.out.EmitCell(sheet::EmptyCell());
    return;
  }
  for (uint32_t i = 0; i < have; ++i) s.text[i] = kCharTable[Byte(d)];
  const SoTextCellInfo info{6, AlignOfKind(k), 0};
  if (s.text[0] == '"' || s.text[0] == '\'') {
    sheet::EmitCellText(d.out, info, s.text.data() + 1, have - 1, SO_TEXTCHUNK_MAX - 1);
  } else {
    sheet::EmitCellText(d.out, info, s.text.data(), have);
  }
}

// The held record at the cursor, delivered; the stream then at its end and
// no address held.
void Deliver(Doc& d) {
  Save& v = d.save;
  const Body body = ReadLength(d);
  if (!body.ok || !Has(d, 1)) {
    v.held = kEnded;
    d.out.EmitCell(sheet::EmptyCell());
    return;
  }
  const uint8_t k = Byte(d);
  if (k >= 16 && k <= 47) {
    TextCell(d, k, body.end);
  } else if (k >= 48 && k <= 79) {
    d.out.EmitCell(NumberCell(d, k, body.end));
  } else {
    d.out.EmitCell(sheet::EmptyCell());
  }
  SeekTo(d, body.end);
  v.held = kNone;
}

// The positions the walk may cover: by the bytes of cell records.
uint32_t Positions(const State& s) {
  const uint32_t cells = s.dataSize > kCells ? s.dataSize - kCells : 0;
  return kCellFloor + kCellsPerByte * std::min<uint32_t>(cells, 1u << 26);
}

}  // namespace

// ---- Open ----

int16_t Open(Doc& d, uint16_t fileId, OpenInfo* info) {
  State& s = d.state;
  s = State{};
  d.save = Save{};
  if (info != nullptr) {
    if (fileId != kFileId) return SF_OPEN_BADSTRUCTURE;
    const uint16_t fileClass = info->fileClass;  // not ours to set
    sf::FillOpenInfo(info, kFileTypes[0], CHARSET_ANSI);
    info->fileClass = fileClass;
  }
  sf::FilterStream* fs = d.fs();
  s.dataSize = DataSize(fs->hostFile);
  SeekTo(d, 6);
  const uint16_t rows = Has(d, 2) ? Word(d) : 0;
  const uint16_t columns = Has(d, 2) ? Word(d) : 0;
  s.lastRow = int32_t{rows} - 1;
  s.lastColumn = static_cast<int32_t>(std::min<uint32_t>(columns, Positions(s))) - 1;
  SeekTo(d, 34);
  if (Has(d, 2)) {
    s.currency[0] = Byte(d);
    s.currency[1] = Byte(d);
  }
  if (Has(d, 2)) {
    const uint16_t n = Word(d);
    for (uint16_t i = 0; i < std::min<uint16_t>(n, 2); ++i) {
      if (Has(d, 1)) s.title[i] = Byte(d);
    }
  }
  SeekTo(d, 53);
  for (int i = 0; i < 3 && Has(d, 1); ++i) Byte(d);
  // The walk starts at the first record, no address held yet.
  SeekTo(d, kCells);
  d.save.position = Here(d);
  return 0;
}

// ---- Section ----

int16_t Section(Doc& d) {
  const State& s = d.state;
  d.out.SetSectionType(SO_SECTION_SHEET);
  d.out.SetDateBase(2415020, 1);
  d.out.BeginColumns();
  // The widths are read aside: the stream goes back to the walk's place.
  const uint32_t place = Here(d);
  SeekTo(d, kWidths);
  for (int32_t c = 0; c <= s.lastColumn; ++c) {
    SoColumnInfo info{};
    info.size = 46;
    uint8_t width = 0;
    if (kWidths + static_cast<uint32_t>(c) < kCells && Has(d, 1)) width = Byte(d);
    info.width = width == 0 ? 10 : width;
    const std::string title = std::to_string(c + 1);
    std::memcpy(info.title, title.c_str(), title.size() + 1);
    d.out.DefineColumn(info);
  }
  d.out.EndColumns();
  SoSheetInfo sheet{};
  sheet.size = 16;
  sheet.rows = static_cast<uint32_t>(s.lastRow + 1);
  sheet.one = 1;
  d.out.SetSheetInfo(sheet);
  SeekTo(d, place);
  return 0;
}

// ---- Read ----

int16_t Read(Doc& d) {
  const State& s = d.state;
  Save& v = d.save;
  uint16_t firstWord = 0;
  uint16_t lastWord = 0;
  d.out.GetColumnRange(firstWord, lastWord);
  if (lastWord < firstWord) {
    d.out.Break(SO_BREAK_EOF);
    return 0;
  }
  // The walk's bound: the host's rows at most the positions', and the
  // columns as many of the sheet's as the rest allows.
  const uint32_t positions = Positions(s);
  const uint32_t first = firstWord;
  const uint32_t last = std::min({uint32_t{lastWord}, kLastHostRow, first + positions - 1});
  const uint32_t perColumn = last >= first ? last - first + 1 : 1;
  const int64_t columns = std::min<int64_t>(int64_t{s.lastColumn} + 1, positions / perColumn);
  uint32_t row = v.row;
  if (row < first || row > last) {
    if (row > last) ++v.column;
    row = first;
  }
  for (;;) {
    if (int64_t{v.column} >= columns) {
      v.row = static_cast<uint16_t>(row);
      d.out.Break(SO_BREAK_EOF);
      return 0;
    }
    if (Find(d, row, v.column) == At::Cell) {
      Deliver(d);
    } else {
      d.out.EmitCell(sheet::EmptyCell());
    }
    if (++row > last) {
      row = first;
      ++v.column;
    }
    v.row = static_cast<uint16_t>(row);
    if (d.out.Break(SO_BREAK_CELL)) return 0;
  }
}

}  // namespace dgspreadsheet
