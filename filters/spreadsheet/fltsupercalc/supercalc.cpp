// SuperCalc 5 worksheets: the record reader, the open (signature,
// dimensions, directory), sheet headers, styles, and the row walk.
#include "supercalc.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sf/openinfo.hpp"
#include "sf/stream.hpp"
#include "sheet/sheet.hpp"

namespace supercalc {

namespace {

constexpr char kSignature[] = "SuperCalc90b";
constexpr int kDimensions = 0x02, kOptions = 0x03, kGlobalFormat = 0x04, kColumn = 0x10, kRow = 0x11,
              kDirectory = 0x21, kEndOfSheet = 0x25, kCell = 0x30, kNextCell = 0x32;
// Stands for "no row record read yet". RowOf turns it into -1, which lies before any cursor row,
// so cells ahead of the sheet's first row record are passed over.
constexpr uint16_t kNoRow = 0xFFFF;
constexpr uint32_t kValueBytes = 10;
constexpr size_t kLabelLimit = 254;
constexpr size_t kTextLimit = 255;

// ---- The record reader ----

int Byte(Doc& d) { return sf::PrivateBufferGetByte(d.state.reader); }
uint32_t Here(const Doc& d) { return sf::PrivateBufferTell(d.state.reader); }

// Positions are 64-bit because a record's end is start plus header plus length, which could wrap
// in 32 bits. A position above INT32_MAX is handled like a failed seek.
void SeekTo(Doc& d, uint64_t position) {
  sf::PrivateBuffer& b = d.state.reader;
  if (position <= INT32_MAX && sf::PrivateBufferSeek(b, static_cast<int32_t>(position), false) == 0) return;
  // Nothing is read after a failed seek: the buffer stands past any data.
  b.bytesLeft = -1;
  b.lastCount = 0;
  b.filePos = INT32_MAX;
}

struct Record {
  uint32_t start = 0;
  // Stays -1 when no type byte could be read, so it matches no record type.
  int type = -1;
  uint16_t length = 0;
  uint32_t headerSize = 0;
  uint64_t End() const { return uint64_t{start} + headerSize + length; }
};

// The next record's header; false at the end of the data.
bool NextRecord(Doc& d, Record& r) {
  // Set before any byte is read, so even after a failed call r.start is the place to go back to,
  // which DeliverCell relies on.
  r.start = Here(d);
  r.type = Byte(d);
  const int first = Byte(d);
  if (r.type < 0 || first < 0) return false;
  if (first < 0x80) {
    r.length = static_cast<uint16_t>(first);
    r.headerSize = 2;
    return true;
  }
  const int second = Byte(d);
  if (second < 0) return false;
  // Two length bytes, high one first, with the top bit of the first as the mark: 0x81 0x05 gives
  // 0x8105 - 0x8000 = 261, and the header is then 3 bytes long instead of 2.
  r.length = static_cast<uint16_t>(((first << 8) | second) - 0x8000);
  r.headerSize = 3;
  return true;
}

// Up to n bytes of the record's body from the reader's place: zeros past the
// record's end or the data's. Gives the bytes read.
uint32_t Body(Doc& d, const Record& r, uint8_t* out, uint32_t n) {
  // Successive calls continue through the same body, since the room left is measured from the
  // reader's place. Once the record's end is reached, take is 0 and the caller gets only zeros.
  const uint64_t here = Here(d);
  const uint32_t take = here < r.End() ? static_cast<uint32_t>(std::min<uint64_t>(n, r.End() - here)) : 0;
  uint32_t i = 0;
  for (; i < take; ++i) {
    const int c = Byte(d);
    if (c < 0) break;
    out[i] = static_cast<uint8_t>(c);
  }
  std::fill(out + i, out + n, uint8_t{0});
  return i;
}

void SkipRest(Doc& d, const Record& r) {
  if (Here(d) != r.End()) SeekTo(d, r.End());
}

uint16_t Word(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }

// A stored 255 becomes width 1, and a stored 0 takes the caller's fallback: the sheet's default
// for a column, 9 for the default itself.
constexpr uint8_t Width(uint8_t w, uint8_t zero) { return w == 255 ? 1 : w == 0 ? zero : w; }

// ---- Styles ----

// The date or time style from a second byte: its low four bits 9 to 13
// give styles 1 to 5 when the format byte has none.
StylePair WithSecondByte(StylePair p, uint8_t c) {
  const uint8_t low = c & 0x0F;
  if ((p.format & 0x70) == 0 && low >= 9 && low <= 13) p.format = static_cast<uint8_t>(p.format | (low - 8) << 4);
  return p;
}

// Packs a style byte into the pair that Resolve takes apart. In format the low four bits are the
// kind, 0x70 the date style and 0x80 says decimals are given; in layout the low four bits are the
// decimals, 0x30 the text and 0xC0 the value alignment. A part left 0 is inherited from the next
// level. For example b = 0x21 gives format 0x87 and decimals 2: currency with two places.
StylePair Standard(uint8_t b, uint8_t c) {
  StylePair p;
  p.layout = static_cast<uint8_t>((b & 0xC0) | ((b & 0x18) << 1));
  const uint8_t low = b & 7;
  if (!(b & 0x20)) {
    switch (low) {
      case 1: p.format = 0x82; p.layout |= 2; break;
      case 4: case 6: case 7: p.format = 1; break;
      default: p.format = low; break;
    }
  } else {
    switch (low) {
      case 4: p.format = 0x87; break;
      case 5: case 6: p.format = 0x88; break;
      case 7: p.format = 0x89; p.layout |= 2; break;
      default: p.format = 0x87; p.layout |= 2; break;
    }
  }
  return WithSecondByte(p, c);
}

// The other reading of the style byte: bits 4 to 6 choose the kind and the low four bits the
// decimals, so b = 0x23 gives format 0x87 and layout 0x53, currency with three places. Group 7
// uses the low bits to choose a date or time form instead.
StylePair Alternate(uint8_t b, uint8_t c) {
  StylePair p;
  // Text left and values right are set outright, so a cell or sheet with this style inherits no
  // alignment.
  p.layout = 0x50;
  const uint8_t decimals = b & 15;
  switch ((b >> 4) & 7) {
    case 0: p.format = 0x82; p.layout |= decimals; break;
    case 1: p.format = 0x84; p.layout |= decimals; break;
    case 2: p.format = 0x87; p.layout |= decimals; break;
    case 3: p.format = 0x89; p.layout |= decimals; break;
    case 4: p.format = 0x88; p.layout |= decimals; break;
    case 5: case 6: p.format = 1; break;
    default:
      switch (decimals) {
        case 0: p.format = 6; break;
        // Kind 11 (date) with date style 1 in the upper bits; the entries ending in C are kind 12
        // (time).
        case 2: p.format = 0x1B; break;
        case 3: p.format = 0x2B; break;
        case 4: p.format = 0x3B; break;
        case 5: p.format = 1; p.layout = 0x90; break;
        case 7: case 11: p.format = 0x6C; break;
        case 8: case 12: p.format = 0x7C; break;
        case 9: p.format = 0x4B; break;
        case 10: p.format = 0x5B; break;
        default: p.format = 1; break;
      }
      break;
  }
  return WithSecondByte(p, c);
}

// A cell's style, each part from the first level that has it: cell, row,
// column, sheet.
struct Style {
  uint8_t kind = 1;
  uint8_t dateStyle = 0;
  uint8_t decimals = 0;
  bool hasDecimals = false;
  uint8_t textAlign = 0x10;
  uint8_t valueAlign = 0x40;
};

// Each part is searched for on its own, so one cell can mix levels: a cell format of 2 gives the
// fixed kind without decimals, and a column format of 0x82 with layout 2 then supplies two places.
// The found flags are needed because 0 decimals is a real setting and must stop the search.
Style Resolve(const StylePair (&levels)[4]) {
  Style s;
  bool kind = false, style = false, text = false, value = false;
  for (const StylePair& p : levels) {
    if (!kind && (p.format & 0x0F)) { s.kind = p.format & 0x0F; kind = true; }
    if (!style && (p.format & 0x70)) { s.dateStyle = (p.format >> 4) & 7; style = true; }
    if (!s.hasDecimals && (p.format & 0x80)) { s.decimals = p.layout & 0x0F; s.hasDecimals = true; }
    if (!text && (p.layout & 0x30)) { s.textAlign = p.layout & 0x30; text = true; }
    if (!value && (p.layout & 0xC0)) { s.valueAlign = p.layout & 0xC0; value = true; }
  }
  return s;
}

uint16_t ValueAlign(uint8_t a) {
  if (a >= 0xC0) return SO_CELLALIGN_CENTER;
  if (a >= 0x80) return SO_CELLALIGN_LEFT;
  return SO_CELLALIGN_RIGHT;
}

// Fill applies only where the style asks for neither right nor centre.
uint16_t TextAlign(uint8_t a, bool fill) {
  if (a == 0x20) return SO_CELLALIGN_RIGHT;
  if (a == 0x30) return SO_CELLALIGN_CENTER;
  return fill ? SO_CELLALIGN_FILL : SO_CELLALIGN_LEFT;
}

// Turns the resolved kind into the host's format. Decimals count only for the number kinds; for
// dates and times the decimals field holds a fixed code chosen with the flags, and date styles
// without a case of their own share the default.
SoNumberFormat FormatOf(const Style& s) {
  SoNumberFormat f{};
  f.storage = SO_STORAGE_DOUBLE;
  const uint16_t decimals = s.hasDecimals ? s.decimals : 0;
  f.align = ValueAlign(s.valueAlign);
  switch (s.kind) {
    case 2: f.display = SO_DISPLAY_FIXED; f.decimals = decimals; break;
    case 3: case 4: f.display = SO_DISPLAY_SCIENTIFIC; f.decimals = decimals; break;
    case 5: case 6: f.display = SO_DISPLAY_GENERAL; f.align = 0; break;
    case 7: f.display = SO_DISPLAY_CURRENCY; f.flags = 0x09; f.decimals = decimals; break;
    case 8: f.display = SO_DISPLAY_FIXED; f.flags = 0x09; f.decimals = decimals; break;
    case 9: f.display = SO_DISPLAY_PERCENT; f.decimals = decimals; break;
    case 11:
      f.display = SO_DISPLAY_DATE;
      switch (s.dateStyle) {
        case 1: f.flags = 0x00212200; f.decimals = 0x650; break;
        case 2: f.flags = 0x00202200; f.decimals = 0x050; break;
        case 3: f.flags = 0x00012200; f.decimals = 0x408; break;
        case 5: f.flags = 0x00204100; f.decimals = 0x088; break;
        default: f.flags = 0x00214100; f.decimals = 0x688; break;
      }
      break;
    case 12:
      f.display = SO_DISPLAY_TIME;
      f.flags = s.dateStyle == 7 ? 0x000A0000u : 0x000C0000u;
      f.decimals = 0x1000;
      break;
    default: f.display = SO_DISPLAY_GENERAL; break;
  }
  return f;
}

// ---- Sheet headers ----

uint32_t DataSize(HostFile* file) {
  // A failure gives 0, which only shrinks the row limit computed in LoadSheet. The host file is
  // left at its end, so Open must seek before reading.
  if (sf::HostFileSeek(file, 0, HOSTSEEK_END) != 0) return 0;
  const uint32_t size = sf::HostFileTell(file);
  return size == sf::kHostFileTellFailed ? 0 : size;
}

// The widths and styles of sheet s, from its records up to its first row
// record or its end (left to be read again); the reader stands there.
void LoadSheet(Doc& d, uint16_t sheet) {
  // Everything a sheet's records may set is first put back to defaults, so widths and styles of
  // the sheet loaded before do not carry over. The reader is moved, and callers in the middle of a
  // sheet must restore their place.
  State& s = d.state;
  SeekTo(d, s.sheets[sheet]);
  s.sheetRows = s.fileRows;
  s.sheetColumns = s.fileColumns;
  s.sheetStyle = {};
  s.columnStyles.fill({});
  s.rowStyle = {};
  s.defaultWidth = 9;
  s.widths.fill(9);
  Record r;
  uint8_t b[42];
  while (NextRecord(d, r)) {
    if (r.type == kRow || r.type == kEndOfSheet) {
      // NextCell has to read this record itself, as it carries the first row's number and style.
      SeekTo(d, r.start);
      break;
    }
    if (r.type == kColumn && r.length >= 3 && r.length <= 5) {
      Body(d, r, b, 5);
      const uint16_t g = Word(b);
      if (g < 255) {
        s.widths[g] = Width(b[2], s.defaultWidth);
        // The record's length tells what it holds: 3 bytes are number and width, a fourth is the
        // style byte, a fifth the second style byte.
        if (r.length >= 4) s.columnStyles[g] = Standard(b[3], r.length == 5 ? b[4] : 0);
      }
    } else if (r.type == kDimensions && r.length == 4) {
      Body(d, r, b, 4);
      // The record holds counts, while the state keeps last indexes: 5 columns become 4, and loops
      // run up to and including it. A count of 0 also becomes 0, so a sheet has at least one
      // column.
      s.sheetRows = Word(b) > 0 ? static_cast<uint16_t>(Word(b) - 1) : 0;
      s.sheetColumns = Word(b + 2) > 0 ? static_cast<uint16_t>(Word(b + 2) - 1) : 0;
    } else if (r.type == kOptions && r.length == 6) {
      Body(d, r, b, 6);
      s.optionsByte = b[2];
    } else if (r.type == kGlobalFormat && r.length == 42) {
      Body(d, r, b, 42);
      s.defaultWidth = Width(b[36], 9);
      // Overwrites every width, so column records take effect only when they come after this one.
      s.widths.fill(s.defaultWidth);
      if (b[37] == 1) s.sheetStyle = Standard(b[38], s.optionsByte);
      if (b[37] == 128) s.sheetStyle = Alternate(b[38], s.optionsByte);
    }
    SkipRest(d, r);
  }
  s.sheetColumns = std::min(s.sheetColumns, kMaxColumn);
  // The cell positions a file of this size may have are shared out among its sheets and then its
  // columns: 100000 positions for a sheet of 10 columns allow row numbers up to 10000. Both
  // divisors are last index plus one and cannot be 0. The upper bound 65534 is the highest row
  // number besides kNoRow.
  const uint64_t positions = (kCellFloor + uint64_t{kCellsPerByte} * s.dataSize) / (s.lastSheet + 1u);
  s.walkRows = static_cast<uint32_t>(std::clamp<uint64_t>(positions / (s.sheetColumns + 1u), 1, 65534));
  s.loaded = sheet;
}

// ---- Cells ----

enum class Next { Found, End };

int32_t RowOf(uint16_t number) { return number == kNoRow ? -1 : int32_t{number}; }

// The next cell the host's columns first..last want from the cursor on:
// its header is stepped back over and its place kept in the SaveData.
Next NextCell(Doc& d, uint16_t first, uint16_t last) {
  // Works on the cursor (currentRow, currentColumn), the number of the last row record and the
  // running column in counter. A found record is left unread, so the same one is found again until
  // the cursor reaches it.
  State& s = d.state;
  Save& v = d.save;
  Record r;
  for (;;) {
    if (!NextRecord(d, r)) return Next::End;
    if (r.type == kRow) {
      uint8_t b[4];
      Body(d, r, b, 4);
      if (r.length >= 2) v.lastRowNumber = Word(b);
      // A row record too short for a style clears the style, so the previous row's is not applied
      // to this one.
      s.rowStyle = r.length >= 3 ? Standard(b[2], r.length >= 4 ? b[3] : 0) : StylePair{};
      v.counter = 0;
      SkipRest(d, r);
      continue;
    }
    if (r.type == kEndOfSheet) {
      v.lastRowNumber = static_cast<uint16_t>(s.sheetRows + 1);
      return Next::End;
    }
    if (r.type != kCell && r.type != kNextCell) {
      SkipRest(d, r);
      continue;
    }
    if (r.type == kCell) {
      // This record type names its column; the other cell type takes the running column.
      uint8_t column = 0;
      Body(d, r, &column, 1);
      v.counter = column;
    }
    const int32_t row = RowOf(v.lastRowNumber);
    const uint16_t column = v.counter;
    const int32_t cursor = v.currentRow;
    // With the cursor at row 4, column 2 and host columns 1 to 3, cell (4,1) is passed over, while
    // (4,2) and (5,1) count and (5,0) does not. The cursor's own row needs no test against first,
    // because Read calls this only with the cursor inside the range.
    const bool counts = column <= last && ((row == cursor && column >= v.currentColumn) ||
                                          (row > cursor && column >= first));
    if (!counts) {
      SkipRest(d, r);
      // A skipped cell still takes up its column, so the next cell without a column number lands
      // in the right place.
      ++v.counter;
      continue;
    }
    // Without this limit a single cell with a huge row number would make Read deliver empty cells
    // for all the rows before it.
    if (static_cast<uint32_t>(row) > s.walkRows) return Next::End;
    SeekTo(d, r.start);
    v.foundRow = static_cast<uint16_t>(row);
    v.foundColumn = column;
    return Next::Found;
  }
}

void EmitText(Doc& d, const uint8_t* text, size_t length, uint16_t align) {
  const SoTextCellInfo info{6, align, 0};
  sheet::EmitCellText(d.out, info, text, length);
}

// Characters of the record up to a 0 byte or its end, at most `limit`.
size_t ReadText(Doc& d, const Record& r, size_t limit, bool dots) {
  // Leaves the characters in the state's text buffer and returns their number. What lies beyond
  // the limit stays unread, for the caller's SkipRest.
  State& s = d.state;
  size_t n = 0;
  uint8_t c = 0;
  while (n < limit && Body(d, r, &c, 1) == 1 && c != 0) s.text[n++] = (dots && c == '`') ? uint8_t{'.'} : c;
  return n;
}

// The value kinds: 0 number, 1 short or long text, 2 date, 4 text of 9,
// 8 and 22 errors, others an empty text.
void DeliverValue(Doc& d, const Record& r, const Style& style, uint8_t a) {
  State& s = d.state;
  // Eight bytes of value or text come first and the kind is in the last byte. A record that is too
  // short is filled with zeros and so reads as kind 0, a number.
  uint8_t v[kValueBytes];
  Body(d, r, v, kValueBytes);
  const uint8_t kind = v[9];
  const uint16_t textAlign = TextAlign(style.textAlign, false);
  if (kind == 1) {
    size_t n = 0;
    if (v[0] == 1) {
      // A long text: 5 characters here, v[7] more after the value.
      for (; n < 5; ++n) s.text[n] = v[1 + n];
      // With v[7] = 20 the text has 25 characters; the total is held to kTextLimit. Adding what
      // Body returns, not what was asked for, keeps the zero padding of a short record out of the
      // text.
      const size_t more = std::min<size_t>(v[7], kTextLimit - n);
      n += Body(d, r, s.text.data() + n, static_cast<uint32_t>(more));
    } else {
      while (n < 8 && v[1 + n] != 0) {
        s.text[n] = v[1 + n];
        ++n;
      }
    }
    EmitText(d, s.text.data(), n, textAlign);
    return;
  }
  if (kind == 4) {
    size_t n = 0;
    while (n < 9 && v[n] != 0) {
      s.text[n] = v[n];
      ++n;
    }
    EmitText(d, s.text.data(), n, textAlign);
    return;
  }
  SoValueCell cell = sheet::EmptyCell();
  // Bytes 6 and 7 are the top of a little-endian double. The test is true when all exponent bits
  // are set, that is for infinities and NaNs of either sign.
  const bool errorBits = (v[7] & 0x7F) == 0x7F && v[6] >= 0xF0;
  if (kind == 8 || kind == 22 || ((kind == 0 || kind == 2) && errorBits)) {
    cell.format.storage = SO_STORAGE_ERROR;
    d.out.EmitCell(cell);
    return;
  }
  if (kind != 0 && kind != 2) {
    EmitText(d, s.text.data(), 0, textAlign);
    return;
  }
  Style used = style;
  // The value's own kind wins over the style's, but the date style found by Resolve still chooses
  // the form.
  if (kind == 2) used.kind = 11;
  cell.format = FormatOf(used);
  double value = 0;
  std::memcpy(&value, v, sizeof value);
  // A time format shows a whole number such as 3 as 0, while 3.25 is passed on unchanged.
  if (used.kind == 12 && std::isfinite(value) && value == std::floor(value)) value = 0;
  std::memcpy(cell.value, &value, sizeof value);
  d.out.EmitCell(cell);
  (void)a;
}

// The cell at the cursor: its record read (a record of another kind is
// stepped back over and gives an empty cell), its style resolved.
void DeliverCell(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  Record r;
  if (!NextRecord(d, r) || (r.type != kCell && r.type != kNextCell)) {
    // r.start is valid even when the data ended, and going back keeps the record for the next
    // NextCell.
    SeekTo(d, r.start);
    d.out.EmitCell(sheet::EmptyCell());
    return;
  }
  if (r.type == kCell) {
    uint8_t column = 0;
    Body(d, r, &column, 1);
    v.counter = column;
  }
  const uint16_t column = v.counter;
  uint8_t head[4];
  Body(d, r, head, 4);
  const uint8_t a = head[0], b = head[1], c = head[2];
  // The first head byte does double duty: it is the second style byte here and chooses between
  // label, text and value below. The third byte selects how the style byte is read.
  const StylePair cellStyle = c == 0x10 ? Alternate(b, a) : Standard(b, a);
  // Columns beyond the kept styles get an empty pair, so the sheet's style shows through.
  const StylePair columnStyle = column < kStyledColumns ? s.columnStyles[column] : StylePair{};
  const StylePair levels[4] = {cellStyle, s.rowStyle, columnStyle, s.sheetStyle};
  const Style style = Resolve(levels);
  // None of the bits 0xD0 means a label; otherwise 0x10 means text, and anything else goes to
  // DeliverValue.
  if ((a & 0xD0) == 0) {
    // A label: an alignment prefix, then the text.
    uint8_t prefix = 0;
    Body(d, r, &prefix, 1);
    const size_t n = ReadText(d, r, kLabelLimit, false);
    EmitText(d, s.text.data(), n, TextAlign(style.textAlign, prefix == '\''));
  } else if (a & 0x10) {
    const size_t n = ReadText(d, r, kTextLimit, true);
    // This text follows the alignment for values, not the one for labels.
    EmitText(d, s.text.data(), n, ValueAlign(style.valueAlign));
  } else {
    DeliverValue(d, r, style, a);
  }
  SkipRest(d, r);
  // Moves on for a following cell without a column number: after a cell at column 3, two such
  // records are columns 4 and 5.
  ++v.counter;
}

// The sheet's end: with more sheets the next one's header is loaded and
// the cursor starts again; then break 3 (or 2 after the last sheet).
int16_t EndSheet(Doc& d, uint16_t code) {
  // Read passes the section code only while a later sheet exists, so the increment stays within
  // the directory. LoadSheet leaves the reader at the new sheet's first row record, where the next
  // Read goes on. At the last sheet the cursor is left alone.
  Save& v = d.save;
  if (code == SO_BREAK_SECTION) {
    ++v.currentSheet;
    v.currentRow = 0;
    v.currentColumn = 0;
    v.counter = 0;
    v.lastRowNumber = kNoRow;
    LoadSheet(d, v.currentSheet);
  }
  d.out.BreakAnswer(code);
  return 0;
}

}  // namespace

// ---- Open ----

int16_t Open(Doc& d, OpenInfo* info) {
  State& s = d.state;
  s.reader = sf::PrivateBuffer{};
  s.loaded = -1;
  d.save = Save{};
  d.save.lastRowNumber = kNoRow;
  if (info != nullptr) {
    const uint16_t fileClass = info->fileClass;  // not ours to set
    sf::FillOpenInfo(info, kFileTypes[0], CHARSET_PC);
    info->fileClass = fileClass;
  }
  HostFile* file = d.fs()->hostFile;
  s.dataSize = DataSize(file);
  s.reader.data = s.buffer.data();
  s.reader.size = static_cast<uint16_t>(s.buffer.size());
  s.reader.file = file;
  SeekTo(d, 0);
  for (size_t i = 0; i < sizeof kSignature - 1; ++i) {
    // At the end of the data Byte gives a negative number, which equals no signature character, so
    // a short or empty file is refused here too.
    if (Byte(d) != static_cast<uint8_t>(kSignature[i])) return SF_OPEN_BADSTRUCTURE;
  }
  Record r;
  if (!NextRecord(d, r) || r.type != kDimensions || r.length != 4) return SF_OPEN_BADSTRUCTURE;
  uint8_t b[4];
  if (Body(d, r, b, 4) != 4) return SF_OPEN_BADSTRUCTURE;
  s.fileRows = Word(b) > 0 ? static_cast<uint16_t>(Word(b) - 1) : 0;
  s.fileColumns = Word(b + 2) > 0 ? static_cast<uint16_t>(Word(b + 2) - 1) : 0;
  for (;;) {
    if (!NextRecord(d, r)) return SF_OPEN_BADSTRUCTURE;
    if (r.type == kDirectory) break;
    SkipRest(d, r);
  }
  const uint32_t n = r.length / 4u;
  // One 4-byte offset per sheet, from 1 to 255 sheets.
  if (r.length % 4 != 0 || n == 0 || n >= 256) return SF_OPEN_BADSTRUCTURE;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t p[4];
    if (Body(d, r, p, 4) != 4) return SF_OPEN_BADSTRUCTURE;
    // Low byte first: 00 02 01 00 is offset 0x00010200. The top byte is widened before its shift,
    // so it cannot run into an int's sign bit.
    s.sheets[i] = static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | uint32_t{p[3]} << 24;
  }
  // Must be set before LoadSheet, which divides the cell budget by the number of sheets; the data
  // size and the file's dimensions are needed there as well.
  s.lastSheet = static_cast<uint16_t>(n - 1);
  LoadSheet(d, 0);
  d.save.readPosition = Here(d);
  return 0;
}

