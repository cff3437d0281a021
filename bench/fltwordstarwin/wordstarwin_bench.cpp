// Legacy documents through the plug-in.
//
//   fltwordstarwin_bench [benchmark flags]   runs the benchmarks
//   fltwordstarwin_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using namespace wswbuild;

// 200 pages, each its own text stream of 4 KB blocks: paragraphs of words
// with bold, italic and raised runs, tabs, hard spaces, a style change
// every fifth paragraph and a hidden group every seventh.
Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  Document doc = Sample();
  // Both lists of the builder's sample are emptied, so the streams and pages made below replace
  // its own while its other fields stay.
  doc.texts.clear();
  doc.pages.clear();
  constexpr size_t kPages = 200, kBlock = 4096;
  // Rounds down: 4 MB over 200 pages is 4194304 / 200 = 20971 bytes of text each. Fewer than 200
  // bytes in all gives 0, and the pages then get no blocks.
  const size_t perPage = bytes / kPages;
  unsigned n = 0;
  for (size_t p = 0; p < kPages; ++p) {
    TextStream t;
    // p stays below 200, so the number runs from 1000 to 1199: four digits, and a different name
    // for each stream.
    t.name = "WORK" + std::to_string(1000 + p).substr(0, 4) + ".!LG";
    Bytes text;
    const auto add = [&text](const Bytes& b) { text.insert(text.end(), b.begin(), b.end()); };
    // Tested only between paragraphs, so a page ends on a whole one and may run past perPage. n is
    // not reset, so the patterns carry on from page to page.
    while (text.size() < perPage) {
      // The argument cycles through 1, 2, 3: n = 5 gives 2, n = 10 gives 3, n = 15 gives 1 again.
      if (n % 5 == 0) add(StyleToken(static_cast<uint8_t>(1 + n / 5 % 3)));
      if (n % 7 == 0) add(Cat({GroupB(), Text("hidden"), GroupB()}));
      for (unsigned w = 0; w < 40; ++w) {
        const Bytes word = Text(kWords[(n + w) % 12]);
        // The first match wins, so runs never nest: w = 38 meets both 38 % 9 == 2 and 38 % 11 == 5
        // and comes out bold.
        if (w % 9 == 2) {
          add(Cat({Bold(), word, Bold()}));
        } else if (w % 11 == 5) {
          add(Cat({Italic(2), word, Italic(0)}));
        } else if (w % 17 == 8) {
          add(Cat({Script(0), word, Script(0x81)}));
        } else {
          add(word);
        }
        add(w % 13 == 6 ? Tab() : w % 19 == 3 ? Space(2) : Text(" "));
      }
      add(Par());
      ++n;
    }
    // Cuts by size alone, so a word may straddle two blocks; min() ends the last block with the
    // text.
    for (size_t at = 0; at < text.size(); at += kBlock) {
      t.blocks.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(at),
                            text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), at + kBlock)));
    }
    doc.texts.push_back(std::move(t));
    Page page;
    // p is also the position of the stream just added, because the list started empty.
    page.text = static_cast<int>(p);
    doc.pages.push_back(page);
  }
  return Build(doc).bytes;
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(WSW_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1062, "bench.leg", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Legacy_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_Legacy_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_Legacy_Generated_StopAtEveryBreak(benchmark::State& s) { ReadAll(s, OutputMode::Decode, BreakPolicy::Every()); }

BENCHMARK(BM_Legacy_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Legacy_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Legacy_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
