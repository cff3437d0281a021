// Classic WKS worksheets through the plug-in.
//
//   fltclassicsheet_bench [benchmark flags]   runs the benchmarks
//   fltclassicsheet_bench --write FILE        writes the generated sheet
//                                             (for other readers)
//   fltclassicsheet_bench --write-wq2 FILE    writes the generated Quattro
//                                             Pro sheet
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "common/plugin_bench.hpp"
#include "sheet/wks_builder.hpp"

namespace {

using wks::Bytes;

// With kColumns this makes 491,520 cells. Both generators use the two constants, so the two
// formats are timed on sheets of equal shape.
constexpr uint16_t kRows = 8192;
constexpr uint16_t kColumns = 60;

// Every cell filled: a label in the first column, then numbers in fixed and
// currency formats, integers and formulas by turns; column widths for the
// first columns. The size asked for is that of the format's largest sheet.
Bytes MakeSheet(size_t /*bytes*/) {
  wks::Builder b;
  // The range takes the last column and row, 59 and 8191, not the counts.
  b.Bof(0x0406).Range(0, 0, kColumns - 1, kRows - 1).Window(0x71, 9);
  for (uint16_t c = 0; c < 8; ++c) b.ColumnWidth(c, static_cast<uint8_t>(8 + c));
  for (uint16_t r = 0; r < kRows; ++r) {
    // The apostrophe is part of the label's text here; WideLabel in the other generator takes it
    // as a separate argument.
    b.Label(0xFF, 0, r, "'Row " + std::to_string(r));
    for (uint16_t c = 1; c < kColumns; ++c) {
      // Column 0 holds the label, so columns 1, 2, 3 and 4 give an integer, a 0x22 number, a
      // formula and a 0x02 number, and the pattern repeats from 5.
      switch (c % 4) {
        case 0: b.Number(0x02, c, r, r * 1.25 + c); break;
        // The largest sum is 8191 + 57 = 8248, well inside 16 signed bits.
        case 1: b.Integer(0xFF, c, r, static_cast<int16_t>(r + c)); break;
        case 2: b.Number(0x22, c, r, -0.5 * r); break;
        // The formula carries its value, r + 0.5, beside its code; the code bytes are the same in
        // every formula cell.
        default: b.Formula(0x71, c, r, wks::DoubleBytes(r + 0.5), {0x01, 0x00, 0x00, 0x00, 0x00, 0x03}); break;
      }
    }
  }
  return b.End().Take();
}

// The same sheet as a Quattro Pro file, stored column by column: styles
// for general, fixed and currency numbers, widths for the first columns.
Bytes MakeQuattroProSheet() {
  // A style body is 22 bytes, zero except for the format byte at offset 19.
  auto style = [](uint8_t formatByte) {
    Bytes body(22, 0);
    body[19] = formatByte;
    return body;
  };
  wks::Builder b;
  b.Bof(0x5121).Record(0x06, Bytes(12, 0));
  // The order of the three styles counts: cells name them by the high byte of their format word,
  // so 0x0000 is 0x71, 0x0100 is 0x02 and 0x0200 is 0x22. Columns thus get the same formats as in
  // MakeSheet.
  b.Record(0xD8, style(0x71)).Record(0xD8, style(0x02)).Record(0xD8, style(0x22)).Record(0xE8, {});
  for (uint16_t c = 0; c < 8; ++c) {
    Bytes width;
    wks::PutWord(width, c);
    width.push_back(static_cast<uint8_t>(8 + c));
    b.Record(0xE2, width);
  }
  // One buffer serves every formula cell: the value's bytes in front, then the code. The zero
  // holds the value's place until a cell fills it in.
  Bytes formula = wks::DoubleBytes(0);
  const Bytes code = {0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03};
  formula.insert(formula.end(), code.begin(), code.end());
  // Columns are the outer loop here and rows the inner one, the reverse of MakeSheet.
  for (uint16_t c = 0; c < kColumns; ++c) {
    for (uint16_t r = 0; r < kRows; ++r) {
      if (c == 0) {
        b.WideLabel(0, r, 0x0000, '\'', "Row " + std::to_string(r));
        continue;
      }
      switch (c % 4) {
        case 0: b.WideNumber(c, r, 0x0100, r * 1.25 + c); break;
        case 1: b.WideInteger(c, r, 0x0000, static_cast<int16_t>(r + c)); break;
        case 2: b.WideNumber(c, r, 0x0200, -0.5 * r); break;
        default: {
          const Bytes value = wks::DoubleBytes(r + 0.5);
          // Overwrites just the value at the front; the code behind it stays from cell to cell.
          std::copy(value.begin(), value.end(), formula.begin());
          b.WideCell(0x10, c, r, 0x0000, formula);
          break;
        }
      }
    }
  }
  b.Record(0xDD, {});
  return b.End().Take();
}

const Bytes& GeneratedQuattroPro() {
  static const Bytes doc = MakeQuattroProSheet();
  return doc;
}

const Bytes& Generated() {
  static const Bytes doc = MakeSheet(0);
  return doc;
}

const Bytes& Sample() {
  // An absent sample gives an empty vector, which the shared ReadAll reports as a skipped
  // benchmark while the generated sheets still run.
  static const Bytes doc = sfbench::ReadFileBytes(CLASSIC_SAMPLE);
  return doc;
}

// The file id defaults to that of the WKS sheets. The Quattro Pro benchmarks pass 1411, and so
// must spell out the policy before it. The document name stays the same for both.
void ReadAll(benchmark::State& state, const Bytes& bytes, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections(), uint16_t fileId = 1402) {
  static const auto plugin = sfbench::LoadPlugin(CLASSIC_PLUGIN);
  sfbench::ReadAll(state, plugin, bytes, fileId, "bench.wk1", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Classic_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::NoOp); }
void BM_Classic_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::Decode); }
void BM_Classic_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Generated(), OutputMode::Decode, BreakPolicy::Every());
}
void BM_Classic_QuattroPro_PluginAlone(benchmark::State& s) {
  ReadAll(s, GeneratedQuattroPro(), OutputMode::NoOp, BreakPolicy::Sections(), 1411);
}
void BM_Classic_QuattroPro_HostDecoding(benchmark::State& s) {
  ReadAll(s, GeneratedQuattroPro(), OutputMode::Decode, BreakPolicy::Sections(), 1411);
}
void BM_Classic_QuattroPro_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, GeneratedQuattroPro(), OutputMode::Decode, BreakPolicy::Every(), 1411);
}
void BM_Classic_Sample_PluginAlone(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::NoOp); }
void BM_Classic_Sample_HostDecoding(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::Decode); }

BENCHMARK(BM_Classic_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classic_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classic_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classic_QuattroPro_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classic_QuattroPro_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classic_QuattroPro_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classic_Sample_PluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Classic_Sample_HostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Tested before Main, which knows `--write` alone and would pass this option on to the benchmark
  // library.
  if (argc == 3 && std::string(argv[1]) == "--write-wq2") {
    const Bytes doc = MakeQuattroProSheet();
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(doc.data()), static_cast<std::streamsize>(doc.size()));
    // The stream's state covers both a file that did not open and a failed write; either gives
    // exit code 1.
    return out ? 0 : 1;
  }
  // MakeSheet ignores its size, so a number of megabytes after `--write FILE` changes nothing.
  return sfbench::Main(argc, argv, MakeSheet);
}
