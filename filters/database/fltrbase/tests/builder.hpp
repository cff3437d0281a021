// Builds R:BASE databases for the tests: the schema file (first block,
// settings, table directory, column definitions) and the data file (records
// chained by their links, deleted ones among them).
//
//   rbtest::Database db;
//   rbtest::Table& t = db.Add("PEOPLE  ", {{"ID", rbtest::kInteger}, {"NAME", rbtest::kText, 10}});
//   t.Live({rbtest::Int(7), rbtest::Text("Ann", 10)});
//   t.Deleted({rbtest::Int(8), rbtest::Text("Bob", 10)});
//   const auto [schema, data] = db.Write();
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rbtest {

using Bytes = std::vector<uint8_t>;

enum Type : int16_t {
  kInteger = 1,
  kReal = 2,
  kText = 3,
  kDate = 4,
  kTime = 5,
  kCurrency = 6,
  kDouble = 7,
  kNote = 8,
};

inline void PutWord(Bytes& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLong(Bytes& b, size_t at, uint32_t v) {
  PutWord(b, at, static_cast<uint16_t>(v));
  PutWord(b, at + 2, static_cast<uint16_t>(v >> 16));
}
inline void PutText(Bytes& b, size_t at, const std::string& s, size_t width, char fill = ' ') {
  if (b.size() < at + width) b.resize(at + width);
  for (size_t i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(i < s.size() ? s[i] : fill);
}

// A field value: its bytes in the record, and for a note its text (placed
// after the record's fields, the offset word filled in then).
struct Value {
  Bytes bytes;
  std::optional<std::string> note;
  uint16_t noteLength = 0;
};

inline Value Raw(Bytes b) { return {std::move(b), std::nullopt, 0}; }
inline Value Int(int32_t v) {
  Bytes b;
  PutLong(b, 0, static_cast<uint32_t>(v));
  return Raw(b);
}
inline Value Empty4() { return Raw({0xFF, 0xFF, 0xFF, 0x7F}); }
inline Value Real(float v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return Raw(b);
}
inline Value Double(double v) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return Raw(b);
}
inline Value Currency(int16_t w0, int16_t w1, int16_t w2, int16_t w3) {
  Bytes b;
  PutWord(b, 0, static_cast<uint16_t>(w0));
  PutWord(b, 2, static_cast<uint16_t>(w1));
  PutWord(b, 4, static_cast<uint16_t>(w2));
  PutWord(b, 6, static_cast<uint16_t>(w3));
  return Raw(b);
}
// A text of `width` bytes, blanks after it.
inline Value Text(const std::string& s, size_t width) {
  Bytes b;
  PutText(b, 0, s, width);
  return Raw(b);
}
// A note whose text follows the record (a length other than the text's
// own when given).
inline Value Note(const std::string& text, std::optional<uint16_t> length = std::nullopt) {
  return {Bytes(4), text, length ? *length : static_cast<uint16_t>(text.size())};
}

struct Column {
  std::string name;
  int16_t type = kText;
  uint16_t length = 0;
};

struct Record {
  bool live = true;
  std::vector<Value> values;
  int16_t status = 1;  // of a live record (deleted: 0)
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<Record> records;  // in chain order
  std::optional<int16_t> recordCount;  // the live records when not given
  std::optional<int16_t> columnCount;  // the columns when not given
  std::optional<int32_t> firstLink;    // the first record's position when not given
  std::optional<int32_t> lastLink;     // the last record's link (0 when not given)

  Table& Live(std::vector<Value> v) {
    records.push_back({true, std::move(v), 1});
    return *this;
  }
  Table& Deleted(std::vector<Value> v) {
    records.push_back({false, std::move(v), 0});
    return *this;
  }
};

struct Files {
  Bytes schema;
  Bytes data;
};

struct Database {
  std::string datePicture = "MM/DD/YY";
  uint8_t dayPlace = 2;
  uint8_t monthPlace = 1;
  uint8_t yearPlace = 3;
  std::string timePicture = "HH:MM:SS";
  uint8_t currencyDecimals = 2;
  std::vector<Table> tables;
  std::optional<uint16_t> tableCount;  // the directory entries when not given
  size_t dataLead = 2;                 // bytes before the first record

  Table& Add(const std::string& name, std::vector<Column> columns) {
    tables.push_back({name, std::move(columns), {}, {}, {}, {}, {}});
    return tables.back();
  }

  Files Write() const {
    Files f;
    // The data file: every table's records one after another.
    f.data.assign(dataLead, 0);
    std::vector<int32_t> firstLinks;
    for (const Table& t : tables) {
      std::vector<size_t> starts;
      std::vector<size_t> linkAt;
      for (const Record& r : t.records) {
        if (f.data.size() % 2 != 0) f.data.push_back(0);
        const size_t start = f.data.size();
        starts.push_back(start);
        linkAt.push_back(start);
        f.data.resize(start + 10, 0);
        PutWord(f.data, start + 8, static_cast<uint16_t>(r.live ? r.status : 0));
        const size_t fields = start + 10;
        std::vector<std::pair<size_t, const Value*>> notes;
        for (const Value& v : r.values) {
          if (v.note) notes.emplace_back(f.data.size(), &v);
          f.data.insert(f.data.end(), v.bytes.begin(), v.bytes.end());
        }
        for (const auto& [at, v] : notes) {
          if (f.data.size() % 2 != 0) f.data.push_back(' ');
          const size_t text = f.data.size();
          f.data.insert(f.data.end(), v->note->begin(), v->note->end());
          PutWord(f.data, at, static_cast<uint16_t>((text + 2 - fields) / 2));
          PutWord(f.data, at + 2, v->noteLength);
        }
      }
      for (size_t i = 0; i < starts.size(); ++i) {
        const uint32_t link = i + 1 < starts.size() ? static_cast<uint32_t>(starts[i + 1])
                                                     : static_cast<uint32_t>(t.lastLink.value_or(0));
        PutLong(f.data, linkAt[i], link);
      }
      firstLinks.push_back(t.firstLink.value_or(starts.empty() ? 0 : static_cast<int32_t>(starts.front())));
    }

    // The schema file: block 0, settings at 512, the directory at 1024,
    // the column definitions after it.
    Bytes& s = f.schema;
    s.assign(1024, 0);
    const size_t directory = 1024;
    const size_t columnsAt = directory + 42 * tables.size() + 18;
    PutWord(s, 6, 512);
    PutWord(s, 14, static_cast<uint16_t>(directory + 1));
    PutWord(s, 16, static_cast<uint16_t>(columnsAt + 1));
    PutWord(s, 50, tableCount.value_or(static_cast<uint16_t>(tables.size())));
    PutText(s, 512 + 27, datePicture, 30);
    s[512 + 57] = dayPlace;
    s[512 + 59] = monthPlace;
    s[512 + 61] = yearPlace;
    PutText(s, 512 + 63, timePicture, 20);
    s[512 + 99] = currencyDecimals;
    size_t columnNumber = 1;
    for (size_t i = 0; i < tables.size(); ++i) {
      const Table& t = tables[i];
      const size_t e = directory + 42 * i;
      PutText(s, e, t.name, 8);
      const auto live = static_cast<int16_t>(std::count_if(t.records.begin(), t.records.end(),
                                                           [](const Record& r) { return r.live; }));
      PutWord(s, e + 26, static_cast<uint16_t>(t.columnCount.value_or(static_cast<int16_t>(t.columns.size()))));
      PutWord(s, e + 28, static_cast<uint16_t>(t.recordCount.value_or(live)));
      PutLong(s, e + 32, static_cast<uint32_t>(firstLinks[i]));
      PutWord(s, e + 40, static_cast<uint16_t>(columnNumber));
      for (const Column& c : t.columns) {
        const size_t at = columnsAt + 18 * (columnNumber - 1);
        PutText(s, at, c.name, 8);
        PutWord(s, at + 10, static_cast<uint16_t>(c.type));
        PutWord(s, at + 12, c.length);
        PutWord(s, at + 16, 0);
        ++columnNumber;
      }
    }
    if (s.size() < columnsAt) s.resize(columnsAt, 0);
    return f;
  }
};

}  // namespace rbtest
