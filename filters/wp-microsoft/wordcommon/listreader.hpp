// A modifier list read from memory or from the document's stream (whose
// position the codes' own reads may move: every read seeks back to where
// the list goes on). Nothing is read past the list's length or the data.
#pragma once

#include <algorithm>
#include <cstdint>

#include "location.hpp"

namespace wordcommon {

class ListReader {
 public:
  ListReader(const uint8_t* p, uint32_t n, bool big) : mem_(p), left_(n), big_(big) {}
  ListReader(Source& src, uint32_t n)
      : src_(&src), pos_(src.Tell()), left_(std::min(n, src.dataEnd > src.Tell() ? src.dataEnd - src.Tell() : 0)),
        big_(src.bigEndian) {}
  uint32_t Left() const { return left_; }
  bool FromStream() const { return src_ != nullptr; }
  uint8_t Byte() {
    if (left_ == 0) return 0;
    --left_;
    if (src_ == nullptr) return *mem_++;
    if (src_->Tell() != pos_) src_->Seek(pos_);
    ++pos_;
    return src_->Byte();
  }
  uint16_t Word() {
    const uint8_t a = Byte(), b = Byte();
    return big_ ? static_cast<uint16_t>((a << 8) | b) : static_cast<uint16_t>(a | (b << 8));
  }
  void Read(uint8_t* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out[i] = Byte();
  }
  void Skip(uint32_t n) {
    n = std::min(n, left_);
    left_ -= n;
    if (src_ == nullptr) {
      mem_ += n;
    } else {
      pos_ += n;
    }
  }

 private:
  const uint8_t* mem_ = nullptr;
  Source* src_ = nullptr;
  uint32_t pos_ = 0;
  uint32_t left_ = 0;
  bool big_ = false;
};

}  // namespace wordcommon
