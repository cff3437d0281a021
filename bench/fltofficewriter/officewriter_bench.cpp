// OfficeWriter documents through the plug-in.
//
//   fltofficewriter_bench [benchmark flags]   runs the benchmarks
//   fltofficewriter_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// The first ruler, a header and a footer, then paragraphs of lines ended
// by line ends, with bold, underlined and raised runs, tabs and an indent
// tab; a new ruler every twentieth paragraph, a centred one every seventh,
// a page end every fifteenth.
Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  const std::string ruler = "W---------\x10---------\x10------------------------------\x11";
  std::string text = ruler;
  text.resize(512, '\0');
  text += "Page header\xDE";
  text.resize(1024, '\0');
  text += "Page \x13" "footer\x13\xDE";
  text.resize(1536, '\0');
  for (unsigned n = 0; text.size() < bytes; ++n) {
    if (n % 20 == 0) text += "\xB3" + ruler;
    if (n % 7 == 0) text += '\x04';
    text += n % 5 == 0 ? "\x10\x1A" : "\x10";
    for (unsigned line = 0; line < 4; ++line) {
      for (unsigned w = 0; w < 9; ++w) {
        const char* word = kWords[(n + line + w) % 12];
        if (w % 5 == 2) {
          text += '\x13';
          text += word;
          text += '\x13';
        } else if (w % 7 == 4) {
          text += '\xFE';
          text += word;
          text += '\xFE';
        } else {
          text += word;
        }
        text += ' ';
      }
      text += line < 3 ? "\x7F" : "x\x18" "2\x18";
    }
    text += n % 15 == 14 ? '\xC1' : '\x11';
  }
  text += '\xDE';
  return Bytes(text.begin(), text.end());
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(OW_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1051, "bench.ow", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_OfficeWriter_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_OfficeWriter_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_OfficeWriter_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_OfficeWriter_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OfficeWriter_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OfficeWriter_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
