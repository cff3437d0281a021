// A document in memory that counts the bytes a plug-in reads from it, for
// tests that a reader does not read the same bytes over and over.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "sf/host/files.hpp"

namespace sftest {

class CountingFile final : public sf::host::HostFileBase {
 public:
  explicit CountingFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) override {
    const size_t n = offset < bytes_.size() ? std::min<size_t>(count, bytes_.size() - offset) : 0;
    if (n > 0) std::memcpy(buffer, bytes_.data() + offset, n);
    *got = n;
    read_ += n;
    return true;
  }
  uint64_t Size() const override { return bytes_.size(); }
  // Bytes handed out so far.
  uint64_t read() const { return read_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t read_ = 0;
};

}  // namespace sftest
