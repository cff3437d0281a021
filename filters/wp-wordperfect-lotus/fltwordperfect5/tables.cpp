// Tab sets and tab stops, the tab and indent functions, and tables: the
// definition and the cell, row and end codes.
//
// A table code is read whole and its closing byte checked before it does
// anything; what it does is a sequence of steps, some of them breaks:
//
//   cell start   CellEnds* CellEndFormat ApplyCellStart
//   row start    CellEnds* CellEndFormat RowInformation ApplyRow RowEnd* RowTail
//   table end    CellEnds* CellEndFormat RowInformation LastRowEnd* EndTable
//                TableParagraph* AfterTable
//
// (* a break; a cell start of column 0 and the first row start begin at
// ApplyCellStart and ApplyRow.) Before a step runs, the SaveData says the
// step after it is owed (owedSequence, owedStep) and where the code is
// (owedFunction), so a stop at any break leaves the rest owed. The next
// read reads the code again from the file (RunOwedTableWork) and runs the
// steps from there before it sends anything else: a read stopped at any of
// these breaks goes on exactly as a read that was not.
#include <algorithm>
#include <cstdint>

#include "sf/readers.hpp"
#include "wordperfect5.hpp"

namespace wp5 {

namespace {

// Bounds each index into v.columns. Wider tables are read to their end, but only the first 32
// columns are kept.
constexpr uint16_t kMaxColumns = 32;
constexpr int kStops = 40;
constexpr int32_t kDefaultTab = 720;

// Column records are indexed only below this limit. Once the end of the table sets tableColumns to
// 0 the limit is 0 and no record is used.
uint16_t ColumnLimit(const Save& v) { return std::min(v.tableColumns, kMaxColumns); }

// ---- tab sets ----

SoTabStop StopOf(const TabStop& t) { return {t.type, t.alignChar, t.leaderChar, t.position}; }

// Takes the first stop in list order past x, and beyond the stops a 720-twip grid counted from the
// left indent. With an indent of 300 and x at 1000, steps is (700 + 720) / 720 = 1 and the result
// is 1020. An x exactly on the grid moves a whole step on.
int32_t NextTabStop(const Doc& d, int32_t x) {
  for (const TabStop& t : d.state.tabs) {
    if (t.position > x) return t.position;
  }
  const int32_t r = d.save.leftIndent;
  // Must come before the unsigned division below, which needs x - r not to be negative.
  if (x < r) return r;
  const uint32_t steps = static_cast<uint32_t>(x - r + kDefaultTab) / kDefaultTab;
  return static_cast<int32_t>(static_cast<uint32_t>(r) + kDefaultTab * steps);
}

// Finds the first stop at or past x and returns the entry before it: with stops at 720, 1440 and
// 2160 and x at 1440 that is 720. When the first entry is already at or past x, or all 40 lie
// before it, the default step back from the first indent is used. Empty entries are 0 and so count
// as before any positive x.
int32_t PreviousTabStop(const Doc& d, int32_t x) {
  int i = 0;
  while (i < kStops && d.state.tabs[static_cast<size_t>(i)].position < x) ++i;
  if (i > 0 && i < kStops) return d.state.tabs[static_cast<size_t>(i - 1)].position;
  return x <= kDefaultTab ? 0 : d.save.firstIndent - kDefaultTab;
}

void SendIndents(Doc& d) {
  const Save& v = d.save;
  // In a table the indents go out without indentBase; TableDefinition has already put that into
  // the table's left edge.
  if (v.inTable != 0) {
    d.out.SetParaIndents(v.leftIndent, v.rightIndent, v.firstIndent);
  } else {
    d.out.SetParaIndents(v.indentBase + v.leftIndent, v.rightIndent, v.indentBase + v.firstIndent);
  }
}

}  // namespace

namespace {

// The table of stops from the tab set as read, with the margins and the
// decimal character now in force.
void ApplyTabSet(Doc& d, bool send) {
  const Save& v = d.save;
  State& st = d.state;
  const RawTabSet& raw = st.rawTabs;
  for (size_t i = 0; i < st.tabs.size(); ++i) {
    TabStop& t = st.tabs[i];
    const uint16_t w = raw.positions[i];
    // Both 0 and 0xFFFF mark an entry without a stop, and position 0 stands for that from here on.
    t.position = w != 0 && w != 0xFFFF ? Twips(w) : 0;
    // Even stops take the high nibble of their byte. The low two bits choose the type and bit 4
    // the dot leader: nibble 6 is a right stop with dots.
    const int nibble = (i % 2 == 0 ? raw.types[i / 2] >> 4 : raw.types[i / 2]) & 0x0F;
    static constexpr uint16_t kTypes[4] = {SO_TAB_LEFT, SO_TAB_CENTER, SO_TAB_RIGHT, SO_TAB_DECIMAL};
    t.type = kTypes[nibble & 3];
    t.leaderChar = (nibble & 4) != 0 ? '.' : ' ';
    t.alignChar = t.type == SO_TAB_DECIMAL ? v.decimalChar : 0;
  }
  const int16_t offset = raw.absolute ? int16_t{-1} : static_cast<int16_t>(Twips(raw.offset));
  int j = kStops - 1;
  while (j >= 0 && st.tabs[static_cast<size_t>(j)].position == 0) --j;
  // Drops the trailing left stops that only repeat the default spacing, since NextTabStop makes
  // its own steps past the last stop. Stops at 1000, 2000, 2720 and 3440 keep 1000 and 2000.
  // Walking from the back compares each stop with a neighbour not yet zeroed. A stop of another
  // type stays, but the walk goes on past it.
  while (j > 1 && st.tabs[static_cast<size_t>(j)].position ==
                      st.tabs[static_cast<size_t>(j - 1)].position + kDefaultTab) {
    TabStop& t = st.tabs[static_cast<size_t>(j)];
    if (t.type == SO_TAB_LEFT) t.position = 0;
    --j;
  }
  for (TabStop& t : st.tabs) {
    if (raw.absolute) {
      // Absolute positions become relative to the text margin. Empty entries are shifted too;
      // SendTabStops passes over whatever is not above 0.
      t.position -= v.leftMargin + v.indentBase;
    } else {
      // With an offset of 600, a stop at 1800 becomes 1200 and one at 300 becomes empty.
      t.position = t.position < offset ? 0 : t.position - offset;
    }
  }
  // Set before sending, because SendTabStops reads it to choose how stops are placed in a cell.
  st.absoluteTabs = raw.absolute;
  if (send) SendTabStops(d);
}

}  // namespace

// Positions from the 100th byte, 20 bytes of types (two stops a byte, the
// high nibble first), then unless L is 204 a word and the offset.
void ReadTabSet(Doc& d, Body& b, uint32_t length, bool send) {
  // The set is kept as read, so that ReloadTabSet can work it out again for other margins or
  // another decimal character without going to the file. The caller must have checked that the
  // body is long enough and set tabSetPosition.
  RawTabSet& raw = d.state.rawTabs;
  raw.from = d.save.tabSetPosition;
  b.Skip(100);
  for (uint16_t& w : raw.positions) w = b.Word();
  for (uint8_t& t : raw.types) t = static_cast<uint8_t>(b.Byte());
  raw.absolute = length == 204;
  raw.offset = 0;
  if (!raw.absolute) {
    b.Skip(2);
    raw.offset = b.Word();
  }
  ApplyTabSet(d, send);
}

// Rebuilds the stops from the position in the save data. The old stops are cleared first, so a
// position outside the file or a body too short leaves no stops and a tabSetPosition of 0, which
// means no tab set.
void ReloadTabSet(Doc& d, bool send) {
  Save& v = d.save;
  State& st = d.state;
  st.tabs = {};
  st.absoluteTabs = false;
  if (v.tabSetPosition <= 0 || static_cast<uint32_t>(v.tabSetPosition) >= st.fileSize) {
    v.tabSetPosition = 0;
    return;
  }
  if (st.rawTabs.from == v.tabSetPosition) {
    ApplyTabSet(d, send);  // read from the file already
    return;
  }
  sf::FilterStream* s = d.fs();
  const uint32_t back = sf::FilterStreamTell(s);
  sf::FilterStreamSeek(s, v.tabSetPosition, HOSTSEEK_SET);
  // Passes the code and subcode bytes to reach the length word.
  sf::FilterStreamGetByte(s);
  sf::FilterStreamGetByte(s);
  const uint16_t length = sf::GetInstanceWordLittleEndian(s);
  Body b(s, length);
  // 100 bytes skipped, 80 of positions and 20 of types make 200; the other form has two more
  // words, 204.
  if (b.Need(length == 204 ? 200 : 204)) {
    ReadTabSet(d, b, length, send);
  } else {
    v.tabSetPosition = 0;
  }
  // The caller's place in the stream is put back whether or not the set could be read.
  sf::FilterStreamSeek(s, static_cast<int32_t>(back), HOSTSEEK_SET);
}

void SendTabStops(Doc& d) {
  const Save& v = d.save;
  State& st = d.state;
  if (v.tabSetPosition == 0) {
    st.tabs = {};
    return;
  }
  // Absolute stops are measured across the whole table, so in a cell they are cut to the cell and
  // moved to its left edge. With two columns of 1800 and cellIndex 1 the cell runs from 1800 to
  // 3600: a stop at 2400 is sent as 600, and one at 1200 is left out.
  const bool inCell = v.inTable != 0 && st.absoluteTabs;
  int32_t cellLeft = 0;
  int32_t cellRight = 0;
  if (inCell) {
    // CellStart has defined the decimal stop of such a cell, and a new list would replace it.
    if (v.cellJustification == 4) return;
    const uint16_t limit = ColumnLimit(v);
    const uint16_t index = std::min(v.cellIndex, limit);
    for (uint16_t i = 0; i < index; ++i) cellLeft += v.columns[i].width;
    // Past the last column both edges are equal, so no stop passes the test below.
    cellRight = cellLeft + (index < limit ? v.columns[index].width : 0);
  }
  d.out.BeginTabStops();
  for (const TabStop& t : st.tabs) {
    if (t.position <= 0) continue;
    SoTabStop stop = StopOf(t);
    if (inCell) {
      if (t.position <= cellLeft || t.position >= cellRight) continue;
      stop.position = t.position - cellLeft;
    } else {
      stop.position = t.position + v.indentBase;
    }
    d.out.DefineTabStop(stop);
  }
  d.out.EndTabStops();
}

// Handles tabs, line alignment and the move back to an earlier stop. Bit 0x20 asks for alignment,
// the top two bits alone at 0x80 ask for the move back, and other values are a plain tab. The last
// two act only while the line has no text.
void TabOrMargin(Doc& d, int flags, uint16_t position) {
  Save& v = d.save;
  State& st = d.state;
  const auto target = static_cast<int16_t>(Twips(position) - (v.leftMargin + v.indentBase));
  if (v.inTable != 0 && flags == 4) {
    d.out.EmitSpecial(11, SO_CLASS_TEXT);
    return;
  }
  const int kind = flags & 0xC0;
  if (kind != 0x80 && (flags & 0x20) == 0) {
    v.lineHasText = 1;
    // A cell gets its stops at its first tab; tabsSent is cleared again at each new cell and row.
    if (v.inTable != 0 && !st.tabsSent) {
      SendTabStops(d);
      st.tabsSent = true;
    }
    d.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
    st.horizontal = NextTabStop(d, st.horizontal);
    // Looks for a decimal stop within 140 twips of the code's own position, so 2740 to 3020 for a
    // target of 2880, and gives the first one with another character the decimal character now in
    // force. Only the table of stops changes; nothing is sent here.
    if ((flags & 0x40) != 0 && (flags & 0x08) == 0) {
      for (TabStop& t : st.tabs) {
        if (t.position == 0 || t.alignChar == 0) continue;
        if (t.position < target - 140 || t.position > target + 140) continue;
        if (t.alignChar != v.decimalChar) {
          t.alignChar = v.decimalChar;
          break;
        }
      }
    }
    return;
  }
  if (v.lineHasText != 0) return;
  if ((flags & 0x20) != 0) {
    st.resetAlignment = true;
    // Flags 0xE0 centre the line and 0x60 set it right. With the other top bits only
    // resetAlignment is set.
    if (kind == 0xC0) d.out.SetParaAlign(SO_ALIGN_CENTER);
    if (kind == 0x40) d.out.SetParaAlign(SO_ALIGN_RIGHT);
    return;
  }
  // Only the first line moves back; the left indent stays, so later lines keep their place.
  v.firstIndent = PreviousTabStop(d, st.horizontal);
  st.horizontal = v.firstIndent;
  SendIndents(d);
}

void Indent(Doc& d, int flags) {
  Save& v = d.save;
  State& st = d.state;
  // Taken before leftIndent changes: the right indent grows by the distance the left one moves.
  // From 720 to 1440 adds 720 on the right.
  const int32_t old = v.leftIndent;
  st.horizontal = NextTabStop(d, st.horizontal);
  if ((flags & 1) != 0) v.rightIndent += st.horizontal - old;
  // Text already on the line keeps its start, so a generated tab carries on to the new indent and
  // only the following lines move. On an empty line the first line moves as well.
  if (v.lineHasText != 0) {
    d.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_GENERATED);
    v.leftIndent = st.horizontal;
  } else {
    v.leftIndent = st.horizontal;
    v.firstIndent = st.horizontal;
  }
  SendIndents(d);
}

