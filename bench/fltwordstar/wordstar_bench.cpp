// WordStar documents through the plug-in.
//
//   fltwordstar_bench [benchmark flags]   runs the benchmarks
//   fltwordstar_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <string>

#include "common/plugin_bench.hpp"
#include "wpother/builders.hpp"

namespace {

using wpother::build::Bytes;
using wpother::build::WordStarBuilder;

// A release 5 document: paragraphs of four soft-returned lines of words
// with bold and underlined runs, leading soft spaces, a tab; a font change
// every tenth paragraph, a ruler and line spacing every twentieth,
// a centred tab run every fifteenth, a footnote every seventh.
Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  WordStarBuilder b;
  b.ReleaseHeader(0x50);
  size_t size = 0x80;
  unsigned n = 0;
  while (size < bytes) {
    WordStarBuilder p;
    if (n % 20 == 0) p.Dot("RR ----!----!----#-------!--------------R").Dot(n % 40 == 0 ? "LS 1" : "LS 2");
    if (n % 10 == 0) p.Font(static_cast<uint16_t>(150 + n % 60), 0, static_cast<uint16_t>(n % 8));
    if (n % 15 == 0) p.TabRun('!', 8);
    for (unsigned line = 0; line < 4; ++line) {
      p.Lead(line == 0 ? 4 : 2);
      if (line == 1) p.Text("\t");
      std::string text;
      for (unsigned w = 0; w < 9; ++w) {
        const std::string word = kWords[(n + line + w) % 12];
        if (w % 5 == 2) {
          p.Text(text).Toggle(WordStarBuilder::kBold).Text(word).Toggle(WordStarBuilder::kBold);
          text = " ";
        } else if (w % 7 == 4) {
          p.Text(text).Toggle(WordStarBuilder::kUnderline).Text(word).Toggle(WordStarBuilder::kUnderline);
          text = " ";
        } else {
          text += word + " ";
        }
      }
      if (line == 2 && n % 7 == 3) p.Text(text).Note(3, "A note on paragraph " + std::to_string(n) + ".", 1);
      if (line < 3) {
        p.SoftLine(text);
      } else {
        p.Line(text);
      }
    }
    const Bytes part = p.Build();
    b.Raw(part);
    size += part.size();
    ++n;
  }
  return b.End().Build();
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(10u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(WS_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1002, "bench.ws5", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_WordStar_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_WordStar_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_WordStar_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_WordStar_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordStar_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordStar_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
