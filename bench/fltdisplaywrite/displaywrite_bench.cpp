// DisplayWrite documents through the plug-in.
//
//   fltdisplaywrite_bench [benchmark flags]   runs the benchmarks
//   fltdisplaywrite_bench --write FILE [MB]   writes the generated document
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"
#include "dca/builder.hpp"

namespace {

using dca::build::Bytes;

// Wraps a generated text stream in a container and times the plug-in reading it whole or returning
// to a late place in it. Generated and Plugin are made on first use and shared by all the
// benchmarks, so they differ only in output mode, stopping policy or the return step.
constexpr uint16_t kFileId = 1009;

// The sample stream in a container of entries of 4,000 bytes, 60 an index
// block.
Bytes MakeDocument(size_t bytes) {
  // The size is handed to the stream builder, before the container is put around its result.
  return dca::build::Container(dca::build::SampleStream(bytes, dca::build::PageFormat(11, 60, 1440, 10080, 240, 2, 1)),
                               {4000, 60});
}

const Bytes& Generated() {
  static const Bytes doc = MakeDocument(4u << 20);
  return doc;
}

// Kept outside ReadAll so that the return benchmark uses the same loaded plug-in.
const std::shared_ptr<sf::host::Plugin>& Plugin() {
  static const auto plugin = sfbench::LoadPlugin(DW_PLUGIN);
  return plugin;
}

// Reading stops by sections unless a caller says otherwise, as the every-break benchmark does.
void ReadAll(benchmark::State& state, sf::host::OutputMode mode,
             sf::host::BreakPolicy policy = sf::host::BreakPolicy::Sections()) {
  sfbench::ReadAll(state, Plugin(), Generated(), kFileId, "bench.dw", mode, policy);
}

void BM_DisplayWrite_Generated_ReturnNearTheEnd(benchmark::State& state) {
  sfbench::ReturnToTheLastPlace(state, Plugin(), Generated(), kFileId, "bench.dw");
}

using sf::host::BreakPolicy;
using sf::host::OutputMode;

void BM_DisplayWrite_Generated_PluginAlone(benchmark::State& s) { ReadAll(s, OutputMode::NoOp); }
void BM_DisplayWrite_Generated_HostDecoding(benchmark::State& s) { ReadAll(s, OutputMode::Decode); }
void BM_DisplayWrite_Generated_StopAtEveryBreak(benchmark::State& s) {
  ReadAll(s, OutputMode::Decode, BreakPolicy::Every());
}

BENCHMARK(BM_DisplayWrite_Generated_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayWrite_Generated_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayWrite_Generated_StopAtEveryBreak)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayWrite_Generated_ReturnNearTheEnd)->Unit(benchmark::kMillisecond);

}  // namespace

// The same builder serves for writing a file, with the size taken from the command line.
int main(int argc, char** argv) { return sfbench::Main(argc, argv, MakeDocument); }
