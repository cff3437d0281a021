// MultiMate Note files through the plug-in.
//
//   fltmultinote_bench [benchmark flags]   runs the benchmarks
//   fltmultinote_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "multimate/builder.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// 250 notes of about 260 bytes (the most the directory's places reach):
// words with bold and underlined ones, tabs, a format line in every tenth
// note. The size asked for is not looked at.
Bytes MakeDocument(size_t) {
  using multimate::build::Pairs;
  static const char* kWords[] = {"at", "vero", "eos", "et", "accusamus", "iusto", "odio",
                                 "dignissimos", "ducimus", "qui", "blanditiis", "praesentium"};
  multimate::build::NoteWriter w;
  for (unsigned note = 1; note <= 250; ++note) {
    std::string units;
    if (note % 10 == 0) units += Pairs(multimate::build::FormatLine("[---\xAF-------\xAF---------]"));
    for (unsigned n = 0; units.size() < 260; ++n) {
      for (unsigned i = 0; i < 6; ++i) {
        const char* word = kWords[(note + n + i) % 12];
        if (i % 5 == 1) {
          units += Pairs(std::string("\xB2") + word + "\xB2 ");
        } else {
          units += Pairs(word, i % 4 == 3 ? 0x01 : 0x03) + Pairs(" ");
        }
      }
      if (n % 2 == 0) units += Pairs("\xAF" "12");
      units += Pairs("\xAE");
    }
    w.Note(static_cast<uint16_t>(note), units);
  }
  return w.Build();
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(0);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(MMN_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1041, "bench.mmn", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_MultiNote_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_MultiNote_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_MultiNote_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::NoOp, BreakPolicy::Every());
}

BENCHMARK(BM_MultiNote_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiNote_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiNote_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
