// DEC DX documents through the plug-in.
//
//   fltdecdocument_bench [benchmark flags]      runs the benchmarks
//   fltdecdocument_bench --write FILE [older]   writes the generated 3.1
//                                               (or older-layout) document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "common/plugin_bench.hpp"
#include "fixtures.hpp"

namespace {

// Repeats a block of test text up to this size, wraps it in one of two document layouts and times
// the plug-in on each. The layout is picked by a word in MakeDocument and by a flag in the
// benchmarks; ReadAll uses that flag for both the bytes and the file id, so the two stay matched.
constexpr size_t kSize = 4u << 20;

// The test documents' paragraphs, repeated to the size: 3.1 with CR LF
// after each line end, or blocks of 512 bytes.
sfbench::Bytes MakeDocument(const std::string& kind) {
  const std::string block = dectest::Long(400);
  // Whole blocks are added until the size is reached, so the text may run past it by less than one
  // block.
  std::string t;
  while (t.size() < kSize) t += block;
  // Any kind other than "older", the empty string included, gives the 3.1 layout.
  return kind == "older" ? dectest::Older(t, 512) : dectest::Newer(t);
}

const sfbench::Bytes& Generated(bool older) {
  // Both documents are built on the first call, whichever is asked for, so a run limited to one
  // layout still makes the other.
  static const sfbench::Bytes newer = MakeDocument("");
  static const sfbench::Bytes blocks = MakeDocument("older");
  return older ? blocks : newer;
}

void ReadAll(benchmark::State& state, bool older, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(DEC_PLUGIN);
  // The id has to change with the document: 1021 for the older layout, 1077 for 3.1.
  sfbench::ReadAll(state, plugin, Generated(older), older ? 1021 : 1077, "bench.dx", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_DecDx31_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, false, OutputMode::NoOp); }
void BM_DecDx31_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, false, OutputMode::Decode); }
void BM_DecDx31_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, false, OutputMode::Decode, BreakPolicy::Every());
}
void BM_DecDxOlder_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, true, OutputMode::NoOp); }
void BM_DecDxOlder_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, true, OutputMode::Decode); }

BENCHMARK(BM_DecDx31_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecDx31_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecDx31_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecDxOlder_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecDxOlder_Generated_HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::MainByKind(argc, argv, MakeDocument); }