// ---- Section ----

int16_t Section(Doc& d) {
  State& s = d.state;
  d.out.SetSectionType(SO_SECTION_SHEET);
  d.out.SetDateBase(2415080, 1);
  if (s.loaded != d.save.currentSheet) {
    // Loading the header moves the reader, so the place in the rows is kept and restored around
    // it.
    const uint32_t place = Here(d);
    LoadSheet(d, d.save.currentSheet);
    SeekTo(d, place);
  }
  d.out.BeginColumns();
  for (uint32_t n = 0; n <= s.sheetColumns; ++n) {
    SoColumnInfo info{};
    info.size = 46;
    info.width = n < kStyledColumns ? s.widths[n] : s.defaultWidth;
    sheet::ColumnLetters(n, info.title);
    d.out.DefineColumn(info);
  }
  d.out.EndColumns();
  return 0;
}

// ---- Read ----

int16_t Read(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  uint16_t first = 0;
  uint16_t last = 0;
  d.out.GetColumnRange(first, last);
  // The widths, styles and limits belong to one sheet, so they are loaded again if the state holds
  // another. The reader then returns to the saved place.
  if (s.loaded != v.currentSheet) {
    LoadSheet(d, v.currentSheet);
    SeekTo(d, v.readPosition);
  }
  const uint16_t code = v.currentSheet < s.lastSheet ? SO_BREAK_SECTION : SO_BREAK_EOF;
  const std::optional<sheet::ColumnRange> range = sheet::ClampHostRange(first, last, s.sheetColumns);
  if (!range) return EndSheet(d, code);
  for (;;) {
    bool delivered = false;
    // Columns the host did not ask for move the cursor without a search or a delivery.
    if (v.currentColumn >= range->first && v.currentColumn <= range->last) {
      // This is how the walk ends once it is under way: positions after the last wanted cell are
      // not filled with empty cells.
      if (NextCell(d, range->first, range->last) == Next::End) return EndSheet(d, code);
      // The next record lies beyond the cursor, so this position is empty. With the cursor at
      // column 0 and the next cell at column 3 of the same row, three empty cells come first if
      // the range covers them.
      const bool later = v.foundRow > v.currentRow || (v.foundRow == v.currentRow && v.foundColumn > v.currentColumn);
      if (later) {
        d.out.EmitCell(sheet::EmptyCell());
      } else {
        DeliverCell(d);
      }
      delivered = true;
    }
    // The cursor moves before the break is raised, so a stopped read continues at the next
    // position and does not repeat the cell.
    if (++v.currentColumn > s.sheetColumns) {
      v.currentColumn = 0;
      ++v.currentRow;
    }
    if (delivered && d.out.Break(SO_BREAK_CELL)) return 0;
  }
}

// ---- Tell and seek ----

int16_t Tell(Doc& d) {
  d.save.readPosition = Here(d);
  return 0;
}

// The SaveData keeps the row number and running column but not the row's style, so the records
// from the sheet's start are walked again to find it.
int16_t Seek(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  if (v.currentSheet > s.lastSheet) return -1;
  if (s.loaded != v.currentSheet) LoadSheet(d, v.currentSheet);
  // The row style in force: the last row record's between the sheet's
  // start and the place.
  SeekTo(d, s.sheets[v.currentSheet]);
  StylePair row;
  Record r;
  // Only records that end at or before the place count; a row record starting there is left for
  // NextCell.
  while (Here(d) < v.readPosition && NextRecord(d, r) && r.End() <= v.readPosition) {
    if (r.type == kRow) {
      uint8_t b[4];
      Body(d, r, b, 4);
      row = r.length >= 3 ? Standard(b[2], r.length >= 4 ? b[3] : 0) : StylePair{};
    }
    SkipRest(d, r);
  }
  // Set after LoadSheet, which clears it.
  s.rowStyle = row;
  SeekTo(d, v.readPosition);
  return 0;
}

}  // namespace supercalc
