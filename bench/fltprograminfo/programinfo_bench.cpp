// The report of a corpus program through the host, output discarded: an NE
// program (anim8.exe) and a PE32+ program (cpp_sample.exe).
#include "common/plugin_bench.hpp"

namespace {

constexpr uint16_t kExecutable = 1800;

const std::shared_ptr<sf::host::Plugin>& Plugin() {
  static const auto plugin = sfbench::LoadPlugin(PROGINFO_PLUGIN);
  return plugin;
}

void ReportNe(benchmark::State& state) {
  static const sfbench::Bytes bytes = sfbench::ReadFileBytes(PROGINFO_NE_SAMPLE);
  sfbench::ReadAll(state, Plugin(), bytes, kExecutable, "anim8.exe", sf::host::OutputMode::NoOp);
}

void ReportPe(benchmark::State& state) {
  static const sfbench::Bytes bytes = sfbench::ReadFileBytes(PROGINFO_PE_SAMPLE);
  sfbench::ReadAll(state, Plugin(), bytes, kExecutable, "cpp_sample.exe", sf::host::OutputMode::NoOp);
}

BENCHMARK(ReportNe)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReportPe)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::RunBenchmarks(argc, argv); }
