// The block reader of the raster plug-ins: the document read in blocks
// straight from the host file (the FilterStream the frame makes stays
// unused), single bytes handed out inline, and the place kept as the
// position of the next byte.
//
// A build is a configuration:
//
//   struct MyBlocks {
//     static constexpr uint32_t kBlockSize = 4096;  // 8192 for drawings
//     static constexpr int kEndValue = 255;         // or -1
//     static constexpr bool kLockedBuffer = false;  // the block in a locked global block
//     static constexpr bool kSeekInsideBlock = false;  // a seek inside the block also seeks the file
//   };
//   sf::raster::BlockReader<MyBlocks> reader;
//
// States and what moves between them:
//
//   fresh     Reset(): count = block size, next = 0, left = 0. The first
//             GetByte calls Fill, which reads the block at 0.
//   in block  left bytes wait at the cursor; GetByte hands them out.
//   refill    GetByte with left < 0 calls Fill: a full last block means
//             more may follow, so the file is sought to `next` and the
//             next block read.
//   at end    the last block came short (count < block size): every read
//             gives the end value with no file access, and left keeps
//             falling (down to a floor, so it never wraps), which moves
//             the position past the end by one a read.
//
//   Seek(T)   inside the held block: only the cursor moves (and the file,
//             for builds that ask). Elsewhere: the block holding T is read;
//             a target at or past the end of the data leaves the reader at
//             its end, at T. -1 only when the host's seek or read fails.
//
// Position (tell) = next - block size + count - left.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "sf/platform.h"
#include "sf/raster/locked_block.hpp"
#include "sf/stream.hpp"

namespace sf::raster {

// Reads past the end lower `left` by one each, but never below this.
inline constexpr int32_t kBlockLeftFloor = -0x40000000;

template <class Config>
class BlockReader {
 public:
  static constexpr uint32_t kBlockSize = Config::kBlockSize;
  static constexpr int kEndValue = Config::kEndValue;
  static_assert((kBlockSize & (kBlockSize - 1)) == 0 && kBlockSize <= 0x8000, "a power of 2 a host read can carry");

  BlockReader() { Reset(); }
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The buffer of a locked-buffer build: a global block of the block size
  // and 10 bytes. False when it cannot be had.
  bool TakeBuffer() {
    if constexpr (Config::kLockedBuffer) {
      if (!held_.Allocate(kBlockSize + 10)) return false;
      buffer_ = held_.data();
    }
    cursor_ = buffer_;
    return true;
  }
  void ReleaseBuffer() {
    if constexpr (Config::kLockedBuffer) {
      held_.Free();
      buffer_ = nullptr;
      cursor_ = nullptr;
    }
  }
  bool HasBuffer() const { return buffer_ != nullptr; }

  // The host file the next refill reads; set at every entry point (the
  // stream handed to each call may differ).
  void Bind(HostFile* file) { file_ = file; }

  // Set-up: the first read refills with the block at 0.
  void Reset() {
    count_ = static_cast<int32_t>(kBlockSize);
    next_ = 0;
    left_ = 0;
    cursor_ = buffer_;
    fileReads_ = 0;
  }

  // The next byte (0 to 255), or the end value.
  int GetByte() {
    if (--left_ < 0) {
      if (left_ < kBlockLeftFloor) left_ = kBlockLeftFloor;
      return Fill();
    }
    return *cursor_++;
  }

  // n bytes into out, as n GetByte calls would give them (bytes past the
  // end are the end value's low 8 bits).
  void Read(uint8_t* out, uint32_t n) {
    while (n > 0) {
      if (left_ > 0) {
        const uint32_t k = std::min<uint32_t>(n, static_cast<uint32_t>(left_));
        std::memcpy(out, cursor_, k);
        cursor_ += k;
        left_ -= static_cast<int32_t>(k);
        out += k;
        n -= k;
        continue;
      }
      *out++ = static_cast<uint8_t>(GetByte());
      --n;
      if (AtEnd() && n > 0) {
        std::memset(out, kEndValue & 0xFF, n);
        left_ = static_cast<int32_t>(std::max<int64_t>(int64_t{left_} - n, kBlockLeftFloor));
        return;
      }
    }
  }

  // n bytes read and dropped.
  void Skip(uint32_t n) {
    while (n > 0) {
      if (left_ > 0) {
        const uint32_t k = std::min<uint32_t>(n, static_cast<uint32_t>(left_));
        cursor_ += k;
        left_ -= static_cast<int32_t>(k);
        n -= k;
        continue;
      }
      GetByte();
      --n;
      if (AtEnd()) {
        left_ = static_cast<int32_t>(std::max<int64_t>(int64_t{left_} - n, kBlockLeftFloor));
        return;
      }
    }
  }

