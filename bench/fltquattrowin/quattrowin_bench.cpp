// Quattro Pro for Windows notebooks through the plug-in.
//
//   fltquattrowin_bench [benchmark flags]   runs the benchmarks
//   fltquattrowin_bench --write FILE        writes the generated notebook
//                                           (for other readers)
#include <benchmark/benchmark.h>

#include <string>

#include "common/plugin_bench.hpp"
#include "wb1_builder.hpp"

namespace {

using namespace wb1;

constexpr uint16_t kRows = 8192;
constexpr uint8_t kColumns = 60;

// One page, every cell filled, column by column as the format stores them:
// labels in the first column, then integers, reals in a fixed and a
// scientific style, and formulas (a number result, or a text result with
// its text record) by turns.
Bytes MakeNotebook(size_t /*bytes*/) {
  Builder b;
  Bof(b)
      .Record(0x00E8, Bytes(64, 0x80))  // a colour table, which other readers want
      .Record(0x00CF, Cat(Word(10), Bytes{0x01, 0}))
      .Record(0x00CE, Style(0x02, 0, 0))
      .Record(0x00CE, Style(0x12, 3, 1))
      .Record(0x00CE, Style(0x23, 0, 0))
      .Record(0x00CA, {0})
      .WordRecord(0x00D4, 1224)
      .Record(0x00D8, Cat(Word(0), Word(0x4000 | 2016)));
  Bytes dims;
  for (uint16_t c = 0; c < kColumns; ++c) dims = Cat(Cat(Cat(dims, Word(c)), Word(0)), Word(kRows - 1));
  b.Record(0x0096, dims);
  const Bytes textResult = Cat(Bytes{1, 2, 3, 4, 5, 6, 0xFF, 0xFF}, Bytes(10, 0));
  for (uint8_t c = 0; c < kColumns; ++c) {
    for (uint16_t r = 0; r < kRows; ++r) {
      if (c == 0) {
        b.Record(0x000F, CellBody(c, r, 0, Text("'Row " + std::to_string(r) + '\0')));
        continue;
      }
      switch (c % 4) {
        case 0: b.Record(0x000D, CellBody(c, r, 1, Word(static_cast<uint16_t>((r + c) % 30000)))); break;
        case 1: b.Record(0x000E, CellBody(c, r, 2, Real(r * 1.25 + c))); break;
        case 2: b.Record(0x000E, CellBody(c, r, 3, Real(-0.5 * r))); break;
        default:
          b.Record(0x0010, CellBody(c, r, 0, textResult))
              .Record(0x0033, CellBody(c, r, 0, Text("'text " + std::to_string(c) + '\0')));
          break;
      }
    }
  }
  b.Record(0x00CB, {0}).Record(0x0191, {}).Record(0x0192, {});
  return b.Take();
}

const Bytes& Generated() {
  static const Bytes doc = MakeNotebook(0);
  return doc;
}

const Bytes& Sample() {
  static const Bytes doc = sfbench::ReadFileBytes(QUATTROWIN_SAMPLE);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& bytes, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(QUATTROWIN_PLUGIN);
  sfbench::ReadAll(state, plugin, bytes, 1420, "bench.wb1", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

// No plug-in-alone figure: the host that does nothing answers the column
// range with (0, 0), so a sheet read so delivers one column or row only.

void BM_QuattroWin_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::Decode); }
void BM_QuattroWin_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Generated(), OutputMode::Decode, BreakPolicy::Every());
}
void BM_QuattroWin_Sample_HostDecoding(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::Decode); }

BENCHMARK(BM_QuattroWin_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuattroWin_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuattroWin_Sample_HostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeNotebook); }
