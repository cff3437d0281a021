// Classic WKS worksheets through the plug-in.
//
//   fltclassicsheet_bench [benchmark flags]   runs the benchmarks
//   fltclassicsheet_bench --write FILE        writes the generated sheet
//                                             (for other readers)
#include <benchmark/benchmark.h>

#include <string>

#include "common/plugin_bench.hpp"
#include "sheet/wks_builder.hpp"

namespace {

using wks::Bytes;

constexpr uint16_t kRows = 8192;
constexpr uint16_t kColumns = 60;

// Every cell filled: a label in the first column, then numbers in fixed and
// currency formats, integers and formulas by turns; column widths for the
// first columns. The size asked for is that of the format's largest sheet.
Bytes MakeSheet(size_t /*bytes*/) {
  wks::Builder b;
  b.Bof(0x0406).Range(0, 0, kColumns - 1, kRows - 1).Window(0x71, 9);
  for (uint16_t c = 0; c < 8; ++c) b.ColumnWidth(c, static_cast<uint8_t>(8 + c));
  for (uint16_t r = 0; r < kRows; ++r) {
    b.Label(0xFF, 0, r, "'Row " + std::to_string(r));
    for (uint16_t c = 1; c < kColumns; ++c) {
      switch (c % 4) {
        case 0: b.Number(0x02, c, r, r * 1.25 + c); break;
        case 1: b.Integer(0xFF, c, r, static_cast<int16_t>(r + c)); break;
        case 2: b.Number(0x22, c, r, -0.5 * r); break;
        default: b.Formula(0x71, c, r, wks::DoubleBytes(r + 0.5), {0x01, 0x00, 0x00, 0x00, 0x00, 0x03}); break;
      }
    }
  }
  return b.End().Take();
}

const Bytes& Generated() {
  static const Bytes doc = MakeSheet(0);
  return doc;
}

const Bytes& Sample() {
  static const Bytes doc = sfbench::ReadFileBytes(CLASSIC_SAMPLE);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& bytes, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(CLASSIC_PLUGIN);
  sfbench::ReadAll(state, plugin, bytes, 1402, "bench.wk1", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Classic_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::NoOp); }
void BM_Classic_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::Decode); }
void BM_Classic_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Generated(), OutputMode::Decode, BreakPolicy::Every());
}
void BM_Classic_Sample_PluginAlone(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::NoOp); }
void BM_Classic_Sample_HostDecoding(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::Decode); }

BENCHMARK(BM_Classic_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classic_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classic_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classic_Sample_PluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Classic_Sample_HostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeSheet); }
