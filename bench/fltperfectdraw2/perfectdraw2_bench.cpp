// Generated WordPerfect Graphics 2 pictures: a drawing of about 10 MB
// (polylines of 12 points, filled polygons, rectangles, ellipses, Bezier
// curves, compound paths and text lines, with pen and brush records
// between them) and a 4000 x 4000 8-bit bitmap whose rows mix runs,
// literal stretches, XOR rows and row repeats.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = sfbench::Bytes;

// Low byte first, as all numbers in these records are written.
void Word(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Lengths take one, three or five bytes. 300 becomes FF 2C 01; 0x12345 becomes FF 01 80 45 23,
// where the top bit of the first word tells that a second word follows. That bit is taken, so n
// must stay below 2^31.
void Var(Bytes& b, uint32_t n) {
  if (n < 0xFF) {
    b.push_back(static_cast<uint8_t>(n));
  } else if (n < 0x8000) {
    b.push_back(0xFF);
    Word(b, static_cast<uint16_t>(n));
  } else {
    b.push_back(0xFF);
    Word(b, static_cast<uint16_t>(0x8000 | (n >> 16)));
    Word(b, static_cast<uint16_t>(n));
  }
}

// The extension goes before the body length, both through Var(). It is 0 except for the compound
// path, which announces its parts with it.
void Record(Bytes& b, uint8_t type, const Bytes& body, uint32_t extension = 0) {
  b.push_back(0x0F);
  b.push_back(type);
  Var(b, extension);
  Var(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
}

Bytes Header() {
  Bytes b = {0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 1, 0x16, 2, 0, 0, 0, 0, 0};
  return b;
}

// The last four words are the extent, 9600 by 7200, and Points() takes its remainders by the same
// two numbers; change them together.
void Start(Bytes& b) {
  Bytes body;
  Word(body, 1200);
  Word(body, 1200);
  body.push_back(0);
  for (int v : {0, 0, 9600, 7200}) Word(body, static_cast<uint16_t>(v));
  Record(b, 1, body);
}

void End(Bytes& b) {
  Record(b, 2, {});
  // A bare pair of bytes without extension or length, which is why it does not go through
  // Record().
  b.push_back(0x0F);
  b.push_back(0xFF);
}

// Polylines, polygons and curves share this body, and the flags tell them apart: type 21 is an
// open line with 0x8000 and a filled polygon with 0xE000.
Bytes Points(uint16_t flags, uint16_t n, uint32_t i) {
  Bytes body;
  Word(body, flags);
  Word(body, n);
  for (uint16_t k = 0; k < n; ++k) {
    Word(body, static_cast<uint16_t>((i * 37 + k * 90) % 9600));
    Word(body, static_cast<uint16_t>((i * 53 + (k % 3) * 400) % 7200));
  }
  return body;
}

// One object in eight kinds by turns. v is below 7000, so every sum with it fits in 16 bits.
void Object(Bytes& b, uint32_t i) {
  const auto v = static_cast<uint16_t>(i % 7000);
  switch (i % 8) {
    case 0: Record(b, 21, Points(0x8000, 12, i)); break;
    case 1: Record(b, 21, Points(0xE000, 8, i)); break;
    case 2: {
      Bytes body;
      Word(body, 0xA000);
      // Two opposite corners, not a corner and a size, then 40 and 40 for the corner rounding.
      for (uint16_t w : {v, v, static_cast<uint16_t>(v + 900), static_cast<uint16_t>(v + 500), uint16_t{40}, uint16_t{40}})
        Word(body, w);
      Record(b, 24, body);
      break;
    }
    case 3: {
      Bytes body;
      Word(body, 0xA000);
      for (uint16_t w : {static_cast<uint16_t>(v + 500), static_cast<uint16_t>(v + 300), uint16_t{400}, uint16_t{250},
                         uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0}})
        Word(body, w);
      Record(b, 25, body);
      break;
    }
    case 4: Record(b, 23, Points(0xC000, 9, i)); break;
    case 5: {
      Bytes group;
      Word(group, 0xA000);
      // The extension of 2 counts the two polylines that follow as parts of the path. They must
      // come directly after it, and the number must change with them.
      Record(b, 26, group, 2);
      Record(b, 21, Points(0x8000, 4, i));
      Record(b, 21, Points(0x8000, 4, i + 1));
      break;
    }
    case 6: {
      Bytes line;
      for (uint16_t w : {uint16_t{0x8000}, uint16_t{0}, v, v}) Word(line, w);
      line.push_back(static_cast<uint8_t>(i % 3));
      line.push_back(0);
      for (int k = 0; k < 4; ++k) line.push_back(0);
      // The line record carries only flags, position and alignment. Its characters go in a record
      // of their own right after it, where the record length alone gives their number.
      Record(b, 28, line);
      const std::string text = "Quarterly figures, region " + std::to_string(i);
      Record(b, 15, Bytes(text.begin(), text.end()));
      break;
    }
    // Pen and brush hold for the objects written later, so the first seven objects come before any
    // is set. As i is 7, 15, 23, 31 and so on here, i % 32 gives just four patterns.
    default: {
      Record(b, 37, {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i * 7), 0});
      Record(b, 49, {0, static_cast<uint8_t>(i * 5), static_cast<uint8_t>(i), static_cast<uint8_t>(i * 11), 0});
      Bytes pattern;
      Word(pattern, static_cast<uint16_t>(i % 32));
      Record(b, 53, pattern);
      break;
    }
  }
}

