// Tables: the definition in a table frame's "[tbl]" section, the walk over
// its cells, the rows sent at each row's end, and number cells.
//
// A table frame is anchored in the text by "<:t" n; its cells' texts lie in
// the head, behind the cell entries of the definition, each ended by a
// single '>'. The text reader reads a cell's text as it reads paragraphs;
// at the cell's end it comes back here (EndCell), and the walk goes on to
// the next cell with text (NextCell), sending break 20 for every cell and
// the row, break 20 and break 19 at each row's end. After the last row the
// table ends (EndTable) and the read goes on behind the anchor.
//
// The SaveData holds the table's place: the position behind the anchor
// (Save::tableReturn, 0 outside tables), the frame, row and column, whether
// the read is inside a cell's text (Save::inCell), and what a stop owes
// (Save::tablePending):
//
//   stop at                  owes                next read (ResumeTable)
//   break 1 before a table   kOwesTableStart     SOBEGINTABLE, first cell
//   a row's last break 20    kOwesRowEnd         break 19, next cell
//   the last row's break 20  kOwesLastRowEnd     break 19, EndTable
//   the last row's break 19  kOwesTableEnd       EndTable
//   break 1 inside a cell    (inCell set)        on at the saved position
//   a cell's break 20        (inCell clear)      NextCell
//
// Each owed item is cleared before its output goes out, so a stop inside
// it does not send it twice.
//
// Without its arrays (the allocation failed) a table is read as plain
// paragraphs: the cell entries are walked in file order and each text ends
// with a paragraph break (kPlainTable; Save::row and column then hold the
// definition's sizes).
#include <algorithm>
#include <cstring>
#include <iterator>

#include "amipro.hpp"
#include "sf/readers.hpp"
#include "sf/stop.hpp"

