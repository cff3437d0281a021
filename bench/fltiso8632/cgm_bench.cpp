// A generated binary metafile of 100 000 elements in one picture: colour
// and pen attributes, polylines of 20 to 120 points, polygons, circles,
// rectangles, ellipses and text, as drawing programs write them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = sfbench::Bytes;

// High byte first. The casts keep only the low 16 bits, so a value of 65536 or more would silently
// lose its upper part.
void Word(Bytes& b, uint32_t w) {
  b.push_back(static_cast<uint8_t>(w >> 8));
  b.push_back(static_cast<uint8_t>(w));
}

// An element with its parameters as words (and a string's bytes).
void Element(Bytes& b, uint32_t cls, uint32_t id, const Bytes& params) {
  // The header word holds the class in its top four bits, the id from bit 5 up and the byte count
  // in the low five. A 22-point polyline (class 4, id 1, 88 bytes) gives 0x403F and then a length
  // word of 0x0058.
  const uint32_t head = (cls << 12) | (id << 5);
  // A count of 31 marks the long form, so exactly 31 bytes must go that way too.
  if (params.size() < 31) {
    Word(b, head | static_cast<uint32_t>(params.size()));
  } else {
    Word(b, head | 31);
    Word(b, static_cast<uint32_t>(params.size()));
  }
  b.insert(b.end(), params.begin(), params.end());
  // The padding byte is not counted in the length, but the next header has to start on an even
  // offset. "Label 18" makes 6 + 1 + 8 = 15 bytes: the header says 15 and 16 are written.
  if (params.size() % 2 != 0) b.push_back(0);
}

Bytes Words(std::initializer_list<uint32_t> ws) {
  Bytes b;
  for (uint32_t w : ws) Word(b, w);
  return b;
}

Bytes Make(uint32_t elements) {
  Bytes b;
  Element(b, 0, 1, Bytes{5, 'b', 'e', 'n', 'c', 'h'});
  Element(b, 1, 7, Words({16}));  // colour components and indexes in words
  Element(b, 1, 8, Words({16}));
  Element(b, 0, 3, Bytes{1, 'p'});
  Element(b, 2, 3, Words({0}));  // line widths in VDC units
  Element(b, 2, 6, Words({0, 0, 20000, 15000}));
  Element(b, 0, 4, {});
  // The first word is the starting index, and the 62 colours after it fill 2 to 63. With 374 bytes
  // the element takes the long form.
  Bytes table = Words({2});
  for (uint32_t i = 2; i < 64; ++i) {
    const Bytes t = Words({i * 4, 255 - i * 3, i * 2});
    table.insert(table.end(), t.begin(), t.end());
  }
  Element(b, 5, 34, table);
  for (uint32_t i = 0; i < elements; ++i) {
    // These limits leave room for the offsets added below (at most 500 across and 400 up), so
    // shapes stay inside the 20000 by 15000 extent. Polylines run further and are wrapped instead.
    const uint32_t x = (i * 37) % 18000;
    const uint32_t y = (i * 53) % 13000;
    switch (i % 10) {
      case 0: Element(b, 5, 4, Words({i % 64})); break;
      // Here i ends in 1, so i % 20 is 1 or 11 and the widths alternate between 2 and 12.
      case 1: Element(b, 5, 3, Words({1 + i % 20})); break;
      case 2:
      case 3: {
        Bytes points;
        const uint32_t n = 20 + i % 100;
        for (uint32_t k = 0; k < n; ++k) {
          Word(points, (x + k * 7) % 20000);
          Word(points, (y + (k * k) % 500) % 15000);
        }
        Element(b, 4, 1, points);
        break;
      }
      case 4: Element(b, 5, 23, Words({i % 64})); break;
      case 5: Element(b, 4, 7, Words({x, y, x + 300, y, x + 150, y + 400, x, y + 200})); break;
      case 6: Element(b, 4, 12, Words({x, y, 50 + i % 400})); break;
      case 7: Element(b, 4, 11, Words({x, y, x + 500, y + 300})); break;
      case 8: {
        Bytes text = Words({x, y, 1});
        const std::string s = "Label " + std::to_string(i);
        text.push_back(static_cast<uint8_t>(s.size()));
        text.insert(text.end(), s.begin(), s.end());
        Element(b, 4, 4, text);
        break;
      }
      default:
        Element(b, 4, 17, Words({x + 200, y + 200, x + 400, y + 200, x + 200, y + 300}));
        break;
    }
  }
  Element(b, 0, 5, {});
  Element(b, 0, 2, {});
  return b;
}

const Bytes& Generated() {
  // Built on the first call and then shared, so both benchmarks read identical bytes.
  static const Bytes doc = Make(100000);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(CGM_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1528, "bench.cgm", mode);
}

void BM_PluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_HostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }

BENCHMARK(BM_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

// --write FILE [ELEMENTS]: the generated file (100 000 elements without ELEMENTS).
int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--write") {
    const auto n = argc >= 4 ? static_cast<uint32_t>(std::stoul(argv[3])) : 100000u;
    return sfbench::WriteDocument(argv[2], Make(n)) ? 0 : 1;
  }
  return sfbench::RunBenchmarks(argc, argv);
}
