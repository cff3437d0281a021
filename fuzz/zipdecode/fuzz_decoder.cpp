// Raw streams through one ZIP decoder (SF_DECODER: inflate, unshrink,
// unreduce, explode): the first four bytes give the declared size (below 4
// MiB) and, for unreduce and explode, the factor or the flags; the rest is
// the stream. Whatever the data, decoding ends, and no more than the
// declared size ever reaches the sink.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zip/decode.hpp"
#include "zip/inflate.hpp"
#include "zip/legacy.hpp"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "inflate: %s\n", what);
    std::abort();
  }
}

class MemorySource final : public zip::Source {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Read(uint8_t* into, size_t count) override {
    const size_t n = count < size_ - at_ ? count : size_ - at_;
    for (size_t i = 0; i < n; ++i) into[i] = data_[at_ + i];
    at_ += n;
    return n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class CountingSink final : public zip::Sink {
 public:
  bool Flush(std::span<const uint8_t> bytes) override {
    total += bytes.size();
    return true;
  }
  uint64_t total = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t declared = (uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24) & 0x3FFFFFu;
  static std::vector<uint8_t> literals(zip::kLiteralBlock), distances(zip::kSmallBlock),
      codeLengths(zip::kSmallBlock), input(zip::PackedInput::kPiece);
  static std::vector<uint8_t> window(SF_DECODER == 0 ? zip::kInflateWindow : zip::kLegacyWindow);
  MemorySource source(data + 4, size - 4);
  zip::PackedInput in(source, input);
  zip::BitReader bits(in);
  CountingSink sink;
  zip::Window out(window, declared, sink);
  const zip::InflateBlocks blocks{literals, distances, codeLengths};
  const unsigned choice = data[3] >> 6;
  zip::Decoded d = zip::Decoded::Complete;
  switch (SF_DECODER) {
    case 0: d = zip::Inflate(bits, out, blocks); break;
    case 1: d = zip::Unshrink(bits, out, blocks); break;
    case 2: d = zip::Unreduce(bits, out, choice + 1, blocks); break;
    default: d = zip::Explode(bits, out, static_cast<uint16_t>(choice << 1), blocks); break;
  }
  Check(d != zip::Decoded::Stopped, "stopped without a stop");
  Check(sink.total + out.Pending().size() == out.Produced(), "bytes lost between the window and the sink");
  Check(out.Produced() <= declared, "more than the declared size");
  if (d == zip::Decoded::TooLong) Check(out.Produced() == declared, "too long before the declared size");
  return 0;
}
