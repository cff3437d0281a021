// Access databases of the early page format: every user table a database
// section of its own (its name, its fields with the widths and formats of
// its stored column properties, the date base), then its rows in page
// order. Everything is read page by page from the host file (pages.hpp);
// the FilterStream is only carried along.
//
// The file (pages of 2048 bytes, layout in pages.hpp):
//
//   page 3, word 12   the first catalogue page
//   page 4, word 12   the first column-catalogue page
//   catalogue row of a table (entry flags not 0): bytes 2, 7, 8 = 9, 0, 1;
//        word 4 the table-definition page (10 or more), whose word 12 is
//        the first data page; with W the row's first word, the name runs
//        from the row offset in the byte at W - 4 to the one at W - 5
//   column-catalogue row: word 4 the table-definition page of its table,
//        byte 8 the fixed place, byte 10 the bit or variable index, 11 the
//        length, 12 the type, 19 the property slot + 1, the name the
//        W - 26 bytes from 21
//   data row (entry flags 1; the first row of a page whatever its flags):
//        W at 0, byte 3 the number of variable values present; at the row
//        end E = o + W, read backwards, the presence bitmap (bit b in the
//        byte at E - 1 - b / 8), below it the variable values' offsets
//
// Place of a read (the SaveData), and who moves it:
//
//   recordsDelivered   rows of the current table delivered
//   pagesEntered       data pages entered in the current table: a chain
//                      that goes round ends once it has entered as many
//                      pages as the file has
//   catalogPage, catalogRowCount, catalogRow   where FindNextTable looks
//   columnPage, columnRow   the column-catalogue walk of Section
//   dataPage, dataRowCount, dataRow   the next row (EnterPage, Advance)
//   tableEnded         1 when the current table has no further row
//
//   opened (FindNextTable found the first table)
//     --Section--> fields, date base; EnterPage(first data page)
//     --Read: ReadRecord per row; Advance after each--> ...
//     --the table's last row: FindNextTable--> found: SO_BREAK_RECORD,
//       SO_BREAK_SECTION (and Section again); none: SO_BREAK_RECORD, then
//       SO_BREAK_EOF from Read
//
// A row's key is (data page << 16) | row index: a direct ReadRecord with it
// delivers that row again when it lies on the table's chain and the
// sequential read would deliver it; any other key gives every field empty.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "pages.hpp"
#include "sf/database/records.hpp"
#include "sf/frame.hpp"
#include "sf/openinfo.hpp"

