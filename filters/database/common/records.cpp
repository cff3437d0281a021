/*
 * Hands long texts to the output in chunks and takes bytes from a filter stream or from a
 * companion stream's host file. A text becomes one opening call and then continuation calls, whose
 * more flag stays 1 until the final chunk. The stream read pads what it cannot get, while the
 * block read reports failure and leaves an empty block.
 */
#include "sf/database/records.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sf::db {

void EmitLongText(const Output& out, const void* chars, size_t count) {
  EmitLongTextPiece(out, chars, chars == nullptr ? 0 : count, true, true);
}

void EmitLongTextPiece(const Output& out, const void* chars, size_t count, bool first, bool last) {
  if (chars == nullptr || count == 0) {
    // An empty piece emits nothing unless it is the last, when a null call with more 0 must still
    // end the text. After an empty first piece the caller has to pass first again.
    if (first && last) out.EmitFieldText(nullptr, 0, 0);
    if (!first && last) out.EmitFieldTextMore(nullptr, 0, 0);
    return;
  }
  const auto* p = static_cast<const uint8_t*>(chars);
  while (count > 0) {
    const size_t n = std::min(count, kTextChunk);
    count -= n;
    const auto more = static_cast<uint16_t>(count > 0 || !last ? 1 : 0);
    if (first) {
      out.EmitFieldText(p, static_cast<uint16_t>(n), more);
    } else {
      out.EmitFieldTextMore(p, static_cast<uint16_t>(n), more);
    }
    first = false;
    p += n;
  }
}

void ReadStreamBytes(FilterStream* s, void* to, size_t n, uint8_t fill) {
  auto* out = static_cast<uint8_t*>(to);
  while (n > 0) {
    const std::span<const uint8_t> held = FilterStreamBuffered(s);
    // The rest is filled once nothing is buffered, so n bytes are written in either case and a
    // shortfall is not reported.
    if (held.empty()) {
      std::memset(out, fill, n);
      return;
    }
    const size_t take = std::min(n, held.size());
    std::memcpy(out, held.data(), take);
    FilterStreamSkip(s, take);
    out += take;
    n -= take;
  }
}

void SeekTo(FilterStream* s, uint64_t position) {
  // Clamped because the cast could turn a larger position negative.
  FilterStreamSeek(s, static_cast<int32_t>(std::min<uint64_t>(position, INT32_MAX)), HOSTSEEK_SET);
}

int32_t ReadCompanionBlock(FilterStream* companion, CompanionBlock& block) {
  if (companion == nullptr || companion->hostFile == nullptr) {
    block.count = 0;
    return -1;
  }
  uint16_t got = 0;
  // Reads at the host file's own position, bypassing the stream's buffer; a short read still
  // returns 0.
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
