// The PCX plug-in on generated pictures: 4000 x 4000 in 24 bits (three
// planes of 8 bits) and in 16 colours (four planes of 1 bit), each plane
// line of runs and single bytes; `--write FILE rgb|planes` writes one for
// other readers to time.
#include <string>

#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

void Word(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// One plane line, run coded: runs of 1 to 20 bytes, every fourth a run
// of 40, values below 192 written as they are.
void PlaneLine(Bytes& b, const Bytes& line) {
  size_t x = 0;
  while (x < line.size()) {
    size_t n = 1;
    while (x + n < line.size() && n < 63 && line[x + n] == line[x]) ++n;
    if (n == 1 && line[x] < 192) {
      b.push_back(line[x]);
    } else {
      b.push_back(static_cast<uint8_t>(0xC0 | n));
      b.push_back(line[x]);
    }
    x += n;
  }
}

Bytes Make(uint32_t side, uint32_t bits, uint32_t planes) {
  const uint32_t bytesPerLine = (side * bits + 15) / 16 * 2;
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = static_cast<uint8_t>(bits);
  Word(b, 8, side - 1);
  Word(b, 10, side - 1);
  for (uint32_t i = 0; i < 48; ++i) b[16 + i] = static_cast<uint8_t>(i * 5);
  b[65] = static_cast<uint8_t>(planes);
  Word(b, 66, bytesPerLine);
  Word(b, 68, 1);
  Bytes line(bytesPerLine);
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t k = 0; k < planes; ++k) {
      uint32_t x = 0;
      while (x < bytesPerLine) {
        const uint32_t run = (x / 7 + y + k) % 4 == 0 ? 40 : 1 + (x * 13 + y * 7 + k) % 20;
        const auto value = static_cast<uint8_t>((x / 16 + y / 3 + 50 * k) * 37);
        for (uint32_t i = 0; i < run && x < bytesPerLine; ++i, ++x) line[x] = value;
      }
      PlaneLine(b, line);
    }
  }
  return b;
}

const Bytes& Rgb() {
  static const Bytes doc = Make(4000, 8, 3);
  return doc;
}
const Bytes& Planes() {
  static const Bytes doc = Make(4000, 1, 4);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& doc, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(PCX_PLUGIN);
  sfbench::ReadAll(state, plugin, doc, 1502, "bench.pcx", mode);
}

void BM_RgbPluginAlone(benchmark::State& state) { ReadAll(state, Rgb(), sf::host::OutputMode::NoOp); }
void BM_RgbHostDecoding(benchmark::State& state) { ReadAll(state, Rgb(), sf::host::OutputMode::Decode); }
void BM_PlanesPluginAlone(benchmark::State& state) { ReadAll(state, Planes(), sf::host::OutputMode::NoOp); }
void BM_PlanesHostDecoding(benchmark::State& state) { ReadAll(state, Planes(), sf::host::OutputMode::Decode); }

BENCHMARK(BM_RgbPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RgbHostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanesPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanesHostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return sfbench::MainByKind(argc, argv,
                             [](const std::string& kind) { return kind == "planes" ? Make(4000, 1, 4) : Make(4000, 8, 3); });
}
