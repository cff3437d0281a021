// A moveable global block, locked while held, freed with its holder.
#pragma once

#include <cstdint>

#include "sf/platform.h"
#include "sf/readers.hpp"

namespace sf::raster {

class LockedBlock {
 public:
  LockedBlock() = default;
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  ~LockedBlock() { Free(); }

  // A zero-filled block of n bytes (at least 1); false when it cannot be had.
  bool Allocate(uint32_t bytes) {
    Free();
    HGLOBAL16 handle = 0;
    void* address = nullptr;
    int16_t taken = 0;
    if (AllocLockedBlock(bytes == 0 ? 1 : bytes, &handle, &address, &taken) != 0) return false;
    handle_ = handle;
    data_ = static_cast<uint8_t*>(address);
    size_ = bytes;
    return true;
  }
  // The block made `bytes` long (the new part zero-filled), keeping what it
  // held; false, with the block as it was, when it cannot be had.
  bool Resize(uint32_t bytes) {
    if (handle_ == 0) return Allocate(bytes);
    if (bytes == 0) bytes = 1;
    GlobalUnlock(handle_);
    const HGLOBAL16 grown = GlobalReAlloc(handle_, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (grown != 0) handle_ = grown;
    void* address = GlobalLock(handle_);
    if (address == nullptr) {
      GlobalFree(handle_);
      handle_ = 0;
      data_ = nullptr;
      size_ = 0;
      return false;
    }
    data_ = static_cast<uint8_t*>(address);
    if (grown == 0) return false;
    size_ = bytes;
    return true;
  }
  void Free() {
    if (handle_ == 0) return;
    GlobalUnlock(handle_);
    GlobalFree(handle_);
    handle_ = 0;
    data_ = nullptr;
    size_ = 0;
  }
  uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }
  bool held() const { return handle_ != 0; }

 private:
  HGLOBAL16 handle_ = 0;
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

}  // namespace sf::raster
