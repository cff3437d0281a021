// First Choice spreadsheets through the plug-in.
//
//   fltfirstchoicess_bench [benchmark flags]   runs the benchmarks
//   fltfirstchoicess_bench --write FILE        writes the generated sheet
//                                              (for other readers)
#include <benchmark/benchmark.h>

#include <string>

#include "common/plugin_bench.hpp"
#include "fc_builder.hpp"

namespace {

constexpr uint16_t kRows = 20000;
constexpr uint16_t kColumns = 20;

// Row headings in column 0, a heading over every other column; numbers in
// fixed, percent, currency and date formats by turns, a text every 9th
// cell.
fc::Bytes MakeSheet(size_t /*bytes*/) {
  fc::Sheet s;
  s.lastColumn = kColumns - 1;
  s.lastRow = kRows;
  for (uint16_t c = 1; c < kColumns; ++c) s.columnHeadings[c] = {{"Column", std::to_string(c)}};
  for (uint16_t r = 1; r <= kRows; ++r) {
    s.rowHeadings[r] = {{"Row", std::to_string(r)}};
    for (uint16_t c = 1; c < kColumns; ++c) {
      if ((r + c) % 9 == 0) {
        s.Text(r, c, "text " + std::to_string(r));
        continue;
      }
      switch (c % 4) {
        case 0: s.Num(r, c, r * 1.25 + c, 0x04, 2); break;
        case 1: s.Num(r, c, 0.01 * c, 0x02, 1); break;
        case 2: s.Num(r, c, 1000.0 + r, 0x0C, 2); break;
        default: s.Num(r, c, 32000 + r, 0, 0, 0x08); break;
      }
    }
  }
  return s.Build();
}

const fc::Bytes& Generated() {
  static const fc::Bytes doc = MakeSheet(0);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(FIRSTCHOICE_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1414, "bench.fcs", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_FirstChoice_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_FirstChoice_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_FirstChoice_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_FirstChoice_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstChoice_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstChoice_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeSheet); }
