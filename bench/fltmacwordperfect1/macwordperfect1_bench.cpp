// WordPerfect for the Macintosh 1.0 documents through the plug-in.
//
//   fltmacwordperfect1_bench [benchmark flags]   runs the benchmarks
//   fltmacwordperfect1_bench --write FILE [MB]   writes the generated document
//                                                (for other readers)
#include <benchmark/benchmark.h>

#include <string>

#include "common/plugin_bench.hpp"
#include "wp/mac1builder.hpp"

namespace {

using wp::Bytes;
using wp::Mac1Builder;

// Paragraphs of words with bold, italic and underlined runs, a tab at some
// line starts, a margin, font and size change every tenth paragraph, an
// indent every fifth; with `notes`, also a tab set every twentieth
// paragraph, a footnote every sixth and a header every fortieth (the
// document --write gives has none, so that other readers take it).
Bytes MakeDocument(size_t textBytes, bool notes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  Mac1Builder b;
  unsigned n = 0;
  while (b.Body().size() < textBytes) {
    if (n % 10 == 0) {
      b.Margins(static_cast<uint16_t>(60 + n % 30), 72).Font(static_cast<uint8_t>(n % 23)).FontSize(
          static_cast<uint8_t>(10 + n % 4));
    }
    if (n % 5 == 2) b.Indent(36);
    if (notes && n % 20 == 0) b.Tabs({{0, 36}, {3, 144}, {0xFE, 36}});
    if (notes && n % 40 == 39) b.Header(0x02, 72, 72, Mac1Builder().Text("Header " + std::to_string(n)).Body());
    if (n % 3 == 0) b.Code(0x09);
    b.Text("Paragraph " + std::to_string(n) + ": ");
    for (unsigned w = 0; w < 40; ++w) {
      const std::string word = kWords[(n + w) % 12];
      if (w % 9 == 3) {
        b.Code(0x9D).Text(word).Code(0x9C);
      } else if (w % 11 == 5) {
        b.Code(0xB2).Text(word).Code(0xB3);
      } else if (w % 17 == 8) {
        b.Code(0x94).Text(word).Code(0x95);
      } else {
        b.Text(word);
      }
      b.Code(w % 13 == 12 ? 0x0D : 0x20);
    }
    if (notes && n % 6 == 5) {
      b.Footnote(static_cast<uint16_t>(n / 6 + 1), 36, 36,
                 Mac1Builder().Text("A note on paragraph " + std::to_string(n) + ".").Body());
    }
    b.Paragraph();
    ++n;
  }
  return b.Build();
}

Bytes MakePlainDocument(size_t textBytes) { return MakeDocument(textBytes, false); }

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(5u << 20, false);
  return doc;
}

const Bytes& GeneratedWithNotes() {
  static const Bytes doc = MakeDocument(5u << 20, true);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& bytes, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(MACWP1_PLUGIN);
  sfbench::ReadAll(state, plugin, bytes, 1035, "bench.wp1", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_MacWp1_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::NoOp); }
void BM_MacWp1_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::Decode); }
void BM_MacWp1_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Generated(), OutputMode::Decode, BreakPolicy::Every());
}

void BM_MacWp1_Notes_PluginAlone(benchmark::State& s) { ReadAll(s, GeneratedWithNotes(), OutputMode::NoOp); }
void BM_MacWp1_Notes_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, GeneratedWithNotes(), OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_MacWp1_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacWp1_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacWp1_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacWp1_Notes_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacWp1_Notes_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakePlainDocument); }
