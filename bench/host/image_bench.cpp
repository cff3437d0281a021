// Bitmap sections assembled into pictures and written out.
//
//   image_bench                      a generated 4000 x 4000 RGB section,
//                                    delivered a line at a time to the
//                                    image sink: assembling alone, and
//                                    assembling and writing PNG or PPM
//   image_bench --write-ppm FILE     writes that picture as a PPM
//   image_bench --to-png IN.ppm OUT.png
//                                    a PPM delivered a line at a time to
//                                    the image sink and written as PNG, as
//                                    `sfview --image-out` does, for timing
//                                    against other programs that turn a PPM
//                                    into a PNG
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sf/host/image.hpp"

using namespace sf::host;

namespace {

constexpr uint16_t kSide = 4000;

// Smooth gradients with a little noise: neither flat nor random.
Image Generated() {
  Image image;
  image.width = image.height = kSide;
  image.kind = PixelKind::Rgb;
  image.pixels.resize(size_t{kSide} * kSide * 3);
  uint32_t noise = 12345;
  uint8_t* p = image.pixels.data();
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      noise = noise * 1103515245u + 12345u;
      const auto n = static_cast<uint8_t>((noise >> 16) & 7);
      *p++ = static_cast<uint8_t>(x * 255 / kSide + n);
      *p++ = static_cast<uint8_t>(y * 255 / kSide);
      *p++ = static_cast<uint8_t>(((x ^ y) >> 3) + n);
    }
  }
  return image;
}

// The calls a raster plug-in makes for an RGB picture, one line a band.
SectionImage Deliver(const Image& picture) {
  SectionImage result;
  ImageSink sink([&result](SectionImage&& s) { result = std::move(s); });
  Call header;
  header.id = SO_DEFINEBITMAP;
  const SoBitmapHeader h{20, SO_BITMAP_RGB, static_cast<uint16_t>(picture.width),
                         static_cast<uint16_t>(picture.height), static_cast<uint16_t>(picture.width), 1, 24, 1,
                         72, 72};
  header.record = {reinterpret_cast<const uint8_t*>(&h), sizeof h};
  sink.OnCall(header);
  Call band;
  band.id = SO_EMITSCANLINES;
  Call next;
  next.id = SO_BREAK;
  next.Push(SO_BREAK_SCANLINE);
  next.Push(0);
  const size_t rowBytes = picture.RowBytes();
  for (uint32_t y = 0; y < picture.height; ++y) {
    band.data = {picture.pixels.data() + y * rowBytes, rowBytes};
    sink.OnCall(band);
    sink.OnCall(next);
  }
  Call end;
  end.id = SO_BREAK;
  end.Push(SO_BREAK_EOF);
  end.Push(0);
  sink.OnCall(end);
  return result;
}

const Image& Picture() {
  static const Image picture = Generated();
  return picture;
}

void BM_AssembleRgbSection(benchmark::State& state) {
  const Image& picture = Picture();
  for (auto _ : state) {
    SectionImage s = Deliver(picture);
    benchmark::DoNotOptimize(s.image.pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(picture.pixels.size()));
}

void AssembleAndWrite(benchmark::State& state, ImageFormat format) {
  const Image& picture = Picture();
  const std::filesystem::path to =
      std::filesystem::temp_directory_path() / (std::string("image-bench.") + (format == ImageFormat::Png ? "png" : "ppm"));
  for (auto _ : state) {
    SectionImage s = Deliver(picture);
    std::string error;
    if (!WriteImage(s.image, format, to, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(to)) / 1e6;
  std::filesystem::remove(to);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(picture.pixels.size()));
}

void BM_AssembleAndWritePng(benchmark::State& state) { AssembleAndWrite(state, ImageFormat::Png); }
void BM_AssembleAndWritePpm(benchmark::State& state) { AssembleAndWrite(state, ImageFormat::Pnm); }

BENCHMARK(BM_AssembleRgbSection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssembleAndWritePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssembleAndWritePpm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (argc == 3 && std::strcmp(argv[1], "--write-ppm") == 0) {
    if (WriteImage(Picture(), ImageFormat::Pnm, argv[2], &error)) return 0;
  } else if (argc == 4 && std::strcmp(argv[1], "--to-png") == 0) {
    auto in = ReadPnm(argv[2], &error);
    if (in && in->kind == PixelKind::Rgb && WriteImage(Deliver(*in).image, ImageFormat::Png, argv[3], &error)) return 0;
    if (in && in->kind != PixelKind::Rgb) error = "not a PPM";
  } else {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  }
  std::fprintf(stderr, "image_bench: %s\n", error.c_str());
  return 1;
}
