// WORDMARC documents through the plug-in.
//
//   fltwordmarc_bench [benchmark flags]   runs the benchmarks
//   fltwordmarc_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "fixtures.hpp"

namespace {

// The test documents' paragraphs (records of 50 bytes, a format block
// every 30 paragraphs), as many as the size asks for.
sfbench::Bytes MakeDocument(size_t bytes) {
  const wmtest::Bytes probe = wmtest::Long(1000);
  const size_t paragraphs = 1000 * (bytes / probe.size() + 1);
  const wmtest::Bytes doc = wmtest::Long(paragraphs);
  return sfbench::Bytes(doc.begin(), doc.end());
}

const sfbench::Bytes& Generated() {
  static const sfbench::Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(WORDMARC_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1018, "bench.wmc", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Wordmarc_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_Wordmarc_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_Wordmarc_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_Wordmarc_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wordmarc_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wordmarc_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
