// Lotus 1-2-3 for OS/2 worksheets and chart files: the plug-in's
// description, its sections and the read's sequencing.
#include <algorithm>
#include <cstring>

#include "chart.hpp"
#include "lotusos2.hpp"
#include "sf/platform.h"
#include "sheet/sheet.hpp"

namespace lotusos2 {

namespace {

// The walk of a sheet covers at most max(floor, per byte x document size)
// positions in the host's default range, so that a few far-apart cells
// cannot turn a small file into millions of empty cells.
constexpr uint32_t kPositionFloor = 25000;
constexpr uint32_t kPositionsPerByte = 2;

void DefineColumn(Doc& d, uint32_t column, int32_t thousandths) {
  SoColumnInfo c{};
  c.size = sizeof c;
  // Rounds to the nearest whole width: 8000 gives 8, 8500 gives 9 and 5333 gives 5.
  c.width = (thousandths + 500) / 1000;
  sheet::ColumnLetters(column, c.title);
  d.out.DefineColumn(c);
}

int32_t Scaled(int32_t width, uint8_t flag) {
  // A flag of 0 takes two thirds, so 12000 becomes 8000; the product is formed in 64 bits because
  // doubling a width from the file could overflow 32.
  return flag == 0 ? static_cast<int32_t>(int64_t{width} * 2 / 3) : width;
}

// The column list from the layout records (every column gets width 8
// without them), then the sheet information.
void ColumnList(Doc& d) {
  Save& v = d.save;
  State& s = d.state;
  const uint32_t kept = Tell(d);
  s.defaultWidth = 8000;
  v.sheetDefaultWidth = -1;
  v.sheetDefaultWidth2 = -1;
  v.sheetDefaultBytes[0] = v.sheetDefaultBytes[1] = 0xFF;
  // With -1 for a sheet without columns, the loops below define nothing and the column count comes
  // out as 0.
  const int32_t lastColumn = v.lastColumn == kNoColumn ? -1 : int32_t{v.lastColumn};
  // The first column not yet sent. Columns go out once each and in ascending order, so a layout
  // record for a column below it has no effect.
  int32_t next = 0;
  // Evaluated at each call, so a default met in the records counts for the columns defined after
  // it.
  auto defaultWidth = [&] { return v.sheetDefaultWidth != -1 ? v.sheetDefaultWidth : s.defaultWidth; };
  d.out.BeginColumns();
  if (s.p030F != kNone) {
    Seek(d, s.p030F);
    Header h;
    while (ReadHeader(d, h) && h.type != kEndOfSheets) {
      if (h.type != kSheetLayout) {
        ReadBody(d, h, 0);
        continue;
      }
      const uint8_t* b = ReadBody(d, h, 44);
      switch (b[0]) {
        case 11:
          s.defaultBytes[0] = b[15];
          s.defaultBytes[1] = b[16];
          s.defaultWidth = static_cast<int32_t>(LongAt(b + 25));
          s.defaultWidth2 = static_cast<int32_t>(LongAt(b + 29));
          s.defaultWidth = Scaled(s.defaultWidth, b[33]);
          break;
        case 1: {
          if (static_cast<uint16_t>(WordAt(b + 9) - 1) != v.currentSheet) break;
          const int32_t column = static_cast<uint16_t>(WordAt(b + 11) - 1);
          // Fills the gap before the record's column: with next at 0 and a record for column 3,
          // columns 0 to 2 get the default and 3 its own width.
          for (; next < column && next <= lastColumn; ++next) DefineColumn(d, static_cast<uint32_t>(next), defaultWidth());
          if (column == next && column <= lastColumn) {
            int32_t width = static_cast<int32_t>(LongAt(b + 15));
            if (width < 0) width = defaultWidth();
            DefineColumn(d, static_cast<uint32_t>(next++), Scaled(width, b[20]));
          }
          break;
        }
        case 8:
          if (static_cast<uint16_t>(WordAt(b + 9) - 1) != v.currentSheet) break;
          v.sheetDefaultBytes[0] = b[15];
          v.sheetDefaultBytes[1] = b[16];
          v.sheetDefaultWidth = Scaled(static_cast<int32_t>(LongAt(b + 35)), b[43]);
          v.sheetDefaultWidth2 = static_cast<int32_t>(LongAt(b + 39));
          break;
        default: break;
      }
    }
  }
  for (; next <= lastColumn; ++next) DefineColumn(d, static_cast<uint32_t>(next), 8000);
  d.out.EndColumns();
  const uint32_t columns = static_cast<uint32_t>(lastColumn + 1);
  const uint32_t budget = std::max(kPositionFloor, kPositionsPerByte * s.dataSize);
  uint32_t rows = uint32_t{v.lastRow} + 1;
  // Cuts the rows to the budget. A file of 20000 bytes has 40000 positions, so 100 columns leave
  // 400 rows even if the last row is further down. The test above keeps a sheet without columns
  // from dividing by zero.
  if (columns > 0) rows = std::clamp<uint32_t>(budget / columns, 1, rows);
  SoSheetInfo info{};
  info.size = sizeof info;
  info.rows = rows;
  info.one = 1;
  d.out.SetSheetInfo(info);
  Seek(d, kept);
}

// Where each column of the current sheet begins, its last row and column.
void ScanSheet(Doc& d) {
  Save& v = d.save;
  State& s = d.state;
  // The starts belong to the current sheet alone, so those of the sheet before must go first.
  s.columnStarts.fill(kNone);
  v.lastRow = 0;
  uint32_t next = 0;
  const uint32_t start = v.currentSheet < 256 ? s.sheetStarts[v.currentSheet] : kNone;
  if (start != kNone) {
    const uint32_t kept = Tell(d);
    Seek(d, start);
    Header h;
    while (ReadHeader(d, h) && h.type != kEndOfSheets) {
      if (!IsCellRecord(h.type)) {
        ReadBody(d, h, 0);
        continue;
      }
      const Address a = AddressAt(ReadBody(d, h, 6));
      // Cells are ordered by sheet, so the first one of another sheet ends the scan. A sheet
      // without cells, whose start is a later sheet's record, stops here at once.
      if (a.sheet != v.currentSheet) break;
      if (a.row != 0xFFFF && a.row > v.lastRow) v.lastRow = a.row;
      if (a.column >= next && a.column != 0xFFFF) {
        // An empty column takes the start of the next filled one. With cells in B and E, columns A
        // and B get B's first record, and C, D and E get E's.
        for (; next <= a.column && next < 256; ++next) s.columnStarts[next] = h.start;
        // Columns past 255 have no entry; next stops at 256, so the last column is at most 255 and
        // fits columnPositions.
        if (next <= a.column) next = 256;
      }
    }
    Seek(d, kept);
  }
  s.lastColumn = next == 0 ? kNoColumn : static_cast<uint16_t>(next - 1);
  if (s.allColumns == 0 && next > 0) s.lastColumn = 0;
  v.lastColumn = s.lastColumn;
}

int16_t SheetSection(Doc& d) {
  Save& v = d.save;
  State& s = d.state;
  d.out.SetSectionType(SO_SECTION_SHEET);
  char name[4] = {};
  sheet::ColumnLetters(v.currentSheet, name);
  d.out.SetSectionName(name);
  d.out.SetDateBase(2415019, 0);
  // The scan has to come before the column list, which needs lastColumn and lastRow.
  ScanSheet(d);
  ColumnList(d);
  v.currentColumn = 0;
  v.currentRow = kBeforeFirst;
  std::fill(std::begin(v.columnPositions), std::end(v.columnPositions), kNone);
  if (v.lastColumn != kNoColumn) {
    // Entries past the last column stay kNone.
    for (uint32_t c = 0; c <= v.lastColumn; ++c) v.columnPositions[c] = s.columnStarts[c];
  }
  const uint32_t start = v.currentSheet < 256 ? s.sheetStarts[v.currentSheet] : kNone;
  v.readPosition = start == kNone ? 0 : start;
  return 0;
}

}  // namespace

int16_t Section(Doc& d) { return d.save.sectionType == kChartSection ? ChartSection(d) : SheetSection(d); }

int16_t Read(Doc& d) { return d.save.sectionType == kChartSection ? ReadChart(d) : ReadSheet(d); }

}  // namespace lotusos2

namespace {

struct LotusOs2Traits {
  // Has to equal sizeof(Save), which the header asserts to be 1067; a field added to Save changes
  // both.
  static constexpr uint16_t kSaveDataSize = 1067;
  static constexpr uint16_t kPrivateDataSize = 13635;
  static constexpr uint16_t kValue3 = 486;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr sf::TellKind kTell = sf::TellKind::KeepsNothing;
  static constexpr int kSlots = 64;
  static constexpr const auto& kFileTypes = lotusos2::kFileTypes;
  static constexpr char kBuildDate[] = "Mar  9 1995";
  static constexpr char kBuildTime[] = "11:18:15";
  using SaveData = lotusos2::Save;
  using SectionData = lotusos2::ChartDescription;
  using State = lotusos2::State;

  static int16_t Open(lotusos2::Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    return lotusos2::Open(d, fileId, info);
  }
  static int16_t Section(lotusos2::Doc& d) { return lotusos2::Section(d); }
  static int16_t Read(lotusos2::Doc& d) { return lotusos2::Read(d); }
};

}  // namespace

SF_DEFINE_FILTER(LotusOs2Traits)
