// A generated placeable metafile of about the size asked for: pens and
// brushes created, selected and deleted, rectangles, ellipses, lines,
// 24-point polygons, polygon sets and text. Read whole, and returned to a
// place at a tenth, half and nine tenths of it: a return reads the section
// again silently up to the place, so its cost grows with the place's
// position.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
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

// Each iteration returns to the place at state.range(0) per cent of the
// drawing's records and reads one record from there.
void BM_ReturnToAPlace(benchmark::State& state) {
  static const auto plugin = sfbench::LoadPlugin(METAFILE_PLUGIN);
  const Bytes& bytes = Generated();
  sf::host::MemoryFile file(bytes);
  // Decoded (with no sink): the host whose routines do nothing stops at no break.
  sf::host::Document count(plugin, file);
  count.SetPolicy(sf::host::BreakPolicy::Every());
  if (!count.Open(1508, "bench.wmf")) {
    state.SkipWithError("open failed");
    return;
  }
  uint64_t steps = 0;
  while (count.Step() == sf::host::StepResult::Stopped) ++steps;
  count.Close();
  sf::host::Document doc(plugin, file);
  doc.SetPolicy(sf::host::BreakPolicy::Every());
  if (!doc.Open(1508, "bench.wmf")) {
    state.SkipWithError("open failed");
    return;
  }
  const uint64_t at = steps * static_cast<uint64_t>(state.range(0)) / 100;
  for (uint64_t i = 0; i < at; ++i) doc.Step();
  const std::optional<sf::host::Bookmark> mark = doc.Mark();
  if (!mark) {
    state.SkipWithError("no place");
    return;
  }
  for (auto _ : state) {
    if (!doc.Restore(*mark) || doc.Step() != sf::host::StepResult::Stopped) {
      state.SkipWithError("return failed");
      return;
    }
  }
  state.SetLabel("place after " + std::to_string(at) + " of " + std::to_string(steps) + " stops");
}

BENCHMARK(BM_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReturnToAPlace)->Arg(10)->Arg(50)->Arg(90)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, Make); }
