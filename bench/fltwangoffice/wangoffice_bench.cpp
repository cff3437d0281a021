// Wang IWP documents through the plug-in.
//
//   fltwangoffice_bench [benchmark flags]   runs the benchmarks
//   fltwangoffice_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "fixtures.hpp"

namespace {

// Chains of about 16 KB (a page each, at most 255), each a format line and
// paragraphs of words with tabs, its runs changing the attributes every
// few words.
sfbench::Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  wangtest::Builder b;
  std::vector<size_t> chains;
  const size_t perChain = bytes / 255 + 1;
  for (size_t c = 0; c < 255 && c * perChain < bytes; ++c) {
    wangtest::Chain chain;
    chain.text = wangtest::Format('2', "     \x82     \x82          \x82     ");
    for (unsigned w = 0; chain.text.size() < perChain; ++w) {
      chain.text += kWords[(c + w) % 12];
      chain.text += w % 9 == 8 ? '\x83' : w % 5 == 4 ? '\x82' : ' ';
    }
    for (size_t n = 0; n < chain.text.size() / 40 && chain.runs.size() < 2000; ++n) {
      chain.runs.push_back({40, static_cast<uint8_t>((n * 5) % 27)});
    }
    chain.markInNewBlock = true;
    chains.push_back(b.Add(chain));
  }
  return b.Build(chains);
}

const sfbench::Bytes& Generated() {
  static const sfbench::Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(WANG_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1025, "bench.iwp", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Wang_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_Wang_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_Wang_Generated_StopAtEveryBreak(benchmark::State& s) { ReadAll(s, OutputMode::Decode, BreakPolicy::Every()); }

BENCHMARK(BM_Wang_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wang_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wang_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
