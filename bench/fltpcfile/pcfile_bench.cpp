// PC-File letters through the plug-in.
//
//   fltpcfile_bench [benchmark flags]   runs the benchmarks
//   fltpcfile_bench --write FILE [MB]   writes the generated letter
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// The margin line, then lines of words (a tab in every third, CR LF in
// every other), a dot-command line every eighth.
Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  static const char* kCommands[] = {".GR ", ".EG ", ".FO ", ".FF "};
  std::string text = "CUSTOMERS.HDR;65,LETTER\r\n";
  for (unsigned n = 0; text.size() < bytes; ++n) {
    if (n % 8 == 7) text += kCommands[(n / 8) % 4];
    for (unsigned w = 0; w < 11; ++w) {
      text += kWords[(n + w) % 12];
      text += (w == 5 && n % 3 == 0) ? "\t" : " ";
    }
    text += n % 2 == 0 ? "\r\n" : "\n";
  }
  return Bytes(text.begin(), text.end());
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(PCF_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1043, "bench.let", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_PcFile_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_PcFile_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_PcFile_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_PcFile_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcFile_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcFile_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
