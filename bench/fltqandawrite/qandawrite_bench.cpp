// Q&A Write documents through the plug-in.
//
//   fltqandawrite_bench [benchmark flags]   runs the benchmarks
//   fltqandawrite_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "fixtures.hpp"

namespace {

// Lines of words with bold and italic runs, an indent code now and then,
// every fourth line ending its paragraph; at most 32 000 lines (the line
// count is 16-bit).
sfbench::Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  qatest::Spec s;
  const size_t lines = std::min<size_t>(32000, bytes / 120 + 1);
  for (size_t n = 0; n < lines; ++n) {
    std::string t;
    if (n % 4 == 0 && n % 12 == 0) t += qatest::Esc(0x21) + "\x03\x06";
    for (size_t w = 0; t.size() < 110; ++w) {
      const std::string word = kWords[(n + w) % 12];
      if (w % 7 == 3) {
        t += qatest::Esc(0x80) + word + qatest::Esc(0x90);
      } else if (w % 11 == 5) {
        t += qatest::Esc(0x85) + word + qatest::Esc(0x95);
      } else {
        t += word;
      }
      t += ' ';
    }
    if (n % 4 == 3) t += qatest::Esc(0x01);
    s.lines.push_back({t});
  }
  return qatest::Build(s);
}

const sfbench::Bytes& Generated() {
  static const sfbench::Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(QA_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1040, "bench.qa", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_QandAWrite_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_QandAWrite_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_QandAWrite_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_QandAWrite_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QandAWrite_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QandAWrite_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
