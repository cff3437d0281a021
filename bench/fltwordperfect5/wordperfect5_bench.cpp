// WordPerfect 5.1 documents through the plug-in.
//
//   fltwordperfect5_bench [benchmark flags]   runs the benchmarks
//   fltwordperfect5_bench --write FILE [MB]   writes the generated document
//                                             (for other readers)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>

#include "common/plugin_bench.hpp"
#include "sf/host/sink.hpp"
#include "wp/builder.hpp"
#include "wp/wp5codes.hpp"

namespace {

using wp::Bytes;

using wp::Wp5Codes;

constexpr unsigned kNoteEvery = 25;
constexpr unsigned kTableEvery = 40;

// A table of three rows and three columns with a spanning cell.
void AddTable(wp::Wp5Builder& b, unsigned n) {
  b.Variable(0xD2, 11, Wp5Codes::TableDefinition({{2400}, {2400}, {2400, 0, 4}}, {0, 20, 60, 60, 0}));
  for (unsigned row = 0; row < 3; ++row) {
    b.Variable(0xDC, 1, Wp5Codes::RowStart({0, 0, {{3, 011, 0111}}}));
    for (uint8_t column = 0; column < 3; ++column) {
      if (row == 0 && column > 0) break;
      b.Variable(0xDC, 0, Wp5Codes::CellStart({0, column, static_cast<uint8_t>(row == 0 ? 3 : 1), 1}));
      b.Text(row == 0 ? "Table " + std::to_string(n) : "cell " + std::to_string(row * 3 + column));
    }
  }
  b.Variable(0xDC, 2, {});
}

// Paragraphs of words with bold and italic runs, an accented or typographic
// character every few words, soft returns, a font change every tenth
// paragraph, a footnote every 25th and a table every 40th; a tab set, a
// font table and a summary in the prefix. The last paragraph has a note.
Bytes MakeDocument(size_t textBytes) {
  static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"};
  static const uint8_t kExtended[][2] = {{1, 41}, {1, 59}, {4, 11}, {4, 28}, {1, 23}, {6, 8}};
  wp::Wp5Builder b;
  b.Summary({"", "Generated", "Benchmark", "The builder", "", "", "", ""});
  b.Fonts({{"Times Roman 10pt (PC-8)", 120}, {"Helvetica (PS) 12pt", 100}});
  b.Variable(0xD0, 4, Wp5Codes::TabSet({600, 1800, 3600}, {0, 3, 2}, false, 0));
  unsigned n = 0;
  const auto note = [&b](unsigned k) {
    wp::Wp5Builder text;
    text.Text("Note " + std::to_string(k) + " on this paragraph.").ParagraphEnd().Text("Its second line.");
    b.Variable(0xD9, 2, Wp5Codes::Note(text.body()));
  };
  while (b.body().size() < textBytes) {
    if (n % 10 == 0) b.Variable(0xD1, 1, Bytes(28, 0));
    if (n % kTableEvery == kTableEvery - 1) AddTable(b, n);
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
      b.Code(w % 13 == 12 ? 0x0D : ' ');
      if (w == 20 && n % kNoteEvery == 0) note(n);
      if (w == 30) b.Fixed(0xC1, {0, 0, 0, 0, 0, 0, 0});
    }
    b.ParagraphEnd();
    ++n;
  }
  b.Text("The end");
  note(n);
  b.Text(".").ParagraphEnd();
  return b.Build();
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(5u << 20);
  return doc;
}

const Bytes& Sample() {
  static const Bytes doc = sfbench::ReadFileBytes(WP5_SAMPLE);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& bytes, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  static const auto plugin = sfbench::LoadPlugin(WP5_PLUGIN);
  sfbench::ReadAll(state, plugin, bytes, 1038, "bench.wp", mode, policy);
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_Wp5_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::NoOp); }
void BM_Wp5_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, Generated(), OutputMode::Decode); }
void BM_Wp5_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, Generated(), OutputMode::Decode, BreakPolicy::Every());
}
void BM_Wp5_Sample_PluginAlone(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::NoOp); }
void BM_Wp5_Sample_HostDecoding(benchmark::State& s) { ReadAll(s, Sample(), OutputMode::Decode); }

// Counts the notes begun.
class NoteCounter final : public sf::host::OutputSink {
 public:
  void OnCall(const sf::host::Call& call) override {
    if (call.id == SO_BREAK && call.args[0] == SO_BREAK_SUBDOCBEGIN) ++notes;
  }
  bool TakesCharRuns() const override { return true; }
  void OnChars(std::span<const uint16_t> /*chars*/) override {}
  size_t notes = 0;
};

// A return to the start of the last note, near the document's end, and the
// first read there: the format outside the note is rebuilt by reading the
// document again silently up to it.
void BM_Wp5_Generated_ReturnIntoLastNote(benchmark::State& state) {
  static const auto plugin = sfbench::LoadPlugin(WP5_PLUGIN);
  const Bytes& bytes = Generated();
  sf::host::MemoryFile file(bytes);
  sf::host::Document doc(plugin, file);
  NoteCounter counter;
  doc.AddSink(&counter);
  doc.SetPolicy(BreakPolicy::Every());
  if (!doc.Open(1038, "bench.wp")) {
    state.SkipWithError("open failed");
    return;
  }
  size_t total = 0;
  while (doc.Step() == sf::host::StepResult::Stopped) {
  }
  total = counter.notes;
  doc.Close();
  sf::host::Document again(plugin, file);
  NoteCounter seen;
  again.AddSink(&seen);
  again.SetPolicy(BreakPolicy::Every());
  std::optional<sf::host::Bookmark> mark;
  if (!again.Open(1038, "bench.wp")) return;
  while (seen.notes < total && again.Step() == sf::host::StepResult::Stopped) {
  }
  mark = again.Mark();
  if (!mark) {
    state.SkipWithError("no place in the last note");
    return;
  }
  again.SetOutputMode(OutputMode::NoOp);
  for (auto _ : state) {
    if (!again.Restore(*mark) || again.Step() != sf::host::StepResult::Stopped) {
      state.SkipWithError("return failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

BENCHMARK(BM_Wp5_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp5_Generated_ReturnIntoLastNote)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp5_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp5_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp5_Sample_PluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Wp5_Sample_HostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
