// Builds Access databases of the early page format for the tests, the
// fixtures and the benchmark: catalogue, column catalogue, stored column
// properties (inline or on a page of their own), table-definition pages and
// chained data pages, memos inline and on a memo page.
//
// Pages: 0 the header, 3 and 4 naming the catalogue (5) and the column
// catalogue (6), 7 the memo page, 8 the property data page, then a
// table-definition page per table from 10, then the data pages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mdbtest {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kPage = 2048;

// The little-endian word at `at`.
inline uint32_t WordOf(const Bytes& b, size_t at) { return static_cast<uint32_t>(b[at] | (b[at + 1] << 8)); }

enum Type : uint8_t {
  kYesNo = 1, kByte = 2, kInteger = 3, kLong = 4, kCurrency = 5, kSingle = 6, kDouble = 7,
  kDateTime = 8, kBinary = 9, kText = 10, kOle = 11, kMemo = 12,
};

// The kind says which member holds the value: i for Int, d for Real, s for text and memos. DataRow
// goes by the column's type and does not convert, so a Real cell in a kLong column is stored as 0,
// as is an Int cell in a kDouble one.
struct Cell {
  enum Kind { Null, Int, Real, Text, MemoHere, MemoElsewhere } kind = Null;
  int64_t i = 0;
  double d = 0;
  std::string s;
};
inline Cell Int(int64_t v) { return {Cell::Int, v, 0, {}}; }
inline Cell Real(double v) { return {Cell::Real, 0, v, {}}; }
inline Cell Txt(std::string v) { return {Cell::Text, 0, 0, std::move(v)}; }
inline Cell MemoHere(std::string v) { return {Cell::MemoHere, 0, 0, std::move(v)}; }
inline Cell MemoThere(std::string v) { return {Cell::MemoElsewhere, 0, 0, std::move(v)}; }
inline Cell None() { return {}; }

struct Column {
  std::string name;
  uint8_t type;
  uint8_t length = 0;        // the text length; for the other types their size
  int propertySlot = -1;     // byte 19 = slot + 1 (-1: the column's index; -2: byte 19 is 0)
};

struct Property {
  uint16_t column = 0;
  uint16_t twips = 0;        // 0: no width tag
  int decimals = -1;         // -1: no decimals tag
  std::string format;        // empty: no format part
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  // A row may have fewer cells than there are columns; the rest are written as null.
  std::vector<std::vector<Cell>> rows;
  // An upper limit only: a page is also closed when the next row does not fit.
  size_t rowsPerPage = 1000;
  std::vector<Property> properties;
  bool hasProperties = true;
  bool propertiesElsewhere = false;
};

// Where the written database put things, for tests that damage it.
struct Layout {
  // In chain order: the first is the page the table's definition page names, and each links to the
  // next.
  std::vector<std::vector<uint32_t>> dataPages;  // per table
  std::vector<uint32_t> definitionPages;
};

// Fill in tables, call Write, then read layout. The pages grow in file_, and AddRow places each
// row in them, taking a page's row count from the page itself and its free space from tops_.
class Writer {
 public:
  std::vector<Table> tables;
  std::vector<std::string> systemTables = {"MSysObjects", "MSysColumns"};
  Layout layout;

  Bytes Write() {
    layout = {};
    // Eleven pages are 0 to 10: the fixed ones and the first definition page. Write starts layout,
    // file and tops afresh, so it can be called again after the tables change.
    file_.assign(11 * kPage, 0);
    const char kHeader[] = "\x00\x01\x00\x00Standard Jet DB";
    // The text holds zero bytes, the first of them at its start, so the length comes from sizeof;
    // that also counts the closing zero, 20 bytes in all.
    std::memcpy(file_.data(), kHeader, sizeof kHeader);
    SetWord(3 * kPage + 12, 5);
    SetWord(4 * kPage + 12, 6);
    tops_.clear();
    // System tables with a definition page (9) and a data page (2):
    // skipped by their names.
    SetWord(9 * kPage + 12, 2);
    for (const std::string& name : systemTables) AddCatalogRow(TableRow(name, 9));
    // The definition pages must all exist before any data is written, because WriteData takes its
    // pages from the end of the file. With two tables the definitions are 10 and 11 and the data
    // starts at 12; in a single loop the first table's data would land on 11.
    for (size_t t = 0; t < tables.size(); ++t) {
      const uint32_t def = 10 + static_cast<uint32_t>(t);
      if (file_.size() < (def + 1) * kPage) file_.resize((def + 1) * kPage, 0);
      layout.definitionPages.push_back(def);
    }
    for (size_t t = 0; t < tables.size(); ++t) {
      const Table& tb = tables[t];
      const uint32_t def = layout.definitionPages[t];
      AddCatalogRow(TableRow(tb.name, def));
      if (tb.hasProperties) AddCatalogRow(PropertyRow(tb));
      for (size_t c = 0; c < tb.columns.size(); ++c) AddColumnRow(tb, c, def);
      WriteData(t, def);
    }
    return file_;
  }

