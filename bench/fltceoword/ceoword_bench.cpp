// CEO Word documents through the plug-in.
//
//   fltceoword_bench [benchmark flags]   runs the benchmarks
//   fltceoword_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "fixtures.hpp"

namespace {

using ceotest::Bytes;
using ceotest::Document;
using ceotest::Ruler;
using ceotest::Text;

constexpr uint16_t kFileId = 1081;

// Paragraphs of words with bold and underlined ones, tabs over spaces,
// accented letters and an indent; a ruler code every fiftieth paragraph,
// a centred title every seventh; one table entry per ten paragraphs.
Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  Document d;
  d.rulers = {Ruler::Of(2, 6, 70, {11, 21, 31, 41}, {51})};
  Text t;
  unsigned paragraphs = 0;
  for (unsigned n = 0; t.bytes().size() + 600 < bytes; ++n) {
    if (n % 50 == 0) {
      t.Raw({0x06});
      d.rulers.push_back(Ruler::Of(static_cast<uint8_t>(1 + n % 3), static_cast<uint8_t>(1 + n % 7), 70, {11, 21, 31}));
    }
    if (n % 7 == 3) t.Raw({0x0D}).Chars("A title").Raw({0x0A});
    if (n % 5 == 1) t.Raw({0x89});
    for (unsigned w = 0; w < 14; ++w) {
      const char* word = kWords[(n + w) % 12];
      if (w % 5 == 2) {
        t.Raw({0x1C}).Chars(word).Raw({0x1D});
      } else if (w % 7 == 4) {
        t.Raw({0x14}).Chars(word).Raw({0x15});
      } else {
        t.Chars(word);
      }
      t.Raw(w == 6 ? std::initializer_list<uint8_t>{0x20, 0x20, 0x09} : std::initializer_list<uint8_t>{0x20});
    }
    t.Chars("caf").Raw({0xE8, 0x0A});
    paragraphs += n % 7 == 3 ? 2 : 1;
  }
  d.text = t.bytes();
  d.counts.assign(paragraphs / 10 + 1, 10);
  return d.Build();
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(CEOWORD_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), kFileId, "bench.cwd", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_CeoWord_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_CeoWord_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_CeoWord_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_CeoWord_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CeoWord_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CeoWord_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
