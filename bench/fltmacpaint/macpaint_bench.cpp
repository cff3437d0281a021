// The MacPaint plug-in on a generated page (runs and literal stretches in
// every row); `--write FILE` writes it for other readers to time.
#include <cstring>
#include <fstream>
#include <string>

#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

// After 512 zero bytes come 720 rows of 72 unpacked bytes. Each row is packed on its own, so no
// run crosses into the next row.
Bytes MakePage() {
  Bytes b(512, 0);
  for (uint32_t y = 0; y < 720; ++y) {
    uint32_t x = 0;
    while (x < 72) {
      const uint32_t run = std::min<uint32_t>(72 - x, 2 + (x + y) % 9);
      // A PackBits run control: runs of 2 to 10 bytes give 255 down to 247. With one byte left in
      // the row, 256 wraps to 0, which announces one literal byte, so the value pushed next still
      // fits.
      b.push_back(static_cast<uint8_t>(257 - run));
      b.push_back(static_cast<uint8_t>(y * 3 + x));
      x += run;
      const uint32_t literal = std::min<uint32_t>(72 - x, 5);
      // The run has filled the row; going on would push 255, a run control with no value after it.
      if (literal == 0) break;
      b.push_back(static_cast<uint8_t>(literal - 1));
      for (uint32_t i = 0; i < literal; ++i) b.push_back(static_cast<uint8_t>(x * 7 + y + i));
      x += literal;
    }
  }
  return b;
}

const Bytes& Page() {
  static const Bytes doc = MakePage();
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(MACPAINT_PLUGIN);
  sfbench::ReadAll(state, plugin, Page(), 1518, "bench.mac", mode);
}

void BM_PagePluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_PageHostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }

BENCHMARK(BM_PagePluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageHostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return sfbench::MainByKind(argc, argv, [](const std::string&) { return MakePage(); });
}