namespace {

using mdbpages::kPageSize;
using mdbpages::Page;
using mdbpages::PageFile;
using mdbpages::Slot;
using mdbpages::TableData;

constexpr uint16_t kAccess = 1218;
constexpr uint32_t kDateBase = 2415019;
constexpr uint16_t kFirstDefinitionPage = 10;
constexpr uint8_t kFixedBase = 47;

enum ColumnType : uint8_t {
  kYesNo = 1,
  kByte = 2,
  kInteger = 3,
  kLong = 4,
  kCurrency = 5,
  kSingle = 6,
  kDouble = 7,
  kDateTime = 8,
  kText = 10,
  kMemo = 12,
};

// The system tables, compared by their whole names.
constexpr std::string_view kSystemTables[] = {"MSysMacros", "MSysDb",      "MSysQueries", "MSysACEs",
                                              "MSysIndexes", "MSysColumns", "MSysObjects", "MSysToolbars"};

#pragma pack(push, 1)
struct AccessSave {
  uint16_t recordsDelivered;
  uint16_t pagesEntered;
  uint16_t catalogPage;
  uint16_t catalogRowCount;
  uint16_t catalogRow;
  uint16_t columnPage;
  uint16_t columnRow;
  uint16_t dataPage;
  uint16_t dataRowCount;
  uint16_t dataRow;
  uint16_t tableEnded;
};
#pragma pack(pop)
static_assert(sizeof(AccessSave) == 22);

struct AccessState {
  sf::db::RecordFlags flags;
  PageFile pages;
  std::vector<uint16_t> catalogChain;  // the catalogue pages in chain order
  std::vector<uint16_t> columnChain;   // the column-catalogue pages
  // The page buffer: the current data page (held = its number, -1 none).
  int32_t held = -1;
  uint8_t data[kPageSize] = {};
  // The page of a direct read, which leaves the page buffer alone.
  uint8_t direct[kPageSize] = {};
  char text[kPageSize + 1] = {};
};

using Doc = sf::Doc<AccessSave, AccessState, TableData>;

// A row of a page: its offset o, its end E = o + W, both checked.
struct Row {
  uint32_t o = 0;
  uint32_t end = 0;
};

// The row at `r` when it lies within the page (its first word, at least
// the four bytes of its head, and no further than the page's end).
bool RowAt(Page page, uint16_t r, Row* row) {
  const uint32_t o = Page::OffsetOf(page.Entry(r));
  if (!Page::Inside(o, 4)) return false;
  const uint32_t w = page.Word(o);
  if (w < 4 || !Page::Inside(o, w)) return false;
  *row = {o, o + w};
  return true;
}

// The rows the table's read delivers: within the row count, within the
// page, no copy of an earlier entry, and flags exactly 1 (the first row of
// a page whatever its flags).
bool Delivered(Page page, uint16_t r) {
  if (r >= page.RowCount()) return false;
  if (r != 0 && Page::FlagsOf(page.Entry(r)) != 1) return false;
  Row row;
  return RowAt(page, r, &row) && page.FirstUse(r);
}

bool IsSystemTable(std::string_view name) {
  return std::find(std::begin(kSystemTables), std::end(kSystemTables), name) != std::end(kSystemTables);
}

// Text bytes of 32 or less are blanks.
void Blank(char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (static_cast<uint8_t>(text[i]) <= 32) text[i] = ' ';
  }
}

class Database {
 public:
  explicit Database(Doc& d) : d_(d), st_(d.state), t_(d.section) {}

  // ---- tables ----

  // From catalogRow of catalogPage on, the next catalogue row of a user
  // table: it becomes the current table (its name, pages, properties, the
  // place of its first row) and the catalogue place moves past it. False, with nothing changed,
  // when none is left.
  bool FindNextTable() {
    const auto& chain = st_.catalogChain;
    size_t index = static_cast<size_t>(std::find(chain.begin(), chain.end(), d_.save.catalogPage) - chain.begin());
    uint16_t row = d_.save.catalogRow;
    for (; index < chain.size(); ++index, row = 0) {
      const uint8_t* bytes = st_.pages.Get(chain[index]);
      if (bytes == nullptr) return false;
      const uint16_t count = Page(bytes).RowCount();
      for (uint16_t r = row; r < count; ++r) {
        // The page is asked for again: a table's definition page was read.
        const Page page(st_.pages.Get(chain[index]));
        TableRow found;
        if (!TableAt(page, r, chain[index], found)) continue;
        std::memcpy(t_.name, found.name, sizeof t_.name);
        t_.firstDataPage = found.firstDataPage;
        t_.definitionPage = found.definitionPage;
        t_.catalogRowPos = found.catalogRowPos;
        d_.save.catalogPage = chain[index];
        d_.save.catalogRowCount = count;
        d_.save.catalogRow = static_cast<uint16_t>(r + 1);
        mdbpages::ReadColumnProperties(st_.pages, chain, index, d_.save.catalogRow, t_);
        // Its columns and the place of its first row: the SaveData and
        // SectionData at the section's start are what a return to that
        // start gives back.
        WalkColumns(false);
        EnterTable();
        return true;
      }
    }
    return false;
  }

