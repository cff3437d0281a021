// Multiplan 4 worksheets through the plug-in.
//
//   fltmultiplan_bench [benchmark flags]   runs the benchmarks
//   fltmultiplan_bench --write FILE        writes the generated sheet
//                                          (for other readers)
#include <benchmark/benchmark.h>

#include <string>

#include "common/plugin_bench.hpp"
#include "mp4_builder.hpp"

namespace {

constexpr uint16_t kRows = 4000;
constexpr uint16_t kColumns = 60;

// Every cell filled: a text in the first column, then numbers in general
// and a date format, texts and true/false values by turns.
mp4::Bytes MakeSheet(size_t /*bytes*/) {
  mp4::Sheet s;
  s.columns = kColumns;
  s.rows = kRows;
  s.rowsPerBlock = 20;
  s.cellsPerBlock = 1000;
  s.formats = {{17, 2, '/', 13, 2, '/', 27}};
  s.widths.assign(kColumns, 255);
  for (uint16_t r = 0; r < kRows; ++r) {
    s.Put(r, 0, mp4::Text("Row " + std::to_string(r)));
    for (uint16_t c = 1; c < kColumns; ++c) {
      switch (c % 4) {
        case 0: s.Put(r, c, mp4::Number(r * 1.25 + c)); break;
        case 1: s.Put(r, c, mp4::Number(34000 + r, 25)); break;
        case 2: s.Put(r, c, mp4::Text("text " + std::to_string(c))); break;
        default: s.Put(r, c, mp4::Boolean((r + c) % 2 == 0)); break;
      }
    }
  }
  return s.Build();
}

const mp4::Bytes& Generated() {
  static const mp4::Bytes doc = MakeSheet(0);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(MULTIPLAN_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1425, "bench.mp", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

// No plug-in-alone figure: the host that does nothing answers the column
// range with (0, 0), so a sheet read so delivers one column or row only.

void BM_Multiplan_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_Multiplan_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_Multiplan_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Multiplan_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeSheet); }
