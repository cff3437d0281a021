// The block caches: a directory table (a global block of 8-byte entries,
// grown as block numbers appear) and one global buffer cut into at most 20
// slots, sized at open for the largest blocks that fit the budget.
#include <algorithm>
#include <cstring>

#include "multiplan.hpp"
#include "sf/stream.hpp"

namespace multiplan {

namespace {

uint16_t WordOf(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Reads `count` bytes at `position` from the host file; false when fewer
// come.
bool ReadAt(HostFile* file, uint32_t position, uint8_t* into, uint32_t count) {
  if (position > INT32_MAX || sf::HostFileSeek(file, static_cast<int32_t>(position), HOSTSEEK_SET) != 0) {
    return false;
  }
  while (count > 0) {
    const uint16_t want = static_cast<uint16_t>(std::min<uint32_t>(count, 0xF000));
    uint16_t got = 0;
    if (sf::HostFileRead(file, into, want, &got) != 0 || got == 0) return false;
    into += got;
    count -= got;
  }
  return true;
}

}  // namespace

bool Cache::Grow(uint16_t entries) {
  if (entries <= entries_) return true;
  const uint32_t bytes = uint32_t{entries} * sizeof(DirectoryEntry);
  if (!directoryAllocated_) {
    directory_ = GlobalAlloc(GHND, bytes);
    if (directory_ == 0) return false;
    directoryAllocated_ = true;
  } else {
    const HGLOBAL16 grown = GlobalReAlloc(directory_, bytes, GHND);
    if (grown == 0) return false;
    directory_ = grown;
  }
  entries_ = entries;
  return true;
}

bool Cache::Build(HostFile* file, uint32_t start, uint32_t end, uint32_t dataSize, uint32_t budget) {
  // The directory: records {block, m} and m + 4 bytes; a walk that always
  // moves on and stops at the end position and the data's end.
  end = std::min(end, dataSize);
  for (uint32_t at = start; at < end && end - at >= 4;) {
    uint8_t head[4];
    if (!ReadAt(file, at, head, 4)) break;
    const uint16_t block = WordOf(head) & 0xFF;
    const uint32_t m = WordOf(head + 2);
    if (!Grow(static_cast<uint16_t>(block + 1))) return false;
    auto* table = static_cast<DirectoryEntry*>(GlobalLock(directory_));
    if (table == nullptr) return false;
    // A block cut short by the data's end keeps what there is.
    const uint32_t size = std::min<uint32_t>({m + 8, dataSize - at, 0xFFFF});
    const DirectoryEntry e{at, static_cast<uint16_t>(size), 0};
    std::memcpy(&table[block], &e, sizeof e);
    GlobalUnlock(directory_);
    at += m + 8;
  }
  // The slots: each time the largest block not yet given one, while the
  // slots' total stays below the budget.
  slotCount_ = 0;
  bufferSize_ = 0;
  if (entries_ > 0) {
    auto* table = static_cast<DirectoryEntry*>(GlobalLock(directory_));
    if (table == nullptr) return false;
    std::array<bool, 256> taken{};
    while (slotCount_ < kSlots) {
      int best = -1;
      uint16_t bestSize = 0;
      for (uint16_t b = 0; b < entries_; ++b) {
        const uint16_t size = table[b].size;
        if (taken[b] || size == 0 || bufferSize_ + size >= budget) continue;
        if (best < 0 || size > bestSize) {
          best = b;
          bestSize = size;
        }
      }
      if (best < 0) break;
      taken[static_cast<size_t>(best)] = true;
      slots_[slotCount_++] = Slot{bufferSize_, bestSize, kNoBlock, 0};
      bufferSize_ += bestSize;
    }
    GlobalUnlock(directory_);
  }
  if (bufferSize_ > 0) {
    buffer_ = GlobalAlloc(GHND, bufferSize_);
    if (buffer_ == 0) return false;
    bufferAllocated_ = true;
  }
  return true;
}

bool Cache::Lock() {
  table_ = nullptr;
  bytes_ = nullptr;
  if (directoryAllocated_ && (table_ = static_cast<DirectoryEntry*>(GlobalLock(directory_))) == nullptr) return false;
  if (bufferAllocated_ && (bytes_ = static_cast<uint8_t*>(GlobalLock(buffer_))) == nullptr) {
    Unlock();
    return false;
  }
  return true;
}

void Cache::Unlock() {
  if (table_ != nullptr) GlobalUnlock(directory_);
  if (bytes_ != nullptr) GlobalUnlock(buffer_);
  table_ = nullptr;
  bytes_ = nullptr;
}

void Cache::Free() {
  Unlock();
  if (directoryAllocated_) GlobalFree(directory_);
  if (bufferAllocated_) GlobalFree(buffer_);
  directory_ = 0;
  buffer_ = 0;
  directoryAllocated_ = false;
  bufferAllocated_ = false;
  entries_ = 0;
  slotCount_ = 0;
  bufferSize_ = 0;
  scratch_.clear();
  scratch_.shrink_to_fit();
  scratchBlock_ = kNoBlock;
}

bool Cache::ReadBlock(HostFile* file, const DirectoryEntry& e, uint8_t* into) {
  ++loads_;
  return ReadAt(file, e.position, into, e.size);
}

BlockView Cache::Resident(HostFile* file, uint16_t block) {
  if (table_ == nullptr || block >= entries_) return {};
  DirectoryEntry e;
  std::memcpy(&e, &table_[block], sizeof e);
  if (e.size == 0) return {};
  ++clock_;
  if (e.slot != 0 && e.slot <= slotCount_) {
    Slot& s = slots_[e.slot - 1u];
    if (s.block == block) {
      s.used = clock_;
      return {bytes_ + s.offset, e.size};
    }
  }
  // The least recently used slot that the block fits.
  int pick = -1;
  for (int i = 0; i < slotCount_; ++i) {
    const Slot& s = slots_[static_cast<size_t>(i)];
    if (s.size < e.size) continue;
    if (pick < 0 || s.block == kNoBlock ||
        (slots_[static_cast<size_t>(pick)].block != kNoBlock &&
         static_cast<uint16_t>(clock_ - s.used) > static_cast<uint16_t>(clock_ - slots_[static_cast<size_t>(pick)].used))) {
      pick = i;
      if (s.block == kNoBlock) break;
    }
  }
  if (pick < 0 || bytes_ == nullptr) {
    // Larger than every slot: read into the scratch buffer, which keeps it
    // until another such block is needed (a read that stops at every cell
    // asks for its row's block again each time).
    if (scratchBlock_ == block) return {scratch_.data(), e.size};
    scratchBlock_ = kNoBlock;
    scratch_.resize(e.size);
    if (!ReadBlock(file, e, scratch_.data())) return {};
    scratchBlock_ = block;
    return {scratch_.data(), e.size};
  }
  Slot& s = slots_[static_cast<size_t>(pick)];
  if (s.block != kNoBlock && s.block < entries_) table_[s.block].slot = 0;
  s.block = kNoBlock;
  if (!ReadBlock(file, e, bytes_ + s.offset)) return {};
  s.block = block;
  s.used = clock_;
  table_[block].slot = static_cast<uint16_t>(pick + 1);
  return {bytes_ + s.offset, e.size};
}

}  // namespace multiplan
