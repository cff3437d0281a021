// Volkswriter documents through the plug-in.
//
//   fltvolkswriter_bench [benchmark flags]   runs the benchmarks
//   fltvolkswriter_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Three rulers, then paragraphs of lines joined by line feeds, with bold,
// underlined and raised runs and a paragraph mark at the end; a layout
// line every tenth paragraph, a centred one every seventh, a footer line
// every fifteenth.
Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  std::string text;
  for (const char* ruler : {"\xFA     \\    #                                   /\r\n",
                            "\xFA          \\                         /\r\n", "\xFA\\#                   /\r\n"}) {
    text += ruler;
  }
  for (unsigned n = 0; text.size() < bytes; ++n) {
    if (n % 10 == 0) text += "..LAYOUT00" + std::to_string(1 + n / 10 % 3) + "\r\n";
    if (n % 15 == 0) text += "..FOOT1OC page footer\r\n";
    if (n % 7 == 0) text += '\x07';
    for (unsigned line = 0; line < 4; ++line) {
      for (unsigned w = 0; w < 9; ++w) {
        const char* word = kWords[(n + line + w) % 12];
        if (w % 5 == 2) {
          text += '\x12';
          text += word;
          text += '\x12';
        } else if (w % 7 == 4) {
          text += '\x1F';
          text += word;
          text += '\x1F';
        } else {
          text += word;
        }
        text += ' ';
      }
      text += line < 3 ? "\r\n" : "x\x18" "2\x18";
    }
    text += "\x14\r\n";
  }
  text += "\x1A\x1AL";
  return Bytes(text.begin(), text.end());
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(VW_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1020, "bench.vw", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Volkswriter_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_Volkswriter_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_Volkswriter_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_Volkswriter_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Volkswriter_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Volkswriter_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
