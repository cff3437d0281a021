// XyWrite documents through the plug-in.
//
//   fltnotabene_bench [benchmark flags]   runs the benchmarks
//   fltnotabene_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "fixtures.hpp"

namespace {

// The test documents' lines (bold runs, margins, a tab list every 25
// lines, a header every 100), repeated to the size asked for.
sfbench::Bytes MakeDocument(size_t bytes) {
  std::string t;
  const std::string block = xytest::Long(400);
  while (t.size() < bytes) t += block;
  t += '\x1A';  // the end mark other readers want
  return sfbench::Bytes(t.begin(), t.end());
}

const sfbench::Bytes& Generated() {
  static const sfbench::Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(XY_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1033, "bench.xy", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_XyWrite_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_XyWrite_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_XyWrite_Generated_StopAtEveryBreak(benchmark::State& s) { ReadAll(s, OutputMode::Decode, BreakPolicy::Every()); }

BENCHMARK(BM_XyWrite_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XyWrite_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XyWrite_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
