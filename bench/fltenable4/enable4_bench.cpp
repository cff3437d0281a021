// Enable 4 documents through the plug-in.
//
//   fltenable4_bench [benchmark flags]   runs the benchmarks
//   fltenable4_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "fixtures.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Paragraphs of wrapped lines with bold and underlined words, tabs, a
// command and runs, a ruler every 200 paragraphs, to about `size` bytes.
Bytes MakeDocument(size_t size) {
  // Twelve entries, matching the modulo 12 below that walks them; a shorter list would be read
  // past its end.
  static const char* kWords[] = {"at", "vero", "eos", "et", "accusamus", "iusto", "odio",
                                 "dignissimos", "ducimus", "qui", "blanditiis", "praesentium"};
  en4test::Writer w;
  w.Fonts({{1, 12}, {5, 10}});
  // The size is an estimate kept by hand: 16 to start, 74 for a ruler and 5 beyond the text of
  // each line. The result therefore only comes near `size`, and a size of 16 or less gives no
  // paragraphs.
  size_t bytes = 16;
  for (unsigned p = 0; bytes < size; ++p) {
    // Paragraph 0 passes this test too, so a ruler stands before the first text.
    if (p % 200 == 0) {
      w.Ruler(en4test::kRuler);
      bytes += 74;
    }
    for (unsigned line = 0; line < 4; ++line) {
      std::string text;
      for (unsigned i = 0; i < 10; ++i) {
        const char* word = kWords[(p + line + i) % 12];
        // Of the ten words, numbers 1, 5 and 9 take this branch and number 3 the next one; both
        // close with the same F8 10 pair.
        if (i % 4 == 1) {
          text += "\xF8\x04";
          text += word;
          text += "\xF8\x10";
        } else if (i % 7 == 3) {
          text += "\xF8\x40";
          text += word;
          text += "\xF8\x10";
        } else {
          text += word;
        }
        text += i == 5 ? "\t" : " ";
      }
      if (line == 1) text += "%date ";
      if (line == 2) text += "\xF4\x08-";
      // The first three lines end in Wrap and the fourth in Line, which makes each group of four
      // one paragraph.
      if (line == 3) {
        w.Line(text);
      } else {
        w.Wrap(text);
      }
      bytes += text.size() + 5;
    }
  }
  return w.End().Build();
}

const Bytes& Generated() {
  // Built on the first call and then shared, so the 4 MiB document is made once for all three
  // benchmarks.
  static const Bytes doc = MakeDocument(4 << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(EN4_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1074, "bench.wpf", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Enable4_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_Enable4_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
// The output mode stays NoOp, so only the break policy differs from the PluginAlone run.
void BM_Enable4_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::NoOp, BreakPolicy::Every());
}

BENCHMARK(BM_Enable4_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enable4_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enable4_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