  // The catalogue row at `r` when it names a user table with data pages.
  struct TableRow {
    char name[mdbpages::kTableNameChars + 1] = {};
    uint16_t firstDataPage = 0;
    uint16_t definitionPage = 0;
    uint32_t catalogRowPos = 0;
  };
  bool TableAt(Page page, uint16_t r, uint16_t pageNumber, TableRow& t) {
    const uint16_t entry = page.Entry(r);
    if (Page::FlagsOf(entry) == 0 || !page.FirstUse(r)) return false;
    const uint32_t o = Page::OffsetOf(entry);
    if (!Page::Inside(o, 9)) return false;
    if (page.Byte(o + 2) != 9 || page.Byte(o + 7) != 0 || page.Byte(o + 8) != 1) return false;
    const uint16_t definition = page.Word(o + 4);
    if (definition < kFirstDefinitionPage) return false;
    // The name: from the offset in the byte at W - 4 to the one at W - 5.
    const uint32_t w = page.Word(o);
    if (w < 5 || !Page::Inside(o + w - 5, 2)) return false;
    const uint32_t from = page.Byte(o + w - 4);
    const uint32_t to = page.Byte(o + w - 5);
    uint32_t length = to > from ? std::min<uint32_t>(to - from, mdbpages::kTableNameChars) : 0;
    if (!Page::Inside(o + from, length)) length = 0;
    std::memcpy(t.name, page.bytes() + o + from, length);
    t.name[length] = '\0';
    if (IsSystemTable(std::string_view(t.name, length))) return false;
    const uint8_t* def = st_.pages.Get(definition);
    if (def == nullptr) return false;
    t.firstDataPage = Page(def).Word(12);
    if (t.firstDataPage == 0) return false;
    t.definitionPage = definition;
    t.catalogRowPos = uint32_t{pageNumber} * kPageSize + o;
    return true;
  }

  // ---- the field descriptions ----

  // The columns of the table from the column catalogue into the slots,
  // each described to the host when `describe`.
  void WalkColumns(bool describe) {
    if (describe) d_.out.BeginFields();
    t_.columnCount = 0;
    bool found = false;
    bool ended = false;
    d_.save.columnRow = 0;
    for (const uint16_t number : st_.columnChain) {
      d_.save.columnPage = number;
      const uint8_t* bytes = st_.pages.Get(number);
      if (bytes == nullptr) break;
      const Page page(bytes);
      const uint16_t count = page.RowCount();
      for (uint16_t r = 0; r < count; ++r) {
        d_.save.columnRow = r;
        const uint16_t entry = page.Entry(r);
        if (Page::FlagsOf(entry) == 0 || !page.FirstUse(r)) continue;
        const uint32_t o = Page::OffsetOf(entry);
        if (!Page::Inside(o, 21)) continue;
        if (page.Word(o + 4) != t_.definitionPage) {
          if (found) {
            ended = true;
            break;
          }
          continue;
        }
        found = true;
        if (t_.columnCount < mdbpages::kSlots) DefineColumn(page, o, describe);
      }
      if (ended) break;
    }
    if (describe) d_.out.EndFields();
  }

  void DefineColumn(Page page, uint32_t o, bool describe) {
    Slot& slot = t_.slots[t_.columnCount++];
    const uint8_t place = page.Byte(o + 8);
    const uint8_t bit = page.Byte(o + 10);
    slot.type = page.Byte(o + 12);
    slot.length = page.Byte(o + 11);
    slot.bit = bit;
    switch (slot.type) {
      case kByte: case kInteger: case kLong: case kCurrency: case kSingle: case kDouble:
        slot.location = static_cast<uint8_t>(place + kFixedBase);
        break;
      case kYesNo: slot.location = static_cast<uint8_t>(bit < 8 ? 1u << bit : 0u); break;
      case kDateTime: slot.location = bit < 0x80 ? static_cast<uint8_t>(place + kFixedBase) : bit; break;
      default: slot.location = bit; break;
    }
    if (!describe) return;
    const uint8_t named = page.Byte(o + 19);
    const Slot& props = t_.slots[named == 0 ? 0 : named - 1];

    SoFieldInfo info{};
    info.size = sizeof(SoFieldInfo);
    info.width = props.width;
    const uint32_t w = page.Word(o);
    uint32_t length = w > 26 ? std::min<uint32_t>(w - 26, mdbpages::kColumnNameChars) : 0;
    if (!Page::Inside(o + 21, length)) length = kPageSize - (o + 21);
    std::memcpy(info.name, page.bytes() + o + 21, length);
    info.name[length] = '\0';
    info.format = FormatOf(slot.type, slot.length, props);
    d_.out.DefineField(info);
  }

