// A generated Lotus PIC graph of 100 000 drawing opcodes: lines after
// moves, filled and outlined polygons of 4 to 40 points, labels in every
// alignment and turn, with colour and size changes between them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = sfbench::Bytes;

// High byte first; bits above the low 16 are dropped.
void Word(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

Bytes Make(size_t records) {
  // Fixed opening bytes, written even when no records are asked for.
  Bytes b = {1, 0, 0, 0, 1, 0, 8, 0, 0x44, 0, 0, 0, 0x0C, 0x7F, 0x09, 0x06, 0x00};
  for (uint32_t i = 0; i < records; ++i) {
    const uint32_t v = i % 3000;
    // An extra opcode ahead of every seventh record, not counted in records, so the file holds
    // more opcodes than the number asked for.
    if (i % 7 == 0) b.push_back(static_cast<uint8_t>(0xB0 + i % 16));
    switch (i % 4) {
      case 0:
      case 1:
        b.push_back(0xA0);
        Word(b, v);
        // The remainders keep points below 3200 across and 2300 up, however large i grows.
        Word(b, (v * 7) % 2300);
        b.push_back(0xA2);
        Word(b, (v + 400) % 3200);
        Word(b, (v * 3) % 2300);
        break;
      case 2: {
        // From 4 to 40 points. The count byte holds one less: i = 2 gives n = 6 and a byte of 5,
        // followed by six points.
        const uint32_t n = 4 + i % 37;
        // i % 8 is 2 or 6 in this case, so the two polygon opcodes alternate.
        b.push_back(i % 8 == 2 ? 0xD0 : 0x30);
        b.push_back(static_cast<uint8_t>(n - 1));
        for (uint32_t k = 0; k < n; ++k) {
          Word(b, (v + k * 31) % 3200);
          Word(b, (v + k * 17) % 2300);
        }
        break;
      }
      default: {
        // Together with i % 4 == 3 this holds once in 44 records: 3, 47, 91 and so on.
        if (i % 11 == 3) {
          b.push_back(0xAC);
          Word(b, 0);
          Word(b, 120 + i % 200);
        }
        b.push_back(0xA0);
        Word(b, v);
        Word(b, 1000);
        b.push_back(0xA8);
        b.push_back(static_cast<uint8_t>((i % 4) << 4 | (i % 16)));
        const std::string text = "Sales " + std::to_string(i);
        b.insert(b.end(), text.begin(), text.end());
        // The insert copies the characters alone, so the zero that ends the label is added by
        // hand; without it the next opcode would run into the text.
        b.push_back(0);
        break;
      }
    }
  }
  // Closes the stream after the last record.
  b.push_back(0xFF);
  return b;
}

const Bytes& Generated() {
  static const Bytes doc = Make(100000);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(LOTUSGRAPH_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1509, "bench.pic", mode);
}

void BM_PluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_HostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }

BENCHMARK(BM_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

// --write FILE [N]: N drawing opcodes (100 000 without N).
int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--write") {
    const size_t n = argc >= 4 ? static_cast<size_t>(std::stoul(argv[3])) : 100000;
    return sfbench::WriteDocument(argv[2], Make(n)) ? 0 : 1;
  }
  return sfbench::RunBenchmarks(argc, argv);
}
