// WordPerfect for the Macintosh 3 documents through the plug-in.
//
//   fltmacwordperfect2_bench [benchmark flags]   runs the benchmarks
//   fltmacwordperfect2_bench --write FILE [MB]   writes the generated document
//                                                (for other readers)
#include <benchmark/benchmark.h>

#include <string>

#include "common/plugin_bench.hpp"
#include "wp/macbuilder.hpp"

namespace {

using wp::Bytes;
using wp::MacWpBuilder;

Bytes FontData(uint16_t number, std::string_view name) {
  Bytes b(8, 0);
  MacWpBuilder::PutWordBE(b, number);
  MacWpBuilder::PutWordBE(b, 0);
  b.push_back(static_cast<uint8_t>(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  return b;
}

// Three columns and four rows, a span in the first row.
void AddTable(MacWpBuilder& b, unsigned n) {
  b.Variable(0xE2, 0x01, MacWpBuilder::TableDefinition({2000, 3000, 2000}));
  for (unsigned row = 0; row < 4; ++row) {
    for (unsigned cell = 0; cell < 3; ++cell) {
      if (row == 0 && cell == 1) b.Variable(0xE2, 0x02, {2, 0});
      b.Text("cell " + std::to_string(n) + "." + std::to_string(row * 3 + cell));
      if (cell < 2) b.Break(0x16);
    }
    b.Break(row == 3 ? 0x1A : 0x18);
  }
}

// Paragraphs of words with bold and italic runs, an accented character
// every few words, a tab at some line starts, a font change every tenth
// paragraph, a table after every eighth.
Bytes MakeDocument(size_t textBytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  static const uint8_t kExtended[][2] = {{1, 26}, {1, 41}, {4, 19}, {4, 28}, {6, 18}, {8, 33}};
  MacWpBuilder b(3);
  unsigned n = 0;
  while (b.body().size() < textBytes) {
    if (n % 10 == 0) b.Variable(0xD1, 0x01, FontData(static_cast<uint16_t>(n % 7), n % 20 == 0 ? "Times" : ""));
    if (n % 3 == 0) b.Code(0x82);
    b.Text("Paragraph " + std::to_string(n) + ": ");
    for (unsigned w = 0; w < 40; ++w) {
      const std::string word = kWords[(n + w) % 12];
      if (w % 9 == 3) {
        b.Attr(0, true).Text(word).Attr(0, false);
      } else if (w % 11 == 5) {
        b.Attr(1, true).Text(word).Attr(1, false);
      } else {
        b.Text(word);
      }
      if (w % 7 == 6) b.Extended(kExtended[(n + w) % 6][0], kExtended[(n + w) % 6][1]);
      if (w % 13 == 12) {
        b.Break(0x00);  // soft return
      } else {
        b.Text(" ");
      }
    }
    b.Paragraph();
    if (n % 8 == 7) AddTable(b, n);
    ++n;
  }
  return b.Build();
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(5u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& bytes, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(MACWP_PLUGIN);
  sfbench::ReadAll(state, plugin, bytes, 1080, "bench.wp3", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_MacWp_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::NoOp); }
void BM_MacWp_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::Decode); }
void BM_MacWp_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Generated(), OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_MacWp_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacWp_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacWp_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