  static SoNumberFormat FormatOf(uint8_t type, uint8_t length, const Slot& props) {
    SoNumberFormat n{};
    n.align = SO_CELLALIGN_RIGHT;
    const bool named = props.display != -1;
    switch (type) {
      case kYesNo:
        n.storage = SO_STORAGE_LONG;
        n.display = SO_DISPLAY_BOOLEAN;
        break;
      case kByte: case kInteger: case kLong:
        n.storage = SO_STORAGE_LONG;
        if (named) Take(n, props);
        break;
      case kCurrency:
        // The amount in ten-thousandths, delivered as a real.
        n.storage = SO_STORAGE_DOUBLE;
        if (named) {
          Take(n, props);
        } else {
          n.display = SO_DISPLAY_CURRENCY;
          n.flags = 0xA8;
          n.decimals = 2;
        }
        break;
      case kSingle: case kDouble:
        n.storage = type == kSingle ? SO_STORAGE_FLOAT : SO_STORAGE_DOUBLE;
        if (named) {
          Take(n, props);
        } else {
          n.display = SO_DISPLAY_FIXED;
          n.flags = SO_FMTFLAG_THOUSANDS;
          n.decimals = props.decimals;
        }
        break;
      case kDateTime:
        n.storage = SO_STORAGE_DOUBLE;
        n.display = SO_DISPLAY_DATETIME;
        n.decimals = DateOrder(props);
        n.flags = props.display != -1 || props.flags != 0 ? props.flags : 0x2B4100;
        break;
      case kText: case kMemo:
        n.storage = type == kText ? SO_STORAGE_TEXT : SO_STORAGE_LONGTEXT;
        n.decimals = length;
        n.align = SO_CELLALIGN_LEFT;
        break;
      default:
        n = SoNumberFormat{};
        n.storage = SO_STORAGE_EMPTY;
        break;
    }
    return n;
  }

  static void Take(SoNumberFormat& n, const Slot& props) {
    n.display = static_cast<uint16_t>(props.display);
    n.flags = props.flags;
    n.decimals = props.decimals;
  }

  // The date order of a date/time field: the property's word; without one,
  // from the flags' high word (date and time, time only, date only).
  static uint16_t DateOrder(const Slot& props) {
    if (props.display != -1) return static_cast<uint16_t>(props.display);
    if (props.flags == 0) return 0x4688;
    const uint32_t high = props.flags >> 16;
    if ((high & 0xC) != 0) return (high & 0x1) != 0 ? 0x4688 : 0x1000;
    return 0x688;
  }

  // ---- the data-page chain ----

  // Enters the table's first data page.
  void EnterTable() {
    d_.save.recordsDelivered = 0;
    d_.save.pagesEntered = 0;
    d_.save.tableEnded = 0;
    d_.save.dataRow = 0;
    EnterPage(t_.firstDataPage);
  }

  // Enters page n of the chain and finds its first row to deliver, going
  // on along the chain past pages that deliver none; the table ends at a
  // link beyond the file, at the end of the chain, or once as many pages
  // were entered as the file has.
  void EnterPage(uint32_t n) {
    for (;;) {
      if (d_.save.pagesEntered >= st_.pages.count() || !LoadData(n)) {
        d_.save.tableEnded = 1;
        return;
      }
      ++d_.save.pagesEntered;
      d_.save.dataPage = static_cast<uint16_t>(n);
      const Page page(st_.data);
      d_.save.dataRowCount = page.RowCount();
      for (uint16_t r = 0; r < d_.save.dataRowCount; ++r) {
        if (Delivered(page, r)) {
          d_.save.dataRow = r;
          return;
        }
      }
      n = page.Next();
      if (n == 0) {
        d_.save.tableEnded = 1;
        return;
      }
    }
  }

