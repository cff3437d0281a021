// A plug-in reading a document through the host.
//
//   host_bench                       the plain-text plug-in on generated
//                                    CP1252 text of 8 MB and 100 MB
//   host_bench --write-sample FILE   writes the 100 MB text, for timing
//                                    `sfview FILE` against
//                                    `iconv -f CP1252 -t UTF-8 FILE`
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sf/host/document.hpp"
#include "sf/host/render.hpp"
#include "../common/plain_sample.hpp"

using namespace sf::host;
using sfbench::PlainText;
using sfbench::Text;

namespace {



const std::vector<uint8_t>& Document(size_t bytes) {
  static size_t size = 0;
  static std::vector<uint8_t> text;
  // Holds one size at a time: another size overwrites the text that references from earlier calls
  // still point to. The library may run a benchmark several times at one size while it settles the
  // iteration count, and those runs share the text.
  if (size != bytes) {
    text = Text(bytes);
    size = bytes;
  }
  return text;
}

enum class Mode { NoOp, Decode, Render };

void ReadThroughHost(benchmark::State& state, Mode mode) {
  auto plugin = PlainText();
  if (!plugin) {
    state.SkipWithError("no plug-in");
    return;
  }
  const auto& text = Document(static_cast<size_t>(state.range(0)));
  MemoryFile file(text);
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    // Qualified because the function Document above hides the class name here.
    sf::host::Document doc(plugin, file);
    Renderer renderer(sink);
    // Decode is the case without a branch: default output mode, no sink. The renderer is built and
    // finished in every mode but receives calls only in Render.
    if (mode == Mode::NoOp) doc.SetOutputMode(OutputMode::NoOp);
    if (mode == Mode::Render) doc.AddSink(&renderer);
    // A failed Open skips ReadToEnd. After SkipWithError the loop has to be left by hand, and the
    // break still reaches the fclose below.
    if (!doc.Open(4005, "") || doc.ReadToEnd() != StepResult::Ended) {
      state.SkipWithError("the document was not read");
      break;
    }
    doc.Close();
    renderer.Finish();
  }
  std::fclose(sink);
  // Each iteration reads the whole text once, so the reported rate is document bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_PlainTextNoOpRoutines(benchmark::State& state) { ReadThroughHost(state, Mode::NoOp); }
void BM_PlainTextDecoded(benchmark::State& state) { ReadThroughHost(state, Mode::Decode); }
void BM_PlainTextRendered(benchmark::State& state) { ReadThroughHost(state, Mode::Render); }

BENCHMARK(BM_PlainTextNoOpRoutines)->Arg(8 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextDecoded)->Arg(8 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextRendered)->Arg(8 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Handled before Initialize, since ReportUnrecognizedArguments would reject this flag.
  if (argc == 3 && std::strcmp(argv[1], "--write-sample") == 0) {
    const auto text = Text(100u << 20);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size()) return 1;
    // Buffered bytes may reach the disk only at fclose, so its result decides the exit code too.
    return std::fclose(out) == 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
