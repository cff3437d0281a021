// JustWrite documents through the plug-in.
//
//   fltjustwrite_bench [benchmark flags]   runs the benchmarks
//   fltjustwrite_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using namespace jwbuild;

// Paragraphs of words with bold, italic and raised runs, tabs, a font
// change and a style change every fifth paragraph; runs of repeated
// characters that the contents compress.
Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  // Only the text and the two record sizes are replaced; the rest of the document stays as
  // Sample() gives it.
  Document doc = Sample();
  doc.text.clear();
  doc.textRecordBytes = 8192;
  doc.tokenRecordTokens = 2000;
  // An estimate that steers the loop, not the size of the built file: characters of the plain runs
  // plus flat allowances of 12 for an attributed word and 8 for a paragraph. It is tested once a
  // paragraph, so the last one may overshoot, and zero bytes gives no text at all.
  size_t size = 0;
  for (unsigned n = 0; size < bytes; ++n) {
    // Groups as (n / 5) % 3: paragraphs 0, 5, 10 and 15 get styles 1, 2, 3 and 1.
    if (n % 5 == 0) doc.text.push_back(Style(static_cast<uint16_t>(1 + n / 5 % 3)));
    if (n % 9 == 0) doc.text.push_back(Font(static_cast<uint16_t>(n % 2)));
    std::string run;
    for (unsigned w = 0; w < 40; ++w) {
      const char* word = kWords[(n + w) % 12];
      if (w % 9 == 2 || w % 11 == 5 || w % 17 == 8) {
        // The plain text gathered so far must go out before the attributed word, or the words
        // would change order.
        doc.text.push_back(Chars(run));
        size += run.size();
        run.clear();
        // Both choices test in the same order so that the closing piece matches the opening one.
        // Word 38 meets the bold and the italic test; bold wins in both.
        const Piece on = w % 9 == 2 ? Bold(true) : w % 11 == 5 ? Italic(true) : Script(1);
        const Piece off = w % 9 == 2 ? Bold(false) : w % 11 == 5 ? Italic(false) : Script(0);
        doc.text.insert(doc.text.end(), {on, Chars(word), off});
        size += 12;
      } else {
        run += word;
      }
      // The tab takes the place of the space after words 6, 19 and 32, and the run is flushed
      // first to keep it behind its word.
      if (w % 13 == 6) {
        doc.text.push_back(Chars(run));
        size += run.size();
        run.clear();
        doc.text.push_back(TabToken());
      } else {
        run += ' ';
      }
    }
    run += n % 7 == 0 ? "----------------\r" : "\r";
    doc.text.push_back(Chars(run));
    size += run.size() + 8;
  }
  return Build(doc).bytes;
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(JW_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1066, "bench.jw", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_JustWrite_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_JustWrite_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
// Differs from HostDecoding only in the break policy, so the gap between their times is the cost
// of that policy.
void BM_JustWrite_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_JustWrite_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JustWrite_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JustWrite_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
