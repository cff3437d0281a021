// A small writer of dBASE tables for the tests and the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbasetest {

using Bytes = std::vector<uint8_t>;

struct Field {
  std::string name;  // at most 11 bytes
  char type;
  uint8_t length;
};

struct Table {
  uint8_t version = 0x03;
  std::vector<Field> fields;
  // Each record: the deletion flag, then the fields' bytes (padded with
  // blanks or cut to the field length).
  struct Record {
    bool deleted = false;
    std::vector<std::string> values;
  };
  std::vector<Record> records;
  // When set, the header's record count instead of the number of records.
  int64_t countInHeader = -1;
  bool endMark = true;  // the 0x1A after the records

  uint16_t HeaderLength() const { return static_cast<uint16_t>(32 + 32 * fields.size() + 1); }
  uint16_t RecordLength() const {
    unsigned n = 1;
    for (const Field& f : fields) n += f.length;
    return static_cast<uint16_t>(n);
  }

  Bytes Write() const {
    Bytes b(32, 0);
    b[0] = version;
    b[1] = 94;
    b[2] = 12;
    b[3] = 20;
    const uint32_t count = countInHeader >= 0 ? static_cast<uint32_t>(countInHeader)
                                              : static_cast<uint32_t>(records.size());
    for (int i = 0; i < 4; ++i) b[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));
    const uint16_t hl = HeaderLength();
    const uint16_t rl = RecordLength();
    b[8] = static_cast<uint8_t>(hl);
    b[9] = static_cast<uint8_t>(hl >> 8);
    b[10] = static_cast<uint8_t>(rl);
    b[11] = static_cast<uint8_t>(rl >> 8);
    for (const Field& f : fields) {
      Bytes d(32, 0);
      for (size_t i = 0; i < f.name.size() && i < 11; ++i) d[i] = static_cast<uint8_t>(f.name[i]);
      d[11] = static_cast<uint8_t>(f.type);
      d[16] = f.length;
      b.insert(b.end(), d.begin(), d.end());
    }
    b.push_back(0x0D);
    b.reserve(b.size() + records.size() * rl + 1);
    for (const Record& r : records) {
      b.push_back(r.deleted ? '*' : ' ');
      for (size_t i = 0; i < fields.size(); ++i) {
        std::string v = i < r.values.size() ? r.values[i] : std::string();
        v.resize(fields[i].length, ' ');
        b.insert(b.end(), v.begin(), v.end());
      }
    }
    if (endMark) b.push_back(0x1A);
    return b;
  }
};

// The table of the tests: character, numeric, date, logical and memo
// fields, five records of which the first and the last are deleted.
inline Table People() {
  Table t;
  t.fields = {{"NAME", 'C', 10}, {"AMOUNT", 'N', 7}, {"BORN", 'D', 8}, {"MEMBER", 'L', 1}, {"NOTES", 'M', 10}};
  t.records = {
      {true, {"gone", "1", "19000101", "F", "         1"}},
      {false, {"ab  ", "  12.50", "19941220", "T", "         2"}},
      {false, {"", "", "", " ", ""}},
      {false, {" lead", "     -3", "20261227", "?", "         3"}},
      {true, {"gone too", "2", "19000102", "F", ""}},
  };
  return t;
}

}  // namespace dbasetest
