// WordPerfect 5.1 documents through the plug-in.
//
//   fltwordperfect5_bench [benchmark flags]   runs the benchmarks
//   fltwordperfect5_bench --write FILE [MB]   writes the generated document
//                                             (for other readers)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "common/plugin_bench.hpp"
#include "wp/builder.hpp"

namespace {

using wp::Bytes;

// Paragraphs of words with bold and italic runs, an accented or typographic
// character every few words, soft returns, and a font change (skipped
// whole) every tenth paragraph; a font table and a summary in the prefix.
Bytes MakeDocument(size_t textBytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  static const uint8_t kExtended[][2] = {{1, 41}, {1, 59}, {4, 11}, {4, 28}, {1, 23}, {6, 8}};
  wp::Wp5Builder b;
  b.Summary({"", "Generated", "Benchmark", "The builder", "", "", "", ""});
  b.Fonts({{"Times Roman 10pt (PC-8)", 120}, {"Helvetica (PS) 12pt", 100}});
  unsigned n = 0;
  while (b.body().size() < textBytes) {
    if (n % 10 == 0) b.Variable(0xD1, 1, Bytes(28, 0));
    b.Text("Paragraph " + std::to_string(n) + ": ");
    for (unsigned w = 0; w < 40; ++w) {
      const std::string word = kWords[(n + w) % 12];
      if (w % 9 == 3) {
        b.AttrOn(12).Text(word).AttrOff(12);
      } else if (w % 11 == 5) {
        b.AttrOn(8).Text(word).AttrOff(8);
      } else {
        b.Text(word);
      }
      if (w % 7 == 6) b.Extended(kExtended[(n + w) % 6][0], kExtended[(n + w) % 6][1]);
      b.Code(w % 13 == 12 ? 0x0D : ' ');
    }
    b.ParagraphEnd();
    ++n;
  }
  return b.Build();
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(5u << 20);
  return doc;
}

const Bytes& Sample() {
  static const Bytes doc = sfbench::ReadFileBytes(WP5_SAMPLE);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& bytes, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(WP5_PLUGIN);
  sfbench::ReadAll(state, plugin, bytes, 1038, "bench.wp", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Wp5_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::NoOp); }
void BM_Wp5_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::Decode); }
void BM_Wp5_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Generated(), OutputMode::Decode, BreakPolicy::Every());
}
void BM_Wp5_Sample_PluginAlone(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::NoOp); }
void BM_Wp5_Sample_HostDecoding(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::Decode); }

BENCHMARK(BM_Wp5_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp5_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp5_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp5_Sample_PluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Wp5_Sample_HostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
