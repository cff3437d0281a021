// OS/2 worksheets through the plug-in.
//
//   fltlotusos2_bench [benchmark flags]   runs the benchmarks
//   fltlotusos2_bench --write FILE        writes the generated worksheet
//                                         (for timing the whole process)
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "chart_builder.hpp"
#include "os2_builder.hpp"

namespace {

using os2::Bytes;
using os2::RunEntry;

constexpr uint32_t kRows = 8192;
constexpr uint32_t kColumns = 60;
constexpr uint32_t kRunRows = 16;

// Formats of set 1: fixed with two places, a date, currency.
const std::vector<os2::FormatEntry> kFormats = {{2}, {604}, {0x22}};

// Column by column: labels in the first column; then by turns numbers in
// the three formats, string results, and runs of packed integers of
// sixteen rows each.
Bytes MakeWorksheet(size_t /*bytes*/) {
  os2::Builder b;
  b.FileHeader().WorkbookInfo(1).Marks();
  for (uint32_t c = 0; c < kColumns; ++c) b.ColumnWidth(0, c, static_cast<int32_t>(9000 + 1000 * (c % 5)));
  b.NumberFormats(1, kFormats);
  for (uint32_t r = 0; r < kRows; ++r) b.Label(0, 0, r, "Row " + std::to_string(r));
  for (uint32_t c = 1; c < kColumns; ++c) {
    switch (c % 4) {
      case 0:
        for (uint32_t r = 0; r < kRows; r += kRunRows) {
          std::vector<RunEntry> run;
          for (uint32_t i = 0; i < kRunRows; ++i) {
            run.push_back(RunEntry{0x01, static_cast<uint16_t>(((r + i + c) % 4000) << 2), 0, 1, 0});
          }
          b.Run(0, c, r, r + kRunRows - 1, run);
        }
        break;
      case 1:
        for (uint32_t r = 0; r < kRows; ++r) b.Number(0, c, r, r * 1.25 + c, 1, static_cast<uint8_t>(r % 3));
        break;
      case 2:
        for (uint32_t r = 0; r < kRows; ++r) b.Number(0, c, r, -0.5 * r);
        break;
      default:
        for (uint32_t r = 0; r < kRows; ++r) b.StringResult(0, c, r, "text " + std::to_string(c));
        break;
    }
  }
  return b.End().Take();
}

const Bytes& Generated() {
  static const Bytes doc = MakeWorksheet(0);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& bytes, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(LOTUSOS2_PLUGIN);
  sfbench::ReadAll(state, plugin, bytes, 1430, "bench.wk2", mode, policy);
}

// A sheet of 23 columns x 2000 rows of numbers and a column of labels,
// with (or without) one line chart over it: 23 series of 2000 points, the
// labels its X range.
constexpr uint32_t kChartRows = 2000;
constexpr uint32_t kChartSeries = 23;

Bytes ChartWorksheet(bool withChart) {
  os2::Builder b;
  b.FileHeader().WorkbookInfo(1).Empty(0x031B).Empty(0x0326).Empty(0x0321);
  if (withChart) {
    b.Record(0x0323, os2::ChartSettings(1, 1, {1, 1, 1, 1, 1, 1}));
    os2::ChartRecords r;
    r.Type(1).Plot(os2::Item{1}, os2::Item{15, 1, 16, 1}, 4, false, true);
    os2::ChartData(b, 1, r.End().Take());
  }
  b.Empty(0x0322);
  if (withChart) {
    std::vector<os2::NamedRange> ranges = {{1, '?', 0, 0, 0, 0, 0, kChartRows - 1}};
    for (uint32_t s = 0; s < kChartSeries; ++s) {
      const char c = static_cast<char>(s < 6 ? '9' + s : 'T' + s);
      ranges.push_back({1, c, 0, s + 1, 0, 0, s + 1, kChartRows - 1});
    }
    os2::RangeNames(b, ranges);
  }
  for (uint32_t r = 0; r < kChartRows; ++r) {
    std::string label = std::to_string(r);
    label.insert(label.begin(), 'p');
    b.Label(0, 0, r, label);
  }
  for (uint32_t c = 1; c <= kChartSeries; ++c) {
    for (uint32_t r = 0; r < kChartRows; ++r) b.ChartNumber(0, c, r, (r * 7 + c * 13) % 1000 - 250.5);
  }
  return b.End().Take();
}

const Bytes& WithChart() {
  static const Bytes doc = ChartWorksheet(true);
  return doc;
}
const Bytes& WithoutChart() {
  static const Bytes doc = ChartWorksheet(false);
  return doc;
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

// The chart's own cost is the difference of the first two.
void BM_LotusOs2_ChartFromCells_SheetAndChart(benchmark::State& s) { ReadAll(s, WithChart(), OutputMode::Decode); }
void BM_LotusOs2_ChartFromCells_SheetAlone(benchmark::State& s) { ReadAll(s, WithoutChart(), OutputMode::Decode); }
void BM_LotusOs2_ChartFromCells_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, WithChart(), OutputMode::Decode, BreakPolicy::Every());
}
BENCHMARK(BM_LotusOs2_ChartFromCells_SheetAndChart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LotusOs2_ChartFromCells_SheetAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LotusOs2_ChartFromCells_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

void BM_LotusOs2_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::NoOp); }
void BM_LotusOs2_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::Decode); }
void BM_LotusOs2_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Generated(), OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_LotusOs2_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LotusOs2_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LotusOs2_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeWorksheet); }
