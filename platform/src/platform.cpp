/*
 * Implements the memory blocks, string routines, descriptor writes and floating-point checks
 * behind a C interface. Heap() holds one table for the process; Find turns a handle into its
 * entry, and AllowAllocation decides on new blocks and on growth. The live counts change along
 * with the blocks, while the attempt numbers let a test make a chosen allocation or attach fail.
 */
#include "sf/platform.h"

#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

// An entry stays in the table after its block is freed, with live set to false, so that the
// positions behind the other handles do not shift. size is the size asked for: a block of 0 bytes
// still owns one byte.
struct Block {
  std::unique_ptr<unsigned char[]> data;
  uint32_t size = 0;
  uint32_t locks = 0;
  bool live = false;
};

// Handle h is blocks[h - 1]; handles are reused only after they are freed.
struct GlobalHeap {
  std::vector<Block> blocks;
  // Used as a stack: the handle freed last is given out first.
  std::vector<uint16_t> freeHandles;
  uint64_t limit = 0;
  uint32_t failAt = 0;  // the attempt number that fails, 0: none
  uint32_t attempts = 0;
  uint32_t liveBlocks = 0;
  uint64_t liveBytes = 0;
  uint32_t badFrees = 0;
  uint16_t codePage = 1252;
};

GlobalHeap& Heap() {
  static GlobalHeap heap;
  return heap;
}

// Null for handle 0, for a handle beyond the table and for a freed one. The pointer leads into the
// vector, so it must not be kept across a GlobalAlloc, which may move the entries.
Block* Find(HGLOBAL16 h) {
  auto& heap = Heap();
  if (h == 0 || h > heap.blocks.size()) return nullptr;
  Block& b = heap.blocks[h - 1u];
  return b.live ? &b : nullptr;
}

// Counts the attempt before judging it, so refused requests advance the number that failAt is
// compared with. The limit applies to the added bytes and the maximum to the whole block: growing
// from 100 to 150 bytes tests 50 against the limit and 150 against the maximum.
bool AllowAllocation(uint64_t extraBytes, uint32_t blockBytes) {
  auto& heap = Heap();
  ++heap.attempts;
  if (heap.failAt != 0 && heap.attempts == heap.failAt) return false;
  if (blockBytes > SF_GLOBAL_MAXBYTES) return false;
  if (heap.limit != 0 && heap.liveBytes + extraBytes > heap.limit) return false;
  return true;
}

std::unique_ptr<unsigned char[]> NewZeroed(uint32_t bytes) {
  // One byte at least, so that every live block has an address.
  const size_t n = bytes == 0 ? 1 : bytes;
  return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[n]());
}

}  // namespace

