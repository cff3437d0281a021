// CEO Write documents through the plug-in.
//
//   fltceowrite_bench [benchmark flags]   runs the benchmarks
//   fltceowrite_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "fixtures.hpp"

namespace {

using cwrtest::Bytes;
using cwrtest::Text;

constexpr uint16_t kFileId = 1092;

// Paragraphs of wrapped lines with bold and underlined words, tabs over
// spaces and escapes; a ruler and a font command every fiftieth
// paragraph, a centred title every seventh.
Bytes MakeDocument(size_t bytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  Text t;
  t.Command("fntname Helv Arial").Command("space 1.5");
  // Ends with 600 bytes to spare for a last paragraph. The margin is added on the left, since
  // subtracting it from a smaller `bytes` would wrap; such a request gets just the two opening
  // commands.
  for (unsigned n = 0; t.bytes().size() + 600 < bytes; ++n) {
    // The fonts alternate: Helv at paragraphs 0 and 100, Courier at 50 and 150.
    if (n % 50 == 0) cwrtest::RulerLine(t).Command(n % 100 == 0 ? "font Helv" : "font Courier");
    if (n % 7 == 3) t.Raw({0x07}).Chars("     A title").Paragraph();
    for (unsigned line = 0; line < 3; ++line) {
      t.Chars("     ");
      for (unsigned w = 0; w < 9; ++w) {
        const char* word = kWords[(n + line + w) % 12];
        // Words 2 and 7 of a line are enclosed in 0x1E and word 4 in 0x1F. The same code stands
        // before and after the word, so the two must stay paired.
        if (w % 5 == 2) {
          t.Raw({0x1E}).Chars(word).Raw({0x1E});
        } else if (w % 7 == 4) {
          t.Raw({0x1F}).Chars(word).Raw({0x1F});
        } else {
          t.Chars(word);
        }
        if (w == 6) {
          t.Raw({0x20, 0x20, 0x20, 0x04});
        } else {
          t.Chars(" ");
        }
      }
      t.Raw({0x0F, '0', 67});
      // Breaks go between the three lines; the third is ended by Paragraph below.
      if (line < 2) t.Line();
    }
    t.Paragraph();
  }
  return t.bytes();
}

const Bytes& Generated() {
  // The benchmarks read 4 MB, while `--write` without a size makes 5 MB; pass 4 to give another
  // reader the document timed here.
  static const Bytes doc = MakeDocument(4u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  // Loaded once for the three benchmarks. A failed load is kept as null, and each of them then
  // reports it as skipped.
  static const auto plugin = sfbench::LoadPlugin(CEOWRITE_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), kFileId, "bench.cwr", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_CeoWrite_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_CeoWrite_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_CeoWrite_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_CeoWrite_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CeoWrite_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CeoWrite_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
