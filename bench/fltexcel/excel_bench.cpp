// Excel 5 workbooks through the plug-in.
//
//   fltexcel_bench [benchmark flags]   runs the benchmarks
//   fltexcel_bench --write FILE        writes the generated workbook
//                                      (for other readers)
#include <benchmark/benchmark.h>

#include <string>

#include "biff_builder.hpp"
#include "cfb_writer.hpp"
#include "chart_builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using biff::Bytes;

constexpr uint16_t kRows = 16384;
constexpr uint16_t kColumns = 60;
constexpr uint16_t kRunStart = 50;  // columns from here are one MULRK per row

// Every cell filled: a label in the first column, then RK integers, RK
// reals, numbers in a currency format and formulas with a cached value by
// turns, and a MULRK run at the end of each row; widths for the first
// columns. The size asked for is that of the format's largest sheet.
Bytes MakeWorkbook(size_t /*bytes*/) {
  biff::Builder globals(5);
  globals.Font(0).Font(1);
  for (int i = 0; i < 15; ++i) globals.Xf(0, 0);
  globals.Xf(0, 0).Xf(1, 7).Xf(0, 2).Xf(0, 14);
  biff::Builder sheet(5);
  sheet.Bof().Dimensions(0, kRows, 0, kColumns);
  for (uint16_t c = 0; c < 8; ++c) sheet.ColInfo(c, c, static_cast<uint16_t>((8 + c) * 256));
  for (uint16_t r = 0; r < kRows; ++r) {
    sheet.Label(r, 0, 15, "Row " + std::to_string(r));
    for (uint16_t c = 1; c < kRunStart; ++c) {
      switch (c % 4) {
        case 0: sheet.Rk(r, c, 15, static_cast<uint32_t>(r + c) << 2 | 2); break;
        case 1: sheet.Rk(r, c, 17, 0x3FF00000u + (static_cast<uint32_t>(r) << 8)); break;
        case 2: sheet.Number(r, c, 16, r * 1.25 + c); break;
        default: sheet.Formula(r, c, 18, biff::DoubleBytes(34000.0 + r)); break;
      }
    }
    std::vector<biff::Builder::RkEntry> run;
    for (uint16_t c = kRunStart; c < kColumns; ++c) run.push_back({15, static_cast<uint32_t>(c * r) << 2 | 2});
    sheet.MulRk(r, kRunStart, run);
  }
  const Bytes book = biff::Workbook(globals.bytes(), {{"Sheet1", 0, sheet.Eof().Take()}});
  using sf::cfb_writer::Node;
  return sf::cfb_writer::Write(Node::Storage("Root Entry", {Node::Stream("Book", book)})).bytes;
}

const Bytes& Generated() {
  static const Bytes doc = MakeWorkbook(0);
  return doc;
}

// Twenty embedded charts of 1000 points each (four series of 250
// categories), stacked and plain columns by turns, in one worksheet.
constexpr int kCharts = 20;

Bytes MakeChartWorkbook() {
  biff::Builder globals(5);
  globals.Font(0).Xf(0, 0);
  biff::Builder sheet(5);
  sheet.Bof().Dimensions(0, 1, 0, 1).Label(0, 0, 0, "charts");
  for (int n = 0; n < kCharts; ++n) {
    biff::ChartSpec spec;
    spec.level = 5;
    spec.kind = n % 2 == 0 ? biff::ChartKind::Stacked : biff::ChartKind::Columns;
    spec.names = {"North", "South", "East", "West"};
    spec.legend = 3;
    spec.dataLabels = 1;
    spec.threeD = n % 4 < 2;
    for (int k = 0; k < 4; ++k) {
      std::vector<double> row;
      for (int j = 0; j < 250; ++j) row.push_back(static_cast<double>((j * 37 + k * 11 + n) % 90 + 5));
      spec.values.push_back(row);
    }
    sheet.Raw(biff::ChartOf(spec));
  }
  const Bytes book = biff::Workbook(globals.bytes(), {{"Charts", 0, sheet.Eof().Take()}});
  using sf::cfb_writer::Node;
  return sf::cfb_writer::Write(Node::Storage("Root Entry", {Node::Stream("Book", book)})).bytes;
}

const Bytes& Charts() {
  static const Bytes doc = MakeChartWorkbook();
  return doc;
}

const Bytes& Sample() {
  static const Bytes doc = sfbench::ReadFileBytes(EXCEL_SAMPLE);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& bytes, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(EXCEL_PLUGIN);
  sfbench::ReadAll(state, plugin, bytes, 1424, "bench.xls", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Excel_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::NoOp); }
void BM_Excel_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::Decode); }
void BM_Excel_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Generated(), OutputMode::Decode, BreakPolicy::Every());
}
void ChartsPerSecond(benchmark::State& s, BreakPolicy policy) {
  ReadAll(s, Charts(), OutputMode::Decode, policy);
  s.counters["charts"] = benchmark::Counter(static_cast<double>(s.iterations()) * kCharts, benchmark::Counter::kIsRate);
}
void BM_Excel_Charts_Straight(benchmark::State& s) { ChartsPerSecond(s, BreakPolicy::Sections()); }
void BM_Excel_Charts_StopAtEveryBreak(benchmark::State& s) { ChartsPerSecond(s, BreakPolicy::Every()); }
void BM_Excel_Sample_PluginAlone(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::NoOp); }
void BM_Excel_Sample_HostDecoding(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::Decode); }

BENCHMARK(BM_Excel_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Excel_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Excel_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Excel_Charts_Straight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Excel_Charts_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Excel_Sample_PluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Excel_Sample_HostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeWorkbook); }
