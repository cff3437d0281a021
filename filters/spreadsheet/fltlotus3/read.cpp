// Lotus release 3 to 5 worksheets: the sheet sections (description and
// the walk over the cell positions) and the chart sections.
#include <algorithm>
#include <cstring>
#include <optional>

#include "chart.hpp"
#include "lotus3.hpp"
#include "sheet/sheet.hpp"

namespace lotus3 {

using sheet::ColumnRange;

namespace {

// ---- section description ----

// The text of the first 0x1B 14000 record naming the sheet, else its
// letters.
void SheetName(State& s, uint16_t sheetNumber, char* name, size_t size) {
  std::memset(name, 0, size);
  Reader& r = s.reader;
  Header h;
  if (sheetNumber < kSheets && s.namePosition[sheetNumber] >= 0 &&
      r.Seek(static_cast<uint32_t>(s.namePosition[sheetNumber])) && r.ReadHeader(h)) {
    uint8_t body[4 + 64] = {};
    const uint32_t n = std::min<uint32_t>(h.length, sizeof body);
    r.ReadBody(h, body, n);
    size_t out = 0;
    for (uint32_t i = 4; i < n && body[i] != 0 && out + 1 < size; ++i) {
      const uint8_t c = body[i];
      if (c < 0x20) continue;
      name[out++] = static_cast<char>(c >= 0x80 ? Table1(c) : c);
    }
    if (out > 0) return;
  }
  sheet::ColumnLetters(sheetNumber, name);
}

// Column widths from the window records: the first one of this sheet,
// looked for from where the previous sheet's search stopped (from the
// first window record for every sheet when the BOF asks for it).
void ColumnWidths(State& s, uint16_t sheetNumber, std::array<uint8_t, kColumns>& widths) {
  widths.fill(s.defaultWidth[sheetNumber]);
  const int32_t from = (s.flags & 0x04) != 0 ? s.firstWindow : s.windowCursor;
  if (from < 0) return;
  Reader& r = s.reader;
  Header h;
  uint8_t body[516];
  int32_t cursor = -1;
  r.Seek(static_cast<uint32_t>(from));
  while (r.ReadHeader(h)) {
    if (h.type != kWindowRecord) break;  // cursor cleared: later sheets find none
    if (h.length <= 5) {
      cursor = static_cast<int32_t>(std::min<uint32_t>(h.End(), INT32_MAX));
      r.Seek(h.End());
      continue;
    }
    const uint32_t n = std::min<uint32_t>(h.length, sizeof body);
    r.ReadBody(h, body, n);
    if (body[0] > sheetNumber) {
      cursor = static_cast<int32_t>(h.start);
      break;
    }
    cursor = static_cast<int32_t>(std::min<uint32_t>(h.End(), INT32_MAX));
    if (body[0] < sheetNumber) continue;
    const uint32_t pairs = std::min<uint32_t>((n - 4) / 2, kColumns);
    for (uint32_t i = 0; i < pairs; ++i) {
      const uint8_t width = body[4 + 2 * i + 1];
      widths[body[4 + 2 * i]] = width == 0 ? uint8_t{1} : width;
    }
    break;
  }
  if ((s.flags & 0x04) == 0) s.windowCursor = cursor;
}

void DescribeColumns(Doc& d) {
  State& s = d.state;
  const uint16_t sheetNumber = d.save.sheet;
  std::array<uint8_t, kColumns> widths{};
  ColumnWidths(s, sheetNumber, widths);
  d.out.BeginColumns();
  const uint16_t last = s.LastColumnOf(sheetNumber);
  for (uint16_t column = 0; column <= last && column < kColumns; ++column) {
    SoColumnInfo info{};
    info.size = sizeof info;
    info.width = widths[column];
    sheet::ColumnLetters(column, info.title);
    d.out.DefineColumn(info);
  }
  d.out.EndColumns();
}

int16_t SheetSection(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  d.out.SetSectionType(SO_SECTION_SHEET);
  char name[32];
  SheetName(s, v.sheet, name, sizeof name);
  d.out.SetSectionName(name);
  d.out.SetDateBase(2415020, 1);
  DescribeColumns(d);
  if (!s.indexBuilt) BuildRowIndex(d);
  s.reader.Seek(v.position);
  return 0;
}

// ---- charts ----

// The chart section of the chart the SaveData names (its next-chart word
// holds the chart being read; it goes up when the section ends).
int16_t ChartSection(Doc& d) {
  d.out.SetSectionType(SO_SECTION_VECTOR);
  d.save.chartStep = kStepAxes;
  SetUpChartSection(d);
  return 0;
}

// The drawing goes on while it is not complete; a stop at one of its
// breaks returns, and the next read continues it.
int16_t ChartRead(Doc& d) {
  Save& v = d.save;
  if (v.chartStep <= kStepLabels && ChartDone(d) != 0) return 0;
  if (uint32_t{v.nextChart} + 1 < v.charts) {
    ++v.nextChart;
    v.chartStep = kStepAxes;
    d.out.Break(SO_BREAK_SECTION);
  } else {
    d.out.Break(SO_BREAK_EOF);
  }
  return 0;
}

// ---- the walk ----

// Finds the first cell record of the current sheet at or after the
// position within the range, from the reader's place, and leaves the
// reader on it. -1 when there is none: a cell of a later sheet (the reader
// stays on it), the end of the cells, or a cell beyond the positions a
// sheet may cover.
int FindNextCell(Doc& d, ColumnRange range) {
  State& s = d.state;
  Save& v = d.save;
  Reader& r = s.reader;
  const uint32_t columns = uint32_t{s.LastColumnOf(v.sheet)} + 1;
  Header h;
  while (r.ReadHeader(h)) {
    if (h.type == kEof) {
      r.Seek(h.start);
      return -1;
    }
    if (!IsCellRecord(h.type) || h.length < 4) {
      r.Seek(h.End());
      continue;
    }
    int b[4];
    for (int& x : b) x = r.Byte();
    if (b[3] < 0) return -1;
    const uint16_t row = static_cast<uint16_t>(b[0] | (b[1] << 8));
    const uint16_t sheetNumber = static_cast<uint16_t>(b[2]);
    const uint16_t column = static_cast<uint16_t>(b[3]);
    if (sheetNumber > v.sheet) {
      r.Seek(h.start);
      return -1;
    }
    if (sheetNumber == v.sheet && column <= range.last &&
        ((row == v.row && column >= v.column) || (row > v.row && column >= range.first))) {
      r.Seek(h.start);
      if ((uint64_t{row} + 1) * columns > s.positionsPerSheet) return -1;
      v.foundRow = row;
      v.foundColumn = column;
      return 0;
    }
    r.Seek(h.End());
  }
  return -1;
}

int16_t EndSheet(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  uint16_t code = SO_BREAK_EOF;
  if (v.sheet < s.lastSheet) {
    ++v.sheet;
    v.row = 0;
    v.column = 0;
    v.foundColumn = kNoCell;
    v.linearRow = s.sheetStart[v.sheet];
    code = SO_BREAK_SECTION;
  } else if (v.charts > 0) {
    v.kind = kChartKind;
    v.nextChart = 0;
    v.chartStep = 0;
    code = SO_BREAK_SECTION;
  }
  v.position = s.reader.Tell();
  d.out.Break(code);
  return 0;
}

void Advance(Doc& d, uint16_t lastColumn) {
  Save& v = d.save;
  if (++v.column > lastColumn) {
    v.column = 0;
    ++v.row;
    ++v.linearRow;
    LoadRowFormats(d);
  }
}

int16_t SheetRead(Doc& d) {
  State& s = d.state;
  Save& v = d.save;
  uint16_t first = 0;
  uint16_t last = 0;
  d.out.GetColumnRange(first, last);
  if (s.indexExists && v.block != kNoBlock && d.out.LoadIndexBlock(v.block, s.block) != 0) v.block = kNoBlock;
  LoadRowFormats(d);
  const uint16_t lastColumn = s.LastColumnOf(v.sheet);
  const std::optional<ColumnRange> range = sheet::ClampHostRange(first, last, lastColumn);
  if (!range) return EndSheet(d);
  for (;;) {
    if (v.column >= range->first && v.column <= range->last) {
      const bool behind = v.foundColumn == kNoCell || v.foundColumn < range->first ||
                          v.foundColumn > range->last || v.row > v.foundRow ||
                          (v.row == v.foundRow && v.column > v.foundColumn);
      if (behind && FindNextCell(d, *range) < 0) return EndSheet(d);
      if (v.row == v.foundRow && v.column == v.foundColumn) {
        ReadCell(d);
      } else {
        const SoValueCell cell = sheet::EmptyCell();
        d.out.EmitCell(cell);
      }
      Advance(d, lastColumn);
      if (d.out.Break(SO_BREAK_CELL)) {
        v.position = s.reader.Tell();
        return 0;
      }
    } else {
      Advance(d, lastColumn);
    }
  }
}

}  // namespace

int16_t Section(Doc& d) { return d.save.kind == kChartKind ? ChartSection(d) : SheetSection(d); }

int16_t Read(Doc& d) { return d.save.kind == kChartKind ? ChartRead(d) : SheetRead(d); }

}  // namespace lotus3