// ---- tables ----

Handled TableDefinition(Doc& d, Body& b) {
  // Every length is checked before the save data changes, so a Short return leaves the table in
  // force as it was.
  Save& v = d.save;
  State& st = d.state;
  if (!b.Need(4)) return Handled::Short;
  b.Skip(2);
  const uint32_t n = b.Word();
  // The 22 bytes are those read or skipped from the flags through p.
  if (!b.Need(20 + 5 * n + 22)) return Handled::Short;
  b.Skip(20 + 5 * n);
  const int flags = b.Byte();
  // The cap at 100 keeps the scaled shading within a byte: 50 becomes 127 and 100 becomes 255.
  const int shading = std::min(b.Byte(), 100);
  const uint16_t columns = b.Word();
  b.Skip(2);
  const int32_t a = Twips(b.Word());
  const int32_t c = Twips(b.Word());
  b.Skip(10);
  const int32_t p = Twips(b.Word());
  // Each column has a width word, an attribute word and a justification byte, held as three lists
  // one after the other.
  if (!b.Need(5u * columns + 5)) return Handled::Short;

  v.inTable = 1;
  v.tableAlign = flags == 1 ? SO_ALIGN_RIGHT : flags == 2 ? SO_ALIGN_CENTER : SO_ALIGN_LEFT;
  v.tableShading = static_cast<uint8_t>(shading * 255 / 100);
  v.tableColumns = std::min(columns, kMaxColumns);
  v.cellGap = static_cast<uint16_t>((a + c) / 2);
  if ((flags & 4) != 0) {
    v.tableLeftEdge = static_cast<uint16_t>(std::max(p - (v.leftMargin + v.indentBase), 0));
  } else {
    v.tableLeftEdge = static_cast<uint16_t>(v.indentBase);
  }
  // The three loops run over all columns of the file, even past the 32 kept, because the next list
  // starts only after the last entry of this one.
  for (uint16_t i = 0; i < columns; ++i) {
    const auto width = static_cast<uint16_t>(Twips(b.Word()));
    if (i >= kMaxColumns) continue;
    v.columns[i].width = width;
    v.columns[i].columnSpan = 0;
  }
  for (uint16_t i = 0; i < columns; ++i) {
    const uint16_t attributes = b.Word();
    if (i < kMaxColumns) v.columns[i].attributes = attributes;
  }
  for (uint16_t i = 0; i < columns; ++i) {
    const auto justification = static_cast<uint8_t>(b.Byte() & 7);
    if (i < kMaxColumns) v.columns[i].justification = justification;
  }
  st.tabsSent = false;
  // Cells change the alignment; kAfterTable puts this one back.
  v.savedAlignment = v.alignment;
  // A definition before the table in force ended: that one ends here.
  if (v.tableOpen > 0) d.out.EndTable();
  d.out.BeginTable();
  v.tableOpen = 1;
  d.out.SetParaIndents(0, 0, 0);
  v.cellIndex = 0;
  v.rowsSoFar = 0;
  return Handled::Done;
}

