// SuperCalc 5 worksheets through the plug-in.
//
//   fltsupercalc_bench [benchmark flags]   runs the benchmarks
//   fltsupercalc_bench --write FILE        writes the generated sheet
//                                          (for other readers)
#include <benchmark/benchmark.h>

#include <string>

#include "common/plugin_bench.hpp"
#include "sc_builder.hpp"

namespace {

constexpr uint16_t kRows = 20000;
constexpr uint16_t kColumns = 20;

// A label in the first column, then numbers (fixed, currency, percent by
// the cell's style or the row's) and texts by turns, in next-column
// records; every 7th row leaves two cells out.
sc::Bytes MakeSheet(size_t /*bytes*/) {
  sc::Book book;
  book.rows = kRows;
  book.columns = kColumns;
  sc::Sheet s;
  s.Global(10, 1, 0x01);
  for (uint16_t c = 0; c < kColumns; ++c) s.Column(c, static_cast<uint8_t>(8 + c % 5), c % 3 == 0 ? 0x24 : -1);
  for (uint16_t r = 0; r < kRows; ++r) {
    s.Row(r, r % 2 ? 0x27 : -1);
    s.Label(0, '"', "Row " + std::to_string(r));
    for (uint16_t c = 1; c < kColumns; ++c) {
      const bool skip = r % 7 == 0 && (c == 5 || c == 6);
      if (skip) continue;
      const int column = (r % 7 == 0 && c == 7) ? 7 : -1;
      switch (c % 4) {
        case 0: s.Text(column, "text " + std::to_string(c)); break;
        case 1: s.Number(column, r * 1.25 + c, 0x01); break;
        case 2: s.Number(column, r + 0.5); break;
        default: s.Number(column, c / 100.0, 0x27); break;
      }
    }
  }
  s.End();
  book.sheets = {s};
  return book.Build();
}

const sc::Bytes& Generated() {
  static const sc::Bytes doc = MakeSheet(0);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(SUPERCALC_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1410, "bench.cal", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_SuperCalc_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_SuperCalc_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_SuperCalc_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_SuperCalc_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuperCalc_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuperCalc_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeSheet); }
