// WordStar 2000 documents through the plug-in.
//
//   fltwordstar2k_bench [benchmark flags]   runs the benchmarks
//   fltwordstar2k_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <string>

#include "common/plugin_bench.hpp"
#include "wpother/builders.hpp"

namespace {

using wpother::build::Bytes;
using wpother::build::WordStar2000Builder;

// Paragraphs of words with bold, underlined and italic runs and a tab; an
// indent every fifth paragraph and its cancel after, a ruler every
// twentieth, a font and a line spacing every tenth, a footnote every
// seventh.
Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  WordStar2000Builder b;
  b.EndOfHeader();
  size_t size = 4;
  unsigned n = 0;
  while (size < bytes) {
    WordStar2000Builder p;
    if (n % 20 == 0) p.Ruler(static_cast<int>(n % 4), 64, {{1, 8}, {1, 16}, {2, 24}, {1, 32}, {1, 40}});
    if (n % 10 == 0) p.Code(28, "00" + std::to_string(10000 + n % 90).substr(0, 5)).Code(105, "00    " + std::to_string(n % 6));
    if (n % 5 == 0) p.Code(20);
    if (n % 5 == 1) p.Code(23);
    for (unsigned w = 0; w < 36; ++w) {
      const std::string word = kWords[(n + w) % 12];
      if (w % 6 == 2) {
        p.Code(5).Text(word).Code(5);
      } else if (w % 9 == 4) {
        p.Code(6).Text(word).Code(6);
      } else if (w % 11 == 7) {
        p.Code(4).Text(word).Code(4);
      } else {
        p.Text(word);
      }
      p.Text(w == 3 ? "\t" : " ");
      if (w % 12 == 11) p.Code(3);
    }
    if (n % 7 == 3) p.Code(26).Text("A note on paragraph " + std::to_string(n) + ".").Code(26);
    p.Text("\r");
    const Bytes part = p.Build();
    b.Raw(part);
    size += part.size();
    ++n;
  }
  return b.Build();
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(10u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(WS2K_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1004, "bench.ws2k", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_WordStar2000_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_WordStar2000_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_WordStar2000_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_WordStar2000_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordStar2000_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordStar2000_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
