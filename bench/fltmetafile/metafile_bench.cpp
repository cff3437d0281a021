// A generated placeable metafile of about the size asked for: pens and
// brushes created, selected and deleted, rectangles, ellipses, lines,
// 24-point polygons, polygon sets and text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = sfbench::Bytes;

void Word(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void Rec(Bytes& b, uint16_t function, const std::vector<uint16_t>& words) {
  const auto size = static_cast<uint32_t>(3 + words.size());
  Word(b, static_cast<uint16_t>(size));
  Word(b, static_cast<uint16_t>(size >> 16));
  Word(b, function);
  for (uint16_t w : words) Word(b, w);
}

Bytes Make(size_t bytes) {
  Bytes b = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0};
  for (uint16_t w : std::initializer_list<uint16_t>{0, 0, 10000, 10000, 1000, 0, 0, 0}) Word(b, w);
  for (uint16_t w : std::initializer_list<uint16_t>{1, 9, 0x300, 0, 0, 4, 64, 0, 0}) Word(b, w);
  Rec(b, 0x0103, {8});
  Rec(b, 0x020C, {10000, 10000});
  for (uint32_t i = 0; b.size() < bytes; ++i) {
    const auto v = static_cast<uint16_t>(i % 9000);
    Rec(b, 0x02FA, {static_cast<uint16_t>(i % 5), static_cast<uint16_t>(1 + i % 7), 0, v, 0});
    Rec(b, 0x02FC, {0, v, static_cast<uint16_t>(i & 0xFF), 0});
    Rec(b, 0x012D, {1});
    Rec(b, 0x012D, {2});
    Rec(b, 0x041B, {static_cast<uint16_t>(v + 300), static_cast<uint16_t>(v + 400), v, v});
    Rec(b, 0x0418, {static_cast<uint16_t>(v + 200), static_cast<uint16_t>(v + 100), v, v});
    Rec(b, 0x0214, {v, 10});
    Rec(b, 0x0213, {static_cast<uint16_t>(v + 50), 900});
    std::vector<uint16_t> poly = {24};
    for (uint16_t k = 0; k < 24; ++k) {
      poly.push_back(static_cast<uint16_t>(v + k * 13));
      poly.push_back(static_cast<uint16_t>(v + (k * 29) % 300));
    }
    Rec(b, 0x0324, poly);
    Rec(b, 0x0538, {2, 3, 3, v, v, 100, v, 50, 80, v, 20, 300, 20, 200, 90});
    Rec(b, 0x0521, {12, 0x6548, 0x6C6C, 0x206F, 0x6F77, 0x6C72, 0x2164, v, 100});
    Rec(b, 0x01F0, {1});
    Rec(b, 0x01F0, {2});
  }
  Rec(b, 0, {});
  return b;
}

const Bytes& Generated() {
  static const Bytes doc = Make(10u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(METAFILE_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1508, "bench.wmf", mode);
}

void BM_PluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_HostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }

BENCHMARK(BM_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, Make); }
