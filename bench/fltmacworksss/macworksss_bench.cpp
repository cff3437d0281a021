// Works 2.0 for the Macintosh spreadsheets through the plug-in.
//
//   fltmacworksss_bench [benchmark flags]   runs the benchmarks
//   fltmacworksss_bench --write FILE        writes the generated sheet
//                                           (for other readers)
#include <benchmark/benchmark.h>

#include <string>

#include "common/plugin_bench.hpp"
#include "mws_builder.hpp"

namespace {

constexpr uint16_t kRows = 20000;
constexpr uint16_t kColumns = 20;

// A text in the first column, then numbers in fixed, currency, date and
// time formats and texts by turns; every 50th row a run of two empty rows,
// every 7th a run of three empty cells.
mws::Bytes MakeSheet(size_t /*bytes*/) {
  mws::Sheet s;
  s.columns = kColumns;
  s.rows = kRows;
  for (uint16_t r = 0; r < kRows;) {
    if (r % 50 == 49 && r + 2 <= kRows) {
      s.EmptyRows(2);
      r = static_cast<uint16_t>(r + 2);
      continue;
    }
    std::vector<mws::Bytes> row{mws::Text("Row " + std::to_string(r), mws::kBold)};
    for (uint16_t c = 1; c < kColumns; ++c) {
      if (r % 7 == 0 && c == 5) {
        row.push_back(mws::EmptyCells(3));
        c = static_cast<uint16_t>(c + 2);
        continue;
      }
      switch (c % 4) {
        case 0: row.push_back(mws::Number(r * 1.25 + c, 64 + 16 + 2, 0)); break;
        case 1: row.push_back(mws::Number(32000 + r, 64, 5)); break;
        case 2: row.push_back(mws::Text("text " + std::to_string(c), mws::kRight)); break;
        default: row.push_back(mws::Number(0.5 + r, 64 + 2, 1)); break;
      }
    }
    s.Row(row);
    ++r;
  }
  return s.Build();
}

const mws::Bytes& Generated() {
  static const mws::Bytes doc = MakeSheet(0);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(MACWORKSSS_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1417, "bench.mws", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_MacWorksSs_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_MacWorksSs_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_MacWorksSs_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_MacWorksSs_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacWorksSs_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacWorksSs_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeSheet); }
