// A generated Ami Professional drawing filled up to the record data end
// the header's 16-bit word can give (64 KB): lines, polylines of 12
// points, hatched rectangles, ellipses with their 13 points and text
// blocks, in turn.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "common/plugin_bench.hpp"

namespace {

using Bytes = sfbench::Bytes;

// Low byte first: 0x1234 is stored as 34 12. End and the header in Make keep the same order.
void Word(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Three bytes that vary with the record, then a zero. The factors are 37, 48 and 59, cut to a
// byte: i = 10 gives 114, 224 and 78.
void Color(Bytes& b, uint32_t i) {
  for (int k = 0; k < 3; ++k) b.push_back(static_cast<uint8_t>(i * (37u + 11u * static_cast<uint32_t>(k))));
  b.push_back(0);
}

// The record head, then the length filled in by End.
size_t Begin(Bytes& b, uint8_t type) {
  // An offset and not a pointer, since the pushes that follow may move the vector's storage.
  const size_t at = b.size();
  b.push_back(type);
  b.push_back(0);
  // Holds the place of the length; End overwrites these two bytes once the body is known. With the
  // 12 zeros below the head is 16 bytes.
  Word(b, 0);
  b.insert(b.end(), 12, 0);
  return at;
}

void End(Bytes& b, size_t at) {
  // The length counts the head too: a line record has 16 bytes of head and 15 of body, so 31 is
  // stored.
  const size_t length = b.size() - at;
  b[at + 2] = static_cast<uint8_t>(length);
  b[at + 3] = static_cast<uint8_t>(length >> 8);
}

// Appends 16 bytes, shared by the rectangle and the ellipse; `kind` is the last word of them.
void PenAndFill(Bytes& b, uint32_t i, uint16_t kind) {
  b.push_back(1);
  b.push_back(0);
  Color(b, i);
  Color(b, i + 1);
  b.insert(b.end(), 4, 0);
  Word(b, kind);
}

void Record(Bytes& b, uint32_t i) {
  // Keeps the coordinates inside the 12000 x 9000 page: the largest v is 7999, and the shapes
  // reach at most 700 further across and 600 further down.
  const auto v = static_cast<uint16_t>(i % 8000);
  size_t at = 0;
  switch (i % 5) {
    case 0:
      at = Begin(b, 2);
      for (uint16_t w : {v, v, static_cast<uint16_t>(v + 500), static_cast<uint16_t>(v + 90)}) Word(b, w);
      b.push_back(1);
      b.push_back(0);
      b.push_back(static_cast<uint8_t>(i % 5));
      Color(b, i);
      break;
    case 1:
      at = Begin(b, 4);
      b.push_back(2);
      b.push_back(0);
      b.push_back(0);
      Color(b, i);
      // The point count, which must agree with the loop below.
      Word(b, 12);
      // A zigzag: x grows by 40 a point while y alternates between v and v + 200.
      for (uint16_t k = 0; k < 12; ++k) {
        Word(b, static_cast<uint16_t>(v + k * 40));
        Word(b, static_cast<uint16_t>(v + (k % 2) * 200));
      }
      break;
    case 2:
      at = Begin(b, 6);
      for (uint16_t w : {v, v, static_cast<uint16_t>(v + 700), static_cast<uint16_t>(v + 400)}) Word(b, w);
      // Runs through 1 to 12 over the rectangles: record 2 gives 3, record 7 gives 8, record 12
      // gives 1.
      PenAndFill(b, i, static_cast<uint16_t>(1 + i % 12));
      b.insert(b.end(), 8, 0);
      break;
    case 3:
      at = Begin(b, 10);
      for (uint16_t w : {v, v, static_cast<uint16_t>(v + 600), static_cast<uint16_t>(v + 600)}) Word(b, w);
      PenAndFill(b, i, 5);
      b.insert(b.end(), 8, 0);
      for (uint16_t k = 0; k < 13; ++k) {
        Word(b, static_cast<uint16_t>(v + k * 46));
        // The remainder folds y back into the 600-unit box: point 6 is at 582, point 7 at 679 -
        // 600 = 79.
        Word(b, static_cast<uint16_t>(v + (k * 97) % 600));
      }
      break;
    default: {
      at = Begin(b, 13);
      for (uint16_t w : {v, v, uint16_t{2000}, uint16_t{300}}) Word(b, w);
      const std::string face = "Times New Roman";
      b.insert(b.end(), face.begin(), face.end());
      // Pads the face name to a fixed 32 bytes, here 15 letters and 17 zeros. A name longer than
      // 32 would make the unsigned difference wrap.
      b.insert(b.end(), 32 - face.size(), 0);
      b.push_back(0x12);
      Word(b, 240);
      Color(b, i);
      for (uint16_t w : {static_cast<uint16_t>(i % 4), uint16_t{0}, static_cast<uint16_t>(i % 3 == 0 ? 450 : 0),
                         uint16_t{0}})
        Word(b, w);
      // The number makes the text's length vary, so these records differ in size; the zero pushed
      // after it ends the text.
      const std::string text = "Quarterly figures, region " + std::to_string(i);
      b.insert(b.end(), text.begin(), text.end());
      b.push_back(0);
      break;
    }
  }
  End(b, at);
}

Bytes Make(size_t bytes) {
  // The data end has to fit the 16-bit word at offset 20, so a larger request, such as the 5 MB
  // default of `--write`, still gives at most 65535 bytes.
  const size_t limit = bytes < 0xFFFF ? bytes : 0xFFFF;
  // "SM", 14 bytes, the width and height (12000 x 9000), the data end.
  Bytes b(22, 0);
  b[0] = 'S';
  b[1] = 'M';
  // Low byte first again: 12000 is 0x2EE0, stored as E0 2E.
  b[16] = 12000 & 0xFF;
  b[17] = 12000 >> 8;
  b[18] = 9000 & 0xFF;
  b[19] = 9000 >> 8;
  for (uint32_t i = 0;; ++i) {
    // Each record is built apart and appended when it fits whole, so the document never ends
    // inside one. A limit too small for the first record leaves the bare 22-byte header.
    Bytes record;
    Record(record, i);
    if (b.size() + record.size() > limit) break;
    b.insert(b.end(), record.begin(), record.end());
  }
  // Known after the last record, so the header word is filled in here; it counts from the start of
  // the file, header included.
  const size_t end = b.size();
  b[20] = static_cast<uint8_t>(end);
  b[21] = static_cast<uint8_t>(end >> 8);
  return b;
}

const Bytes& Generated() {
  static const Bytes doc = Make(0xFFFF);
  return doc;
}

void ReadAll(benchmark::State& state, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(AMIDRAW_PLUGIN);
  sfbench::ReadAll(state, plugin, Generated(), 1511, "bench.sdw", mode);
}

void BM_PluginAlone(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::NoOp); }
void BM_HostDecoding(benchmark::State& state) { ReadAll(state, sf::host::OutputMode::Decode); }

BENCHMARK(BM_PluginAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return sfbench::Main(argc, argv, Make); }
