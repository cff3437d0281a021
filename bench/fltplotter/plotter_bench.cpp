// A generated plotter file of about the size asked for (20 MB by default):
// pen changes, long pen-down polylines of 200 to 400 points, circles,
// rectangles and labels, in lines of commands as plotter drivers write.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = sfbench::Bytes;

void Put(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

Bytes Make(size_t bytes) {
  Bytes b;
  // IP and SC name the same ranges, so one user unit is one plotter unit and the remainders by
  // 20000 and 15000 below keep the polylines on the page.
  Put(b, "IN;IP0,0,20000,15000;SC0,20000,0,15000;SP1;\r\n");
  for (uint32_t i = 0; b.size() < bytes; ++i) {
    const uint32_t x = (i * 37) % 18000;
    const uint32_t y = (i * 53) % 13000;
    // PD is left open for the loop to add its points. For i = 0 the line begins
    // SP1;PU0,0;PD0,0,7,1,14,4.
    Put(b, "SP" + std::to_string(1 + i % 8) + ";PU" + std::to_string(x) + "," + std::to_string(y) + ";PD");
    const uint32_t n = 200 + i % 200;
    for (uint32_t k = 0; k < n; ++k) {
      // The comma goes before each pair but the first, so none is left in front of the semicolon.
      if (k != 0) b.push_back(',');
      Put(b, std::to_string((x + k * 7) % 20000));
      b.push_back(',');
      Put(b, std::to_string((y + (k * k) % 500) % 15000));
    }
    Put(b, ";\r\n");
    // One extra figure by i % 4: a circle, a rectangle, a label, or nothing when the remainder is
    // 3.
    if (i % 4 == 0) Put(b, "PU" + std::to_string(x) + "," + std::to_string(y) + ";CI" + std::to_string(100 + i % 900) + ";");
    if (i % 4 == 1) Put(b, "PA" + std::to_string(y) + "," + std::to_string(x % 15000) + ";EA" + std::to_string(y + 400) + "," + std::to_string(x % 15000 + 300) + ";");
    // A label ends at the 0x03 character, not at a semicolon; without it the commands that follow
    // would be read as label text.
    if (i % 4 == 2) Put(b, "PU" + std::to_string(x) + "," + std::to_string(y) + ";LBCurve " + std::to_string(i) + "\x03");
    Put(b, "\r\n");
  }
  // Lifts the pen and puts it away.
  Put(b, "PU;SP0;\r\n");
  return b;
}

const Bytes& Generated() {
  static const Bytes doc = Make(20u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(PLOTTER_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1522, "bench.plt", mode);
}

void BM_PluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_HostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }

BENCHMARK(BM_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

// --write FILE [MB]: the generated file (20 MB without MB).
int main(int argc, char** argv) {
  // Handled here rather than by sfbench::Main, so that the size without MB is 20. With --write but
  // no FILE the benchmarks run instead.
  if (argc >= 3 && std::string(argv[1]) == "--write") {
    const size_t mb = argc >= 4 ? static_cast<size_t>(std::stoul(argv[3])) : 20;
    return sfbench::WriteDocument(argv[2], Make(mb << 20)) ? 0 : 1;
  }
  return sfbench::RunBenchmarks(argc, argv);
}