extern "C" {

HGLOBAL16 GlobalAlloc(uint16_t /*flags*/, uint32_t bytes) {
  auto& heap = Heap();
  if (!AllowAllocation(bytes, bytes)) return 0;
  uint16_t h = 0;
  if (!heap.freeHandles.empty()) {
    // Only looked at here and taken off the list once the memory is there, so a failed allocation
    // leaves the list unchanged.
    h = heap.freeHandles.back();
  } else {
    if (heap.blocks.size() >= std::numeric_limits<uint16_t>::max()) return 0;
    h = static_cast<uint16_t>(heap.blocks.size() + 1);
  }
  auto data = NewZeroed(bytes);
  if (!data) return 0;
  if (!heap.freeHandles.empty()) {
    heap.freeHandles.pop_back();
  } else {
    // No exception leaves this interface: room for the table entry, and for
    // its handle in the free list, is made here or the allocation fails.
    try {
      heap.blocks.emplace_back();
      heap.freeHandles.reserve(heap.blocks.size());
    } catch (const std::bad_alloc&) {
      // Tells which step ran out of memory: if the table already has h entries, the new one was
      // added and the reserve failed, so the entry is removed again.
      if (heap.blocks.size() == h) heap.blocks.pop_back();
      return 0;
    }
  }
  Block& b = heap.blocks[h - 1u];
  b.data = std::move(data);
  b.size = bytes;
  b.locks = 0;
  b.live = true;
  ++heap.liveBlocks;
  heap.liveBytes += bytes;
  return h;
}

// A request no larger than the block keeps its address, locked or not, and does not count as an
// attempt. Real growth always moves to new memory, which is why it needs an unlocked block.
HGLOBAL16 GlobalReAlloc(HGLOBAL16 block, uint32_t bytes, uint16_t /*flags*/) {
  Block* b = Find(block);
  if (b == nullptr) return 0;
  auto& heap = Heap();
  if (bytes <= b->size) {
    // Shrinking in place: the tail is cleared so that a later growth
    // shows zeros again.
    std::memset(b->data.get() + bytes, 0, b->size - bytes);
    heap.liveBytes -= b->size - bytes;
    b->size = bytes;
    return block;
  }
  if (b->locks != 0) return 0;  // a locked block never moves
  if (!AllowAllocation(bytes - b->size, bytes)) return 0;
  auto data = NewZeroed(bytes);
  if (!data) return 0;
  // Copies the old bytes; the added ones are already zero from NewZeroed.
  std::memcpy(data.get(), b->data.get(), b->size);
  heap.liveBytes += bytes - b->size;
  b->data = std::move(data);
  b->size = bytes;
  return block;
}

// The address stays good until the block is freed, or grown after its last unlock.
void* GlobalLock(HGLOBAL16 block) {
  Block* b = Find(block);
  if (b == nullptr) return nullptr;
  ++b->locks;
  return b->data.get();
}

int16_t GlobalUnlock(HGLOBAL16 block) {
  Block* b = Find(block);
  if (b == nullptr || b->locks == 0) return 0;
  --b->locks;
  return b->locks != 0 ? 1 : 0;
}

HGLOBAL16 GlobalFree(HGLOBAL16 block) {
  auto& heap = Heap();
  Block* b = Find(block);
  if (b == nullptr) {
    ++heap.badFrees;
    return block;
  }
  heap.liveBytes -= b->size;
  --heap.liveBlocks;
  b->data.reset();
  b->size = 0;
  b->locks = 0;
  b->live = false;
  // Cannot run out of memory: GlobalAlloc reserved room for as many handles as the table has
  // entries.
  heap.freeHandles.push_back(block);
  return 0;
}

uint32_t GlobalSize(HGLOBAL16 block) {
  Block* b = Find(block);
  return b == nullptr ? 0 : b->size;
}

// Searches the whole table and matches the start of a block; an address inside one gives 0.
uint32_t GlobalHandle(const void* address) {
  if (address == nullptr) return 0;
  auto& heap = Heap();
  for (size_t i = 0; i < heap.blocks.size(); ++i) {
    const Block& b = heap.blocks[i];
    if (b.live && b.data.get() == address) return static_cast<uint32_t>(i + 1);
  }
  return 0;
}

char* lstrcpy(char* destination, const char* source) {
  return std::strcpy(destination, source);
}

char* lstrcat(char* destination, const char* source) {
  return std::strcat(destination, source);
}

int16_t lstrlen(const char* text) {
  if (text == nullptr) return 0;
  const size_t n = std::strlen(text);
  // Capped at what the return type can hold: a text of 40000 bytes gives 32767.
  return static_cast<int16_t>(n > 0x7FFF ? 0x7FFF : n);
}

int16_t lstrcmp(const char* a, const char* b) {
  const int r = std::strcmp(a, b);
  return static_cast<int16_t>(r < 0 ? -1 : (r > 0 ? 1 : 0));
}

uint16_t LWrite(int handle, const void* buffer, uint16_t count) {
  const auto* p = static_cast<const unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(handle, p + done, count - done);
    if (n < 0) {
      // A signal interrupted the write before it moved data, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return 0xFFFF;
    }
    // Without this, a write that makes no progress would loop forever.
    if (n == 0) return 0xFFFF;
    done += static_cast<size_t>(n);
  }
  return count;
}

}  // extern "C"

namespace {
// The test control of FpAttach: the attempt that fails (0: none).
struct FpState {
  uint64_t attempts = 0;
  uint64_t failAt = 0;
};
FpState& FpControl() {
  static FpState state;
  return state;
}
}  // namespace

extern "C" {

uint16_t GetKBCodePage(void) { return Heap().codePage; }
void PlatformSetKBCodePage(uint16_t codePage) { Heap().codePage = codePage; }

int16_t FpAttach(void) {
  auto& fp = FpControl();
  ++fp.attempts;
  if (fp.failAt != 0 && fp.attempts == fp.failAt) return -1;
  return 0;
}
void FpRelease(void) {}
void PlatformFailFpAttach(uint32_t n) {
  auto& fp = FpControl();
  // Turns a distance into an absolute attempt number: after 5 attempts, n = 2 makes the seventh
  // fail, and later ones succeed again.
  fp.failAt = n == 0 ? 0 : fp.attempts + n;
}
// The exception flags stay raised until they are cleared, so this must run before the step or
// FpStepFailed would report earlier arithmetic.
void FpStepBegin(void) { std::feclearexcept(FE_ALL_EXCEPT); }
int16_t FpStepFailed(void) {
  return std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) != 0 ? 1 : 0;
}

void PlatformSetAllocLimit(uint64_t bytes) { Heap().limit = bytes; }
void PlatformFailNthAlloc(uint32_t n) {
  auto& heap = Heap();
  heap.failAt = n == 0 ? 0 : heap.attempts + n;
}
uint32_t PlatformAllocCount(void) { return Heap().attempts; }
uint32_t PlatformLiveBlocks(void) { return Heap().liveBlocks; }
uint64_t PlatformLiveBytes(void) { return Heap().liveBytes; }
uint32_t PlatformBadFrees(void) { return Heap().badFrees; }
// Also cancels a planned failure, whose number would mean nothing once the attempts restart at 0.
// The limit and the live counts stay, since blocks may still be held.
void PlatformResetCounts(void) {
  auto& heap = Heap();
  heap.attempts = 0;
  heap.failAt = 0;
  heap.badFrees = 0;
}

}  // extern "C"
