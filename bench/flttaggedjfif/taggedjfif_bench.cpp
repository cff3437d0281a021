// The TIFF plug-in on generated 4000 x 4000 RGB images in strips of 16
// rows, stored plain, PackBits coded and LZW coded, on the corpus's
// multi-page Group 4 fax file, and the JPEG decoder on a generated
// 4000 x 3000 4:2:0 JPEG; `--write FILE raw|packbits|lzw|jpeg` writes a
// generated one for other readers to time.
#include <string>

#include "common/plugin_bench.hpp"
#include "lzw_writer.hpp"

namespace {

using sfbench::Bytes;

constexpr uint32_t kSide = 4000;
constexpr uint32_t kRowsPerStrip = 16;
// Rounds up, so a side that 16 does not divide would get a shorter last strip; here it is (4000 +
// 15) / 16 = 250 strips.
constexpr uint32_t kStrips = (kSide + kRowsPerStrip - 1) / kRowsPerStrip;

// Writes the low `size` bytes of v, lowest byte first, to match the "II" byte order that Make
// declares: Put(b, 0x0102, 2) appends 02 01.
void Put(Bytes& b, uint32_t v, int size) {
  for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes that must already be in the buffer; Make uses it to fill in a position it
// learns late.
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
    // A pair of equal bytes costs as much as a run as it does inside a literal, so two are left to
    // the literal branch. The control byte is 257 - run: 254 for a run of 3 and 129 for the
    // longest, 128.
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // Takes bytes until three equal ones begin or 128 are gathered. The run test above has just
    // failed at i, so at least one byte is taken, which keeps lit - 1 from wrapping and makes the
    // outer loop advance.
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

// The values are TIFF's own Compression numbers, because Make writes them unchanged as the value
// of tag 259.
enum class Coding : uint32_t { Raw = 1, Lzw = 5, PackBits = 32773 };

// Lays the file out as header, strips, strip offsets, strip byte counts, bits per sample and last
// the directory. Each part is written before what refers to it, so the one forward reference is
// the directory's position in the header.
Bytes Make(Coding coding) {
  // "II" declares little-endian order and 42 is the TIFF mark; the last four bytes are a place for
  // the directory's position, set once that is known.
  Bytes b = {'I', 'I', 42, 0, 0, 0, 0, 0};
  std::vector<uint32_t> offsets, counts;
  Bytes row, strip;
  taggedjfif_test::LzwWriter lzw;
  for (uint32_t s = 0; s < kStrips; ++s) {
    offsets.push_back(static_cast<uint32_t>(b.size()));
    strip.clear();
    for (uint32_t y = s * kRowsPerStrip; y < std::min(kSide, (s + 1) * kRowsPerStrip); ++y) {
      Row(y, row);
      // PackBits is applied to one row at a time, so no packet crosses a row end, as TIFF
      // requires. LZW rows are gathered instead, since a strip is coded as one stream.
      if (coding == Coding::PackBits) Pack(row, b);
      else if (coding == Coding::Lzw) strip.insert(strip.end(), row.begin(), row.end());
      else b.insert(b.end(), row.begin(), row.end());
    }
    if (coding == Coding::Lzw) {
      const Bytes coded = lzw.Encode(strip);
      b.insert(b.end(), coded.begin(), coded.end());
    }
    // Taken after the strip is coded, so it is the stored size: for plain strips 16 * 12000 =
    // 192000 bytes.
    counts.push_back(static_cast<uint32_t>(b.size()) - offsets.back());
  }
  // The offsets begin here and the counts follow at arrays + 4 * kStrips, 1000 bytes on. The
  // entries for tags 273 and 279 rely on this order.
  const uint32_t arrays = static_cast<uint32_t>(b.size());
  for (uint32_t v : offsets) Put(b, v, 4);
  for (uint32_t v : counts) Put(b, v, 4);
  // Three 16-bit values take six bytes and do not fit an entry's four-byte value field, so they
  // stand outside and tag 258 holds their position.
  const uint32_t bits = static_cast<uint32_t>(b.size());
  Put(b, 8, 2), Put(b, 8, 2), Put(b, 8, 2);
  // TIFF wants a directory to begin on an even offset.
  if (b.size() % 2 != 0) b.push_back(0);
  PutAt(b, 4, static_cast<uint32_t>(b.size()));
  // One directory entry. `value` is the value itself if it fits in four bytes, otherwise the file
  // position of the values. A 16-bit value written as four little-endian bytes lands in the first
  // two, where a reader looks for it.
  struct E {
    uint16_t tag, type;
    uint32_t count, value;
  };
  // TIFF requires entries in ascending tag order. Type 3 is a 16-bit and type 4 a 32-bit number;
  // tag 262 with value 2 means RGB.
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
  // The position of the next directory; zero ends the chain after one image.
  Put(b, 0, 4);
  return b;
}

// A baseline 4:2:0 JPEG whose blocks carry a DC that follows a gradient and
// a handful of AC coefficients that change from block to block, coded
// with tables of 4-bit DC codes and 8-bit AC codes (valid, if not small).
class JpegWriter {
 public:
  // Writes the tables and headers straight into b and collects the coded blocks in data_, which is
  // appended at the end. data_ is not cleared here, so each image needs a fresh JpegWriter.
  Bytes Make(uint32_t width, uint32_t height) {
    Bytes b = {0xFF, 0xD8};
    // Table 0 with 8-bit entries, in zigzag order, rising from 2 to 2 + 63 / 4 = 17; the three
    // components share it.
    Bytes dqt = {0x00};
    for (int k = 0; k < 64; ++k) dqt.push_back(static_cast<uint8_t>(2 + k / 4));
    Segment(b, 0xDB, dqt);
    // Baseline frame: 8-bit samples, height before width, high byte first. Component 1 is sampled
    // 2 x 2 (0x22) and the others 1 x 1, which makes an MCU 16 x 16 pixels with four luma blocks
    // and one block for each chroma.
    Bytes sof = {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
                 static_cast<uint8_t>(width), 3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0};
    Segment(b, 0xC0, sof);
    // DC table 0: twelve codes, all 4 bits long, for the sizes 0 to 11. Codes are handed out in
    // order, so the code of a size is the size itself, which Block relies on.
    Bytes dht = {0x00};
    for (int l = 1; l <= 16; ++l) dht.push_back(l == 4 ? 12 : 0);
    for (int v = 0; v < 12; ++v) dht.push_back(static_cast<uint8_t>(v));
    // AC table 0: 162 codes of 8 bits, in the order 0x00, 0xF0, then ten sizes for each of 16
    // runs. Ac computes its codes from this order, so the two must change together.
    dht.push_back(0x10);
    for (int l = 1; l <= 16; ++l) dht.push_back(l == 8 ? 162 : 0);
    dht.push_back(0x00);
    dht.push_back(0xF0);
    for (int r = 0; r < 16; ++r) {
      for (int sz = 1; sz <= 10; ++sz) dht.push_back(static_cast<uint8_t>(r << 4 | sz));
    }
    Segment(b, 0xC4, dht);
    Segment(b, 0xDA, {3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0});
    // Partial MCUs count as whole ones: 3000 rows give (3000 + 15) / 16 = 188 MCU rows, the last
    // one partly outside the picture.
    const uint32_t mcusWide = (width + 15) / 16, mcusHigh = (height + 15) / 16;
    // The last DC of each component; JPEG codes a DC as the difference from the preceding block of
    // the same component.
    int dc[3] = {0, 0, 0};
    for (uint32_t my = 0; my < mcusHigh; ++my) {
      for (uint32_t mx = 0; mx < mcusWide; ++mx) {
        for (int c = 0; c < 3; ++c) {
          const int blocks = c == 0 ? 4 : 1;
          for (int k = 0; k < blocks; ++k) {
            const uint32_t bx = mx * 2 + static_cast<uint32_t>(k & 1), by = my * 2 + static_cast<uint32_t>(k >> 1);
            // Luma stays within -100 to 99 and chroma within -30 to 29, so a difference is at most
            // 199 in magnitude. That is size 8, well inside the sizes the DC table covers.
            const int target = c == 0 ? static_cast<int>((bx * 3 + by * 2) % 200) - 100 : static_cast<int>((bx + by) % 60) - 30;
            Block(target - dc[c], bx * 7 + by * 13 + static_cast<uint32_t>(c));
            dc[c] = target;
          }
        }
      }
    }
    while (held_ != 0) Put(1, 1);
    // The last byte has been filled up with 1 bits, so data_ now holds the complete scan and the
    // end marker can follow on a byte boundary.
    b.insert(b.end(), data_.begin(), data_.end());
    b.push_back(0xFF);
    b.push_back(0xD9);
    return b;
  }

 private:
  static void Segment(Bytes& b, uint8_t marker, const Bytes& body) {
    b.push_back(0xFF);
    b.push_back(marker);
    // The length counts its own two bytes but not the marker, high byte first: a 65-byte body is
    // written as 67.
    b.push_back(static_cast<uint8_t>((body.size() + 2) >> 8));
    b.push_back(static_cast<uint8_t>(body.size() + 2));
    b.insert(b.end(), body.begin(), body.end());
  }
  // Appends the low n bits of v, highest first; n = 0 appends nothing. A byte moves to data_ once
  // eight bits are held.
  void Put(uint32_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      bits_ = bits_ << 1 | ((v >> i) & 1);
      if (++held_ == 8) {
        data_.push_back(static_cast<uint8_t>(bits_));
        // In coded data a 0xFF would read as the start of a marker, so a zero byte is stuffed
        // after it.
        if (static_cast<uint8_t>(bits_) == 0xFF) data_.push_back(0);
        bits_ = 0, held_ = 0;
      }
    }
  }
  // The number of bits in the magnitude of v: 0 gives 0, and both 5 and -5 give 3.
  static unsigned Size(int v) {
    unsigned s = 0;
    for (int a = v < 0 ? -v : v; a != 0; a >>= 1) ++s;
    return s;
  }
  // Negative values are stored as v + 2^s - 1, whose top bit is 0: with s = 3, 5 is written as 101
  // and -5 as 2, or 010. For s = 0 no bits follow.
  void Value(int v, unsigned s) { Put(static_cast<uint32_t>(v < 0 ? v + (1 << s) - 1 : v), s); }
  // the AC code of (run, size): EOB 0, ZRL 1, then run-major
  void Ac(unsigned run, unsigned size) { Put(2 + run * 10 + (size - 1), 8); }
  void Block(int dcDiff, uint32_t seed) {
    const unsigned s = Size(dcDiff);
    Put(s, 4);
    Value(dcDiff, s);
    int k = 0;
    for (int i = 0; i < 6; ++i) {
      // Runs are 0 to 3 zeros, so six coefficients reach index 24 at most and the limit of 63
      // below is not met with the present counts.
      const unsigned run = (seed + static_cast<uint32_t>(i) * 5) % 4;
      if (k + static_cast<int>(run) + 1 > 63) break;
      k += static_cast<int>(run) + 1;
      const int v = static_cast<int>((seed * 31 + static_cast<uint32_t>(i) * 17) % 41) - 20;
      // A zero has no size and cannot be coded as a coefficient, so 1 takes its place; values lie
      // between -20 and 20, sizes between 1 and 5.
      const int value = v == 0 ? 1 : v;
      Ac(run, Size(value));
      Value(value, Size(value));
    }
    Put(0, 8);  // end of block
  }

  // The entropy-coded scan, with its stuffed zeros.
  Bytes data_;
  uint32_t bits_ = 0;
  // How many bits of bits_ are waiting, 0 to 7 between calls.
  unsigned held_ = 0;
};

// Built on the first call and kept for the rest of the run, so the benchmarks that share it time
// the same bytes.
const Bytes& Photo() {
  static const Bytes doc = JpegWriter().Make(4000, 3000);
  return doc;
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

// The document arrives as an argument, so it has been generated or loaded before sfbench::ReadAll
// starts. The plug-in is loaded once, on the first call; fileId also decides between a .jpg and a
// .tif name.
void ReadAll(benchmark::State& state, const Bytes& doc, sf::host::OutputMode mode, uint16_t fileId = 1501) {
  static const auto plugin = sfbench::LoadPlugin(TIFF_PLUGIN);
  sfbench::ReadAll(state, plugin, doc, fileId, fileId == 1535 ? "bench.jpg" : "bench.tif", mode);
}

void BM_Raw24PluginAlone(benchmark::State& state) { ReadAll(state, Raw(), sf::host::OutputMode::NoOp); }
void BM_Raw24HostDecoding(benchmark::State& state) { ReadAll(state, Raw(), sf::host::OutputMode::Decode); }
void BM_PackBits24PluginAlone(benchmark::State& state) { ReadAll(state, Packed(), sf::host::OutputMode::NoOp); }
void BM_PackBits24HostDecoding(benchmark::State& state) { ReadAll(state, Packed(), sf::host::OutputMode::Decode); }

void BM_Lzw24PluginAlone(benchmark::State& state) { ReadAll(state, Lzw(), sf::host::OutputMode::NoOp); }
void BM_Lzw24HostDecoding(benchmark::State& state) { ReadAll(state, Lzw(), sf::host::OutputMode::Decode); }
void BM_G4MultiPluginAlone(benchmark::State& state) { ReadAll(state, FaxPages(), sf::host::OutputMode::NoOp); }
void BM_G4MultiHostDecoding(benchmark::State& state) { ReadAll(state, FaxPages(), sf::host::OutputMode::Decode); }

void BM_Jpeg420PluginAlone(benchmark::State& state) { ReadAll(state, Photo(), sf::host::OutputMode::NoOp, 1535); }
void BM_Jpeg420HostDecoding(benchmark::State& state) { ReadAll(state, Photo(), sf::host::OutputMode::Decode, 1535); }

BENCHMARK(BM_Raw24PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw24HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackBits24PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackBits24HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lzw24PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lzw24HostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4MultiPluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4MultiHostDecoding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg420PluginAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg420HostDecoding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return sfbench::MainByKind(argc, argv, [](const std::string& kind) {
    // The lambda returns Bytes by value, so this copies the kept image. A kind that is not
    // recognised falls through to the plain TIFF below.
    if (kind == "jpeg") return Photo();
    return Make(kind == "packbits" ? Coding::PackBits : kind == "lzw" ? Coding::Lzw : Coding::Raw);
  });
}