  // Two bytes, the first as the low byte, summed in 16 bits (two bytes
  // past the end of a 255 build give 0xFFFF).
  uint16_t GetWordLittleEndian() {
    const int low = GetByte();
    const int high = GetByte();
    return static_cast<uint16_t>(low + 256 * (high & 0xFF));
  }
  // Two bytes, the first as the high byte (two past the end of a -1 build
  // give 0xFEFF).
  uint16_t GetWordBigEndian() {
    const int high = GetByte();
    const int low = GetByte();
    return static_cast<uint16_t>(256 * (high & 0xFF) + low);
  }
  // Four bytes, the first the least significant (four past the end of a 255
  // build give 0xFFFFFFFF).
  uint32_t GetDwordLittleEndian() {
    uint32_t sum = 0;
    for (int shift = 0; shift < 32; shift += 8) sum += static_cast<uint32_t>(GetByte() & 0xFF) << shift;
    return sum;
  }
  // Four bytes, the first the most significant, each widened with its sign.
  uint32_t GetDwordBigEndian() {
    uint32_t sum = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
      sum += static_cast<uint32_t>(static_cast<int32_t>(GetByte())) << shift;
    }
    return sum;
  }

  // The position of the next byte to be handed out.
  uint32_t Tell() const {
    return static_cast<uint32_t>(int64_t{next_} - kBlockSize + count_ - left_);
  }

  // 0, or -1 when the host's seek or read fails.
  int16_t Seek(uint32_t target) {
    const int64_t start = int64_t{next_} - kBlockSize;
    if (count_ > 0 && target >= start && target < start + count_) {
      left_ = static_cast<int32_t>(start + count_ - target);
      cursor_ = buffer_ + (target - start);
      if constexpr (Config::kSeekInsideBlock) {
        if (HostFileSeek(file_, static_cast<int32_t>(next_), HOSTSEEK_SET) != 0) return -1;
      }
      return 0;
    }
    const uint32_t block = target & ~(kBlockSize - 1);
    if (HostFileSeek(file_, static_cast<int32_t>(block), HOSTSEEK_SET) != 0) return -1;
    uint16_t got = 0;
    ++fileReads_;
    if (HostFileRead(file_, buffer_, static_cast<uint16_t>(kBlockSize), &got) != 0) {
      count_ = 0;
      next_ = block + kBlockSize;
      left_ = static_cast<int32_t>(int64_t{block} - target);
      return -1;
    }
    count_ = got;
    next_ = block + kBlockSize;
    // At or past the end of the data the reader is at its end, at target.
    left_ = static_cast<int32_t>(int64_t{block} + count_ - target);
    cursor_ = buffer_ + std::min<uint32_t>(target - block, got);
    return 0;
  }

  // Relative (whence 1) or absolute (0) seek.
  int16_t Seek(int32_t offset, uint16_t whence) {
    const int64_t target = (whence == HOSTSEEK_CUR ? int64_t{Tell()} : 0) + offset;
    if (target < 0 || target > 0xFFFFFFFFll) return -1;
    return Seek(static_cast<uint32_t>(target));
  }

  // The last block came short: no more data.
  bool AtEnd() const { return count_ < static_cast<int32_t>(kBlockSize) && left_ < 0; }
  // Bytes read past the end of the data (0 before it).
  uint32_t PastEnd() const { return AtEnd() ? static_cast<uint32_t>(-int64_t{left_}) : 0; }
  // How many times the file was read (for tests).
  uint32_t fileReads() const { return fileReads_; }

 private:
  int Fill() {
    if (count_ < static_cast<int32_t>(kBlockSize)) return kEndValue;
    if (HostFileSeek(file_, static_cast<int32_t>(next_), HOSTSEEK_SET) != 0) {
      count_ = 0;
      next_ += kBlockSize;
      return kEndValue;
    }
    next_ += kBlockSize;
    uint16_t got = 0;
    ++fileReads_;
    if (HostFileRead(file_, buffer_, static_cast<uint16_t>(kBlockSize), &got) != 0) got = 0;
    count_ = got;
    if (count_ <= 0) return kEndValue;
    left_ = count_ - 1;
    cursor_ = buffer_ + 1;
    return buffer_[0];
  }

  struct NoBlock {};
  using Held = std::conditional_t<Config::kLockedBuffer, LockedBlock, NoBlock>;
  using Inline = std::conditional_t<Config::kLockedBuffer, NoBlock, uint8_t[kBlockSize]>;

  int32_t count_ = 0;  // bytes the last block read delivered
  uint32_t next_ = 0;  // the file position just behind the block held
  int32_t left_ = 0;   // bytes of the block not yet handed out
  uint8_t* cursor_ = nullptr;
  HostFile* file_ = nullptr;
  uint32_t fileReads_ = 0;
  [[no_unique_address]] Held held_;
  [[no_unique_address]] Inline inline_{};
  uint8_t* buffer_ = InlineBuffer();

  uint8_t* InlineBuffer() {
    if constexpr (Config::kLockedBuffer) {
      return nullptr;
    } else {
      return inline_;
    }
  }
};

}  // namespace sf::raster
