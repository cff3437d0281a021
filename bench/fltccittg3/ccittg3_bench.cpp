// The fax plug-in on a long generated page; `--write FILE` writes it for
// other readers to time.
#include <string>
#include <vector>

#include "ccitt_writer.hpp"
#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

constexpr uint32_t kWidth = 1728;
constexpr uint32_t kRows = 14000;  // within what the peer reader takes

// Rows of text-like runs: short runs of both colours between longer
// white ones, shifting from row to row, and a white row every tenth.
Bytes MakePage() {
  std::vector<std::vector<uint32_t>> rows;
  rows.reserve(kRows);
  for (uint32_t y = 0; y < kRows; ++y) {
    std::vector<uint32_t> runs;
    uint32_t x = 0;
    for (uint32_t i = 0; x < kWidth && y % 10 != 9; ++i) {
      const uint32_t run = std::min<uint32_t>(kWidth - x, i % 2 == 0 ? 3 + (y * 7 + i * 13) % 90 : 1 + (y + i) % 12);
      runs.push_back(run);
      x += run;
    }
    if (x < kWidth) runs.push_back(kWidth - x);
    rows.push_back(std::move(runs));
  }
  return ccitttest::FaxPage(rows, true);
}

const Bytes& Page() {
  static const Bytes doc = MakePage();
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(CCITTG3_PLUGIN);
  sfbench::ReadAll(state, plugin, Page(), 1505, "bench.g3", mode);
}

void BM_FaxPagePluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_FaxPageHostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }

BENCHMARK(BM_FaxPagePluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaxPageHostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return sfbench::MainByKind(argc, argv, [](const std::string&) { return MakePage(); });
}
