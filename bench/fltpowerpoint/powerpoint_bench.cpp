// Generated presentation stores, built with the tests' store builder:
// "slides", 500 slides with a colour scheme each among four (the time to
// open the store and announce every slide).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "builder.hpp"
#include "common/plugin_bench.hpp"

namespace {

using ppttest::Bytes;

Bytes Slides500() {
  ppttest::PresentationSpec p = ppttest::Slides(500);
  p.schemes = {{7, {}}, {3, {}}, {11, {}}, {15, {}}};
  for (size_t i = 0; i < p.slides.size(); ++i) p.slides[i].drawing.scheme = static_cast<uint16_t>(i % 4);
  return ppttest::Build(p);
}

Bytes Make(const std::string& /*kind*/) { return Slides500(); }

void ReadAll(benchmark::State& state, const Bytes& doc, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(PPT_PLUGIN);
  sfbench::ReadAll(state, plugin, doc, 1538, "bench.ppt", mode);
}

const Bytes& SlidesDoc() {
  static const Bytes doc = Slides500();
  return doc;
}

void BM_Slides500_PluginAlone(benchmark::State& state) { ReadAll(state, SlidesDoc(), sf::host::OutputMode::NoOp); }
void BM_Slides500_HostDecoding(benchmark::State& state) { ReadAll(state, SlidesDoc(), sf::host::OutputMode::Decode); }

BENCHMARK(BM_Slides500_PluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Slides500_HostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::MainByKind(argc, argv, Make); }
