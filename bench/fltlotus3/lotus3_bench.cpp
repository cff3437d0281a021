// Release 3 worksheets through the plug-in.
//
//   fltlotus3_bench [benchmark flags]   runs the benchmarks
//   fltlotus3_bench --write FILE        writes the generated worksheet
//                                       (for other readers)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "chart_builder.hpp"
#include "wk3_builder.hpp"

namespace {

using wk3::Bytes;

constexpr uint8_t kSheets = 3;
constexpr uint16_t kRows = 8192;
constexpr uint8_t kColumns = 20;

// Every cell filled: a label in the first column, then reals in fixed and
// currency formats, small numbers and text formulas by turns; each row has
// its row record (every fourth one repeating the row before). The size
// asked for is that of the format's largest sheets.
Bytes MakeWorksheet(size_t /*bytes*/) {
  wk3::Builder b;
  b.Bof(0x1000, kRows - 1, kSheets - 1, kColumns - 1);
  for (uint8_t s = 0; s < kSheets; ++s) {
    b.DefaultWidth(s, 9).SheetName(s, "Sheet" + std::to_string(s + 1));
    b.Window(s, {{0, 14}, {1, 10}, {2, 12}});
  }
  for (uint8_t s = 0; s < kSheets; ++s) {
    for (uint16_t r = 0; r < kRows; ++r) {
      if (r % 4 == 3) {
        b.RowRepeat(s, r, s, static_cast<uint16_t>(r - 1));
      } else {
        b.RowFormats(s, r, {{0xFF}, {0x02, 0, 0, 3}, {0x22, 1}, {0x71, 0, 0, 14}});
      }
    }
  }
  for (uint8_t s = 0; s < kSheets; ++s) {
    for (uint16_t r = 0; r < kRows; ++r) {
      b.Label(r, s, 0, "'Row " + std::to_string(r));
      for (uint8_t c = 1; c < kColumns; ++c) {
        switch (c % 4) {
          case 0: b.Number(r, s, c, r * 1.25 + c); break;
          case 1: b.Small(r, s, c, static_cast<uint16_t>(((r + c) % 1000) * 2)); break;
          case 2: b.Number(r, s, c, -0.5 * r); break;
          default:
            b.Real(r, s, c, wk3::SpecialReal(0xE0), 0x19).StringResult(r, s, c, "text " + std::to_string(c));
            break;
        }
      }
    }
  }
  return b.End().Take();
}

const Bytes& Generated() {
  static const Bytes doc = MakeWorksheet(0);
  return doc;
}

const Bytes& Sample() {
  static const Bytes doc = sfbench::ReadFileBytes(LOTUS3_SAMPLE);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& bytes, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(LOTUS3_PLUGIN);
  sfbench::ReadAll(state, plugin, bytes, 1403, "bench.wk3", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Lotus3_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::NoOp); }
void BM_Lotus3_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::Decode); }
void BM_Lotus3_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Generated(), OutputMode::Decode, BreakPolicy::Every());
}
void BM_Lotus3_Sample_PluginAlone(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::NoOp); }
void BM_Lotus3_Sample_HostDecoding(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::Decode); }

// One sheet of 5 series x 1000 values (and 1000 category labels) with one
// chart of a type over it, or none: the difference is the chart's time.
enum ChartKind : int64_t { kNoChart, kColumnChart, kStackedChart, kLineChart, kAreaChart, kPieChart };
const Bytes& ChartDocument(int64_t kind) {
  static Bytes docs[6];
  Bytes& doc = docs[kind];
  if (doc.empty()) {
    wk3::ChartSheet c;
    c.chart.name = "Bench";
    c.chart.settings = kind == kColumnChart ? 1 : 0;
    c.chart.type = kind == kStackedChart ? 3 : kind == kLineChart ? 0 : kind == kAreaChart ? 10 : kind == kPieChart ? 4 : 1;
    c.dataLabels = 1;
    for (int k = 0; k < 5; ++k) {
      std::vector<double> values;
      for (int i = 0; i < 1000; ++i) values.push_back((i * 37 + k * 11) % 200 - (k == 4 ? 50 : 0) + 0.25);
      c.series.push_back(values);
      char name[16];
      std::snprintf(name, sizeof name, "Series %d", k);
      c.legends.emplace_back(name);
    }
    for (int i = 0; i < 1000; ++i) {
      char label[16];
      std::snprintf(label, sizeof label, "C%d", i);
      c.categories.emplace_back(label);
    }
    if (kind == kNoChart) {
      wk3::Builder b;
      b.Bof(0x1000, 999, 0, 5);
      wk3::AddCells(b, c);
      doc = b.End().Take();
    } else {
      doc = wk3::ChartFile({c});
    }
  }
  return doc;
}
void BM_Lotus3_Chart(benchmark::State& s) { ReadAll(s, ChartDocument(s.range(0)), OutputMode::Decode); }
void BM_Lotus3_Chart_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, ChartDocument(s.range(0)), OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_Lotus3_Chart)->DenseRange(kNoChart, kPieChart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lotus3_Chart_StopAtEveryBreak)->DenseRange(kNoChart, kPieChart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lotus3_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lotus3_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lotus3_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lotus3_Sample_PluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lotus3_Sample_HostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeWorksheet); }
