// Professional Plan worksheets through the plug-in.
//
//   fltprofplan_bench [benchmark flags]   runs the benchmarks
//   fltprofplan_bench --write FILE        writes the generated sheet
//                                         (for other readers)
#include <benchmark/benchmark.h>

#include <string>

#include "common/plugin_bench.hpp"
#include "pp_builder.hpp"

namespace {

constexpr uint16_t kRows = 20000;
constexpr uint8_t kColumns = 20;

// Row titles in column 0, a title over every other column (each column in
// its own format); numbers by turns, a text every 9th cell, a fill cell
// every 50th row.
pp::Bytes MakeSheet(size_t /*bytes*/) {
  pp::Builder b;
  b.Defaults(0x0042, 10).SheetTitle("Generated");
  for (uint16_t r = 1; r <= kRows; ++r) b.RowTitle(r, "Row " + std::to_string(r));
  constexpr uint16_t kFormats[] = {0x0042, 0x0082, 0x0102, 0x0200, 0x8000, 0x0021};
  for (uint8_t c = 1; c < kColumns; ++c) b.Column(c, 0, "Column " + std::to_string(c), kFormats[c % 6], 12);
  for (uint8_t c = 1; c < kColumns; ++c) {
    for (uint16_t r = 1; r <= kRows; ++r) {
      if (r % 50 == 0) {
        b.CellFormat(r, c, 0, 0x2000);
      } else if ((r + c) % 9 == 0) {
        b.Text(r, c, 0, "text " + std::to_string(r));
      } else {
        b.Number(r, c, 0, 30000.0 + r + c * 0.25);
      }
    }
  }
  b.Settings(7).End();
  return b.bytes();
}

const pp::Bytes& Generated() {
  static const pp::Bytes doc = MakeSheet(0);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(PROFPLAN_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1413, "bench.pln", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_ProfPlan_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_ProfPlan_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_ProfPlan_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_ProfPlan_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfPlan_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfPlan_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeSheet); }