namespace {

// None must stay 0: the kind is stored in owedSequence, where 0 means that nothing is owed.
enum class Kind : uint8_t { None, CellStart, RowStart, TableEnd };

// Subcodes 1 and 2 count for either table code, 0 only for the plain one and 3 only for the
// page-end one. Other codes are not turned away here for 1 and 2, so callers must do it.
Kind KindOf(int code, int sub) {
  if (sub == 0) return code == kTableCode ? Kind::CellStart : Kind::None;
  if (sub == 1) return Kind::RowStart;
  if (sub == 2) return Kind::TableEnd;
  if (sub == 3) return code == kPageEndTableCode ? Kind::RowStart : Kind::None;
  return Kind::None;
}

// These name the work only. What the save data holds in owedStep is an index into one of the
// sequences below, not one of these values.
enum Step : uint8_t {
  kCellEnds,
  kCellEndFormat,
  kApplyCellStart,
  kRowInformation,
  kApplyRow,
  kRowEnd,
  kRowTail,
  kLastRowEnd,
  kEndTable,
  kTableParagraph,
  kAfterTable,
};

struct Sequence {
  const Step* steps;
  uint8_t count;
};

// The places in these lists matter: RunTableCode starts at fixed indexes 2 and 3, and owedStep is
// such an index too. An inserted step has to be matched there and in the counts of SequenceOf.
constexpr Step kCellStartSteps[] = {kCellEnds, kCellEndFormat, kApplyCellStart};
// Row information goes out before ApplyRow because it describes the row just finished, and
// ApplyRow overwrites the same column records with the new row.
constexpr Step kRowStartSteps[] = {kCellEnds, kCellEndFormat, kRowInformation, kApplyRow, kRowEnd, kRowTail};
constexpr Step kTableEndSteps[] = {kCellEnds,   kCellEndFormat, kRowInformation, kLastRowEnd,
                                   kEndTable,   kTableParagraph, kAfterTable};

Sequence SequenceOf(Kind kind) {
  switch (kind) {
    case Kind::CellStart: return {kCellStartSteps, 3};
    case Kind::RowStart: return {kRowStartSteps, 6};
    case Kind::TableEnd: return {kTableEndSteps, 7};
    case Kind::None: break;
  }
  return {nullptr, 0};
}

// Sends the format of the cell from the save data. With resent true it only repeats formatting: no
// tab is emitted and the tab and alignment state stay as they are.
void CellStart(Doc& d, bool resent) {
  Save& v = d.save;
  const uint16_t limit = ColumnLimit(v);
  switch (v.cellJustification) {
    case 1: d.out.SetParaAlign(SO_ALIGN_JUSTIFY); break;
    case 2: d.out.SetParaAlign(SO_ALIGN_CENTER); break;
    case 3: d.out.SetParaAlign(SO_ALIGN_RIGHT); break;
    case 4: {
      const int32_t width = v.cellIndex < limit ? v.columns[v.cellIndex].width : 0;
      // Leaves room to the right of the decimal point. A width of 1800, a baseSize of 12 and a
      // cellGap of 100 give 1800 - 240 - 50 - 72 = 1438.
      const SoTabStop stop{SO_TAB_DECIMAL, '.', ' ', width - 20 * v.baseSize - v.cellGap / 2 - 72};
      d.out.BeginTabStops();
      d.out.DefineTabStop(stop);
      d.out.EndTabStops();
      // The tab is content, so a repeat would put a second one into the cell.
      if (!resent) d.out.EmitSpecial(SO_SPECIAL_TAB, SO_CLASS_TEXT);
      [[fallthrough]];
    }
    default:
      if (!resent && v.alignment != SO_ALIGN_LEFT) {
        v.alignment = SO_ALIGN_LEFT;
        d.out.SetParaAlign(SO_ALIGN_LEFT);
      }
      break;
  }
  SetCellAttributes(d, true);
  if (!resent) d.state.tabsSent = false;
  SetCellSizes(d);
  v.cellFormatOn = 1;
}

void CellEndFormat(Doc& d) {
  Save& v = d.save;
  SetCellAttributes(d, false);
  if ((v.cellAttrs & 0x1F) != 0) SendFontHeight(d);
  // CellStart sends justifications 1 to 3 without recording them in v.alignment, so both have to
  // be looked at to know whether left must be restored.
  if ((v.cellJustification >= 1 && v.cellJustification <= 3) || v.alignment != SO_ALIGN_LEFT) {
    v.alignment = SO_ALIGN_LEFT;
    d.out.SetParaAlign(SO_ALIGN_LEFT);
  }
  v.cellFormatOn = 0;
}

void ApplyCellStart(Doc& d, const TableCode& c) {
  Save& v = d.save;
  const uint16_t limit = ColumnLimit(v);
  // A column past the limit has no record; the cell then gets no span, and zero for whatever it
  // does not give itself.
  ColumnRecord* column = c.column < limit ? &v.columns[c.column] : nullptr;
  if (column != nullptr) {
    column->columnSpan = c.columnSpan;
    // rowSpan counts down the rows still covered. A cell spanning three rows leaves 3, then 2,
    // then 1, and only below 2 is the value of a new cell taken.
    if ((column->rowSpan & 0x3F) < 2) {
      column->rowSpan = c.rowSpan;
    } else {
      --column->rowSpan;
    }
  }
  v.cellAttrs = c.attributes;
  v.cellJustification = static_cast<uint16_t>(c.justification & 7);
  // Flag bits 2 and 1 say that the cell has its own attributes and its own justification; without
  // them those of the column apply.
  if ((c.flags & 2) == 0) v.cellAttrs = column != nullptr ? column->attributes : 0;
  if ((c.flags & 1) == 0) v.cellJustification = column != nullptr ? column->justification : 0;
  v.spanLeft = column != nullptr ? column->columnSpan & 0x3F : 0;
  CellStart(d, false);
}

void ApplyRow(Doc& d, const TableCode& c) {
  Save& v = d.save;
  v.rowHeightRule = c.heightRule;
  v.rowHeight = c.height;
  const uint16_t limit = ColumnLimit(v);
  // Columns the row does not describe keep the borders and shading of the row before.
  for (uint16_t i = 0; i < c.described && i < limit; ++i) {
    ColumnRecord& column = v.columns[i];
    const uint8_t e = c.edges[i];
    const uint8_t k = c.sides[i];
    // A sides byte of 0x49 gives shading, bottom border 1 and right border 1.
    column.shading = (k & 0x40) != 0 ? v.tableShading : 0;
    column.top = Border(e & 7);
    column.left = Border(e >> 3 & 7);
    column.bottom = Border(k & 7);
    column.right = Border(k >> 3 & 7);
  }
}

// One cell end of the span: true when a break stopped the read.
bool CellEnds(Doc& d, uint8_t step) {
  // A spanning cell gets one cell end for each column it covers. With a span of 3, spanLeft goes
  // 2, 1, 0, so three breaks are made, and the two columns passed take the row span and the column
  // spans 2 and 1, from which GiveRowInformation merges them. A spanLeft of 0 or 1 gives one end.
  Save& v = d.save;
  for (;;) {
    ++v.cellIndex;
    v.lineHasText = 0;
    d.state.horizontal = 0;
    if (v.spanLeft != 0) {
      --v.spanLeft;
      const uint16_t at = v.cellIndex;
      if (v.spanLeft > 0 && at >= 1 && at < ColumnLimit(v)) {
        v.columns[at].rowSpan = v.columns[at - 1].rowSpan;
        const uint8_t span = v.columns[at - 1].columnSpan;
        // A count of 0 is left alone, since subtracting would borrow from the high bits: 0x80
        // would become 0x7F.
        v.columns[at].columnSpan = (span & 0x3F) != 0 ? static_cast<uint8_t>(span - 1) : span;
      }
    }
    const bool more = v.spanLeft > 0;
    // While ends remain this same step is owed, and the lowered spanLeft in the save data tells a
    // later read how many.
    v.owedStep = more ? step : static_cast<uint8_t>(step + 1);
    if (d.out.Break(SO_BREAK_CELLEND)) return true;
    if (!more) return false;
  }
}

// Runs the steps of the code's sequence from `from`; true when a break
// stopped the read (the rest is owed).
bool RunSteps(Doc& d, const TableCode& c, uint8_t from) {
  Save& v = d.save;
  const Kind kind = KindOf(c.code, c.sub);
  const Sequence seq = SequenceOf(kind);
  const bool pageEnd = c.code == kPageEndTableCode;
  v.owedFunction = c.at;
  for (uint8_t i = from; i < seq.count; ++i) {
    v.owedSequence = static_cast<uint8_t>(kind);
    v.owedStep = static_cast<uint8_t>(i + 1);
    // The last step of each sequence makes no break, so nothing is owed once it begins.
    if (i + 1 == seq.count) {
      v.owedSequence = 0;
      v.owedStep = 0;
    }
    switch (seq.steps[i]) {
      case kCellEnds:
        if (CellEnds(d, i)) return true;
        break;
      case kCellEndFormat: CellEndFormat(d); break;
      case kApplyCellStart: ApplyCellStart(d, c); break;
      case kRowInformation: GiveRowInformation(d); break;
      case kApplyRow: ApplyRow(d, c); break;
      case kRowEnd:
        // The first row start has no row before it to end.
        if (v.rowsSoFar == 0) break;
        // Set before the break so that it is in the save data if the read stops there; kRowTail
        // clears it.
        if (pageEnd) v.pending = static_cast<uint8_t>(v.pending | kPendingPageBreak);
        v.cellIndex = 0;
        if (d.out.Break(SO_BREAK_ROWEND)) return true;
        break;
      case kRowTail:
        v.pending = static_cast<uint8_t>(v.pending & ~kPendingPageBreak);
        if (pageEnd && c.sub == 3) d.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
        d.state.tabsSent = false;
        ++v.rowsSoFar;
        v.lineHasText = 0;
        EndParagraph(d);
        break;
      case kLastRowEnd:
        v.pending = static_cast<uint8_t>(v.pending | kPendingTableEnd | (pageEnd ? kPendingPageBreak : 0));
        v.cellIndex = 0;
        if (d.out.Break(SO_BREAK_ROWEND)) return true;
        break;
      case kEndTable:
        v.rowsSoFar = 0;
        v.tableColumns = 0;
        v.pending = static_cast<uint8_t>(v.pending & ~(kPendingTableEnd | kPendingPageBreak));
        if (v.tableOpen > 0) {
          v.tableOpen = 0;
          d.out.EndTable();
        }
        break;
      case kTableParagraph:
        if (d.out.Break(SO_BREAK_PARAGRAPH)) return true;
        break;
      case kAfterTable:
        // RunTableCode has turned inTable off by now, so the stops sent below are placed for text
        // outside a table.
        v.alignment = v.savedAlignment;
        d.out.SetParaAlign(v.alignment);
        if (pageEnd) d.out.EmitSpecial(SO_SPECIAL_PAGEBREAK, SO_CLASS_TEXT);
        SendTabStops(d);
        break;
    }
  }
  return false;
}

}  // namespace

