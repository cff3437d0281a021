// The picture plug-in on generated PICT 2 files: 4000 x 3000 pixels of an
// 8-bit indexed pixel map in bands of 500 rows, and 2000 x 2000 of 32-bit
// pixels in component planes, both PackBits coded, each row of runs and
// literal stretches, behind some drawing opcodes. `--write FILE
// indexed|direct` writes one for other readers to time.
#include <string>

#include "common/plugin_bench.hpp"

namespace {

using sfbench::Bytes;

// High byte first, the byte order of PICT. Bits above the low 16 are dropped.
void Word(Bytes& b, uint32_t w) {
  b.push_back(static_cast<uint8_t>(w >> 8));
  b.push_back(static_cast<uint8_t>(w));
}
void Dword(Bytes& b, uint32_t d) {
  Word(b, d >> 16);
  Word(b, d & 0xFFFF);
}
void Rect(Bytes& b, uint32_t top, uint32_t left, uint32_t bottom, uint32_t right) {
  for (uint32_t v : {top, left, bottom, right}) Word(b, v);
}

// PackBits: runs of three or more as runs, the rest as literals.
Bytes Pack(const Bytes& row) {
  Bytes out;
  size_t i = 0;
  while (i < row.size()) {
    size_t run = 1;
    while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      // A run is a count byte and the repeated value: 3 bytes give 254, and the longest run, 128,
      // gives 129.
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // A literal stretch ends before three equal bytes, at 128 bytes or at the row's end. Three
    // equal bytes at `i` were already taken as a run, so at least one byte is consumed here and
    // the loop advances.
    size_t j = i;
    while (j < row.size() && j - i < 128 && !(j + 2 < row.size() && row[j] == row[j + 1] && row[j] == row[j + 2])) ++j;
    // Literals store their length less one: 5 bytes give 4.
    out.push_back(static_cast<uint8_t>(j - i - 1));
    out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(i), row.begin() + static_cast<std::ptrdiff_t>(j));
    i = j;
  }
  return out;
}

// A row of runs of 1 to 40 bytes and short literal stretches.
uint8_t Value(uint32_t x, uint32_t y, uint32_t plane) {
  // Depends on position alone, so the picture is the same on each run. The plane counts only in
  // the `band` branch; the other gives all planes one value. The result wraps at 256: x = 45, y =
  // 0 gives 315, stored as 59.
  const uint32_t band = (x + 3 * y + 17 * plane) / (1 + (x + y) % 40);
  return static_cast<uint8_t>(x % 11 < 3 ? x * 7 + y : band * 13);
}

// Writes 36 bytes whatever the arguments, the part of the pixel map that follows its bounds.
void PixelMapFields(Bytes& b, uint16_t packType, uint16_t pixelType, uint16_t pixelSize, uint16_t components,
                    uint16_t componentSize) {
  Word(b, 0);
  Word(b, packType);
  Dword(b, 0);
  Dword(b, 0x00480000);
  Dword(b, 0x00480000);
  for (uint16_t w : {pixelType, pixelSize, components, componentSize}) Word(b, w);
  Dword(b, 0);
  Dword(b, 0);
  Dword(b, 0);
}

Bytes Make(bool direct) {
  const uint32_t width = direct ? 2000 : 4000;
  const uint32_t height = direct ? 2000 : 3000;
  // The rows of a band must divide the height, since each band is written whole: 3000 / 500 gives
  // six indexed bands, and the direct picture is a single one.
  const uint32_t bandRows = direct ? height : 500;
  // Direct pixels count four bytes each here, 8000 a row, though only three planes, 6000 bytes,
  // are packed below.
  const uint32_t rowBytes = direct ? width * 4 : width;
  Bytes b(512, 0);
  Word(b, 0);
  Rect(b, 0, 0, height, width);
  Word(b, 0x0011);
  Word(b, 0x02FF);
  Word(b, 0x0C00);
  b.resize(b.size() + 24, 0);
  // drawing opcodes the walk passes over: a clip region, lines, a comment
  Word(b, 0x0001);
  // The region's size counts its own two bytes and the eight of the rectangle.
  Word(b, 10);
  Rect(b, 0, 0, height, width);
  for (uint32_t i = 0; i < 200; ++i) {
    Word(b, 0x0020);
    Rect(b, i, 0, i + 10, 100);
    Word(b, 0x00A1);
    Word(b, 100);
    // Length of the comment's data, the four bytes written next.
    Word(b, 4);
    Dword(b, i);
  }
  for (uint32_t top = 0; top < height; top += bandRows) {
    Word(b, direct ? 0x009A : 0x0098);
    if (direct) Dword(b, 0xFF);
    // The high bit marks a pixel map rather than a bitmap, so the row size must stay below it:
    // 4000 becomes 0x8FA0.
    Word(b, 0x8000 | rowBytes);
    Rect(b, top, 0, top + bandRows, width);
    if (direct) {
      PixelMapFields(b, 4, 16, 32, 3, 8);
    } else {
      PixelMapFields(b, 0, 0, 8, 1, 8);
      Dword(b, 0);
      Word(b, 0);
      // The colour table stores its last index, not its count of 256 entries.
      Word(b, 255);
      for (uint32_t i = 0; i < 256; ++i) {
        Word(b, i);
        // Multiplying by 257 repeats the byte in both halves of the 16-bit component: 0x12 becomes
        // 0x1212, and 255 becomes 65535.
        Word(b, i * 257);
        Word(b, (255 - i) * 257);
        Word(b, (i * 7 & 255) * 257);
      }
    }
    // Source and destination rectangles are equal, so the band is drawn unscaled.
    Rect(b, top, 0, top + bandRows, width);
    Rect(b, top, 0, top + bandRows, width);
    Word(b, 0);
    for (uint32_t y = top; y < top + bandRows; ++y) {
      Bytes row;
      // The planes of a row are laid end to end and packed together, so a run may cross from one
      // plane into the next.
      for (uint32_t plane = 0; plane < (direct ? 3u : 1u); ++plane) {
        for (uint32_t x = 0; x < width; ++x) row.push_back(Value(x, y, plane));
      }
      const Bytes packed = Pack(row);
      Word(b, static_cast<uint32_t>(packed.size()));
      b.insert(b.end(), packed.begin(), packed.end());
    }
    // Opcodes start at even offsets. Only the packed rows can make the size odd, so one check
    // after the band is enough.
    if (b.size() % 2 != 0) b.push_back(0);
  }
  Word(b, 0x00FF);
  return b;
}

const Bytes& Indexed() {
  static const Bytes doc = Make(false);
  return doc;
}
const Bytes& Direct() {
  static const Bytes doc = Make(true);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& doc, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(QUICKDRAW_PLUGIN);
  sfbench::ReadAll(state, plugin, doc, 1506, "bench.pict", mode);
}

void BM_IndexedPluginAlone(benchmark::State& state) { ReadAll(state, Indexed(), sf::host::OutputMode::NoOp); }
void BM_IndexedHostDecoding(benchmark::State& state) { ReadAll(state, Indexed(), sf::host::OutputMode::Decode); }
void BM_DirectPluginAlone(benchmark::State& state) { ReadAll(state, Direct(), sf::host::OutputMode::NoOp); }
void BM_DirectHostDecoding(benchmark::State& state) { ReadAll(state, Direct(), sf::host::OutputMode::Decode); }

BENCHMARK(BM_IndexedPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedHostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectHostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Any kind other than "direct" gives the indexed picture.
  return sfbench::MainByKind(argc, argv, [](const std::string& kind) { return Make(kind == "direct"); });
}
