// Enable spreadsheets: the open (header, widths), the section's column list
// and the cell walk.
#include "enablesheet.hpp"

#include <algorithm>
#include <cstring>

#include "sf/openinfo.hpp"
#include "sf/readers.hpp"
#include "sf/stream.hpp"
#include "sheet/sheet.hpp"

namespace enablesheet {

namespace {

constexpr uint16_t kBlank = 1;
constexpr uint16_t kText = 2;
constexpr uint16_t kNumber = 3;
constexpr uint16_t kWidths = 9;
constexpr uint16_t kDefaults = 10;
constexpr uint16_t kEnd = 14;
constexpr uint16_t kMultiPage = 18;
constexpr uint32_t kRecordHeader = 4;
constexpr uint32_t kCellAddress = 4;
constexpr uint32_t kValueBytes = 8;
constexpr uint8_t kDefaultWidth = 9;
constexpr uint8_t kAttributePrefix = 0xF8;
constexpr uint8_t kTextResult = 10;

constexpr bool IsCellRecord(uint16_t type) { return (type >= kBlank && type <= 5) || type == 8; }

// Versions 'P' and 0xB2 keep two more bytes before a cell's length byte.
constexpr bool IsLongCell(uint8_t version) { return version == 'P' || version == 0xB2; }

constexpr uint8_t Version(const Save& v) { return static_cast<uint8_t>(v.version & 0xFF); }
constexpr uint8_t Defaults(const Save& v) { return static_cast<uint8_t>(v.version >> 8); }

// The bytes a type-10 record keeps before its width byte.
constexpr uint32_t DefaultsSkip(uint8_t version) {
  return version == '0' || version == '1' ? uint32_t{version} - 39 : 18;
}

uint32_t DataSize(HostFile* file) {
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

void SeekTo(Doc& d, uint64_t position) {
  const uint64_t at = std::min<uint64_t>(position, std::min<uint32_t>(d.state.dataSize, INT32_MAX));
  sf::FilterStreamSeek(d.fs(), static_cast<int32_t>(at), HOSTSEEK_SET);
}

struct Record {
  uint32_t start = 0;
  uint16_t type = 0;
  uint16_t length = 0;
  uint64_t End() const { return uint64_t{start} + kRecordHeader + length; }
};

// The record at the stream's position; false at the data's end.
bool NextRecord(Doc& d, Record& r) {
  sf::FilterStream* fs = d.fs();
  r.start = sf::FilterStreamTell(fs);
  if (uint64_t{r.start} + kRecordHeader > d.state.dataSize) return false;
  r.type = sf::GetWordLittleEndian(fs);
  r.length = sf::GetWordLittleEndian(fs);
  return true;
}

// Up to n bytes of the record's body from the stream's position: zeros past
// the record's end or the data's. Gives the number of bytes read.
uint32_t Body(Doc& d, const Record& r, uint8_t* out, uint32_t n) {
  sf::FilterStream* fs = d.fs();
  const uint64_t here = sf::FilterStreamTell(fs);
  const uint64_t end = std::min<uint64_t>(r.End(), d.state.dataSize);
  const uint32_t take = here < end ? static_cast<uint32_t>(std::min<uint64_t>(n, end - here)) : 0;
  uint32_t i = 0;
  for (; i < take; ++i) {
    const int c = sf::FilterStreamGetByte(fs);
    if (c < 0) break;
    out[i] = static_cast<uint8_t>(c);
  }
  std::fill(out + i, out + n, uint8_t{0});
  return i;
}

// The rest of a record skipped: the next one starts where its header says.
void SkipRest(Doc& d, const Record& r) { SeekTo(d, r.End()); }

struct Address {
  uint16_t column;  // from 1
  uint16_t page;    // from 0
  uint16_t row;     // from 1
};

Address ReadAddress(Doc& d, const Record& r) {
  uint8_t b[kCellAddress];
  Body(d, r, b, sizeof b);
  const uint16_t word = static_cast<uint16_t>(b[0] | b[1] << 8);
  return {static_cast<uint16_t>(word & 0x7FF), static_cast<uint16_t>(word >> 11),
          static_cast<uint16_t>(b[2] | b[3] << 8)};
}

// A type-10 record's width byte and defaults byte.
struct DefaultsRecord {
  uint8_t width;
  uint8_t defaults;
};

DefaultsRecord ReadDefaults(Doc& d, const Record& r, uint8_t version) {
  uint8_t b[20];
  const uint32_t skip = DefaultsSkip(version);
  Body(d, r, b, skip + 2);
  return {b[skip], b[skip + 1]};
}

}  // namespace

void ColumnTitle(uint16_t column, char* out) {
  uint32_t a = column > 0 ? column - 1u : 0;
  size_t n = 0;
  if (a > 701) {
    out[n++] = static_cast<char>(a / 701 + 64);
    a %= 676;
  }
  if (a >= 26) {
    out[n++] = static_cast<char>(a / 26 + 64);
    a %= 26;
  }
  out[n++] = static_cast<char>(a + 65);
  out[n] = '\0';
}

uint16_t AlignOfClass(uint8_t cls) {
  switch (cls) {
    case 16:
    case 64: return SO_CELLALIGN_LEFT;
    case 32:
    case 128: return SO_CELLALIGN_RIGHT;
    default: return SO_CELLALIGN_CENTER;
  }
}

namespace {

// Date styles by the second format byte: flags (the day, the year in two or
// four digits, the month by name or number, the separator) and order word.
constexpr uint32_t kDay = 0x200000, kYear2 = 0x10000, kYear4 = 0x8000, kMonthName = 0x2000,
                   kMonthNumber = 0x4000, kSlash = 0x100, kDash = 0x200, kDot = 0x400, kBlankSep = 0x800;
struct DateStyle {
  uint32_t flags;
  uint16_t order;
};
constexpr DateStyle kDateStyles[16] = {
    {kDay | kYear2 | kMonthNumber | kSlash, 0x0688},  // 0: as 1
    {kDay | kYear2 | kMonthNumber | kSlash, 0x0688},  // 1: 12/31/94
    {kDay | kYear2 | kMonthName | kDash, 0x0650},     // 2: 31-Dec-94
    {kDay | kMonthName | kDash, 0x0050},              // 3: 31-Dec
    {kYear2 | kMonthName | kDash, 0x0408},            // 4: Dec-94
    {kDay | kMonthNumber | kSlash, 0x0088},           // 5: 12/31
    {kDay | kYear2 | kMonthNumber | kSlash, 0x0650},  // 6: 31/12/94
    {kDay | kYear2 | kMonthNumber | kDash, 0x02D0},   // 7: 94-12-31
    {kDay | kYear4 | kMonthNumber | kSlash, 0x0688},  // 8: 12/31/1994
    {kDay | kYear2 | kMonthNumber | kDot, 0x0650},    // 9: 31.12.94
    {kDay | kYear4 | kMonthNumber | kDash, 0x02D0},   // 10: 1994-12-31
    {kDay | kYear4 | kMonthName | kBlankSep, 0x0650}, // 11: 31 Dec 1994
    {kDay | kYear4 | kMonthName | kBlankSep, 0x0688}, // 12: Dec 31 1994
    {kYear2 | kMonthNumber | kSlash, 0x0210},         // 13: 94/12
    {kYear2 | kMonthNumber | kSlash, 0x0408},         // 14: 12/94
    {kDay | kMonthNumber | kSlash, 0x0050},           // 15: 31/12
};

}  // namespace

SoNumberFormat NumberFormat(uint8_t v, uint8_t k) {
  SoNumberFormat f{};
  f.storage = SO_STORAGE_DECIMAL;
  f.decimals = k;
  switch (v) {
    case 1: f.display = SO_DISPLAY_SCIENTIFIC; break;
    case 2: {
      const DateStyle& style = kDateStyles[k & 0x0F];
      f.display = SO_DISPLAY_DATE;
      f.flags = style.flags;
      f.decimals = style.order;
      break;
    }
    case 4:
    case 12: f.display = SO_DISPLAY_FIXED; break;
    case 6:
      f.display = SO_DISPLAY_CURRENCY;
      f.flags = SO_FMTFLAG_THOUSANDS;
      break;
    case 7:
      f.display = SO_DISPLAY_FIXED;
      f.flags = SO_FMTFLAG_THOUSANDS;
      break;
    case 8:
      f.display = SO_DISPLAY_GENERAL;
      f.decimals = 0;
      break;
    case 10:
      f.display = SO_DISPLAY_TIME;
      f.flags = (k == 2 || k == 4) ? 0x000C0000u : 0x00040000u;
      f.decimals = 0x1000;
      break;
    case 26: f.display = SO_DISPLAY_GENERAL; break;
    default: f.display = SO_DISPLAY_PERCENT; break;
  }
  return f;
}

// ---- Open ----

int16_t Open(Doc& d, OpenInfo* info) {
  State& s = d.state;
  s = State{};
  d.save = Save{};
  if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
  sf::FilterStream* fs = d.fs();
  s.dataSize = DataSize(fs->hostFile);
  if (s.dataSize < 6 || sf::FilterStreamSeek(fs, 3, HOSTSEEK_SET) != 0) return SF_OPEN_VERSION;
  const uint16_t h = sf::GetWordLittleEndian(fs);
  const uint8_t version = static_cast<uint8_t>(sf::FilterStreamGetByte(fs));
  if (version != '0' && version != '1' && version != '2' && version != 'P' && version != 0xB2) {
    return SF_OPEN_VERSION;
  }
  uint8_t header[6] = {};
  if (sf::FilterStreamSeek(fs, 29, HOSTSEEK_SET) == 0) {
    for (uint8_t& b : header) {
      const int c = sf::FilterStreamGetByte(fs);
      b = static_cast<uint8_t>(c < 0 ? 0 : c);
    }
  }
  d.save.version = version;
  d.save.word29 = static_cast<uint16_t>(header[0] | header[1] << 8);
  s.columns = std::min<uint16_t>((header[2] | header[3] << 8) & 0x7FF, kMaxColumns);
  d.save.word33 = static_cast<uint16_t>(header[4] | header[5] << 8);
  s.firstRecord = std::min<uint32_t>(h, s.dataSize);

  // Widths (and the pages the cells lie on) from the records up to the end.
  s.widths.fill(kDefaultWidth);
  uint16_t lastPage = 0;
  SeekTo(d, s.firstRecord);
  Record r;
  while (NextRecord(d, r) && r.type != kEnd) {
    if (r.type == kWidths) {
      uint8_t widths[kMaxColumns];
      Body(d, r, widths, s.columns);
      for (uint16_t i = 0; i < s.columns; ++i) {
        if (widths[i] >= 1 && widths[i] <= 76) s.widths[i] = widths[i];
      }
    } else if (r.type == kDefaults) {
      s.widths.fill(ReadDefaults(d, r, version).width);
    } else if (IsCellRecord(r.type)) {
      const Address a = ReadAddress(d, r);
      if (a.column >= 1 && a.column <= s.columns) lastPage = std::max(lastPage, a.page);
    }
    SkipRest(d, r);
  }
  const uint64_t positions = kCellFloor + uint64_t{kCellsPerByte} * s.dataSize;
  const uint64_t perPage = s.columns == 0 ? 0 : positions / (uint64_t{s.columns} * (lastPage + 1u));
  s.lastRow = static_cast<uint16_t>(std::clamp<uint64_t>(perPage, 1, kLastRow));

  SeekTo(d, s.firstRecord);
  d.save.position = s.firstRecord;
  d.save.row = 1;
  d.save.column = 0;
  d.save.page = 0;
  return 0;
}

// ---- Section ----

int16_t Section(Doc& d) {
  const State& s = d.state;
  d.out.SetSectionType(SO_SECTION_SHEET);
  d.out.BeginColumns();
  for (uint16_t i = 1; i <= s.columns; ++i) {
    SoColumnInfo info{};
    info.size = 46;
    info.width = s.widths[i - 1u];
    ColumnTitle(i, info.title);
    d.out.DefineColumn(info);
  }
  d.out.EndColumns();
  d.out.SetDateBase(2415021, 1);
  return 0;
}

// ---- Read ----

namespace {

// What a cell step found.
enum class Step {
  Cell,     // the cell of the position (possibly empty)
  Section,  // a record of a later page at a row's start
  End,      // the end record or the data's end at a row's start
};

// The cell a step gives: a value (empty by default) or a text.
struct Found {
  SoValueCell value = sheet::EmptyCell();
  bool isText = false;
  SoTextCellInfo textInfo{};
  uint8_t text[255];
  uint32_t textLength = 0;
};

uint8_t DefaultClass(uint8_t defaults) {
  const uint8_t cls = defaults & 0x30;
  return cls != 0 ? cls : static_cast<uint8_t>(defaults & 0xC0);
}

// The text of a text cell or a text result, `length` bytes (no more than
// its record holds): an attribute prefix (0xF8 and a byte: bit 2 bold, bit
// 3 italic, bit 6 underline) is not part of it.
void TakeText(Doc& d, const Record& r, Found& out, uint8_t length, uint16_t align) {
  out.isText = true;
  out.textInfo = SoTextCellInfo{6, align, 0};
  uint32_t got = Body(d, r, out.text, length);
  if (got >= 2 && out.text[0] == kAttributePrefix) {
    const uint8_t a = out.text[1];
    if (a & 0x04) out.textInfo.attr |= SO_CELLATTR_BOLD;
    if (a & 0x08) out.textInfo.attr |= SO_CELLATTR_ITALIC;
    if (a & 0x40) out.textInfo.attr |= SO_CELLATTR_UNDERLINE;
    got -= 2;
    std::memmove(out.text, out.text + 2, got);
  }
  out.textLength = got;
}

// The body of a cell record after its address, the stream there: the
// fixed fields, then the text or number field its length byte gives (no
// more of it than the record holds).
void ReadCell(Doc& d, const Record& r, Found& out) {
  const Save& v = d.save;
  const uint8_t version = Version(v);
  const uint8_t defaults = Defaults(v);
  const uint32_t longer = IsLongCell(version) ? 2 : 0;
  uint8_t b[8];
  if (r.type == kText) {
    const uint32_t fixed = 1 + 3 + longer + 1;
    Body(d, r, b, fixed);
    const uint8_t cls = b[0] != 0 ? b[0] : DefaultClass(defaults);
    TakeText(d, r, out, b[fixed - 1], AlignOfClass(cls));
    return;
  }
  const bool formula = r.type != kNumber;
  const uint32_t fixed = formula ? 3 + 1 + longer + 1 : 2 + 2 + longer + 1;
  Body(d, r, b, fixed);
  const uint8_t f = b[0];
  const uint8_t k = b[1];
  uint8_t nibble = f & 0x0F;
  if (nibble == 0) nibble = formula ? 4 : (defaults & 0x0F);
  if (nibble == 0) nibble = 26;
  const uint8_t high = f & 0xF0;
  const uint8_t cls = (high == 16 || high == 32 || high == 48) ? high : DefaultClass(defaults);
  const uint16_t align = AlignOfClass(cls);
  const uint8_t n = b[fixed - 1];
  if (formula && (b[2] & 0x0F) == kTextResult) {
    TakeText(d, r, out, n, align);
  } else {
    // The first 8 bytes of the field unchanged (a shorter one zero-filled).
    SoValueCell& cell = out.value;
    cell.format = NumberFormat(nibble, k);
    cell.format.align = align;
    Body(d, r, cell.value, std::min<uint32_t>(n, kValueBytes));
  }
}

// Whether a cell lies further on than the walk's position.
bool Later(const Save& v, const Address& a) {
  if (a.page != v.page) return a.page > v.page;
  if (a.row != v.row) return a.row > v.row;
  return a.column > v.column;
}

// The records read up to the cell of the walk's position (v.column, just
// advanced). The stream is left at the next record to read.
Step CellStep(Doc& d, Found& out) {
  const State& s = d.state;
  Save& v = d.save;
  Record r;
  for (;;) {
    if (!NextRecord(d, r)) return v.column == 1 ? Step::End : Step::Cell;
    if (IsCellRecord(r.type)) {
      const Address a = ReadAddress(d, r);
      if (a.column > s.columns || a.row > s.lastRow) {
        SkipRest(d, r);
        continue;
      }
      if (a.page > v.page && v.column == 1) {
        SeekTo(d, r.start);
        v.page = a.page;
        return Step::Section;
      }
      if (Later(v, a)) {
        SeekTo(d, r.start);
        return Step::Cell;
      }
      if (r.type != kBlank) ReadCell(d, r, out);
      SkipRest(d, r);
      return Step::Cell;
    }
    switch (r.type) {
      case kDefaults: {
        const DefaultsRecord dr = ReadDefaults(d, r, Version(v));
        v.version = static_cast<uint16_t>(Version(v) | dr.defaults << 8);
        break;
      }
      case kEnd:
        SeekTo(d, r.start);
        return v.column == 1 ? Step::End : Step::Cell;
      case kMultiPage: v.multiPage = 1; break;
      default: break;
    }
    SkipRest(d, r);
  }
}

void Emit(const Doc& d, const Found& f) {
  if (f.isText) {
    sheet::EmitCellText(d.out, f.textInfo, f.text, f.textLength);
  } else {
    d.out.EmitCell(f.value);
  }
}

}  // namespace

int16_t Read(Doc& d) {
  const State& s = d.state;
  Save& v = d.save;
  uint16_t first = 0;
  uint16_t last = 0;
  d.out.GetColumnRange(first, last);
  if (s.columns == 0) return d.out.BreakAnswer(SO_BREAK_EOF);
  const std::optional<sheet::ColumnRange> range =
      sheet::ClampHostRange(first, last, static_cast<uint16_t>(s.columns - 1));
  for (;;) {
    if (v.row == UINT16_MAX && v.column == 0) {
      // No row number is left: the sheet ends.
      return d.out.BreakAnswer(SO_BREAK_EOF);
    }
    ++v.column;
    Found found;
    const Step step = CellStep(d, found);
    if (step == Step::End) {
      v.column = 0;
      return d.out.BreakAnswer(SO_BREAK_EOF);
    }
    if (step == Step::Section) {
      v.row = 1;
      v.column = 0;
      v.multiPage = 0;
      return d.out.BreakAnswer(SO_BREAK_SECTION);
    }
    const uint16_t column = static_cast<uint16_t>(v.column - 1);
    const bool delivered = range && column >= range->first && column <= range->last;
    if (delivered) Emit(d, found);
    if (v.column >= s.columns) {
      ++v.row;
      v.column = 0;
    }
    if (delivered && d.out.Break(SO_BREAK_CELL)) return 0;
  }
}

}  // namespace enablesheet