namespace ami {

namespace {

constexpr int kLineSize = 20;
constexpr int kMaxNumberChars = 64;
constexpr uint16_t kDeeperText = 0x40;
constexpr uint16_t kSpanBorder = 0x80;
constexpr uint16_t kSpans = 0x100;

struct BorderType {
  uint16_t width;
  uint16_t style;
};
// Line types 1 to 12 (the same for frames and cells).
constexpr BorderType kBorders[] = {
    {10, SO_BORDER_SINGLE},  {20, SO_BORDER_SINGLE},  {40, SO_BORDER_SINGLE}, {80, SO_BORDER_SINGLE},
    {120, SO_BORDER_SINGLE}, {160, SO_BORDER_SINGLE}, {240, SO_BORDER_SINGLE}, {60, SO_BORDER_DOUBLE},
    {120, SO_BORDER_DOUBLE}, {60, SO_BORDER_DOUBLE},  {120, SO_BORDER_DOUBLE}, {120, SO_BORDER_DOUBLE}};

bool HasArrays(const State& st) { return st.table.ok; }

TableCell& CellAt(State& st, int32_t row, int32_t column) {
  return st.table.cells[static_cast<size_t>(row) * static_cast<size_t>(st.table.columnCount) +
                        static_cast<size_t>(column)];
}

// The eight fields of a cell entry; false when a '[' or the end of the
// data came first (the entries end).
struct Entry {
  int32_t row, column;
  uint16_t flags;
  int32_t rowSpan, columnSpan;
  uint16_t border;
  int16_t text;
};

bool ReadEntry(Stream* s, Entry* e) {
  for (;;) {
    const int c = GetByte(s);
    if (c < 0 || c == '[') {
      StepBack(s);
      return false;
    }
    if (c >= '0' && c <= '9') break;
  }
  StepBack(s);
  e->row = ReadNumber(s);
  e->column = ReadNumber(s);
  e->flags = static_cast<uint16_t>(ReadNumber(s));
  e->rowSpan = ReadNumber(s);
  e->columnSpan = ReadNumber(s);
  ReadNumber(s);
  e->border = static_cast<uint16_t>(ReadNumber(s));
  e->text = ReadNumberKeepNewline(s);
  SkipLine(s);
  return true;
}

void SkipCellText(Stream* s, const Entry& e) {
  if (e.text == 1) SkipGroups(s, (e.flags & kDeeperText) != 0 ? 2 : 1);
}

// The cells an entry's span covers get their merge bits and the entry's
// border sides.
void MarkSpan(State& st, const Entry& e) {
  const int32_t rows = std::max<int32_t>(e.rowSpan, 1);
  const int32_t columns = e.columnSpan;
  const int32_t lastRow = std::min(e.row + rows, st.table.rowCount);
  const int32_t lastColumn = std::min(e.column + columns, st.table.columnCount);
  for (int32_t row = e.row; row < lastRow; ++row) {
    for (int32_t column = e.column; column < lastColumn; ++column) {
      TableCell& cell = CellAt(st, row, column);
      const int32_t r = row - e.row;
      const int32_t c = column - e.column;
      if (columns > 1) {
        if (r != 0 || c != 0) cell.border = 0;
        if (c < columns - 1) cell.merge |= SO_MERGE_RIGHT;
        if (c == columns - 1) cell.border |= e.border & 0x00F0;
        if (c > 0) {
          cell.merge |= SO_MERGE_LEFT;
          if (r == 0) cell.border |= e.border & 0xFF00;
        }
        if (c == 0) cell.border |= e.border & 0x000F;
      }
      if (rows > 1) {
        if (r < rows - 1) cell.merge |= SO_MERGE_BELOW;
        if (r == rows - 1) cell.border |= e.border & 0xF000;
        if (r > 0) cell.merge |= SO_MERGE_ABOVE;
      }
    }
  }
}

void ReadCellEntries(Doc& d) {
  Stream* s = d.fs();
  State& st = d.state;
  Entry e{};
  while (ReadEntry(s, &e)) {
    if (e.row >= st.table.rowCount) return;
    if (e.row < 0 || e.column < 0 || e.column >= st.table.columnCount) {
      SkipCellText(s, e);
      continue;
    }
    TableCell& cell = CellAt(st, e.row, e.column);
    cell.flags = e.flags;
    if ((e.flags & kSpanBorder) == 0 || (e.flags & kSpans) != 0) cell.border = e.border;
    if (e.text == 1) cell.content = Tell(s);
    if ((e.flags & kSpans) != 0 && e.columnSpan != 0) MarkSpan(st, e);
    if ((cell.merge & (SO_MERGE_LEFT | SO_MERGE_ABOVE)) != 0) cell.content = 0;
    SkipCellText(s, e);
  }
}

// The definition at the stream's position into the arrays.
void ReadDefinition(Doc& d) {
  Stream* s = d.fs();
  State& st = d.state;
  int32_t rows = ReadNumber(s);
  int32_t columns = ReadNumber(s);
  const int16_t height = ReadNumber(s);
  ReadNumber(s);
  const int16_t width = ReadNumber(s);
  const int16_t gap = ReadNumber(s);
  const auto rowFlags = static_cast<uint16_t>(ReadNumberKeepNewline(s));
  SkipLine(s);
  // The sizes the arrays were made for bound every index.
  rows = std::clamp<int32_t>(rows, 0, st.maxRows);
  columns = std::clamp<int32_t>(columns, 0, st.maxColumns);
  if (columns == 0) rows = 0;
  if (columns > 0 && static_cast<uint32_t>(rows) * static_cast<uint32_t>(columns) > st.maxCells) {
    rows = static_cast<int32_t>(st.maxCells / static_cast<uint32_t>(columns));
  }
  st.table.rowCount = rows;
  st.table.columnCount = columns;
  for (int32_t r = 0; r < rows; ++r) st.table.rows[r] = TableRow{height, gap, rowFlags};
  for (int32_t c = 0; c < columns; ++c) st.table.widths[c] = static_cast<int16_t>(width + gap);
  std::memset(st.table.cells, 0, static_cast<size_t>(rows) * static_cast<size_t>(columns) * sizeof(TableCell));

  char line[kLineSize];
  while (ReadLine(s, line, sizeof line)) {
    switch (FindTag(line)) {
      case kTagH:
        for (;;) {
          const int16_t j = ReadNumber(s);
          if (j < 0) break;
          const int16_t h = ReadNumberKeepNewline(s);
          SkipLine(s);
          if (j < rows) st.table.rows[j].height = h;
        }
        break;
      case kTagW:
        for (;;) {
          const int16_t k = ReadNumber(s);
          if (k < 0) break;
          const int16_t w = ReadNumber(s);
          const int16_t g = ReadNumberKeepNewline(s);
          SkipLine(s);
          if (k < columns) st.table.widths[k] = static_cast<int16_t>(w + g);
          if (k == 0) {
            for (int32_t r = 0; r < rows; ++r) st.table.rows[r].gap = g;
          }
        }
        break;
      case kTagData:
        ReadCellEntries(d);
        return;
      case kTagTble:
        return;
      default:
        break;
    }
  }
}

void LoadDefinition(Doc& d, uint16_t frame) {
  State& st = d.state;
  const auto record = st.frames.Get<FrameRecord>(frame);
  SeekTo(d.fs(), record.framePos);
  ReadDefinition(d);
  st.table.loaded = static_cast<uint32_t>(frame) + 1;
}

void SendRow(Doc& d, int32_t row) {
  State& st = d.state;
  const TableRow r = st.table.rows[row];
  const int32_t columns = st.table.columnCount;
  d.out.DefineRow(0, static_cast<uint16_t>(r.height),
                  (r.flags & 0x1) != 0 ? SO_ROWHEIGHT_ATLEAST : SO_ROWHEIGHT_EXACT,
                  static_cast<uint16_t>(r.gap / 2), SO_ALIGN_LEFT, static_cast<uint16_t>(columns));
  for (int32_t c = 0; c < columns; ++c) {
    const TableCell& cell = CellAt(st, row, c);
    SoCellFormat f{};
    f.width = static_cast<uint16_t>(st.table.widths[c]);
    f.merge = cell.merge;
    f.left = LineBorder(cell.border & 0xF);
    f.right = LineBorder((cell.border >> 4) & 0xF);
    f.top = LineBorder((cell.border >> 8) & 0xF);
    f.bottom = LineBorder((cell.border >> 12) & 0xF);
    d.out.DefineCell(f);
  }
}

void LeaveTable(Save& sv) {
  sv.tableReturn = 0;
  sv.tablePending = kOwesNothing;
  sv.tableFrame = 0;
  sv.row = sv.column = 0;
  sv.inCell = 0;
  sv.flags = static_cast<uint16_t>(sv.flags & ~kPlainTable);
}

bool EndTable(Doc& d) {
  Save& sv = d.save;
  SeekTo(d.fs(), sv.tableReturn);
  LeaveTable(sv);
  d.out.EndTable();
  return d.out.Break(SO_BREAK_PARAGRAPH);
}

void AlignBack(Doc& d) {
  if (!d.state.alignMark) return;
  d.out.SetParaAlign(SO_ALIGN_LEFT);
  d.save.align = SO_ALIGN_LEFT;
  d.state.alignMark = false;
}

// The end of the cell at (row, column), which the column has passed: the
// row at a row's end, and the breaks. True on a stop; `left` when the table
// ended.
bool CellBoundary(Doc& d, bool* left) {
  State& st = d.state;
  Save& sv = d.save;
  ++sv.column;
  if (sv.column < st.table.columnCount) return sf::Stop(d, SO_BREAK_CELLEND, [](Save&) {});
  SendRow(d, sv.row);
  ++sv.row;
  sv.column = 0;
  const bool last = sv.row >= st.table.rowCount;
  if (sf::Stop(d, SO_BREAK_CELLEND, [last](Save& s) { s.tablePending = last ? kOwesLastRowEnd : kOwesRowEnd; })) {
    return true;
  }
  if (sf::Stop(d, SO_BREAK_ROWEND, [last](Save& s) { s.tablePending = last ? kOwesTableEnd : kOwesNothing; })) {
    return true;
  }
  if (!last) return false;
  *left = true;
  return EndTable(d);
}

// From (row, column) to the next cell with text, sending what the empty
// cells on the way owe. True on a stop; `left` when the table ended.
bool NextCell(Doc& d, bool* left) {
  State& st = d.state;
  Save& sv = d.save;
  AllAttributesOff(d);
  for (;;) {
    if (sv.row >= st.table.rowCount) {
      *left = true;
      return EndTable(d);
    }
    const TableCell& cell = CellAt(st, sv.row, sv.column);
    if (cell.content != 0) {
      SeekTo(d.fs(), cell.content);
      sv.inCell = kInCell;
      return false;
    }
    const bool stop = CellBoundary(d, left);
    if (stop || *left) return stop;
    AlignBack(d);
  }
}

// ---- tables without arrays ----

// The next cell entry with text, read in file order; at the end of the
// entries the table ends and the read goes on behind its anchor.
void PlainNextCell(Doc& d, bool* left) {
  Stream* s = d.fs();
  Save& sv = d.save;
  Entry e{};
  while (ReadEntry(s, &e)) {
    if (e.row >= sv.row) break;
    if (e.text != 1) continue;
    if (e.row < 0 || e.column < 0 || e.column >= sv.column) {
      SkipCellText(s, e);
      continue;
    }
    sv.inCell = (e.flags & kDeeperText) != 0 ? kInDeeperCell : kInCell;
    return;
  }
  SeekTo(s, sv.tableReturn);
  LeaveTable(sv);
  *left = true;
}

bool PlainEndCell(Doc& d, bool* left) {
  Save& sv = d.save;
  if (sv.inCell == kInDeeperCell) SkipGroups(d.fs(), 1);
  sv.inCell = 0;
  if (sf::Stop(d, SO_BREAK_PARAGRAPH, [](Save&) {})) return true;
  AlignBack(d);
  PlainNextCell(d, left);
  return false;
}

void PlainStart(Doc& d, const FrameRecord& record, bool* left) {
  Stream* s = d.fs();
  Save& sv = d.save;
  sv.flags |= kPlainTable;
  SeekTo(s, record.framePos);
  sv.row = static_cast<uint16_t>(std::max<int16_t>(ReadNumber(s), 0));
  sv.column = static_cast<uint16_t>(std::max<int16_t>(ReadNumber(s), 0));
  SkipLine(s);
  char line[kLineSize];
  while (ReadLine(s, line, sizeof line)) {
    const int tag = FindTag(line);
    if (tag == kTagData) {
      PlainNextCell(d, left);
      return;
    }
    if (tag == kTagTble) break;
  }
  SeekTo(s, sv.tableReturn);
  LeaveTable(sv);
  *left = true;
}

// ---- number cells ----

struct Number {
  char kept[kMaxNumberChars];
  int count = 0;
  bool negative = false, comma = false, point = false, mark = false;
};

enum class Scan { Number, Text, End };

Scan ScanNumber(Stream* s, uint8_t currency, Number& n) {
  for (;;) {
    const int c = GetByte(s);
    if (c < 0) return Scan::End;
    if (c == '\n') {
      const int next = GetByte(s);
      if (next == '>') {
        StepBack(s);
        return Scan::Number;
      }
      if (next == '\r') {
        if (GetByte(s) == '\n' && GetByte(s) == '>') {
          StepBack(s);
          return Scan::Number;
        }
        return Scan::Text;
      }
      // The line goes on: the byte after the line feed is read as the next.
      if (next >= 0) StepBack(s);
      continue;
    }
    if (c == '<') {
      SkipGroups(s, 1);
      continue;
    }
    if (c < 32) continue;  // carriage returns and control characters
    bool* once = nullptr;
    if (c == ',') once = &n.comma;
    if (c == '.') once = &n.point;
    if (c == '%' || c == currency) once = &n.mark;
    if (c == '-') {
      if (n.negative) return Scan::Text;
      n.negative = true;
      continue;
    }
    if (once != nullptr) {
      if (*once) return Scan::Text;
      *once = true;
    } else if (c < '0' || c > '9') {
      return Scan::Text;
    }
    if (n.count == kMaxNumberChars) return Scan::Text;
    n.kept[n.count++] = static_cast<char>(c);
  }
}

void SendNumber(Doc& d, const Style& style, Number& n) {
  const uint16_t flags = style.numberFlags;
  const uint8_t kind = style.numberKind;
  const uint8_t currency = style.numberChars[2];
  const bool minusAfter = (flags & 0x20) != 0;
  const bool parens = n.negative && (flags & 0x40) != 0;
  if (kind == 1 && !n.comma && !n.mark && n.point) {
    while (n.count > 0 && n.kept[n.count - 1] == '0') --n.count;
    if (n.count > 0 && n.kept[n.count - 1] == '.') --n.count;
  }
  const auto put = [&d](uint16_t c) { d.out.EmitChar(c); };
  if (n.negative && !minusAfter) put('-');
  if (parens) put('(');
  if (kind == 3 && !n.mark && (flags & 0x100) != 0) put(currency);
  for (int i = 0; i < n.count; ++i) put(static_cast<uint8_t>(n.kept[i]));
  if (kind == 3 && !n.mark && (flags & 0x100) == 0) put(currency);
  if (kind == 4) {
    if (n.negative && minusAfter) put('-');
    if (!n.mark) put('%');
  } else if (n.negative && minusAfter) {
    put('-');
  }
  if (parens) put(')');
}

}  // namespace

SoBorder LineBorder(int type) {
  if (type < 1 || type > static_cast<int>(std::size(kBorders))) return SoBorder{0, 0, SO_BORDER_NONE};
  return SoBorder{kBorders[type - 1].width, 0, kBorders[type - 1].style};
}

void ReportLostMemory(Doc& d) {
  State& st = d.state;
  if (!st.memoryLost || st.memoryReported) return;
  st.memoryReported = true;
  d.out.ReportError(SO_ERROR_NOMEMORY);
}

void AllocateTableArrays(Doc& d) {
  State& st = d.state;
  if (st.table.tried || st.maxCells == 0) return;
  st.table.tried = true;
  void* rows = nullptr;
  void* widths = nullptr;
  void* cells = nullptr;
  if (sf::AllocLockedBlock(st.maxRows * uint32_t{sizeof(TableRow)}, &st.table.rowHandle, &rows, nullptr) != 0 ||
      sf::AllocLockedBlock(st.maxColumns * uint32_t{2}, &st.table.columnHandle, &widths, nullptr) != 0 ||
      sf::AllocLockedBlock(st.maxCells * uint32_t{sizeof(TableCell)}, &st.table.cellHandle, &cells, nullptr) != 0) {
    FreeTableArrays(st);
    st.memoryLost = true;
    return;
  }
  st.table.rows = static_cast<TableRow*>(rows);
  st.table.widths = static_cast<int16_t*>(widths);
  st.table.cells = static_cast<TableCell*>(cells);
  st.table.ok = true;
}

void FreeTableArrays(State& st) {
  for (HGLOBAL16* h : {&st.table.columnHandle, &st.table.rowHandle, &st.table.cellHandle}) {
    if (*h != 0) {
      GlobalUnlock(*h);
      GlobalFree(*h);
      *h = 0;
    }
  }
  st.table.rows = nullptr;
  st.table.widths = nullptr;
  st.table.cells = nullptr;
  st.table.ok = false;
  st.table.loaded = 0;
}

int FindTableFrame(State& st, uint16_t anchor, uint32_t pos) {
  for (uint32_t i = 0; i < st.frames.count && i <= 0xFFFF; ++i) {
    auto record = st.frames.Get<FrameRecord>(i);
    if ((record.flags & kTableFrame) == 0 || record.anchor != anchor) continue;
    if (record.firstAnchor == 0) {
      record.firstAnchor = pos;
      st.frames.Put(i, record);
    }
    return record.firstAnchor == pos ? static_cast<int>(i) : -1;
  }
  return -1;
}

bool InsideTable(const Save& sv) { return sv.tableReturn != 0 && sv.tablePending == kOwesNothing; }

bool StartTable(Doc& d, int frame, bool paragraphHasContent) {
  Save& sv = d.save;
  // A code cut by the end of the data leaves the stream past the end.
  sv.tableReturn = std::min(Tell(d.fs()), d.state.fileSize);
  sv.tableFrame = static_cast<uint16_t>(frame);
  sv.row = sv.column = 0;
  sv.inCell = 0;
  if (paragraphHasContent &&
      sf::Stop(d, SO_BREAK_PARAGRAPH, [](Save& s) { s.tablePending = kOwesTableStart; })) {
    return true;
  }
  sv.tablePending = kOwesNothing;
  bool left = false;
  if (!HasArrays(d.state)) {
    ReportLostMemory(d);
    PlainStart(d, d.state.frames.Get<FrameRecord>(sv.tableFrame), &left);
    return false;
  }
  d.out.BeginTable();
  LoadDefinition(d, sv.tableFrame);
  return NextCell(d, &left);
}

void ValidateTablePlace(Doc& d) {
  const State& st = d.state;
  Save& sv = d.save;
  const bool plain = (sv.flags & kPlainTable) != 0;
  bool valid = sv.tableReturn != 0 && sv.tableReturn <= st.fileSize && sv.tablePending <= kPendingLast &&
               sv.tableFrame < st.frames.count && sv.inCell <= kInDeeperCell &&
               (sv.inCell == 0 || sv.tablePending == kOwesNothing) &&
               (plain ? !HasArrays(st) && sv.tablePending == kOwesNothing
                      : HasArrays(st) || sv.tablePending == kOwesTableStart);
  if (valid) {
    const auto record = st.frames.Get<FrameRecord>(sv.tableFrame);
    valid = (record.flags & kTableFrame) != 0;
  }
  if (!valid) LeaveTable(sv);
}

bool ResumeTable(Doc& d, bool owedOnly) {
  State& st = d.state;
  Save& sv = d.save;
  if (sv.tableReturn == 0) return false;
  if (owedOnly) {
    switch (sv.tablePending) {
      case kOwesTableStart: {
        sv.tablePending = kOwesNothing;
        if (!HasArrays(st)) {
          ReportLostMemory(d);
          bool left = false;
          PlainStart(d, st.frames.Get<FrameRecord>(sv.tableFrame), &left);
          return false;
        }
        d.out.BeginTable();
        return false;
      }
      case kOwesTableEnd:
        sv.tablePending = kOwesNothing;
        return EndTable(d);
      case kOwesRowEnd:
        sv.tablePending = kOwesNothing;
        return d.out.Break(SO_BREAK_ROWEND);
      case kOwesLastRowEnd:
        if (sf::Stop(d, SO_BREAK_ROWEND, [](Save& s) { s.tablePending = kOwesTableEnd; })) return true;
        sv.tablePending = kOwesNothing;
        return EndTable(d);
      default:
        return false;
    }
  }
  bool left = false;
  if ((sv.flags & kPlainTable) != 0) {
    if (sv.inCell == 0) PlainNextCell(d, &left);
    return false;
  }
  Stream* s = d.fs();
  const uint32_t back = Tell(s);
  if (st.table.loaded != static_cast<uint32_t>(sv.tableFrame) + 1) LoadDefinition(d, sv.tableFrame);
  if (sv.row > st.table.rowCount || sv.column >= std::max<int32_t>(st.table.columnCount, 1)) {
    sv.row = static_cast<uint16_t>(st.table.rowCount);
    sv.column = 0;
    sv.inCell = 0;
  }
  if (sv.row >= st.table.rowCount) sv.inCell = 0;
  if (sv.inCell != 0) {
    SeekTo(s, back);
    return false;
  }
  return NextCell(d, &left);
}

bool EndCell(Doc& d, bool* left) {
  State& st = d.state;
  Save& sv = d.save;
  AllAttributesOff(d);
  if ((sv.flags & kPlainTable) != 0) return PlainEndCell(d, left);
  if (sv.row >= st.table.rowCount || sv.column >= st.table.columnCount) {
    *left = true;
    return EndTable(d);
  }
  if ((CellAt(st, sv.row, sv.column).flags & kDeeperText) != 0) SkipGroups(d.fs(), 1);
  sv.inCell = 0;
  const bool stop = CellBoundary(d, left);
  if (stop || *left) return stop;
  AlignBack(d);
  return NextCell(d, left);
}

void CloseTableAtEnd(Doc& d) {
  Save& sv = d.save;
  if (sv.tableReturn == 0) return;
  if ((sv.flags & kPlainTable) == 0) d.out.EndTable();
  LeaveTable(sv);
}

int FormatNumberCell(Doc& d) {
  Stream* s = d.fs();
  const Style& style = d.state.styles[d.state.current];
  const uint32_t start = Tell(s);
  Number n;
  switch (ScanNumber(s, style.numberChars[2], n)) {
    case Scan::End:
      return 1;
    case Scan::Text:
      SeekTo(s, start + 1);
      return 0;
    case Scan::Number:
      SendNumber(d, style, n);
      return 1;
  }
  return 1;
}

}  // namespace ami
