// MacWrite II documents through the plug-in.
//
//   fltmacwrite2_bench [benchmark flags]   runs the benchmarks
//   fltmacwrite2_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "fixtures.hpp"

namespace {

// The test documents' 45 formats and styles over paragraphs of words, a
// format run every 37 characters; text blocks of 250 bytes.
sfbench::Bytes MakeDocument(size_t bytes) {
  // Only the text and the two run lists are replaced; the rest of the fixture stays, as the runs
  // below refer to it by index.
  mw2test::Spec s = mw2test::Full();
  s.text.clear();
  s.paraRuns.clear();
  s.formatRuns.clear();
  s.textBlockBytes = 250;
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  // The size is checked before each paragraph, so the text ends with a whole paragraph at or just
  // past the size asked for.
  for (unsigned p = 0; s.text.size() < bytes; ++p) {
    std::string para;
    // Sixty words are five rounds of the twelve, so every paragraph has 386 bytes with its
    // separators and return, whichever word it starts with.
    for (unsigned w = 0; w < 60; ++w) {
      para += kWords[(p + w) % 12];
      para += w % 13 == 12 ? "\t" : " ";
    }
    para += "\r";
    // The length includes the return, so the paragraph runs add up to the whole text.
    s.paraRuns.push_back({static_cast<uint16_t>(p % 45), static_cast<uint32_t>(para.size())});
    s.text += para;
  }
  // One format run for each 150 bytes, the last cut to what is left: 400 bytes would give 150, 150
  // and 100. Since 386 is no multiple of 150, runs also start inside paragraphs and cross their
  // ends.
  for (size_t at = 0, j = 0; at < s.text.size(); at += 150, ++j) {
    s.formatRuns.push_back({static_cast<uint16_t>(j % 45), static_cast<uint32_t>(std::min<size_t>(150, s.text.size() - at))});
  }
  return mw2test::Build(s);
}

const sfbench::Bytes& Generated() {
  static const sfbench::Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(MW2_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1032, "bench.mw2", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_MacWrite2_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_MacWrite2_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_MacWrite2_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_MacWrite2_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacWrite2_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacWrite2_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
