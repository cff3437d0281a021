// A document in memory that counts the bytes a plug-in reads from it, for
// tests that a reader does not read the same bytes over and over, and the
// reads that jump (begin elsewhere than the last one ended), for tests that
// a reader goes on without seeking.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"

namespace sftest {

class CountingFile final : public sf::host::HostFileBase {
 public:
  explicit CountingFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* got) override {
    const size_t n = offset < bytes_.size() ? std::min<size_t>(count, bytes_.size() - offset) : 0;
    if (n > 0) std::memcpy(buffer, bytes_.data() + offset, n);
    *got = n;
    read_ += n;
    if (offset != end_) ++jumps_;
    end_ = offset + n;
    return true;
  }
  uint64_t Size() const override { return bytes_.size(); }
  // Bytes handed out so far.
  uint64_t read() const { return read_; }
  // Reads that began elsewhere than the last one ended, since the last Reset.
  size_t jumps() const { return jumps_; }
  void Reset() { jumps_ = 0; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t read_ = 0;
  uint64_t end_ = 0;
  size_t jumps_ = 0;
};

// The reads that jump while a document is read to its end after its open
// (0 when the plug-in cannot be loaded or the open fails).
inline size_t JumpsAfterOpen(const char* pluginPath, uint16_t fileId, std::vector<uint8_t> bytes) {
  std::string error;
  auto plugin = sf::host::Plugin::Load(pluginPath, &error);
  if (!plugin) return 0;
  CountingFile file(std::move(bytes));
  sf::host::Document doc(plugin, file);
  if (!doc.Open(fileId, "")) return 0;
  file.Reset();
  doc.ReadToEnd();
  return file.jumps();
}

}  // namespace sftest