  // After a row: the next row of the page, else the next page's first.
  void Advance() {
    const Page page(st_.data);
    for (uint32_t r = d_.save.dataRow + 1u; r < d_.save.dataRowCount; ++r) {
      if (Delivered(page, static_cast<uint16_t>(r))) {
        d_.save.dataRow = static_cast<uint16_t>(r);
        return;
      }
    }
    const uint16_t next = page.Next();
    if (next == 0) {
      d_.save.tableEnded = 1;
      return;
    }
    EnterPage(next);
  }

  // The page buffer holds page n afterwards (true), or nothing.
  bool LoadData(uint32_t n) {
    if (st_.held == static_cast<int32_t>(n)) return true;
    st_.held = -1;
    if (!st_.pages.Copy(n, st_.data)) return false;
    st_.held = static_cast<int32_t>(n);
    return true;
  }

  // True when page n is on the table's chain as the read walks it.
  bool OnChain(uint32_t n) {
    uint32_t p = t_.firstDataPage;
    for (uint32_t entered = 0; entered < st_.pages.count() && p != 0; ++entered) {
      if (p == n) return true;
      const uint8_t* bytes = st_.pages.Get(p);
      if (bytes == nullptr) return false;
      p = Page(bytes).Next();
    }
    return false;
  }

  // ---- rows ----

  int16_t ReadRecord(uint32_t key) {
    if (st_.flags.reading == 0) return ReadDirect(key);
    DeliverRow(Page(st_.data), d_.save.dataRow);
    Advance();
    ++d_.save.recordsDelivered;
    if (d_.save.tableEnded != 0 && FindNextTable()) {
      d_.out.BreakAnswer(SO_BREAK_RECORD, key);
      st_.flags.lastAnswer = d_.out.BreakAnswer(SO_BREAK_SECTION, 0);
      return st_.flags.lastAnswer;
    }
    return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
  }

  // A row by its key, the sequential place and the page buffer left alone.
  int16_t ReadDirect(uint32_t key) {
    const uint32_t number = key >> 16;
    const auto r = static_cast<uint16_t>(key & 0xFFFF);
    const bool present = number != 0 && OnChain(number) && st_.pages.Copy(number, st_.direct) &&
                         Delivered(Page(st_.direct), r);
    if (present) {
      DeliverRow(Page(st_.direct), r);
    } else {
      for (uint16_t i = 0; i < t_.columnCount; ++i) EmitEmpty(t_.slots[i]);
    }
    return sf::db::EndRecordWithBreak(d_.out, st_.flags, key);
  }

  void EmitEmpty(const Slot& s) {
    if (s.type == kMemo) {
      d_.out.EmitFieldText(nullptr, 0, 0);
    } else {
      d_.out.EmitField(nullptr);
    }
  }

  // The fixed places' end: the furthest byte of a fixed value.
  uint32_t FixedEnd() const {
    uint32_t end = 0;
    for (uint16_t i = 0; i < t_.columnCount; ++i) {
      const Slot& s = t_.slots[i];
      const uint32_t size = FixedSize(s);
      if (size != 0) end = std::max(end, uint32_t{s.location} + size);
    }
    return end;
  }

  static uint32_t FixedSize(const Slot& s) {
    switch (s.type) {
      case kByte: return 1;
      case kInteger: return 2;
      case kLong: case kSingle: return 4;
      case kCurrency: case kDouble: return 8;
      case kDateTime: return s.location < 0x80 ? 8 : 0;
      default: return 0;
    }
  }

