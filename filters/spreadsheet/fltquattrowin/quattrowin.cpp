// Quattro Pro for Windows notebooks: the reader, the open with its custom
// number formats, the page sections and the cell walk.
#include <algorithm>
#include <cstring>

#include "quattrowin.hpp"
#include "sf/openinfo.hpp"
#include "sheet/sheet.hpp"

namespace quattrowin {

// ---- Reader ----

void Reader::Attach(HostFile* file) {
  buffer_ = sf::PrivateBuffer{};
  buffer_.data = bytes_.data();
  buffer_.size = static_cast<uint16_t>(bytes_.size());
  buffer_.file = file;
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

namespace {

uint16_t WordAt(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t DataSize(HostFile* file) {
  const uint32_t here = sf::HostFileTell(file);
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  sf::HostFileSeek(file, static_cast<int32_t>(here), HOSTSEEK_SET);
  return size;
}

// Order-word value of a date or time element of kind k (0 weekday, 1 month,
// 2 day, 3 year, 4 time) found at position p of the format: (p + 1) x 8^k.
constexpr uint16_t OrderCode(int kind, int position) {
  return static_cast<uint16_t>((position + 1) << (3 * kind));
}

}  // namespace

// ---- Custom number formats ----

CustomFormat ParseCustomFormat(uint16_t number, const uint8_t* text, size_t length) {
  CustomFormat f;
  f.number = number;
  enum { kNone, kNumber, kDateTime } mode = kNone;
  int position = 0;
  bool hour = false;
  uint8_t byte0 = 0, byte1 = 0, byte2 = 0;
  auto at = [&](size_t i) -> int { return i < length ? text[i] : 0; };
  auto upper = [](int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  auto element = [&](int kind) {
    f.decimalsOrOrder |= OrderCode(kind, position);
    if (position < 4) ++position;
  };
  for (size_t i = 0; i < length && text[i] != 0; ++i) {
    const int c = text[i];
    const int u = upper(c);
    // A run of one letter is one element ("DD", "HH", "ss").
    auto run = [&] {
      while (upper(at(i + 1)) == u) ++i;
    };
    if (c == '\'' || c == '"') {  // a literal
      ++i;
      while (i < length && text[i] != 0 && text[i] != c) ++i;
      if (i >= length || text[i] == 0) break;
      continue;
    }
    if (c == ';') break;
    if (mode == kNone) {
      if (u == 'N') mode = kNumber;
      if (u == 'T') {
        mode = kDateTime;
        f.display = SO_DISPLAY_DATETIME;
      }
      continue;
    }
    if (mode == kNumber) {
      switch (u) {
        case '$': f.display = SO_DISPLAY_CURRENCY; break;
        case '%': f.display = SO_DISPLAY_PERCENT; break;
        case 'E': f.display = SO_DISPLAY_SCIENTIFIC; break;
        case ',': byte0 |= 0x08; break;
        case '.': {
          uint16_t n = 0;
          while (at(i + 1) == '0' || at(i + 1) == '9') {
            ++n;
            ++i;
          }
          f.decimalsOrOrder = n;
          break;
        }
        default: break;
      }
      continue;
    }
    switch (u) {
      case 'D':
        run();
        byte2 |= 0x20;
        element(2);
        break;
      case 'H':
        run();
        hour = true;
        element(4);
        break;
      case 'M':
        if (hour) {
          run();
          byte2 |= 0x02;
        } else if (upper(at(i + 1)) == 'M') {
          byte1 |= 0x40;
          element(1);
          ++i;
        } else if (upper(at(i + 1)) == 'O' && upper(at(i + 2)) == 'N') {
          byte1 |= 0x08;
          i += 2;
          if (upper(at(i + 1)) == 'T') {
            byte1 |= 0x10;
          } else {
            byte1 |= 0x20;
          }
          element(1);
        } else {
          element(1);
        }
        break;
      case 'S':
        run();
        byte2 = static_cast<uint8_t>((byte2 & ~0x02) | 0x04);
        break;
      case 'A':
        if (upper(at(i + 1)) == 'M') {
          byte2 |= 0x08;
          ++i;
        }
        break;
      case 'W':
        if (upper(at(i + 1)) == 'D') byte2 |= 0x80;
        if (upper(at(i + 1)) == 'E') byte2 |= 0x40;
        byte1 |= 0x08;
        element(0);
        ++i;
        break;
      case 'Y': {
        int n = 1;
        while (upper(at(i + 1)) == 'Y') {
          ++n;
          ++i;
        }
        if (n <= 2) {
          byte2 |= 0x01;
        } else {
          byte1 |= 0x80;
        }
        element(3);
        break;
      }
      case '.': byte1 |= 0x04; break;
      default: break;
    }
  }
  f.flags = uint32_t{byte0} | (uint32_t{byte1} << 8) | (uint32_t{byte2} << 16);
  return f;
}

// ---- Open ----

namespace {

// A style record's body, kept under its number when it stands where that
// number finds it (first style + (number - 1) x stride); the cells then
// need no seek back to the styles.
void KeepStyle(State& s, const Header& h) {
  const uint32_t offset = h.start - static_cast<uint32_t>(s.firstStyle);
  if (s.styleStride == 0 || offset % s.styleStride != 0) return;
  const uint32_t k = offset / s.styleStride;
  if (k >= kStyles) return;
  if (k >= s.styles.size()) s.styles.resize(k + 1);
  StyleBody& body = s.styles[k];
  s.reader.ReadBody(h, body.bytes.data(), static_cast<uint32_t>(body.bytes.size()));
  body.known = true;
}

}  // namespace

int16_t Open(Doc& d, OpenInfo* info) {
  State& s = d.state;
  Save& v = d.save;
  s = State{};
  v = Save{};
  v.nextType = kPageNotSetUp;
  if (info != nullptr) sf::FillOpenInfo(info, kFileTypes[0], CHARSET_ANSI);
  HostFile* file = d.fs()->hostFile;
  s.dataSize = DataSize(file);
  Reader& r = s.reader;
  r.Attach(file);
  r.Seek(0);
  Header h;
  if (!r.ReadHeader(h) || h.type != kBof) return SF_OPEN_BADSTRUCTURE;
  if (r.Word() != 0x1001) return SF_OPEN_BADSTRUCTURE;
  r.Seek(h.End());
  uint8_t body[256];
  for (;;) {
    if (!r.ReadHeader(h)) return SF_OPEN_UNREADABLE;
    if (h.type == kPassword) return SF_OPEN_PASSWORD;
    if (IsTrailer(h.type)) return SF_OPEN_UNREADABLE;
    switch (h.type) {
      case kPageBegin:
        v.position = h.start;
        v.firstCell = h.start;
        return r.Seek(h.start) ? int16_t{SF_OPEN_OK} : int16_t{SF_OPEN_UNREADABLE};
      case kStyle:
        if (s.firstStyle < 0) {
          s.firstStyle = static_cast<int32_t>(h.start);
          s.styleStride = 4u + h.length;
        }
        KeepStyle(s, h);
        break;
      case kFont:
        if (s.fontCount < kFonts) {
          r.ReadBody(h, body, 3);
          const uint8_t a = body[2];
          s.fonts[static_cast<size_t>(s.fontCount++)] =
              static_cast<uint16_t>((a & 1 ? SO_CELLATTR_BOLD : 0) | (a & 2 ? SO_CELLATTR_ITALIC : 0) |
                                    (a & 4 ? SO_CELLATTR_UNDERLINE : 0) | (a & 0x20 ? SO_CELLATTR_STRIKEOUT : 0));
        }
        break;
      case kCustomFormat:
        if (s.formatCount < kFormats) {
          const uint32_t n = r.ReadBody(h, body, sizeof body);
          if (n >= 2) s.formats[static_cast<size_t>(s.formatCount++)] = ParseCustomFormat(WordAt(body), body + 2, n - 2);
        }
        break;
      default:
        // 0x031F and 0x0341 carry nothing read here; their skips end at the
        // record's end like any other.
        break;
    }
    if (!r.Seek(h.End())) return SF_OPEN_UNREADABLE;
  }
}

// ---- Sections ----

namespace {

void FindFirstCell(Doc& d, uint32_t from) {
  State& s = d.state;
  Save& v = d.save;
  Reader& r = s.reader;
  Header h;
  v.nextType = kNoRecord;
  r.Seek(from);
  while (r.ReadHeader(h)) {
    if (IsCell(h.type) || h.type == kPageEnd) {
      v.nextType = h.type;
      v.nextLength = h.length;
      v.nextColumn = static_cast<uint16_t>(r.Byte() & 0xFF);
      r.Byte();
      v.nextRow = r.Word();
      if (h.type == kPageEnd) v.nextType = kNoRecord;
      v.position = h.start + 8;
      return;
    }
    if (!r.Seek(h.End())) break;
  }
  v.position = r.Tell();
}

void DefineColumns(Doc& d, uint16_t defaultWidth, int32_t widthPosition, bool emit) {
  State& s = d.state;
  Save& v = d.save;
  Reader& r = s.reader;
  int32_t nextWidthColumn = -1;
  Header h;
  uint16_t widthWord = 0;
  auto take = [&](uint32_t at) {
    nextWidthColumn = -1;
    if (!r.Seek(at) || !r.ReadHeader(h) || h.type != kColumnWidth) return;
    nextWidthColumn = r.Word();
    widthWord = r.Word();
  };
  if (widthPosition >= 0) take(static_cast<uint32_t>(widthPosition));
  if (!emit) return;
  d.out.BeginColumns();
  for (uint16_t i = 0; i < v.columns; ++i) {
    SoColumnInfo info{};
    info.size = 46;
    info.width = defaultWidth;
    if (nextWidthColumn == i) {
      info.width = ((widthWord & 0x3FFF) + 72) / 144;
      take(h.End());
    }
    sheet::ColumnLetters(i, info.title);
    d.out.DefineColumn(info);
  }
  d.out.EndColumns();
}

}  // namespace

// How many positions a page may walk: a few per byte of the page's records
// (from its 0x00CA to the next page, the page end or the notebook's end), so
// that a dimensions record cannot turn a small file into millions of empty
// cells. Pages do not overlap, so the whole walk stays in proportion to the
// file.
// A record whose length runs past the data counts only up to the data's end.
uint32_t PageBudget(Reader& r, uint32_t from, uint32_t pageStart, uint32_t dataSize) {
  Header h;
  r.Seek(from);
  uint32_t end = std::min(from, dataSize);
  while (r.ReadHeader(h) && h.type != kPageBegin && h.type != kPageEnd && !IsTrailer(h.type)) {
    end = std::min(h.End(), dataSize);
    if (!r.Seek(h.End())) break;
  }
  const uint64_t span = end > pageStart ? end - pageStart : 0;
  return static_cast<uint32_t>(std::min<uint64_t>(kPositionFloor + kPositionsPerByte * span, UINT32_MAX));
}

// The page's records up to its dimensions, then its first cell record; with
// emit, the section's description goes to the host. A place at a section's
// start holds the SaveData from before the section was set up: the read
// then sets the page up again without output.
int16_t SetUpPage(Doc& d, bool emit) {
  State& s = d.state;
  Save& v = d.save;
  Reader& r = s.reader;
  if (emit) d.out.SetSectionType(SO_SECTION_SHEET);
  uint16_t defaultWidth = 9;
  int32_t widthPosition = -1;
  char name[32] = "Sheet A";
  v.columns = 0;
  v.rows = 0;
  Header h;
  r.Seek(v.firstCell);
  for (bool done = false; !done;) {
    if (!r.ReadHeader(h)) {
      v.nextType = kNoRecord;
      return -1;
    }
    uint8_t body[20];
    switch (h.type) {
      case kPageBegin:
        r.ReadBody(h, body, 1);
        v.page = body[0];
        std::memcpy(name, "Sheet ", 6);
        sheet::ColumnLetters(v.page, name + 6);
        break;
      case kPageName: {
        const uint32_t n = r.ReadBody(h, body, 18);
        size_t len = 0;
        while (len < n && body[len] != 0) ++len;
        std::memcpy(name, body, len);
        name[len] = '\0';
        break;
      }
      case kDefaultWidth:
        defaultWidth = static_cast<uint16_t>((r.Word() + 72u) / 144u);
        break;
      case kColumnWidth:
        if (widthPosition < 0) widthPosition = static_cast<int32_t>(h.start);
        break;
      case kDimensions: {
        uint32_t columns = 0, rows = 0;
        for (uint32_t at = 0; at + 6 <= h.length; at += 6) {
          const uint16_t c = r.Word();
          r.Word();
          const uint16_t row = r.Word();
          if (r.Tell() > h.End()) break;
          columns = std::max<uint32_t>(columns, uint32_t{c} + 1);
          rows = std::max<uint32_t>(rows, uint32_t{row} + 1);
        }
        columns = std::min<uint32_t>(columns, 256);
        const uint32_t budget = PageBudget(r, h.End(), v.firstCell, s.dataSize);
        if (columns > 0 && uint64_t{columns} * rows > budget) rows = budget / columns;
        r.Seek(h.End());
        v.columns = static_cast<uint16_t>(columns);
        v.rows = static_cast<uint16_t>(std::min<uint32_t>(rows, 0xFFFF));
        done = true;
        break;
      }
      case kGroupBegin: {
        Header g;
        r.Seek(h.End());
        while (r.ReadHeader(g) && g.type != kGroupEnd) r.Seek(g.End());
        h = g;
        break;
      }
      case kPageEnd:
        done = true;  // a page without dimensions has no cells
        break;
      default: break;
    }
    r.Seek(h.End());
  }
  const uint32_t cells = r.Tell();
  if (emit) d.out.SetSectionName(name);
  DefineColumns(d, defaultWidth, widthPosition, emit);
  FindFirstCell(d, cells);
  v.row = 0;
  v.column = 0;
  if (emit) {
    d.out.SetDateBase(2415019, 0);
    const SoSheetInfo info{16, 0, v.rows, 1};
    d.out.SetSheetInfo(info);
  }
  return 0;
}

int16_t Section(Doc& d) { return SetUpPage(d, true); }

// ---- Cells ----

namespace {

struct CellStyle {
  SoNumberFormat format{};
  uint16_t align = 0;  // 0: the record's own
  uint16_t attr = 0;
};

struct DateTimeRow {
  uint16_t display;
  uint32_t flags;
  uint16_t order;
};
constexpr DateTimeRow kDateTimes[] = {
    {SO_DISPLAY_DATE, 0x00212200, 0x0650}, {SO_DISPLAY_DATE, 0x00202200, 0x0050},
    {SO_DISPLAY_DATE, 0x00012200, 0x0408}, {SO_DISPLAY_DATE, 0x00214100, 0x0688},
    {SO_DISPLAY_DATE, 0x00204100, 0x0088}, {SO_DISPLAY_TIME, 0x000C0000, 0x1000},
    {SO_DISPLAY_TIME, 0x000A0000, 0x1000}, {SO_DISPLAY_TIME, 0x00040000, 0x1000},
    {SO_DISPLAY_TIME, 0x00020000, 0x1000},
};

CellStyle StyleOf(Doc& d, uint16_t number) {
  State& s = d.state;
  CellStyle st;
  if (number == 0 || number > s.styles.size() || !s.styles[number - 1u].known) return st;
  {
    const auto& b = s.styles[number - 1u].bytes;
    const uint8_t f = b[0];
    const uint16_t decimals = f & 0x0F;
    switch (f & 0x70) {
      case 0x10: st.format.display = SO_DISPLAY_FIXED; st.format.decimals = decimals; break;
      case 0x20: st.format.display = SO_DISPLAY_SCIENTIFIC; st.format.decimals = decimals; break;
      case 0x30: st.format.display = SO_DISPLAY_CURRENCY; st.format.flags = 0x08; st.format.decimals = decimals; break;
      case 0x40: st.format.display = SO_DISPLAY_PERCENT; st.format.decimals = decimals; break;
      case 0x50: st.format.display = SO_DISPLAY_FIXED; st.format.flags = 0x08; st.format.decimals = decimals; break;
      case 0x70:
        for (int i = 0; i < s.formatCount; ++i) {
          const CustomFormat& c = s.formats[static_cast<size_t>(i)];
          if (c.number != decimals) continue;
          st.format.display = c.display;
          st.format.flags = c.flags;
          st.format.decimals = c.decimalsOrOrder;
          break;
        }
        break;
      default:
        if (decimals >= 5 && decimals <= 13) {
          const DateTimeRow& t = kDateTimes[decimals - 5];
          st.format.display = t.display;
          st.format.flags = t.flags;
          st.format.decimals = t.order;
        }
        break;
    }
    static constexpr uint16_t kAlign[] = {0, SO_CELLALIGN_LEFT, SO_CELLALIGN_CENTER, SO_CELLALIGN_RIGHT};
    st.align = kAlign[b[1] & 3];
    // The font number stands in the first of the two words after the
    // alignment: every notebook seen numbers its fonts there (1 to the
    // font count, the heading styles on their bold fonts), while the byte
    // behind them holds other values (0x02, 0x10, 0x20, 0xFE).
    const uint8_t font = b[4];
    if (font >= 1 && font <= s.fontCount) st.attr = s.fonts[font - 1u];
  }
  return st;
}

void EmitText(Doc& d, const Header& h, uint16_t align, uint16_t attr) {
  State& s = d.state;
  Reader& r = s.reader;
  const uint32_t end = h.End();
  const SoTextCellInfo info{sizeof(SoTextCellInfo), align, attr};
  bool first = true;
  for (;;) {
    size_t n = 0;
    while (n < kTextChunk && r.Tell() < end) {
      const int c = r.Byte();
      if (c <= 0) {
        r.Seek(end);
        break;
      }
      s.text[n++] = static_cast<uint8_t>(c);
    }
    const bool more = n == kTextChunk && r.Tell() < end;
    if (first) {
      d.out.EmitCellText(info, static_cast<uint16_t>(n), s.text, more ? 1 : 0);
    } else {
      d.out.EmitCellTextMore(static_cast<uint16_t>(n), s.text, more ? 1 : 0);
    }
    first = false;
    if (!more) return;
  }
}

SoValueCell ValueCell(const CellStyle& st, uint16_t storage) {
  SoValueCell cell = sheet::EmptyCell();
  cell.format = st.format;
  cell.format.storage = storage;
  cell.format.align = st.align != 0 ? st.align : uint16_t{SO_CELLALIGN_RIGHT};
  cell.attr = st.attr;
  return cell;
}

// Reads the header of the record at the reader into the next cell record.
void ReadNextHeader(Doc& d) {
  Save& v = d.save;
  Reader& r = d.state.reader;
  Header h;
  if (!r.ReadHeader(h)) {
    v.nextType = kNoRecord;
    v.position = r.Tell();
    return;
  }
  v.nextType = WalkType(h.type);
  v.nextLength = h.length;
  v.nextColumn = static_cast<uint16_t>(r.Byte() & 0xFF);
  r.Byte();
  v.nextRow = r.Word();
  // Behind the header and the cell's column and row, also when the record is
  // shorter than that: NextHeader finds the record's start from here.
  v.position = h.start + 8;
}

Header NextHeader(const Save& v) {
  Header h;
  h.start = v.position >= 8 ? v.position - 8 : 0;
  h.type = v.nextType;
  h.length = v.nextLength;
  return h;
}

// Passes the next record (its end lies behind its start: the walk always
// moves on); the reader then holds the one after.
void SkipNext(Doc& d) {
  d.state.reader.Seek(NextHeader(d.save).End());
  ReadNextHeader(d);
}

bool EndsPage(uint16_t type) { return type == kPageBegin || type == kPageEnd || type == kNoRecord; }

// The cell record at the walk's position delivered; false when there is none.
bool DeliverCell(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  Reader& r = s.reader;
  for (;;) {
    if (EndsPage(v.nextType)) return false;
    if (IsCell(v.nextType) &&
        (v.nextColumn > v.column || (v.nextColumn == v.column && v.nextRow >= v.row))) {
      break;
    }
    SkipNext(d);
  }
  if (v.nextColumn != v.column || v.nextRow != v.row) return false;
  const Header h = NextHeader(v);
  r.Seek(v.position);  // the cell's style word, also when its record is short
  const CellStyle st = StyleOf(d, static_cast<uint16_t>((r.Word() >> 3) & 0x0FFF));
  uint8_t value[8];
  switch (v.nextType) {
    case kInteger: {
      r.ReadBody(h, value, 2);
      SoValueCell cell = ValueCell(st, SO_STORAGE_LONG);
      const int32_t n = static_cast<int16_t>(WordAt(value));
      std::memcpy(cell.value, &n, sizeof n);
      d.out.EmitCell(cell);
      break;
    }
    case kReal: {
      r.ReadBody(h, value, 8);
      SoValueCell cell = ValueCell(st, SO_STORAGE_DOUBLE);
      std::memcpy(cell.value, value, 8);
      d.out.EmitCell(cell);
      break;
    }
    case kLabel: {
      const int prefix = r.Tell() < h.End() ? r.Byte() : 0;
      const uint16_t own = prefix == '"' ? SO_CELLALIGN_RIGHT : prefix == '^' ? SO_CELLALIGN_CENTER : SO_CELLALIGN_LEFT;
      EmitText(d, h, st.align != 0 ? st.align : own, st.attr);
      break;
    }
    case kFormula: {
      r.ReadBody(h, value, 8);
      if (value[6] > 239 && (value[7] & 0x7F) == 0x7F) {
        Header t;
        if (r.ReadHeader(t) && t.type == kFormulaText) {
          for (int i = 0; i < 3; ++i) r.Word();
          const int prefix = r.Tell() < t.End() ? r.Byte() : 0;
          const uint16_t own = prefix == '"' ? SO_CELLALIGN_RIGHT : prefix == '^' ? SO_CELLALIGN_CENTER : SO_CELLALIGN_LEFT;
          EmitText(d, t, st.align != 0 ? st.align : own, st.attr);
          r.Seek(t.End());
          ReadNextHeader(d);
          return true;
        }
        SoValueCell cell = ValueCell(st, SO_STORAGE_LONG);
        const int32_t n = static_cast<int16_t>(WordAt(value));
        std::memcpy(cell.value, &n, sizeof n);
        d.out.EmitCell(cell);
        r.Seek(t.start);
        ReadNextHeader(d);
        return true;
      }
      SoValueCell cell = ValueCell(st, SO_STORAGE_DOUBLE);
      std::memcpy(cell.value, value, 8);
      d.out.EmitCell(cell);
      break;
    }
    default: {  // blank
      const SoValueCell cell = sheet::EmptyCell();
      d.out.EmitCell(cell);
      break;
    }
  }
  r.Seek(h.End());
  ReadNextHeader(d);
  return true;
}

int16_t EndPage(Doc& d) {
  Save& v = d.save;
  Reader& r = d.state.reader;
  Header h;
  r.Seek(v.position >= 8 ? v.position - 8 : 0);
  const uint32_t page = v.firstCell;
  while (r.ReadHeader(h)) {
    // Only a page behind this one: the notebook always moves on.
    if (h.type == kPageBegin && h.start > page) {
      v.position = h.start;
      v.firstCell = h.start;
      v.nextType = kPageNotSetUp;
      r.Seek(h.start);
      d.out.Break(SO_BREAK_SECTION);
      return 0;
    }
    if (IsTrailer(h.type)) break;
    if (!r.Seek(h.End())) break;
  }
  v.position = r.Tell();
  d.out.Break(SO_BREAK_EOF);
  return 0;
}

}  // namespace

int16_t Read(Doc& d) {
  Save& v = d.save;
  if (v.nextType == kPageNotSetUp && SetUpPage(d, false) != 0) return EndPage(d);
  if (v.column >= v.columns || v.rows == 0) return EndPage(d);
  uint16_t first = 0;
  uint16_t last = 0;
  d.out.GetColumnRange(first, last);
  const std::optional<sheet::ColumnRange> range = sheet::ClampHostRange(first, last, static_cast<uint16_t>(v.rows - 1));
  if (!range) return EndPage(d);
  for (;;) {
    bool delivered = false;
    if (v.row >= range->first && v.row <= range->last) {
      if (!DeliverCell(d)) {
        const SoValueCell cell = sheet::EmptyCell();
        d.out.EmitCell(cell);
      }
      delivered = true;
    }
    if (++v.row >= v.rows) {
      v.row = 0;
      ++v.column;
    }
    const bool end = v.column >= v.columns;
    if (delivered && d.out.Break(SO_BREAK_CELL)) return 0;
    if (end) return EndPage(d);
  }
}

}  // namespace quattrowin
