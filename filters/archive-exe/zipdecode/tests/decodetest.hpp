// Test helpers of the decoders: compressed bytes from memory, a sink that
// keeps what it is given (and can stop), a bit writer for hand-made
// streams, and one call that runs a decoder over a stream.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zip/decode.hpp"

namespace ziptest {

using Bytes = std::vector<uint8_t>;

class MemorySource final : public zip::Source {
 public:
  explicit MemorySource(const Bytes& bytes) : bytes_(bytes) {}
  size_t Read(uint8_t* into, size_t count) override {
    const size_t n = std::min(count, bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, n, into);
    at_ += n;
    ++reads;
    return n;
  }
  size_t reads = 0;

 private:
  const Bytes& bytes_;
  size_t at_ = 0;
};

class KeepSink final : public zip::Sink {
 public:
  bool Flush(std::span<const uint8_t> b) override {
    bytes.insert(bytes.end(), b.begin(), b.end());
    flushes.push_back(b.size());
    return flushes.size() != stopAfter;
  }
  Bytes bytes;
  std::vector<size_t> flushes;
  size_t stopAfter = 0;  // flushes after which to ask for a stop (0: never)
};

// Bits least significant first; Code writes a prefix code highest bit
// first, as deflate stores them.
class BitWriter {
 public:
  BitWriter& Bits(uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) Bit((value >> i) & 1u);
    return *this;
  }
  BitWriter& Code(uint32_t code, unsigned n) {
    for (unsigned i = n; i-- > 0;) Bit((code >> i) & 1u);
    return *this;
  }
  BitWriter& Align() {
    while (used_ != 0) Bit(0);
    return *this;
  }
  BitWriter& Byte(uint8_t b) {
    Align();
    bytes_.push_back(b);
    return *this;
  }
  Bytes Take() {
    Align();
    return std::move(bytes_);
  }

 private:
  void Bit(uint32_t b) {
    if (used_ == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<uint8_t>(bytes_.back() | b << used_);
    used_ = (used_ + 1) % 8;
  }
  Bytes bytes_;
  unsigned used_ = 0;
};

struct Outcome {
  zip::Decoded decoded;
  Bytes bytes;  // written out and still buffered
  std::vector<size_t> flushes;
};

// Runs `decode(bits, window)` over `stream` with a window of `windowSize`
// bytes and at most `limit` bytes of output.
inline Outcome RunDecoder(const Bytes& stream, size_t windowSize, uint64_t limit,
                          const std::function<zip::Decoded(zip::BitReader&, zip::Window&)>& decode,
                          size_t stopAfter = 0) {
  MemorySource source(stream);
  std::vector<uint8_t> inputBuffer(zip::PackedInput::kPiece);
  zip::PackedInput input(source, inputBuffer);
  zip::BitReader bits(input);
  std::vector<uint8_t> window(windowSize);
  KeepSink sink;
  sink.stopAfter = stopAfter;
  zip::Window out(window, limit, sink);
  const zip::Decoded d = decode(bits, out);
  const auto pending = out.Pending();
  sink.bytes.insert(sink.bytes.end(), pending.begin(), pending.end());
  return {d, std::move(sink.bytes), std::move(sink.flushes)};
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Bytes that compress somewhat: words from a small list, with some noise.
inline Bytes Sample(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon ", "zeta, "};
  Bytes out;
  uint32_t x = seed * 2654435761u + 1;
  while (out.size() < n) {
    x = x * 1103515245u + 12345u;
    if ((x >> 28) == 0) {
      out.push_back(static_cast<uint8_t>(x >> 16));
    } else {
      const std::string w = kWords[(x >> 16) % 6];
      out.insert(out.end(), w.begin(), w.end());
    }
  }
  out.resize(n);
  return out;
}

}  // namespace ziptest
