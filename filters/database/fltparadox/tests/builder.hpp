// A small writer of Paradox tables and their memo files, for the tests, the
// fixtures (make_fixtures.cpp) and the benchmark.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace pxtest {

using Bytes = std::vector<uint8_t>;

// Stored values: big-endian with the sign bit flipped.
inline Bytes Short(int16_t v) {
  const auto raw = static_cast<uint16_t>(static_cast<uint16_t>(v) ^ 0x8000);
  return {static_cast<uint8_t>(raw >> 8), static_cast<uint8_t>(raw)};
}
inline Bytes Date(int32_t day) {
  const uint32_t raw = static_cast<uint32_t>(day) | 0x80000000u;
  return {static_cast<uint8_t>(raw >> 24), static_cast<uint8_t>(raw >> 16), static_cast<uint8_t>(raw >> 8),
          static_cast<uint8_t>(raw)};
}
inline Bytes Number(double v) {
  uint8_t little[8];
  std::memcpy(little, &v, sizeof little);
  if ((little[7] & 0x80) == 0) {
    little[7] |= 0x80;
  } else {
    for (uint8_t& x : little) x = static_cast<uint8_t>(~x);
  }
  Bytes b(8);
  for (int i = 0; i < 8; ++i) b[static_cast<size_t>(i)] = little[7 - i];
  return b;
}
inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Field {
  std::string name;
  uint8_t type;
  uint8_t size;
};

// A memo value: its text goes to the memo file, the record keeps its
// beginning and the descriptor.
struct Memo {
  std::string text;
};

// One value of a record: raw bytes (padded with zeros or cut to the field
// size), or a memo.
struct Value {
  Value(Bytes b) : bytes(std::move(b)) {}  // NOLINT: values are written as bytes or memos
  Value(Memo m) : memo(true), text(std::move(m.text)) {}  // NOLINT
  bool memo = false;
  Bytes bytes;
  std::string text;
};

using Record = std::vector<Value>;

// The memo file's blocks and where a text starts in its block.
inline constexpr size_t kMemoBlock = 4096;
inline constexpr size_t kMemoTextAt = 336;

struct Table {
  uint8_t version = 9;  // 9: the later header (encryption at 92, fields at 120)
  uint8_t blockKb = 1;
  uint16_t headerSize = 0;  // 0: just what the header needs
  uint8_t encryption[4] = {0, 0, 0, 0};
  std::vector<Field> fields;
  // The data blocks in chain order, each its records; block i of the chain
  // is stored as block number place[i] (1 + i when place is empty).
  std::vector<std::vector<Record>> blocks;
  std::vector<uint16_t> place;
  int64_t countInHeader = -1;  // else the number of records
  bool loopChain = false;      // the last block names the first as its next

  uint16_t BlockNumber(size_t i) const { return place.empty() ? static_cast<uint16_t>(i + 1) : place[i]; }

  uint32_t RecordSize() const {
    uint32_t n = 0;
    for (const Field& f : fields) n += f.size;
    return n;
  }

  uint32_t FieldsAt() const { return version == 9 ? 120 : 88; }

