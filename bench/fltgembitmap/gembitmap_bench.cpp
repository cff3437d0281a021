// The GEM plug-in on generated images: 8000 x 8000 monochrome and
// 4000 x 4000 of four planes, each row of solid runs, bit strings and a
// pattern run, every 16th row repeated; `--write FILE mono|planes` writes
// one for other readers to time.
#include <cstring>
#include <fstream>
#include <string>

#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

// High byte first: 8000 goes out as 1F 40. Bits above the low 16 are dropped, so a side must stay
// below 65536.
void Word(Bytes& b, uint32_t w) {
  b.push_back(static_cast<uint8_t>(w >> 8));
  b.push_back(static_cast<uint8_t>(w));
}

// The codes of one plane row of `bytes` bytes.
void PlaneRow(Bytes& b, uint32_t bytes, uint32_t seed) {
  // Counts bytes of the decoded row, not of the codes written.
  uint32_t x = 0;
  while (x < bytes) {
    // At least 1 and at most 20: the loop moves on at each turn, and the code byte is never a bare
    // 00 or 80, which begin the other two kinds of code.
    const uint32_t solid = std::min<uint32_t>(bytes - x, 1 + (x + seed) % 20);
    b.push_back(static_cast<uint8_t>(((x / 7 + seed) & 1) != 0 ? 0x80 | solid : solid));
    x += solid;
    // Up to four literal bytes, left out when the solid run has already filled the row.
    const uint32_t string = std::min<uint32_t>(bytes - x, 4);
    if (string != 0) {
      b.insert(b.end(), {0x80, static_cast<uint8_t>(string)});
      for (uint32_t i = 0; i < string; ++i) b.push_back(static_cast<uint8_t>(x * 5 + seed + i));
      x += string;
    }
    // Each pattern covers two bytes. An odd byte left at the end is filled by the solid run of the
    // next turn.
    const uint32_t patterns = std::min<uint32_t>((bytes - x) / 2, 3);
    if (patterns != 0) {
      b.insert(b.end(), {0x00, static_cast<uint8_t>(patterns), 0xAA, static_cast<uint8_t>(seed)});
      x += 2 * patterns;
    }
  }
}

Bytes Make(uint32_t side, uint32_t planes) {
  Bytes b;
  for (uint32_t w : {1u, 8u, planes, 2u, 85u, 85u, side, side}) Word(b, w);
  // Rounded up to whole bytes: 1000 for a side of 8000, 500 for 4000.
  const uint32_t bytes = (side + 7) / 8;
  for (uint32_t y = 0; y < side; ++y) {
    // The 00 00 FF 02 code makes the row after it count twice, hence the extra step of y. The
    // second test keeps the repeat from running past the last row.
    if (y % 16 == 0 && y + 2 <= side) {
      b.insert(b.end(), {0x00, 0x00, 0xFF, 0x02});
      for (uint32_t k = 0; k < planes; ++k) PlaneRow(b, bytes, y + k);
      ++y;
      continue;
    }
    // The planes of a row follow one another, each with its own seed so that their codes differ.
    for (uint32_t k = 0; k < planes; ++k) PlaneRow(b, bytes, y + k);
  }
  return b;
}

const Bytes& Mono() {
  static const Bytes doc = Make(8000, 1);
  return doc;
}
const Bytes& Planes() {
  static const Bytes doc = Make(4000, 4);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& doc, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(GEM_PLUGIN);
  sfbench::ReadAll(state, plugin, doc, 1513, "bench.img", mode);
}

void BM_MonoPluginAlone(benchmark::State& state) { ReadAll(state, Mono(), sf::host::OutputMode::NoOp); }
void BM_MonoHostDecoding(benchmark::State& state) { ReadAll(state, Mono(), sf::host::OutputMode::Decode); }
void BM_PlanesPluginAlone(benchmark::State& state) { ReadAll(state, Planes(), sf::host::OutputMode::NoOp); }
void BM_PlanesHostDecoding(benchmark::State& state) { ReadAll(state, Planes(), sf::host::OutputMode::Decode); }

BENCHMARK(BM_MonoPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonoHostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanesPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanesHostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Any kind but "planes" gives the monochrome image.
  return sfbench::MainByKind(argc, argv,
                             [](const std::string& kind) { return kind == "planes" ? Make(4000, 4) : Make(8000, 1); });
}
