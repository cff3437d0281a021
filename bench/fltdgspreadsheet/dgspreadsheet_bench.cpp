// CEO spreadsheets through the plug-in.
//
//   fltdgspreadsheet_bench [benchmark flags]   runs the benchmarks
//   fltdgspreadsheet_bench --write FILE        writes the generated sheet
//                                              (for other readers)
#include <benchmark/benchmark.h>

#include <string>

#include "ceo_builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

constexpr uint16_t kRows = 20000;
constexpr uint16_t kColumns = 20;

// Column by column: texts in the first, then numbers (fixed, currency,
// percent) and texts by turns; every 7th row of a column left out.
ceo::Bytes MakeSheet(size_t /*bytes*/) {
  ceo::Sheet s;
  s.rows = kRows;
  s.columns = kColumns;
  s.currency[0] = '$';
  s.widths = ceo::Bytes(kColumns, 12);
  for (uint16_t c = 1; c <= kColumns; ++c) {
    for (uint16_t r = 1; r <= kRows; ++r) {
      if (r % 7 == c % 7) continue;
      switch (c == 1 ? 0 : c % 4) {
        case 0: s.Text(r, c, "Row " + std::to_string(r), 0x16); break;
        case 1: s.Number(r, c, ceo::Base16(r * 1.25 + c), 0, 0x04); break;
        case 2: s.Number(r, c, ceo::Base16(r + 0.5), 0x40, 0x45, 0x4A); break;
        default: s.Number(r, c, ceo::Base16(c / 100.0), 0, 0x82); break;
      }
    }
  }
  s.End();
  return s.Build();
}

const ceo::Bytes& Generated() {
  static const ceo::Bytes doc = MakeSheet(0);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(DGSPREADSHEET_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1423, "bench.ceo", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_CeoSheet_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_CeoSheet_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_CeoSheet_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_CeoSheet_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CeoSheet_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CeoSheet_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeSheet); }
