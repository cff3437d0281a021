// Navy DIF documents through the plug-in.
//
//   fltnavydoc_bench [benchmark flags]   runs the benchmarks
//   fltnavydoc_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "fixtures.hpp"

namespace {

// The test documents' paragraphs (bold runs, temporary indents, a ruler
// every 25 paragraphs), repeated to the size asked for.
sfbench::Bytes MakeDocument(size_t bytes) {
  std::string t;
  const std::string block = navytest::Long(400);
  while (t.size() < bytes) t += block;
  return sfbench::Bytes(t.begin(), t.end());
}

const sfbench::Bytes& Generated() {
  static const sfbench::Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(NAVY_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1019, "bench.dif", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_NavyDif_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_NavyDif_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_NavyDif_Generated_StopAtEveryBreak(benchmark::State& s) { ReadAll(s, OutputMode::Decode, BreakPolicy::Every()); }

BENCHMARK(BM_NavyDif_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavyDif_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavyDif_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
