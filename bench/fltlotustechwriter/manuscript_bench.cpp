// Lotus Manuscript reading speed on a generated document; see CMakeLists.txt.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/plugin_bench.hpp"

namespace {

using namespace std::string_view_literals;
using Bytes = sfbench::Bytes;

constexpr uint16_t kFileId = 1044;

// The first blocks: a header, named styles, level indents and tab lists.
constexpr std::string_view kHead =
    "*R2\r\nPHB\r\nT\r\nRunning head\0"
    "FNQuote\0BFJ2\r\nBFL0150\r\nFNPlain\0BFJ1\r\nFN\0\r\n"
    "FI04\r\nFI2-02\r\nFTT05R,10,15D\r\nFHA00001\r\n*B1\r\n"sv;

// One round of paragraphs: a heading, body text with attribute codes, tabs
// and inside breaks, a styled paragraph, a footnote, another note, deeper
// levels.
constexpr std::string_view kRound =
    "S\r\nT\r\nA heading of the chapter\0"
    "CFJ3\r\nT\r\nBody text with \x12\x01\x00" "bold\x12\x00\x00 and \x12\x04\x00" "italic\x12\x00\x00"
    " words, a tab\x10xy" "and more words to fill the line of a paragraph.\x1D"
    "A second line after an inside break, in the same paragraph, with some more text.\0"
    "BGQuote\0\r\nT\r\nA quoted paragraph in its named style, centred and spaced.\0"
    "T\r\nA sentence with a footnote\x13" "01xT\r\nThe note's text.\x13)"
    " and another note\x13" "06xT\r\nOther note text.\x13) after it.\0"
    "+\r\n+\r\n+\r\nCFT10,20\r\nT\r\nA paragraph at level three with its own tab list.\0"
    "-\r\n-\r\n-\r\nT\r\nAnd a plain closing paragraph of the round, nothing in it but words.\0"sv;

// Given again late: level indents and a tab list (the replay's case).
constexpr std::string_view kLate = "FI3-01\r\nF2TT08,16\r\nT\r\nAfter the late definitions.\0"sv;

Bytes Make(size_t size, bool late) {
  // The pieces contain zero bytes. The sv literals carry their full length, where a plain char
  // pointer would end at the first zero.
  std::string doc(kHead);
  // Adds whole rounds only while they fit below size. A size too small for one round leaves just
  // the head and the end mark. The late block and the end mark are not reckoned in, so they can
  // carry the result slightly past size.
  while (doc.size() + kRound.size() < size) {
    doc += kRound;
    // Goes in once, after the first round that passes nine tenths of size (4718592 bytes for 5
    // MiB); the search prevents a second copy. A document of few rounds may end before reaching
    // that point and then has none.
    if (late && doc.size() > size * 9 / 10 && doc.find(kLate) == std::string::npos) doc += kLate;
  }
  doc += "*E\r\n";
  return Bytes(doc.begin(), doc.end());
}

Bytes MakeDocument(size_t size) { return Make(size, true); }

const Bytes& Document(bool late) {
  // The first call builds both variants, whichever is asked for, and they live until the program
  // ends, so callers may keep the reference.
  static const Bytes withLate = Make(5u << 20, true);
  static const Bytes without = Make(5u << 20, false);
  return late ? withLate : without;
}

// Loaded once and shared by the benchmarks; the pointer can be null, which ReturnNearTheEnd checks
// before use.
std::shared_ptr<sf::host::Plugin> Plugin() {
  static auto plugin = sfbench::LoadPlugin(MANUSCRIPT_PLUGIN);
  return plugin;
}

void BM_Manuscript_PluginAlone(benchmark::State& state) {
  sfbench::ReadAll(state, Plugin(), Document(true), kFileId, "bench.ms", sf::host::OutputMode::NoOp);
}
void BM_Manuscript_HostDecoding(benchmark::State& state) {
  sfbench::ReadAll(state, Plugin(), Document(true), kFileId, "bench.ms", sf::host::OutputMode::Decode);
}
void BM_Manuscript_StopAtEveryBreak(benchmark::State& state) {
  sfbench::ReadAll(state, Plugin(), Document(true), kFileId, "bench.ms", sf::host::OutputMode::Decode,
                   sf::host::BreakPolicy::Every());
}

// One return to the place before the last paragraph, after reading all.
void ReturnNearTheEnd(benchmark::State& state, bool late) {
  const Bytes& bytes = Document(late);
  auto plugin = Plugin();
  if (!plugin) {
    state.SkipWithError("plug-in not loaded");
    return;
  }
  sf::host::MemoryFile file(bytes);
  sf::host::Document doc(plugin, file);
  doc.SetPolicy(sf::host::BreakPolicy::Every());
  if (!doc.Open(kFileId, "bench.ms")) {
    state.SkipWithError("open failed");
    return;
  }
  std::optional<sf::host::Bookmark> last;
  for (;;) {
    // The mark is taken before the step and kept only if that step stopped. If the steps from
    // marks 0 and 1 stop and the one from mark 2 does not, last is mark 1.
    auto mark = doc.Mark();
    if (doc.Step() != sf::host::StepResult::Stopped) break;
    last = mark;
  }
  // Empty when the very first step did not stop, which leaves nothing to return to.
  if (!last) {
    state.SkipWithError("no place");
    return;
  }
  // Only the restores are timed; opening and reading through are setup. From the second pass on,
  // each restore starts from where the one before left the document.
  for (auto _ : state) {
    if (!doc.Restore(*last)) {
      state.SkipWithError("restore failed");
      return;
    }
  }
}
void BM_Manuscript_ReturnNearTheEndAfterLateDefinitions(benchmark::State& state) {
  ReturnNearTheEnd(state, true);
}
// Differs from the benchmark above only in lacking kLate, so comparing the two shows what late
// definitions add to a return.
void BM_Manuscript_ReturnNearTheEnd(benchmark::State& state) { ReturnNearTheEnd(state, false); }

}  // namespace

BENCHMARK(BM_Manuscript_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Manuscript_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Manuscript_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Manuscript_ReturnNearTheEndAfterLateDefinitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Manuscript_ReturnNearTheEnd)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