  void DeliverRow(Page page, uint16_t r) {
    Row row;
    RowAt(page, r, &row);  // the caller checked it
    const Cursor c{page, row, static_cast<uint32_t>((page.Byte(row.o + 2) != 0 ? 2 : 1) + (page.Byte(row.o + 1) != 0 ? 1 : 0))};
    uint32_t wraps = 0;
    const uint32_t fixedEnd = FixedEnd();
    for (uint16_t i = 0; i < t_.columnCount; ++i) {
      const Slot& s = t_.slots[i];
      switch (s.type) {
        case kYesNo: {
          const int present = c.Bit(s.bit);
          const uint32_t v = present < 0 ? 0 : static_cast<uint32_t>(present) << (s.bit % 8);
          if (present < 0) {
            d_.out.EmitField(nullptr);
          } else {
            d_.out.EmitField(&v);
          }
          break;
        }
        case kByte: case kInteger: case kLong: case kCurrency: case kSingle: case kDouble:
          EmitFixed(c, s, s.location);
          break;
        case kDateTime:
          if (s.location < 0x80) {
            EmitFixed(c, s, s.location);
          } else {
            // The offset of a variable date lies below the bitmap.
            const int64_t at = int64_t{row.end} - c.h + s.location - 256;
            if (at <= int64_t{row.o} + fixedEnd || !c.In(static_cast<uint32_t>(at), 1)) {
              d_.out.EmitField(nullptr);
              break;
            }
            EmitNumber(c, s, row.o + page.Byte(static_cast<uint32_t>(at)) + 256 * wraps);
          }
          break;
        case kText: case kMemo: EmitVariable(c, s, wraps); break;
        default: d_.out.EmitField(nullptr); break;
      }
    }
  }

 private:
  // A row being delivered: its page, bounds and bitmap size h.
  struct Cursor {
    Page page;
    Row row;
    uint32_t h;
    bool In(uint32_t at, uint32_t n) const { return at >= row.o && at <= row.end && n <= row.end - at; }
    // The present bit b: 1 or 0, -1 when its byte lies outside the row.
    int Bit(uint8_t b) const {
      const int64_t at = int64_t{row.end} - 1 - b / 8;
      if (at < int64_t{row.o} || !In(static_cast<uint32_t>(at), 1)) return -1;
      return (page.Byte(static_cast<uint32_t>(at)) >> (b % 8)) & 1;
    }
  };

  void EmitFixed(const Cursor& c, const Slot& s, uint8_t location) {
    if (c.Bit(s.bit) != 1 || ((s.type == kSingle || s.type == kDouble) && c.page.Byte(c.row.o + 2) == 0)) {
      d_.out.EmitField(nullptr);
      return;
    }
    EmitNumber(c, s, c.row.o + location);
  }

  // The value of a numeric column at `at`, empty when it does not fit.
  void EmitNumber(const Cursor& c, const Slot& s, uint32_t at) {
    const uint32_t size = s.type == kDateTime ? 8 : FixedSize(s);
    if (!c.In(at, size)) {
      d_.out.EmitField(nullptr);
      return;
    }
    const uint8_t* b = c.page.bytes() + at;
    uint64_t raw = 0;
    for (uint32_t i = size; i-- > 0;) raw = (raw << 8) | b[i];
    switch (s.type) {
      case kByte:
      case kLong: {
        const auto v = static_cast<int32_t>(static_cast<uint32_t>(raw));
        d_.out.EmitField(&v);
        return;
      }
      case kInteger: {
        const int32_t v = static_cast<int16_t>(static_cast<uint16_t>(raw));
        d_.out.EmitField(&v);
        return;
      }
      case kCurrency: {
        const double v = static_cast<double>(static_cast<int64_t>(raw)) / 10000.0;
        d_.out.EmitField(&v);
        return;
      }
      default:
        // Single, double and date/time: the bytes as they are.
        d_.out.EmitField(b);
        return;
    }
  }

