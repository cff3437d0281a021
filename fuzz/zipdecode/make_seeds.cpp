// Writes seed inputs for the decoder fuzz targets into DIR/inflate,
// DIR/unshrink, DIR/unreduce and DIR/explode: the declared size (22 bits,
// little-endian; the top two bits of the fourth byte choose the reduce
// factor or the implode flags), then a stream: zlib's raw deflate data, and
// the test encoders' legacy streams.
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "encoders.hpp"

namespace {

using ziptest::Bytes;

// Window bits of -15 make zlib write a bare deflate stream without its header or checksum, the
// form the inflate target feeds to its decoder. The buffer is sized from deflateBound, so one call
// with Z_FINISH completes the stream, and total_out then trims the spare room.
Bytes Deflate(const Bytes& data, int level, int strategy) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy);
  Bytes out(deflateBound(&z, data.size()) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Puts the four-byte prefix the decoder target parses before the stream. For a size of 20000
// (0x4E20) and choice 3 the prefix is 20 4E 00 C0.
void Write(const std::filesystem::path& dir, const std::string& name, size_t size, unsigned choice,
           const Bytes& stream) {
  std::filesystem::create_directories(dir);
  Bytes out = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size >> 16),
               static_cast<uint8_t>((size >> 24 & 0x3F) | choice << 6)};
  out.insert(out.end(), stream.begin(), stream.end());
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = argv[1];
  std::string text;
  for (int i = 0; text.size() < 20000; ++i) text += "seed " + std::to_string(i * 7 % 113) + (i % 9 == 0 ? "\n" : " ");
  const Bytes data(text.begin(), text.end());
  const struct {
    const char* name;
    int level;
    int strategy;
  } deflated[] = {{"dynamic", 9, Z_DEFAULT_STRATEGY}, {"fixed", 6, Z_FIXED}, {"stored", 0, Z_DEFAULT_STRATEGY},
                  {"huffman", 6, Z_HUFFMAN_ONLY}, {"rle", 6, Z_RLE}};
  for (const auto& d : deflated) Write(dir / "inflate", d.name, data.size(), 0, Deflate(data, d.level, d.strategy));
  Write(dir / "unshrink", "text", data.size(), 0, ziptest::Shrink(data));
  Bytes noise(30000);
  uint32_t x = 7;
  // A fixed start value gives the same noise on each run. The top byte is taken because the low
  // bits of such a generator repeat after short periods.
  for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  Write(dir / "unshrink", "noise", noise.size(), 0, ziptest::Shrink(noise));
  // The target adds 1 to the stored choice, so factor 1 is stored as 0 and factor 4 as 3.
  for (unsigned f = 1; f <= 4; ++f) {
    Write(dir / "unreduce", "factor" + std::to_string(f), data.size(), f - 1, ziptest::Reduce(data, f));
  }
  // The target shifts the choice left by one to get its flags, so choices 0 to 3 become flags 0,
  // 2, 4 and 6, which the file names show.
  for (unsigned choice = 0; choice < 4; ++choice) {
    const ziptest::ImplodeOptions o{(choice & 1) != 0, (choice & 2) != 0};
    Write(dir / "explode", "flags" + std::to_string(choice << 1), data.size(), choice, ziptest::Implode(data, o));
  }
  return 0;
}
