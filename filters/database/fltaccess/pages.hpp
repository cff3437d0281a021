// The page layer of the Access plug-in: 2048-byte pages read raw from the
// document's host file, the page layout every other stage reads through,
// and the per-table description kept in the SectionData.
//
// A page (little-endian words):
//
//   8    row count (at most what the row table can hold: 1014)
//   12   the next page of a chain, 0 = none
//   20   the row table, a word per row: offset of the row in the page in
//        the low 12 bits, flags in the top 4
//
// Every offset read from a page is checked against the page before use:
// reads outside it give 0 (`Word`, `Byte`), and the callers test ranges
// with `Inside` before they hand out pointers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sf/stream.hpp"

namespace mdbpages {

inline constexpr uint32_t kPageSize = 2048;
inline constexpr uint32_t kRowTable = 20;
inline constexpr uint16_t kMaxRows = (kPageSize - kRowTable) / 2;
inline constexpr size_t kSlots = 255;
inline constexpr size_t kTableNameChars = 16;
inline constexpr size_t kColumnNameChars = 39;

// A page in memory: bounds-checked reads.
class Page {
 public:
  explicit Page(const uint8_t* bytes) : b_(bytes) {}
  const uint8_t* bytes() const { return b_; }

  static constexpr bool Inside(uint32_t at, uint32_t n) { return at <= kPageSize && n <= kPageSize - at; }
  uint8_t Byte(uint32_t at) const { return at < kPageSize ? b_[at] : 0; }
  uint16_t Word(uint32_t at) const {
    return Inside(at, 2) ? static_cast<uint16_t>(b_[at] | (b_[at + 1] << 8)) : 0;
  }

  uint16_t RowCount() const {
    const uint16_t n = Word(8);
    return n < kMaxRows ? n : kMaxRows;
  }
  uint16_t Next() const { return Word(12); }
  uint16_t Entry(uint16_t row) const { return Word(kRowTable + 2u * row); }
  static uint32_t OffsetOf(uint16_t entry) { return entry & 0x0FFFu; }
  static uint16_t FlagsOf(uint16_t entry) { return static_cast<uint16_t>(entry >> 12); }

  // True when no earlier entry of the row table names the same offset: a
  // repeated entry is a copy of a row already seen, and is passed over, so
  // that a damaged row table cannot deliver one row a thousand times.
  bool FirstUse(uint16_t row) const {
    const uint32_t offset = OffsetOf(Entry(row));
    for (uint16_t r = 0; r < row; ++r) {
      if (OffsetOf(Entry(r)) == offset) return false;
    }
    return true;
  }

 private:
  const uint8_t* b_;
};

// The pages of the document as read from its host file. Pages are read
// whole (page n at n x 2048); a page of which fewer than 2048 bytes can be
// read lies beyond the file. The last pages read are kept, so that the
// catalogue walks and the memo pages cost one read per page; a pointer
// handed out stays valid across the next two reads.
class PageFile {
 public:
  void Reset(HostFile* file, uint32_t fileSize) {
    file_ = file;
    count_ = fileSize / kPageSize;
    if (count_ > 0x10000u) count_ = 0x10000u;
    for (Held& h : held_) h.page = -1;
    clock_ = 0;
  }
  uint32_t count() const { return count_; }

  // Page n, or null when it lies beyond the file or cannot be read.
  const uint8_t* Get(uint32_t n) {
    if (n >= count_ || file_ == nullptr) return nullptr;
    Held* oldest = &held_[0];
    for (Held& h : held_) {
      if (h.page == static_cast<int32_t>(n)) {
        h.used = ++clock_;
        return h.ok ? h.bytes : nullptr;
      }
      if (h.used < oldest->used) oldest = &h;
    }
    oldest->page = static_cast<int32_t>(n);
    oldest->used = ++clock_;
    oldest->ok = ReadRaw(n, oldest->bytes);
    return oldest->ok ? oldest->bytes : nullptr;
  }

  // Reads page n into `to` (a buffer of the caller's): true when whole.
  bool Copy(uint32_t n, uint8_t* to) {
    const uint8_t* p = Get(n);
    if (p == nullptr) return false;
    std::memcpy(to, p, kPageSize);
    return true;
  }

 private:
  bool ReadRaw(uint32_t n, uint8_t* to) {
    if (sf::HostFileSeek(file_, static_cast<int32_t>(n * kPageSize), HOSTSEEK_SET) != 0) return false;
    uint16_t got = 0;
    return sf::HostFileRead(file_, to, static_cast<uint16_t>(kPageSize), &got) == 0 && got == kPageSize;
  }

  struct Held {
    int32_t page = -1;
    uint32_t used = 0;
    bool ok = false;
    uint8_t bytes[kPageSize];
  };
  HostFile* file_ = nullptr;
  uint32_t count_ = 0;
  uint32_t clock_ = 0;
  std::array<Held, 16> held_;
};

// The pages of a chain from `first` in order, each page once: the walk
// stops at the end of the chain, at a page beyond the file and at a page
// already in it.
std::vector<uint16_t> WalkChain(PageFile& pages, uint16_t first);

#pragma pack(push, 1)
// One column slot: the column facts of the column catalogue (slot = column
// in catalogue order) and the property facts of the stored column
// properties (slot = the column index the property record names).
struct Slot {
  uint8_t type;
  uint8_t length;
  uint8_t location;   // fixed place (+47), variable index, or a yes/no mask
  uint8_t bit;        // present bit or variable index
  int16_t display;    // display type or date order, -1 = none
  uint32_t flags;
  uint16_t decimals;
  uint16_t width;     // display width in characters
};

// The current table (the SectionData the host keeps per section).
struct TableData {
  uint16_t firstDataPage;
  uint16_t definitionPage;  // the table's identity in the column catalogue
  uint16_t columnCount;
  uint32_t catalogRowPos;   // file position of the table's catalogue row
  char name[kTableNameChars + 1];
  Slot slots[kSlots];
  uint8_t unused[17];
};
#pragma pack(pop)
static_assert(sizeof(Slot) == 14);
static_assert(sizeof(TableData) == 3614);

// What a slot holds before any property is read: no format, 2 decimals,
// 12 characters wide.
inline void ClearProperties(Slot& s) {
  s.display = -1;
  s.flags = 0;
  s.decimals = 2;
  s.width = 12;
}

// Reads the stored column properties of the table `t` names from the
// catalogue rows after its own (`chain` = the catalogue pages, the search
// beginning at row `row` of chain[index]) into the property half of its
// slots. Every slot is cleared first (ClearProperties). False when no
// property row, or none of its data, was found.
bool ReadColumnProperties(PageFile& pages, const std::vector<uint16_t>& chain, size_t index, uint16_t row,
                          TableData& t);

}  // namespace mdbpages