  Bytes Header() const {
    Bytes h(FieldsAt(), 0);
    auto put16 = [&](size_t at, uint32_t v) {
      h[at] = static_cast<uint8_t>(v);
      h[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    const uint32_t rs = RecordSize();
    put16(0, rs);
    h[4] = 2;  // a table without a primary key
    h[5] = blockKb;
    // The block bookkeeping other readers look at: blocks in use, blocks of
    // the file, the first and the last block of the chain.
    uint16_t stored = 0;
    for (size_t i = 0; i < blocks.size(); ++i) stored = std::max(stored, BlockNumber(i));
    put16(10, stored);
    put16(12, stored);
    put16(14, blocks.empty() ? 0 : BlockNumber(0));
    put16(16, blocks.empty() ? 0 : BlockNumber(blocks.size() - 1));
    uint32_t count = 0;
    for (const auto& b : blocks) count += static_cast<uint32_t>(b.size());
    if (countInHeader >= 0) count = static_cast<uint32_t>(countInHeader);
    for (int i = 0; i < 4; ++i) h[6 + static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));
    put16(33, static_cast<uint32_t>(fields.size()));
    h[57] = version;
    std::memcpy(&h[version == 9 ? 92 : 37], encryption, 4);
    for (const Field& f : fields) {
      h.push_back(f.type);
      h.push_back(f.size);
    }
    // Pointers as the writer's memory had them: the table name, then each
    // field name; the names follow the pointers, one after another.
    // (The table name takes 79 bytes, as the writers of these tables keep it.)
    const uint32_t tableName = 0x1000;
    const uint32_t firstName = tableName + 79;
    auto put32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put32(tableName);
    uint32_t p = firstName;
    for (const Field& f : fields) {
      put32(p);
      p += static_cast<uint32_t>(f.name.size() + 1);
    }
    // The names lie (first name pointer - table name pointer) bytes on.
    const size_t nameAt = h.size();
    h.resize(h.size() + (firstName - tableName), 0);
    std::memcpy(&h[nameAt], "TABLE.DB", 8);
    for (const Field& f : fields) {
      h.insert(h.end(), f.name.begin(), f.name.end());
      h.push_back(0);
    }
    put16(2, headerSize != 0 ? headerSize : static_cast<uint32_t>(h.size()));
    if (headerSize != 0) h.resize(headerSize, 0);
    return h;
  }

  // The table and its memo file (empty when no field is a memo).
  std::pair<Bytes, Bytes> Write() const {
    Bytes t = Header();
    const uint32_t start = static_cast<uint32_t>(t.size());
    const uint32_t bs = uint32_t{blockKb} * 1024;
    Bytes memo;  // its header block comes with the first text
    bool hasMemo = false;
    for (const Field& f : fields) hasMemo = hasMemo || f.type == 12 || f.type == 14;
    uint16_t highest = 0;
    for (size_t i = 0; i < blocks.size(); ++i) highest = std::max(highest, BlockNumber(i));
    t.resize(start + size_t{highest} * bs, 0);
    for (size_t i = 0; i < blocks.size(); ++i) {
      const size_t at = start + size_t{BlockNumber(i) - 1u} * bs;
      const uint16_t next = i + 1 < blocks.size() ? BlockNumber(i + 1) : loopChain ? BlockNumber(0) : 0;
      const uint16_t prev = i > 0 ? BlockNumber(i - 1) : 0;
      const uint32_t n = static_cast<uint32_t>(blocks[i].size());
      const uint16_t last = static_cast<uint16_t>(n == 0 ? 0 : (n - 1) * RecordSize());
      const uint16_t words[3] = {next, prev, last};
      for (int w = 0; w < 3; ++w) {
        t[at + 2 * static_cast<size_t>(w)] = static_cast<uint8_t>(words[w]);
        t[at + 2 * static_cast<size_t>(w) + 1] = static_cast<uint8_t>(words[w] >> 8);
      }
      size_t pos = at + 6;
      for (const Record& r : blocks[i]) {
        for (size_t k = 0; k < fields.size(); ++k) {
          const Field& f = fields[k];
          const Bytes v = k < r.size() ? Cell(f, r[k], memo) : Bytes{};
          for (size_t j = 0; j < f.size; ++j) t[pos + j] = j < v.size() ? v[j] : 0;
          pos += f.size;
        }
      }
    }
    if (hasMemo && memo.empty()) memo.assign(kMemoBlock, 0);
    return {t, memo};
  }

 private:
  // The record's bytes of a value. A memo's text goes to a 4 KB block of
  // its own in the memo file (after the file's 4 KB header block): block k
  // is b = 16 k in 256-byte units, its index entry a = 0 at 12 holds
  // e = kMemoTextAt / 16, so the text lies kMemoTextAt into the block (a
  // formatted memo's 44 bytes later, its length 166 more).
  Bytes Cell(const Field& f, const Value& v, Bytes& memo) const {
    if (!v.memo) return v.bytes;
    const size_t kept = f.size > 10 ? f.size - 10u : 0;
    Bytes b(v.text.begin(), v.text.begin() + static_cast<std::ptrdiff_t>(std::min(kept, v.text.size())));
    b.resize(kept, 0);
    const bool formatted = f.type == 14;
    const uint32_t length = static_cast<uint32_t>(v.text.size()) + (formatted ? 166 : 0);
    uint32_t unit = 0;
    if (!v.text.empty()) {
      if (memo.empty()) memo.assign(kMemoBlock, 0);
      unit = static_cast<uint32_t>(memo.size() / 256);
      Bytes block(kMemoBlock, 0);
      block[0] = 3;  // a block of small texts
      block[1] = 1;
      block[12] = kMemoTextAt / 16;
      block[13] = static_cast<uint8_t>((length + 15) / 16);
      block[14] = 1;
      block[16] = static_cast<uint8_t>(length % 16);
      std::copy(v.text.begin(), v.text.end(), block.begin() + kMemoTextAt + (formatted ? 44 : 0));
      memo.insert(memo.end(), block.begin(), block.end());
      memo[1] = static_cast<uint8_t>(memo.size() / kMemoBlock);
    }
    const uint8_t d[10] = {0, static_cast<uint8_t>(unit), 0, 0, static_cast<uint8_t>(v.text.empty() ? 0 : length),
                           static_cast<uint8_t>(v.text.empty() ? 0 : length >> 8), 0, 0, 0, 0};
    b.insert(b.end(), d, d + 10);
    return b;
  }
};

}  // namespace pxtest
