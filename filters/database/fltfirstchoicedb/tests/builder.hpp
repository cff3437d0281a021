// Writes First Choice databases for the tests, the fixtures and the
// benchmark, in either layout: the header page, the form (one item a field,
// its label in label characters), an optional width table (newer layout)
// and the records, each block over as many pages as it needs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fctest {

using Bytes = std::vector<uint8_t>;

constexpr size_t kPage = 128;

struct Database {
  bool newer = true;
  std::vector<std::string> labels;  // the form's labels, one a field ("Last Name:")
  std::vector<std::string> widths;  // width-table items (newer layout; empty: none)
  std::vector<std::vector<std::string>> records;
  // Older layout: the header's record count (0: the number of records).
  uint16_t headerCount = 0;

  // Zeros to a size (out of line: gcc 12 sees false bounds faults in the
  // inlined growth of a vector whose size it knows).
  [[gnu::noinline]] static void Grow(Bytes& b, size_t size) { b.resize(size, 0); }

  static void PutWord(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }

  // A form item: the label's characters as label characters (two bytes
  // each), after two plain blanks.
  static Bytes FormItem(const std::string& label) {
    Bytes text = {' ', ' '};
    for (char c : label) {
      text.push_back(static_cast<uint8_t>(static_cast<uint8_t>(c) | 0x80));
      text.push_back(0x10);
    }
    return Item(0, text.size(), text.begin(), text.end());
  }

  // Two length bytes (high, low) and the text.
  template <class It>
  static Bytes Item(size_t high, size_t low, It begin, It end) {
    Bytes item(2 + static_cast<size_t>(end - begin), 0);
    item[0] = static_cast<uint8_t>(high);
    item[1] = static_cast<uint8_t>(low);
    std::copy(begin, end, item.begin() + 2);
    return item;
  }

  static Bytes ShortItem(const std::string& text) {
    return Item(0, text.size(), text.begin(), text.end());
  }

  Bytes RecordItem(const std::string& text) const {
    size_t count = text.size();
    if (newer) {
      for (char c : text) count += c == '\r' ? 1 : 0;
    }
    return Item(count >> 8, count & 0xFF, text.begin(), text.end());
  }

  Bytes FormBytes() const {
    Bytes b;
    for (const std::string& l : labels) {
      const Bytes item = FormItem(l);
      b.insert(b.end(), item.begin(), item.end());
    }
    return b;
  }

  // Pages of a block: the first holds data from `first`, the others from 2.
  static size_t PagesFor(size_t bytes, size_t first) {
    if (bytes <= kPage - first) return 1;
    return 1 + (bytes - (kPage - first) + kPage - 3) / (kPage - 2);
  }

  // Appends a newer-layout block at the end of the file.
  static void NewerBlock(Bytes& file, uint8_t kind, size_t first, const Bytes& data) {
    const size_t pages = PagesFor(data.size(), first);
    const size_t at = file.size();
    Grow(file, at + pages * kPage);
    file[at] = kind;
    PutWord(file, at + 2, static_cast<uint16_t>(pages));
    size_t k = 0;
    for (size_t p = 0; p < pages; ++p) {
      const size_t base = at + p * kPage;
      if (p > 0) file[base] = static_cast<uint8_t>(kind & 0x7F);
      for (size_t o = p == 0 ? first : 2; o < kPage && k < data.size(); ++o) file[base + o] = data[k++];
    }
  }

  // Appends an older-layout chain; the first page's data from `first`;
  // gives its first page.
  static uint16_t OlderChain(Bytes& file, size_t first, const Bytes& data) {
    const size_t pages = PagesFor(data.size(), first);
    const size_t at = file.size();
    Grow(file, at + pages * kPage);
    size_t k = 0;
    for (size_t p = 0; p < pages; ++p) {
      const size_t base = at + p * kPage;
      PutWord(file, base, p + 1 < pages ? static_cast<uint16_t>((base + kPage) / kPage) : 0xFFFF);
      for (size_t o = p == 0 ? first : 2; o < kPage && k < data.size(); ++o) file[base + o] = data[k++];
    }
    return static_cast<uint16_t>(at / kPage);
  }

  // The header page, at the start of an empty file.
  void Header(Bytes& h) const {
    Grow(h, kPage);
    const char sig[] = "\x0CGERBILDB";
    for (size_t i = 0; i < 9; ++i) h[8 + i] = static_cast<uint8_t>(sig[i]);
    h[17] = newer ? '3' : '2';
    PutWord(h, 6, static_cast<uint16_t>(headerCount != 0 ? headerCount : records.size()));
  }

  Bytes RecordData(const std::vector<std::string>& values) const {
    Bytes data;
    for (const std::string& v : values) {
      const Bytes item = RecordItem(v);
      data.insert(data.end(), item.begin(), item.end());
    }
    return data;
  }

  Bytes Write() const {
    Bytes file;
    file.reserve(kPage * (16 + 2 * records.size()));
    Header(file);
    if (newer) {
      Grow(file, 8 * kPage);
      PutWord(file, 0, static_cast<uint16_t>(file.size() / kPage));
      NewerBlock(file, 0x82, 8, FormBytes());
      PutWord(file, 32, 0xFFFF);
      if (!widths.empty()) {
        PutWord(file, 32, static_cast<uint16_t>(file.size() / kPage));
        Bytes w;
        for (const std::string& s : widths) {
          const Bytes item = ShortItem(s);
          w.insert(w.end(), item.begin(), item.end());
        }
        NewerBlock(file, 0x83, 4, w);
      }
      Grow(file, file.size() + kPage);  // a page of no block
      for (const auto& r : records) NewerBlock(file, 0x81, 4, RecordData(r));
      PutWord(file, 2, static_cast<uint16_t>(file.size() / kPage - 1));
      PutWord(file, 22, static_cast<uint16_t>(labels.size()));
      return file;
    }
    PutWord(file, 0, OlderChain(file, 8, FormBytes()));
    uint16_t previous = 0xFFFF;
    PutWord(file, 2, 0xFFFF);
    for (const auto& r : records) {
      const uint16_t page = OlderChain(file, 4, RecordData(r));
      PutWord(file, size_t{page} * kPage + 2, 0xFFFF);
      if (previous == 0xFFFF) {
        PutWord(file, 2, page);
      } else {
        PutWord(file, size_t{previous} * kPage + 2, page);
      }
      previous = page;
    }
    return file;
  }

  // The first page of record i in Write() (as a position).
  std::vector<uint32_t> RecordPositions() const {
    const Bytes file = Write();
    std::vector<uint32_t> out;
    if (newer) {
      for (size_t p = 8; p * kPage < file.size(); ++p) {
        if (file[p * kPage] == 0x81) out.push_back(static_cast<uint32_t>(p * kPage));
      }
      return out;
    }
    uint16_t page = static_cast<uint16_t>(file[2] | (file[3] << 8));
    while (page != 0xFFFF && out.size() < records.size()) {
      out.push_back(page * static_cast<uint32_t>(kPage));
      page = static_cast<uint16_t>(file[size_t{page} * kPage + 2] | (file[size_t{page} * kPage + 3] << 8));
    }
    return out;
  }
};

inline Database Contacts(bool newer) {
  Database db;
  db.newer = newer;
  db.labels = {"Last Name:", "City:", "Notes:"};
  if (newer) db.widths = {"W12", "w30", "W0"};
  db.records = {{"  Lee ", "New York", "first\rline"},
                {"Ray", "  Paris", std::string(200, 'n') + "data-\rbase"},
                {"Orr", "", "x"}};
  return db;
}

}  // namespace fctest