  void SetWord(size_t at, uint32_t v) { SetWordIn(file_, at, v); }
  // Works on any buffer, so a test can patch the bytes Write gave back. Only the low 16 bits of
  // the value are stored.
  static void SetWordIn(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }

 private:
  static void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }

  Bytes TableRow(const std::string& name, uint32_t def) {
    // Twelve bytes of head, the name and five of tail. The tail has the name's end below its
    // start: for "T" the row is 18 bytes, with 13 at byte 13 and 12 at byte 14.
    const size_t w = 12 + name.size() + 5;
    Bytes r(w, 0);
    Put16(r, 0, static_cast<uint32_t>(w));
    r[2] = 9;
    Put16(r, 4, def);
    r[8] = 1;
    std::memcpy(r.data() + 12, name.data(), name.size());
    r[w - 5] = static_cast<uint8_t>(12 + name.size());
    r[w - 4] = 12;
    return r;
  }

  static Bytes Stream(const Table& t) {
    Bytes s = {0xFF, static_cast<uint8_t>(t.properties.size())};
    // An entry for column 3 with 1440 twips, 0 decimals and "Standard" becomes 6B 03 00, 65 A0 05,
    // 30 00, DC, E8 08 and the text, FD. Zero decimals is a value of its own and is written; zero
    // twips leaves the tag out.
    for (const Property& p : t.properties) {
      s.insert(s.end(), {0x6B, static_cast<uint8_t>(p.column), static_cast<uint8_t>(p.column >> 8)});
      if (p.twips != 0) s.insert(s.end(), {0x65, static_cast<uint8_t>(p.twips), static_cast<uint8_t>(p.twips >> 8)});
      if (p.decimals >= 0) s.insert(s.end(), {0x30, static_cast<uint8_t>(p.decimals)});
      s.push_back(0xDC);
      if (!p.format.empty()) {
        s.insert(s.end(), {0xE8, static_cast<uint8_t>(p.format.size())});
        s.insert(s.end(), p.format.begin(), p.format.end());
      }
      s.push_back(0xFD);
    }
    return s;
  }

  Bytes PropertyRow(const Table& t) {
    Bytes r(38 + t.name.size() + 5, 0);
    r[2] = 9; r[3] = 10; r[7] = 16; r[11] = 16; r[12] = 8;
    std::memcpy(r.data() + 38, t.name.data(), t.name.size());
    r[38 + t.name.size()] = 3;
    r[38 + t.name.size() + 1] = 1;
    const Bytes stream = Stream(t);
    if (t.propertiesElsewhere) {
      // Page 8 holds the data: a row whose stream follows an 0x98 at 20.
      Bytes data(20, 0);
      data.push_back(0x98);
      data.insert(data.end(), stream.begin(), stream.end());
      Put16(data, 0, static_cast<uint32_t>(data.size()));
      const uint16_t index = AddRow(8, data);
      // The stream is replaced by a reference: the row's index on the page, then the page number
      // 8.
      r.insert(r.end(), {static_cast<uint8_t>(index), 8, 0});
    } else {
      r.insert(r.end(), {0x80, 3, 0xDC});
      r.insert(r.end(), stream.begin(), stream.end());
    }
    // The size goes in last, since the tail's length depends on where the stream was put.
    Put16(r, 0, static_cast<uint32_t>(r.size()));
    return r;
  }

  void AddColumnRow(const Table& t, size_t c, uint32_t def) {
    const Column& col = t.columns[c];
    Bytes r(21, 0);
    Put16(r, 4, def);
    // A column's place depends on those before it, so the whole table is laid out. DataRow uses
    // the same layout, which keeps the column catalogue and the rows in agreement.
    const std::vector<Placed> placed = Place(t);
    const Placed& p = placed[c];
    r[8] = p.place;
    r[10] = p.bit;
    r[11] = col.length != 0 ? col.length : SizeOf(col.type);
    r[12] = col.type;
    const int slot = col.propertySlot == -1 ? static_cast<int>(c) : col.propertySlot;
    r[19] = static_cast<uint8_t>(slot + 1);
    r.insert(r.end(), col.name.begin(), col.name.end());
    // The name is the row's W - 26 bytes.
    r.resize(r.size() + 5, 0);
    Put16(r, 0, static_cast<uint32_t>(r.size()));
    AddRow(6, r);
  }

  static uint8_t SizeOf(uint8_t type) {
    switch (type) {
      case kByte: return 1;
      case kInteger: return 2;
      case kLong: case kSingle: return 4;
      case kCurrency: case kDouble: case kDateTime: return 8;
      // A yes/no column takes no bytes because its value is its bit in the row's bitmap.
      default: return 0;
    }
  }

  struct Placed {
    uint8_t place = 0;  // byte 8
    uint8_t bit = 0;    // byte 10
    bool variable = false;
    uint32_t varIndex = 0;
    uint32_t presentBit = 0;
  };
  // Fixed columns get bits counted up from 0 and places that add up their sizes; variable ones are
  // numbered from 1 and get 256 minus that number. For kLong, kText, kDateTime, kYesNo the bits
  // are 0, 255, 1, 2 and the fixed places 0, 4, 12.
  static std::vector<Placed> Place(const Table& t) {
    std::vector<Placed> out;
    uint32_t place = 0, bit = 0, var = 0;
    for (const Column& c : t.columns) {
      Placed p;
      if (c.type == kText || c.type == kMemo) {
        p.variable = true;
        p.varIndex = ++var;
        p.bit = static_cast<uint8_t>(256 - p.varIndex);
      } else if (c.type >= kYesNo && c.type <= kDateTime) {
        p.presentBit = bit++;
        p.bit = static_cast<uint8_t>(p.presentBit);
        p.place = static_cast<uint8_t>(place);
        place += SizeOf(c.type);
      }
      // Binary and OLE columns match neither case and keep all zeros, without a bit of their own.
      // Their cells must be null, or DataRow would set bit 0, which belongs to the first fixed
      // column.
      out.push_back(p);
    }
    return out;
  }

  // A data row of the table.
  Bytes DataRow(const Table& t, const std::vector<Cell>& cells) {
    const std::vector<Placed> placed = Place(t);
    uint32_t fixedBytes = 0, vars = 0;
    for (size_t c = 0; c < t.columns.size(); ++c) {
      if (placed[c].variable) ++vars;
      else fixedBytes = std::max<uint32_t>(fixedBytes, placed[c].place + SizeOf(t.columns[c].type));
    }
    // The fixed area is reserved in full even when its cells are null, so the variable values
    // start at the same offset in every row of a table.
    Bytes body(47 + fixedBytes, 0);
    std::vector<uint32_t> starts;
    uint32_t bitmap = 0;
    for (size_t c = 0; c < t.columns.size(); ++c) {
      const Column& col = t.columns[c];
      const Cell& v = c < cells.size() ? cells[c] : Cell{};
      const Placed& p = placed[c];
      if (p.variable) {
        // Recorded for null cells too, as the row needs one start per variable column. A null text
        // and an empty one therefore come out the same: no bytes between two starts.
        starts.push_back(static_cast<uint32_t>(body.size()));
        if (v.kind == Cell::Text) body.insert(body.end(), v.s.begin(), v.s.end());
        if (v.kind == Cell::MemoHere) {
          body.insert(body.end(), {0, 0, 0, 0x80});
          body.insert(body.end(), v.s.begin(), v.s.end());
        }
        if (v.kind == Cell::MemoElsewhere) {
          Bytes m(10, 0);
          m.insert(m.end(), v.s.begin(), v.s.end());
          Put16(m, 0, static_cast<uint32_t>(m.size()));
          // Building the row already puts the memo on page 7. An empty memo takes 10 bytes and a
          // 2-byte slot, so the page holds at most 169 and the index fits in its byte.
          const uint16_t index = AddRow(7, m);
          body.insert(body.end(), {static_cast<uint8_t>(v.s.size()), 0, 0, 0x40, static_cast<uint8_t>(index), 7, 0});
        }
        continue;
      }
      if (v.kind == Cell::Null) continue;
      bitmap |= 1u << p.presentBit;
      uint8_t* at = body.data() + 47 + p.place;
      switch (col.type) {
        // The bit carries the value, so "no" and null are stored alike.
        case kYesNo: if (v.i == 0) bitmap &= ~(1u << p.presentBit); break;
        case kByte: at[0] = static_cast<uint8_t>(v.i); break;
        case kInteger: at[0] = static_cast<uint8_t>(v.i); at[1] = static_cast<uint8_t>(v.i >> 8); break;
        case kLong: for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v.i >> (8 * i)); break;
        case kCurrency: for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(v.i >> (8 * i)); break;
        case kSingle: { const float f = static_cast<float>(v.d); std::memcpy(at, &f, 4); break; }
        case kDouble: case kDateTime: std::memcpy(at, &v.d, 8); break;
        default: break;
      }
    }
    const uint32_t end = static_cast<uint32_t>(body.size());
    uint32_t h = 2;
    // The values, one offset per variable column plus the end, and the bitmap. A row reaching 256
    // bytes gets a third bitmap byte: an end of 252 with one variable column gives 256, so the row
    // becomes 257.
    uint32_t w = end + vars + 1 + h;
    if (w >= 256) {
      h = 3;
      ++w;
    }
    Bytes r = body;
    r.resize(w, 0);
    Put16(r, 0, w);
    r[2] = 1;
    r[3] = static_cast<uint8_t>(vars);
    // Below the bitmap: the start of variable value j at E - h - j, the end
    // of the last one below them; offsets kept modulo 256.
    for (uint32_t j = 1; j <= vars; ++j) r[w - h - j] = static_cast<uint8_t>(starts[j - 1]);
    // Traced for kLong, kText "Tea", kDateTime, kYesNo true: the fixed area is 12 bytes, the text
    // starts at 59 and ends at 62, and the row is 66 bytes. Byte 63 holds 59, byte 62 holds 62 and
    // the last byte holds bitmap 7.
    r[w - h - (vars + 1)] = static_cast<uint8_t>(end);
    // The bitmap runs from the row's last byte down, and bits beyond it are dropped: 16 fixed
    // columns fit in a short row, 24 in a long one.
    for (uint32_t b = 0; b < 8 * h && b < 32; ++b) {
      if (bitmap & (1u << b)) r[w - 1 - b / 8] |= static_cast<uint8_t>(1u << (b % 8));
    }
    return r;
  }

  void WriteData(size_t t, uint32_t def) {
    const Table& tb = tables[t];
    std::vector<uint32_t> pages;
    auto newPage = [&] {
      const auto n = static_cast<uint32_t>(file_.size() / kPage);
      file_.resize(file_.size() + kPage, 0);
      // The last page's link stays 0, which ends the chain.
      if (!pages.empty()) SetWord(pages.back() * kPage + 12, n);
      pages.push_back(n);
      return n;
    };
    // Made even for a table without rows, so there is always a first page for the definition to
    // name.
    uint32_t page = newPage();
    size_t onPage = 0;
    for (const auto& cells : tb.rows) {
      Bytes r = DataRow(tb, cells);
      if (onPage == tb.rowsPerPage || !Fits(page, r.size())) {
        page = newPage();
        onPage = 0;
      }
      AddRow(page, r, 1);
      ++onPage;
    }
    SetWord(def * kPage + 12, pages.front());
    layout.dataPages.push_back(pages);
  }

  bool Fits(uint32_t page, size_t n) {
    const uint32_t count = WordOf(file_, size_t{page} * kPage + 8);
    // The 20-byte page head, the slots including the new row's, and the row must stay below the
    // lowest row. An empty page takes a row of up to 2026 bytes.
    return 20 + 2 * (count + 1) + n <= Top(page);
  }
  uint32_t& Top(uint32_t page) {
    auto it = tops_.find(page);
    if (it == tops_.end()) it = tops_.emplace(page, kPage).first;
    return it->second;
  }

  // Adds a row to a page (rows from the page's end down), flags 1 unless
  // said; gives its index.
  uint16_t AddRow(uint32_t page, const Bytes& r, uint16_t flags = 1) {
    // Reached when one of the single pages 5 to 8 is full, as these are not chained, or when a
    // data row is too large even for a new page.
    if (!Fits(page, r.size())) throw std::length_error("page full");
    const size_t base = size_t{page} * kPage;
    const uint32_t count = WordOf(file_, base + 8);
    uint32_t& top = Top(page);
    top -= static_cast<uint32_t>(r.size());
    std::memcpy(file_.data() + base + top, r.data(), r.size());
    // The offset is below 2048, so it leaves the top four bits to the flags. A first row of 66
    // bytes lies at 1982, and its slot is 0x17BE.
    SetWord(base + 20 + 2 * count, (uint32_t{flags} << 12) | top);
    SetWord(base + 8, count + 1);
    return static_cast<uint16_t>(count);
  }
  void AddCatalogRow(const Bytes& r) { AddRow(5, r); }

  Bytes file_;
  // The offset of the lowest row on each page; a page not in the map is empty and counts as kPage.
  std::map<uint32_t, uint32_t> tops_;
};

}  // namespace mdbtest
