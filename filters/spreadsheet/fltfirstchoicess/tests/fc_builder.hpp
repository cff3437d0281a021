// The bytes of First Choice spreadsheets, for the tests, the fixtures and
// the benchmark (header only). What the plug-in reads and this writes:
//
//   a heading   total length word (the heading's own words included), part
//               count word, then per part a length word and the characters
//   a text entry's length  the bytes of its text record (length word and
//               characters)
//   the cells of a column record's groups  12-byte entries (version 6 and
//               below: flag, decimals, 2 bytes, double) or 14-byte ones
//               (flag, decimals, date/time byte, spare, 2 bytes, double)
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace fc {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Add16(Bytes& b, uint16_t v) { Put16(b, b.size(), v); }
inline void AddMarker(Bytes& b, uint8_t t) {
  b.push_back(t);
  b.push_back(0xFA);
}

// A number cell entry. Flag bits: 0x10 a value (set by the builder),
// 0x80 extra data, 0x02 percent, 0x04 thousands, 0x08 currency.
struct Number {
  double value = 0;
  uint8_t flag = 0;
  uint8_t decimals = 0;
  uint8_t dateTime = 0;  // 14-byte entries: 0x08 date, 0x80 time
  bool extra = false;    // extra data after the group (flag 0x80)
  bool raw = false;      // `bytes` is the whole entry, as it stands
  Bytes bytes;
};

struct Heading {
  std::vector<std::string> parts;  // none: no heading
};

struct Sheet {
  uint16_t lastColumn = 0;
  uint16_t lastRow = 0;
  uint8_t version = 7;
  uint8_t defaultWidth = 10;
  std::map<uint16_t, uint8_t> widths;  // others: 10
  std::map<uint16_t, Heading> columnHeadings;
  std::map<uint16_t, Heading> rowHeadings;
  std::map<std::pair<uint16_t, uint16_t>, Number> numbers;  // (column, row), rows from 1
  std::map<std::pair<uint16_t, uint16_t>, std::string> texts;  // (row, column)
  // A column record's group count other than the groups its cells need.
  std::map<uint16_t, uint16_t> groupCounts;

  uint32_t EntrySize() const { return version > 6 ? 14 : 12; }
  int Groups() const { return (int{lastRow} - 1) / 16 + 1; }

  Sheet& Num(uint16_t row, uint16_t column, double value, uint8_t flag = 0, uint8_t decimals = 0,
             uint8_t dateTime = 0) {
    Number n;
    n.value = value;
    n.flag = flag;
    n.decimals = decimals;
    n.dateTime = dateTime;
    numbers[{column, row}] = n;
    return *this;
  }
  Sheet& Text(uint16_t row, uint16_t column, std::string text) {
    texts[{row, column}] = std::move(text);
    return *this;
  }

  static Bytes HeadingBytes(const Heading& h) {
    if (h.parts.empty()) return {};
    Bytes b;
    Add16(b, 0);
    Add16(b, static_cast<uint16_t>(h.parts.size()));
    for (const std::string& p : h.parts) {
      Add16(b, static_cast<uint16_t>(p.size()));
      b.insert(b.end(), p.begin(), p.end());
    }
    Put16(b, 0, static_cast<uint16_t>(b.size()));
    return b;
  }

  Bytes EntryBytes(const Number& n) const {
    if (n.raw) {
      Bytes b = n.bytes;
      b.resize(EntrySize());
      return b;
    }
    Bytes b;
    b.push_back(static_cast<uint8_t>(n.flag | 0x10 | (n.extra ? 0x80 : 0)));
    b.push_back(n.decimals);
    if (EntrySize() == 14) {
      b.push_back(n.dateTime);
      b.push_back(0);
    }
    b.push_back(0);
    b.push_back(0);
    uint8_t v[8];
    std::memcpy(v, &n.value, 8);
    b.insert(b.end(), v, v + 8);
    return b;
  }

  Bytes Build() const {
    Bytes b(512, 0);
    b[8] = 0x0C;
    b[9] = 'J';
    b[10] = 'E';
    b[11] = 'D';
    std::map<uint16_t, int> lastGroup;  // column -> its highest group
    for (const auto& [key, n] : numbers) {
      int& g = lastGroup[key.first];
      g = std::max(g, (key.second - 1) / 16 + 1);
    }
    for (const auto& [column, count] : groupCounts) lastGroup.try_emplace(column, 0);
    Put16(b, 22, static_cast<uint16_t>(lastGroup.size()));
    Put16(b, 24, lastColumn);
    Put16(b, 26, lastRow);
    Put16(b, 28, static_cast<uint16_t>(texts.size() - 1));
    b[30] = version;
    Put16(b, 292, lastColumn);
    Put16(b, 294, lastRow);
    b[296] = defaultWidth;
    AddMarker(b, 0);
    std::vector<Bytes> columnText(lastColumn + 1u), rowText(lastRow + 1u);
    for (const auto& [c, h] : columnHeadings) if (c <= lastColumn) columnText[c] = HeadingBytes(h);
    for (const auto& [r, h] : rowHeadings) if (r <= lastRow) rowText[r] = HeadingBytes(h);
    for (uint32_t c = 0; c <= lastColumn; ++c) {
      const auto w = widths.find(static_cast<uint16_t>(c));
      b.push_back(w == widths.end() ? 10 : w->second);
      b.push_back(0);
      Add16(b, static_cast<uint16_t>(columnText[c].size()));
      b.insert(b.end(), 6, 0);
    }
    AddMarker(b, 2);
    for (const Bytes& t : columnText) b.insert(b.end(), t.begin(), t.end());
    AddMarker(b, 1);
    for (uint32_t r = 0; r <= lastRow; ++r) {
      Add16(b, 0);
      Add16(b, static_cast<uint16_t>(rowText[r].size()));
      Add16(b, 0);
    }
    AddMarker(b, 2);
    for (const Bytes& t : rowText) b.insert(b.end(), t.begin(), t.end());
    for (const auto& [column, groups] : lastGroup) {
      const auto count = groupCounts.find(column);
      const int n = count == groupCounts.end() ? groups : count->second;
      AddMarker(b, 3);
      Add16(b, column);
      Add16(b, static_cast<uint16_t>(n));
      for (int g = 0; g < n; ++g) {
        b.insert(b.end(), 10, 0);
        std::vector<const Number*> extras;
        for (int e = 0; e < 16; ++e) {
          const auto it = numbers.find({column, static_cast<uint16_t>(16 * g + e + 1)});
          if (it == numbers.end()) {
            b.insert(b.end(), EntrySize(), 0);
            continue;
          }
          const Bytes entry = EntryBytes(it->second);
          b.insert(b.end(), entry.begin(), entry.end());
          if (entry[0] & 0x80) extras.push_back(&it->second);
        }
        for (size_t i = 0; i < extras.size(); ++i) {
          // 1 byte, none, 2 bytes by a word, none by a word, one byte
          b.push_back(1);
          b.push_back(0xEE);
          b.push_back(0);
          Add16(b, 2);
          b.push_back(0xEE);
          b.push_back(0xEE);
          Add16(b, 0);
          b.push_back(0xEE);
        }
      }
    }
    if (!texts.empty()) {
      AddMarker(b, 5);
      for (const auto& [key, text] : texts) {
        Add16(b, key.second);
        Add16(b, key.first);
        Add16(b, static_cast<uint16_t>(text.size() + 2));
        Add16(b, 0);
      }
    }
    AddMarker(b, 6);
    for (const auto& [key, text] : texts) {
      Add16(b, static_cast<uint16_t>(text.size()));
      b.insert(b.end(), text.begin(), text.end());
    }
    return b;
  }
};

}  // namespace fc
