// The CRC-32 of ZIP members (the reflected polynomial 0xEDB88320), eight
// bytes a step.
#pragma once

#include <cstdint>
#include <span>

namespace zip {

class Crc32 {
 public:
  void Update(std::span<const uint8_t> bytes);
  uint32_t Value() const { return ~state_; }

 private:
  uint32_t state_ = 0xFFFFFFFFu;
};

}  // namespace zip