// Fills the state's TableCode and leaves the save data alone, so a code cut short has no effect.
// The caller sets c.at beforehand, and tableCodeRead afterwards if the result can be used again.
Handled ParseTableCode(Doc& d, int code, int sub, Body& b) {
  TableCode& c = d.state.tableCode;
  const uint32_t at = c.at;
  d.state.tableCodeRead = false;
  c = TableCode{};
  c.at = at;
  c.code = static_cast<uint8_t>(code);
  c.sub = static_cast<uint8_t>(sub);
  switch (KindOf(code, sub)) {
    case Kind::None: return Handled::Done;
    case Kind::TableEnd: return Handled::Done;
    case Kind::CellStart:
      if (!b.Need(12)) return Handled::Short;
      c.flags = static_cast<uint8_t>(b.Byte());
      c.column = static_cast<uint8_t>(b.Byte());
      c.columnSpan = static_cast<uint8_t>(b.Byte());
      c.rowSpan = static_cast<uint8_t>(b.Byte());
      b.Skip(4);
      c.attributes = b.Word();
      c.justification = b.Word();
      return Handled::Done;
    case Kind::RowStart: {
      if (!b.Need(4)) return Handled::Short;
      b.Skip(3);
      const uint32_t skipped = static_cast<uint32_t>(b.Byte()) & 0x7F;
      // Covers the skipped bytes, the height flags, the height word and the run byte.
      if (!b.Need(skipped + 4)) return Handled::Short;
      b.Skip(skipped);
      c.heightRule = (b.Byte() & 2) != 0 ? SO_ROWHEIGHT_ATLEAST : SO_ROWHEIGHT_EXACT;
      c.height = static_cast<uint16_t>(Twips(b.Word()));
      const int r = b.Byte();
      uint32_t run = static_cast<uint32_t>(r) & 0x7F;
      if (!b.Need(run)) return Handled::Short;
      // Without the high bit there is no list of edges, and described stays 0.
      if ((r & 0x80) == 0) {
        b.Skip(run);
        return Handled::Done;
      }
      uint32_t cell = 0;
      while (run >= 2) {
        const uint16_t w = b.Word();
        run -= 2;
        uint32_t covers = 1;
        uint8_t e = static_cast<uint8_t>(w & 0xFF);
        uint8_t k = static_cast<uint8_t>(w >> 8);
        // A word with the top bit set is a repeat: its low seven bits count columns and the next
        // two bytes hold their edges. 0x8003 followed by 9 and 9 describes three columns alike.
        if ((w & 0x8000) != 0) {
          if (run < 2) break;
          covers = w & 0x7F;
          e = static_cast<uint8_t>(b.Byte());
          k = static_cast<uint8_t>(b.Byte());
          run -= 2;
        }
        for (uint32_t i = 0; i < covers && cell < kMaxColumns; ++i, ++cell) {
          c.edges[cell] = e;
          c.sides[cell] = k;
        }
      }
      b.Skip(run);
      c.described = static_cast<uint8_t>(std::min<uint32_t>(cell, kMaxColumns));
      return Handled::Done;
    }
  }
  return Handled::Done;
}

