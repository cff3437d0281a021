// Samna documents through the plug-in.
//
//   fltsmnword_bench [benchmark flags]   runs the benchmarks
//   fltsmnword_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "common/plugin_bench.hpp"
#include "fixtures.hpp"

namespace {

// The test documents' paragraphs (two lines each, bold words, a tab, two
// ruler records) to the size asked for, in blocks of index blocks.
sfbench::Bytes MakeDocument(size_t bytes) {
  const int paragraphs = static_cast<int>(bytes / 190) + 1;
  return smntest::Lay(smntest::LongRecords(paragraphs).bytes());
}

const sfbench::Bytes& Generated() {
  static const sfbench::Bytes doc = MakeDocument(4u << 20);
  return doc;
}

const std::shared_ptr<sf::host::Plugin>& Plugin() {
  static const auto plugin = sfbench::LoadPlugin(SAMNA_PLUGIN);
  return plugin;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  sfbench::ReadAll(state, Plugin(), Generated(), 1011, "bench.sam", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Samna_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_Samna_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_Samna_Generated_StopAtEveryBreak(benchmark::State& s) { ReadAll(s, OutputMode::Decode, BreakPolicy::Every()); }
void BM_Samna_Generated_ReturnNearTheEnd(benchmark::State& s) {
  sfbench::ReturnToTheLastPlace(s, Plugin(), Generated(), 1011, "bench.sam");
}

BENCHMARK(BM_Samna_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Samna_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Samna_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Samna_Generated_ReturnNearTheEnd)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
