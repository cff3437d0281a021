// TotalWord documents through the plug-in.
//
//   flttotalword_bench [benchmark flags]   runs the benchmarks
//   flttotalword_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Paragraphs of four lines joined by line feeds, each ended by a paragraph
// mark: bold, underlined and raised words, a tab and an indent escape in
// every fifth, a layout line every eighth (layouts 1, 2 and 3 in turn), a
// footer line every twentieth; the layout area of the three at the end.
Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"quis", "nostrud", "exercitation", "ullamco", "laboris", "nisi",
                                 "aliquip", "commodo", "consequat", "duis", "aute", "irure", "dolor"};
  std::string text;
  for (unsigned n = 0; text.size() < bytes; ++n) {
    if (n % 8 == 0) text += "..LAYOUT00" + std::to_string(1 + n / 8 % 3) + "\r\n";
    if (n % 20 == 0) text += "..FOOT1OC page footer\r\n";
    if (n % 5 == 0) text += "\t\x08\x04\x03\x08";
    for (unsigned line = 0; line < 4; ++line) {
      for (unsigned w = 0; w < 10; ++w) {
        const char* word = kWords[(n * 3 + line + w) % 13];
        const char toggle = w % 6 == 1 ? '\x12' : w % 7 == 3 ? '\x1F' : '\0';
        if (toggle != '\0') text += toggle;
        text += word;
        if (toggle != '\0') text += toggle;
        text += ' ';
      }
      text += line < 3 ? "\r\n" : "m\x18" "2\x18";
    }
    text += "\x14  \r\n";
  }
  text += "..LYT +++LIFETREE\r\n";
  text += "..LYT 001;MR\\0B;+14;+1E;/41;\r\nLD6;TS1;\r\n";
  text += "..LYT 002;MR\\06;<20;!28;.30;/3C;#02;\r\nFJt;RP.5;BL10;\r\n";
  text += "..LYT 003;MR\\01;+08;+10;+18;/48;\r\nFJf;LD8;TS2;\r\n";
  text += '\x1A';
  return Bytes(text.begin(), text.end());
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(TW_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1024, "bench.tw", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_TotalWord_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_TotalWord_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_TotalWord_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_TotalWord_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TotalWord_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TotalWord_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
