// DCA final-form documents through the plug-in.
//
//   fltdcafinal_bench [benchmark flags]   runs the benchmarks
//   fltdcafinal_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/plugin_bench.hpp"
#include "dca/builder.hpp"

namespace {

using dca::build::Bytes;
using dca::build::Text;

constexpr uint16_t kFileId = 1034;

// A tab list and a font, then paragraphs with bold and underlined words,
// tabs, superscripts, a justified paragraph every fifth and a new tab list
// every fiftieth.
Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  Text t;
  t.Sequence(0xD2, 0x01, {0, 0, 0, 11, 4, 0, 31, 1, 0, 41}).Sequence(0xD1, 0x05, {0, 11, 0, 60, 0});
  for (unsigned n = 0; t.bytes().size() < bytes; ++n) {
    if (n % 50 == 49) t.Sequence(0xD2, 0x01, {0, 0, 0, 6, 3, 0, 21});
    t.Sequence(0xD2, 0x0D, {static_cast<uint8_t>(n % 5 == 0 ? 1 : 0), 0, 100});
    for (unsigned w = 0; w < 14; ++w) {
      const char* word = kWords[(n + w) % 12];
      if (w % 5 == 2) {
        t.Sequence(0xD1, 0x8A).Chars(word).Sequence(0xD1, 0x8E);
      } else if (w % 7 == 4) {
        t.Sequence(0xD4, 0x0A, {0, 1}).Chars(word).Sequence(0xD4, 0x0E);
      } else {
        t.Chars(word);
      }
      t.Raw({w == 6 ? uint8_t{0x05} : uint8_t{0x40}});
    }
    t.Chars("x").Raw({0x09}).Chars("2").Raw({0x38}).RequiredReturn();
  }
  return t.bytes();
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(FFT_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), kFileId, "bench.fft", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_DcaFinal_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_DcaFinal_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_DcaFinal_Generated_StopAtEveryBreak(benchmark::State& s) { ReadAll(s, OutputMode::Decode, BreakPolicy::Every()); }

BENCHMARK(BM_DcaFinal_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DcaFinal_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DcaFinal_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