Bytes Drawing(size_t bytes) {
  Bytes b = Header();
  Start(b);
  for (uint32_t i = 0; b.size() < bytes; ++i) Object(b, i);
  End(b);
  return b;
}

// Row r of the bitmap: runs and literals, every 4th row an XOR row, every
// 16th followed by two repeats.
void Row(Bytes& rows, uint32_t r, uint32_t width) {
  // The mark goes before the row's own codes, which are then written as in a plain row. It cannot
  // be taken for one of them: literals use 0x00 to 0x3F and runs 0x80 to 0x9F.
  if (r % 4 == 3) rows.push_back(0x7E);
  uint32_t column = 0;
  while (column < width) {
    const uint32_t left = width - column;
    // One stretch of 64 columns in three is written as runs, shifted from row to row. Row 0 starts
    // with two runs of 32, then literals for columns 64 to 191. Both branches keep the column in
    // step with the stretches.
    if ((column / 64 + r) % 3 == 0) {
      // The width is the limit at the end of a row, so no code crosses into the next one.
      const uint32_t n = left < 32 ? left : 32;
      rows.push_back(static_cast<uint8_t>(0x80 + n - 1));
      rows.push_back(static_cast<uint8_t>(r + column));
      column += n;
    } else {
      const uint32_t n = left < 64 ? left : 64;
      rows.push_back(static_cast<uint8_t>(n - 1));
      // Neighbours differ by 3 or 4 (13 per column, divided by 4), so a literal stretch hides no
      // runs.
      for (uint32_t k = 0; k < n; ++k) rows.push_back(static_cast<uint8_t>((r * 7 + (column + k) * 13) >> 2));
      column += n;
    }
  }
}

Bytes Bitmap() {
  constexpr uint16_t kSide = 4000;
  Bytes rows = {0x7D, 1};
  for (uint32_t r = 0; r < kSide;) {
    Row(rows, r, kSide);
    // Counted up before the test, so r is now the number of rows done. After row 15 it is 16, and
    // the repeats stand for rows 16 and 17; the next row coded is 18. The repeated row is always
    // an XOR row, as 15 % 4 is 3.
    ++r;
    // The second test keeps repeats from passing the height: at r = 4000 the remainder is 0, but
    // 4002 is too many.
    if (r % 16 == 0 && r + 2 <= kSide) {
      rows.push_back(0xFE);
      // One less than the number of repeats, so 1 goes with r += 2.
      rows.push_back(1);
      r += 2;
    }
  }
  Bytes body;
  Word(body, kSide);
  Word(body, kSide);
  body.push_back(4);
  body.push_back(1);
  body.insert(body.end(), rows.begin(), rows.end());
  Bytes b = Header();
  // The body is far beyond 64 KB, so its length takes the five-byte form of Var().
  Record(b, 14, body);
  End(b);
  return b;
}

// Any kind but "bitmap", an empty one included, gives the drawing.
Bytes Make(const std::string& kind) { return kind == "bitmap" ? Bitmap() : Drawing(10u << 20); }

void ReadAll(benchmark::State& state, const Bytes& doc, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(PERFECTDRAW2_PLUGIN);
  sfbench::ReadAll(state, plugin, doc, 1527, "bench.wpg", mode);
}

// Each picture is built when a benchmark first asks for it, so a run filtered to the bitmap does
// not build the drawing.
const Bytes& TheDrawing() {
  static const Bytes doc = Make("drawing");
  return doc;
}
const Bytes& TheBitmap() {
  static const Bytes doc = Make("bitmap");
  return doc;
}

void BM_DrawingPluginAlone(benchmark::State& state) { ReadAll(state, TheDrawing(), sf::host::OutputMode::NoOp); }
void BM_DrawingHostDecoding(benchmark::State& state) { ReadAll(state, TheDrawing(), sf::host::OutputMode::Decode); }
void BM_BitmapPluginAlone(benchmark::State& state) { ReadAll(state, TheBitmap(), sf::host::OutputMode::NoOp); }
void BM_BitmapHostDecoding(benchmark::State& state) { ReadAll(state, TheBitmap(), sf::host::OutputMode::Decode); }

BENCHMARK(BM_DrawingPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawingHostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapHostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

// `--write FILE drawing|bitmap` writes one of the two pictures.
int main(int argc, char** argv) { return sfbench::MainByKind(argc, argv, Make); }
