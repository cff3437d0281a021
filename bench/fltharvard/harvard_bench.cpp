// A generated version-3 chart of 100 000 records (groups of ellipses,
// polylines, filled polygons, boxes in depth, markers, text blocks and
// colour records, in turn) and a presentation naming 20 such charts, each
// read from its own file beside it, 1024 bytes at a time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using namespace harvardtest;

// The kind comes from i % 8 and the position from v. As v stays below 7000, the farthest
// coordinate, v + 3000 in the text block, is at most 9999, within the 10000 given to Frame3.
Bytes Record(uint32_t i) {
  const int v = static_cast<int>(i % 7000);
  switch (i % 8) {
    case 0: return Ellipse(v, v, 300, 200);
    // The third word, 6, equals the number of x, y pairs after it; the polygon below has 4 in the
    // same place. Change the two together.
    case 1: return Rec(0x1050, Words({0, 1, 6, v, 0, v + 100, 300, v + 200, 0, v + 300, 300, v + 400, 0, v + 500, 300}));
    case 2: return Rec(0x1061, Words({0, 1, 4, v, v, v + 400, v, v + 400, v + 400, v, v + 400}));
    case 3: return Rec(0x1071, Words({5 + static_cast<int>(i % 4), 80, v, v + 500, v + 400, v}));
    case 4: return Rec(0x10A0, Words({3, v, 100, v + 100, 200, v + 200, 100, 60, static_cast<int>(1 + i % 13), 1}));
    case 5: return TextBlock("Quarterly figures, region " + std::to_string(i), {v, v + 300, v + 3000, v});
    case 6: return Rec(0x1100, Color(static_cast<uint8_t>(1 + i % 60)));
    default: return Rec(0x1120, Words({10 + static_cast<int>(i % 40)}));
  }
}

// `records` records in groups of 100 (the group records count).
Bytes MakeChart(uint32_t records) {
  std::vector<Bytes> all = {Frame3(0, 0, 10000, 7500)};
  uint32_t made = 1;
  // The loop header has no step because i and made advance inside. Each turn adds at least 2 to
  // made, so it ends.
  for (uint32_t i = 0; made < records;) {
    std::vector<Bytes> group;
    // Up to 98 records plus the 2 added below make a group of 100, and the second test leaves room
    // for those 2. For 5000 records, 49 full groups bring made to 4901, and a last group of 97
    // brings it to 5000.
    for (int k = 0; k < 98 && made + 2 < records; ++k, ++i, ++made) group.push_back(Record(i));
    all.push_back(Group(group));
    made += 2;  // the group and its end record
  }
  all.push_back(Rec(1, {}));
  return Chart3(all);
}

const Bytes& Chart() {
  static const Bytes doc = MakeChart(100000);
  return doc;
}

// The presentation and the folder of its 20 charts (of 5000 records each).
struct Show {
  std::filesystem::path folder;
  Bytes presentation;
  // The size of one chart file, not of all twenty.
  size_t chartBytes = 0;
};

// The first call writes the chart files to disk and later calls reuse them. They must outlast
// every benchmark, so main removes them.
const Show& Presentation20() {
  static const Show show = [] {
    Show s;
    // The process number keeps runs at the same time apart. main builds this path again to delete
    // it, so the two expressions must stay the same.
    s.folder = std::filesystem::temp_directory_path() / ("harvard-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(s.folder);
    std::vector<std::string> names;
    // All twenty files get the same bytes, so one chart is generated and written under each name.
    const Bytes chart = MakeChart(5000);
    s.chartBytes = chart.size();
    for (int i = 0; i < 20; ++i) {
      // The same names go into the presentation, so each file must be written under exactly the
      // name listed there.
      names.push_back("CHART" + std::to_string(i) + ".CH3");
      sfbench::WriteDocument((s.folder / names.back()).c_str(), chart);
    }
    s.presentation = harvardtest::Presentation(names);
    return s;
  }();
  return show;
}

// Both readers share this one handle, so the plug-in is loaded once.
const std::shared_ptr<sf::host::Plugin>& Plugin() {
  static const auto plugin = sfbench::LoadPlugin(HARVARD_PLUGIN);
  return plugin;
}

void ReadChart(benchmark::State& state, sf::host::OutputMode mode) {
  sfbench::ReadAll(state, Plugin(), Chart(), 1523, "bench.ch3", mode);
}

void ReadShow(benchmark::State& state, sf::host::OutputMode mode) {
  const Show& show = Presentation20();
  size_t bytes = 0;
  for (auto _ : state) {
    // The file and document are made anew in each iteration, so opening is part of the time
    // measured. The folder goes in with the bytes because the charts lie there on disk.
    sf::host::MemoryFile file(show.presentation, show.folder);
    sf::host::Document doc(Plugin(), file);
    doc.SetOutputMode(mode);
    if (!doc.Open(1525, (show.folder / "bench.prs").string()) || doc.ReadToEnd() != sf::host::StepResult::Ended) {
      // A failed open or read ends the benchmark with an error instead of reporting a speed for a
      // partial read.
      state.SkipWithError("read failed");
      return;
    }
    // Counts the chart files, not the small presentation that names them.
    bytes += show.chartBytes * 20;
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_ChartPluginAlone(benchmark::State& state) { ReadChart(state, sf::host::OutputMode::NoOp); }
void BM_ChartHostDecoding(benchmark::State& state) { ReadChart(state, sf::host::OutputMode::Decode); }
void BM_PresentationPluginAlone(benchmark::State& state) { ReadShow(state, sf::host::OutputMode::NoOp); }
void BM_PresentationHostDecoding(benchmark::State& state) { ReadShow(state, sf::host::OutputMode::Decode); }

BENCHMARK(BM_ChartPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartHostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentationPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentationHostDecoding)->Unit(benchmark::kMillisecond);

// The size asked for is ignored; the result is a copy of the 100000-record chart.
Bytes Make(size_t /*bytes*/) { return Chart(); }

}  // namespace

int main(int argc, char** argv) {
  const int rc = sfbench::Main(argc, argv, Make);
  // Clean-up waits until the benchmarks are done. With an error code the call does not throw, and
  // a folder that was never made is no error, so rc is returned either way.
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("harvard-bench-" + std::to_string(::getpid())), ec);
  return rc;
}
