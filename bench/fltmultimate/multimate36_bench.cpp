// MultiMate 3.6 documents through the plug-in.
//
//   fltmultimate_bench [benchmark flags]   runs the benchmarks
//   fltmultimate_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "multimate/builder.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Twenty-three pages of eleven blocks (the most the byte-sized block
// numbers allow): paragraphs with bold and underlined words, tabs, a header
// on every fifth page. The size asked for is not looked at.
Bytes MakeDocument(size_t) {
  static const char* kWords[] = {"at", "vero", "eos", "et", "accusamus", "iusto", "odio",
                                 "dignissimos", "ducimus", "qui", "blanditiis", "praesentium"};
  multimate::build::Writer w;
  w.Tables();
  for (size_t p = 0; p < 23; ++p) {
    std::string text;
    if (p % 5 == 0) text += "\xD7" "Header of the page\xD7";
    for (unsigned n = 0; text.size() < 11 * 510 - 300; ++n) {
      for (unsigned i = 0; i < 12; ++i) {
        const char* word = kWords[(p + n + i) % 12];
        const bool bold = i % 5 == 1;
        if (bold) text += '\xB2';
        text += word;
        if (bold) text += '\xB2';
        text += ' ';
      }
      if (n % 3 == 0) text += "\xAF" "12";
      text += '\xAE';
    }
    w.Page(text);
  }
  return w.Build();
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(0);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(MM36_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1006, "bench.mm", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_MultiMate36_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_MultiMate36_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_MultiMate36_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::NoOp, BreakPolicy::Every());
}

BENCHMARK(BM_MultiMate36_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiMate36_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiMate36_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
