// Multiplan 4 worksheets. The file holds a header at fixed offsets, a
// header block (found through the word at 22) with the sheet's size and the
// positions of the row table, the two block directories and the format
// table. Rows and cells live in blocks: a row pointer names a row block
// and the place of the row's cell entries in it (three bytes a column); a
// cell entry names a cell block and the place of the cell in it. The
// blocks are the records of the two directories; each directory's blocks
// are kept in a cache of its own (a few slots of one global buffer).
//
//   Open ──> header, header block, format table, widths, both caches
//   Section: the column list (titles 1, 2, 3 ...), no name
//   Read: for each row from the saved one: row pointers (Window), its row
//         block (Cache::Resident); for each column of the host's range the
//         cell entry, its cell block and the cell; SOBREAK 4 after each;
//         after the last row SOBREAK 2 and 1 returned.
//
// The SaveData holds only the column and the row: the row-pointer window
// and the caches are checked against that row at every read, so a
// restored place reads on from there.
//
// Where the layout says little, ours is this (our builder in tests/ writes
// it):
//   - a block is a directory record {word: block number in the low byte,
//     word m} and m + 4 further bytes; offsets into a block count from the
//     record's start (the block is the whole record, m + 8 bytes);
//   - the row blocks are the records from the row directory's start to the
//     cell directory's start, the cell blocks those from the cell
//     directory's second start to the further position;
//   - the row table holds a word of rows and a word unused, then per row
//     {word offset, word block}; an offset 0 is a row without cells;
//   - a cell entry is {word offset, byte block}; an offset 0 is no cell;
//   - with a non-zero byte 0 the cell's four further bytes are its
//     attribute record {type, 0, style byte, 0}; the value follows them;
//   - a format record is {word length} and that many token bytes: the
//     token string of positive numbers up to a code 0, then that of
//     negative ones; a literal '(' (code 2) in the negative one asks for
//     parentheses.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sf/frame.hpp"
#include "sf/platform.h"

#ifndef MULTIPLAN_ROW_BUDGET
#define MULTIPLAN_ROW_BUDGET 13360
#endif
#ifndef MULTIPLAN_CELL_BUDGET
#define MULTIPLAN_CELL_BUDGET 64000
#endif

namespace multiplan {

#pragma pack(push, 1)
struct Save {
  uint16_t column;
  uint16_t row;
};
#pragma pack(pop)
static_assert(sizeof(Save) == 4);

inline constexpr uint16_t kFileId = 1425;
inline constexpr uint16_t kMaxColumns = 255;
inline constexpr int kFormats = 64;
inline constexpr int kFirstCustomFormat = 25;
inline constexpr int kSlots = 20;
inline constexpr int kWindowRows = 20;
// The walk covers at most floor + per byte x the file's size positions.
inline constexpr uint32_t kCellFloor = 64;
inline constexpr uint32_t kCellsPerByte = 16;
inline constexpr uint32_t kRowBudget = MULTIPLAN_ROW_BUDGET;
inline constexpr uint32_t kCellBudget = MULTIPLAN_CELL_BUDGET;

// Fixed offsets of the file's header.
inline constexpr uint32_t kProtection = 6;
inline constexpr uint32_t kHeaderBlockOffset = 22;
inline constexpr uint32_t kDefaultWidth = 31;
inline constexpr uint32_t kDefaults = 56;  // alignment, format, a further byte
inline constexpr uint32_t kWidths = 348;

inline constexpr sf::FileType kFileTypes[] = {
    {kFileId, FILECLASS_SPREADSHEET, "Microsoft Multiplan 4.x"},
};

struct Format {
  uint16_t display = SO_DISPLAY_GENERAL;
  uint32_t flags = 0;
  uint16_t decimalsOrOrder = 0;
};

// A format record's token bytes compiled.
Format CompileFormat(const uint8_t* tokens, size_t length);

#pragma pack(push, 1)
struct DirectoryEntry {  // 8 bytes, in the directory table's global block
  uint32_t position;
  uint16_t size;  // 0: no such block
  uint16_t slot;  // 1 + the slot holding it, 0 when not resident
};
struct Slot {  // 10 bytes
  uint32_t offset;  // into the cache buffer
  uint16_t size;
  uint16_t block;  // kNoBlock when empty
  uint16_t used;   // the cache's clock at the last use
};
#pragma pack(pop)
static_assert(sizeof(DirectoryEntry) == 8 && sizeof(Slot) == 10);

inline constexpr uint16_t kNoBlock = 0xFFFF;

// The bytes of one resident block (valid until the next Resident call of
// the same cache).
struct BlockView {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

class Cache {
 public:
  // The directory records from `start` to `end` (and the data's end), then
  // the slots for the largest blocks within the budget and their buffer.
  // False when a global block cannot be had.
  bool Build(HostFile* file, uint32_t start, uint32_t end, uint32_t dataSize, uint32_t budget);
  bool Lock();
  void Unlock();
  void Free();
  // Block `block` in memory: from its slot, loaded into the least recently
  // used slot at least its size, or read into the scratch buffer when no
  // slot is large enough (kept there until another such block comes);
  // empty when the directory has no such block or it cannot be read.
  BlockView Resident(HostFile* file, uint16_t block);

  uint16_t SlotCount() const { return slotCount_; }
  uint32_t BufferSize() const { return bufferSize_; }
  uint32_t Loads() const { return loads_; }

 private:
  bool Grow(uint16_t entries);
  bool ReadBlock(HostFile* file, const DirectoryEntry& e, uint8_t* into);

  HGLOBAL16 directory_ = 0;
  bool directoryAllocated_ = false;
  uint16_t entries_ = 0;
  HGLOBAL16 buffer_ = 0;
  bool bufferAllocated_ = false;
  uint32_t bufferSize_ = 0;
  std::array<Slot, kSlots> slots_{};
  uint16_t slotCount_ = 0;
  uint16_t clock_ = 0;
  uint32_t loads_ = 0;
  DirectoryEntry* table_ = nullptr;  // while locked
  uint8_t* bytes_ = nullptr;
  std::vector<uint8_t> scratch_;
  uint16_t scratchBlock_ = kNoBlock;  // the block the scratch buffer holds
};

struct RowPointer {
  uint16_t offset = 0;
  uint16_t block = 0;
};

struct State {
  uint32_t dataSize = 0;
  uint16_t columns = 0;
  uint16_t rows = 0;
  uint32_t rowTable = 0;
  uint8_t defaultWidth = 0;
  uint8_t defaultAlign = 0;
  uint8_t defaultFormat = 0;
  std::array<uint8_t, kMaxColumns> widths{};
  std::array<Format, kFormats> formats{};
  bool formatsLost = false;  // no memory for the format table
  Cache rowCache;
  Cache cellCache;
  // Row pointers of rows windowFirst .. windowFirst + 19 (windowRows valid).
  uint16_t windowFirst = 0;
  uint16_t windowRows = 0;
  std::array<RowPointer, kWindowRows> window{};
};

using Doc = sf::Doc<Save, State>;

int16_t Open(Doc& d, OpenInfo* info);
int16_t Section(Doc& d);
int16_t Read(Doc& d);
void Close(Doc& d);

}  // namespace multiplan
