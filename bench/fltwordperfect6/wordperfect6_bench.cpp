// WordPerfect 6.1 documents through the plug-in.
//
//   fltwordperfect6_bench [benchmark flags]   runs the benchmarks
//   fltwordperfect6_bench --write FILE [MB]   writes the generated document
//                                             (for other readers)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using wp::Bytes;

// A table of four columns (the second decimal) and six rows, with a cell
// spanning two columns in its first row and one joining two rows.
void AddTable(wp6test::Builder& b, unsigned n, uint16_t borders) {
  using B = wp6test::Builder;
  b.TableDefinition({borders}).Column(2400).Column(1800, 100, 0, 5).Column(1800).Column(2400).TableStart();
  for (unsigned row = 0; row < 6; ++row) {
    if (row == 0) {
      b.Row(B::CellData({B::Join(2, 1), B::RowHeight(2, 300)}));
    } else {
      b.Row(B::CellData({B::CellAttrs(3, row % 4, row == 1 ? 1u << 12 : 0)}));
    }
    for (unsigned cell = 0; cell < 4; ++cell) {
      if (row == 0 && cell == 1) continue;
      if (cell > 0) b.Cell(B::CellData({row == 2 && cell == 3 ? B::Join(1, 2) : B::Sides(cell & 3)}));
      b.Text(cell == 1 ? std::to_string(n * 7 + row) + "." + std::to_string(cell) : "cell " + std::to_string(row));
    }
  }
  b.TableEnd();
}

// Paragraphs of words with bold and italic runs, an accented or symbol
// character every few words, a tab at some line starts, a font size change
// and a skipped function every tenth paragraph, a table after every eighth;
// fonts, a summary, line styles and a border set in the prefix.
Bytes MakeDocument(size_t textBytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  static const uint8_t kExtended[][2] = {{27, 1}, {41, 1}, {11, 4}, {28, 4}, {200, 1}, {8, 6}};
  wp6test::Builder b;
  b.Font("Times New Roman");
  b.Font("Arial Bold");
  b.Summary({{17, "Title", u"Generated"}, {5, "Author", u"The builder"}});
  const uint16_t line = b.LineStyle(-1, 20, 0, 0, 0);
  const uint16_t borders = b.BorderSet({line, line, line, line});
  b.TabSet(1, 0, {{0, 600}, {0x85, 600}, {2, 6000}});
  unsigned n = 0;
  while (b.Raw().size() < textBytes) {
    if (n % 10 == 0) {
      b.Group(0xD4, 0x1B, {0, 0, 0, 0, 0, 0, 0x58, 0x02});
      b.Group(0xD4, 0x77, Bytes(20, 0));
    }
    if (n % 3 == 0) b.Tab();
    b.Text("Paragraph " + std::to_string(n) + ": ");
    for (unsigned w = 0; w < 40; ++w) {
      const std::string word = kWords[(n + w) % 12];
      if (w % 9 == 3) {
        b.AttrOn(12).Text(word).AttrOff(12);
      } else if (w % 11 == 5) {
        b.AttrOn(8).Text(word).AttrOff(8);
      } else {
        b.Text(word);
      }
      if (w % 7 == 6) b.Extended(kExtended[(n + w) % 6][0], kExtended[(n + w) % 6][1]);
      if (w % 13 == 12) {
        b.Group(0xD0, 0x01, {});  // soft return
      } else {
        b.Byte(0x80);
      }
    }
    b.HardReturn();
    if (n % 8 == 7) AddTable(b, n, borders);
    ++n;
  }
  return b.Build();
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(5u << 20);
  return doc;
}

const Bytes& Sample() {
  static const Bytes doc = sfbench::ReadFileBytes(WP6_SAMPLE);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& bytes, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(WP6_PLUGIN);
  sfbench::ReadAll(state, plugin, bytes, 1097, "bench.wpd", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Wp6_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::NoOp); }
void BM_Wp6_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::Decode); }
void BM_Wp6_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Generated(), OutputMode::Decode, BreakPolicy::Every());
}
void BM_Wp6_Sample_PluginAlone(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::NoOp); }
void BM_Wp6_Sample_HostDecoding(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::Decode); }

BENCHMARK(BM_Wp6_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp6_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp6_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp6_Sample_PluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Wp6_Sample_HostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
