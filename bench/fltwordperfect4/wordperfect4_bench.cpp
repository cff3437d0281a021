// WordPerfect 4 documents through the plug-in.
//
//   fltwordperfect4_bench [benchmark flags]   runs the benchmarks
//   fltwordperfect4_bench --write FILE [MB]   writes the generated document
//                                             (for other readers)
#include <benchmark/benchmark.h>

#include <string>

#include "common/plugin_bench.hpp"
#include "wp/wp4builder.hpp"

namespace {

using wp::Bytes;
using wp::Wp4Builder;

// Paragraphs of words with bold, underlined and struck-out runs, a
// superscript every few words, a tab at some line starts, margins and a
// pitch every tenth paragraph, a tab set every twentieth, an indent every
// fifth; with `notes`, a footnote every sixth paragraph and a header every
// fortieth.
Bytes MakeDocument(size_t textBytes, bool notes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  Wp4Builder b;
  unsigned n = 0;
  // The size is tested only before a paragraph, so the body ends up to one paragraph past
  // textBytes, and a size of 0 gives an empty body. Nothing is random: the same arguments give the
  // same text, so runs can be compared.
  while (b.Body().size() < textBytes) {
    // The pitch goes round with n: paragraphs 0, 10 and 20 get 10, 11 and 12.
    if (n % 10 == 0) b.Margins(static_cast<uint8_t>(8 + n % 5), 74).Pitch(static_cast<uint8_t>(10 + n % 3));
    if (n % 20 == 0) b.Tabs({15, 20, 25, 40, 45, 50});
    if (n % 5 == 2) b.Indent(20);
    // The first header comes at paragraph 39, not at the start. Its text is made in a builder of
    // its own, and only that builder's Body() is passed on, not a built document.
    if (notes && n % 40 == 39) b.Header(10, 74, Wp4Builder().Text("Header " + std::to_string(n)).Body());
    if (n % 3 == 0) b.Code(0x09);
    b.Text("Paragraph " + std::to_string(n) + ": ");
    for (unsigned w = 0; w < 40; ++w) {
      const std::string word = kWords[(n + w) % 12];
      // Below 40 the three tests never meet, so their order does not matter: w is 3, 12, 21, 30,
      // 39 for the first, 5, 16, 27, 38 for the second and 8, 25 for the third.
      if (w % 9 == 3) {
        b.Code(0x9D).Text(word).Code(0x9C);
      } else if (w % 11 == 5) {
        b.Code(0x94).Text(word).Code(0x95);
      } else if (w % 17 == 8) {
        b.Code(0x92).Text(word).Code(0x93);
      } else {
        b.Text(word);
      }
      if (w % 15 == 14) b.Code(0xBC).Text("2");
      // At w = 12, 25 and 38 the 0x0D takes the place of the space, so one code still parts the
      // words.
      b.Code(w % 13 == 12 ? 0x0D : 0x20);
    }
    // Added before Paragraph(), so that the note falls inside the paragraph it names.
    if (notes && n % 6 == 5) b.Footnote(1, 10, 74, Wp4Builder().Text("A note on paragraph " + std::to_string(n) + ".").Body());
    b.Paragraph();
    ++n;
  }
  return b.Build();
}

// Main takes a maker with a size alone, so this fixes the second argument; --write therefore gives
// a document without notes.
Bytes MakePlainDocument(size_t textBytes) { return MakeDocument(textBytes, false); }

const Bytes& Generated() {
  // Built at the first call and kept until exit, so the benchmarks share one copy.
  static const Bytes doc = MakeDocument(5u << 20, false);
  return doc;
}

const Bytes& GeneratedWithNotes() {
  static const Bytes doc = MakeDocument(5u << 20, true);
  return doc;
}

const Bytes& Sample() {
  static const Bytes doc = sfbench::ReadFileBytes(WP4_SAMPLE);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& bytes, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  // Loaded once, at the first benchmark run, and shared by the later ones.
  static const auto plugin = sfbench::LoadPlugin(WP4_PLUGIN);
  sfbench::ReadAll(state, plugin, bytes, 1023, "bench.doc", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Wp4_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::NoOp); }
void BM_Wp4_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::Decode); }
void BM_Wp4_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Generated(), OutputMode::Decode, BreakPolicy::Every());
}
void BM_Wp4_Notes_PluginAlone(benchmark::State& s) { ReadAll(s, GeneratedWithNotes(), OutputMode::NoOp); }
void BM_Wp4_Notes_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, GeneratedWithNotes(), OutputMode::Decode, BreakPolicy::Every());
}
void BM_Wp4_Sample_HostDecoding(benchmark::State& s) {
  if (Sample().empty()) {
    // SkipWithError does not leave the function, hence the return.
    s.SkipWithError("no corpus");
    return;
  }
  ReadAll(s, Sample(), OutputMode::Decode);
}

BENCHMARK(BM_Wp4_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp4_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp4_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp4_Notes_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp4_Notes_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp4_Sample_HostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakePlainDocument); }