bool RunTableCode(Doc& d) {
  Save& v = d.save;
  const TableCode& c = d.state.tableCode;
  const Kind kind = KindOf(c.code, c.sub);
  // Cells, rows and ends of no table begun are read past.
  if (kind == Kind::None || v.tableOpen == 0) return false;
  uint8_t from = 0;
  // Turned off before the steps, so it is already off in the save data if one of the breaks stops
  // the read.
  if (kind == Kind::TableEnd) v.inTable = 0;
  // The row start before column 0 has already ended the previous cell.
  if (kind == Kind::CellStart && c.column == 0) from = 2;
  if (kind == Kind::RowStart && v.rowsSoFar == 0) from = 3;
  return RunSteps(d, c, from);
}

bool RunOwedTableWork(Doc& d) {
  Save& v = d.save;
  const uint8_t sequence = v.owedSequence;
  const uint8_t step = v.owedStep;
  // Cleared first, so owed work that cannot be matched is dropped; RunSteps records anew what
  // remains.
  v.owedSequence = 0;
  v.owedStep = 0;
  if (sequence == 0) return false;
  sf::FilterStream* s = d.fs();
  if (v.owedFunction >= d.state.fileSize) return false;
  if (d.state.tableCodeRead && d.state.tableCode.at == v.owedFunction) {
    // The code is the one this document read last, as it was.
    const TableCode& c = d.state.tableCode;
    const Sequence seq = SequenceOf(KindOf(c.code, c.sub));
    if (static_cast<uint8_t>(KindOf(c.code, c.sub)) != sequence || step >= seq.count) return false;
    return RunSteps(d, c, step);
  }
  const uint32_t back = sf::FilterStreamTell(s);
  sf::FilterStreamSeek(s, static_cast<int32_t>(v.owedFunction), HOSTSEEK_SET);
  const int code = sf::FilterStreamGetByte(s);
  const int sub = sf::FilterStreamGetByte(s);
  const uint16_t length = sf::GetInstanceWordLittleEndian(s);
  d.state.tableCode.at = v.owedFunction;
  Body b(s, length);
  const bool parsed = (code == kTableCode || code == kPageEndTableCode) &&
                      ParseTableCode(d, code, sub, b) == Handled::Done && !b.cut();
  // Put back before the steps run, so the read goes on from where it stood and not from behind the
  // old code.
  sf::FilterStreamSeek(s, static_cast<int32_t>(back), HOSTSEEK_SET);
  d.state.tableCodeRead = parsed;
  const TableCode& c = d.state.tableCode;
  const Sequence seq = SequenceOf(KindOf(c.code, c.sub));
  // The code found must be of the kind recorded and the step must lie within its sequence;
  // otherwise nothing is run.
  if (!parsed || static_cast<uint8_t>(KindOf(c.code, c.sub)) != sequence || step >= seq.count) return false;
  return RunSteps(d, c, step);
}

