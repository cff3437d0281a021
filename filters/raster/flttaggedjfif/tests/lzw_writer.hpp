// TIFF LZW as writers make it, for tests and benchmarks: a clear code
// first, the code width growing one code early, a clear code when the
// table holds 4094 entries, the end code last.
#pragma once

#include <cstdint>
#include <vector>

namespace taggedjfif_test {

class LzwWriter {
 public:
  std::vector<uint8_t> Encode(const std::vector<uint8_t>& in) {
    out_.clear();
    used_ = 0;
    width_ = 9;
    Clear();
    if (!in.empty()) {
      uint32_t prefix = in[0];
      for (size_t i = 1; i < in.size(); ++i) {
        uint16_t& slot = child_[prefix * 256 + in[i]];
        if (slot != 0) {
          prefix = slot;
          continue;
        }
        Emit(prefix);
        slot = static_cast<uint16_t>(next_++);
        prefix = in[i];
        if (next_ == 4094) Clear();
      }
      Emit(prefix);
    }
    Put(257, width_);
    return out_;
  }

 private:
  void Put(uint32_t value, unsigned width) {
    for (unsigned i = width; i-- > 0;) {
      if (used_ == 0) out_.push_back(0);
      if ((value >> i) & 1) out_.back() |= static_cast<uint8_t>(0x80u >> used_);
      used_ = (used_ + 1) & 7;
    }
  }
  void Clear() {
    Put(256, width_);
    child_.assign(size_t{4096} * 256, 0);
    width_ = 9, counter_ = 258, limit_ = 512, next_ = 258;
  }
  void Emit(uint32_t code) {
    Put(code, width_);
    if (++counter_ == limit_) ++width_, limit_ <<= 1;
  }

  std::vector<uint8_t> out_;
  unsigned used_ = 0;
  std::vector<uint16_t> child_;  // the entry of a string and a byte, 0 when none
  unsigned width_ = 9;
  uint32_t counter_ = 258, limit_ = 512, next_ = 258;
};

}  // namespace taggedjfif_test
