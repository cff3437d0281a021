// A host file over bytes in memory that counts what is asked of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sf/hostif.h"

namespace rastertest {

// The callbacks keep no state of their own: each gets the record back from the HostFile* it is
// handed, so the pointer from host() is good only while this object lives.
struct CountingFile {
  HostFile file{};  // first, so that the HostFile* is the record
  std::vector<uint8_t> bytes;
  uint32_t at = 0;
  int reads = 0;
  int seeks = 0;
  bool failSeeks = false;

  explicit CountingFile(std::vector<uint8_t> b) : bytes(std::move(b)) {
    file.read = [](HostFile* self, void* buffer, uint32_t count, uint32_t* got) -> int32_t {
      auto* f = reinterpret_cast<CountingFile*>(self);
      ++f->reads;
      const uint32_t size = static_cast<uint32_t>(f->bytes.size());
      // A seek may have left the place past the end, where size - at would wrap. With 10 bytes, a
      // read of 4 at 8 gives 2.
      const uint32_t k = f->at >= size ? 0 : std::min(count, size - f->at);
      if (k != 0) std::memcpy(buffer, f->bytes.data() + f->at, k);
      f->at += k;
      *got = k;
      return 0;
    };
    file.seek = [](HostFile* self, uint16_t whence, int32_t offset) -> int32_t {
      auto* f = reinterpret_cast<CountingFile*>(self);
      ++f->seeks;
      // A refused seek is still counted and leaves the place as it was.
      if (f->failSeeks) return -1;
      const int64_t base = whence == HOSTSEEK_CUR ? int64_t{f->at} : whence == HOSTSEEK_END ? static_cast<int64_t>(f->bytes.size()) : 0;
      if (base + offset < 0) return -1;
      f->at = static_cast<uint32_t>(base + offset);
      return 0;
    };
    file.tell = [](HostFile* self, uint32_t* position) -> int32_t {
      *position = reinterpret_cast<CountingFile*>(self)->at;
      return 0;
    };
  }
  HostFile* host() { return &file; }
};

inline std::vector<uint8_t> Numbered(size_t n) {
  std::vector<uint8_t> b(n);
  // i * 7 alone repeats every 256 bytes; i / 256 sets the blocks apart, so b[0] is 0 and b[256] is
  // 1.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return b;
}

}  // namespace rastertest
