// A large Works for the Macintosh document, generated: a document record
// with page texts, then paragraphs of a paragraph record (tabs every other
// one) and text runs with a format change every few words.
//
//   fltmacworkswp_bench [benchmark flags]   runs the benchmarks
//   SF_BENCH_PLUGIN=other/fltmacworkswp.so fltmacworkswp_bench   the same with another build
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "fixture.hpp"
#include "sf/host/document.hpp"
#include "sf/host/files.hpp"
#include "sf/host/plugin.hpp"

namespace {

using macworks::Builder;
using macworks::Bytes;
using macworks::FormatChange;
using macworks::Tab;

constexpr uint16_t kFileId = 1060;

Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  Builder b;
  b.Document(1020, 120, 120, "&CReport &B&&Summary", "&RPage &Inotes", 332);
  unsigned n = 0;
  while (b.Size() < bytes) {
    if (n % 2 == 0) {
      b.Paragraph('L', 0, 468, 0, 0, {Tab(0, 72), Tab(1, 288)});
    } else {
      b.Paragraph('F', 2, 432, 36, 18);
    }
    std::string run = "Paragraph " + std::to_string(n) + "\t";
    for (int w = 0; w < 14; ++w) {
      run += kWords[(n + static_cast<unsigned>(w)) % 12];
      run += ' ';
      if (w % 4 == 3) run += FormatChange(static_cast<uint16_t>(w % 3), 12, (w / 4) % 2 ? 0x01 : 0x00);
    }
    b.Text(run.substr(0, run.size() / 2), false);
    b.Text(run.substr(run.size() / 2), true, n % 50 == 49 ? 0x02 : 0x00);
    ++n;
  }
  return b.bytes();
}

const Bytes& Document4MB() {
  static const Bytes doc = MakeDocument(4u << 20);
  return doc;
}

std::shared_ptr<sf::host::Plugin> Plugin() {
  static std::shared_ptr<sf::host::Plugin> plugin = [] {
    std::string error;
    // SF_BENCH_PLUGIN names another build of the plug-in, for comparing two.
    const char* other = std::getenv("SF_BENCH_PLUGIN");
    auto p = sf::host::Plugin::Load(other != nullptr ? other : MACWORKS_PLUGIN, &error);
    if (!p) std::fprintf(stderr, "%s\n", error.c_str());
    return p;
  }();
  return plugin;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode, sf::host::BreakPolicy policy) {
  const Bytes& bytes = Document4MB();
  auto plugin = Plugin();
  if (!plugin) {
    state.SkipWithError("plug-in not loaded");
    return;
  }
  for (auto _ : state) {
    sf::host::MemoryFile file(bytes);
    sf::host::Document doc(plugin, file);
    doc.SetOutputMode(mode);
    doc.SetPolicy(policy);
    if (!doc.Open(kFileId, "bench.wps") || doc.ReadToEnd() != sf::host::StepResult::Ended) {
      state.SkipWithError("read failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}

void BM_MacWorks_PluginAlone(benchmark::State& state) {
  ReadAll(state, sf::host::OutputMode::NoOp, sf::host::BreakPolicy::Sections());
}
void BM_MacWorks_HostDecoding(benchmark::State& state) {
  ReadAll(state, sf::host::OutputMode::Decode, sf::host::BreakPolicy::Sections());
}
void BM_MacWorks_StopAtEveryParagraph(benchmark::State& state) {
  ReadAll(state, sf::host::OutputMode::Decode, sf::host::BreakPolicy::Every());
}

// A return to a place near the end: the margins in force there are found
// again from the records before it.
void BM_MacWorks_ReturnNearTheEnd(benchmark::State& state) {
  const Bytes& bytes = Document4MB();
  auto plugin = Plugin();
  if (!plugin) {
    state.SkipWithError("plug-in not loaded");
    return;
  }
  sf::host::MemoryFile file(bytes);
  sf::host::Document doc(plugin, file);
  doc.SetPolicy(sf::host::BreakPolicy::Every());
  if (!doc.Open(kFileId, "bench.wps")) {
    state.SkipWithError("open failed");
    return;
  }
  // Read up to the end, noting the place before the last paragraph.
  std::optional<sf::host::Bookmark> last;
  for (;;) {
    auto mark = doc.Mark();
    if (doc.Step() != sf::host::StepResult::Stopped) break;
    last = mark;
  }
  if (!last) {
    state.SkipWithError("no place");
    return;
  }
  for (auto _ : state) {
    if (!doc.Restore(*last)) {
      state.SkipWithError("restore failed");
      return;
    }
  }
}

BENCHMARK(BM_MacWorks_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacWorks_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacWorks_StopAtEveryParagraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacWorks_ReturnNearTheEnd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