  // A text or memo: its start and end offsets below the bitmap; an end
  // before its start has wrapped past 256, and so have the later values.
  void EmitVariable(const Cursor& c, const Slot& s, uint32_t& wraps) {
    const int64_t at = int64_t{c.row.end} - (256 - s.location) - c.h;
    if (at - 1 < int64_t{c.row.o} || !c.In(static_cast<uint32_t>(at - 1), 2)) {
      EmitEmpty(s);
      return;
    }
    const uint32_t start = c.page.Byte(static_cast<uint32_t>(at));
    const uint32_t end = c.page.Byte(static_cast<uint32_t>(at - 1));
    const uint32_t before = wraps;
    // Fewer variable values present than this one's index: none.
    int32_t length = 0;
    if (c.page.Byte(c.row.o + 3) >= 256 - s.location) {
      length = static_cast<int32_t>(end) - static_cast<int32_t>(start);
      if (length < 0) {
        length += 256;
        ++wraps;
      }
    }
    const uint32_t from = c.row.o + start + 256 * before;
    if (s.type == kText) {
      if (length == 0) {
        d_.out.EmitField("");
        return;
      }
      if (!c.In(from, static_cast<uint32_t>(length))) {
        d_.out.EmitField(nullptr);
        return;
      }
      std::memcpy(st_.text, c.page.bytes() + from, static_cast<size_t>(length));
      Blank(st_.text, static_cast<size_t>(length));
      st_.text[length] = '\0';
      d_.out.EmitField(st_.text);
      return;
    }
    EmitMemo(c, from + 4, length > 4 ? static_cast<uint32_t>(length - 4) : 0);
  }

  // A memo at p of n bytes: inline after the bytes 0 0 0 0x80, else a
  // reference (row index at p, page word at p + 1) to a row of another
  // page whose text begins 10 bytes in.
  void EmitMemo(const Cursor& c, uint32_t p, uint32_t n) {
    if (n == 0 || !c.In(p - 4, 4)) {
      EmitLongText(nullptr, 0);
      return;
    }
    const uint8_t* b = c.page.bytes();
    if (b[p - 4] == 0 && b[p - 3] == 0 && b[p - 2] == 0 && b[p - 1] == 0x80) {
      if (!c.In(p, n)) {
        EmitLongText(nullptr, 0);
        return;
      }
      EmitLongText(b + p, n);
      return;
    }
    if (!c.In(p, 3)) {
      EmitLongText(nullptr, 0);
      return;
    }
    const uint8_t* other = st_.pages.Get(c.page.Word(p + 1));
    if (other == nullptr) {
      EmitLongText(nullptr, 0);
      return;
    }
    const Page there(other);
    const uint8_t r = b[p];
    const uint16_t entry = there.Entry(r);
    const uint32_t o = Page::OffsetOf(entry);
    if (r >= there.RowCount() || Page::FlagsOf(entry) == 0 || !Page::Inside(o, 2)) {
      EmitLongText(nullptr, 0);
      return;
    }
    const uint32_t w = there.Word(o);
    const uint32_t length = w > 10 ? w - 10 : 0;
    if (!Page::Inside(o + 10, length)) {
      EmitLongText(nullptr, 0);
      return;
    }
    EmitLongText(other + o + 10, length);
  }

  void EmitLongText(const uint8_t* chars, uint32_t n) {
    if (chars == nullptr || n == 0) {
      sf::db::EmitLongText(d_.out, nullptr, 0);
      return;
    }
    std::memcpy(st_.text, chars, n);
    Blank(st_.text, n);
    sf::db::EmitLongText(d_.out, st_.text, n);
  }

  Doc& d_;
  AccessState& st_;
  TableData& t_;
};