void GiveRowInformation(Doc& d) {
  Save& v = d.save;
  const uint16_t columns = ColumnLimit(v);
  d.out.DefineRow(v.tableLeftEdge, v.rowHeight, v.rowHeightRule, v.cellGap, v.tableAlign, columns);
  bool mergesRight = false;
  for (uint16_t i = 0; i < columns; ++i) {
    ColumnRecord& column = v.columns[i];
    uint16_t merge = 0;
    if ((column.columnSpan & 0x3F) > 1) merge |= SO_MERGE_RIGHT;
    if ((column.rowSpan & 0x3F) > 1) merge |= SO_MERGE_BELOW;
    // rowsSoFar is still 1 when the first row is described, so that row cannot merge upwards. A
    // later cell with bit 0x80 also takes over the rightward merge of the cell above, from
    // previousSpan.
    if ((column.columnSpan & 0x80) != 0 && v.rowsSoFar > 1) {
      merge |= SO_MERGE_ABOVE;
      if ((column.previousSpan & 0x3F) > 1) merge |= SO_MERGE_RIGHT;
    }
    if (mergesRight) merge |= SO_MERGE_LEFT;
    mergesRight = (merge & SO_MERGE_RIGHT) != 0;
    SoCellFormat cell{};
    cell.width = column.width;
    cell.merge = merge;
    cell.shading = column.shading;
    cell.left = column.left;
    cell.right = column.right;
    cell.top = column.top;
    cell.bottom = column.bottom;
    d.out.DefineCell(cell);
    // Stored after its use above, so the next row sees this row's span.
    column.previousSpan = column.columnSpan;
  }
}

void ResendCellFormat(Doc& d) {
  // cellFormatOn is 0 between the end of one cell's format and the next cell start, when there is
  // nothing to repeat.
  if (d.save.inTable != 0 && d.save.cellFormatOn != 0) CellStart(d, true);
}

}  // namespace wp5
