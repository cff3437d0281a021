// A generated WordPerfect Graphics 1 drawing of about 10 MB behind a colour
// map: lines, polylines of 12 points, rectangles, polygons, ellipses and
// arcs, curves, text attributes and text, with fill and line attributes
// between them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = sfbench::Bytes;

// Low byte first. Only the low 16 bits are kept, so a negative value goes out in two's complement.
void Put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// A body below 255 bytes gets a one-byte length; a longer one gets 0xFF and then 16 bits. The
// colour map of 4 + 768 = 772 bytes is thus written as FF 04 03. Put16 drops higher bits, so a
// body must stay under 64 KB.
void Emit(Bytes& b, uint8_t type, const Bytes& body) {
  b.push_back(type);
  if (body.size() < 0xFF) {
    b.push_back(static_cast<uint8_t>(body.size()));
  } else {
    b.push_back(0xFF);
    Put16(b, static_cast<int>(body.size()));
  }
  b.insert(b.end(), body.begin(), body.end());
}

Bytes Of(std::initializer_list<int> words) {
  Bytes b;
  for (int v : words) Put16(b, v);
  return b;
}

// The count, then n pairs. The remainders keep points inside the 9600 by 7200 that Make()
// declares, and k % 3 makes the line zigzag: i = 0 starts (0,0), (90,400), (180,800), (270,0).
Bytes Points(int n, uint32_t i) {
  Bytes b;
  Put16(b, n);
  for (int k = 0; k < n; ++k) {
    Put16(b, static_cast<int>((i * 37 + static_cast<uint32_t>(k) * 90) % 9600));
    Put16(b, static_cast<int>((i * 53 + static_cast<uint32_t>(k % 3) * 400) % 7200));
  }
  return b;
}

// Picks one of nine records by i % 9, so the mix is even and the same in every run. v stays below
// 7000, which leaves room for the 900 added to it within the width of 9600.
void Object(Bytes& b, uint32_t i) {
  const int v = static_cast<int>(i % 7000);
  switch (i % 9) {
    case 0: Emit(b, 5, Of({v, v, v + 900, v + 300})); break;
    case 1: Emit(b, 6, Points(12, i)); break;
    case 2: Emit(b, 7, Of({v, v, 900, 500})); break;
    case 3: Emit(b, 8, Points(8, i)); break;
    case 4: Emit(b, 9, Of({v + 500, v + 300, 400, 250, 0, 0, 360, 0})); break;
    // The same record type as the whole ellipse above, which runs from 0 to 360; here the span is
    // 30 to 200 and the turn varies with i.
    case 5: Emit(b, 9, Of({v + 500, v + 300, 400, 250, static_cast<int>(i % 90), 30, 200, 1})); break;
    case 6: {
      // Four zero bytes stand before the point count in this record, unlike in the polyline and
      // polygon.
      Bytes curve(4, 0);
      const Bytes pts = Points(7, i);
      curve.insert(curve.end(), pts.begin(), pts.end());
      Emit(b, 19, curve);
      break;
    }
    case 7: {
      // The attributes are written before the text so that they apply to it.
      Bytes attrs = Of({60, 120, 0, 0, 0, 0, 0, 3408});
      for (int x : {0, 1, 1, static_cast<int>(i % 16)}) attrs.push_back(static_cast<uint8_t>(x));
      Put16(attrs, 0);
      Emit(b, 13, attrs);
      const std::string text = "Quarterly figures, region " + std::to_string(i);
      // The first word must equal the number of characters appended after the position.
      Bytes t = Of({static_cast<int>(text.size()), v, v});
      t.insert(t.end(), text.begin(), text.end());
      Emit(b, 12, t);
      break;
    }
    // Attributes hold for the objects after them, so each pair serves the next eight objects; the
    // first eight are written before any is set.
    default:
      Emit(b, 1, {static_cast<uint8_t>(i % 43), static_cast<uint8_t>(i)});
      Emit(b, 2, {static_cast<uint8_t>(i % 16), static_cast<uint8_t>(i * 3), 10, 0});
      break;
  }
}

Bytes Make(size_t bytes) {
  // The 16 in the fifth byte is the length of this prefix, where the records begin.
  Bytes b = {0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 1, 0x16, 1, 0, 0, 0, 0, 0};
  Emit(b, 15, Of({0, 9600, 7200}));
  Bytes map = Of({0, 256});
  for (int k = 0; k < 256; ++k) {
    // Each channel rises at its own rate and wraps at 256: entry 100 becomes 100, 200, 44.
    for (int c = 0; c < 3; ++c) map.push_back(static_cast<uint8_t>(k * (c + 1)));
  }
  Emit(b, 14, map);
  // The size is tested before each object, so the last one may run past it. However small the
  // size, the map and the end record are written.
  for (uint32_t i = 0; b.size() < bytes; ++i) Object(b, i);
  Emit(b, 16, {});
  b.push_back(0xFF);
  return b;
}

const Bytes& Generated() {
  static const Bytes doc = Make(10u << 20);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(PERFECTDRAW1_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1507, "bench.wpg", mode);
}

void BM_PluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_HostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }

BENCHMARK(BM_PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, Make); }
