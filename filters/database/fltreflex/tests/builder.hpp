// Writes Reflex 2.0 databases for the tests, the fixtures and the benchmark:
// a 2048-byte header, the definition block, the column-width block, a chain
// of data blocks (record slots from each block's end backwards, texts of
// type 1 from the block's 16th byte forwards) and a 1 KB memo block per
// long text. Blocks longer than a page get a 6-byte header at every further
// page start; the definitions run on over it as the format has them.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace rxtest {

using Bytes = std::vector<uint8_t>;

enum Type : uint8_t { kNone = 0, kTextRef = 1, kNumber = 2, kDate = 3, kInteger = 18, kText = 33, kOther = 7 };

struct Field {
  std::string name;
  uint8_t type = kNumber;
  uint8_t format = 0;
  uint8_t flags = 0;
  uint8_t width = 10;
  uint8_t align = 0;
};

// One value of a record, by its field's type.
struct Value {
  enum Kind { Raw, TextRef, Memo } kind = Raw;
  Bytes bytes;       // Raw: the slot bytes (padded or cut to the type's size)
  std::string text;  // TextRef and Memo
};

inline Value RawBytes(Bytes b) { return {Value::Raw, std::move(b), {}}; }
inline Value Double(double v) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return RawBytes(b);
}
inline Value Word(uint16_t w) { return RawBytes({static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}); }
inline Value Inline(const std::string& s) {
  Bytes b(14, 0);
  b[0] = 1;
  for (size_t i = 0; i < s.size() && 3 + i < 14; ++i) b[3 + i] = static_cast<uint8_t>(s[i]);
  return RawBytes(b);
}
inline Value TextAt(const std::string& s) { return {Value::TextRef, {}, s}; }
inline Value MemoText(const std::string& s) { return {Value::Memo, {}, s}; }

inline uint32_t BytesOf(uint8_t type) {
  switch (type) {
    case kNone: return 0;
    case kNumber: return 8;
    case kText: return 14;
    default: return 2;
  }
}

struct Database {
  std::vector<Field> fields;
  std::vector<std::vector<Value>> records;
  std::vector<std::pair<uint8_t, uint8_t>> widths;  // column-width items: field, width
  bool zeroLengthItem = false;   // a width item of length 0 before the kind-770 items
  int dataExponent = 2;          // data blocks of 2^n KB
  size_t perBlock = 0;           // records a data block holds (0: as many as fit)
  int countBias = 0;             // added to each data block's record count

  static void Put16(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2, 0);
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }

  // A block of `kb` KB at the end of `out`, its header filled.
  static size_t NewBlock(Bytes& out, int exponent, uint16_t id) {
    const size_t at = out.size();
    out.resize(at + (size_t{1024} << exponent), 0);
    out[at + 1] = static_cast<uint8_t>(exponent);
    Put16(out, at + 2, id);
    return at;
  }

  uint32_t Slot() const {
    uint32_t s = 8;
    for (const Field& f : fields) s += BytesOf(f.type);
    return s;
  }

  Bytes Definitions() const {
    // Logical bytes first, then the page headers put in at every 1024.
    Bytes logical;
    for (const Field& f : fields) {
      const size_t at = logical.size();
      const size_t length = f.name.size() + 16;
      logical.resize(at + length, 0);
      Put16(logical, at, static_cast<uint32_t>(length));
      Put16(logical, at + 3, static_cast<uint32_t>(f.name.size()));
      std::memcpy(logical.data() + at + 5, f.name.data(), f.name.size());
      const size_t t = at + f.name.size() + 7;
      logical[t] = f.type;
      logical[t + 5] = f.format;
      logical[t + 6] = f.flags;
      logical[t + 7] = f.width;
      logical[t + 8] = f.align;
    }
    return logical;
  }

  Bytes Write() const {
    Bytes out(2048, 0);
    const uint16_t kDefs = 1, kWidths = 2;
    Put16(out, 26, kDefs);
    Put16(out, 30, kWidths);
    // Definitions: 19 bytes of block header, then the definitions with a
    // 6-byte page header at every page start after the first.
    const Bytes defs = Definitions();
    int defExponent = 0;
    while ((size_t{1024} << defExponent) < 19 + defs.size() + 6 * (defs.size() / 1000 + 1)) ++defExponent;
    const size_t d = NewBlock(out, defExponent, kDefs);
    Put16(out, d + 13, static_cast<uint32_t>(fields.size()));
    size_t at = d + 19;
    for (uint8_t byte : defs) {
      if ((at - d) % 1024 == 0) at += 6;
      out[at++] = byte;
    }
    // Column widths: a filler item, then the kind-770 items, then kind 0.
    const size_t w = NewBlock(out, 0, kWidths);
    at = w + 16;
    Put16(out, at, 5);
    Put16(out, at + 2, zeroLengthItem ? 0 : 8);
    at += 8;
    for (const auto& [field, width] : widths) {
      Put16(out, at, 770);
      Put16(out, at + 2, 10);
      out[at + 4] = field;
      out[at + 8] = width;
      at += 10;
    }
    // Data blocks.
    const uint32_t slot = Slot();
    const size_t blockSize = size_t{1024} << dataExponent;
    size_t fit = (blockSize - 16) / slot;
    if (perBlock != 0 && perBlock < fit) fit = perBlock;
    struct Memo {
      size_t place;
      std::string text;
    };
    std::vector<Memo> memos;
    size_t first = 0;
    uint16_t id = 10;
    size_t previous = 0;
    bool any = false;
    do {
      const size_t b = NewBlock(out, dataExponent, id);
      if (!any) Put16(out, 14, id);
      if (any) Put16(out, previous + 14, id);
      any = true;
      previous = b;
      const size_t n = std::min(fit, records.size() - first);
      Put16(out, b + 4, static_cast<uint32_t>(static_cast<int>(n) + countBias));
      size_t textAt = b + 16;
      for (size_t i = 0; i < n; ++i) {
        const std::vector<Value>& r = records[first + i];
        size_t v = b + blockSize - (i + 1) * slot + 8;
        for (size_t j = 0; j < fields.size(); ++j) {
          const uint32_t size = BytesOf(fields[j].type);
          const Value value = j < r.size() ? r[j] : Value{};
          if (value.kind == Value::TextRef) {
            Put16(out, v, static_cast<uint32_t>(textAt - b));
            out[textAt] = static_cast<uint8_t>(value.text.size());
            std::memcpy(out.data() + textAt + 1, value.text.data(), value.text.size());
            textAt += 1 + value.text.size();
          } else if (value.kind == Value::Memo) {
            memos.push_back({v, value.text});
          } else {
            for (uint32_t k = 0; k < size && k < value.bytes.size(); ++k) out[v + k] = value.bytes[k];
          }
          v += size;
        }
        if (textAt > b + blockSize - (i + 1) * slot) throw std::runtime_error("texts overrun the slots");
      }
      first += n;
      ++id;
    } while (first < records.size());
    // Memo blocks, each of 1 KB, at an id that is its place / 512.
    for (const Memo& m : memos) {
      int exponent = 0;
      while ((size_t{1024} << exponent) < m.text.size() + 8) ++exponent;
      const size_t b = out.size();
      const auto memoId = static_cast<uint16_t>(b / 512);
      NewBlock(out, exponent, memoId);
      Put16(out, b + 6, static_cast<uint32_t>(m.text.size()));
      std::memcpy(out.data() + b + 8, m.text.data(), m.text.size());
      Put16(out, m.place, memoId);
    }
    return out;
  }
};

}  // namespace rxtest
