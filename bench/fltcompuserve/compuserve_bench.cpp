// The GIF plug-in on generated files: 4000 x 4000 pixels of a 256-colour
// table, LZW coded, once in row order and once interlaced; `--write FILE
// plain|interlaced` writes one for other readers to time.
#include <string>
#include <vector>

#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

// Builds two large GIF images in memory and times the plug-in reading them, with its output either
// ignored or decoded. Make draws the pixels, reorders the rows if asked and puts the headers
// around what Compress returns. Plain and Interlaced each keep one finished image, so building it
// stays out of the reading being measured. The command line can instead ask main for one image to
// be written out.
void Word(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// The pixels as LZW codes of 8-bit minimum size, in sub-blocks.
Bytes Compress(const Bytes& pixels) {
  constexpr uint32_t kClear = 256;
  // Indexed by prefix * 256 + next byte. 0 can mean "no entry" because assigned codes start at
  // 258.
  std::vector<uint16_t> table(4096 * 256, 0);
  Bytes packed;
  uint32_t bits = 0;
  uint32_t count = 0;
  uint32_t width = 9;
  auto put = [&](uint32_t code) {
    // Low bits leave first. At most 7 bits wait from earlier calls, so a 12-bit code makes 19 and
    // fits the buffer.
    bits |= code << count;
    count += width;
    while (count >= 8) {
      packed.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  uint32_t next = kClear + 2;
  put(kClear);
  // Reads the first pixel unconditionally, so the input must not be empty.
  uint32_t prefix = pixels[0];
  for (size_t i = 1; i < pixels.size(); ++i) {
    const uint8_t c = pixels[i];
    const uint16_t known = table[prefix * 256 + c];
    if (known != 0) {
      prefix = known;
      continue;
    }
    put(prefix);
    table[prefix * 256 + c] = static_cast<uint16_t>(next++);
    // A reader's table runs one entry behind, so the width grows only after code 2^width is
    // assigned: giving out 512 makes next 513, and codes become 10 bits.
    if (next == (1u << width) + 1 && width < 12) ++width;
    if (next == 4096) {
      // The clear code still goes out at 12 bits, the width the reader expects; only then may the
      // width fall to 9.
      put(kClear);
      std::fill(table.begin(), table.end(), 0);
      next = kClear + 2;
      width = 9;
    }
    prefix = c;
  }
  put(prefix);
  put(kClear + 1);
  if (count > 0) packed.push_back(static_cast<uint8_t>(bits));
  Bytes out = {8};
  for (size_t at = 0; at < packed.size(); at += 255) {
    // The length must fit one byte: 600 packed bytes become blocks of 255, 255 and 90.
    const size_t n = std::min<size_t>(255, packed.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
               packed.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.push_back(0);
  return out;
}

Bytes Make(uint32_t side, bool interlaced) {
  Bytes pixels(size_t{side} * side);
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      // bands of colour with a little noise in them
      const uint32_t noise = (x * 2654435761u ^ y * 40503u) >> 29;
      // The sum stays below 250, so the cast loses nothing; x = 18, y = 10 gives 4, or 54 with
      // noise.
      pixels[size_t{y} * side + x] = static_cast<uint8_t>((x / 9 + y / 5) % 200 + (noise == 0 ? 50 : 0));
    }
  }
  Bytes order;
  if (interlaced) {
    order.reserve(pixels.size());
    // The four passes of GIF interlacing; 8 rows would be stored as 0, 4, 2, 6, 1, 3, 5, 7.
    for (auto [start, step] : {std::pair<uint32_t, uint32_t>{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
      for (uint32_t r = start; r < side; r += step) {
        order.insert(order.end(), pixels.begin() + static_cast<std::ptrdiff_t>(size_t{r} * side),
                     pixels.begin() + static_cast<std::ptrdiff_t>(size_t{r + 1} * side));
      }
    }
  }
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Word(b, side);
  Word(b, side);
  // The low three bits of 0xF7 are 7, promising 2^(7+1) = 256 colours, which the next loop must
  // supply exactly.
  b.insert(b.end(), {0xF7, 0, 0});
  for (uint32_t i = 0; i < 256; ++i) b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)});
  b.push_back(',');
  Word(b, 0);
  Word(b, 0);
  Word(b, side);
  Word(b, side);
  b.push_back(interlaced ? 0x40 : 0x00);
  const Bytes data = Compress(interlaced ? order : pixels);
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(';');
  return b;
}

const Bytes& Plain() {
  static const Bytes doc = Make(4000, false);
  return doc;
}
const Bytes& Interlaced() {
  static const Bytes doc = Make(4000, true);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& doc, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(GIF_PLUGIN);
  sfbench::ReadAll(state, plugin, doc, 1503, "bench.gif", mode);
}

void BM_PlainPluginAlone(benchmark::State& state) { ReadAll(state, Plain(), sf::host::OutputMode::NoOp); }
void BM_PlainHostDecoding(benchmark::State& state) { ReadAll(state, Plain(), sf::host::OutputMode::Decode); }
void BM_InterlacedPluginAlone(benchmark::State& state) { ReadAll(state, Interlaced(), sf::host::OutputMode::NoOp); }
void BM_InterlacedHostDecoding(benchmark::State& state) { ReadAll(state, Interlaced(), sf::host::OutputMode::Decode); }

BENCHMARK(BM_PlainPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainHostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterlacedPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterlacedHostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return sfbench::MainByKind(argc, argv, [](const std::string& kind) { return Make(4000, kind == "interlaced"); });
}
