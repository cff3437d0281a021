// The TIFF plug-in on generated 4000 x 4000 RGB images in strips of 16
// rows, stored plain, PackBits coded and LZW coded, and on the corpus's
// multi-page Group 4 fax file; `--write FILE raw|packbits|lzw` writes a
// generated one for other readers to time.
#include <string>

#include "common/plugin_bench.hpp"
#include "lzw_writer.hpp"

namespace {

using sfbench::Bytes;

constexpr uint32_t kSide = 4000;
constexpr uint32_t kRowsPerStrip = 16;
constexpr uint32_t kStrips = (kSide + kRowsPerStrip - 1) / kRowsPerStrip;

void Put(Bytes& b, uint32_t v, int size) {
  for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutAt(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A row: runs of 1 to 24 equal bytes between stretches of changing ones.
void Row(uint32_t y, Bytes& row) {
  row.clear();
  for (uint32_t x = 0; x < kSide * 3; ++x) row.push_back(static_cast<uint8_t>((x / (1 + (x + y) % 24)) ^ y));
}

// PackBits: runs of 3 or more as runs, the rest as literals.
void Pack(const Bytes& row, Bytes& out) {
  size_t i = 0;
  while (i < row.size()) {
    size_t run = 1;
    while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    size_t lit = 0;
    while (i + lit < row.size() && lit < 128 &&
           !(i + lit + 2 < row.size() && row[i + lit] == row[i + lit + 1] && row[i + lit] == row[i + lit + 2])) {
      ++lit;
    }
    out.push_back(static_cast<uint8_t>(lit - 1));
    out.insert(out.end(), row.begin() + static_cast<long>(i), row.begin() + static_cast<long>(i + lit));
    i += lit;
  }
}

enum class Coding : uint32_t { Raw = 1, Lzw = 5, PackBits = 32773 };

Bytes Make(Coding coding) {
  Bytes b = {'I', 'I', 42, 0, 0, 0, 0, 0};
  std::vector<uint32_t> offsets, counts;
  Bytes row, strip;
  taggedjfif_test::LzwWriter lzw;
  for (uint32_t s = 0; s < kStrips; ++s) {
    offsets.push_back(static_cast<uint32_t>(b.size()));
    strip.clear();
    for (uint32_t y = s * kRowsPerStrip; y < std::min(kSide, (s + 1) * kRowsPerStrip); ++y) {
      Row(y, row);
      if (coding == Coding::PackBits) Pack(row, b);
      else if (coding == Coding::Lzw) strip.insert(strip.end(), row.begin(), row.end());
      else b.insert(b.end(), row.begin(), row.end());
    }
    if (coding == Coding::Lzw) {
      const Bytes coded = lzw.Encode(strip);
      b.insert(b.end(), coded.begin(), coded.end());
    }
    counts.push_back(static_cast<uint32_t>(b.size()) - offsets.back());
  }
  const uint32_t arrays = static_cast<uint32_t>(b.size());
  for (uint32_t v : offsets) Put(b, v, 4);
  for (uint32_t v : counts) Put(b, v, 4);
  const uint32_t bits = static_cast<uint32_t>(b.size());
  Put(b, 8, 2), Put(b, 8, 2), Put(b, 8, 2);
  if (b.size() % 2 != 0) b.push_back(0);
  PutAt(b, 4, static_cast<uint32_t>(b.size()));
  struct E {
    uint16_t tag, type;
    uint32_t count, value;
  };
  const E entries[] = {{256, 3, 1, kSide},           {257, 3, 1, kSide}, {258, 3, 3, bits},
                       {259, 3, 1, static_cast<uint32_t>(coding)}, {262, 3, 1, 2}, {273, 4, kStrips, arrays},
                       {277, 3, 1, 3},               {278, 3, 1, kRowsPerStrip}, {279, 4, kStrips, arrays + 4 * kStrips}};
  Put(b, static_cast<uint32_t>(std::size(entries)), 2);
  for (const E& e : entries) {
    Put(b, e.tag, 2);
    Put(b, e.type, 2);
    Put(b, e.count, 4);
    Put(b, e.value, 4);
  }
  Put(b, 0, 4);
  return b;
}

const Bytes& Raw() {
  static const Bytes doc = Make(Coding::Raw);
  return doc;
}
const Bytes& Packed() {
  static const Bytes doc = Make(Coding::PackBits);
  return doc;
}
const Bytes& Lzw() {
  static const Bytes doc = Make(Coding::Lzw);
  return doc;
}
const Bytes& FaxPages() {
  static const Bytes doc = sfbench::ReadFileBytes(TIFF_G4_SAMPLE);
  return doc;
}

void ReadAll(benchmark::State& state, const Bytes& doc, sf::host::OutputMode mode) {
  static const auto plugin = sfbench::LoadPlugin(TIFF_PLUGIN);
  sfbench::ReadAll(state, plugin, doc, 1501, "bench.tif", mode);
}

void BM_Raw24PluginAlone(benchmark::State& state) { ReadAll(state, Raw(), sf::host::OutputMode::NoOp); }
void BM_Raw24HostDecoding(benchmark::State& state) { ReadAll(state, Raw(), sf::host::OutputMode::Decode); }
void BM_PackBits24PluginAlone(benchmark::State& state) { ReadAll(state, Packed(), sf::host::OutputMode::NoOp); }
void BM_PackBits24HostDecoding(benchmark::State& state) { ReadAll(state, Packed(), sf::host::OutputMode::Decode); }

void BM_Lzw24PluginAlone(benchmark::State& state) { ReadAll(state, Lzw(), sf::host::OutputMode::NoOp); }
void BM_Lzw24HostDecoding(benchmark::State& state) { ReadAll(state, Lzw(), sf::host::OutputMode::Decode); }
void BM_G4MultiPluginAlone(benchmark::State& state) { ReadAll(state, FaxPages(), sf::host::OutputMode::NoOp); }
void BM_G4MultiHostDecoding(benchmark::State& state) { ReadAll(state, FaxPages(), sf::host::OutputMode::Decode); }

BENCHMARK(BM_Raw24PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw24HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackBits24PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackBits24HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lzw24PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lzw24HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4MultiPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4MultiHostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return sfbench::MainByKind(argc, argv, [](const std::string& kind) {
    return Make(kind == "packbits" ? Coding::PackBits : kind == "lzw" ? Coding::Lzw : Coding::Raw);
  });
}
