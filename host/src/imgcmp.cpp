// imgcmp A B [TOL]: compares two PNG or PNM files as 8-bit RGB pictures.
// Exit 0 when they have the same size and every component differs by at
// most TOL (default 0), 1 when not (the first differing pixel is named),
// 2 when a file cannot be read or the usage is wrong.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sf/host/image.hpp"

using sf::host::Image;
using sf::host::ReadImage;
using sf::host::Rgb;

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fputs("usage: imgcmp A B [TOL]\n", stderr);
    return 2;
  }
  long tolerance = 0;
  if (argc == 4) {
    char* end = nullptr;
    errno = 0;
    tolerance = std::strtol(argv[3], &end, 10);
    if (errno != 0 || *end != '\0' || tolerance < 0 || tolerance > 255) {
      std::fputs("imgcmp: TOL is a number from 0 to 255\n", stderr);
      return 2;
    }
  }
  std::string error;
  const auto a = ReadImage(argv[1], &error);
  if (!a) {
    std::fprintf(stderr, "imgcmp: %s\n", error.c_str());
    return 2;
  }
  const auto b = ReadImage(argv[2], &error);
  if (!b) {
    std::fprintf(stderr, "imgcmp: %s\n", error.c_str());
    return 2;
  }
  if (a->width != b->width || a->height != b->height) {
    std::printf("imgcmp: %s is %u x %u, %s is %u x %u\n", argv[1], a->width, a->height, argv[2], b->width,
                b->height);
    return 1;
  }
  auto far = [tolerance](uint8_t x, uint8_t y) { return std::abs(int{x} - int{y}) > tolerance; };
  for (uint32_t y = 0; y < a->height; ++y) {
    for (uint32_t x = 0; x < a->width; ++x) {
      const Rgb p = a->At(x, y);
      const Rgb q = b->At(x, y);
      if (far(p.r, q.r) || far(p.g, q.g) || far(p.b, q.b)) {
        std::printf("imgcmp: pixel %u,%u differs: %u %u %u against %u %u %u\n", x, y, p.r, p.g, p.b, q.r, q.g,
                    q.b);
        return 1;
      }
    }
  }
  return 0;
}