struct AccessTraits {
  static constexpr uint16_t kSaveDataSize = 22;
  static constexpr uint16_t kPrivateDataSize = 6083;
  static constexpr uint16_t kValue3 = 377;
  static constexpr uint16_t kValue10 = 0;
  static constexpr sf::StreamMode kStreamMode = sf::StreamMode::Buffered;
  static constexpr sf::TellKind kTell = sf::TellKind::KeepsNothing;
  static constexpr int kSlots = 64;
  static constexpr sf::FileType kFileTypes[] = {{kAccess, FILECLASS_DATABASE, "Microsoft Access", CHARSET_ANSI}};
  static constexpr char kBuildDate[] = "Dec 20 1994";
  static constexpr char kBuildTime[] = "10:27:13";
  using SaveData = AccessSave;
  using SectionData = TableData;
  using State = AccessState;

  static int16_t Open(Doc& d, uint16_t fileId, const char* /*path*/, OpenInfo* info) {
    if (fileId != kAccess) return -2;
    sf::FillOpenInfo<AccessTraits>(info, fileId, CHARSET_ANSI);
    AccessState& st = d.state;
    st.flags = {};
    st.held = -1;
    d.save = AccessSave{};
    d.section = TableData{};
    HostFile* file = d.fs()->hostFile;
    uint32_t size = 0;
    if (sf::HostFileSeek(file, 0, HOSTSEEK_END) == 0) {
      const uint32_t told = sf::HostFileTell(file);
      if (told != sf::kHostFileTellFailed) size = told;
    }
    st.pages.Reset(file, size);
    const uint8_t* four = st.pages.Get(4);
    const uint16_t firstColumns = four == nullptr ? 0 : Page(four).Next();
    const uint8_t* three = st.pages.Get(3);
    const uint16_t firstCatalog = three == nullptr ? 0 : Page(three).Next();
    st.columnChain = mdbpages::WalkChain(st.pages, firstColumns);
    st.catalogChain = mdbpages::WalkChain(st.pages, firstCatalog);
    if (st.catalogChain.empty()) return -3;
    d.save.catalogPage = st.catalogChain.front();
    d.save.catalogRowCount = Page(st.pages.Get(d.save.catalogPage)).RowCount();
    for (Slot& s : d.section.slots) mdbpages::ClearProperties(s);
    return Database(d).FindNextTable() ? 0 : -3;
  }

  static int16_t Section(Doc& d) {
    d.out.SetSectionType(SO_SECTION_DATABASE);
    d.out.SetSectionName(d.section.name);
    Database db(d);
    db.WalkColumns(true);
    d.out.SetDateBase(kDateBase, 0);
    db.EnterTable();
    return 0;
  }

  static int16_t Read(Doc& d) {
    Database db(d);
    AccessState& st = d.state;
    if (d.save.tableEnded == 0) {
      if (db.LoadData(d.save.dataPage)) {
        d.save.dataRowCount = Page(st.data).RowCount();
      } else {
        d.save.tableEnded = 1;
      }
    }
    st.flags.reading = 1;
    st.flags.lastAnswer = 0;
    while (st.flags.lastAnswer == 0) {
      if (d.save.tableEnded != 0) {
        // A table without a further row (an empty one, or after its last
        // row's break): the next table's section, or the end.
        if (db.FindNextTable()) {
          st.flags.lastAnswer = d.out.BreakAnswer(SO_BREAK_SECTION, 0);
        } else {
          st.flags.lastAnswer = d.out.BreakAnswer(SO_BREAK_EOF, 0);
        }
        break;
      }
      db.ReadRecord((uint32_t{d.save.dataPage} << 16) | d.save.dataRow);
    }
    st.flags.reading = 0;
    return 0;
  }

  static int16_t ReadRecord(Doc& d, uint32_t key) { return Database(d).ReadRecord(key); }

  // The SaveData holds the place: the current data page back in the buffer.
  static int16_t Seek(Doc& d) { return Database(d).LoadData(d.save.dataPage) ? 0 : -1; }
};

}  // namespace

SF_DEFINE_FILTER(AccessTraits)
