#include "sf/database/records.hpp"

#include <algorithm>

namespace sf::db {

void EmitLongText(const Output& out, const void* chars, size_t count) {
  if (chars == nullptr || count == 0) {
    out.EmitFieldText(nullptr, 0, 0);
    return;
  }
  const auto* p = static_cast<const uint8_t*>(chars);
  bool first = true;
  while (count > 0) {
    const size_t n = std::min(count, kTextChunk);
    count -= n;
    const auto more = static_cast<uint16_t>(count > 0 ? 1 : 0);
    if (first) {
      out.EmitFieldText(p, static_cast<uint16_t>(n), more);
    } else {
      out.EmitFieldTextMore(p, static_cast<uint16_t>(n), more);
    }
    first = false;
    p += n;
  }
}

int32_t ReadCompanionBlock(FilterStream* companion, CompanionBlock& block) {
  if (companion == nullptr || companion->hostFile == nullptr) {
    block.count = 0;
    return -1;
  }
  uint16_t got = 0;
  const int16_t r = HostFileRead(companion->hostFile, block.bytes, kCompanionBlockSize, &got);
  // What a failed read delivered is not known: the block then holds nothing.
  block.count = r == 0 ? std::min(got, kCompanionBlockSize) : uint16_t{0};
  return r == 0 ? 0 : -1;
}

int16_t CloseCompanionStream(FilterStream*& companion) {
  if (companion != nullptr) FilterStreamCloseFile(companion);
  companion = nullptr;
  return 0;
}

}  // namespace sf::db
