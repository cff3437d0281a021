// MultiMate 4.0 documents through the plug-in.
//
//   fltmultimate4_bench [benchmark flags]   runs the benchmarks
//   fltmultimate4_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "multimate/builder.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Pages of eleven blocks: paragraphs of words with bold and underlined
// runs, a tab and a decimal tab, a header on every tenth page, a format
// line of its own on every seventh; up to the 254 pages of the writer's
// one index block (about 1.4 MB).
Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"sed", "ut", "perspiciatis", "unde", "omnis", "iste", "natus",
                                 "error", "voluptatem", "accusantium", "doloremque", "laudantium"};
  multimate::build::Writer w;
  const size_t pages = std::min<size_t>(254, bytes / (11 * 512) + 1);
  for (size_t p = 0; p < pages; ++p) {
    std::string text;
    if (p % 7 == 3) text += multimate::build::FormatLine("[----\xAF------\xAF--------\xAF--------------------]");
    if (p % 10 == 0) text += "\xD7" "Header of the page\xD7";
    for (unsigned n = 0; text.size() < 11 * 510 - 200; ++n) {
      for (unsigned i = 0; i < 12; ++i) {
        const char* word = kWords[(p + n + i) % 12];
        if (i % 5 == 1) {
          text += '\xB2';
          text += word;
          text += '\xB2';
        } else {
          text += word;
        }
        text += ' ';
      }
      text += n % 4 == 0 ? "\xAF" "12\xFE" "3.5" : "";
      text += '\xAE';
    }
    w.Page(text);
  }
  return w.Build();
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(MM4_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1039, "bench.mm4", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_MultiMate4_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_MultiMate4_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_MultiMate4_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::NoOp, BreakPolicy::Every());
}

BENCHMARK(BM_MultiMate4_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiMate4_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultiMate4_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
