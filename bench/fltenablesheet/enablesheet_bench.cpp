// Enable spreadsheets through the plug-in.
//
//   fltenablesheet_bench [benchmark flags]   runs the benchmarks
//   fltenablesheet_bench --write FILE        writes the generated sheet
//                                            (for other readers)
#include <benchmark/benchmark.h>

#include <string>

#include "common/plugin_bench.hpp"
#include "ens_builder.hpp"

namespace {

constexpr uint16_t kRows = 20000;
constexpr uint16_t kColumns = 20;

// A text in the first column, then numbers in fixed, currency, date and
// time formats, formulas and texts by turns; every 7th row leaves three
// cells out and has a blank; a defaults record every 1000 rows.
ens::Bytes MakeSheet(size_t /*bytes*/) {
  ens::Sheet s;
  s.columns = kColumns;
  s.Widths(ens::Bytes(kColumns, 11));
  for (uint16_t r = 1; r <= kRows; ++r) {
    if (r % 1000 == 1) s.Defaults(10, static_cast<uint8_t>(0x20 | (r / 1000 % 8)));
    s.Text({1, r}, "Row " + std::to_string(r), 0, 0x04);
    for (uint16_t c = 2; c <= kColumns; ++c) {
      if (r % 7 == 0 && c >= 5 && c < 8) continue;
      if (r % 7 == 0 && c == 8) {
        s.Blank({c, r});
        continue;
      }
      const uint8_t digit = static_cast<uint8_t>(0x10 * (r % 10) + c % 10);
      switch (c % 5) {
        case 0: s.Number({c, r}, 0x24, 2, ens::Packed({0x3C, 0x12, digit, 0x50})); break;
        case 1: s.Number({c, r}, 0x06, 2, ens::Packed({0x3B, digit, 0x99})); break;
        case 2: s.Text({c, r}, "text " + std::to_string(c), 32); break;
        case 3: s.Number({c, r}, 0x02, 2, ens::Packed({0x3B, 0x34, digit})); break;
        default: s.Formula({c, r}, 0x00, 1, 0, ens::Packed({0x39, digit})); break;
      }
    }
  }
  s.End();
  return s.Build();
}

const ens::Bytes& Generated() {
  static const ens::Bytes doc = MakeSheet(0);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(ENABLESHEET_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1406, "bench.ssf", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_EnableSheet_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_EnableSheet_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_EnableSheet_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_EnableSheet_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnableSheet_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnableSheet_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeSheet); }
