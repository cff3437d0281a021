// The TARGA plug-in on generated 4000 x 4000 true-colour images, one
// stored plain and one run-length coded; `--write FILE raw|rle` writes one
// for other readers to time.
#include <cstring>
#include <fstream>
#include <string>

#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

constexpr uint32_t kSide = 4000;

// The 18-byte TARGA header: the image type in byte 2, then from byte 12 the width and height, low
// byte first (4000 is 0xA0, 0x0F), 24 bits a pixel and 0x20 for rows stored from the top. There is
// no ID field or colour map, so pixels follow at once.
Bytes Header(uint8_t type) {
  return {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          static_cast<uint8_t>(kSide), static_cast<uint8_t>(kSide >> 8),
          static_cast<uint8_t>(kSide), static_cast<uint8_t>(kSide >> 8), 24, 0x20};
}

Bytes MakeRaw() {
  // Type 2 is uncompressed true colour.
  Bytes b = Header(2);
  // The product is formed in size_t; it comes to 48,000,000 bytes, so the pushes below need not
  // reallocate.
  b.reserve(b.size() + size_t{kSide} * kSide * 3);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      // TARGA stores pixels as blue, green, red.
      b.push_back(static_cast<uint8_t>(x));
      b.push_back(static_cast<uint8_t>(y));
      b.push_back(static_cast<uint8_t>(x ^ y));
    }
  }
  return b;
}

// Runs of 1 to 40 pixels between raw packets of 6, packets crossing rows.
Bytes MakeRle() {
  // Type 10 is run-length coded true colour.
  Bytes b = Header(10);
  const uint64_t total = uint64_t{kSide} * kSide;
  uint64_t at = 0;
  while (at < total) {
    // `at` counts pixels over the whole image. It goes 0, run of 1, raw 6, at 7 a run of 8, raw 6,
    // at 21 a run of 22. The minimum stops the last packet at the image's end.
    const auto run = static_cast<uint32_t>(std::min<uint64_t>(total - at, 1 + at % 40));
    // The high bit marks a run and the low seven bits hold its length less one: 40 pixels give
    // 0xA7. Lengths up to 128 would fit.
    b.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
    b.insert(b.end(), {static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at >> 16)});
    at += run;
    const auto raw = static_cast<uint32_t>(std::min<uint64_t>(total - at, 6));
    // The run may have ended exactly at the last pixel; without this, raw - 1 would wrap and write
    // a bogus packet.
    if (raw == 0) break;
    b.push_back(static_cast<uint8_t>(raw - 1));
    for (uint32_t i = 0; i < raw * 3; ++i) b.push_back(static_cast<uint8_t>(at + i));
    at += raw;
  }
  return b;
}

const Bytes& Raw() {
  static const Bytes doc = MakeRaw();
  return doc;
}
const Bytes& Rle() {
  static const Bytes doc = MakeRle();
  return doc;
}

// The plug-in is loaded once and shared by the four benchmarks.
void ReadAll(benchmark::State& state, const Bytes& doc, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(TARGA_PLUGIN);
  sfbench::ReadAll(state, plugin, doc, 1512, "bench.tga", mode);
}

void BM_Raw24PluginAlone(benchmark::State& state) { ReadAll(state, Raw(), sf::host::OutputMode::NoOp); }
void BM_Raw24HostDecoding(benchmark::State& state) { ReadAll(state, Raw(), sf::host::OutputMode::Decode); }
void BM_Rle24PluginAlone(benchmark::State& state) { ReadAll(state, Rle(), sf::host::OutputMode::NoOp); }
void BM_Rle24HostDecoding(benchmark::State& state) { ReadAll(state, Rle(), sf::host::OutputMode::Decode); }

BENCHMARK(BM_Raw24PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw24HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rle24PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rle24HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Anything other than "rle" gives the plain image.
  return sfbench::MainByKind(argc, argv, [](const std::string& kind) { return kind == "rle" ? MakeRle() : MakeRaw(); });
}
