// The bitmap plug-in on generated 8000 x 8000 bitmaps, one of 24 bits a
// pixel and one of RLE8 codes; `--write FILE 24|rle` writes one for other
// readers to time.
#include <cstring>
#include <fstream>
#include <string>

#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

// Makes two square bitmaps of this side, one of plain colour triples and one run-length coded, and
// times the plug-in on both. Header writes the fields common to both and needs the size of the
// pixel data beforehand, so MakeRle8 codes its rows first while Make24 can compute the size. Each
// bitmap is built once, on first use.
constexpr uint32_t kSide = 8000;

void Put(Bytes& b, uint32_t v, int bytes) {
  // Lowest byte first, as BMP fields are stored; v has 32 bits, so bytes must not exceed 4.
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes Header(uint16_t bits, uint32_t coding, uint32_t paletteEntries, uint32_t pixelBytes) {
  Bytes b;
  // Where the pixels begin: 54 without a palette, 54 + 4 * 256 = 1078 with the full one.
  const uint32_t offset = 14 + 40 + 4 * paletteEntries;
  b.push_back('B');
  b.push_back('M');
  Put(b, offset + pixelBytes, 4);
  Put(b, 0, 4);
  Put(b, offset, 4);
  Put(b, 40, 4);
  Put(b, kSide, 4);
  Put(b, kSide, 4);
  Put(b, 1, 2);
  Put(b, bits, 2);
  Put(b, coding, 4);
  Put(b, pixelBytes, 4);
  Put(b, 2835, 4);
  Put(b, 2835, 4);
  Put(b, paletteEntries, 4);
  Put(b, 0, 4);
  // Repeats i in three bytes and leaves the fourth 0, giving a grey ramp: 128 becomes 0x808080.
  for (uint32_t i = 0; i < paletteEntries; ++i) Put(b, i * 0x010101u, 4);
  return b;
}

Bytes Make24() {
  // Rows are padded to a multiple of 4 bytes. 8000 * 3 = 24000 needs no padding; a side of 8001
  // would go from 24003 to 24004.
  const uint32_t stride = (kSide * 3 + 3) & ~3u;
  Bytes b = Header(24, 0, 0, stride * kSide);
  b.reserve(b.size() + static_cast<size_t>(stride) * kSide);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      b.push_back(static_cast<uint8_t>(x));
      b.push_back(static_cast<uint8_t>(y));
      b.push_back(static_cast<uint8_t>(x ^ y));
    }
    for (uint32_t pad = kSide * 3; pad < stride; ++pad) b.push_back(0);
  }
  return b;
}

// Each row: runs of 1 to 40 pixels between literal stretches of 6, then
// the end of the line; the end of the bitmap after the last.
Bytes MakeRle8() {
  Bytes codes;
  for (uint32_t y = 0; y < kSide; ++y) {
    uint32_t x = 0;
    while (x < kSide) {
      // Never 0, since a zero count byte starts an escape, and never past the row's end. In row 0
      // the first run is 1 pixel; after 6 literals x is 7, and the next is 1 + 49 % 40 = 10.
      const uint32_t run = std::min<uint32_t>(kSide - x, 1 + (x * 7 + y) % 40);
      codes.push_back(static_cast<uint8_t>(run));
      codes.push_back(static_cast<uint8_t>(x + y));
      x += run;
      // Six literals are an even number of bytes, so the padding RLE8 wants after an odd stretch
      // is not needed.
      if (kSide - x >= 6) {
        codes.insert(codes.end(), {0, 6});
        for (int i = 0; i < 6; ++i) codes.push_back(static_cast<uint8_t>(x + static_cast<uint32_t>(i)));
        x += 6;
      }
    }
    codes.insert(codes.end(), {0, 0});
  }
  codes.insert(codes.end(), {0, 1});
  Bytes b = Header(8, 1, 256, static_cast<uint32_t>(codes.size()));
  b.insert(b.end(), codes.begin(), codes.end());
  return b;
}

const Bytes& Generated24() {
  static const Bytes doc = Make24();
  return doc;
}
const Bytes& GeneratedRle8() {
  static const Bytes doc = MakeRle8();
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& doc, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(DIBICON_PLUGIN);
  sfbench::ReadAll(state, plugin, doc, 1500, "bench.bmp", mode);
}

void BM_Rgb24PluginAlone(benchmark::State& state) { ReadAll(state, Generated24(), sf::host::OutputMode::NoOp); }
void BM_Rgb24HostDecoding(benchmark::State& state) { ReadAll(state, Generated24(), sf::host::OutputMode::Decode); }
void BM_Rle8PluginAlone(benchmark::State& state) { ReadAll(state, GeneratedRle8(), sf::host::OutputMode::NoOp); }
void BM_Rle8HostDecoding(benchmark::State& state) { ReadAll(state, GeneratedRle8(), sf::host::OutputMode::Decode); }

BENCHMARK(BM_Rgb24PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rgb24HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rle8PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rle8HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Any kind but "rle" gives the 24-bit bitmap.
  return sfbench::MainByKind(argc, argv, [](const std::string& kind) { return kind == "rle" ? MakeRle8() : Make24(); });
}
