// Mass-11 documents through the plug-in.
//
//   fltmass11_bench [benchmark flags]   runs the benchmarks
//   fltmass11_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>

#include "common/plugin_bench.hpp"
#include "fixtures.hpp"

namespace {

// The test documents' paragraphs, as many as make the size asked for (one
// document: the records run from 500 to the end).
sfbench::Bytes MakeDocument(size_t bytes) {
  const masstest::Bytes sample = masstest::Long(100);
  const size_t perParagraph = (sample.size() - 500) / 100;
  const masstest::Bytes doc = masstest::Long(bytes / perParagraph + 1);
  return sfbench::Bytes(doc.begin(), doc.end());
}

const sfbench::Bytes& Generated() {
  static const sfbench::Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(MASS_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1031, "bench.m11", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Mass11_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_Mass11_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_Mass11_Generated_StopAtEveryBreak(benchmark::State& s) { ReadAll(s, OutputMode::Decode, BreakPolicy::Every()); }

BENCHMARK(BM_Mass11_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mass11_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mass11_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
